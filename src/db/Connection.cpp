// Alias registry, per-thread connections and change announcements.
#include "db/Connection.h"
#include "db/SeparateConnection.h"

#include "db/Collation.h"
#include "db/DbError.h"
#include "db/DirectStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kivo::db {

namespace {

struct AliasEntry {
  AliasConfig config;
  QString displayName;
  int generation = 0;
};

QMutex g_mutex;
QHash<QString, AliasEntry> &aliases() {
  static QHash<QString, AliasEntry> map;
  return map;
}
int g_generation = 0;
std::atomic<int> g_opened{0};
std::atomic<int> g_schemaGeneration{0};

// This thread's open connections: alias key -> the Qt connection name and the alias generation
// it was opened for. Every open gets a name of its own, so whoever keeps prepared statements can
// tell a reopened connection from the one they were prepared on.
struct OpenConnection {
  QString name;
  int generation = 0;
};
thread_local QHash<QString, OpenConnection> t_connections;
thread_local QHash<QString, int> t_depth;
thread_local QHash<QString, quint64> t_serial;
thread_local quint64 t_lastSerial = 0;
thread_local QHash<QString, QStringList> t_pending;
// Aliases whose connection holds Kivo's shared claim on the data (holdSharedUse).
thread_local QSet<QString> t_sharedUse;

// A connection of this thread being opened on a thread of its own (openConnectionAhead): the
// opening thread hands the driver over to the thread it opens for before it ends, so the
// connection is this thread's once the opening has been joined.
struct AheadOpening {
  QString name;
  int generation = 0;
  std::thread opener;
  std::exception_ptr failure;
  ~AheadOpening() {
    if (opener.joinable())
      opener.join();
  }
};
thread_local QHash<QString, std::shared_ptr<AheadOpening>> t_ahead;

QString key(const QString &alias) { return alias.trimmed().toUpper(); }

// The alias's entry as it stands now; nullopt for an unknown alias.
std::optional<AliasEntry> findAlias(const QString &k) {
  QMutexLocker lock(&g_mutex);
  auto it = aliases().constFind(k);
  if (it == aliases().constEnd())
    return std::nullopt;
  return *it;
}

// The alias key of one of the layer's own connections ("kivo:<key>:..."); empty for another.
QString keyOfConnection(const QString &connectionName) {
  if (!connectionName.startsWith(QLatin1String("kivo:")))
    return QString();
  return connectionName.section(QLatin1Char(':'), 1, 1);
}

// The server ended the session (administrator command, crash shutdown, starting up): it ran
// nothing of the statement that met it.
bool serverEndedSession(const QSqlError &error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("57P01") || code == QLatin1String("57P02") || code == QLatin1String("57P03");
}

// Damaged SQLite files by absolute path. g_anyDamaged lets every statement skip the look-up
// while no file is damaged.
QMutex g_damageMutex;
QSet<QString> g_damaged;
std::atomic<bool> g_anyDamaged{false};
std::atomic<int> g_quickChecks{0};

QString damageKey(const QString &file) { return QFileInfo(file).absoluteFilePath(); }
QString damageMarker(const QString &file) { return file + QStringLiteral("-damaged"); }

bool fileDamaged(const QString &file) {
  if (!g_anyDamaged.load(std::memory_order_acquire))
    return false;
  QMutexLocker lock(&g_damageMutex);
  return g_damaged.contains(damageKey(file));
}

void markDamaged(const QString &file) {
  {
    QMutexLocker lock(&g_damageMutex);
    g_damaged.insert(damageKey(file));
    g_anyDamaged.store(true, std::memory_order_release);
  }
  // Beside the file, never in it: the next start checks the file again even if it closes cleanly.
  QFile marker(damageMarker(file));
  if (!marker.exists() && marker.open(QIODevice::WriteOnly))
    marker.write("The engine reported this database file damaged; it is not written to until it passes a check.\n");
}

void forgetDamage(const QString &file) {
  {
    QMutexLocker lock(&g_damageMutex);
    g_damaged.remove(damageKey(file));
    g_anyDamaged.store(!g_damaged.isEmpty(), std::memory_order_release);
  }
  QFile::remove(damageMarker(file));
}

// The SQLite files this process has open, by Qt connection name. A write-ahead log beside a file
// one of them still holds is that connection's, not a crash's: each thread's connection, the
// synchronisation server's sessions among them, would otherwise check the whole file again.
// g_sqliteOpenMutex is held from the look at the file to the end of its open, so no other thread
// opens the same file half-way through.
QMutex g_sqliteOpenMutex;
QHash<QString, QString> g_sqliteConnections;

// Under g_sqliteOpenMutex. Connections Qt no longer knows are forgotten on the way.
bool heldByThisProcess(const QString &file) {
  bool held = false;
  for (auto it = g_sqliteConnections.begin(); it != g_sqliteConnections.end();) {
    if (!QSqlDatabase::contains(it.key())) {
      it = g_sqliteConnections.erase(it);
      continue;
    }
    held = held || it.value() == file;
    ++it;
  }
  return held;
}

// Another program has the file open: while one of its connections uses the write-ahead log,
// SQLite holds a shared lock on the log index's dead-man-switch byte (offset 128 of the -shm
// file), which a crash releases. Asked with an open-file-description lock query, which places no
// lock. Only while this process holds no connection to the file: closing a descriptor of the
// -shm would drop the locks SQLite's own descriptors hold on it in this process.
bool heldByAnotherProcess(const QString &file) {
  const QByteArray shm = QFile::encodeName(file + QStringLiteral("-shm"));
  const int fd = ::open(shm.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 128;
  lock.l_len = 1;
  const bool asked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
  ::close(fd);
  return asked && lock.l_type != F_UNLCK;
}

bool sqliteReportsDamage(const QSqlError &e) {
  // Qt gives SQLite's result code as the native code; an extended code keeps the primary one in
  // its low byte. 11: SQLITE_CORRUPT, 26: SQLITE_NOTADB.
  bool numeric = false;
  const int code = e.nativeErrorCode().toInt(&numeric);
  if (numeric && ((code & 0xff) == 11 || (code & 0xff) == 26))
    return true;
  const QString text = e.databaseText();
  return text.contains(QLatin1String("malformed"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("file is not a database"), Qt::CaseInsensitive);
}

bool isSqlite(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QSQLITE"); }

QString damagedMessage(const QString &file) {
  return QStringLiteral(
             "The database file %1 is damaged: nothing more is written to it. Repair it or restore it "
             "from a backup.")
      .arg(QDir::toNativeSeparators(file));
}

// Statements that change the file. Everything else (SELECT, PRAGMA, transaction control) reads.
bool writes(const QString &statement) {
  static const QStringList words{QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
                                 QStringLiteral("REPLACE"), QStringLiteral("CREATE"),  QStringLiteral("DROP"),
                                 QStringLiteral("ALTER"),   QStringLiteral("REINDEX"), QStringLiteral("VACUUM")};
  const QString s = statement.trimmed();
  qsizetype end = 0;
  while (end < s.size() && s.at(end).isLetter())
    ++end;
  return words.contains(s.left(end), Qt::CaseInsensitive);
}

// Waits for the connection being opened ahead for the alias and takes it out of the list; null
// when there is none.
std::shared_ptr<AheadOpening> takeAhead(const QString &k) {
  std::shared_ptr<AheadOpening> ahead = t_ahead.take(k);
  if (ahead && ahead->opener.joinable())
    ahead->opener.join();
  return ahead;
}

// An opening not taken: its connection leaves Qt's list (a failed one left nothing there).
void letGo(const AheadOpening &ahead) {
  if (!ahead.failure)
    QSqlDatabase::removeDatabase(ahead.name);
}

void dropConnection(const QString &k) {
  if (const std::shared_ptr<AheadOpening> ahead = takeAhead(k))
    letGo(*ahead);
  const QString name = t_connections.take(k).name;
  if (name.isEmpty())
    return;
  // The engine closes no connection that still has statements prepared on it.
  sql::direct::release(name);
  {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isOpen())
      db.close();
  }
  QSqlDatabase::removeDatabase(name);
  t_depth.remove(k);
  t_serial.remove(k);
  t_pending.remove(k);
}

// Why the folder of a data file is missing: it could not be made. The nearest folder above it
// that exists says why: a file standing where a folder should be, no right to make a folder
// there, or a disk that takes no writes.
QString missingFolderProblem(const QString &folder) {
  const QString shown = QDir::toNativeSeparators(folder);
  QString existing = QDir::cleanPath(folder);
  QString firstMissing = existing;
  while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
    const QString up = QFileInfo(existing).absolutePath();
    if (up == existing)
      break;
    firstMissing = existing;
    existing = up;
  }
  const QString above = QDir::toNativeSeparators(existing);
  if (!QFileInfo(existing).isDir())
    return QStringLiteral("The data folder %1 could not be made: %2 is a file, not a folder.").arg(shown, above);
  const QByteArray path = QFile::encodeName(existing);
  if (::access(path.constData(), W_OK | X_OK) != 0) {
    if (errno == EROFS)
      return QStringLiteral("The data folder %1 could not be made: %2 is on a disk that cannot be written to.")
          .arg(shown, above);
    return QStringLiteral(
               "The data folder %1 could not be made: no permission to create a folder in %2; its owner or an "
               "administrator must make the folder or give this user the right to write there.")
        .arg(shown, above);
  }
  return QStringLiteral("The data folder %1 does not exist: the folder %2 is missing.")
      .arg(shown, QDir::toNativeSeparators(firstMissing));
}

// What a data file needs before the engine opens it: its folder readable and writable (the engine
// keeps its journal files beside the file) and the file readable and writable. Said first and by
// name, so that a permission problem is never reported as damage; empty when all is there. The
// effective user's rights, as the engine will meet them.
QString sqlitePermissionProblem(const QString &file) {
  const QFileInfo info(file);
  const QString folder = QDir::toNativeSeparators(info.absolutePath());
  const QByteArray folderPath = QFile::encodeName(info.absolutePath());
  if (!QFileInfo(info.absolutePath()).isDir())
    return missingFolderProblem(info.absolutePath());
  if (::access(folderPath.constData(), R_OK | X_OK) != 0)
    return QStringLiteral(
               "No permission to read the data folder %1: its owner or an administrator must give this "
               "user the right to read it.")
        .arg(folder);
  if (::access(folderPath.constData(), W_OK) != 0)
    return QStringLiteral(
               "No permission to write in the data folder %1: the database there keeps its working files "
               "beside it, so this user needs the right to write in the folder.")
        .arg(folder);
  if (!info.exists())
    return QString();
  const QByteArray filePath = QFile::encodeName(info.absoluteFilePath());
  if (::access(filePath.constData(), R_OK) != 0)
    return QStringLiteral(
               "No permission to read the database file %1: this user needs the right to read and "
               "write it.")
        .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
  if (::access(filePath.constData(), W_OK) != 0)
    return QStringLiteral(
               "No permission to write to the database file %1: it is read-only for this user, who "
               "needs the right to write it.")
        .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
  return QString();
}

QSqlDatabase openSqlite(const QString &name, const AliasConfig &c, bool readOnly = false) {
  const QString permission = sqlitePermissionProblem(c.sqliteFile);
  if (!permission.isEmpty())
    throw DbError(DbErrorKind::Connection, permission);
  // Looked at before opening: the open itself creates the -shm of a WAL file. A log that a
  // connection still open here or in another program is using was left by no crash.
  QMutexLocker openLock(&g_sqliteOpenMutex);
  const QString file = QFileInfo(c.sqliteFile).absoluteFilePath();
  const bool logLeft = QFileInfo::exists(c.sqliteFile + QStringLiteral("-wal")) ||
                       QFileInfo::exists(c.sqliteFile + QStringLiteral("-shm"));
  const bool uncleanClose = (logLeft && !heldByThisProcess(file) && !heldByAnotherProcess(file)) ||
                            QFileInfo::exists(damageMarker(c.sqliteFile));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(c.sqliteFile);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(c.busyTimeoutMs) +
                       (readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
  if (!db.open())
    throw DbError(DbErrorKind::Connection,
                  QStringLiteral("Cannot open the database file %1: %2").arg(c.sqliteFile, db.lastError().text()));
  // Before any statement: text columns and indexes name the collation, and lower() must fold as
  // PostgreSQL's does.
  QString textError;
  if (!detail::installSqliteText(db, &textError))
    throw DbError(DbErrorKind::Connection,
                  QStringLiteral("Cannot prepare the database file %1: %2").arg(c.sqliteFile, textError));
  // SQLite opens lazily: the first read of the catalogue is what finds a damaged file. The file is
  // left untouched so it can be repaired or restored; it is never recreated here.
  // Damaged only when the engine says so; any other failure is passed on as it is.
  QSqlQuery probe(db);
  if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
    if (sqliteReportsDamage(probe.lastError()))
      throw DbError(DbErrorKind::Corrupt, QStringLiteral("The database file %1 is damaged or is not a database (%2)")
                                              .arg(c.sqliteFile, probe.lastError().text()));
    throw DbError(DbErrorKind::Connection,
                  QStringLiteral("Cannot read the database file %1: %2").arg(c.sqliteFile, probe.lastError().text()));
  }
  probe.finish();
  // A header that reads well says nothing of the pages behind it. After a crash (or damage seen
  // before) the quick check looks at every page before anything may be written; a clean start
  // skips it, as it reads the whole file.
  if (uncleanClose && !fileDamaged(c.sqliteFile)) {
    g_quickChecks.fetch_add(1, std::memory_order_relaxed);
    const bool passed = probe.exec(QStringLiteral("PRAGMA quick_check(1)")) && probe.next() &&
                        probe.value(0).toString() == QLatin1String("ok");
    probe.finish();
    if (passed)
      forgetDamage(c.sqliteFile);
    else
      markDamaged(c.sqliteFile);
  }
  probe.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  // LIKE is case-sensitive on PostgreSQL; make SQLite agree so filters mean the same on both.
  probe.exec(QStringLiteral("PRAGMA case_sensitive_like=ON"));
  probe.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // A savepoint's journal and the engine's passing tables kept in memory: in a file each was a
  // temporary file made, written and deleted for every record a read-in wrote in a savepoint.
  probe.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
  probe.exec(QStringLiteral("PRAGMA cache_size=-32768"));
  g_sqliteConnections.insert(name, file);
  return db;
}

// This machine's name as a connection option may hold it: letters, digits, '.', '-' and '_'.
QString workstationName() {
  QString name;
  for (const QChar ch : QSysInfo::machineHostName())
    if (ch.isLetterOrNumber() && ch.unicode() < 0x80)
      name += ch;
    else if (ch == u'.' || ch == u'-' || ch == u'_')
      name += ch;
  return name.isEmpty() ? QStringLiteral("unknown") : name.left(48);
}

// A name of its own for every connection opened, with the thread it is for.
QString connectionName(const QString &k, int generation) {
  return QStringLiteral("kivo:%1:%2:%3:%4")
      .arg(k)
      .arg(generation)
      .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()))
      .arg(++g_opened);
}

