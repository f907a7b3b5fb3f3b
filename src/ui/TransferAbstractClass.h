// The progress window of long transfers, imports and exports: counts, times and a cancel.
#pragma once

#include "common/Progress.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>

class QAction;
class QPushButton;

namespace Ui {
class TfTransferAbstractClass;
}

namespace kivo {

// A transfer derives from this form and does its work in its own aBeginExecute, which first calls
// this one (counts reset, Running set, timing started) and then walks its records, calling
// SetProgress once per record and stopping when Cancelled() is true. "Begin Transfer" runs the
// handler as a job on this thread (ui/JobRunner.h, runJobHere: the transfers write through the
// program's shared read-in module and ask their questions mid-way), with this form as the job's
// window: SetProgress reports to the job's sink, which is where the window paints and "Cancel
// Transfer", the close box and Esc are heard. Engine code the handler calls takes Progress().
//
// Running is cleared when the begin handler returns or throws: a failing step never leaves the
// window stuck with "Begin Transfer" and "Close" disabled. The failure is shown to the user and
// the window is ready for another run. Closing the window while a run is under way only asks for
// a cancel; the run ends after its current record.
class TfTransferAbstractClass : public QDialog {
  Q_OBJECT
public:
  explicit TfTransferAbstractClass(QWidget *parent = nullptr);
  ~TfTransferAbstractClass() override;

  int Count() const { return count_; }
  int Total() const { return total_; }
  int Errors() const { return errors_; }
  int Skipped() const { return skipped_; }
  // "Cancel Transfer" (or the close box, or Esc) was pressed during the run.
  bool Cancelled() const { return cancelled_ || (progress_ && progress_->cancelled()); }
  bool Running() const { return running_; }

  void SetTotal(int value);
  // Count = n, the gauge and both times, and the actions refreshed; during a run also reported to
  // the run's sink (done n of Total()), where the window paints.
  void SetProgress(int n);
  // The running job's sink for engine code (reports show in the window, its cancel is Cancelled());
  // outside a run one that goes nowhere.
  ProgressSink &Progress();
  void SetSkippedCount(int value);
  void SetErrorCount(int value);
  void StartTiming();
  // Presses "Begin Transfer" once the window handles its events.
  void AutoStart();

  // The labels' texts, as shown.
  QString TimeSoFarText() const;
  QString TimePerRecordText() const;

  QAction *aBegin() const;
  QAction *aCancel() const;
  QAction *aClose() const;

protected:
  // The begin handler; descendants override it, call this first, then do the work.
  virtual void aBeginExecute();
  void aCancelExecute();
  void aCloseExecute();
  void UpdateActions();
  void SetRunning(bool value);
  void SetCancelled(bool value) { cancelled_ = value; }
  // Shows a report of the run's sink (at most every 50 ms and at its end): the total when it names
  // one, the count, the gauge and both times. A transfer with more counts adds them.
  virtual void ShowReport(const ProgressState::Snapshot &report);
  // A transfer that may run once: Begin stays disabled once its run has completed.
  void KeepBeginDisabled() { beginDone_ = true; }
  // Runs `work` as a job on this thread with this form as its window (see the class comment); the
  // begin handler runs this way. True when it ended without a cancel.
  bool RunInWindow(const std::function<void()> &work);

  void closeEvent(QCloseEvent *event) override;
  void reject() override;

  std::unique_ptr<Ui::TfTransferAbstractClass> ui;

private:
  void beginTriggered();
  void showCount(int n);

  int count_ = 0;
  int total_ = 0;
  int errors_ = 0;
  int skipped_ = 0;
  bool cancelled_ = false;
  bool running_ = false;
  bool beginDone_ = false;
  QElapsedTimer started_;
  ProgressSink *progress_ = nullptr;         // the running job's, while it runs
  qint64 shownDone_ = -1, shownTotal_ = -1;  // the report last on show
};

}  // namespace kivo
