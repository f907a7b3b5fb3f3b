// "JPEG Options".
#include "listings/JPEGOpts.h"

#include "common/Global.h"
#include "ui/UsefulUi.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace kivo {

QPointer<TJPEGOpts> JPEGOpts;

TJPEGOpts::TJPEGOpts(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("JPEGOpts"));
  setWindowTitle(QStringLiteral("JPEG Options"));
  auto *caption = new QLabel(QStringLiteral("JPEG Image Quality"), this);
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1->setRange(10, 100);
  TrackBar1->setTickInterval(5);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  PEnc = new QCheckBox(QStringLiteral("Progressive Encoding"), this);
  PEnc->setObjectName(QStringLiteral("PEnc"));
  PEnc->setEnabled(false);
  auto *note = new QLabel(QStringLiteral("(Disabled - always false)"), this);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(TrackBar1, &QSlider::valueChanged, Label2, [this](int v) { Label2->setText(QString::number(v)); });
  auto *grid = new QGridLayout(this);
  grid->addWidget(caption, 0, 0, 1, 2);
  grid->addWidget(TrackBar1, 1, 0);
  grid->addWidget(Label2, 1, 1);
  grid->addWidget(PEnc, 2, 0);
  grid->addWidget(note, 2, 1);
  grid->addWidget(buttons, 3, 0, 1, 2);
}

void TJPEGOpts::showEvent(QShowEvent *event) {
  TrackBar1->setValue(GetJPGQuality());
  Label2->setText(QString::number(TrackBar1->value()));
  PEnc->setChecked(GetJPGProgressive());
  QDialog::showEvent(event);
}

void TJPEGOpts::accept() {
  SetJPGQuality(TrackBar1->value());
  SetJPGProgressive(PEnc->isChecked());
  QDialog::accept();
}

bool ShowJPEGOpts() { return CheckAndCreateForm(JPEGOpts)->exec() == QDialog::Accepted; }

}  // namespace kivo
