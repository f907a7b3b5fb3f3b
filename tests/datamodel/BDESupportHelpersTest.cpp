// Alias helpers, one-shot statements, blank tables and the next listing reference.
#include "ScriptedDialogs.h"
#include "db/DbFixture.h"

#include "common/DbPrompts.h"
#include "db/BDESupport.h"

#include <QDir>
#include <QFile>

using namespace kivo::db;
using kivo::db::testing::DbTest;
using kivo::db::testing::ScopedTableDef;

namespace {

// The least of LISTINGS the reference search reads.
TableDef listingsDef() {
  TableDef t(QStringLiteral("LISTINGS"));
  // Code is the primary key, so each listing a test inserts needs its own number; Ref has just a
  // plain index, and the cases are free to fill it as they like.
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Ref"), FieldType::Alpha, 10)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Ref_Order"), {QStringLiteral("Ref")});
  return t;
}

class HelpersTest : public DbTest {
protected:
  // The busy test installs a lambda that refers to a local variable of its own. Clearing it here
  // keeps a later statement from calling it after that variable is gone.
  void TearDown() override { setBusyIndicator({}); }
  const QString kKivo = QStringLiteral("KIVO");
};

TEST_F(HelpersTest, AliasesOfTheLayer) {
  EXPECT_TRUE(IsAParadoxAlias(QStringLiteral("kivo")));
  EXPECT_TRUE(IsAParadoxAlias(QStringLiteral("TMP")));
  // KivoTransfer exists as an alias but names a folder, not a database, so this answers false
  // while BDEAliasExists answers true for it below.
  EXPECT_FALSE(IsAParadoxAlias(QStringLiteral("KivoTransfer")));
  EXPECT_FALSE(IsAParadoxAlias(QStringLiteral("NoSuchAlias")));
  EXPECT_TRUE(BDEAliasExists(QStringLiteral("kivotransfer")));
  EXPECT_FALSE(BDEAliasExists(QStringLiteral("NoSuchAlias")));

  EXPECT_EQ(OpenQueryField(QStringLiteral("SELECT 1"), QStringLiteral("TMP")).toInt(), 1);  // opens its file
  const QString tmp = GetBDEAliasPath(QStringLiteral("tmp"));
  // Alias paths end in a slash, which is why the next line can append a file name directly.
  EXPECT_TRUE(tmp.endsWith(QLatin1Char('/')));
  EXPECT_TRUE(QFile::exists(tmp + QStringLiteral("tmp.sqlite")));
  EXPECT_TRUE(GetBDEAliasPath(QStringLiteral("KivoTransfer")).endsWith(QStringLiteral("/TransferData/")));
  // An unknown alias gives an empty path rather than an exception, so callers have to test for it.
  EXPECT_EQ(GetBDEAliasPath(QStringLiteral("NoSuchAlias")), QString());

  EXPECT_TRUE(GetLocalShare());
  SetLocalShare();
  EXPECT_TRUE(GetLocalShare());
}

TEST_F(HelpersTest, CreateBDEAliasMakesASqliteDatabaseInTheFolder) {
  const QString folder = kivo::test::testDataFolder() + QStringLiteral("/made/here");
  ASSERT_TRUE(CreateBDEAlias(QStringLiteral("Extra"), folder));
  EXPECT_TRUE(IsAParadoxAlias(QStringLiteral("EXTRA")));
  // cleanPath drops any trailing slash, so exactly one is expected at the end whatever the test
  // folder looks like.
  EXPECT_EQ(GetBDEAliasPath(QStringLiteral("extra")), QDir::cleanPath(folder) + QLatin1Char('/'));
  EXPECT_EQ(OpenQueryField(QStringLiteral("SELECT 1 + 1"), QStringLiteral("Extra")).toInt(), 2);
  // The file is named after the alias in lower case: Extra gives extra.sqlite, which matters where
  // file names are case-sensitive.
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/extra.sqlite")));
  // The second half expects the same alias to be absent after a failed creation, so the one made
  // here has to go first.
  removeAlias(QStringLiteral("Extra"));

  // A folder that cannot be made: a file stands in the way.
  QFile blocker(kivo::test::testDataFolder() + QStringLiteral("/blocker"));
  // Opening for writing creates an empty file, and no folder can be made beneath a regular file.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(CreateBDEAlias(QStringLiteral("Extra"), blocker.fileName() + QStringLiteral("/sub")));
  EXPECT_FALSE(BDEAliasExists(QStringLiteral("Extra")));
}

TEST_F(HelpersTest, TransferAliasIsMadeUnderTheDataRootOnlyWhenMissing) {
  const QString before = GetBDEAliasPath(QStringLiteral("KivoTransfer"));
  const QString root = kivo::test::testDataFolder() + QStringLiteral("/root");
  EXPECT_TRUE(CreateTransferAlias(root));
  EXPECT_EQ(GetBDEAliasPath(QStringLiteral("KivoTransfer")), before);  // left as it was
  // The call returned true without making the folder: true means the alias is available, not that
  // anything was created.
  EXPECT_FALSE(QDir(root).exists());

  // With the alias gone the same call takes its other path, registering the alias and making
  // TransferData under the root.
  removeAlias(QStringLiteral("KivoTransfer"));
  EXPECT_TRUE(CreateTransferAlias(root));
  EXPECT_EQ(GetBDEAliasPath(QStringLiteral("KivoTransfer")), QDir::cleanPath(root) + QStringLiteral("/TransferData/"));
  EXPECT_TRUE(QDir(root + QStringLiteral("/TransferData")).exists());
}

