// The e-mail account settings and the relay switch.
#include "common/INISettingsEmail.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/SettingsSecrets.h"

#include <QDebug>

namespace kivo {

namespace {
// Reads and writes the mail account in one INI section and picks between that account and the
// relay for sending. Plain values go straight to the IniFile, while both passwords pass through
// the settings-secret functions, with the scrambled hexadecimal text as their form in the file.
// The server and the relay values fall back to a defaults file that is opened on first need. The
// _Handled getters apply the relay switch on top of the plain getters.
const QString kAddress = QStringLiteral("Address");
const QString kServer = QStringLiteral("Server");
const QString kUserID = QStringLiteral("UserID");
const QString kPassword = QStringLiteral("Password");
const QString kReplyTo = QStringLiteral("ReplyTo");
const QString kLetVendaraHandle = QStringLiteral("LetVendaraHandle");
const QString kRelayServer = QStringLiteral("RelayServer");
const QString kRelayUserID = QStringLiteral("RelayUserID");
const QString kRelayPassword = QStringLiteral("RelayPassword");
}  // namespace

// Only a reference to the IniFile is kept, so it must outlive this object.
TIniSettingsEmail::TIniSettingsEmail(IniFile &ini, const QString &section) : m_ini(ini), m_section(section) {}

// Defined here because the header only forward-declares IniFile, and destroying m_defaults needs
// the complete type.
TIniSettingsEmail::~TIniSettingsEmail() = default;

QString TIniSettingsEmail::defaultOf(const QString &key) const {
  // Opened once and then kept, also when no file was found, so the warning appears once per
  // object.
  if (!m_defaults) {
    const QString file = DefaultsIniFileName();
    if (file.isEmpty())
      qWarning() << "No defaults.ini found: the mail server and relay have no defaults";
    m_defaults = std::make_unique<IniFile>(file);
  }
  // An empty name marks that no defaults file exists; every default is then empty.
  if (m_defaults->fileName().isEmpty())
    return QString();
  return m_defaults->readString(m_section, key);
}

// The flag travels with the text, so that a value that could not be read differs from a password
// that is really empty.
StoredSecret TIniSettingsEmail::unscrambled(const QString &key, const QString &stored) const {
  bool ok = false;
  const QString plain = DecryptFromHexString(stored, &ok);
  if (!ok)
    qWarning().noquote() << "Unreadable scrambled value ignored:" << m_section << key;
  // An unreadable value stays in the file as it is: nothing of it goes to the keyring.
  return StoredSecret{plain, ok};
}

QString TIniSettingsEmail::secretValue(const QString &key, const QString &scrambledDefault) const {
  return ReadSettingsSecret(
      m_ini, m_section, key, [&](const QString &stored) { return unscrambled(key, stored); },
      scrambledDefault.isEmpty() ? QString() : unscrambled(key, scrambledDefault).plain);
}

QString TIniSettingsEmail::GetAddress() const { return m_ini.readString(m_section, kAddress); }
bool TIniSettingsEmail::SetAddress(const QString &value) { return m_ini.writeString(m_section, kAddress, value); }
QString TIniSettingsEmail::GetSmtpServer() const { return m_ini.readString(m_section, kServer, defaultOf(kServer)); }
bool TIniSettingsEmail::SetSmtpServer(const QString &value) { return m_ini.writeString(m_section, kServer, value); }
QString TIniSettingsEmail::GetUserID() const { return m_ini.readString(m_section, kUserID, QStringLiteral("Default")); }
bool TIniSettingsEmail::SetUserID(const QString &value) { return m_ini.writeString(m_section, kUserID, value); }
QString TIniSettingsEmail::GetPassword() const { return secretValue(kPassword, QString()); }
bool TIniSettingsEmail::SetPassword(const QString &value) {
  // The scrambler is handed over as a function, leaving it to WriteSettingsSecret whether the
  // scrambled form is needed.
  return WriteSettingsSecret(m_ini, m_section, kPassword, value, &EncryptToHexString);
}
QString TIniSettingsEmail::GetReplyTo() const { return m_ini.readString(m_section, kReplyTo); }
bool TIniSettingsEmail::SetReplyTo(const QString &value) { return m_ini.writeString(m_section, kReplyTo, value); }
// A missing or non-numeric value, even "true", reads as off; any number other than 0 is on.
bool TIniSettingsEmail::GetLetVendaraHandle() const { return m_ini.readBool(m_section, kLetVendaraHandle, false); }
bool TIniSettingsEmail::SetLetVendaraHandle(bool value) { return m_ini.writeBool(m_section, kLetVendaraHandle, value); }

QString TIniSettingsEmail::RelayServer() const {
  return m_ini.readString(m_section, kRelayServer, defaultOf(kRelayServer));
}
QString TIniSettingsEmail::RelayUserID() const {
  return m_ini.readString(m_section, kRelayUserID, defaultOf(kRelayUserID));
}
// Unlike the other relay defaults, this one is scrambled in the defaults file, so it goes through
// secretValue.
QString TIniSettingsEmail::RelayPassword() const { return secretValue(kRelayPassword, defaultOf(kRelayPassword)); }

// The switch is read again on each call, here and in the two getters below. Server, user and
// password belong together, so all three must test the same switch, and it should not change
// between the calls for one message.
QString TIniSettingsEmail::SmtpServer_Handled() const {
  return GetLetVendaraHandle() ? RelayServer() : GetSmtpServer();
}
QString TIniSettingsEmail::UserID_Handled() const { return GetLetVendaraHandle() ? RelayUserID() : GetUserID(); }
QString TIniSettingsEmail::Password_Handled() const { return GetLetVendaraHandle() ? RelayPassword() : GetPassword(); }

}  // namespace kivo
