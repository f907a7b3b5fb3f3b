// The window hook (what a table or query reads, handed over before its rows become current) and
// the lookups of calculated fields read once per window: the same values as a lookup per row,
// never older than the rows themselves.
#include "DbFixture.h"

#include "TestDatabase.h"

#include "db/Query.h"
#include "db/Transaction.h"
#include "db/WindowLookup.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace kivo::db;
using kivo::db::testing::DbTest;
using kivo::db::testing::ScopedTableDef;

namespace {

// 45 is no multiple of 8, so a walk has to cope with a partly filled window, and 45 homes cannot
// fit in fewer than six windows.
constexpr int kWindowHomes = 45;
constexpr int kWindowTowns = 7;
constexpr int kWindowRows = 8;

// TOWNS: Code and Name. HOMES: Code and the Town it lies in (Code % 8: town 0 does not exist).
TableDef windowTownsDef() {
  // Code is the key the lookups ask for. It is the primary key, so a town number matches at most
  // one row.
  TableDef t(QStringLiteral("TOWNS"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), FieldType::Alpha, 20)
      .primaryKey({QStringLiteral("Code")});
  return t;
}

TableDef windowHomesDef() {
  TableDef t(QStringLiteral("HOMES"));
  // Town is a plain Long with nothing tying it to TOWNS, which is what lets homes 8, 16, 24, 32
  // and 40 point to the missing town 0. Its index serves the case that changes the order.
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Town"), FieldType::Long)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Town_Order"), {QStringLiteral("Town")});
  return t;
}

// The expected name is worked out from the number alone, without the database. Town 0 gives an
// empty string, the same value the calculated field shows when there is no match.
QString townName(int town) {
  return town >= 1 && town <= kWindowTowns ? QStringLiteral("Town %1").arg(town) : QString();
}

// The fixture fills both tables, and prepareHomes() wires a HOMES table to a WindowLookup. Tests
// open `homes` themselves after that call, so the hooks are in place when the first window is
// read.
class WindowLookupTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // Both definitions are set up before createMissingTables() runs. They sit in optionals because
    // they may only be built once DbTest::SetUp() has finished, not when the fixture is
    // constructed.
    m_towns.emplace(windowTownsDef());
    m_homes.emplace(windowHomesDef());
    createMissingTables(QStringLiteral("KIVO"));
    Transaction tx(QStringLiteral("KIVO"));
    Table towns(QStringLiteral("TOWNS")), homeRows(QStringLiteral("HOMES"));
    towns.open();
    homeRows.open();
    for (int t = 1; t <= kWindowTowns; ++t) {
      towns.append();
      towns.field(QStringLiteral("Code")).setAsInteger(t);
      towns.field(QStringLiteral("Name")).setAsString(townName(t));
      ASSERT_TRUE(towns.post());
    }
    for (int h = 1; h <= kWindowHomes; ++h) {
      homeRows.append();
      homeRows.field(QStringLiteral("Code")).setAsInteger(h);
      // Home 7 lies in town 7, home 8 in town 0 and home 9 in town 1 again, so eight homes in a
      // row cover every town number once, the missing one included.
      homeRows.field(QStringLiteral("Town")).setAsInteger(h % 8);
      ASSERT_TRUE(homeRows.post());
    }
    tx.commit();
  }

  // HOMES with the calculated TownName: from the lookup kept for the window when it holds the
  // row's town, else by a seek of its own (counted in `alone`).
  void prepareHomes() {
    homes = std::make_unique<Table>(QStringLiteral("HOMES"));
    homes->setWindowSize(kWindowRows);
    homes->addCalculatedField(QStringLiteral("TownName"), FieldType::Alpha, 20);
    // The loaded keys take the place of %1. The first column selected is the key, and the type
    // list describes the values after it, so at(0) of a found row is the name. Writing a table
    // named in the last argument drops what is kept, which the test of changes checks.
    lookup = std::make_unique<WindowLookup>(QStringLiteral("KIVO"),
                                            QStringLiteral("SELECT code, name FROM towns WHERE code IN (%1)"),
                                            QList<FieldType>{FieldType::Alpha}, QStringList{QStringLiteral("towns")});
    // The hook runs before a row of the window is calculated, so loading here means onCalcFields
    // finds the town already read. The codes are recorded for the tests to compare.
    homes->onFetchWindow = [this](Dataset &ds, const QList<Row> &rows) {
      windows << codesOf(ds, rows);
      lookup->load(WindowLookup::codesOf(ds, rows, QStringLiteral("Town")));
    };
    homes->onCalcFields = [this](Dataset &ds) {
      const int town = ds.field(QStringLiteral("Town")).asInteger();
      // A null pointer means the key is not held, while a pointer to an empty list means it was
      // asked for and has no match. Home 8 with town 0 takes the second way: its name is blank and
      // no seek is made.
      if (const WindowLookup::Rows *found = lookup->find(town)) {
        ds.field(QStringLiteral("TownName"))
            .setAsString(found->isEmpty() ? QString() : found->first().at(0).toString());
        return;
      }
      // Counted before the seek, so a test can tell a value served by the window's lookup from one
      // read alone even though both show the same name.
      ++alone;
      // The extra TOWNS table is opened at the first miss and then reused, so a run in which the
      // lookup serves every row does not open it.
      if (!seek) {
        seek = std::make_unique<Table>(QStringLiteral("TOWNS"));
        seek->open();
      }
      ds.field(QStringLiteral("TownName"))
          .setAsString(seek->locate(QStringLiteral("Code"), town) ? seek->field(QStringLiteral("Name")).asString()
                                                                  : QString());
    };
  }

  // The rows handed over are not current yet, so their values are taken from each row by field
  // index rather than through field(), which reads the current record.
  static QList<int> codesOf(Dataset &ds, const QList<Row> &rows) {
    QList<int> out;
    for (const Row &r : rows)
      out << ds.rowValue(r, ds.fieldIndex(QStringLiteral("Code"))).toInt();
    return out;
  }

  QString shownTown() { return homes->field(QStringLiteral("TownName")).asString(); }
  int currentCode() { return homes->field(QStringLiteral("Code")).asInteger(); }

  // Members are destroyed in reverse order, so the tables and the lookup go before the definitions
  // they were made from. Keep these declared first.
  std::optional<ScopedTableDef> m_towns, m_homes;
  std::unique_ptr<Table> homes;
  std::unique_ptr<WindowLookup> lookup;
  std::unique_ptr<Table> seek;  // a town looked up alone
  // One entry per call of the hook, holding the codes of that window, empty windows included.
  // Tests clear it or note its size before the part they measure.
  QList<QList<int>> windows;
  int alone = 0;
};

