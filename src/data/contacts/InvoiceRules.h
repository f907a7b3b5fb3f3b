// The money rules of contact invoices, without a database: totals, the GST proposed for a new
// amount and whether an invoice counts as paid.
//
// Amounts are doubles as stored; every comparison is in whole cents, so sums of binary fractions
// (0.1 + 0.2 against 0.3) still compare equal. An empty (null) Amount or AmountGST counts as 0.
#pragma once

#include <QString>

#include <optional>

namespace kivo {

using MoneyValue = std::optional<double>;

// The rate proposed for AmountGST when none is entered.
inline constexpr double kDefaultInvoiceGstRate = 0.125;
// kivo.ini [Invoicing] GSTRate; the default when absent, unreadable or negative.
double InvoiceGstRate();

// The value in whole cents, halves away from zero.
long long MoneyCents(double value);
// The value rounded to the cent.
double RoundToCents(double value);

// Amount + AmountGST, null parts as 0.
double InvoiceTotal(MoneyValue amount, MoneyValue amountGst);

// Leaving the Amount edit: an AmountGST that is empty or 0 becomes Amount × rate (to the cent);
// any other is kept. Nothing changes while Amount is empty.
MoneyValue ProposedInvoiceGst(MoneyValue amount, MoneyValue amountGst, double rate);

struct TInvoiceMoney {
  MoneyValue amount, amountGst, amountPaid;
};

// AmountPaid is set and equals the total to the cent.
bool InvoicePaidInFull(const TInvoiceMoney &row);
// "Invoice Recieved" applies while AmountPaid differs from the total; "UnPay Invoice" once it
// equals it. Exactly one of the two applies to any row.
inline bool CanMarkReceived(const TInvoiceMoney &row) { return !InvoicePaidInFull(row); }
inline bool CanUnPay(const TInvoiceMoney &row) { return InvoicePaidInFull(row); }

// The grid shows a contact's surname, or this when no contact has the invoice's LinkCode.
inline constexpr const char *kInvoiceContactMissing = "Could not find contact";

}  // namespace kivo