TEST_F(HelpersTest, TransferAliasFailureIsReportedWithTheOldMessage) {
  removeAlias(QStringLiteral("KivoTransfer"));
  QFile blocker(kivo::test::testDataFolder() + QStringLiteral("/notafolder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  QString error;
  EXPECT_FALSE(CreateTransferAlias(blocker.fileName(), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("TransferData"))) << error.toStdString();
  EXPECT_FALSE(BDEAliasExists(QStringLiteral("KivoTransfer")));

  // The script has to be in place before the call that asks. The kivo:: function below is a
  // different one from the kivo::db function used above: it reports through a dialog instead of an
  // error string.
  kivo::test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"),
           QStringLiteral("An error occured when creating the BDE alias, terminating opperation"))
      .caption(QStringLiteral("Alias Creation Error"))
      .buttons(kivo::Ok)
      .answer(kivo::Ok);
  EXPECT_FALSE(kivo::CreateTransferAlias(blocker.fileName()));
}

TEST_F(HelpersTest, StatementsTakeTheirValuesAsParameters) {
  // The quote would end a string literal if this were spliced into the statement. Bound as a
  // parameter it is plain data, and reading it back below must give the same text.
  const QString hostile = QStringLiteral("O'Brien'); DROP TABLE people; --");
  EXPECT_EQ(ExecQuery(QStringLiteral("INSERT INTO people (code, name, notes) VALUES (?, ?, ?)"), kKivo,
                      {1, QStringLiteral("Ann"), hostile}),
            1);
  ExecQuery(QStringLiteral("INSERT INTO people (code, name) VALUES (?, ?)"), kKivo, {2, QStringLiteral("Bob")});
  ExecQuery(QStringLiteral("INSERT INTO people (code, name) VALUES (?, ?)"), kKivo, {3, QStringLiteral("Cy")});

  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM people"), kKivo), 3);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM people WHERE code > ?"), kKivo, {1}), 2);
  EXPECT_EQ(OpenQueryField(QStringLiteral("SELECT notes FROM people WHERE code = ?"), kKivo, {1}).toString(), hostile);
  // No matching row gives a null value, not an exception.
  EXPECT_TRUE(OpenQueryField(QStringLiteral("SELECT name FROM people WHERE code = ?"), kKivo, {99}).isNull());
  // ExecQuery returns the number of rows affected: codes 2 and 3 match here, so 2. A statement
  // that matches nothing returns 0 and is not an error.
  EXPECT_EQ(ExecQuery(QStringLiteral("UPDATE people SET city = ? WHERE code >= ?"), kKivo, {QStringLiteral("Tawa"), 2}),
            2);
  EXPECT_EQ(ExecQuery(QStringLiteral("DELETE FROM people WHERE code = ?"), kKivo, {42}), 0);
  EXPECT_THROW(ExecQuery(QStringLiteral("SELECT nothing FROM nowhere"), kKivo), DbError);
  EXPECT_THROW(CountRows(QStringLiteral("SELECT 1"), QStringLiteral("NoSuchAlias")), DbError);
}

TEST_F(HelpersTest, ExecQueryShowsBusyAroundTheStatementEvenWhenItFails) {
  QStringList log;
  setBusyIndicator([&](bool busy) { log << (busy ? QStringLiteral("on") : QStringLiteral("off")); });
  ExecQuery(QStringLiteral("DELETE FROM people"), kKivo);
  // The indicator has to be switched off while the exception leaves ExecQuery, or the program
  // would stay busy after a failed statement. Hence two full on/off pairs in the log.
  EXPECT_THROW(ExecQuery(QStringLiteral("DELETE FROM nowhere"), kKivo), DbError);
  EXPECT_EQ(log,
            (QStringList{QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("off")}));
}

TEST_F(HelpersTest, FieldOfTheFirstRecordInKeyOrder) {
  // The rows go in out of key order, so a read in insertion order would give 30 instead of the
  // expected 10.
  addPerson(30, QStringLiteral("Zed"));
  addPerson(10, QStringLiteral("Amy"));
  addPerson(20, QStringLiteral("Bo"));
  EXPECT_EQ(GetFieldFromTable_Integer(QStringLiteral("People"), QStringLiteral("CODE")), 10);
  EXPECT_THROW(GetFieldFromTable_Integer(QStringLiteral("People"), QStringLiteral("Nope")), DbError);
  EXPECT_THROW(GetFieldFromTable_Integer(QStringLiteral("Nobody"), QStringLiteral("Code")), DbError);
}

