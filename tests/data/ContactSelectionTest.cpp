// The Contact Database's selection judged by the contacts it selects from fixture contacts and
// activities, on both engines: every criterion, the salesperson restriction, the activity
// sub-query, hostile values, and that no value ever reaches the statement's text.
#include "DataFixture.h"

#include "data/contacts/ContactSelection.h"

#include "common/Useful.h"

#include "db/Query.h"

#include <functional>

using namespace kivo;
using kivo::test::ShellTest;

namespace contactselection_test {

// Runs contact selections against six fixed contacts and five activities and compares the codes
// that come back. SetUp stores the rows; a test then fills a TContactSelection,
// BuildContactListStatement turns it into a statement with its values held apart, and selected()
// binds, runs and reads it. The expected lists rest on the exact fixture values, so a changed or
// added row can alter the result of many cases. The later tests look at the statement itself: its
// text, its errors and its equality, and at the state queries of the selection.
class ContactSelectionTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so this one has to stop by
    // itself before it adds rows to a database that may not be ready.
    if (HasFatalFailure())
      return;
    struct Contact {
      int code;
      const char *surname, *sper, *status, *typeId, *lookingFor;
      QVariant price, bedrooms;
      const char *fax, *email;
      QVariant noSpam;
      const char *company, *category, *style, *location, *occupation, *other3;
      QVariant land, floor, production;
    };
    // An invalid QVariant stands for a column without a value, which the range modes and the
    // opt-out test treat differently from 0 and false.
    const QVariant null;
    // The rows are chosen as near misses. Contact 4 looks for lower-case fb beside the FB of 1 and
    // 2, and mason differs from Moore and Miller in the case of its first letter. The companies of
    // 2 to 5 are SQL fragments or wildcards; a value that acted as a pattern or as code would also
    // bring in contacts such as 6, whose company is plain text.
    const Contact contacts[] = {
        {1,     "Smith",   "KH",  "A",     "VEN,BUY", "FB,SEC", 50,    3,   "555", "a@b.co",
         false, "O'Brien", "RES", "Villa", "Beach",   "Nurse",  "Red", 500, 120,   10},
        {2,    "Moore",       "KH",  "C",    "BUY",  "FB",    0,      0,    "",   "",
         true, "x') or (1=1", "LIF", "Unit", "Town", "Pilot", "Blue", null, null, null},
        {3,    "Miller", "JB",  "P",    "VEN",   "SEC",   null, null, "",  "c@d.co",
         null, "%",      "RES", "Unit", "Beach", "Nurse", "",   800,  200, 0},
        {4, "Jones", "KH", "S", "", "fb", 120000, 4, "", "e@f.co", true, "_", "", "", "", "", "", 99, 50, 150},
        {5, "mason", "KH", "A", "BUY,VEN", "", 200000, 5, "", "", null, "*", "", "", "", "", "", null, null, null},
        {6, "Brown", "JB", "A", "", "", 99, 2, "", "", false, "Anything", "", "", "", "", "", null, null, null},
    };
    for (const Contact &c : contacts)
      addRow("CONTACT", {{"Code", c.code},
                         {"Surname", QString::fromUtf8(c.surname)},
                         {"Sper", QString::fromUtf8(c.sper)},
                         {"Status", QString::fromUtf8(c.status)},
                         {"TypeID", QString::fromUtf8(c.typeId)},
                         {"LookingFor", QString::fromUtf8(c.lookingFor)},
                         {"Price", c.price},
                         {"Bedrooms", c.bedrooms},
                         {"Fax", QString::fromUtf8(c.fax)},
                         {"EMail", QString::fromUtf8(c.email)},
                         {"NoSpam", c.noSpam},
                         {"Company", QString::fromUtf8(c.company)},
                         {"Category", QString::fromUtf8(c.category)},
                         {"Style", QString::fromUtf8(c.style)},
                         {"Location", QString::fromUtf8(c.location)},
                         {"Occupation", QString::fromUtf8(c.occupation)},
                         {"Other3", QString::fromUtf8(c.other3)},
                         {"LandAreaM2", c.land},
                         {"FloorAreaM2", c.floor},
                         {"Production", c.production}});
    // Rows read in from elsewhere can hold an empty text rather than NULL: contact 6 does.
    db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("update contact set Fax = :e, EMail = :e where Code = 6"),
                       {{QStringLiteral("e"), QString()}});

    struct Activity {
      int code, contact, listing;
      const char *type, *completed;
      QDate date;
      const char *description;
    };
    // Activity n belongs to contact n, so an expected list can be read straight from this table,
    // and contact 6 has no activity at all. Activity 4 has no date, and 2 has a blank Completed
    // where others hold Y or N.
    const Activity activities[] = {
        {1, 1, 31, "O", "Y", QDate(2024, 3, 1), "Open home visit"},
        {2, 2, 32, "N", "", QDate(2024, 3, 10), "Phone call"},
        {3, 3, 31, "O", "N", QDate(2024, 3, 20), "open HOME"},
        {4, 4, 0, "F", "Y", QDate(), "Follow up"},
        {5, 5, 33, "N", "N", QDate(2024, 2, 29), "Caf\xc3\xa9 meeting"},
    };
    for (const Activity &a : activities)
      addRow("ACTIVITY", {{"Sys_no", 1},
                          {"Code", a.code},
                          {"Contact", a.contact},
                          {"Listing", a.listing},
                          {"TypeID", QString::fromUtf8(a.type)},
                          {"Completed", QString::fromUtf8(a.completed)},
                          {"Date_", a.date},
                          {"Description", QString::fromUtf8(a.description)}});
  }

  // Binds the statement to a fresh query on KIVO, runs it and returns the Code of each row. A
  // contact returned twice would appear twice here, so a comparison with the expected list also
  // catches duplicates.
  static QList<int> selected(const TContactListStatement &st) {
    db::Query q(QStringLiteral("KIVO"));
    st.ApplyTo(q);
    q.open();
    QList<int> out;
    for (q.first(); !q.eof(); q.next())
      out << q.field(QStringLiteral("Code")).asInteger();
    // Sorted by code so that the cases judge which contacts are selected, not the order in which
    // they arrive.
    std::sort(out.begin(), out.end());
    return out;
  }
};

