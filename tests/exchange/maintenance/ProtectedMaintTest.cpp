// The protected panel of System Maintenance by its widget names: its password (a setting holding
// a hash), the last transfer reset, the change-date switch, the features form editor and the
// audited fields.
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/ListDataFixture.h"
#include "services/ServiceStandIns.h"

#include "common/LoginSecrets.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/listings/KivoStdListDataSet.h"
#include "exchange/DataExplorer.h"
#include "exchange/DataMangler.h"
#include "exchange/ProtectedSystemsMaint.h"
#include "ui/MaintCodeData.h"
#include "ui/PleaseWaitCancel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QThread>

#include <atomic>

namespace kivo::test {
namespace ProtectedMaintTest {

class ProtectedMaint : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    previousLimits = setPasswordHashLimits(minimalPasswordHashLimits());
    previousDocuments = setDocumentServices(&documents);
  }
  void TearDown() override {
    delete ProtectedSystemsMaint.data();
    delete DataExplorer.data();
    delete FFEditor.data();
    delete MaintOther.data();
    setDocumentServices(previousDocuments);
    setPasswordHashLimits(previousLimits);
    ListDataTest::TearDown();
  }
  // Answers the password prompt and reports whether the panel opened.
  bool opensWith(DlgButton button, const QString &answer) {
    ScriptedDialogs d;
    d.expect("password").caption(QStringLiteral("Kivora Vendara Password")).answer(button, answer);
    bool shown = false;
    // The hook is set before the prompt is raised, and only it can set shown, so with Cancel the
    // result stays false. It also accepts the form, which lets ShowProtectedSystemsMaint return.
    // The lambda writes to a local by reference, so it must have run before this method ends.
    if (button == Ok)
      whenShown<TfProtectedSystemsMaint>(
          [&](TfProtectedSystemsMaint *f) {
            shown = true;
            f->accept();
          },
          300);
    ShowProtectedSystemsMaint();
    d.verify();
    return shown;
  }
  template <class W>
  static W *child(QWidget &form, const char *name) {
    // Both the object name and the widget type must match. Otherwise the result is null, and the
    // name is printed with the failure.
    auto *w = form.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  PasswordHashLimits previousLimits;
  ::testing::StrictMock<DocumentServicesStandIn> documents;
  DocumentServices *previousDocuments = nullptr;
};

TEST_F(ProtectedMaint, PasswordFromTheSettingAnyCase) {
  // The installation's defaults as shipped.
  qputenv("KIVO_DEFAULTS_FILE", QByteArray(KIVO_TEST_SUPPORT_DIR "/../../share/kivo/defaults.ini"));
  // The guard clears the variable on every way out, including the early return of a failed ASSERT,
  // so later tests do not read these defaults.
  const auto unset = qScopeGuard([] { qunsetenv("KIVO_DEFAULTS_FILE"); });
  EXPECT_TRUE(opensWith(Ok, QStringLiteral("QuilLON"))) << "the installation's default";
  // Accepting the panel closes it but does not destroy it: the pointer is still set here, and
  // TearDown deletes the form.
  EXPECT_TRUE(ProtectedSystemsMaint);
  ASSERT_TRUE(SetProtectedMaintPassword(QStringLiteral("Griffin")));
  // The password is set in one spelling, answered in capitals here and checked in small letters
  // below, so all three must compare as equal.
  EXPECT_TRUE(opensWith(Ok, QStringLiteral("GRIFFIN")));
  EXPECT_TRUE(IsProtectedMaintPassword(QStringLiteral("griffin")));
  EXPECT_FALSE(IsProtectedMaintPassword(QStringLiteral("quillon"))) << "the old word no longer opens it";
  // The stored setting must begin with the Argon2 marker, which shows that the hash was written
  // and not the word itself.
  EXPECT_TRUE(kivoIni()
                  .readString(QStringLiteral("Security"), QStringLiteral("ProtectedMaintPassword"))
                  .startsWith(QLatin1String("$argon2")));
}

TEST_F(ProtectedMaint, WrongOrCancelledShowsNothing) {
  // A wrong answer: no panel, nothing said (the scripted dialogs fail on any other prompt).
  ScriptedDialogs d;
  d.expect("password").answer(Ok, QStringLiteral("guess"));
  ShowProtectedSystemsMaint();
  // Cancel comes with the word that was accepted in the test above: the button must count for more
  // than what was typed.
  d.expect("password").answer(Cancel, QStringLiteral("quillon"));
  ShowProtectedSystemsMaint();
  d.verify();
  // A null pointer means the panel was not even created, which is stronger than its being hidden.
  EXPECT_FALSE(ProtectedSystemsMaint);
}

TEST_F(ProtectedMaint, ResetTransferChangeDatesAndTheirButtons) {
  TPermission &p = fixedPermission();
  p.LastTransfer = QDateTime(QDate(2024, 1, 5), QTime(9, 0));
  p.StampChangeDate = false;
  // The date is held twice, in the SYSTEM row and in the permission object. Both are filled here
  // so that the reset can be seen to clear both.
  setSystemField(QStringLiteral("LastTransfer"), QDate(2024, 1, 5));
  TfProtectedSystemsMaint form;
  form.show();
  auto *stamp = child<QCheckBox>(form, "cbUpdateChangeDates");
  EXPECT_FALSE(stamp->isChecked()) << "read from the permission object when shown";
  // Each click must reach the permission object at once; there is no save step between the click
  // and the check.
  stamp->click();
  EXPECT_TRUE(p.StampChangeDate);
  stamp->click();
  EXPECT_FALSE(p.StampChangeDate);

  child<QAbstractButton>(form, "sbResetTransfer")->click();
  // A table opened after the click reads what was stored, not what the form holds in memory.
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  EXPECT_TRUE(sys.field("LastTransfer").isNull());
  EXPECT_FALSE(p.LastTransfer.isValid());

  child<QAbstractButton>(form, "bEnableDebugMode")->click();
  EXPECT_TRUE(p.ShowSQL);
  EXPECT_CALL(documents, ShowReportsTableEditor(true, QString("L"), QString("rpts")));
  child<QAbstractButton>(form, "bModifyReportTables")->click();
  QString tenure;
  // The hook closes the code table editor as soon as it shows. Its title is the proof that it
  // opened: if the hook had not run, tenure would still be empty.
  whenShown<TMaintOther>([&](TMaintOther *f) {
    tenure = f->windowTitle();
    f->reject();
  });
  child<QAbstractButton>(form, "bTenureTypes")->click();
  EXPECT_FALSE(tenure.isEmpty());
  ::testing::StrictMock<ListingScreensStandIn> listings;
  ListingScreens *previous = setListingScreens(&listings);
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });
  EXPECT_CALL(listings, ShowInternetPublishingOptions());
  child<QAbstractButton>(form, "bInternetPublishing")->click();
}

