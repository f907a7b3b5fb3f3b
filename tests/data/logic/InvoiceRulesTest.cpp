// The money rules of contact invoices: totals with empty parts, the GST proposed when an amount
// is entered, and paid or not compared to the cent.
#include "TempSettings.h"

#include "data/contacts/InvoiceRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace kivo;

namespace InvoiceRulesTest {

// A value that was never entered. The rules tell it apart from 0.0, so the tables use both.
const MoneyValue none;

struct GstCase {
  const char *name;
  MoneyValue amount, gst;
  double rate;
  MoneyValue expected;
};

// gtest finds this by the argument's type, so it has to stay in the same namespace as GstCase.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const GstCase &c, std::ostream *os) { *os << c.name; }

class ProposedGst : public ::testing::TestWithParam<GstCase> {};

TEST_P(ProposedGst, OnlyAnEmptyOrZeroGstIsReplaced) {
  const GstCase &c = GetParam();
  const MoneyValue got = ProposedInvoiceGst(c.amount, c.gst, c.rate);
  // Both sides must be filled or both empty; this makes it valid to read *c.expected below.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_DOUBLE_EQ(*got, *c.expected);
  }
}

// A GST already entered is kept, as with 10.0. The proposal is amount times rate, rounded to the
// cent: 33.33 * 0.125 = 4.16625 gives 4.17. An entered 0.004 is under half a cent, counts as zero
// and is replaced by 80 * 0.125 = 10. Without an amount the GST comes back as it was, empty or
// 7.0.
INSTANTIATE_TEST_SUITE_P(Cases, ProposedGst,
                         ::testing::Values(GstCase{"HundredNoGst", 100.0, none, 0.125, 12.5},
                                           GstCase{"HundredZeroGst", 100.0, 0.0, 0.125, 12.5},
                                           GstCase{"GstTenKept", 100.0, 10.0, 0.125, 10.0},
                                           GstCase{"RoundedToTheCent", 33.33, none, 0.125, 4.17},
                                           GstCase{"NegativeCredit", -40.0, none, 0.125, -5.0},
                                           GstCase{"OtherRate", 200.0, none, 0.15, 30.0},
                                           GstCase{"NoAmountNothingProposed", none, none, 0.125, none},
                                           GstCase{"NoAmountGstKept", none, 7.0, 0.125, 7.0},
                                           GstCase{"LessThanHalfACentCountsAsZero", 80.0, 0.004, 0.125, 10.0}),
                         [](const ::testing::TestParamInfo<GstCase> &row) { return std::string(row.param.name); });

struct PaidCase {
  const char *name;
  // In the order amount, GST, paid, as the rows fill it.
  TInvoiceMoney money;
  bool paid;
};

void PrintTo(const PaidCase &c, std::ostream *os) { *os << c.name; }

class Paid : public ::testing::TestWithParam<PaidCase> {};

TEST_P(Paid, ComparedToTheCent) {
  const PaidCase &c = GetParam();
  EXPECT_EQ(InvoicePaidInFull(c.money), c.paid);
  // Exactly one check-off action applies to any row.
  EXPECT_NE(CanMarkReceived(c.money), CanUnPay(c.money));
  // Together with the line above, this ties CanMarkReceived to the unpaid rows.
  EXPECT_EQ(CanUnPay(c.money), c.paid);
}

// In binary 0.1 + 0.2 is slightly more than 0.3, so a plain comparison would leave "FloatNoise"
// unpaid for good; to the cent both are 0.30. The last two rows differ in the payment: zero paid
// on a zero invoice settles it, while an empty payment does not, even though nothing is owed.
INSTANTIATE_TEST_SUITE_P(Cases, Paid,
                         ::testing::Values(PaidCase{"Unpaid", {100.0, 12.5, none}, false},
                                           PaidCase{"PartPaid", {100.0, 12.5, 50.0}, false},
                                           PaidCase{"PaidInFull", {100.0, 12.5, 112.5}, true},
                                           PaidCase{"NullGstPartPaid", {100.0, none, 50.0}, false},
                                           PaidCase{"NullGstPaid", {100.0, none, 100.0}, true},
                                           PaidCase{"NullAmountPaidGstOnly", {none, 12.5, 12.5}, true},
                                           PaidCase{"FloatNoise", {0.1, 0.2, 0.3}, true},
                                           PaidCase{"OneCentShort", {100.0, 12.5, 112.49}, false},
                                           PaidCase{"ZeroInvoicePaidZero", {0.0, 0.0, 0.0}, true},
                                           PaidCase{"ZeroInvoiceUnpaid", {none, none, none}, false}),
                         [](const ::testing::TestParamInfo<PaidCase> &row) { return std::string(row.param.name); });

// The total is a plain number even when both parts are empty, so callers need no check for a
// missing one.
TEST(InvoiceTotal, EmptyPartsCountAsZero) {
  EXPECT_DOUBLE_EQ(InvoiceTotal(100.0, 12.5), 112.5);
  EXPECT_DOUBLE_EQ(InvoiceTotal(100.0, none), 100.0);
  EXPECT_DOUBLE_EQ(InvoiceTotal(none, 12.5), 12.5);
  EXPECT_DOUBLE_EQ(InvoiceTotal(none, none), 0.0);
}

// The rate is looked up at each call, so a changed setting takes effect at once. A missing,
// negative or unreadable value falls back to 0.125.
TEST(InvoiceGstRate, ASettingWithTheOldRateAsDefault) {
  test::TempSettings settings;
  ASSERT_TRUE(settings.isValid());
  EXPECT_DOUBLE_EQ(InvoiceGstRate(), 0.125);
  kivoIni().writeString(QStringLiteral("Invoicing"), QStringLiteral("GSTRate"), QStringLiteral("0.15"));
  EXPECT_DOUBLE_EQ(InvoiceGstRate(), 0.15);
  kivoIni().writeString(QStringLiteral("Invoicing"), QStringLiteral("GSTRate"), QStringLiteral("-1"));
  EXPECT_DOUBLE_EQ(InvoiceGstRate(), 0.125);
  kivoIni().writeString(QStringLiteral("Invoicing"), QStringLiteral("GSTRate"), QStringLiteral("lots"));
  EXPECT_DOUBLE_EQ(InvoiceGstRate(), 0.125);
}

}  // namespace InvoiceRulesTest
