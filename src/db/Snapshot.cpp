// Snapshots of a database into one SQLite file.
#include "db/Snapshot.h"

#include "db/BDESupport.h"
#include "db/Collation.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cstdio>

namespace kivo::db {

namespace {

// Fills `part` through SQLite's own backup interface, working on the raw handle of this thread's
// connection. Failures are collected in `error` and thrown only at the end, so the backup object
// and the target handle are released on every path.
void snapshotSqlite(const QString &alias, const QString &part) {
  QSqlDatabase source = connection(alias);
  const QVariant handle = source.driver() ? source.driver()->handle() : QVariant();
  // The driver's variant holds a `sqlite3 *`, so `constData()` points to that pointer and is read
  // through once. The handle still belongs to the Qt connection and is not closed here.
  sqlite3 *from = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
  if (!from)
    throw DbError(DbErrorKind::General, QStringLiteral("No SQLite handle for %1").arg(alias));
  sqlite3 *to = nullptr;
  int rc = sqlite3_open_v2(part.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  QString error;
  if (rc == SQLITE_OK) {
    // All pages in one step: one read transaction of the source, so the copy is one state of it.
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    // A null backup object means the start failed, and SQLite leaves the reason on the destination
    // handle, not on the source.
    if (!backup) {
      error = QString::fromUtf8(sqlite3_errmsg(to));
    } else {
      // With -1 the step copies all remaining pages, and only SQLITE_DONE means the copy is
      // complete. A busy or locked result therefore counts as a failure too; there is no retry.
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errstr(rc));
      // Must come before `sqlite3_close(to)`, which refuses to close a handle with an unfinished
      // backup.
      sqlite3_backup_finish(backup);
    }
    // A self-contained file: no write-ahead log beside it.
    if (error.isEmpty())
      sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  } else {
    error = QString::fromUtf8(sqlite3_errstr(rc));
  }
  // Runs after a failed open as well, because SQLite may hand out a handle even then; a null
  // handle is accepted. The message has already been copied into `error`.
  sqlite3_close(to);
  if (!error.isEmpty())
    throw DbError(DbErrorKind::General, QStringLiteral("Snapshot of %1 failed: %2").arg(alias, error));
}

// Creates `t` in the target and copies its rows through the description, converting each value
// between the two dialects. It opens no transaction itself: both callers wrap the target in BEGIN
// and COMMIT, and snapshotPostgres() also holds the read transaction on the source.
void copyTable(const QString &alias, const QString &target, const TableDef &t) {
  QSqlDatabase from = connection(alias);
  QSqlDatabase to = connection(target);
  const Dialect &src = dialectOf(alias);
  const Dialect &dst = dialectOf(target);
  for (const QString &s : createTableStatements(t, dst))
    sql::run(to, s, {}, t.name());
  const QList<FieldDef> fields = t.storedFields();
  // The two hidden columns come first, so stored field i sits at position i + 2 in the SELECT, in
  // the INSERT and in the bound values.
  QStringList columns{QStringLiteral("kivo_rowid"), QStringLiteral("kivo_rowver")};
  for (const FieldDef &f : fields)
    columns << Dialect::quote(f.sqlName());
  const QString list = columns.join(QStringLiteral(", "));
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i)
    marks << QStringLiteral("?");
  // Prepared once and run again for each row; only the bound values change.
  QSqlQuery insert(to);
  if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(Dialect::quote(t.sqlName()), list, marks.join(QStringLiteral(", ")))))
    throw DbError(DbErrorKind::General, insert.lastError().text(), t.name());
  // Forward only: the server hands the rows over one at a time, so memory stays flat.
  QSqlQuery rows(from);
  rows.setForwardOnly(true);
  if (!rows.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY kivo_rowid").arg(list, Dialect::quote(t.sqlName()))))
    throw DbError(DbErrorKind::General, rows.lastError().text(), t.name());
  while (rows.next()) {
    insert.bindValue(0, rows.value(0));
    insert.bindValue(1, rows.value(1));
    // A value goes from the source's storage form to the common one and then to the target's. The
    // third field, i = 2, is read from column 4 and bound at position 4.
    for (int i = 0; i < fields.size(); ++i)
      insert.bindValue(i + 2, dst.toStorage(fields[i].type, src.fromStorage(fields[i].type, rows.value(i + 2))));
    if (!insert.exec())
      throw DbError(DbErrorKind::General, insert.lastError().text(), t.name());
  }
  // `next()` returns false at the end of the rows and also when fetching fails. Without this test
  // a broken read would pass for a complete table.
  if (rows.lastError().isValid())
    throw DbError(DbErrorKind::General, rows.lastError().text(), t.name());
}

