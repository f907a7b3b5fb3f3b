// Where-clause builders judged by the rows they select on fixture contacts and activities, on
// both engines: matching rules, ranges, dates, patterns, hostile values and case folding.
#include "DataFixture.h"

#include "common/Useful.h"

#include "data/core/StdDB.h"

#include "db/Query.h"

#include <functional>

using namespace kivo;
using kivo::test::ShellTest;

namespace stddb_test {

// Ten contacts and five activities whose columns differ just enough for each rule to show.
class StdDBTest : public ShellTest {
protected:
  // Loads all fifteen rows before each test, parameterized cases included. The base class goes
  // first because addRow works on what it has set up.
  void SetUp() override {
    ShellTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // inserts would run on a half-built fixture and bury the first error under later ones.
    if (HasFatalFailure())
      return;
    // Price is a QVariant so that a row can have no price at all, which the range modes treat
    // differently from a plain number. The code is what the expected lists quote.
    struct Contact {
      int code;
      const char *surname, *status, *lookingFor;
      QVariant price;
      const char *company, *sper;
    };
    // Each row serves several suites, so changing one value can shift expected lists far below.
    // Prices sit on and just beside the range bounds (99999, 100000, 140000, 140001), rows 6 and 7
    // hold a blank before and after "FB", and rows 8 and 9 differ in surname only by the case of
    // the accented letter. That letter is written as UTF-8 bytes; a hex escape runs on over
    // following hex digits, so the next character must not be one, as the "m" here is not.
    const Contact contacts[] = {
        {1, "Smith", "A", "FB,SEC", 50, "O'Brien", "KH"},
        {2, "Smyth", "C", "FB", 0, "x') or (1=1", "KH"},
        {3, "Smithers", "P", "SEC", QVariant(), "%", "JB"},
        {4, "Jones", "S", "fb", 120000, "_", "KH"},
        {5, "smith", "a", "", 200000, "*", "KH"},
        {6, "Sm%th", "", "LS FB", 99999, "a\\b", "KH"},
        {7, "Sm_th", "A", "FB ", 100000, "X", "KH"},
        {8, "\xc3\x89mile", "C", "SECURE", 140000, "ab", "KH"},
        {9, "\xc3\xa9mile", "P", "Sec", 140001, "Anything", "KH"},
        {10, "Brown", "", "", QVariant(), "o'brien", "KH"},
    };
    // Texts are decoded with fromUtf8 because the literals hold raw UTF-8 bytes; read as Latin-1,
    // an accented letter would become two characters and the folding cases would fail.
    for (const Contact &c : contacts)
      addRow("CONTACT", {{"Code", c.code},
                         {"Surname", QString::fromUtf8(c.surname)},
                         {"Status", QString::fromUtf8(c.status)},
                         {"LookingFor", QString::fromUtf8(c.lookingFor)},
                         {"Price", c.price},
                         {"Company", QString::fromUtf8(c.company)},
                         {"Sper", QString::fromUtf8(c.sper)}});
    // The contact field holds the code of a contact row, which the sub-query test relies on to get
    // from activities back to contacts.
    struct Activity {
      int code, contact;
      QDate date;
      const char *description;
    };
    // Activities 1 to 3 say nearly the same thing and differ in case and accent, so a folded
    // search can be told from one that drops accents. Activity 4 has a null date, and no date
    // comparison selects it.
    const Activity activities[] = {
        {1, 1, QDate(2005, 3, 24), "Caf\xc3\xa9 visit"},
        {2, 2, QDate(2005, 3, 25), "CAF\xc3\x89 VISIT"},
        {3, 3, QDate(2005, 3, 26), "cafe visit"},
        {4, 4, QDate(), "Open home"},
        {5, 1, QDate(2005, 3, 25), "Phone call about 50% off"},
    };
    // The same number goes into Sys_no and Code, so the shared "select code" works on this table
    // as it does on contacts.
    for (const Activity &a : activities)
      addRow("ACTIVITY", {{"Sys_no", a.code},
                          {"Code", a.code},
                          {"Contact", a.contact},
                          {"Date_", a.date},
                          {"Description", QString::fromUtf8(a.description)}});
  }

