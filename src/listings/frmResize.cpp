// "Resize Image".
#include "listings/frmResize.h"

#include "ui_frmResize.h"

#include "data/listings/ImageManagerRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace kivo {

// A QPointer becomes null by itself when the form is deleted.
QPointer<TfrmResize> frmResize;

TfrmResize::TfrmResize(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui(new Ui::TfrmResize) {
  ui->setupUi(this);
  eWidth = ui->eWidth;
  eHeight = ui->eHeight;
  btnKAR = ui->btnKAR;
  FilterBox = ui->FilterBox;
  TrackBar1 = ui->TrackBar1;
  lPercent = ui->lPercent;
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(eWidth, &QLineEdit::textChanged, this, &TfrmResize::widthEdited);
  connect(eHeight, &QLineEdit::textChanged, this, &TfrmResize::heightEdited);
  connect(TrackBar1, &QSlider::valueChanged, this, &TfrmResize::trackMoved);
}

TfrmResize::~TfrmResize() = default;

// Setting the other edit fires its textChanged at once; m_updating stops that handler from
// recalculating the side being typed. With an 800 by 600 picture, typing 400 sets the height from
// KeptAspectSide(400, 800, 600).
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

// The label follows the bar before the guard is tested. Both sides are taken from the original
// size, not from the edits, so repeated moves add no rounding error, and the guard keeps each edit
// from adjusting the other.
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
  // Held while the start values go in, so neither the edits nor the bar recalculates them.
  m_updating = true;
  eWidth->setText(QString::number(inWidth));
  eHeight->setText(QString::number(inHeight));
  TrackBar1->setValue(1000);
  m_updating = false;
  // Set directly because a bar already at 1000 emits no valueChanged.
  lPercent->setText(QStringLiteral("100%"));
  if (exec() != QDialog::Accepted)
    return false;
  outWidth = SizeEditValue(eWidth->text());
  outHeight = SizeEditValue(eHeight->text());
  // Any index other than 0, also -1 for no choice, gives Bilinear.
  kind = FilterBox->currentIndex() == 0 ? ResampleKind::Nearest : ResampleKind::Bilinear;
  return true;
}

}  // namespace kivo

#include "moc_frmResize.cpp"