TEST_F(WindowLookupTest, HookSeesEachWindowOnceBothWaysBeforeItsRowsAreCurrent) {
  prepareHomes();
  bool coveredFirst = true;
  // Copied first because the assignment below replaces the handler. The wrapper checks the window
  // and then calls the copy, so TownName is still calculated.
  const auto calc = homes->onCalcFields;
  homes->onCalcFields = [&](Dataset &ds) {
    // The row being calculated lies in the last window handed over.
    coveredFirst = coveredFirst && !windows.isEmpty() && windows.last().contains(currentCode());
    calc(ds);
  };
  homes->open();
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "backwards" : "forwards");
    // Cleared after open() and between the directions, so the windows read by opening or by the
    // other walk do not count as duplicates.
    windows.clear();
    const QList<int> walked = codes(*homes, backwards);
    ASSERT_EQ(walked.size(), kWindowHomes);
    QList<int> seen;
    for (const QList<int> &w : std::as_const(windows)) {
      EXPECT_LE(w.size(), kWindowRows);
      // This holds for the backward walk too: the windows arrive from the end of the table, but
      // the rows inside each still run in ascending order.
      EXPECT_TRUE(std::is_sorted(w.begin(), w.end())) << "rows in the dataset's order";
      seen << w;
    }
    // Sorting undoes the order in which the windows came. Comparing with 1 to 45 then fails on a
    // row handed over twice as well as on one left out.
    std::sort(seen.begin(), seen.end());
    QList<int> all;
    for (int h = 1; h <= kWindowHomes; ++h)
      all << h;
    EXPECT_EQ(seen, all) << "every row in exactly one window";
    // 45 / 8 is 5 in whole numbers, so at least six windows are required; five would hold only 40
    // homes.
    EXPECT_GT(windows.size(), kWindowHomes / kWindowRows);
  }
  EXPECT_TRUE(coveredFirst);
}