  // The codes the statement selects, in code order.
  static QList<int> codes(const QString &head, const SqlWhere &where, const QVariantMap &ownParams = {}) {
    // The statement text and the bound values both have to come from the same SqlWhere: the caller
    // puts its text into head, and bindTo below supplies the values for the placeholders in that
    // text.
    db::Query q(QStringLiteral("KIVO"));
    // The sort goes on the end, so head must stop after its from or where part. It is needed
    // because QList comparison depends on order, and SQL promises none without it.
    q.setSql(head + QStringLiteral(" order by code"));
    // The caller's own parameters share one name space with those of the clause, so their names
    // must differ from the :kw1, :kw2 names that the builders' values get.
    for (auto it = ownParams.cbegin(); it != ownParams.cend(); ++it)
      q.setParam(it.key(), it.value());
    where.bindTo(q);
    // Opening runs the statement, so it comes after both groups of parameters are set.
    q.open();
    QList<int> out;
    // With no matching row the query is at its end straight after first(), and the result is an
    // empty list, which is what the cases expecting {} compare with.
    for (q.first(); !q.eof(); q.next())
      out << q.field(QStringLiteral("code")).asInteger();
    return out;
  }
  // whereText() brings its own leading " where ", or is empty when no clause was added, so it can
  // be joined straight onto the table name in both situations.
  static QList<int> selected(const QString &table, const SqlWhere &where) {
    return codes(QStringLiteral("select code from ") + table + where.whereText(), where);
  }
};

// Decodes as UTF-8, like the fixture rows, so a search value with an accent is the same text as
// the stored one.
QStringList list(std::initializer_list<const char *> values) {
  QStringList out;
  for (const char *v : values)
    out << QString::fromUtf8(v);
  return out;
}

// The values are filled in by position, so the argument order is the field order of TNumRange:
// active flag first, mode last.
TNumRange range(int active, int from, int to, int mode) { return TNumRange{active, from, to, mode}; }

// One row of a table-driven test: build adds clauses to an empty SqlWhere, and the codes then
// selected from table must equal expected.
struct SelectionCase {
  // Becomes part of the test's name through rowName. GoogleTest accepts only letters, digits and
  // underscores there and wants each name once per suite.
  const char *name;
  const char *table;
  // Called inside the test body. The lambdas capture nothing and read the column constants when
  // they run, by which time those globals have been constructed.
  std::function<void(SqlWhere &)> build;
  // Must be in ascending order, because codes() sorts by code before the lists are compared.
  QList<int> expected;
};

// Row names in failure reports instead of the case's bytes.
void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }

// Takes its rows from the SetUp of StdDBTest and its parameter from GoogleTest, so a new case
// needs no more than an entry in one of the suites below.
class StdDBSelection : public StdDBTest, public ::testing::WithParamInterface<SelectionCase> {};

// Builds the clause, runs it against the real tables and compares the rows. The SQL text itself is
// not compared, so a builder may word its clause differently as long as it selects the same rows.
TEST_P(StdDBSelection, SelectsTheseRows) {
  const SelectionCase &c = GetParam();
  SqlWhere where;
  c.build(where);
  // On a mismatch the message carries the clause text and its values, since the lists of codes
  // alone would not show what was run.
  EXPECT_EQ(selected(QString::fromLatin1(c.table), where), c.expected) << where.describe().toStdString();
}

// Generic so that it takes GoogleTest's parameter info without its type being spelled out; without
// it the cases would be listed by number.
const auto rowName = [](const auto &row) { return std::string(row.param.name); };

// Column names as the builders receive them. kDate is qualified and quoted, so the check on names
// has to accept that form besides a bare column name.
const QString kStatus = QStringLiteral("Status"), kLookingFor = QStringLiteral("LookingFor"),
              kPrice = QStringLiteral("Price"), kCompany = QStringLiteral("Company"),
              kSurname = QStringLiteral("Surname"), kDescription = QStringLiteral("Description"),
              kDate = QStringLiteral("activity.\"date_\"");

