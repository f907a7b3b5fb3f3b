// The synchronisation servers' settings: the carry-over of the older single server, one server's
// keys, and the "Synchro Server Options" dialog driven by its widgets' names.
#include "SecretStoreStandIn.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/SettingsSecrets.h"
#include "exchange/SyncroServerOptions.h"
#include "sync/SynchroIniFile.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Checks how the settings of synchronisation servers pass between two files: the older single
// server in kivo.ini's "SyncroServer" section and one section per server in Synchro.ini. A test
// seeds one or both files, runs RunSynchroCarryOver(), a TSynchroINISetting setter or the options
// dialog, then reads back through the setting record, the raw keys or the bytes on disk. State
// shared between the steps is the temporary settings folder and the object behind SynchroIni(), so
// resetSynchroIni() stands between a write and a read that should start afresh. Without a keyring
// the password checks look at file bytes; with one they look at its entries.
class SynchroSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The reset is done here and again in TearDown, because the object behind SynchroIni()
    // outlives one test. The member tmp is built before SetUp and destroyed after TearDown, so
    // both resets run while this test's settings folder exists.
    resetSynchroIni();
  }
  void TearDown() override { resetSynchroIni(); }

  // A file that cannot be opened gives an empty array, which also satisfies a "does not contain"
  // check. Tests that look for a password's absence therefore also read the password back, which
  // shows that it was stored somewhere.
  static QByteArray fileBytes(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static bool ownerOnly(const QString &name) {
    const auto others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Passes when none of the four group and other bits is set: 0600 leaves nothing after the
    // mask, while 0640 leaves ReadGroup and fails. The owner's own bits and the execute bits are
    // not looked at.
    return (QFile::permissions(name) & others) == QFileDevice::Permissions();
  }

  kivo::test::TempSettings tmp;
};

template <class W>
W *child(QWidget *w, const char *name) {
  W *found = w->findChild<W *>(QString::fromLatin1(name));
  // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. The
  // name is added to the message since callers use the result at once, and a renamed widget would
  // otherwise be hard to identify.
  EXPECT_NE(found, nullptr) << name;
  return found;
}

}  // namespace

TEST_F(SynchroSettingsTest, FirstStartMakesADefaultServerFromNothing) {
  RunSynchroCarryOver();
  const TSynchroINISetting s = SynchroIni().Setting(QStringLiteral("Default"));
  EXPECT_TRUE(SynchroIni().sectionExists(QStringLiteral("Default")));
  EXPECT_EQ(s.Host(), QString());
  EXPECT_EQ(s.ReferenceFilter(), QString());
  EXPECT_EQ(s.LastTransfer(), QDate::currentDate().addDays(-20));
  EXPECT_TRUE(s.ByDefaultReadinListings());
  EXPECT_TRUE(s.ByDefaultReadinMaps());
  EXPECT_FALSE(s.ByDefaultReadinMedia());
  EXPECT_FALSE(s.ByDefaultReadinActivity());
  EXPECT_EQ(kivoIni().readString(QStringLiteral("SyncroServer"), QStringLiteral("DefaultServer")),
            QStringLiteral("Default"));
  EXPECT_TRUE(ownerOnly(SynchroIniFileName()));
}

