// Table datasets: keyset windows over an index order, seeks, ranges and writes by row id.
#include "db/Table.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Sql.h"

#include <QSqlError>

#include <algorithm>

namespace kivo::db {

Table::Table(const QString &tableName, QObject *parent) : Dataset(parent) {
  if (!tableName.isEmpty())
    setTableName(tableName);
}

Table::~Table() {
  if (isActive())
    doClose();
}

QString Table::displayName() const { return m_tableName.isEmpty() ? Dataset::displayName() : m_tableName; }

void Table::setTableName(const QString &name) {
  if (isActive())
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot change the table of an open dataset"), m_tableName);
  m_def = registry().get(name);
  m_tableName = m_def.name();
  setFieldDefs(m_def.fields());
}

void Table::setDatabaseName(const QString &alias) {
  if (isActive())
    throw DbError(DbErrorKind::State, QStringLiteral("Cannot change the alias of an open dataset"), m_tableName);
  m_alias = alias;
}

QString Table::databaseName() const { return m_alias.isEmpty() ? m_def.alias() : m_alias; }

void Table::setIndexName(const QString &name) {
  if (!m_tableName.isEmpty())
    m_def.indexOrder(name);  // DbError naming an unknown index, before anything changes
  m_indexName = name;
  if (!isActive())
    return;
  const Bookmark here = bookmark();
  m_index = m_def.indexOrder(name);
  buildKeys();
  doRestart();
  if (here.isValid() && !gotoBookmark(here))
    first();
  else if (!here.isValid())
    first();
  emitDataChanged();  // the rows come in another order: grids re-read
}

QStringList Table::indexFieldNames() const { return m_def.indexOrder(m_indexName).fields; }

void Table::buildKeys() {
  const Dialect &d = dialectOf(databaseName());
  m_keys.clear();
  for (const QString &name : m_index.fields) {
    const int i = fieldIndex(name);
    if (i < 0 || fieldDefs()[i].calculated)
      unknownField(name);
    KeyCol k;
    k.field = i;
    k.expr = Dialect::quote(fieldDefs()[i].sqlName());
    k.bind = QStringLiteral("?");
    if (m_index.caseInsensitive && isTextType(fieldDefs()[i].type)) {
      k.expr = d.lower(k.expr);
      k.bind = d.lower(k.bind);
    }
    k.descending = m_index.descending;
    m_keys << k;
  }
  // The row id breaks ties, so every row has one place in the order and keysets never skip.
  m_keys << KeyCol{-1, QStringLiteral("kivo_rowid"), QStringLiteral("?"), false};
}

void Table::doOpen() {
  if (m_tableName.isEmpty())
    throw DbError(DbErrorKind::NotFound, QStringLiteral("No table name given for %1").arg(displayName()));
  const QString alias = databaseName();
  if (!tableExists(alias, m_def.sqlName()))
    throw DbError(DbErrorKind::NotFound,
                  QStringLiteral("Table '%1' does not exist in the database %2").arg(m_tableName, alias), m_tableName);
  m_index = m_def.indexOrder(m_indexName);
  m_columns.clear();
  for (int i = 0; i < fieldCount(); ++i)
    if (!fieldDefs()[i].calculated)
      m_columns << i;
  m_dialect = &dialectOf(alias);
  m_statements.clear();
  buildKeys();
  m_writer.emplace(alias, m_def, fieldDefs());
  doRestart();
  const QString aliasKey = alias.trimmed().toUpper(), tableKey = m_tableName.toUpper();
  m_notifyConnection = connect(&ChangeNotifier::instance(), &ChangeNotifier::tableChanged, this,
                               [this, aliasKey, tableKey](const QString &a, const QString &t) {
                                 if (a == aliasKey && t == tableKey)
                                   invalidateCount();
                               });
}

void Table::doClose() {
  disconnect(m_notifyConnection);
  m_statements.clear();
  m_window.clear();
  m_pos = -1;
  m_recNo = 0;
  m_count.reset();
  m_writer.reset();
}

void Table::doRestart() {
  m_window.clear();
  m_pos = -1;
  m_recNo = 0;
  invalidateCount();
}

QString Table::selectList() const {
  QStringList cols{QStringLiteral("kivo_rowid"), QStringLiteral("kivo_rowver")};
  for (int i : m_columns)
    cols << Dialect::quote(fieldDefs()[i].sqlName());
  return cols.join(QStringLiteral(", "));
}

QSqlQuery &Table::execCached(const QString &statement, const QVariantList &binds) const {
  QSqlDatabase db = connection(databaseName());
  if (m_statementConnection != db.connectionName()) {
    m_statements.clear();
    m_statementConnection = db.connectionName();
  }
  auto it = m_statements.find(statement);
  if (it == m_statements.end()) {
    if (m_statements.size() >= 32)
      m_statements.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statement))
      throw DbError(DbErrorKind::General, q.lastError().text().trimmed(), m_tableName);
    it = m_statements.insert(statement, q);
  }
  QSqlQuery &q = *it;
  for (int i = 0; i < binds.size(); ++i)
    q.bindValue(i, binds[i]);
  if (!q.exec()) {
    const QString message = q.lastError().text().trimmed();
    m_statements.erase(it);
    throw DbError(DbErrorKind::General, message, m_tableName);
  }
  return q;
}

