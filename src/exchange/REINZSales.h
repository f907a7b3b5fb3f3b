// "Enter REINZ Sales": sales statistics typed in from the printed books, a sale and its property
// at a time, through the Listing Enquiry data module.
//
//   TREINZSales form; form.exec();   // created and freed by System Maintenance
//
// "Add" saves the sale being typed and starts the next one, keeping its Ref, suburb, tenure and
// category, since the books list many sales of one place together. Enter moves on like Tab.
#pragma once

#include "ui/KivostdForm.h"

#include <memory>

namespace Ui {
class TREINZSales;
}

namespace kivo {

class T__dmListingEnquiry;

class TREINZSales : public TStdForm {
  Q_OBJECT
public:
  explicit TREINZSales(QWidget *parent = nullptr);
  ~TREINZSales() override;

  T__dmListingEnquiry &Module() { return *m_dm; }
  void bbAddClick();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TREINZSales> ui;
  T__dmListingEnquiry *m_dm = nullptr;
};

}  // namespace kivo
