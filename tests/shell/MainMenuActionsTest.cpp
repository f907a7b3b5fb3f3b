// The main menu's actions offscreen, by the controls' names: each launcher's call into its
// subsystem's table, the Read in Data dispatcher, the rolling-picture menu, the presentations
// launcher, the reports button, the Learning Centre button and the settings editor.
#include "MainMenuFixture.h"

#include "ModalDriver.h"
#include "TempSettings.h"
#include "common/Permissions.h"
#include "data/documents/RptDS.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "services/ServiceStandIns.h"
#include "shell/TrainingEditor.h"
#include "ui/MagicHintForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QToolTip>

#include <functional>

using namespace kivo;
using kivo::test::MenuTest;
using kivo::test::ModalWatch;
using kivo::test::ScriptedDialogs;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrictMock;

namespace {

// Every table replaced by a strict stand-in for one test: a call nobody expected fails it.
class ActionsTest : public MenuTest {
protected:
  void SetUp() override {
    MenuTest::SetUp();
    previousContacts = setContactScreens(&contacts);
    previousListings = setListingScreens(&listings);
    previousDocuments = setDocumentServices(&documents);
    previousExchange = setExchangeServices(&exchange);
    kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("MediaDir"), media.path() + '/');
    // A fatal failure here leaves SetUp at once and the test body is skipped, but TearDown still
    // runs. The tables were swapped further up, so the previous pointers it restores are already
    // filled in.
    ASSERT_TRUE(source.isValid());
    kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("ReadInDataSource"), source.path() + '/');
    // The transfer folder is made once per run: each test starts without it.
    if (db::aliasExists(QStringLiteral("KivoTransfer")))
      db::removeAlias(QStringLiteral("KivoTransfer"));
  }
  void TearDown() override {
    MenuTest::TearDown();
    setContactScreens(previousContacts);
    setListingScreens(previousListings);
    setDocumentServices(previousDocuments);
    setExchangeServices(previousExchange);
  }
  // The default login is the office one, "O"; tests about salespeople pass a code that they have
  // first added to SPERS. A test that needs other settings at start-up has to write them before
  // this call.
  TMMenu &shownMenu(StartupLoginResult login = {true, QStringLiteral("O")}) {
    TMMenu &m = makeMenu(login);
    m.show();
    return m;
  }
  // The ASSERT returns only from this helper, so a test goes on after a failed touch, although it
  // is marked as failed. Whatever the extension, the content is the word "data", so a .zip or .bmp
  // made here is one by name only.
  void touch(const QString &path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("data");
  }
  // Only the path is built here, the folder is not made. Each test gets a fresh media folder, so
  // the rolling-picture folder is missing until the test calls mkpath itself.
  QString rolling() const { return media.path() + QStringLiteral("/RollingPicture"); }
  // The entry is looked up inside the button's own menu rather than in the whole window, so
  // finding it also shows that it hangs under tbRollingPictures. A name that is not there gives
  // null.
  QAction *rollingEntry(const char *name) {
    auto *menuOfButton = child<QToolButton>("tbRollingPictures")->menu();
    EXPECT_NE(menuOfButton, nullptr);
    EXPECT_EQ(menuOfButton->objectName(), QStringLiteral("pmRollingPictures"));
    return menuOfButton->findChild<QAction *>(QString::fromLatin1(name));
  }

public:
  test::TempSettings settings;
  QTemporaryDir media, source;
  StrictMock<test::ContactScreensStandIn> contacts;
  StrictMock<test::ListingScreensStandIn> listings;
  StrictMock<test::DocumentServicesStandIn> documents;
  StrictMock<test::ExchangeServicesStandIn> exchange;
  ContactScreens *previousContacts = nullptr;
  ListingScreens *previousListings = nullptr;
  DocumentServices *previousDocuments = nullptr;
  ExchangeServices *previousExchange = nullptr;
};

// ---- Launchers