Row Table::readRow(const QSqlQuery &q) const {
  const Dialect &d = *m_dialect;
  Row r;
  r.values = QVector<QVariant>(fieldCount());
  r.id = q.value(0).toLongLong();
  r.version = q.value(1).toLongLong();
  for (int c = 0; c < m_columns.size(); ++c)
    r.values[m_columns[c]] = d.fromStorage(fieldDefs()[m_columns[c]].type, q.value(c + 2));
  return r;
}

QVariantList Table::keyValues(const Row &row) const {
  const Dialect &d = *m_dialect;
  QVariantList out;
  for (const KeyCol &k : m_keys)
    out << (k.field < 0 ? QVariant(row.id) : d.toStorage(fieldDefs()[k.field].type, row.values.value(k.field)));
  return out;
}

QString Table::keysetPredicate(const QVariantList &values, int count, bool forward, bool inclusive,
                               QVariantList &binds) const {
  // Rows strictly after (or at, when inclusive) the key tuple in index order; NULLs sort first
  // in an ascending key and last in a descending one, the same on both engines.
  std::function<QString(int)> pred = [&](int i) -> QString {
    if (i == count)
      return inclusive ? QStringLiteral("1 = 1") : QStringLiteral("1 = 0");
    const KeyCol &k = m_keys[i];
    const QVariant &v = values[i];
    const bool effAsc = !k.descending == forward;
    const bool isNull = !v.isValid() || v.isNull();
    if (isNull) {
      const QString rest = pred(i + 1);
      return effAsc ? QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND %2))").arg(k.expr, rest)
                    : QStringLiteral("(%1 IS NULL AND %2)").arg(k.expr, rest);
    }
    binds << v << v;
    const QString rest = pred(i + 1);
    return effAsc ? QStringLiteral("(%1 > %2 OR (%1 = %2 AND %3))").arg(k.expr, k.bind, rest)
                  : QStringLiteral("(%1 < %2 OR %1 IS NULL OR (%1 = %2 AND %3))").arg(k.expr, k.bind, rest);
  };
  // The OR form above cannot start an index scan; a plain bound on the leading key can, so a
  // window fetch reads from the last key seen instead of from the start of the index.
  QString lead;
  if (count > 0 && !m_keys[0].descending == forward && values[0].isValid() && !values[0].isNull()) {
    binds << values[0];
    lead = QStringLiteral("%1 >= %2 AND ").arg(m_keys[0].expr, m_keys[0].bind);
  } else if (count > 0 && m_keys[0].descending == forward && values[0].isValid() && !values[0].isNull() &&
             m_keys[0].field >= 0 && fieldDefs()[m_keys[0].field].required) {
    // Backwards over a key that cannot be NULL the mirror bound is exact too.
    binds << values[0];
    lead = QStringLiteral("%1 <= %2 AND ").arg(m_keys[0].expr, m_keys[0].bind);
  }
  return lead + pred(0);
}

bool Table::expressionInMemory() const {
  return filterExpressionActive() && filterExpression().usesCalculatedFields();
}

