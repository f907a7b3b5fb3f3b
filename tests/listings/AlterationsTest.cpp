// "Alterations" offscreen by its widget names: opening on a listing, the switches, the kinds
// keeping one chosen, deleting behind the password (wrong, shipped default, changed), the
// listing picker setting the filter and the report chooser asked for the alterations category.
#include "listings/Alterations.h"
#include "services/ServiceStandIns.h"

#include "data/ReportFixture.h"

#include "WhenShown.h"

#include "common/LoginSecrets.h"
#include "data/documents/RptDS.h"
#include "services/DocumentServices.h"
#include "ui/ListLkup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gmock/gmock.h>

#include <string>

namespace kivo {
namespace {
namespace alterations_view_test {

using test::ScriptedDialogs;

// Runs the alterations window over five fixed rows of LISTINGALTERATIONS and checks what its
// switches show and what its delete buttons remove. SetUp stores the rows around this date, open()
// builds a window and prepares it on a reference, and the tests then work the widgets by object
// name and read the grid through its model. The grid and the reports share the query
// ReportDS()->qAlterations, so some tests look at it directly. Dialogs a deletion will raise are
// queued before the click, and the stored rows are read afterwards to show that the table changed
// and not just the grid.
const QDate kFifth(2026, 3, 5);

// Codes of the rows of LISTINGALTERATIONS, in Code order.
QList<int> storedCodes() {
  db::Table t(QStringLiteral("LISTINGALTERATIONS"));
  t.open();
  QList<int> codes;
  for (t.first(); !t.eof(); t.next())
    codes << t.field(QStringLiteral("Code")).asInteger();
  // Makes the result independent of the order the table is walked in. Duplicates stay, so the
  // untouched rows read 1, 2, 3, 4, 4.
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The grid's column of that title, top to bottom.
QStringList gridColumn(QTableView *grid, const QString &title) {
  QAbstractItemModel *m = grid->model();
  int column = -1;
  for (int c = 0; c < m->columnCount(); ++c)
    if (m->headerData(c, Qt::Horizontal).toString() == title)
      column = c;
  // ASSERT cannot be used in a function that returns a value, so a missing title is recorded here
  // and the function runs on with column -1.
  EXPECT_GE(column, 0) << title.toStdString();
  QStringList out;
  for (int r = 0; r < m->rowCount(); ++r)
    out << m->data(m->index(r, column)).toString();
  return out;
}

// Fixture holding the five rows, the window under test and the process-wide settings that have to
// be put back afterwards.
class AlterationsView : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The hash limits belong to the process, not to the test, so the previous ones are kept for
    // TearDown.
    oldLimits = setPasswordHashLimits(minimalPasswordHashLimits());
    // No installation defaults unless a test points at them: the password is the test's own.
    qputenv("KIVO_DEFAULTS_FILE", config.filePath(QStringLiteral("none.ini")).toUtf8());
    // The times sit on day edges: Code 2 is at the midnight that opens the 6th, Code 4 of system 1
    // is a minute before the 5th begins, and Code 4 of system 2 is at the very start of the 5th. A
    // date filter that is off by one day or one minute shows a wrong row.
    add(1, "L100", "U", QDateTime(kFifth, QTime(9, 0)), 1);
    add(2, "L100", "I", QDateTime(kFifth.addDays(1), QTime(0, 0)), 1);
    add(3, "L200", "I", QDateTime(kFifth, QTime(10, 0)), 1);
    add(4, "L100", "D", QDateTime(kFifth.addDays(-1), QTime(23, 59)), 1);
    add(4, "L300", "I", QDateTime(kFifth, QTime(0, 0)), 2);  // the same Code from another system
  }
  void TearDown() override {
    // The window goes first, while the data module and services it uses are still there.
    form.reset();
    setDocumentServices(nullptr);
    // The environment outlives the test, so the variable must not leak into the next one.
    qunsetenv("KIVO_DEFAULTS_FILE");
    setPasswordHashLimits(oldLimits);
    ReportTest::TearDown();
  }

  // A row is identified by code and system together. TableName and UserID are the same in each
  // row, so the tests tell rows apart by the other values.
  static void add(int code, const char *ref, const char *kind, const QDateTime &when, int system) {
    addRow(QStringLiteral("LISTINGALTERATIONS"), {{"Code", code},
                                                  {"SystemNumber", system},
                                                  {"UpdateKind", kind},
                                                  {"Ref", ref},
                                                  {"TableName", "Listings"},
                                                  {"UserID", "KH"},
                                                  {"ChangeTime", when}});
  }

