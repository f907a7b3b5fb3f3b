// "Check Off Invoices" offscreen through the contact table, by widget names: the buttons follow
// the current invoice, marking one received changes the grid but not the data, closing asks
// "Save Changes", a double-click toggles and a column title orders the rows.
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "contacts/ContactsInstall.h"
#include "contacts/InvoicesCheckOff.h"
#include "data/contacts/InvoicesCheckOffData.h"
#include "services/ContactScreens.h"

#include "db/Query.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace kivo;

namespace InvoicesCheckOffTest {

// A name that matches no widget records a failure and still returns null, so callers that use the
// result at once need a name the form really has.
template <class T>
T *child(QWidget *dlg, const char *name) {
  T *w = dlg->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

bool enabled(QWidget *dlg, const char *name) { return child<QPushButton>(dlg, name)->isEnabled(); }

class CheckOffScreen : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // LinkCode SMI is what the first invoice's Contact finds; no contact row carries XXX, the
    // Contact of the second.
    addRow("CONTACT", {{"Code", 1}, {"LinkCode", "SMI"}, {"Surname", "Smith"}});
    // AmountPaid is left out, so it starts as null. The full amount is 100 + 12.5 = 112.5.
    addRow("InvoiceContact", {{"Code", 1},
                              {"Invoice", "B2"},
                              {"InvoiceType", "I"},
                              {"Contact", "SMI"},
                              {"Amount", 100.0},
                              {"AmountGST", 12.5},
                              {"Description", "Fence"}});
    // Part paid: 50 of 112.5. Its Code is higher, but Invoice A1 sorts before B2, so it opens as
    // row 0 of the grid.
    addRow("InvoiceContact", {{"Code", 2},
                              {"Invoice", "A1"},
                              {"InvoiceType", "I"},
                              {"Contact", "XXX"},
                              {"Amount", 100.0},
                              {"AmountGST", 12.5},
                              {"AmountPaid", 50.0},
                              {"Description", "Gate"}});
    contacts::install();
  }
  void TearDown() override {
    setContactScreens(nullptr);
    ShellTest::TearDown();
  }

  // The callback is registered before the screen is asked for, because acted is checked as soon as
  // that call returns. A failed ASSERT inside act leaves act alone, so the form is still closed
  // afterwards.
  void run(const std::function<void(TfInvoicesCheckOff *)> &act) {
    bool acted = false;
    test::whenShown<TfInvoicesCheckOff>([&](TfInvoicesCheckOff *form) {
      act(form);
      acted = true;
      // A test that pressed bbClose may have closed the form already; otherwise it is ended here
      // so that the Show call can return.
      if (form->isVisible())
        form->done(QDialog::Rejected);
    });
    contactScreens().ShowInvoicesCheckOff();
    EXPECT_TRUE(acted) << "the screen did not show";
  }

  // Rows are counted in the grid's present order, not by Code, so the same invoice can move to
  // another row after a title click.
  static QString cell(TfInvoicesCheckOff *f, int row, int column) {
    auto *grid = child<QTableView>(f, "grdInvoices");
    return grid->model()->index(row, column).data().toString();
  }
  // Reads with a query of its own, so it sees what was saved rather than what the grid shows. Null
  // comes back as "null" to keep it apart from a paid amount of 0.
  static QString storedPaid(int code) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT amountpaid FROM invoicecontact WHERE code = :c"));
    q.setParam(QStringLiteral("c"), code);
    q.open();
    return q.field("amountpaid").isNull() ? QStringLiteral("null") : q.field("amountpaid").asString();
  }

  test::ScriptedDialogs dialogs;
};

