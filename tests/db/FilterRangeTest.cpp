// Filters, ranges, key searches and locate on tables and in-memory datasets, blank rule included.
#include "DbFixture.h"

#include "db/MemDataset.h"

using namespace kivo::db;
using kivo::db::testing::DbTest;
using kivo::db::testing::peopleDef;

namespace {

// Code, Name, City: two Smiths in different case, blanks as NULL.
void addSample() {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  // Code lists expected by the tests below follow from these five rows. Price is never set, so it
  // stays NULL throughout, and the Price filters rely on that.
  const QList<std::tuple<int, QString, QString>> rows{
      {1, "Smith", "Rome"}, {2, "smith", ""}, {3, "Jones", "Oslo"}, {4, "", "Rome"}, {5, "Brown", ""}};
  for (const auto &[code, name, city] : rows) {
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("Name")).setAsString(name);
    t.field(QStringLiteral("City")).setAsString(city);
    t.post();
  }
}

// The same rows in memory, in Code order.
void fillMemory(MemDataset &m) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  // The field list has to be in place before the open, and it comes from the same definition as
  // the table because the copy loop below pairs fields by position.
  m.setFields(peopleDef().fields());
  m.setIndexFieldNames(QStringLiteral("Code"));
  m.open();
  for (t.first(); !t.eof(); t.next()) {
    m.append();
    for (int i = 0; i < t.fieldCount(); ++i)
      m.fieldAt(i).setValue(t.fieldAt(i).value());
    m.post();
  }
}

// One filter expression and the codes it must leave. The codes are compared as a list, so their
// order counts as well as which rows pass.
struct FilterCase {
  const char *name;
  const char *expression;
  bool caseInsensitive;
  QList<int> codes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FilterCase; a failure then shows the filter text instead of raw bytes.
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.expression; }

class FilterCases : public DbTest, public ::testing::WithParamInterface<FilterCase> {};

}  // namespace

TEST_P(FilterCases, SameRowsFromTableAndMemory) {
  addSample();
  const FilterCase &c = GetParam();
  Table t(QStringLiteral("PEOPLE"));
  // Five rows do not fit in a window of two, so the filter has to hold across several reads.
  t.setWindowSize(2);
  t.open();
  t.setFilterCaseInsensitive(c.caseInsensitive);
  t.setFilter(QLatin1String(c.expression));
  t.setFiltered(true);
  EXPECT_EQ(codes(t), c.codes) << "table";
  EXPECT_EQ(t.recordCount(), c.codes.size());

  // The same expression must pick the same rows without a database, so a change to the rules for
  // blanks, case or LIKE has to be made for both kinds of dataset.
  MemDataset m;
  fillMemory(m);
  m.setFilterCaseInsensitive(c.caseInsensitive);
  m.setFilter(QLatin1String(c.expression));
  m.setFiltered(true);
  EXPECT_EQ(codes(m), c.codes) << "memory";
}