struct SelectionCase {
  const char *name;
  std::function<void(TContactSelection &)> build;
  QList<int> expected;
  const char *sper = nullptr;  // nullptr: acting as the office
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SelectionCase. It makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }

class ContactSelectionCases : public ContactSelectionTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ContactSelectionCases, SelectsTheseContacts) {
  const SelectionCase &c = GetParam();
  TContactSelection sel;
  c.build(sel);
  // Without a salesperson the case acts as the office and sees the contacts of everyone; with one,
  // the same selection is narrowed to the contacts whose Sper is that text.
  const bool office = c.sper == nullptr;
  const TContactListStatement st =
      BuildContactListStatement(sel, office ? QStringLiteral("O") : QString::fromUtf8(c.sper), office);
  // On a failure the description adds the statement with its values to the message.
  EXPECT_EQ(selected(st), c.expected) << st.Describe().toStdString();
}

// GoogleTest builds the test names from this, so case names have to be unique and made of letters,
// digits or underscores.
const auto caseName = [](const auto &row) { return std::string(row.param.name); };

// Reads the literals as UTF-8 and keeps blanks and case as written, since some cases depend on
// them.
QStringList list(std::initializer_list<const char *> values) {
  QStringList out;
  for (const char *v : values)
    out << QString::fromUtf8(v);
  return out;
}