struct LauncherCase {
  const char *name;
  const char *control;  // clicked
  // Runs after the menu is shown and before the click, and sets the calls that this one click must
  // cause.
  std::function<void(ActionsTest &)> expect;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes. The other case structs have one
// for the same reason.
void PrintTo(const LauncherCase &c, std::ostream *os) { *os << c.name; }

class LauncherTest : public ActionsTest, public ::testing::WithParamInterface<LauncherCase> {};

TEST_P(LauncherTest, EachLauncherCallsItsSubsystemsTable) {
  shownMenu();
  GetParam().expect(*this);
  auto *button = child<QAbstractButton>(GetParam().control);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  button->click();
}

// The last argument turns each row into a test name, so names must be unique and hold only
// letters, digits and underscores. An EXPECT_CALL without a count means exactly one call.
INSTANTIATE_TEST_SUITE_P(
    Controls, LauncherTest,
    ::testing::Values(LauncherCase{"ToDo", "bbToDo", [](ActionsTest &fx) { EXPECT_CALL(fx.contacts, ShowToDoList()); }},
                      LauncherCase{"Gallery", "bbGallery",
                                   [](ActionsTest &fx) {
                                     // The guard dies when the lambda returns, well before the
                                     // click. The order still holds, since it is attached to the
                                     // expectations when they are made.
                                     InSequence order;  // the Gallery opens listings through Listing Enquiry's module
                                     EXPECT_CALL(fx.listings, CreateListingEnquiry());
                                     EXPECT_CALL(fx.listings, ShowGallery(0));
                                   }},
                      LauncherCase{"ContactEntry", "bbContacts",
                                   [](ActionsTest &fx) { EXPECT_CALL(fx.contacts, ShowContactEntry(0)); }},
                      LauncherCase{"SystemMaintenance", "SysMaint",
                                   [](ActionsTest &fx) { EXPECT_CALL(fx.exchange, ShowSystemMaintenance()); }},
                      LauncherCase{"SynchroServer", "bbSynchroServer",
                                   [](ActionsTest &fx) {
                                     EXPECT_CALL(fx.exchange, ShowSyncroServerReadIn()).WillOnce(Return(false));
                                   }},
                      LauncherCase{"KPX", "bbGetDataFromKPX",
                                   [](ActionsTest &fx) { EXPECT_CALL(fx.exchange, ShowKPXHelper()); }},
                      LauncherCase{"Invoices", "bbInvoices",
                                   [](ActionsTest &fx) { EXPECT_CALL(fx.contacts, ShowInvoicesCheckOff()); }}),
    [](const auto &row) { return std::string(row.param.name); });

// Goes through the action instead of the button. One trigger has to do both things, the call into
// the contacts table and the signal, and the counter shows that the signal is sent once and not
// twice.
TEST_F(ActionsTest, ToDoListAlsoTellsWhoeverListens) {
  TMMenu &m = shownMenu();
  int requests = 0;
  QObject::connect(&m, &TMMenu::ToDoListRequested, [&requests] { ++requests; });
  EXPECT_CALL(contacts, ShowToDoList());
  child<QAction>("aToDoList")->trigger();
  EXPECT_EQ(requests, 1);
}

// The SPERS row and the login share the code "C", which makes this a salesperson's session, and
// both are in place before the menu is built. The action and the buttons are checked separately
// because a button could stay enabled while its action is not.
TEST_F(ActionsTest, ASalespersonsLoginWithdrawsMaintenanceFromItsButtonsToo) {
  addRow(QStringLiteral("SPERS"), {{"LinkCode", "C"}});
  setSystemField(QStringLiteral("Sper"), QStringLiteral("*"));
  shownMenu({true, QStringLiteral("C")});
  EXPECT_FALSE(child<QAction>("aSysMaint")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("SysMaint")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("ReadInData")->isEnabled());
  child<QPushButton>("SysMaint")->click();  // a disabled button calls nothing (strict stand-ins)
}

TEST_F(ActionsTest, SettingsEditorOpensModallyFromTheMainMenu) {
  shownMenu();
  // Has to exist before the click, because a modal window keeps click() from returning until it is
  // closed. Comparing the whole list means that exactly one window, of this class, was seen.
  ModalWatch watch;
  child<QToolButton>("sbINISettings")->click();
  EXPECT_EQ(watch.seen, QStringList{"kivo::TfINISettings"});
}

// The balloons follow the setting at once: from the menu's check box, and when the setting was
// changed elsewhere (the settings editor) by the time the menu is active again.
TEST_F(ActionsTest, BalloonHintsCheckBoxSwitchesTheBalloonsAtOnce) {
  // The hint form is made after this, and the ASSERT below confirms that it starts with balloons
  // on. Otherwise the first click would prove nothing.
  kivoIni().SetShowHelpBalloons(true);
  TfMagicHintForm *hints = CreateMagicHintForm();
  // The hint form is reached through a global pointer and outlives a test that does not delete it.
  // The guard also runs when an ASSERT returns early, and deleting a null pointer does nothing if
  // the form has already gone.
  const auto dropHints = qScopeGuard([] { delete fMagicHintForm.data(); });
  ASSERT_TRUE(hints->BalloonsOn());
  shownMenu();
  auto *box = child<QCheckBox>("cbHints");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isChecked());

