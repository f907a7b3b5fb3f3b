// The selection dialogs' rules without a display: chooser lines and the codes they give back,
// bedroom entries both ways, the price arithmetic and the activity date presets.
#include "DataFixture.h"

#include "data/contacts/SelectionRules.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace SelectionRulesTest {

// Works for each case struct with a name member. gtest needs these names to be unique within a
// suite and made of letters and digits, so a new case must not use blanks or hyphens in its name.
template <class P>
std::string caseName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

// ---- Code chooser lines

TEST(SelectionRulesLines, CodeFirstListsSkipRowsWithoutCodeAndKeyByCode) {
  // For BSTATUS the line is code, four blanks, description. Rows whose code is empty or only
  // blanks are left out, so four rows give two lines.
  const QList<CodeChoiceLine> lines =
      codeChooserLines("BSTATUS", {{"", "Statuses"}, {"A", "Active"}, {"  ", "Blank"}, {"C", "Closed"}});
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].key, "A");
  EXPECT_EQ(lines[0].line, "A    Active");
  EXPECT_EQ(lines[1].line, "C    Closed");
}

// For LOOKFOR the description comes first and a row without a code is kept, keyed by its
// description. Its line still ends in the four separating blanks.
TEST(SelectionRulesLines, OtherListsPutTheCodeLastAndKeyRowsWithoutCodeByDescription) {
  const QList<CodeChoiceLine> lines = codeChooserLines("LOOKFOR", {{"", "Homes"}, {"FH", "Family Home"}});
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].key, "Homes");
  EXPECT_EQ(lines[0].line, "Homes    ");
  EXPECT_EQ(lines[1].key, "FH");
  EXPECT_EQ(lines[1].line, "Family Home    FH");
}

// The key is the description here, not the code. Keys are compared without regard to case but as a
// whole, so "Vill" does not choose "Villa".
TEST(SelectionRulesLines, StyleAndLocationAreKeyedByDescription) {
  EXPECT_EQ(codeChooserLines("STYLE", {{"V", "Villa"}}).first().key, "Villa");
  EXPECT_EQ(codeChooserLines("LOCATION", {{"CBD", "City"}}).first().key, "City");
  EXPECT_TRUE(isKeyChosen("Villa", {"VILLA"}));
  EXPECT_FALSE(isKeyChosen("Villa", {"Vill"}));
}

// For STYLE the stored answer is the whole chosen line, as the codeFromChosenLine cases below
// show. Reopening the dialog therefore has to recognise that line as well as the bare description,
// while the code "V" alone chooses nothing.
TEST(SelectionRulesLines, WholeLineAnswersReopenChosen) {
  const CodeChoiceLine villa = codeChooserLines("STYLE", {{"V", "Villa"}}).first();
  EXPECT_TRUE(isLineChosen("STYLE", villa, {"villa    v"}));
  EXPECT_TRUE(isLineChosen("STYLE", villa, {"Villa"}));
  EXPECT_FALSE(isLineChosen("STYLE", villa, {"V"}));
  // Elsewhere only the code chooses: a line is never a code.
  const CodeChoiceLine home = codeChooserLines("LOOKFOR", {{"FH", "Family Home"}}).first();
  EXPECT_FALSE(isLineChosen("LOOKFOR", home, {"Family Home    FH"}));
  EXPECT_TRUE(isLineChosen("LOOKFOR", home, {"fh"}));
}

// A list without a caption of its own gives an empty string.
TEST(SelectionRulesLines, CaptionsByList) {
  EXPECT_EQ(codeChooserCaption("LOOKFOR"), "Select Buyer Requires");
  EXPECT_EQ(codeChooserCaption("CONTTYPE"), "Select A Buyer Type");
  EXPECT_EQ(codeChooserCaption("LISTTYPE"), "Select Listing Types");
  EXPECT_EQ(codeChooserCaption("PHONE"), QString());
}

struct LineCase {
  const char *name;
  const char *typeId;
  const char *line;
  const char *code;
};
// gtest finds this by argument-dependent lookup and prints the case's name instead of the struct's
// raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class CodeFromLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CodeFromLine, GivesTheStoredCode) {
  EXPECT_EQ(codeFromChosenLine(GetParam().typeId, GetParam().line), QString(GetParam().code));
}