QString Table::where(QVariantList &binds) const {
  const Dialect &d = dialectOf(databaseName());
  QStringList conds;
  for (const auto &[index, value] : linkConditions()) {
    const FieldDef &f = fieldDefs()[index];
    const QString col = Dialect::quote(f.sqlName());
    if (!value.isValid() || value.isNull()) {
      conds << (isTextType(f.type) ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col)
                                   : QStringLiteral("%1 IS NULL").arg(col));
    } else {
      conds << col + QStringLiteral(" = ?");
      binds << d.toStorage(f.type, value);
    }
  }
  if (m_range) {
    conds << keysetPredicate(m_rangeLo, int(m_rangeLo.size()), true, true, binds);
    conds << keysetPredicate(m_rangeHi, int(m_rangeHi.size()), false, true, binds);
  }
  if (filterExpressionActive() && !filterExpression().usesCalculatedFields())
    conds << filterExpression().toSql(d, binds);
  return conds.join(QStringLiteral(" AND "));
}

QList<Row> Table::fetch(const Row *from, bool forward, bool inclusive, int limit, const QString &extra,
                        const QVariantList &extraBinds) const {
  QVariantList binds;
  QStringList conds;
  const QString base = where(binds);
  if (!base.isEmpty())
    conds << base;
  if (from)
    conds << keysetPredicate(keyValues(*from), int(m_keys.size()), forward, inclusive, binds);
  if (!extra.isEmpty()) {
    conds << extra;
    binds << extraBinds;
  }
  QStringList order;
  for (const KeyCol &k : m_keys) {
    const bool effAsc = !k.descending == forward;
    order << k.expr + (effAsc ? QStringLiteral(" ASC NULLS FIRST") : QStringLiteral(" DESC NULLS LAST"));
  }
  binds << limit;
  const QString statement = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?")
                                .arg(selectList(), Dialect::quote(m_def.sqlName()),
                                     conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")),
                                     order.join(QStringLiteral(", ")));
  QSqlQuery &q = execCached(statement, binds);
  QList<Row> rows;
  rows.reserve(limit);
  while (q.next())
    rows << readRow(q);
  q.finish();
  if (!forward)
    std::reverse(rows.begin(), rows.end());
  return rows;
}

bool Table::step(bool forward, Row &row) {
  const QList<Row> savedWindow = m_window;
  const int savedPos = m_pos;
  const qint64 savedRecNo = m_recNo;
  for (;;) {
    if (forward) {
      if (m_pos + 1 < m_window.size()) {
        ++m_pos;
      } else {
        if (m_window.isEmpty())
          break;
        const Row lastRow = m_window.last();
        QList<Row> w = fetch(&lastRow, true, false, m_windowSize);
        if (w.isEmpty())
          break;
        m_window = w;
        m_pos = 0;
      }
    } else {
      if (m_pos - 1 >= 0 && m_pos - 1 < m_window.size()) {
        --m_pos;
      } else {
        if (m_window.isEmpty())
          break;
        const Row firstRow = m_window.first();
        QList<Row> w = fetch(&firstRow, false, false, m_windowSize);
        if (w.isEmpty())
          break;
        m_window = w;
        m_pos = int(w.size()) - 1;
      }
    }
    const Row &cand = m_window[m_pos];
    if (!needsRowFilter() || acceptRow(cand, expressionInMemory())) {
      row = cand;
      if (m_recNo > 0)
        m_recNo += forward ? 1 : -1;
      return true;
    }
  }
  m_window = savedWindow;
  m_pos = savedPos;
  m_recNo = savedRecNo;
  return false;
}

bool Table::doFirst(Row &row) {
  m_window = fetch(nullptr, true, false, m_windowSize);
  m_pos = -1;
  m_recNo = 0;
  if (!step(true, row))
    return false;
  m_recNo = 1;
  return true;
}

bool Table::doLast(Row &row) {
  m_window = fetch(nullptr, false, false, m_windowSize);
  m_pos = int(m_window.size());
  m_recNo = 0;
  return step(false, row);
}

bool Table::doNext(Row &row) { return step(true, row); }
bool Table::doPrior(Row &row) { return step(false, row); }

