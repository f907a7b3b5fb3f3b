// Query datasets: bound named parameters, live parameter sources, editing through a row id.
#include "db/Query.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/PartialRows.h"
#include "db/Sql.h"
#include "db/StatementCount.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace kivo::db {

QStringList sqlParamNames(const QString &sql) {
  QStringList names;
  QChar quote;
  for (int i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
      continue;
    }
    if (c != QLatin1Char(':'))
      continue;
    if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
      ++i;  // a PostgreSQL cast, not a parameter
      continue;
    }
    int j = i + 1;
    while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
      ++j;
    if (j > i + 1) {
      const QString name = sql.mid(i + 1, j - i - 1);
      if (!names.contains(name, Qt::CaseInsensitive))
        names << name;
    }
    i = j - 1;
  }
  return names;
}

namespace {

FieldType typeOf(QMetaType type) {
  switch (type.id()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::LongLong:
  case QMetaType::ULongLong: return FieldType::Long;
  case QMetaType::Double:
  case QMetaType::Float: return FieldType::Number;
  case QMetaType::QDate: return FieldType::Date;
  case QMetaType::QTime: return FieldType::Time;
  case QMetaType::QDateTime: return FieldType::Timestamp;
  case QMetaType::Bool: return FieldType::Logical;
  case QMetaType::QByteArray: return FieldType::Binary;
  default: return FieldType::Memo;
  }
}

// Runs the text with named values bound by position of each ":name" occurrence. Not forward only,
// PostgreSQL's driver receives the whole result before it returns and holds it apart from the
// connection.
QSqlQuery runNamed(const QString &alias, const QString &sqlText, const QHash<QString, QVariant> &params,
                   const QString &what, bool forwardOnly = true) {
  QSqlDatabase db = connection(alias);
  detail::checkWritable(db, sqlText, what);
  // Twice at most: once more on a new connection when the first was lost (see connection()).
  for (int attempt = 0;; ++attempt) {
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    detail::noteStatementPrepared();
    const bool prepared = q.prepare(sqlText);
    if (prepared) {
      for (const QString &name : sqlParamNames(sqlText))
        q.bindValue(QLatin1Char(':') + name, params.value(name.toLower()));
      detail::noteStatementRun(sqlText);
      if (q.exec())
        return q;
    }
    const QSqlError error = q.lastError();
    q = QSqlQuery();
    QSqlDatabase again;
    if (attempt == 0)
      again = detail::reopenForRetry(db, error, sqlText, !prepared);
    if (!again.isValid())
      throw detail::statementError(db, error, what);
    db = again;
  }
}

// Where a statement's own order begins: the position of its last "order by" outside quotes and
// brackets, or -1 when it has none or when a limit or offset follows it (the order then decides
// which rows there are, not only how they come).
qsizetype trailingOrderAt(const QString &sql) {
  auto word = [&sql](qsizetype at, QLatin1StringView w) {
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    return sql.mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0 && (at == 0 || !isWordChar(sql[at - 1])) &&
           (at + w.size() >= sql.size() || !isWordChar(sql[at + w.size()]));
  };
  qsizetype order = -1;
  bool limited = false;
  int depth = 0;
  QChar quote;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      --depth;
    } else if (depth == 0 && word(i, QLatin1StringView("order"))) {
      qsizetype j = i + 5;
      while (j < sql.size() && sql[j].isSpace())
        ++j;
      if (j > i + 5 && word(j, QLatin1StringView("by"))) {
        order = i;
        limited = false;
      }
    } else if (depth == 0 && order >= 0 &&
               (word(i, QLatin1StringView("limit")) || word(i, QLatin1StringView("offset")) ||
                word(i, QLatin1StringView("fetch")))) {
      limited = true;
    }
  }
  return limited ? -1 : order;
}

// The statement that counts the rows of `sql`. Without its order: the count is the same, and the
// engine then neither sorts every row nor makes every column of the select list only to count
// them (it can count the joined keys straight from their indexes).
QString countStatement(const QString &sql) {
  const qsizetype order = trailingOrderAt(sql);
  return QStringLiteral("SELECT count(*) FROM (") + (order >= 0 ? sql.left(order) : sql) +
         QStringLiteral(") kivo_window");
}

