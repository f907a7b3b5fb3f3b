// The main menu: installation set-up and the acting salesperson, reminders at the first show, a refused login, create
// and destroy.
#include "MainMenuFixture.h"
#include "ModalDriver.h"
#include "WarningLog.h"

#include "common/Global.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/StatementCount.h"
#include "db/Table.h"
#include "services/ListingScreens.h"
#include "services/ServiceStandIns.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <optional>

using namespace kivo;
using kivo::test::MenuTest;
using kivo::test::ModalWatch;
using kivo::test::ScriptedDialogs;

namespace {

// ---- Set-up by installation kind

struct SetupCase {
  const char *name;
  // "*" stands for the office installation, one code for a single salesperson's copy, and codes
  // joined by ";" for a copy that partners share.
  const char *sper;       // SYSTEM.Sper
  const char *loginCode;  // what the login answered
  int spersRow;           // -1: no SPERS row for C; else bit 0 listings, bit 1 contacts
  const char *acting;     // TPermission.SperCode after the first show
  bool actingAsOffice;
  // Bit 0 is the right to change listings and bit 1 contacts, the same layout as spersRow: 1 is
  // listings only, 3 is both.
  quint8 rights;
  // spersShown covers the list and its label together.
  bool spersShown, chgSperShown, officeSperShown;
  bool maintenanceEnabled;  // System Maintenance and Read in Data
  const char *changeCaption;
};
// Lets a failed case print its name rather than its bytes; the other case structs below do the
// same.
void PrintTo(const SetupCase &c, std::ostream *os) { *os << c.name; }

// MenuTest is a plain fixture, so the parameter comes in through WithParamInterface; TestWithParam
// would bring a second Test base.
class SalespersonSetupTest : public MenuTest, public ::testing::WithParamInterface<SetupCase> {};

// The settings are written before the menu exists, then the first show runs the scripted login and
// sets up everything checked here: the permission, the controls and the report's salesperson.
TEST_P(SalespersonSetupTest, LeavesTheActingSalespersonControlsAndRights) {
  const SetupCase &c = GetParam();
  setSystemField(QStringLiteral("Sper"), QString::fromLatin1(c.sper));
  // With -1 no row is added and the salesperson ends with no rights. With 1 the row allows
  // listings but not contacts, and Rights comes out as 1.
  if (c.spersRow >= 0)
    addRow(QStringLiteral("SPERS"), {{"LinkCode", "C"},
                                     {"PermissionModifyListing", (c.spersRow & 1) != 0},
                                     {"PermissionModifyContact", (c.spersRow & 2) != 0}});
  TMMenu &m = makeMenu({true, QString::fromLatin1(c.loginCode)});
  m.show();

  const TPermission &p = *UserPermission();
  EXPECT_EQ(p.SperCode, QString::fromLatin1(c.acting));
  EXPECT_EQ(p.ActingAsOffice, c.actingAsOffice);
  EXPECT_EQ(p.Rights, c.rights);
  // isHidden reads the control's own flag, whereas isVisible would also depend on the windows
  // around it.
  EXPECT_EQ(!child<QComboBox>("Spers")->isHidden(), c.spersShown);
  EXPECT_EQ(!child<QLabel>("SpersLbl")->isHidden(), c.spersShown);
  EXPECT_EQ(!child<QToolButton>("ChgSper")->isHidden(), c.chgSperShown);
  EXPECT_EQ(!child<QLabel>("lOfficeSper")->isHidden(), c.officeSperShown);
  // The label's text is only settled where the label is shown, so it is not checked elsewhere.
  if (c.officeSperShown) {
    EXPECT_EQ(child<QLabel>("lOfficeSper")->text(), QStringLiteral("Salesperson - C"));
  }
  EXPECT_EQ(child<QAction>("aSysMaint")->isEnabled(), c.maintenanceEnabled);
  EXPECT_EQ(child<QAction>("aReadInData")->isEnabled(), c.maintenanceEnabled);
  EXPECT_EQ(child<QAction>("aChangeSper")->text(), QString::fromLatin1(c.changeCaption));
  // The report's salesperson follows the acting one.
  EXPECT_EQ(ReportDS()->SperCurr.field("LinkCode").asString(), QString::fromLatin1(c.acting));
  // An accepted login must not ask the program to end.
  EXPECT_EQ(quitRequests, 0);
}

// Full rights go to the office and to a salesperson's own copy; an office salesperson has just
// what the SPERS row grants. The partners' copy "A;B" starts as the office, while the copy with
// the one code "A" starts as A. Both offer the ChgSper button in place of the office's list.
INSTANTIATE_TEST_SUITE_P(Installations, SalespersonSetupTest,
                         ::testing::Values(SetupCase{"OfficeLogin", "*", "O", -1, "O", true, 3, true, false, false,
                                                     true, "Show all Contacts and Vendors"},
                                           SetupCase{"OfficeSalespersonMayChangeListings", "*", "C", 1, "C", false, 1,
                                                     false, false, true, false, "Salesperson - C"},
                                           SetupCase{"OfficeSalespersonMayChangeBoth", "*", "C", 3, "C", false, 3,
                                                     false, false, true, false, "Salesperson - C"},
                                           SetupCase{"OfficeSalespersonWithoutSpersRow", "*", "C", -1, "C", false, 0,
                                                     false, false, true, false, "Salesperson - C"},
                                           SetupCase{"SingleSalesperson", "A", "A", -1, "A", false, 3, false, true,
                                                     false, true, "Salesperson - A"},
                                           SetupCase{"TwoPartners", "A;B", "A;B", -1, "O", true, 3, false, true, false,
                                                     true, "Show all Contacts and Vendors"}),
                         [](const auto &row) { return std::string(row.param.name); });

// An accepted login that names nobody falls back to the office, with the list shown and standing
// on the office's entry.
TEST_F(MenuTest, OfficeInstallationWithoutLoginCodeActsAsTheOffice) {
  TMMenu &m = makeMenu({true, QString()});
  m.show();
  EXPECT_EQ(UserPermission()->SperCode, QStringLiteral("O"));
  EXPECT_FALSE(child<QComboBox>("Spers")->isHidden());
  EXPECT_EQ(child<QComboBox>("Spers")->currentText(), QStringLiteral("O Office"));
}

// ---- The change of salesperson on a single-salesperson copy

struct CycleCase {
  const char *name;
  const char *sper;
  // The first entry needs no choice, so four codes mean three calls for the next one.
  QStringList codes;  // after the first show, then after each choice of "the next one"
};
void PrintTo(const CycleCase &c, std::ostream *os) { *os << c.name; }

class ChangeSalespersonTest : public MenuTest, public ::testing::WithParamInterface<CycleCase> {};

// The login answers with the copy's own setting, then the test steps through the codes and records
// who is acting after each step.
TEST_P(ChangeSalespersonTest, TheNextChoiceCyclesTheCopysCodesAndTheOffice) {
  setSystemField(QStringLiteral("Sper"), QString::fromLatin1(GetParam().sper));
  TMMenu &m = makeMenu({true, QString::fromLatin1(GetParam().sper)});
  m.show();
  QStringList seen{UserPermission()->SperCode};
  for (int i = 1; i < GetParam().codes.size(); ++i) {
    // A salesperson of -1 asks for the next one in the cycle.
    m.SetCurrentSalesperson(-1);
    seen << UserPermission()->SperCode;
    // The flag must move with the code at every step, since it is kept apart from it.
    EXPECT_EQ(UserPermission()->ActingAsOffice, seen.last() == QLatin1String("O"));
  }
  EXPECT_EQ(seen, GetParam().codes);
}

// The cycle is the copy's codes followed by the office, then round again. "A" alternates between A
// and O; "A;B" starts at O and goes A, B, O, A, so the fifth entry proves the wrap.
INSTANTIATE_TEST_SUITE_P(Copies, ChangeSalespersonTest,
                         ::testing::Values(CycleCase{"OneCode", "A", {"A", "O", "A", "O"}},
                                           CycleCase{"TwoCodes", "A;B", {"O", "A", "B", "O", "A"}}),
                         [](const auto &row) { return std::string(row.param.name); });

// ChgSper asks through the change-login dialog; the menu follows what was chosen there.
struct ChgSperCase {
  const char *name;
  const char *sper;
  // Looked up by object name, so renaming a radio button in the dialog must be followed here.
  const char *choice;  // the radio button clicked in the dialog
  const char *acting;
  const char *caption;
};
void PrintTo(const ChgSperCase &c, std::ostream *os) { *os << c.name; }

class ChgSperDialogTest : public MenuTest, public ::testing::WithParamInterface<ChgSperCase> {};

// Clicks through the real dialog and checks that the permission, the action's caption and the
// report's salesperson all agree afterwards.
TEST_P(ChgSperDialogTest, TheDialogsChoiceActsAfterItCloses) {
  const ChgSperCase &c = GetParam();
  setSystemField(QStringLiteral("Sper"), QString::fromLatin1(c.sper));
  TMMenu &m = makeMenu({true, QString::fromLatin1(c.sper)});
  m.show();
  QString shown;
  // Arranged before the click, because the click does not return until the modal dialog has
  // closed.
  test::whenModal([&](QWidget *w) {
    shown = QString::fromLatin1(w->metaObject()->className());
    auto *radio = w->findChild<QAbstractButton *>(QString::fromLatin1(c.choice));
    // If the button is not found the dialog is still accepted, so the test fails on its
    // expectations instead of hanging.
    if (radio)
      radio->click();
    static_cast<QDialog *>(w)->accept();
  });
  child<QToolButton>("ChgSper")->click();
  // The class name from the meta object includes the namespace.
  EXPECT_EQ(shown, QStringLiteral("kivo::TfChangeSperLogin"));
  EXPECT_EQ(UserPermission()->SperCode, QString::fromLatin1(c.acting));
  EXPECT_EQ(UserPermission()->ActingAsOffice, UserPermission()->SperCode == QLatin1String("O"));
  EXPECT_EQ(child<QAction>("aChangeSper")->text(), QString::fromLatin1(c.caption));
  EXPECT_EQ(ReportDS()->SperCurr.field("LinkCode").asString(), QString::fromLatin1(c.acting));
}

// Each case picks the side the copy did not start on, so a choice that did nothing would fail: "A"
// starts as A and goes to the office, while "A;B" starts as the office and goes to A, its first
// code.
INSTANTIATE_TEST_SUITE_P(Choices, ChgSperDialogTest,
                         ::testing::Values(ChgSperCase{"AllContactsActsAsOffice", "A", "rbAllContacts", "O",
                                                       "Show all Contacts and Vendors"},
                                           ChgSperCase{"MyContactsActsAsTheCopy", "A;B", "rbMyContacts", "A",
                                                       "Salesperson - A"}),
                         [](const auto &row) { return std::string(row.param.name); });

// Goes from the office to a salesperson through the list, then back to the office through
// SetCurrentSalesperson.
TEST_F(MenuTest, ChoosingASalespersonInTheOfficeListMakesThemActing) {
  TMMenu &m = makeMenu();
  m.show();
  QStringList items;
  for (int i = 0; i < child<QComboBox>("Spers")->count(); ++i)
    items << child<QComboBox>("Spers")->itemText(i);
  // Salespeople only, in LinkCode order.
  EXPECT_EQ(items, QStringList({"A Adams", "B Brown", "C Clark", "O Office"}));

  child<QComboBox>("Spers")->setCurrentIndex(1);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
  // emitted by hand.
  Q_EMIT child<QComboBox>("Spers")->activated(1);
  EXPECT_EQ(UserPermission()->SperCode, QStringLiteral("B"));
  EXPECT_FALSE(UserPermission()->ActingAsOffice);
  EXPECT_EQ(ReportDS()->SperCurr.field("LinkCode").asString(), QStringLiteral("B"));
  EXPECT_EQ(child<QAction>("aChangeSper")->text(), QStringLiteral("Salesperson - B"));

  // The argument is no row of the list: row 1 is B, yet 1 brings back the office.
  m.SetCurrentSalesperson(1);
  EXPECT_EQ(UserPermission()->SperCode, QStringLiteral("O"));
  EXPECT_TRUE(UserPermission()->ActingAsOffice);
}

// The office's salespeople are read once as the menu first shows (the list was opened, then read
// again from its first row).
TEST_F(MenuTest, TheSalespersonChoiceReadsItsListOnce) {
  TMMenu &m = makeMenu();
  // Begun after the menu is created, so only statements of the first show are counted.
  const db::StatementLog log;
  m.show();
  // The four entries show that the list was really filled, so the single statement below is a
  // successful read.
  EXPECT_EQ(child<QComboBox>("Spers")->count(), 4);
  // Matches a piece of the SQL text, so rewording the query brings the count to 0 and needs a
  // change here. On failure the whole log is printed.
  EXPECT_EQ(log.matching(QStringLiteral("FROM \"contact\" WHERE (\"status\" = ?) ORDER BY")), 1)
      << log.statements().join(u'\n').toStdString();
}

// Moves activation to another window, posts a salesperson there, and comes back; regaining
// activation is what makes the menu read its list again.
TEST_F(MenuTest, SalespersonPostedElsewhereIsOfferedWhenTheMenuIsActiveAgain) {
  TMMenu &m = makeMenu();
  m.show();
  auto *spers = child<QComboBox>("Spers");
  // Someone other than the office is chosen first, so that a refresh which fell back to the
  // default entry would be noticed.
  spers->setCurrentIndex(1);
  Q_EMIT spers->activated(1);
  ASSERT_EQ(UserPermission()->SperCode, QStringLiteral("B"));
  QWidget contactEntry;
  contactEntry.show();
  // The menu has to lose activation first; making an already active window active again brings no
  // change for it to react to.
  QApplication::setActiveWindow(&contactEntry);
  {
    // As contact entry posts a new salesperson.
    db::Table contact(QStringLiteral("CONTACT"));
    // The table lives in this block only, so it is closed before the menu reads the contacts
    // again.
    contact.open();
    ASSERT_TRUE(contact.append());
    contact.field(QStringLiteral("Code")).setAsInteger(9);
    // D sorts between C and O, so the new entry must land inside the list and not at its end.
    contact.field(QStringLiteral("LinkCode")).setAsString(QStringLiteral("D"));
    contact.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Dunn"));
    contact.field(QStringLiteral("Status")).setAsString(QStringLiteral("SP"));
    ASSERT_TRUE(contact.post());
  }
  QApplication::setActiveWindow(&m);
  QStringList items;
  for (int i = 0; i < spers->count(); ++i)
    items << spers->itemText(i);
  EXPECT_EQ(items, QStringList({"A Adams", "B Brown", "C Clark", "D Dunn", "O Office"}));
  // The acting salesperson is still chosen, and still the report's.
  EXPECT_EQ(spers->currentText(), QStringLiteral("B Brown"));
  EXPECT_EQ(UserPermission()->SperCode, QStringLiteral("B"));
  EXPECT_EQ(ReportDS()->SperCurr.field("LinkCode").asString(), QStringLiteral("B"));
}

TEST_F(MenuTest, OfficeWithoutAnOfficeRowStillOffersTheOffice) {
  // The row is removed before the menu is created, so the "O Office" expected below cannot come
  // from the contacts.
  db::ExecQuery(QStringLiteral("DELETE FROM contact WHERE linkcode = ?"), QStringLiteral("KIVO"),
                {QStringLiteral("O")});
  TMMenu &m = makeMenu();
  m.show();
  EXPECT_EQ(child<QComboBox>("Spers")->currentText(), QStringLiteral("O Office"));
  EXPECT_EQ(UserPermission()->SperCode, QStringLiteral("O"));
}

// ---- The salesperson's photo

TEST_F(MenuTest, PhotoOfTheSalespersonElseTheStandIn) {
  // Only A gets a photo; B has none and must show nopicsp.bmp from the same folder.
  QImage photo(4, 4, QImage::Format_RGB32);
  photo.fill(Qt::red);
  ASSERT_TRUE(photo.save(pictures.filePath(QStringLiteral("A.jpg")), "JPEG"));
  TMMenu &m = makeMenu();
  m.ShowSalespersonPhoto(QStringLiteral("A"));
  // The label's pictureFile property holds the path that was loaded. The slash in the compared
  // ending makes the whole file name count, so "XA.jpg" would not pass.
  EXPECT_TRUE(child<QLabel>("SperPhoto")->property("pictureFile").toString().endsWith(QLatin1String("/A.jpg")));
  m.ShowSalespersonPhoto(QStringLiteral("B"));
  EXPECT_TRUE(child<QLabel>("SperPhoto")->property("pictureFile").toString().endsWith(QLatin1String("/nopicsp.bmp")));
  EXPECT_FALSE(child<QLabel>("SperPhoto")->pixmap().isNull());
}

// With no pictures folder set, the photos lie where a fresh installation puts them: the default
// folder under the data root.
TEST_F(MenuTest, WithoutAPicturesSettingTheStandInPhotoComesFromTheDefaultFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  qputenv("KIVO_DATA_ROOT", root.path().toUtf8());
  // Runs on any way out of the test, a failed ASSERT included, so the variable does not reach
  // later tests.
  const auto back = qScopeGuard([] { qunsetenv("KIVO_DATA_ROOT"); });
  // The key is removed rather than emptied, so the menu has no pictures setting to read.
  kivoIni().deleteKey(QStringLiteral("Setup"), QStringLiteral("PicturesDir"));
  ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("pics1"))));
  QImage stand(8, 8, QImage::Format_RGB32);
  stand.fill(Qt::gray);
  ASSERT_TRUE(stand.save(root.filePath(QStringLiteral("pics1/nopicsp.bmp")), "BMP"));

  TMMenu &m = makeMenu();
  ScriptedDialogs dialogs;  // "Could not load SalesPerson Photo" would fail the test
  m.ShowSalespersonPhoto(QStringLiteral("B"));
  // The full path is compared, since the folder is what this test is about.
  EXPECT_EQ(child<QLabel>("SperPhoto")->property("pictureFile").toString(),
            root.filePath(QStringLiteral("pics1/nopicsp.bmp")));
  EXPECT_FALSE(child<QLabel>("SperPhoto")->pixmap().isNull());
}