// NULL text compares as blank, unlike plain SQL: for "City <> 'Rome'" rows 2 and 5 have no city,
// differ from Rome and are kept beside 3. A NULL number makes the comparison false: "Price > 5"
// fails for all rows, so one "not" keeps all five and a second keeps none. The doubled backslashes
// are C++ escapes, so the filter sees one: 'Sm\ith' matches Smith, while 'Smit\%' wants a real
// percent sign and finds nothing. The names become test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Expressions, FilterCases,
    ::testing::Values(FilterCase{"BlankMatchesNull", "City = ''", false, {2, 5}},
                      FilterCase{"NotBlankExcludesNull", "City <> ''", false, {1, 3, 4}},
                      FilterCase{"NullTextComparesAsBlank", "City <> 'Rome'", false, {2, 3, 5}},
                      FilterCase{"EqualsIsCaseSensitive", "Name = 'Smith'", false, {1}},
                      FilterCase{"EqualsCaseInsensitive", "name = 'SMITH'", true, {1, 2}},
                      FilterCase{"LikeWithPercent", "Name like 'Sm%'", false, {1}},
                      FilterCase{"LikeCaseInsensitive", "Name like 'sm%'", true, {1, 2}},
                      FilterCase{"LikeBackslashMakesLiteral", "Name like 'Sm\\ith'", false, {1}},
                      FilterCase{"LikeEscapedPercentIsNoWildcard", "Name like 'Smit\\%'", false, {}},
                      FilterCase{"AndOfTwo", "City = 'Rome' and Name <> ''", false, {1}},
                      FilterCase{"OrWithNumber", "City = 'Rome' or Code >= 5", false, {1, 4, 5}},
                      FilterCase{"NotAndParentheses", "not (Code < 3)", false, {3, 4, 5}},
                      FilterCase{"NotKeepsNullText", "not (City = 'Rome')", false, {2, 3, 5}},
                      FilterCase{"NotOfOrKeepsNullText", "not (Name = 'Smith' or City = 'Oslo')", false, {2, 4, 5}},
                      FilterCase{"NotCaseInsensitiveKeepsBlankName", "not (name = 'SMITH')", true, {3, 4, 5}},
                      FilterCase{"NotKeepsNullNumber", "not (Price > 5)", false, {1, 2, 3, 4, 5}},
                      FilterCase{"DoubleNotDropsNullNumber", "not (not (Price > 5))", false, {}},
                      FilterCase{"IsNull", "Name is null", false, {4}},
                      FilterCase{"NumericBounds", "Code > 2 and Code <= 4", false, {3, 4}},
                      FilterCase{"QuoteInLiteral", "Name = 'O''Neil' or Code = 3", false, {3}}),
    [](const ::testing::TestParamInfo<FilterCase> &row) { return std::string(row.param.name); });

namespace {
class FilterRangeTest : public DbTest {};
}  // namespace

TEST_F(FilterRangeTest, BadFilterTextIsRefusedAndTheOldFilterKept) {
  addSample();
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.setFilter(QStringLiteral("Code = 3"));
  t.setFiltered(true);
  // Three kinds of refusal: text left over after a complete expression, an unknown field, and text
  // compared with a number field. Each must throw before the stored filter is replaced, or the
  // final check would not still find row 3 alone.
  EXPECT_THROW(t.setFilter(QStringLiteral("Code = 3; DROP TABLE people")), DbError);
  EXPECT_THROW(t.setFilter(QStringLiteral("Nope = 1")), DbError);
  EXPECT_THROW(t.setFilter(QStringLiteral("Code = 'abc'")), DbError);
  EXPECT_EQ(codes(t), QList<int>{3});
}

TEST_F(FilterRangeTest, OnFilterRecordCombinesWithTheExpressionAcrossWindows) {
  addSample();
  Table t(QStringLiteral("PEOPLE"));
  t.setWindowSize(2);
  // A row must pass both tests: the expression leaves 2, 3, 4 and 5, and the callback then keeps
  // the odd codes, 3 and 5.
  t.onFilterRecord = [](Dataset &ds) { return ds.field(QStringLiteral("Code")).asInteger() % 2 == 1; };
  t.setFilter(QStringLiteral("Code > 1"));
  t.open();
  EXPECT_EQ(codes(t), QList<int>({1, 2, 3, 4, 5}));  // not filtered yet
  t.setFiltered(true);
  EXPECT_EQ(codes(t), QList<int>({3, 5}));
  EXPECT_EQ(codes(t, true), QList<int>({5, 3}));
  // The count has to take in the callback too; the expression alone would give 4.
  EXPECT_EQ(t.recordCount(), 2);
  t.last();
  // Record numbers start at 1 and count kept rows only, so the last one, code 5, is number 2.
  EXPECT_EQ(t.recNo(), 2);
}