TEST_F(WindowLookupTest, ValuesEqualTheLookupOfEachRowWithOneStatementPerWindow) {
  prepareHomes();
  homes->open();
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "backwards" : "forwards");
    windows.clear();
    // Taken together with the clearing of `windows`, so the statements and the windows compared at
    // the end cover the same walk.
    const int before = lookup->statementsRun();
    int rows = 0;
    const auto check = [&] {
      // The expected name comes from the row's own Town, so a lookup left over from another window
      // would show as a wrong name here.
      EXPECT_EQ(shownTown(), townName(homes->field(QStringLiteral("Town")).asInteger())) << currentCode();
      ++rows;
    };
    if (backwards) {
      for (homes->last(); !homes->bof(); homes->prior())
        check();
    } else {
      for (homes->first(); !homes->eof(); homes->next())
        check();
    }
    EXPECT_EQ(rows, kWindowHomes);
    EXPECT_EQ(alone, 0) << "no row looked up alone in a walk";
    // An empty window brings no keys and so costs no statement. The others hold at most eight
    // keys, which fit in one.
    int nonEmpty = 0;
    for (const QList<int> &w : std::as_const(windows))
      nonEmpty += w.isEmpty() ? 0 : 1;
    EXPECT_EQ(lookup->statementsRun() - before, nonEmpty);
  }
}

// What each operation leaves: the hook has been told, and the rows it was last handed hold the
// record now current (or none), so nothing kept for another window is served.
struct WindowDropCase {
  const char *name;
  std::function<void(Table &)> act;
};
// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const WindowDropCase &row, std::ostream *out) { *out << row.name; }

class WindowDropTest : public WindowLookupTest, public ::testing::WithParamInterface<WindowDropCase> {};

TEST_P(WindowDropTest, TheHookHearsAndTheValuesStayRight) {
  prepareHomes();
  homes->open();
  // Opening stands on home 1, so this moves to home 4. The edit and the delete below act on that
  // record, and the range and the filter both exclude it.
  homes->moveBy(3);
  const qsizetype calls = windows.size();
  GetParam().act(*homes);
  ASSERT_GT(windows.size(), calls) << "the hook was not called";
  // Without a record there is no current code to look for in the last window.
  if (!homes->isEmpty()) {
    EXPECT_TRUE(windows.last().contains(currentCode())) << windows.last().size();
  }
  // A full walk after the operation compares every remaining row with its present Town; after the
  // edit, home 4 has to show town 6.
  for (homes->first(); !homes->eof(); homes->next())
    EXPECT_EQ(shownTown(), townName(homes->field(QStringLiteral("Town")).asInteger())) << currentCode();
}