  // One click must move three things together: the stored setting, the box and the live hint form.
  // The second click takes all three back.
  box->click();
  EXPECT_FALSE(kivoIni().GetShowHelpBalloons());
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(hints->BalloonsOn());

  box->click();
  EXPECT_TRUE(kivoIni().GetShowHelpBalloons());
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(hints->BalloonsOn());

  // The setting changes here without the menu being told, so the box is out of date until the next
  // activation.
  kivoIni().SetShowHelpBalloons(false);
  // Qt ignores a request to activate the window that is already active. Dropping the active window
  // first makes the next line a real change that the menu is notified of.
  QApplication::setActiveWindow(nullptr);
  QApplication::setActiveWindow(menu.get());
  ASSERT_TRUE(menu->isActiveWindow());
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(hints->BalloonsOn());
}

// The launchers' hints are two-part hints like every other control's: the balloon shows the
// short part as its title over the explanation, and the plain hint the short part alone.
struct LauncherHintCase {
  const char *control;
  const char *title;
  const char *explanation;  // its start
};
void PrintTo(const LauncherHintCase &c, std::ostream *os) { *os << c.control; }

class LauncherHintTest : public ActionsTest, public ::testing::WithParamInterface<LauncherHintCase> {
protected:
  // Sends the tooltip event straight to the widget's centre, for example (50, 20) in a 100 by 40
  // button, with no mouse and no tooltip delay. sendEvent returns only when the event has been
  // handled, so the balloon can be checked on the next line.
  static void hover(QWidget *w) {
    const QPoint local(w->width() / 2, w->height() / 2);
    QHelpEvent e(QEvent::ToolTip, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
  }
};

// The same control is hovered twice, first with balloons on and then with them off. The title must
// match in full both times, while the balloon's text need only begin with the row's explanation.
// For bbListings the plain hint must be just "Listing Enquiry".
TEST_P(LauncherHintTest, BalloonTitleOverTheExplanationAndThePlainHintShort) {
  kivoIni().SetShowHelpBalloons(true);
  TfMagicHintForm *hints = CreateMagicHintForm();
  // The balloon, the tooltip and the hint form are all shared by the whole process. They are
  // cleared even after a failed ASSERT, so that the next row cannot find the balloon of this one.
  const auto dropHints = qScopeGuard([] {
    if (TBalloon *b = ShowingBalloon())
      b->Close();
    QToolTip::hideText();
    delete fMagicHintForm.data();
  });
  shownMenu();
  auto *control = child(GetParam().control);
  ASSERT_NE(control, nullptr);
  hover(control);
  TBalloon *balloon = ShowingBalloon();
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->findChild<QLabel *>(QStringLiteral("lTitle"))->text().toStdString(), GetParam().title);
  EXPECT_TRUE(balloon->findChild<QLabel *>(QStringLiteral("lText"))
                  ->text()
                  .startsWith(QString::fromLatin1(GetParam().explanation)))
      << balloon->findChild<QLabel *>(QStringLiteral("lText"))->text().toStdString();
  EXPECT_TRUE(balloon->Layout().textWrapped) << "an explanation wider than 200 pixels wraps";