// Equality with trimmed values; containment, any or all, untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Lists, StdDBSelection,
    ::testing::Values(SelectionCase{"StatusTrimmedAcp",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // " A " finds rows 1 and 7 only because it is trimmed to "A"
                                      // first; "C" adds 2 and 8, "P" adds 3 and 9. Row 5 has a
                                      // small "a" and stays out.
                                      SQLAddStringList(list({" A ", "C", "P"}), kStatus, w);
                                    },
                                    {1, 2, 3, 7, 8, 9}},
                      SelectionCase{"StatusCaseCounts",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringList(list({"a"}), kStatus, w); },
                                    {5}},
                      SelectionCase{"StatusEmptyMeansBlank",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringList(list({"  "}), kStatus, w); },
                                    {6, 10}},
                      SelectionCase{"ContainsEmptyValueMatchesAll",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // The last argument false asks for all values. Any text
                                      // contains the empty one, so only "FB" narrows the result:
                                      // rows 1, 2, 6 and 7, but not row 4 with its "fb".
                                      SQLAddStringListIn(list({"", "FB"}), kLookingFor, w, false);
                                    },
                                    {1, 2, 6, 7}},
                      SelectionCase{"EmptyListAddsNothing",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringList(QStringList(), kStatus, w); },
                                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      SelectionCase{"LookingForAnyOf",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // True asks for any of the values: "FB" gives 1, 2, 6 and 7,
                                      // "SEC" adds 3 and also 8, because "SECURE" contains it. Row
                                      // 9 holds "Sec" and is left out.
                                      SQLAddStringListIn(list({"FB", "SEC"}), kLookingFor, w, true);
                                    },
                                    {1, 2, 3, 6, 7, 8}},
                      SelectionCase{"LookingForAllOf",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // The same two values as the case before, now both required:
                                      // row 1 with "FB,SEC" is the one contact that has them
                                      // together.
                                      SQLAddStringListIn(list({"FB", "SEC"}), kLookingFor, w, false);
                                    },
                                    {1}},
                      SelectionCase{"ContainsLeadingBlankUntrimmed",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListIn(list({" FB"}), kLookingFor, w, true); },
                                    {6}},
                      SelectionCase{"ContainsTrailingBlankUntrimmed",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListIn(list({"FB "}), kLookingFor, w, true); },
                                    {7}},
                      SelectionCase{"ContainsCaseCounts",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListIn(list({"sec"}), kLookingFor, w, true); },
                                    {}},
                      SelectionCase{"ListsJoinedWithAnd",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // Gives rows 1, 2, 3, 7, 8 and 9 by itself.
                                      SQLAddStringList(list({"A", "C", "P"}), kStatus, w);
                                      // Gives rows 1, 2, 6 and 7 by itself; what both calls share
                                      // is 1, 2 and 7. Joined with "or", the result would also
                                      // hold 3, 6, 8 and 9.
                                      SQLAddStringListIn(list({"FB"}), kLookingFor, w, true);
                                    },
                                    {1, 2, 7}}),
    rowName);

// From <= price <= To (100000 to 140000) and what each mode lets through besides: prices are 50,
// 0, NULL, 120000, 200000, 99999, 100000, 140000, 140001, NULL.
INSTANTIATE_TEST_SUITE_P(
    Ranges, StdDBSelection,
    ::testing::Values(SelectionCase{"Mode1InsideOnlyBoundsInclusive",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddNumRange(range(1, 100000, 140000, 1), kPrice, w); },
                                    {4, 7, 8}},
                      SelectionCase{"Mode2AlsoZeroAndNull",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddNumRange(range(1, 100000, 140000, 2), kPrice, w); },
                                    {2, 3, 4, 7, 8, 10}},
                      SelectionCase{"Mode3AlsoBelow100AndNull",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddNumRange(range(1, 100000, 140000, 3), kPrice, w); },
                                    {1, 2, 3, 4, 7, 8, 10}},
                      SelectionCase{"Mode0AsMode3",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddNumRange(range(1, 100000, 140000, 0), kPrice, w); },
                                    {1, 2, 3, 4, 7, 8, 10}},
                      SelectionCase{"Active0AddsNothing",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddNumRange(range(0, 100000, 100001, 1), kPrice, w); },
                                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      SelectionCase{"AnyNonZeroActiveCounts",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddNumRange(range(-1, 0, 60, 1), kPrice, w); },
                                    {1, 2}}),
    rowName);

