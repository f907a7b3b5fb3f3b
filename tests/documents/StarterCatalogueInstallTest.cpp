// Installing the starter catalogue: rows into RPTS, report files into the report folder, grid
// pictures into the picture folder; a file the office changed is kept, a second run adds nothing,
// and a bad catalogue line refuses the lot with its file and line named.
#include "ScriptedDialogs.h"
#include "TestDatabase.h"
#include "data/DataFixture.h"

#include "common/ShippedFiles.h"
#include "data/documents/StarterCatalogue.h"
#include "report/ReportXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace StarterCatalogueInstallTest_ {

// A file that cannot be opened gives the same empty array as an empty file, so equal bytes alone
// do not show that a file exists.
QByteArray starterBytesOf(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates what was there, and a short write counts as failure. The folder
// must already exist, since QFile creates none.
bool starterWriteFile(const QString &file, const QByteArray &bytes) {
  QFile f(file);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QByteArray kHeader =
    "Code,Description,LongDescription,Heading,EditHeading,Main,RptList,RptProg,Picture,"
    "DateOptions,MaxWords,Residential,Rural,Commercial,display\n";

}  // namespace StarterCatalogueInstallTest_

using namespace StarterCatalogueInstallTest_;

// Each test gets its own database and temporary folder, with the office's report and picture
// folders set through the ini. SetUp only names those two folders and does not create them, so an
// install into them must also cope with folders that do not exist yet.
class StarterCatalogueInstall : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(folders.isValid());
    // The closing slash matters: the tests build paths by appending the bare file name.
    reportsDir = folders.filePath(QStringLiteral("reports")) + u'/';
    buttonsDir = folders.filePath(QStringLiteral("buttons")) + u'/';
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), reportsDir);
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"), buttonsDir);
    shipped = ShippedDataFolder() + QStringLiteral("reports/");
  }

  // The table is opened anew on each call, so rows added by an install just before are seen.
  // Sorting makes the result independent of table order, and duplicates stay in the list, so a
  // code added twice fails a comparison.
  static QStringList rptsCodes() {
    db::Table t(QStringLiteral("RPTS"));
    t.open();
    QStringList codes;
    for (t.first(); !t.eof(); t.next())
      codes << t.field(QStringLiteral("Code")).asString();
    codes.sort();
    return codes;
  }

  // A shipped folder of our own: "catalogue.csv" with two good rows and their files.
  QString smallShippedFolder() {
    const QString dir = folders.filePath(QStringLiteral("shipped")) + u'/';
    QDir().mkpath(dir);
    // EXPECT is used because the function returns a value, and gtest's ASSERT macros work only in
    // functions returning void.
    EXPECT_TRUE(starterWriteFile(dir + QStringLiteral("catalogue.csv"),
                                 kHeader +
                                     "AA,First,\"Long, with a comma\",Head,Y,first,L,R,AA,,,true,false,false,true\n"
                                     "BB,Second,,,N,second,B,R,BB,FT,40,true,true,true,Y\n"));
    // Each file's content is "shipped " and its own name, so a copy in the office's folders can be
    // told from a file the office had there.
    for (const char *name : {"first.qr2", "second.qr2", "AA.jpg", "BB.jpg"})
      EXPECT_TRUE(starterWriteFile(dir + QString::fromLatin1(name), QByteArray("shipped ") + name));
    return dir;
  }

  QTemporaryDir folders;
  QString reportsDir;
  QString buttonsDir;
  QString shipped;
};

