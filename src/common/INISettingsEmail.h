// The outgoing-mail account of the workstation in "kivo.ini" [Email], and the product relay.
#pragma once

#include "common/SettingsSecrets.h"

#include <QString>

#include <memory>

namespace kivo {

class IniFile;

// The passwords are kept in the user's keyring (SettingsSecrets.h); a password an older copy
// stored scrambled in the file (EncryptToHexString) moves there when it is first read, and without
// a keyring the file goes on holding it scrambled. The rest is plain text.
//
// The product's mail relay (used for sending while LetVendaraHandle is on) is a set of settings,
// not built into the program: [Email] RelayServer, RelayUserID and RelayPassword (kept like
// Password) in "kivo.ini", defaulting to the same keys of the installation's "defaults.ini"
// (DefaultsIniFileName, where RelayPassword stays scrambled: the installation's file is the
// product's, not the user's), as is the default of Server.
class TIniSettingsEmail {
public:
  TIniSettingsEmail(IniFile &ini, const QString &section);
  ~TIniSettingsEmail();
  TIniSettingsEmail(const TIniSettingsEmail &) = delete;
  TIniSettingsEmail &operator=(const TIniSettingsEmail &) = delete;

  IniFile &Ini() const { return m_ini; }
  QString Section() const { return m_section; }

  QString GetAddress() const;
  bool SetAddress(const QString &value);
  QString GetSmtpServer() const;
  bool SetSmtpServer(const QString &value);
  QString GetUserID() const;
  bool SetUserID(const QString &value);
  // Never fails: a stored value that is not hexadecimal reads as an empty password (and is logged).
  QString GetPassword() const;
  bool SetPassword(const QString &value);
  QString GetReplyTo() const;
  bool SetReplyTo(const QString &value);
  bool GetLetVendaraHandle() const;
  bool SetLetVendaraHandle(bool value);

  // What the mail sender uses: the relay's values while LetVendaraHandle is on, else the account's.
  QString SmtpServer_Handled() const;
  QString UserID_Handled() const;
  QString Password_Handled() const;

  QString RelayServer() const;
  QString RelayUserID() const;
  QString RelayPassword() const;

private:
  QString defaultOf(const QString &key) const;
  StoredSecret unscrambled(const QString &key, const QString &stored) const;
  // The keyring's password of `key` (moved there from the file first), else the scrambled default.
  QString secretValue(const QString &key, const QString &scrambledDefault) const;

  IniFile &m_ini;
  QString m_section;
  mutable std::unique_ptr<IniFile> m_defaults;
};

}  // namespace kivo