// Values within one list are alternatives, while separate criteria must all hold. A range is given
// as active flag, lower bound, upper bound and mode, with both bounds included. For prices from
// 100 to 150000, mode 1 finds 4 (120000); mode 2 adds 2 (zero) and 3 (null); mode 3 also adds 1
// (50) and 6 (99). Contact 5 at 200000 stays out of all three. With the flag at 0 the bounds have
// no effect.
INSTANTIATE_TEST_SUITE_P(
    Criteria, ContactSelectionCases,
    ::testing::Values(
        SelectionCase{"OfficeNothingSet", [](TContactSelection &) {}, {1, 2, 3, 4, 5, 6}},
        SelectionCase{"Salesperson", [](TContactSelection &) {}, {1, 2, 4, 5}, "KH"},
        SelectionCase{"OtherSalesperson", [](TContactSelection &) {}, {3, 6}, "JB"},
        SelectionCase{"HostileSalespersonMatchesNothing", [](TContactSelection &) {}, {}, "KH\" or \"1\"=\"1"},
        SelectionCase{"StatusTrimmedACP", [](TContactSelection &s) { s.StatusCodes = list({" A ", "C", "P"}); },
                      {1, 2, 3, 5, 6}},
        SelectionCase{"StatusWithSalesperson", [](TContactSelection &s) { s.StatusCodes = list({"A", "C", "P"}); },
                      {1, 2, 5}, "KH"},
        SelectionCase{"LookingForAnyCaseCounts", [](TContactSelection &s) { s.LookingForCodes = list({"FB"}); },
                      {1, 2}},
        SelectionCase{"LookingForAnyOfTwo", [](TContactSelection &s) { s.LookingForCodes = list({"SEC", "fb"}); },
                      {1, 3, 4}},
        SelectionCase{"LabelsAnyOf",
                      [](TContactSelection &s) {
                        // One of the labels is enough: 2 has just BUY and 3 just VEN, yet both are
                        // found.
                        s.LabelCodes = list({"VEN", "BUY"});
                        s.LabelsAnyOf = 1;
                      },
                      {1, 2, 3, 5}},
        SelectionCase{"LabelsAllOf",
                      [](TContactSelection &s) {
                        // Both labels are required, in whatever order they are stored: 1 holds
                        // VEN,BUY and 5 holds BUY,VEN.
                        s.LabelCodes = list({"VEN", "BUY"});
                        s.LabelsAnyOf = 0;
                      },
                      {1, 5}},
        SelectionCase{"PriceInactive", [](TContactSelection &s) { s.PriceRange = {0, 100, 150000, 1}; },
                      {1, 2, 3, 4, 5, 6}},
        SelectionCase{"PriceMode1Inside", [](TContactSelection &s) { s.PriceRange = {1, 100, 150000, 1}; }, {4}},
        SelectionCase{"PriceMode1BoundsInclusive", [](TContactSelection &s) { s.PriceRange = {1, 99, 120000, 1}; },
                      {4, 6}},
        SelectionCase{"PriceMode2AlsoZeroAndNull", [](TContactSelection &s) { s.PriceRange = {1, 100, 150000, 2}; },
                      {2, 3, 4}},
        SelectionCase{"PriceMode3AlsoBelow100AndNull",
                      [](TContactSelection &s) { s.PriceRange = {1, 100, 150000, 3}; },
                      {1, 2, 3, 4, 6}},
        SelectionCase{"PriceOutsideEveryone", [](TContactSelection &s) { s.PriceRange = {1, 300000, 400000, 1}; }, {}},
        SelectionCase{"Bedrooms", [](TContactSelection &s) { s.BedroomRange = {1, 3, 4, 1}; }, {1, 4}},
        SelectionCase{"LandArea", [](TContactSelection &s) { s.LandAreaRange = {1, 400, 900, 1}; }, {1, 3}},
        SelectionCase{"FloorAreaMode2", [](TContactSelection &s) { s.FloorAreaRange = {1, 100, 150, 2}; },
                      {1, 2, 5, 6}},
        SelectionCase{"Production", [](TContactSelection &s) { s.ProductionRange = {1, 100, 200, 1}; }, {4}},
        SelectionCase{"Category", [](TContactSelection &s) { s.CategoryCodes = list({"RES"}); }, {1, 3}},
        SelectionCase{"StyleAndLocation",
                      [](TContactSelection &s) {
                        // Unit alone would give 2 and 3, and Beach alone 1 and 3; only 3 meets
                        // both.
                        s.StyleCodes = list({"Unit"});
                        s.LocationCodes = list({"Beach"});
                      },
                      {3}},
        SelectionCase{"Occupation", [](TContactSelection &s) { s.OccupationValues = list({"Pilot"}); }, {2}},
        SelectionCase{"OtherThree", [](TContactSelection &s) { s.OtherValues[2] = list({"Red", "Blue"}); }, {1, 2}},
        SelectionCase{"SurnameM", [](TContactSelection &s) { s.SurnameStart = QStringLiteral("M"); }, {2, 3}},
        SelectionCase{"SurnameAll", [](TContactSelection &s) { s.SurnameStart = QStringLiteral("All"); },
                      {1, 2, 3, 4, 5, 6}},
        SelectionCase{"SurnamePercentIsLiteral", [](TContactSelection &s) { s.SurnameStart = QStringLiteral("%"); },
                      {}},
        SelectionCase{"FaxMustHave", [](TContactSelection &s) { s.FaxMode = 1; }, {1}},
        SelectionCase{"FaxMustNotHaveNullOrEmpty", [](TContactSelection &s) { s.FaxMode = 2; }, {2, 3, 4, 5, 6}},
        SelectionCase{"EmailMustHave", [](TContactSelection &s) { s.EmailMode = 1; }, {1, 3, 4}},
        SelectionCase{"EmailMustHaveNotOptedOut",
                      [](TContactSelection &s) {
                        // Of the three contacts with an address, 4 has opted out. Contact 3 has a
                        // null NoSpam and stays, so null counts as not opted out.
                        s.EmailMode = 1;
                        s.ExcludeOptedOut = true;
                      },
                      {1, 3}},
        SelectionCase{"EmailMustNotHaveNullOrEmpty", [](TContactSelection &s) { s.EmailMode = 2; }, {2, 5, 6}},
        SelectionCase{"OptedOutIgnoredWithoutEmailMode1",
                      [](TContactSelection &s) {
                        // Contact 2 has opted out but is still selected, because the exclusion
                        // applies only when an address is required.
                        s.EmailMode = 2;
                        s.ExcludeOptedOut = true;
                      },
                      {2, 5, 6}},
        SelectionCase{"CompanyQuote", [](TContactSelection &s) { s.CompanyValues = list({"O'Brien"}); }, {1}},
        SelectionCase{"CompanyInjection", [](TContactSelection &s) { s.CompanyValues = list({"x') or (1=1"}); },
                      {2}},
        SelectionCase{"CompanyPercent", [](TContactSelection &s) { s.CompanyValues = list({"%"}); }, {3}},
        SelectionCase{"CompanyUnderscore", [](TContactSelection &s) { s.CompanyValues = list({"_"}); }, {4}},
        SelectionCase{"CompanyStarInPlainList", [](TContactSelection &s) { s.CompanyValues = list({"*"}); }, {5}},
        SelectionCase{"ActivityTypeOOnly",
                      [](TContactSelection &s) {
                        // Use has to be Y for the activity criteria to count. Activities 1 and 3
                        // are of type O and lead to contacts 1 and 3.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.TypeID = QStringLiteral("O");
                      },
                      {1, 3}},
        SelectionCase{"ActivityTypeOForSalesperson",
                      [](TContactSelection &s) {
                        // The salesperson restriction applies on top of the activity match:
                        // contact 3 has a type O activity but belongs to JB.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.TypeID = QStringLiteral("O");
                      },
                      {1}, "KH"},
        SelectionCase{"ActivityDatesOnlyTakeBlankCompleted",
                      [](TContactSelection &s) {
                        // The dates are text with the day first, so this is 1 to 10 March.
                        // Activities 1 and 2 lie exactly on the two ends, and 2 is taken although
                        // its Completed is blank.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.DateFrom = QStringLiteral("01/03/2024");
                        s.ActivityCriteria.DateTo = QStringLiteral("10/03/2024");
                      },
                      {1, 2}},
        SelectionCase{"ActivityDateFromInclusive",
                      [](TContactSelection &s) {
                        // An open upper end takes 10 and 20 March. Activity 4 has no date and does
                        // not match.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.DateFrom = QStringLiteral("10/03/2024");
                      },
                      {2, 3}},
        SelectionCase{"ActivityDateToLeapDay",
                      [](TContactSelection &s) {
                        // 29 February is a real date in 2024 and is itself included. The undated
                        // activity 4 is not treated as early.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.DateTo = QStringLiteral("29/02/2024");
                      },
                      {5}},
        SelectionCase{"ActivityCompleted",
                      [](TContactSelection &s) {
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.Completed = QStringLiteral("Y");
                      },
                      {1, 4}},
        SelectionCase{"ActivityListing",
                      [](TContactSelection &s) {
                        // The listing is entered as text but has to convert to a number; 31 occurs
                        // on activities 1 and 3.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.Listing = QStringLiteral("31");
                      },
                      {1, 3}},
        SelectionCase{"ActivityDescriptionAnyCase",
                      [](TContactSelection &s) {
                        // Matches both "Open home visit" and "open HOME", so neither the case of
                        // the search text nor that of the stored text matters.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.Description = QStringLiteral("OPEN HOME");
                      },
                      {1, 3}},
        SelectionCase{"ActivityDescriptionAccentedAnyCase",
                      [](TContactSelection &s) {
                        // The capital accented letter has to match the small one in the stored
                        // text; a comparison that folds only ASCII letters would find nothing.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.Description = QString::fromUtf8("CAF\xc3\x89");
                      },
                      {5}},
        SelectionCase{"ActivityDescriptionPercentLiteral",
                      [](TContactSelection &s) {
                        // No description contains a percent sign, so nothing is found. As a
                        // wildcard it would match every activity.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.Description = QStringLiteral("%");
                      },
                      {}},
        SelectionCase{"ActivityTwoCriteriaBothHold",
                      [](TContactSelection &s) {
                        // Type O alone gives 1 and 3, and N alone gives 3 and 5; only activity 3
                        // meets both.
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.TypeID = QStringLiteral("O");
                        s.ActivityCriteria.Completed = QStringLiteral("N");
                      },
                      {3}},
        SelectionCase{"ActivityUnusedCriteriaIgnored",
                      [](TContactSelection &s) {
                        // With Use at N the type is ignored, and contact 6, which has no activity,
                        // is selected too.
                        s.ActivityCriteria.Use = QStringLiteral("N");
                        s.ActivityCriteria.TypeID = QStringLiteral("O");
                      },
                      {1, 2, 3, 4, 5, 6}},
        SelectionCase{"ActivityUsedWithoutCriteriaIgnored",
                      [](TContactSelection &s) { s.ActivityCriteria.Use = QStringLiteral("Y"); },
                      {1, 2, 3, 4, 5, 6}},
        SelectionCase{"ClearKeepsOnlyLabels",
                      [](TContactSelection &s) {
                        // If the other criteria survived the clearing, no contact would be left:
                        // status S belongs to 4 alone, which has no label. Contacts 1, 2 and 5 are
                        // those labelled BUY.
                        s.LabelCodes = list({"BUY"});
                        s.StatusCodes = list({"S"});
                        s.PriceRange = {1, 1, 2, 1};
                        s.CompanyValues = list({"_"});
                        s.FaxMode = 1;
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.TypeID = QStringLiteral("F");
                        s.ClearConstraintsExceptLabels();
                      },
                      {1, 2, 5}},
        SelectionCase{"EverythingTogether",
                      [](TContactSelection &s) {
                        // Combines lists, a surname start, a required address, an activity and the
                        // salesperson in one statement, so that their values have to be bound to
                        // the right places together. Only Smith meets them all.
                        s.StatusCodes = list({"A", "C", "P"});
                        s.LabelCodes = list({"BUY"});
                        s.SurnameStart = QStringLiteral("S");
                        s.EmailMode = 1;
                        s.ActivityCriteria.Use = QStringLiteral("Y");
                        s.ActivityCriteria.TypeID = QStringLiteral("O");
                      },
                      {1}, "KH"}),
    caseName);

