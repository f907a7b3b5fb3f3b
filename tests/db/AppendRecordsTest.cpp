// Appending many records at once: the rows and the record it ends on are those of appending and
// posting each in turn, all of them or none, the link's values, the events of a dataset that has
// them, calculated fields and signals once, and the caller's transaction around it.
#include "DbFixture.h"

#include "TestEnv.h"

#include "db/BDESupport.h"
#include "db/MemDataset.h"
#include "db/Query.h"
#include "db/StatementCount.h"
#include "db/Transaction.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {
namespace AppendRecordsTest_ {

const QStringList kFields{QStringLiteral("Code"), QStringLiteral("Name"),  QStringLiteral("City"),
                          QStringLiteral("Born"), QStringLiteral("Price"), QStringLiteral("Active"),
                          QStringLiteral("Notes")};

// Values as callers hand them over: a name longer than its field, a number as text, empty and
// blank texts, a date, flags and nothing at all.
QList<QVariantList> sampleRows() {
  return {{30, QStringLiteral("Alexandrina Long"), QStringLiteral("Hamilton"), QDate(1970, 1, 2),
           QStringLiteral("12.50"), true, QStringLiteral("first")},
          {31, QString(), QString(), QVariant(), 7, false, QVariant()},
          {32, QStringLiteral("Bo"), QStringLiteral("  "), QDate(2001, 12, 31), QVariant(), QVariant(), QString()}};
}

// The same rows one at a time: append, set each field, post.
void appendEach(Dataset &ds, const QStringList &fields, const QList<QVariantList> &rows) {
  for (const QVariantList &values : rows) {
    ds.append();
    for (int k = 0; k < fields.size(); ++k)
      ds.field(fields[k]).setValue(values[k]);
    ds.post();
  }
}

// Every stored row of PEOPLE in code order, as a table reads them.
QList<QVariantList> storedPeople() {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  QList<QVariantList> out;
  for (t.first(); !t.eof(); t.next()) {
    QVariantList row;
    for (const QString &f : kFields)
      row << t.field(f).value();
    out << row;
  }
  return out;
}

QList<int> storedCodes() {
  QList<int> out;
  for (const QVariantList &row : storedPeople())
    out << row.first().toInt();
  return out;
}

// What a dataset shows: its state, the current record and the records after and before it.
struct Shown {
  DatasetState state = DatasetState::Inactive;
  QVariantList current;
  int recNo = 0;
  int count = 0;
  QList<int> after, before;
  friend bool operator==(const Shown &, const Shown &) = default;
  friend void PrintTo(const Shown &s, std::ostream *os) {
    *os << "state " << int(s.state) << " recNo " << s.recNo << " count " << s.count << " current";
    for (const QVariant &v : s.current)
      *os << " [" << v.toString().toStdString() << ']';
    *os << " after";
    for (int c : s.after)
      *os << ' ' << c;
    *os << " before";
    for (int c : s.before)
      *os << ' ' << c;
  }
};

Shown shown(Dataset &ds) {
  Shown s;
  s.state = ds.state();
  for (const QString &f : kFields)
    s.current << ds.field(f).value();
  s.recNo = ds.recNo();
  s.count = ds.recordCount();
  const Bookmark here = ds.bookmark();
  while (ds.next())
    s.after << ds.field(QStringLiteral("Code")).asInteger();
  ds.gotoBookmark(here);
  while (ds.prior())
    s.before << ds.field(QStringLiteral("Code")).asInteger();
  ds.gotoBookmark(here);
  return s;
}

// The datasets that write through the layer: a Table (one statement for all rows) and a Query
// editable through its row id (each row through the query's own insert).
struct WriterCase {
  const char *name;
  std::function<std::unique_ptr<Dataset>()> make;
};

void PrintTo(const WriterCase &c, std::ostream *os) { *os << c.name; }

std::unique_ptr<Dataset> openPeopleTable() {
  auto t = std::make_unique<Table>(QStringLiteral("PEOPLE"));
  t->open();
  return t;
}

std::unique_ptr<Dataset> openPeopleQuery() {
  auto q = std::make_unique<Query>(QStringLiteral("KIVO"));
  q->setSql(QStringLiteral("SELECT * FROM people ORDER BY code"));
  q->setUpdateTable(QStringLiteral("PEOPLE"));
  q->open();
  return q;
}

class AppendRecordsTest : public DbTest, public ::testing::WithParamInterface<WriterCase> {
protected:
  void SetUp() override {
    DbTest::SetUp();
    addPerson(10, QStringLiteral("Ten"));
    addPerson(40, QStringLiteral("Forty"));
    reopen();
  }
  // A fresh dataset on the record of code 10.
  void reopen() {
    ds = GetParam().make();
    ASSERT_TRUE(ds->locate(QStringLiteral("Code"), 10));
  }
  std::unique_ptr<Dataset> ds;
};

TEST_P(AppendRecordsTest, WritesAndShowsWhatAppendingEachWould) {
  appendEach(*ds, kFields, sampleRows());
  const QList<QVariantList> storedOneByOne = storedPeople();
  const Shown shownOneByOne = shown(*ds);
  ExecQuery(QStringLiteral("DELETE FROM people WHERE code >= ? AND code < ?"), QStringLiteral("KIVO"), {30, 40});
  reopen();

  EXPECT_EQ(ds->appendRecords(kFields, sampleRows()), 3);
  EXPECT_EQ(storedPeople(), storedOneByOne);
  EXPECT_EQ(shown(*ds), shownOneByOne);
  // Both as the field rules have them: the long name cut to its width, the price a number, the
  // blank texts empty.
  ASSERT_EQ(storedOneByOne.size(), 5);
  EXPECT_EQ(storedOneByOne[1][1].toString(), QStringLiteral("Alexandrin"));
  EXPECT_DOUBLE_EQ(storedOneByOne[1][4].toDouble(), 12.5);
  EXPECT_TRUE(storedOneByOne[2][1].isNull());
  EXPECT_EQ(shownOneByOne.current.first().toInt(), 32);
  EXPECT_EQ(shownOneByOne.state, DatasetState::Browse);
}

TEST_P(AppendRecordsTest, AFailedWriteWritesNoneAndLeavesTheDatasetWhereItWas) {
  const Shown before = shown(*ds);
  // 40 is taken: the second row fails after the first was written.
  const QList<QVariantList> rows{
      {50, QStringLiteral("Fifty")}, {40, QStringLiteral("Again")}, {60, QStringLiteral("Sixty")}};
  EXPECT_THROW(ds->appendRecords({QStringLiteral("Code"), QStringLiteral("Name")}, rows), DbError);
  EXPECT_EQ(storedCodes(), (QList<int>{10, 40}));
  EXPECT_EQ(shown(*ds), before);
  // Nothing is left half-done: the rows that can be written still are.
  EXPECT_EQ(ds->appendRecords({QStringLiteral("Code"), QStringLiteral("Name")}, {rows[0], rows[2]}), 2);
  EXPECT_EQ(storedCodes(), (QList<int>{10, 40, 50, 60}));
  EXPECT_EQ(ds->field(QStringLiteral("Code")).asInteger(), 60);
}

TEST_P(AppendRecordsTest, AFailedWriteInTheCallersTransactionIsUndoneByItsRollback) {
  const Shown before = shown(*ds);
  addPerson(60, QStringLiteral("Sixty"));  // not the caller's: written before its transaction
  EXPECT_THROW(
      {
        Transaction tx(QStringLiteral("KIVO"));
        ds->appendRecords({QStringLiteral("Code"), QStringLiteral("Name")},
                          {{50, QStringLiteral("Fifty")}, {60, QStringLiteral("Again")}});
        tx.commit();
      },
      DbError);
  EXPECT_EQ(storedCodes(), (QList<int>{10, 40, 60}));
  ds->refresh();
  const Shown after = shown(*ds);
  EXPECT_EQ(after.current, before.current);
  EXPECT_EQ(after.state, DatasetState::Browse);
}

TEST_P(AppendRecordsTest, ARowWithoutItsKeyIsRefusedAndNothingIsWritten) {
  const QList<QVariantList> rows{{50, QStringLiteral("Fifty")}, {QVariant(), QStringLiteral("Nobody")}};
  try {
    ds->appendRecords({QStringLiteral("Code"), QStringLiteral("Name")}, rows);
    ADD_FAILURE() << "a row without its code was accepted";
  } catch (const DbError &e) {
    // A table knows its required fields; a query's rows meet the engine's refusal instead.
    if (std::string(GetParam().name) == "Table") {
      EXPECT_EQ(e.kind(), DbErrorKind::Required);
    }
  }
  EXPECT_EQ(storedCodes(), (QList<int>{10, 40}));
  EXPECT_EQ(ds->field(QStringLiteral("Code")).asInteger(), 10);
}

TEST_P(AppendRecordsTest, TheCallersRollbackTakesThemAway) {
  {
    Transaction tx(QStringLiteral("KIVO"));
    ds->appendRecords({QStringLiteral("Code"), QStringLiteral("Name")},
                      {{50, QStringLiteral("Fifty")}, {60, QStringLiteral("Sixty")}});
    EXPECT_EQ(ds->field(QStringLiteral("Code")).asInteger(), 60);
    tx.rollback();
  }
  EXPECT_EQ(storedCodes(), (QList<int>{10, 40}));
  // Back on the record it was on before, and it writes again from there.
  EXPECT_EQ(ds->field(QStringLiteral("Code")).asInteger(), 10);
  ds->appendRecords({QStringLiteral("Code"), QStringLiteral("Name")}, {{60, QStringLiteral("Sixty")}});
  EXPECT_EQ(storedCodes(), (QList<int>{10, 40, 60}));
}

TEST_P(AppendRecordsTest, NothingToAppendChangesNothing) {
  const Shown before = shown(*ds);
  EXPECT_EQ(ds->appendRecords(kFields, {}), 0);
  EXPECT_EQ(shown(*ds), before);
  EXPECT_EQ(storedCodes(), (QList<int>{10, 40}));
}

// Hundreds of rows at once: each stored as appending it would store it and known by its own row
// id afterwards (an edit of the last reaches that row); a table sends them to a server in a few
// statements, where a round trip per row cost more than storing it.
TEST_P(AppendRecordsTest, ManyRowsAreEachStoredAndKnownByTheirOwnRowId) {
  QList<QVariantList> rows;
  for (int code = 100; code < 401; ++code)
    rows << QVariantList{code,
                         QStringLiteral("N%1").arg(code),
                         QStringLiteral("C%1").arg(code % 7),
                         QDate(2000, 1, 1).addDays(code),
                         code % 3 == 0 ? QVariant() : QVariant(code * 2),
                         code % 2 == 0,
                         QVariant()};
  appendEach(*ds, kFields, rows);
  const QList<QVariantList> storedOneByOne = storedPeople();
  ExecQuery(QStringLiteral("DELETE FROM people WHERE code >= ?"), QStringLiteral("KIVO"), {100});
  reopen();

  const StatementCount before = statementCount();
  EXPECT_EQ(ds->appendRecords(kFields, rows), int(rows.size()));
  const qint64 ran = statementCount().run - before.run;
  EXPECT_EQ(storedPeople(), storedOneByOne);
  // A table writes them through one writer (a query, through its own insert row by row).
  if (kivo::test::engine() == kivo::test::Engine::PostgreSQL && std::string(GetParam().name) == "Table") {
    EXPECT_LE(ran, 10) << "statements for " << rows.size() << " rows";
  }
  ASSERT_EQ(ds->field(QStringLiteral("Code")).asInteger(), 400);
  ASSERT_TRUE(ds->edit());
  ds->field(QStringLiteral("Name")).setAsString(QStringLiteral("Last"));
  ASSERT_TRUE(ds->post());
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Name"), QStringLiteral("Last")));
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 400);
  EXPECT_EQ(t.recordCount(), 2 + int(rows.size()));
}

