// Table datasets: keyset windows over an index order, seeks, ranges and writes by row id.
#include "db/Table.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QSet>
#include <QSqlError>

#include <algorithm>
#include <functional>
#include <map>

namespace kivo::db {

namespace {

// The tables found in the database behind each alias, for this thread's connection of it: every
// dataset's open asks, and a screen opens a dozen datasets over a few tables. Listed in one
// statement at the first open; what is kept goes when the connection is closed or reopened and
// when the layer changes the schema (as the kept statements do). A table found missing is asked
// again at every open (another workstation may make it), and what is found inside a transaction
// is not kept, since a table the layer made there goes again if it rolls back.
struct TableKnownTables {
  QString connection;
  int schemaGeneration = -1;
  bool listed = false;
  QSet<QString> names;  // in lower case
};

std::map<QString, TableKnownTables> &tableKnownTablesByAlias() {
  static thread_local std::map<QString, TableKnownTables> known;
  return known;
}

TableKnownTables &tableKnownTables(const QString &alias) {
  TableKnownTables &k = tableKnownTablesByAlias()[alias.trimmed().toUpper()];
  const QString connectionName = connection(alias).connectionName();
  const int generation = detail::schemaGeneration();
  if (k.connection != connectionName || k.schemaGeneration != generation) {
    k = TableKnownTables{};
    k.connection = connectionName;
    k.schemaGeneration = generation;
  }
  return k;
}

bool tableIsThere(const QString &alias, const QString &sqlName) {
  TableKnownTables &k = tableKnownTables(alias);
  const QString name = sqlName.toLower();
  if (k.names.contains(name))
    return true;
  const bool keep = detail::transactionDepth(alias) == 0;
  if (keep && !k.listed) {
    for (const QString &table : liveTableNames(alias))
      k.names.insert(table.toLower());
    k.listed = true;
    if (k.names.contains(name))
      return true;
  }
  const bool found = tableExists(alias, sqlName);
  if (found && keep)
    k.names.insert(name);
  return found;
}

// A statement on the table failed: it may have gone by other means than the layer's (another
// program's repair, say), so the next open asks again. Touches no connection (the failure may be
// the connection's own).
void forgetKnownTable(const QString &alias, const QString &sqlName) {
  auto &known = tableKnownTablesByAlias();
  if (const auto it = known.find(alias.trimmed().toUpper()); it != known.end()) {
    it->second.names.remove(sqlName.toLower());
    it->second.listed = false;
  }
}

}  // namespace

void detail::rememberListedTables(const QString &alias, const QStringList &names) {
  TableKnownTables &k = tableKnownTables(alias);
  for (const QString &name : names)
    k.names.insert(name.toLower());
  k.listed = true;
}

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
  m_readFields.clear();  // field positions of another table
  m_calculationReads.clear();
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
  if (!tableIsThere(alias, m_def.sqlName()))
    throw DbError(DbErrorKind::NotFound,
                  QStringLiteral("Table '%1' does not exist in the database %2").arg(m_tableName, alias), m_tableName);
  m_index = m_def.indexOrder(m_indexName);
  m_columns.clear();
  for (int i = 0; i < fieldCount(); ++i)
    if (!fieldDefs()[i].calculated)
      m_columns << i;
  m_selectList.clear();
  m_selectList = selectList();
  m_partial = PartialColumns{};
  m_dialect = &dialectOf(alias);
  m_statements.clear();
  resetFetchSize();
  buildKeys();
  m_writer.emplace(alias, m_def, fieldDefs());
  doRestart();
  const QString aliasKey = alias.trimmed().toUpper(), tableKey = m_tableName.toUpper();
  m_notifyConnection = connect(&ChangeNotifier::instance(), &ChangeNotifier::tableChanged, this,
                               [this, aliasKey, tableKey](const QString &a, const QString &t) {
                                 if (a == aliasKey && t == tableKey) {
                                   invalidateCount();
                                   m_held.reset();
                                 }
                               });
}

void Table::doClose() {
  m_held.reset();
  disconnect(m_notifyConnection);
  m_statements.clear();
  m_selectList.clear();
  m_window.clear();
  m_pos = -1;
  m_recNo = 0;
  m_count.reset();
  m_writer.reset();
}