// Company, occupation and the other fields are typed by hand; the value chosen from their
// distinct values finds every contact whose text is that, blanks around it or not.
TEST_F(ContactSelectionTest, TypedValuesWithBlanksAroundThemAreFoundByTheirText) {
  // All three columns of contact 6 are changed at once, so each case below should find 6 beside
  // the contact that already holds the same text without blanks.
  db::Query::execSql(QStringLiteral("KIVO"),
                     QStringLiteral("update contact set Company = :c, Occupation = :o, Other3 = :r where Code = 6"),
                     {{QStringLiteral("c"), QStringLiteral(" O'Brien")},
                      {QStringLiteral("o"), QStringLiteral("Pilot ")},
                      {QStringLiteral("r"), QStringLiteral(" Red ")}});
  // The second case gives the value with its leading blank and still expects contact 1, so blanks
  // are disregarded on the chosen value as well as on the stored one.
  const struct {
    const char *name;
    std::function<void(TContactSelection &)> build;
    QList<int> expected;
  } cases[] = {
      {"Company", [](TContactSelection &s) { s.CompanyValues = list({"O'Brien"}); }, {1, 6}},
      {"CompanyAsListed", [](TContactSelection &s) { s.CompanyValues = list({" O'Brien"}); }, {1, 6}},
      {"Occupation", [](TContactSelection &s) { s.OccupationValues = list({"Pilot"}); }, {2, 6}},
      {"OtherThree", [](TContactSelection &s) { s.OtherValues[2] = list({"Red"}); }, {1, 6}},
  };
  // These cases share one test, so the name goes into the failure message to tell them apart.
  for (const auto &c : cases) {
    TContactSelection sel;
    c.build(sel);
    const TContactListStatement st = BuildContactListStatement(sel, QStringLiteral("O"), true);
    EXPECT_EQ(selected(st), c.expected) << c.name << ": " << st.Describe().toStdString();
  }
}

