// The listing delete confirmation form and its factory.
#include "ui/DeleteListingForm.h"

#include "ui/UsefulUi.h"

#include "ui_DeleteListingForm.h"

namespace kivo {

QPointer<TDeleteListing> fDeleteListing;

TDeleteListing::TDeleteListing(QWidget *parent) : QDialog(parent), ui(new Ui::TDeleteListing) {
  ui->setupUi(this);
}

TDeleteListing::~TDeleteListing() = default;

void TDeleteListing::SetDescriptions(const QString &listing, const QString &property, const QString &vendor) {
  ui->lListing->setText(listing);
  ui->lProperty->setText(property);
  ui->lVendor->setText(vendor);
}

bool TDeleteListing::DeleteVendor() const { return ui->cbDeleteVendor->isChecked(); }
void TDeleteListing::SetDeleteVendor(bool on) { ui->cbDeleteVendor->setChecked(on); }
bool TDeleteListing::DeleteActivity() const { return ui->cbDeleteActivity->isChecked(); }
void TDeleteListing::SetDeleteActivity(bool on) { ui->cbDeleteActivity->setChecked(on); }

TDeleteListing *CreateDeleteListing() { return CheckAndCreateForm(fDeleteListing); }

bool VendorOfferedForDeletion(const QString &typeId, const QString &status) {
  // A type list as long as "VEND,B" holds a second type (a buyer, a tenant): that contact stays.
  return typeId.contains(QLatin1String("VE")) && typeId.size() < 6 && status == QLatin1String("D");
}

}  // namespace kivo
