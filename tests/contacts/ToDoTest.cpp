// The to-do list offscreen, driven by widget names: date tabs and type buttons against a fixed
// clock, a contact's list, completing and deleting highlighted rows, the no-selection messages.
#include "data/DataFixture.h"

#include "WhenShown.h"

#include "contacts/ContactsInstall.h"
#include "contacts/SelDate.h"
#include "contacts/ToDo.h"
#include "services/ContactScreens.h"
#include "services/ServiceStandIns.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace kivo;

namespace ToDoTest {

// Kept in this test's namespace so that it cannot clash with a helper of the same name in another
// test.
template <class T>
T *child(QWidget *w, const char *name) {
  T *c = w->findChild<T *>(QLatin1String(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Opens the list for salesperson KH on a fixed day, with activities placed so that each date
// window gives a different and predictable count of rows.
class ToDoScreen : public test::ShellTest {
protected:
  // Activity 1 is overdue, 2 is for today and 3 for tomorrow. Activity 4 is 15 days ahead, outside
  // the next 7 days but inside the next 30. Activity 5 belongs to another salesperson and has no
  // contact.
  void SetUp() override {
    ShellTest::SetUp();
    fixedPermission(QStringLiteral("KH"));
    addRow("CONTACT", {{"Code", 10}, {"Surname", "Hunt"}, {"Tit_Init", "J"}, {"Sper", "KH"}});
    // 10 March 2024 is "today".
    activity(1, "T", QDate(2024, 3, 9), 10);
    activity(2, "V", QDate(2024, 3, 10), 10);
    activity(3, "T", QDate(2024, 3, 11), 10);
    activity(4, "N", QDate(2024, 3, 25), 10);
    activity(5, "T", QDate(2024, 3, 11), 0, "AB");
  }
  // The list and the date dialog are deleted before the data module, so that no form is left
  // showing tables that are gone.
  void TearDown() override {
    delete ToDoList.data();
    delete SelDate.data();
    Free_dmToDo();
    ShellTest::TearDown();
  }

  // Rows start uncompleted and belong to KH unless told otherwise. There is no listing here, so
  // tests that need one add the row themselves.
  static void activity(int code, const char *type, const QDate &date, int contact, const char *sper = "KH") {
    addRow("ACTIVITY", {{"Sys_no", 1},
                        {"Code", code},
                        {"Contact", contact},
                        {"TypeID", type},
                        {"Date_", date},
                        {"Completed", "N"},
                        {"Sper", sper},
                        {"Description", QStringLiteral("Item %1").arg(code)}});
  }

  // The clock is set before ShowAll because the date windows are worked out from it. The form
  // stays owned by the global pointer, and TearDown deletes it.
  TToDoList &open() {
    TToDoList *f = CreateToDoList();
    f->SetClock([] { return QDate(2024, 3, 10); });
    f->ShowAll();
    return *f;
  }

  static QTableView *grid(TToDoList &f) { return child<QTableView>(&f, "dbgToDo"); }
  static int shown(TToDoList &f) { return grid(f)->model()->rowCount(); }
  // Sends a real mouse click to the middle of the tab, so whatever the form does on a click runs
  // too, which setCurrentIndex alone would not show.
  static void clickTab(TToDoList &f, int index) {
    auto *tabs = child<QTabBar>(&f, "tcDates");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  }
  static void click(TToDoList &f, const char *name) { child<QAbstractButton>(&f, name)->click(); }
  // Highlights the rows showing these codes.
  static void highlight(TToDoList &f, const QList<int> &codes) {
    QTableView *g = grid(f);
    // The activity's code is read from the model's last column, so a column added after it would
    // break this lookup.
    const int codeColumn = f.findChild<QTableView *>(QStringLiteral("dbgToDo"))->model()->columnCount() - 1;
    g->clearSelection();
    for (int row = 0; row < g->model()->rowCount(); ++row)
      if (codes.contains(g->model()->index(row, codeColumn).data().toInt()))
        g->selectionModel()->select(g->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  test::ScriptedDialogs dialogs;
};

TEST_F(ToDoScreen, TabsAndTypeButtonsChooseTheRows) {
  TToDoList &f = open();
  // "Next 7 Days" with earlier uncompleted, my activity only.
  EXPECT_EQ(shown(f), 3);
  // The box starts ticked, so this click turns it off and the overdue activity 1 drops out,
  // leaving 2 and 3.
  click(f, "cbIncludeEarlier");
  EXPECT_EQ(shown(f), 2);
  // Activity 5 is also for tomorrow but belongs to AB, so activity 3 is the single row.
  clickTab(f, int(ToDoTab::Tomorrow));
  EXPECT_EQ(shown(f), 1);
  EXPECT_EQ(child<QLabel>(&f, "lSelection")->text(), QStringLiteral("All for Tomorrow"));
  // With earlier activities still switched off, this tab starts at today: 2, 3 and 4 are shown and
  // the overdue 1 is not.
  clickTab(f, int(ToDoTab::All));
  EXPECT_EQ(shown(f), 3);
  click(f, "sbVisits");
  EXPECT_FALSE(child<QAbstractButton>(&f, "sbAll")->isChecked());
  EXPECT_EQ(shown(f), 1);
  // Type buttons add to one another: the visit, activity 2, stays and the note, activity 4, joins
  // it.
  click(f, "sbNotes");
  EXPECT_EQ(shown(f), 2);
  EXPECT_EQ(child<QLabel>(&f, "lSelection")->text(), QStringLiteral("Visits, Notes / Phone for All"));
  // The filter holds the completed, type and salesperson conditions but no dates; the date window
  // is applied apart from it.
  EXPECT_EQ(f.Module().FilterText(),
            QStringLiteral("Completed <> 'Y' and (TypeID = 'V' or typeID = 'N') and sper = 'KH'"));
  // Choosing the button for all types releases the single ones, just as choosing a type released
  // this one.
  click(f, "sbAll");
  EXPECT_FALSE(child<QAbstractButton>(&f, "sbVisits")->isChecked());
  EXPECT_EQ(shown(f), 3);
  // Turning off the restriction to one's own activity brings in number 5, which belongs to AB.
  click(f, "cbMyActivityOnly");
  EXPECT_EQ(shown(f), 4);
}

// A tab chosen from the keyboard (or the wheel) sets the window as a click does.
TEST_F(ToDoScreen, TabChangedByKeyboardShowsItsRange) {
  TToDoList &f = open();
  click(f, "cbIncludeEarlier");
  ASSERT_EQ(shown(f), 2);
  auto *tabs = child<QTabBar>(&f, "tcDates");
  // Starts from a known tab, so that one press of the Right key has a known result.
  tabs->setCurrentIndex(int(ToDoTab::Next7Days));
  tabs->setFocus();
  QTest::keyClick(tabs, Qt::Key_Right);  // "Next 30 Days"
  ASSERT_EQ(tabs->currentIndex(), int(ToDoTab::Next7Days) + 1);
  // The wider window now reaches activity 4, 15 days ahead.
  EXPECT_EQ(shown(f), 3);
  EXPECT_TRUE(child<QLabel>(&f, "lSelection")->text().endsWith(tabs->tabText(tabs->currentIndex())));
  // A change made by code must move the window as well, so the form cannot depend on a mouse or
  // key event.
  tabs->setCurrentIndex(int(ToDoTab::Tomorrow));
  EXPECT_EQ(shown(f), 1);
}

// Select All reads the rows again first: an activity another workstation added is among the
// selected rows.
TEST_F(ToDoScreen, SelectAllTakesTheRowsAddedMeanwhile) {
  TToDoList &f = open();
  ASSERT_EQ(shown(f), 3);
  // Written straight to the database while the list is open, as another workstation would do. 12
  // March lies within the seven days shown.
  activity(8, "T", QDate(2024, 3, 12), 10);
  click(f, "sbSelectAll");
  EXPECT_EQ(shown(f), 4);
  EXPECT_EQ(grid(f)->selectionModel()->selectedRows().size(), 4);
  // The same button works as a switch: with the rows already selected, a second click clears the
  // selection.
  click(f, "sbSelectAll");
  EXPECT_TRUE(grid(f)->selectionModel()->selectedRows().isEmpty());
}

TEST_F(ToDoScreen, TypeColumnAndDetailsNameTheTypeNotItsCode) {
  TToDoList &f = open();
  QAbstractItemModel *model = grid(f)->model();
  const int codeColumn = model->columnCount() - 1;
  int typeColumn = -1;
  // The column is found by its caption, so the test does not depend on where it stands in the
  // grid.
  for (int c = 0; c < model->columnCount(); ++c)
    if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Type"))
      typeColumn = c;
  ASSERT_GE(typeColumn, 0);
  const QHash<int, QString> expected{
      {1, QStringLiteral("Task")}, {2, QStringLiteral("Visit / Inspection")}, {3, QStringLiteral("Task")}};
  // Keyed by the activity's code, so the comparison does not depend on the order of the rows.
  QHash<int, QString> seen;
  for (int row = 0; row < model->rowCount(); ++row)
    seen.insert(model->index(row, codeColumn).data().toInt(), model->index(row, typeColumn).data().toString());
  EXPECT_EQ(seen, expected);
  // The detail view's third line starts with the same name.
  // Room for every row: the view fills as many panels as fit when it is switched on.
  click(f, "cbShowDetails");
  auto *details = child<QListWidget>(&f, "pDetails");
  details->resize(400, 600);
  click(f, "cbShowDetails");
  click(f, "cbShowDetails");
  QStringList thirdLines;
  // Takes the third line of each panel and keeps the part before the first run of three spaces,
  // which is where the type's name ends.
  for (int i = 0; i < details->count(); ++i)
    thirdLines << details->item(i)->text().section(QLatin1Char('\n'), 2, 2).section(QStringLiteral("   "), 0, 0);
  // Sorted because the order of the panels is not what is tested here.
  thirdLines.sort();
  EXPECT_EQ(thirdLines,
            (QStringList{QStringLiteral("Task"), QStringLiteral("Task"), QStringLiteral("Visit / Inspection")}));
}

TEST_F(ToDoScreen, ADateTabAsksForTheDateAndShowsIt) {
  TToDoList &f = open();
  // Earlier activities are switched off so that the count further down is for the chosen day
  // alone.
  click(f, "cbIncludeEarlier");
  // Registered before the tab is clicked, because the date is asked for during that click.
  test::whenShown<TSelDate>([](TSelDate *dlg) {
    dlg->setDate(QDate(2024, 3, 25));
    dlg->accept();
  });
  clickTab(f, int(ToDoTab::ADate));
  EXPECT_EQ(f.StartDate(), QDate(2024, 3, 25));
  // The tab's caption takes on the chosen date, and it goes back to its plain text once another
  // tab is chosen.
  EXPECT_EQ(child<QTabBar>(&f, "tcDates")->tabText(int(ToDoTab::ADate)), QStringLiteral("Mon 25 Mar 2024"));
  EXPECT_EQ(shown(f), 1);
  clickTab(f, int(ToDoTab::Today));
  EXPECT_EQ(f.StartDate(), QDate(2024, 3, 10));
  EXPECT_EQ(child<QTabBar>(&f, "tcDates")->tabText(int(ToDoTab::ADate)), QStringLiteral("A Date "));
}

TEST_F(ToDoScreen, ContactListShowsEverythingWhateverTheTab) {
  // The list is created without ShowAll but given its clock first, so that ShowToDoContact fills
  // this same form using the fixed day.
  TToDoList *f = CreateToDoList();
  f->SetClock([] { return QDate(2024, 3, 10); });
  ShowToDoContact(10, QStringLiteral("J Hunt"));
  EXPECT_EQ(child<QLabel>(f, "lHeading")->text(), QStringLiteral("For Contact - J Hunt"));
  auto *completed = child<QCheckBox>(f, "cbShowCompleted");
  EXPECT_TRUE(completed->isVisible());
  EXPECT_TRUE(completed->isChecked());
  EXPECT_EQ(child<QTabBar>(f, "tcDates")->currentIndex(), int(ToDoTab::All));
  // Activities 1 to 4 belong to contact 10, whatever their dates; number 5 has no contact.
  EXPECT_EQ(shown(*f), 4);
  // For a contact the tab changes the text of the label but does not narrow the rows.
  clickTab(*f, int(ToDoTab::Today));
  EXPECT_EQ(shown(*f), 4);
  EXPECT_EQ(child<QLabel>(f, "lSelection")->text(), QStringLiteral("All for Today"));
  // Back to the general list: heading and the completed box go.
  f->ShowAll();
  EXPECT_FALSE(child<QLabel>(f, "lHeading")->isVisible());
  EXPECT_FALSE(completed->isVisible());
}

TEST_F(ToDoScreen, CompleteTasksCompletesTheHighlightedRowsOnOk) {
  TToDoList &f = open();
  highlight(f, {1, 3});
  // Cancel must leave the activities as they were, which the count of zero confirms.
  dialogs.expect("message", "Complete all Selected activity").answer(Cancel);
  click(f, "bbComplete");
  EXPECT_EQ(rows("ACTIVITY", "Completed = 'Y'"), 0);
  // Highlights the rows again, so the next step does not depend on whether cancelling kept the
  // selection.
  highlight(f, {1, 3});
  // With KIVO_SHOT_DIR set the list is saved there with the two rows highlighted.
  if (const QByteArray shots = qgetenv("KIVO_SHOT_DIR"); !shots.isEmpty()) {
    f.resize(900, 420);
    EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(shots) + "/i17-todo2-todo-list.png"));
  }
  dialogs.expect("message", "Complete all Selected activity").answer(Ok);
  click(f, "bbComplete");
  dialogs.verify();
  EXPECT_EQ(rows("ACTIVITY", "Completed = 'Y'"), 2);
  // The total of two and this count of two together show that activities 1 and 3 were completed
  // and no others.
  EXPECT_EQ(rows("ACTIVITY", "Completed = 'Y' and (Code = 1 or Code = 3)"), 2);
  EXPECT_EQ(shown(f), 1);
  EXPECT_TRUE(grid(f)->selectionModel()->selectedRows().isEmpty());
  // The grid must be usable again once the run over the selected rows has finished.
  EXPECT_TRUE(grid(f)->isEnabled());
}

TEST_F(ToDoScreen, DeleteRemovesOnlyTheHighlightedRows) {
  TToDoList &f = open();
  highlight(f, {2});
  dialogs.expect("message", "Delete all Selected activity").answer(Ok);
  click(f, "bbDelete");
  dialogs.verify();
  // One of the five activities is gone; the list goes from three rows to two.
  EXPECT_EQ(rows("ACTIVITY"), 4);
  EXPECT_EQ(rows("ACTIVITY", "Code = 2"), 0);
  EXPECT_EQ(shown(f), 2);
}

struct NeedsCase {
  const char *name;
  const char *button;
  const char *message;
};

class ToDoNeedsSelection : public ToDoScreen, public ::testing::WithParamInterface<NeedsCase> {};

// The list opens with three rows but none highlighted, so the message is about the selection and
// not about an empty list.
TEST_P(ToDoNeedsSelection, WithoutHighlightedRowsSaysSo) {
  TToDoList &f = open();
  dialogs.expect("message", QString::fromUtf8(GetParam().message)).answer(Ok);
  click(f, GetParam().button);
  dialogs.verify();
}

INSTANTIATE_TEST_SUITE_P(Buttons, ToDoNeedsSelection,
                         ::testing::Values(NeedsCase{"Reports", "bbPrintReports",
                                                     "Please select one or more activity items before printing"},
                                           NeedsCase{
                                               "Letters", "bbPrintLetters",
                                               "Please select one or more activity items for merging with letters"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ToDoScreen, ViewContactOnlyForTheSalespersonsOwnContacts) {
  // The contact belongs to AB while the activity added for it belongs to KH. The button must
  // therefore go by the contact's salesperson, not the activity's.
  addRow("CONTACT", {{"Code", 11}, {"Surname", "Other"}, {"Sper", "AB"}});
  activity(6, "T", QDate(2024, 3, 10), 11);
  TToDoList &f = open();
  // Moving the data module's current row is enough to update the buttons. Activity 2 has a contact
  // of KH's and no listing, so one button is enabled and the other is not.
  ASSERT_TRUE(f.Module().Activity.locate(QStringLiteral("Code"), 2));
  EXPECT_TRUE(child<QAbstractButton>(&f, "bbViewContact")->isEnabled());
  EXPECT_FALSE(child<QAbstractButton>(&f, "bbViewListing")->isEnabled());
  ASSERT_TRUE(f.Module().Activity.locate(QStringLiteral("Code"), 6));
  EXPECT_FALSE(child<QAbstractButton>(&f, "bbViewContact")->isEnabled());
}

// Listing Enquiry may still be walking the Gallery's list: it is opened reset, so it shows the
// task's listing and not the Gallery's row.
TEST_F(ToDoScreen, ViewListingOpensListingEnquiryResetOnTheTasksListing) {
  addRow("LISTINGS", {{"Code", 40}, {"Ref", "L40"}});
  addRow("ACTIVITY", {{"Sys_no", 1},
                      {"Code", 7},
                      {"Listing", 40},
                      {"TypeID", "T"},
                      {"Date_", QDate(2024, 3, 10)},
                      {"Completed", "N"},
                      {"Sper", "KH"}});
  TToDoList &f = open();
  ASSERT_TRUE(f.Module().Activity.locate(QStringLiteral("Code"), 7));
  ::testing::StrictMock<test::ListingScreensStandIn> listings;
  ListingScreens *previous = setListingScreens(&listings);
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });
  EXPECT_CALL(listings, ShowListingEnquiry(true, true, 40)).WillOnce(::testing::Return(true));
  click(f, "bbViewListing");
}

}  // namespace ToDoTest

namespace ToDoTest {

TEST_F(ToDoScreen, InstalledTableOpensTheListForAListing) {
  addRow("LISTINGS", {{"Code", 40}, {"Ref", "L40"}});
  // The activity is completed and dated years back, so neither the completed filter nor a date
  // window would normally let it through.
  addRow("ACTIVITY", {{"Sys_no", 1},
                      {"Code", 20},
                      {"Listing", 40},
                      {"TypeID", "T"},
                      {"Date_", QDate(2020, 1, 1)},
                      {"Completed", "Y"},
                      {"Sper", "KH"}});
  contacts::install();
  // Clears the installed screens in a destructor, so this happens even when an ASSERT leaves the
  // test early.
  struct Uninstall {
    ~Uninstall() { setContactScreens(nullptr); }
  } uninstall;
  // Goes through the installed interface instead of calling the list directly, which shows that
  // install() has connected the two.
  contactScreens().ShowToDoListing(40, QStringLiteral("12 Kauri Rd"));
  // ASSERT is needed because the lines below use the pointer.
  ASSERT_TRUE(ToDoList);
  EXPECT_TRUE(ToDoList->isVisible());
  EXPECT_EQ(child<QLabel>(ToDoList, "lHeading")->text(), QStringLiteral("For Listing - 12 Kauri Rd"));
  EXPECT_EQ(ToDoList->ListingCode(), 40);
  // Every activity of the listing, the completed one too.
  EXPECT_EQ(shown(*ToDoList), 1);
}

}  // namespace ToDoTest