TEST_F(ContactSelectionTest, NoValueReachesTheStatementText) {
  // The quote makes the marker a value that would break the statement if it were pasted into the
  // text.
  const QString marker = QStringLiteral("Zq9'x");
  TContactSelection s;
  s.SurnameStart = marker;
  // Going through pointers fills the lists of the selection itself, not copies of them.
  for (QStringList *l : {&s.LabelCodes, &s.LookingForCodes, &s.StatusCodes, &s.CategoryCodes, &s.StyleCodes,
                         &s.LocationCodes, &s.CompanyValues, &s.OccupationValues})
    *l = QStringList{marker};
  for (QStringList &l : s.OtherValues)
    l = QStringList{marker};
  s.PriceRange = {1, 987654, 987655, 1};
  s.EmailMode = 1;
  s.ExcludeOptedOut = true;
  // The number and the two dates are well formed because a listing or date that does not convert
  // makes the build throw before there is any text to inspect.
  s.ActivityCriteria = {QStringLiteral("Y"),          QStringLiteral("876543"),     marker, marker,
                        QStringLiteral("01/02/2024"), QStringLiteral("03/04/2025"), marker};
  // Built for a salesperson rather than the office, so that the salesperson value is covered as
  // well.
  const TContactListStatement st = BuildContactListStatement(s, marker, false);
  const QString sql = st.Sql();
  // Only Zq9 is searched for, without the quote, so the marker would be noticed even if its quote
  // had been doubled or escaped. The bare years catch a date in whichever order its parts are
  // written.
  for (const char *value : {"Zq9", "987654", "876543", "2024", "2025"})
    EXPECT_FALSE(sql.contains(QLatin1String(value))) << value << " in " << sql.toStdString();
  // The marker has to be among the bound values unchanged, quote included.
  EXPECT_TRUE(st.Where.values().contains(QVariant(marker)));
  // Running the statement shows that it is still valid SQL with this many values bound; no contact
  // carries the marker.
  EXPECT_EQ(selected(st), QList<int>{});
  EXPECT_TRUE(st.Describe().contains(marker)) << "the debug viewer shows the values apart";
}

