// The offsite backup's zip password: kept in the user's keyring and in no file, read from there
// by the next window, moved there from the settings of older copies; without a keyring asked for
// at each opening of the window, written nowhere, and an older copy's password left where it is.
// Backups come from a loopback FTP server; no database is needed.
#include "kivoutil/InternetBackup.h"
#include "kivoutil/OffsiteBackup.h"
#include "kivoutil/ZipPasswordStore.h"

#include "LoopbackFtp.h"
#include "ScriptedDialogs.h"
#include "SecretStoreStandIn.h"
#include "TempSettings.h"

#include "common/DataAliases.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

const QString kZipSection = QStringLiteral("InternetBackup");
const QByteArray kZipNotes = "the office's memo blocks";

QByteArray zipTestBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The session bus pointed at a socket that does not exist, as on a computer without a desktop
// session: no Secret Service or wallet can answer, and no bus is started on demand.
class NoSessionBus {
public:
  NoSessionBus() : m_wasSet(qEnvironmentVariableIsSet(kName)), m_old(qgetenv(kName)) {
    qputenv(kName, "unix:path=" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-bus"))));
  }
  ~NoSessionBus() {
    if (m_wasSet)
      qputenv(kName, m_old);
    else
      qunsetenv(kName);
  }
  NoSessionBus(const NoSessionBus &) = delete;
  NoSessionBus &operator=(const NoSessionBus &) = delete;

private:
  static constexpr const char *kName = "DBUS_SESSION_BUS_ADDRESS";
  QTemporaryDir m_dir;
  bool m_wasSet;
  QByteArray m_old;
};

class ZipPasswordTest : public ::testing::Test {
protected:
  void SetUp() override {
    const OffsiteAccount a = server.account();
    kivoIni().writeString(kZipSection, QStringLiteral("Server"), a.host);
    kivoIni().writeString(kZipSection, QStringLiteral("Port"), QString::number(a.port));
    kivoIni().writeString(kZipSection, QStringLiteral("User"), a.user);
    kivoIni().writeString(kZipSection, QStringLiteral("ServerPassword"), ScrambledSettingsPassword(a.password));
    kivoIni().writeBool(kZipSection, QStringLiteral("AllowPlainFtp"), true);
  }

