// "Combine Contacts" and "Add Note Dialog" offscreen, driven by their widgets' names: the kept
// contact is the highlighted row, No and refusals and failures leave the data and the dialog as
// they were, and the note dialog answers only on OK.
#include "data/DataFixture.h"

#include "contacts/AddNoteDialogBox.h"
#include "contacts/CombineContacts.h"
#include "contacts/ContactsInstall.h"
#include "data/contacts/ContListDS.h"
#include "services/ContactScreens.h"

#include "common/DataAliases.h"
#include "db/BDESupport.h"

#include "ModalDriver.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace kivo;
using kivo::test::ScriptedDialogs;
using kivo::test::whenModal;

namespace CombineContactsTest {

// Finds a descendant widget by object name and type. A miss is recorded as a non-fatal failure
// that names the widget, and the caller still receives the null pointer, so a name passed here
// must match the form.
template <class T = QWidget>
T *child(QWidget *form, const char *name) {
  T *w = form->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void click(QWidget *form, const char *name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

// Each linked table holds one row, so the expected counts are easy to work out: contact 1 is the
// listing's vendor and the sale's buyer, and contact 3 owns the property and the activity. Contact
// 4 is never handed to the dialog and must survive every combine.
class CombineContactsDialog : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the rows below would be added to a fixture that failed to start.
    if (HasFatalFailure())
      return;
    fixedPermission(QStringLiteral("KH"));
    addContact(1, "First", "A,B", "F1");
    addContact(2, "Second", "B,C", "S2");
    addContact(3, "Third", "", "T3");
    addContact(4, "Bystander", "D", "B4");
    // Vendor, Owner, Contact and Buyer hold a contact's Code, while ListBy and Sper hold a
    // LinkCode. A combine has to rewrite both kinds of reference.
    addRow("LISTINGS", {{"Code", 100}, {"Ref", "A100"}, {"Vendor", 1}, {"ListBy", "F1"}});
    addRow("PROPERTY", {{"Code", 200}, {"Owner", 3}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 400}, {"Contact", 3}, {"TypeID", "N"}});
    addRow("RsSale", {{"SaleNum", 1}, {"Listing", 100}, {"Buyer", 1}, {"Sper", "S2"}});
    T__dmContactList &m = CreateContactListDS();
    m.OpenList(BuildContactListStatement(TContactSelection{}, QString(), true), QStringLiteral("Code"), true);
  }
  // The note dialog outlives its Show call, so it is deleted here to keep one test's ticks and
  // date out of the next; deleting null does nothing when no test opened it. The contact list goes
  // before the base fixture is torn down.
  void TearDown() override {
    setContactScreens(nullptr);
    delete AddNoteDialog.data();
    FreeContactListDS();
    ShellTest::TearDown();
  }

  // typeId is a comma-separated list and may be empty. Status and Sper are the same for all
  // contacts, so only the arguments tell them apart.
  static void addContact(int code, const char *surname, const char *typeId, const char *linkCode) {
    addRow(QStringLiteral("CONTACT"), {{"Code", code},
                                       {"Surname", surname},
                                       {"Status", "A"},
                                       {"Sper", "KH"},
                                       {"TypeID", typeId},
                                       {"LinkCode", linkCode}});
  }
  // Queries the database directly instead of the dialog's datasets, so the checks see what was
  // really stored. The key is bound to the statement's single placeholder.
  static QString stored(const char *sql, const QVariant &key) {
    return db::OpenQueryField(QLatin1String(sql), kKivo, {key}).toString();
  }
  // Highlights the grid's row of that contact, as a click would.
  static void highlight(QWidget *form, int code) {
    // Searches by the Code in the last column, so a test doesn't depend on the grid's sort order.
    // Making any cell of the row current is enough to highlight it.
    auto *grid = child<QTableView>(form, "DBGrid1");
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
      const int column = grid->model()->columnCount() - 1;  // Code
      if (grid->model()->index(row, column).data().toInt() == code) {
        grid->setCurrentIndex(grid->model()->index(row, 0));
        return;
      }
    }
    ADD_FAILURE() << "no row for contact " << code;
  }
};

