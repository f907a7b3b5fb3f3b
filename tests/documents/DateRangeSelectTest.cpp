// The date-range question: month, year and financial-year choices as tables, the controls each
// option letter shows, and the lists following the pickers.
#include "documents/DateRangeSelect.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kivo;

// One row of the year table: the range in the pickers, the year chosen, and the range that should
// come out. For the first row, 5 March to 30 June 2024 with 2021 chosen gives 5 March to 30 June
// 2021.
struct YearCase {
  const char *name;
  DateRange range;
  int year;
  // Decides between the two results. With the month list shown, both ends keep their day and
  // month; without it the range widens to 1 January to 31 December of the chosen year.
  bool monthShown;
  DateRange expected;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the same namespace as
// the struct. Without it a failure would print the row as raw bytes.
void PrintTo(const YearCase &c, std::ostream *os) { *os << c.name; }

class DateRangeYear : public testing::TestWithParam<YearCase> {};

TEST_P(DateRangeYear, MovesBothEndsTogether) {
  const YearCase &c = GetParam();
  EXPECT_EQ(DateRangeForYear(c.range, c.year, c.monthShown), c.expected);
}

// The lambda turns each name into part of a test name, so names must be unique and hold no spaces.
// The leap-day rows cover a day the target year lacks: 29 February 2024 moved to 2023 has to
// become 28 February, not an invalid date.
INSTANTIATE_TEST_SUITE_P(Years, DateRangeYear,
                         testing::Values(YearCase{"SameDaysWithMonthList",
                                                  {QDate(2024, 3, 5), QDate(2024, 6, 30)},
                                                  2021,
                                                  true,
                                                  {QDate(2021, 3, 5), QDate(2021, 6, 30)}},
                                         YearCase{"WholeYearWithoutMonthList",
                                                  {QDate(2024, 3, 5), QDate(2024, 6, 30)},
                                                  2021,
                                                  false,
                                                  {QDate(2021, 1, 1), QDate(2021, 12, 31)}},
                                         YearCase{"LeapDayBecomesThe28th",
                                                  {QDate(2024, 2, 1), QDate(2024, 2, 29)},
                                                  2023,
                                                  true,
                                                  {QDate(2023, 2, 1), QDate(2023, 2, 28)}},
                                         YearCase{"LeapDayFromBothEnds",
                                                  {QDate(2024, 2, 29), QDate(2024, 2, 29)},
                                                  2025,
                                                  true,
                                                  {QDate(2025, 2, 28), QDate(2025, 2, 28)}}),
                         [](const testing::TestParamInfo<YearCase> &row) { return std::string(row.param.name); });

// The current day is part of the row rather than read from the clock, so the expected ranges hold
// whenever the tests run.
struct FinancialCase {
  const char *name;
  QDate today;
  DateRange expected;
};

void PrintTo(const FinancialCase &c, std::ostream *os) { *os << c.name; }

class LastFinancialYearCase : public testing::TestWithParam<FinancialCase> {};

// The financial year runs from 1 April to 31 March and counts from the day after it ends. On 31
// March 2026 the answer is still the year that ended in 2025; one day later it is the year that
// ended on 31 March 2026.
TEST_P(LastFinancialYearCase, IsTheLastYearToEndBy31March) {
  EXPECT_EQ(LastFinancialYear(GetParam().today), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Days, LastFinancialYearCase,
    testing::Values(FinancialCase{"January", QDate(2026, 1, 15), {QDate(2024, 4, 1), QDate(2025, 3, 31)}},
                    FinancialCase{"ThirtyFirstOfMarch", QDate(2026, 3, 31), {QDate(2024, 4, 1), QDate(2025, 3, 31)}},
                    FinancialCase{"FirstOfApril", QDate(2026, 4, 1), {QDate(2025, 4, 1), QDate(2026, 3, 31)}},
                    FinancialCase{"December", QDate(2026, 12, 31), {QDate(2025, 4, 1), QDate(2026, 3, 31)}}),
    [](const testing::TestParamInfo<FinancialCase> &row) { return std::string(row.param.name); });

TEST(DateRangeMonth, RunsFromTheFirstToTheLastDayInEachEndsYear) {
  EXPECT_EQ(DateRangeForMonth({QDate(2024, 5, 9), QDate(2024, 7, 2)}, 2),
            DateRange(QDate(2024, 2, 1), QDate(2024, 2, 29)));
  // Each end keeps its own year, so choosing November for a range from 2023 to 2025 gives two
  // years and a month, not a single month.
  EXPECT_EQ(DateRangeForMonth({QDate(2023, 5, 9), QDate(2025, 7, 2)}, 11),
            DateRange(QDate(2023, 11, 1), QDate(2025, 11, 30)));
}

TEST(DateRangeYears, RunFromTenYearsBackToNextYear) {
  const QStringList years = DateRangeYears(QDate(2026, 6, 1));
  // Both limits are included: 2026 - 10 = 2016 up to 2026 + 1 = 2027 makes 12 entries. Stopping
  // here on a wrong size also keeps first() and last() off an empty list.
  ASSERT_EQ(years.size(), 12);
  EXPECT_EQ(years.first(), QStringLiteral("2016"));
  EXPECT_EQ(years.last(), QStringLiteral("2027"));
}

// The four flags are the expected visibility of the groups. The financial-year button has no flag
// because it is expected in every row.
struct OptionsCase {
  const char *name;
  const char *options;
  bool from, to, month, year;
};

void PrintTo(const OptionsCase &c, std::ostream *os) { *os << c.name; }

class DateRangeOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(DateRangeOptions, ShowTheControlsTheLettersAskFor) {
  const OptionsCase &c = GetParam();
  TfDateRangeSelector form(QDate(2026, 6, 1));
  form.Setup(QDate(2026, 5, 25), QDate(2026, 6, 1), QString::fromLatin1(c.options), QString());
  // The form is not shown here, so isVisible() would be false for every group. isVisibleTo() tells
  // whether the group would appear once the form does. The lookups go by object name, which must
  // match the names set in the form.
  EXPECT_EQ(form.findChild<QGroupBox *>("gbFrom")->isVisibleTo(&form), c.from);
  EXPECT_EQ(form.findChild<QGroupBox *>("gbTo")->isVisibleTo(&form), c.to);
  EXPECT_EQ(form.findChild<QGroupBox *>("gbMonth")->isVisibleTo(&form), c.month);
  EXPECT_EQ(form.findChild<QGroupBox *>("gbYear")->isVisibleTo(&form), c.year);
  EXPECT_TRUE(form.findChild<QPushButton *>("bbLastFinancialYear")->isVisibleTo(&form));
}

INSTANTIATE_TEST_SUITE_P(Letters, DateRangeOptions,
                         testing::Values(OptionsCase{"FromAndTo", "FT", true, true, false, false},
                                         OptionsCase{"MonthShowsBothLists", "M", false, false, true, true},
                                         OptionsCase{"YearOnly", "Y", false, false, false, true},
                                         OptionsCase{"Everything", "FTM", true, true, true, true}),
                         [](const testing::TestParamInfo<OptionsCase> &row) { return std::string(row.param.name); });

TEST(DateRangeForm, ListsFollowThePickersAndChoicesMoveThePickers) {
  TfDateRangeSelector form(QDate(2026, 6, 1));
  // The range runs from May into June of one year, so no single month fits both ends but 2026
  // does.
  form.Setup(QDate(2026, 5, 25), QDate(2026, 6, 1), QStringLiteral("FTM"), QString());
  auto *month = form.findChild<QComboBox *>("cbMonth");
  auto *year = form.findChild<QComboBox *>("cbYear");
  EXPECT_EQ(month->currentText(), QString());  // two months apart
  EXPECT_EQ(year->currentText(), QStringLiteral("2026"));
  month->setCurrentIndex(3);
  // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user, so
  // the test sends it itself. Index 3 is March: list position and month number agree.
  emit month->activated(3);
  EXPECT_EQ(form.From(), QDate(2026, 3, 1));
  EXPECT_EQ(form.To(), QDate(2026, 3, 31));
  EXPECT_EQ(month->currentText(), QStringLiteral("March"));
  // The year is looked up by its text, so the test does not depend on where the list starts. The
  // month list is shown, so the change keeps 1 and 31 March.
  year->setCurrentIndex(year->findText(QStringLiteral("2020")));
  emit year->activated(year->currentIndex());
  EXPECT_EQ(form.From(), QDate(2020, 3, 1));
  EXPECT_EQ(form.To(), QDate(2020, 3, 31));
  // Only the end date moves, leaving 1 March 2020 to 5 January 2021. Neither year nor month is
  // shared now, so both lists go blank.
  form.findChild<QDateEdit *>("dtTo")->setDate(QDate(2021, 1, 5));
  EXPECT_EQ(year->currentText(), QString());
  EXPECT_EQ(month->currentText(), QString());
  // The result comes from the day given to the constructor, 1 June 2026, and not from the 2020 and
  // 2021 dates in the pickers.
  form.findChild<QPushButton *>("bbLastFinancialYear")->click();
  EXPECT_EQ(form.From(), QDate(2025, 4, 1));
  EXPECT_EQ(form.To(), QDate(2026, 3, 31));
}