// The number of rows of `sql` (countStatement's count). On PostgreSQL it is counted without
// parallel workers: the count is waited for before the first rows show, and each worker is a new
// server process that first loads what the session has long had (the text collation among it),
// which on an office's tables costs more than the worker saves. The session's own setting
// is put back afterwards; should that fail inside a transaction, its end puts it back.
int countRows(const QString &alias, const QString &sqlText, const QHash<QString, QVariant> &params,
              const QString &what) {
  const QString count = countStatement(sqlText);
  if (dialectOf(alias).engine() != Engine::PostgreSQL) {
    QSqlQuery q = runNamed(alias, count, params, what);
    return q.next() ? q.value(0).toInt() : 0;
  }
  const QSqlDatabase db = connection(alias);
  QString before;
  {
    // The setting as it stood, read before it is changed (the sub-select runs first).
    QSqlQuery set(db);
    if (!set.exec(QStringLiteral("SELECT s.before, set_config('max_parallel_workers_per_gather', '0', false) "
                                 "FROM (SELECT current_setting('max_parallel_workers_per_gather') AS before "
                                 "OFFSET 0) s")) ||
        !set.next())
      throw detail::statementError(db, set.lastError(), what);
    before = set.value(0).toString();
  }
  const auto putBack = qScopeGuard([&db, &before] {
    if (before == QLatin1String("0"))
      return;
    QSqlQuery reset(db);
    if (reset.prepare(QStringLiteral("SELECT set_config('max_parallel_workers_per_gather', ?, false)"))) {
      reset.addBindValue(before);
      reset.exec();
    }
  });
  QSqlQuery q = runNamed(alias, count, params, what);
  return q.next() ? q.value(0).toInt() : 0;
}

// The SQLite statement behind an executed query, or nullptr on another engine. Reading its
// columns directly skips the driver's per-row copy of every column into a cached QVariant list,
// which costs more than the engine's own stepping on a wide result.
sqlite3_stmt *sqliteStatementOf(const QSqlQuery &q) {
  const QSqlResult *result = q.result();
  if (!result)
    return nullptr;
  const QVariant handle = result->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
    return nullptr;
  return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// A column of the statement's current row as the Qt driver would hand it over (a NULL is a null
// string, integers 64-bit, reals double), then converted for its field like every other value. The
// common cases (NULL, text into a text field, an integer into an integer field) are built
// directly, giving what the conversion would.
QVariant sqliteColumn(sqlite3_stmt *st, int column, const FieldDef &field, const Dialect &d) {
  switch (sqlite3_column_type(st, column)) {
  case SQLITE_NULL: return QVariant();
  case SQLITE_INTEGER: {
    const qlonglong v = sqlite3_column_int64(st, column);
    if (field.type == FieldType::Long || field.type == FieldType::Short || field.type == FieldType::AutoInc)
      return QVariant(v).toInt();
    return d.fromStorage(field.type, QVariant(v));
  }
  case SQLITE_FLOAT: return d.fromStorage(field.type, QVariant(sqlite3_column_double(st, column)));
  case SQLITE_BLOB: {
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(st, column));
    return d.fromStorage(field.type, QVariant(QByteArray(bytes, sqlite3_column_bytes(st, column))));
  }
  default: {
    // As the engine holds it (UTF-8): asking for UTF-16 would make it convert into a buffer of its
    // own first.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    const QString s = QString::fromUtf8(text, sqlite3_column_bytes(st, column));
    if (field.type == FieldType::Alpha || field.type == FieldType::Memo || field.type == FieldType::FmtMemo)
      return s.isEmpty() ? QVariant() : QVariant(s);
    return d.fromStorage(field.type, QVariant(s));
  }
  }
}

}  // namespace

