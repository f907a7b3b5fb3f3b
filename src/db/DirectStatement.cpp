// Prepared SQLite statements of this thread's connections, bound by position.
#include "db/DirectStatement.h"

#include "db/Connection.h"
#include "db/PqApi.h"
#include "db/StatementCount.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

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

// ---- PostgreSQL

// The driver prepares with PREPARE and runs each time with EXECUTE, its values written into the
// statement's text as literals; here the statement is prepared once per connection through the
// client library and run with its values passed apart (one round trip a run).
struct PgConnectionStatements {
  PGconn *handle = nullptr;
  int schemaGeneration = -1;
  QHash<QString, QByteArray> names;  // statement text -> prepared statement's name

  PgConnectionStatements() = default;
  PgConnectionStatements(const PgConnectionStatements &) = delete;
  PgConnectionStatements &operator=(const PgConnectionStatements &) = delete;

  // Deallocated where the session can take a statement; else they go with the session.
  void forgetAll() {
    const PqApi *pq = LoadPqApi();  // loaded before any statement was kept
    if (!pq) {
      names.clear();
      return;
    }
    const PGTransactionStatusType status = handle ? pq->PQtransactionStatus(handle) : PQTRANS_UNKNOWN;
    if (status == PQTRANS_IDLE || status == PQTRANS_INTRANS)
      for (const QByteArray &name : std::as_const(names))
        pq->PQclear(pq->PQexec(handle, QByteArray("DEALLOCATE " + name).constData()));
    names.clear();
  }
};

thread_local QHash<QString, std::shared_ptr<PgConnectionStatements>> t_pgConnections;
thread_local quint64 t_pgNames = 0;

// The statements of `db`'s session, forgetting those of a closed or changed schema.
PgConnectionStatements &pgStatementsOf(const QSqlDatabase &db, PGconn *handle) {
  std::shared_ptr<PgConnectionStatements> &kept = t_pgConnections[db.connectionName()];
  if (!kept)
    kept = std::make_shared<PgConnectionStatements>();
  const int generation = detail::schemaGeneration();
  if (kept->handle != handle || kept->schemaGeneration != generation) {
    // The same session after a schema change deallocates them; another session's went with it.
    if (kept->handle == handle)
      kept->forgetAll();
    kept->names.clear();
    kept->handle = handle;
    kept->schemaGeneration = generation;
  }
  return *kept;
}

// The client library's functions; when its module cannot be loaded, nullptr, and the reason is
// told once on the program's log.
const PqApi *pgLibrary() {
  QString problem;
  const PqApi *pq = LoadPqApi(&problem);
  static std::once_flag told;
  if (!pq)
    std::call_once(told, [&] { qWarning("%s", qPrintable(problem)); });
  return pq;
}

PGconn *pgHandle(const QSqlDatabase &db) {
  if (db.driverName() != QLatin1String("QPSQL") || !db.driver())
    return nullptr;
  const QVariant handle = db.driver()->handle();
  // The driver registers the handle's type by the library's structure name.
  if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
    return nullptr;
  return *static_cast<PGconn *const *>(handle.constData());
}

bool pgBindable(const QVariant &v) {
  if (v.isNull())
    return true;
  switch (v.typeId()) {
  case QMetaType::QString:  // a NUL would end the text passed: the driver's way refuses it
    return !static_cast<const QString *>(v.constData())->contains(QChar(0));
  case QMetaType::QByteArray:
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::Double:
  case QMetaType::Bool: return true;
  default: return false;
  }
}

// "?" marks as numbered parameters, outside quoted text, as the driver numbers them.
QByteArray pgNumbered(const QString &statement) {
  QString out;
  out.reserve(statement.size() + 16);
  bool quoted = false;
  int n = 0;
  for (const QChar c : statement) {
    if (c == QLatin1Char('?') && !quoted) {
      out += QLatin1Char('$') + QString::number(++n);
      continue;
    }
    if (c == QLatin1Char('\''))
      quoted = !quoted;
    out += c;
  }
  return out.toUtf8();
}

// A value as the server reads the literal the driver would write: text as it is, integers and
// logicals as their words, a real by its shortest exact digits (zero without a sign: the driver's
// "-0" is an integer negated), bytes passed as they are.
struct PgValue {
  QByteArray text;
  bool null = false;
  bool binary = false;
};