// Activity dates 24, 25, 26 March 2005, none, 25 March 2005.
INSTANTIATE_TEST_SUITE_P(
    Dates, StdDBSelection,
    ::testing::Values(
        SelectionCase{"FromInclusive",
                      "activity",
                      [](SqlWhere &w) { SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral(">="), w); },
                      {2, 3, 5}},
        SelectionCase{"ToInclusive",
                      "activity",
                      [](SqlWhere &w) { SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral("<="), w); },
                      {1, 2, 5}},
        SelectionCase{"OneDayBetween",
                      "activity",
                      [](SqlWhere &w) {
                        // From the 25th on: activities 2, 3 and 5.
                        SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral(">="), w);
                        // Up to the 25th: activities 1, 2 and 5. A second clause on the same
                        // column narrows the first instead of replacing it, which leaves 2 and 5.
                        SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral("<="), w);
                      },
                      {2, 5}},
        SelectionCase{"SingleDigitDayAndMonth",
                      "activity",
                      [](SqlWhere &w) { SQLAddDate(kDate, QStringLiteral("1/4/2005"), QStringLiteral("<"), w); },
                      {1, 2, 3, 5}},
        SelectionCase{"After",
                      "activity",
                      [](SqlWhere &w) { SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral(">"), w); },
                      {3}}),
    rowName);

// Plain values match as they stand, "*" is the only wildcard; surnames are Smith, Smyth,
// Smithers, Jones, smith, Sm%th, Sm_th, Émile, émile, Brown.
INSTANTIATE_TEST_SUITE_P(
    Patterns, StdDBSelection,
    ::testing::Values(SelectionCase{"PlainOnly",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // Without a "*" the whole surname has to be equal, so
                                      // "Smith" finds row 1 but neither "Smithers" in row 3 nor
                                      // "smith" in row 5.
                                      SQLAddStringListLike(list({"Smith", "Jones"}), kSurname, w);
                                    },
                                    {1, 4}},
                      SelectionCase{"PatternOnly",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListLike(list({"Sm*th"}), kSurname, w); },
                                    {1, 2, 6, 7}},
                      SelectionCase{"Mixed",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // Plain values and patterns in one list are alternatives:
                                      // "Jones" gives row 4, "Sm*th" gives 1, 2, 6 and 7.
                                      // "Smithers" does not end in "th" and stays out.
                                      SQLAddStringListLike(list({"Jones", "Sm*th"}), kSurname, w);
                                    },
                                    {1, 2, 4, 6, 7}},
                      SelectionCase{"PatternSuffix",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListLike(list({"*s"}), kSurname, w); },
                                    {3, 4}},
                      SelectionCase{"PercentInPatternLiteral",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListLike(list({"Sm%*"}), kSurname, w); },
                                    {6}},
                      SelectionCase{"UnderscoreInPatternLiteral",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListLike(list({"Sm_*"}), kSurname, w); },
                                    {7}},
                      SelectionCase{"PercentInPlainLiteral",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListLike(list({"Sm%th"}), kSurname, w); },
                                    {6}},
                      SelectionCase{"StarAloneMatchesEveryName",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListLike(list({"*"}), kSurname, w); },
                                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      SelectionCase{"EmptyPlainValueMeansBlank",
                                    "contact",
                                    [](SqlWhere &w) {
                                      // The empty value is a plain one and selects the blank
                                      // statuses of rows 6 and 10. "S*" selects row 4, whose
                                      // status is just "S", so the star also stands for no
                                      // characters at all.
                                      SQLAddStringListLike(list({"", "S*"}), kStatus, w);
                                    },
                                    {4, 6, 10}},
                      SelectionCase{"PatternCaseCounts",
                                    "contact",
                                    [](SqlWhere &w) { SQLAddStringListLike(list({"sm*"}), kSurname, w); },
                                    {5}}),
    rowName);