// An executed statement and where its columns go; read() takes the next rows.
struct Query::Pending {
  Pending(QString aliasName, QSqlQuery query, QList<int> columns, int rowId, int version, const Dialect &dialect)
      : alias(std::move(aliasName)),
        q(std::move(query)),
        columnField(std::move(columns)),
        rowIdCol(rowId),
        versionCol(version),
        d(dialect),
        st(sqliteStatementOf(q)) {
    // The driver's exec has already stepped onto the first row, or run to the end and reset the
    // statement when there is none.
    onRow = st && sqlite3_stmt_busy(st);
    done = st && !onRow;
  }
  // Up to `limit` rows (all when negative) appended to `out`; `done` once the result is read.
  void read(int limit, const QList<FieldDef> &defs, std::vector<Row> &out, const QString &what) {
    // The connection was closed with rows still to read: the driver has finalized the statement
    // (SQLite), or is gone with the connection (a result held whole reads on without it, but a
    // closed connection ends every result alike).
    if (!done && (st ? sqliteStatementOf(q) != st : !q.driver() || !q.driver()->isOpen())) {
      st = nullptr;
      done = true;
      throw DbError(DbErrorKind::Connection,
                    QStringLiteral("The connection was closed before every row of %1 was read").arg(what), what);
    }
    if (!done && !wholeSql.isEmpty() && delivered >= windowRows)
      readRestWhole(what);
    const int fields = int(defs.size());
    for (int n = 0; !done && (limit < 0 || n < limit); ++n) {
      Row r;
      r.values = QVector<QVariant>(fields);
      if (st) {
        for (int c = 0; c < columnField.size(); ++c)
          if (const int f = columnField[c]; f >= 0)
            r.values[f] = sqliteColumn(st, c, defs[f], d);
        r.id = rowIdCol >= 0 ? sqlite3_column_int64(st, rowIdCol) : ++seq;
        r.version = versionCol >= 0 ? sqlite3_column_int64(st, versionCol) : 0;
        const int rc = sqlite3_step(st);
        onRow = rc == SQLITE_ROW;
        done = !onRow;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
          const QSqlError error(QStringLiteral("Unable to fetch row"),
                                QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))), QSqlError::StatementError,
                                QString::number(rc));
          throw detail::statementError(connection(alias), error, what);
        }
      } else {
        if (!q.next()) {
          done = true;
          break;
        }
        for (int c = 0; c < columnField.size(); ++c)
          if (const int f = columnField[c]; f >= 0)
            r.values[f] = d.fromStorage(defs[f].type, q.value(c));
        if (!wholeSql.isEmpty()) {
          QVariantList raw;
          raw.reserve(columnField.size());
          for (int c = 0; c < columnField.size(); ++c)
            raw << q.value(c);
          deliveredRaw << raw;
        }
        r.id = rowIdCol >= 0 ? q.value(rowIdCol).toLongLong() : ++seq;
        r.version = versionCol >= 0 ? q.value(versionCol).toLongLong() : 0;
        // A result held whole knows its size: its last row ends it.
        done = q.size() >= 0 && q.at() >= q.size() - 1;
      }
      r.missing = missing;  // shared by every row; empty for whole rows
      out.push_back(std::move(r));
      ++delivered;
    }
  }

  // A statement that read the first rows alone (its text limited) goes over to the text read
  // whole, placed on the last row delivered. Other workstations may have written meanwhile: the
  // rest follows the last row delivered where the new result has it (the nearest to its old place
  // of the rows equal to it), or the one before it when that is gone, and so on, so a row written
  // or deleted among those held neither makes one come twice nor skips one.
  void readRestWhole(const QString &what) {
    QSqlQuery whole = runNamed(alias, wholeSql, wholeParams, what, false);
    wholeSql.clear();
    const QList<QVariantList> held = std::exchange(deliveredRaw, {});
    int size = whole.size();
    if (size < 0)  // SQLite's driver counts a result by reading it to its end
      size = whole.last() ? whole.at() + 1 : 0;
    auto isRow = [&whole](int at, const QVariantList &raw) {
      if (!whole.seek(at))
        return false;
      for (int c = 0; c < raw.size(); ++c)
        if (whole.value(c) != raw[c])
          return false;
      return true;
    };
    // Where the held row `k` stands in the new result, or -1.
    auto placeOf = [&](int k) {
      for (int step = 0; step < std::max(k + 1, size - k); ++step) {
        if (isRow(k - step, held[k]))
          return k - step;
        if (step > 0 && isRow(k + step, held[k]))
          return k + step;
      }
      return -1;
    };
    // Looked for among the last rows held only: when every one of them is gone, the rest starts
    // where their count says.
    int from = int(held.size()) - 1;
    for (int k = from; k >= 0 && k >= int(held.size()) - kRowsSought; --k)
      if (const int at = placeOf(k); at >= 0) {
        from = at;
        break;
      }
    q = std::move(whole);
    done = from >= size - 1 || !q.seek(from);
  }
  static constexpr int kRowsSought = 16;

  QString alias;
  QSqlQuery q;
  QList<int> columnField;  // record column -> field position (-1 hidden)
  int rowIdCol, versionCol;
  const Dialect &d;
  sqlite3_stmt *st;
  bool onRow = false;
  bool done = false;
  qint64 seq = 0;
  QVector<bool> missing;  // a narrow read's fields not read (see Row::missing)
  // While set, `q` is the text limited to its first rows and the rest comes from this one.
  QString wholeSql;
  QHash<QString, QVariant> wholeParams;
  int windowRows = 0;                // the rows it reads (its limit is one more)
  int delivered = 0;                 // rows read so far
  QList<QVariantList> deliveredRaw;  // their columns as the driver gave them
};