// No photo anywhere: the message, and no attempt to open a file without a name on the way.
TEST_F(MenuTest, NoPhotoAtAllOpensNoFileWithoutAName) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  qputenv("KIVO_DATA_ROOT", root.path().toUtf8());
  const auto back = qScopeGuard([] { qunsetenv("KIVO_DATA_ROOT"); });
  kivoIni().deleteKey(QStringLiteral("Setup"), QStringLiteral("PicturesDir"));
  TMMenu &m = makeMenu();

  QStringList warnings;
  {
    kivo::test::WarningLog log(QtDebugMsg);
    ScriptedDialogs dialogs;
    dialogs.expect("message", "Could not load SalesPerson Photo");
    m.ShowSalespersonPhoto(QStringLiteral("B"));
    dialogs.verify();
    // Copied out because the log ends with this block, and the text is examined after it.
    warnings = log.lines;
  }
  // This is the warning Qt writes when a file with an empty name is opened; an empty path must be
  // skipped before it reaches that point.
  EXPECT_FALSE(warnings.join(u'\n').contains(QLatin1String("No file name specified")))
      << warnings.join(u'\n').toStdString();
  EXPECT_TRUE(child<QLabel>("SperPhoto")->pixmap().isNull());
}

TEST_F(MenuTest, MissingStandInPhotoIsReported) {
  TMMenu &m = makeMenu();
  // Removed after the menu is created, so the loss is met by the call under test.
  ASSERT_TRUE(QFile::remove(pictures.filePath(QStringLiteral("nopicsp.bmp"))));
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Could not load SalesPerson Photo");
  m.ShowSalespersonPhoto(QStringLiteral("B"));
  dialogs.verify();
  // The label is left without a picture after the message.
  EXPECT_TRUE(child<QLabel>("SperPhoto")->pixmap().isNull());
}

