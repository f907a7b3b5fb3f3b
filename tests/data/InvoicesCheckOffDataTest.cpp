// The invoice check-off's data: which invoices are listed (part-paid, null GST and float noise
// included), marking received or unpaid in memory only, the closing question, and a save that
// meets another workstation's change.
#include "data/contacts/InvoicesCheckOffData.h"

#include "DataFixture.h"

#include "data/core/ReconcileDialog.h"
#include "db/Query.h"

#include <string>

using namespace kivo;

namespace InvoicesCheckOffDataTest {

// Works through the check-off from reading the invoices to saving them, comparing the values held
// in memory with those stored. The fixture seeds contacts and six invoices before a test
// constructs its TInvoicesCheckOffData. Marking and toggling act on the current row of
// cdsInvoices, so a test moves there first, and storedPaid then reads the table through a query of
// its own. Prompts are answered by the scripted dialogs, which must be set up before the call that
// raises them. Closing and Conflict run the same fixture once per answer the user can give.
const QString kOther = QStringLiteral("OTHER");

// AmountPaid of the stored invoice; "null" when empty.
QString storedPaid(int code) {
  db::Query q;
  q.setSql(QStringLiteral("SELECT amountpaid FROM invoicecontact WHERE code = :c"));
  q.setParam(QStringLiteral("c"), code);
  q.open();
  const db::Field f = q.field("amountpaid");
  // Two fixed decimals let amounts be compared as text, so 112.5 becomes "112.50", and an empty
  // field stays distinct from "0.00".
  return f.isNull() ? QStringLiteral("null") : QString::number(f.asFloat(), 'f', 2);
}

// Invoices point to a contact by its LinkCode, not by its Code. The amount owed is Amount plus
// AmountGST less AmountPaid, with an empty value counting as zero: INV2 owes 100 + 12.5 - 50 =
// 62.5 and INV4 owes 100 + 0 - 50 = 50.
class CheckOff : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addRow("CONTACT", {{"Code", 1}, {"LinkCode", "SMI"}, {"Surname", "Smith"}});
    addRow("CONTACT", {{"Code", 2}, {"LinkCode", "JON"}, {"Surname", "Jones"}});
    invoice(1, "INV1", "I", "SMI", 100.0, 12.5, QVariant());        // unpaid
    invoice(2, "INV2", "I", "JON", 100.0, 12.5, 50.0);              // part paid
    invoice(3, "INV3", "I", "SMI", 100.0, 12.5, 112.5);             // paid
    invoice(4, "INV4", "I", "JON", 100.0, QVariant(), 50.0);        // part paid, GST empty
    // In doubles 0.1 + 0.2 is slightly more than 0.3, so an exact comparison would still list this
    // invoice as owing.
    invoice(5, "INV5", "I", "SMI", 0.1, 0.2, 0.3);                  // paid, sums in binary fractions
    invoice(6, "REC6", "R", "GONE", 20.0, QVariant(), QVariant());  // contact no longer there
  }
  // An invalid QVariant leaves its column out of the row, so the field is stored empty instead of
  // as 0.
  static void invoice(int code, const char *number, const char *type, const char *contact, const QVariant &amount,
                      const QVariant &gst, const QVariant &paid) {
    QVariantMap row{{"Code", code},
                    {"Invoice", number},
                    {"InvoiceType", type},
                    {"Contact", contact},
                    {"Description", QStringLiteral("Invoice %1").arg(code)}};
    // Only the first element names std::pair; the braced ones after it take their type from it.
    for (const auto &[name, value] : {std::pair{"Amount", amount}, {"AmountGST", gst}, {"AmountPaid", paid}})
      if (value.isValid())
        row.insert(QLatin1String(name), value);
    addRow("InvoiceContact", row);
  }

  // Walks the dataset's own cursor, so the current row is lost and callers must locate the one
  // they need afterwards.
  static QStringList listed(TInvoicesCheckOffData &d) {
    QStringList out;
    for (bool more = d.cdsInvoices.first(); more; more = d.cdsInvoices.next())
      out << d.cdsInvoices.field("Invoice").asString();
    return out;
  }
  // A failed ASSERT returns only from this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  static void goTo(TInvoicesCheckOffData &d, const char *number) {
    ASSERT_TRUE(d.cdsInvoices.locate(QStringLiteral("Invoice"), QString::fromLatin1(number)));
  }
  static void markReceived(TInvoicesCheckOffData &d, const char *number) {
    ASSERT_NO_FATAL_FAILURE(goTo(d, number));
    ASSERT_TRUE(d.CanMarkReceived());
    d.InvoiceReceived();
  }

  test::ScriptedDialogs dialogs;
};