  // Switched off on the form itself, not through the setting, so the menu and its box play no part
  // in the second hover.
  hints->SetBalloonsOn(false);
  hover(control);
  EXPECT_EQ(QToolTip::text().toStdString(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Launchers, LauncherHintTest,
    ::testing::Values(LauncherHintCase{"bbGallery", "Gallery", "Here is where you do stuff for more than one listing"},
                      LauncherHintCase{"bbListings", "Listing Enquiry", "Allows you to edit listings"},
                      LauncherHintCase{"bbUpdateContacts", "Update Contacts", "Here you deal with multiple contacts"},
                      LauncherHintCase{"cbHints", "Turn Balloon Hints on or off", "Use this to turn on and off"}),
    [](const auto &row) { return std::string(row.param.control); });

// ---- Read in Data

TEST_F(ActionsTest, ProductTransferThenAuditAndNoHub) {
  touch(source.filePath("restatch.txt"));
  touch(source.filePath("transferdata.zip"));
  shownMenu();
  {
    InSequence order;
    EXPECT_CALL(exchange, ShowVDReadIn()).WillOnce(Return(true));
    EXPECT_CALL(exchange, ShowAuditTransfer(source.filePath("restatch.txt"))).WillOnce(Return(true));
  }
  // The current directory belongs to the whole process. A read-in that left it changed would alter
  // what relative paths mean for everything that runs later.
  const QString before = QDir::currentPath();
  child<QPushButton>("ReadInData")->click();
  EXPECT_EQ(QDir::currentPath(), before);
  EXPECT_TRUE(QFileInfo(settings.root() + "TransferData").isDir());
}

// The source folder is not empty, but a file of no known name counts as nothing to read, so the
// hub opens instead.
TEST_F(ActionsTest, NothingToReadOpensTheHub) {
  touch(source.filePath("notes.txt"));
  shownMenu();
  EXPECT_CALL(exchange, AutoReadIn()).WillOnce(Return(false));
  child<QAction>("aReadInData")->trigger();
}

TEST_F(ActionsTest, MissingSourceFolderOpensTheHub) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("ReadInDataSource"), source.filePath("gone"));
  shownMenu();
  EXPECT_CALL(exchange, AutoReadIn()).WillOnce(Return(false));
  child<QAction>("aReadInData")->trigger();
}

TEST_F(ActionsTest, FloppySourceWithoutAMediumOpensTheHub) {
  // Replaces the source that SetUp wrote, and must come before the menu is shown. The environment
  // variable then names a folder that was never made, which stands for an empty drive.
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("ReadInDataSource"), QStringLiteral("A:\\"));
  qputenv("KIVO_REMOVABLE_DIR", source.filePath("nothing-mounted").toUtf8());
  touch(source.filePath("restatch.txt"));
  shownMenu();
  EXPECT_CALL(exchange, AutoReadIn()).WillOnce(Return(false));
  child<QAction>("aReadInData")->trigger();
  // The environment outlives the test, so the variable is removed for the tests that follow.
  qunsetenv("KIVO_REMOVABLE_DIR");
}

// There is something to read, so only the failed folder stops the work. The message must be the
// single outcome, with neither a read-in nor the hub after it.
TEST_F(ActionsTest, TransferFolderThatCannotBeMadeSkipsTheReadInAndTheHub) {
  touch(source.filePath("brackleytransfer.zip"));
  ASSERT_TRUE(QDir().mkpath(settings.root()));
  touch(settings.root() + "TransferData");  // a file where the folder should go
  shownMenu();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("An error occured when creating the BDE alias"));
  child<QAction>("aReadInData")->trigger();  // strict stand-ins: no read-in, no hub
  dialogs.verify();
}

// The same two files are offered twice, and nothing may be copied after the No. They are
// recognised by name alone, since neither holds a real picture, and house.JPG shows that capitals
// in the extension count as well.
TEST_F(ActionsTest, PicturesAreCopiedToThePicturesFolderOnlyOnYes) {
  touch(source.filePath("house.JPG"));
  touch(source.filePath("plan.bmp"));
  shownMenu();
  {
    // The inner block ends this script before the second one is made, so an answer meant for one
    // run cannot be used in the other.
    ScriptedDialogs dialogs;
    dialogs
        .expect(QStringLiteral("message"),
                QStringLiteral("The Pictures were found\nhouse.JPG\nplan.bmp\nInstall them to pics1?"))
        .answer(No);
    child<QAction>("aReadInData")->trigger();
    dialogs.verify();
  }
  EXPECT_FALSE(QFile::exists(pictures.filePath("plan.bmp")));
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Install them to pics1?")).answer(Yes);
  dialogs.expect(QStringLiteral("message")).anyNumberOfTimes().answer(Ok);  // the copy's own reports, if any
  child<QAction>("aReadInData")->trigger();
  EXPECT_TRUE(QFile::exists(pictures.filePath("plan.bmp")));
  EXPECT_TRUE(QFile::exists(pictures.filePath("house.JPG")));
}

