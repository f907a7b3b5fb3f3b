// The please-wait windows: the cancellable one as a job's view, and the simple progress window.
#include "ui/JobRunner.h"
#include "ui/PleaseWaitCancel.h"
#include "ui/plsWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A loop over `items` that asks for a cancel (by posting `key` to the window) while item
// `cancelAt` is worked on; returns how many items were done and what finalise said.
struct LoopResult {
  int done = 0;
  bool cancelled = false;
};

LoopResult runLoop(int items, int cancelAt, Qt::Key key) {
  LoopResult r;
  const kivo::JobView view = kivo::pleaseWaitView(QStringLiteral("Exporting listings"));
  const kivo::JobEnd end = kivo::runJobHere(view, [&](kivo::ProgressSink &progress) {
    for (int i = 0; i < items; ++i) {
      if (i == cancelAt) {
        // As the keyboard delivers it: to the focused control, a press then a release (a button
        // reacts to Space on release).
        QWidget *target = view.window->focusWidget();
        EXPECT_NE(target, nullptr) << "nothing has the focus";
        if (!target)
          target = view.window;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
      }
      ++r.done;
      progress.report(r.done, items);
      if (progress.cancelled())
        break;
    }
  });
  r.cancelled = end == kivo::JobEnd::Cancelled;
  EXPECT_FALSE(view.window->isVisible()) << "the window goes with the job";
  return r;
}

struct CancelKey {
  const char *name;
  Qt::Key key;
};

void PrintTo(const CancelKey &k, std::ostream *os) { *os << k.name; }

class PleaseWaitCancelKeys : public ::testing::TestWithParam<CancelKey> {};

// Escape cancels; Space and Enter press the focused Cancel button.
TEST_P(PleaseWaitCancelKeys, CancelsAfterTheCurrentItem) {
  const LoopResult r = runLoop(10, 3, GetParam().key);
  EXPECT_EQ(r.done, 4);
  EXPECT_TRUE(r.cancelled);
}

INSTANTIATE_TEST_SUITE_P(PleaseWaitCancel, PleaseWaitCancelKeys,
                         ::testing::Values(CancelKey{"Escape", Qt::Key_Escape}, CancelKey{"Space", Qt::Key_Space},
                                           CancelKey{"Enter", Qt::Key_Return}),
                         [](const ::testing::TestParamInfo<CancelKey> &row) { return std::string(row.param.name); });

TEST(PleaseWaitCancel, LoopRunsToTheEndWithoutCancel) {
  const LoopResult r = runLoop(5, -1, Qt::Key_Escape);
  EXPECT_EQ(r.done, 5);
  EXPECT_FALSE(r.cancelled);
}

// A job with nothing to do shows an empty bar (not a full or a busy one) and the time.
TEST(PleaseWaitCancel, ZeroStepsShowsAnEmptyBarAndTheTime) {
  const kivo::JobView view = kivo::pleaseWaitView(QStringLiteral("Nothing to do"));
  auto *window = qobject_cast<kivo::TfPleaseWaitCancel *>(view.window);
  ASSERT_NE(window, nullptr);
  const kivo::JobEnd end = kivo::runJobHere(view, [](kivo::ProgressSink &progress) { progress.report(0, 0); });
  EXPECT_EQ(end, kivo::JobEnd::Finished);
  EXPECT_EQ(window->Position(), 0);
  EXPECT_NE(window->Position(), window->Maximum());
  EXPECT_GE(window->ElapsedSeconds(), 0.0);
  EXPECT_TRUE(window->TimeSoFarText().endsWith(" seconds"));
}

TEST(PleaseWait, StartStepFinish) {
  kivo::TPleaseWait *w = kivo::CreatePleaseWait();
  ASSERT_EQ(w, kivo::PleaseWait);
  EXPECT_EQ(kivo::CreatePleaseWait(), w);
  w->Start(3);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Please Wait . . . ");
  EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor, Qt::WaitCursor);
  w->Step();
  w->Step();
  EXPECT_EQ(w->Position(), 2);
  EXPECT_EQ(w->Maximum(), 3);
  w->Start(5, "Printing");  // restarted without Finish: one hourglass, not two
  EXPECT_EQ(w->windowTitle(), "Printing");
  EXPECT_EQ(w->Position(), 0);
  w->Finish();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  delete w;
  EXPECT_EQ(kivo::PleaseWait, nullptr);
}

}  // namespace
