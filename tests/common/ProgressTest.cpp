/*
 * Checks that a progress state keeps its last report for a reader, signals changes to a subclass,
 * and carries a cancel to a worker on another thread.
 */
#include "common/Progress.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

using namespace kivo;

namespace {

// Counts the changes it was told of, as the runner's sink posts them.
class CountingState : public ProgressState {
public:
  std::atomic<int> changes{0};

protected:
  void changed() override { ++changes; }
};

}  // namespace

TEST(ProgressStateTest, KeepsTheLastReportAndItsTextUntilANewTextComes) {
  CountingState state;
  state.report(1, 10, QStringLiteral("Copying kivo.db"));
  state.report(2, 10);
  ProgressState::Snapshot seen = state.snapshot();
  EXPECT_EQ(seen.done, 2);
  EXPECT_EQ(seen.total, 10);
  EXPECT_EQ(seen.text, QStringLiteral("Copying kivo.db"));
  state.setText(QString(""));
  EXPECT_EQ(state.snapshot().text, QString());
  // Two reports and one setText make 3; the report without a text counts too.
  EXPECT_EQ(state.changes.load(), 3);
}

TEST(ProgressStateTest, WorkOnAnotherThreadStopsAtTheCancelAndLeavesItsLastReport) {
  CountingState state;
  std::atomic<bool> started{false};
  qint64 stoppedAt = -1;
  QThread *worker = QThread::create([&] {
    for (qint64 i = 0; i < 1000000000; ++i) {
      if (state.cancelled()) {
        stoppedAt = i;
        return;
      }
      state.report(i, 1000000000, QStringLiteral("Record"));
      started = true;
    }
  });
  worker->start();
  // Cancelling only after the first report guarantees that i = 0 was completed, so stoppedAt is at
  // least 1.
  while (!started)
    QThread::yieldCurrentThread();
  state.cancel();
  // stoppedAt is a plain variable, so it may be read only once the worker has ended.
  ASSERT_TRUE(worker->wait(10000));
  delete worker;
  ASSERT_GT(stoppedAt, 0);
  EXPECT_TRUE(state.cancelled());
  // The loop tests for the cancel before it reports, so the last report is one behind.
  EXPECT_EQ(state.snapshot().done, stoppedAt - 1);
}

TEST(NullProgressTest, NeverCancels) {
  NullProgress::instance().report(5, 10, QStringLiteral("x"));
  EXPECT_FALSE(NullProgress::instance().cancelled());
}
