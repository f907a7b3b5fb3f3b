// The Gallery's reference-pattern dialog.
#include "listings/ListingPrefixSelection.h"

#include "ui_ListingPrefixSelection.h"

#include "common/Dialogs.h"
#include "data/listings/GallerySelections.h"

namespace kivo {

// Edits a list of reference patterns in a list box and hands it back only when the dialog is
// accepted. ShowListingPrefixSelector loads the caller's patterns, runs the dialog modally and
// copies the box back, so a cancelled dialog leaves the caller's list untouched. The "all" button
// empties the box and accepts at once, so the caller then gets an empty list.
TfListingPrefixSelector::TfListingPrefixSelector(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfListingPrefixSelector) {
  ui->setupUi(this);
  connect(ui->btnAdd, &QPushButton::clicked, this, &TfListingPrefixSelector::AddClick);
  connect(ui->btnDelete, &QPushButton::clicked, this, &TfListingPrefixSelector::DeleteClick);
  connect(ui->btnAll, &QPushButton::clicked, this, [this] {
    ui->lbPrefix->clear();
    accept();
  });
}

TfListingPrefixSelector::~TfListingPrefixSelector() = default;

void TfListingPrefixSelector::setPatterns(const QStringList &patterns) {
  ui->lbPrefix->clear();
  ui->lbPrefix->addItems(patterns);
}

QStringList TfListingPrefixSelector::patterns() const {
  QStringList out;
  for (int i = 0; i < ui->lbPrefix->count(); ++i)
    out << ui->lbPrefix->item(i)->text();
  return out;
}

void TfListingPrefixSelector::AddClick() {
  QString answer;
  if (!inputQuery(QStringLiteral("Listing Reference Selection"),
                  QStringLiteral("e.g. LH* for all listings beginning with LH"), answer))
    return;
  QStringList list = patterns();
  // The box takes the last entry of the list, not the raw answer, so it shows the pattern as it
  // was stored.
  if (addReferencePattern(list, answer))
    ui->lbPrefix->addItem(list.last());
}

void TfListingPrefixSelector::DeleteClick() {
  for (int i = 0; i < ui->lbPrefix->count(); ++i)
    if (ui->lbPrefix->item(i)->isSelected()) {
      // takeItem gives up the list's ownership, so the item is deleted here. Returning at once
      // avoids going on with indexes that have shifted.
      delete ui->lbPrefix->takeItem(i);
      return;
    }
}

bool ShowListingPrefixSelector(QStringList &patterns) {
  TfListingPrefixSelector form;
  form.setPatterns(patterns);
  if (form.exec() != QDialog::Accepted)
    return false;
  patterns = form.patterns();
  return true;
}

}  // namespace kivo

#include "moc_ListingPrefixSelection.cpp"