TEST_F(CombineContactsDialog, CombinesIntoTheHighlightedContactAndReportsTheCounts) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Are you sure you want to do this, it will cause some contacts to be deleted")
      .type(MsgType::Warning)
      .buttons(YesNo)
      .answer(Yes);
  // One each: listing 100, property 200, activity 400 and sale 1. The listing counts once although
  // both its Vendor and its ListBy change.
  dialogs
      .expect("message", "Listings Updated=1\nProperties Updated=1\nActivity Records Updated=1\nOffice Sales Updated=1")
      .answer(Ok);
  QString caption, hint;
  int rows = 0, cloneCode = 0;
  // Registered before the Show call because that call blocks until the dialog closes. The lambda
  // runs meanwhile and stores what it sees in locals, which are checked afterwards.
  whenModal([&](QWidget *w) {
    caption = w->windowTitle();
    hint = child<QLabel>(w, "Label1")->text();
    rows = child<QTableView>(w, "DBGrid1")->model()->rowCount();
    highlight(w, 2);
    // The clone dataset's current record follows the grid's highlight, so it should stand on
    // contact 2 here.
    cloneCode = dmContactList()->cdsContactsClone.field("Code").asInteger();
    click(w, "bCombineContacts");
  });
  // The result is the kept contact's code; the tests that cancel get 0.
  EXPECT_EQ(ShowCombineContacts({"1", "2", "3"}), 2);
  EXPECT_EQ(dialogs.pending(), 0);
  EXPECT_EQ(caption, "Combine Contacts");
  EXPECT_EQ(hint, "Highlight The Contact you want as the primary contact");
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cloneCode, 2);
  // "A,B", "B,C" and an empty list merge to "A,B,C": the shared B appears once and the blank adds
  // nothing.
  EXPECT_EQ(stored("SELECT typeid FROM contact WHERE code = ?", 2), "A,B,C");
  // Four contacts less the merged 1 and 3 leaves the kept one and the bystander.
  EXPECT_EQ(db::CountRows(QStringLiteral("SELECT 1 FROM contact"), kKivo), 2);
  EXPECT_EQ(stored("SELECT vendor FROM listings WHERE code = ?", 100).toInt(), 2);
  // The listing agent moves by link code, from contact 1's F1 to contact 2's S2.
  EXPECT_EQ(stored("SELECT listby FROM listings WHERE code = ?", 100), "S2");
  EXPECT_EQ(stored("SELECT buyer FROM rssale WHERE salenum = ?", 1).toInt(), 2);
  EXPECT_FALSE(dmContactList()->cdsContactsClone.isActive());
  // The Contact Database's list is untouched by the dialog: its own refresh shows the result.
  EXPECT_TRUE(dmContactList()->bdecdsContacts.isActive());
}

TEST_F(CombineContactsDialog, NoChangesNothingAndKeepsTheDialogOpenThroughTheInstalledTable) {
  contacts::install();
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Are you sure").answer(No);
  bool openAfterNo = false;
  whenModal([&](QWidget *w) {
    click(w, "bCombineContacts");
    // The click returns only after the confirmation has been answered, so this reads the dialog's
    // state after the No.
    openAfterNo = w->isVisible();
    click(w, "bbCancel");
  });
  EXPECT_EQ(contactScreens().ShowCombineContacts({1, 2}), 0);
  EXPECT_TRUE(openAfterNo);
  EXPECT_EQ(db::CountRows(QStringLiteral("SELECT 1 FROM contact"), kKivo), 4);
  EXPECT_EQ(stored("SELECT typeid FROM contact WHERE code = ?", 1), "A,B");
}