// Reset clears the date as it is stored when pressed, not as it was when the panel showed: here
// another workstation's transfer, or a tool, stamped a date meanwhile.
class ProtectedMaintReset : public ProtectedMaint, public ::testing::WithParamInterface<ChangedElsewhere> {};

// The sequence is reset, date stamped elsewhere, reset again, all with the same panel left open.
// The second press has to work on the row as it is stored by then.
TEST_P(ProtectedMaintReset, ResetClearsADateStampedElsewhereWhileThePanelWasOpen) {
  TPermission &p = fixedPermission();
  TfProtectedSystemsMaint form;
  form.show();
  // This first press leaves the panel with an empty date as the last thing it knew. A second press
  // that relied on that would see nothing to clear and would leave the new date in place.
  child<QAbstractButton>(form, "sbResetTransfer")->click();
  configureSecondWorkstation(QStringLiteral("KIVO_WS2"));
  // A fatal failure inside a helper returns only from the helper. This wrapper ends the test as
  // well, so the second reset is not judged on a date that was never stamped.
  ASSERT_NO_FATAL_FAILURE(
      setOnlyRowElsewhere(GetParam(), QStringLiteral("KIVO_WS2"), "SYSTEM", "LastTransfer", QDate(2024, 2, 9)));
  // The permission object gets the same date by hand, so the row and the object both have
  // something to clear.
  p.LastTransfer = QDateTime(QDate(2024, 2, 9), QTime(0, 0));

  child<QAbstractButton>(form, "sbResetTransfer")->click();
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  EXPECT_TRUE(sys.field("LastTransfer").isNull()) << sys.field("LastTransfer").asString().toStdString();
  EXPECT_FALSE(p.LastTransfer.isValid());
}

