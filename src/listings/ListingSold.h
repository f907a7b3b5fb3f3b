// "Sales Details": the date, price and salesperson of a sale, asked when a listing becomes sold,
// and the recording of that sale from Listing Enquiry.
#pragma once

#include "data/listings/SaleRules.h"
#include "db/Table.h"
#include "ui/KivostdForm.h"

#include <QPointer>

class QLineEdit;

#include <memory>

namespace Ui {
class TListingSold;
}

namespace kivo {

class T__dmListingEnquiry;

// "Create Sales History Record" is enabled while all three edits hold text, and closes the form
// with OK only once the answers pass CheckSaleAnswers (otherwise the user is told why and the
// form stays open); "Don't Create Sales History Record" closes it with Cancel. Enter moves on to
// the next edit.
class TListingSold : public TStdForm {
  Q_OBJECT
public:
  explicit TListingSold(QWidget *parent = nullptr);
  ~TListingSold() override;

  // The checked answers; valid once the form closed with OK.
  const TSaleAnswers &Answers() const { return answers_; }
  // The form's own salesperson table for "Look Up Sales Person" (opened on show).
  db::Table &Spers() { return *spers_; }

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void updateCreate();
  void createClicked();
  void dateClicked();
  void lookupSperClicked();

  std::unique_ptr<Ui::TListingSold> ui;
  db::Table *spers_;
  TSaleAnswers answers_;
};

// What both sale forms' edits share. The date button: a date picker opened under the edit on
// its date (now when it holds none); a chosen date is written in the short date format.
void PickSaleDate(QLineEdit *edit);
// "Look Up Sales Person": a salesperson chosen from `spers` (opened when closed) puts its
// LinkCode into the edit.
void LookUpSoldBy(db::Table &spers, QLineEdit *edit);
// Keeps what is typed into the edit in capitals.
void KeepUpperCase(QLineEdit *edit);

// The form, created on first use and kept until FreeListingSold.
extern QPointer<TListingSold> ListingSold;
// Shows "Sales Details" modally with empty edits. True, with `answers` set, when the user chose
// "Create Sales History Record" with answers that passed the checks.
bool ShowListingSold(TSaleAnswers &answers, QWidget *parent = nullptr);
void FreeListingSold();

// How a sale's answers are asked: the dialog, or the sale wizard (when run under a debugger).
enum class SaleAsking { Dialog, Wizard };

// Records the sale of the listing the module's listings table stands on, after its status became
// sold: under a debugger the sale wizard asks (and writes, when its "Create Sales History Record"
// is ticked), otherwise "Sales Details" asks and CreateSalesHistoryRecord writes the SALES row
// from the listing and its property. The listing itself is left as it is (still unposted when it
// was being edited): choosing not to create the record keeps the new status. True when a sale row
// was written; a failing write is reported to the user and gives false.
bool RecordListingSale(T__dmListingEnquiry &dm, QWidget *parent);
bool RecordListingSale(T__dmListingEnquiry &dm, QWidget *parent, SaleAsking how);

}  // namespace kivo