// The narrow read's set-up (setNarrowRead) and what an open found out about `wholeSql`'s result.
struct Query::Narrow {
  QString keyName;
  QStringList lightNames;
  QString wholeSql;
  // Made at the first open from wholeSql's columns, again after a change of the set-up or of
  // what decides field types (declareField, setUpdateTable).
  bool described = false;
  QList<FieldDef> fields;              // stored fields, as a whole open makes them
  QStringList columnOf;                // result column name by field position
  QList<int> wholeColumns;             // wholeSql's columns -> field position (-1 hidden)
  QString rowIdColumn, versionColumn;  // hidden columns' names in the result; empty without
  int keyField = -1;
  QList<int> lightFields;  // key first
  // Set by an open that read narrow; the held rows may then lack fields.
  bool active = false;
  QVector<bool> missing;  // by field position: not read by the open
  sql::StatementCache statements{4, true};
};

Query::Query(const QString &alias, QObject *parent) : MemDataset(parent), m_alias(alias) {}

Query::~Query() = default;

QString Query::displayName() const {
  if (!objectName().isEmpty())
    return objectName();
  return m_updateDef ? m_updateDef->name() : QStringLiteral("query");
}

void Query::setDatabaseName(const QString &alias) {
  close();
  m_alias = alias;
}

void Query::setSql(const QString &sqlText) {
  close();
  m_sql = sqlText;
  m_paramNames = sqlParamNames(sqlText);
}

void Query::setParam(const QString &name, const QVariant &value) {
  if (!m_paramNames.contains(name, Qt::CaseInsensitive))
    throw DbError(DbErrorKind::NotFound, QStringLiteral("Parameter '%1' not found").arg(name), displayName());
  m_params.insert(name.toLower(), value);
}

QVariant Query::param(const QString &name) const { return m_params.value(name.toLower()); }

void Query::setParamSource(Dataset *source) {
  disconnect(m_sourceConnection);
  m_paramSource = source;
  if (!source)
    return;
  m_sourceConnection = connect(source, &Dataset::recordChanged, this, [this] {
    if (!isActive())
      return;
    try {
      requery();
    } catch (const DbError &e) {
      qWarning("Query %s could not follow its source: %s", qPrintable(displayName()), e.what());
    }
  });
  if (isActive())
    requery();
}

void Query::declareField(const QString &name, FieldType type, int size) {
  if (m_narrow)
    m_narrow->described = false;
  m_declared.insert(name.toLower(), FieldDef{name, type, type == FieldType::Alpha ? size : 0, false, false});
}

void Query::setUpdateTable(const QString &table) {
  close();
  if (m_narrow)
    m_narrow->described = false;
  if (table.isEmpty()) {
    m_updateDef.reset();
    return;
  }
  m_updateDef = registry().get(table);
}

void Query::requery() {
  close();
  open();
}