TEST_F(SynchroSettingsTest, OlderSettingsAreCarriedOverWithThePasswordEncipheredAgain) {
  const QString old = QStringLiteral("SyncroServer");
  kivoIni().writeString(old, QStringLiteral("Host"), QStringLiteral("Sync.Office.example:2120"));
  kivoIni().writeString(old, QStringLiteral("ReferenceFilter"), QStringLiteral("RE"));
  kivoIni().writeString(old, QStringLiteral("Password"), EncryptToHexString(QStringLiteral("WOLFPASS")));
  // The old text is day first, so it must come out as 5 December and not 12 May. The setting hands
  // back a date, so the 9:05am is not part of what is compared.
  kivoIni().writeString(old, QStringLiteral("LastTransfer"), QStringLiteral("05/12/2026 9:05am"));
  kivoIni().writeBool(old, QStringLiteral("ByDefaultReadinMedia"), true);
  RunSynchroCarryOver();
  const TSynchroINISetting s = SynchroIni().Setting(QStringLiteral("Default"));
  EXPECT_EQ(s.Host(), QStringLiteral("Sync.Office.example:2120"));
  EXPECT_EQ(s.Password(), QStringLiteral("WOLFPASS"));
  EXPECT_EQ(s.LastTransfer(), QDate(2026, 12, 5));
  EXPECT_TRUE(s.ByDefaultReadinMedia());
  EXPECT_FALSE(fileBytes(SynchroIniFileName()).contains("WOLFPASS")) << "no clear password in the file";
  // A second start: only an empty reference filter is filled, when both name the same host.
  resetSynchroIni();
  // Sets up two differences from kivo.ini at once: an empty filter, which should be filled with
  // RE, and a category RES, which should survive although the old section is about to say COM.
  // This separates filling a gap from copying the section again.
  SynchroIni().writeString(QStringLiteral("Default"), QStringLiteral("ReferenceFilter"), QString());
  SynchroIni().writeString(QStringLiteral("Default"), QStringLiteral("Category"), QStringLiteral("RES"));
  // Differs from the carried host in letter case only, so the filter is filled only if hosts are
  // compared without regard to case.
  kivoIni().writeString(old, QStringLiteral("Host"), QStringLiteral("sync.office.EXAMPLE:2120"));
  kivoIni().writeString(old, QStringLiteral("Category"), QStringLiteral("COM"));
  RunSynchroCarryOver();
  EXPECT_EQ(s.ReferenceFilter(), QStringLiteral("RE"));
  EXPECT_EQ(s.Category(), QStringLiteral("RES"));
  resetSynchroIni();
  SynchroIni().writeString(QStringLiteral("Default"), QStringLiteral("ReferenceFilter"), QString());
  kivoIni().writeString(old, QStringLiteral("Host"), QStringLiteral("other.example"));
  RunSynchroCarryOver();
  EXPECT_EQ(s.ReferenceFilter(), QString()) << "another host's filter is not taken";
}

// With a keyring the servers' passwords live there: the older single server's is carried over
// into it (and leaves kivo.ini), a server's scrambled one leaves Synchro.ini at its first read,
// and a new one is written there only.
TEST_F(SynchroSettingsTest, ThePasswordsMoveIntoTheKeyringAndLeaveBothFiles) {
  test::ScopedKeyring keyring;
  const QString old = QStringLiteral("SyncroServer");
  kivoIni().writeString(old, QStringLiteral("Host"), QStringLiteral("sync.office.example"));
  kivoIni().writeString(old, QStringLiteral("Password"), EncryptToHexString(QStringLiteral("WOLFPASS")));
  RunSynchroCarryOver();
  TSynchroINISetting s = SynchroIni().Setting(QStringLiteral("Default"));
  EXPECT_EQ(s.Password(), QStringLiteral("WOLFPASS"));
  EXPECT_EQ(LoadDefaultSynchroServer().Password, QStringLiteral("WOLFPASS"));
  const QString scrambled = EncryptToHexString(QStringLiteral("WOLFPASS"));
  EXPECT_FALSE(fileBytes(SynchroIniFileName()).contains(scrambled.toLatin1()))
      << fileBytes(SynchroIniFileName()).constData();
  EXPECT_FALSE(fileBytes(KivoIniFileName()).contains(scrambled.toLatin1())) << fileBytes(KivoIniFileName()).constData();
  // The keyring entry is found by a key made from the ini file, section and key name, and it holds
  // the clear text. Changing how SettingsSecretKey() builds its key would cut existing entries off
  // from their settings.
  EXPECT_EQ(
      keyring->entries.value(SettingsSecretKey(SynchroIni(), QStringLiteral("Default"), QStringLiteral("Password"))),
      QStringLiteral("WOLFPASS"));

  // A second server whose scrambled password an older copy wrote.
  SynchroIni().writeString(QStringLiteral("Branch"), QStringLiteral("Password"),
                           EncryptToHexString(QStringLiteral("BR4NCH")));
  // This read is itself the step that moves the password: the next line finds the key gone from
  // the section. After the reset the value can then come only from the keyring, which is what the
  // second read of Branch proves.
  EXPECT_EQ(SynchroIni().Server(QStringLiteral("Branch")).Password, QStringLiteral("BR4NCH"));
  EXPECT_FALSE(SynchroIni().valueExists(QStringLiteral("Branch"), QStringLiteral("Password")));
  resetSynchroIni();
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Branch")).Password(), QStringLiteral("BR4NCH"));

  s.SetPassword(QStringLiteral("NEWPASS"));
  EXPECT_FALSE(SynchroIni().valueExists(QStringLiteral("Default"), QStringLiteral("Password")));
  resetSynchroIni();
  EXPECT_EQ(SynchroIni().Server(QStringLiteral("Default")).Password, QStringLiteral("NEWPASS"));
}

