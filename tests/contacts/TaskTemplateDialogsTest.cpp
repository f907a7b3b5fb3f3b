// The task template screens offscreen, driven by widget names: choosing a template by target,
// applying one from a start date (a line changed by hand follows a new start date), building one
// from activities, the header and item dialogs, copy, delete, and a file round trip.
#include "data/DataFixture.h"
#include "services/ServiceStandIns.h"

#include "WhenShown.h"

#include "contacts/MaintainTaskTemplateItems.h"
#include "contacts/MaintainTaskTemplates.h"
#include "contacts/NewTaskTemplate.h"
#include "contacts/NewTaskTemplateItem.h"
#include "contacts/SelectTaskTemplate.h"
#include "contacts/TaskTemplateFromActivity.h"
#include "contacts/TaskTemplater.h"
#include "data/contacts/TaskTemplatesData.h"
#include "db/Query.h"
#include "services/DocumentServices.h"
#include "ui/ChangeDateTime.h"
#include "ui/UsefulUi.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>

#include <optional>

#include <gmock/gmock.h>

using namespace kivo;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;

namespace TaskTemplateDialogsTest {

// Finds a widget by type and object name together. EXPECT is used because ASSERT cannot leave a
// function that returns a value, so a wrong name is reported and null is handed back to the
// caller.
template <class T>
T *child(QWidget *w, const char *name) {
  T *c = w->findChild<T *>(QLatin1String(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// The form is held in the global pointer, which TearDown deletes, so a form made here ends with
// the test that asked for it.
TfMaintainTaskTemplateItems *CheckAndCreateItems() { return CheckAndCreateForm(fMaintainTaskTemplateItems); }

// Looking up QAbstractButton lets one helper serve push, tool and radio buttons. Qt ignores
// click() on a disabled button, so such a click shows up later, as an expectation that is not met.
void click(QWidget *w, const char *name) { child<QAbstractButton>(w, name)->click(); }
// setText replaces the whole text and cuts it at the field's maximum length, which the test on
// column widths relies on.
void type(QWidget *w, const char *name, const QString &text) { child<QLineEdit>(w, name)->setText(text); }

class TemplateScreens : public test::ShellTest {
protected:
  // The base set-up comes first because the rest builds on it. The service that was installed
  // before is kept, so that TearDown can put it back.
  void SetUp() override {
    ShellTest::SetUp();
    fixedPermission(QStringLiteral("KH"));
    ASSERT_TRUE(folder.isValid());
    previousDocuments = setDocumentServices(&documents);
  }
  void TearDown() override {
    setDocumentServices(previousDocuments);
    delete fSelectTaskTemplate.data();
    delete fTaskTemplater.data();
    delete fMaintainTaskTemplates.data();
    delete fMaintainTaskTemplateItems.data();
    delete fTaskTemplateHeaderNew.data();
    delete fTaskTemplateItemNew.data();
    delete fChangeDateAndTime.data();
    FreeTaskTemplateData();
    ShellTest::TearDown();
  }

  // The short code is what ties a header to its items. A test that adds several headers passes a
  // different key for each.
  static void header(const char *code, const char *description, const char *target, int key) {
    addRow("TASKTEMPLATEHEADER",
           {{"Code", key}, {"ShortCode", code}, {"Description", description}, {"Target", target}});
  }
  // Description becomes "Item n" and ActivityDescription "Do n", so a test can tell the text shown
  // in a template from the text written to an activity. byDefault decides whether the line starts
  // ticked when the template is applied.
  static void item(const char *code, int lineOrder, const char *type, double days, bool byDefault = true) {
    addRow("TASKTEMPLATEITEMS", {{"ShortCode", code},
                                 {"LineOrder", lineOrder},
                                 {"Description", QStringLiteral("Item %1").arg(lineOrder)},
                                 {"ActivityType", type},
                                 {"ActivityDescription", QStringLiteral("Do %1").arg(lineOrder)},
                                 {"DaysAfterStart", days},
                                 {"TargetAgent", "S"},
                                 {"OnCalendar", true},
                                 {"ForContact", false},
                                 {"ForListing", true},
                                 {"ForSale", false},
                                 {"ByDefault", byDefault}});
  }
  static void listingTemplate() {
    header("LIST", "New listing", "L", 1);
    item("LIST", 1, "T", 1.0);
    item("LIST", 2, "A", 2.5, false);
    item("LIST", 3, "L", 10.0);
  }
  // Turns each activity into one line, such as "06/05/2024 00:00 T Do 1 0", where the last number
  // is the contact's code. Sorting by date and time keeps the result independent of the order of
  // insertion. An empty table gives an empty list.
  static QStringList activities() {
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM activity ORDER BY date_, time_"));
    q.open();
    QStringList out;
    for (bool more = q.first(); more; more = q.next())
      out << q.field("Date_").asDate().toString(QStringLiteral("dd/MM/yyyy")) + u' ' +
                 q.field("Time_").asTime().toString(QStringLiteral("HH:mm")) + u' ' + q.field("TypeID").asString() +
                 u' ' + q.field("Description").asString() + u' ' + q.field("Contact").asString();
    return out;
  }

  QTemporaryDir folder;
  test::ScriptedDialogs dialogs;
  ::testing::StrictMock<test::DocumentServicesStandIn> documents;
  DocumentServices *previousDocuments = nullptr;
};

// ---- Choosing

enum class Press { OK, Cancel, Edit };

// One button and the code SelectTemplate must return after it. Cancel and Edit both give an empty
// string, since neither chooses a template.
struct SelectCase {
  const char *name;
  Press press;
  const char *expected;
};

class SelectTemplateChoice : public TemplateScreens, public ::testing::WithParamInterface<SelectCase> {};

// One header is for target C and one for L, so asking for L must list a single row. The wanted
// code contains an apostrophe and has to come back unchanged.
TEST_P(SelectTemplateChoice, ListsOnlyTheTargetsTemplates) {
  header("CONT", "Buyer follow up", "C", 1);
  header("LIS'", "Listing's first week", "L", 2);
  int listed = -1;
  // The handler is registered before SelectTemplate is called, because that call does not return
  // until the dialog has been closed. The row count is taken here, while the list is still on
  // screen.
  test::whenShown<TfSelectTaskTemplate>([&](TfSelectTaskTemplate *dlg) {
    listed = child<QTableView>(dlg, "dbgTemplates")->model()->rowCount();
    // The Edit button opens the maintenance form from inside the click below, so the handler that
    // closes it must be waiting first.
    if (GetParam().press == Press::Edit)
      test::whenShown<TfMaintainTaskTemplates>([](TfMaintainTaskTemplates *m) { click(m, "bbClose"); });
    click(dlg, GetParam().press == Press::OK ? "bbOK" : GetParam().press == Press::Cancel ? "bbCancel" : "bbEdit");
  });
  EXPECT_EQ(SelectTemplate(QStringLiteral("L")), QString::fromUtf8(GetParam().expected));
  EXPECT_EQ(listed, 1);
  // The header table is shared with the other screens, so a target filter left on it would hide
  // templates from them.
  EXPECT_FALSE(TaskTemplateData()->tTTHeader.filtered());
  // Closing the maintenance form does not destroy it: the global pointer is still set here and
  // TearDown deletes the form.
  if (GetParam().press == Press::Edit) {
    EXPECT_TRUE(fMaintainTaskTemplates);
  }
}

// The generator turns the case name into the test name's suffix, so a failure names the button
// instead of a number.
INSTANTIATE_TEST_SUITE_P(Buttons, SelectTemplateChoice,
                         ::testing::Values(SelectCase{"OK", Press::OK, "LIS'"}, SelectCase{"Cancel", Press::Cancel, ""},
                                           SelectCase{"Edit", Press::Edit, ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Applying

TEST_F(TemplateScreens, TemplaterCreatesTheTickedLinesFromTheStartDate) {
  listingTemplate();
  CreateTaskTemplateData();
  // The vendor's code, 42, is the contact expected on the letter activity at the end.
  addRow("LISTINGS", {{"Code", 40}, {"Ref", "L40"}, {"Vendor", 42}});
  QStringList lines;
  test::whenShown<TfTaskTemplater>([&](TfTaskTemplater *dlg) {
    // 5 May 2024 is a Sunday. Adding 1, 2.5 and 10 days gives Monday the 6th, Tuesday the 7th at
    // noon and Wednesday the 15th. The lines are read after this change, so they show the
    // recalculated dates.
    child<QDateEdit>(dlg, "StartFrom")->setDate(QDate(2024, 5, 5));
    auto *list = child<QTreeWidget>(dlg, "lvItems");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      lines << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1) + u'|' +
                   list->topLevelItem(i)->text(2) + u'|' +
                   (list->topLevelItem(i)->checkState(0) == Qt::Checked ? "x" : "-");
    click(dlg, "bbOK");
  });
  EXPECT_TRUE(ShowTaskTemplater(42, 40, QStringLiteral("LIST")));
  // A time is shown just for the line that falls part way through a day; the two at midnight show
  // the date alone.
  EXPECT_EQ(lines,
            (QStringList{"Item 1|Mon|06/05/2024|x", "Item 2|Tue|07/05/2024 12:00:00 PM|-", "Item 3|Wed|15/05/2024|x"}));
  // The task has no contact on a listing; the letter goes to the vendor.
  EXPECT_EQ(activities(), (QStringList{"06/05/2024 00:00 T Do 1 0", "15/05/2024 00:00 L Do 3 42"}));
}

TEST_F(TemplateScreens, LineChangedByHandFollowsANewStartDateAndCancelCreatesNothing) {
  listingTemplate();
  CreateTaskTemplateData();
  QDateTime afterChange, afterNewStart;
  test::whenShown<TfTaskTemplater>([&](TfTaskTemplater *dlg) {
    auto *list = child<QTreeWidget>(dlg, "lvItems");
    list->setCurrentItem(list->topLevelItem(0));
    // Must be in place before the action is triggered, as the date dialog opens and closes within
    // that trigger and the line is read straight after it.
    test::whenShown<TfChangeDateAndTime>([](TfChangeDateAndTime *c) {
      c->SetValue(QDateTime(QDate(2030, 1, 2), QTime(9, 15)));
      c->accept();
    });
    dlg->findChild<QAction *>(QStringLiteral("ChangeDate"))->trigger();
    afterChange = dlg->LineDateTime(0);
    // The new start date recalculates the line from its offset, 5 May plus 1.0 day, so both the
    // date and the 09:15 set by hand are replaced by 6 May at midnight.
    child<QDateEdit>(dlg, "StartFrom")->setDate(QDate(2024, 5, 5));
    afterNewStart = dlg->LineDateTime(0);
    click(dlg, "bbCancel");
  });
  EXPECT_FALSE(ShowTaskTemplater(0, 40, QStringLiteral("LIST")));
  EXPECT_EQ(afterChange, QDateTime(QDate(2030, 1, 2), QTime(9, 15)));
  EXPECT_EQ(afterNewStart, QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
  EXPECT_TRUE(activities().isEmpty());
}

// ---- From activities

class FromActivity : public TemplateScreens {
protected:
  // Adds three activities for listing 40 and opens the table that the dialog will read. Activity 2
  // is the one with ShowOn "N", so choosing the calendar rows must leave it out.
  void SetUp() override {
    TemplateScreens::SetUp();
    const auto add = [](int code, const QDate &d, const QTime &t, const char *type, const char *showOn) {
      addRow("ACTIVITY", {{"Sys_no", 1},
                          {"Code", code},
                          {"Listing", 40},
                          {"Date_", d},
                          {"Time_", t},
                          {"TypeID", type},
                          {"ShowOn", showOn},
                          {"Description", QStringLiteral("Step %1").arg(code)}});
    };
    add(1, QDate(2024, 5, 6), QTime(10, 0), "T", "Y");
    add(2, QDate(2024, 5, 8), QTime(0, 0), "N", "N");
    add(3, QDate(2024, 5, 15), QTime(14, 30), "A", "Y");
    // Made once the test's database exists: a table looks its definition up when made.
    table.emplace(QStringLiteral("ACTIVITY"));
    // This index decides the order in which the dialog meets the activities, and with it both the
    // proposed start date and the numbering of the new items.
    table->setIndexName(QStringLiteral("Listing_Date_Idx"));
    table->open();
  }
  std::optional<db::Table> table;
};

TEST_F(FromActivity, CalendarRowsBecomeItemsDaysAfterTheStart) {
  // The flags start as the opposite of what is expected, so the test fails if the dialog never
  // appears and the handler does not run.
  bool okAtFirst = true, okWithoutRows = true, okAtEnd = false;
  QDate proposed;
  test::whenShown<TfTaskTemplateFromActivity>([&](TfTaskTemplateFromActivity *dlg) {
    proposed = child<QDateEdit>(dlg, "deStartDate")->date();
    okAtFirst = child<QPushButton>(dlg, "bbOK")->isEnabled();
    type(dlg, "eShortCode", QStringLiteral("NEWL"));
    // The spaces around the text are deliberate: the header is later looked up as 'New listing',
    // so the dialog has to trim before storing.
    type(dlg, "eDescription", QStringLiteral("  New listing  "));
    // A code and a description are filled in but no row is selected yet, and that alone must keep
    // OK disabled.
    okWithoutRows = child<QPushButton>(dlg, "bbOK")->isEnabled();
    click(dlg, "bbSelectCalendar");
    okAtEnd = child<QPushButton>(dlg, "bbOK")->isEnabled();
    // The date changes after the rows were selected, which shows that the day offsets are worked
    // out from the date in force when OK is pressed.
    child<QDateEdit>(dlg, "deStartDate")->setDate(QDate(2024, 5, 5));
    dialogs.expect("message", "Procedure Complete").answer(Ok);
    click(dlg, "bbOK");
  });
  ShowTaskTemplateFromActivity(*table, QStringLiteral("L"));
  dialogs.verify();
  // A listing's activities read newest first: the table's last activity is its oldest.
  EXPECT_EQ(proposed, QDate(2024, 5, 6));
  EXPECT_FALSE(okAtFirst);
  EXPECT_FALSE(okWithoutRows);
  EXPECT_TRUE(okAtEnd);
  db::Query q;
  q.setSql(QStringLiteral("SELECT * FROM tasktemplateitems WHERE shortcode = :c ORDER BY lineorder"));
  q.setParam(QStringLiteral("c"), QStringLiteral("NEWL"));
  q.open();
  QStringList items;
  for (bool more = q.first(); more; more = q.next())
    items << QStringLiteral("%1 %2 %3 %4")
                 .arg(q.field("LineOrder").asInteger())
                 .arg(q.field("ActivityType").asString())
                 .arg(q.field("DaysAfterStart").asFloat(), 0, 'f', 4)
                 .arg(q.field("Description").asString());
  // Step 3 is on 15 May at 14:30, so 10 days and 14.5/24 after 5 May, or 10.6042. Step 1 is on 6
  // May at 10:00, so 1 and 10/24, or 1.4167. Numbering starts at 1 and follows the table, newest
  // first.
  EXPECT_EQ(items, (QStringList{"1 A 10.6042 Step 3", "2 T 1.4167 Step 1"}));
  EXPECT_EQ(rows("TASKTEMPLATEHEADER", "ShortCode = 'NEWL' and Description = 'New listing' and Target = 'L'"), 1);
}

TEST_F(FromActivity, TakenCodeIsRefusedAndStillCompletes) {
  // The code is taken by a template for another target, C, while the dialog works for L, so the
  // check has to cover codes across targets.
  header("NEWL", "Already here", "C", 9);
  test::whenShown<TfTaskTemplateFromActivity>([&](TfTaskTemplateFromActivity *dlg) {
    type(dlg, "eShortCode", QStringLiteral("NEWL"));
    type(dlg, "eDescription", QStringLiteral("Other"));
    click(dlg, "sbSelectAll");
    // Both messages appear inside the single click on OK, so both answers are scripted before it.
    dialogs.expect("message", "Error, shortcode already exists").answer(Ok);
    dialogs.expect("message", "Procedure Complete").answer(Ok);
    click(dlg, "bbOK");
  });
  ShowTaskTemplateFromActivity(*table, QStringLiteral("L"));
  dialogs.verify();
  // Three rows were selected, so a count of zero shows that nothing was added under the code
  // already in use.
  EXPECT_EQ(rows("TASKTEMPLATEITEMS"), 0);
  EXPECT_EQ(rows("TASKTEMPLATEHEADER", "Description = 'Already here'"), 1);
}

// ---- Maintenance

TEST_F(TemplateScreens, NewHeaderNeedsACodeAndTakesTheChosenTarget) {
  CreateTaskTemplateData();
  // The handlers are nested in the order the forms open: the header dialog appears during the
  // click on sbAdd, and the list is closed once that click has returned.
  test::whenShown<TfMaintainTaskTemplates>([&](TfMaintainTaskTemplates *m) {
    test::whenShown<TfTaskTemplateHeaderNew>([&](TfTaskTemplateHeaderNew *h) {
      // The first OK is pressed with an empty code. It must bring the message and leave the dialog
      // open, so that the same dialog can be completed below.
      dialogs.expect("message", "You need to give a ShortCode").answer(Ok);
      click(h, "bbOK");
      EXPECT_TRUE(h->isVisible());
      type(h, "eShortCode", QStringLiteral("BUY1"));
      type(h, "eDescription", QStringLiteral("First visit"));
      child<QRadioButton>(h, "rbContact")->setChecked(true);
      click(h, "bbOK");
    });
    click(m, "sbAdd");
    click(m, "bbClose");
  });
  ShowMaintainTaskTemplates();
  dialogs.verify();
  EXPECT_EQ(rows("TASKTEMPLATEHEADER", "ShortCode = 'BUY1' and Description = 'First visit' and Target = 'C'"), 1);
}

TEST_F(TemplateScreens, EditsTakeNoMoreThanTheirColumnsHold) {
  header("LIST", "New listing", "L", 1);
  // Makes LIST the current template, the one the new item is added to further down.
  CreateTaskTemplateData().LocateTemplate(QStringLiteral("LIST"));
  test::whenShown<TfTaskTemplateHeaderNew>([&](TfTaskTemplateHeaderNew *h) {
    child<QLineEdit>(h, "eShortCode")->clear();
    type(h, "eShortCode", QStringLiteral("BUYER"));
    // What the user sees is what is stored: the code holds four characters.
    EXPECT_EQ(child<QLineEdit>(h, "eShortCode")->text(), QStringLiteral("BUYE"));
    click(h, "bbCancel");
  });
  // Waits for the dialog that NewItem opens near the end of the test; the agent column holds a
  // single character, so "KH" becomes "K".
  test::whenShown<TfTaskTemplateItemNew>([&](TfTaskTemplateItemNew *dlg) {
    type(dlg, "eDescription", QStringLiteral("Phone"));
    type(dlg, "eTargetAgent", QStringLiteral("KH"));
    EXPECT_EQ(child<QLineEdit>(dlg, "eTargetAgent")->text(), QStringLiteral("K"));
    click(dlg, "bbOK");
  });
  TfTaskTemplateHeaderNew headerDialog;
  db::Table headers(QStringLiteral("TASKTEMPLATEHEADER"));
  headers.open();
  // The caller puts the record into edit mode before the dialog works on it, and cancels the edit
  // itself once Execute has returned false.
  headers.edit();
  EXPECT_FALSE(headerDialog.Execute(headers));
  headers.cancel();
  CheckAndCreateItems()->NewItem();
  EXPECT_EQ(rows("TASKTEMPLATEITEMS", "Description = 'Phone' and TargetAgent = 'K'"), 1);
}

// The line numbers a template already has and the number its next item must get.
struct LineOrderCase {
  const char *name;
  QList<int> existing;
  int expected;
};

class NewItemNumber : public TemplateScreens, public ::testing::WithParamInterface<LineOrderCase> {};

// The new number is the next hundred above the last item: 3 leads to 100 and 250 leads to 300.
// With no items the first number is 100.
TEST_P(NewItemNumber, FollowsTheLastItemToTheNextHundred) {
  header("LIST", "New listing", "L", 1);
  for (int order : GetParam().existing)
    item("LIST", order, "T", 1);
  CreateTaskTemplateData().LocateTemplate(QStringLiteral("LIST"));
  test::whenShown<TfTaskTemplateItemNew>([](TfTaskTemplateItemNew *dlg) {
    type(dlg, "eDescription", QStringLiteral("Added"));
    type(dlg, "eDaysAfterStart", QStringLiteral("2.5"));
    click(dlg, "bbOK");
  });
  CheckAndCreateItems()->NewItem();
  // The dialog's handler does not touch the ByDefault box, so true here is the value a new item
  // starts with.
  EXPECT_EQ(
      rows("TASKTEMPLATEITEMS",
           QStringLiteral("LineOrder = %1 and Description = 'Added' and ByDefault = true").arg(GetParam().expected)),
      1);
}

INSTANTIATE_TEST_SUITE_P(Items, NewItemNumber,
                         ::testing::Values(LineOrderCase{"AfterThree", {1, 2, 3}, 100},
                                           LineOrderCase{"After250", {1, 250}, 300}, LineOrderCase{"None", {}, 100}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TemplateScreens, DeleteAsksWithTheItemCountAndCopyNeedsFourCharacters) {
  // LIST is the template to copy and delete. KEEP stands beside it to show that neither action
  // reaches another template's items.
  listingTemplate();
  header("KEEP", "Kept", "C", 2);
  item("KEEP", 1, "T", 1);
  CreateTaskTemplateData().LocateTemplate(QStringLiteral("LIST"));
  test::whenShown<TfMaintainTaskTemplates>([&](TfMaintainTaskTemplates *m) {
    // "AB'" has three characters and must be refused, while "AB\"C" has exactly four and is
    // accepted, with a double quote that has to survive into the stored code.
    dialogs.expect("input", "Enter a Short Code").answer(Ok, QStringLiteral("AB'"));
    click(m, "bbCopy");
    dialogs.expect("input", "Enter a Short Code").answer(Ok, QStringLiteral("AB\"C"));
    click(m, "bbCopy");
    // Goes back to LIST, because the delete below works on the current template and the copy may
    // have moved it.
    ASSERT_TRUE(TaskTemplateData()->LocateTemplate(QStringLiteral("LIST")));
    // Answering No must leave the template whole; the second question still counts 3 items.
    dialogs.expect("message", "Delete Template Group, this will also delete 3 items").answer(No);
    click(m, "sbDelete");
    dialogs.expect("message", "Delete Template Group, this will also delete 3 items").answer(Yes);
    click(m, "sbDelete");
    click(m, "bbClose");
  });
  ShowMaintainTaskTemplates();
  dialogs.verify();
  // LIST and KEEP plus the one successful copy, less the deleted LIST, leaves two headers.
  EXPECT_EQ(rows("TASKTEMPLATEHEADER"), 2);
  EXPECT_EQ(rows("TASKTEMPLATEHEADER", "ShortCode = 'LIST'"), 0);
  EXPECT_EQ(rows("TASKTEMPLATEITEMS", "ShortCode = 'LIST'"), 0);
  EXPECT_EQ(rows("TASKTEMPLATEITEMS", "ShortCode = 'AB\"C'"), 3);
  EXPECT_EQ(rows("TASKTEMPLATEITEMS", "ShortCode = 'KEEP'"), 1);
}

TEST_F(TemplateScreens, ExportUnderANameWithoutTheExtensionAsksBeforeReplacingThatFile) {
  listingTemplate();
  CreateTaskTemplateData().LocateTemplate(QStringLiteral("LIST"));
  const QString file = folder.filePath(QStringLiteral("kept"));
  {
    // The inner block closes the file, so its content is on disk before the export looks for it.
    QFile earlier(file + QStringLiteral(".tasks"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("another export");
  }
  test::whenShown<TfMaintainTaskTemplates>([&](TfMaintainTaskTemplates *m) {
    // The chosen name has no extension and no file has that exact name. The question can therefore
    // come up just because the form adds ".tasks" and checks for the result itself.
    dialogs.expect("saveFile").answer(Ok, file);
    dialogs.expect("message", "already exists").answer(No);
    click(m, "bbExport");
    click(m, "bbClose");
  });
  ShowMaintainTaskTemplates();
  dialogs.verify();
  QFile kept(file + QStringLiteral(".tasks"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("another export"));
}

TEST_F(TemplateScreens, ExportedFileImportsAgainUnderANewCode) {
  listingTemplate();
  CreateTaskTemplateData().LocateTemplate(QStringLiteral("LIST"));
  // The name already ends in ".tasks" and no such file exists yet, so no question about replacing
  // it is scripted.
  const QString file = folder.filePath(QStringLiteral("Listing week.tasks"));
  test::whenShown<TfMaintainTaskTemplates>([&](TfMaintainTaskTemplates *m) {
    dialogs.expect("saveFile").answer(Ok, file);
    click(m, "bbExport");
    dialogs.expect("openFile").answer(Ok, file);
    // LIST is still in the database when its own file is imported. Answering No leads to the
    // request for a new code, which keeps the existing template as it was.
    dialogs.expect("message", "You already have a template with the code of LIST").answer(No);
    dialogs.expect("input", "the new code must be 4 characters").answer(Ok, QStringLiteral("LST2"));
    click(m, "bbImport");
    click(m, "bbClose");
  });
  ShowMaintainTaskTemplates();
  dialogs.verify();
  // The description is taken from the file's name, "Listing week", and not from the exported
  // template's "New listing".
  EXPECT_EQ(rows("TASKTEMPLATEHEADER", "ShortCode = 'LST2' and Description = 'Listing week' and Target = 'L'"), 1);
  EXPECT_EQ(rows("TASKTEMPLATEITEMS", "ShortCode = 'LST2'"), 3);
  // Checks that the half day comes through the file without being rounded to a whole number.
  EXPECT_EQ(rows("TASKTEMPLATEITEMS", "ShortCode = 'LST2' and LineOrder = 2 and DaysAfterStart = 2.5"), 1);
}

// ---- The item dialog's letter

TEST_F(TemplateScreens, LetterButtonOnlyForLettersAndTheFileKeptRelative) {
  const QString letters = folder.filePath(QStringLiteral("Letters"));
  // Names the letters folder. A letter chosen below it is stored without that part, so
  // "Letters/Vendors/Price.rtf" becomes "Vendors/Price.rtf".
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("WPDir"), letters + u'/');
  header("LIST", "New listing", "L", 1);
  T__dmTaskTemplates &m = CreateTaskTemplateData();
  m.LocateTemplate(QStringLiteral("LIST"));
  // Stands in for the user's choice of file: the path is written to the second argument and true
  // reports that one was chosen. WillOnce also makes the test fail if the letter button never
  // asks.
  EXPECT_CALL(documents, GetLetterFileName(_, _))
      .WillOnce(DoAll(SetArgReferee<1>(QString(letters + QStringLiteral("/Vendors/Price.rtf"))), Return(true)));
  bool enabledForTask = true, enabledForLetter = false;
  test::whenShown<TfTaskTemplateItemNew>([&](TfTaskTemplateItemNew *dlg) {
    // Type T is set first and L second, so the button is seen both disabled and enabled within one
    // dialog.
    child<QComboBox>(dlg, "cbType")->setCurrentText(QStringLiteral("T"));
    enabledForTask = child<QPushButton>(dlg, "bbLetter")->isEnabled();
    child<QComboBox>(dlg, "cbType")->setCurrentText(QStringLiteral("L"));
    enabledForLetter = child<QPushButton>(dlg, "bbLetter")->isEnabled();
    click(dlg, "bbLetter");
    click(dlg, "bbOK");
  });
  CheckAndCreateItems()->NewItem();
  EXPECT_FALSE(enabledForTask);
  EXPECT_TRUE(enabledForLetter);
  // No description is typed in this test, so "Send Letter" comes from the dialog itself.
  EXPECT_EQ(rows("TASKTEMPLATEITEMS",
                 "ActivityType = 'L' and ActivityDescription = 'Vendors/Price.rtf' and Description = 'Send Letter'"),
            1);
}

}  // namespace TaskTemplateDialogsTest