// A refusal and a failure midway: the message, the data as before, the dialog still open, and a
// second try that succeeds once the cause is gone.
TEST_F(CombineContactsDialog, ARefusalLeavesTheDialogOpenForAnotherChoice) {
  // This row makes contact 2 a salesperson, who may be kept but not merged away.
  addRow("SPERS", {{"LinkCode", "S2"}});
  ScriptedDialogs dialogs;
  // The question comes up on both tries, the refused one included.
  dialogs.expect("message", "Are you sure").answer(Yes).times(2);
  dialogs.expect("message", "Second (S2) is a salesperson").type(MsgType::Warning).answer(Ok);
  dialogs.expect("message", "Listings Updated=").answer(Ok);
  bool openAfterRefusal = false;
  QString typeIdAfterRefusal;
  whenModal([&](QWidget *w) {
    highlight(w, 1);
    click(w, "bCombineContacts");
    openAfterRefusal = w->isVisible();
    // Read between the two tries, since the second one changes the stored data.
    typeIdAfterRefusal = stored("SELECT typeid FROM contact WHERE code = ?", 1);
    highlight(w, 2);  // keep the salesperson instead
    // No Cancel follows: a successful combine closes the dialog itself.
    click(w, "bCombineContacts");
  });
  EXPECT_EQ(ShowCombineContacts({"1", "2"}), 2);
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(typeIdAfterRefusal, "A,B");
  EXPECT_EQ(stored("SELECT typeid FROM contact WHERE code = ?", 2), "A,B,C");
  EXPECT_EQ(stored("SELECT listby FROM listings WHERE code = ?", 100), "S2");
}

TEST_F(CombineContactsDialog, AFailureMidwayRollsBackAndKeepsTheDialogOpen) {
  // The office-sales table gone: the statements before it have run when it fails.
  db::ExecQuery(QStringLiteral("DROP TABLE rssale"), kKivo);
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Are you sure").answer(Yes);
  // No text is given, so only the message's type is checked here.
  dialogs.expect("message").type(MsgType::Error).answer(Ok);
  bool openAfterFailure = false;
  whenModal([&](QWidget *w) {
    // With contact 3 kept, the listing's vendor would go from 1 to 3 and the empty type list would
    // be filled, so those values show whether the earlier statements were undone.
    highlight(w, 3);
    click(w, "bCombineContacts");
    openAfterFailure = w->isVisible();
    click(w, "bbCancel");
  });
  EXPECT_EQ(ShowCombineContacts({"1", "2", "3"}), 0);
  EXPECT_TRUE(openAfterFailure);
  EXPECT_EQ(db::CountRows(QStringLiteral("SELECT 1 FROM contact"), kKivo), 4);
  EXPECT_EQ(stored("SELECT vendor FROM listings WHERE code = ?", 100).toInt(), 1);
  EXPECT_EQ(stored("SELECT contact FROM activity WHERE code = ?", 400).toInt(), 3);
  EXPECT_EQ(stored("SELECT owner FROM property WHERE code = ?", 200).toInt(), 3);
  EXPECT_EQ(stored("SELECT typeid FROM contact WHERE code = ?", 3), "");
}

// ---- Add Note Dialog

