// Windows that continue exactly after the last row read: through runs of equal keys longer than
// a window, both ways, over descending keys, NULL and blank key values, ranges and links.
#include "DbFixture.h"

#include "db/Schema.h"

#include <algorithm>

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

// RUNS: most rows share Lead 5 (a run of 42 rows, against windows of 4), with NULL Leads and
// blank Names among them; Code is not the insertion order, so the row id decides within a run.
TableDef runsDef() {
  TableDef t(QStringLiteral("RUNS"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Lead"), FieldType::Long)
      .field(QStringLiteral("Name"), FieldType::Alpha, 10)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Lead_Order"), {QStringLiteral("Lead")})
      .index(QStringLiteral("Lead_Desc"), {QStringLiteral("Lead")}, false, true)
      .index(QStringLiteral("Lead_Name"), {QStringLiteral("Lead"), QStringLiteral("Name")})
      .index(QStringLiteral("Lead_Name_Desc"), {QStringLiteral("Lead"), QStringLiteral("Name")}, false, true)
      .index(QStringLiteral("Name_NoCase"), {QStringLiteral("Name")}, false, false, true);
  return t;
}

constexpr int kRows = 60;
constexpr int kWindow = 4;

struct RunRow {
  int code;
  QVariant lead;  // invalid: NULL
  QString name;   // empty: stored as NULL
  int seq;        // insertion order, the row id's order
};

QList<RunRow> sampleRows() {
  // Names in lower case only: the order of letters is the same in every collation.
  const QStringList names{QStringLiteral("bob"), QString(), QStringLiteral("ann"), QStringLiteral("cy"), QString()};
  QList<RunRow> rows;
  for (int i = 0; i < kRows; ++i) {
    QVariant lead = 5;
    if (i % 7 == 0)
      lead = QVariant();
    else if (i % 11 == 0)
      lead = 9;
    else if (i % 13 == 0)
      lead = 1;
    rows << RunRow{(i * 37) % 61 + 1, lead, names[i % names.size()], i};
  }
  return rows;
}

QVariant keyValue(const RunRow &r, const QString &field, bool noCase) {
  if (field == QLatin1String("Lead"))
    return r.lead;
  if (r.name.isEmpty())
    return QVariant();
  return noCase ? QVariant(r.name.toLower()) : QVariant(r.name);
}

// One column in ascending index order: NULL first. A descending index is the exact reverse.
int compareColumn(const QVariant &a, const QVariant &b) {
  const bool an = !a.isValid(), bn = !b.isValid();
  if (an || bn)
    return an == bn ? 0 : (an ? -1 : 1);
  if (a.typeId() == QMetaType::QString)
    return a.toString().compare(b.toString());
  return a.toInt() < b.toInt() ? -1 : (a.toInt() > b.toInt() ? 1 : 0);
}

// The row's key against the first values of a key tuple, in the index's order.
int compareKey(const RunRow &r, const IndexDef &index, const QVariantList &values) {
  for (int i = 0; i < values.size(); ++i) {
    const int c = compareColumn(keyValue(r, index.fields[i], index.caseInsensitive), values[i]);
    if (c != 0)
      return index.descending ? -c : c;
  }
  return 0;
}

// The codes the index order gives, within the range when one is given.
QList<int> expectedCodes(const IndexDef &index, const QVariantList &lo = {}, const QVariantList &hi = {}) {
  QList<RunRow> rows = sampleRows();
  if (!lo.isEmpty())
    rows.removeIf([&](const RunRow &r) { return compareKey(r, index, lo) < 0 || compareKey(r, index, hi) > 0; });
  std::stable_sort(rows.begin(), rows.end(), [&](const RunRow &a, const RunRow &b) {
    for (const QString &f : index.fields) {
      const int c = compareColumn(keyValue(a, f, index.caseInsensitive), keyValue(b, f, index.caseInsensitive));
      if (c != 0)
        return index.descending ? c > 0 : c < 0;
    }
    return a.seq < b.seq;
  });
  QList<int> out;
  for (const RunRow &r : std::as_const(rows))
    out << r.code;
  return out;
}

class KeysetWindowTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    registry().add(runsDef());
    createMissingTables(QStringLiteral("KIVO"));
    Table t(QStringLiteral("RUNS"));
    t.open();
    for (const RunRow &r : sampleRows()) {
      t.append();
      t.field(QStringLiteral("Code")).setAsInteger(r.code);
      t.field(QStringLiteral("Lead")).setValue(r.lead);
      t.field(QStringLiteral("Name")).setAsString(r.name);
      ASSERT_TRUE(t.post());
    }
  }

  // Walks First to EOF (or Last to BOF) and checks the window never held more than its size.
  static QList<int> walk(Table &t, bool backwards) {
    QList<int> out = codes(t, backwards);
    EXPECT_LE(t.bufferedRowCount(), kWindow);
    return out;
  }
};

struct WindowCase {
  const char *name;
  const char *index;
  QVariantList lo, hi;  // a range when given
};

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class WindowCases : public KeysetWindowTest, public ::testing::WithParamInterface<WindowCase> {};

}  // namespace

