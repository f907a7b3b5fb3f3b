// The starter code lists and tips: what a new data folder gets, what an older one gets only where
// it has nothing of its own, and a shipped file that is refused whole.
#include "DataFixture.h"

#include "common/ShippedFiles.h"
#include "data/core/StarterCodeLists.h"
#include "db/Query.h"

#include <QFile>
#include <QTemporaryDir>

namespace kivo::test {
namespace startercodeliststest {

class StarterCodeListsTest : public ShellTest {
protected:
  // Short -> Description of one list, as stored.
  static QMap<QString, QString> list(const QString &typeId) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT Short, Description FROM CODEDATA WHERE TypeID = :t"));
    q.setParam(QStringLiteral("t"), typeId);
    q.open();
    QMap<QString, QString> codes;
    for (q.first(); !q.eof(); q.next())
      codes.insert(q.fieldAt(0).asString(), q.fieldAt(1).asString());
    return codes;
  }
  static QString extraOf(const QString &typeId, const QString &shortCode) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT ExtraString1 FROM CODEDATA WHERE TypeID = :t AND Short = :s"));
    q.setParam(QStringLiteral("t"), typeId);
    q.setParam(QStringLiteral("s"), shortCode);
    q.open();
    return q.eof() ? QStringLiteral("<none>") : q.fieldAt(0).asString();
  }
  static QString write(QTemporaryDir &dir, const QByteArray &codes, const QByteArray &tips = {}) {
    for (const auto &[name, bytes] : {std::pair{"codelists.csv", codes}, std::pair{"tips.txt", tips}}) {
      QFile f(dir.filePath(QLatin1String(name)));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    return dir.path() + u'/';
  }
};

TEST_F(StarterCodeListsTest, ANewFolderCanRecordABuyerAndAListingFromTheShippedLists) {
  const StarterCodesInstall done = InstallStarterCodeLists(ShippedDataFolder());
  ASSERT_TRUE(done.error.isEmpty()) << done.error.toStdString();
  EXPECT_EQ(done.listsAdded, QStringList({"CONTTYPE", "CATEGORY", "STYLE", "LOOKFOR", "TENURE"}));

  // Buyer types in a group of their own beside the vendor types, which stay as they were.
  const QMap<QString, QString> types = list(QStringLiteral("CONTTYPE"));
  EXPECT_EQ(types.value(QStringLiteral("BUY")), QStringLiteral("Buyer"));
  EXPECT_EQ(types.value(QStringLiteral("VEND")), QStringLiteral("Current Vendor"));
  EXPECT_EQ(rows("CODEDATA", QStringLiteral("TypeID = 'CONTTYPE' and Short = ''")), 2);  // two group heads
  EXPECT_EQ(rows("CODEDATA", QStringLiteral("TypeID = 'CONTTYPE' and Short = 'BUY' and GroupID = 1")), 0);
  // Categories by the first letters the program reads (U rural, C commercial), with the portal's
  // kind and subtype.
  const QMap<QString, QString> categories = list(QStringLiteral("CATEGORY"));
  EXPECT_TRUE(categories.contains(QStringLiteral("R")));
  EXPECT_TRUE(
      std::any_of(categories.keyBegin(), categories.keyEnd(), [](const QString &c) { return c.startsWith('U'); }));
  EXPECT_TRUE(
      std::any_of(categories.keyBegin(), categories.keyEnd(), [](const QString &c) { return c.startsWith('C'); }));
  EXPECT_EQ(extraOf(QStringLiteral("CATEGORY"), QStringLiteral("R")), QStringLiteral("Residential,House"));
  EXPECT_FALSE(list(QStringLiteral("STYLE")).isEmpty());
  EXPECT_FALSE(list(QStringLiteral("LOOKFOR")).isEmpty());
  EXPECT_EQ(list(QStringLiteral("TENURE")).value(QStringLiteral("FH")), QStringLiteral("Freehold"));
  EXPECT_TRUE(list(QStringLiteral("LOCATION")).isEmpty());  // the office's own
  // Every row has a Code of its own.
  db::Query q;
  q.setSql(QStringLiteral("SELECT count(*), count(DISTINCT Code) FROM CODEDATA"));
  q.open();
  EXPECT_EQ(q.fieldAt(0).asInteger(), q.fieldAt(1).asInteger());
  // The tips of the day.
  EXPECT_GE(rows("TOTD"), 10);
  EXPECT_EQ(done.tipsAdded, rows("TOTD"));

  // A second start adds nothing.
  const int codes = rows("CODEDATA");
  const StarterCodesInstall again = InstallStarterCodeLists(ShippedDataFolder());
  EXPECT_TRUE(again.error.isEmpty());
  EXPECT_TRUE(again.listsAdded.isEmpty());
  EXPECT_EQ(rows("CODEDATA"), codes);
  EXPECT_EQ(again.tipsAdded, 0);
}

TEST_F(StarterCodeListsTest, AnOlderFolderGetsOnlyTheListsItHasNothingOfItsOwnFor) {
  addCode(900, "STYLE", "", "Art Deco", 0);
  addCode(901, "CONTTYPE", "", "Clients", 5);
  addCode(902, "CONTTYPE", "CLNT", "Client", 5);
  addRow("TOTD", {{"tip", "Our own tip"}});
  QTemporaryDir dir;
  const QString shipped = write(dir,
                                "TypeID,GroupID,Short,Description,ExtraString1\n"
                                "STYLE,0,,Villa,\n"
                                "CONTTYPE,2,,Buyers,\n"
                                "CONTTYPE,2,BUY,Buyer,\n"
                                "TENURE,0,FH,Freehold,\n"
                                "CATEGORY,0,R,\"Residential, House\",\"Residential,House\"\n",
                                "A shipped tip.\n");

  const StarterCodesInstall done = InstallStarterCodeLists(shipped);

  ASSERT_TRUE(done.error.isEmpty()) << done.error.toStdString();
  EXPECT_EQ(done.listsAdded, QStringList({"TENURE", "CATEGORY"}));
  EXPECT_EQ(list(QStringLiteral("STYLE")).values(), QStringList{"Art Deco"});
  EXPECT_FALSE(list(QStringLiteral("CONTTYPE")).contains(QStringLiteral("BUY")));
  EXPECT_EQ(list(QStringLiteral("CATEGORY")).value(QStringLiteral("R")), QStringLiteral("Residential, House"));
  // Numbered above the highest code of the whole table.
  EXPECT_EQ(rows("CODEDATA", QStringLiteral("Code > 902")), 2);
  EXPECT_EQ(done.tipsAdded, 0);
  EXPECT_EQ(rows("TOTD"), 1);
}

// The code-list editors number a new code from CODEDATA's counter: the starter codes take theirs
// from it too, so that a counter already in use never hands out the code of a starter row.
TEST_F(StarterCodeListsTest, StarterCodesTakeTheirCodesFromTheCodeListCounter) {
  db::Table &codes = CodeFunc().CodeData();
  const auto addLocation = [&codes](const char *description) {
    EXPECT_TRUE(codes.append());
    codes.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("LOCATION"));
    codes.field(QStringLiteral("Description")).setAsString(QLatin1String(description));
    EXPECT_NO_THROW(EXPECT_TRUE(codes.post())) << description;
  };
  addLocation("Hillcrest");  // before the lists were installed