QSqlDatabase openPostgres(const QString &name, const AliasConfig &c) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setHostName(c.host);
  db.setPort(c.port);
  db.setDatabaseName(c.database);
  db.setUserName(c.user);
  db.setPassword(c.password);
  // Without a time-out an unreachable server leaves the program hanging in connect(). The
  // session is named after the workstation, so KivoUtil can say where the data is in use.
  db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=kivo@%2")
                           .arg(qMax(1, c.connectTimeoutSeconds))
                           .arg(workstationName()));
  if (!db.open())
    throw DbError(DbErrorKind::Connection,
                  QStringLiteral("Cannot connect to the database server %1 port %2 (database %3): %4")
                      .arg(c.host)
                      .arg(c.port)
                      .arg(c.database, db.lastError().text().trimmed()));
  QSqlQuery q(db);
  // The tables order their text by the server's ICU collation, which a database only offers in
  // UTF8; one made without a locale (SQL_ASCII) would stop at the first table with the engine's
  // own words. Said here, with what to do.
  if (q.exec(QStringLiteral("SHOW server_encoding")) && q.next()) {
    const QString encoding = q.value(0).toString().trimmed();
    if (encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
      throw DbError(
          DbErrorKind::Connection,
          QStringLiteral(
              "The database %1 on the server %2 port %3 is in the encoding %4; Vendara needs a "
              "database in UTF8. Make a new one in UTF8 on the server, e.g. "
              "\"createdb -E UTF8 -T template0 --locale=C.UTF-8 -O %5 %1\" (or \"CREATE DATABASE %1 OWNER %5 "
              "ENCODING 'UTF8' LOCALE 'C.UTF-8' TEMPLATE template0\"), under another name if this one is to be "
              "kept, and name it in kivo.ini, section [Database], key Database.")
              .arg(c.database, c.host)
              .arg(c.port)
              .arg(encoding, c.user));
  }
  q.finish();
  if (!c.schema.isEmpty() && !q.exec(QStringLiteral("SET search_path TO ") + Dialect::quote(c.schema)))
    throw DbError(DbErrorKind::Connection,
                  QStringLiteral("Cannot use the schema %1: %2").arg(c.schema, q.lastError().text()));
  q.exec(QStringLiteral("SET client_min_messages TO warning"));
  return db;
}

}  // namespace

