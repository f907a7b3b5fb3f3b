// Money rules of contact invoices.
#include "data/contacts/InvoiceRules.h"

#include "common/KivoINIFile.h"

#include <cmath>

namespace kivo {

// Works out an invoice's total and proposed GST and decides whether it is paid. The GST and the
// paid test share MoneyCents as their rounding step, while InvoiceTotal returns its sum unrounded.
double InvoiceGstRate() {
  const double rate =
      kivoIni().readFloat(QStringLiteral("Invoicing"), QStringLiteral("GSTRate"), kDefaultInvoiceGstRate);
  // NaN and infinity also fall back to the default; a rate of 0 is kept.
  return std::isfinite(rate) && rate >= 0 ? rate : kDefaultInvoiceGstRate;
}

long long MoneyCents(double value) { return std::llround(value * 100.0); }

double RoundToCents(double value) { return double(MoneyCents(value)) / 100.0; }

double InvoiceTotal(MoneyValue amount, MoneyValue amountGst) { return amount.value_or(0.0) + amountGst.value_or(0.0); }

MoneyValue ProposedInvoiceGst(MoneyValue amount, MoneyValue amountGst, double rate) {
  if (!amount)
    return amountGst;
  // Tested in cents, so 0.004 counts as 0 and is replaced: 100.00 at 0.125 gives 12.50.
  if (amountGst && MoneyCents(*amountGst) != 0)
    return amountGst;
  return RoundToCents(*amount * rate);
}

bool InvoicePaidInFull(const TInvoiceMoney &row) {
  return row.amountPaid && MoneyCents(*row.amountPaid) == MoneyCents(InvoiceTotal(row.amount, row.amountGst));
}

}  // namespace kivo
