// Prepared SQLite statements of this thread's connections, bound by position.
#include "db/DirectStatement.h"

#include "db/Connection.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

#include <memory>

#include <sqlite3.h>

namespace kivo::db::sql::direct {

namespace {

// Past this many statements on one connection every one is finalized and prepared afresh when
// next used: the texts of a few tables' column sets, not one per row.
constexpr int kStatementsKept = 128;

// The statements prepared on one connection, by text.
struct ConnectionStatements {
  sqlite3 *handle = nullptr;
  int schemaGeneration = -1;
  QHash<QString, sqlite3_stmt *> statements;

  ConnectionStatements() = default;
  ConnectionStatements(const ConnectionStatements &) = delete;
  ConnectionStatements &operator=(const ConnectionStatements &) = delete;
  ~ConnectionStatements() { finalizeAll(); }

  void finalizeAll() {
    for (sqlite3_stmt *s : std::as_const(statements))
      sqlite3_finalize(s);
    statements.clear();
  }
};

// By Qt connection name: each open of an alias gets a name of its own.
thread_local QHash<QString, std::shared_ptr<ConnectionStatements>> t_connections;

sqlite3 *sqliteHandle(const QSqlDatabase &db) {
  if (db.driverName() != QLatin1String("QSQLITE") || !db.driver())
    return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
    return nullptr;
  return *static_cast<sqlite3 *const *>(handle.constData());
}

// True for the values bound here: NULL, text, integers, reals and bytes, which are all the row
// writers bind. Anything else goes the driver's way.
bool bindable(const QVariant &v) {
  if (v.isNull())
    return true;
  switch (v.typeId()) {
  case QMetaType::QString:
  case QMetaType::QByteArray:
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::Double: return true;
  default: return false;
  }
}

// As the Qt driver binds: a null value (or a null string or byte array) as NULL, text as UTF-16
// (the engine stores it in the file's encoding), int as a 32-bit and qlonglong as a 64-bit
// integer, double as a real, bytes as a blob (empty bytes as an empty blob). The values outlive
// the step, so nothing is copied.
int bindValue(sqlite3_stmt *st, int position, const QVariant &v) {
  if (v.isNull())
    return sqlite3_bind_null(st, position);
  switch (v.typeId()) {
  case QMetaType::QString: {
    const auto *s = static_cast<const QString *>(v.constData());
    if (s->isNull())
      return sqlite3_bind_null(st, position);
    return sqlite3_bind_text16(st, position, s->utf16(), int(s->size() * sizeof(QChar)), SQLITE_STATIC);
  }
  case QMetaType::QByteArray: {
    const auto *b = static_cast<const QByteArray *>(v.constData());
    if (b->isNull())
      return sqlite3_bind_null(st, position);
    return sqlite3_bind_blob(st, position, b->constData(), int(b->size()), SQLITE_STATIC);
  }
  case QMetaType::Int: return sqlite3_bind_int(st, position, *static_cast<const int *>(v.constData()));
  case QMetaType::LongLong: return sqlite3_bind_int64(st, position, *static_cast<const qlonglong *>(v.constData()));
  case QMetaType::Double: return sqlite3_bind_double(st, position, *static_cast<const double *>(v.constData()));
  default: return SQLITE_MISUSE;
  }
}

QString engineMessage(sqlite3 *handle) { return QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(handle))); }

// The statements of `db`'s connection, forgetting those of a closed or changed schema.
ConnectionStatements &statementsOf(const QSqlDatabase &db, sqlite3 *handle) {
  std::shared_ptr<ConnectionStatements> &kept = t_connections[db.connectionName()];
  if (!kept)
    kept = std::make_shared<ConnectionStatements>();
  const int generation = detail::schemaGeneration();
  if (kept->handle != handle || kept->schemaGeneration != generation) {
    kept->finalizeAll();
    kept->handle = handle;
    kept->schemaGeneration = generation;
  }
  return *kept;
}

}  // namespace

bool write(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table,
           WriteResult &result) {
  sqlite3 *handle = sqliteHandle(db);
  if (!handle)
    return false;
  for (const QVariant &v : values)
    if (!bindable(v))
      return false;
  ConnectionStatements &kept = statementsOf(db, handle);
  sqlite3_stmt *st = kept.statements.value(statement);
  if (!st) {
    if (kept.statements.size() >= kStatementsKept)
      kept.finalizeAll();
    const QByteArray text = statement.toUtf8();
    const int rc =
        sqlite3_prepare_v3(handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      throw detail::statementError(db,
                                   QSqlError(QStringLiteral("Unable to execute statement"), engineMessage(handle),
                                             QSqlError::StatementError, QString::number(rc)),
                                   table);
    }
    kept.statements.insert(statement, st);
  }
  // A count that does not match is the driver's to report, as it always has.
  if (sqlite3_bind_parameter_count(st) != values.size())
    return false;
  // Dropped and prepared afresh after a failure, as the driver's kept statements are.
  auto fail = [&](const QString &driverText, QSqlError::ErrorType type, int code, const QString &message) {
    kept.statements.remove(statement);
    sqlite3_finalize(st);
    return detail::statementError(db, QSqlError(driverText, message, type, QString::number(code)), table);
  };
  for (int i = 0; i < values.size(); ++i)
    if (const int rc = bindValue(st, i + 1, values[i]); rc != SQLITE_OK)
      throw fail(QStringLiteral("Unable to bind parameters"), QSqlError::StatementError, rc, engineMessage(handle));
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    // A generic error says what it was once the statement is reset.
    int code = rc;
    QString message = engineMessage(handle);
    if (rc == SQLITE_ERROR) {
      code = sqlite3_reset(st);
      message = engineMessage(handle);
    } else {
      sqlite3_reset(st);
    }
    throw fail(QStringLiteral("Unable to fetch row"), QSqlError::ConnectionError, code, message);
  }
  result.hasRow = rc == SQLITE_ROW;
  result.returned = result.hasRow ? sqlite3_column_int64(st, 0) : -1;
  result.changed = sqlite3_changes(handle);
  // A statement left stepping would hold a read snapshot and keep a commit from finishing; a
  // RETURNING statement has made all its changes at its first step.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return true;
}

void release(const QString &connectionName) { t_connections.remove(connectionName); }

int keptCount() {
  int n = 0;
  for (const auto &kept : std::as_const(t_connections))
    n += int(kept->statements.size());
  return n;
}

}  // namespace kivo::db::sql::direct