void Table::doRestart() {
  m_window.clear();
  m_windowHasFirst = m_windowHasLast = false;
  m_pos = -1;
  m_recNo = 0;
  invalidateCount();
  windowFetched(m_window);
}

QString Table::selectList() const {
  if (!m_selectList.isEmpty())
    return m_selectList;
  QStringList cols{QStringLiteral("kivo_rowid"), QStringLiteral("kivo_rowver")};
  for (int i : m_columns)
    cols << Dialect::quote(fieldDefs()[i].sqlName());
  return cols.join(QStringLiteral(", "));
}

QSqlQuery &Table::execCached(const QString &statement, const QVariantList &binds) const {
  try {
    return m_statements.exec(databaseName(), statement, binds, m_tableName);
  } catch (const DbError &) {
    forgetKnownTable(databaseName(), m_def.sqlName());
    throw;
  }
}

QList<int> Table::resolveFields(const QStringList &fields) const {
  QList<int> out;
  for (const QString &name : fields) {
    const int i = fieldIndex(name);
    if (i < 0)
      unknownField(name);
    if (!fieldDefs()[i].calculated)
      out << i;
  }
  return out;
}

void Table::setReadFields(const QStringList &fields) { m_readFields = resolveFields(fields); }

void Table::setCalculationReads(const QStringList &fields) { m_calculationReads = resolveFields(fields); }

const Table::PartialColumns *Table::partialColumns() const {
  if (m_readFields.isEmpty() || needsRowFilter())
    return nullptr;
  QVector<bool> wanted(fieldCount(), false);
  for (const QList<int> *list : {&m_readFields, &m_calculationReads})
    for (int i : *list)
      wanted[i] = true;
  for (const KeyCol &k : m_keys)
    if (k.field >= 0)
      wanted[k.field] = true;
  for (const auto &[index, value] : linkConditions())
    wanted[index] = true;
  if (wanted != m_partial.wanted) {
    // Built again only when the index or the link changes the set: the statement text stays the
    // same from window to window, and so its prepared statement.
    m_partial.wanted = wanted;
    m_partial.columns.clear();
    m_partial.missing = QVector<bool>(fieldCount(), false);
    QStringList cols{QStringLiteral("kivo_rowid"), QStringLiteral("kivo_rowver")};
    for (int i : m_columns) {
      if (wanted[i]) {
        m_partial.columns << i;
        cols << Dialect::quote(fieldDefs()[i].sqlName());
      } else {
        m_partial.missing[i] = true;
      }
    }
    m_partial.selectList = cols.join(QStringLiteral(", "));
  }
  // Every column wanted: whole rows.
  return m_partial.columns.size() == m_columns.size() ? nullptr : &m_partial;
}

Row Table::readRow(const QSqlQuery &q, const PartialColumns &partial) const {
  Row r;
  r.values = QVector<QVariant>(fieldCount());
  r.id = q.value(0).toLongLong();
  r.version = q.value(1).toLongLong();
  r.stored = true;
  r.missing = partial.missing;  // shared by every row of the window
  for (int c = 0; c < partial.columns.size(); ++c)
    r.values[partial.columns[c]] = q.value(c + 2);
  return r;
}

bool Table::doReadWhole(qint64 id, Row &row) {
  ++m_wholeRowReads;
  return m_writer && m_writer->read(id, row);
}

Row Table::readRow(const QSqlQuery &q) const {
  // Values stay as the engine gave them; the dataset converts the ones that are read.
  Row r;
  r.values = QVector<QVariant>(fieldCount());
  r.id = q.value(0).toLongLong();
  r.version = q.value(1).toLongLong();
  r.stored = true;
  for (int c = 0; c < m_columns.size(); ++c)
    r.values[m_columns[c]] = q.value(c + 2);
  return r;
}

QVariant Table::storedToValue(int field, const QVariant &value) const {
  return m_dialect ? m_dialect->fromStorage(fieldDefs()[field].type, value) : value;
}