TEST_F(StarterCatalogueInstall, AFreshFolderGetsEveryShippedRowReportAndPicture) {
  ASSERT_FALSE(ShippedDataFolder().isEmpty());
  const StarterCatalogue catalogue = ReadStarterCatalogue(shipped);
  ASSERT_TRUE(catalogue.ok()) << catalogue.error.toStdString();
  ASSERT_FALSE(catalogue.rows.isEmpty());
  // The second argument asks for rows as well as files; with false only files are copied.
  const StarterInstall done = InstallStarterCatalogue(shipped, true);
  ASSERT_TRUE(done.error.isEmpty()) << done.error.toStdString();

  QStringList expected;
  for (const StarterReport &r : catalogue.rows)
    expected << r.code();
  expected.sort();
  EXPECT_EQ(rptsCodes(), expected);
  db::Table rpts(QStringLiteral("RPTS"));
  rpts.open();
  for (const StarterReport &r : catalogue.rows) {
    ASSERT_TRUE(rpts.locate(QStringLiteral("Code"), r.code()));
    // Logical values are compared as booleans and all others as text, so a MaxWords of 40 is
    // compared as "40".
    for (auto it = r.values.cbegin(); it != r.values.cend(); ++it) {
      if (it.value().typeId() == QMetaType::Bool)
        EXPECT_EQ(rpts.field(it.key()).asBoolean(), it.value().toBool())
            << r.code().toStdString() << " " << it.key().toStdString();
      else
        EXPECT_EQ(rpts.field(it.key()).asString(), it.value().toString())
            << r.code().toStdString() << " " << it.key().toStdString();
    }
  }
  // The expected names come from the folder and not from the rows, so a report file that no row
  // names must be copied too.
  for (const QString &name : QDir(shipped).entryList({QStringLiteral("*.qr2")}, QDir::Files)) {
    EXPECT_EQ(starterBytesOf(reportsDir + name), starterBytesOf(shipped + name)) << name.toStdString();
    EXPECT_TRUE(done.reportsCopied.contains(name)) << name.toStdString();
  }
  for (const QString &name : QDir(shipped).entryList({QStringLiteral("*.jpg")}, QDir::Files))
    EXPECT_EQ(starterBytesOf(buttonsDir + name), starterBytesOf(shipped + name)) << name.toStdString();
  // Neither the catalogue itself nor anything else goes into the office's folders.
  EXPECT_FALSE(QFileInfo::exists(reportsDir + QStringLiteral("catalogue.csv")));
  EXPECT_TRUE(QDir(buttonsDir).entryList({QStringLiteral("*.qr2")}, QDir::Files).isEmpty());
}

TEST_F(StarterCatalogueInstall, ReadsQuotedFieldsAndTypesValues) {
  const StarterCatalogue catalogue = ReadStarterCatalogue(smallShippedFolder());
  ASSERT_TRUE(catalogue.ok()) << catalogue.error.toStdString();
  ASSERT_EQ(catalogue.rows.size(), 2);
  const StarterReport &a = catalogue.rows[0];
  EXPECT_EQ(a.values.value("LongDescription").toString(), QStringLiteral("Long, with a comma"));
  // The comparison is with a typed QVariant, so the reader must have converted the field: the text
  // "false" would not equal the boolean.
  EXPECT_EQ(a.values.value("Rural"), QVariant(false));
  EXPECT_EQ(a.line, 2);
  const StarterReport &b = catalogue.rows[1];
  EXPECT_EQ(b.values.value("MaxWords"), QVariant(40));
  // This row writes "Y" where the first writes "true"; both must read as the boolean true.
  EXPECT_EQ(b.values.value("display"), QVariant(true));
  EXPECT_EQ(b.values.value("DateOptions").toString(), QStringLiteral("FT"));
  EXPECT_EQ(b.line, 3);
}

TEST_F(StarterCatalogueInstall, AFileTheOfficeChangedIsKeptInAnyCaseOfItsName) {
  const QString dir = smallShippedFolder();
  // The folders are made by hand here because the office's files have to be in place before the
  // install runs.
  QDir().mkpath(reportsDir);
  QDir().mkpath(buttonsDir);
  ASSERT_TRUE(starterWriteFile(reportsDir + QStringLiteral("FIRST.qr2"), "the office's own"));
  ASSERT_TRUE(starterWriteFile(buttonsDir + QStringLiteral("BB.jpg"), "the office's picture"));
  const StarterInstall done = InstallStarterCatalogue(dir, true);
  ASSERT_TRUE(done.error.isEmpty()) << done.error.toStdString();
  EXPECT_EQ(starterBytesOf(reportsDir + QStringLiteral("FIRST.qr2")), QByteArray("the office's own"));
  // On a file system that ignores case, "first.qr2" finds the office's "FIRST.qr2", so existence
  // alone is no failure. Only the shipped bytes under that name would show that a second copy was
  // written.
  EXPECT_FALSE(QFileInfo::exists(reportsDir + QStringLiteral("first.qr2")) &&
               starterBytesOf(reportsDir + QStringLiteral("first.qr2")) == "shipped first.qr2");
  EXPECT_EQ(done.reportsCopied, QStringList{QStringLiteral("second.qr2")});
  EXPECT_EQ(done.picturesCopied, QStringList{QStringLiteral("AA.jpg")});
  EXPECT_EQ(starterBytesOf(buttonsDir + QStringLiteral("BB.jpg")), QByteArray("the office's picture"));
}

