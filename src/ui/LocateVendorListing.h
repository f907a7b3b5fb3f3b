// "Select Listing": picks one of a vendor's listings, asking only when there is a choice.
#pragma once

#include "db/Query.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfLocateVendorListing;
}

namespace kivo {

class LookupGrid;

class TfLocateVendorListing : public QDialog {
  Q_OBJECT
public:
  // Shows the listings of `list` (Ref, status and the property's address).
  explicit TfLocateVendorListing(db::Query *list, QWidget *parent = nullptr);
  ~TfLocateVendorListing() override;

private:
  std::unique_ptr<Ui::TfLocateVendorListing> ui;
  LookupGrid *grid_ = nullptr;
};

// The Code of the vendor's one listing without asking; with several, the chosen one (0 on
// Cancel); 0 when the vendor has none. `hasListings`, when given, tells the two 0s apart.
int ShowLocateVendorListing(int vendorCode, bool *hasListings = nullptr);

}  // namespace kivo