QVariantList Table::keyValues(const Row &row) const {
  if (row.isPartial())
    for (const KeyCol &k : m_keys)
      if (k.field >= 0 && row.missing.at(k.field)) {
        // A row read for another order lacks this order's key: its key as stored.
        Row whole = row;
        completeRow(whole);
        return keyValues(whole);
      }
  const Dialect &d = *m_dialect;
  QVariantList out;
  for (const KeyCol &k : m_keys) {
    if (k.field < 0) {
      out << QVariant(row.id);
      continue;
    }
    // A stored value goes through the field's type too: the driver's own type for it (a
    // timestamp read as a zoned date-time) need not bind back as the same value.
    const FieldType type = fieldDefs()[k.field].type;
    const QVariant v = row.values.value(k.field);
    if (row.stored && isTextType(type) && !v.isNull() && v.toString().isEmpty()) {
      // An empty text an older writer stored stays one: read as a blank it would bind as NULL,
      // and the walk would go on from the NULL rows instead of from this row.
      out << QVariant(QStringLiteral(""));
      continue;
    }
    out << d.toStorage(type, row.stored ? d.fromStorage(type, v) : v);
  }
  return out;
}

QList<Table::KeyPart> Table::keysetParts(const QVariantList &values, int count, bool forward, bool inclusive) const {
  // The rows after a key tuple in the walk's order, as a union of disjoint conjunctions in that
  // order (K: key columns, v: the tuple's values):
  //   K0 = v0 AND ... AND Kn = vn                          (inclusive only: the tuple itself)
  //   K0 = v0 AND ... AND K(i-1) = v(i-1) AND Ki after vi    for i from the last column to the first
  // Each is equalities on leading index columns plus one bound on the next: an index seek on both
  // engines, which a single OR-chain or row-value comparison is not (mixed directions, NULLs and
  // case-insensitive columns defeat those). So a window inside a long run of equal leading keys
  // starts at the last row read instead of at the start of the run.
  // NULLs are ordered as the ORDER BY and the indexes order them: first in an ascending column,
  // last in a descending one (reversed when walking backwards). So where NULLs come first in the
  // walk, "after v" is `K > v` (NULL v: `K IS NOT NULL`); where they come last, it is `K < v` and
  // then `K IS NULL` as two parts in that order (NULL v: nothing comes after).
  const auto isNull = [](const QVariant &v) { return !v.isValid() || v.isNull(); };
  const auto equal = [&](int i, KeyPart &p) {
    const KeyCol &k = m_keys[i];
    p.equalColumns = i + 1;
    if (isNull(values[i])) {
      p.conds << k.expr + QStringLiteral(" IS NULL");
    } else {
      p.conds << QStringLiteral("%1 = %2").arg(k.expr, k.bind);
      p.binds << values[i];
    }
  };
  QList<KeyPart> parts;
  if (inclusive) {
    KeyPart p;
    for (int i = 0; i < count; ++i)
      equal(i, p);
    parts << p;
  }
  KeyPart prefix;
  QList<KeyPart> prefixes;  // prefixes[i]: columns before i equal
  for (int i = 0; i < count; ++i) {
    prefixes << prefix;
    equal(i, prefix);
  }
  for (int i = count - 1; i >= 0; --i) {
    const KeyCol &k = m_keys[i];
    const QVariant &v = values[i];
    const bool nullsFirst = !k.descending == forward;
    const bool nullable = k.field >= 0 && !fieldDefs()[k.field].required;
    if (nullsFirst) {
      KeyPart p = prefixes[i];
      if (isNull(v)) {
        p.conds << k.expr + QStringLiteral(" IS NOT NULL");
      } else {
        p.conds << QStringLiteral("%1 > %2").arg(k.expr, k.bind);
        p.binds << v;
      }
      parts << p;
    } else if (!isNull(v)) {
      KeyPart p = prefixes[i];
      p.conds << QStringLiteral("%1 < %2").arg(k.expr, k.bind);
      p.binds << v;
      parts << p;
      if (nullable) {
        KeyPart n = prefixes[i];
        n.conds << k.expr + QStringLiteral(" IS NULL");
        parts << n;
      }
    }
  }
  return parts;
}

QString Table::keysetPredicate(const QVariantList &values, int count, bool forward, bool inclusive,
                               QVariantList &binds) const {
  const QList<KeyPart> parts = keysetParts(values, count, forward, inclusive);
  if (parts.isEmpty())
    return QStringLiteral("1 = 0");
  QStringList alternatives;
  for (const KeyPart &p : parts) {
    alternatives << (p.conds.isEmpty() ? QStringLiteral("1 = 1") : p.conds.join(QStringLiteral(" AND ")));
    binds << p.binds;
  }
  return QStringLiteral("((") + alternatives.join(QStringLiteral(") OR (")) + QStringLiteral("))");
}