AliasConfig AliasConfig::sqlite(const QString &file) {
  AliasConfig c;
  c.kind = Kind::SQLite;
  c.sqliteFile = file;
  return c;
}

AliasConfig AliasConfig::postgres(const QString &host, int port, const QString &database, const QString &user,
                                  const QString &password) {
  AliasConfig c;
  c.kind = Kind::PostgreSQL;
  c.host = host;
  c.port = port;
  c.database = database;
  c.user = user;
  c.password = password;
  return c;
}

AliasConfig AliasConfig::plainFolder(const QString &folder) {
  AliasConfig c;
  c.kind = Kind::Folder;
  c.folder = folder;
  return c;
}

void configureAlias(const QString &alias, const AliasConfig &config) {
  const QString k = key(alias);
  t_sharedUse.remove(k);
  dropConnection(k);
  QMutexLocker lock(&g_mutex);
  AliasEntry &e = aliases()[k];
  e.config = config;
  e.displayName = alias.trimmed();
  e.generation = ++g_generation;
}

void removeAlias(const QString &alias) {
  const QString k = key(alias);
  t_sharedUse.remove(k);
  dropConnection(k);
  QMutexLocker lock(&g_mutex);
  aliases().remove(k);
}

bool aliasExists(const QString &alias) {
  QMutexLocker lock(&g_mutex);
  return aliases().contains(key(alias));
}

