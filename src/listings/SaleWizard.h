// "Sale Wizard": the sale of a listing asked page by page (used in place of "Sales Details" when
// the program runs under a debugger).
#pragma once

#include "data/listings/SaleRules.h"
#include "db/Query.h"
#include "ui/WizardBaseClass.h"

#include <memory>

namespace Ui {
class TfSaleWizard;
}

namespace kivo {

class DatasetModel;
class DataSource;

// Pages: a welcome, the details (date, price, salesperson and "Create Sales History Record"),
// the listing's existing sales (only when it has any) and the progress. Next leaves the details
// only with all three filled, and, while "Create Sales History Record" is ticked, only with
// answers that pass CheckSaleAnswers. Reaching the progress page writes the SALES row when the
// box is ticked and writes nothing when it is not; there is no way back from it, so one run
// writes at most one row.
class TfSaleWizard : public TfWizardBaseClass {
  Q_OBJECT
public:
  // `listing` stands on the sold listing, `property` on its property; both must outlive the form.
  TfSaleWizard(db::Dataset &listing, db::Dataset &property, QWidget *parent = nullptr);
  ~TfSaleWizard() override;

  bool SaleWritten() const { return saleWritten_; }
  db::Query &ExistingSales() { return *existing_; }

  void NextPage(QWidget *current) override;
  bool CanGoNext(QWidget *current) override;
  bool CanGoBack(QWidget *current) override;
  bool PageAvailable(QWidget *page) override;

private:
  void pageChanged();
  void enterProgress();
  void updateExistingButtons();

  std::unique_ptr<Ui::TfSaleWizard> ui;
  db::Dataset &listing_;
  db::Dataset &property_;
  std::unique_ptr<db::Query> existing_;
  DataSource *existingSource_ = nullptr;
  DatasetModel *existingModel_ = nullptr;
  QWidget *previousPage_ = nullptr;
  // Whether the listing has sales: counted at creation and again when the details page is left,
  // not on every refresh of the buttons.
  bool hasSales_ = false;
  bool progressDone_ = false;
  bool saleWritten_ = false;
};

}  // namespace kivo
