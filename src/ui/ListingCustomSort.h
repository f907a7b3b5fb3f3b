// "Listing Sort Order": how the listings' custom sort order is worked out.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfListingSelectCustomSortOrder;
}

namespace kivo {

class TfListingSelectCustomSortOrder : public QDialog {
  Q_OBJECT
public:
  // The choices of "Calculate Order From", in their order.
  enum Choice { KeepCurrent, NextOpenHomeTime, Advert, ClearCustomSort };

  explicit TfListingSelectCustomSortOrder(QWidget *parent = nullptr);
  ~TfListingSelectCustomSortOrder() override;

  Choice choice() const;

private:
  std::unique_ptr<Ui::TfListingSelectCustomSortOrder> ui;
};

// The form, made on first use and kept (it shows the last choice).
extern QPointer<TfListingSelectCustomSortOrder> fListingSelectCustomSortOrder;

// Shows the form; on OK works out the order chosen: from the next open home times (one
// transaction: every listing or none), or cleared. "Keep Current Custom Order", "Advert" and
// Cancel change nothing. True when the listings were changed. Errors are shown, never thrown.
bool ShowSelectListingCustomSortOrder();

}  // namespace kivo