int Table::rangeEqualColumns() const {
  if (!m_range)
    return 0;
  const auto isNull = [](const QVariant &v) { return !v.isValid() || v.isNull(); };
  const int common = int(qMin(m_rangeLo.size(), m_rangeHi.size()));
  int p = 0;
  while (p < common && isNull(m_rangeLo[p]) == isNull(m_rangeHi[p]) &&
         (isNull(m_rangeLo[p]) || m_rangeLo[p] == m_rangeHi[p]))
    ++p;
  return p;
}

QStringList Table::rangeConditions(QVariantList &binds) const {
  const auto isNull = [](const QVariant &v) { return !v.isValid() || v.isNull(); };
  QStringList conds;
  // Columns where both bounds agree are equalities (a blank bound: IS NULL, the blank rule).
  const int p = rangeEqualColumns();
  for (int i = 0; i < p; ++i) {
    const QVariant &lo = m_rangeLo[i];
    const KeyCol &k = m_keys[i];
    if (isNull(lo)) {
      conds << k.expr + QStringLiteral(" IS NULL");
    } else {
      conds << QStringLiteral("%1 = %2").arg(k.expr, k.bind);
      binds << lo;
    }
  }
  if (p >= m_rangeLo.size() && p >= m_rangeHi.size())
    return conds;
  // The first column where they differ: its values between the two, in index order (ascending:
  // NULLs first, descending: NULLs last), as plain comparisons the index seeks on.
  const KeyCol &k = m_keys[p];
  const bool hasLo = p < m_rangeLo.size(), hasHi = p < m_rangeHi.size();
  bool nullIn = k.field >= 0 && !fieldDefs()[k.field].required, valuesIn = true;
  QStringList bounds;
  QVariantList boundBinds;
  const auto bound = [&](const char *op, const QVariant &v) {
    bounds << QStringLiteral("%1 %2 %3").arg(k.expr, QLatin1String(op), k.bind);
    boundBinds << v;
  };
  if (hasLo) {
    const QVariant &v = m_rangeLo[p];
    if (!k.descending && !isNull(v)) {
      bound(">=", v);
      nullIn = false;
    } else if (k.descending) {
      if (isNull(v))
        valuesIn = false;
      else
        bound("<=", v);
    }
  }
  if (hasHi) {
    const QVariant &v = m_rangeHi[p];
    if (!k.descending) {
      if (isNull(v))
        valuesIn = false;
      else
        bound("<=", v);
    } else if (!isNull(v)) {
      bound(">=", v);
      nullIn = false;
    }
  }
  if (!valuesIn && !nullIn) {
    conds << QStringLiteral("1 = 0");
  } else if (!valuesIn) {
    conds << k.expr + QStringLiteral(" IS NULL");
  } else if (!nullIn) {
    conds << bounds;
    binds << boundBinds;
  } else if (!bounds.isEmpty()) {
    conds << QStringLiteral("((%1) OR %2 IS NULL)").arg(bounds.join(QStringLiteral(" AND ")), k.expr);
    binds << boundBinds;
  }
  // Columns past it only matter at the two ends: the exact tuple bounds, checked on the rows the
  // seek above reads.
  if (m_rangeLo.size() > p + 1)
    conds << keysetPredicate(m_rangeLo, int(m_rangeLo.size()), true, true, binds);
  if (m_rangeHi.size() > p + 1)
    conds << keysetPredicate(m_rangeHi, int(m_rangeHi.size()), false, true, binds);
  return conds;
}

bool Table::expressionInMemory() const { return filterExpressionActive() && filterExpression().usesCalculatedFields(); }

QString Table::where(QVariantList &binds) const { return where(binds, BlankProbe::Both); }

bool Table::blankLeadLink() const {
  if (m_keys.size() < 2 || m_keys[0].field < 0 || !isTextType(fieldDefs()[m_keys[0].field].type))
    return false;
  for (const auto &[index, value] : linkConditions())
    if (index == m_keys[0].field && (!value.isValid() || value.isNull()))
      return !(filterExpressionActive() && filterExpression().excludesBlank(index));
  return false;
}