FieldDef Query::fieldFor(const QSqlRecord &rec, int c) const {
  const QString name = rec.fieldName(c);
  FieldDef f;
  if (const FieldDef *described = m_updateDef ? m_updateDef->findField(name) : nullptr)
    f = *described;
  else if (m_declared.contains(name.toLower()))
    f = m_declared.value(name.toLower());
  else
    f = FieldDef{name, typeOf(rec.field(c).metaType()), 0, false, false};
  f.required = false;
  return f;
}

void Query::doOpen() {
  if (m_paramSource && m_paramSource->isActive() && !m_paramSource->isEmpty())
    for (const QString &p : std::as_const(m_paramNames)) {
      const int i = m_paramSource->fieldIndex(p);
      if (i >= 0)
        m_params.insert(p.toLower(), m_paramSource->fieldAt(i).value());
    }
  ++m_opens;
  if (m_narrow && openNarrow())
    return;
  const Dialect &d = dialectOf(m_alias);
  // PostgreSQL's driver drops a result still being read row by row when any other statement runs
  // on the connection (the first rows' calculated fields run some): there a windowed open has the
  // driver receive the whole result first and holds that.
  const bool windowed = m_firstWindow > 0 && plainView();
  const bool heldWhole = windowed && d.engine() != Engine::SQLite;
  // Asked for its first rows alone (a row more than are read at open shows whether there are
  // more), so the engine can stop at them; the rest is the text read again. On SQLite the limited
  // statement is then ended, so that no read snapshot stays open while the rest waits.
  const bool limited = windowed && m_restRead == RestRead::FirstRowsApart && trailingOrderAt(m_sql) >= 0;
  QHash<QString, QVariant> limitedParams;
  if (limited) {
    limitedParams = m_params;
    limitedParams.insert(QStringLiteral("kivo_window_rows"), m_firstWindow + 1);
  }
  QSqlQuery q = limited ? runNamed(m_alias, m_sql + QStringLiteral(" LIMIT :kivo_window_rows"), limitedParams,
                                   displayName(), false)
                        : runNamed(m_alias, m_sql, m_params, displayName(), !heldWhole);
  const QSqlRecord rec = q.record();
  QList<FieldDef> fields;
  QList<int> columnField;  // record column -> field position (-1 hidden)
  int rowIdCol = -1, versionCol = -1;
  for (int c = 0; c < rec.count(); ++c) {
    const QString name = rec.fieldName(c);
    if (name.compare(QLatin1String(hiddenRowId), Qt::CaseInsensitive) == 0) {
      rowIdCol = c;
      columnField << -1;
      continue;
    }
    if (name.compare(QLatin1String(hiddenRowVersion), Qt::CaseInsensitive) == 0) {
      versionCol = c;
      columnField << -1;
      continue;
    }
    columnField << int(fields.size());
    fields << fieldFor(rec, c);
  }
  setFieldDefs(fields);
  reparseFilter();
  m_hasRowId = rowIdCol >= 0;
  auto pending = std::make_unique<Pending>(m_alias, std::move(q), columnField, rowIdCol, versionCol, d);
  if (limited) {
    pending->wholeSql = m_sql;
    pending->wholeParams = m_params;
    pending->windowRows = m_firstWindow;
    // Read through the driver, which keeps each row's columns as it gave them for finding the
    // last row held in the text read again.
    pending->st = nullptr;
    pending->onRow = pending->done = false;
  }
  std::vector<Row> rows;
  pending->read(windowed && (pending->st || heldWhole || limited) ? m_firstWindow : -1, fieldDefs(), rows,
                displayName());
  if (limited && !heldWhole)
    pending->q.finish();
  if (!pending->done) {
    // Read on to its end a result that proves short; count a long one. The count runs on the
    // same connection while the result is open, so it sees the same snapshot; a result held
    // whole knows its own.
    if (!limited && rows.size() < size_t(m_readOnTo))
      pending->read(m_readOnTo - int(rows.size()), fieldDefs(), rows, displayName());
    if (!pending->done && heldWhole && !limited) {
      m_pendingCount = pending->q.size();
    } else if (!pending->done) {
      m_pendingCount = countRows(m_alias, m_sql, m_params, displayName());
    }
  }
  if (m_updateDef)
    m_writer.emplace(m_alias, *m_updateDef, fieldDefs());
  else
    m_writer.reset();
  // The whole result is one window (or the first window, then the whole result once read); the
  // hook sees it in the statement's order.
  const QList<Row> window = onFetchWindow ? QList<Row>(rows.begin(), rows.end()) : QList<Row>();
  setRows(std::move(rows));
  if (!pending->done) {
    m_pending = std::move(pending);
    // Only a result held whole or whose first rows were read apart waits: SQLite's open statement
    // holds a read snapshot, and while it does, a write through this connection after another
    // connection's fails as locked.
    if (m_restRead != RestRead::AtIdle && (heldWhole || limited)) {
      windowFetched(window);
      return;
    }
    // The open statement holds a read snapshot: the rest is read as soon as the program is idle.
    // For this open only: a later open before the program is idle may wait for what needs its rest.
    QTimer::singleShot(0, this, [this, open = m_opens] {
      if (open != m_opens)
        return;
      try {
        fetchRemainingRows();
      } catch (const DbError &e) {
        qWarning("Query %s could not read the rest of its rows: %s", qPrintable(displayName()), e.what());
      }
    });
  }
  windowFetched(window);
}

