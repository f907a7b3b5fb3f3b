// Task template dates: days after the start with the fraction as the time of day, back again,
// the weekday and date shown, and the LineOrder a new item gets.
#include "data/contacts/TaskTemplatesData.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <string>

using namespace kivo;

namespace TaskTemplateDatesTest {

struct DateCase {
  const char *name;
  QDateTime source;  // an activity's date and time
  QDate built, applied;
  QDateTime expected;
  const char *weekday, *shown;
};

void PrintTo(const DateCase &c, std::ostream *os) { *os << c.name; }

class ItemDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(ItemDates, BuiltFromOneStartAppliedFromAnother) {
  const DateCase &c = GetParam();
  const double days = DaysAfterStart(c.built, c.source);
  const QDateTime when = TemplateItemDateTime(c.applied, days);
  EXPECT_EQ(when, c.expected);
  EXPECT_EQ(TemplateItemWeekday(when), QLatin1String(c.weekday));
  EXPECT_EQ(TemplateItemWhen(when), QLatin1String(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemDates,
    ::testing::Values(
        DateCase{"OneDayMorning", QDateTime(QDate(2024, 3, 2), QTime(9, 30)), QDate(2024, 3, 1), QDate(2024, 5, 5),
                 QDateTime(QDate(2024, 5, 6), QTime(9, 30)), "Mon", "06/05/2024 9:30:00 AM"},
        DateCase{"ThreeDaysMidnight", QDateTime(QDate(2024, 3, 4), QTime(0, 0)), QDate(2024, 3, 1), QDate(2024, 5, 5),
                 QDateTime(QDate(2024, 5, 8), QTime(0, 0)), "Wed", "08/05/2024"},
        DateCase{"TenDaysAfternoon", QDateTime(QDate(2024, 3, 11), QTime(14, 5, 30)), QDate(2024, 3, 1),
                 QDate(2024, 5, 5), QDateTime(QDate(2024, 5, 15), QTime(14, 5, 30)), "Wed", "15/05/2024 2:05:30 PM"},
        DateCase{"AcrossTheYear", QDateTime(QDate(2024, 1, 2), QTime(23, 59, 59)), QDate(2023, 12, 31),
                 QDate(2024, 12, 31), QDateTime(QDate(2025, 1, 2), QTime(23, 59, 59)), "Thu", "02/01/2025 11:59:59 PM"},
        DateCase{"BeforeTheStart", QDateTime(QDate(2024, 2, 28), QTime(12, 0)), QDate(2024, 3, 1), QDate(2024, 3, 1),
                 QDateTime(QDate(2024, 2, 28), QTime(12, 0)), "Wed", "28/02/2024 12:00:00 PM"}),
    [](const ::testing::TestParamInfo<DateCase> &row) { return std::string(row.param.name); });

// Days count on the calendar and the fraction is the time on the clock, so an hour gained or lost
// at a change of daylight saving moves neither the day nor the time. Auckland: clocks went back an
// hour on 7 April 2024 and forward an hour on 29 September 2024.
struct WallClockCase {
  const char *name;
  QDate start;
  double days;
  QDateTime when;
};
void PrintTo(const WallClockCase &c, std::ostream *os) { *os << c.name; }

class DaysAcrossDaylightSaving : public ::testing::TestWithParam<WallClockCase> {
protected:
  test::ScopedTimeZone zone{"Pacific/Auckland"};
};

TEST_P(DaysAcrossDaylightSaving, CountCalendarDaysAndClockTime) {
  if (!zone.isValid())
    GTEST_SKIP() << "no time zone data on this machine";
  const WallClockCase &c = GetParam();
  ASSERT_NE(c.when.offsetFromUtc(), QDateTime(c.start, QTime(0, 0)).offsetFromUtc()) << "the change was not crossed";
  EXPECT_EQ(TemplateItemDateTime(c.start, c.days), c.when);
  EXPECT_DOUBLE_EQ(DaysAfterStart(c.start, c.when), c.days);
}

INSTANTIATE_TEST_SUITE_P(
    Auckland, DaysAcrossDaylightSaving,
    ::testing::Values(
        WallClockCase{"ClocksForwardMorning", QDate(2024, 9, 27), 3.375, QDateTime(QDate(2024, 9, 30), QTime(9, 0))},
        WallClockCase{"ClocksForwardMidnight", QDate(2024, 9, 27), 3, QDateTime(QDate(2024, 9, 30), QTime(0, 0))},
        WallClockCase{"ClocksBackMidnight", QDate(2024, 4, 5), 3, QDateTime(QDate(2024, 4, 8), QTime(0, 0))},
        WallClockCase{"ClocksBackEvening", QDate(2024, 4, 5), 2.875, QDateTime(QDate(2024, 4, 7), QTime(21, 0))},
        WallClockCase{"BackwardsOverTheChange", QDate(2024, 4, 8), -1.75, QDateTime(QDate(2024, 4, 6), QTime(6, 0))}),
    [](const ::testing::TestParamInfo<WallClockCase> &row) { return std::string(row.param.name); });

TEST(NextLineOrder, TheLastDownToAHundredPlusAHundred) {
  const std::pair<int, int> cases[] = {{0, 100}, {1, 100}, {3, 100}, {99, 100}, {100, 200}, {250, 300}, {999, 1000}};
  for (const auto &[last, next] : cases)
    EXPECT_EQ(NextTemplateLineOrder(last), next) << "after " << last;
}

}  // namespace TaskTemplateDatesTest