// ---- Rolling pictures

TEST_F(ActionsTest, RollingPicturesShowTheirFolderWhenItExists) {
  shownMenu();
  {
    // No folder yet: the show does not start, and the user is told why.
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("No RollingPicture directory currently exists"));
    child<QAction>("aRollingPictures")->trigger();
    dialogs.verify();
  }
  ASSERT_TRUE(QDir().mkpath(rolling()));
  // Set only after the run without a folder, so a show started by that first trigger would have
  // failed as unexpected. The path must match exactly, with a single slash although MediaDir
  // itself ends in one.
  EXPECT_CALL(listings, PictureShowFromDirectory(rolling(), QStringLiteral("MainMenu")));
  child<QAction>("aRollingPictures")->trigger();
}

TEST_F(ActionsTest, RenameEntryIsEnabledOnlyWhileTheFolderExists) {
  shownMenu();
  QMenu *popup = child<QToolButton>("tbRollingPictures")->menu();
  ASSERT_NE(popup, nullptr);
  // The signal is sent by hand, so the menu never opens on screen. The entry's state is worked out
  // each time the menu is about to show, which is why the signal must be sent again after the
  // folder is made.
  Q_EMIT popup->aboutToShow();
  EXPECT_FALSE(rollingEntry("miRenameRollingPictureDir")->isEnabled());
  ASSERT_TRUE(QDir().mkpath(rolling()));
  Q_EMIT popup->aboutToShow();
  EXPECT_TRUE(rollingEntry("miRenameRollingPictureDir")->isEnabled());
}

struct RenameRun {
  const char *name;
  // Typed into the input dialog as the new name; the empty string stands for pressing Ok with
  // nothing entered.
  const char *answer;
  const char *message;  // empty: moved without a word
};
void PrintTo(const RenameRun &c, std::ostream *os) { *os << c.name; }

class RenameMenuTest : public ActionsTest, public ::testing::WithParamInterface<RenameRun> {};

// A row with a message expects a refusal and leaves page.bmp where it was; a row without one
// expects the move. For NewName the answer "Autumn" must take page.bmp out of RollingPicture and
// into Autumn beside it. For Parent the answer ".." must bring the message and move nothing.
TEST_P(RenameMenuTest, MovesOnlyToOnePlainNewNameBesideIt) {
  ASSERT_TRUE(QDir().mkpath(rolling()));
  touch(rolling() + "/page.bmp");
  // Made for every row, although only the Existing row types this name; it gives that row a folder
  // to collide with.
  ASSERT_TRUE(QDir().mkpath(media.filePath("Existing")));
  shownMenu();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter your new name"))
      .answer(Ok, QString::fromUtf8(GetParam().answer));
  // Looks at the first character, so an empty string scripts no second dialog.
  if (*GetParam().message)
    dialogs.expect(QStringLiteral("message"), QString::fromUtf8(GetParam().message));
  rollingEntry("miRenameRollingPictureDir")->trigger();
  dialogs.verify();
  const bool moved = !*GetParam().message;
  EXPECT_EQ(QFile::exists(rolling() + "/page.bmp"), !moved);
  if (moved) {
    EXPECT_TRUE(QFile::exists(media.filePath(QString::fromUtf8(GetParam().answer)) + "/page.bmp"));
  }
  // Nothing ever lands outside the media folder.
  EXPECT_FALSE(QFile::exists(QFileInfo(media.path()).absolutePath() + "/x"));
}

