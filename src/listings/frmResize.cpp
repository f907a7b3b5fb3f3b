// "Resize Image".
#include "listings/frmResize.h"

#include "common/ImageManagerRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace kivo {

QPointer<TfrmResize> frmResize;

TfrmResize::TfrmResize(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmResize"));
  setWindowTitle(QStringLiteral("Resize Image"));
  eWidth = new QLineEdit(this);
  eWidth->setObjectName(QStringLiteral("eWidth"));
  eHeight = new QLineEdit(this);
  eHeight->setObjectName(QStringLiteral("eHeight"));
  btnKAR = new QCheckBox(QStringLiteral("&Keep Aspect Ratio"), this);
  btnKAR->setObjectName(QStringLiteral("btnKAR"));
  btnKAR->setChecked(true);
  FilterBox = new QComboBox(this);
  FilterBox->setObjectName(QStringLiteral("FilterBox"));
  FilterBox->addItems({QStringLiteral("Nearest Neighbor"), QStringLiteral("Bilinear")});
  FilterBox->setCurrentIndex(1);
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1->setRange(1, 1000);
  TrackBar1->setTickInterval(100);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  lPercent = new QLabel(this);
  lPercent->setObjectName(QStringLiteral("lPercent"));
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OKBtn"));
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelBtn"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(eWidth, &QLineEdit::textChanged, this, &TfrmResize::widthEdited);
  connect(eHeight, &QLineEdit::textChanged, this, &TfrmResize::heightEdited);
  connect(TrackBar1, &QSlider::valueChanged, this, &TfrmResize::trackMoved);
  auto *form = new QFormLayout(this);
  form->addRow(QStringLiteral("Width:"), eWidth);
  form->addRow(QStringLiteral("Height:"), eHeight);
  form->addRow(btnKAR);
  form->addRow(QStringLiteral("Filter:"), FilterBox);
  form->addRow(TrackBar1, lPercent);
  form->addRow(buttons);
}

void TfrmResize::widthEdited() {
  if (m_updating || !btnKAR->isChecked())
    return;
  m_updating = true;
  eHeight->setText(QString::number(KeptAspectSide(SizeEditValue(eWidth->text()), m_inWidth, m_inHeight)));
  m_updating = false;
}

void TfrmResize::heightEdited() {
  if (m_updating || !btnKAR->isChecked())
    return;
  m_updating = true;
  eWidth->setText(QString::number(KeptAspectSide(SizeEditValue(eHeight->text()), m_inHeight, m_inWidth)));
  m_updating = false;
}

void TfrmResize::trackMoved(int position) {
  lPercent->setText(TrackBarPercent(position));
  if (m_updating)
    return;
  m_updating = true;
  eWidth->setText(QString::number(TrackBarSide(position, m_inWidth)));
  eHeight->setText(QString::number(TrackBarSide(position, m_inHeight)));
  m_updating = false;
}

bool TfrmResize::Execute(int inWidth, int inHeight, int &outWidth, int &outHeight, ResampleKind &kind) {
  m_inWidth = inWidth;
  m_inHeight = inHeight;
  m_updating = true;
  eWidth->setText(QString::number(inWidth));
  eHeight->setText(QString::number(inHeight));
  TrackBar1->setValue(1000);
  m_updating = false;
  lPercent->setText(QStringLiteral("100%"));
  if (exec() != QDialog::Accepted)
    return false;
  outWidth = SizeEditValue(eWidth->text());
  outHeight = SizeEditValue(eHeight->text());
  kind = FilterBox->currentIndex() == 0 ? ResampleKind::Nearest : ResampleKind::Bilinear;
  return true;
}

}  // namespace kivo
