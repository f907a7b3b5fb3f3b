// "Modify Contact Invoice": edits the invoice row the caller inserted or put into editing (the
// caller posts on OK and cancels otherwise).
//
//   if (ShowContactInvoice(invoices)) invoices.post(); else invoices.cancel();
//
// Leaving Amount with AmountGST empty or 0 proposes Amount × the invoice GST rate. Enter moves
// to the next control as Tab does. OK writes every edit into the row and answers true; an amount
// or date that does not read is named and the editor stays open.
#pragma once

#include "db/Dataset.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfContactInvoice;
}

namespace kivo {

class TfContactInvoice : public QDialog {
  Q_OBJECT
public:
  explicit TfContactInvoice(QWidget *parent = nullptr);
  ~TfContactInvoice() override;

  // Shows the row's values; DbError State when the dataset is not editing or inserting.
  void Load(db::Dataset &invoice);
  // Leaving the Amount edit.
  void AmountExit();
  // OK: the values written into the row; false (with a message naming the field) when one
  // does not read.
  bool Store();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ShowTotal();
  void PickDate();

  std::unique_ptr<Ui::TfContactInvoice> ui;
  db::Dataset *m_invoice = nullptr;
};

// Creates the editor on the row, shows it modally and frees it; true on OK.
bool ShowContactInvoice(db::Dataset &invoice);

}  // namespace kivo