TEST_F(CheckOffScreen, MarkReceivedThenCloseWithoutSaving) {
  // Scripted before the form opens, because the question comes up while run() is still busy.
  dialogs.expect("message", "Save Changes").buttons(YesNoCancel).answer(No);
  run([&](TfInvoicesCheckOff *f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Check Off Invoices"));
    auto *grid = child<QTableView>(f, "grdInvoices");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(cell(f, 0, 0), QStringLiteral("A1"));  // ordered by Invoice
    // Column 6 shows the contact's surname, or this text when the invoice's Contact matches no
    // LinkCode.
    EXPECT_EQ(cell(f, 0, 6), QStringLiteral("Could not find contact"));
    EXPECT_EQ(cell(f, 1, 6), QStringLiteral("Smith"));
    EXPECT_EQ(child<QPlainTextEdit>(f, "mmDescription")->toPlainText(), QStringLiteral("Gate"));
    // Part payment still counts as not received: 50 of 112.5 leaves the receive button on and
    // bbUnPay off.
    EXPECT_TRUE(enabled(f, "bbInvoiceReceived"));
    EXPECT_FALSE(enabled(f, "bbUnPay"));
    EXPECT_FALSE(enabled(f, "bbSaveChanges"));

    child<QPushButton>(f, "bbInvoiceReceived")->click();
    EXPECT_FALSE(enabled(f, "bbInvoiceReceived"));
    EXPECT_TRUE(enabled(f, "bbUnPay"));
    EXPECT_TRUE(enabled(f, "bbSaveChanges"));
    // Receiving sets the paid amount to the full 112.5; it is not added to the 50 already there.
    EXPECT_EQ(cell(f, 0, 5).toDouble(), 112.5);

    child<QPushButton>(f, "bbClose")->click();
    EXPECT_FALSE(f->isVisible());
  });
  dialogs.verify();
  // Answering No closed the form and left the stored 50 as it was.
  EXPECT_EQ(storedPaid(2), QStringLiteral("50"));
}

TEST_F(CheckOffScreen, SaveChangesWritesAndADoubleClickUnpays) {
  run([&](TfInvoicesCheckOff *f) {
    auto *grid = child<QTableView>(f, "grdInvoices");
    grid->setCurrentIndex(grid->model()->index(1, 0));
    EXPECT_EQ(child<QPlainTextEdit>(f, "mmDescription")->toPlainText(), QStringLiteral("Fence"));
    // The signal is emitted directly, so no mouse position has to be worked out; the row was made
    // current just above.
    emit grid->doubleClicked(grid->model()->index(1, 0));
    EXPECT_TRUE(enabled(f, "bbUnPay"));
    child<QPushButton>(f, "bbSaveChanges")->click();
    EXPECT_FALSE(enabled(f, "bbSaveChanges"));
    EXPECT_EQ(storedPaid(1), QStringLiteral("112.5"));
    // The second double-click on the same row takes the payment back. The stored 112.5 stays until
    // the Yes on closing.
    emit grid->doubleClicked(grid->model()->index(1, 0));
    EXPECT_TRUE(enabled(f, "bbInvoiceReceived"));
    EXPECT_TRUE(enabled(f, "bbSaveChanges"));
    dialogs.expect("message", "Save Changes").answer(Yes);
    child<QPushButton>(f, "bbClose")->click();
  });
  dialogs.verify();
  // Unpaying writes null, not 0, so the row ends as the fixture made it.
  EXPECT_EQ(storedPaid(1), QStringLiteral("null"));
}

TEST_F(CheckOffScreen, CancelOnCloseKeepsTheScreenAndItsChanges) {
  run([&](TfInvoicesCheckOff *f) {
    child<QPushButton>(f, "bbInvoiceReceived")->click();
    dialogs.expect("message", "Save Changes").answer(Cancel);
    child<QPushButton>(f, "bbClose")->click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->Data().HasChanges());
    // Drops the pending payment, so nothing is left unsaved when run() closes the form that Cancel
    // kept open.
    f->Data().DiscardChanges();
  });
  EXPECT_EQ(storedPaid(2), QStringLiteral("50"));
}

TEST_F(CheckOffScreen, ATitleClickOrdersAndTheLookUpPositions) {
  run([&](TfInvoicesCheckOff *f) {
    auto *grid = child<QTableView>(f, "grdInvoices");
    // By Invoice the rows were A1 (XXX), B2 (SMI); by Contact they change places.
    emit grid->horizontalHeader()->sectionClicked(1);  // Contact
    EXPECT_EQ(cell(f, 0, 1), QStringLiteral("SMI"));
    EXPECT_EQ(cell(f, 1, 1), QStringLiteral("XXX"));
    // Lower-case "xx" finds XXX, so the look-up ignores case and takes the start of a value in the
    // column now ordering the grid.
    QTest::keyClicks(child<QLineEdit>(f, "edLookUp"), QStringLiteral("xx"));
    EXPECT_EQ(child<QPlainTextEdit>(f, "mmDescription")->toPlainText(), QStringLiteral("Gate"));
    // The Up key pressed in the look-up box moves the grid's current row, here from XXX in row 1
    // to SMI in row 0.
    QTest::keyClick(child<QLineEdit>(f, "edLookUp"), Qt::Key_Up);
    EXPECT_EQ(child<QPlainTextEdit>(f, "mmDescription")->toPlainText(), QStringLiteral("Fence"));
  });
}

}  // namespace InvoicesCheckOffTest
