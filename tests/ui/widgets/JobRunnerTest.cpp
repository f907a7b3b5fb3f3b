// The job runner: the window paints and Cancel is heard while the job works, failures come back
// to the caller, and the ready-made please-wait views show a job's reports.
#include "ui/JobRunner.h"

#include "ui/PleaseWaitCancel.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using kivo::JobEnd;
using kivo::JobView;
using kivo::ProgressSink;
using kivo::ProgressState;

// Enough steps that a job which is never told to stop outlasts any test: reaching it means the
// GUI never saw what the test waits for.
constexpr int kJobRunnerSteps = 5000;

// A job's window that counts its paint events (read by the job on its worker thread).
class PaintCountingWindow : public QWidget {
public:
  // The layout and the button are children of the window and are deleted with it; the tests merely
  // borrow cancel to click it.
  PaintCountingWindow() {
    auto *layout = new QVBoxLayout(this);
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(cancel);
    resize(200, 80);
  }
  // Atomic because paintEvent raises it on the GUI thread while a job on a worker thread reads it.
  std::atomic<int> paints{0};
  QPushButton *cancel = nullptr;

protected:
  void paintEvent(QPaintEvent *event) override {
    paints.fetch_add(1);
    QWidget::paintEvent(event);
  }
};

// One way to run a job, held as a function pointer so that the same tests cover runJob and
// runJobHere. The name ends up in the test name, and onWorker is what the tests expect of the
// thread.
struct Runner {
  const char *name;
  JobEnd (*run)(const JobView &, const kivo::Job &);
  bool onWorker;  // the job runs on a thread of its own
};

class JobRunners : public ::testing::TestWithParam<Runner> {
protected:
  JobEnd run(const JobView &view, const kivo::Job &job) const { return GetParam().run(view, job); }
};

TEST_P(JobRunners, TheWindowPaintsWhileTheJobWorks) {
  PaintCountingWindow window;
  std::atomic<int> shows{0};
  JobView view;
  view.window = &window;
  view.show = [&](const ProgressState::Snapshot &) {
    shows.fetch_add(1);
    // update() just asks for a paint later, so the count rises only if events are handled while
    // the job is still working.
    window.update();
  };
  // Plain variables are enough here: the job writes them, and the test reads them after run has
  // returned.
  int paintsSeen = 0;
  int steps = 0;
  bool onGuiThread = true;
  const JobEnd end = run(view, [&](ProgressSink &progress) {
    onGuiThread = QThread::currentThread() == qApp->thread();
    // Paints made before the job began, such as the one for showing the window, must not count
    // towards the three.
    const int paintsBefore = window.paints.load();
    // Works (reports and sleeps) until the window has painted three more times.
    for (; steps < kJobRunnerSteps && window.paints.load() - paintsBefore < 3; ++steps) {
      progress.report(steps, kJobRunnerSteps, QStringLiteral("Step %1").arg(steps));
      QThread::msleep(2);
    }
    paintsSeen = window.paints.load() - paintsBefore;
  });
  EXPECT_EQ(end, JobEnd::Finished);
  EXPECT_GE(paintsSeen, 3) << "the window did not paint while the job worked";
  // Tells the two ends of the loop apart. Without paints it would go through all 5000 steps of at
  // least 2 ms each, some 10 seconds, and stop at the limit.
  EXPECT_LT(steps, kJobRunnerSteps);
  EXPECT_GE(shows.load(), 2);
  EXPECT_EQ(onGuiThread, !GetParam().onWorker);
  EXPECT_FALSE(window.isVisible()) << "the window stays up after the job";
}

// How the user asks the job to stop.
struct CancelWay {
  const char *name;
  // The window comes in as an argument, so lambdas without captures can be stored here as plain
  // function pointers.
  void (*ask)(PaintCountingWindow &);
};

// Pairs each runner with each way of asking, 2 x 3 = 6 tests.
class JobRunnerCancels : public ::testing::TestWithParam<std::tuple<Runner, CancelWay>> {};