QString Table::where(QVariantList &binds, BlankProbe probe) const {
  const Dialect &d = dialectOf(databaseName());
  QStringList conds;
  for (const auto &[index, value] : linkConditions()) {
    const FieldDef &f = fieldDefs()[index];
    const QString col = Dialect::quote(f.sqlName());
    if (!value.isValid() || value.isNull()) {
      if (filterExpressionActive() && filterExpression().excludesBlank(index)) {
        // The filter refuses every blank value (`F <> ''`): nothing to read, and nothing for the
        // engine to scan through a run of blank rows to find so.
        conds << QStringLiteral("1 = 0");
      } else if (probe != BlankProbe::Both && index == m_keys[0].field) {
        const QString &expr = m_keys[0].expr;  // as the index holds it, so the index seeks
        conds << (probe == BlankProbe::Null ? expr + QStringLiteral(" IS NULL") : expr + QStringLiteral(" = ''"));
      } else {
        conds << (isTextType(f.type) ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col)
                                     : QStringLiteral("%1 IS NULL").arg(col));
      }
    } else {
      conds << col + QStringLiteral(" = ?");
      binds << d.toStorage(f.type, value);
    }
  }
  if (m_range)
    conds << rangeConditions(binds);
  if (filterExpressionActive() && !filterExpression().usesCalculatedFields())
    conds << filterExpression().toSql(d, binds);
  return conds.join(QStringLiteral(" AND "));
}

QList<Row> Table::fetch(const Row *from, bool forward, bool inclusive, int limit, const QString &extra,
                        const QVariantList &extraBinds) const {
  if (from)
    return fetchFromKey(keyValues(*from), int(m_keys.size()), forward, inclusive, limit, extra, extraBinds);
  QList<Row> rows;
  fetchPart(KeyPart{}, forward, limit, extra, extraBinds, rows);
  if (!forward)
    std::reverse(rows.begin(), rows.end());
  return rows;
}

QList<Row> Table::fetchFromKey(const QVariantList &key, int count, bool forward, bool inclusive, int limit,
                               const QString &extra, const QVariantList &extraBinds) const {
  // The parts in the walk's order until the window is full; a walk usually needs one or two.
  QList<Row> rows;
  for (const KeyPart &part : keysetParts(key, count, forward, inclusive)) {
    if (rows.size() >= limit)
      break;
    fetchPart(part, forward, limit - int(rows.size()), extra, extraBinds, rows);
  }
  if (!forward)
    std::reverse(rows.begin(), rows.end());
  return rows;
}

void Table::fetchPart(const KeyPart &part, bool forward, int limit, const QString &extra,
                      const QVariantList &extraBinds, QList<Row> &rows) const {
  if (!blankLeadLink()) {
    fetchProbe(part, BlankProbe::Both, forward, limit, extra, extraBinds, rows);
    return;
  }
  // NULL and the empty text are next to each other in the index, NULL first in an ascending
  // column: each probe reads its own run in order, and the two runs follow one another.
  const bool nullsFirst = !m_keys[0].descending == forward;
  const qsizetype before = rows.size();
  for (const BlankProbe probe :
       {nullsFirst ? BlankProbe::Null : BlankProbe::Empty, nullsFirst ? BlankProbe::Empty : BlankProbe::Null}) {
    const int left = limit - int(rows.size() - before);
    if (left <= 0)
      break;
    fetchProbe(part, probe, forward, left, extra, extraBinds, rows);
  }
}