PgValue pgValue(const QVariant &v) {
  PgValue p;
  if (v.isNull()) {
    p.null = true;
    return p;
  }
  switch (v.typeId()) {
  case QMetaType::QString: {
    const auto *s = static_cast<const QString *>(v.constData());
    p.null = s->isNull();
    p.text = s->toUtf8();
    break;
  }
  case QMetaType::QByteArray: {
    const auto *b = static_cast<const QByteArray *>(v.constData());
    p.null = b->isNull();
    p.text = *b;
    p.binary = true;
    break;
  }
  case QMetaType::Int: p.text = QByteArray::number(*static_cast<const int *>(v.constData())); break;
  case QMetaType::LongLong: p.text = QByteArray::number(*static_cast<const qlonglong *>(v.constData())); break;
  case QMetaType::Bool: p.text = *static_cast<const bool *>(v.constData()) ? "true" : "false"; break;
  case QMetaType::Double: {
    const double d = *static_cast<const double *>(v.constData());
    if (std::isnan(d))
      p.text = "NaN";
    else if (std::isinf(d))
      p.text = d < 0 ? "-Infinity" : "Infinity";
    else if (d == 0)
      p.text = "0";
    else
      p.text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    break;
  }
  default: p.null = true; break;
  }
  return p;
}

// The last failed write of this thread failed before the statement was sent (preparing it): nothing
// of it ran.
thread_local bool t_failedUnrun = false;

// The driver's error of a statement that failed: the server's message and its SQLSTATE.
QSqlError pgError(const PqApi *pq, PGconn *handle, PGresult *result, const QString &driverText) {
  QString message = QString::fromUtf8(pq->PQerrorMessage(handle));
  QString code;
  if (result) {
    code = QString::fromLatin1(pq->PQresultErrorField(result, PG_DIAG_SQLSTATE));
    message += QStringLiteral("(%1)").arg(code);
  }
  return QSqlError(QStringLiteral("QPSQL: ") + driverText, message, QSqlError::StatementError, code);
}

