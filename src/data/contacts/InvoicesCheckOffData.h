// The data of "Check Off Invoices": every invoice not yet paid in full as of opening, edited in
// memory and written together by SaveChanges (or by the closing question's Yes).
//
//   TInvoicesCheckOffData d;            // opens cdsInvoices, ordered by Invoice
//   if (d.CanMarkReceived()) d.InvoiceReceived();   // AmountPaid = the invoice total, cached
//   d.SaveChanges();                    // one transaction; conflicts asked row by row
//   if (d.CloseQuery()) ...             // "Save Changes" Yes / No / Cancel when changes wait
//
// An invoice is unpaid while AmountPaid is empty or differs from Amount + AmountGST by a cent or
// more, empty amounts counting as 0 (so a part-paid invoice with no GST is listed too).
#pragma once

#include "data/contacts/InvoiceRules.h"
#include "data/core/DataSource.h"

#include "db/CachedQuery.h"

#include <QHash>
#include <QObject>

namespace kivo {

class TInvoicesCheckOffData : public QObject {
  Q_OBJECT
public:
  // Opens the invoices; DbError when they cannot be read.
  explicit TInvoicesCheckOffData(QObject *parent = nullptr);
  ~TInvoicesCheckOffData() override;

  // Code, Contact, Invoice, InvoiceType, Amount, AmountGST, Description, InvoiceDate, AmountPaid;
  // calculated InvoiceTotal and ContactName (90).
  db::CachedQuery cdsInvoices{QStringLiteral("KIVO")};
  DataSource dsInvoices{&cdsInvoices};

  // The current invoice's amounts (all empty when there is none).
  TInvoiceMoney CurrentMoney();
  bool CanMarkReceived();  // "Invoice Recieved": a current row whose AmountPaid differs from its total
  bool CanUnPay();         // "UnPay Invoice": a current row paid in full
  void InvoiceReceived();  // AmountPaid = InvoiceTotal, cached
  void UnPayInvoice();     // AmountPaid cleared, cached
  // A double-click in the grid: "Invoice Recieved" when it applies, else "UnPay Invoice".
  void ToggleCurrent();

  bool HasChanges() const { return cdsInvoices.hasChanges(); }
  // Writes the changes in one transaction; a row that cannot be written is put to the user
  // (skip, merge, correct, cancel or abort). False when the user aborted, the changes kept.
  bool SaveChanges();
  // Drops the changes.
  void DiscardChanges();
  // Whether the screen may close: with changes waiting, "Save Changes" asks Yes (save; stays
  // open when the save was aborted), No (discard) or Cancel (stay).
  bool CloseQuery();

  // A click on a column title: the rows in that field's order. Calculated columns keep the order.
  void SetOrder(const QString &fieldName);
  QString OrderField() const;
  // The look-up edit: the first row in the current order whose order field's text begins with
  // `text`, ignoring case. False, position kept, when none does or the text cannot fit the field.
  bool LookUp(const QString &text);

private:
  void CalcFields(db::Dataset &ds);
  void LoadContactNames();
  void SetAmountPaid(const QVariant &value);

  QHash<QString, QString> m_surnames;  // LinkCode -> Surname
};

}  // namespace kivo