AliasConfig aliasConfig(const QString &alias) {
  QMutexLocker lock(&g_mutex);
  auto it = aliases().constFind(key(alias));
  if (it == aliases().constEnd())
    throw DbError(DbErrorKind::NotFound, QStringLiteral("The alias %1 does not exist").arg(alias));
  return it->config;
}

QStringList aliasNames() {
  QMutexLocker lock(&g_mutex);
  QStringList names;
  for (const AliasEntry &e : aliases())
    names << e.displayName;
  return names;
}

QString aliasFolder(const QString &alias) {
  if (!aliasExists(alias))
    return QString();
  const AliasConfig c = aliasConfig(alias);
  if (!c.folder.isEmpty() || c.kind != AliasConfig::Kind::SQLite)
    return c.folder;
  return QFileInfo(c.sqliteFile).absolutePath();
}

QSqlDatabase connection(const QString &alias) {
  const QString k = key(alias);
  const std::optional<AliasEntry> found = findAlias(k);
  if (!found)
    throw DbError(DbErrorKind::NotFound, QStringLiteral("The alias %1 does not exist").arg(alias));
  const AliasEntry &entry = *found;
  if (entry.config.kind == AliasConfig::Kind::Folder)
    throw DbError(DbErrorKind::NotFound, QStringLiteral("The alias %1 is a folder, not a database").arg(alias));
  auto it = t_connections.constFind(k);
  bool lost = false;
  if (it != t_connections.constEnd()) {
    if (it->generation == entry.generation) {
      QSqlDatabase db = QSqlDatabase::database(it->name, false);
      // One the server ended is opened again, but never under an open transaction: its guards
      // must meet the failure and roll back first.
      // (The driver may have closed it itself on the failure that showed it gone.)
      lost = !db.isOpen() || sql::direct::pgConnectionBad(db, t_depth.value(k) == 0);
      if (db.isOpen() && (!lost || t_depth.value(k) > 0))
        return db;
    }
    dropConnection(k);
  }
  QSqlDatabase db;
  QString name;
  if (const std::shared_ptr<AheadOpening> ahead = takeAhead(k)) {
    if (ahead->generation != entry.generation) {
      letGo(*ahead);  // opened for settings since changed
    } else if (ahead->failure) {
      std::rethrow_exception(ahead->failure);
    } else {
      name = ahead->name;
      db = QSqlDatabase::database(name, false);
    }
  }
  if (name.isEmpty()) {
    name = connectionName(k, entry.generation);
    // A connection that failed to open leaves no entry behind in Qt's list.
    auto forget = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
    db = entry.config.kind == AliasConfig::Kind::SQLite ? openSqlite(name, entry.config)
                                                        : openPostgres(name, entry.config);
    forget.dismiss();
  }
  t_connections.insert(k, OpenConnection{name, entry.generation});
  // Only a connection lost (not closed on purpose, which forgets the claim) is opened again
  // with the claim noted: the claim went with the old session.
  if (t_sharedUse.contains(k) && !detail::reclaimSharedUse(k))
    qWarning("The shared claim on %s was not taken again: maintenance holds the data", qPrintable(k));
  return db;
}

