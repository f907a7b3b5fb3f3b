// Who may use the data while KivoUtil maintains it. Every running Kivo holds a shared claim on
// its data; KivoUtil's maintenance takes the claim exclusively, so it sees a Kivo on any
// workstation, and a Kivo starting during maintenance is refused.
//
//   db::MaintenanceLock lock("KIVO");
//   if (!lock.tryAcquire()) ...;   // a Kivo uses the data: refuse
//   ...                            // held until the guard goes
//
// PostgreSQL: a session-level advisory lock of the connection, per schema. SQLite: the lock file
// "kivoutil.lock" beside the database file (a crashed holder's lock is taken over).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace kivo::db {

// Kivo at start: takes its shared claim on the alias's data, held for as long as this thread's
// connection stays open. False when maintenance holds the data now.
bool holdSharedUse(const QString &alias);

// The workstations whose Kivo holds its shared claim on the alias's data now, this connection's
// own left out, each named as its program named its connection (the host it runs on), sorted.
// PostgreSQL only: on SQLite a Kivo's claim is only a look at a file, and nothing is listed.
QStringList sharedUseWorkstations(const QString &alias);

class MaintenanceLock {
public:
  explicit MaintenanceLock(QString alias);
  ~MaintenanceLock();
  MaintenanceLock(const MaintenanceLock &) = delete;
  MaintenanceLock &operator=(const MaintenanceLock &) = delete;

  // True when the data is now this program's alone (also when it held it already).
  bool tryAcquire();
  void release();
  bool held() const { return m_held; }

private:
  QString m_alias;
  bool m_held = false;
  std::unique_ptr<QLockFile> m_file;
};

}  // namespace kivo::db