// Lists with the code last take the final four characters and trim them: "Family Home    FH" gives
// "  FH", then "FH". A five-letter code loses its first letter, so "SECTN" gives "ECTN". Lists
// with the code first take the leading four, so "A    Active" gives "A". STYLE and LOCATION keep
// the whole line, trimmed at both ends.
INSTANTIATE_TEST_SUITE_P(Lines, CodeFromLine,
                         ::testing::Values(LineCase{"LookForLastFour", "LOOKFOR", "Family Home    FH", "FH"},
                                           LineCase{"LongCodeCutToLastFour", "LOOKFOR", "Section    SECTN", "ECTN"},
                                           LineCase{"CategoryLastFour", "CATEGORY", "Residential    RES", "RES"},
                                           LineCase{"StatusFirstFour", "BSTATUS", "A    Active", "A"},
                                           LineCase{"ContactTypeFirstFour", "CONTTYPE", "VEND    Vendor", "VEND"},
                                           LineCase{"ListingStatusFirstFour", "LSTAT", "CURR    Current", "CURR"},
                                           LineCase{"StyleWholeLine", "STYLE", "Villa    V", "Villa    V"},
                                           LineCase{"LocationWholeLineTrimmed", "LOCATION", "  City    CBD ",
                                                    "City    CBD"}),
                         caseName<LineCase>);

// ---- Bedrooms

struct BedsCase {
  const char *name;
  // The braces fill Active, From, To and Mode in that order, so {1, 2, 3, 2} is an active range
  // from 2 to 3 with mode 2.
  TNumRange range;
  int entry;
};
void PrintTo(const BedsCase &c, std::ostream *os) { *os << c.name; }

class BedroomsShown : public ::testing::TestWithParam<BedsCase> {};

TEST_P(BedroomsShown, RangeShowsItsEntry) { EXPECT_EQ(bedroomsEntry(GetParam().range), GetParam().entry); }

// Active is looked at first: {0, 2, 3, 1} shows entry 0 although 2 to 3 would be entry 4. The mode
// has no say, as TwoOrThree shows. From 4, both 5 and 9 as the upper end give entry 6. A range
// that fits no entry shows as 7, the custom one.
INSTANTIATE_TEST_SUITE_P(
    Ranges, BedroomsShown,
    ::testing::Values(BedsCase{"Inactive", {0, 2, 3, 1}, 0}, BedsCase{"One", {1, 1, 1, 1}, 1},
                      BedsCase{"Two", {1, 2, 2, 1}, 2}, BedsCase{"OneOrTwo", {1, 1, 2, 1}, 3},
                      BedsCase{"TwoOrThree", {1, 2, 3, 2}, 4}, BedsCase{"ThreeOrFour", {1, 3, 4, 1}, 5},
                      BedsCase{"FourToFive", {1, 4, 5, 1}, 6}, BedsCase{"FourToNine", {1, 4, 9, 1}, 6},
                      BedsCase{"OneToThreeIsCustom", {1, 1, 3, 1}, 7}, BedsCase{"FiveToSixIsCustom", {1, 5, 6, 1}, 7}),
    caseName<BedsCase>);

struct BedsApply {
  const char *name;
  int entry;
  bool undefined;
  TNumRange expected;
};
void PrintTo(const BedsApply &c, std::ostream *os) { *os << c.name; }

class BedroomsChosen : public ::testing::TestWithParam<BedsApply> {};

TEST_P(BedroomsChosen, EntryGivesItsRange) {
  // Starting from an active 7 to 8 makes leftovers visible if an entry fails to set a field. The
  // last two arguments, 5 and 6, are the custom boxes and count only for entry 7.
  TNumRange range{1, 7, 8, 1};
  applyBedroomsEntry(range, GetParam().entry, GetParam().undefined, 5, 6);
  const TNumRange &e = GetParam().expected;
  EXPECT_EQ(range.Active, e.Active);
  EXPECT_EQ(range.Mode, e.Mode);
  // From and To are compared only for an active range; in an inactive one these tests leave them
  // open.
  if (e.Active) {
    EXPECT_EQ(range.From, e.From);
    EXPECT_EQ(range.To, e.To);
  }
}

