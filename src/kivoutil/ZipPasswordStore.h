// Where the offsite backup's zip password is kept: the user's keyring (common/SecretStore.h),
// service "Kivo KivoUtil", never a file. A caller that meets NoKeyring keeps the password in
// memory only.
#pragma once

#include "common/SecretStore.h"

namespace kivo::kivoutil {

using ZipPasswordStore = SecretStore;

class KeyringZipPasswordStore : public KeyringSecretStore {
public:
  static inline const QString kService = QStringLiteral("Kivo KivoUtil");
  explicit KeyringZipPasswordStore(int timeoutMs = 5000) : KeyringSecretStore(kService, timeoutMs) {}
};

// The key of an office's zip password: its folder on the backup server, "<company>/<office>"
// (the names as ServerFolderName gives them). The password opens the backups kept there, so every
// window that backs up to or restores from that folder needs this one password, wherever the data
// folder happens to be mounted on this computer.
inline QString ZipPasswordKey(const QString &companyFolder, const QString &officeFolder) {
  return companyFolder + u'/' + officeFolder;
}

}  // namespace kivo::kivoutil
