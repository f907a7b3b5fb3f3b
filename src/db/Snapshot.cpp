// Snapshots of a database into one SQLite file.
#include "db/Snapshot.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

namespace kivo::db {

namespace {

void snapshotSqlite(const QString &alias, const QString &part) {
  QSqlDatabase source = connection(alias);
  const QVariant handle = source.driver() ? source.driver()->handle() : QVariant();
  sqlite3 *from = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
  if (!from)
    throw DbError(DbErrorKind::General, QStringLiteral("No SQLite handle for %1").arg(alias));
  sqlite3 *to = nullptr;
  int rc = sqlite3_open_v2(part.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  QString error;
  if (rc == SQLITE_OK) {
    // All pages in one step: one read transaction of the source, so the copy is one state of it.
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
      error = QString::fromUtf8(sqlite3_errmsg(to));
    } else {
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errstr(rc));
      sqlite3_backup_finish(backup);
    }
    // A self-contained file: no write-ahead log beside it.
    if (error.isEmpty())
      sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  } else {
    error = QString::fromUtf8(sqlite3_errstr(rc));
  }
  sqlite3_close(to);
  if (!error.isEmpty())
    throw DbError(DbErrorKind::General, QStringLiteral("Snapshot of %1 failed: %2").arg(alias, error));
}

void copyTable(const QString &alias, const QString &target, const TableDef &t) {
  QSqlDatabase from = connection(alias);
  QSqlDatabase to = connection(target);
  const Dialect &src = dialectOf(alias);
  const Dialect &dst = dialectOf(target);
  for (const QString &s : createTableStatements(t, dst))
    sql::run(to, s, {}, t.name());
  const QList<FieldDef> fields = t.storedFields();
  QStringList columns{QStringLiteral("kivo_rowid"), QStringLiteral("kivo_rowver")};
  for (const FieldDef &f : fields)
    columns << Dialect::quote(f.sqlName());
  const QString list = columns.join(QStringLiteral(", "));
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i)
    marks << QStringLiteral("?");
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
    for (int i = 0; i < fields.size(); ++i)
      insert.bindValue(i + 2, dst.toStorage(fields[i].type, src.fromStorage(fields[i].type, rows.value(i + 2))));
    if (!insert.exec())
      throw DbError(DbErrorKind::General, insert.lastError().text(), t.name());
  }
  if (rows.lastError().isValid())
    throw DbError(DbErrorKind::General, rows.lastError().text(), t.name());
}

void snapshotPostgres(const QString &alias, const QString &part) {
  if (detail::transactionDepth(alias) > 0)
    throw DbError(DbErrorKind::State, QStringLiteral("A snapshot of %1 needs a transaction of its own").arg(alias));
  static QAtomicInt counter;
  const QString target = QStringLiteral("KIVO_SNAPSHOT_%1").arg(counter.fetchAndAddRelaxed(1));
  configureAlias(target, AliasConfig::sqlite(part));
  QSqlDatabase from = connection(alias);
  sql::run(from, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
  try {
    QList<TableDef> tables = registry().tablesOf(alias);
    if (!registry().find(QLatin1String(counterTableName)))
      tables << counterTableDef(alias);
    QSqlDatabase to = connection(target);
    sql::run(to, QStringLiteral("BEGIN"));
    for (const TableDef &t : std::as_const(tables))
      if (tableExists(alias, t.sqlName()))
        copyTable(alias, target, t);
    const int version = tableExists(alias, QStringLiteral("kivo_schema"))
                            ? sql::scalar(from, QStringLiteral("SELECT version FROM kivo_schema WHERE id = 1")).toInt()
                            : 0;
    sql::run(to, QStringLiteral("COMMIT"));
    setSchemaVersion(target, version);
    // A self-contained file: no write-ahead log beside it.
    QSqlQuery(to).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    sql::run(from, QStringLiteral("COMMIT"));
  } catch (...) {
    QSqlQuery(from).exec(QStringLiteral("ROLLBACK"));
    removeAlias(target);
    throw;
  }
  removeAlias(target);
}

}  // namespace

void takeSnapshot(const QString &alias, const QString &file) {
  const QString part = file + QStringLiteral(".part");
  QFile::remove(part);
  try {
    if (engineOf(alias) == Engine::SQLite)
      snapshotSqlite(alias, part);
    else
      snapshotPostgres(alias, part);
  } catch (...) {
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    throw;
  }
  QFile::remove(file);
  if (!QFile::rename(part, file)) {
    QFile::remove(part);
    throw DbError(DbErrorKind::General, QStringLiteral("The snapshot could not be written to %1").arg(file));
  }
}

}  // namespace kivo::db