void Query::doClose() {
  m_pending.reset();
  if (m_narrow)
    m_narrow->active = false;
  MemDataset::doClose();
  // Every open reads its result afresh: the rows held go now, so their memory serves the next
  // result instead of the heap growing by a second copy while it is read.
  setRows({});
}

int Query::doRecordCount() {
  if (m_pending && plainView())
    return m_pendingCount;
  return MemDataset::doRecordCount();
}

void Query::fetchRemainingRows() {
  if (!m_pending)
    return;
  const std::unique_ptr<Pending> pending = std::move(m_pending);
  std::vector<Row> rows;
  pending->read(-1, fieldDefs(), rows, displayName());
  appendRows(std::move(rows));
  if (onFetchWindow) {
    const std::vector<Row> &all = heldRows();
    windowFetched(QList<Row>(all.begin(), all.end()));
  }
}

void Query::checkEditable(bool needsRowId) const {
  if (!m_writer)
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot modify a read-only dataset"), displayName());
  if (needsRowId && !m_hasRowId)
    throw DbError(DbErrorKind::State,
                  QStringLiteral("The query does not select the row id of %1, so its rows cannot be changed")
                      .arg(m_updateDef->name()),
                  displayName());
}

void Query::checkCanModify() const {
  if (!m_updateDef)
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot modify a read-only dataset"), displayName());
}

void Query::doInsert(Row &row) {
  checkEditable(false);
  m_writer->insert(row);
  // Keep the database's row id as the bookmark; the in-memory part must not renumber it.
  Row stored = row;
  MemDataset::doInsert(stored);
  row = stored;
  windowFetched({row});  // what was looked up for the result may not hold for the row written
}

void Query::doUpdate(Row &row) {
  checkEditable(true);
  Row written = row;
  m_writer->update(written);
  MemDataset::doUpdate(row);
  if (m_narrow)
    for (Row &held : heldRowsToFill())
      if (held.id == row.id) {
        held.missing.clear();  // its values are the whole row posted
        break;
      }
  windowFetched({row});
}

bool Query::doDelete(const Row &row, Row &next) {
  checkEditable(true);
  m_writer->remove(row);
  const bool any = MemDataset::doDelete(row, next);
  windowFetched({});
  return any;
}

// ---- Narrow reads

namespace {

// Rows a grid block reads whole at once, and rows a statement reads when every row is read whole.
constexpr int kWholeBlock = 100;
constexpr int kWholeChunk = 500;

// True when the text has an order of its own anywhere (conservatively: a sub-select's or a
// quoted "order by" counts too): a sub-select around it need not keep that order.
bool hasOwnOrder(const QString &sql) {
  static const QRegularExpression order(QStringLiteral("\\border\\s+by\\b"), QRegularExpression::CaseInsensitiveOption);
  return order.match(sql).hasMatch();
}

}  // namespace