void snapshotPostgres(const QString &alias, const QString &part) {
  // The BEGIN below cannot nest. Inside an open transaction the copy would not get its own
  // isolation level, and the final COMMIT or ROLLBACK would end the caller's work.
  if (detail::transactionDepth(alias) > 0)
    throw DbError(DbErrorKind::State, QStringLiteral("A snapshot of %1 needs a transaction of its own").arg(alias));
  static QAtomicInt counter;
  // The counter gives each run its own alias, KIVO_SNAPSHOT_0 first, so two snapshots in one
  // process do not share a target.
  const QString target = QStringLiteral("KIVO_SNAPSHOT_%1").arg(counter.fetchAndAddRelaxed(1));
  configureAlias(target, AliasConfig::sqlite(part));
  // The snapshot's alias goes once the file is written, or has failed.
  const auto dropTarget = qScopeGuard([&target] { removeAlias(target); });
  QSqlDatabase from = connection(alias);
  // Repeatable read makes every later SELECT on this connection see the same state, so tables
  // copied minutes apart still agree with each other.
  sql::run(from, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
  // Guards run in reverse order of declaration: on an exception the read transaction is rolled
  // back first and the target alias removed after it.
  auto endRead = qScopeGuard([&from] { QSqlQuery(from).exec(QStringLiteral("ROLLBACK")); });
  // The counter table is added only when the registry does not describe it already, so it is not
  // listed twice.
  QList<TableDef> tables = registry().tablesOf(alias);
  if (!registry().find(QLatin1String(counterTableName)))
    tables << counterTableDef(alias);
  QSqlDatabase to = connection(target);
  // One transaction around all the inserts, so SQLite does not commit to disk for each row.
  sql::run(to, QStringLiteral("BEGIN"));
  for (const TableDef &t : std::as_const(tables))
    if (tableExists(alias, t.sqlName()))
      copyTable(alias, target, t);
  // Read inside the same read transaction as the rows, so version and data belong together. A
  // missing table or a missing row both give 0.
  const int version = tableExists(alias, QStringLiteral("kivo_schema"))
                          ? sql::scalar(from, QStringLiteral("SELECT version FROM kivo_schema WHERE id = 1")).toInt()
                          : 0;
  sql::run(to, QStringLiteral("COMMIT"));
  setSchemaVersion(target, version);
  // A self-contained file: no write-ahead log beside it.
  QSqlQuery(to).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
  sql::run(from, QStringLiteral("COMMIT"));
  // Dismissed only after the COMMIT went through; if that throws, the guard still rolls back.
  endRead.dismiss();
}

}  // namespace

// Writes everything to `file` + ".part" and gives it the final name last, so an unfinished
// snapshot never stands under `file`.
void takeSnapshot(const QString &alias, const QString &file) {
  const QString part = file + QStringLiteral(".part");
  // A part left by an interrupted run would be opened as an existing database, and its tables
  // would collide with the new ones.
  QFile::remove(part);
  // A snapshot that failed leaves no part behind.
  auto dropPart = qScopeGuard([&part] {
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
  });
  if (engineOf(alias) == Engine::SQLite)
    snapshotSqlite(alias, part);
  else
    snapshotPostgres(alias, part);
  dropPart.dismiss();
  // `QFile::rename` does not overwrite an existing file, so the earlier snapshot has to go first.
  // The guard is already dismissed here, which is why the failure branch removes the part itself.
  QFile::remove(file);
  if (!QFile::rename(part, file)) {
    QFile::remove(part);
    throw DbError(DbErrorKind::General, QStringLiteral("The snapshot could not be written to %1").arg(file));
  }
}