TEST_F(StarterCatalogueInstall, ASecondRunAddsNothingTwiceAndKeepsTheOfficesRows) {
  const QString dir = smallShippedFolder();
  // This row shares only its code with the shipped BB row; description and report name differ. The
  // code alone must therefore decide that the row is already there.
  addRow(QStringLiteral("RPTS"),
         {{"Code", "BB"}, {"Description", "The office's own"}, {"Main", "mine"}, {"RptList", "B"}});
  const StarterInstall first = InstallStarterCatalogue(dir, true);
  ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
  EXPECT_EQ(first.rowsAdded, QStringList{QStringLiteral("AA")});
  const StarterInstall second = InstallStarterCatalogue(dir, true);
  ASSERT_TRUE(second.error.isEmpty());
  EXPECT_TRUE(second.rowsAdded.isEmpty());
  EXPECT_TRUE(second.reportsCopied.isEmpty());
  EXPECT_TRUE(second.picturesCopied.isEmpty());
  // BB appearing once shows that neither run added a second row beside the office's.
  EXPECT_EQ(rptsCodes(), (QStringList{QStringLiteral("AA"), QStringLiteral("BB")}));
  db::Table rpts(QStringLiteral("RPTS"));
  rpts.open();
  ASSERT_TRUE(rpts.locate(QStringLiteral("Code"), QStringLiteral("BB")));
  EXPECT_EQ(rpts.field(QStringLiteral("Description")).asString(), QStringLiteral("The office's own"));
}

TEST_F(StarterCatalogueInstall, WithoutRowsOnlyTheMissingFilesAreCopied) {
  const StarterInstall done = InstallStarterCatalogue(smallShippedFolder(), false);
  ASSERT_TRUE(done.error.isEmpty());
  EXPECT_TRUE(rptsCodes().isEmpty());
  // The list comparison also fixes the order of the names, not just which files were copied.
  EXPECT_EQ(done.reportsCopied, (QStringList{QStringLiteral("first.qr2"), QStringLiteral("second.qr2")}));
}

