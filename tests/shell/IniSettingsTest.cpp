// "INI Settings" driven offscreen by its widget names: what OK writes, what Cancel leaves, the
// folder colours, the password and the desktop mail program tick.
#include "shell/INISettings.h"

#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "common/IniAnswers.h"
#include "common/SettingsEnv.h"

#include "common/Security.h"
#include "ui/MagicHintForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

using kivo::kivoIni;
using kivo::TfINISettings;
using kivo::test::IniAnswers;
using kivo::test::IniAnswersDiff;
using kivo::test::RowName;
using kivo::test::ScriptedDialogs;
using kivo::test::SettingsEnv;

// The checked-in expected files: found from the working folder upwards (the build tree lies
// inside the source tree).
QString iniSettingsGoldenDir() {
  // Walks from the working folder towards the root, testing for tests/shell/golden at each step.
  // Started in /src/build/tests it looks under that folder, then /src/build, and finds it under
  // /src. cdUp() fails at the root, which ends the loop with an empty string, so the caller has to
  // test for that before using the path.
  for (QDir d = QDir::current();;) {
    if (QFileInfo::exists(d.filePath("tests/shell/golden")))
      return d.filePath("tests/shell/golden");
    if (!d.cdUp())
      return QString();
  }
}

// Finds by class as well as by name, and a base class will do: asking for QAbstractButton finds a
// tool button, a push button or a tick box. A wrong name or class is recorded as a failure that
// prints the name. ASSERT_NE cannot be used here because it needs a function returning void, so
// null is returned and callers must pass names the form has.
template <class W>
W *formChild(QWidget *form, const char *name) {
  W *w = form->findChild<W *>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

class IniSettingsTest : public SettingsEnv {
protected:
  void SetUp() override {
    SettingsEnv::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // missing settings folder.
    ASSERT_TRUE(QDir().mkpath(config()));
    writeFile(tmp.filePath(QStringLiteral("defaults.ini")), "[Email]\nServer=mail.example.net\n");
  }

  // Shows the editor through its entry point; `act` works the form once it is up and closes it.
  void run(std::function<void(TfINISettings *)> act) {
    // Has to be set up before the form is shown. The tests read their results straight after
    // run(), and many lambdas write to locals captured by reference, so the action must have
    // finished by the time ShowIniSettings returns.
    kivo::test::whenShown<TfINISettings>(std::move(act));
    kivo::ShowIniSettings(nullptr);
  }
  // Goes through QAbstractButton::click(), which sends the same signals as a user's click and does
  // nothing on a disabled button.
  static void click(TfINISettings *form, const char *name) { formChild<QAbstractButton>(form, name)->click(); }

  // Every file and folder under the test's temporary folder.
  QStringList tree() const {
    QStringList entries;
    // Without QDir::Hidden, dot files would be missed and a stray one left by the editor would go
    // unnoticed.
    QDirIterator it(tmp.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
      entries << it.next();
    // QDirIterator promises no order, so two listings of an unchanged folder compare equal only
    // once sorted. The list holds paths, not contents; the Cancel test compares the file's bytes
    // separately.
    entries.sort();
    return entries;
  }

  // Settings with CRLF line ends, a leading comment and key names in mixed case, so that a save
  // which tidies lines it had no need to touch shows up. The password goes in encrypted, the form
  // in which GetPassword() expects to find it.
  QByteArray filledIni() const {
    return "; the office's "
           "settings\r\n[Setup]\r\nPicturesDir=c:\\Pics\r\nWordProc=Notepad\r\nReportsDirFirst=c:\\mine\\\r\n"
           "[Gallery]\r\nzoom=20\r\nImagesCollumn=7\r\n[ListingEnquiry]\r\nQuickConvertResolution=9\r\n"
           "[Email]\r\nPassword=" +
           kivo::EncryptToHexString(QStringLiteral("s3cret")).toLatin1() +
           "\r\n[KivoUtil]\r\nLastBackup=01/02/2026\r\n";
  }

  // Answers the prompts raised while the form is up, so expect() must be called before run().
  ScriptedDialogs dialogs;
};

TEST_F(IniSettingsTest, OkOnAnEmptyFileWritesTheGoldenFileAndChangesNoAnswer) {
  // Taken while the settings file does not exist yet, so these are the answers given by defaults.
  // Not const, because one entry is removed before the comparison at the end.
  auto before = IniAnswers(kivoIni());
  // The default folders are missing in a fresh test folder, so OK reports them; answering Ok lets
  // the save go on.
  dialogs.expect("message", "The Following Directoires could not be found").answer(kivo::Ok);
  run([](TfINISettings *form) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("INI Settings"));
    EXPECT_EQ(formChild<QSpinBox>(form, "seGalleryZoom")->value(), 100);
    EXPECT_FALSE(formChild<QToolButton>(form, "sbClearLastBackup")->isEnabled());
    click(form, "bbOK");
  });
  dialogs.verify();
  // value(0) gives an empty entry when no prompt was seen, so the check below fails instead of
  // reading past the end of the list.
  const QString shown = dialogs.seen().value(0).text;
  EXPECT_TRUE(shown.contains("c:\\pics1\\\n")) << shown.toStdString();

  const QByteArray got = readFile(kivo::KivoIniFileName());
  // A path under the temporary folder would differ on each run and could never match a checked-in
  // file.
  EXPECT_FALSE(got.contains(tmp.path().toUtf8())) << "no path of this machine is pinned";
  const QString golden = iniSettingsGoldenDir() + "/IniSettingsEmptyOk.ini";
  ASSERT_FALSE(iniSettingsGoldenDir().isEmpty()) << "tests/shell/golden not found";
  // The file is written only if it is absent and the variable is set. An existing one is not
  // replaced, so to renew it after an intended change, delete it first and run with the variable
  // set.
  if (!QFile::exists(golden) && qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN"))
    writeFile(golden, got);
  const QByteArray want = readFile(golden);
  ASSERT_FALSE(want.isEmpty()) << "missing " << golden.toStdString() << " (set KIVO_UPDATE_GOLDEN=1 to write it)";
  EXPECT_EQ(got.toStdString(), want.toStdString());

  auto after = IniAnswers(kivoIni());
  const QString branded = kivoIni().GetReportsDir() + "branded/";
  EXPECT_TRUE(QFileInfo(branded).isDir()) << "made on OK";
  // The one answer that OK may change: it becomes the branded folder just created. take() removes
  // it from one side and remove() from the other, so the comparison below covers the remaining
  // answers and must find no difference.
  EXPECT_EQ(after.take("setup/reportsdirfirst"), branded);
  before.remove("setup/reportsdirfirst");
  EXPECT_EQ(IniAnswersDiff(before, after), "");
}

// Opening the editor and pressing OK must not alter settings the user left alone, even if a
// control shows something other than what is stored.
TEST_F(IniSettingsTest, OkOnAFilledFileChangesNoAnswerEvenWhereAControlCannotShowIt) {
  writeFile(kivo::KivoIniFileName(), filledIni());
  const auto before = IniAnswers(kivoIni());
  dialogs.expect("message", "The Following Directoires").answer(kivo::Ok);
  run([](TfINISettings *form) {
    EXPECT_EQ(formChild<QLabel>(form, "lLastBackup")->text(), QStringLiteral("01/02/2026"));
    EXPECT_TRUE(formChild<QLineEdit>(form, "eEmailPassword")->text().isEmpty()) << "never shown";
    EXPECT_EQ(formChild<QLineEdit>(form, "eEmailPassword")->echoMode(), QLineEdit::Password);
    click(form, "bbOK");
  });
  EXPECT_EQ(IniAnswersDiff(before, IniAnswers(kivoIni())), "");
  // Read as raw text, not through GetZoom(), so that what is checked is the entry in the file and
  // not a value adapted on the way out. The 20 must not have become the 100 shown for an empty
  // file.
  EXPECT_EQ(kivoIni().readString("Gallery", "zoom"), QStringLiteral("20"));
  EXPECT_EQ(kivoIni().readString("setup", "WordProc"), QStringLiteral("Notepad"));
  // The comment line and its CRLF ending must both survive the save.
  EXPECT_TRUE(readFile(kivo::KivoIniFileName()).startsWith("; the office's settings\r\n"));
}

TEST_F(IniSettingsTest, CancelLeavesTheFileByteIdenticalAndCreatesNoFolder) {
  writeFile(kivo::KivoIniFileName(), filledIni());
  const QByteArray bytes = readFile(kivo::KivoIniFileName());
  // Listed after the settings file is written, so that file is in both listings and a difference
  // can come only from the editor.
  const QStringList before = tree();
  run([](TfINISettings *form) {
    // A number, a typed password and a cleared date are all changed before Cancel, so a control
    // that saved at once instead of waiting for OK would alter the bytes compared below.
    formChild<QSpinBox>(form, "seGalleryZoom")->setValue(250);
    formChild<QLineEdit>(form, "eEmailPassword")->setFocus();
    QTest::keyClicks(formChild<QLineEdit>(form, "eEmailPassword"), "typed");
    click(form, "sbClearLastBackup");
    click(form, "bbCancel");
  });
  EXPECT_EQ(readFile(kivo::KivoIniFileName()), bytes);
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(QFileInfo::exists(root() + "vendra")) << "the branded-reports folder is made only on OK";
}

TEST_F(IniSettingsTest, OkWritesWhatWasChanged) {
  // The photos folder is created but the media folder is not, so one chosen path exists and the
  // other is missing when OK is pressed.
  ASSERT_TRUE(QDir().mkpath(root() + "photos"));
  writeFile(kivo::KivoIniFileName(), filledIni());
  dialogs.expect("message", "The Following Directoires").answer(kivo::Ok);
  run([this](TfINISettings *form) {
    formChild<QLineEdit>(form, "ePicturesDir")->setText(root() + "photos");
    formChild<QLineEdit>(form, "eMediaDir")->setText(root() + "media");
    formChild<QSpinBox>(form, "seGalleryZoom")->setValue(150);
    QTest::keyClicks(formChild<QLineEdit>(form, "eEmailPassword"), "n3w");
    click(form, "sbClearLastBackup");
    // Clearing shows on the form at once, but the entry itself goes only with OK; the Cancel test
    // makes the same click and finds the file unchanged.
    EXPECT_FALSE(formChild<QToolButton>(form, "sbClearLastBackup")->isEnabled());
    EXPECT_TRUE(formChild<QLabel>(form, "lLastBackup")->text().isEmpty());
    click(form, "bbOK");
  });
  // The pictures folder comes back with a slash added, photos becoming photos/, while the media
  // folder is stored exactly as typed.
  EXPECT_EQ(kivoIni().readString("setup", "PicturesDir"), root() + "photos/");
  EXPECT_EQ(kivoIni().readString("setup", "MediaDir"), root() + "media");
  EXPECT_EQ(kivoIni().GetZoom(), 150);
  // The getter returns the plain password, yet the file must not contain it, which shows that it
  // was encrypted on the way in.
  EXPECT_EQ(kivoIni().GetEmail().GetPassword(), QStringLiteral("n3w"));
  EXPECT_FALSE(readFile(kivo::KivoIniFileName()).contains("n3w"));
  // Clearing removes the key itself; an entry left with an empty value would fail here.
  EXPECT_FALSE(kivoIni().valueExists("KivoUtil", "LastBackup"));
}

// The balloon hints follow "Show Help Balloons" as soon as OK saves it, whichever window opened
// the editor.
TEST_F(IniSettingsTest, OkSwitchesTheBalloonHintsAtOnce) {
  // Set before the hint form is created, so that the form starts with balloons on and the switch
  // to off can be seen.
  ASSERT_TRUE(kivoIni().SetShowHelpBalloons(true));
  kivo::TfMagicHintForm *hints = kivo::CreateMagicHintForm();
  // Deletes the shared hint form however the test ends, including a failed ASSERT, so later tests
  // do not inherit it. The guard runs at the end of the scope, so hints is still valid in the last
  // check.
  const auto dropHints = qScopeGuard([] { delete kivo::fMagicHintForm.data(); });
  ASSERT_TRUE(hints->BalloonsOn());
  dialogs.expect("message", "The Following Directoires could not be found").answer(kivo::Ok);
  run([](TfINISettings *form) {
    auto *box = formChild<QCheckBox>(form, "cbHelpBalloons");
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    click(form, "bbOK");
  });
  EXPECT_FALSE(kivoIni().GetShowHelpBalloons());
  EXPECT_FALSE(hints->BalloonsOn());
}

// The mail server's port and security are set here beside its name (STARTTLS unless chosen).
TEST_F(IniSettingsTest, TheMailServersPortAndSecurityAreSetBesideItsName) {
  dialogs.expect("message", "The Following Directoires").answer(kivo::Ok);
  QString security;
  // Starts at -1 because the expected port is 0: if the callback did not run, the check would fail
  // instead of passing by chance.
  int port = -1;
  run([&](TfINISettings *form) {
    auto *combo = form->findChild<QComboBox *>("cbEmailSecurity");
    auto *spin = form->findChild<QSpinBox *>("seEmailPort");
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(spin, nullptr);
    // Both values are read before the controls are changed, so they are what the editor shows when
    // the settings name no port or security.
    security = combo->currentText();
    port = spin->value();
    formChild<QComboBox>(form, "cbEmailSMTP")->setCurrentText("127.0.0.1");
    spin->setValue(2525);
    combo->setCurrentText("None");
    click(form, "bbOK");
  });
  EXPECT_EQ(security, "STARTTLS");
  EXPECT_EQ(port, 0);
  EXPECT_EQ(kivoIni().readString("Email", "Server"), "127.0.0.1");
  // The fallback of 0 differs from 2525, so the number can only have come from the saved entry.
  EXPECT_EQ(kivoIni().readInteger("Email", "Port", 0), 2525);
  EXPECT_EQ(kivoIni().readString("Email", "Security"), "None");
}

TEST_F(IniSettingsTest, FolderEditsShowWhetherTheFolderExists) {
  // With no settings file the edits show default folders. The pictures default is c:\pics1\, which
  // the first test sees reported as missing; creating pics1 under root() makes that edit green
  // while the eWPDir folder stays missing and red.
  ASSERT_TRUE(QDir().mkpath(root() + "pics1"));
  ASSERT_TRUE(QDir().mkpath(root() + "chosen"));
  // The chosen folder is given without a trailing slash; the edit must show it with one and turn
  // from red to green without waiting for OK.
  dialogs.expect("folder").answer(kivo::Ok, root() + "chosen");
  run([this](TfINISettings *form) {
    const QColor green(196, 255, 196), red(255, 196, 196);
    EXPECT_EQ(formChild<QLineEdit>(form, "ePicturesDir")->palette().color(QPalette::Base), green);
    EXPECT_EQ(formChild<QLineEdit>(form, "eWPDir")->palette().color(QPalette::Base), red);
    click(form, "sbWPDir");
    EXPECT_EQ(formChild<QLineEdit>(form, "eWPDir")->text(), root() + "chosen/");
    EXPECT_EQ(formChild<QLineEdit>(form, "eWPDir")->palette().color(QPalette::Base), green);
    EXPECT_NE(formChild<QLineEdit>(form, "eMediaSource")->palette().color(QPalette::Base), red)
        << "not a coloured edit";
    // Closing without a save means the missing-folder message does not come up and needs no
    // scripted answer.
    form->reject();
  });
}

TEST_F(IniSettingsTest, RecordAlterationsSaysARestartIsNeeded) {
  dialogs.expect("message", "You will need to Restart Vendara for this setting to take effect").answer(kivo::Ok);
  run([](TfINISettings *form) {
    // The message belongs to the click itself and not to OK: the form is rejected right after, and
    // verify() still requires that it was shown.
    click(form, "cbAlterations");
    form->reject();
  });
  dialogs.verify();
}

TEST_F(IniSettingsTest, ASettingsFileThatCannotBeWrittenIsReported) {
  // A plain file stands where a parent folder is needed, so the config folder cannot be created.
  // Unlike removed write permission, this also stops a test run as root.
  writeFile(tmp.filePath("blocked"), "a file where the config folder should be");
  set("KIVO_CONFIG_DIR", tmp.filePath("blocked/config"));
  // Must follow the change of KIVO_CONFIG_DIR, so that the settings are taken from the new place
  // and not from the one opened before.
  kivo::resetKivoIni();
  dialogs.expect("message", "Cannot write").type(kivo::MsgType::Error).answer(kivo::Ok);
  run([](TfINISettings *form) { click(form, "bbOK"); });
  EXPECT_TRUE(dialogs.saw("message", "Cannot write"));
  EXPECT_FALSE(QFileInfo::exists(kivo::KivoIniFileName()));
}

// --- The desktop mail program tick ---

struct MailRow {
  const char *name;
  bool xdgEmailOnPath;
  bool mailtoHandler;
  // Expected for the tick box after the click and for the saved setting alike.
  bool staysTicked;
  const char *messagePart;  // nullptr: no message
};
// GoogleTest finds this by the type's namespace, so it must stay in the same one as MailRow;
// otherwise failures print raw bytes instead of the row's name.
void PrintTo(const MailRow &row, std::ostream *os) { *os << row.name; }

// Adds the row as a test parameter, so SetUp can arrange the desktop that GetParam() describes
// before the test body runs.
class IniSettingsMailTick : public IniSettingsTest, public ::testing::WithParamInterface<MailRow> {
protected:
  // A desktop of the test's own: its mimeapps.list and applications folder, no desktop session.
  void SetUp() override {
    IniSettingsTest::SetUp();
    const QString xdg = tmp.filePath("xdg");
    ASSERT_TRUE(QDir().mkpath(xdg + "/config") && QDir().mkpath(xdg + "/data/applications"));
    set("XDG_CONFIG_HOME", xdg + "/config");
    set("XDG_CONFIG_DIRS", xdg + "/config-dirs");
    set("XDG_DATA_HOME", xdg + "/home-data");
    set("XDG_DATA_DIRS", xdg + "/data");
    // xdg-utils picks its way of asking from these variables. With none naming a desktop, the
    // developer's own session cannot decide the outcome.
    for (const char *session :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      set(session, QString());
    // Two files are needed: mimeapps.list names the default handler, and the desktop entry of that
    // name declares that it takes mailto. Its command is true, so even if started it opens no
    // window.
    if (GetParam().mailtoHandler) {
      writeFile(xdg + "/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n");
      writeFile(xdg + "/data/applications/testmail.desktop",
                "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n");
    }
    // Points PATH at a folder that is not created, so a search through PATH finds neither
    // xdg-email nor other programs.
    if (!GetParam().xdgEmailOnPath)
      set("PATH", xdg + "/no-programs");
  }
};

TEST_P(IniSettingsMailTick, TickingChecksForTheDesktopMailProgram) {
  // Searches fixed folders instead of PATH, which one of the rows has emptied. It stops the test
  // where xdg-utils is not installed, since the rows that need xdg-email could not then give a
  // meaningful result.
  ASSERT_FALSE(QStandardPaths::findExecutable("xdg-email", {"/usr/bin", "/bin"}).isEmpty()) << "xdg-utils";
  // Scripted ahead of the missing-folder message because it comes when the box is ticked, while
  // the other comes at OK.
  if (GetParam().messagePart)
    dialogs.expect("message", QString::fromUtf8(GetParam().messagePart)).answer(kivo::Ok);
  dialogs.expect("message", "The Following Directoires").answer(kivo::Ok);
  bool ticked = false;
  QString text;
  run([&ticked, &text](TfINISettings *form) {
    auto *box = formChild<QCheckBox>(form, "cbUseOutlookToSend");
    text = box->text();
    // A user's click, so the check for the mail program runs as it would on screen. The box starts
    // unticked; a failed check takes the tick away again, and isChecked() is read after that.
    box->click();
    ticked = box->isChecked();
    click(form, "bbOK");
  });
  dialogs.verify();
  EXPECT_TRUE(text.contains("desktop mail program")) << text.toStdString();
  EXPECT_EQ(ticked, GetParam().staysTicked);
  EXPECT_EQ(kivoIni().GetUseOutlook(), GetParam().staysTicked);
  // An unticked box is stored as 0 and not left out of the file.
  EXPECT_EQ(kivoIni().readString("email", "UesOutlook"), GetParam().staysTicked ? "1" : "0");
}

// With a handler there is no message and the tick stays. The last row has a handler but no
// xdg-email, so its message must name the program and not the handler.
INSTANTIATE_TEST_SUITE_P(Desktop, IniSettingsMailTick,
                         ::testing::Values(MailRow{"WithAMailtoHandler", true, true, true, nullptr},
                                           MailRow{"WithoutAMailtoHandler", true, false, false, "mailto"},
                                           MailRow{"WithoutXdgEmail", false, true, false, "xdg-email"}),
                         RowName());

}  // namespace