TEST_F(ContactSelectionTest, BadActivityDateOrListingIsAClearError) {
  TContactSelection s;
  s.ActivityCriteria.Use = QStringLiteral("Y");
  // February has no 31st, so the text looks like a date but does not convert. The error comes
  // while the statement is built, before a query is run.
  s.ActivityCriteria.DateFrom = QStringLiteral("31/02/2024");
  EXPECT_THROW(BuildContactListStatement(s, QString(), true), EConvertError);
  // The bad date is removed first, so that the second exception can only come from the listing.
  s.ActivityCriteria.DateFrom.clear();
  // The text starts with a valid number; the whole of it has to convert, not just the leading 31.
  s.ActivityCriteria.Listing = QStringLiteral("31 or 1=1");
  EXPECT_THROW(BuildContactListStatement(s, QString(), true), EConvertError);
}

TEST_F(ContactSelectionTest, StatementsCompareByTextAndValues) {
  TContactSelection a;
  a.StatusCodes = list({"A"});
  // A separate copy, so equality has to come from the contents of the two statements and not from
  // one shared selection.
  TContactSelection b = a;
  EXPECT_EQ(BuildContactListStatement(a, QStringLiteral("KH"), false),
            BuildContactListStatement(b, QStringLiteral("KH"), false));
  b.StatusCodes = list({"C"});
  EXPECT_FALSE(BuildContactListStatement(a, QStringLiteral("KH"), false) ==
               BuildContactListStatement(b, QStringLiteral("KH"), false))
      << "same text, other value";
  // The salesperson is part of the comparison: the selection is the same and only KH and JB
  // differ.
  EXPECT_FALSE(BuildContactListStatement(a, QStringLiteral("KH"), false) ==
               BuildContactListStatement(a, QStringLiteral("JB"), false));
  // The office flag alone also makes a difference, since the office statement carries no
  // salesperson restriction.
  EXPECT_FALSE(BuildContactListStatement(a, QStringLiteral("KH"), false) ==
               BuildContactListStatement(a, QStringLiteral("KH"), true));
}

// Works on the selection object alone and needs no database. Each entry is reset before the next
// is set, so that a true answer comes from the entry just set.
TEST(ContactSelectionState, OtherSelectionsFollowTheirFourEntries) {
  TContactSelection s;
  EXPECT_FALSE(s.OtherSelectionsSet());
  s.StyleCodes = QStringList{QStringLiteral("Villa")};
  EXPECT_TRUE(s.OtherSelectionsSet());
  s.StyleCodes.clear();
  // The flag alone marks the range as set; its bounds are left as they were.
  s.ProductionRange.Active = 1;
  EXPECT_TRUE(s.AreasSelected());
  s.ProductionRange.Active = 0;
  s.EmailMode = 2;
  EXPECT_TRUE(s.FaxEmailSelected());
  s.EmailMode = 0;
  // The earlier entries have been cleared by now; one left over could turn the answer true and
  // hide whether location counts.
  s.LocationCodes = QStringList{QStringLiteral("Beach")};
  EXPECT_FALSE(s.OtherSelectionsSet()) << "location has a button of its own";
}

}  // namespace contactselection_test
