// The property inspection editor offscreen, driven by widget names: an inspection without a
// listing is refused naming it, a full one is saved and the next starts on its date, and opening
// for a contact hides the agent group and takes the contact's salesperson.
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "contacts/ContactsInstall.h"
#include "contacts/PropertyInspection.h"
#include "services/ContactScreens.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace kivo;

namespace PropertyInspectionTest {

// Reports a missing name without stopping, then returns null; look for that message first when a
// test crashes on a widget.
template <class T>
T *child(QWidget *dlg, const char *name) {
  T *w = dlg->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The namespace matters: the address-book tests have a click() with the same signature that works
// differently, and without separate namespaces the two would collide when linked into one program.
void click(QWidget *dlg, const char *name) { child<QAbstractButton>(dlg, name)->click(); }

// Typing goes through key events, so lookups that react to the text, such as the contact name
// label, run as they do for a user.
void type(QWidget *dlg, const char *name, const QString &text) {
  auto *edit = child<QLineEdit>(dlg, name);
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Salespeople are contacts too: Hill has Status "SP", TypeID "CURR" and the LinkCode "KH" that
// other contacts refer to in Sper. Buyer belongs to KH in this way, which the tests for contact 3
// rely on.
class Inspections : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    fixedPermission(QStringLiteral("KH"));  // today is 15 March 2024
    addRow("CONTACT", {{"Code", 1}, {"LinkCode", "KH"}, {"Surname", "Hill"}, {"Status", "SP"}, {"TypeID", "CURR"}});
    addRow("CONTACT", {{"Code", 3}, {"LinkCode", "BUY001"}, {"Surname", "Buyer"}, {"Sper", "KH"}});
    addRow("LISTINGS", {{"Code", 40}, {"Ref", "L1040"}});
    // run() opens the editor through this table, so it has to be installed before any test body
    // starts.
    contacts::install();
  }
  void TearDown() override {
    setContactScreens(nullptr);
    ShellTest::TearDown();
  }

  // Opens the editor through the contact table and runs `act` once it shows; then "Close".
  void run(int contact, const std::function<void(TfPropertyInspection *)> &act) {
    bool acted = false;
    test::whenShown<TfPropertyInspection>([&](TfPropertyInspection *form) {
      act(form);
      acted = true;
      if (form->isVisible())
        click(form, "bbClose");
    });
    contactScreens().ShowPropertyInspectionEditor(contact);
    EXPECT_TRUE(acted) << "the form did not show";
  }

  test::ScriptedDialogs dialogs;
};

TEST_F(Inspections, AVisitWithoutAListingIsRefusedNamingIt) {
  dialogs.expect("message", "find or pick the listing").answer(kivo::Ok);
  run(0, [&](TfPropertyInspection *f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Property Inspections"));
    EXPECT_FALSE(child<QPushButton>(f, "bbSave")->isEnabled());
    type(f, "edAgent", QStringLiteral("KH"));
    // Part of a code is enough: "BUY" finds the contact with LinkCode "BUY001".
    type(f, "edContact", QStringLiteral("BUY"));
    EXPECT_EQ(child<QLabel>(f, "lblContactName")->text().contains(QLatin1String("Buyer")), true);
    type(f, "edComment", QStringLiteral("Liked the view"));
    EXPECT_TRUE(child<QPushButton>(f, "bbSave")->isEnabled());
    click(f, "bbSave");
    // A refused save keeps what was typed, so the user can add the listing and save again.
    EXPECT_EQ(child<QLineEdit>(f, "edComment")->text(), QStringLiteral("Liked the view"));
  });
  dialogs.verify();
  EXPECT_EQ(rows("ACTIVITY"), 0);
}

TEST_F(Inspections, VisitsInARowKeepThePreviousDate) {
  run(0, [&](TfPropertyInspection *f) {
    EXPECT_EQ(child<QLineEdit>(f, "edDate")->text(), QStringLiteral("15/03/2024"));
    // Typed in small letters on purpose; the query at the end expects the stored code to be "KH".
    type(f, "edAgent", QStringLiteral("kh"));
    type(f, "edContact", QStringLiteral("BUY001"));
    type(f, "edListing", QStringLiteral("L1040"));
    type(f, "edDate", QStringLiteral("09/03/2024"));
    type(f, "edComment", QStringLiteral("Liked the view"));
    click(f, "bbSave");
    EXPECT_TRUE(child<QLineEdit>(f, "edComment")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(f, "bbSave")->isEnabled());
    // The editor opened on 15 March, so finding 9 March here shows that the date was carried over
    // and not reset to today.
    EXPECT_EQ(child<QLineEdit>(f, "edDate")->text(), QStringLiteral("09/03/2024"));
    // Just the comment is typed for the second visit. That both rows match the query below proves
    // that agent, contact, listing and date were all kept.
    type(f, "edComment", QStringLiteral("Too dark"));
    click(f, "bbSave");
  });
  EXPECT_EQ(rows("ACTIVITY",
                 "Contact = 3 and Listing = 40 and Sper = 'KH' and TypeID = 'V' and Completed = 'Y' and "
                 "Date_ = '2024-03-09'"),
            2);
}

TEST_F(Inspections, OpeningForAContactHidesTheAgentAndUsesTheContactsSalesperson) {
  run(3, [&](TfPropertyInspection *f) {
    // isVisibleTo() asks whether the widget would show if the form did, so the answer depends on
    // the group's own state and not on the form's.
    EXPECT_FALSE(child<QGroupBox>(f, "gbAgent")->isVisibleTo(f));
    EXPECT_FALSE(child<QLineEdit>(f, "edContact")->isVisibleTo(f));
    EXPECT_FALSE(child<QPushButton>(f, "bbNewContact")->isVisibleTo(f));
    EXPECT_EQ(child<QLabel>(f, "lblContactName")->text().contains(QLatin1String("Buyer")), true);
    type(f, "edListing", QStringLiteral("L1040"));
    type(f, "edComment", QStringLiteral("Second look"));
    QTest::keyClick(child<QLineEdit>(f, "edComment"), Qt::Key_Return);  // moves on, never saves
    EXPECT_EQ(rows("ACTIVITY"), 0);
    click(f, "bbSave");
  });
  // No agent was typed, so "KH" can only have come from the contact's Sper or the matching acting
  // salesperson.
  EXPECT_EQ(rows("ACTIVITY", "Contact = 3 and Sper = 'KH'"), 1);
}

// A contact of the office ("O", every contact of a new office) or of a salesperson who has left
// has no current salesperson to take: the agent group stays, starting on the acting salesperson,
// and the visit is saved under the agent chosen there.
TEST_F(Inspections, AContactWithoutACurrentSalespersonLetsTheAgentBeChosen) {
  // Brown is a current salesperson who can be chosen as JB. Left has the type "PAST", so Former,
  // whose Sper is PL, has no current salesperson. Office has "O", which is no salesperson's code
  // here.
  addRow("CONTACT", {{"Code", 2}, {"LinkCode", "JB"}, {"Surname", "Brown"}, {"Status", "SP"}, {"TypeID", "CURR"}});
  addRow("CONTACT", {{"Code", 4}, {"LinkCode", "PL"}, {"Surname", "Left"}, {"Status", "SP"}, {"TypeID", "PAST"}});
  addRow("CONTACT", {{"Code", 5}, {"LinkCode", "OFF001"}, {"Surname", "Office"}, {"Sper", "O"}});
  addRow("CONTACT", {{"Code", 6}, {"LinkCode", "OLD001"}, {"Surname", "Former"}, {"Sper", "PL"}});
  // Contact 5 appears twice: once keeping the suggested KH and once with JB typed over it. This
  // shows that the agent edit decides what is stored, and not merely the acting salesperson.
  const struct {
    int contact;
    const char *agent;  // typed into the agent edit; none: the acting salesperson stays
    const char *stored;
  } cases[] = {{5, nullptr, "KH"}, {6, nullptr, "KH"}, {5, "JB", "JB"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.contact);
    run(c.contact, [&](TfPropertyInspection *f) {
      EXPECT_TRUE(child<QGroupBox>(f, "gbAgent")->isVisibleTo(f));
      EXPECT_FALSE(child<QLineEdit>(f, "edContact")->isVisibleTo(f));
      EXPECT_EQ(child<QLineEdit>(f, "edAgent")->text(), QStringLiteral("KH"));
      EXPECT_TRUE(child<QLabel>(f, "lblAgentName")->text().contains(QLatin1String("Hill")));
      if (c.agent)
        type(f, "edAgent", QLatin1String(c.agent));
      type(f, "edListing", QStringLiteral("L1040"));
      type(f, "edComment", QStringLiteral("Walked through"));
      click(f, "bbSave");
      // The comment is emptied by a successful save, so text left here means that the visit was
      // refused.
      EXPECT_TRUE(child<QLineEdit>(f, "edComment")->text().isEmpty()) << "not saved";
    });
  }
  EXPECT_EQ(rows("ACTIVITY", "Contact = 5 and Sper = 'KH' and TypeID = 'V'"), 1);
  EXPECT_EQ(rows("ACTIVITY", "Contact = 6 and Sper = 'KH' and TypeID = 'V'"), 1);
  EXPECT_EQ(rows("ACTIVITY", "Contact = 5 and Sper = 'JB' and TypeID = 'V'"), 1);
  // The three counts above account for all rows, so the total rules out a further visit stored
  // under another agent such as "O" or "PL".
  EXPECT_EQ(rows("ACTIVITY"), 3);
}

TEST_F(Inspections, ClosingCancelsTheVisitBeingEntered) {
  // The callback leaves the entry unsaved; the close under test is the click on "Close" that run()
  // makes afterwards.
  run(3, [&](TfPropertyInspection *f) {
    type(f, "edListing", QStringLiteral("L1040"));
    type(f, "edComment", QStringLiteral("Never saved"));
  });
  EXPECT_EQ(rows("ACTIVITY"), 0);
}

}  // namespace PropertyInspectionTest