TEST_F(HelpersTest, MissingTablesAreCreatedFromTheirDescriptionExistingOnesNeverTouched) {
  // Describing the table does not create it, as the next check shows. The description must stay
  // registered while CopyNewDatFile and registry().get look it up.
  const ScopedTableDef listings(listingsDef());
  EXPECT_FALSE(tableExists(kKivo, QStringLiteral("listings")));
  EXPECT_TRUE(CopyNewDatFile(QStringLiteral("Listings")));
  // An empty result means that the table just created has no differences from its description.
  EXPECT_TRUE(compareTable(registry().get(QStringLiteral("LISTINGS"))).isEmpty());

  addPerson(1, QStringLiteral("Keep"));
  // False means nothing was created; the row count below confirms that the existing person
  // survived.
  EXPECT_FALSE(CopyNewDatFile(QStringLiteral("PEOPLE")));
  EXPECT_FALSE(CopyNewDatFile(QStringLiteral("listings.db")));
  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM people"), kKivo), 1);
  // A name without a description also gives false, not an exception.
  EXPECT_FALSE(CopyNewDatFile(QStringLiteral("NotDescribed")));
}

// One case: the references already stored, the prefix asked for and the reference expected next.
// The label also becomes part of the test's name, so it must be unique and use only letters and
// digits.
struct RefCase {
  const char *label;
  const char *prefix;
  QStringList refs;
  const char *expected;
};

// GoogleTest finds this through the namespace of RefCase; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const RefCase &c, std::ostream *os) { *os << c.label; }

class ListingRefTest : public DbTest, public ::testing::WithParamInterface<RefCase> {
protected:
  void SetUp() override {
    // The base fixture runs first, then the description is registered, and only then can
    // createMissingTables make LISTINGS from it.
    DbTest::SetUp();
    m_listings.emplace(listingsDef());
    createMissingTables(QStringLiteral("KIVO"));
  }
  void TearDown() override { m_listings.reset(); }

  // Optional so that the description can be registered in SetUp, after the base fixture's own,
  // rather than when the fixture is constructed.
  std::optional<ScopedTableDef> m_listings;
};

// A reference counts when it is the exact prefix followed by digits alone. The highest number plus
// one is padded to the width of that highest reference: PR0009 and PR10 give PR11, while PR7 and
// PR007 tie and the wider spelling gives PR008. With no match the result is number 1 in five
// digits, as in A00001.
TEST_P(ListingRefTest, NextFreeReference) {
  const RefCase &c = GetParam();
  // Codes run 1, 2, 3 in list order, just to satisfy the primary key.
  int code = 0;
  for (const QString &ref : c.refs)
    ExecQuery(QStringLiteral("INSERT INTO listings (code, ref) VALUES (?, ?)"), QStringLiteral("KIVO"), {++code, ref});
  EXPECT_EQ(GetNewListingRef(QString::fromUtf8(c.prefix)), QString::fromUtf8(c.expected));
}

// Several cases fail if the search compares text or uses the prefix as a pattern. As text PR9
// sorts above PR10, so the next would be PR10 again instead of PR11. As a LIKE pattern A% would
// also match AB999, and A_ would match AB7.
INSTANTIATE_TEST_SUITE_P(
    Refs, ListingRefTest,
    ::testing::Values(RefCase{"CarriesOver", "A", {"A00012", "A00099", "B00500"}, "A00100"},
                      RefCase{"NoneYet", "A", {"B00007"}, "A00001"},
                      RefCase{"KeepsANarrowWidth", "PR", {"PR7", "PR3"}, "PR8"},
                      RefCase{"OnlyPrefixThenDigit", "P", {"PR7", "P3"}, "P4"},
                      RefCase{"PrefixIsCaseSensitive", "A", {"a00050", "A00002"}, "A00003"},
                      RefCase{"NonNumberIsNotFollowed", "A", {"A00012", "A0099X"}, "A00013"},
                      RefCase{"WildcardsInThePrefixAreText", "A%", {"A%001", "AB999", "AX5"}, "A%002"},
                      RefCase{"UnderscoreInThePrefixIsText", "A_", {"AB7", "A_3"}, "A_4"},
                      RefCase{"QuoteInThePrefixIsText", "O'", {"O'41", "OB99"}, "O'42"},
                      RefCase{"GrowsPastItsWidth", "S", {"S99"}, "S100"}, RefCase{"NineThenTen", "PR", {"PR9"}, "PR10"},
                      RefCase{"TenIsHigherThanNine", "PR", {"PR9", "PR10"}, "PR11"},
                      RefCase{"HundredIsHigherThanNinetyNine", "PR", {"PR100", "PR99"}, "PR101"},
                      RefCase{"LeadingZerosKeepTheirWidth", "PR", {"PR0009"}, "PR0010"},
                      RefCase{"LeadingZerosTenIsHigherThanNine", "PR", {"PR0009", "PR0010"}, "PR0011"},
                      RefCase{"HighestNumberGivesTheWidth", "PR", {"PR0009", "PR10"}, "PR11"},
                      RefCase{"SameNumberWidestSpelling", "PR", {"PR7", "PR007"}, "PR008"}),
    [](const ::testing::TestParamInfo<RefCase> &row) { return std::string(row.param.label); });

}  // namespace