TEST_F(CheckOff, ListsWhatIsStillOwedInInvoiceOrder) {
  TInvoicesCheckOffData d;
  // INV3 and INV5 are fully paid and drop out; REC6 is listed although its type is "R" and its
  // contact is missing.
  EXPECT_EQ(listed(d), QStringList({"INV1", "INV2", "INV4", "REC6"}));
}

TEST_F(CheckOff, TotalsAndContactNames) {
  TInvoicesCheckOffData d;
  ASSERT_NO_FATAL_FAILURE(goTo(d, "INV4"));
  EXPECT_DOUBLE_EQ(d.cdsInvoices.field("InvoiceTotal").asFloat(), 100.0);
  EXPECT_EQ(d.cdsInvoices.field("ContactName").asString(), QStringLiteral("Jones"));
  ASSERT_NO_FATAL_FAILURE(goTo(d, "REC6"));
  // "GONE" matches no LinkCode, so this text stands in for the name.
  EXPECT_EQ(d.cdsInvoices.field("ContactName").asString(), QStringLiteral("Could not find contact"));
}

TEST_F(CheckOff, ReceivedAndUnpaidChangeOnlyTheScreenUntilSaved) {
  TInvoicesCheckOffData d;
  ASSERT_NO_FATAL_FAILURE(markReceived(d, "INV2"));
  // The full total replaces the part payment of 50; it is not added to it.
  EXPECT_DOUBLE_EQ(d.cdsInvoices.field("AmountPaid").asFloat(), 112.5);
  EXPECT_TRUE(d.CanUnPay());
  EXPECT_FALSE(d.CanMarkReceived());
  EXPECT_TRUE(d.HasChanges());
  // The table still holds the old 50 while the screen shows 112.5.
  EXPECT_EQ(storedPaid(2), QStringLiteral("50.00"));

  ASSERT_NO_FATAL_FAILURE(markReceived(d, "INV4"));
  // One save writes both marked invoices.
  EXPECT_TRUE(d.SaveChanges());
  EXPECT_FALSE(d.HasChanges());
  EXPECT_EQ(storedPaid(2), QStringLiteral("112.50"));
  EXPECT_EQ(storedPaid(4), QStringLiteral("100.00"));

  // Unpaying a saved one clears AmountPaid again.
  ASSERT_NO_FATAL_FAILURE(goTo(d, "INV4"));
  // The invoice is still in the list after being saved as fully paid, so it can be found and
  // toggled back. AmountPaid becomes empty and does not return to the part payment of 50 it had
  // before it was marked.
  d.ToggleCurrent();
  EXPECT_TRUE(d.cdsInvoices.field("AmountPaid").isNull());
  EXPECT_TRUE(d.SaveChanges());
  EXPECT_EQ(storedPaid(4), QStringLiteral("null"));
}