TEST_P(WindowCases, EveryRowOnceInIndexOrderBothWays) {
  const WindowCase &c = GetParam();
  const IndexDef index = registry().get(QStringLiteral("RUNS")).indexOrder(QString::fromLatin1(c.index));
  const QList<int> expected = expectedCodes(index, c.lo, c.hi);
  ASSERT_GT(expected.size(), 2 * kWindow);  // the walk crosses several windows
  QList<int> reversed = expected;
  std::reverse(reversed.begin(), reversed.end());

  Table t(QStringLiteral("RUNS"));
  t.setWindowSize(kWindow);
  t.setIndexName(index.name);
  t.open();
  if (!c.lo.isEmpty())
    t.setRange(c.lo, c.hi);
  EXPECT_EQ(walk(t, false), expected);
  EXPECT_EQ(walk(t, true), reversed);
  EXPECT_EQ(t.recordCount(), expected.size());

  // From a row in the middle (a window of its own): on to each end, and its place counted.
  const int middle = int(expected.size()) / 2;
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), expected[middle]));
  const Bookmark mark = t.bookmark();
  EXPECT_EQ(t.recNo(), middle + 1);
  QList<int> after;
  while (t.next())
    after << t.field(QStringLiteral("Code")).asInteger();
  EXPECT_EQ(after, expected.mid(middle + 1));
  ASSERT_TRUE(t.gotoBookmark(mark));
  QList<int> before;
  while (t.prior())
    before << t.field(QStringLiteral("Code")).asInteger();
  EXPECT_EQ(before, reversed.mid(int(expected.size()) - middle));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowCases,
    ::testing::Values(
        WindowCase{"RunOfEqualLeadingKeys", "Lead_Order", {}, {}}, WindowCase{"DescendingKey", "Lead_Desc", {}, {}},
        WindowCase{"TwoFieldsWithNullAndBlank", "Lead_Name", {}, {}},
        WindowCase{"TwoFieldsDescending", "Lead_Name_Desc", {}, {}},
        WindowCase{"CaseInsensitiveText", "Name_NoCase", {}, {}}, WindowCase{"RangeOnTheRun", "Lead_Order", {5}, {5}},
        WindowCase{"RangeFromBlankToTheRun", "Lead_Order", {QVariant()}, {5}},
        WindowCase{"RangeOnTwoFieldsInsideTheRun", "Lead_Name", {5, QStringLiteral("ann")}, {5, QStringLiteral("bob")}},
        WindowCase{"RangeFromTheRunToBlankOnTwoFields", "Lead_Name", {5}, {5, QString()}},
        WindowCase{"RangeOnDescendingKey", "Lead_Desc", {9}, {1}},
        WindowCase{"RangeDescendingDownToBlank", "Lead_Desc", {5}, {QVariant()}}),
    [](const ::testing::TestParamInfo<WindowCase> &row) { return std::string(row.param.name); });

TEST_F(KeysetWindowTest, FindNearestLandsOnTheRunAndWalksOnFromThere) {
  const IndexDef index = registry().get(QStringLiteral("RUNS")).indexOrder(QStringLiteral("Lead_Name"));
  const QList<int> expected = expectedCodes(index);
  Table t(QStringLiteral("RUNS"));
  t.setWindowSize(kWindow);
  t.setIndexName(index.name);
  t.open();
  // The first row at or after (5, "b"): the first "bob" of the run.
  t.findNearest({5, QStringLiteral("b")});
  const int at = int(expected.indexOf(t.field(QStringLiteral("Code")).asInteger()));
  ASSERT_GE(at, 0);
  EXPECT_EQ(t.field(QStringLiteral("Lead")).asInteger(), 5);
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("bob"));
  t.prior();
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("ann"));
  QList<int> rest;
  for (t.next(); !t.eof(); t.next())
    rest << t.field(QStringLiteral("Code")).asInteger();
  EXPECT_EQ(rest, expected.mid(at));
  // A blank leading value is the start of the order (NULL first).
  t.findNearest({QVariant()});
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), expected.first());
}

TEST_F(KeysetWindowTest, DetailWindowsOverRowsSharingTheLinkValue) {
  // Masters 1, 5, 9: the detail of 5 is the whole run, longer than any window.
  for (int code : {1, 5, 9})
    addPerson(code, QStringLiteral("M%1").arg(code));
  Table master(QStringLiteral("PEOPLE"));
  master.open();
  Table detail(QStringLiteral("RUNS"));
  detail.setWindowSize(kWindow);
  detail.setIndexName(QStringLiteral("Lead_Name"));
  detail.setMasterLink(&master, {QStringLiteral("Lead")}, {QStringLiteral("Code")});
  detail.open();
  const IndexDef index = registry().get(QStringLiteral("RUNS")).indexOrder(QStringLiteral("Lead_Name"));
  for (int code : {1, 5, 9}) {
    ASSERT_TRUE(master.locate(QStringLiteral("Code"), code));
    const QList<int> expected = expectedCodes(index, {code}, {code});
    QList<int> reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(walk(detail, false), expected) << "master " << code;
    EXPECT_EQ(walk(detail, true), reversed) << "master " << code;
    EXPECT_EQ(detail.recordCount(), expected.size());
  }
}