bool Table::seekTo(const Row &row, Row &out) {
  QList<Row> w = fetch(&row, true, true, m_windowSize);
  m_recNo = 0;
  if (!w.isEmpty() && w.first().id == row.id) {
    m_window = w;
    m_pos = 0;
    out = w.first();
    return true;
  }
  // The row is outside filter or range (just written so): keep it current until the next move.
  m_window = {row};
  m_pos = 0;
  out = row;
  return false;
}

void Table::doReposition(const Row &row) {
  // seekTo also keeps a record outside filter or range current, as a post leaves it.
  Row out;
  seekTo(row, out);
}

bool Table::doGoto(qint64 id, Row &row) {
  Row stored;
  if (!m_writer || !m_writer->read(id, stored))
    return false;
  QList<Row> w = fetch(&stored, true, true, m_windowSize);
  if (w.isEmpty() || w.first().id != id)
    return false;
  if (needsRowFilter() && !acceptRow(w.first(), expressionInMemory()))
    return false;
  m_window = w;
  m_pos = 0;
  m_recNo = 0;
  row = w.first();
  return true;
}

int Table::countWhere(const QString &extra, const QVariantList &extraBinds) const {
  QVariantList binds;
  QStringList conds;
  const QString base = where(binds);
  if (!base.isEmpty())
    conds << base;
  if (!extra.isEmpty()) {
    conds << extra;
    binds << extraBinds;
  }
  QSqlQuery &q = execCached(QStringLiteral("SELECT count(*) FROM %1%2")
                                .arg(Dialect::quote(m_def.sqlName()),
                                     conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "))),
                            binds);
  const int n = q.next() ? q.value(0).toInt() : 0;
  q.finish();
  return n;
}

int Table::countAcceptedBefore(const Row *until) {
  // Rows that only a callback can judge are counted by walking windows (never all at once).
  int n = 0;
  QList<Row> w = fetch(nullptr, true, false, m_windowSize);
  while (!w.isEmpty()) {
    for (const Row &r : std::as_const(w)) {
      if (until && r.id == until->id)
        return n;
      if (acceptRow(r, expressionInMemory()))
        ++n;
    }
    if (w.size() < m_windowSize)
      break;
    const Row lastRow = w.last();
    w = fetch(&lastRow, true, false, m_windowSize);
  }
  return n;
}

int Table::doRecordCount() {
  if (!m_count)
    m_count = needsRowFilter() ? countAcceptedBefore(nullptr) : countWhere(QString(), {});
  return *m_count;
}

int Table::doRecNo() {
  if (m_recNo > 0)
    return int(m_recNo);
  if (m_pos < 0 || m_pos >= m_window.size())
    return 0;
  const Row current = m_window[m_pos];
  if (needsRowFilter()) {
    m_recNo = countAcceptedBefore(&current) + 1;
  } else {
    QVariantList binds;
    const QString before = keysetPredicate(keyValues(current), int(m_keys.size()), false, false, binds);
    m_recNo = countWhere(before, binds) + 1;
  }
  return int(m_recNo);
}

bool Table::doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) {
  const Dialect &d = dialectOf(databaseName());
  QStringList conds;
  QVariantList binds;
  for (int i = 0; i < fields.size(); ++i) {
    const FieldDef &f = fieldDefs()[fields[i]];
    if (f.calculated)
      throw DbError(DbErrorKind::General, QStringLiteral("Cannot locate on the calculated field '%1'").arg(f.name),
                    m_tableName, f.name);
    const QString col = Dialect::quote(f.sqlName());
    const QVariant &v = values[i];
    const bool text = isTextType(f.type);
    if (!v.isValid() || v.isNull()) {
      conds << (text ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col) : QStringLiteral("%1 IS NULL").arg(col));
    } else if (text && options.partialKey) {
      binds << QString(escapeLike(v.toString()) + QLatin1Char('%'));
      conds << (options.caseInsensitive ? QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(d.lower(col), d.lower(QStringLiteral("?")))
                                        : QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(col));
    } else if (text && options.caseInsensitive) {
      binds << v.toString();
      conds << QStringLiteral("%1 = %2").arg(d.lower(col), d.lower(QStringLiteral("?")));
    } else {
      binds << d.toStorage(f.type, v);
      conds << col + QStringLiteral(" = ?");
    }
  }
  const QString extra = QLatin1Char('(') + conds.join(QStringLiteral(" AND ")) + QLatin1Char(')');
  QList<Row> w = fetch(nullptr, true, false, m_windowSize, extra, binds);
  while (!w.isEmpty()) {
    for (const Row &r : std::as_const(w))
      if (!needsRowFilter() || acceptRow(r, expressionInMemory())) {
        seekTo(r, row);
        return true;
      }
    if (w.size() < m_windowSize)
      break;
    const Row lastRow = w.last();
    w = fetch(&lastRow, true, false, m_windowSize, extra, binds);
  }
  return false;
}