// ---- Reminders and buttons of the first show

struct BackupCase {
  const char *name;
  // Written to the ini file as it stands, day before month.
  const char *lastBackup;
  bool reminds;
};
void PrintTo(const BackupCase &c, std::ostream *os) { *os << c.name; }

class BackupReminderTest : public MenuTest, public ::testing::WithParamInterface<BackupCase> {};

// The fixture fixes today at 15 March 2024, so the ages in the cases do not change with the real
// date.
TEST_P(BackupReminderTest, RemindsOnlyAfterMoreThanAWeek) {
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"),
                        QString::fromLatin1(GetParam().lastBackup));
  TMMenu &m = makeMenu();
  ScriptedDialogs dialogs;
  // The text is compared with its padding: the number of days is set right-aligned behind blanks.
  // Where no reminder is due, nothing is expected and the count below must be 0.
  if (GetParam().reminds)
    dialogs
        .expect("message", QStringLiteral("You Have not done a backup for         8 days\nCorvel Systems recomend "
                                          "that you do a backup at least once a week, if not everyday"))
        .type(MsgType::Warning)
        .buttons(Ok | Help);
  m.show();
  dialogs.verify();
  EXPECT_EQ(dialogs.seen().size(), GetParam().reminds ? 1 : 0);
}

// 7 March is eight days before the fixed date and reminds; 8 March is exactly seven and does not.
// Day and month may have one digit. A text that is no date gives no reminder, and 31/02 is not
// rolled over into March, where it would be old enough to remind. An empty entry is silent too.
INSTANTIATE_TEST_SUITE_P(LastBackup, BackupReminderTest,
                         ::testing::Values(BackupCase{"EightDaysAgo", "07/03/2024", true},
                                           BackupCase{"SevenDaysAgo", "08/03/2024", false},
                                           BackupCase{"OneDigitDayAndMonth", "7/3/2024", true},
                                           BackupCase{"NotADate", "last tuesday", false},
                                           BackupCase{"NoSuchDay", "31/02/2024", false},
                                           BackupCase{"Never", "", false}),
                         [](const auto &row) { return std::string(row.param.name); });

