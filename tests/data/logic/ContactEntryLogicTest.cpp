// The contact entry screen's decisions: next contact, quick follow-ups, last contact, the
// activity filter and caption, input warnings, the invoice balance and which invoices are still
// owed, group buttons and hiding.
#include "RowPrinting.h"
#include "data/contacts/ContactEntryLogic.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {
namespace contact_entry_logic_test {

using ::PrintTo;  // case rows print as their names

// The tests pass this fixed day in as today, so their results don't depend on the clock.
const QDate kToday(2024, 3, 15);

// ---- Next contact

TEST(ContactNextContactTest, EarliestOpenActivityFromTodayWhateverTheOrder) {
  // The furthest comes last, as an index on other fields can give it.
  const QList<TActivityDue> acts{{QDate(2024, 3, 20), QStringLiteral("N")},
                                 {QDate(2024, 3, 16), QString()},
                                 {QDate(2024, 5, 1), QStringLiteral("N")}};
  // The 16th wins although its completed mark is empty and it stands in the middle; taking the
  // last row seen would give 1 May.
  EXPECT_EQ(NextContactText(acts, kToday), QStringLiteral("16/03/2024"));
}

// The done marks covered are "t", "y", "Y" and "True". Those rows are all dated before the open
// one on the 25th, so missing a single mark would bring back an earlier date and fail the test.
TEST(ContactNextContactTest, DoneActivitiesInAnyCaseAreIgnored) {
  const QList<TActivityDue> acts{{QDate(2024, 3, 16), QStringLiteral("t")},
                                 {QDate(2024, 3, 17), QStringLiteral("y")},
                                 {QDate(2024, 3, 18), QStringLiteral("Y")},
                                 {QDate(2024, 3, 19), QStringLiteral("True")},
                                 {QDate(2024, 3, 25), QStringLiteral("N")}};
  EXPECT_EQ(NextContactDate(acts, kToday), QDate(2024, 3, 25));
}

TEST(ContactNextContactTest, BlankCompletedCountsAsScheduledAndTodayCounts) {
  // The open activity of the 14th is already past and must be passed over, while the one dated
  // today is still in range: the lower limit is inclusive.
  const QList<TActivityDue> acts{{QDate(2024, 3, 14), QStringLiteral("N")}, {kToday, QString()}};
  EXPECT_EQ(NextContactDate(acts, kToday), kToday);
}

// Each row drops out for a different reason: one is before today, one is done, one has an invalid
// date. The text form then gives "None", the same as for an empty list.
TEST(ContactNextContactTest, NoneWhenOnlyPastOrDoneOrUndated) {
  const QList<TActivityDue> acts{
      {QDate(2024, 3, 14), QStringLiteral("N")}, {QDate(2024, 4, 1), QStringLiteral("Y")}, {QDate(), QString()}};
  EXPECT_EQ(NextContactText(acts, kToday), QStringLiteral("None"));
  EXPECT_EQ(NextContactText({}, kToday), QStringLiteral("None"));
}

// ---- Quick follow-ups

struct FollowUpCase {
  const char *name;
  QDate today;
  int count;
  // True counts in months, false in days.
  bool months;
  QDate expected;
};

class ContactQuickFollowUpTest : public ::testing::TestWithParam<FollowUpCase> {};

TEST_P(ContactQuickFollowUpTest, GivesTheDate) {
  const FollowUpCase &c = GetParam();
  EXPECT_EQ(QuickFollowUpDate(c.today, c.count, c.months), c.expected);
}

// A month step keeps the day number where it can and otherwise falls back to the month's last day:
// 31 August plus 6 months would be 31 February and becomes 29 February 2024. Day steps are plain
// calendar days, so 20 February 2023 plus 21 uses 8 days to reach the 28th and 13 more to reach 13
// March.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ContactQuickFollowUpTest,
    ::testing::Values(FollowUpCase{"OneMonthFrom31JanuaryLeapYear", QDate(2024, 1, 31), 1, true, QDate(2024, 2, 29)},
                      FollowUpCase{"OneMonthFrom31JanuaryCommonYear", QDate(2023, 1, 31), 1, true, QDate(2023, 2, 28)},
                      FollowUpCase{"ThreeMonthsFrom31JanuaryIsThe30thOfApril", QDate(2023, 1, 31), 3, true,
                                   QDate(2023, 4, 30)},
                      FollowUpCase{"SixMonthsOverTheYearsEnd", QDate(2023, 8, 31), 6, true, QDate(2024, 2, 29)},
                      FollowUpCase{"TwentyOneDaysOverTheMonthsEnd", QDate(2023, 2, 20), 21, false, QDate(2023, 3, 13)},
                      FollowUpCase{"OneDay", QDate(2023, 12, 31), 1, false, QDate(2024, 1, 1)}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Last contact

TEST(ContactLastContactTest, OnlyMovesForwardAndOnlyForCompleted) {
  // An empty result means that the stored date stays as it is. An activity on the same day as the
  // last contact also gives none, so the comparison is strictly later. A later date counts only
  // with a completed mark: the 12th replaces the 10th for "Y", but not for "N" or an empty mark.
  const QDate last(2024, 3, 10);
  EXPECT_EQ(LastContactAfterActivity(last, QDate(2024, 3, 1), QStringLiteral("Y")), std::nullopt);
  EXPECT_EQ(LastContactAfterActivity(last, last, QStringLiteral("Y")), std::nullopt);
  EXPECT_EQ(LastContactAfterActivity(last, QDate(2024, 3, 12), QStringLiteral("Y")), QDate(2024, 3, 12));
  EXPECT_EQ(LastContactAfterActivity(last, QDate(2024, 3, 12), QStringLiteral("N")), std::nullopt);
  EXPECT_EQ(LastContactAfterActivity(last, QDate(2024, 3, 12), QString()), std::nullopt);
  // An empty LastContact counts as the earliest.
  EXPECT_EQ(LastContactAfterActivity(QDate(), QDate(2020, 1, 1), QStringLiteral("Y")), QDate(2020, 1, 1));
}

// ---- Activity filter and caption

struct FilterCase {
  const char *name;
  // Tab positions: completedTab 0 sets no condition, 1 keeps what isn't completed and 2 what is;
  // typeTab 0 sets no condition and 1 to 8 each stand for one type letter.
  int completedTab;
  int typeTab;
  const char *filter;
  const char *caption;
};

class ContactActivityFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ContactActivityFilterTest, FilterAndCaption) {
  const FilterCase &c = GetParam();
  EXPECT_EQ(ActivityFilterText(c.completedTab, c.typeTab), QString::fromLatin1(c.filter));
  EXPECT_EQ(ActivityFilterCaption(c.completedTab, c.typeTab), QString::fromLatin1(c.caption));
}

// The filter joins the conditions of the two tabs with " and ", and a tab at 0 adds none, so 1 and
// 6 give two conditions and 2 and 0 just one. The caption is empty when both tabs are at 0. With a
// type chosen under the first tab it begins "All  - " with two blanks before the dash, and since
// the texts are compared exactly, that spacing is part of what is checked.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ContactActivityFilterTest,
    ::testing::Values(FilterCase{"AllAll", 0, 0, "", ""},
                      FilterCase{"ScheduledNotes", 1, 6, "Completed <> 'Y' and TypeID = 'N'", "Scheduled - Notes"},
                      FilterCase{"CompletedAll", 2, 0, "Completed = 'Y'", "Completed - All"},
                      FilterCase{"AllVisits", 0, 1, "TypeID = 'V'", "All  - Visits"},
                      FilterCase{"AllOpens", 0, 2, "TypeID = 'O'", "All  - Opens"},
                      FilterCase{"AllAdverts", 0, 3, "TypeID = 'A'", "All  - Adverts"},
                      FilterCase{"AllLetters", 0, 4, "TypeID = 'L'", "All  - Letters"},
                      FilterCase{"AllMeetings", 0, 5, "TypeID = 'M'", "All  - Meetings"},
                      FilterCase{"ScheduledTasks", 1, 7, "Completed <> 'Y' and TypeID = 'T'", "Scheduled - Tasks"},
                      FilterCase{"CompletedAlterations", 2, 8, "Completed = 'Y' and TypeID = 'F'",
                                 "Completed - Alterations"}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Input warnings

struct PhoneCase {
  const char *name;
  const char *type;
  const char *number;
  bool warn;
};

class ContactPhoneWarningTest : public ::testing::TestWithParam<PhoneCase> {};

// The type decides whether the number is looked at: the landline number that warns under "M"
// passes under "H", and "abc" passes with no type at all.
TEST_P(ContactPhoneWarningTest, OnlyBadMobileNumbersAreWarned) {
  const PhoneCase &c = GetParam();
  EXPECT_EQ(PhoneNeedsWarning(QString::fromLatin1(c.type), QString::fromLatin1(c.number)), c.warn);
}

// Blanks inside a mobile number are allowed, and both the 021 and the +64 21 forms are accepted.
// An empty number still warns when the type is "M".
INSTANTIATE_TEST_SUITE_P(Numbers, ContactPhoneWarningTest,
                         ::testing::Values(PhoneCase{"MobileGood", "M", "021 123 456", false},
                                           PhoneCase{"MobileLandline", "M", "09 123 4567", true},
                                           PhoneCase{"MobileInternational", "M", "+64 21 123 456", false},
                                           PhoneCase{"MobileEmpty", "M", "", true},
                                           PhoneCase{"HomeLandline", "H", "09 123 4567", false},
                                           PhoneCase{"NoType", "", "abc", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// An empty address passes because having none is allowed. The three refused ones lack a dot in the
// domain, contain a blank, and lack the "@".
TEST(ContactEmailWarningTest, EmptyIsFineBadIsWarned) {
  EXPECT_FALSE(EmailNeedsWarning(QString()));
  EXPECT_FALSE(EmailNeedsWarning(QStringLiteral("ann@example.co.nz")));
  EXPECT_TRUE(EmailNeedsWarning(QStringLiteral("ann@example")));
  EXPECT_TRUE(EmailNeedsWarning(QStringLiteral("ann smith@example.com")));
  EXPECT_TRUE(EmailNeedsWarning(QStringLiteral("annexample.com")));
}

// ---- Post-code finder

TEST(ContactPostCodeFinderTest, HostFromTheSettingWithTheFindersPath) {
  // With no setting the finder falls back to its built-in host.
  EXPECT_EQ(PostCodeFinderUrl(QString()).toString(),
            QStringLiteral("https://www.nzpost.co.nz/Cultures/en-NZ/OnlineTools/PostCodeFinder/"));
  // A bare host name is given https.
  EXPECT_EQ(PostCodeFinderUrl(QStringLiteral("post.example.org")).toString(),
            QStringLiteral("https://post.example.org/Cultures/en-NZ/OnlineTools/PostCodeFinder/"));
  // From a full address the scheme and host are kept, here plain http, while its own path and
  // query are replaced by the finder's path.
  EXPECT_EQ(PostCodeFinderUrl(QStringLiteral("http://post.example.org/old?x=1")).toString(),
            QStringLiteral("http://post.example.org/Cultures/en-NZ/OnlineTools/PostCodeFinder/"));
  // Schemes other than http and https, as in these two settings, must end as an invalid QUrl
  // rather than fall back to the built-in host.
  EXPECT_FALSE(PostCodeFinderUrl(QStringLiteral("file:///etc/passwd")).isValid());
  EXPECT_FALSE(PostCodeFinderUrl(QStringLiteral("javascript:alert(1)")).isValid());
}

// ---- Invoices

TEST(ContactInvoiceBalanceTest, ReceiptsCountNegative) {
  // An "R" row is subtracted, so 100 and 40 leave 60.00, while a "C" row is added like an "I" row:
  // 1234.5 and 1000 make 2,234.50. The text has two decimals, a comma between thousands and a
  // leading minus when receipts outweigh the rest; no rows at all give 0.00.
  EXPECT_EQ(FormatInvoiceBalance(InvoiceBalance({{QStringLiteral("I"), 100}, {QStringLiteral("R"), 40}})),
            QStringLiteral("60.00"));
  EXPECT_EQ(FormatInvoiceBalance(InvoiceBalance({{QStringLiteral("I"), 1234.5}, {QStringLiteral("C"), 1000}})),
            QStringLiteral("2,234.50"));
  EXPECT_EQ(FormatInvoiceBalance(InvoiceBalance({{QStringLiteral("R"), 40}})), QStringLiteral("-40.00"));
  EXPECT_EQ(FormatInvoiceBalance(InvoiceBalance({})), QStringLiteral("0.00"));
}

struct UnpaidCase {
  const char *name;
  const char *type;
  // Optional, so that a row can tell a null column from a stored zero.
  std::optional<double> amount, gst, paid;
  bool unpaid;
};

class ContactInvoiceUnpaidTest : public ::testing::TestWithParam<UnpaidCase> {};

// The total is amount plus gst, compared with paid at cent precision. It is the difference that
// counts, not just a shortfall: 120 paid against a total of 115 is expected to be unpaid as well.
TEST_P(ContactInvoiceUnpaidTest, OnlyInvoicesShortOfTheirTotalToTheCent) {
  const UnpaidCase &c = GetParam();
  EXPECT_EQ(InvoiceUnpaid({QString::fromLatin1(c.type), c.amount, c.gst, c.paid}), c.unpaid);
}

// Converts to an empty optional in whichever of the three money columns it is used.
constexpr std::nullopt_t kNull = std::nullopt;

// As doubles, 0.1 + 0.2 is slightly more than 0.3, so an exact comparison would call that row
// unpaid; at cent precision both sides are 0.30. Nulls count as zero on either side: a null amount
// with gst 15 and 15 paid is settled, and so is a row with all three null. Types "R" and "C" come
// out as not unpaid even with nothing paid.
INSTANTIATE_TEST_SUITE_P(Rows, ContactInvoiceUnpaidTest,
                         ::testing::Values(UnpaidCase{"PaidInFull", "I", 100, 15, 115, false},
                                           UnpaidCase{"NothingPaid", "I", 100, 15, kNull, true},
                                           UnpaidCase{"PartPaid", "I", 100, 15, 100, true},
                                           UnpaidCase{"OneCentShort", "I", 100, 15, 114.99, true},
                                           UnpaidCase{"OverPaid", "I", 100, 15, 120, true},
                                           UnpaidCase{"BinaryFractionsStillPaid", "I", 0.1, 0.2, 0.3, false},
                                           UnpaidCase{"NullGstCountsAsNothing", "I", 100, kNull, 100, false},
                                           UnpaidCase{"NullAmountCountsAsNothing", "I", kNull, 15, 15, false},
                                           UnpaidCase{"ZeroInvoiceNothingPaid", "I", kNull, kNull, kNull, false},
                                           UnpaidCase{"ReceiptNeverUnpaid", "R", 40, kNull, kNull, false},
                                           UnpaidCase{"CreditNoteNeverUnpaid", "C", 50, 7.5, kNull, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Group buttons

TEST(ContactGroupButtonsTest, SingleRowGroupSelectsItsCodeSeveralRowsTheGroup) {
  // A row's first value is its group number, its second the code. Group 1 has one row, so its
  // button carries the code "B" itself; group 2 has three, so its button carries "Group:2" and
  // takes its other values from the first of them, "Vendor A".
  const QList<TGroupCodeRow> rows{{1, QStringLiteral("B"), QStringLiteral("Buyer"), QStringLiteral("buyer")},
                                  {2, QStringLiteral("V1"), QStringLiteral("Vendor A"), QString()},
                                  {2, QStringLiteral("V2"), QStringLiteral("Vendor B"), QString()},
                                  {2, QStringLiteral("V3"), QStringLiteral("Vendor C"), QString()}};
  const QList<TGroupButton> b = GroupButtons(rows);
  // The size is asserted before indexing, since b[0] and b[1] on a shorter list would be out of
  // range.
  ASSERT_EQ(b.size(), 2);
  EXPECT_EQ(b[0], (TGroupButton{QStringLiteral("Buyer"), QStringLiteral("B"), QStringLiteral("buyer")}));
  EXPECT_EQ(b[1], (TGroupButton{QStringLiteral("Vendor A"), QStringLiteral("Group:2"), QString()}));
}

TEST(ContactGroupButtonsTest, ElevenGroupsGiveNineButtonsTheNinthStillWhole) {
  QList<TGroupCodeRow> rows;
  for (int g = 1; g <= 11; ++g)
    rows.append({g, QStringLiteral("S%1").arg(g), QStringLiteral("Group %1").arg(g), QString()});
  // Index 9 lies between the rows of groups 9 and 10, so the second row of group 9 directly
  // follows its first. Stopping as soon as the ninth button exists would miss this row and leave
  // the code as "S9" instead of "Group:9".
  rows.insert(9, {9, QStringLiteral("S9b"), QStringLiteral("Group 9 b"), QString()});
  const QList<TGroupButton> b = GroupButtons(rows);
  // Groups 10 and 11 get no button.
  ASSERT_EQ(b.size(), kGroupButtonCount);
  EXPECT_EQ(b[0].code, QStringLiteral("S1"));
  EXPECT_EQ(b[7].code, QStringLiteral("S8"));
  EXPECT_EQ(b[8].code, QStringLiteral("Group:9"));
  // The hint comes from the third value of the group's first row, not from that of the added
  // "Group 9 b".
  EXPECT_EQ(b[8].hint, QStringLiteral("Group 9"));
}

// Zero can't double as a marker for "no group yet": these two rows have to be gathered into one
// button like those of other groups.
TEST(ContactGroupButtonsTest, GroupZeroIsAGroupToo) {
  const QList<TGroupButton> b = GroupButtons({{0, QStringLiteral("A"), QStringLiteral("a"), QString()},
                                              {0, QStringLiteral("B"), QStringLiteral("b"), QString()}});
  ASSERT_EQ(b.size(), 1);
  EXPECT_EQ(b[0].code, QStringLiteral("Group:0"));
}

// ---- Hiding

using db::DatasetState;
using Step = ContactHideStep;

struct HideCase {
  const char *name;
  DatasetState state;
  const char *surname, *titInit, *greeting, *typeDesc;
  bool hasRows, entered;
  // Holds ask, step and onYes in that order. With a question, step is what follows a No and onYes
  // what follows a Yes; without one, step is simply carried out.
  TContactHidePlan plan;
};

class ContactHideTest : public ::testing::TestWithParam<HideCase> {};

TEST_P(ContactHideTest, Plan) {
  const HideCase &c = GetParam();
  TContactHideState s;
  s.state = c.state;
  s.surname = QString::fromLatin1(c.surname);
  s.titInit = QString::fromLatin1(c.titInit);
  s.greeting = QString::fromLatin1(c.greeting);
  s.typeDesc = QString::fromLatin1(c.typeDesc);
  s.hasRows = c.hasRows;
  s.entered = c.entered;
  const TContactHidePlan p = PlanContactHide(s);
  EXPECT_EQ(p.ask, c.plan.ask);
  EXPECT_EQ(p.step, c.plan.step);
  // Compared for plans without a question too; their rows leave onYes out, so the planner has to
  // leave it at its default there.
  EXPECT_EQ(p.onYes, c.plan.onYes);
}

// A text of blanks counts as empty, as the surname " " shows. A group description alone is enough
// to save an edited contact but still raises the question for a new one. What a Yes does depends
// on the state: a new row is cancelled, a stored one deleted, and one being edited has its changes
// cancelled before the deletion. For a stored contact a No changes nothing. Without rows there is
// nothing to delete, so the empty table asks nothing, yet a new contact with a surname is still
// posted when hasRows is false.
INSTANTIATE_TEST_SUITE_P(
    States, ContactHideTest,
    ::testing::Values(
        HideCase{
            "NewNothingEnteredIsDropped", DatasetState::Insert, "", "", "", "", true, false, {false, Step::Cancel}},
        HideCase{
            "NewWithOnlyAGreetingIsSaved", DatasetState::Insert, "", "", "Ann", "", true, true, {false, Step::Post}},
        HideCase{"NewWithASurnameIsSaved", DatasetState::Insert, "Smith", "", "", "", false, true, {false, Step::Post}},
        HideCase{"NewWithDataButNoNameAsksNoSaves",
                 DatasetState::Insert,
                 " ",
                 "",
                 "",
                 "",
                 true,
                 true,
                 {true, Step::Post, Step::Cancel}},
        HideCase{"NewWithOnlyGroupsAsks",
                 DatasetState::Insert,
                 "",
                 "",
                 "",
                 "Buyer",
                 true,
                 true,
                 {true, Step::Post, Step::Cancel}},
        HideCase{"EditedIsSaved", DatasetState::Edit, "Smith", "", "", "", true, false, {false, Step::Post}},
        HideCase{
            "EditedWithOnlyGroupsIsSaved", DatasetState::Edit, "", "", "", "Vendor", true, false, {false, Step::Post}},
        HideCase{"EditedBlankAsksNoSaves",
                 DatasetState::Edit,
                 "",
                 "",
                 "",
                 "",
                 true,
                 false,
                 {true, Step::Post, Step::CancelAndDelete}},
        HideCase{"StoredBlankAsksNoKeeps",
                 DatasetState::Browse,
                 "",
                 " ",
                 "",
                 "",
                 true,
                 false,
                 {true, Step::Nothing, Step::Delete}},
        HideCase{
            "StoredWithGreetingNothing", DatasetState::Browse, "", "", "Ann", "", true, false, {false, Step::Nothing}},
        HideCase{"EmptyTableNothing", DatasetState::Browse, "", "", "", "", false, false, {false, Step::Nothing}}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace contact_entry_logic_test
}  // namespace