  // The office's one backup on the server, its zip encrypted with `password`.
  void putBackup(const QString &password) {
    const QString office = server.root.filePath(QStringLiteral("Smith Realty/Head Office"));
    ASSERT_TRUE(QDir().mkpath(office));
    QTemporaryDir work;
    QFile notes(work.filePath(QStringLiteral("notes.mb")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(kZipNotes);
    notes.close();
    QString error;
    ASSERT_TRUE(CreateBackupZip({notes.fileName()}, office + QStringLiteral("/26-12-01_10-00.zip"), password, &error))
        << error.toStdString();
  }

  // A window on the office, with `store` for the keyring (the real keyring when none is given).
  std::unique_ptr<TfInternetBackup> window(std::shared_ptr<ZipPasswordStore> store = nullptr) {
    auto w = std::make_unique<TfInternetBackup>(program.path() + u'/', data.path() + u'/', [this](const QString &f) {
      restored = zipTestBytes(f + QStringLiteral("/notes.mb"));
      return true;
    });
    if (store)
      w->passwordStore = std::move(store);
    w->askPassword = [this](QString &password) {
      ++asked;
      password = typed;
      return true;
    };
    w->Prepare(QStringLiteral("KIVO"), QStringLiteral("Smith Realty"), QStringLiteral("Head Office"));
    return w;
  }

  static QCheckBox *encrypt(TfInternetBackup &w) { return w.findChild<QCheckBox *>(QStringLiteral("cbEncrypt")); }
  static QString logText(TfInternetBackup &w) {
    return w.findChild<QPlainTextEdit *>(QStringLiteral("mLog"))->toPlainText();
  }

  // Encryption switched on by the user, as a click on the shown window does.
  static void switchEncryptionOn(TfInternetBackup &w) {
    w.show();
    encrypt(w)->click();
    w.hide();
  }

  // Logs in (once) and restores the office's backup; true when its file came back.
  bool restore(TfInternetBackup &w) {
    if (!w.findChild<QListWidget *>(QStringLiteral("lbBackups"))->count() && !w.Login())
      return false;
    w.findChild<QListWidget *>(QStringLiteral("lbBackups"))->setCurrentRow(0);
    restored.clear();
    return w.Restore() && restored == kZipNotes;
  }

  // The files under the settings folders (configuration, data root, user data) that hold the
  // password as typed or in the settings' scrambled form, one a line.
  std::string filesHolding(const QString &password) const {
    const QByteArray plain = password.toUtf8();
    const QByteArray scrambled = ScrambledSettingsPassword(password).mid(kScrambledPasswordMarker.size()).toUtf8();
    QStringList found;
    QDirIterator it(settings.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QByteArray bytes = zipTestBytes(it.next());
      if (bytes.contains(plain) || bytes.contains(scrambled))
        found << it.filePath();
    }
    return found.join(u'\n').toStdString();
  }

  static bool legacyKeyPresent() {
    return IniFile(KivoIniFileName()).valueExists(kZipSection, QStringLiteral("Password"));
  }

  test::TempSettings settings;
  test::LoopbackFtp server;
  test::ScriptedDialogs dialogs;  // any message box fails the test
  QTemporaryDir program;
  QTemporaryDir data;
  int asked = 0;
  QString typed;
  QByteArray restored;
};

}  // namespace

TEST_F(ZipPasswordTest, ATypedPasswordGoesToTheKeyringOnlyAndTheNextWindowReadsItFromThere) {
  putBackup(QStringLiteral("Zip Secret 7"));
  auto keyring = std::make_shared<test::SecretStoreStandIn>();
  typed = QStringLiteral("Zip Secret 7");
  {
    auto w = window(keyring);
    EXPECT_FALSE(encrypt(*w)->isChecked());
    switchEncryptionOn(*w);
    EXPECT_TRUE(encrypt(*w)->isChecked());
    EXPECT_EQ(asked, 1);
  }
  EXPECT_EQ(keyring->entries, (QMap<QString, QString>{{QStringLiteral("Smith Realty/Head Office"), typed}}));
  EXPECT_TRUE(kivoIni().readBool(kZipSection, QStringLiteral("UsePassword"), false));
  EXPECT_FALSE(legacyKeyPresent());
  EXPECT_EQ(filesHolding(typed), "");

  auto next = window(keyring);
  EXPECT_TRUE(encrypt(*next)->isChecked());
  ASSERT_TRUE(restore(*next)) << logText(*next).toStdString();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(logText(*next).contains(QStringLiteral("keyring")));
}

TEST_F(ZipPasswordTest, AnOlderCopysPasswordMovesFromTheSettingsIntoTheKeyring) {
  putBackup(QStringLiteral("Old Zip 3"));
  // As the older copies stored it, and as typed into kivo.ini by hand.
  for (const QString &stored : {ScrambledSettingsPassword(QStringLiteral("Old Zip 3")), QStringLiteral("Old Zip 3")}) {
    SCOPED_TRACE(stored.toStdString());
    kivoIni().writeString(kZipSection, QStringLiteral("Password"), stored);
    kivoIni().writeBool(kZipSection, QStringLiteral("UsePassword"), true);
    auto keyring = std::make_shared<test::SecretStoreStandIn>();
    auto w = window(keyring);
    EXPECT_EQ(keyring->entries.value(QStringLiteral("Smith Realty/Head Office")), QStringLiteral("Old Zip 3"));
    EXPECT_FALSE(legacyKeyPresent());
    EXPECT_EQ(filesHolding(QStringLiteral("Old Zip 3")), "");
    // The rest of the section stays.
    EXPECT_EQ(kivoIni().readString(kZipSection, QStringLiteral("User")), server.account().user);
    EXPECT_TRUE(encrypt(*w)->isChecked());
    ASSERT_TRUE(restore(*w)) << logText(*w).toStdString();
    EXPECT_EQ(asked, 0);
  }
}

TEST_F(ZipPasswordTest, WithoutAKeyringThePasswordIsAskedAtEachOpeningAndWrittenNowhere) {
  NoSessionBus bus;
  QString probe;
  ASSERT_EQ(KeyringZipPasswordStore().read(QStringLiteral("Smith Realty/Head Office"), probe),
            ZipPasswordStore::Answer::NoKeyring)
      << "a keyring answers on this computer";
  putBackup(QStringLiteral("Zip Secret 8"));
  typed = QStringLiteral("Zip Secret 8");
  {
    auto w = window();
    switchEncryptionOn(*w);
    EXPECT_TRUE(encrypt(*w)->isChecked());
    EXPECT_EQ(asked, 1);
    // Kept in memory for the rest of this opening.
    ASSERT_TRUE(restore(*w)) << logText(*w).toStdString();
    ASSERT_TRUE(restore(*w));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(logText(*w).count(QStringLiteral("No keyring is available")), 1) << logText(*w).toStdString();
  }
  for (int opening = 2; opening <= 3; ++opening) {
    auto w = window();
    EXPECT_TRUE(encrypt(*w)->isChecked());
    ASSERT_TRUE(restore(*w)) << logText(*w).toStdString();
    EXPECT_EQ(asked, opening);
    EXPECT_EQ(logText(*w).count(QStringLiteral("No keyring is available")), 1) << logText(*w).toStdString();
  }
  EXPECT_FALSE(legacyKeyPresent());
  EXPECT_EQ(filesHolding(typed), "");
}

TEST_F(ZipPasswordTest, WithoutAKeyringAnOlderCopysPasswordStaysUntouchedAndStillOpensTheBackup) {
  NoSessionBus bus;
  putBackup(QStringLiteral("Old Zip 4"));
  const QString stored = ScrambledSettingsPassword(QStringLiteral("Old Zip 4"));
  kivoIni().writeString(kZipSection, QStringLiteral("Password"), stored);
  kivoIni().writeBool(kZipSection, QStringLiteral("UsePassword"), true);
  const std::string before = zipTestBytes(KivoIniFileName()).toStdString();
  auto w = window();
  EXPECT_TRUE(encrypt(*w)->isChecked());
  ASSERT_TRUE(restore(*w)) << logText(*w).toStdString();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(zipTestBytes(KivoIniFileName()).toStdString(), before);
  EXPECT_TRUE(logText(*w).contains(QStringLiteral("No keyring is available")));
  // A new password typed in is used for this opening only; the older one is never rewritten.
  typed = QStringLiteral("New Zip 5");
  w->show();
  encrypt(*w)->click();  // off
  encrypt(*w)->click();  // on again, asking
  w->hide();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(IniFile(KivoIniFileName()).readString(kZipSection, QStringLiteral("Password")).toStdString(),
            stored.toStdString());
  EXPECT_EQ(filesHolding(typed), "");
}
