// The cancellable please-wait window: the view of a job (ui/JobRunner.h, pleaseWaitView).
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

namespace Ui {
class TfPleaseWaitCancel;
}

namespace kivo {

// Cancel, Escape, Space or Enter on the window (or closing it) only raise the flag; the window
// stays up until the job ends, so the job always ends after a whole item.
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

  // Caption, empty bar, status and flag cleared, timing from now, the focus on Cancel; the window
  // is not shown.
  void Prepare(const QString &caption, int maximum);
  void ShowElapsed();

protected:
  void reject() override;

private:
  std::unique_ptr<Ui::TfPleaseWaitCancel> ui;
  bool cancelled_ = false;
  QElapsedTimer started_;
};

}  // namespace kivo
