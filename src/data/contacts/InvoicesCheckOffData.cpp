// The check-off screen's invoices.
#include "data/contacts/InvoicesCheckOffData.h"

#include "data/core/ReconcileDialog.h"

#include "common/Dialogs.h"

#include "db/DbError.h"
#include "db/Query.h"

namespace kivo {

namespace InvoicesCheckOffDataDetail {

// Lists the invoices still owed, lets their AmountPaid be set or cleared in memory, and writes the
// edits back when asked. The constructor loads the contact names before opening cdsInvoices, since
// CalcFields reads them for the rows. InvoiceReceived, UnPayInvoice and ToggleCurrent test the
// current row by the invoice rules and go through SetAmountPaid, which posts into the cached
// query; SaveChanges or CloseQuery then applies or drops what has gathered. SetOrder chooses the
// field that LookUp searches.
constexpr double kInvoiceHalfCent = 0.005;

MoneyValue money(db::Dataset &ds, const char *name) {
  const db::Field f = ds.field(name);
  if (f.isNull())
    return std::nullopt;
  return f.asFloat();
}

// The text LookUp compares: a date reads 5/05/2024, so typing 5/0 finds it, and null gives empty
// text that no search matches.
QString fieldText(db::Dataset &ds, int index) {
  const db::Field f = ds.fieldAt(index);
  if (f.isNull())
    return QString();
  if (f.type() == db::FieldType::Date)
    return f.asDate().toString(QStringLiteral("d/MM/yyyy"));
  return f.asString();
}

}  // namespace InvoicesCheckOffDataDetail

using namespace InvoicesCheckOffDataDetail;

TInvoicesCheckOffData::TInvoicesCheckOffData(QObject *parent) : QObject(parent) {
  cdsInvoices.setObjectName(QStringLiteral("cdsInvoices"));
  // Paid in full means equal to the cent, empty amounts as 0; anything else is still owed.
  cdsInvoices.setSql(
      QStringLiteral("SELECT * FROM invoicecontact WHERE amountpaid IS NULL"
                     " OR ABS(amountpaid - (COALESCE(amount, 0) + COALESCE(amountgst, 0))) >= :halfcent"));
  // Half a cent separates binary noise from a real difference: 0.3 paid against 0.1 + 0.2 is off
  // by far less and stays out, while 0.01 short is listed.
  cdsInvoices.setParam(QStringLiteral("halfcent"), kInvoiceHalfCent);
  cdsInvoices.setUpdateTable(QStringLiteral("InvoiceContact"));
  cdsInvoices.addCalculatedField(QStringLiteral("InvoiceTotal"), db::FieldType::Number);
  cdsInvoices.addCalculatedField(QStringLiteral("ContactName"), db::FieldType::Alpha, 90);
  cdsInvoices.onCalcFields = [this](db::Dataset &ds) { CalcFields(ds); };
  LoadContactNames();
  cdsInvoices.open();
  cdsInvoices.setIndexFieldNames(QStringLiteral("Invoice"));  // the fields exist once open
  cdsInvoices.first();
}

TInvoicesCheckOffData::~TInvoicesCheckOffData() = default;

// Called once, from the constructor, so the names shown are those at opening.
void TInvoicesCheckOffData::LoadContactNames() {
  // One statement for every name the grid may show, instead of one look-up per row.
  db::Query q;
  q.setSql(
      QStringLiteral("SELECT linkcode, surname FROM contact WHERE linkcode IN"
                     " (SELECT contact FROM invoicecontact) ORDER BY code"));
  q.open();
  m_surnames.clear();
  for (bool more = q.first(); more; more = q.next()) {
    const QString link = q.field("linkcode").asString().trimmed();
    // Several contacts may share a LinkCode; the rows arrive by code, so the surname of the lowest
    // code is kept. Blank links are skipped.
    if (!link.isEmpty() && !m_surnames.contains(link))
      m_surnames.insert(link, q.field("surname").asString());
  }
}

void TInvoicesCheckOffData::CalcFields(db::Dataset &ds) {
  ds.field("InvoiceTotal").setAsFloat(InvoiceTotal(money(ds, "Amount"), money(ds, "AmountGST")));
  const QString link = ds.field("Contact").asString().trimmed();
  const auto it = m_surnames.constFind(link);
  ds.field("ContactName")
      .setAsString(link.isEmpty() || it == m_surnames.cend() ? QString::fromLatin1(kInvoiceContactMissing) : *it);
}

TInvoiceMoney TInvoicesCheckOffData::CurrentMoney() {
  if (!cdsInvoices.isActive() || cdsInvoices.isEmpty())
    return {};
  return {money(cdsInvoices, "Amount"), money(cdsInvoices, "AmountGST"), money(cdsInvoices, "AmountPaid")};
}

// The row check is needed here: with no row CurrentMoney gives empty amounts, and those read as
// not paid, so the rule alone would answer true.
bool TInvoicesCheckOffData::CanMarkReceived() {
  return cdsInvoices.isActive() && !cdsInvoices.isEmpty() && kivo::CanMarkReceived(CurrentMoney());
}

bool TInvoicesCheckOffData::CanUnPay() {
  return cdsInvoices.isActive() && !cdsInvoices.isEmpty() && kivo::CanUnPay(CurrentMoney());
}

void TInvoicesCheckOffData::SetAmountPaid(const QVariant &value) {
  cdsInvoices.edit();
  cdsInvoices.field("AmountPaid").setValue(value);
  cdsInvoices.post();
}

void TInvoicesCheckOffData::InvoiceReceived() {
  if (!CanMarkReceived())
    return;
  const TInvoiceMoney m = CurrentMoney();
  // Rounded so that no binary residue of the sum is stored: 0.1 + 0.2 becomes 0.3. The row then
  // counts as paid in full and CanUnPay turns true.
  SetAmountPaid(RoundToCents(InvoiceTotal(m.amount, m.amountGst)));
}

void TInvoicesCheckOffData::UnPayInvoice() {
  // Cleared rather than set to 0: an empty AmountPaid does not count as paid even when the total
  // is 0, so the invoice is owed again.
  if (CanUnPay())
    SetAmountPaid(QVariant());
}

void TInvoicesCheckOffData::ToggleCurrent() {
  // With no current row both tests fail, and UnPayInvoice's own check makes the call do nothing.
  if (CanMarkReceived())
    InvoiceReceived();
  else
    UnPayInvoice();
}

bool TInvoicesCheckOffData::SaveChanges() {
  if (!HasChanges())
    return true;
  return cdsInvoices.applyUpdates(DialogsReconciler()).completed;
}

void TInvoicesCheckOffData::DiscardChanges() { cdsInvoices.cancelUpdates(); }

bool TInvoicesCheckOffData::CloseQuery() {
  if (!HasChanges())
    return true;
  switch (messageDlg(QStringLiteral("Save Changes"), MsgType::Confirmation, YesNoCancel)) {
  case Yes: return SaveChanges();
  case No: DiscardChanges(); return true;
  default: return false;
  }
}

void TInvoicesCheckOffData::SetOrder(const QString &fieldName) {
  const int i = cdsInvoices.fieldIndex(fieldName);
  if (i < 0 || cdsInvoices.fieldDefs()[i].calculated)
    return;
  // Taken before the order changes, so the same invoice can be made current again afterwards.
  const db::Bookmark at = cdsInvoices.bookmark();
  cdsInvoices.setIndexFieldNames(cdsInvoices.fieldDefs()[i].name);
  if (!cdsInvoices.isActive())
    cdsInvoices.open();
  if (at.isValid())
    cdsInvoices.gotoBookmark(at);
}

QString TInvoicesCheckOffData::OrderField() const { return cdsInvoices.indexFieldNames().value(0); }

bool TInvoicesCheckOffData::LookUp(const QString &text) {
  const int index = cdsInvoices.fieldIndex(OrderField());
  if (index < 0 || text.isEmpty() || !cdsInvoices.isActive() || cdsInvoices.isEmpty())
    return false;
  const db::FieldDef &def = cdsInvoices.fieldDefs()[index];
  if (def.type == db::FieldType::Alpha && def.size > 0 && text.size() > def.size)
    return false;  // cannot fit the field
  // The scan moves the cursor, so the place is kept for when nothing matches; on a match the
  // cursor stays on the found row.
  const db::Bookmark at = cdsInvoices.bookmark();
  for (bool more = cdsInvoices.first(); more; more = cdsInvoices.next())
    if (fieldText(cdsInvoices, index).startsWith(text, Qt::CaseInsensitive))
      return true;
  cdsInvoices.gotoBookmark(at);
  return false;
}

}  // namespace kivo

#include "moc_InvoicesCheckOffData.cpp"