// Values that would break or widen a pasted clause match only themselves. Companies are
// O'Brien, x') or (1=1, %, _, *, a\b, X, ab, Anything, o'brien.
INSTANTIATE_TEST_SUITE_P(
    Hostile, StdDBSelection,
    ::testing::Values(
        SelectionCase{
            "QuoteEqual", "contact", [](SqlWhere &w) { SQLAddStringList(list({"O'Brien"}), kCompany, w); }, {1}},
        SelectionCase{
            "QuoteContains", "contact", [](SqlWhere &w) { SQLAddStringListIn(list({"'B"}), kCompany, w, true); }, {1}},
        SelectionCase{"QuotePlainLike",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListLike(list({"O'Brien"}), kCompany, w); },
                      {1}},
        SelectionCase{"InjectionEqual",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringList(list({"x') or (1=1"}), kCompany, w); },
                      {2}},
        SelectionCase{"InjectionContains",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListIn(list({"x') or (1=1"}), kCompany, w, false); },
                      {2}},
        SelectionCase{"InjectionPlainLike",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListLike(list({"x') or (1=1"}), kCompany, w); },
                      {2}},
        SelectionCase{"InjectionInActivityText",
                      "activity",
                      [](SqlWhere &w) { SQLAddStringListIn(list({"%') or ('1'='1"}), kDescription, w, true); },
                      {}},
        SelectionCase{"PercentEqual", "contact", [](SqlWhere &w) { SQLAddStringList(list({"%"}), kCompany, w); }, {3}},
        SelectionCase{
            "PercentContains", "contact", [](SqlWhere &w) { SQLAddStringListIn(list({"%"}), kCompany, w, true); }, {3}},
        SelectionCase{
            "UnderscoreEqual", "contact", [](SqlWhere &w) { SQLAddStringList(list({"_"}), kCompany, w); }, {4}},
        SelectionCase{"UnderscoreContains",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListIn(list({"_"}), kCompany, w, true); },
                      {4}},
        SelectionCase{
            "StarInPlainListEqual", "contact", [](SqlWhere &w) { SQLAddStringList(list({"*"}), kCompany, w); }, {5}},
        SelectionCase{
            "StarContains", "contact", [](SqlWhere &w) { SQLAddStringListIn(list({"*"}), kCompany, w, true); }, {5}},
        SelectionCase{
            "BackslashEqual", "contact", [](SqlWhere &w) { SQLAddStringList(list({"a\\b"}), kCompany, w); }, {6}},
        SelectionCase{"BackslashContains",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListIn(list({"\\"}), kCompany, w, true); },
                      {6}},
        SelectionCase{"BackslashPlainLike",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListLike(list({"a\\b"}), kCompany, w); },
                      {6}},
        SelectionCase{"BackslashInPattern",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListLike(list({"a\\*"}), kCompany, w); },
                      {6}},
        SelectionCase{"PercentInActivityText",
                      "activity",
                      [](SqlWhere &w) { SQLAddStringListIn(list({"50%"}), kDescription, w, true); },
                      {5}}),
    rowName);

// Without case where the screens upper-case what is typed: every letter folds, accented ones
// too, the same on both engines.
INSTANTIATE_TEST_SUITE_P(
    Folding, StdDBSelection,
    ::testing::Values(
        SelectionCase{"AccentedUpperFindsBothCases",
                      "activity",
                      [](SqlWhere &w) {
                        // Finds "Caf\xc3\xa9" in activity 1 as well as the capitals in activity 2.
                        // Activity 3 is spelled without the accent and is not found.
                        SQLAddStringListIn(list({"CAF\xc3\x89"}), kDescription, w, true, TextMatch::IgnoreCase);
                      },
                      {1, 2}},
        SelectionCase{"AccentedLowerFindsBothCases",
                      "activity",
                      [](SqlWhere &w) {
                        // Here the value typed is in small letters and activity 2 is stored in
                        // capitals, so folding has to cover both sides of the comparison, not just
                        // the column.
                        SQLAddStringListIn(list({"caf\xc3\xa9 visit"}), kDescription, w, true, TextMatch::IgnoreCase);
                      },
                      {1, 2}},
        SelectionCase{
            "AccentStillCounts",
            "activity",
            [](SqlWhere &w) { SQLAddStringListIn(list({"CAFE"}), kDescription, w, true, TextMatch::IgnoreCase); },
            {3}},
        SelectionCase{"CaseSensitiveWithoutFolding",
                      "activity",
                      [](SqlWhere &w) { SQLAddStringListIn(list({"Caf\xc3\xa9"}), kDescription, w, true); },
                      {1}},
        SelectionCase{
            "FoldedContainsKeepsPercentLiteral",
            "activity",
            [](SqlWhere &w) { SQLAddStringListIn(list({"50%"}), kDescription, w, true, TextMatch::IgnoreCase); },
            {5}},
        SelectionCase{"FoldedEquality",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringList(list({"\xc3\x89MILE"}), kSurname, w, TextMatch::IgnoreCase); },
                      {8, 9}},
        SelectionCase{"UnfoldedEquality",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringList(list({"\xc3\x89mile"}), kSurname, w); },
                      {8}},
        SelectionCase{"FoldedPlainValue",
                      "contact",
                      [](SqlWhere &w) {
                        // The first value mixes cases and still finds rows 8 and 9. The second is
                        // a company, not a surname, so it matches no row and must not disturb the
                        // first.
                        SQLAddStringListLike(list({"\xc3\xa9MILE", "o'BRIEN"}), kSurname, w, TextMatch::IgnoreCase);
                      },
                      {8, 9}},
        SelectionCase{"FoldedPattern",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringListLike(list({"SM*TH"}), kSurname, w, TextMatch::IgnoreCase); },
                      {1, 2, 5, 6, 7}},
        SelectionCase{"FoldedStatus",
                      "contact",
                      [](SqlWhere &w) { SQLAddStringList(list({"a"}), kStatus, w, TextMatch::IgnoreCase); },
                      {1, 5, 7}}),
    rowName);