TEST_F(CombineContactsDialog, NoteDialogOkOnlyWithANoteAndAnswersOnlyOnOk) {
  // Each flag starts as the opposite of its expected value, so a callback that never ran would
  // fail the checks.
  bool okAtShow = true, okAfterTyping = false, okAfterClearing = true, noteHasFocus = false;
  QString caption, ref;
  whenModal([&](QWidget *w) {
    caption = w->windowTitle();
    ref = child<QLabel>(w, "lRef")->text();
    okAtShow = child<QPushButton>(w, "bbOK")->isEnabled();
    // Asks the window for its own focus widget, which doesn't need the window to be active on the
    // desktop.
    noteHasFocus = w->focusWidget() == child<QLineEdit>(w, "eNote");
    // Clearing an empty field changes nothing, so a letter is typed first to make the clear a real
    // edit that must disable OK again.
    QTest::keyClicks(child<QLineEdit>(w, "eNote"), QStringLiteral("x"));
    okAfterClearing = true;
    child<QLineEdit>(w, "eNote")->clear();
    okAfterClearing = child<QPushButton>(w, "bbOK")->isEnabled();
    QTest::keyClicks(child<QLineEdit>(w, "eNote"), QStringLiteral("Rang about the open home"));
    okAfterTyping = child<QPushButton>(w, "bbOK")->isEnabled();
    child<QCheckBox>(w, "cbLinkToListing")->setChecked(true);
    child<QCheckBox>(w, "cbCompleted")->setChecked(false);
    child<QCalendarWidget>(w, "MonthCalendar1")->setSelectedDate(QDate(2024, 4, 2));
    click(w, "bbOK");
  });
  QString note;
  // Both start opposite to what the dialog is set to, so matching values afterwards must have come
  // from it.
  bool link = false, completed = true;
  QDate date;
  // The remaining checks mean nothing without an OK, so a false result ends the test here.
  ASSERT_TRUE(ShowAddNoteDialog(QStringLiteral("A100"), note, link, date, completed));
  EXPECT_EQ(caption, "Add Note Dialog");
  EXPECT_EQ(ref, "A100");
  EXPECT_FALSE(okAtShow);
  EXPECT_TRUE(noteHasFocus);
  EXPECT_FALSE(okAfterClearing);
  EXPECT_TRUE(okAfterTyping);
  EXPECT_EQ(note, "Rang about the open home");
  EXPECT_TRUE(link);
  EXPECT_FALSE(completed);
  EXPECT_EQ(date, QDate(2024, 4, 2));
  EXPECT_EQ(child<QLineEdit>(AddNoteDialog, "eNote")->maxLength(), 80);

  // The next use keeps the link tick and the date, takes note and completion from the caller; a
  // Cancel hands nothing back.
  bool linkShown = false, completedShown = false;
  QDate dateShown;
  QString noteShown;
  whenModal([&](QWidget *w) {
    linkShown = child<QCheckBox>(w, "cbLinkToListing")->isChecked();
    completedShown = child<QCheckBox>(w, "cbCompleted")->isChecked();
    dateShown = child<QCalendarWidget>(w, "MonthCalendar1")->selectedDate();
    noteShown = child<QLineEdit>(w, "eNote")->text();
    // Edits the tick and the note before cancelling, so the caller's unchanged values prove that
    // the edits were dropped.
    child<QCheckBox>(w, "cbLinkToListing")->setChecked(false);
    QTest::keyClicks(child<QLineEdit>(w, "eNote"), QStringLiteral(" more"));
    click(w, "bbCancel");
  });
  QString callerNote = QStringLiteral("Given");
  bool callerLink = true, callerCompleted = true;
  // Differs from the date chosen earlier, so seeing 2 April 2024 in the calendar shows that the
  // dialog kept its own date and ignored this one.
  QDate callerDate(2020, 1, 1);
  EXPECT_FALSE(ShowAddNoteDialog(QString(), callerNote, callerLink, callerDate, callerCompleted));
  EXPECT_TRUE(linkShown);
  EXPECT_TRUE(completedShown);
  EXPECT_EQ(dateShown, QDate(2024, 4, 2));
  EXPECT_EQ(noteShown, "Given");
  EXPECT_EQ(callerNote, "Given");
  EXPECT_TRUE(callerLink);
  EXPECT_TRUE(callerCompleted);
  EXPECT_EQ(callerDate, QDate(2020, 1, 1));
}

// Relies on a newly created dialog, as a reused one would show the last date chosen. The caller's
// null date comes back as today, and a note supplied by the caller enables OK without typing.
TEST_F(CombineContactsDialog, NoteDialogStartsOnTodayWithOkAsTheNoteAllows) {
  QDate shown;
  bool okWithGivenNote = false;
  whenModal([&](QWidget *w) {
    shown = child<QCalendarWidget>(w, "MonthCalendar1")->selectedDate();
    okWithGivenNote = child<QPushButton>(w, "bbOK")->isEnabled();
    click(w, "bbOK");
  });
  QString note = QStringLiteral("Prefilled");
  bool link = false, completed = false;
  QDate date;
  ASSERT_TRUE(ShowAddNoteDialog(QString(), note, link, date, completed));
  EXPECT_EQ(shown, QDate::currentDate());
  EXPECT_TRUE(okWithGivenNote);
  EXPECT_EQ(date, QDate::currentDate());
  EXPECT_EQ(note, "Prefilled");
}

}  // namespace CombineContactsTest
