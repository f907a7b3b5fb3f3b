// "Reread Data Files", the "/rr" switch, the code rows and "Restore Blank Data File": tables are
// brought to their descriptions by copy with values kept by field name, a failing table is rolled
// back alone, data newer than the program is refused.
#include "kivoutil/RestoreBlankDataFile.h"
#include "kivoutil/UtilityTasks.h"
#include "kivoutil/VDUtilities.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "TestEnv.h"

#include "common/BlankTables.h"
#include "common/ShippedFiles.h"
#include "common/SingleInstance.h"
#include "common/schema/Tables.h"
#include "data/core/StarterCodeLists.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Sql.h"
#include "db/Table.h"

#include <algorithm>

#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

// Goes through the same "KIVO" connection as scalarUpg(), so rows planted here are seen by the
// checks that follow, with no db::Table in between.
void execUpg(const QString &statement) { db::sql::run(db::connection(QStringLiteral("KIVO")), statement); }

QVariant scalarUpg(const QString &statement) {
  return db::sql::scalar(db::connection(QStringLiteral("KIVO")), statement);
}

// The current layout: Code, Name Alpha(10), City Alpha(20), Price Money; key Code.
db::TableDef currentDef(const QString &name) {
  db::TableDef t(name);
  // Code is both required and the key, and comes first here but last in createOldTable(). That
  // difference in order is what shows whether a copy goes by name or by position.
  t.field(QStringLiteral("Code"), db::FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), db::FieldType::Alpha, 10)
      .field(QStringLiteral("City"), db::FieldType::Alpha, 20)
      .field(QStringLiteral("Price"), db::FieldType::Money)
      .primaryKey({QStringLiteral("Code")});
  return t;
}

// An older version's layout of the same table: columns in another order, no City yet.
void createOldTable(const QString &name, bool extraColumn = false) {
  // No primary key is declared and City is absent, so the table differs from currentDef() in keys,
  // columns and column order at once.
  db::TableDef old(name);
  old.field(QStringLiteral("Price"), db::FieldType::Money)
      .field(QStringLiteral("Name"), db::FieldType::Alpha, 10)
      .field(QStringLiteral("Code"), db::FieldType::Long, 0, true);
  // The old description is registered only around the creation. Taken out again, it leaves
  // describe() to supply the one description that agrees() and the upgrade go by.
  db::registry().add(old);
  db::createTable(old);
  db::registry().remove(name);
  const QString sql = name.toLower();
  // Two rows: one with a price and one with a NULL price, so that a rebuild has to carry an empty
  // value across as well as a filled one. The columns are named in the old table's order.
  execUpg(QStringLiteral("INSERT INTO %1 (price, name, code) VALUES (250000, 'Ann', 1), (NULL, 'Bob', 2)").arg(sql));
  if (extraColumn)
    execUpg(QStringLiteral("ALTER TABLE %1 ADD COLUMN retired INTEGER").arg(sql));
}

class UpgradeTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::freshDatabases();
    // Only the tables of the test are described for "KIVO".
    for (const db::TableDef &t : db::registry().tablesOf(QStringLiteral("KIVO")))
      db::registry().remove(t.name());
    // The reindex checks indexes through amcheck, shared by every test's schema (see KivoUtilTest).
    if (test::engine() == test::Engine::PostgreSQL) {
      QSqlQuery q(db::connection(QStringLiteral("KIVO")));
      q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public"));
    }
  }
  // Call it after createOldTable(), which ends by removing the name from the registry and would
  // take the current description with it.
  void describe(const QStringList &names) {
    for (const QString &n : names)
      db::registry().add(currentDef(n));
  }
  // compareTable() returns the differences between the description and the table in the database,
  // so an empty result means they match. The name must be registered first.
  bool agrees(const QString &name) { return db::compareTable(db::registry().get(name)).isEmpty(); }

  // The settings files and the program folder of the test's own, not the user's.
  test::TempSettings settings;
  test::ScriptedDialogs dialogs;
};