INSTANTIATE_TEST_SUITE_P(Writers, AppendRecordsTest,
                         ::testing::Values(WriterCase{"Table", openPeopleTable}, WriterCase{"Query", openPeopleQuery}),
                         [](const ::testing::TestParamInfo<WriterCase> &row) { return std::string(row.param.name); });

// ---- Refusals

struct RefusedCase {
  const char *name;
  QStringList fields;
  QList<QVariantList> rows;
  DbErrorKind kind;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class AppendRecordsRefusal : public DbTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(AppendRecordsRefusal, WritesNothing) {
  addPerson(10, QStringLiteral("Ten"));
  Table t(QStringLiteral("PEOPLE"));
  t.addCalculatedField(QStringLiteral("Shout"), FieldType::Alpha, 20);
  t.open();
  try {
    t.appendRecords(GetParam().fields, GetParam().rows);
    ADD_FAILURE() << "accepted";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), GetParam().kind);
  }
  EXPECT_EQ(storedCodes(), QList<int>{10});
  EXPECT_EQ(t.state(), DatasetState::Browse);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendRecordsRefusal,
    ::testing::Values(RefusedCase{"UnknownField", {"Code", "Nickname"}, {{20, "x"}}, DbErrorKind::NotFound},
                      RefusedCase{"CalculatedField", {"Code", "Shout"}, {{20, "x"}}, DbErrorKind::State},
                      RefusedCase{"TooFewValues", {"Code", "Name"}, {{20, "x"}, {21}}, DbErrorKind::State},
                      RefusedCase{"TextInANumber", {"Code", "Price"}, {{20, 1}, {21, "lots"}}, DbErrorKind::General}),
    [](const ::testing::TestParamInfo<RefusedCase> &row) { return std::string(row.param.name); });