QSqlDatabase openSeparateConnection(const QString &alias, const QString &name, bool readOnly) {
  const AliasConfig c = aliasConfig(alias);
  if (c.kind == AliasConfig::Kind::Folder)
    throw DbError(DbErrorKind::NotFound, QStringLiteral("The alias %1 is a folder, not a database").arg(alias));
  auto forget = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
  QSqlDatabase db = c.kind == AliasConfig::Kind::SQLite ? openSqlite(name, c, readOnly) : openPostgres(name, c);
  forget.dismiss();
  return db;
}

void openConnection(const QString &alias) { connection(alias); }

bool openConnectionAhead(const QString &alias, std::function<void()> whenDone) {
  const QString k = key(alias);
  const std::optional<AliasEntry> found = findAlias(k);
  if (!found || found->config.kind != AliasConfig::Kind::PostgreSQL || t_connections.contains(k) || t_ahead.contains(k))
    return false;
  const AliasEntry &entry = *found;
  auto ahead = std::make_shared<AheadOpening>();
  ahead->name = connectionName(k, entry.generation);
  ahead->generation = entry.generation;
  QThread *const owner = QThread::currentThread();
  // The opening thread keeps only what it needs: the opening is joined before it is dropped.
  AheadOpening *const opening = ahead.get();
  ahead->opener = std::thread([opening, owner, config = entry.config, whenDone = std::move(whenDone)] {
    try {
      QSqlDatabase db = openPostgres(opening->name, config);
      // The driver goes to the thread the connection is for; from then on this thread never
      // touches it again.
      db.driver()->moveToThread(owner);
    } catch (...) {
      opening->failure = std::current_exception();
    }
    if (opening->failure)
      QSqlDatabase::removeDatabase(opening->name);
    if (whenDone)
      whenDone();
  });
  t_ahead.insert(k, std::move(ahead));
  return true;
}

