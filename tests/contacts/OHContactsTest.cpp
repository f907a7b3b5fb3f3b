// Open-home visitor entry offscreen, driven by widget names: a repeated visitor and comment
// recorded once, "Other Visits" by date and blank, and no contact or visit left by a save
// without a visitor or by closing.
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "contacts/ContactsInstall.h"
#include "contacts/OHCont.h"
#include "services/ContactScreens.h"
#include "ui/NewContactLookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace kivo;

namespace OHContactsTest {

// Searches the whole widget tree by object name. A wrong name is reported with that name, but the
// null pointer is still returned: a function with a return value cannot use ASSERT, so a caller
// that dereferences the result crashes right after the message.
template <class T>
T *child(QWidget *dlg, const char *name) {
  T *w = dlg->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Uses QAbstractButton::click(), which does nothing on a disabled button. A test that clicks too
// early therefore goes on, and fails at a later check instead.
void click(QWidget *dlg, const char *name) { child<QAbstractButton>(dlg, name)->click(); }

// Sends one key at a time after clearing, so the form's change handlers run on the empty text and
// on each partial text before the full one.
void type(QWidget *dlg, const char *name, const QString &text) {
  auto *edit = child<QLineEdit>(dlg, name);
  edit->clear();
  QTest::keyClicks(edit, text);
}

int visitRows(QWidget *dlg) { return child<QTableView>(dlg, "gridOtherVisits")->model()->rowCount(); }

// Seeds one visit on 13 May 2024, while run() opens the screen on 12 May. "Other Visits" therefore
// starts empty, and a row count of 1 means that a test either saved a visit or changed the date.
class OpenHomeVisitors : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    fixedPermission(QStringLiteral("KH"));
    addRow("LISTINGS", {{"Code", 40}, {"Ref", "L40"}});
    addRow("CONTACT", {{"Code", 1}, {"Surname", "Hunt"}, {"Tit_Init", "J"}, {"Sper", "KH"}});
    addRow("ACTIVITY", {{"Sys_no", 1},
                        {"Code", 1},
                        {"Contact", 1},
                        {"Listing", 40},
                        {"TypeID", "V"},
                        {"Date_", QDate(2024, 5, 13)},
                        {"Description", "Earlier visit"}});
  }
  // The two forms go while the base fixture is still up. Deleting a null pointer does nothing, so
  // tests that opened neither lookup nor form need no check.
  void TearDown() override {
    delete OHContacts.data();
    delete fContactLookup.data();
    ShellTest::TearDown();
  }

  // Opens the screen on listing 40 and 12 May 2024 and runs `act` once it shows; the form is
  // closed afterwards with "Close".
  void run(const std::function<void(TOHContacts *)> &act) {
    // The checks live inside the callback, so a form that never appears would let a test pass
    // without running them. This flag turns that into a failure.
    bool acted = false;
    // Must be registered before the show call: the flag is read as soon as that call returns, so
    // the callback has to run while it is in progress.
    test::whenShown<TOHContacts>([&](TOHContacts *form) {
      act(form);
      acted = true;
      if (form->isVisible())
        click(form, "bbClose");
    });
    ShowOHContacts(QStringLiteral("40"), QDate(2024, 5, 12), QTime(13, 0));
    EXPECT_TRUE(acted) << "the form did not show";
  }

  // Call this before the click that opens the lookup. The surname is captured by value because the
  // callback runs after pick() has returned.
  static void pick(const QString &surname) {
    test::whenShown<TfContactLookup>([surname](TfContactLookup *f) {
      f->List()->locate("Surname", surname);
      click(f, "bbOK");
    });
  }

  test::ScriptedDialogs dialogs;
};

TEST_F(OpenHomeVisitors, ARepeatedVisitorAndCommentInAnyCaseIsOneVisit) {
  run([&](TOHContacts *f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Open Home Visitors"));
    EXPECT_EQ(child<QLabel>(f, "lblRef")->text(), QStringLiteral("L40"));
    EXPECT_EQ(child<QLineEdit>(f, "edDate")->text(), QStringLiteral("12/05/2024"));
    EXPECT_EQ(visitRows(f), 0);
    pick(QStringLiteral("Hunt"));
    click(f, "bbFindContacts");
    EXPECT_EQ(child<QLabel>(f, "lblFullName")->text().contains(QLatin1String("Hunt")), true);
    type(f, "edComments", QStringLiteral("Loved the kitchen"));
    EXPECT_TRUE(child<QPushButton>(f, "bbSave")->isDefault());
    click(f, "bbSave");
    EXPECT_TRUE(child<QLineEdit>(f, "edComments")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(f, "bbSave")->isDefault());
    pick(QStringLiteral("Hunt"));
    click(f, "bbFindContacts");
    type(f, "edComments", QStringLiteral("LOVED THE KITCHEN"));
    click(f, "bbSave");
    EXPECT_EQ(visitRows(f), 1);
  });
  // The date is part of the filter because the seeded visit has the same contact and type. Without
  // it the count would be 2 even when the repeat is recorded once.
  EXPECT_EQ(rows("ACTIVITY", "Contact = 1 and Date_ = '2024-05-12' and TypeID = 'V'"), 1);
  EXPECT_EQ(rows("CONTACT"), 1);
}