// The test runs once for each way of changing the row.
INSTANTIATE_TEST_SUITE_P(Maintenance, ProtectedMaintReset,
                         ::testing::Values(ChangedElsewhere::OnAnotherWorkstation, ChangedElsewhere::ByATool),
                         [](const ::testing::TestParamInfo<ChangedElsewhere> &param) {
                           // GoogleTest puts this text into the test's name, so it must be unique
                           // within the suite and hold only letters, digits and underscores.
                           return std::string(changedElsewhereName(param.param));
                         });

TEST_F(ProtectedMaint, FeaturesEditorShowsTheFieldsOfThePageChosen) {
  // EXFLDS.Link refers to EXHEAD.Code. Page 1 gets one field and page 2 gets two, so the counts
  // tell the pages apart and also tell a page from the whole table.
  addRow("EXHEAD", {{"Code", 1}, {"Category", "RES"}, {"Heading", "Outside"}});
  addRow("EXHEAD", {{"Code", 2}, {"Category", "RES"}, {"Heading", "Inside"}});
  addRow("EXFLDS", {{"Link", 1}, {"Name", "Garage"}, {"Top", 1}, {"Across", 1}});
  addRow("EXFLDS", {{"Link", 2}, {"Name", "Heating"}, {"Top", 1}, {"Across", 1}});
  addRow("EXFLDS", {{"Link", 2}, {"Name", "Kitchen"}, {"Top", 2}, {"Across", 1}});
  TfFFEditor form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Features Form Editor"));
  auto *fields = child<QTableView>(form, "DBGrid2");
  // Moving the page cursor must refill the field grid: 2 rows for page 2, where an unfiltered grid
  // would show 3.
  ASSERT_TRUE(form.Pages().locate(QStringLiteral("Code"), 2));
  EXPECT_EQ(fields->model()->rowCount(), 2);
  child<QAbstractButton>(form, "DBNavigator2Insert")->click();
  // Only the name is filled in. The link to page 2 is left for the editor to supply.
  form.Fields().field("Name").setAsString(QStringLiteral("Laundry"));
  form.accept();  // closing posts the new field, linked to its page
  // Two fields plus the new one make 3. The count goes by Link, so a field posted without its page
  // would leave it at 2.
  EXPECT_EQ(rows(QStringLiteral("EXFLDS"), QStringLiteral("Link = 2")), 3);
}

TEST_F(ProtectedMaint, AuditedFieldsGrid) {
  addRow("ALTERATIONTABLEFIELDS", {{"TableName", "Listings"}, {"FieldName", "CurrPrice"}});
  TfSelectAlterationFields form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Save Alterations on the Following..."));
  auto *grid = child<QTableView>(form, "DBGrid1");
  EXPECT_EQ(grid->model()->rowCount(), 1);
  child<QAbstractButton>(form, "DBNavigator1Insert")->click();
  // The values go into the shared data module's table, the same one the form's insert button put
  // into insert mode, and not through the grid.
  dmKivoGlobal()->tAlterationFields.field("TableName").setAsString(QStringLiteral("Property"));
  dmKivoGlobal()->tAlterationFields.field("FieldName").setAsString(QStringLiteral("Street"));
  // No post button is pressed: accepting the form has to store the pending row, which takes the
  // count from 1 to 2.
  form.accept();
  EXPECT_EQ(rows(QStringLiteral("ALTERATIONTABLEFIELDS")), 2);
}

// The explorer's SQL panel: its memo, alias and buttons by name.
class DataExplorerTest : public ProtectedMaint {
protected:
  // The statement goes in through the memo and a named button, as a user would do it: bExec for
  // changes, bOpen for a query with a result.
  void runSql(TfDataExplorer &form, const QString &sql, const char *button) {
    child<QPlainTextEdit>(form, "mSQL")->setPlainText(sql);
    child<QAbstractButton>(form, button)->click();
  }
  // A new table is opened on every call, so the answer is the stored surname and not a row
  // buffered by the form.
  static QString surname(int code) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), code));
    return t.field("Surname").asString();
  }
};