// Several builders, a sub-query and a parameter of the caller's own in one bound statement.
TEST_F(StdDBTest, BuildersComposeIntoOneStatement) {
  // Collects the conditions of the sub-query apart from those on contacts; it is never run alone
  // but goes into the outer clause as a whole.
  SqlWhere activity;
  // Selects activities 2, 3 and 5.
  SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral(">="), activity);
  // Folded, "VISIT" is in activities 1, 2 and 3. Together with the date that leaves activities 2
  // and 3, which belong to contacts 2 and 3.
  SQLAddStringListIn(list({"VISIT"}), kDescription, activity, true, TextMatch::IgnoreCase);

  SqlWhere where;
  // Mode 3 lets rows 1, 2, 3, 4, 7, 8 and 10 through.
  SQLAddNumRange(range(1, 100000, 140000, 3), kPrice, where);
  // Cuts these down to 1, 2, 3, 7 and 8; the sub-query then leaves contacts 2 and 3.
  SQLAddStringList(list({"A", "C", "P"}), kStatus, where);
  where.addEnclosing(QStringLiteral("(contact.code in (select activity.contact from activity where "), activity,
                     QStringLiteral("))"));
  // The enclosed sub-query counts as one clause although it holds two conditions.
  ASSERT_EQ(where.size(), 3);
  // This statement already has a where, so andText() is used to continue it. The caller's :sper is
  // bound next to the clause values and picks row 2 out of 2 and 3.
  EXPECT_EQ(codes(QStringLiteral("select code from contact where (sper = :sper)") + where.andText(), where,
                  {{QStringLiteral("sper"), QStringLiteral("KH")}}),
            QList<int>{2});
  // Runs the same SqlWhere a second time with another value for :sper, so binding must not use up
  // or change the clause.
  EXPECT_EQ(codes(QStringLiteral("select code from contact where (sper = :sper)") + where.andText(), where,
                  {{QStringLiteral("sper"), QStringLiteral("JB")}}),
            QList<int>{3});

  // A clause added to another keeps its values in order behind the ones before it.
  SqlWhere status;
  SQLAddStringList(list({"P"}), kStatus, status);
  SqlWhere combined;
  // Bounds 140000 and 140001 in mode 1 select rows 8 and 9.
  SQLAddNumRange(range(1, 140000, 140001, 1), kPrice, combined);
  // The values are now the two prices followed by "P". In a different order "P" would be compared
  // with a price; in this one it keeps row 9 and drops row 8, whose status is "C".
  combined.add(status);
  EXPECT_EQ(selected(QStringLiteral("contact"), combined), QList<int>{9});
}

