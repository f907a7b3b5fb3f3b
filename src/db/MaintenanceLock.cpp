// The shared claim of a running Kivo and the exclusive one of KivoUtil's maintenance.
#include "db/MaintenanceLock.h"

#include "db/Connection.h"
#include "db/Sql.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>

namespace kivo::db {

namespace {

// The first half of the advisory lock ("KUTL" in ASCII), apart from the schema lock's key; the
// second half names the schema, as workstations sharing a server but not a schema do not meet.
constexpr qint32 kMaintenanceLockKey = 0x4b55544c;

QString maintenanceLockFile(const QString &alias) {
  QString folder = aliasFolder(alias);
  if (folder.isEmpty())
    return QString();
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  return folder + QStringLiteral("kivoutil.lock");
}

// The key is the layer's own number, written into the statement, which then runs unprepared: one
// round trip to the server rather than three (prepare, run, free).
bool advisory(const QString &alias, const char *function) {
  return sql::scalar(connection(alias), QStringLiteral("SELECT %1(%2, hashtext(current_schema()))")
                                            .arg(QLatin1String(function))
                                            .arg(kMaintenanceLockKey))
      .toBool();
}

}  // namespace

bool holdSharedUse(const QString &alias) {
  if (engineOf(alias) == Engine::PostgreSQL) {
    const bool held = advisory(alias, "pg_try_advisory_lock_shared");
    if (held)
      detail::noteSharedUse(alias);
    return held;
  }
  const QString file = maintenanceLockFile(alias);
  if (file.isEmpty())
    return true;
  // Only a look: Kivos never hold the file, so many may start at once. Maintenance holds the data
  // by keeping the file, so where there is none nothing holds it, and the look writes nothing (a
  // lock taken only to be given back is a file made, synced to disk and removed at every start).
  // A file there is looked at as a lock: a live holder's refuses, a dead holder's is taken over.
  if (!QFileInfo::exists(file))
    return true;
  QLockFile lock(file);
  // However old the file, a live holder still holds it (only a dead holder's lock is taken over).
  lock.setStaleLockTime(0);
  if (!lock.tryLock(0))
    return lock.error() != QLockFile::LockFailedError;
  lock.unlock();
  return true;
}

QStringList sharedUseWorkstations(const QString &alias) {
  if (engineOf(alias) != Engine::PostgreSQL)
    return {};
  // An advisory claim of two keys shows the first as classid and the second as objid, both as
  // unsigned numbers.
  QSqlQuery q =
      sql::run(connection(alias),
               QStringLiteral(
                   "SELECT DISTINCT a.application_name, host(a.client_addr) FROM pg_catalog.pg_locks l "
                   "JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
                   "WHERE l.locktype = 'advisory' AND l.objsubid = 2 AND l.granted AND l.pid <> pg_backend_pid() "
                   "AND l.classid::bigint = ? AND l.objid::bigint = (hashtext(current_schema())::bigint & 4294967295)"),
               {kMaintenanceLockKey});
  QStringList names;
  while (q.next()) {
    QString name = q.value(0).toString();
    if (const qsizetype at = name.indexOf(QLatin1Char('@')); at >= 0)
      name = name.mid(at + 1);
    if (name.isEmpty())
      name = q.value(1).toString();
    if (name.isEmpty())
      name = QStringLiteral("this server");
    if (!names.contains(name))
      names << name;
  }
  names.sort(Qt::CaseInsensitive);
  return names;
}

bool detail::reclaimSharedUse(const QString &alias) {
  try {
    return advisory(alias, "pg_try_advisory_lock_shared");
  } catch (const DbError &e) {
    qWarning("Shared claim not taken again: %s", qPrintable(e.message()));
    return false;
  }
}

MaintenanceLock::MaintenanceLock(QString alias) : m_alias(std::move(alias)) {}

MaintenanceLock::~MaintenanceLock() { release(); }

bool MaintenanceLock::tryAcquire() {
  if (m_held)
    return true;
  if (engineOf(m_alias) == Engine::PostgreSQL) {
    m_held = advisory(m_alias, "pg_try_advisory_lock");
    return m_held;
  }
  const QString file = maintenanceLockFile(m_alias);
  if (file.isEmpty())
    return m_held = true;
  m_file = std::make_unique<QLockFile>(file);
  m_file->setStaleLockTime(0);  // a live holder keeps it however long the work takes
  m_held = m_file->tryLock(0);
  if (!m_held)
    m_file.reset();
  return m_held;
}

void MaintenanceLock::release() {
  if (!m_held)
    return;
  m_held = false;
  if (m_file) {
    m_file->unlock();
    m_file.reset();
    return;
  }
  try {
    advisory(m_alias, "pg_advisory_unlock");
  } catch (const DbError &e) {
    // The connection went away: the server has released the lock with it.
    qWarning("Maintenance lock not released: %s", qPrintable(e.message()));
  }
}

}  // namespace kivo::db