  // An empty ref opens the window without a listing filter. On a second call the new window is
  // constructed before the assignment destroys the old one, and Prepare runs only after that.
  TfAlterations &open(const QString &ref = QString()) {
    form = std::make_unique<TfAlterations>();
    form->Prepare(ref);
    return *form;
  }
  template <class W>
  W *child(const char *name) {
    // A wrong name is reported here with the name in the message; the null pointer still goes back
    // to the caller.
    W *w = form->findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTableView *grid() { return child<QTableView>("DBGrid1"); }
  QStringList kinds() { return gridColumn(grid(), QStringLiteral("Kind")); }
  // Counts in the table, not in the grid, so a deletion that only reached the view would not pass.
  static int rowsOf(const char *kind) {
    return rows(QStringLiteral("LISTINGALTERATIONS"), QStringLiteral("UpdateKind = '%1'").arg(QLatin1String(kind)));
  }

  // The installation's defaults as the program ships them.
  static QString shippedDefaults() {
    // The pieces are joined as text, so GetProgramDir has to end with a slash. The path then
    // climbs two levels and goes down into share/kivo.
    return QDir::cleanPath(TKivoIni::GetProgramDir() + QStringLiteral("../../share/kivo/defaults.ini"));
  }

  std::unique_ptr<TfAlterations> form;
  PasswordHashLimits oldLimits;
};

TEST_F(AlterationsView, FromAListingShowsOnlyItsAlterationsNewestFirstWithTheWeekPreset) {
  // Set inside the callback, so the test fails if the window never appeared and none of the checks
  // there ran.
  bool checked = false;
  test::whenShown<TfAlterations>([&checked](TfAlterations *f) {
    EXPECT_EQ(f->windowTitle(), "Alterations");
    EXPECT_TRUE(f->findChild<QCheckBox *>("cbByListing")->isChecked());
    EXPECT_FALSE(f->findChild<QGroupBox *>("gbListing")->isHidden());
    EXPECT_EQ(f->findChild<QLabel *>("lRef")->text(), "L100");
    EXPECT_FALSE(f->findChild<QCheckBox *>("cbByDate")->isChecked());
    EXPECT_TRUE(f->findChild<QGroupBox *>("gbDate")->isHidden());
    EXPECT_FALSE(f->findChild<QCheckBox *>("cbByKind")->isChecked());
    EXPECT_TRUE(f->findChild<QGroupBox *>("gbKind")->isHidden());
    // The preset is filled in while the date switch is off. It must not filter yet, so the rows of
    // March 2026 show whatever today's date is.
    EXPECT_EQ(f->findChild<QDateEdit *>("dtpFrom")->date(), QDate::currentDate().addDays(-7));
    EXPECT_EQ(f->findChild<QDateEdit *>("dtpTo")->date(), QDate::currentDate());
    auto *order = f->findChild<QComboBox *>("cbOrderBy");
    EXPECT_EQ(order->count(), 2);
    EXPECT_EQ(order->currentText(), "Listing / Date (Most Recient at Top)");
    auto *view = f->findChild<QTableView *>("DBGrid1");
    EXPECT_EQ(gridColumn(view, "Ref"), (QStringList{"L100", "L100", "L100"}));
    // The insertion is from the 6th, the update from the 5th at 9:00 and the deletion from the
    // 4th.
    EXPECT_EQ(gridColumn(view, "Kind"), (QStringList{"I", "U", "D"}));  // newest first
    EXPECT_EQ(gridColumn(view, "Sys#"), (QStringList{"1", "1", "1"}));
    checked = true;
    // ShowAlterations returns only when the window closes, so the callback has to close it.
    f->findChild<QPushButton *>("bbClose")->click();
  });
  ShowAlterations(QStringLiteral("L100"));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(ReportDS()->qAlterations.isActive()) << "the rows are read again by the next view";
}

TEST_F(AlterationsView, WithoutAReferenceEveryRowInTheChosenOrder) {
  open();
  EXPECT_FALSE(child<QCheckBox>("cbByListing")->isChecked());
  // The first order groups by listing, so the three L100 rows stay together.
  EXPECT_EQ(gridColumn(grid(), "Ref"), (QStringList{"L100", "L100", "L100", "L200", "L300"}));
  child<QComboBox>("cbOrderBy")->setCurrentIndex(1);
  // The second order goes by time alone, newest first: the 6th, then the 5th at 10:00, 9:00 and
  // 0:00, then the 4th at 23:59.
  EXPECT_EQ(gridColumn(grid(), "Ref"), (QStringList{"L100", "L200", "L100", "L300", "L100"}));
}

TEST_F(AlterationsView, DateSwitchAndModesFilterByWholeDays) {
  open();
  child<QCheckBox>("cbByDate")->setChecked(true);
  EXPECT_FALSE(child<QGroupBox>("gbDate")->isHidden());
  EXPECT_TRUE(child<QDateEdit>("dtpTo")->isHidden());
  child<QDateEdit>("dtpFrom")->setDate(kFifth);
  // Only the deletion of the 4th at 23:59 drops out; the L300 row at 0:00 on the 5th is already
  // in.
  EXPECT_EQ(gridColumn(grid(), "Ref"), (QStringList{"L100", "L100", "L200", "L300"}));  // since the 5th
  child<QRadioButton>("rbOn")->setChecked(true);
  // One whole day: 0:00, 9:00 and 10:00 on the 5th match, while 0:00 on the 6th does not.
  EXPECT_EQ(gridColumn(grid(), "Ref"), (QStringList{"L100", "L200", "L300"}));
  child<QRadioButton>("rbBetween")->setChecked(true);
  EXPECT_FALSE(child<QDateEdit>("dtpTo")->isHidden());
  child<QDateEdit>("dtpFrom")->setDate(kFifth.addDays(-4));
  child<QDateEdit>("dtpTo")->setDate(kFifth);
  // The range runs from the 1st to the 5th and its last day counts in full, so the rows at 9:00
  // and 10:00 are kept. The order is still by listing: U and D of L100, then L200, then L300.
  EXPECT_EQ(gridColumn(grid(), "Kind"), (QStringList{"U", "D", "I", "I"}));  // the 5th kept, the 6th not
  child<QRadioButton>("rbBefore")->setChecked(true);
  EXPECT_TRUE(child<QDateEdit>("dtpTo")->isHidden());
  child<QDateEdit>("dtpFrom")->setDate(kFifth);
  // The L300 row at exactly 0:00 on the 5th is not before that day.
  EXPECT_EQ(gridColumn(grid(), "Kind"), (QStringList{"D"}));
}

TEST_F(AlterationsView, UncheckingTheLastKindChecksItAgain) {
  open();
  child<QCheckBox>("cbByKind")->setChecked(true);
  EXPECT_FALSE(child<QGroupBox>("gbKind")->isHidden());
  child<QCheckBox>("cbUpdates")->setChecked(false);
  child<QCheckBox>("cbInsertions")->setChecked(false);
  EXPECT_EQ(kinds(), QStringList{"D"});
  // This takes away the last chosen kind. The window checks the box again, so the filter is never
  // left without a kind and the grid keeps its row.
  child<QCheckBox>("cbDeletions")->setChecked(false);
  EXPECT_TRUE(child<QCheckBox>("cbDeletions")->isChecked());
  EXPECT_EQ(kinds(), QStringList{"D"});
}

TEST_F(AlterationsView, DeleteAllOfInsertionsOnlyLeavesTheOtherKinds) {
  ASSERT_TRUE(SetAlterationsPassword(QStringLiteral("qorvin")));
  open();
  child<QCheckBox>("cbByKind")->setChecked(true);
  child<QCheckBox>("cbUpdates")->setChecked(false);
  child<QCheckBox>("cbDeletions")->setChecked(false);
  ASSERT_EQ(kinds(), (QStringList{"I", "I", "I"}));
  ScriptedDialogs d;
  // The dialogs are queued in the order they must come: the question first, then the password.
  d.expect("message", "Are you sure you want to delete all visible alterations").buttons(YesNo).answer(Yes);
  // Typed in capitals although it was set in small letters: case does not count.
  d.expect("password", "Enter Password to Delete").caption("Delete Alterations").answer(Ok, "QORVIN");
  child<QPushButton>("bbDeleteAll")->click();
  d.verify();
  // Delete all means the rows the filter shows. The three insertions go, across three listings and
  // both systems, and the hidden update and deletion stay.
  EXPECT_EQ(rowsOf("I"), 0);
  EXPECT_EQ(rowsOf("U"), 1);
  EXPECT_EQ(rowsOf("D"), 1);
  EXPECT_TRUE(kinds().isEmpty());
}

TEST_F(AlterationsView, DeleteAllAnsweredNoAsksNoPasswordAndKeepsEverything) {
  ASSERT_TRUE(SetAlterationsPassword(QStringLiteral("qorvin")));
  open();
  ScriptedDialogs d;
  // Nothing is queued for the password, so a prompt after No would fail the test.
  d.expect("message", "Are you sure").answer(No);
  child<QPushButton>("bbDeleteAll")->click();
  d.verify();
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS")), 5);
}

// One refused deletion: the button pressed, the answer and text given at the password prompt, and
// whether a message follows. The cancelled cases type the right password, so only the Cancel
// answer can be what stops them.
struct WrongPasswordCase {
  const char *name;
  const char *button;
  DlgButton answerButton;
  const char *typed;
  bool saysIncorrect;
};
// GoogleTest finds this overload by its name and prints the case's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const WrongPasswordCase &c, std::ostream *os) { *os << c.name; }

// Adds the parameter to the fixture, so the cases run on the same five rows as the other tests.
class AlterationsWrongPassword : public AlterationsView, public ::testing::WithParamInterface<WrongPasswordCase> {};

TEST_P(AlterationsWrongPassword, NothingIsDeleted) {
  const WrongPasswordCase &c = GetParam();
  ASSERT_TRUE(SetAlterationsPassword(QStringLiteral("qorvin")));
  open();
  ScriptedDialogs d;
  // Only the delete-all button asks for confirmation; deleting one row goes straight to the
  // password.
  if (QLatin1String(c.button) == QLatin1String("bbDeleteAll"))
    d.expect("message", "Are you sure").answer(Yes);
  d.expect("password", "Enter Password to Delete").answer(c.answerButton, QString::fromLatin1(c.typed));
  if (c.saysIncorrect)
    d.expect("message", "Incorrect!");
  child<QPushButton>(c.button)->click();
  d.verify();
  // Three places must be untouched: the table, the query behind the grid, and the query's pending
  // updates, where a removal not yet written would show.
  EXPECT_EQ(storedCodes(), (QList<int>{1, 2, 3, 4, 4}));
  EXPECT_EQ(ReportDS()->qAlterations.recordCount(), 5);
  EXPECT_FALSE(ReportDS()->qAlterations.UpdatesPending());
}

// The wrong entries are near misses, one letter short and one trailing space, so neither a prefix
// comparison nor a trimmed one would pass. The last argument turns each case's name into the test
// name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Alterations, AlterationsWrongPassword,
    ::testing::Values(WrongPasswordCase{"DeleteOneWrong", "bbDelete", Ok, "qorvi", true},
                      WrongPasswordCase{"DeleteOneCancelled", "bbDelete", Cancel, "qorvin", false},
                      WrongPasswordCase{"DeleteAllWrong", "bbDeleteAll", Ok, "qorvin ", true},
                      WrongPasswordCase{"DeleteAllCancelled", "bbDeleteAll", Cancel, "qorvin", false}),
    [](const ::testing::TestParamInfo<WrongPasswordCase> &row) { return std::string(row.param.name); });

TEST_F(AlterationsView, TheShippedDefaultIsTheOldWordHashed) {
  const QString shipped = QDir::cleanPath(TKivoIni::GetProgramDir() + QStringLiteral("../../share/kivo/defaults.ini"));
  QFile f(shipped);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << shipped.toStdString();
  const QByteArray text = f.readAll();
  // The file must hold an Argon2id hash, and the word itself must not appear in it in any casing.
  EXPECT_TRUE(text.contains("AlterationsPassword=$argon2id$"));
  EXPECT_FALSE(text.toLower().contains("qorvin"));
  // Replaces the file name set by SetUp. This test stores no password of its own, so the shipped
  // default decides.
  qputenv("KIVO_DEFAULTS_FILE", shipped.toUtf8());

  open(QStringLiteral("L100"));
  ASSERT_EQ(kinds(), (QStringList{"I", "U", "D"}));
  ASSERT_TRUE(grid()->model()->rowCount() > 1);
  grid()->setCurrentIndex(grid()->model()->index(1, 0));  // the update, Code 1
  ScriptedDialogs d;
  d.expect("password").answer(Ok, "Qorvin");
  child<QPushButton>("bbDelete")->click();
  d.verify();
  // Only Code 1, the row selected in the grid, is gone.
  EXPECT_EQ(storedCodes(), (QList<int>{2, 3, 4, 4}));
  EXPECT_EQ(kinds(), (QStringList{"I", "D"}));
}

TEST_F(AlterationsView, AChangedPasswordReplacesTheOldWord) {
  ASSERT_TRUE(SetAlterationsPassword(QStringLiteral("Harbour")));
  QFile ini(KivoIniFileName());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_FALSE(ini.readAll().toLower().contains("harbour")) << "kept as a hash only";

  // The L300 row shares Code 4 with a row of system 1, which makes it the one to delete when
  // checking that both key fields are used.
  open(QStringLiteral("L300"));
  ASSERT_EQ(kinds(), QStringList{"I"});
  ScriptedDialogs d;
  d.expect("password").answer(Ok, "qorvin");
  d.expect("message", "Incorrect!");
  child<QPushButton>("bbDelete")->click();
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS")), 5);
  // The same window accepts the new password, in another casing, after a refused attempt.
  d.expect("password").answer(Ok, "HARBOUR");
  child<QPushButton>("bbDelete")->click();
  d.verify();
  // Only the row of that Code and SystemNumber: Code 4 of system 1 stays.
  EXPECT_EQ(storedCodes(), (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS"), QStringLiteral("SystemNumber = 2")), 0);
}

TEST_F(AlterationsView, AnEmptySettingLetsNoOneDeleteAndAPlainWordIsNoPassword) {
  // The shipped default would accept the word: the workstation's own value overrides it.
  qputenv("KIVO_DEFAULTS_FILE", shippedDefaults().toUtf8());
  // Two stored values are tried. The empty one must count as set, not fall back to the shipped
  // default, and the plain word must not match itself because it is not a hash.
  for (const QString &stored : {QString(), QStringLiteral("qorvin")}) {
    ASSERT_TRUE(kivoIni().writeString(QStringLiteral("Security"), QStringLiteral("AlterationsPassword"), stored));
    open(QStringLiteral("L300"));
    ScriptedDialogs d;
    d.expect("password").answer(Ok, "qorvin");
    d.expect("message", "Incorrect!");
    child<QPushButton>("bbDelete")->click();
    d.verify();
    EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS")), 5) << "stored: " << stored.toStdString();
  }
}

TEST_F(AlterationsView, DeleteOneOnAnEmptyGridAsksNothing) {
  open(QStringLiteral("NONE"));
  ASSERT_TRUE(kinds().isEmpty());
  ScriptedDialogs d;  // any prompt fails the test
  child<QPushButton>("bbDelete")->click();
  EXPECT_TRUE(d.seen().isEmpty());
}

TEST_F(AlterationsView, LookUpListingMakesTheChosenListingTheFilter) {
  addRow(QStringLiteral("PROPERTY"), {{"Code", 7}, {"St_No", "7"}, {"Street", "Beach Road"}, {"Suburb", "Remuera"}});
  // The listing points to the property by its Code 7, which is how a search by street can lead to
  // L200.
  addRow(QStringLiteral("LISTINGS"), {{"Code", 70}, {"Ref", "L200"}, {"Property", 7}, {"Vendor", 5}, {"Status", "A"}});
  open();
  // Arranged before the click, because the picker holds the click until it is closed.
  test::whenShown<TListLookup>([](TListLookup *picker) {
    QTest::keyClicks(picker->findChild<QLineEdit *>("edFind"), "beach");
    picker->findChild<QPushButton *>("bbOK")->click();
  });
  child<QPushButton>("bbLookupListing")->click();
  EXPECT_EQ(child<QLabel>("lRef")->text(), "L200");
  // The window was opened without a reference, so the lookup has to turn the listing switch on as
  // well.
  EXPECT_TRUE(child<QCheckBox>("cbByListing")->isChecked());
  EXPECT_FALSE(child<QGroupBox>("gbListing")->isHidden());
  EXPECT_EQ(gridColumn(grid(), "Ref"), QStringList{"L200"});
  // The picker stays behind the global pointer after it closes; deleting it keeps it from
  // outliving the test.
  delete fListLookup.data();
}

TEST_F(AlterationsView, LookUpCancelledKeepsTheFilter) {
  open(QStringLiteral("L100"));
  // Stands in for the picker: an empty reference is what a cancelled lookup returns.
  form->LookupListingRef = [] { return QString(); };
  child<QPushButton>("bbLookupListing")->click();
  EXPECT_EQ(child<QLabel>("lRef")->text(), "L100");
  EXPECT_EQ(kinds().size(), 3);
}

using RecordingDocuments = test::DocumentServicesStandIn;

TEST_F(AlterationsView, PrintReportOpensTheChooserOnTheAlterationsCategoryOverTheGridsRows) {
  ::testing::StrictMock<RecordingDocuments> documents;
  setDocumentServices(&documents);
  open(QStringLiteral("L200"));
  // The checks run inside the call, at the moment the chooser would be open, so the query must
  // already be filtered by then.
  EXPECT_CALL(documents, ShowSelectReports(QString("A"))).WillOnce(::testing::InvokeWithoutArgs([] {
    // The reports read the module's query: the rows the grid shows.
    EXPECT_EQ(ReportDS()->qAlterations.recordCount(), 1);
    EXPECT_EQ(ReportDS()->qAlterations.field("Ref").asString(), "L200");
  }));
  child<QPushButton>("bbPrint")->click();
}

}  // namespace alterations_view_test
}  // namespace
}  // namespace kivo