TEST_F(CheckOff, ADoubleClickTogglesTheCurrentInvoice) {
  TInvoicesCheckOffData d;
  ASSERT_NO_FATAL_FAILURE(goTo(d, "INV1"));
  d.ToggleCurrent();
  EXPECT_DOUBLE_EQ(d.cdsInvoices.field("AmountPaid").asFloat(), 112.5);
  d.ToggleCurrent();
  EXPECT_TRUE(d.cdsInvoices.field("AmountPaid").isNull());
  // Having been edited is not enough to count as a change: empty, then 112.5, then empty again
  // leaves nothing to save.
  EXPECT_FALSE(d.HasChanges());  // back as read
}

struct CloseCase {
  const char *name;
  DlgButton answer;
  bool closes;
  const char *paid1, *paid2;  // stored afterwards
  bool changesLeft;
};

// GoogleTest calls this to show the parameter by its name instead of as raw bytes.
void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

// CheckOff is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Closing : public CheckOff, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, SaveChangesQuestion) {
  const CloseCase &c = GetParam();
  TInvoicesCheckOffData d;
  ASSERT_NO_FATAL_FAILURE(markReceived(d, "INV1"));
  ASSERT_NO_FATAL_FAILURE(markReceived(d, "INV2"));
  // The answer is scripted first because CloseQuery raises the question and waits for it.
  dialogs.expect("message", "Save Changes").answer(c.answer);
  EXPECT_EQ(d.CloseQuery(), c.closes);
  EXPECT_EQ(storedPaid(1), QLatin1String(c.paid1));
  EXPECT_EQ(storedPaid(2), QLatin1String(c.paid2));
  EXPECT_EQ(d.HasChanges(), c.changesLeft);
}

// No closes and drops the marks, Yes stores both totals, and Cancel keeps the window open with the
// marks still unsaved in memory.
INSTANTIATE_TEST_SUITE_P(Answers, Closing,
                         ::testing::Values(CloseCase{"No", No, true, "null", "50.00", false},
                                           CloseCase{"Yes", Yes, true, "112.50", "112.50", false},
                                           CloseCase{"Cancel", Cancel, false, "null", "50.00", true}),
                         [](const ::testing::TestParamInfo<CloseCase> &row) { return std::string(row.param.name); });

TEST_F(CheckOff, ClosingWithoutChangesAsksNothing) {
  TInvoicesCheckOffData d;
  EXPECT_TRUE(d.CloseQuery());
  // A CloseQuery that returns true could still have asked something, so the list of dialogs seen
  // is checked too.
  EXPECT_TRUE(dialogs.seen().isEmpty());
}

// The button is how the reconcile dialog is closed and the action is the choice made in it. The
// stored and shown amounts for INV2 are kept apart because they can differ after a save.
struct ConflictCase {
  const char *name;
  DlgButton button;
  const char *action;
  bool saved;
  const char *paid1, *paid2;  // stored afterwards
  bool changesLeft;
  const char *shownPaid2;  // what the screen shows for INV2 afterwards
};

void PrintTo(const ConflictCase &c, std::ostream *os) { *os << c.name; }

class Conflict : public CheckOff, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(Conflict, AnotherWorkstationsChangeIsPutToTheUser) {
  const ConflictCase &c = GetParam();
  TInvoicesCheckOffData d;
  ASSERT_NO_FATAL_FAILURE(markReceived(d, "INV1"));
  ASSERT_NO_FATAL_FAILURE(markReceived(d, "INV2"));
  // The other save has to come after the data was read and before SaveChanges, or there would be
  // no conflict. It touches only INV2's Description, so INV1 has none and the two edits of INV2
  // are to different fields.
  test::configureSecondWorkstation(kOther);
  ASSERT_NO_FATAL_FAILURE(
      test::saveOnSecondWorkstation(kOther, QStringLiteral("InvoiceContact"), 2, "Description", "Phoned"));
  dialogs.expect(QString::fromLatin1(reconcileErrorKind))
      .answerFields(c.button, {{QStringLiteral("action"), QString::fromLatin1(c.action)}});
  // True does not mean everything was stored: Skip also returns true with INV2 still unsaved,
  // which HasChanges tells apart.
  EXPECT_EQ(d.SaveChanges(), c.saved);
  EXPECT_EQ(storedPaid(1), QLatin1String(c.paid1));
  EXPECT_EQ(storedPaid(2), QLatin1String(c.paid2));
  EXPECT_EQ(d.HasChanges(), c.changesLeft);
  ASSERT_NO_FATAL_FAILURE(goTo(d, "INV2"));
  EXPECT_EQ(QString::number(d.cdsInvoices.field("AmountPaid").asFloat(), 'f', 2), QLatin1String(c.shownPaid2));