// The mode is 2 when undefined values are to be included and 1 otherwise, even for the inactive
// entry 0. Entry 6 writes 9 as its upper end.
INSTANTIATE_TEST_SUITE_P(Entries, BedroomsChosen,
                         ::testing::Values(BedsApply{"AnyIsInactive", 0, false, {0, 0, 0, 1}},
                                           BedsApply{"AnyKeepsUndefinedMode", 0, true, {0, 0, 0, 2}},
                                           BedsApply{"One", 1, false, {1, 1, 1, 1}},
                                           BedsApply{"Two", 2, false, {1, 2, 2, 1}},
                                           BedsApply{"OneOrTwo", 3, false, {1, 1, 2, 1}},
                                           BedsApply{"TwoOrThree", 4, false, {1, 2, 3, 1}},
                                           BedsApply{"ThreeOrFourWithUndefined", 5, true, {1, 3, 4, 2}},
                                           BedsApply{"FourOrMoreUpToNine", 6, false, {1, 4, 9, 1}},
                                           BedsApply{"CustomTakesTheBoxes", 7, false, {1, 5, 6, 1}}),
                         caseName<BedsApply>);

// ---- Price

TEST(SelectionRulesPrice, SmallNumbersAreThousands) {
  EXPECT_EQ(priceInThousands(450, true), 450000);
  EXPECT_EQ(priceInThousands(9999, true), 9999000);
  EXPECT_EQ(priceInThousands(10000, true), 10000);
  EXPECT_EQ(priceInThousands(450, false), 450);
}

struct PercentCase {
  const char *name;
  qint64 from;
  int percent;
  qint64 to;
};
void PrintTo(const PercentCase &c, std::ostream *os) { *os << c.name; }

class PricePercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PricePercent, ToIsFromPlusItsShare) {
  EXPECT_EQ(priceToByPercent(GetParam().from, GetParam().percent), GetParam().to);
}

// The share is cut to whole units before it is added: 15% of 7 is 1.05, so 7 becomes 8. For
// 799999999 the 25% share is 199999999.75, cut to 199999999, which gives 999999998 and stays just
// under the cap.
INSTANTIATE_TEST_SUITE_P(
    Buttons, PricePercent,
    ::testing::Values(PercentCase{"TwentyOf450000", 450000, 20, 540000},
                      PercentCase{"FifteenDropsTheRemainder", 7, 15, 8}, PercentCase{"ZeroStaysZero", 0, 25, 0},
                      // 25 x 900000000 does not fit 32 bits: the share is still right, then capped.
                      PercentCase{"TwentyFiveNearTheTopIsCapped", 900000000, 25, kHighestPrice},
                      PercentCase{"FifteenOf800000000", 800000000, 15, 920000000},
                      PercentCase{"TwentyFiveOf2000000000", 2000000000, 25, kHighestPrice},
                      PercentCase{"JustBelowTheCap", 799999999, 25, 999999998}),
    caseName<PercentCase>);

struct WidenCase {
  const char *name;
  qint64 from, to, step, newFrom, newTo;
};
void PrintTo(const WidenCase &c, std::ostream *os) { *os << c.name; }

class PriceWiden : public ::testing::TestWithParam<WidenCase> {};

TEST_P(PriceWiden, StepsBothEndsWithinBounds) {
  qint64 from = GetParam().from, to = GetParam().to;
  // Both ends are changed in place. A positive step widens the range and a negative one narrows
  // it.
  widenPriceRange(from, to, GetParam().step);
  EXPECT_EQ(from, GetParam().newFrom);
  EXPECT_EQ(to, GetParam().newTo);
}

// Each end is limited on its own: from 1000 to 5000 with step 2000 the lower end stops at 0, yet
// the upper still moves to 7000. When narrowing, 100000 and 102000 would cross to 102000 and
// 100000; both end on 102000 instead, so the result is not a reversed range.
INSTANTIATE_TEST_SUITE_P(
    Steps, PriceWiden,
    ::testing::Values(WidenCase{"Increase", 100000, 200000, 2000, 98000, 202000},
                      WidenCase{"IncreaseStopsAtZero", 1000, 5000, 2000, 0, 7000},
                      WidenCase{"IncreaseStopsAtTheTop", 5000, 999999000, 2000, 3000, kHighestPrice},
                      WidenCase{"Decrease", 100000, 200000, -2000, 102000, 198000},
                      WidenCase{"DecreasePastMeetingMeetsAtTo", 100000, 102000, -2000, 102000, 102000}),
    caseName<WidenCase>);

