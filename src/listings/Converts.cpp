// "Converter".
#include "listings/Converts.h"

#include "ui_Converts.h"

#include "data/listings/ImageManagerRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace kivo {

// A QPointer, so it turns null when the dialog is deleted.
QPointer<TConverts> Converts;

TConverts::TConverts(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowTitleHint), ui(new Ui::TConverts) {
  ui->setupUi(this);
  FormatBox = ui->FormatBox;
  btnColors = ui->btnColors;
  Label2 = ui->Label2;
  btnGray = ui->btnGray;
  btnDither = ui->btnDither;
  for (int i = 0; i < kConverterFormats; ++i)
    FormatBox->addItem(QString::fromLatin1(ConverterFormatAt(i).item));
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after the items are added, since the first item added to an empty combo box becomes
  // current and would already call selectFormat.
  connect(FormatBox, &QComboBox::currentIndexChanged, this, &TConverts::selectFormat);
  connect(btnColors, &QScrollBar::valueChanged, this, [this](int v) {
    // While the bar is disabled the label holds the format's own text, which a value change must
    // not overwrite.
    if (btnColors->isEnabled())
      Label2->setText(QStringLiteral("Colors: %1").arg(v));
  });
}

TConverts::~TConverts() = default;

void TConverts::selectFormat(int index) {
  const ConverterFormat &row = ConverterFormatAt(index);
  btnColors->setEnabled(row.coloursEnabled);
  if (row.coloursEnabled) {
    btnColors->setRange(1, row.coloursMax);
    btnColors->setValue(row.coloursMax);
    // Set explicitly because setValue emits nothing when the value is already the maximum, and the
    // label would keep the previous format's text.
    Label2->setText(QStringLiteral("Colors: %1").arg(row.coloursMax));
  } else {
    Label2->setText(QString::fromLatin1(row.label));
  }
  // Unticked before it is disabled, as choice() reads the tick without looking at the enabled
  // state.
  if (!row.greyEnabled)
    btnGray->setChecked(false);
  btnGray->setEnabled(row.greyEnabled);
  if (!row.ditherEnabled)
    btnDither->setChecked(false);
  btnDither->setEnabled(row.ditherEnabled);
}

ConverterChoice TConverts::choice() const {
  const ConverterFormat &row = ConverterFormatAt(FormatBox->currentIndex());
  ConverterChoice c;
  c.layout = row.layout;
  // A fixed format reports its own maximum: 16 gives 16, while 0, meaning no count in the row,
  // gives 256.
  c.colours = row.coloursEnabled ? btnColors->value() : (row.coloursMax > 0 ? row.coloursMax : 256);
  c.greyScale = btnGray->isChecked();
  c.dither = btnDither->isChecked();
  return c;
}

bool TConverts::Execute(ConverterChoice &out) {
  btnGray->setEnabled(true);
  btnDither->setEnabled(true);
  btnDither->setChecked(true);
  btnGray->setChecked(false);
  // setCurrentIndex signals only a change of index. If the start format is already current,
  // selectFormat is called directly, so the colour bar goes back to its maximum on each opening.
  if (FormatBox->currentIndex() == kConverterStartFormat)
    selectFormat(kConverterStartFormat);
  else
    FormatBox->setCurrentIndex(kConverterStartFormat);
  // On cancel the caller's choice is left untouched.
  if (exec() != QDialog::Accepted)
    return false;
  out = choice();
  return true;
}

}  // namespace kivo

#include "moc_Converts.cpp"
