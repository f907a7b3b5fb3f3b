// The progress window of long transfers, imports and exports: counts, times and a cancel.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class QAction;
class QPushButton;

namespace Ui {
class TfTransferAbstractClass;
}

namespace kivo {

// A transfer derives from this form and does its work in its own aBeginExecute, which first calls
// this one (counts reset, Running set, timing started) and then walks its records, calling
// SetProgress once per record (that is where the window answers the user, and where "Cancel
// Transfer" is noticed) and stopping when Cancelled() is true.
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
  bool Cancelled() const { return cancelled_; }
  bool Running() const { return running_; }

  void SetTotal(int value);
  // Count = n, the gauge and both times; then lets pending events run and refreshes the actions.
  void SetProgress(int n);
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
  // A transfer that may run once: Begin stays disabled once its run has completed.
  void KeepBeginDisabled() { beginDone_ = true; }

  void closeEvent(QCloseEvent *event) override;
  void reject() override;

  std::unique_ptr<Ui::TfTransferAbstractClass> ui;

private:
  void beginTriggered();

  int count_ = 0;
  int total_ = 0;
  int errors_ = 0;
  int skipped_ = 0;
  bool cancelled_ = false;
  bool running_ = false;
  bool beginDone_ = false;
  QElapsedTimer started_;
};

}  // namespace kivo