void Table::fetchProbe(const KeyPart &part, BlankProbe probe, bool forward, int limit, const QString &extra,
                       const QVariantList &extraBinds, QList<Row> &rows) const {
  QVariantList binds;
  QStringList conds;
  const QString base = where(binds, probe);
  if (!base.isEmpty())
    conds << base;
  conds << part.conds;
  binds << part.binds;
  if (!extra.isEmpty()) {
    conds << extra;
    binds << extraBinds;
  }
  // Columns the part or the range fix by equality are left out of the order: they change nothing
  // in it, and SQLite sorts apart, reading the whole run, when an equality on an expression index
  // column (a case-insensitive key) is also named in the ORDER BY.
  QStringList order;
  const int fixed = qMax(qMax(part.equalColumns, rangeEqualColumns()), probe == BlankProbe::Both ? 0 : 1);
  for (int i = fixed; i < m_keys.size(); ++i) {
    const KeyCol &k = m_keys[i];
    const bool effAsc = !k.descending == forward;
    order << k.expr + (effAsc ? QStringLiteral(" ASC NULLS FIRST") : QStringLiteral(" DESC NULLS LAST"));
  }
  binds << limit;
  const PartialColumns *partial = partialColumns();
  const QString statement =
      QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT ?")
          .arg(partial ? partial->selectList : selectList(), Dialect::quote(m_def.sqlName()),
               conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")),
               order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")));
  QSqlQuery &q = execCached(statement, binds);
  rows.reserve(rows.size() + limit);
  if (partial)
    while (q.next())
      rows << readRow(q, *partial);
  else
    while (q.next())
      rows << readRow(q);
  q.finish();
}

int Table::nextFetchSize(bool forward) {
  // A walk that keeps crossing the window's end in one direction gets larger windows, up to
  // windowSize(); anything else starts small again, so a form showing one record reads little.
  if (m_fetchForward == forward && m_fetchSize > 0)
    m_fetchSize = qMin(m_fetchSize * 2, m_windowSize);
  else
    m_fetchSize = qMin(kFirstWindow, m_windowSize);
  m_fetchForward = forward;
  return m_fetchSize;
}

void Table::resetFetchSize() { m_fetchSize = 0; }

void Table::setWindow(QList<Row> rows, bool hasFirst, bool hasLast) {
  m_window = std::move(rows);
  m_windowHasFirst = hasFirst;
  m_windowHasLast = hasLast;
}

bool Table::step(bool forward, Row &row) {
  const QList<Row> savedWindow = m_window;
  const bool savedHasFirst = m_windowHasFirst, savedHasLast = m_windowHasLast;
  const int savedPos = m_pos;
  const qint64 savedRecNo = m_recNo;
  bool fetched = false;  // the window was replaced: the hook must hear of the saved one coming back
  for (;;) {
    if (forward) {
      if (m_pos + 1 < m_window.size()) {
        ++m_pos;
      } else {
        if (m_window.isEmpty() || m_windowHasLast)
          break;
        const Row lastRow = m_window.last();
        QList<Row> w = fetch(&lastRow, true, false, nextFetchSize(true));
        if (w.isEmpty()) {
          if (!fetched)
            m_windowHasLast = true;  // the window read is the saved one: nothing follows it
          break;
        }
        setWindow(std::move(w), false, false);
        m_pos = 0;
        fetched = true;
        windowFetched(m_window);
      }
    } else {
      if (m_pos - 1 >= 0 && m_pos - 1 < m_window.size()) {
        --m_pos;
      } else {
        if (m_window.isEmpty() || m_windowHasFirst)
          break;
        const Row firstRow = m_window.first();
        QList<Row> w = fetch(&firstRow, false, false, nextFetchSize(false));
        if (w.isEmpty()) {
          if (!fetched)
            m_windowHasFirst = true;
          break;
        }
        setWindow(std::move(w), false, false);
        m_pos = int(m_window.size()) - 1;
        fetched = true;
        windowFetched(m_window);
      }
    }
    const Row &cand = m_window.at(m_pos);  // at(): the saved copy shares the list; no detach
    if (!needsRowFilter() || acceptRow(cand, expressionInMemory())) {
      row = cand;
      if (m_recNo > 0)
        m_recNo += forward ? 1 : -1;
      return true;
    }
  }
  if (fetched)
    setWindow(savedWindow, savedHasFirst, savedHasLast);
  m_pos = savedPos;
  m_recNo = savedRecNo;
  if (fetched)
    windowFetched(m_window);
  return false;
}

bool Table::canHoldDetailRows() const {
  return isActive() && master() && masterLinkActive() && linkConditions().size() == 1 && !m_range &&
         !filterExpressionActive() && !callbackFilterActive() && !partialColumns();
}

int Table::holdDetailRows(const QVariantList &masterValues) {
  m_held.reset();
  if (!canHoldDetailRows())
    return 0;
  HeldDetailRows held;
  held.field = linkConditions().first().first;
  held.index = m_indexName;
  const FieldDef &f = fieldDefs()[held.field];
  QStringList order;
  for (const KeyCol &k : std::as_const(m_keys))
    order << k.expr + (k.descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST"));
  QVariantList values;
  QSet<QString> seen;
  for (const QVariant &v : masterValues)
    if (v.isValid() && !v.isNull() && !seen.contains(heldKey(m_dialect->toStorage(f.type, v)))) {
      values << m_dialect->toStorage(f.type, v);
      seen.insert(heldKey(values.last()));
    }
  constexpr qsizetype kValuesPerStatement = 500;
  for (qsizetype at = 0; at < values.size(); at += kValuesPerStatement) {
    const QVariantList part = values.mid(at, kValuesPerStatement);
    for (const QVariant &v : part)
      held.rows.insert(heldKey(v), {});
    QStringList marks(part.size(), QStringLiteral("?"));
    const QString statement = QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4) ORDER BY %5")
                                  .arg(selectList(), Dialect::quote(m_def.sqlName()), Dialect::quote(f.sqlName()),
                                       marks.join(QLatin1Char(',')), order.join(QStringLiteral(", ")));
    QSqlQuery &q = execCached(statement, part);
    while (q.next()) {
      Row r = readRow(q);
      held.rows[heldKey(r.values.value(held.field))] << std::move(r);
    }
    q.finish();
  }
  const int count = int(held.rows.size());
  m_held = std::move(held);
  return count;
}

const QList<Row> *Table::heldDetailRows() const {
  if (!m_held || m_held->index != m_indexName || !canHoldDetailRows())
    return nullptr;
  const QList<QPair<int, QVariant>> link = linkConditions();
  if (link.first().first != m_held->field || !link.first().second.isValid() || link.first().second.isNull())
    return nullptr;
  const auto it =
      m_held->rows.constFind(heldKey(m_dialect->toStorage(fieldDefs()[m_held->field].type, link.first().second)));
  return it == m_held->rows.cend() ? nullptr : &*it;
}

bool Table::doFirst(Row &row) {
  resetFetchSize();
  if (const QList<Row> *held = heldDetailRows()) {
    setWindow(*held, true, true);
  } else {
    const int limit = nextFetchSize(true);
    QList<Row> w = fetch(nullptr, true, false, limit);
    const bool last = w.size() < limit;
    setWindow(std::move(w), true, last);
  }
  windowFetched(m_window);
  m_pos = -1;
  m_recNo = 0;
  if (!step(true, row))
    return false;
  m_recNo = 1;
  return true;
}

bool Table::doLast(Row &row) {
  resetFetchSize();
  const int limit = nextFetchSize(false);
  QList<Row> w = fetch(nullptr, false, false, limit);
  const bool first = w.size() < limit;
  setWindow(std::move(w), first, true);
  windowFetched(m_window);
  m_pos = int(m_window.size());
  m_recNo = 0;
  return step(false, row);
}

bool Table::doNext(Row &row) { return step(true, row); }
bool Table::doPrior(Row &row) { return step(false, row); }

void Table::doReposition(const Row &row) {
  // Back on the current record, which may lie outside filter or range (just posted so).
  placeAlone(row);
}

bool Table::doGoto(qint64 id, Row &row) {
  Row stored;
  if (!m_writer || !m_writer->read(id, stored))
    return false;
  // The row itself, read through range, filter and link: one statement tells whether it is in the
  // dataset. The rows around it are read when a move needs them, as after a seek.
  resetFetchSize();
  QVariantList binds;
  if (!needsRowFilter() && !partialColumns() && where(binds).isEmpty()) {
    // Over the whole table every stored row is in the dataset: the row read is the one (a refresh
    // of the office's settings row was two statements, each a round trip to a server).
    setWindow({stored}, false, false);
    m_pos = 0;
    m_recNo = 0;
    windowFetched(m_window);
    row = stored;
    return true;
  }
  QList<Row> w = fetch(&stored, true, true, 1);
  if (w.isEmpty() || w.first().id != id)
    return false;
  if (needsRowFilter() && !acceptRow(w.first(), expressionInMemory()))
    return false;
  setWindow(w, false, false);
  m_pos = 0;
  m_recNo = 0;
  windowFetched(m_window);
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
  QSqlQuery &q = execCached(
      QStringLiteral("SELECT count(*) FROM %1%2")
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
  forEachRow(QString(), {}, m_windowSize, [&](const Row &r) {
    if (until && r.id == until->id)
      return false;
    if (acceptRow(r, expressionInMemory()))
      ++n;
    return true;
  });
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
  const Row current = m_window.at(m_pos);
  if (needsRowFilter()) {
    m_recNo = countAcceptedBefore(&current) + 1;
  } else {
    // The rows before it, part by part: each count is one index range, not a scan of the table.
    int before = 0;
    for (const KeyPart &part : keysetParts(keyValues(current), int(m_keys.size()), false, false))
      before += countWhere(part.conds.join(QStringLiteral(" AND ")), part.binds);
    m_recNo = before + 1;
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
      conds << (options.caseInsensitive
                    ? QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(d.lower(col), d.lower(QStringLiteral("?")))
                    : QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(col));
    } else if (text && options.caseInsensitive) {
      binds << v.toString();
      conds << QStringLiteral("%1 = %2").arg(d.lower(col), d.lower(QStringLiteral("?")));
    } else {
      binds << d.toStorage(f.type, v);
      conds << col + QStringLiteral(" = ?");
    }
  }
  return seekFirstAccepted(QLatin1Char('(') + conds.join(QStringLiteral(" AND ")) + QLatin1Char(')'), binds, row);
}

bool Table::forEachRow(const QString &extra, const QVariantList &extraBinds, int firstWindow,
                       const std::function<bool(const Row &)> &visit, const QVariantList *start) const {
  int size = qMin(firstWindow, m_windowSize);
  QList<Row> w = start ? fetchFromKey(*start, int(start->size()), true, true, size, extra, extraBinds)
                       : fetch(nullptr, true, false, size, extra, extraBinds);
  while (!w.isEmpty()) {
    for (const Row &r : std::as_const(w))
      if (!visit(r))
        return false;
    if (w.size() < size)
      break;
    const Row lastRow = w.last();
    size = qMin(size * 2, m_windowSize);
    w = fetch(&lastRow, true, false, size, extra, extraBinds);
  }
  return true;
}

bool Table::seekFirstAccepted(const QString &extra, const QVariantList &extraBinds, Row &row,
                              const QVariantList *start) {
  // Without an in-memory filter the first row found is the one: read no more than it.
  bool found = false;
  forEachRow(
      extra, extraBinds, needsRowFilter() ? kFirstWindow : 1,
      [&](const Row &r) {
        if (needsRowFilter() && !acceptRow(r, expressionInMemory()))
          return true;
        placeAlone(r);  // found through filter, range and link: it is in the dataset
        row = r;
        found = true;
        return false;
      },
      start);
  return found;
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
  if (nearest)  // a seek: the first row at or after the values, wherever they lie
    return seekFirstAccepted(QString(), {}, row, &keyVals);
  QVariantList binds;
  QString extra;
  {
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
  return seekFirstAccepted(extra, binds, row);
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
  placeAlone(row);
}

void Table::doInsertRows(QList<Row> &rows) {
  if (rows.isEmpty())
    return;
  m_writer->insertRows(rows);
  invalidateCount();
  placeAlone(rows.last());
}

void Table::doUpdate(Row &row) {
  // Compared with the record as read, an update writes only the columns that changed.
  Row asRead = rowAsRead();
  if (!asRead.isPartial())
    convertRow(asRead);
  m_writer->update(row, &asRead);
  invalidateCount();
  placeAlone(row);
}

bool Table::doRereadRow(qint64 id, Row &row) {
  // Rows and the count read inside a rolled-back transaction may hold its writes: all dropped.
  invalidateCount();
  if (!m_writer || !m_writer->read(id, row)) {
    doRestart();
    return false;
  }
  placeAlone(row);
  return true;
}

void Table::placeAlone(const Row &row) {
  // The row's key places it in the index order: it becomes the window by itself, and the next
  // move reads on from its key. A row just written holds exactly what was stored; whether it
  // passes filter or range does not matter here, as a written row stays current until a move.
  setWindow({row}, false, false);
  m_pos = 0;
  m_recNo = 0;
  resetFetchSize();
  windowFetched(m_window);
}

bool Table::doDelete(const Row &row, Row &next) {
  m_writer->remove(row);
  invalidateCount();
  setWindow({row}, false, false);
  m_pos = 0;
  m_recNo = 0;
  if (step(true, next) || step(false, next))
    return true;
  m_window.clear();
  m_pos = -1;
  windowFetched(m_window);
  return false;
}

}  // namespace kivo::db

#include "moc_Table.cpp"
