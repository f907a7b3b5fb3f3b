// The please-wait windows: the cancellable loop protocol and the simple progress window.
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
  kivo::PleaseWaitCancelInitialise("Exporting listings", items);
  for (int i = 0; i < items; ++i) {
    if (i == cancelAt) {
      // As the keyboard delivers it: to the focused control, a press then a release (a button
      // reacts to Space on release).
      QWidget *target = kivo::fPleaseWaitCancel->focusWidget();
      EXPECT_NE(target, nullptr) << "nothing has the focus";
      if (!target)
        target = kivo::fPleaseWaitCancel;
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }
    ++r.done;
    kivo::PleaseWaitCancelStep();
    if (kivo::fPleaseWaitCancel->Cancelled())
      break;
  }
  r.cancelled = kivo::PleaseWaitCancelFinalise();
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
  EXPECT_EQ(kivo::fPleaseWaitCancel, nullptr);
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

TEST(PleaseWaitCancel, CancelButtonSetsTheFlagAndKeepsTheWindowUp) {
  kivo::PleaseWaitCancelInitialise("Reading", 3);
  auto *cancel = kivo::fPleaseWaitCancel->findChild<QPushButton *>("bbCancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  cancel->click();
  EXPECT_TRUE(kivo::fPleaseWaitCancel->Cancelled());
  EXPECT_TRUE(kivo::fPleaseWaitCancel->isVisible());
  // Closing the window also only asks for a cancel; the loop closes it.
  kivo::fPleaseWaitCancel->close();
  EXPECT_TRUE(kivo::fPleaseWaitCancel->isVisible());
  kivo::fPleaseWaitCancel->SetCancelled(false);
  EXPECT_FALSE(kivo::PleaseWaitCancelFinalise());
}

TEST(PleaseWaitCancel, InitialiseShowsCaptionEmptyStatusAndBar) {
  kivo::PleaseWaitCancelInitialise("Exporting listings", 4);
  kivo::TfPleaseWaitCancel *w = kivo::fPleaseWaitCancel;
  EXPECT_EQ(w->windowTitle(), "Exporting listings");
  EXPECT_EQ(w->Position(), 0);
  EXPECT_EQ(w->Maximum(), 4);
  EXPECT_TRUE(w->Status().isEmpty());
  w->SetStatus("Phase 2");
  EXPECT_EQ(w->Status(), "Phase 2");
  EXPECT_EQ(w->TimeSoFarText(), "0 seconds");
  kivo::PleaseWaitCancelStep();
  kivo::PleaseWaitCancelStep();
  EXPECT_EQ(w->Position(), 2);
  w->SetPosition(4);
  kivo::PleaseWaitCancelStep();  // past the end the bar stays full
  EXPECT_EQ(w->Position(), 4);
  kivo::PleaseWaitCancelFinalise();
}

TEST(PleaseWaitCancel, ZeroStepsShowsAnEmptyBarAndTheTime) {
  kivo::PleaseWaitCancelInitialise("Nothing to do", 0);
  EXPECT_EQ(kivo::fPleaseWaitCancel->Position(), 0);
  EXPECT_NE(kivo::fPleaseWaitCancel->Position(), kivo::fPleaseWaitCancel->Maximum());
  EXPECT_GE(kivo::fPleaseWaitCancel->ElapsedSeconds(), 0.0);
  EXPECT_TRUE(kivo::fPleaseWaitCancel->TimeSoFarText().endsWith(" seconds"));
  EXPECT_FALSE(kivo::PleaseWaitCancelFinalise());
}

TEST(PleaseWaitCancel, FinaliseWithoutWindowReportsCancel) {
  ASSERT_EQ(kivo::fPleaseWaitCancel, nullptr);
  EXPECT_TRUE(kivo::PleaseWaitCancelFinalise());
  kivo::PleaseWaitCancelInitialise("Once", 1);
  EXPECT_FALSE(kivo::PleaseWaitCancelFinalise());
  EXPECT_TRUE(kivo::PleaseWaitCancelFinalise());  // a second finalise stops the caller
}

TEST(PleaseWaitCancel, OtherWindowsAreDisabledMeanwhileAndEnabledAfter) {
  QMainWindow main;
  main.show();
  QWidget hidden;  // not shown: left alone
  kivo::PleaseWaitCancelInitialise("Outer", 2);
  EXPECT_FALSE(main.isEnabled());
  EXPECT_TRUE(hidden.isEnabled());
  EXPECT_TRUE(kivo::fPleaseWaitCancel->isEnabled());
  // A nested loop reuses the window; the outer loop's disabled windows still come back.
  kivo::PleaseWaitCancelInitialise("Inner", 1);
  EXPECT_FALSE(main.isEnabled());
  EXPECT_FALSE(kivo::PleaseWaitCancelFinalise());
  EXPECT_TRUE(main.isEnabled());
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