TEST_F(FilterRangeTest, RangeOnLeadingIndexFieldsWithBlankMatchingNull) {
  addSample();
  Table t(QStringLiteral("PEOPLE"));
  t.setIndexName(QStringLiteral("City_Name"));
  t.open();
  // One value bounds just the first index field. Within Rome the rows run by Name, where the blank
  // of row 4 sorts before Smith.
  t.setRange({QStringLiteral("Rome")}, {QStringLiteral("Rome")});
  EXPECT_EQ(codes(t), QList<int>({4, 1}));
  EXPECT_EQ(t.recordCount(), 2);
  t.setRange({QString()}, {QString()});
  EXPECT_EQ(codes(t), QList<int>({5, 2}));
  // The first field is pinned to Rome and the second runs from A to T, so Smith is inside and the
  // blank name of row 4 falls below the lower bound.
  t.setRange({QStringLiteral("Rome"), QStringLiteral("A")}, {QStringLiteral("Rome"), QStringLiteral("T")});
  EXPECT_EQ(codes(t), QList<int>({1}));
  t.setRange({QStringLiteral("O")}, {QStringLiteral("Z")});
  EXPECT_EQ(codes(t), QList<int>({3, 4, 1}));
  t.cancelRange();
  EXPECT_EQ(t.recordCount(), 5);

  MemDataset m;
  fillMemory(m);
  m.setIndexFieldNames(QStringLiteral("City;Name"));
  m.setRange({QString()}, {QString()});
  EXPECT_EQ(codes(m), QList<int>({5, 2}));
  m.setRange({QStringLiteral("Rome")}, {QStringLiteral("Rome")});
  EXPECT_EQ(codes(m), QList<int>({4, 1}));
}

TEST_F(FilterRangeTest, FindKeyAndFindNearestOnTheCurrentIndex) {
  addSample();
  Table t(QStringLiteral("PEOPLE"));
  t.setIndexName(QStringLiteral("Name_Order"));  // case-insensitive
  t.open();
  EXPECT_TRUE(t.findKey({QStringLiteral("JONES")}));
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 3);
  // A failed search must leave the cursor where it was, here still on Jones.
  EXPECT_FALSE(t.findKey({QStringLiteral("Nobody")}));
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 3);
  // No name equals "k", so the cursor lands on the first key after it. The order is blank, Brown,
  // Jones, Smith, smith, which gives code 1.
  t.findNearest({QStringLiteral("k")});
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_FALSE(t.eof());
  t.next();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 2);
  // With no key at or after the value, the dataset reports its end but keeps the last record, code
  // 2, current.
  t.findNearest({QStringLiteral("zzz")});
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 2);
  t.findNearest({QString()});
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 4);

  MemDataset m;
  fillMemory(m);
  m.setIndexFieldNames(QStringLiteral("Name"), false, true);
  m.findNearest({QStringLiteral("k")});
  EXPECT_EQ(m.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_TRUE(m.findKey({QStringLiteral("brown")}));
  EXPECT_EQ(m.field(QStringLiteral("Code")).asInteger(), 5);
}

// The two flags in options are, in order, ignore case and match the beginning only, as the cases
// below use them.
struct LocateCase {
  const char *name;
  const char *field;
  const char *value;
  LocateOptions options;
  int code;  // 0: not found
};

void PrintTo(const LocateCase &c, std::ostream *os) { *os << c.name; }

class LocateCases : public DbTest, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(LocateCases, FirstMatchInOrderOrNoMove) {
  addSample();
  const LocateCase &c = GetParam();
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  // Starting on the last row shows that a search begins at the top rather than at the cursor, and
  // gives a failed one a known place to stay: code 5.
  t.last();
  MemDataset m;
  fillMemory(m);
  m.last();
  for (Dataset *ds : {static_cast<Dataset *>(&t), static_cast<Dataset *>(&m)}) {
    const bool found = ds->locate(QLatin1String(c.field), QString::fromUtf8(c.value), c.options);
    EXPECT_EQ(found, c.code != 0) << ds->displayName().toStdString();
    EXPECT_EQ(ds->field(QStringLiteral("Code")).asInteger(), c.code ? c.code : 5) << ds->displayName().toStdString();
  }
}

