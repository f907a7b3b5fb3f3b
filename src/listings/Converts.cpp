// "Converter".
#include "listings/Converts.h"

#include "common/ImageManagerRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace kivo {

QPointer<TConverts> Converts;

TConverts::TConverts(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("Converts"));
  setWindowTitle(QStringLiteral("Converter"));
  FormatBox = new QComboBox(this);
  FormatBox->setObjectName(QStringLiteral("FormatBox"));
  for (int i = 0; i < kConverterFormats; ++i)
    FormatBox->addItem(QString::fromLatin1(ConverterFormatAt(i).item));
  btnColors = new QScrollBar(Qt::Horizontal, this);
  btnColors->setObjectName(QStringLiteral("btnColors"));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  btnGray = new QCheckBox(QStringLiteral("&Grayscale"), this);
  btnGray->setObjectName(QStringLiteral("btnGray"));
  btnDither = new QCheckBox(QStringLiteral("&Dither"), this);
  btnDither->setObjectName(QStringLiteral("btnDither"));
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OKBtn"));
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelBtn"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(FormatBox, &QComboBox::currentIndexChanged, this, &TConverts::selectFormat);
  connect(btnColors, &QScrollBar::valueChanged, this, [this](int v) {
    if (btnColors->isEnabled())
      Label2->setText(QStringLiteral("Colors: %1").arg(v));
  });
  auto *grid = new QGridLayout(this);
  grid->addWidget(FormatBox, 0, 0, 1, 2);
  grid->addWidget(btnColors, 1, 0);
  grid->addWidget(Label2, 1, 1);
  grid->addWidget(btnGray, 2, 0);
  grid->addWidget(btnDither, 2, 1);
  grid->addWidget(buttons, 3, 0, 1, 2);
}

void TConverts::selectFormat(int index) {
  const ConverterFormat &row = ConverterFormatAt(index);
  btnColors->setEnabled(row.coloursEnabled);
  if (row.coloursEnabled) {
    btnColors->setRange(1, row.coloursMax);
    btnColors->setValue(row.coloursMax);
    Label2->setText(QStringLiteral("Colors: %1").arg(row.coloursMax));
  } else {
    Label2->setText(QString::fromLatin1(row.label));
  }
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
  if (FormatBox->currentIndex() == kConverterStartFormat)
    selectFormat(kConverterStartFormat);
  else
    FormatBox->setCurrentIndex(kConverterStartFormat);
  if (exec() != QDialog::Accepted)
    return false;
  out = choice();
  return true;
}

}  // namespace kivo