// Each action is a void lambda because ASSERT_TRUE returns from the function it stands in. The
// filter leaves homes 3, 11, 19, 27, 35 and 43, and home 40, sought last, lies in the missing town
// 0.
INSTANTIATE_TEST_SUITE_P(
    Operations, WindowDropTest,
    ::testing::Values(WindowDropCase{"PostOfAnEdit",
                                     [](Table &table) {
                                       ASSERT_TRUE(table.edit());
                                       table.field(QStringLiteral("Town")).setAsInteger(6);
                                       ASSERT_TRUE(table.post());
                                     }},
                      WindowDropCase{"Insert",
                                     [](Table &table) {
                                       ASSERT_TRUE(table.append());
                                       table.field(QStringLiteral("Code")).setAsInteger(100);
                                       table.field(QStringLiteral("Town")).setAsInteger(2);
                                       ASSERT_TRUE(table.post());
                                     }},
                      WindowDropCase{"Delete", [](Table &table) { ASSERT_TRUE(table.deleteRecord()); }},
                      WindowDropCase{"Refresh", [](Table &table) { table.refresh(); }},
                      WindowDropCase{"Range", [](Table &table) { table.setRange({20}, {30}); }},
                      WindowDropCase{"Filter",
                                     [](Table &table) {
                                       table.setFilter(QStringLiteral("Town = 3"));
                                       table.setFiltered(true);
                                     }},
                      WindowDropCase{"OtherOrder",
                                     [](Table &table) { table.setIndexName(QStringLiteral("Town_Order")); }},
                      WindowDropCase{"SeekOutsideTheWindow",
                                     [](Table &table) { ASSERT_TRUE(table.locate(QStringLiteral("Code"), 40)); }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(WindowLookupTest, ChangesShowNoLaterThanTheRowsDo) {
  prepareHomes();
  homes->open();
  ASSERT_TRUE(homes->locate(QStringLiteral("Code"), 3));
  homes->first();  // a window from the start again: homes 1 to 8 kept with their towns
  ASSERT_EQ(currentCode(), 1);

  // This program renames town 2: the lookup kept is dropped, the next row reads it afresh.
  {
    Table towns(QStringLiteral("TOWNS"));
    towns.open();
    ASSERT_TRUE(towns.locate(QStringLiteral("Code"), 2));
    ASSERT_TRUE(towns.edit());
    towns.field(QStringLiteral("Name")).setAsString(QStringLiteral("Renamed 2"));
    ASSERT_TRUE(towns.post());
  }
  EXPECT_TRUE(lookup->isEmpty());
  // Home 2 lies in town 2, so this step asks for the very name just changed.
  homes->next();
  EXPECT_EQ(shownTown(), QStringLiteral("Renamed 2"));

  // Another workstation renames town 3: seen when the rows are read again, from the lookup.
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  ASSERT_NO_FATAL_FAILURE(kivo::test::saveOnSecondWorkstation(QStringLiteral("OTHER"), QStringLiteral("TOWNS"), 3,
                                                              QStringLiteral("Name"), QStringLiteral("Renamed 3")));
  homes->next();
  ASSERT_EQ(currentCode(), 3);
  // Noted only now because the step onto home 3 may itself have needed a seek, the lookup having
  // been dropped. From here on the count must stand still.
  const int aloneBefore = alone;
  homes->refresh();
  EXPECT_EQ(shownTown(), QStringLiteral("Renamed 3"));
  // Leaving home 3 and coming back calculates it again: home 1 plus two steps is home 3.
  homes->first();
  homes->moveBy(2);
  EXPECT_EQ(shownTown(), QStringLiteral("Renamed 3"));
  EXPECT_EQ(alone, aloneBefore) << "the refreshed window's lookup served it";

  // Inside a transaction nothing kept is served: an unannounced write of it shows at once, and
  // after the rollback the stored name again.
  {
    Transaction tx(QStringLiteral("KIVO"));
    Table towns(QStringLiteral("TOWNS"));
    towns.open();
    ASSERT_TRUE(towns.locate(QStringLiteral("Code"), 4));
    ASSERT_TRUE(towns.edit());
    towns.field(QStringLiteral("Name")).setAsString(QStringLiteral("Pending 4"));
    ASSERT_TRUE(towns.post());
    homes->next();
    ASSERT_EQ(currentCode(), 4);
    EXPECT_EQ(shownTown(), QStringLiteral("Pending 4"));
    // Steps back to home 3 before the rollback, so that the next() after it moves onto home 4 anew
    // and has to read the name again.
    homes->prior();
    tx.rollback();
  }
  homes->next();
  EXPECT_EQ(shownTown(), QStringLiteral("Town 4"));
}

TEST_F(WindowLookupTest, KeysAreBoundInChunksAndEveryKeyAskedIsKept) {
  WindowLookup towns(QStringLiteral("KIVO"), QStringLiteral("SELECT code, name FROM towns WHERE code IN (%1)"),
                     {FieldType::Alpha}, {QStringLiteral("TOWNS")});
  QList<qint64> keys;
  // Gives 3 to 3702 in steps of three, each twice: 2,468 entries for 1,234 keys. Only 3 and 6 are
  // towns that exist.
  for (qint64 k = 1; k <= 1234; ++k)
    keys << 3 * k << 3 * k;  // duplicates read once; too far apart to be read as a range
  towns.load(keys);
  // The chunks are 500, 500 and 234 keys. Had the duplicates been bound as well, 2,468 entries
  // would have needed five statements.
  EXPECT_EQ(towns.statementsRun(), 3);  // 1,234 keys, at most 500 bound at a time
  const WindowLookup::Rows *three = towns.find(3);
  ASSERT_NE(three, nullptr);
  ASSERT_EQ(three->size(), 1);
  EXPECT_EQ(three->first().at(0).toString(), QStringLiteral("Town 3"));
  // 999 is 3 * 333 and so was asked for, whereas 5000 below is not among the keys.
  const WindowLookup::Rows *none = towns.find(999);
  ASSERT_NE(none, nullptr) << "a key without a match is kept as such";
  EXPECT_TRUE(none->isEmpty());
  EXPECT_EQ(towns.find(5000), nullptr) << "a key not asked for";
  // A load replaces what was held before, so an empty one leaves not even key 3.
  towns.load({});
  EXPECT_EQ(towns.find(3), nullptr);
}

// Close keys are read by their range, scattered ones by their list: the same rows either way, the
// other values bound after the keys, a key read in a range but not asked for not kept.
struct KeyRunCase {
  const char *name;
  QList<qint64> keys;
  int statements;
};
void PrintTo(const KeyRunCase &row, std::ostream *out) { *out << row.name; }

QList<qint64> keysFrom(qint64 first, qint64 last, qint64 step = 1) {
  QList<qint64> out;
  // Both ends are included. Leaving out 5 puts a gap in the close runs, so a read by range brings
  // in a row nobody asked for.
  for (qint64 k = first; k <= last; k += step)
    if (k != 5)  // 5 is never asked for
      out << k;
  return out;
}

class WindowKeyRunTest : public WindowLookupTest, public ::testing::WithParamInterface<KeyRunCase> {};

TEST_P(WindowKeyRunTest, RangesAndListsReadTheSameRows) {
  // HOMES whose town is not 3, by Code.
  WindowLookup homesOf(QStringLiteral("KIVO"),
                       QStringLiteral("SELECT code, town FROM homes WHERE code in ( %1 ) AND town <> ? ORDER BY code"),
                       {FieldType::Long}, {QStringLiteral("HOMES")});
  // The 3 is bound to the question mark behind the key list. If it were bound before the keys, the
  // rows found would be wrong.
  homesOf.load(GetParam().keys, {3});
  EXPECT_EQ(homesOf.statementsRun(), GetParam().statements);
  for (qint64 k : GetParam().keys) {
    const WindowLookup::Rows *found = homesOf.find(k);
    ASSERT_NE(found, nullptr) << "key " << k;
    // Home 12 gives one row with town 4. Home 11 lies in town 3 and is excluded by the condition,
    // and key 100 has no home; both are kept as empty lists.
    if (k <= kWindowHomes && k % 8 != 3) {
      ASSERT_EQ(found->size(), 1) << "key " << k;
      EXPECT_EQ(found->first().at(0).toInt(), k % 8) << "key " << k;
    } else {
      EXPECT_TRUE(found->isEmpty()) << "key " << k;
    }
  }
  EXPECT_EQ(homesOf.find(5), nullptr) << "read with its neighbours, never asked for";
}

// The runs up to 45 and up to 20 hold 44 and 19 keys. Scattered has 1,234 keys, hence three lists.
// The last case would fit in one list with its 59 keys, so its two statements are one range and
// one list.
INSTANTIATE_TEST_SUITE_P(Keys, WindowKeyRunTest,
                         ::testing::Values(KeyRunCase{"CloseRun", keysFrom(1, 45), 1},
                                           KeyRunCase{"CloseRunBackwardsTwice",
                                                      [] {
                                                        QList<qint64> k = keysFrom(1, 45) + keysFrom(1, 45);
                                                        std::reverse(k.begin(), k.end());
                                                        return k;
                                                      }(),
                                                      1},
                                           KeyRunCase{"TooShortForARange", keysFrom(1, 20), 1},
                                           KeyRunCase{"Scattered", keysFrom(3, 3702, 3), 3},
                                           KeyRunCase{"RunThenScattered", keysFrom(1, 40) + keysFrom(100, 2000, 100),
                                                      2}),
                         [](const ::testing::TestParamInfo<KeyRunCase> &row) { return std::string(row.param.name); });

TEST_F(WindowLookupTest, AQueryHandsOverItsWholeResultAndAPostsRowAlone) {
  Query q;
  q.setSql(QStringLiteral("SELECT * FROM homes WHERE code <= 10 ORDER BY code"));
  q.setUpdateTable(QStringLiteral("HOMES"));
  QList<QList<int>> seen;
  // Set before open(), since the query hands over its rows while opening.
  q.onFetchWindow = [&](Dataset &ds, const QList<Row> &rows) { seen << codesOf(ds, rows); };
  q.open();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen.first(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_TRUE(q.locate(QStringLiteral("Code"), 4));
  ASSERT_TRUE(q.edit());
  q.field(QStringLiteral("Town")).setAsInteger(1);
  ASSERT_TRUE(q.post());
  // Only the posted row is handed over again, not the ten of the result, so a lookup loaded in
  // this hook then holds just that row's keys.
  EXPECT_EQ(seen.last(), QList<int>{4});
}

}  // namespace