// Where several rows match, the first by Code wins: "SM" with both flags fits rows 1 and 2 and
// gives 1, and a blank city fits 2 and 5 and gives 2. A percent sign in a partial value is an
// ordinary character, so "S%" finds nothing.
INSTANTIATE_TEST_SUITE_P(Options, LocateCases,
                         ::testing::Values(LocateCase{"Exact", "Name", "smith", {}, 2},
                                           LocateCase{"CaseInsensitive", "name", "SMITH", {true, false}, 1},
                                           LocateCase{"Partial", "Name", "Sm", {false, true}, 1},
                                           LocateCase{"PartialLower", "Name", "sm", {false, true}, 2},
                                           LocateCase{"PartialCaseInsensitive", "Name", "SM", {true, true}, 1},
                                           LocateCase{"PartialWildcardIsLiteral", "Name", "S%", {false, true}, 0},
                                           LocateCase{"BlankFindsNull", "City", "", {}, 2},
                                           LocateCase{"Missing", "Name", "Nobody", {}, 0}),
                         [](const ::testing::TestParamInfo<LocateCase> &row) { return std::string(row.param.name); });

TEST_F(FilterRangeTest, LocateOnSeveralFields) {
  addSample();
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  // Every field has to match: row 1 is in Rome as well, but only row 4 also has a blank name.
  EXPECT_TRUE(t.locate({QStringLiteral("City"), QStringLiteral("Name")}, {QStringLiteral("Rome"), QString()}));
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 4);
  EXPECT_TRUE(t.locate({QStringLiteral("City"), QStringLiteral("Code")}, {QStringLiteral("rome"), 1}, {true, false}));
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 1);
  // An unknown field is an error, not a search that merely finds nothing.
  EXPECT_THROW(t.locate({QStringLiteral("Town")}, {QStringLiteral("x")}), DbError);
}

// A filter callback sees the calculated fields unless its owner says it reads stored fields only;
// then the rows it judges cost no calculation, and the row it keeps is still calculated.
TEST_F(FilterRangeTest, AFilterOnStoredFieldsOnlyCalculatesJustTheRowsKept) {
  addSample();
  for (const bool readsCalculated : {true, false}) {
    SCOPED_TRACE(readsCalculated ? "reads calculated" : "stored only");
    Table t(QStringLiteral("PEOPLE"));
    t.addCalculatedField(QStringLiteral("Shout"), FieldType::Alpha, 20);
    int calculations = 0;
    t.onCalcFields = [&calculations](Dataset &ds) {
      ++calculations;
      ds.field(QStringLiteral("Shout")).setAsString(ds.field(QStringLiteral("Name")).asString().toUpper());
    };
    QStringList seen;  // what the callback read of the calculated field
    t.onFilterRecord = [&seen](Dataset &ds) {
      seen << ds.field(QStringLiteral("Shout")).asString();
      return ds.field(QStringLiteral("Code")).asInteger() >= 3;
    };
    t.filterReadsCalculatedFields = readsCalculated;
    t.open();
    t.setFiltered(true);
    // Switching the filter on may already have judged and calculated rows, so both records are
    // cleared to measure the locate alone.
    calculations = 0;
    seen.clear();
    ASSERT_TRUE(t.locate(QStringLiteral("Code"), 3));
    EXPECT_EQ(t.field(QStringLiteral("Shout")).asString(), QStringLiteral("JONES"));
    // The callback runs for one row, the one with code 3. In stored-only mode it reads Shout as
    // blank, because nothing has been calculated at that point.
    EXPECT_EQ(seen, readsCalculated ? QStringList{QStringLiteral("JONES")} : QStringList{QString()});
    // With calculated fields read, row 3 is calculated once to be judged and once when it becomes
    // current, making 2; otherwise only the second remains.
    EXPECT_EQ(calculations, readsCalculated ? 2 : 1);
  }
}