struct ToDoCase {
  const char *name;
  // 0 is off, 1 opens the list at each start, 2 only when an uncompleted activity is due; 7 stands
  // for a value outside these and acts like off.
  int option;
  const char *activity;  // an activity's date ("" none) and whether it is completed
  bool completed;
  bool opens;
};
void PrintTo(const ToDoCase &c, std::ostream *os) { *os << c.name; }

class ToDoOnStartTest : public MenuTest, public ::testing::WithParamInterface<ToDoCase> {};

TEST_P(ToDoOnStartTest, OpensTheToDoListAsTheOptionSays) {
  const ToDoCase &c = GetParam();
  kivoIni().writeInteger(QStringLiteral("Options"), QStringLiteral("ToDoOnStart"), c.option);
  // An empty date means no activity row at all.
  if (*c.activity)
    addRow(QStringLiteral("ACTIVITY"), {{"Code", 1},
                                        {"Date_", QDate::fromString(QString::fromLatin1(c.activity), Qt::ISODate)},
                                        {"Completed", c.completed ? "Y" : "N"}});
  TMMenu &m = makeMenu();
  // Connected before the show, because the request is made during it.
  QSignalSpy requests(&m, &TMMenu::ToDoListRequested);
  ModalWatch modals;
  m.show();
  EXPECT_EQ(requests.size(), c.opens ? 1 : 0);
  EXPECT_TRUE(modals.seen.isEmpty());
}