// The check before the upgrade proves that the old layout really differs; without it the later
// agrees() could pass on a table that never needed work.
TEST_F(UpgradeTest, OlderLayoutIsBroughtUpWithValuesKeptByName) {
  createOldTable(QStringLiteral("UPG_A"));
  describe({QStringLiteral("UPG_A")});
  ASSERT_FALSE(agrees(QStringLiteral("UPG_A")));
  TfVendaraUtilities window({QStringLiteral("kivoutil")});
  // Prompts are scripted before the call that raises them, because UpgradeDataFiles() asks its
  // question while it runs.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to upgrade your data files?"))
      .answer(kivo::Yes);
  ASSERT_TRUE(window.UpgradeDataFiles());
  EXPECT_TRUE(agrees(QStringLiteral("UPG_A")));
  db::Table t(QStringLiteral("UPG_A"));
  t.open();
  // A copy by position would have put the price, 250000, into Code, since Price is the old table's
  // first column and Code the new one's. Finding code 1 with Ann and 250000 rules that out.
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 1));
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Ann"));
  EXPECT_DOUBLE_EQ(t.field(QStringLiteral("Price")).asFloat(), 250000.0);
  // The old table had no City to copy from, so the new column is left NULL rather than given an
  // empty text or another column's value.
  EXPECT_TRUE(t.field(QStringLiteral("City")).isNull());
  EXPECT_EQ(t.recordCount(), 2);
  // A completed upgrade also stamps the data with the program's schema version, the number the
  // refusal of newer data is tested with below.
  EXPECT_EQ(db::schemaVersion(QStringLiteral("KIVO")), schema::kSchemaVersion);
}

// The three tables cover what happens before, at and after the failure: UPG_A stays upgraded,
// UPG_B keeps its old layout and both rows, UPG_C is never reached. This relies on the upgrade
// taking them in that order.
TEST_F(UpgradeTest, FailingTableIsRolledBackAloneAndEndsTheUpgrade) {
  createOldTable(QStringLiteral("UPG_A"));
  createOldTable(QStringLiteral("UPG_B"), true);  // a column the description lacks
  createOldTable(QStringLiteral("UPG_C"));
  describe({QStringLiteral("UPG_A"), QStringLiteral("UPG_B"), QStringLiteral("UPG_C")});
  TfVendaraUtilities window({QStringLiteral("kivoutil")});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to upgrade")).answer(kivo::Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Exception on UPG_B"));
  EXPECT_FALSE(window.UpgradeDataFiles());
  EXPECT_TRUE(agrees(QStringLiteral("UPG_A")));
  EXPECT_FALSE(agrees(QStringLiteral("UPG_B")));
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(*) FROM upg_b")).toInt(), 2);
  // The rebuild works in a second table beside the original, and a rollback must remove it too.
  EXPECT_FALSE(db::tableExists(QStringLiteral("KIVO"), QStringLiteral("upg_b__rebuild")));
  EXPECT_FALSE(agrees(QStringLiteral("UPG_C")));  // untouched after the failure
}

