// Named stopwatches on a clock that has run for longer than a 32-bit millisecond count holds.
#include "transfer/MultiTimer.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Start and stop are clock readings in milliseconds, seconds the expected result: 1000 to 2500
// gives 1.5.
struct TimerSpan {
  const char *name;
  qint64 start;
  qint64 stop;
  double seconds;
};

void PrintTo(const TimerSpan &s, std::ostream *os) { *os << s.name; }

class MultiTimerSpanTest : public testing::TestWithParam<TimerSpan> {};

TEST_P(MultiTimerSpanTest, MeasuresTheSpan) {
  qint64 now = GetParam().start;
  // The lambda holds now by reference, so assigning to now is what moves the clock, and the test
  // never has to wait.
  TMultiTimer timer([&] { return now; });
  timer.StartTimer(QStringLiteral("Read"));
  now = GetParam().stop;
  EXPECT_DOUBLE_EQ(timer.Elapsed(QStringLiteral("Read")), GetParam().seconds);
  // The clock has not moved since Elapsed was read, so stopping must give the same figure.
  EXPECT_DOUBLE_EQ(timer.StopTimer(QStringLiteral("Read")), GetParam().seconds);
  EXPECT_EQ(timer.StoppedTime(QStringLiteral("Read")).toDouble(), GetParam().seconds);
  // The start is kept as decimal text under the name plus "_start" and must hold the full 64-bit
  // reading.
  EXPECT_EQ(timer.Values().value(QStringLiteral("Read_start")), QString::number(GetParam().start));
}

constexpr qint64 k2p31 = qint64(1) << 31;
constexpr qint64 k2p32 = qint64(1) << 32;

// 234 ms must come out as 0.23, not 0.234. Fifty days are 4,320,000,000 ms, already past 2^32
// (4,294,967,296).
INSTANTIATE_TEST_SUITE_P(
    Transfer, MultiTimerSpanTest,
    testing::Values(TimerSpan{"Short", 1000, 2500, 1.5}, TimerSpan{"RoundedToTwoDecimals", 1000, 1234, 0.23},
                    // 24.8 days of uptime and more: a 32-bit tick would read as negative or 0 here.
                    TimerSpan{"AcrossTwoToThe31", k2p31 - 1000, k2p31 + 2000, 3.0},
                    TimerSpan{"PastTwoToThe31", k2p31 + 5, k2p31 + 60005, 60.0},
                    TimerSpan{"AcrossTwoToThe32", k2p32 - 500, k2p32 + 500, 1.0},
                    TimerSpan{"FiftyDaysUp", 50LL * 86400000, 50LL * 86400000 + 90000, 90.0}));

// With the clock this far from 0, a missing start taken as 0 would show up as over two million
// seconds.
TEST(MultiTimerTest, NeverStartedOrStoppedGivesNothing) {
  qint64 now = k2p31 + 10;
  TMultiTimer timer([&] { return now; });
  EXPECT_EQ(timer.Elapsed(QStringLiteral("None")), 0.0);
  EXPECT_EQ(timer.StopTimer(QStringLiteral("None")), 0.0);
  EXPECT_EQ(timer.StoppedTime(QStringLiteral("Other")), QString());
}

TEST(MultiTimerTest, RestartReplacesTheStartAndTheStopStaysUntilTheNextStop) {
  qint64 now = k2p31;
  TMultiTimer timer([&] { return now; });
  timer.StartTimer(QStringLiteral("A"));
  now += 2000;
  EXPECT_EQ(timer.StopTimer(QStringLiteral("A")), 2.0);
  now += 3000;
  // The start stays after a stop: stopping again measures from it.
  EXPECT_EQ(timer.Elapsed(QStringLiteral("A")), 5.0);
  timer.StartTimer(QStringLiteral("A"));
  // Restarted at 5000 ms past the base and read at 6000, so 1.0; the stopped value is still the 2
  // of the first stop.
  now += 1000;
  EXPECT_EQ(timer.Elapsed(QStringLiteral("A")), 1.0);
  EXPECT_EQ(timer.StoppedTime(QStringLiteral("A")), QStringLiteral("2"));
  EXPECT_EQ(timer.StopTimer(QStringLiteral("A")), 1.0);
  EXPECT_EQ(timer.StoppedTime(QStringLiteral("A")), QStringLiteral("1"));
}

TEST(MultiTimerTest, TheSystemClockMoves) {
  TMultiTimer timer;
  timer.StartTimer(QStringLiteral("Now"));
  // Both readings can fall in the same millisecond, so 0.0 is a valid result on the real clock.
  EXPECT_GE(timer.Elapsed(QStringLiteral("Now")), 0.0);
  EXPECT_GT(timer.Values().value(QStringLiteral("Now_start")).toLongLong(), 0);
}

}  // namespace