INSTANTIATE_TEST_SUITE_P(Answers, RenameMenuTest,
                         ::testing::Values(RenameRun{"Empty", "", "You have not supplied a directory name"},
                                           RenameRun{"SubFolder", "a/b", "Enter one folder name"},
                                           RenameRun{"Parent", "..", "Enter one folder name"},
                                           RenameRun{"Absolute", "/x", "Enter one folder name"},
                                           RenameRun{"Existing", "Existing", "This directory already Exists"},
                                           RenameRun{"NewName", "Autumn", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// The same question is asked twice, and page.bmp must survive the No. After the Yes the file is
// gone but the subfolder stays, so clearing does not remove folders.
TEST_F(ActionsTest, ClearAsksThenDeletesOnlyTheFilesInside) {
  ASSERT_TRUE(QDir().mkpath(rolling() + "/kept"));
  touch(rolling() + "/page.bmp");
  shownMenu();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Clear Rolling Pics")).answer(No);
  rollingEntry("miClearRollingPictures")->trigger();
  EXPECT_TRUE(QFile::exists(rolling() + "/page.bmp"));
  // Added only after the first question has been answered, so the Yes cannot be given to it by
  // mistake.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Clear Rolling Pics")).answer(Yes);
  rollingEntry("miClearRollingPictures")->trigger();
  dialogs.verify();
  EXPECT_FALSE(QFile::exists(rolling() + "/page.bmp"));
  EXPECT_TRUE(QFileInfo(rolling() + "/kept").isDir());
}

TEST_F(ActionsTest, WithoutAMediaFolderNothingIsDeletedOrShown) {
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("MediaDir"), QString());
  shownMenu();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Vendara is very unsure of what directory to delete"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("rolling picture directory is blank"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("rolling picture directory is blank"));
  rollingEntry("miClearRollingPictures")->trigger();
  rollingEntry("miShowRollingPictureDir")->trigger();
  child<QAction>("aRollingPictures")->trigger();
  dialogs.verify();
}

TEST_F(ActionsTest, ShowFolderSaysSoWhenTheDesktopCannotOpenIt) {
  ASSERT_TRUE(QDir().mkpath(rolling()));
  TMMenu &m = shownMenu();
  // Takes the place of the real desktop call, so no file manager opens during the run, and false
  // plays the failure. The folder exists, so the question about creating it does not come first.
  m.SetUrlOpener([](const QUrl &) { return false; });
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not open ") + QDir::toNativeSeparators(rolling()));
  rollingEntry("miShowRollingPictureDir")->trigger();
  dialogs.verify();
}

// The Yes must lead to two results in one trigger: the folder exists, and it is opened once, as a
// local file address. The list is captured by reference and outlives the trigger that fills it.
TEST_F(ActionsTest, ShowFolderOffersToCreateAMissingOneThenOpensIt) {
  TMMenu &m = shownMenu();
  QList<QUrl> opened;
  m.SetUrlOpener([&opened](const QUrl &url) {
    opened << url;
    return true;
  });
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("No RollingPicture directory currently exists, create one?"))
      .answer(Yes);
  rollingEntry("miShowRollingPictureDir")->trigger();
  dialogs.verify();
  EXPECT_TRUE(QFileInfo(rolling()).isDir());
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(rolling())});
}

// The rolling-picture folder is never made here, so this entry works without it. The path picked
// in the folder dialog must be passed on unchanged.
TEST_F(ActionsTest, SelectedFolderGetsTheRollingPictures) {
  shownMenu();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("folder")).answer(Ok, source.path());
  EXPECT_CALL(listings, PictureShowFromDirectory(source.path(), QStringLiteral("MainMenu")));
  rollingEntry("miRollingPicturesOnDirectory")->trigger();
  dialogs.verify();
}

// ---- Presentations

TEST_F(ActionsTest, PresentationsSayWhatIsMissing) {
  const QString folder = media.filePath("Presentations");
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("PresentationDir"), folder + '/');
  shownMenu();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("The Presentation Program has not been installed"));
  child<QAction>("aPowerPointShow")->trigger();
  ASSERT_TRUE(QDir().mkpath(folder));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not find Presentation Program\nPlease Contact"));
  child<QAction>("aPowerPointShow")->trigger();
  dialogs.verify();
  EXPECT_FALSE(QFile::exists(folder + "/menu1.bmp"));
}

