// Where the offsite backup's zip password is kept: the user's keyring, never a file.
//
//   KeyringZipPasswordStore store;
//   QString password;
//   switch (store.read(ZipPasswordKey(company, office), password)) { ... }
//
// Each call answers whether the keyring took part: Done, NotFound (the keyring holds no password
// under the key) or NoKeyring (no keyring answered: no Secret Service or wallet on the session
// bus, access refused, or no answer in time). A caller that meets NoKeyring keeps the password in
// memory only.
#pragma once

#include <QString>

namespace kivo::kivoutil {

class ZipPasswordStore {
public:
  enum class Answer { Done, NotFound, NoKeyring };

  virtual ~ZipPasswordStore() = default;
  // Done with the password in `password`; NotFound or NoKeyring with `password` left as it was.
  virtual Answer read(const QString &key, QString &password) = 0;
  virtual Answer write(const QString &key, const QString &password) = 0;
  // Done also when there was nothing to remove.
  virtual Answer remove(const QString &key) = 0;
};

// The key of an office's zip password: its folder on the backup server, "<company>/<office>"
// (the names as ServerFolderName gives them). The password opens the backups kept there, so every
// window that backs up to or restores from that folder needs this one password, wherever the data
// folder happens to be mounted on this computer.
QString ZipPasswordKey(const QString &companyFolder, const QString &officeFolder);

// The user's keyring through QtKeychain (Secret Service, KWallet), service "Kivo KivoUtil". Each
// job runs in a local event loop that lets the windows repaint but takes no user input; one that
// has not answered within `timeoutMs` counts as no keyring (it finishes on its own later). The
// insecure fallback to a plain settings file is always off.
class KeyringZipPasswordStore : public ZipPasswordStore {
public:
  static inline const QString kService = QStringLiteral("Kivo KivoUtil");

  explicit KeyringZipPasswordStore(int timeoutMs = 5000) : m_timeoutMs(timeoutMs) {}
  Answer read(const QString &key, QString &password) override;
  Answer write(const QString &key, const QString &password) override;
  Answer remove(const QString &key) override;

private:
  int m_timeoutMs;
};

}  // namespace kivo::kivoutil
