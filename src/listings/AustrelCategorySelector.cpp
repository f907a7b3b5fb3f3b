// The REAXML category picker.
#include "listings/AustrelCategorySelector.h"

#include "ui_AustrelCategorySelector.h"

#include "data/listings/ListingCategoryData.h"

namespace kivo {

TfAustrelCategorySelector::TfAustrelCategorySelector(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfAustrelCategorySelector) {
  ui->setupUi(this);
  // Only the button being switched on refills the list; the one going off at the same time is
  // ignored.
  for (QRadioButton *r : {ui->rbResidential, ui->rbRural, ui->rbCommercial, ui->rbLand, ui->rbBusiness})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        kindChosen();
    });
  connect(ui->lbSubCategory, &QListWidget::currentRowChanged, this, [this] { updateOk(); });
  connect(ui->lbSubCategory, &QListWidget::itemDoubleClicked, this, [this] {
    // A double-click must meet the same condition as the OK button.
    if (ui->bbOK->isEnabled())
      accept();
  });
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  updateOk();
}

TfAustrelCategorySelector::~TfAustrelCategorySelector() = default;

// The order of this array must match ReaXmlKinds(), since the index is used there: the rural
// button gives 1. No choice gives -1, which callers must test before using it.
int TfAustrelCategorySelector::chosenKind() const {
  const QRadioButton *const kinds[] = {ui->rbResidential, ui->rbRural, ui->rbCommercial, ui->rbLand, ui->rbBusiness};
  for (int i = 0; i < 5; ++i)
    if (kinds[i]->isChecked())
      return i;
  return -1;
}

// The sub-categories belong to one kind, so the old ones are removed before the new ones are
// added.
void TfAustrelCategorySelector::kindChosen() {
  ui->lbSubCategory->clear();
  const int kind = chosenKind();
  if (kind >= 0)
    ui->lbSubCategory->addItems(ReaXmlKinds().at(kind).subtypes);
  updateOk();
}

void TfAustrelCategorySelector::updateOk() {
  ui->bbOK->setEnabled(chosenKind() >= 0 && ui->lbSubCategory->currentRow() >= 0);
}

bool TfAustrelCategorySelector::SelectCategory(QString &text) {
  if (exec() != QDialog::Accepted || !ui->bbOK->isEnabled())
    return false;
  // An enabled OK button means a kind and a row are chosen, so the index and the current item are
  // valid here. The result is the kind, a comma without a space, and the sub-category.
  text = ReaXmlKinds().at(chosenKind()).kind + QLatin1Char(',') + ui->lbSubCategory->currentItem()->text();
  return true;
}

}  // namespace kivo

#include "moc_AustrelCategorySelector.cpp"