namespace {

// The tables a snapshot holds, in lower case.
QStringList snapshotTables(const QString &snapshotAlias) {
  QStringList out;
  // The underscore is escaped because LIKE takes a bare one as any character. Only SQLite's
  // internal tables, such as sqlite_sequence, are left out.
  QSqlQuery q = sql::run(connection(snapshotAlias),
                         QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                        "'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
  while (q.next())
    out << q.value(0).toString().toLower();
  return out;
}

// Prepares the complete new file beside the live one and swaps it in at the end; until the rename
// the live tables are only read. loadSnapshot() has checked `file` before this runs.
void loadSqlite(const QString &alias, const QString &file) {
  const QString live = aliasConfig(alias).sqliteFile;
  if (live.isEmpty())
    throw DbError(DbErrorKind::General, QStringLiteral("%1 has no database file").arg(alias));
  // In the same directory as the live file, because a rename is a single step only within one file
  // system.
  const QString part = live + QStringLiteral(".restoring");
  // `QFile::copy` refuses an existing target, so a leftover of an earlier attempt is cleared
  // first.
  QFile::remove(part);
  if (!QFile::copy(file, part)) {
    QFile::remove(part);
    throw DbError(DbErrorKind::General, QStringLiteral("The snapshot could not be copied to %1").arg(part));
  }
  // A described table the backup did not hold keeps its rows: copied into the new file first.
  {
    static QAtomicInt counter;
    const QString target = QStringLiteral("KIVO_LOADKEEP_%1").arg(counter.fetchAndAddRelaxed(1));
    configureAlias(target, AliasConfig::sqlite(part));
    try {
      const QStringList inSnapshot = snapshotTables(target);
      QList<TableDef> kept;
      // Names are compared in lower case, as snapshotTables() returns them. If the alias describes
      // A and B and the snapshot holds only A, B is copied from the live database, provided it
      // exists there.
      for (const TableDef &t : registry().tablesOf(alias))
        if (!inSnapshot.contains(t.sqlName().toLower()) && tableExists(alias, t.sqlName()))
          kept << t;
      if (!kept.isEmpty()) {
        QSqlDatabase to = connection(target);
        sql::run(to, QStringLiteral("BEGIN"));
        for (const TableDef &t : std::as_const(kept))
          copyTable(alias, target, t);
        sql::run(to, QStringLiteral("COMMIT"));
      }
    } catch (...) {
      // The alias goes before the files, so no connection still has the part open when it is
      // deleted.
      removeAlias(target);
      QFile::remove(part);
      QFile::remove(part + QStringLiteral("-journal"));
      throw;
    }
    removeAlias(target);
  }
  // Everything of the live file in the file itself, then no connection of this program on it.
  {
    // The block ends the query before closeConnections(); the checkpoint's own result is not
    // tested, since the size of the log below decides.
    QSqlQuery q(connection(alias));
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  closeConnections(alias);
  const QString wal = live + QStringLiteral("-wal");
  // A missing log has size 0 and passes, as does one emptied by the checkpoint. Content that
  // remains after closing means the live file does not hold everything yet, so the load stops with
  // the live file in place.
  if (QFileInfo(wal).size() > 0) {
    QFile::remove(part);
    throw DbError(DbErrorKind::State,
                  QStringLiteral("%1 is still in use by another program: the snapshot was not loaded").arg(live));
  }
  // The log and its shared-memory index belong to the old file and must not be found beside the
  // new one.
  QFile::remove(wal);
  QFile::remove(live + QStringLiteral("-shm"));
  // rename(2) replaces the file in one step: the old data or the new, never a mixture.
  if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(live).constData()) != 0) {
    QFile::remove(part);
    throw DbError(DbErrorKind::General, QStringLiteral("The snapshot could not replace %1").arg(live));
  }
  // The new file passed the full check: whatever was thought of the old one no longer holds.
  detail::forgetDamage(alias);
}

QStringList snapshotColumns(const QString &snapshotAlias, const QString &table) {
  QStringList out;
  QSqlQuery q = sql::run(connection(snapshotAlias), QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
  while (q.next())
    out << q.value(0).toString().toLower();
  return out;
}

// Refills one table of the alias from the snapshot's table of the same name: created afresh
// from its description, rows copied by column name.
void refillTable(const QString &snapshotAlias, const QString &alias, const TableDef &t) {
  QSqlDatabase to = connection(alias);
  const Dialect &src = dialectOf(snapshotAlias);
  const Dialect &dst = dialectOf(alias);
  const QString name = t.sqlName();
  sql::run(to, QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::quote(name)), {}, t.name());
  for (const QString &s : createTableStatements(t, dst))
    sql::run(to, s, {}, t.name());
  // Only columns present in both the snapshot and the description are copied. A described field
  // the snapshot lacks is left out of the INSERT, and a snapshot column no longer described is
  // ignored.
  const QStringList have = snapshotColumns(snapshotAlias, name);
  QStringList columns;
  for (const char *c : {"kivo_rowid", "kivo_rowver"})
    if (have.contains(QLatin1String(c)))
      columns << QLatin1String(c);
  // The number of hidden columns found, 0 to 2, is the offset of the first field. With both
  // present field 0 is at position 2, with only `kivo_rowid` at position 1.
  const int hidden = int(columns.size());
  QList<FieldDef> fields;
  for (const FieldDef &f : t.storedFields())
    if (have.contains(f.sqlName().toLower())) {
      // `fields` and `columns` grow together, which keeps `fields[i]` matched to `columns[hidden +
      // i]`.
      fields << f;
      columns << Dialect::quote(f.sqlName());
    }
  // With no column in common the table stays newly created and empty.
  if (columns.isEmpty())
    return;
  const QString list = columns.join(QStringLiteral(", "));
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i)
    marks << QStringLiteral("?");
  QSqlQuery insert(to);
  if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(Dialect::quote(name), list, marks.join(QStringLiteral(", ")))))
    throw DbError(DbErrorKind::General, insert.lastError().text(), t.name());
  QSqlQuery rows(connection(snapshotAlias));
  rows.setForwardOnly(true);
  if (!rows.exec(QStringLiteral("SELECT %1 FROM %2").arg(list, Dialect::quote(name))))
    throw DbError(DbErrorKind::General, rows.lastError().text(), t.name());
  while (rows.next()) {
    for (int i = 0; i < hidden; ++i)
      insert.bindValue(i, rows.value(i));
    for (int i = 0; i < fields.size(); ++i)
      insert.bindValue(hidden + i,
                       dst.toStorage(fields[i].type, src.fromStorage(fields[i].type, rows.value(hidden + i))));
    if (!insert.exec())
      throw DbError(DbErrorKind::General, insert.lastError().text(), t.name());
  }
  if (rows.lastError().isValid())
    throw DbError(DbErrorKind::General, rows.lastError().text(), t.name());
  // Rows inserted with explicit ids do not advance the sequence. The `false` makes the given value
  // the next one handed out: a highest id of 41 gives 42, and an empty table starts at 1.
  if (dst.engine() == Engine::PostgreSQL && hidden > 0)
    // The row ids go on after the highest loaded.
    sql::run(to,
             QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'kivo_rowid'), (SELECT COALESCE(max(kivo_rowid), "
                            "0) + 1 FROM %1), false)")
                 .arg(Dialect::quote(name)),
             {Dialect::quote(name)}, t.name());
}