TEST_F(StarterCatalogueInstall, LaterCatalogueFilesAreReadAfterTheFirstInNameOrder) {
  const QString dir = smallShippedFolder();
  ASSERT_TRUE(starterWriteFile(dir + QStringLiteral("catalogue-2.csv"),
                               kHeader + "CC,Third,,,,second,M,R,,,,true,true,true,true\n"));
  ASSERT_TRUE(starterWriteFile(dir + QStringLiteral("catalogue-10.csv"),
                               kHeader + "DD,Fourth,,,,first,P,R,,,,true,true,true,true\n"));
  const StarterCatalogue catalogue = ReadStarterCatalogue(dir);
  ASSERT_TRUE(catalogue.ok()) << catalogue.error.toStdString();
  QStringList codes;
  for (const StarterReport &r : catalogue.rows)
    codes << r.code();
  // The later files follow in text order, not by number: "catalogue-10.csv" comes before
  // "catalogue-2.csv" because "1" sorts before "2", so DD precedes CC. "catalogue.csv" has to be
  // put first expressly, since "-" sorts before "." and a plain sort would place it last.
  EXPECT_EQ(codes,
            (QStringList{QStringLiteral("AA"), QStringLiteral("BB"), QStringLiteral("DD"), QStringLiteral("CC")}));
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct BadLine {
  const char *name;
  QByteArray line;  // the third line of "catalogue-2.csv"
  const char *why;  // part of the message
};

// Without this gtest would print a failing parameter as raw bytes.
void PrintTo(const BadLine &c, std::ostream *os) { *os << c.name; }

class StarterCatalogueBadLine : public StarterCatalogueInstall, public testing::WithParamInterface<BadLine> {};

TEST_P(StarterCatalogueBadLine, RefusesTheWholeCatalogueNamingFileAndLine) {
  const QString dir = smallShippedFolder();
  ASSERT_TRUE(starterWriteFile(dir + QStringLiteral("catalogue-2.csv"),
                               kHeader + "CC,Good,,,,second,M,R,,,,true,true,true,true\n" + GetParam().line + "\n"));
  const StarterCatalogue catalogue = ReadStarterCatalogue(dir);
  // Even the good rows are dropped: AA and BB from the first file and CC from the line above the
  // bad one.
  EXPECT_TRUE(catalogue.rows.isEmpty());
  EXPECT_TRUE(catalogue.error.contains(QStringLiteral("catalogue-2.csv"))) << catalogue.error.toStdString();
  EXPECT_TRUE(catalogue.error.contains(QStringLiteral("line 3"))) << catalogue.error.toStdString();
  EXPECT_TRUE(catalogue.error.contains(QString::fromLatin1(GetParam().why))) << catalogue.error.toStdString();
  const StarterInstall done = InstallStarterCatalogue(dir, true);
  // The install must report the reader's error unchanged and stop before its first write. The
  // checks below look for traces of the good rows, whose files could have been copied.
  EXPECT_EQ(done.error, catalogue.error);
  EXPECT_TRUE(rptsCodes().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(reportsDir + QStringLiteral("first.qr2")));
  EXPECT_FALSE(QFileInfo::exists(buttonsDir + QStringLiteral("AA.jpg")));
}

// Each line breaks one rule and otherwise follows a good row. FieldMissing ends one value early,
// giving 14 fields for 15 columns. CodeTwice repeats AA from "catalogue.csv", so codes must be
// unique across all the files, not just within one. PathInMain would lead out of the shipped
// folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, StarterCatalogueBadLine,
    testing::Values(BadLine{"FieldMissing", "DD,Short,,,,first,P,R,,,,true,true,true", "14 fields"},
                    BadLine{"CodeTooLong", "LONGER,Code,,,,first,P,R,,,,true,true,true,true", "longer than 4"},
                    BadLine{"CodeEmpty", ",Nameless,,,,first,P,R,,,,true,true,true,true", "Code is empty"},
                    BadLine{"CodeTwice", "AA,Again,,,,first,P,R,,,,true,true,true,true", "listed twice"},
                    BadLine{"NotLogical", "DD,Flag,,,,first,P,R,,,,maybe,true,true,true", "neither true nor false"},
                    BadLine{"NotNumber", "DD,Words,,,,first,P,R,,,ten,true,true,true,true", "not a whole number"},
                    BadLine{"FileMissing", "DD,Ghost,,,,ghost,P,R,,,,true,true,true,true", "ghost.qr2 is missing"},
                    BadLine{"PathInMain", "DD,Escape,,,,../first,P,R,,,,true,true,true,true", "no plain file name"},
                    BadLine{"OpenQuote", "DD,\"Open,,,,first,P,R,,,,true,true,true,true", "quote"}),
    [](const testing::TestParamInfo<BadLine> &row) { return std::string(row.param.name); });

// The shipped catalogue itself: each row's report reads, and its grid picture is shipped.
TEST_F(StarterCatalogueInstall, EveryShippedRowHasAReadableReportAndAGridPicture) {
  const StarterCatalogue catalogue = ReadStarterCatalogue(shipped);
  ASSERT_TRUE(catalogue.ok()) << catalogue.error.toStdString();
  for (const StarterReport &r : catalogue.rows) {
    if (!r.main().isEmpty()) {
      const report::ReportReadResult read = report::loadReportDefinition(shipped + r.main() + QStringLiteral(".qr2"));
      EXPECT_TRUE(read.ok) << r.code().toStdString() << ": " << read.error.toStdString();
    }
    // A row with neither report nor picture is exempt. Naming either one makes a picture
    // compulsory.
    if (!r.main().isEmpty() || !r.picture().isEmpty()) {
      EXPECT_FALSE(r.picture().isEmpty()) << r.code().toStdString() << " has no grid picture";
      // QImage is null both when the file is missing and when it cannot be decoded, so one check
      // covers both.
      const QImage picture(shipped + r.picture() + QStringLiteral(".jpg"));
      EXPECT_FALSE(picture.isNull()) << r.code().toStdString() << ": " << r.picture().toStdString() << ".jpg";
      // These are upper limits, not an exact size: a picture of 120 by 85 passes.
      EXPECT_LE(picture.width(), 120);
      EXPECT_LE(picture.height(), 90);
    }
  }
}
