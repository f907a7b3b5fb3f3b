// The transfer progress window: counters, times, actions and the guarded begin handler.
#include "ui/TransferAbstractClass.h"

#include "common/Dialogs.h"
#include "ui/ActionButton.h"
#include "ui/JobRunner.h"

#include "ui_TransferAbstractClass.h"

#include <QAction>
#include <QCloseEvent>
#include <QScopeGuard>

namespace kivo {

TfTransferAbstractClass::TfTransferAbstractClass(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfTransferAbstractClass) {
  ui->setupUi(this);
  bindButtonToAction(ui->bbBegin, ui->aBegin);
  bindButtonToAction(ui->bbCancel, ui->aCancel);
  bindButtonToAction(ui->bbClose, ui->aClose);
  connect(ui->aBegin, &QAction::triggered, this, &TfTransferAbstractClass::beginTriggered);
  connect(ui->aCancel, &QAction::triggered, this, &TfTransferAbstractClass::aCancelExecute);
  connect(ui->aClose, &QAction::triggered, this, &TfTransferAbstractClass::aCloseExecute);
  // Skipped and error counts show only once a transfer reports them.
  ui->lSkippedCaption->hide();
  ui->lSkipped->hide();
  ui->lErrorsCaption->hide();
  ui->lErrors->hide();
  ui->lTimeSoFar->clear();
  ui->lTimePerRecord->clear();
  UpdateActions();
}

TfTransferAbstractClass::~TfTransferAbstractClass() = default;

QAction *TfTransferAbstractClass::aBegin() const { return ui->aBegin; }
QAction *TfTransferAbstractClass::aCancel() const { return ui->aCancel; }
QAction *TfTransferAbstractClass::aClose() const { return ui->aClose; }

QString TfTransferAbstractClass::TimeSoFarText() const { return ui->lTimeSoFar->text(); }
QString TfTransferAbstractClass::TimePerRecordText() const { return ui->lTimePerRecord->text(); }

void TfTransferAbstractClass::SetTotal(int value) {
  total_ = value;
  ui->lTotal->setText(QString::number(value));
  ui->Gauge->setMaximum(qMax(0, value));
}

void TfTransferAbstractClass::SetProgress(int n) {
  showCount(n);
  shownDone_ = n;
  shownTotal_ = total_;
  if (progress_)
    progress_->report(n, total_);
}

void TfTransferAbstractClass::ShowReport(const ProgressState::Snapshot &report) {
  // A report SetProgress made is on show already (and what the transfer showed after it stays).
  if (report.done == shownDone_ && report.total == shownTotal_)
    return;
  shownDone_ = report.done;
  shownTotal_ = report.total;
  if (report.total > 0 && report.total != total_)
    SetTotal(int(report.total));
  showCount(int(report.done));
}

void TfTransferAbstractClass::showCount(int n) {
  count_ = n;
  ui->lCount->setText(QString::number(n));
  const double seconds = started_.isValid() ? started_.elapsed() / 1000.0 : 0.0;
  ui->lTimeSoFar->setText(QString::asprintf("%0.2f", seconds));
  // A gauge with no total shows nothing rather than the busy animation.
  ui->Gauge->setMaximum(qMax(qMax(0, total_), n));
  ui->Gauge->setValue(n);
  const int position = ui->Gauge->value();
  ui->lTimePerRecord->setText(position != 0 ? QString::asprintf("%0.2f", seconds / position) : QStringLiteral("???"));
  UpdateActions();
}

ProgressSink &TfTransferAbstractClass::Progress() { return progress_ ? *progress_ : NullProgress::instance(); }

bool TfTransferAbstractClass::RunInWindow(const std::function<void()> &work) {
  if (progress_) {  // already inside a run: part of it
    work();
    return !Cancelled();
  }
  JobView view;
  view.window = this;
  view.cancelButtons << ui->bbCancel;
  view.show = [this](const ProgressState::Snapshot &report) { ShowReport(report); };
  return runJobHere(view,
                    [&](ProgressSink &progress) {
                      progress_ = &progress;
                      const auto done = qScopeGuard([this, &progress] {
                        cancelled_ = cancelled_ || progress.cancelled();  // the run's cancel outlives it
                        progress_ = nullptr;
                      });
                      work();
                    }) == JobEnd::Finished &&
         !cancelled_;
}

void TfTransferAbstractClass::SetSkippedCount(int value) {
  skipped_ = value;
  ui->lSkipped->setText(QString::number(value));
  ui->lSkippedCaption->show();
  ui->lSkipped->show();
}

void TfTransferAbstractClass::SetErrorCount(int value) {
  errors_ = value;
  ui->lErrors->setText(QString::number(value));
  ui->lErrorsCaption->show();
  ui->lErrors->show();
}

void TfTransferAbstractClass::StartTiming() { started_.start(); }

void TfTransferAbstractClass::AutoStart() {
  QMetaObject::invokeMethod(ui->bbBegin, &QPushButton::click, Qt::QueuedConnection);
}

void TfTransferAbstractClass::aBeginExecute() {
  // A run's Begin cleared the cancel before its window first painted: a Cancel from then on counts.
  if (!progress_)
    cancelled_ = false;
  SetRunning(true);
  SetProgress(0);
  StartTiming();
}

void TfTransferAbstractClass::beginTriggered() {
  if (running_)
    return;
  // The descendant's handler may throw from any step: report it, and always come back to idle.
  try {
    cancelled_ = false;
    SetRunning(true);  // "Cancel Transfer" offered as the window first paints
    RunInWindow([this] { aBeginExecute(); });
  } catch (const std::exception &e) {
    SetRunning(false);
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
  SetRunning(false);
}

void TfTransferAbstractClass::aCancelExecute() { cancelled_ = true; }

void TfTransferAbstractClass::aCloseExecute() {
  if (!running_)
    close();
}

void TfTransferAbstractClass::SetRunning(bool value) {
  running_ = value;
  UpdateActions();
}

void TfTransferAbstractClass::UpdateActions() {
  ui->aBegin->setEnabled(!running_ && !beginDone_);
  ui->aClose->setEnabled(!running_);
  ui->aCancel->setEnabled(running_);
}

void TfTransferAbstractClass::closeEvent(QCloseEvent *event) {
  if (running_) {
    // The run holds this window's state; it ends after its current record and then may close.
    cancelled_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfTransferAbstractClass::reject() {
  if (running_) {
    cancelled_ = true;  // Esc is "Cancel Transfer" while running
    return;
  }
  QDialog::reject();
}

}  // namespace kivo

#include "moc_TransferAbstractClass.cpp"