TEST_F(OpenHomeVisitors, OtherVisitsFollowTheDateAndShowEverythingWhenItIsBlank) {
  run([&](TOHContacts *f) {
    EXPECT_EQ(visitRows(f), 0);
    type(f, "edDate", QStringLiteral("13/05/2024"));
    EXPECT_EQ(visitRows(f), 1);
    // A blank date lifts the limit. With one visit in the table, the count stays at the 1 it had
    // for 13 May.
    child<QLineEdit>(f, "edDate")->clear();
    EXPECT_EQ(visitRows(f), 1);
    type(f, "edDate", QStringLiteral("12/05/2024"));
    EXPECT_EQ(visitRows(f), 0);
  });
}

TEST_F(OpenHomeVisitors, ASaveWithoutAVisitorSaysSoAndClosingLeavesNoContact) {
  // Scripted before run(), since the message comes up during the click on Save inside it.
  dialogs.expect("message", "No visitor chosen or named").answer(kivo::Ok);
  run([&](TOHContacts *f) {
    type(f, "edComments", QStringLiteral("Walked through"));
    click(f, "bbSave");
    // A visitor typed but never saved is dropped by closing.
    type(f, "edSurname", QStringLiteral("Newman"));
  });
  dialogs.verify();
  // Both tables start with one seeded row, so 1 means that nothing was added.
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(rows("ACTIVITY"), 1);
}

TEST_F(OpenHomeVisitors, ANamedVisitorIsAddedWithTheVisit) {
  run([&](TOHContacts *f) {
    type(f, "edTitInit", QStringLiteral("P"));
    type(f, "edSurname", QStringLiteral("Newman"));
    type(f, "edComments", QStringLiteral("Keen buyer"));
    click(f, "bbSave");
    EXPECT_EQ(visitRows(f), 1);
    EXPECT_TRUE(child<QLineEdit>(f, "edSurname")->text().isEmpty());
  });
  EXPECT_EQ(rows("CONTACT", "Surname = 'Newman' and Sper = 'KH'"), 1);
  // Hunt from the fixture plus the new Newman.
  EXPECT_EQ(rows("CONTACT"), 2);
  EXPECT_EQ(rows("ACTIVITY", "Description = 'Keen buyer' and Listing = 40 and Completed = 'Y'"), 1);
}

// The date edit takes a time after the date: the visit gets both, and "Other Visits" still lists
// the day's visits.
TEST_F(OpenHomeVisitors, ATimeTypedAfterTheDateIsTheVisitsTime) {
  // "2:30pm" must become 14:30 and "14:45" is taken as it stands. The date alone expects an
  // invalid QTime, hence a null Time_, even though run() opens the screen with 13:00.
  const struct {
    const char *typed;
    QTime time;
  } cases[] = {{"12/05/2024 2:30pm", QTime(14, 30)}, {"12/05/2024 14:45", QTime(14, 45)}, {"12/05/2024", QTime()}};
  // Numbers the visitor and the comment, so that no case counts as a repeat of another. The cases
  // share one database, so it is also the expected row count for 12 May: 1, then 2, then 3.
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    const QString comment = QStringLiteral("Visit %1").arg(++n);
    run([&](TOHContacts *f) {
      type(f, "edDate", QLatin1String(c.typed));
      type(f, "edSurname", QStringLiteral("Walker %1").arg(n));
      type(f, "edComments", comment);
      click(f, "bbSave");
      EXPECT_EQ(visitRows(f), n);
    });
    db::Table t(QStringLiteral("ACTIVITY"));
    t.setFilter(QStringLiteral("Description = '%1'").arg(comment));
    t.setFiltered(true);
    t.open();
    // Stops here if the visit was not stored, as there would be no record to read the fields from.
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t.field("Date_").asDate(), QDate(2024, 5, 12));
    EXPECT_EQ(t.field("Time_").isNull(), !c.time.isValid());
    if (c.time.isValid()) {
      EXPECT_EQ(t.field("Time_").asTime(), c.time);
    }
  }
}

TEST_F(OpenHomeVisitors, TheContactTableOpensItForTheListingOnToday) {
  contacts::install();
  // Resets the global table in a destructor, so that it is cleared however the test body is left
  // and later tests do not inherit it.
  struct Uninstall {
    ~Uninstall() { setContactScreens(nullptr); }
  } uninstall;
  // Filled inside the callback because the form is closed there; the comparisons follow once the
  // show call has returned.
  QString ref, date;
  test::whenShown<TOHContacts>([&](TOHContacts *f) {
    ref = child<QLabel>(f, "lblRef")->text();
    date = child<QLineEdit>(f, "edDate")->text();
    click(f, "bbClose");
  });
  contactScreens().ShowOHContacts(QStringLiteral("40"));
  EXPECT_EQ(ref, QStringLiteral("L40"));
  // The expected day comes from the system clock, not from a date set in the fixture.
  EXPECT_EQ(date, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

}  // namespace OHContactsTest
