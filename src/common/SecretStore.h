// Where passwords are kept: the user's keyring, never a file.
//
//   KeyringSecretStore store(QStringLiteral("Kivo KivoUtil"));
//   QString password;
//   switch (store.read(key, password)) { ... }
//
// Each call answers whether the keyring took part: Done, NotFound (the keyring holds no password
// under the key) or NoKeyring (no keyring answered: no Secret Service or wallet on the session
// bus, access refused, no answer in time, or a call from a thread other than the application's).
#pragma once

#include <QString>

namespace kivo {

class SecretStore {
public:
  enum class Answer { Done, NotFound, NoKeyring };

  virtual ~SecretStore() = default;
  // Done with the password in `password`; NotFound or NoKeyring with `password` left as it was.
  virtual Answer read(const QString &key, QString &password) = 0;
  virtual Answer write(const QString &key, const QString &password) = 0;
  // Done also when there was nothing to remove.
  virtual Answer remove(const QString &key) = 0;
};

// The user's keyring through QtKeychain (Secret Service, KWallet), under `service`. The session
// bus is asked first whether it has either: without one the answer is NoKeyring at once, and
// QtKeychain's client libraries are never loaded. Each job runs
// in a local event loop that lets the windows repaint but takes no user input; one that has not
// answered within `timeoutMs` counts as no keyring (it finishes on its own later). The insecure
// fallback to a plain settings file is always off. Jobs run on the application's thread only: a
// call from another thread answers NoKeyring.
class KeyringSecretStore : public SecretStore {
public:
  explicit KeyringSecretStore(QString service, int timeoutMs = 5000)
      : m_service(std::move(service)), m_timeoutMs(timeoutMs) {}
  Answer read(const QString &key, QString &password) override;
  Answer write(const QString &key, const QString &password) override;
  Answer remove(const QString &key) override;

private:
  QString m_service;
  int m_timeoutMs;
};

}  // namespace kivo