TEST_P(JobRunnerCancels, StopsTheJobAndReturnsCancelled) {
  const Runner runner = std::get<0>(GetParam());
  const CancelWay way = std::get<1>(GetParam());
  PaintCountingWindow window;
  JobView view;
  view.window = &window;
  // Only the button is handed over; the test connects nothing for the close box or Escape, so
  // those have to be picked up from the window by the runner.
  view.cancelButtons << window.cancel;
  bool asked = false;
  view.show = [&](const ProgressState::Snapshot &s) {
    // Asked once the job is under way, from the GUI thread as the user would.
    if (!asked && s.done >= 5) {
      // Set before asking, so a show that happens while the click is being handled does not ask a
      // second time.
      asked = true;
      way.ask(window);
    }
  };
  int steps = 0;
  int stepsAfterCancel = 0;
  const JobEnd end = runner.run(view, [&](ProgressSink &progress) {
    for (; steps < kJobRunnerSteps; ++steps) {
      // Stopping is cooperative: a cancel merely changes what the sink says, and the job has to
      // look at it between units of work and leave by itself.
      if (progress.cancelled())
        break;
      progress.report(steps, kJobRunnerSteps);
      QThread::msleep(1);
    }
    // The sink stays cancelled whatever the job does after.
    progress.report(steps, kJobRunnerSteps);
    // A flag and not a count: 1 when the sink still says cancelled after one more report.
    stepsAfterCancel = progress.cancelled() ? 1 : 0;
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(end, JobEnd::Cancelled);
  EXPECT_LT(steps, kJobRunnerSteps) << "the job was not told to stop";
  EXPECT_EQ(stepsAfterCancel, 1);
  EXPECT_FALSE(window.isVisible());
}

const Runner kJobRunners[] = {{"Worker", &kivo::runJob, true}, {"Here", &kivo::runJobHere, false}};

const CancelWay kCancelWays[] = {
    {"CancelButton", [](PaintCountingWindow &w) { QTest::mouseClick(w.cancel, Qt::LeftButton); }},
    {"CloseBox", [](PaintCountingWindow &w) { w.close(); }},
    {"Escape", [](PaintCountingWindow &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
};

INSTANTIATE_TEST_SUITE_P(JobRunner, JobRunners, ::testing::ValuesIn(kJobRunners),
                         [](const ::testing::TestParamInfo<Runner> &param) { return std::string(param.param.name); });

// Joins both names, which gives tests such as WorkerCancelButton and HereEscape; the joined names
// have to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(JobRunner, JobRunnerCancels,
                         ::testing::Combine(::testing::ValuesIn(kJobRunners), ::testing::ValuesIn(kCancelWays)),
                         [](const ::testing::TestParamInfo<std::tuple<Runner, CancelWay>> &param) {
                           return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
                         });

// A job that asks the user on a cancel and hears "No" takes the cancel back and goes on: it ends
// Finished; a cancel after that counts again.
TEST_P(JobRunners, ACancelTakenBackLetsTheJobFinishAndALaterOneStopsIt) {
  // Both passes start with a new window, view and counters, so nothing of the first cancel carries
  // over; the trace says which pass failed.
  for (const bool stopOnSecond : {false, true}) {
    SCOPED_TRACE(stopOnSecond ? "second cancel kept" : "cancel taken back");
    PaintCountingWindow window;
    JobView view;
    view.window = &window;
    view.cancelButtons << window.cancel;
    // The step at which the job took the cancel back, or -1 before that. The job writes it and
    // show reads it, possibly on different threads, hence atomic.
    std::atomic<qint64> resumedAt{-1};
    int clicks = 0;
    view.show = [&](const ProgressState::Snapshot &s) {
      const bool first = clicks == 0 && s.done >= 5;
      // The second click waits until the job has visibly moved on. If it resumed at step 7, the
      // click comes once a report of 12 or more is shown.
      const bool second = stopOnSecond && clicks == 1 && resumedAt.load() >= 0 && s.done >= resumedAt.load() + 5;
      if (first || second) {
        ++clicks;
        QTest::mouseClick(window.cancel, Qt::LeftButton);
      }
    };
    int steps = 0, afterResume = 0, cancelsSeen = 0;
    const JobEnd end = run(view, [&](ProgressSink &progress) {
      for (; steps < kJobRunnerSteps; ++steps) {
        if (progress.cancelled()) {
          ++cancelsSeen;
          if (resumedAt.load() >= 0)
            break;  // the second cancel stands
          // Clears the cancel for the work that follows. Without it the next pass of the loop
          // would still find the sink cancelled and take that for a second click.
          progress.resume();
          EXPECT_FALSE(progress.cancelled());
          resumedAt = steps;
        }
        // The counter goes up only after a resume, since && stops at the first false part. Resumed
        // at step 7, the job reports steps 7 to 16 and breaks at 17, when the counter reaches 11.
        if (resumedAt.load() >= 0 && !stopOnSecond && ++afterResume > 10)
          break;  // the work's end, ten units after the cancel was taken back
        progress.report(steps, kJobRunnerSteps);
        QThread::msleep(1);
      }
    });
    EXPECT_LT(steps, kJobRunnerSteps) << "the cancel was not heard";
    // The first click waits for a shown report of at least 5, and steps never goes down, so a
    // smaller value would mean a cancel nobody asked for.
    EXPECT_GE(resumedAt.load(), 5);
    EXPECT_EQ(cancelsSeen, stopOnSecond ? 2 : 1);
    EXPECT_EQ(end, stopOnSecond ? JobEnd::Cancelled : JobEnd::Finished);
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_P(JobRunners, AFailureOfTheJobReachesTheCallerAfterTheWindowIsHidden) {
  PaintCountingWindow window;
  JobView view;
  view.window = &window;
  bool shownWhileRunning = false;
  // Keeps the state at the latest show, so the report made just before the throw must be shown
  // while the window is still up.
  view.show = [&](const ProgressState::Snapshot &) { shownWhileRunning = window.isVisible(); };
  QThread *thrownOn = nullptr;
  try {
    // With the worker runner the exception starts on another thread, where leaving it uncaught
    // would end the program. It has to be carried over and thrown again from run, with its type
    // and text intact.
    run(view, [&](ProgressSink &progress) {
      progress.report(1, 2, QStringLiteral("Reading"));
      thrownOn = QThread::currentThread();
      throw std::runtime_error("The disk is full");
    });
    ADD_FAILURE() << "the job's failure was lost";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "The disk is full");
    // Checked inside the handler, so the window must be hidden before the exception gets here and
    // not at some later time.
    EXPECT_FALSE(window.isVisible());
  }
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_EQ(thrownOn != qApp->thread(), GetParam().onWorker);
}

TEST_P(JobRunners, TheLastReportIsShownWhenTheJobEnds) {
  // This view has no window and no buttons, so a job must also run with nothing but a show
  // function.
  std::vector<ProgressState::Snapshot> shown;
  JobView view;
  view.show = [&](const ProgressState::Snapshot &s) { shown.push_back(s); };
  const JobEnd end = run(view, [](ProgressSink &progress) {
    progress.report(3, 10, QStringLiteral("First"));
    progress.report(7, 10);  // keeps the text
  });
  EXPECT_EQ(end, JobEnd::Finished);
  ASSERT_FALSE(shown.empty());
  // Only the last show is checked. Nothing is asked about the first report, which may be overtaken
  // by the second before it is shown.
  EXPECT_EQ(shown.back().done, 7);
  EXPECT_EQ(shown.back().total, 10);
  EXPECT_EQ(shown.back().text, "First");
}

TEST(JobRunner, AJobThatNeverReportsEndsWithoutAShow) {
  int shows = 0;
  bool ran = false;
  JobView view;
  view.show = [&](const ProgressState::Snapshot &s) {
    ++shows;
    // With no report made, the closing show must carry the untouched state.
    EXPECT_EQ(s.done, 0);
  };
  EXPECT_EQ(kivo::runJob(view, [&](ProgressSink &) { ran = true; }), JobEnd::Finished);
  EXPECT_TRUE(ran);
  EXPECT_EQ(shows, 1);  // only the one when it ends
}

TEST(JobRunner, ACallersWindowAlreadyShownStaysUp) {
  PaintCountingWindow window;
  // Shown by the caller before the run. In the tests above it is the runner that brings the window
  // up, and there it has to hide it again.
  window.show();
  JobView view;
  view.window = &window;
  bool visibleAtTheEnd = false;
  view.show = [&](const ProgressState::Snapshot &) { visibleAtTheEnd = window.isVisible(); };
  EXPECT_EQ(kivo::runJob(view, [](ProgressSink &) {}), JobEnd::Finished);
  EXPECT_TRUE(visibleAtTheEnd);
  EXPECT_TRUE(window.isVisible());
}

// A window that asks before it cancels keeps its own close box and Escape; the job hears its
// answer through its own check.
TEST_P(JobRunners, AWindowThatCancelsItselfKeepsItsCloseBoxAndEscape) {
  PaintCountingWindow window;
  window.show();
  std::atomic<bool> confirmed{false};
  // Stands in for a window that asks its user first: its own handler sets the flag, and the job
  // polls that flag instead of the sink.
  QObject::connect(window.cancel, &QPushButton::clicked, &window, [&] { confirmed = true; });
  JobView view;
  view.window = &window;
  view.windowCancelsItself = true;
  bool asked = false;
  view.show = [&](const ProgressState::Snapshot &s) {
    if (!asked && s.done >= 5) {
      asked = true;
      // Escape comes first and must not cancel the sink; the click then ends the job through
      // confirmed. Had Escape got through, sinkCancelled would be true and the result would not be
      // Finished.
      QTest::keyClick(&window, Qt::Key_Escape);
      QTest::mouseClick(window.cancel, Qt::LeftButton);
    }
  };
  int steps = 0;
  // Starts as true, so the check below also fails if the job never got to its last line.
  bool sinkCancelled = true;
  const JobEnd end = run(view, [&](ProgressSink &progress) {
    for (; steps < kJobRunnerSteps && !confirmed.load(); ++steps) {
      progress.report(steps, kJobRunnerSteps);
      QThread::msleep(1);
    }
    sinkCancelled = progress.cancelled();
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(end, JobEnd::Finished);
  EXPECT_FALSE(sinkCancelled);
  EXPECT_LT(steps, kJobRunnerSteps) << "the window's own Cancel was not heard";
  EXPECT_TRUE(window.isVisible()) << "a window the caller showed stays up";
}

// ---- The ready-made please-wait views

TEST(JobRunnerPleaseWait, ShowsCaptionStatusBarAndItsTexts) {
  JobView view = kivo::pleaseWaitView(QStringLiteral("Restoring Backup"));
  auto *window = qobject_cast<kivo::TfPleaseWaitCancel *>(view.window);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Restoring Backup");
  EXPECT_EQ(window->findChild<QLabel *>("lAbortHint")->text(), "Click Cancel or Press ESC, SPACE or ENTER to Abort");
  ASSERT_EQ(view.cancelButtons.size(), 1);
  EXPECT_EQ(view.cancelButtons.front()->text(), "Cancel");
  bool visible = false;
  // A copy of the ready-made show, taken before it is replaced. The new function has to call this
  // copy, because calling view.show from inside would call itself without end.
  const auto show = view.show;
  view.show = [&](const ProgressState::Snapshot &s) {
    show(s);
    // Read during the show, because the runner hides the window when the job ends.
    visible = window->isVisible();
  };
  const JobEnd end =
      kivo::runJob(view, [&](ProgressSink &progress) { progress.report(30, 120, QStringLiteral("kivo.db")); });
  EXPECT_EQ(end, JobEnd::Finished);
  EXPECT_TRUE(visible);
  EXPECT_FALSE(window->isVisible());
  // The window is hidden but not deleted after the run, so its last texts and numbers can still be
  // read.
  EXPECT_EQ(window->Status(), "kivo.db");
  EXPECT_EQ(window->Position(), 30);
  EXPECT_EQ(window->Maximum(), 120);
  EXPECT_TRUE(window->TimeSoFarText().endsWith(" seconds"));
}

TEST(JobRunnerPleaseWait, ALargeTotalFillsTheBarInProportion) {
  JobView view = kivo::pleaseWaitView(QStringLiteral("Copying Files"));
  auto *window = qobject_cast<kivo::TfPleaseWaitCancel *>(view.window);
  ASSERT_NE(window, nullptr);
  // The cast comes before the shift, since shifting a 32-bit 6 by 32 bits is undefined. The total
  // is 25769803776, too large for the int a QProgressBar works with, so the bar needs scaled
  // numbers.
  const qint64 total = qint64(6) << 32;  // 24 GiB in bytes
  kivo::runJob(view, [&](ProgressSink &progress) { progress.report(total / 2, total); });
  EXPECT_GT(window->Maximum(), 0);
  // Only the proportion matters, not the scale chosen: half the bytes must stand between 0.49 and
  // 0.51 of the bar.
  EXPECT_NEAR(double(window->Position()) / window->Maximum(), 0.5, 0.01);
}

TEST(JobRunnerPleaseWait, ItsCancelButtonStopsTheJob) {
  JobView view = kivo::pleaseWaitView(QStringLiteral("Backing up"));
  // value(0) gives null for an empty list, so a view without a button fails at the ASSERT and not
  // on a bad index.
  QAbstractButton *cancel = view.cancelButtons.value(0);
  ASSERT_NE(cancel, nullptr);
  const auto show = view.show;
  bool clicked = false;
  view.show = [&](const ProgressState::Snapshot &s) {
    show(s);
    if (!clicked && s.done >= 3) {
      clicked = true;
      QTest::mouseClick(cancel, Qt::LeftButton);
    }
  };
  int steps = 0;
  const JobEnd end = kivo::runJob(view, [&](ProgressSink &progress) {
    for (; steps < kJobRunnerSteps && !progress.cancelled(); ++steps) {
      progress.report(steps, kJobRunnerSteps);
      QThread::msleep(1);
    }
  });
  EXPECT_EQ(end, JobEnd::Cancelled);
  EXPECT_LT(steps, kJobRunnerSteps);
}

TEST(JobRunnerPleaseWait, ThePlainBarShowsItsCaptionAndProgress) {
  JobView view = kivo::plainPleaseWaitView();
  ASSERT_NE(view.window, nullptr);
  EXPECT_EQ(view.window->windowTitle(), "Please Wait . . . ");
  // The plain view offers no button to cancel with, unlike the one from pleaseWaitView.
  EXPECT_TRUE(view.cancelButtons.isEmpty());
  kivo::runJob(view, [](ProgressSink &progress) { progress.report(2, 4); });
  auto *bar = view.window->findChild<QProgressBar *>("ProgressBar1");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), 2);
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(kivo::plainPleaseWaitView(QStringLiteral("Printing")).window->windowTitle(), "Printing");
}

}  // namespace
