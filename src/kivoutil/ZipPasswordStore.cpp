// The offsite backup's zip password in the user's keyring.
#include "kivoutil/ZipPasswordStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace kivo::kivoutil {

QString ZipPasswordKey(const QString &companyFolder, const QString &officeFolder) {
  return companyFolder + u'/' + officeFolder;
}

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

}  // namespace

ZipPasswordStore::Answer KeyringZipPasswordStore::read(const QString &key, QString &password) {
  const KeyringOutcome o = runKeyringJob(new QKeychain::ReadPasswordJob(kService), key, m_timeoutMs);
  if (!o.answered)
    return Answer::NoKeyring;
  if (o.error == QKeychain::NoError) {
    password = o.text;
    return Answer::Done;
  }
  return o.error == QKeychain::EntryNotFound ? Answer::NotFound : Answer::NoKeyring;
}

ZipPasswordStore::Answer KeyringZipPasswordStore::write(const QString &key, const QString &password) {
  auto *job = new QKeychain::WritePasswordJob(kService);
  job->setTextData(password);
  const KeyringOutcome o = runKeyringJob(job, key, m_timeoutMs);
  return o.answered && o.error == QKeychain::NoError ? Answer::Done : Answer::NoKeyring;
}

ZipPasswordStore::Answer KeyringZipPasswordStore::remove(const QString &key) {
  const KeyringOutcome o = runKeyringJob(new QKeychain::DeletePasswordJob(kService), key, m_timeoutMs);
  return o.answered && (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound) ? Answer::Done
                                                                                              : Answer::NoKeyring;
}

}  // namespace kivo::kivoutil