QString describeTarget(const QString &alias) {
  const AliasConfig c = aliasConfig(alias);
  switch (c.kind) {
  case AliasConfig::Kind::PostgreSQL:
    return QStringLiteral("server %1 port %2 (database %3)").arg(c.host).arg(c.port).arg(c.database);
  case AliasConfig::Kind::SQLite: return QDir::toNativeSeparators(c.sqliteFile);
  case AliasConfig::Kind::Folder: break;
  }
  return QDir::toNativeSeparators(c.folder);
}

Engine engineOf(const QString &alias) {
  return aliasConfig(alias).kind == AliasConfig::Kind::PostgreSQL ? Engine::PostgreSQL : Engine::SQLite;
}

const Dialect &dialectOf(const QString &alias) { return dialect(engineOf(alias)); }

bool isDamaged(const QString &alias) {
  const AliasConfig c = aliasConfig(alias);
  return c.kind == AliasConfig::Kind::SQLite && fileDamaged(c.sqliteFile);
}

void closeConnections(const QString &alias) {
  if (!alias.isEmpty()) {
    t_sharedUse.remove(key(alias));
    dropConnection(key(alias));
    return;
  }
  t_sharedUse.clear();
  // Those being opened ahead too: the opening is waited for and let go.
  QStringList keys = t_connections.keys();
  for (const QString &k : t_ahead.keys())
    if (!keys.contains(k))
      keys << k;
  for (const QString &k : keys)
    dropConnection(k);
}

ChangeNotifier &ChangeNotifier::instance() {
  static ChangeNotifier notifier;
  return notifier;
}

void ChangeNotifier::announce(const QString &alias, const QString &table) {
  const QString k = key(alias);
  if (t_depth.value(k) > 0) {
    QStringList &pending = t_pending[k];
    if (!pending.contains(table.toUpper()))
      pending << table.toUpper();
    return;
  }
  Q_EMIT tableChanged(k, table.toUpper());
}