TEST_F(ActionsTest, PresentationProgramStartsInItsFolderThenGetsAPictureOfTheMenu) {
  const QString folder = media.filePath("Presentations");
  ASSERT_TRUE(QDir().mkpath(folder));
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("PresentationDir"), folder + '/');
  // A program that notes where it ran; started directly, so no shell reads its name.
  const QString program = folder + "/VendaraPresentations";
  {
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes to a relative name, so the file only appears in the presentation folder if
    // the program was started there. Its content gives the same answer a second time.
    f.write("#!/bin/sh\npwd > started.txt\n");
  }
  // Without the execute right the program could not be started. The block above has closed the
  // file by now, which matters because Linux refuses to run a file that is still open for writing.
  QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TMMenu &m = shownMenu();
  child<QAction>("aPowerPointShow")->trigger();

  QFile started(folder + "/started.txt");
  // The program runs on its own and may finish after the trigger returns, so this waits up to 200
  // times 20 ms, or 4 seconds. A size of 0 covers both a file not yet made and one made but not
  // yet written.
  for (int i = 0; i < 200 && started.size() == 0; ++i)
    QThread::msleep(20);
  ASSERT_TRUE(started.open(QIODevice::ReadOnly));
  // Both sides are resolved first, because a temporary folder may be reached through a symbolic
  // link and pwd may print the other form of its path.
  EXPECT_EQ(QDir(QString::fromUtf8(started.readAll().trimmed())).canonicalPath(), QDir(folder).canonicalPath());
  QImageReader picture(folder + "/menu1.bmp");
  EXPECT_EQ(picture.format(), QByteArray("bmp"));
  EXPECT_EQ(picture.size(), m.grab().size());
}

// The program file is present and executable, so the menu gets as far as starting it, and the
// replaced starter then reports failure without running anything. It must receive the full program
// path and the folder as set, slash included. No picture is written, since that only follows a
// successful start.
TEST_F(ActionsTest, ProgramThatWillNotStartIsReported) {
  const QString folder = media.filePath("Presentations");
  ASSERT_TRUE(QDir().mkpath(folder));
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("PresentationDir"), folder + '/');
  touch(folder + "/VendaraPresentations");
  QFile(folder + "/VendaraPresentations").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TMMenu &m = shownMenu();
  QStringList starts;
  m.SetProgramStarter([&starts](const QString &program, const QString &workIn) {
    starts << program << workIn;
    return false;
  });
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not start"));
  child<QAction>("aPowerPointShow")->trigger();
  dialogs.verify();
  EXPECT_EQ(starts, QStringList({folder + "/VendaraPresentations", folder + '/'}));
  EXPECT_FALSE(QFile::exists(folder + "/menu1.bmp"));
}

// ---- Reports

struct ReportsCase {
  const char *name;
  const char *login;
  // The exact text that the chooser must receive for this login.
  const char *categories;
};
void PrintTo(const ReportsCase &c, std::ostream *os) { *os << c.name; }

class ReportsTest : public ActionsTest, public ::testing::WithParamInterface<ReportsCase> {};