// Against the fixed 15 March, an activity of that day is due and one of the 16th is not. Option 1
// asks for the list even with no activity, and a completed one does not count however old it is.
INSTANTIATE_TEST_SUITE_P(Options, ToDoOnStartTest,
                         ::testing::Values(ToDoCase{"Off", 0, "2024-03-01", false, false},
                                           ToDoCase{"Always", 1, "", false, true},
                                           ToDoCase{"WhenDueWithoutUncompletedActivity", 2, "", false, false},
                                           ToDoCase{"WhenDueWithOnlyCompletedActivity", 2, "2024-03-01", true, false},
                                           ToDoCase{"WhenDueWithOverdueActivity", 2, "2024-03-01", false, true},
                                           ToDoCase{"WhenDueWithActivityDueToday", 2, "2024-03-15", false, true},
                                           ToDoCase{"WhenDueWithFutureActivity", 2, "2024-03-16", false, false},
                                           ToDoCase{"UnknownValue", 7, "2024-03-01", false, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// "When an activity is due" reads the activities at start; a read that fails is said once and
// the menu still opens, without the list.
TEST_F(MenuTest, ToDoOnStartSaysWhenTheActivitiesCannotBeRead) {
  kivoIni().writeInteger(QStringLiteral("Options"), QStringLiteral("ToDoOnStart"), 2);
  TMMenu &m = makeMenu();
  QSignalSpy requests(&m, &TMMenu::ToDoListRequested);
  // Dropped between create and show, so it is the read at the first show that fails.
  db::ExecQuery(QStringLiteral("DROP TABLE activity"), QStringLiteral("KIVO"));
  ScriptedDialogs dialogs;
  dialogs.expect("message", "There was a non fatal error in the ToDoOnStart Option in the ini file");
  m.show();
  dialogs.verify();
  EXPECT_EQ(requests.size(), 0);
}

// The function is static and needs only the database, so no menu is made.
TEST_F(MenuTest, OldestUncompletedActivityDate) {
  // With no activity there is no date, which is told by an invalid QDate.
  EXPECT_FALSE(TMMenu::OldestUncompletedActivityDate().isValid());
  // The oldest row is completed and must be passed over. Of the two others, 9 February comes
  // before 1 March.
  addRow(QStringLiteral("ACTIVITY"), {{"Code", 1}, {"Date_", QDate(2024, 1, 5)}, {"Completed", "Y"}});
  addRow(QStringLiteral("ACTIVITY"), {{"Code", 2}, {"Date_", QDate(2024, 2, 9)}, {"Completed", "N"}});
  addRow(QStringLiteral("ACTIVITY"), {{"Code", 3}, {"Date_", QDate(2024, 3, 1)}, {"Completed", "N"}});
  EXPECT_EQ(TMMenu::OldestUncompletedActivityDate(), QDate(2024, 2, 9));
  // A blank flag is not completed either.
  addRow(QStringLiteral("ACTIVITY"), {{"Code", 4}, {"Date_", QDate(2024, 1, 20)}, {"Completed", ""}});
  // 20 January with a blank flag now beats 9 February.
  EXPECT_EQ(TMMenu::OldestUncompletedActivityDate(), QDate(2024, 1, 20));
}

struct ButtonCase {
  const char *name;
  const char *franchise;
  // Any host brings the synchronise button; empty hides it.
  const char *syncHost;
  // The two buttons are decided apart from each other: kpx by the franchise, sync by the host.
  bool kpx, sync;
};
void PrintTo(const ButtonCase &c, std::ostream *os) { *os << c.name; }

class FirstShowButtonsTest : public MenuTest, public ::testing::WithParamInterface<ButtonCase> {};

// Both settings are in place before the menu is created, and the buttons are judged after the
// first show.
TEST_P(FirstShowButtonsTest, FranchiseAndServerButtonsShowWhenTheyApply) {
  setSystemField(QStringLiteral("Franchise"), QString::fromLatin1(GetParam().franchise));
  kivoIni().writeString(QStringLiteral("SyncroServer"), QStringLiteral("Host"),
                        QString::fromLatin1(GetParam().syncHost));
  TMMenu &m = makeMenu();
  m.show();
  EXPECT_EQ(!child<QAbstractButton>("bbGetDataFromKPX")->isHidden(), GetParam().kpx);
  EXPECT_EQ(!child<QAbstractButton>("bbSynchroServer")->isHidden(), GetParam().sync);
}

// The franchise is compared without regard to case, but a trailing blank makes it another name.
INSTANTIATE_TEST_SUITE_P(Settings, FirstShowButtonsTest,
                         ::testing::Values(ButtonCase{"Thornell", "Thornell", "", true, false},
                                           ButtonCase{"LowerCase", "thornell", "", true, false},
                                           ButtonCase{"TrailingBlank", "Thornell ", "", false, false},
                                           ButtonCase{"OtherFranchise", "Harcourt", "sync.example", false, true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(MenuTest, WebsiteLabelOpensTheAddressOfTheSettings) {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("MainMenuURL"), QStringLiteral("www.example.co.nz"));
  TMMenu &m = makeMenu();
  QList<QUrl> opened;
  // Stands in for the desktop's browser: notes the address and reports success. It holds a
  // reference to a local list, while the menu lives on until TearDown.
  m.SetUrlOpener([&opened](const QUrl &url) {
    opened << url;
    return true;
  });
  m.show();
  EXPECT_TRUE(child<QLabel>("lOurWebsite")->text().contains(QLatin1String("http://www.example.co.nz")));
  // Emitted by hand in place of a click on the link.
  Q_EMIT child<QLabel>("lOurWebsite")->linkActivated(QStringLiteral("http://www.example.co.nz"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), QUrl(QStringLiteral("http://www.example.co.nz")));
}

// Beside the office's website, the product's blog: its address is the label's caption, opened
// over "http://".
TEST_F(MenuTest, BlogLabelOpensTheProductsBlog) {
  TMMenu &m = makeMenu();
  QList<QUrl> opened;
  m.SetUrlOpener([&opened](const QUrl &url) {
    opened << url;
    return true;
  });
  m.show();
  auto *blog = child<QLabel>("lOurBlog");
  // child only records a missing control and goes on, so the pointer is checked before it is used.
  ASSERT_NE(blog, nullptr);
  EXPECT_TRUE(blog->isVisible());
  // The angle brackets tie the match to the link's caption, which shows the address without a
  // scheme.
  EXPECT_TRUE(blog->text().contains(QLatin1String(">www.vendara.co.nz/blog/<"))) << blog->text().toStdString();
  // The link passes on the bare caption, and the handler adds the scheme before opening it.
  Q_EMIT blog->linkActivated(QStringLiteral("www.vendara.co.nz/blog/"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), QUrl(QStringLiteral("http://www.vendara.co.nz/blog/")));
}

TEST_F(MenuTest, CategoryQuestionAskedAtFirstShowWhileUnanswered) {
  // A null value is what counts as unanswered.
  setSystemField(QStringLiteral("Residential"), QVariant());
  TMMenu &m = makeMenu();
  // Must be alive before the show, which would otherwise wait in the modal question.
  ModalWatch modals;  // answers Cancel
  m.show();
  EXPECT_EQ(modals.seen, QStringList({"kivo::TfSelectVendaraCategory"}));
  // Cancel stores nothing, so the category still counts as unanswered.
  EXPECT_TRUE(systemValue(QStringLiteral("Residential")).isNull());
}

// ---- A refused login

TEST_F(MenuTest, RefusedLoginEndsTheRunAndSetsNothingUp) {
  // This and the next settings each arrange something the first show would otherwise do: the
  // category question, the backup reminder, the To Do list and the franchise button. Their absence
  // below then proves that the set-up was skipped.
  setSystemField(QStringLiteral("Residential"), QVariant());  // the category question would come
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QStringLiteral("01/01/2020"));
  kivoIni().writeInteger(QStringLiteral("Options"), QStringLiteral("ToDoOnStart"), 1);
  setSystemField(QStringLiteral("Franchise"), QStringLiteral("Thornell"));
  // The login is refused although it names the office, so the code must be ignored together with
  // it.
  TMMenu &m = makeMenu({false, QStringLiteral("O")});
  QSignalSpy requests(&m, &TMMenu::ToDoListRequested);
  ScriptedDialogs dialogs;  // any prompt but this one fails the test
  dialogs.expect("message", "Password incorrect");
  // The password message is answered by the script, so what this would note is a real modal window
  // such as the category question.
  ModalWatch modals;
  m.show();
  dialogs.verify();

  EXPECT_TRUE(m.LoginFailed());
  EXPECT_EQ(quitRequests, 1);
  EXPECT_TRUE(modals.seen.isEmpty());
  EXPECT_EQ(requests.size(), 0);
  // The permission object exists but stays blank: no code and no office flag.
  EXPECT_TRUE(UserPermission()->SperCode.isEmpty());
  EXPECT_FALSE(UserPermission()->ActingAsOffice);
  EXPECT_TRUE(child<QComboBox>("Spers")->isHidden());
  EXPECT_TRUE(child<QAbstractButton>("bbGetDataFromKPX")->isHidden());
  EXPECT_TRUE(child<QLabel>("lOurWebsite")->text().isEmpty());
  EXPECT_TRUE(systemValue(QStringLiteral("Residential")).isNull());

  // Showing the window again repeats nothing.
  m.hide();
  m.show();
  // Still the one message from the first show, so neither the login nor its refusal ran again.
  EXPECT_EQ(dialogs.seen().size(), 1);
}

// ---- Closing the menu ends the program

// A window of the program holding an edit: its close asks to save it, and Cancel keeps it open,
// as the screens' own closes do.
class EditingWindow : public QDialog {
public:
  EditingWindow() { setWindowTitle(QStringLiteral("Contact Entry")); }
  // Counts every attempt to close, whichever answer was given.
  int asked = 0;

protected:
  // Only Cancel keeps the window open; Yes and No both let it close, and nothing is saved here.
  void closeEvent(QCloseEvent *event) override {
    ++asked;
    if (messageDlg(QStringLiteral("Save the changes?"), MsgType::Confirmation, YesNoCancel) == Cancel)
      event->ignore();
    else
      QDialog::closeEvent(event);
  }
};

// The other windows are closed before the menu, and one refusal stops the whole round. Only a
// completed round asks the program to end.
TEST_F(MenuTest, ClosingTheMenuClosesTheOtherWindowsFirstAndEndsTheProgram) {
  TMMenu &m = makeMenu();
  m.show();
  // Neither has a parent, so both are top-level windows that the menu must find for itself.
  EditingWindow entry, listing;
  entry.show();
  listing.show();

  // Cancel on the first window's question: that window, the menu and the program stay.
  {
    ScriptedDialogs dialogs;
    dialogs.expect("message", "Save the changes?").answer(Cancel);
    // close returns false when the close event was ignored.
    EXPECT_FALSE(m.close());
    dialogs.verify();
  }
  EXPECT_TRUE(m.isVisible());
  EXPECT_EQ(quitRequests, 0);
  // The first refusal ends the round before the second window is asked. The sum is checked because
  // it does not matter which of the two came first.
  EXPECT_EQ(entry.asked + listing.asked, 1);
  EXPECT_TRUE(entry.isVisible() && listing.isVisible());

  // Answered: each window asks once and closes before the menu, and the program ends.
  {
    ScriptedDialogs dialogs;
    // Both windows are asked this time, including the one that refused before.
    dialogs.expect("message", "Save the changes?").answer(Yes).times(2);
    EXPECT_TRUE(m.close());
    dialogs.verify();
  }
  EXPECT_FALSE(entry.isVisible());
  EXPECT_FALSE(listing.isVisible());
  EXPECT_FALSE(m.isVisible());
  // One question from the refused round and two from this one.
  EXPECT_EQ(entry.asked + listing.asked, 3);
  EXPECT_EQ(quitRequests, 1);
}

// ---- Create and destroy

TEST_F(MenuTest, CreateSetsInvoicingFormatsAndAliasFolders) {
  // Written before the menu is created, since the invoicing flag is derived from this name during
  // create.
  setSystemField(QStringLiteral("CompanyName"), QStringLiteral("Corvel Systems"));
  // Puts the shared format settings back to their defaults, so the values checked below must have
  // been set by create.
  SetFormatSettings(TFormatSettings{});
  Create_ReportDS();  // as at start-up, before the flag is known
  // Establishes the starting point: without the flag the invoice query is closed, and creating the
  // menu has to open it.
  ASSERT_FALSE(ReportDS()->qContactInvoice.isActive());
  TMMenu &m = makeMenu();
  EXPECT_TRUE(UserPermission()->Invoicing);
  EXPECT_TRUE(ReportDS()->qContactInvoice.isActive());
  EXPECT_FALSE(child<QAbstractButton>("bbInvoices")->isHidden());
  EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd/MM/yyyy"));
  EXPECT_EQ(FormatSettings().TwoDigitYearCenturyWindow, 30);
  EXPECT_EQ(kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("TmpDir")), db::GetBDEAliasPath("TMP"));
  const QString data = db::GetBDEAliasPath("KIVO");
  // The data folder is compared only when the KIVO alias has a path.
  if (!data.isEmpty()) {
    EXPECT_EQ(kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("DataDir")), data);
  }
  EXPECT_EQ(m.windowTitle(), QStringLiteral("Kivora Vendara"));
}

// The company name is compared with regard to case, unlike the franchise; "corvel systems" leaves
// the flag off and the button hidden.
TEST_F(MenuTest, InvoicingOnlyForTheExactCompanyName) {
  setSystemField(QStringLiteral("CompanyName"), QStringLiteral("corvel systems"));
  makeMenu();
  EXPECT_FALSE(UserPermission()->Invoicing);
  EXPECT_TRUE(child<QAbstractButton>("bbInvoices")->isHidden());
}

TEST_F(MenuTest, CreateRefreshesTheSelectionFromItsTemplate) {
  // tmp holds two old rows and its template tmp1 a single different one, so replacing, adding to
  // and ignoring the old selection give different counts.
  addRow(QStringLiteral("tmp"), {{"GroupId", 9}, {"TypeID", "S"}});
  addRow(QStringLiteral("tmp"), {{"GroupId", 8}, {"TypeID", "S"}});
  addRow(QStringLiteral("tmp1"), {{"GroupId", 1}, {"TypeID", "L"}, {"Listing", 12}});
  // The refresh belongs to create; the window is not shown.
  makeMenu();
  db::Table tmp(QStringLiteral("tmp"));
  tmp.open();
  // One row means the old two were removed and not added to.
  ASSERT_EQ(tmp.recordCount(), 1);
  EXPECT_EQ(tmp.field("TypeID").asString(), QStringLiteral("L"));
  EXPECT_EQ(tmp.field("Listing").asInteger(), 12);
}

// The selection is refreshed at every start; one already as its template left it (both empty, as
// a workstation's are after an ordinary run) is not written again.
TEST_F(MenuTest, CreateWritesNothingWhenTheSelectionIsAlreadyAsItsTemplate) {
  const QString file = db::connection(QStringLiteral("TMP")).databaseName();
  // The selection must lie in a real file, since a second connection could not see a database held
  // in memory.
  ASSERT_TRUE(QFileInfo::exists(file));
  // Another connection to the workstation's file: its data version moves with every change
  // committed through the program's own.
  const QString watchName = QStringLiteral("selectionwatch");
  // Declared outside the block below, so the connection is removed only after the QSqlDatabase and
  // its queries are gone, as Qt requires.
  const auto forget = qScopeGuard([&] { QSqlDatabase::removeDatabase(watchName); });
  {
    QSqlDatabase watch = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), watchName);
    watch.setDatabaseName(file);
    ASSERT_TRUE(watch.open());
    // SQLite changes this number for a connection when another one commits, so two readings must
    // come from this same connection to be comparable.
    const auto dataVersion = [&watch] {
      QSqlQuery q(watch);
      EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA data_version")) && q.next());
      return q.value(0).toLongLong();
    };
    // Read just before the menu is created; an equal number afterwards means that nothing was
    // committed in between.
    const qint64 before = dataVersion();
    makeMenu();
    EXPECT_EQ(dataVersion(), before);
    // A selection left by the last run is still cleared.
    addRow(QStringLiteral("tmp"), {{"GroupId", 9}, {"TypeID", "S"}});
    // The old menu must be gone first. Assigning over it would build the new menu and only then
    // destroy the old one, whose clean-up frees the shared permission.
    menu.reset();
    makeMenu();
    // The template is empty, so the refreshed selection is too. This shows that skipping the write
    // depends on the content.
    EXPECT_EQ(db::CountRows(QStringLiteral("SELECT * FROM tmp"), QStringLiteral("TMP")), 0);
    watch.close();
  }
}