  // The prompt showed both values of the row: the other workstation's description and ours.
  ASSERT_EQ(dialogs.seen().size(), 1);
  const QVariantMap f = dialogs.seen().front().fields;
  // The field names, stored values and edited values are parallel lists, so one index serves all
  // three.
  const int desc = f.value(QStringLiteral("fieldNames")).toStringList().indexOf(QStringLiteral("Description"));
  ASSERT_GE(desc, 0);
  EXPECT_EQ(f.value(QStringLiteral("stored")).toList().value(desc).toString(), QStringLiteral("Phoned"));
  EXPECT_EQ(f.value(QStringLiteral("edited")).toList().value(desc).toString(), QStringLiteral("Invoice 2"));
}

// Skip leaves 50.00 stored but keeps 112.50 on screen as a pending change. The Cancel action gives
// up our mark and shows 50.00, while Merge stores 112.50. Closing the dialog with the Cancel
// button aborts the whole save, so even INV1, which had no conflict, stays empty in the table.
INSTANTIATE_TEST_SUITE_P(
    Answers, Conflict,
    ::testing::Values(ConflictCase{"Skip", Ok, "Skip", true, "112.50", "50.00", true, "112.50"},
                      ConflictCase{"Cancel", Ok, "Cancel", true, "112.50", "50.00", false, "50.00"},
                      ConflictCase{"Merge", Ok, "Merge", true, "112.50", "112.50", false, "112.50"},
                      ConflictCase{"Abort", Cancel, "Skip", false, "null", "50.00", true, "112.50"}),
    [](const ::testing::TestParamInfo<ConflictCase> &row) { return std::string(row.param.name); });

TEST_F(CheckOff, OrderAndLookUp) {
  TInvoicesCheckOffData d;
  EXPECT_EQ(d.OrderField(), QStringLiteral("Invoice"));
  // The search ignores case: "inv4" finds INV4.
  EXPECT_TRUE(d.LookUp(QStringLiteral("inv4")));
  EXPECT_EQ(d.cdsInvoices.field("Invoice").asString(), QStringLiteral("INV4"));
  EXPECT_FALSE(d.LookUp(QStringLiteral("zzz")));
  EXPECT_EQ(d.cdsInvoices.field("Invoice").asString(), QStringLiteral("INV4"));  // kept
  EXPECT_FALSE(d.LookUp(QStringLiteral("longer than ten")));                     // cannot fit

  d.SetOrder(QStringLiteral("Contact"));
  EXPECT_EQ(d.OrderField(), QStringLiteral("Contact"));
  // Rows with the same contact stay in invoice order, so INV2 comes before INV4 under JON.
  EXPECT_EQ(listed(d), QStringList({"REC6", "INV2", "INV4", "INV1"}));  // GONE, JON, JON, SMI
  // LookUp searches the field of the current order, so after SetOrder it takes a contact code.
  // INV1 is the only SMI invoice still listed.
  EXPECT_TRUE(d.LookUp(QStringLiteral("smi")));
  EXPECT_EQ(d.cdsInvoices.field("Invoice").asString(), QStringLiteral("INV1"));

  d.SetOrder(QStringLiteral("ContactName"));  // calculated: the order stays
  EXPECT_EQ(d.OrderField(), QStringLiteral("Contact"));
}

}  // namespace InvoicesCheckOffDataTest
