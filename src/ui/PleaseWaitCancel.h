// The cancellable please-wait window that long loops on the GUI thread open, step and poll.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

namespace Ui {
class TfPleaseWaitCancel;
}

namespace kivo {

// Loop protocol:
//   PleaseWaitCancelInitialise("Exporting", rows);
//   for (...) { work; PleaseWaitCancelStep(); if (fPleaseWaitCancel->Cancelled()) break; }
//   const bool cancelled = PleaseWaitCancelFinalise();   // also on the error path
// Cancel, Escape, Space or Enter on the window (or closing it) only raise the flag; the window
// stays up until the loop finalises, so the loop always ends after a whole item.
class TfPleaseWaitCancel : public QDialog {
  Q_OBJECT
public:
  explicit TfPleaseWaitCancel(QWidget *parent = nullptr);
  ~TfPleaseWaitCancel() override;

  bool Cancelled() const { return cancelled_; }
  void SetCancelled(bool flag) { cancelled_ = flag; }
  // Shows `text` as the status line (empty clears it), re-fits the window and shows the time.
  void SetStatus(const QString &text);
  void SetPosition(int value);
  int Position() const;
  int Maximum() const;
  QString Status() const;
  QString TimeSoFarText() const;
  double ElapsedSeconds() const;

  // A job's report (the runner's pleaseWaitView): the bar at `done` of `total` (empty while the
  // total is not known), the status line at `text` when it changed, the time so far.
  void ShowReport(qint64 done, qint64 total, const QString &text);

  // Caption, empty bar, status and flag cleared, timing from now; the window is not shown.
  void Prepare(const QString &caption, int maximum);
  // Used by the free functions below: Prepare, then shown in front with the focus on Cancel.
  void Begin(const QString &caption, int maximum);
  void StepOne();
  void ShowElapsed();

protected:
  void reject() override;

private:
  std::unique_ptr<Ui::TfPleaseWaitCancel> ui;
  bool cancelled_ = false;
  QElapsedTimer started_;
  QList<QPointer<QWidget>> disabled_;  // windows this one disabled, to enable again at the end

  friend void PleaseWaitCancelInitialise(const QString &, int);
  friend bool PleaseWaitCancelFinalise();
};

// The one window, from PleaseWaitCancelInitialise to PleaseWaitCancelFinalise; null otherwise.
extern TfPleaseWaitCancel *fPleaseWaitCancel;

// Creates the window when missing, disables every other window of the program, sets the caption
// and the bar (0 of `maximum`), clears the cancel flag and the status and shows it.
void PleaseWaitCancelInitialise(const QString &caption, int maximum);
// One item done: bar plus one, time shown, pending events processed (a cancel is seen here).
void PleaseWaitCancelStep();
// Enables the disabled windows again, closes and frees the window and returns whether the user
// cancelled. Without a window it returns true, so a caller that finalises twice stops.
bool PleaseWaitCancelFinalise();

}  // namespace kivo
