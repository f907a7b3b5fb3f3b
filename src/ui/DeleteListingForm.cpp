// The listing delete confirmation form, its factory and its place in the dialogs service.
#include "ui/DeleteListingForm.h"

#include "data/listings/KivoStdListDataSet.h"
#include "ui/UsefulUi.h"
#include "ui/WidgetDialogs.h"

#include "ui_DeleteListingForm.h"

namespace kivo {

// Asks for confirmation before a listing is deleted, with two check boxes for what else should go.
// The registered handler fills the shared form from the prompt's fields, runs it modally and
// returns the button together with both choices under the same field names they came in by.
QPointer<TDeleteListing> fDeleteListing;

TDeleteListing::TDeleteListing(QWidget *parent) : QDialog(parent), ui(new Ui::TDeleteListing) { ui->setupUi(this); }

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

void registerDeleteListingForm() {
  // The parent offered is ignored, because the form is shared between calls and not made for this
  // one.
  registerPromptForm(QString::fromLatin1(deleteListingKind), [](const Prompt &p, QWidget *) {
    const QString vendorChoice = QStringLiteral("deleteVendor");
    const QString activityChoice = QStringLiteral("deleteActivity");
    TDeleteListing *form = CreateDeleteListing();
    form->SetDescriptions(p.fields.value(QStringLiteral("listing")).toString(),
                          p.fields.value(QStringLiteral("property")).toString(),
                          p.fields.value(QStringLiteral("vendor")).toString());
    // Both boxes are set on every call, or the kept form would show the ticks of the previous
    // listing; a missing field gives an unticked box.
    form->SetDeleteVendor(p.fields.value(vendorChoice).toBool());
    form->SetDeleteActivity(p.fields.value(activityChoice).toBool());
    Answer a;
    a.button = form->exec() == QDialog::Accepted ? Ok : Cancel;
    // The choices are filled in after Cancel too, so the caller must look at the button first.
    a.fields = {{vendorChoice, form->DeleteVendor()}, {activityChoice, form->DeleteActivity()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_DeleteListingForm.cpp"
