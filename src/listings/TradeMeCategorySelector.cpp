// The TradeMe category picker.
#include "listings/TradeMeCategorySelector.h"

#include "ui_TradeMeCategorySelector.h"

#include "data/listings/ListingCategoryData.h"

namespace kivo {

TfTradeMeCategorySelector::TfTradeMeCategorySelector(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfTradeMeCategorySelector) {
  ui->setupUi(this);
  for (const TradeMeListingType &t : TradeMeListingTypes()) {
    auto *item = new QListWidgetItem(t.description, ui->grdListingType);
    item->setData(Qt::UserRole, t.listingType);
  }
  // Connected before the setCurrentRow(0) below, whose move from no row to row 0 is what fills the
  // property types the first time. Selected earlier, the second list would open empty.
  connect(ui->grdListingType, &QListWidget::currentRowChanged, this, [this] { fillPropertyTypes(); });
  connect(ui->grdPropertyType, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui->grdListingType->setCurrentRow(0);
}

TfTradeMeCategorySelector::~TfTradeMeCategorySelector() = default;

// Rebuilds the second list from the group of the current listing type and puts it on its first
// row, so a property choice does not survive a change of listing type. Without a current row the
// list stays empty.
void TfTradeMeCategorySelector::fillPropertyTypes() {
  ui->grdPropertyType->clear();
  const QListWidgetItem *current = ui->grdListingType->currentItem();
  if (!current)
    return;
  for (const TradeMePropertyType &p :
       TradeMePropertyTypes(TradeMeListingGroup(current->data(Qt::UserRole).toString()))) {
    auto *item = new QListWidgetItem(p.description, ui->grdPropertyType);
    item->setData(Qt::UserRole, p.letter);
  }
  ui->grdPropertyType->setCurrentRow(0);
}

namespace trademe_selector {
// The first exact match wins; a letter that is not in the list leaves the current row where it
// was.
void locate(QListWidget *list, const QString &letter) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toString() == letter) {
      list->setCurrentRow(i);
      return;
    }
}
}  // namespace trademe_selector

bool TfTradeMeCategorySelector::Execute(QString &listingType, QString &propertyType) {
  // The listing type goes first: moving its row refills the property types and resets them to row
  // 0, which would undo a property letter located earlier.
  trademe_selector::locate(ui->grdListingType, listingType);
  trademe_selector::locate(ui->grdPropertyType, propertyType);
  if (exec() != QDialog::Accepted)
    return false;
  const QListWidgetItem *lt = ui->grdListingType->currentItem();
  const QListWidgetItem *pt = ui->grdPropertyType->currentItem();
  // A group without property types has no current row; OK then counts as a cancel and both letters
  // keep their old values.
  if (!lt || !pt)
    return false;
  listingType = lt->data(Qt::UserRole).toString();
  propertyType = pt->data(Qt::UserRole).toString();
  return true;
}

bool SelectTradeMeCategory(QString &listingType, QString &propertyType) {
  TfTradeMeCategorySelector form;
  return form.Execute(listingType, propertyType);
}

}  // namespace kivo

#include "moc_TradeMeCategorySelector.cpp"