void Query::setNarrowRead(const QString &keyField, const QStringList &lightFields, const QString &wholeSql) {
  if (keyField.isEmpty()) {
    clearNarrowRead();
    return;
  }
  if (!sqlParamNames(wholeSql).isEmpty())
    throw DbError(DbErrorKind::General, QStringLiteral("The statement for whole rows may take no parameters"),
                  displayName());
  if (m_narrow && m_narrow->keyName == keyField && m_narrow->lightNames == lightFields &&
      m_narrow->wholeSql == wholeSql)
    return;
  close();
  m_narrow = std::make_unique<Narrow>();
  m_narrow->keyName = keyField;
  m_narrow->lightNames = lightFields;
  m_narrow->wholeSql = wholeSql;
}

void Query::clearNarrowRead() {
  if (!m_narrow)
    return;
  close();
  m_narrow.reset();
}

bool Query::hasNarrowRows() const {
  if (!m_narrow || !m_narrow->active)
    return false;
  return std::any_of(heldRows().begin(), heldRows().end(), [](const Row &r) { return r.isPartial(); });
}

bool Query::openNarrow() {
  Narrow &n = *m_narrow;
  if (hasOwnOrder(m_sql))
    return false;
  const Dialect &d = dialectOf(m_alias);
  if (!n.described) {
    QSqlQuery q = runNamed(m_alias, partial::columnsStatement(n.wholeSql), {}, displayName());
    const QSqlRecord rec = q.record();
    n.fields.clear();
    n.columnOf.clear();
    n.wholeColumns.clear();
    n.rowIdColumn.clear();
    n.versionColumn.clear();
    for (int c = 0; c < rec.count(); ++c) {
      const QString name = rec.fieldName(c);
      if (name.compare(QLatin1String(hiddenRowId), Qt::CaseInsensitive) == 0) {
        n.rowIdColumn = name;
        n.wholeColumns << -1;
        continue;
      }
      if (name.compare(QLatin1String(hiddenRowVersion), Qt::CaseInsensitive) == 0) {
        n.versionColumn = name;
        n.wholeColumns << -1;
        continue;
      }
      n.wholeColumns << int(n.fields.size());
      n.columnOf << name;
      n.fields << fieldFor(rec, c);
    }
    auto position = [&n, this](const QString &name) {
      for (int i = 0; i < n.fields.size(); ++i)
        if (n.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
          return i;
      throw DbError(DbErrorKind::NotFound, QStringLiteral("Field '%1' not found").arg(name), displayName(), name);
    };
    n.keyField = position(n.keyName);
    n.lightFields = {n.keyField};
    for (const QString &name : std::as_const(n.lightNames))
      if (const int i = position(name); !n.lightFields.contains(i))
        n.lightFields << i;
    n.described = true;
  }
  // The narrow statement: hidden columns first, then the key and the light fields.
  QStringList columns;
  QList<int> columnField;
  int rowIdCol = -1, versionCol = -1;
  if (!n.rowIdColumn.isEmpty()) {
    rowIdCol = int(columns.size());
    columns << n.rowIdColumn;
    columnField << -1;
  }
  if (!n.versionColumn.isEmpty()) {
    versionCol = int(columns.size());
    columns << n.versionColumn;
    columnField << -1;
  }
  for (int f : std::as_const(n.lightFields)) {
    columns << n.columnOf[f];
    columnField << f;
  }
  QSqlQuery q = runNamed(m_alias, partial::narrowStatement(m_sql, columns), m_params, displayName());
  setFieldDefs(n.fields);
  reparseFilter();
  m_hasRowId = rowIdCol >= 0;
  n.missing = QVector<bool>(fieldCount(), false);
  for (int i = 0; i < n.fields.size(); ++i)
    n.missing[i] = !n.lightFields.contains(i);
  auto pending = std::make_unique<Pending>(m_alias, std::move(q), columnField, rowIdCol, versionCol, d);
  pending->missing = n.missing;
  std::vector<Row> rows;
  pending->read(-1, fieldDefs(), rows, displayName());
  pending.reset();
  if (m_updateDef)
    m_writer.emplace(m_alias, *m_updateDef, fieldDefs());
  else
    m_writer.reset();
  const QList<Row> window = onFetchWindow ? QList<Row>(rows.begin(), rows.end()) : QList<Row>();
  n.active = true;
  setRows(std::move(rows));
  windowFetched(window);
  return true;
}

void Query::readHeldFields(const QList<int> &fields, bool every) {
  if (!m_narrow || !m_narrow->active)
    return;
  const Narrow &n = *m_narrow;
  bool lacking = every;
  for (int f : fields)
    lacking = lacking || (f >= 0 && f < n.missing.size() && n.missing[f]);
  if (!lacking)
    return;
  QList<int> narrow;
  const std::vector<Row> &held = heldRows();
  for (int i = 0; i < int(held.size()); ++i)
    if (held[size_t(i)].isPartial())
      narrow << i;
  if (!narrow.isEmpty())
    readWhole(narrow, kWholeChunk);
}

bool Query::doReadWhole(qint64 id, Row &row) {
  if (!m_narrow || !m_narrow->active)
    return MemDataset::doReadWhole(id, row);
  // The row asked for and the narrow rows around it: a grid reads a block of rows in either
  // direction, and each block costs one statement.
  const QList<int> near = heldPartialRowsNear(id, kWholeBlock);
  if (near.isEmpty())
    return false;
  const std::vector<Row> &held = heldRows();
  if (held[size_t(near.first())].isPartial())
    readWhole(near, kWholeBlock);
  row = held[size_t(near.first())];
  return true;
}

void Query::readWhole(const QList<int> &positions, int chunk) {
  const Narrow &n = *m_narrow;
  const Dialect &d = dialectOf(m_alias);
  std::vector<Row> &held = heldRowsToFill();
  const QList<FieldDef> &defs = fieldDefs();
  const FieldType keyType = defs[n.keyField].type;
  const QString keyColumn = n.columnOf[n.keyField];
  const int wholeKeyColumn = int(n.wholeColumns.indexOf(n.keyField));
  // Fewer keys than a chunk repeat the last one, so one text (one prepared statement) serves.
  const int size = chunk;
  const QString statement = partial::wholeByKeyStatement(n.wholeSql, keyColumn, size);
  for (int start = 0; start < positions.size(); start += size) {
    const int end = int(std::min<qsizetype>(start + size, positions.size()));
    QHash<QString, QList<int>> byKey;
    QVariantList keys;
    keys.reserve(size);
    for (int i = start; i < end; ++i) {
      const int p = positions[i];
      const QVariant &key = held[size_t(p)].values.at(n.keyField);
      byKey[key.toString()] << p;
      keys << d.toStorage(keyType, key);
    }
    while (keys.size() < size)
      keys << keys.last();
    ++m_wholeRowReads;
    QSqlQuery &q = m_narrow->statements.exec(m_alias, statement, keys, displayName());
    while (q.next()) {
      const auto it = byKey.constFind(d.fromStorage(keyType, q.value(wholeKeyColumn)).toString());
      if (it == byKey.constEnd())
        continue;
      for (int p : *it) {
        Row &r = held[size_t(p)];
        if (!r.isPartial())
          continue;
        for (int c = 0; c < n.wholeColumns.size(); ++c)
          if (const int f = n.wholeColumns[c]; f >= 0 && r.missing.at(f))
            r.values[f] = d.fromStorage(defs[f].type, q.value(c));
        r.missing.clear();
      }
    }
    q.finish();
    // A row no longer there keeps its other fields blank (they read as NULL).
    for (int i = start; i < end; ++i)
      held[size_t(positions[i])].missing.clear();
  }
}

int Query::execSql(const QString &alias, const QString &sqlText, const QVariantMap &params) {
  QHash<QString, QVariant> lower;
  for (auto it = params.constBegin(); it != params.constEnd(); ++it)
    lower.insert(it.key().toLower(), it.value());
  for (const QString &name : sqlParamNames(sqlText))
    if (!lower.contains(name.toLower()))
      throw DbError(DbErrorKind::NotFound, QStringLiteral("Parameter '%1' has no value").arg(name));
  QSqlQuery q = runNamed(alias, sqlText, lower, QString());
  return q.numRowsAffected();
}

}  // namespace kivo::db

#include "moc_Query.cpp"