bool Table::doFindKey(const QVariantList &values, bool nearest, Row &row) {
  const int keyFields = int(m_keys.size()) - 1;
  if (values.isEmpty() || values.size() > keyFields)
    throw DbError(DbErrorKind::General,
                  QStringLiteral("%1 values given for an index of %2 fields").arg(values.size()).arg(keyFields),
                  m_tableName);
  const Dialect &d = dialectOf(databaseName());
  QVariantList keyVals;
  for (int i = 0; i < values.size(); ++i) {
    FieldDef f = fieldDefs()[m_keys[i].field];
    f.size = 0;
    keyVals << d.toStorage(f.type, normalizeValue(f, values[i]));
  }
  QVariantList binds;
  QString extra;
  if (nearest) {
    extra = keysetPredicate(keyVals, int(keyVals.size()), true, true, binds);
  } else {
    QStringList conds;
    for (int i = 0; i < keyVals.size(); ++i) {
      const KeyCol &k = m_keys[i];
      if (!keyVals[i].isValid() || keyVals[i].isNull()) {
        conds << QStringLiteral("%1 IS NULL").arg(k.expr);
      } else {
        conds << QStringLiteral("%1 = %2").arg(k.expr, k.bind);
        binds << keyVals[i];
      }
    }
    extra = QLatin1Char('(') + conds.join(QStringLiteral(" AND ")) + QLatin1Char(')');
  }
  QList<Row> w = fetch(nullptr, true, false, m_windowSize, extra, binds);
  while (!w.isEmpty()) {
    for (const Row &r : std::as_const(w))
      if (!needsRowFilter() || acceptRow(r, expressionInMemory())) {
        seekTo(r, row);
        return true;
      }
    if (w.size() < m_windowSize)
      break;
    const Row lastRow = w.last();
    w = fetch(&lastRow, true, false, m_windowSize, extra, binds);
  }
  return false;
}

void Table::doSetRange(const QVariantList &start, const QVariantList &end) {
  checkActive();
  const int keyFields = int(m_keys.size()) - 1;
  if (start.size() > keyFields || end.size() > keyFields || start.isEmpty() || end.isEmpty())
    throw DbError(DbErrorKind::General, QStringLiteral("A range needs 1 to %1 values").arg(keyFields), m_tableName);
  const Dialect &d = dialectOf(databaseName());
  auto convert = [&](const QVariantList &in) {
    QVariantList out;
    for (int i = 0; i < in.size(); ++i) {
      FieldDef f = fieldDefs()[m_keys[i].field];
      f.size = 0;
      out << d.toStorage(f.type, normalizeValue(f, in[i]));
    }
    return out;
  };
  m_rangeLo = convert(start);
  m_rangeHi = convert(end);
  m_range = true;
  doRestart();
}

void Table::doCancelRange() {
  m_range = false;
  m_rangeLo.clear();
  m_rangeHi.clear();
}

void Table::doInsert(Row &row) {
  m_writer->insert(row);
  invalidateCount();
  Row out;
  seekTo(row, out);
}

void Table::doUpdate(Row &row) {
  m_writer->update(row);
  invalidateCount();
  Row out;
  seekTo(row, out);
}

bool Table::doDelete(const Row &row, Row &next) {
  m_writer->remove(row);
  invalidateCount();
  m_window = {row};
  m_pos = 0;
  m_recNo = 0;
  if (step(true, next) || step(false, next))
    return true;
  m_window.clear();
  m_pos = -1;
  return false;
}

}  // namespace kivo::db