// The full span from 0 to 999999999 limits nothing, so it switches the criterion off. An upper end
// just one lower is a real limit and keeps it active. With the last argument true the mode is 3
// here, where the bedroom entries give 2.
TEST(SelectionRulesPrice, WholeRangeIsInactive) {
  TNumRange range{1, 5, 6, 1};
  applyPriceBoxes(range, 0, 999999999, true);
  EXPECT_EQ(range.Active, 0);
  EXPECT_EQ(range.Mode, 3);
  applyPriceBoxes(range, 450000, 540000, false);
  EXPECT_EQ(range.Active, 1);
  EXPECT_EQ(range.From, 450000);
  EXPECT_EQ(range.To, 540000);
  EXPECT_EQ(range.Mode, 1);
  applyPriceBoxes(range, 0, 999999998, false);
  EXPECT_EQ(range.Active, 1);
}

// Blanks around the number and a minus sign are accepted. Anything else, including empty text,
// gives no value rather than 0, so a caller can tell an empty box from a typed zero.
TEST(SelectionRulesPrice, WholeNumbersOnly) {
  EXPECT_EQ(wholeNumber(" 450 "), 450);
  EXPECT_EQ(wholeNumber("-3"), -3);
  EXPECT_FALSE(wholeNumber("4.5").has_value());
  EXPECT_FALSE(wholeNumber("abc").has_value());
  EXPECT_FALSE(wholeNumber("").has_value());
  EXPECT_EQ(notAWholeNumberMessage("abc"), "'abc' is not a valid integer value");
}

// ---- Activity dates, today being Friday 15 March 2024 (a leap year)

const QDate kToday(2024, 3, 15);

struct DatesCase {
  const char *name;
  ActivityWithin within;
  const char *from;
  const char *to;
};
void PrintTo(const DatesCase &c, std::ostream *os) { *os << c.name; }

class ActivityDates : public ::testing::TestWithParam<DatesCase> {};

TEST_P(ActivityDates, PresetGivesItsDates) {
  // The two dates after kToday stand for the dialog's pickers. Only the DateRange preset uses
  // them.
  const auto [from, to] = activityDates(GetParam().within, kToday, QDate(2024, 1, 2), QDate(2024, 2, 3));
  EXPECT_EQ(from, QString(GetParam().from));
  EXPECT_EQ(to, QString(GetParam().to));
}

// The spans are counted in days: 365, 31, 8 and 3. LastYear thus starts on 16/03/2023 and not on
// the 15th, because 29 February lies in between, and LastMonth starts on 13/02/2024. The near end
// lies one day beyond today: tomorrow for the past presets, yesterday for the coming ones.
INSTANTIATE_TEST_SUITE_P(
    Presets, ActivityDates,
    ::testing::Values(DatesCase{"AnyTime", ActivityWithin::AnyTime, "", ""},
                      DatesCase{"LastYear", ActivityWithin::LastYear, "16/03/2023", "16/03/2024"},
                      DatesCase{"LastMonth", ActivityWithin::LastMonth, "13/02/2024", "16/03/2024"},
                      DatesCase{"LastWeek", ActivityWithin::LastWeek, "07/03/2024", "16/03/2024"},
                      DatesCase{"Last3Days", ActivityWithin::Last3Days, "12/03/2024", "16/03/2024"},
                      DatesCase{"Next3Days", ActivityWithin::Next3Days, "14/03/2024", "18/03/2024"},
                      DatesCase{"NextWeek", ActivityWithin::NextWeek, "14/03/2024", "23/03/2024"},
                      DatesCase{"NextMonth", ActivityWithin::NextMonth, "14/03/2024", "15/04/2024"},
                      DatesCase{"NextYear", ActivityWithin::NextYear, "14/03/2024", "15/03/2025"},
                      DatesCase{"DateRangeTakesThePickers", ActivityWithin::DateRange, "02/01/2024", "03/02/2024"}),
    caseName<DatesCase>);