TEST_F(SynchroSettingsTest, CarriedLastTransferReadsTheProgramsFormatsThenIso) {
  const QDateTime none;
  // Slashed dates are read day first, so 12/31/2026 has no valid month and gives a null QDateTime.
  // A pm mark beside hour 13 is refused, not taken as 24-hour time, and a date alone means
  // midnight. The rows with dashes reach the ISO reading, with and without a time.
  const struct {
    const char *text;
    QDateTime expected;
  } cases[] = {
      {"05/12/2026 9:05am", QDateTime(QDate(2026, 12, 5), QTime(9, 5))},
      {"5/12/2026 9:05:30 PM", QDateTime(QDate(2026, 12, 5), QTime(21, 5, 30))},
      {"05/12/2026 21:05", QDateTime(QDate(2026, 12, 5), QTime(21, 5))},
      {"05/12/2026", QDateTime(QDate(2026, 12, 5), QTime(0, 0))},
      {"2026-12-05T10:11:12", QDateTime(QDate(2026, 12, 5), QTime(10, 11, 12))},
      {"2026-12-05", QDateTime(QDate(2026, 12, 5), QTime(0, 0))},
      {"12/31/2026", none},
      {"05/12/2026 13:05pm", none},
      {"Dec 5, 2026", none},
      {"", none},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ReadCarriedLastTransfer(QString::fromLatin1(c.text)), c.expected) << c.text;
  // One that is no date counts as missing: now minus 20 days.
  kivoIni().writeString(QStringLiteral("SyncroServer"), QStringLiteral("LastTransfer"), QStringLiteral("yesterday"));
  RunSynchroCarryOver();
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), QDate::currentDate().addDays(-20));
}

TEST_F(SynchroSettingsTest, OneServersKeysReadTheirDefaultsAndWriteThrough) {
  TSynchroINISetting s = SynchroIni().Setting(QStringLiteral("Branch"));
  // Making the record must leave the disk alone; the file appears with the first setter. Reads
  // before that give the defaults, such as 20 days back for LastTransfer.
  EXPECT_FALSE(QFile::exists(SynchroIniFileName())) << "a setting record touches no file";
  EXPECT_EQ(s.LastTransfer(), QDate::currentDate().addDays(-20));
  s.SetPassword(QStringLiteral("BRANCH7"));
  s.SetLastTransfer(QDate(2026, 11, 30));
  s.SetByDefaultReadinActivity(true);
  s.SetCertificateSha256(QStringLiteral("ab12"));
  resetSynchroIni();
  EXPECT_EQ(s.Password(), QStringLiteral("BRANCH7"));
  EXPECT_EQ(s.LastTransfer(), QDate(2026, 11, 30));
  EXPECT_TRUE(s.ByDefaultReadinActivity());
  EXPECT_EQ(s.CertificateSha256(), QStringLiteral("ab12"));
  // Reads the raw key to pin the stored form, dd/MM/yyyy. A round trip through the setter and
  // getter alone would not notice a changed format that files already on disk do not have.
  EXPECT_EQ(SynchroIni().readString(QStringLiteral("Branch"), QStringLiteral("LastTransfer")),
            QStringLiteral("30/11/2026"));
  EXPECT_FALSE(fileBytes(SynchroIniFileName()).contains("BRANCH7"));
  EXPECT_TRUE(ownerOnly(SynchroIniFileName()));
  SynchroIni().writeString(QStringLiteral("Branch"), QStringLiteral("LastTransfer"), QStringLiteral("not a date"));
  EXPECT_EQ(s.LastTransfer(), QDate::currentDate().addDays(-20));
}

