// The cancellable please-wait window and the functions that open, step and close it.
#include "ui/PleaseWaitCancel.h"

#include "ui_PleaseWaitCancel.h"

#include <QApplication>

#include <algorithm>
#include <limits>

namespace kivo {

TfPleaseWaitCancel *fPleaseWaitCancel = nullptr;

TfPleaseWaitCancel::TfPleaseWaitCancel(QWidget *parent) : QDialog(parent), ui(new Ui::TfPleaseWaitCancel) {
  ui->setupUi(this);
  connect(ui->bbCancel, &QPushButton::clicked, this, [this] { SetCancelled(true); });
  started_.start();
}

TfPleaseWaitCancel::~TfPleaseWaitCancel() = default;

void TfPleaseWaitCancel::reject() {
  // Escape and the window's close button ask for a cancel like the button does; the loop that
  // owns the window closes it through PleaseWaitCancelFinalise.
  SetCancelled(true);
}

void TfPleaseWaitCancel::SetStatus(const QString &text) {
  ui->lbComment->setText(text);
  adjustSize();
  ShowElapsed();
}

void TfPleaseWaitCancel::SetPosition(int value) { ui->ProgressBar1->setValue(value); }

int TfPleaseWaitCancel::Position() const { return ui->ProgressBar1->value(); }

int TfPleaseWaitCancel::Maximum() const { return ui->ProgressBar1->maximum(); }

QString TfPleaseWaitCancel::Status() const { return ui->lbComment->text(); }

QString TfPleaseWaitCancel::TimeSoFarText() const { return ui->lTimeSoFar->text(); }

double TfPleaseWaitCancel::ElapsedSeconds() const { return started_.isValid() ? started_.elapsed() / 1000.0 : 0.0; }

void TfPleaseWaitCancel::ShowElapsed() {
  ui->lTimeSoFar->setText(QString::asprintf("%0.0f seconds", ElapsedSeconds()));
}

void TfPleaseWaitCancel::ShowReport(qint64 done, qint64 total, const QString &text) {
  if (!text.isNull() && text != ui->lbComment->text()) {
    ui->lbComment->setText(text);
    adjustSize();
  }
  // The bar counts in int: a larger total is shown in proportion.
  const qint64 scale = total > std::numeric_limits<int>::max() ? total / std::numeric_limits<int>::max() + 1 : 1;
  ui->ProgressBar1->setRange(0, total > 0 ? static_cast<int>(total / scale) : 1);
  ui->ProgressBar1->setValue(total > 0 ? static_cast<int>(std::clamp(done, qint64(0), total) / scale) : 0);
  ShowElapsed();
}

void TfPleaseWaitCancel::Prepare(const QString &caption, int maximum) {
  setWindowTitle(caption);
  // QProgressBar treats 0..0 as "busy"; an empty loop shows an empty bar instead.
  ui->ProgressBar1->setRange(0, maximum > 0 ? maximum : 1);
  ui->ProgressBar1->setValue(0);
  cancelled_ = false;
  ui->lbComment->clear();
  started_.start();
  ShowElapsed();
  adjustSize();
}

void TfPleaseWaitCancel::Begin(const QString &caption, int maximum) {
  Prepare(caption, maximum);
  show();
  raise();
  activateWindow();
  ui->bbCancel->setFocus();
  started_.start();
}

void TfPleaseWaitCancel::StepOne() {
  // Past the maximum the bar stays full rather than resetting.
  if (Position() < Maximum())
    SetPosition(Position() + 1);
  ShowElapsed();
}

void PleaseWaitCancelInitialise(const QString &caption, int maximum) {
  if (!fPleaseWaitCancel)
    fPleaseWaitCancel = new TfPleaseWaitCancel();
  // A nested initialise keeps the windows the outer one disabled, so all come back at the end.
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget *w : windows) {
    if (w == fPleaseWaitCancel || !w->isVisible() || !w->isEnabled())
      continue;
    w->setEnabled(false);
    fPleaseWaitCancel->disabled_.append(w);
  }
  fPleaseWaitCancel->Begin(caption, maximum);
  QCoreApplication::processEvents();
}

void PleaseWaitCancelStep() {
  if (!fPleaseWaitCancel)
    return;
  fPleaseWaitCancel->StepOne();
  QCoreApplication::processEvents();
}

bool PleaseWaitCancelFinalise() {
  if (!fPleaseWaitCancel)
    return true;
  TfPleaseWaitCancel *w = fPleaseWaitCancel;
  fPleaseWaitCancel = nullptr;
  for (const QPointer<QWidget> &d : std::as_const(w->disabled_))
    if (d)
      d->setEnabled(true);
  const bool cancelled = w->Cancelled();
  w->hide();
  delete w;
  return cancelled;
}

}  // namespace kivo

#include "moc_PleaseWaitCancel.cpp"
