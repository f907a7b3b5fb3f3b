// The listing sort order dialog.
#include "ui/ListingCustomSort.h"

#include "data/core/DataSource.h"
#include "data/listings/CustomSortOrder.h"
#include "ui/UsefulUi.h"

#include "ui_ListingCustomSort.h"

namespace kivo {

// Asks how the listings' custom sort order is to be set and carries out the answer. The dialog
// only turns its radio buttons into a Choice; ShowSelectListingCustomSortOrder runs it, does the
// work after OK and tells the caller whether anything was changed.
QPointer<TfListingSelectCustomSortOrder> fListingSelectCustomSortOrder;

TfListingSelectCustomSortOrder::TfListingSelectCustomSortOrder(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfListingSelectCustomSortOrder) {
  ui->setupUi(this);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfListingSelectCustomSortOrder::~TfListingSelectCustomSortOrder() = default;

// With none of the three tested buttons checked the answer is KeepCurrent, so an unset form
// changes nothing.
TfListingSelectCustomSortOrder::Choice TfListingSelectCustomSortOrder::choice() const {
  if (ui->rbNextOpenHomeTime->isChecked())
    return NextOpenHomeTime;
  if (ui->rbAdvert->isChecked())
    return Advert;
  if (ui->rbClearCustomSort->isChecked())
    return ClearCustomSort;
  return KeepCurrent;
}

bool ShowSelectListingCustomSortOrder() {
  TfListingSelectCustomSortOrder *form = CheckAndCreateForm(fListingSelectCustomSortOrder);
  if (form->exec() != QDialog::Accepted)
    return false;
  // Set only after the work has returned: a call that throws skips the assignment, and the caller
  // gets false.
  bool changed = false;
  reportingDataErrors([&] {
    // Scoped to the lambda, so it is gone before an error leaving the lambda is reported.
    ScopedWaitCursor wait;
    switch (form->choice()) {
    case TfListingSelectCustomSortOrder::NextOpenHomeTime:
      CalculateCustomSortFromOpenHomes(QDate::currentDate());
      changed = true;
      break;
    case TfListingSelectCustomSortOrder::ClearCustomSort:
      ClearCustomSortOrder();
      changed = true;
      break;
    case TfListingSelectCustomSortOrder::KeepCurrent:
    case TfListingSelectCustomSortOrder::Advert: break;  // no order is worked out from adverts
    }
  });
  return changed;
}

}  // namespace kivo

#include "moc_ListingCustomSort.cpp"
