// TDeleteListing: the confirmation shown before a listing is deleted, with the vendor and activity choices.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TDeleteListing;
}

namespace kivo {

class TDeleteListing : public QDialog {
  Q_OBJECT
public:
  explicit TDeleteListing(QWidget *parent = nullptr);
  ~TDeleteListing() override;

  // The three description lines: the listing, its property's address, its vendor.
  void SetDescriptions(const QString &listing, const QString &property, const QString &vendor);
  // "Also Delete Vendor (if not linked to another listing or sale)".
  bool DeleteVendor() const;
  void SetDeleteVendor(bool on);
  // "Delete Activity for this Listing".
  bool DeleteActivity() const;
  void SetDeleteActivity(bool on);

private:
  std::unique_ptr<Ui::TDeleteListing> ui;
};

// The form, created on first use and kept for later calls.
extern QPointer<TDeleteListing> fDeleteListing;

TDeleteListing *CreateDeleteListing();

// Shows the form for the listing module's delete confirmation (the prompt kind
// deleteListingKind of data/KivoStdListDataSet.h) through the dialogs service on screen.
void registerDeleteListingForm();

}  // namespace kivo
