// The areas and production dialog.
#include "ui/SelLArea.h"

#include "common/Dialogs.h"
#include "ui/UsefulUi.h"

#include "ui_SelLArea.h"

namespace kivo {

// Collects three from/to ranges in one shared form and hands them over only after every box has
// converted. The OK button and the All button both end in accept, which stores the result in
// m_ranges. ShowSelectLandArea then copies that result to the caller.
QPointer<TSelLandArea> SelLandArea;

TSelLandArea::TSelLandArea(QWidget *parent) : TStdForm(parent), ui(new Ui::TSelLandArea) {
  ui->setupUi(this);
  const QStringList units{QStringLiteral("M2"), QStringLiteral("F2"), QStringLiteral("HA"), QStringLiteral("AC")};
  ui->cbLandUnit->addItems(units);
  ui->cbFloorUnit->addItems(units);
  ui->cbLandUnit->setCurrentText(QStringLiteral("M2"));
  ui->cbFloorUnit->setCurrentText(QStringLiteral("M2"));
  connect(ui->bbOK, &QPushButton::clicked, this, &TSelLandArea::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->bbAll, &QPushButton::clicked, this, [this] { allClear(); });
  FormCreate();
}

TSelLandArea::~TSelLandArea() = default;

AreaRangesInput TSelLandArea::boxes() const {
  AreaRangesInput in;
  in.Land = {ui->eLandFrom->text(), ui->eLandTo->text(), ui->cbLandZero->isChecked(), ui->cbLandUnit->currentText()};
  in.Floor = {ui->eFloorFrom->text(), ui->eFloorTo->text(), ui->cbFloorZero->isChecked(),
              ui->cbFloorUnit->currentText()};
  // Production has no unit box, so its unit is left empty.
  in.Production = {ui->eProdFrom->text(), ui->eProdTo->text(), ui->cbProdZero->isChecked(), QString()};
  return in;
}

void TSelLandArea::accept() {
  AreaRangeError bad;
  const std::optional<AreaRanges> r = AreaRangesFromBoxes(boxes(), &bad);
  if (!r) {
    // bad.Box indexes this array, so the order must match the box numbering AreaRangesFromBoxes
    // uses: index 3 is the floor area's upper box.
    QLineEdit *const boxesInOrder[] = {ui->eLandFrom, ui->eLandTo,   ui->eFloorFrom,
                                       ui->eFloorTo,  ui->eProdFrom, ui->eProdTo};
    showMessage(QStringLiteral("'%1' is not a valid integer value").arg(bad.Text));
    boxesInOrder[bad.Box]->setFocus();
    boxesInOrder[bad.Box]->selectAll();
    return;
  }
  // Reached only when all six boxes converted; a failed attempt leaves the ranges of the previous
  // OK in place.
  m_ranges = *r;
  TStdForm::accept();
}

// Sets the widest ranges, 0 to 999999999, and leaves the unit boxes as they are.
void TSelLandArea::allClear() {
  for (QLineEdit *from : {ui->eLandFrom, ui->eFloorFrom, ui->eProdFrom})
    from->setText(QStringLiteral("0"));
  for (QLineEdit *to : {ui->eLandTo, ui->eFloorTo, ui->eProdTo})
    to->setText(QStringLiteral("999999999"));
  for (QCheckBox *tick : {ui->cbLandZero, ui->cbFloorZero, ui->cbProdZero})
    tick->setChecked(false);
  // Goes through the same conversion as OK, so All also closes the form.
  accept();
}

bool ShowSelectLandArea(TNumRange &landArea, TNumRange &floorArea, TNumRange &production) {
  TSelLandArea *form = CheckAndCreateForm(SelLandArea);
  if (form->exec() != QDialog::Accepted)
    return false;
  // Copied only after acceptance, which keeps the caller's ranges intact on cancel.
  landArea = form->ranges().Land;
  floorArea = form->ranges().Floor;
  production = form->ranges().Production;
  return true;
}

}  // namespace kivo

#include "moc_SelLArea.cpp"