TEST_F(UpgradeTest, TextLongerThanItsNewWidthStopsTheTableUncut) {
  // Calls db::upgradeTable() directly, with no window and no prompts, so the failure comes back in
  // the result's ok and message.
  db::TableDef wide(QStringLiteral("UPG_W"));
  wide.field(QStringLiteral("Code"), db::FieldType::Long).field(QStringLiteral("Name"), db::FieldType::Alpha, 30);
  db::registry().add(wide);
  db::createTable(wide);
  // The name has 20 characters: it fits the old width of 30 but not the new one of 10, where a cut
  // would leave only "A name of ".
  execUpg(QStringLiteral("INSERT INTO upg_w (code, name) VALUES (1, 'A name of twenty-two')"));
  db::TableDef narrow(QStringLiteral("UPG_W"));
  narrow.field(QStringLiteral("Code"), db::FieldType::Long).field(QStringLiteral("Name"), db::FieldType::Alpha, 10);
  // Registered under the same name, the narrow description takes the place of the wide one, while
  // the table in the database is still 30 wide.
  db::registry().add(narrow);
  const db::TableRebuild r = db::upgradeTable(QStringLiteral("KIVO"), QStringLiteral("UPG_W"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(QStringLiteral("Name"))) << r.message.toStdString();
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT name FROM upg_w")).toString(), QStringLiteral("A name of twenty-two"));
}

TEST_F(UpgradeTest, NewerDataIsRefusedUnchanged) {
  createOldTable(QStringLiteral("UPG_A"));
  describe({QStringLiteral("UPG_A")});
  // One above the program's own version is the smallest step that counts as newer. The user is
  // still asked first, and the refusal follows the Yes.
  db::setSchemaVersion(QStringLiteral("KIVO"), schema::kSchemaVersion + 1);
  TfVendaraUtilities window({QStringLiteral("kivoutil")});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to upgrade")).answer(kivo::Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("newer version"));
  EXPECT_FALSE(window.UpgradeDataFiles());
  EXPECT_FALSE(agrees(QStringLiteral("UPG_A")));
  EXPECT_EQ(db::schemaVersion(QStringLiteral("KIVO")), schema::kSchemaVersion + 1);
}

TEST_F(UpgradeTest, CodeRowsAreAddedOnceAndAnExistingShortIsLeftAlone) {
  schema::registerTables();
  ASSERT_TRUE(createBlankTable(QString(schema::kCodeData)));
  EXPECT_EQ(AddMissingCodeRows(), 3);
  // The return value counts the rows really added, so a second run over the same table finds
  // nothing missing and gives 0.
  EXPECT_EQ(AddMissingCodeRows(), 0);
  EXPECT_EQ(
      scalarUpg(QStringLiteral("SELECT description FROM codedata WHERE typeid = 'LSTAT' AND short = 'B'")).toString(),
      QStringLiteral("Sold by Another Firm"));
  EXPECT_EQ(
      scalarUpg(QStringLiteral("SELECT description FROM codedata WHERE typeid = 'TENURE' AND short = 'U'")).toString(),
      QStringLiteral("Unit Title"));
  // count(DISTINCT code) skips NULLs and counts a repeated number once, so the two counts are
  // equal only if each row has a code number of its own.
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(DISTINCT code) FROM codedata")).toInt(),
            scalarUpg(QStringLiteral("SELECT count(*) FROM codedata")).toInt());
}

TEST_F(UpgradeTest, UpgradeSwitchAddsNoCodeRowsThenReindexRunsThenRefusedWhileKivoRuns) {
  schema::registerTables();
  ASSERT_TRUE(createBlankTable(QString(schema::kCodeData)));
  TfVendaraUtilities window({QStringLiteral("kivoutil"), QStringLiteral("/rr"), QStringLiteral("/ri")});
  QTemporaryDir program;
  window.findChild<QLineEdit *>(QStringLiteral("SPartDir"))->setText(program.path());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to upgrade")).answer(kivo::Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Re-Read File Formats Done"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ReIndex Done"));
  EXPECT_EQ(window.RunSwitchJobs(), 0);
  // The prompts are kept in the order they appeared: the question at 0, then the end of the
  // upgrade, then the end of the reindex. This is how the test knows that /rr ran before /ri.
  const QList<Prompt> &seen = dialogs.seen();
  ASSERT_EQ(seen.size(), 3);
  EXPECT_TRUE(seen[1].text.contains(QStringLiteral("Re-Read")));
  EXPECT_TRUE(seen[2].text.contains(QStringLiteral("ReIndex")));
  // The product's code rows follow the button only, never the switch.
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(*) FROM codedata WHERE (typeid = 'TENURE' AND short = 'U') OR "
                                     "(typeid = 'LSTAT' AND short IN ('Q', 'L'))"))
                .toInt(),
            0);
  // Holds the claim on the data folder until the test ends, as a running Kivo would. It is taken
  // only after the first run, which would otherwise have been refused too. The two refusals
  // expected match the two switches.
  SingleInstance kivo(window.GetDataFolder());
  ASSERT_TRUE(kivo.Claim());
  dialogs.expect(QStringLiteral("message"), kContinueRefusal).times(2);
  EXPECT_NE(window.RunSwitchJobs(), 0);
}

