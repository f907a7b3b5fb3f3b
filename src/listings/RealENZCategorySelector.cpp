// The RealENZ category picker.
#include "listings/RealENZCategorySelector.h"

#include "ui_RealENZCategorySelector.h"

#include "data/listings/ILSData.h"

namespace kivo {

// The list follows the radio buttons: turning one on calls typeChosen(), which refills the classes
// and enables OK. Until then OK is disabled, and a double-click, which bypasses that button, tests
// its state before accepting.
TfRealENZCategorySelector::TfRealENZCategorySelector(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfRealENZCategorySelector) {
  ui->setupUi(this);
  for (QRadioButton *r : {ui->rbResidential, ui->rbCommercial, ui->rbRural})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        typeChosen();
    });
  connect(ui->grdListingClass, &QListWidget::itemDoubleClicked, this, [this] {
    if (ui->bbOK->isEnabled())
      accept();
  });
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui->bbOK->setEnabled(false);
}

TfRealENZCategorySelector::~TfRealENZCategorySelector() = default;

int TfRealENZCategorySelector::chosenType() const {
  if (ui->rbResidential->isChecked())
    return 1;
  if (ui->rbCommercial->isChecked())
    return 2;
  if (ui->rbRural->isChecked())
    return 3;
  return 0;
}

// Rebuilds the list from the class table filtered by type. Each row shows the Description and
// carries its Code as user data, which is what SelectCategory() compares and returns. With no
// classes the list has no current item.
void TfRealENZCategorySelector::typeChosen() {
  ui->grdListingClass->clear();
  const int type = chosenType();
  ui->bbOK->setEnabled(type > 0);
  if (type == 0)
    return;
  db::Table &classes = CreateILSData().tListingClass;
  CreateILSData().FilterListingClass(type);
  if (!classes.isActive())
    classes.open();
  for (classes.first(); !classes.eof(); classes.next()) {
    auto *item = new QListWidgetItem(classes.field("Description").asString(), ui->grdListingClass);
    item->setData(Qt::UserRole, classes.field("Code").asInteger());
  }
  ui->grdListingClass->setCurrentRow(0);
}

// The type must be preset first: checking its button fills the list at once, and only then can the
// class be found in it. Type 2, for example, checks types[1], Commercial. A class that is not
// found leaves the current row as it was. On Cancel both arguments keep their values.
bool TfRealENZCategorySelector::SelectCategory(int &listingType, int &classCode) {
  QRadioButton *const types[] = {ui->rbResidential, ui->rbCommercial, ui->rbRural};
  if (listingType >= 1 && listingType <= 3)
    types[listingType - 1]->setChecked(true);
  if (classCode > 0)
    for (int i = 0; i < ui->grdListingClass->count(); ++i)
      if (ui->grdListingClass->item(i)->data(Qt::UserRole).toInt() == classCode)
        ui->grdListingClass->setCurrentRow(i);
  if (exec() != QDialog::Accepted || chosenType() == 0)
    return false;
  listingType = chosenType();
  const QListWidgetItem *current = ui->grdListingClass->currentItem();
  classCode = current ? current->data(Qt::UserRole).toInt() : 0;
  return true;
}

}  // namespace kivo

#include "moc_RealENZCategorySelector.cpp"
