// The invoice editor offscreen, opened through the contact table on a row being inserted: the
// GST proposed when Amount is left, a GST typed kept, OK writing every field and a bad amount
// refused by name.
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "contacts/ContactInvoice.h"
#include "contacts/ContactsInstall.h"
#include "services/ContactScreens.h"

#include "db/Query.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace kivo;

namespace ContactInvoiceTest {

// Drives the invoice editor through its widgets, found by objectName, and checks what it shows and
// what reaches the table. The fixture's query holds a freshly inserted row, and the editor edits
// that row in place; writing it to the database is left to the test, which posts or cancels the
// query. The test body runs as a callback while ShowContactInvoice is still on the stack, so the
// callback has to be armed before that call. A test that never presses OK gets its editor closed
// through Cancel.
template <class T>
T *child(QWidget *dlg, const char *name) {
  // A non-fatal check, because ASSERT_NE cannot be used in a function that returns a value. The
  // name is streamed so that a renamed widget is identified in the output.
  T *w = dlg->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Sends real key events instead of calling setText, so the edit sees the text as typed. Typing
// does not leave the field, so editingFinished is not emitted here.
void typeInto(QWidget *dlg, const char *name, const QString &text) {
  auto *edit = child<QLineEdit>(dlg, name);
  edit->clear();
  QTest::keyClicks(edit, text);
}

class InvoiceEditor : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    contacts::install();
    // Limited to one contact, the same SMI that run() writes into the new row.
    invoices.setSql(QStringLiteral("SELECT * FROM invoicecontact WHERE contact = :c"));
    invoices.setParam(QStringLiteral("c"), QStringLiteral("SMI"));
    // Names the table that post() writes the row to, as the rows themselves come from a SELECT.
    invoices.setUpdateTable(QStringLiteral("InvoiceContact"));
    ASSERT_TRUE(invoices.open());
  }
  void TearDown() override {
    setContactScreens(nullptr);
    ShellTest::TearDown();
  }

  // Inserts a row, opens the editor on it and runs `act` once it shows; true when it closed with OK.
  bool run(const std::function<void(TfContactInvoice *)> &act) {
    EXPECT_TRUE(invoices.insert());
    // A fixed code lets the first test find the stored row again with "code = 1".
    invoices.field("Code").setAsInteger(1);
    invoices.field("Contact").setAsString(QStringLiteral("SMI"));
    bool acted = false;
    // Capturing by reference is sound because ShowContactInvoice returns only after the callback
    // has run, while these locals still exist.
    test::whenShown<TfContactInvoice>([&](TfContactInvoice *form) {
      act(form);
      acted = true;
      // Without this a callback that leaves the editor open would keep ShowContactInvoice from
      // returning. Such a run counts as cancelled and yields false.
      if (form->isVisible())
        child<QPushButton>(form, "bbCancel")->click();
    });
    const bool ok = contactScreens().ShowContactInvoice(invoices);
    EXPECT_TRUE(acted) << "the editor did not show";
    return ok;
  }

  db::Query invoices;
  test::ScriptedDialogs dialogs;
};

