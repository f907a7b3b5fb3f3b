// Record-code counters in the KIVOCOUNTERS table, alias helpers and one-shot statements.
#include "db/BDESupport.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/DirectStatement.h"
#include "db/Filter.h"
#include "db/Sql.h"
#include "db/StatementCount.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <optional>

#include <sqlite3.h>

namespace kivo::db {

namespace {

constexpr int kAttempts = 3;
constexpr int kPauseMs = 100;
std::atomic<int> g_lockWaitMs{1000};

DataFileCodeErrorHandler &codeErrorHandler() {
  static DataFileCodeErrorHandler handler;
  return handler;
}

BusyIndicator &busyIndicator() {
  static BusyIndicator indicator;
  return indicator;
}

QString bareTableName(const QString &table) {
  QString bare = table.trimmed();
  if (bare.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
    bare.chop(3);
  return bare;
}

// A counter's table and field: the key it is kept under, and the names as the database knows
// them. Only names found in the registry or the live catalogue ever reach SQL, quoted.
struct CounterColumn {
  QString tableKey, fieldKey;
  QString sqlTable, sqlField;
};

[[noreturn]] void noSuchTable(const QString &table) {
  throw DbError(DbErrorKind::NotFound, QStringLiteral("Table '%1' does not exist").arg(table), table);
}

[[noreturn]] void noSuchField(const QString &table, const QString &field) {
  throw DbError(DbErrorKind::NotFound, QStringLiteral("Field '%1' does not exist in table %2").arg(field, table), table,
                field);
}

// The live table of that name in any case, or "".
QString liveTable(const QString &alias, const QString &table) {
  QSqlDatabase db = connection(alias);
  const QVariant name =
      engineOf(alias) == Engine::SQLite
          ? sql::scalar(
                db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
                {table}, table)
          : sql::scalar(db,
                        QStringLiteral("SELECT table_name FROM information_schema.tables "
                                       "WHERE table_schema = current_schema() AND lower(table_name) = lower(?)"),
                        {table}, table);
  return name.toString();
}

// The live column of that name in any case, or "".
QString liveColumn(const QString &alias, const QString &liveTableName, const QString &field) {
  QSqlDatabase db = connection(alias);
  QSqlQuery q =
      engineOf(alias) == Engine::SQLite
          ? sql::run(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {liveTableName}, liveTableName)
          : sql::run(db,
                     QStringLiteral("SELECT column_name FROM information_schema.columns "
                                    "WHERE table_schema = current_schema() AND table_name = ?"),
                     {liveTableName}, liveTableName);
  while (q.next()) {
    const QString name = q.value(0).toString();
    if (name.compare(field, Qt::CaseInsensitive) == 0)
      return name;
  }
  return QString();
}

CounterColumn lookUpColumn(const QString &alias, const QString &table, const QString &field) {
  const QString bare = bareTableName(table);
  if (const TableDef *def = registry().find(bare)) {
    const FieldDef *f = def->findField(field.trimmed());
    if (!f || f->calculated)
      noSuchField(def->name(), field);
    return {def->name().toUpper(), f->name.toUpper(), def->sqlName(), f->sqlName()};
  }
  // Tables nobody described yet are looked up in the database itself.
  const QString t = bare.isEmpty() ? QString() : liveTable(alias, bare);
  if (t.isEmpty())
    noSuchTable(table);
  const QString c = field.trimmed().isEmpty() ? QString() : liveColumn(alias, t, field.trimmed());
  if (c.isEmpty())
    noSuchField(bare, field);
  return {bare.toUpper(), field.trimmed().toUpper(), t, c};
}

// What the counters keep for this thread's connection of one alias: the names found, whether the
// counters table is known to be there, the prepared statements of the step and the connection's
// own SQLite handle. All of it goes when that connection is closed or reopened (a new connection
// may reach another database); names and statements go too when the layer changes the schema.
// Without it every code would cost catalogue queries and a fresh parse of its statements.
struct CounterSession {
  QString connection;
  int schemaGeneration = -1;
  Engine engine = Engine::SQLite;
  QHash<QString, CounterColumn> columns;  // by table and field in upper case
  bool tableReady = false;
  // The transaction (detail::transactionSerial) that created the counters table, while that is
  // not known to be committed; 0 when none.
  quint64 madeInTransaction = 0;
  QHash<QString, QSqlQuery> statements;  // by text
  sqlite3 *sqlite = nullptr;
  int normalWaitMs = 0;  // SQLite: the connection's own wait for a lock, put back after each step
};

CounterSession &counterSession(const QString &alias) {
  // By alias in upper case; a map, so a session stays where it is while others are added.
  static thread_local std::map<QString, CounterSession> sessions;
  QSqlDatabase db = connection(alias);
  CounterSession &s = sessions[alias.trimmed().toUpper()];
  const QString name = db.connectionName();
  const int generation = detail::schemaGeneration();
  if (s.connection != name) {
    s = CounterSession{};
    s.connection = name;
    s.engine = engineOf(alias);
    s.normalWaitMs = aliasConfig(alias).busyTimeoutMs;
    if (s.engine == Engine::SQLite && db.driver()) {
      const QVariant handle = db.driver()->handle();
      if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        s.sqlite = *static_cast<sqlite3 *const *>(handle.constData());
    }
  }
  if (s.schemaGeneration != generation) {
    // A table made in an open transaction stays marked: a rollback may still take it away.
    s.schemaGeneration = generation;
    s.columns.clear();
    s.statements.clear();
    s.tableReady = false;
  }
  return s;
}

// Names found once are kept for the connection (and until the layer changes the schema): a
// table nobody described would otherwise cost two catalogue queries for every code.
CounterColumn resolveColumn(CounterSession &s, const QString &alias, const QString &table, const QString &field) {
  const QString key = table.trimmed().toUpper() + QLatin1Char('\n') + field.trimmed().toUpper();
  const auto it = s.columns.constFind(key);
  if (it != s.columns.constEnd())
    return *it;
  const CounterColumn c = lookUpColumn(alias, table, field);  // bad names are never kept
  s.columns.insert(key, c);
  return c;
}

CounterColumn resolveColumn(const QString &alias, const QString &table, const QString &field) {
  return resolveColumn(counterSession(alias), alias, table, field);
}

// Creates the counters table on first use in each connection (a new connection may be a new
// database). Two workstations creating it at once is fine: the loser finds it made.
// A table created here inside the caller's transaction goes again if that transaction rolls
// back, so it is only taken as made once it is seen outside the transaction that made it (with
// none open, or in a later one): until then every code looks again, and the next code after a
// rollback creates it again instead of failing on a missing table. A table found already there
// was made before (or by another workstation).
void ensureCounterTable(CounterSession &s, const QString &alias) {
  if (s.tableReady)
    return;
  if (!registry().find(QLatin1String(counterTableName)))
    registry().add(counterTableDef());
  const TableDef def = counterTableDef(alias);
  const quint64 transaction = detail::transactionSerial(alias);
  if (!tableExists(alias, def.sqlName())) {
    try {
      Transaction tx(alias);
      for (const QString &st : createTableStatements(def, dialectOf(alias)))
        sql::run(connection(alias), st, {}, def.name());
      tx.commit();
    } catch (const DbError &) {
      if (!tableExists(alias, def.sqlName()))
        throw;
    }
    if (transaction != 0) {
      s.madeInTransaction = transaction;
      return;
    }
  } else if (transaction != 0 && transaction == s.madeInTransaction) {
    return;  // made earlier in this transaction: not kept yet
  }
  s.madeInTransaction = 0;
  s.tableReady = true;
}

bool isLockConflict(const QSqlError &e, Engine engine) {
  const QString code = e.nativeErrorCode();
  if (engine == Engine::SQLite) {
    bool ok = false;
    const int primary = code.toInt(&ok) & 0xff;  // extended codes carry the primary one in the low byte
    return ok && (primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */);
  }
  // lock_not_available (lock_timeout), serialization failure, deadlock detected
  return code == QLatin1String("55P03") || code == QLatin1String("40001") || code == QLatin1String("40P01");
}

// One statement of the counter step: false when a lock held elsewhere stopped it, DbError for
// anything else.
bool tryRun(QSqlQuery &q, const QString &statement, const QVariantList &values, Engine engine, const QString &table) {
  q.setForwardOnly(true);
  bool ok = false;
  if (values.isEmpty()) {
    // Unprepared: PostgreSQL cannot prepare transaction control such as BEGIN.
    detail::noteStatementRun(statement);
    ok = q.exec(statement);
  } else {
    detail::noteStatementPrepared();
    if (!q.prepare(statement)) {
      if (isLockConflict(q.lastError(), engine))
        return false;
      throw DbError(DbErrorKind::General, q.lastError().text().trimmed(), table);
    }
    for (const QVariant &v : values)
      q.addBindValue(v);
    detail::noteStatementRun(statement);
    ok = q.exec();
  }
  if (ok)
    return true;
  if (isLockConflict(q.lastError(), engine))
    return false;
  if (q.lastError().nativeErrorCode() == QLatin1String("22003"))  // PostgreSQL: integer out of range
    throw DbError(DbErrorKind::General, QStringLiteral("The record codes of %1 are used up").arg(table), table);
  throw DbError(DbErrorKind::General, q.lastError().text().trimmed(), table);
}

[[noreturn]] void codesUsedUp(const CounterColumn &c) {
  throw DbError(DbErrorKind::General,
                QStringLiteral("The record codes of %1.%2 are used up").arg(c.tableKey, c.fieldKey), c.tableKey,
                c.fieldKey);
}

// Increments the counter row, creating it from the table's max + 1 when missing. Runs inside the
// caller's transaction (which holds or waits for the lock). nullopt on a lock conflict.
std::optional<int> bumpCounter(QSqlDatabase &db, Engine engine, const CounterColumn &c) {
  const QString counters = Dialect::quote(QString::fromLatin1(counterTableName).toLower());
  const QString update = QStringLiteral(
                             "UPDATE %1 SET \"lastcode\" = \"lastcode\" + 1, \"kivo_rowver\" = \"kivo_rowver\" + 1 "
                             "WHERE \"tablename\" = ? AND \"fieldname\" = ? RETURNING \"lastcode\"")
                             .arg(counters);
  const QVariantList key{c.tableKey, c.fieldKey};
  auto fromReturning = [&](QSqlQuery &q) -> std::optional<qint64> {
    std::optional<qint64> v;
    if (q.next())
      v = q.value(0).toLongLong();
    q.finish();  // a RETURNING statement left open would keep SQLite from committing
    return v;
  };
  auto checked = [&](qint64 v) -> int {
    if (v > std::numeric_limits<qint32>::max() || v < 1)
      codesUsedUp(c);
    return int(v);
  };

  detail::checkWritable(db, update, c.tableKey);
  QSqlQuery q(db);
  if (!tryRun(q, update, key, engine, c.tableKey))
    return std::nullopt;
  if (const auto v = fromReturning(q))
    return checked(*v);

  // First use: the highest code in the table, read under the same lock.
  QSqlQuery maxQ(db);
  if (!tryRun(maxQ,
              QStringLiteral("SELECT max(%1) FROM %2").arg(Dialect::quote(c.sqlField), Dialect::quote(c.sqlTable)), {},
              engine, c.tableKey))
    return std::nullopt;
  const qint64 highest = maxQ.next() ? maxQ.value(0).toLongLong() : 0;
  maxQ.finish();
  const int next = checked(qMax<qint64>(highest, 0) + 1);

  QSqlQuery ins(db);
  if (!tryRun(ins,
              QStringLiteral("INSERT INTO %1 (\"tablename\", \"fieldname\", \"lastcode\") VALUES (?, ?, ?) "
                             "ON CONFLICT (\"tablename\", \"fieldname\") DO NOTHING RETURNING \"lastcode\"")
                  .arg(counters),
              {c.tableKey, c.fieldKey, next}, engine, c.tableKey))
    return std::nullopt;
  if (fromReturning(ins))
    return next;
  // PostgreSQL only: another workstation created the row since our update found none; its row
  // is committed now, so take the next code from it.
  QSqlQuery again(db);
  if (!tryRun(again, update, key, engine, c.tableKey))
    return std::nullopt;
  if (const auto v = fromReturning(again))
    return checked(*v);
  throw DbError(DbErrorKind::General,
                QStringLiteral("The counter of %1.%2 could not be created").arg(c.tableKey, c.fieldKey), c.tableKey,
                c.fieldKey);
}

// A statement of the counter step, prepared once for the connection. Null with `locked` set when
// a lock held elsewhere kept it from being prepared; DbError for anything else.
QSqlQuery *preparedStep(CounterSession &s, QSqlDatabase &db, const QString &statement, const QString &table,
                        bool &locked) {
  locked = false;
  auto it = s.statements.find(statement);
  if (it != s.statements.end())
    return &*it;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  detail::noteStatementPrepared();
  if (!q.prepare(statement)) {
    if (isLockConflict(q.lastError(), s.engine)) {
      locked = true;
      return nullptr;
    }
    throw DbError(DbErrorKind::General, q.lastError().text().trimmed(), table);
  }
  return &*s.statements.insert(statement, q);
}

// SQLite's wait for another connection's lock, set for the counter step and put back after. On
// the connection's handle, as the driver sets it when it opens: no statement to run. The PRAGMA
// only where the driver gives no handle (it takes no parameters; the value is our own integer).
void setSqliteBusyTimeout(CounterSession &s, QSqlDatabase &db, int ms) {
  if (s.sqlite) {
    sqlite3_busy_timeout(s.sqlite, qMax(0, ms));
    return;
  }
  QSqlQuery q(db);
  q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(qMax(0, ms)));
}

// PostgreSQL's wait for a locked row, local to the transaction; returns the value it replaced.
QString setPgLockTimeout(QSqlDatabase &db, const QString &value) {
  const QString previous = sql::scalar(db, QStringLiteral("SELECT current_setting('lock_timeout')")).toString();
  sql::run(db, QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {value});
  return previous;
}

// The increment of an existing counter row as one prepared statement. nullopt with `locked` set
// when the row (or SQLite's write lock) stayed held elsewhere; without it when there is no row
// yet, or (`inRangeOnly`) when the counter is at its end and the caller's full step must raise it.
std::optional<int> runQuickBump(CounterSession &s, QSqlDatabase &db, const QString &statement,
                                const QVariantList &values, const CounterColumn &c, bool inRangeOnly, bool &locked) {
  locked = false;
  detail::checkWritable(db, statement, c.tableKey);
  const auto failed = [&](const QSqlError &error) {
    if (isLockConflict(error, s.engine)) {
      locked = true;
      return;
    }
    if (!inRangeOnly && error.nativeErrorCode() == QLatin1String("22003"))  // PostgreSQL: integer out of range
      codesUsedUp(c);
    throw DbError(DbErrorKind::General, error.text().trimmed(), c.tableKey);
  };
  std::optional<qint64> v;
  // Through the engine's own statement where it runs it (see db/DirectStatement.h), else the
  // driver's, prepared once for the session.
  sql::WriteResult written;
  QSqlError error;
  switch (sql::direct::tryWrite(db, statement, values, written, error)) {
  case sql::direct::Outcome::Failed: failed(error); return std::nullopt;
  case sql::direct::Outcome::Done:
    if (written.hasRow)
      v = written.returned;
    break;
  case sql::direct::Outcome::NotRun: {
    QSqlQuery *q = preparedStep(s, db, statement, c.tableKey, locked);
    if (!q)
      return std::nullopt;
    for (int i = 0; i < values.size(); ++i)
      q->bindValue(i, values[i]);
    if (!q->exec()) {
      const QSqlError qError = q->lastError();
      s.statements.remove(statement);  // prepared afresh next time
      failed(qError);
      return std::nullopt;
    }
    if (q->next())
      v = q->value(0).toLongLong();
    q->finish();  // a RETURNING statement left open would keep SQLite from committing
    break;
  }
  }
  if (!v)
    return std::nullopt;
  if (*v > std::numeric_limits<qint32>::max() || *v < 1)
    codesUsedUp(c);
  return int(*v);
}

// SQLite: the increment of a counter row inside the caller's transaction, which the statement
// joins. SQLite undoes a failed statement by itself, so no savepoint is needed: the statement
// changes its row or nothing. A counter at its end is left to the full step, which raises the
// error and leaves the stored value as it was.
std::optional<int> sqliteQuickBump(CounterSession &s, QSqlDatabase &db, const CounterColumn &c, bool &locked) {
  const QString counters = Dialect::quote(QString::fromLatin1(counterTableName).toLower());
  const QString statement =
      QStringLiteral(
          "UPDATE %1 SET \"lastcode\" = \"lastcode\" + 1, \"kivo_rowver\" = \"kivo_rowver\" + 1 "
          "WHERE \"tablename\" = ? AND \"fieldname\" = ? AND \"lastcode\" >= 0 AND \"lastcode\" < 2147483647 "
          "RETURNING \"lastcode\"")
          .arg(counters);
  return runQuickBump(s, db, statement, {c.tableKey, c.fieldKey}, c, true, locked);
}

// PostgreSQL: the increment of an existing counter row as one statement. The lock wait is set for
// this statement's transaction only and put back in RETURNING, so inside a caller's transaction
// nothing of it stays behind; run on its own (autocommit) the statement is the whole atomic step
// in one round trip. The code, or nullopt: with `locked` set when the row stayed locked, without
// when there is no row yet.
std::optional<int> pgQuickBump(CounterSession &s, QSqlDatabase &db, const CounterColumn &c, const QString &wait,
                               bool &locked) {
  const QString counters = Dialect::quote(QString::fromLatin1(counterTableName).toLower());
  const QString statement =
      QStringLiteral(
          "WITH prev AS MATERIALIZED (SELECT current_setting('lock_timeout') AS p), "
          "wait AS MATERIALIZED (SELECT set_config('lock_timeout', ?, true) AS v FROM prev) "
          "UPDATE %1 SET \"lastcode\" = %1.\"lastcode\" + 1, \"kivo_rowver\" = %1.\"kivo_rowver\" + 1 "
          "FROM prev, wait WHERE wait.v IS NOT NULL AND %1.\"tablename\" = ? AND %1.\"fieldname\" = ? "
          "RETURNING %1.\"lastcode\", set_config('lock_timeout', prev.p, true)")
          .arg(counters);
  return runQuickBump(s, db, statement, {wait, c.tableKey, c.fieldKey}, c, false, locked);
}

// PostgreSQL, inside the caller's transaction: the increment of a counter row that exists, is in
// range and that no other transaction holds, as one statement that cannot fail on a lock (the row
// is taken with SKIP LOCKED), so it needs no savepoint around it: a failed statement would end the
// caller's transaction there. nullopt when the row is held elsewhere, missing or at its end: the
// full step then waits, creates or refuses as it always does, inside a savepoint.
std::optional<int> pgFreeRowBump(CounterSession &s, QSqlDatabase &db, const CounterColumn &c) {
  const QString counters = Dialect::quote(QString::fromLatin1(counterTableName).toLower());
  const QString statement =
      QStringLiteral(
          "UPDATE %1 SET \"lastcode\" = \"lastcode\" + 1, \"kivo_rowver\" = \"kivo_rowver\" + 1 "
          "WHERE (\"tablename\", \"fieldname\") IN (SELECT \"tablename\", \"fieldname\" FROM %1 "
          "WHERE \"tablename\" = ? AND \"fieldname\" = ? AND \"lastcode\" >= 0 AND \"lastcode\" < 2147483647 "
          "FOR UPDATE SKIP LOCKED) "
          "RETURNING \"lastcode\"")
          .arg(counters);
  bool locked = false;
  const std::optional<int> code = runQuickBump(s, db, statement, {c.tableKey, c.fieldKey}, c, true, locked);
  if (locked)  // a lock of the whole table, or a deadlock: the caller's transaction has ended
    throw DbError(DbErrorKind::Conflict,
                  QStringLiteral("The record counter %1.%2 could not be reached").arg(c.tableKey, c.fieldKey),
                  c.tableKey, c.fieldKey);
  return code;
}

// The counters an open transaction holds, per alias (upper case) and thread: each with the last
// code issued and the value its row holds in the transaction, and an undo list by transaction
// level, so that a savepoint rolled back puts back what its codes changed. The list stays short:
// a level keeps one entry per counter (its value as the level began), merged into the enclosing
// level as the savepoint is released.
struct HeldCounter {
  QString tableKey, fieldKey;
  qint64 last = 0;    // the last code issued
  qint64 stored = 0;  // what the row holds in the transaction
  int bumps = 0;      // codes issued since the row was written (its row version moves by as many)
  int level = 0;      // the level of the newest undo entry of this counter
};

struct HeldUndo {
  int level = 0;
  QString key;
  std::optional<HeldCounter> before;  // none: the counter was not held before this level
};

struct HeldCounters {
  QHash<QString, HeldCounter> counters;  // by table and field in upper case
  QList<HeldUndo> undo;                  // levels never decrease along the list
  // The counters' keys by table and field as the callers spell them: a held code needs no look-up
  // of the names.
  QHash<std::pair<QString, QString>, QString> byName;
};

thread_local QHash<QString, HeldCounters> t_heldCodes;

QString heldAliasKey(const QString &alias) { return alias.trimmed().toUpper(); }

// The counters held on `alias`, or nullptr when none are.
HeldCounters *heldOn(const QString &alias) {
  if (t_heldCodes.isEmpty())
    return nullptr;
  const auto h = t_heldCodes.find(heldAliasKey(alias));
  return h == t_heldCodes.end() ? nullptr : &*h;
}

QString heldCounterKey(const CounterColumn &c) { return c.tableKey + QLatin1Char('\n') + c.fieldKey; }

// Notes the counter's value before its first change at `level`.
void heldBeforeChange(HeldCounters &h, const QString &key, int level) {
  const auto it = h.counters.find(key);
  if (it == h.counters.end()) {
    h.undo << HeldUndo{level, key, std::nullopt};
    return;
  }
  if (it->level >= level)
    return;
  h.undo << HeldUndo{level, key, *it};
  it->level = level;
}

// The next code of the counter `key` in `h`, or nullopt when it is not held.
std::optional<int> nextHeldCode(HeldCounters &h, const QString &key, int level) {
  const auto it = h.counters.find(key);
  if (it == h.counters.end())
    return std::nullopt;
  if (it->last >= std::numeric_limits<qint32>::max())
    codesUsedUp({it->tableKey, it->fieldKey, {}, {}});  // the row is left as it is, as the statement leaves it
  heldBeforeChange(h, key, level);
  ++it->last;
  ++it->bumps;
  return int(it->last);
}

// The next code of a counter this transaction holds, by the names as the caller spells them, or
// nullopt when it holds none by those names.
std::optional<int> nextHeldCode(const QString &alias, const QString &table, const QString &field, int level) {
  HeldCounters *h = heldOn(alias);
  if (!h)
    return std::nullopt;
  const auto key = h->byName.constFind(std::pair(table, field));
  return key == h->byName.constEnd() ? std::nullopt : nextHeldCode(*h, *key, level);
}

// The same by the counter's column, the caller's spelling kept for the next code.
std::optional<int> nextHeldCode(const QString &alias, const CounterColumn &c, const QString &table,
                                const QString &field, int level) {
  HeldCounters *h = heldOn(alias);
  if (!h)
    return std::nullopt;
  const QString key = heldCounterKey(c);
  const std::optional<int> code = nextHeldCode(*h, key, level);
  if (code)
    h->byName.insert(std::pair(table, field), key);
  return code;
}

// A code taken from the counter's row inside a transaction: the row stays the transaction's.
void holdCounter(const QString &alias, const CounterColumn &c, const QString &table, const QString &field, int code) {
  HeldCounters &h = t_heldCodes[heldAliasKey(alias)];
  const QString key = heldCounterKey(c);
  const int level = detail::transactionDepth(alias);
  heldBeforeChange(h, key, level);
  h.counters.insert(key, HeldCounter{c.tableKey, c.fieldKey, code, code, 0, level});
  h.byName.insert(std::pair(table, field), key);
}

// Entries of `level` and deeper now belong to the level above: the oldest value of each counter
// is kept.
void heldMergeDown(HeldCounters &h, int level) {
  for (qsizetype i = 0; i < h.undo.size();) {
    HeldUndo &u = h.undo[i];
    if (u.level < level) {
      ++i;
      continue;
    }
    const bool outerHasIt = std::any_of(h.undo.cbegin(), h.undo.cbegin() + i,
                                        [&](const HeldUndo &o) { return o.level == level - 1 && o.key == u.key; });
    if (outerHasIt) {
      h.undo.removeAt(i);
      continue;
    }
    u.level = level - 1;
    ++i;
  }
  for (HeldCounter &c : h.counters)
    if (c.level >= level)
      c.level = level - 1;
}

// One attempt: the whole read-increment-write as one atomic step. nullopt when the counter row
// (or the database's write lock) is held elsewhere for longer than the lock wait.
std::optional<int> attempt(CounterSession &s, const QString &alias, const CounterColumn &c) {
  QSqlDatabase db = connection(alias);
  const Engine engine = s.engine;
  const int waitMs = g_lockWaitMs.load();
  const QString pgWait = QString::number(qMax(1, waitMs)) + QStringLiteral("ms");

  if (engine == Engine::SQLite)
    setSqliteBusyTimeout(s, db, waitMs);
  const auto restoreSqlite = qScopeGuard([&] {
    if (engine == Engine::SQLite)
      setSqliteBusyTimeout(s, db, s.normalWaitMs);
  });

  if (detail::transactionDepth(alias) > 0) {
    bool locked = false;
    if (engine == Engine::SQLite) {
      if (const std::optional<int> code = sqliteQuickBump(s, db, c, locked))
        return code;
      if (locked)
        return std::nullopt;
    }
    if (engine == Engine::PostgreSQL)
      if (const std::optional<int> code = pgFreeRowBump(s, db, c))
        return code;
    // Inside the caller's transaction: a savepoint, so a failed attempt undoes only itself.
    Transaction tx(alias);
    std::optional<int> code;
    if (engine == Engine::PostgreSQL) {
      code = pgQuickBump(s, db, c, pgWait, locked);
      if (locked)
        return std::nullopt;  // the guard rolls back to the savepoint
    }
    if (!code) {
      QString previousPgWait;
      if (engine == Engine::PostgreSQL)
        previousPgWait = setPgLockTimeout(db, pgWait);
      code = bumpCounter(db, engine, c);
      if (!code)
        return std::nullopt;
      if (engine == Engine::PostgreSQL)
        setPgLockTimeout(db, previousPgWait);
    }
    tx.commit();
    return code;
  }

  if (engine == Engine::PostgreSQL) {
    // The usual case, a counter row that exists: one statement on its own.
    bool locked = false;
    if (const std::optional<int> code = pgQuickBump(s, db, c, pgWait, locked))
      return code;
    if (locked)
      return std::nullopt;
  }
  // First use of a counter (and every use on SQLite): a transaction around the whole step.

  QSqlQuery begin(db);
  if (!tryRun(begin, engine == Engine::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, engine,
              c.tableKey))
    return std::nullopt;
  begin.finish();
  auto rollback = qScopeGuard([&] {
    QSqlQuery r(db);
    r.exec(QStringLiteral("ROLLBACK"));
  });
  std::optional<int> code;
  if (engine == Engine::SQLite) {
    bool locked = false;
    code = sqliteQuickBump(s, db, c, locked);
    if (locked)
      return std::nullopt;
  } else {
    setPgLockTimeout(db, pgWait);
  }
  if (!code)
    code = bumpCounter(db, engine, c);
  if (!code)
    return std::nullopt;
  QSqlQuery commit(db);
  if (!tryRun(commit, QStringLiteral("COMMIT"), {}, engine, c.tableKey))
    return std::nullopt;
  rollback.dismiss();
  return code;
}

}  // namespace

TableDef counterTableDef(const QString &alias) {
  TableDef t(QString::fromLatin1(counterTableName), alias);
  t.field(QStringLiteral("TableName"), FieldType::Alpha, 64, true)
      .field(QStringLiteral("FieldName"), FieldType::Alpha, 64, true)
      .field(QStringLiteral("LastCode"), FieldType::Long, 0, true)
      .primaryKey({QStringLiteral("TableName"), QStringLiteral("FieldName")});
  return t;
}

DataFileCodeErrorHandler setDataFileCodeErrorHandler(DataFileCodeErrorHandler handler) {
  DataFileCodeErrorHandler previous = std::move(codeErrorHandler());
  codeErrorHandler() = std::move(handler);
  return previous;
}

CodeErrorResult ShowDataFileCodeError(const QString &alias, const QString &table, const QString &field) {
  const DataFileCodeErrorHandler handler = codeErrorHandler();  // a copy: it may install another
  if (!handler)
    throw DbError(
        DbErrorKind::Conflict,
        QStringLiteral("The record counter %1.%2 of %3 stays locked by another workstation").arg(table, field, alias),
        table, field);
  return handler(alias, table, field);
}

int setCounterLockWait(int milliseconds) { return g_lockWaitMs.exchange(qMax(0, milliseconds)); }

int GetNextCodeFromCntFile(const QString &alias, const QString &table, const QString &field) {
  // A counter this transaction holds, named as before (so on a database alias): no look-up at all.
  if (!t_heldCodes.isEmpty())
    if (const int level = detail::transactionDepth(alias); level > 0)
      if (const std::optional<int> code = nextHeldCode(alias, table, field, level))
        return *code;
  if (!IsAParadoxAlias(alias))
    throw DbError(DbErrorKind::NotFound,
                  QStringLiteral("BDESupport: the alias '%1' is not a database; no record code for %2.%3")
                      .arg(alias, table, field),
                  table, field);
  const int level = detail::transactionDepth(alias);
  CounterSession &session = counterSession(alias);
  const CounterColumn column = resolveColumn(session, alias, table, field);
  const bool inTransaction = level > 0;
  if (inTransaction)
    if (const std::optional<int> code = nextHeldCode(alias, column, table, field, level))
      return *code;
  ensureCounterTable(session, alias);
  for (;;) {
    for (int i = 1; i <= kAttempts; ++i) {
      if (const std::optional<int> code = attempt(counterSession(alias), alias, column)) {
        if (inTransaction)
          holdCounter(alias, column, table, field, *code);
        return *code;
      }
      if (i < kAttempts)
        QThread::msleep(kPauseMs);
    }
    if (ShowDataFileCodeError(alias, table, field) == CodeErrorResult::Ok) {
      // -1 means "no code" to the callers, so the random codes stop at -2.
      return -QRandomGenerator::global()->bounded(2, std::numeric_limits<qint32>::max());
    }
  }
}

void detail::writeHeldCodes(const QString &alias) {
  HeldCounters *h = heldOn(alias);
  if (!h)
    return;
  // Never moves a counter back: a row someone set higher in this transaction keeps its value.
  const QString statement = QStringLiteral(
                                "UPDATE %1 SET \"lastcode\" = ?, \"kivo_rowver\" = \"kivo_rowver\" + ? "
                                "WHERE \"tablename\" = ? AND \"fieldname\" = ? AND \"lastcode\" < ?")
                                .arg(Dialect::quote(QString::fromLatin1(counterTableName).toLower()));
  thread_local QHash<QString, sql::StatementCache> statements;
  for (HeldCounter &c : h->counters) {
    if (c.last == c.stored)
      continue;
    statements[heldAliasKey(alias)].write(alias, statement, {c.last, c.bumps, c.tableKey, c.fieldKey, c.last},
                                          QString::fromLatin1(counterTableName));
    c.stored = c.last;
    c.bumps = 0;
  }
}

void detail::heldCodesReleased(const QString &alias, int level) {
  if (HeldCounters *h = heldOn(alias))
    heldMergeDown(*h, level);
}

void detail::heldCodesRolledBack(const QString &alias, int level) {
  HeldCounters *h = heldOn(alias);
  if (!h)
    return;
  while (!h->undo.isEmpty() && h->undo.constLast().level >= level) {
    const HeldUndo u = h->undo.takeLast();
    if (u.before)
      h->counters.insert(u.key, *u.before);
    else
      h->counters.remove(u.key);
  }
}

void detail::forgetHeldCodes(const QString &alias) {
  if (!t_heldCodes.isEmpty())
    t_heldCodes.remove(heldAliasKey(alias));
}

bool ResetCodeCounters(const QString &alias) {
  try {
    const QString counters = QString::fromLatin1(counterTableName).toLower();
    // Codes held by a transaction open here are written first, then forgotten with their rows.
    if (detail::transactionDepth(alias) > 0)
      detail::writeHeldCodes(alias);
    detail::forgetHeldCodes(alias);
    if (!tableExists(alias, counters))
      return true;
    sql::run(connection(alias), QStringLiteral("DELETE FROM %1").arg(Dialect::quote(counters)));
    return true;
  } catch (const DbError &e) {
    qWarning("Counters of %s not reset: %s", qPrintable(alias), qPrintable(e.message()));
    return false;
  }
}

bool IsAParadoxAlias(const QString &alias) {
  try {
    return aliasExists(alias) && aliasConfig(alias).kind != AliasConfig::Kind::Folder;
  } catch (const DbError &) {
    return false;
  }
}

QString GetBDEAliasPath(const QString &alias) {
  try {
    const QString folder = aliasFolder(alias);
    if (folder.isEmpty())
      return QString();
    return QDir::cleanPath(folder) + QLatin1Char('/');
  } catch (...) {
    return QString();
  }
}

bool BDEAliasExists(const QString &alias) { return aliasExists(alias); }

bool CreateBDEAlias(const QString &alias, const QString &folder) {
  if (alias.trimmed().isEmpty() || folder.trimmed().isEmpty() || !QDir().mkpath(folder))
    return false;
  configureAlias(alias,
                 AliasConfig::sqlite(QDir(folder).filePath(alias.trimmed().toLower() + QStringLiteral(".sqlite"))));
  return true;
}

bool CreateTransferAlias(const QString &dataRoot, QString *error) {
  const QString alias = QStringLiteral("KivoTransfer");
  if (aliasExists(alias))
    return true;
  const QString folder = QDir::cleanPath(QDir(dataRoot).filePath(QStringLiteral("TransferData")));
  if (dataRoot.trimmed().isEmpty() || !QDir().mkpath(folder)) {
    if (error)
      *error = QStringLiteral("Cannot create the transfer folder %1").arg(folder);
    return false;
  }
  // Stored with its trailing "/" like every other configured folder.
  configureAlias(alias, AliasConfig::plainFolder(folder + QLatin1Char('/')));
  return true;
}

bool GetLocalShare() { return true; }

void SetLocalShare() {}

BusyIndicator setBusyIndicator(BusyIndicator indicator) {
  BusyIndicator previous = std::move(busyIndicator());
  busyIndicator() = std::move(indicator);
  return previous;
}

int ExecQuery(const QString &sqlText, const QString &alias, const QVariantList &params) {
  const BusyIndicator busy = busyIndicator();
  if (busy)
    busy(true);
  const auto done = qScopeGuard([&] {
    if (busy)
      busy(false);
  });
  QSqlQuery q = sql::run(connection(alias), sqlText, params);
  return q.numRowsAffected();
}

int CountRows(const QString &sqlText, const QString &alias, const QVariantList &params) {
  QSqlQuery q = sql::run(connection(alias), sqlText, params);
  int n = 0;
  while (q.next())
    ++n;
  return n;
}

QVariant OpenQueryField(const QString &sqlText, const QString &alias, const QVariantList &params) {
  return sql::scalar(connection(alias), sqlText, params);
}

int GetFieldFromTable_Integer(const QString &table, const QString &field) {
  Table t(table);
  t.setDatabaseName(QStringLiteral("KIVO"));
  t.setWindowSize(2);
  t.open();
  return t.field(field).asInteger();
}

bool CopyNewDatFile(const QString &table) {
  const QString kivo = QStringLiteral("KIVO");
  if (!IsAParadoxAlias(kivo))
    return false;
  try {
    const TableDef *def = registry().find(table);
    if (!def || def->alias().compare(kivo, Qt::CaseInsensitive) != 0) {
      qWarning("No description of a KIVO table %s to create", qPrintable(table));
      return false;
    }
    return createTable(*def);
  } catch (const DbError &e) {
    qWarning("Creating the table %s failed: %s", qPrintable(table), e.what());
    return false;
  }
}

QString GetNewListingRef(const QString &prefix) {
  const QString kivo = QStringLiteral("KIVO");
  const CounterColumn ref = resolveColumn(kivo, QStringLiteral("LISTINGS"), QStringLiteral("Ref"));
  // Refs made of the prefix and a digit; the prefix is matched as plain text, wildcards and all.
  const QString col = Dialect::quote(ref.sqlField);
  QStringList conditions;
  QVariantList binds;
  const QString escaped = escapeLike(prefix);
  for (char d = '0'; d <= '9'; ++d) {
    conditions << QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(col);
    binds << QVariant(QString(escaped + QLatin1Char(d) + QLatin1Char('%')));
  }
  QSqlQuery q = sql::run(connection(kivo),
                         QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                             .arg(col, Dialect::quote(ref.sqlTable), conditions.join(QStringLiteral(" OR "))),
                         binds, ref.tableKey);
  // The highest by number, not by text: "PR9" sorts after "PR10" as text, and following it would
  // hand out "PR10" again (the Ref index is not unique and photos are named by Ref). Only
  // all-digit suffixes count: "A12B" is not a number to follow. The width is the one the highest
  // number is written with (the widest spelling when the same number is stored twice), so
  // "PR0009" is followed by "PR0010" and "PR99" by "PR100".
  qlonglong highest = -1;
  int width = 0;
  while (q.next()) {
    const QString suffix = q.value(0).toString().mid(prefix.size());
    bool digits = !suffix.isEmpty() && suffix.size() <= 18;
    for (QChar ch : suffix)
      digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (!digits)
      continue;
    const qlonglong n = suffix.toLongLong();
    if (n > highest) {
      highest = n;
      width = int(suffix.size());
    } else if (n == highest) {
      width = std::max(width, int(suffix.size()));
    }
  }
  if (highest < 0) {
    highest = 0;
    width = 5;
  }
  return prefix + QStringLiteral("%1").arg(highest + 1, width, 10, QLatin1Char('0'));
}

}  // namespace kivo::db