// Opens the snapshot file as a temporary SQLite alias and refills the described tables from it,
// all under one schema lock.
void loadPostgres(const QString &alias, const QString &file) {
  // Tables are dropped and rebuilt below, which must not become part of a transaction the caller
  // may still commit or roll back.
  if (detail::transactionDepth(alias) > 0)
    throw DbError(DbErrorKind::State, QStringLiteral("Loading %1 needs a transaction of its own").arg(alias));
  static QAtomicInt counter;
  const QString source = QStringLiteral("KIVO_LOAD_%1").arg(counter.fetchAndAddRelaxed(1));
  configureAlias(source, AliasConfig::sqlite(file));
  // Loaded or failed, the snapshot's alias goes and the tables are known to have changed.
  const auto done = qScopeGuard([&source] {
    removeAlias(source);
    detail::noteSchemaChange();
  });
  QSqlDatabase to = connection(alias);
  const QStringList inSnapshot = snapshotTables(source);
  QList<TableDef> tables = registry().tablesOf(alias);
  if (!registry().find(QLatin1String(counterTableName)))
    tables << counterTableDef(alias);
  // Fetched before the lock is taken, so a snapshot whose version cannot be read fails before any
  // table is dropped.
  const int version =
      inSnapshot.contains(QStringLiteral("kivo_schema"))
          ? sql::scalar(connection(source), QStringLiteral("SELECT version FROM kivo_schema WHERE id = 1")).toInt()
          : 0;
  withSchemaLock(alias, [&] {
    // A table the backup did not hold keeps its rows, as a restore of the files always did.
    for (const TableDef &t : std::as_const(tables))
      if (inSnapshot.contains(t.sqlName().toLower()))
        refillTable(source, alias, t);
    setSchemaVersion(alias, version);
  });
}

}  // namespace

