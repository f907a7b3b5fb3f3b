// Settings passwords in the user's keyring, moved there from the files of older copies.
#include "common/SettingsSecrets.h"

#include "common/IniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <atomic>

namespace kivo {

namespace {

QMutex g_storeMutex;

// The keyring, asked until it first fails to answer: from then on this run takes it as absent
// rather than wait for it at every password (a keyring that does not answer makes each job wait
// out its time).
class RememberedKeyring : public SecretStore {
public:
  Answer read(const QString &key, QString &password) override {
    return noted(m_absent ? Answer::NoKeyring : m_keyring.read(key, password));
  }
  Answer write(const QString &key, const QString &password) override {
    return noted(m_absent ? Answer::NoKeyring : m_keyring.write(key, password));
  }
  Answer remove(const QString &key) override { return noted(m_absent ? Answer::NoKeyring : m_keyring.remove(key)); }

private:
  Answer noted(Answer answer) {
    // Off the application's thread the keyring is not asked at all: that says nothing of it.
    if (answer == Answer::NoKeyring && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
      m_absent = true;
    return answer;
  }
  KeyringSecretStore m_keyring{QStringLiteral("Kivo")};
  std::atomic<bool> m_absent{false};
};

std::shared_ptr<SecretStore> &storeSlot() {
  static std::shared_ptr<SecretStore> store;
  return store;
}

std::shared_ptr<SecretStore> currentStore() {
  QMutexLocker lock(&g_storeMutex);
  std::shared_ptr<SecretStore> &slot = storeSlot();
  if (!slot)
    slot = std::make_shared<RememberedKeyring>();
  return slot;
}

// Tells once per key and run that a password stays in its file for want of a keyring.
void logKeptInFile(const QString &secretKey, const IniFile &ini, const QString &section, const QString &key) {
  static QMutex mutex;
  static QSet<QString> told;
  {
    QMutexLocker lock(&mutex);
    if (told.contains(secretKey))
      return;
    told.insert(secretKey);
  }
  qWarning().noquote() << QStringLiteral("No keyring is available: the password [%1] %2 stays scrambled in %3")
                              .arg(section, key, ini.fileName());
}

}  // namespace

SecretStore &settingsSecretStore() { return *currentStore(); }

std::shared_ptr<SecretStore> setSettingsSecretStore(std::shared_ptr<SecretStore> store) {
  QMutexLocker lock(&g_storeMutex);
  std::shared_ptr<SecretStore> previous = std::move(storeSlot());
  storeSlot() = std::move(store);
  return previous;
}

QString SettingsSecretKey(const IniFile &ini, const QString &section, const QString &key) {
  return QFileInfo(ini.fileName()).absoluteFilePath() + u'|' + section.toLower() + u'|' + key.toLower();
}

QString ReadSettingsSecret(IniFile &ini, const QString &section, const QString &key, const SecretFromFile &fromFile,
                           const QString &def) {
  const std::shared_ptr<SecretStore> store = currentStore();
  const QString secretKey = SettingsSecretKey(ini, section, key);
  const QString stored = ini.readString(section, key);
  if (!stored.isEmpty()) {
    const StoredSecret secret = fromFile(stored);
    if (!secret.movable)
      return secret.plain;
    if (store->write(secretKey, secret.plain) != SecretStore::Answer::Done) {
      logKeptInFile(secretKey, ini, section, key);
      return secret.plain;
    }
    // Now in the keyring: the file's copy goes. Should that fail, the file's value is read again
    // (and moved again) next time, which is the same password.
    if (!ini.deleteKey(section, key))
      qWarning().noquote() << QStringLiteral("The password [%1] %2 moved into the keyring stays in %3: %4")
                                  .arg(section, key, ini.fileName(), ini.lastError());
    return secret.plain;
  }
  QString fromKeyring;
  switch (store->read(secretKey, fromKeyring)) {
  case SecretStore::Answer::Done: return fromKeyring;
  case SecretStore::Answer::NotFound: return def;
  case SecretStore::Answer::NoKeyring: break;
  }
  return def;
}

bool WriteSettingsSecret(IniFile &ini, const QString &section, const QString &key, const QString &plain,
                         const SecretToFile &toFile) {
  const std::shared_ptr<SecretStore> store = currentStore();
  const QString secretKey = SettingsSecretKey(ini, section, key);
  const SecretStore::Answer answer = plain.isEmpty() ? store->remove(secretKey) : store->write(secretKey, plain);
  if (answer == SecretStore::Answer::Done) {
    if (!ini.valueExists(section, key) || ini.deleteKey(section, key))
      return true;
    qWarning().noquote() << QStringLiteral("An older password [%1] %2 stays in %3: %4")
                                .arg(section, key, ini.fileName(), ini.lastError());
    return false;
  }
  if (!plain.isEmpty())
    logKeptInFile(secretKey, ini, section, key);
  if (ini.writeString(section, key, toFile(plain)))
    return true;
  qWarning().noquote() << QStringLiteral("The password [%1] %2 could not be kept in %3: %4")
                              .arg(section, key, ini.fileName(), ini.lastError());
  return false;
}

}  // namespace kivo
