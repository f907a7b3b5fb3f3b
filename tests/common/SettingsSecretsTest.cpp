// The settings' passwords in the user's keyring: a scrambled value an older copy left in kivo.ini
// is read once, moved into the keyring and removed from the file; a new one goes to the keyring
// only; without a keyring the file keeps the scrambled form and the run logs it.
#include "SecretStoreStandIn.h"
#include "SettingsEnv.h"
#include "WarningLog.h"

#include "common/DataAliases.h"
#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/SettingsSecrets.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace settings_secrets_test {

using kivo::test::RowName;
using kivo::test::ScopedKeyring;

struct SecretRow {
  const char *name;
  QString section;
  QString key;
  QString password;
  QString stored;                              // the form an older copy wrote into kivo.ini
  std::function<QString()> read;               // through the program's own accessor
  std::function<bool(const QString &)> write;  // none where the program never writes it
};
void PrintTo(const SecretRow &row, std::ostream *os) { *os << row.name; }

std::vector<SecretRow> secretRows() {
  const QString mail = QStringLiteral("Mail-Pass 1"), relay = QStringLiteral("Relay-Pass 2"),
                database = QStringLiteral("Harbour-View-7");
  return {
      SecretRow{"MailPassword", QStringLiteral("Email"), QStringLiteral("Password"), mail,
                kivo::EncryptToHexString(mail), [] { return kivo::kivoIni().Email().GetPassword(); },
                [](const QString &p) { return kivo::kivoIni().Email().SetPassword(p); }},
      SecretRow{"RelayPassword", QStringLiteral("Email"), QStringLiteral("RelayPassword"), relay,
                kivo::EncryptToHexString(relay), [] { return kivo::kivoIni().Email().RelayPassword(); }, nullptr},
      SecretRow{"DatabasePassword", QStringLiteral("Database"), QStringLiteral("Password"), database,
                kivo::ScrambledSettingsPassword(database), [] { return kivo::DatabasePassword(kivo::kivoIni()); },
                nullptr},
      // Typed into the file in plain text by whoever set up the office.
      SecretRow{"DatabasePasswordTypedPlain", QStringLiteral("Database"), QStringLiteral("Password"), database,
                database, [] { return kivo::DatabasePassword(kivo::kivoIni()); }, nullptr},
  };
}

class SecretsFixture : public kivo::test::SettingsEnv {
protected:
  void SetUp() override {
    SettingsEnv::SetUp();
    ASSERT_TRUE(QDir().mkpath(config()));
  }
  QString ini() const { return kivo::KivoIniFileName(); }
  void putOldSettings(const SecretRow &row) {
    writeFile(ini(), "[Setup]\nDataDir=" + root().toUtf8() + "data/\n\n[" + row.section.toUtf8() +
                         "]\nServer=mail.example.com\n" + row.key.toUtf8() + "=" + row.stored.toUtf8() + "\n");
    kivo::resetKivoIni();
  }
  // Whether kivo.ini holds the password in any form: as typed or scrambled.
  bool fileHolds(const QString &password) const {
    const QByteArray bytes = readFile(ini());
    return bytes.contains(password.toUtf8()) || bytes.contains(kivo::EncryptToHexString(password).toUtf8());
  }
  QString keyOf(const SecretRow &row) const { return kivo::SettingsSecretKey(kivo::kivoIni(), row.section, row.key); }
};

class SettingsSecrets : public SecretsFixture, public ::testing::WithParamInterface<SecretRow> {};
using SettingsSecretsWrite = SecretsFixture;

TEST_P(SettingsSecrets, AnOlderCopysScrambledPasswordMovesIntoTheKeyringOnce) {
  const SecretRow &row = GetParam();
  ScopedKeyring keyring;
  putOldSettings(row);
  EXPECT_EQ(row.read(), row.password);
  EXPECT_EQ(keyring->entries.value(keyOf(row)), row.password);
  EXPECT_FALSE(kivo::kivoIni().valueExists(row.section, row.key));
  EXPECT_FALSE(fileHolds(row.password)) << readFile(ini()).constData();
  // The rest of the section stays.
  EXPECT_EQ(kivo::kivoIni().readString(row.section, QStringLiteral("Server")), QStringLiteral("mail.example.com"));
  // The next start reads it from the keyring.
  kivo::resetKivoIni();
  EXPECT_EQ(row.read(), row.password);
  EXPECT_EQ(keyring->entries.size(), 1);
}

TEST_P(SettingsSecrets, WithoutAKeyringThePasswordIsReadFromTheFileLeftThereAndLogged) {
  const SecretRow &row = GetParam();
  // The keyring itself, with no session bus to reach it (the test run has none).
  const std::shared_ptr<kivo::SecretStore> previous = kivo::setSettingsSecretStore(nullptr);
  putOldSettings(row);
  kivo::test::WarningLog log;
  EXPECT_EQ(row.read(), row.password);
  EXPECT_EQ(row.read(), row.password);
  kivo::setSettingsSecretStore(previous);
  EXPECT_TRUE(fileHolds(row.password) && !readFile(ini()).contains(row.password.toUtf8()))
      << "kept scrambled: " << readFile(ini()).constData();
  const QString logged = log.lines.join(u'\n');
  EXPECT_TRUE(logged.contains(QStringLiteral("No keyring is available")) && logged.contains(row.key) &&
              logged.contains(ini()))
      << logged.toStdString();
}

INSTANTIATE_TEST_SUITE_P(KivoIni, SettingsSecrets, ::testing::ValuesIn(secretRows()), RowName());

TEST_F(SettingsSecretsWrite, ATypedMailPasswordGoesToTheKeyringOnlyAndAnEmptyOneRemovesIt) {
  const SecretRow row = secretRows().front();
  ScopedKeyring keyring;
  putOldSettings(row);
  ASSERT_TRUE(row.write(QStringLiteral("New-Mail 9")));
  EXPECT_EQ(keyring->entries.value(keyOf(row)), QStringLiteral("New-Mail 9"));
  EXPECT_FALSE(fileHolds(QStringLiteral("New-Mail 9")));
  EXPECT_FALSE(fileHolds(row.password)) << "the older copy's password goes with it";
  kivo::resetKivoIni();
  EXPECT_EQ(row.read(), QStringLiteral("New-Mail 9"));
  ASSERT_TRUE(row.write(QString()));
  EXPECT_TRUE(keyring->entries.isEmpty());
  EXPECT_EQ(row.read(), QString());
}

TEST_F(SettingsSecretsWrite, WithoutAKeyringATypedMailPasswordIsKeptScrambledInTheFile) {
  const SecretRow row = secretRows().front();
  const std::shared_ptr<kivo::SecretStore> previous = kivo::setSettingsSecretStore(nullptr);
  putOldSettings(row);
  kivo::test::WarningLog log;
  EXPECT_TRUE(row.write(QStringLiteral("New-Mail 9")));
  kivo::resetKivoIni();
  EXPECT_EQ(row.read(), QStringLiteral("New-Mail 9"));
  kivo::setSettingsSecretStore(previous);
  EXPECT_TRUE(fileHolds(QStringLiteral("New-Mail 9")) && !readFile(ini()).contains("New-Mail 9"));
  EXPECT_TRUE(log.lines.join(u'\n').contains(QStringLiteral("No keyring is available")))
      << log.lines.join(u'\n').toStdString();
}

}  // namespace settings_secrets_test