// The pickers show the same far end as the preset but today itself as the near end, without the
// extra day. AnyTime has no dates, so both pickers show today.
TEST(SelectionRulesActivity, PickersFollowThePreset) {
  EXPECT_EQ(activityPickersFor(ActivityWithin::LastMonth, kToday), std::make_pair(QDate(2024, 2, 13), kToday));
  EXPECT_EQ(activityPickersFor(ActivityWithin::NextWeek, kToday), std::make_pair(kToday, QDate(2024, 3, 23)));
  EXPECT_EQ(activityPickersFor(ActivityWithin::AnyTime, kToday), std::make_pair(kToday, kToday));
}

TEST(SelectionRulesActivity, UseOnlyWhenACriterionIsSet) {
  TActivityCriteria c;
  // A leftover "N" must be cleared too: Use is worked out afresh from the criteria, not kept.
  c.Use = "N";
  setActivityUse(c);
  EXPECT_EQ(c.Use, "");
  c.DateTo = "16/03/2024";  // an end date alone comes only with a start date
  setActivityUse(c);
  EXPECT_EQ(c.Use, "");
  // Pointers to members let one loop set each criterion by itself. A new object for every round
  // makes sure that the "Y" comes from that one field.
  for (QString TActivityCriteria::*field :
       {&TActivityCriteria::Listing, &TActivityCriteria::TypeID, &TActivityCriteria::Completed,
        &TActivityCriteria::DateFrom, &TActivityCriteria::Description}) {
    TActivityCriteria one;
    one.*field = "X";
    setActivityUse(one);
    EXPECT_EQ(one.Use, "Y");
  }
  EXPECT_EQ(activityCompletedFlag(0), "");
  EXPECT_EQ(activityCompletedFlag(1), "N");
  EXPECT_EQ(activityCompletedFlag(2), "Y");
}

// ---- Fax, e-mail and label groups

TEST(SelectionRulesOther, ModesGroupsAndLabels) {
  EXPECT_EQ(faxEmailModeOf(0), 0);
  EXPECT_EQ(faxEmailModeOf(1), 1);
  EXPECT_EQ(faxEmailModeOf(2), 2);
  // A value of -1 falls back to mode 0.
  EXPECT_EQ(faxEmailModeOf(-1), 0);
  // Only a number after "Group:" gives an id. In the answer each asterisk is removed, wherever it
  // stands, and the rest is joined with commas.
  EXPECT_EQ(labelGroupId("Group:12"), 12);
  EXPECT_FALSE(labelGroupId("Group:").has_value());
  EXPECT_FALSE(labelGroupId("Group:x").has_value());
  EXPECT_EQ(labelGroupAnswer({"VIP*", "*B*", "C"}), "VIP,B,C");
}

// ---- Rows from the code list

class SelectionRulesRows : public kivo::test::ShellTest {};

// Rows are added out of order on purpose. The last addCode argument is the group, which sorts
// first, then the description: Alpha and Zulu before Beta and Second. Ordering by code would have
// put Second, whose code is empty, before Beta. That row is still returned; leaving out rows
// without a code is up to codeChooserLines. The row from the other list must not appear.
TEST_F(SelectionRulesRows, ReadInGroupThenDescriptionOrder) {
  addCode(9601, "ZLIST", "B", "Beta", 2);
  addCode(9602, "ZLIST", "", "Second", 2);
  addCode(9603, "ZLIST", "Z", "Zulu", 1);
  addCode(9604, "ZLIST", "A", "Alpha", 1);
  addCode(9605, "OTHER", "Q", "Other list", 1);
  const QList<CodeChoiceRow> rows = readCodeChoiceRows("ZLIST");
  QStringList descriptions;
  for (const CodeChoiceRow &r : rows)
    descriptions << r.description;
  EXPECT_EQ(descriptions, QStringList({"Alpha", "Zulu", "Beta", "Second"}));
  EXPECT_EQ(rows.first().shortCode, "A");
}

}  // namespace SelectionRulesTest