// Opens the file on a throwaway connection outside the alias layer and returns the first problem
// found as text, without throwing for an unsound file.
QString checkSnapshot(const QString &file) {
  if (!QFileInfo(file).isFile())
    return QStringLiteral("The backup holds no snapshot of the data (%1 is missing)").arg(file);
  static QAtomicInt counter;
  const QString name = QStringLiteral("kivo_snapshot_check_%1").arg(counter.fetchAndAddRelaxed(1));
  QString problem;
  {
    // The inner block makes the connection object and its queries go out of scope before
    // `removeDatabase`, which Qt requires; otherwise it warns that the connection is still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    // Read only: the check never writes to the file.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // The layer's text support is installed before the check, because SQLite cannot verify an
    // index whose collation it does not know.
    if (!db.open()) {
      problem = db.lastError().text();
    } else if (QString error; !detail::installSqliteText(db, &error)) {
      problem = error;
    } else {
      // The full check reads every page, row and index (text indexes through the layer's order).
      QSqlQuery q(db);
      QStringList lines;
      if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
        lines << q.lastError().text();
      while (q.next())
        lines << q.value(0).toString();
      if (q.lastError().isValid())
        lines << q.lastError().text();
      // A sound database answers with the single row "ok"; otherwise each row names a problem, and
      // the first five are enough for the message.
      if (lines != QStringList{QStringLiteral("ok")}) {
        problem = lines.mid(0, 5).join(QLatin1Char('\n'));
      } else {
        // An empty file is a valid SQLite database and passes the integrity check, so having at
        // least one table is tested separately.
        QSqlQuery n(db);
        if (!n.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")) || !n.next())
          problem = n.lastError().text();
        else if (n.value(0).toInt() == 0)
          problem = QStringLiteral("it holds no tables");
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  if (problem.isEmpty())
    return {};
  return QStringLiteral("The snapshot %1 is not sound: %2").arg(file, problem);
}

// Looks for the version table in `sqlite_master` before reading it, so a snapshot without one
// gives 0 instead of an SQL error. A table without the row for id 1 gives 0 as well.
int snapshotSchemaVersion(const QString &file) {
  static QAtomicInt counter;
  const QString name = QStringLiteral("kivo_snapshot_version_%1").arg(counter.fetchAndAddRelaxed(1));
  int version = 0;
  QString problem;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // The file test separates a missing file from one that SQLite cannot open, so each gets its
    // own message.
    if (!QFileInfo(file).isFile() || !db.open()) {
      problem = QFileInfo(file).isFile() ? db.lastError().text() : QStringLiteral("%1 is missing").arg(file);
    } else {
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'kivo_schema'")) ||
          !q.next()) {
        problem = q.lastError().text();
      } else if (q.value(0).toInt() > 0) {
        QSqlQuery v(db);
        if (!v.exec(QStringLiteral("SELECT version FROM kivo_schema WHERE id = 1")))
          problem = v.lastError().text();
        else if (v.next())
          version = v.value(0).toInt();
      }
    }
    db.close();
  }
  // The problem is thrown only after this, so the temporary connection is unregistered on failure
  // too.
  QSqlDatabase::removeDatabase(name);
  if (!problem.isEmpty())
    throw DbError(DbErrorKind::General, QStringLiteral("The snapshot %1 could not be read: %2").arg(file, problem));
  return version;
}

// The check comes before either engine's load, since both replace live data; a problem is raised
// as Corrupt with nothing touched.
void loadSnapshot(const QString &alias, const QString &file) {
  const QString problem = checkSnapshot(file);
  if (!problem.isEmpty())
    throw DbError(DbErrorKind::Corrupt, problem);
  if (engineOf(alias) == Engine::SQLite)
    loadSqlite(alias, file);
  else
    loadPostgres(alias, file);
}

}  // namespace kivo::db