// Gives the program a temporary folder of its own and checks what the menu's destructor leaves in
// it.
TEST_F(MenuTest, DestroyFreesThePermissionAndThePreviewLeftovers) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  // A variable that is not set comes back as a null array, which is kept apart from an empty one
  // so that it can be restored exactly.
  const QByteArray savedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", temp.path().toUtf8());
  // Names match without regard to case, as on the desktop that wrote them.
  for (const char *name : {"qrp1.tmp", "QRPX.tmp", "qrp2.txt", "other.tmp"}) {
    QFile f(temp.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  makeMenu();
  // The clean-up runs here, so TMPDIR must still point to the test's folder and is restored only
  // afterwards.
  menu.reset();
  if (savedTmp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", savedTmp);
  EXPECT_EQ(UserPermission(), nullptr);
  // entryList sorts by name, so the order of the two survivors is fixed.
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList({"other.tmp", "qrp2.txt"}));
}

TEST_F(MenuTest, RaiseRequestRestoresAMinimisedWindow) {
  TMMenu &m = makeMenu();
  m.show();
  // Minimised by code after a normal show, the state RaiseRequest has to undo.
  m.setWindowState(Qt::WindowMinimized);
  m.RaiseRequest();
  // Only the minimised flag is tested, so other window states do not matter.
  EXPECT_FALSE(m.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(m.isVisible());
}

// These launchers stay enabled and answer with a message when clicked, rather than being greyed
// out.
TEST_F(MenuTest, LaunchersOfLaterScreensSayTheyAreNotAvailableWhenUsed) {
  TMMenu &m = makeMenu();
  m.show();
  for (const char *name : {"bbGallery", "SysMaint", "bbTLC", "sbGraphs", "tbRollingPictures"})
    EXPECT_TRUE(child(name)->isEnabled()) << name;
  // The hint holds a short title and a longer text with "|" between them.
  EXPECT_TRUE(child<QAbstractButton>("bbGallery")->toolTip().startsWith(QLatin1String("Gallery|Here is where")));
  EXPECT_TRUE(child<QAbstractButton>("bbClose")->isEnabled());
  EXPECT_TRUE(child<QToolButton>("ChgSper")->isEnabled());
  // With no subsystem installed, its table says so.
  ScriptedDialogs dialogs;
  // The message names the table's method and not the button, so renaming the method changes the
  // expected text.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ShowGallery is not available in this version yet."));
  dialogs.expect(QStringLiteral("message"),
                 QStringLiteral("ShowSystemMaintenance is not available in this version yet."));
  child<QAbstractButton>("bbGallery")->click();
  child<QAbstractButton>("SysMaint")->click();
  dialogs.verify();
}

// The Listings launcher asks the listing subsystem's table for Listing Enquiry, reset, with the
// vendor tabs and no listing; without the subsystem the table says so.
class RecordingListingScreens final : public ListingScreens {
public:
  // Written as numbers: true, true and 0 become "1 1 0".
  bool ShowListingEnquiry(bool reset, bool showVendorTabs, int listingCode) override {
    calls << QStringLiteral("%1 %2 %3").arg(reset).arg(showVendorTabs).arg(listingCode);
    return true;
  }
  // The interface has to be implemented in full; apart from the two methods that record, these do
  // nothing or give a fixed answer, and none is expected to be called.
  void ShowListingByRef(const QString &) override {}
  void ShowGallery(int) override {}
  void ShowAlterations(const QString &) override {}
  void ShowILSEntry(const QString &) override {}
  QString ShowAdTemplateClassSelector() override { return QString(); }
  int ShowAdvertWhere() override { return 3; }
  void ShowAdditionalAdvertising(int) override {}
  void ReadAloud(const QString &) override {}
  void ShowCreateEmailImage() override {}
  int SelectTradeMeSuburb() override { return 0; }
  bool SelectAllvaneSuburb(QString &, QString &) override { return false; }
  void PictureShowFromDirectory(const QString &, const QString &) override {}
  void AddEnquiryListingToReport(TReportRows &) override {}
  int ShowExportDataSets(const QStringList &, QStringList &, bool &, bool &, bool &) override { return -2; }
  void ExportToPilotDB(const QString &, const QString &, const QStringList &, const QString &) override {}
  bool ShowImageManager(const QString &, QString &, const QString &) override { return false; }
  // Noted as well, so that an extra call from a launcher would make the recorded list differ.
  void CreateListingEnquiry() override { calls << QStringLiteral("CreateListingEnquiry"); }
  void ShowListingCategoryEditor() override {}
  bool ShowJPEGOptions() override { return false; }
  void ShowNewSale() override {}
  void ShowSuburbTranslation() override {}
  void ShowInternetPublishingOptions() override {}
  QStringList calls;
};

TEST_F(MenuTest, ListingsLauncherOpensListingEnquiryThroughTheListingTable) {
  TMMenu &m = makeMenu();
  m.show();
  RecordingListingScreens screens;
  // The table keeps a pointer to this local object, so the former entry must be put back before
  // the test ends.
  ListingScreens *previous = setListingScreens(&screens);
  auto *button = child<QAbstractButton>("bbListings");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(button->toolTip().startsWith(QLatin1String("Listing Enquiry|Allows you")));
  button->click();
  // The button and the action must lead to the same call, which is why two equal entries are
  // expected.
  child<QAction>("aListings")->trigger();
  setListingScreens(previous);
  EXPECT_EQ(screens.calls, QStringList({QStringLiteral("1 1 0"), QStringLiteral("1 1 0")}));

  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ShowListingEnquiry is not available in this version yet."));
  // With the recorder taken out again, the same button now ends in the table's message.
  button->click();
  dialogs.verify();
}

TEST_F(MenuTest, ContactDatabaseLauncherOpensItThroughTheContactTable) {
  TMMenu &m = makeMenu();
  m.show();
  // Strict, so any call other than the expected one fails the test.
  testing::StrictMock<test::ContactScreensStandIn> screens;
  // One call from the button and one from the action; the count is verified when the mock is
  // destroyed.
  EXPECT_CALL(screens, ShowContactDatabase()).Times(2);
  ContactScreens *previous = setContactScreens(&screens);
  auto *button = child<QAbstractButton>("bbUpdateContacts");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(button->toolTip().startsWith(QLatin1String("Update Contacts|Here you deal")));
  button->click();
  child<QAction>("aUpdateContacts")->trigger();
  setContactScreens(previous);

  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"),
                 QStringLiteral("ShowContactDatabase is not available in this version yet."));
  button->click();
  dialogs.verify();
}

}  // namespace