// ---- Links, events, calculated fields and signals

class AppendRecordsRules : public DbTest {};

TEST_F(AppendRecordsRules, ADetailTakesTheLinkValuesOfItsMaster) {
  MemDataset towns;
  towns.addField(QStringLiteral("Town"), FieldType::Alpha, 20);
  towns.open();
  for (const char *town : {"Hamilton", "Cambridge"}) {
    towns.append();
    towns.field(QStringLiteral("Town")).setAsString(QLatin1String(town));
    towns.post();
  }
  Table people(QStringLiteral("PEOPLE"));
  people.setIndexName(QStringLiteral("City_Name"));
  people.setMasterLink(&towns, {QStringLiteral("City")}, {QStringLiteral("Town")});
  people.open();
  ASSERT_TRUE(towns.locate(QStringLiteral("Town"), QStringLiteral("Hamilton")));
  people.appendRecords({QStringLiteral("Code"), QStringLiteral("Name")},
                       {{1, QStringLiteral("Ann")}, {2, QStringLiteral("Ben")}});
  // A value given wins over the link's, as a field set after append does.
  people.appendRecords({QStringLiteral("Code"), QStringLiteral("City")}, {{3, QStringLiteral("Tauranga")}});
  QStringList cities;
  for (const QVariantList &row : storedPeople())
    cities << row[2].toString();
  EXPECT_EQ(cities, (QStringList{"Hamilton", "Hamilton", "Tauranga"}));
  EXPECT_EQ(people.recordCount(), 2);
}

