// A secret store in memory standing in for the user's keyring: what it holds, by key.
#pragma once

#include "common/SecretStore.h"
#include "common/SettingsSecrets.h"

#include <QMap>

#include <memory>

namespace kivo::test {

class SecretStoreStandIn : public SecretStore {
public:
  Answer read(const QString &key, QString &password) override {
    ++reads;
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
      return Answer::NotFound;
    password = *it;
    return Answer::Done;
  }
  Answer write(const QString &key, const QString &password) override {
    entries.insert(key, password);
    return Answer::Done;
  }
  Answer remove(const QString &key) override {
    entries.remove(key);
    return Answer::Done;
  }

  QMap<QString, QString> entries;
  int reads = 0;  // how often the keyring was asked
};

// A keyring for the settings' passwords while it lives (setSettingsSecretStore), the previous
// store put back when it goes.
//
//   kivo::test::ScopedKeyring keyring;
//   EXPECT_EQ(keyring->entries.size(), 1);
class ScopedKeyring {
public:
  ScopedKeyring() : m_store(std::make_shared<SecretStoreStandIn>()), m_previous(setSettingsSecretStore(m_store)) {}
  ~ScopedKeyring() { setSettingsSecretStore(std::move(m_previous)); }
  ScopedKeyring(const ScopedKeyring &) = delete;
  ScopedKeyring &operator=(const ScopedKeyring &) = delete;

  SecretStoreStandIn *operator->() const { return m_store.get(); }

private:
  std::shared_ptr<SecretStoreStandIn> m_store;
  std::shared_ptr<SecretStore> m_previous;
};

}  // namespace kivo::test