TEST_F(DataExplorerTest, ExecIsReadOnlyUntilChangesAreAllowed) {
  addRow("CONTACT", {{"Code", 1}, {"Surname", "Smith"}});
  TfDataExplorer form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Data Explorer"));
  child<QAbstractButton>(form, "bSQL")->click();
  auto *live = child<QCheckBox>(form, "cbRequestLive");
  EXPECT_FALSE(live->isEnabled()) << "editing a result needs Allow changes";

  // Read-only: the engine's refusal is shown and nothing changes.
  ScriptedDialogs d;
  d.expect("message",
           QRegularExpression(QStringLiteral("read.?only|readonly"), QRegularExpression::CaseInsensitiveOption));
  // The statement has no WHERE, so had it run it would have changed the one contact too.
  runSql(form, QStringLiteral("UPDATE contact SET surname = 'Mangled'"), "bExec");
  // Checking the script after each step ties a missing message to the statement that should have
  // raised it, and leaves nothing over for the next.
  d.verify();
  EXPECT_EQ(surname(1), QStringLiteral("Smith"));

  // This one box both permits changing statements and enables the live result box.
  child<QCheckBox>(form, "cbAllowChanges")->setChecked(true);
  EXPECT_TRUE(live->isEnabled());
  // Asked first: No runs nothing.
  d.expect("message", "can change the data").answer(No);
  runSql(form, QStringLiteral("UPDATE contact SET surname = 'Jones' WHERE code = 1"), "bExec");
  d.verify();
  EXPECT_EQ(surname(1), QStringLiteral("Smith"));
  d.expect("message", "can change the data").answer(Yes);
  d.expect("message", "1 rows affected");
  runSql(form, QStringLiteral("UPDATE contact SET surname = 'Jones' WHERE code = 1"), "bExec");
  d.verify();
  EXPECT_EQ(surname(1), QStringLiteral("Jones"));
  d.expect("message", "can change the data").answer(Yes);
  d.expect("message", "0 rows affected");
  // No contact has code 99. The question is still asked, since it comes before the engine can know
  // how many rows match, and the count is then 0.
  runSql(form, QStringLiteral("UPDATE contact SET surname = 'x' WHERE code = 99"), "bExec");
  d.verify();
  // Two statements at once are refused before anything runs.
  d.expect("message", "one SQL statement");
  // No Yes or No is scripted here, so the refusal has to come before the question.
  runSql(form, QStringLiteral("UPDATE contact SET surname = 'A'; DELETE FROM contact"), "bExec");
  d.verify();
  // The row is still there, so the DELETE after the semicolon did not run.
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), 1);
}

TEST_F(DataExplorerTest, OpenShowsTheResultAndSourceAfterTableClearsTheTable) {
  addRow("CONTACT", {{"Code", 1}, {"Surname", "Smith"}});
  addRow("CONTACT", {{"Code", 2}, {"Surname", "O'Brien"}});
  // The module is created before the explorer and outlives it, so it is there to be found in the
  // module list below.
  TKivoStdListData module;
  TfDataExplorer form;
  form.show();
  runSql(form, QStringLiteral("SELECT code, surname FROM contact ORDER BY code"), "bOpen");
  auto *grid = child<QTableView>(form, "DBGrid1");
  ASSERT_TRUE(grid->model());
  EXPECT_EQ(grid->model()->rowCount(), 2);
  // Row 1, column 1 counts from zero: the second contact by code and its surname, with the
  // apostrophe intact.
  EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QStringLiteral("O'Brien"));
  EXPECT_TRUE(child<QWidget>(form, "pSQL")->isVisible()) << "Open shows the SQL panel and its result";

  auto *modules = child<QComboBox>(form, "cbDataModule");
  auto *tables = child<QComboBox>(form, "cbDataTable");
  auto *sources = child<QComboBox>(form, "cbDataSource");
  modules->showPopup();
  modules->hidePopup();
  const int at = modules->findText(QStringLiteral("TKivoStdListData"));
  ASSERT_GE(at, 0) << modules->count();
  modules->setCurrentIndex(at);
  // Setting the index from code does not make Qt send activated, which it keeps for a user's
  // choice. The test therefore sends it itself, here and for the two boxes below.
  emit modules->activated(at);
  ASSERT_GE(tables->findText(QStringLiteral("Listings")), 0);
  tables->setCurrentIndex(tables->findText(QStringLiteral("Listings")));
  emit tables->activated(tables->currentIndex());
  // Choosing a table binds the grid to the module's own data set, compared by address, and not to
  // a copy.
  EXPECT_EQ(form.GridSource()->dataSet(), &module.Listings);
  const int prop = sources->findText(QStringLiteral("Prop_DS"));
  ASSERT_GE(prop, 0);
  sources->setCurrentIndex(prop);
  emit sources->activated(prop);
  // An index of -1 is how a combo box says that nothing is selected.
  EXPECT_EQ(tables->currentIndex(), -1) << "a data source after a table leaves the table empty";
  EXPECT_EQ(form.GridSource(), &module.Prop_DS) << "the grid follows the module's own source";
}

