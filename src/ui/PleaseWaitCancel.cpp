// The cancellable please-wait window.
#include "ui/PleaseWaitCancel.h"

#include "ui_PleaseWaitCancel.h"

#include <algorithm>
#include <limits>

namespace kivo {

TfPleaseWaitCancel::TfPleaseWaitCancel(QWidget *parent) : QDialog(parent), ui(new Ui::TfPleaseWaitCancel) {
  ui->setupUi(this);
  connect(ui->bbCancel, &QPushButton::clicked, this, [this] { SetCancelled(true); });
  started_.start();
}

TfPleaseWaitCancel::~TfPleaseWaitCancel() = default;

void TfPleaseWaitCancel::reject() {
  // Escape and the window's close button ask for a cancel like the button does; the job's end
  // closes the window.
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
  ui->bbCancel->setFocus();
}

}  // namespace kivo

#include "moc_PleaseWaitCancel.cpp"
