// "Lookup Sale": any sale picked from an in-memory list of all sales with their streets.
#pragma once

#include "data/listings/SaleRules.h"
#include "ui/KivostdForm.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TfSaleLookup;
}

namespace kivo {

class LookupGrid;

// The list is read afresh every time the form is shown, so a sale added since (on this
// workstation or another) is there. A click on a column title sorts by that column; typing in
// "Locate" moves to the first row whose sorted column starts with the text, without regard to
// case (nothing happens before a column is chosen, or for a text the column cannot hold).
class TfSaleLookup : public TStdForm {
  Q_OBJECT
public:
  explicit TfSaleLookup(QWidget *parent = nullptr);
  ~TfSaleLookup() override;

  db::Query &List() { return list_.List(); }
  // The Code of the sale the list stands on; 0 when it is empty.
  int CurrentSaleCode();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void sortBy(const QString &field);

  std::unique_ptr<Ui::TfSaleLookup> ui;
  TSaleLookupList list_;
  LookupGrid *grid_ = nullptr;
};

// The form, created on first use and kept until FreeSaleLookup.
extern QPointer<TfSaleLookup> fSaleLookup;

// Shows "Lookup Sale" maximised and modal. On OK returns the chosen sale's Code (the SALES row's,
// never its property's) and, when `sales` is given and open, moves it to the row whose "code"
// is that Code; Cancel (or OK on an empty list) returns 0 and leaves `sales` where it was.
int ShowLookupSale(db::Dataset *sales, QWidget *parent = nullptr);
inline int ShowSaleLookup(db::Dataset *sales, QWidget *parent = nullptr) { return ShowLookupSale(sales, parent); }
void FreeSaleLookup();

}  // namespace kivo