// Login "A" matches the SPERS row and gets "P"; login "O" matches none and gets "MP". The click
// must empty the tmp table, let the listings side add its row and only then open the chooser.
TEST_P(ReportsTest, RowsStartWithListingEnquirysListingThenTheChooser) {
  setSystemField(QStringLiteral("Sper"), QStringLiteral("*"));
  addRow(QStringLiteral("SPERS"), {{"LinkCode", "A"}});
  shownMenu({true, QString::fromLatin1(GetParam().login)});
  // A row left by an earlier report goes first.
  TReportFields stale;
  ClearReportFields(stale);
  stale.TypeID = QStringLiteral("C");
  // Added after the menu is shown, so only the click itself can remove it.
  ReportDS()->AddTmpRow(stale);
  {
    InSequence order;
    EXPECT_CALL(listings, AddEnquiryListingToReport(_)).WillOnce([](TReportRows &rows) {
      // Checked inside the call, because this is the moment that proves the order: the stale row
      // must be gone before the listing's row is added. The count of 1 at the end then belongs to
      // the new row alone.
      EXPECT_EQ(db::OpenQueryField(QStringLiteral("SELECT count(*) FROM tmp"), QStringLiteral("TMP")).toInt(), 0);
      TReportFields row;
      ClearReportFields(row);
      row.TypeID = QStringLiteral("L");
      row.Listing = 40;
      rows.AddTmpRow(row);
    });
    EXPECT_CALL(documents, ShowSelectReports(QString::fromLatin1(GetParam().categories)));
  }
  child<QToolButton>("sbGraphs")->click();
  EXPECT_EQ(db::OpenQueryField(QStringLiteral("SELECT count(*) FROM tmp"), QStringLiteral("TMP")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Acting, ReportsTest,
                         ::testing::Values(ReportsCase{"OfficeGetsManagersReports", "O", "MP"},
                                           ReportsCase{"SalespersonGetsPerformanceTracking", "A", "P"}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- The Learning Centre

struct LearningCentreCase {
  const char *name;
  bool showSql;
  bool editing;  // the list can be edited in the window
};
void PrintTo(const LearningCentreCase &c, std::ostream *os) { *os << c.name; }

class LearningCentreButton : public ActionsTest, public ::testing::WithParamInterface<LearningCentreCase> {};

TEST_P(LearningCentreButton, OpensTheWindowOnTheListUnderTheDataRoot) {
  shownMenu();
  // Set after the menu is up, so the permission has to be read when the button is clicked.
  UserPermission()->ShowSQL = GetParam().showSql;
  QString caption, listFile, lFileState;
  // The starting values are chosen to fail. Editing begins as the opposite of what the row
  // expects, so the check cannot pass if the callback never runs or the window is of another type.
  bool saveShown = true, editing = !GetParam().editing;
  // Registered before the click, which does not return while the window is open. Everything to be
  // checked is copied out here, and the reject() at the end closes the window and lets the test go
  // on.
  test::whenModal([&](QWidget *w) {
    caption = w->windowTitle();
    if (auto *editor = qobject_cast<TfTrainingEditor *>(w)) {
      editing = editor->EditMode();
      // Asks whether the button would show inside its window, which does not depend on the window
      // itself being on screen.
      saveShown = editor->findChild<QWidget *>("bbSave")->isVisibleTo(editor);
      lFileState = editor->findChild<QLabel *>("lListState")->text();
    }
    static_cast<QDialog *>(w)->reject();
  });
  child<QPushButton>("bbTLC")->click();
  EXPECT_EQ(caption, QStringLiteral("The Learning Centre"));
  EXPECT_TRUE(QFileInfo(settings.root() + "TLC").isDir());
  EXPECT_EQ(editing, GetParam().editing);
  EXPECT_EQ(saveShown, GetParam().editing);
  // A first start has no list: the window says where it would come from.
  EXPECT_TRUE(lFileState.contains(QStringLiteral("no list of guides"))) << lFileState.toStdString();
  EXPECT_TRUE(lFileState.contains(kivoIni().GetTrainingWebFolder())) << lFileState.toStdString();
  // Nothing was edited, so closing writes no list.
  EXPECT_FALSE(QFileInfo::exists(settings.root() + "TLC/Vendara.xml"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, LearningCentreButton,
                         ::testing::Values(LearningCentreCase{"Plain", false, false},
                                           LearningCentreCase{"ShowingSql", true, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// The setting is written after the menu is shown, so it must be read when the window opens. It has
// no closing slash while the expected text has one, so the slash is added on the way. The address
// is on the local machine, so the test needs no outside network.
TEST_F(ActionsTest, LearningCentreFetchesFromTheWebFolderSetInKivoIni) {
  shownMenu();
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TrainingWebFolder"),
                        QStringLiteral("http://127.0.0.1:9/guides"));
  QString state;
  test::whenModal([&](QWidget *w) {
    state = w->findChild<QLabel *>("lListState")->text();
    static_cast<QDialog *>(w)->reject();
  });
  child<QPushButton>("bbTLC")->click();
  EXPECT_TRUE(state.contains(QStringLiteral("http://127.0.0.1:9/guides/"))) << state.toStdString();
}

}  // namespace