TEST_F(SynchroSettingsTest, OptionsDialogShowsAndSavesTheServer) {
  RunSynchroCarryOver();
  TSynchroINISetting s = SynchroIni().Setting(QStringLiteral("Default"));
  s.SetHost(QStringLiteral("office.example"));
  s.SetPassword(QStringLiteral("PW1"));
  s.SetLastTransfer(QDate::currentDate().addDays(-1));
  s.SetCertificateSha256(QStringLiteral("c0ffee"));
  TfSynchroServerOptions dialog;
  QString days, shownPassword;
  // Each flag starts as the opposite of what is expected below, so the test fails if the callback
  // does not run.
  bool mediaEnabled = true, mapsEnabled = true, warningShown = true, warningAfter = false;
  // Registered before EditServer(), which does not return until the dialog is closed; the callback
  // does its work while the dialog is up and ends by clicking OK.
  kivo::test::whenShown<TfSynchroServerOptions>([&](TfSynchroServerOptions *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Synchro Server Options"));
    days = child<QLineEdit>(d, "eDaysBack")->text();
    shownPassword = child<QLineEdit>(d, "ePassword")->text();
    EXPECT_EQ(child<QLineEdit>(d, "ePassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(child<QRadioButton>(d, "rbSuburb2")->isChecked()) << "SalesSuburbs defaults to 2";
    EXPECT_TRUE(child<QCheckBox>(d, "cbUseEncryption")->isChecked());
    warningShown = child<QLabel>(d, "lUnencrypted")->isVisibleTo(d);
    EXPECT_TRUE(child<QLabel>(d, "lCertificate")->text().contains(QLatin1String("c0ffee")));
    // Media is off by default, so it is ticked while its box is still enabled. Unticking Photos
    // next disables both Media and Maps, and the checks after the dialog show that the two ticks
    // are saved all the same.
    child<QCheckBox>(d, "cbMedia")->setChecked(true);
    child<QCheckBox>(d, "cbPhotos")->setChecked(false);
    mediaEnabled = child<QCheckBox>(d, "cbMedia")->isEnabled();
    mapsEnabled = child<QCheckBox>(d, "cbMaps")->isEnabled();
    child<QCheckBox>(d, "cbUseEncryption")->setChecked(false);
    warningAfter = child<QLabel>(d, "lUnencrypted")->isVisibleTo(d);
    for (const char c : {'a', 'b'}) {  // typed: the edit upper-cases
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QLatin1Char(c)));
      QCoreApplication::sendEvent(child<QLineEdit>(d, "eReferenceFilter"), &key);
    }
    child<QRadioButton>(d, "rbSuburb3")->setChecked(true);
    child<QPushButton>(d, "bbForgetCertificate")->click();
    child<QPushButton>(d, "bbOK")->click();
  });
  ASSERT_TRUE(dialog.EditServer(SynchroIni(), QStringLiteral("Default")));
  EXPECT_EQ(days, QStringLiteral("6")) << "one day back, plus 5";
  EXPECT_EQ(shownPassword, QStringLiteral("PW1"));
  EXPECT_FALSE(mediaEnabled);
  EXPECT_FALSE(mapsEnabled);
  EXPECT_FALSE(warningShown);
  EXPECT_TRUE(warningAfter);
  EXPECT_FALSE(s.ByDefaultReadinPhotos());
  EXPECT_TRUE(s.ByDefaultReadinMedia()) << "a disabled box keeps its tick";
  EXPECT_TRUE(s.ByDefaultReadinMaps());
  EXPECT_EQ(s.ReferenceFilter(), QStringLiteral("AB"));
  EXPECT_EQ(s.Password(), QStringLiteral("PW1"));
  EXPECT_EQ(s.CertificateSha256(), QString());
  EXPECT_FALSE(SynchroIni().readBool(QStringLiteral("Default"), QStringLiteral("UseEncryption"), true));
  // The suburb choice goes to kivo.ini, not to the server's section, so it applies across servers.
  // The fallback of -1 makes a missing key fail.
  EXPECT_EQ(kivoIni().readInteger(QStringLiteral("SyncroServer"), QStringLiteral("SalesSuburbs"), -1), 3);
  EXPECT_FALSE(fileBytes(SynchroIniFileName()).contains("PW1"));
}

TEST_F(SynchroSettingsTest, OptionsDialogCancelLeavesTheFilesAsTheyWere) {
  RunSynchroCarryOver();
  SynchroIni().Setting(QStringLiteral("Branch")).SetHost(QStringLiteral("branch.example"));
  // Both files are captured after Branch is written and before the dialog opens. The edits made in
  // it touch values kept in each file (address and password in one, the suburb choice in the
  // other), so byte equality covers both.
  const QByteArray synchroBefore = fileBytes(SynchroIniFileName());
  const QByteArray kivoBefore = fileBytes(KivoIniFileName());
  TfSynchroServerOptions dialog;
  QString days;
  kivo::test::whenShown<TfSynchroServerOptions>([&](TfSynchroServerOptions *d) {
    days = child<QLineEdit>(d, "eDaysBack")->text();
    child<QLineEdit>(d, "eAddress")->setText(QStringLiteral("changed.example"));
    child<QLineEdit>(d, "ePassword")->setText(QStringLiteral("NEW"));
    child<QCheckBox>(d, "cbSales")->setChecked(false);
    child<QRadioButton>(d, "rbSuburb0")->setChecked(true);
    child<QPushButton>(d, "bbCancel")->click();
  });
  EXPECT_FALSE(dialog.EditServer(SynchroIni(), QStringLiteral("Branch")));
  EXPECT_EQ(days, QStringLiteral("25")) << "no LastTransfer: 20 days back, plus 5";
  EXPECT_EQ(fileBytes(SynchroIniFileName()), synchroBefore);
  EXPECT_EQ(fileBytes(KivoIniFileName()), kivoBefore);
}