TEST_F(UpgradeTest, NewEmptyDataFolderGetsItsBlankTablesThenTheCodeRows) {
  schema::registerTables();
  ASSERT_FALSE(db::tableExists(QStringLiteral("KIVO"), QString(schema::kCodeData)));
  TfVendaraUtilities window({QStringLiteral("kivoutil")});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to upgrade")).answer(kivo::Yes);
  ASSERT_TRUE(window.UpgradeDataFiles());
  dialogs.verify();
  for (const db::TableDef &t : db::registry().tablesOf(QStringLiteral("KIVO")))
    EXPECT_TRUE(db::tableExists(QStringLiteral("KIVO"), t.sqlName())) << t.name().toStdString();
  EXPECT_EQ(db::schemaVersion(QStringLiteral("KIVO")), schema::kSchemaVersion);
  // The starter code lists and tips, as Kivo gives a folder it makes itself (its start finds this
  // one made, and gives them no more).
  const QList<StarterCode> shipped = ReadStarterCodes(ShippedDataFolder() + QStringLiteral("codelists.csv")).codes;
  // Counts the STYLE rows in the shipped list itself, so the test needs no change when the list
  // grows. The check for more than 0 keeps an unread or empty file from passing as 0 equal to 0.
  const auto styles =
      std::count_if(shipped.cbegin(), shipped.cend(), [](const StarterCode &s) { return s.typeId == "STYLE"; });
  ASSERT_GT(styles, 0);
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(*) FROM codedata WHERE typeid = 'STYLE'")).toInt(), styles);
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(*) FROM totd")).toInt(),
            ReadStarterTips(ShippedDataFolder() + QStringLiteral("tips.txt")).size());
  // The product's code rows go in as after any upgrade.
  ASSERT_GE(AddMissingCodeRows(), 0);
  // Exactly one row is required, whether it came with the blank table and starter lists or was
  // added just now.
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(*) FROM codedata WHERE typeid = 'TENURE' AND short = 'U'")).toInt(),
            1);
}

TEST_F(UpgradeTest, CodeRowsWithoutTheCodeTableSayWhatIsMissing) {
  schema::registerTables();
  try {
    // Must throw: the line after it fails the test if the call returns. The last check makes sure
    // the failed call did not create the table on its way.
    AddMissingCodeRows();
    ADD_FAILURE() << "no error without CODEDATA";
  } catch (const db::DbError &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("CODEDATA is missing"))) << e.message().toStdString();
  }
  EXPECT_FALSE(db::tableExists(QStringLiteral("KIVO"), QString(schema::kCodeData)));
}

TEST_F(UpgradeTest, RestoreBlankAsksNamingTheTableAndItsRows) {
  schema::registerTables();
  ASSERT_TRUE(createBlankTable(QString(schema::kCodeData)));
  // The expected numbers follow from the blank rows: with 5 of them, the added row makes the
  // question say "6 rows", No leaves 6 and Yes brings the table back to 5.
  const int blank = int(blankRows(QString(schema::kCodeData)).size());
  execUpg(QStringLiteral("INSERT INTO codedata (code, typeid, short, description) VALUES (900, 'X', 'Y', 'Own')"));
  TfRestoreBlankDataFile dialog;
  auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lbTables"));
  // Matches the entry's whole text without regard to case, so another table whose name merely
  // contains this one is not picked.
  const auto found = list->findItems(QString(schema::kCodeData), Qt::MatchFixedString);
  ASSERT_EQ(found.size(), 1);
  list->setCurrentItem(found.first());
  const QString question = QStringLiteral("%1 rows").arg(blank + 1);
  dialogs.expect(QStringLiteral("message"), question).answer(kivo::No);
  EXPECT_FALSE(dialog.RestoreDataFile());
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(*) FROM codedata")).toInt(), blank + 1);
  dialogs.expect(QStringLiteral("message"), question).answer(kivo::Yes);
  EXPECT_TRUE(dialog.RestoreDataFile());
  EXPECT_EQ(scalarUpg(QStringLiteral("SELECT count(*) FROM codedata")).toInt(), blank);
}

}  // namespace