  const StarterCodesInstall done = InstallStarterCodeLists(ShippedDataFolder());
  ASSERT_TRUE(done.error.isEmpty()) << done.error.toStdString();
  ASSERT_GT(done.codesAdded, 0);

  addLocation("Riverlea");
  EXPECT_EQ(rows("CODEDATA", QStringLiteral("TypeID = 'LOCATION'")), 2);
  db::Query q;
  q.setSql(QStringLiteral("SELECT count(*), count(DISTINCT Code) FROM CODEDATA"));
  q.open();
  EXPECT_EQ(q.fieldAt(0).asInteger(), q.fieldAt(1).asInteger());
}

struct BadFileCase {
  const char *name;
  const char *line;  // the second line, under a sound header
  const char *says;
};

class StarterCodeListsRefused : public StarterCodeListsTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(StarterCodeListsRefused, NothingIsInstalledAndTheLineIsNamed) {
  QTemporaryDir dir;
  const QByteArray text = QByteArray(
                              "TypeID,GroupID,Short,Description,ExtraString1\n"
                              "TENURE,0,FH,Freehold,\n") +
                          GetParam().line + '\n';
  const int before = rows("CODEDATA");

  const StarterCodesInstall done = InstallStarterCodeLists(write(dir, text, "A tip.\n"));

  EXPECT_TRUE(done.error.contains(QLatin1String("line 3"))) << done.error.toStdString();
  EXPECT_TRUE(done.error.contains(QLatin1String(GetParam().says))) << done.error.toStdString();
  EXPECT_EQ(rows("CODEDATA"), before);
  EXPECT_EQ(rows("TOTD"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StarterCodeListsRefused,
    ::testing::Values(BadFileCase{"WrongFieldCount", "TENURE,0,LH,Leasehold", "4 fields"},
                      BadFileCase{"UnknownList", "LSTAT,0,Z,Zoned,", "is not a list"},
                      BadFileCase{"ShortTooLong", "TENURE,0,LEASE,Leasehold,", "longer than 4"},
                      BadFileCase{"EmptyDescription", "TENURE,0,LH,,", "Description is empty"},
                      BadFileCase{"GroupNotANumber", "TENURE,x,LH,Leasehold,", "not a whole number"},
                      BadFileCase{"ShortTwice", "TENURE,0,fh,Fee Simple,", "listed twice"},
                      BadFileCase{"StyleWiderThanItsFields", "STYLE,0,,Californian Bungalow Villa,",
                                  "longer than 20 characters"}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace startercodeliststest
}  // namespace kivo::test