TEST_F(DataExplorerTest, MangleDataAsksFirst) {
  addRow("CONTACT", {{"Code", 1}, {"Surname", "Zzyzx"}, {"Ph1Type", "M"}});
  TfProtectedSystemsMaint panel;
  panel.show();
  ScriptedDialogs d;
  d.expect("message", "Are you sure you want to mangle all data").answer(No);
  child<QAbstractButton>(panel, "bMangleData")->click();
  d.verify();
  // After No the surname is unchanged, and no mangler form was expected.
  EXPECT_EQ(surname(1), QStringLiteral("Zzyzx"));

  // After Yes two further messages must be answered, while the hook below presses the contacts and
  // property buttons and then closes the form.
  d.expect("message", "Are you sure you want to mangle all data").answer(Yes);
  d.expect("message", "done");
  d.expect("message", "Done");
  bool shown = false;
  whenShown<TfDataMangler>([&](TfDataMangler *f) {
    shown = true;
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Data Mangler"));
    child<QAbstractButton>(*f, "bContacts")->click();
    child<QAbstractButton>(*f, "bProperty")->click();
    f->accept();
  });
  child<QAbstractButton>(panel, "bMangleData")->click();
  d.verify();
  EXPECT_TRUE(shown);
  // Being different is not enough: the new surname must also come from the mangler's own list,
  // compared in capitals.
  EXPECT_NE(surname(1), QStringLiteral("Zzyzx"));
  EXPECT_TRUE(MangleSurnames().contains(surname(1).toUpper()));
}

// The mangling runs beside its please-wait window: a Cancel clicked there while it works keeps
// every contact as it was, and says so.
TEST_F(DataExplorerTest, ManglerCancelledWhileItWorksKeepsEveryContact) {
  // All three share one surname, so a single count at the end shows whether any of them changed.
  for (int code : {1, 2, 3})
    addRow("CONTACT", {{"Code", code}, {"Surname", "Zzyzx"}});
  // Both values are shared between the test's thread and the run's thread, hence atomic.
  std::atomic<bool> clicked{false};
  std::atomic<int> numbers{0};
  // The first number the run asks for waits until the test has clicked Cancel, so the click comes
  // while the run is at work (on its own thread).
  TfDataMangler form(nullptr, [&](int) {
    // The old value is tested, so only the first call sees 0 and waits. Later calls see 1, 2 and
    // so on and return at once.
    if (numbers++ == 0) {
      // The wait ends after 10 seconds at the latest, so a Cancel that never comes fails the test
      // instead of hanging it.
      const QDeadlineTimer limit(10000);
      while (!clicked && !limit.hasExpired())
        QThread::msleep(2);
    }
    return 0;
  });
  ScriptedDialogs d;
  d.expect("message", "Cancelled: nothing was changed");
  QString title;
  whenShown<TfPleaseWaitCancel>([&](TfPleaseWaitCancel *w) {
    title = w->windowTitle();
    child<QAbstractButton>(*w, "bbCancel")->click();
    // Set only after the click, so the run is not let go before Cancel has been pressed.
    clicked = true;
  });
  form.ContactsClick();
  d.verify();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(title, QStringLiteral("Mangling Contacts"));
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Surname = 'Zzyzx'")), 3);
  // Without this check a run that never began would also leave every contact as it was and pass.
  EXPECT_GT(numbers.load(), 0) << "the run did not start";
}

}  // namespace ProtectedMaintTest
}  // namespace kivo::test