// Builds a clause with each kind of builder, then searches the finished text for whatever was
// passed in. Values belong in the value list, with placeholders in the text.
TEST_F(StdDBTest, NoInputValueEverInTheStatementText) {
  // The inputs are long or odd enough not to turn up in the SQL by chance. A value such as "A"
  // would be found inside ordinary column names or keywords.
  const QStringList inputs =
      list({"O'Brien", "x') or (1=1", "Zqwv*rk", "Plainvalue", "CAF\xc3\x89", "123457", "987653", "25/03/2005"});
  SqlWhere where;
  SQLAddStringList(list({"O'Brien"}), kCompany, where);
  SQLAddStringListIn(list({"x') or (1=1"}), kLookingFor, where, false);
  SQLAddNumRange(range(1, 123457, 987653, 2), kPrice, where);
  SQLAddStringListLike(list({"Zqwv*rk", "Plainvalue"}), kSurname, where);
  SQLAddStringListIn(list({"CAF\xc3\x89"}), kSurname, where, true, TextMatch::IgnoreCase);
  SqlWhere activity;
  SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral("<="), activity);
  where.addEnclosing(QStringLiteral("(contact.code in (select activity.contact from activity where "), activity,
                     QStringLiteral("))"));

  const QString statement = QStringLiteral("select code from contact") + where.whereText();
  // The clause can be written with named or with positional placeholders, and both forms have to
  // be free of the inputs.
  for (const QString &text : {statement, where.positionalText()}) {
    for (const QString &input : inputs)
      EXPECT_FALSE(text.contains(input)) << input.toStdString() << " in " << text.toStdString();
    // Looks for inputs in a changed form, which the exact search above would miss: the start of
    // the pattern without its star, the date rewritten in two other orders, and the folded word
    // without its accented letter.
    for (const char *piece : {"Zqwv", "2005-03-25", "03/25/2005", "CAF"})
      EXPECT_FALSE(text.contains(QString::fromUtf8(piece))) << piece << " in " << text.toStdString();
  }
  // Everything went as values instead, and the statement runs (no contact has all of them).
  const QVariantList values = where.values();
  // One value for each of the first two calls, two for the range bounds, two for the name list,
  // one for the folded text and one for the date: 1 + 1 + 2 + 2 + 1 + 1 = 8. What mode 2 lets
  // through besides adds none.
  EXPECT_EQ(values.size(), 8);
  EXPECT_TRUE(values.contains(QStringLiteral("O'Brien")));
  EXPECT_TRUE(values.contains(QVariant(123457)));
  // The date was given as 25/03/2005 but is kept in year-month-day order.
  EXPECT_TRUE(values.contains(QStringLiteral("2005-03-25")));
  // An empty result is expected; the point is that the database accepts the text with all eight
  // values bound, which a search for substrings cannot show.
  EXPECT_EQ(codes(statement, where), QList<int>{});
}

