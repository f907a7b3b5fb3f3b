// Passwords in the user's keyring.
#include "common/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace kivo {

namespace {

struct KeyringOutcome {
  bool answered = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString text;
};

// Starts the job and waits for its answer, at most `timeoutMs`. The job deletes itself when it
// ends, also after the wait has given up on it: deleting a job still under way would leave the
// keyring's reply nothing to land on.
KeyringOutcome runKeyringJob(QKeychain::Job *job, const QString &key, int timeoutMs) {
  KeyringOutcome outcome;
  QEventLoop loop;
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  // The loop is the connection's context: a late answer after the wait finds no receiver.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
    outcome.answered = true;
    outcome.error = done->error();
    if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(done))
      outcome.text = reading->textData();
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  job->start();
  if (!outcome.answered)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return outcome;
}

// The keyring's jobs answer through the application's event loop.
bool onApplicationThread() {
  const QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The keyrings QtKeychain asks on a Linux desktop, by their names on the session bus: the Secret
// Service (GNOME Keyring, KeePassXC and the like) and KDE's wallet daemons.
constexpr const char *kKeyringServices[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5",
                                            "org.kde.kwalletd"};

// Whether the session bus has a keyring on it, running or started on demand. QtKeychain learns
// that there is none only after loading the Secret Service's client library and the GLib stack
// under it, the longest step of a start that reads a server's password; the bus tells in two short
// calls. A bus that does not answer them leaves the question to QtKeychain (and its time-out).
bool noKeyringOnSessionBus(int timeoutMs) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  // Neither the Secret Service nor a wallet is reached other than through the session bus.
  if (!bus.isConnected())
    return true;
  for (const QString &listing : {QStringLiteral("ListNames"), QStringLiteral("ListActivatableNames")}) {
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), listing),
        QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
      return false;
    const QStringList names = reply.arguments().constFirst().toStringList();
    for (const char *service : kKeyringServices)
      if (names.contains(QLatin1String(service)))
        return false;
  }
  return true;
}

}  // namespace

SecretStore::Answer KeyringSecretStore::read(const QString &key, QString &password) {
  if (!onApplicationThread() || noKeyringOnSessionBus(m_timeoutMs))
    return Answer::NoKeyring;
  const KeyringOutcome o = runKeyringJob(new QKeychain::ReadPasswordJob(m_service), key, m_timeoutMs);
  if (!o.answered)
    return Answer::NoKeyring;
  if (o.error == QKeychain::NoError) {
    password = o.text;
    return Answer::Done;
  }
  return o.error == QKeychain::EntryNotFound ? Answer::NotFound : Answer::NoKeyring;
}

SecretStore::Answer KeyringSecretStore::write(const QString &key, const QString &password) {
  if (!onApplicationThread() || noKeyringOnSessionBus(m_timeoutMs))
    return Answer::NoKeyring;
  auto *job = new QKeychain::WritePasswordJob(m_service);
  job->setTextData(password);
  const KeyringOutcome o = runKeyringJob(job, key, m_timeoutMs);
  return o.answered && o.error == QKeychain::NoError ? Answer::Done : Answer::NoKeyring;
}

SecretStore::Answer KeyringSecretStore::remove(const QString &key) {
  if (!onApplicationThread() || noKeyringOnSessionBus(m_timeoutMs))
    return Answer::NoKeyring;
  const KeyringOutcome o = runKeyringJob(new QKeychain::DeletePasswordJob(m_service), key, m_timeoutMs);
  return o.answered && (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound) ? Answer::Done
                                                                                              : Answer::NoKeyring;
}

}  // namespace kivo