Outcome pgWrite(const QSqlDatabase &db, PGconn *handle, const QString &statement, const QVariantList &values,
                WriteResult &result, QSqlError &error) {
  for (const QVariant &v : values)
    if (!pgBindable(v))
      return Outcome::NotRun;
  // Without the client library's module the statement runs through Qt's driver, as one that
  // cannot be bound here does.
  const PqApi *pq = pgLibrary();
  if (!pq)
    return Outcome::NotRun;
  // A result the driver is still receiving (a forward-only read left unfinished) is dropped, as the
  // driver drops it before any statement it runs.
  if (pq->PQtransactionStatus(handle) == PQTRANS_ACTIVE)
    while (PGresult *left = pq->PQgetResult(handle))
      pq->PQclear(left);
  if (pq->PQtransactionStatus(handle) == PQTRANS_ACTIVE)
    return Outcome::NotRun;
  PgConnectionStatements &kept = pgStatementsOf(db, handle);
  QByteArray name = kept.names.value(statement);
  if (name.isEmpty()) {
    if (kept.names.size() >= kStatementsKept)
      kept.forgetAll();
    const QByteArray numbered = pgNumbered(statement);
    name = "kivo_write_" + QByteArray::number(++t_pgNames);
    detail::noteStatementPrepared();
    PGresult *prepared = pq->PQprepare(handle, name.constData(), numbered.constData(), 0, nullptr);
    if (pq->PQresultStatus(prepared) != PGRES_COMMAND_OK) {
      error = pgError(pq, handle, prepared, QStringLiteral("Unable to prepare statement"));
      pq->PQclear(prepared);
      t_failedUnrun = true;
      return Outcome::Failed;
    }
    pq->PQclear(prepared);
    kept.names.insert(statement, name);
  }
  std::vector<PgValue> held;
  held.reserve(size_t(values.size()));
  std::vector<const char *> texts;
  std::vector<int> lengths, formats;
  texts.reserve(size_t(values.size()));
  lengths.reserve(size_t(values.size()));
  formats.reserve(size_t(values.size()));
  for (const QVariant &v : values) {
    held.push_back(pgValue(v));
    const PgValue &p = held.back();
    // An empty text or byte string is passed as such: only a missing pointer is NULL.
    texts.push_back(p.null ? nullptr : (p.text.isNull() ? "" : p.text.constData()));
    lengths.push_back(int(p.text.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  detail::noteStatementRun(statement);
  PGresult *r =
      pq->PQexecPrepared(handle, name.constData(), int(values.size()), texts.data(), lengths.data(), formats.data(), 0);
  const ExecStatusType status = pq->PQresultStatus(r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    error = pgError(pq, handle, r, QStringLiteral("Unable to create query"));
    pq->PQclear(r);
    return Outcome::Failed;
  }
  result.hasRow = status == PGRES_TUPLES_OK && pq->PQntuples(r) > 0;
  result.returned = result.hasRow ? QByteArray(pq->PQgetvalue(r, 0, 0)).toLongLong() : -1;
  result.changed = QByteArray(pq->PQcmdTuples(r)).toInt();
  pq->PQclear(r);
  return Outcome::Done;
}

}  // namespace

Outcome tryWrite(const QSqlDatabase &db, const QString &statement, const QVariantList &values, WriteResult &result,
                 QSqlError &error) {
  sqlite3 *handle = sqliteHandle(db);
  if (!handle) {
    PGconn *pg = pgHandle(db);
    return pg ? pgWrite(db, pg, statement, values, result, error) : Outcome::NotRun;
  }
  for (const QVariant &v : values)
    if (!bindable(v))
      return Outcome::NotRun;
  ConnectionStatements &kept = statementsOf(db, handle);
  sqlite3_stmt *st = kept.statements.value(statement);
  if (!st) {
    if (kept.statements.size() >= kStatementsKept)
      kept.finalizeAll();
    const QByteArray text = statement.toUtf8();
    detail::noteStatementPrepared();
    const int rc =
        sqlite3_prepare_v3(handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      error = QSqlError(QStringLiteral("Unable to execute statement"), engineMessage(handle), QSqlError::StatementError,
                        QString::number(rc));
      return Outcome::Failed;
    }
    kept.statements.insert(statement, st);
  }
  // A count that does not match is the driver's to report, as it always has.
  if (sqlite3_bind_parameter_count(st) != values.size())
    return Outcome::NotRun;
  // Dropped and prepared afresh after a failure, as the driver's kept statements are.
  auto fail = [&](const QString &driverText, QSqlError::ErrorType type, int code, const QString &message) {
    kept.statements.remove(statement);
    sqlite3_finalize(st);
    error = QSqlError(driverText, message, type, QString::number(code));
    return Outcome::Failed;
  };
  for (int i = 0; i < values.size(); ++i)
    if (const int rc = bindValue(st, i + 1, values[i]); rc != SQLITE_OK)
      return fail(QStringLiteral("Unable to bind parameters"), QSqlError::StatementError, rc, engineMessage(handle));
  detail::noteStatementRun(statement);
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
    return fail(QStringLiteral("Unable to fetch row"), QSqlError::ConnectionError, code, message);
  }
  result.hasRow = rc == SQLITE_ROW;
  result.returned = result.hasRow ? sqlite3_column_int64(st, 0) : -1;
  result.changed = sqlite3_changes(handle);
  if (result.changed > 0 && sqlite3_stmt_readonly(st) == 0)
    result.insertedId = sqlite3_last_insert_rowid(handle);
  // A statement left stepping would hold a read snapshot and keep a commit from finishing; a
  // RETURNING statement has made all its changes at its first step.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return Outcome::Done;
}

bool write(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table,
           WriteResult &result) {
  QSqlError error;
  t_failedUnrun = false;
  switch (tryWrite(db, statement, values, result, error)) {
  case Outcome::NotRun: return false;
  case Outcome::Done: return true;
  case Outcome::Failed: break;
  }
  if (const QSqlDatabase again = detail::reopenForRetry(db, error, statement, t_failedUnrun); again.isValid()) {
    result = WriteResult{};
    switch (tryWrite(again, statement, values, result, error)) {
    case Outcome::NotRun: return false;
    case Outcome::Done: return true;
    case Outcome::Failed: break;
    }
    throw detail::statementError(again, error, table);
  }
  throw detail::statementError(db, error, table);
}

bool pgConnectionBad(const QSqlDatabase &db, bool poll) {
  if (db.driverName() != QLatin1String("QPSQL"))
    return false;
  PGconn *handle = pgHandle(db);
  if (!handle)
    return true;
  // Without the client library's module only what the driver knows: whether it is open.
  const PqApi *pq = pgLibrary();
  if (!pq)
    return !db.isOpen();
  // Twice: the server's last message and then its end of the connection.
  if (poll && pq->PQstatus(handle) == CONNECTION_OK && pq->PQtransactionStatus(handle) == PQTRANS_IDLE &&
      (pq->PQconsumeInput(handle) == 0 || pq->PQconsumeInput(handle) == 0))
    return true;
  return pq->PQstatus(handle) == CONNECTION_BAD;
}

void release(const QString &connectionName) {
  t_connections.remove(connectionName);
  t_pgConnections.remove(connectionName);  // the session's statements end with it
}

int keptCount() {
  int n = 0;
  for (const auto &kept : std::as_const(t_connections))
    n += int(kept->statements.size());
  for (const auto &kept : std::as_const(t_pgConnections))
    n += int(kept->names.size());
  return n;
}

}  // namespace kivo::db::sql::direct