TEST_F(StdDBTest, MissingOrEmptyListsAddNothing) {
  SqlWhere where;
  // The builders also accept a pointer to a list, and a null one has to behave like an empty list
  // instead of being followed.
  const QStringList *missing = nullptr;
  const QStringList none;
  SQLAddStringList(missing, kStatus, where);
  SQLAddStringListIn(missing, kLookingFor, where, false);
  SQLAddStringListLike(missing, kSurname, where);
  SQLAddStringList(none, kStatus, where);
  SQLAddStringListIn(none, kLookingFor, where, true);
  SQLAddStringListLike(none, kSurname, where);
  EXPECT_TRUE(where.isEmpty());
  // The text must be entirely empty. A bare "where" with nothing behind it would break the
  // statement.
  EXPECT_EQ(where.whereText(), QString());
  // The expected list is in parentheses because the preprocessor would otherwise take its commas
  // as separators between macro arguments.
  EXPECT_EQ(selected(QStringLiteral("contact"), where), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // A list that is there counts like any other.
  const QStringList status{QStringLiteral("S")};
  // The same SqlWhere is used on, so the calls that added nothing must also have left it fit for a
  // real clause.
  SQLAddStringList(&status, kStatus, where);
  EXPECT_EQ(selected(QStringLiteral("contact"), where), QList<int>{4});
}

TEST_F(StdDBTest, BadDateTextAddsNothingAndSaysWhy) {
  // A day that does not exist, the year first, no text, a missing year and a word. Each has to be
  // refused, not guessed at or skipped silently.
  for (const char *text : {"31/02/2005", "2005-03-25", "", "25/03", "tomorrow"}) {
    SqlWhere where;
    // Put in before the failing call, so the checks after it can tell whether an error damages
    // what was already there.
    SQLAddStringList(list({"A"}), kStatus, where);
    try {
      SQLAddDate(kDate, QString::fromUtf8(text), QStringLiteral(">="), where);
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining texts are
      // still tried.
      ADD_FAILURE() << "no error for " << text;
    } catch (const EConvertError &e) {
      // The message must quote the text just as it was typed; for the empty one it begins with two
      // quotes and nothing between them.
      EXPECT_EQ(QString::fromStdString(e.what()),
                QStringLiteral("'%1' is not a valid date").arg(QString::fromUtf8(text)));
    }
    // Still the status clause alone, and it still selects rows 1 and 7, so the failed call added
    // neither text nor a value.
    EXPECT_EQ(where.size(), 1) << text;
    EXPECT_EQ(selected(QStringLiteral("contact"), where), (QList<int>{1, 7})) << text;
  }
}

// Column names and comparison operators cannot be bound as parameters and have to go into the SQL
// text itself. They are therefore checked, and anything but a plain name or operator raises
// std::invalid_argument.
TEST_F(StdDBTest, OnlyCodeWrittenNamesAndOperatorsReachTheText) {
  SqlWhere where;
  EXPECT_THROW(SQLAddStringList(list({"A"}), QStringLiteral("Status) or (1=1"), where), std::invalid_argument);
  EXPECT_THROW(SQLAddNumRange(range(1, 0, 1, 1), QStringLiteral("price; drop table contact"), where),
               std::invalid_argument);
  EXPECT_THROW(SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral(">= 0 or 1 ="), where),
               std::invalid_argument);
  // One placeholder and no value: the counts have to agree when the clause is added, before any
  // statement is run.
  EXPECT_THROW(where.add(QStringLiteral("(Status = ?)"), {}), std::invalid_argument);
  // After four refused calls nothing may be left behind, neither a clause nor a stray value.
  EXPECT_TRUE(where.isEmpty());
  // A "?" inside a quoted literal of the caller's own text is no placeholder.
  where.add(QStringLiteral("(coalesce(Company, '?') <> '?') and (Status = ?)"), {QStringLiteral("C")});
  // The text holds three question marks but one value, and two of the marks are inside quotes. The
  // first condition holds for each fixture contact, so status "C" alone decides: rows 2 and 8.
  EXPECT_EQ(selected(QStringLiteral("contact"), where), (QList<int>{2, 8}));
}

TEST_F(StdDBTest, DebugViewShowsTextAndValuesApart) {
  SqlWhere where;
  SQLAddStringList(list({"O'Brien"}), kCompany, where);
  SQLAddDate(kDate, QStringLiteral("25/03/2005"), QStringLiteral(">="), where);
  SQLAddNumRange(range(1, 5, 7, 1), kPrice, where);
  // Passing a whole statement makes the view show that in place of the clause alone; the values
  // still come from the SqlWhere.
  const QString shown = where.describe(QStringLiteral("select code from contact") + where.whereText());
  const QStringList parts = shown.split(QStringLiteral("\n\nValues:\n"));
  // Fatal, because the checks below index both parts and would read past the end of a shorter
  // list.
  ASSERT_EQ(parts.size(), 2) << shown.toStdString();
  EXPECT_TRUE(parts[0].startsWith(QStringLiteral("select code from contact where ")));
  EXPECT_FALSE(parts[0].contains(QStringLiteral("O'Brien")));
  // Numbers run on across the builders in the order they were called, and the range takes two. The
  // view is for reading, not for running: the quote in O'Brien is not doubled, and the date
  // appears day first with its type although it is stored the other way round.
  EXPECT_EQ(parts[1], QStringLiteral("  :kw1 = 'O'Brien'\n  :kw2 = 25/03/2005 (date)\n  :kw3 = 5\n  :kw4 = 7"));
  // Each value listed must have its placeholder in the text, so a reader can match the two parts
  // by name.
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(parts[0].contains(QStringLiteral(":kw%1").arg(i))) << i;
}

}  // namespace stddb_test