TEST_F(AppendRecordsRules, ARecordBeingEditedIsPostedFirstWithWhatWasTyped) {
  addPerson(10, QStringLiteral("Ten"));
  Table t(QStringLiteral("PEOPLE"));
  QObject widget;
  t.addDataLink(&widget, [&] { t.field(QStringLiteral("City")).setAsString(QStringLiteral("Typed")); });
  t.open();
  ASSERT_TRUE(t.edit());
  t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Changed"));
  t.appendRecords({QStringLiteral("Code"), QStringLiteral("Name")}, {{20, QStringLiteral("Twenty")}});
  const QList<QVariantList> stored = storedPeople();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0][1].toString(), QStringLiteral("Changed"));
  EXPECT_EQ(stored[0][2].toString(), QStringLiteral("Typed"));
  // The new row was never shown: nothing typed goes into it.
  EXPECT_TRUE(stored[1][2].isNull());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 20);
}

TEST_F(AppendRecordsRules, ADatasetWithEventsRunsThemForEachRow) {
  Table t(QStringLiteral("PEOPLE"));
  int newRecords = 0, beforePosts = 0, afterPosts = 0;
  t.onNewRecord = [&](Dataset &ds) {
    ++newRecords;
    ds.field(QStringLiteral("City")).setAsString(QStringLiteral("Default"));
  };
  t.beforePost = [&](Dataset &ds) {
    ++beforePosts;
    if (ds.field(QStringLiteral("Name")).asString() == QLatin1String("Refused"))
      abortSilently();
  };
  t.afterPost = [&](Dataset &) { ++afterPosts; };
  t.open();
  const int written =
      t.appendRecords({QStringLiteral("Code"), QStringLiteral("Name")},
                      {{1, QStringLiteral("Ann")}, {2, QStringLiteral("Refused")}, {3, QStringLiteral("Cat")}});
  EXPECT_EQ(written, 2);
  EXPECT_EQ(newRecords, 3);
  EXPECT_EQ(beforePosts, 3);
  EXPECT_EQ(afterPosts, 2);
  EXPECT_EQ(storedCodes(), (QList<int>{1, 3}));
  EXPECT_EQ(storedPeople().first()[2].toString(), QStringLiteral("Default"));
  EXPECT_EQ(t.state(), DatasetState::Browse);
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 3);
}

