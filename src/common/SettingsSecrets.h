// Passwords that belong to a settings file but are kept in the user's keyring.
//
// A settings file names a password (kivo.ini [Email] Password, [TXT] Secret, [Database] Password,
// Synchro.ini's servers); the password itself lies in the keyring, under the file's absolute path,
// the section and the key (SettingsSecretKey). Older copies kept it in the file, scrambled with a
// fixed key: such a value is read once, moved into the keyring and removed from the file.
//
//   const QString password = ReadSettingsSecret(ini, "Email", "Password", unscramble);
//   WriteSettingsSecret(ini, "Email", "Password", typed, scramble);
//
// Where no keyring answers (a computer without a desktop session, the tests), the file goes on
// holding the scrambled form as before: a value found there is read and left there, a new one is
// written there, and the first time in a run each such key is logged.
#pragma once

#include "common/SecretStore.h"

#include <QString>

#include <functional>
#include <memory>

namespace kivo {

class IniFile;

// The store the settings' passwords go to: the user's keyring, service "Kivo", until replaced. Once
// the keyring has failed to answer, the rest of the run takes it as absent.
SecretStore &settingsSecretStore();
// Puts `store` in its place (nullptr: the keyring again) and gives back the one it replaces.
std::shared_ptr<SecretStore> setSettingsSecretStore(std::shared_ptr<SecretStore> store);

// "<absolute path of the file>|<section>|<key>", section and key in lower case (the file's own
// names are case-insensitive).
QString SettingsSecretKey(const IniFile &ini, const QString &section, const QString &key);

// What a value stored in the file stands for: the password, and whether it may leave the file
// (false for a form that is not surely a scramble: it stays where it is, and is used as read).
struct StoredSecret {
  QString plain;
  bool movable = true;
};
using SecretFromFile = std::function<StoredSecret(const QString &stored)>;
using SecretToFile = std::function<QString(const QString &plain)>;

// The password of `key`: a non-empty value in the file first (moved into the keyring when there
// is one), else the keyring's, else `def`.
QString ReadSettingsSecret(IniFile &ini, const QString &section, const QString &key, const SecretFromFile &fromFile,
                           const QString &def = QString());
// Keeps `plain` (an empty one removes it): in the keyring, the file's key removed; without a
// keyring in the file as `toFile` stores it. False when neither took it (the reason logged).
bool WriteSettingsSecret(IniFile &ini, const QString &section, const QString &key, const QString &plain,
                         const SecretToFile &toFile);

}  // namespace kivo