namespace detail {
int schemaGeneration() { return g_schemaGeneration.load(std::memory_order_relaxed); }
void noteSchemaChange() { g_schemaGeneration.fetch_add(1, std::memory_order_relaxed); }
int &transactionDepth(const QString &alias) { return t_depth[key(alias)]; }
quint64 transactionSerial(const QString &alias) {
  const QString k = key(alias);
  return t_depth.value(k) > 0 ? t_serial.value(k) : 0;
}
void noteOuterTransactionBegun(const QString &alias) { t_serial[key(alias)] = ++t_lastSerial; }
QStringList &pendingAnnouncements(const QString &alias) { return t_pending[key(alias)]; }

bool connectionLost(const QSqlDatabase &db, const QSqlError &error) {
  if (db.driverName() != QLatin1String("QPSQL"))
    return false;
  return serverEndedSession(error) || error.nativeErrorCode().startsWith(QLatin1String("08")) ||
         sql::direct::pgConnectionBad(db);
}

QSqlDatabase reopenForRetry(const QSqlDatabase &db, const QSqlError &error, const QString &statement, bool notRun) {
  const QString k = keyOfConnection(db.connectionName());
  if (k.isEmpty() || !connectionLost(db, error) || t_depth.value(k) > 0)
    return QSqlDatabase();
  // A write may have been run before the connection went, unless the server said it ended the
  // session instead: that one is never run twice.
  if (!notRun && writes(statement) && !serverEndedSession(error))
    return QSqlDatabase();
  qWarning("The connection %s was lost (%s); opening it again", qPrintable(k), qPrintable(error.text().trimmed()));
  if (t_connections.value(k).name == db.connectionName())
    dropConnection(k);
  try {
    return connection(k);  // which takes Kivo's shared claim again
  } catch (const DbError &e) {
    qWarning("The connection %s could not be opened again: %s", qPrintable(k), qPrintable(e.message()));
    return QSqlDatabase();
  }
}

void noteSharedUse(const QString &alias) { t_sharedUse.insert(key(alias)); }

DbError statementError(const QSqlDatabase &db, const QSqlError &error, const QString &table) {
  if (connectionLost(db, error)) {
    qWarning("Statement failed with the connection lost: %s", qPrintable(error.text().trimmed()));
    return DbError(DbErrorKind::Connection, kConnectionLostMessage, table);
  }
  if (isSqlite(db) && sqliteReportsDamage(error)) {
    markDamaged(db.databaseName());
    return DbError(DbErrorKind::Corrupt,
                   damagedMessage(db.databaseName()) + QStringLiteral(" (%1)").arg(error.text().trimmed()), table);
  }
  // The engine's own code goes to the detail ("QSQLITE code 19", "QPSQL code 23505").
  const QString engine = error.nativeErrorCode().isEmpty()
                             ? db.driverName()
                             : QStringLiteral("%1 code %2").arg(db.driverName(), error.nativeErrorCode());
  return DbError(DbErrorKind::General, error.text().trimmed(), table, QString(), engine);
}

namespace {
// The damaged file this thread is repairing, written to despite the damage (see RepairScope).
thread_local QString t_repairing;
}  // namespace

RepairScope::RepairScope(const QString &alias) {
  const AliasConfig c = aliasConfig(alias);
  if (c.kind == AliasConfig::Kind::SQLite)
    m_file = damageKey(c.sqliteFile);
  t_repairing = m_file;
}

RepairScope::~RepairScope() { t_repairing.clear(); }

void forgetDamage(const QString &alias) {
  const AliasConfig c = aliasConfig(alias);
  if (c.kind == AliasConfig::Kind::SQLite)
    ::kivo::db::forgetDamage(c.sqliteFile);
}

void markAliasDamaged(const QString &alias) {
  const AliasConfig c = aliasConfig(alias);
  if (c.kind == AliasConfig::Kind::SQLite)
    ::kivo::db::markDamaged(c.sqliteFile);
}

void checkWritable(const QSqlDatabase &db, const QString &statement, const QString &table) {
  if (g_anyDamaged.load(std::memory_order_acquire) && isSqlite(db) && fileDamaged(db.databaseName()) &&
      (t_repairing.isEmpty() || t_repairing != damageKey(db.databaseName())) && writes(statement))
    throw DbError(DbErrorKind::Corrupt, damagedMessage(db.databaseName()), table);
}

int quickCheckCount() { return g_quickChecks.load(std::memory_order_relaxed); }
}  // namespace detail

}  // namespace kivo::db

#include "moc_Connection.cpp"