TEST_F(InvoiceEditor, LeavingAmountProposesGstAndOkWritesTheRow) {
  const bool ok = run([&](TfContactInvoice *f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Modify Contact Invoice"));
    typeInto(f, "edInvoice", QStringLiteral("A100"));
    child<QRadioButton>(f, "rbReceipt")->click();
    typeInto(f, "edAmount", QStringLiteral("100"));
    // Emitted by hand, since keyClicks leaves the focus in Amount. The default rate gives 100 x
    // 0.125 = 12.50, and the total is 100 + 12.50 = 112.50.
    emit child<QLineEdit>(f, "edAmount")->editingFinished();
    EXPECT_EQ(child<QLineEdit>(f, "edAmountGST")->text(), QStringLiteral("12.50"));
    EXPECT_EQ(child<QLabel>(f, "lInvoiceTotal")->text(), QStringLiteral("112.50"));
    // Read day first: 5/03/2024 has to be stored as 5 March, which the last check confirms.
    typeInto(f, "edInvoiceDate", QStringLiteral("5/03/2024"));
    typeInto(f, "edAmountPaid", QStringLiteral("50"));
    child<QPushButton>(f, "bbOK")->click();
  });
  ASSERT_TRUE(ok);
  // OK only fills the fields of the row; this post stores it. The second query then reads the
  // table itself and not the edited buffer.
  ASSERT_TRUE(invoices.post());
  db::Query q;
  q.setSql(QStringLiteral("SELECT * FROM invoicecontact WHERE code = 1"));
  q.open();
  ASSERT_FALSE(q.isEmpty());
  EXPECT_EQ(q.field("Invoice").asString(), QStringLiteral("A100"));
  EXPECT_EQ(q.field("InvoiceType").asString(), QStringLiteral("R"));
  EXPECT_DOUBLE_EQ(q.field("Amount").asFloat(), 100.0);
  EXPECT_DOUBLE_EQ(q.field("AmountGST").asFloat(), 12.5);
  EXPECT_DOUBLE_EQ(q.field("AmountPaid").asFloat(), 50.0);
  EXPECT_EQ(q.field("InvoiceDate").asDate(), QDate(2024, 3, 5));
}

TEST_F(InvoiceEditor, AGstTypedIsKept) {
  run([&](TfContactInvoice *f) {
    // GST goes in before Amount, so leaving Amount finds it filled. It stays "10" as typed,
    // neither recomputed to 12.50 nor reformatted, and the total becomes 100 + 10 = 110.00.
    typeInto(f, "edAmountGST", QStringLiteral("10"));
    typeInto(f, "edAmount", QStringLiteral("100"));
    emit child<QLineEdit>(f, "edAmount")->editingFinished();
    EXPECT_EQ(child<QLineEdit>(f, "edAmountGST")->text(), QStringLiteral("10"));
    EXPECT_EQ(child<QLabel>(f, "lInvoiceTotal")->text(), QStringLiteral("110.00"));
  });
}

TEST_F(InvoiceEditor, TheGstRateIsASetting) {
  // The rate is a fraction, not a percentage: 200 x 0.15 = 30.00. It is written before the editor
  // opens.
  kivoIni().writeString(QStringLiteral("Invoicing"), QStringLiteral("GSTRate"), QStringLiteral("0.15"));
  run([&](TfContactInvoice *f) {
    typeInto(f, "edAmount", QStringLiteral("200"));
    emit child<QLineEdit>(f, "edAmount")->editingFinished();
    EXPECT_EQ(child<QLineEdit>(f, "edAmountGST")->text(), QStringLiteral("30.00"));
  });
}

TEST_F(InvoiceEditor, ABadAmountIsNamedAndTheEditorStaysOpen) {
  dialogs.expect("message", "Amount Paid is not an amount").answer(Ok);
  const bool ok = run([&](TfContactInvoice *f) {
    typeInto(f, "edAmount", QStringLiteral("100"));
    typeInto(f, "edAmountPaid", QStringLiteral("fifty"));
    child<QPushButton>(f, "bbOK")->click();
    // The message has been answered by now, and the click on OK must not have closed the editor.
    // run() then cancels it, hence the false below.
    EXPECT_TRUE(f->isVisible());
  });
  EXPECT_FALSE(ok);
  dialogs.verify();
  // Drops the inserted row that is still pending, so the count shows that the refused OK stored
  // nothing.
  invoices.cancel();
  EXPECT_EQ(rows("InvoiceContact"), 0);
}

TEST_F(InvoiceEditor, EnterMovesOnAsTabDoes) {
  run([&](TfContactInvoice *f) {
    auto *amount = child<QLineEdit>(f, "edAmount");
    amount->setFocus();
    // Makes sure the key starts from Amount; otherwise the focus check after it would prove
    // nothing.
    ASSERT_EQ(f->focusWidget(), amount);
    QTest::keyClick(amount, Qt::Key_Return);
    EXPECT_EQ(f->focusWidget(), child<QLineEdit>(f, "edAmountGST"));
    EXPECT_TRUE(f->isVisible());  // Enter does not press OK
  });
}

}  // namespace ContactInvoiceTest