TEST_F(AppendRecordsRules, CalculatedFieldsAndSignalsComeOnceForTheLastRow) {
  Table t(QStringLiteral("PEOPLE"));
  t.addCalculatedField(QStringLiteral("Shout"), FieldType::Alpha, 20);
  int calculations = 0;
  t.onCalcFields = [&](Dataset &ds) {
    ++calculations;
    ds.field(QStringLiteral("Shout")).setAsString(ds.field(QStringLiteral("Name")).asString().toUpper());
  };
  // A source of bound widgets, as most datasets have: nothing typed, so nothing to run per row.
  QObject widgets;
  int linkRuns = 0;
  t.addDataLink(&widgets, [&] { ++linkRuns; });
  t.open();
  int dataChanges = 0;
  QObject::connect(&t, &Dataset::dataChanged, [&] { ++dataChanges; });
  const QList<QVariantList> rows{{1, QStringLiteral("Ann")}, {2, QStringLiteral("Ben")}, {3, QStringLiteral("Cat")}};

  calculations = 0;
  t.appendRecords({QStringLiteral("Code"), QStringLiteral("Name")}, rows);
  EXPECT_EQ(calculations, 1);
  EXPECT_EQ(dataChanges, 1);
  EXPECT_EQ(linkRuns, 0);
  EXPECT_EQ(t.field(QStringLiteral("Shout")).asString(), QStringLiteral("CAT"));

  // With the controls off, nothing until they are on again.
  ExecQuery(QStringLiteral("DELETE FROM people"), QStringLiteral("KIVO"));
  t.refresh();
  calculations = dataChanges = 0;
  t.disableControls();
  t.appendRecords({QStringLiteral("Code"), QStringLiteral("Name")}, rows);
  EXPECT_EQ(calculations, 0);
  EXPECT_EQ(dataChanges, 0);
  t.enableControls();
  EXPECT_EQ(calculations, 1);
  EXPECT_EQ(dataChanges, 1);
  EXPECT_EQ(t.field(QStringLiteral("Shout")).asString(), QStringLiteral("CAT"));
}

}  // namespace AppendRecordsTest_
}  // namespace
