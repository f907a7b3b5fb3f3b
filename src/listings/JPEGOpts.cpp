// "JPEG Options".
#include "listings/JPEGOpts.h"

#include "ui_JPEGOpts.h"

#include "common/Global.h"
#include "ui/UsefulUi.h"

namespace kivo {

QPointer<TJPEGOpts> JPEGOpts;

TJPEGOpts::TJPEGOpts(QWidget *parent) : QDialog(parent), ui(new Ui::TJPEGOpts) {
  ui->setupUi(this);
  TrackBar1 = ui->TrackBar1;
  Label2 = ui->Label2;
  PEnc = ui->PEnc;
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Label2 is the receiver, so the connection ends with the label.
  connect(TrackBar1, &QSlider::valueChanged, Label2, [this](int v) { Label2->setText(QString::number(v)); });
}

TJPEGOpts::~TJPEGOpts() = default;

void TJPEGOpts::showEvent(QShowEvent *event) {
  // Read at each showing rather than in the constructor, so a form kept from an earlier call drops
  // choices that were cancelled.
  TrackBar1->setValue(GetJPGQuality());
  // Set directly because valueChanged is silent when the value stays the same.
  Label2->setText(QString::number(TrackBar1->value()));
  PEnc->setChecked(GetJPGProgressive());
  QDialog::showEvent(event);
}

// QDialog::accept is virtual, so the OK button's connection arrives here and stores both settings
// before closing.
void TJPEGOpts::accept() {
  SetJPGQuality(TrackBar1->value());
  SetJPGProgressive(PEnc->isChecked());
  QDialog::accept();
}

bool ShowJPEGOpts() { return CheckAndCreateForm(JPEGOpts)->exec() == QDialog::Accepted; }

}  // namespace kivo

#include "moc_JPEGOpts.cpp"
