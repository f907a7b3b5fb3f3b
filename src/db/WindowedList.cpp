// Lists read in windows by keyset.
#include "db/WindowedList.h"

#include "db/Collation.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Schema.h"

#include <algorithm>

namespace kivo::db {

namespace {

// Reads one statement's rows and hands them over.
class WindowedListReader : public Query {
public:
  using Query::Query;
  std::vector<Row> takeRows() { return std::move(heldRowsToFill()); }
};

QString windowedKeyName(int i) { return QStringLiteral("kivo_k%1").arg(i); }

}  // namespace

WindowedList::WindowedList(const QString &alias, QObject *parent) : Query(alias, parent) {}

WindowedList::~WindowedList() = default;

void WindowedList::setSource(const QList<Column> &columns, const QString &from, const QString &where,
                             const QVariantMap &params, const QString &mainTable) {
  close();
  m_columns = columns;
  m_from = from;
  m_where = where;
  m_params = params;
  m_mainTable = mainTable;
  m_fieldsKnown = false;
}

void WindowedList::setOrder(const QStringList &keys, const QString &tieBreak) {
  if (keys == m_keys && tieBreak == m_tieBreak)
    return;
  m_keys = keys;
  m_tieBreak = tieBreak;
  if (isActive())
    refresh();  // the windows are read again in the new order, from the current row
}

void WindowedList::setIndexFieldNames(const QString &fields, bool descending, bool caseInsensitive) {
  if (descending)
    throw DbError(DbErrorKind::State, QStringLiteral("%1 lists in ascending order only").arg(displayName()),
                  displayName());
  QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  QStringList keys;
  const Dialect &d = dialectOf(databaseName());
  for (QString &name : names) {
    name = name.trimmed();
    const QString expression = expressionOf(name);
    if (expression.isEmpty())
      unknownField(name);
    const int field = fieldIndex(name);
    bool text = field >= 0 && isTextType(fieldDefs().at(field).type);
    for (const auto &[declared, type] : std::as_const(m_declared))
      if (field < 0 && declared.compare(name, Qt::CaseInsensitive) == 0)
        text = isTextType(type.first);
    keys << (text && caseInsensitive ? d.lower(expression) : expression);
    if (field >= 0)
      name = fieldDefs().at(field).name;
  }
  setIndexNamesOnly(names);
  setOrder(keys, m_tieBreak);
}

void WindowedList::declareColumn(const QString &name, FieldType type, int size) {
  declareField(name, type, size);
  m_declared.append({name, {type, size}});
}

QString WindowedList::expressionOf(const QString &field) const {
  for (const Column &c : m_columns)
    if (c.name.compare(field, Qt::CaseInsensitive) == 0)
      return c.expression;
  return {};
}

QStringList WindowedList::keyParts() const {
  QStringList parts = m_keys;
  if (!m_tieBreak.isEmpty())
    parts << m_tieBreak;
  parts << m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId);
  return parts;
}

QString WindowedList::baseCondition(QVariantMap &params) const {
  for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
    params.insert(it.key(), it.value());
  params.insert(QStringLiteral("kivo_max"), m_maxRowId);
  QString condition = m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId) + QStringLiteral(" <= :kivo_max");
  if (!m_where.trimmed().isEmpty())
    condition += QStringLiteral(" and (") + m_where + QLatin1Char(')');
  return condition;
}

QString WindowedList::keysetCondition(const Key &key, From from, QVariantMap &params) const {
  // (k0, k1, ...) after the key in the order "NULL first": built from the last part outwards as
  // k_i beyond v_i, or k_i level with v_i and the rest beyond. A NULL value compares with "is".
  const QStringList parts = keyParts();
  const bool backwards = from == From::Before;
  QString rest;
  for (int i = int(parts.size()) - 1; i >= 0; --i) {
    const QString &e = parts[i];
    const QVariant v = key.value(i);
    const QString name = windowedKeyName(i);
    QString beyond, level;
    if (v.isNull()) {
      beyond = backwards ? QStringLiteral("1 = 0") : QStringLiteral("(%1) is not null").arg(e);
      level = QStringLiteral("(%1) is null").arg(e);
    } else {
      params.insert(name, v);
      beyond = backwards ? QStringLiteral("((%1) < :%2 or (%1) is null)").arg(e, name)
                         : QStringLiteral("(%1) > :%2").arg(e, name);
      level = QStringLiteral("(%1) = :%2").arg(e, name);
    }
    if (rest.isEmpty())  // the row id: unique, so level with it is the row itself
      rest = from == From::At ? QStringLiteral("(%1 or %2)").arg(beyond, level) : beyond;
    else
      rest = QStringLiteral("(%1 or (%2 and %3))").arg(beyond, level, rest);
  }
  return rest;
}

QString WindowedList::orderBy(bool backwards) const {
  QStringList out;
  for (const QString &e : keyParts())
    out << e + (backwards ? QStringLiteral(" desc nulls last") : QStringLiteral(" asc nulls first"));
  return out.join(QStringLiteral(", "));
}

void WindowedList::forgetWindow() {
  m_hasWindow = false;
  m_windowStart = -1;
  m_windowAtStart = m_windowAtEnd = false;
  m_heldKeys.clear();
  setRows({});
}

void WindowedList::readWindow(From from, const Key &key) {
  QVariantMap params;
  QString where = baseCondition(params);
  if (from == From::At || from == From::After || from == From::Before)
    where += QStringLiteral(" and ") + keysetCondition(key, from, params);
  const bool backwards = from == From::End || from == From::Before;
  QStringList select;
  for (const Column &c : std::as_const(m_columns))
    select << c.expression + QStringLiteral(" as ") + Dialect::quote(c.name);
  select << m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId);
  const QStringList parts = keyParts();
  for (int i = 0; i < parts.size(); ++i)
    select << parts[i] + QStringLiteral(" as ") + windowedKeyName(i);
  // One row more than a window: whether the list goes on past it.
  const QString sql = QStringLiteral("select ") + select.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                      m_from + QStringLiteral(" where ") + where + QStringLiteral(" order by ") + orderBy(backwards) +
                      QStringLiteral(" limit ") + QString::number(kWindowRows + 1);
  WindowedListReader reader(databaseName());
  for (const auto &[name, type] : std::as_const(m_declared))
    reader.declareField(name, type.first, type.second);
  reader.setSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    reader.setParam(it.key(), it.value());
  reader.open();
  ++m_windowReads;
  const int listed = int(m_columns.size());
  if (!m_fieldsKnown) {
    setFieldDefs(reader.fieldDefs().mid(0, listed));
    reparseFilter();
    m_fieldsKnown = true;
  }
  std::vector<Row> rows = reader.takeRows();
  const bool more = int(rows.size()) > kWindowRows;
  if (more)
    rows.pop_back();
  if (backwards)
    std::reverse(rows.begin(), rows.end());
  const int size = int(rows.size());
  if ((from == From::After || from == From::Before) && size == 0) {
    // Nothing further that way: the window held stays, and now it is known to end the list.
    (from == From::After ? m_windowAtEnd : m_windowAtStart) = true;
    return;
  }
  // Each key bound back as the engine stores it, so it compares exactly as the rows were ordered.
  const Dialect &d = dialectOf(databaseName());
  const QList<FieldDef> read = reader.fieldDefs();
  QHash<qint64, Key> keys;
  keys.reserve(size);
  for (Row &row : rows) {
    Key stored;
    for (int c = listed; c < row.values.size(); ++c)
      stored << d.toStorage(read.at(c).type, row.values.at(c));
    keys.insert(row.id, stored);
    row.values.resize(listed);
  }
  const int heldBefore = int(heldRows().size());
  switch (from) {
  case From::Start:
    m_windowStart = 0;
    m_windowAtStart = true;
    m_windowAtEnd = !more;
    break;
  case From::End:
    m_windowAtEnd = true;
    m_windowAtStart = !more;
    m_windowStart = !more ? 0 : (m_count >= 0 ? m_count - size : -1);
    break;
  case From::At:
    m_windowStart = -1;  // counted when asked for
    m_windowAtStart = false;
    m_windowAtEnd = !more;
    break;
  case From::After:
    m_windowStart = m_windowStart >= 0 ? m_windowStart + heldBefore : -1;
    m_windowAtStart = false;
    m_windowAtEnd = !more;
    break;
  case From::Before:
    m_windowAtStart = !more;
    m_windowAtEnd = false;
    m_windowStart = !more ? 0 : (m_windowStart >= 0 ? m_windowStart - size : -1);
    break;
  }
  m_heldKeys = std::move(keys);
  setRows(std::move(rows));
  m_hasWindow = true;
}

std::optional<qint64> WindowedList::firstIdWhere(const QString &condition, const QVariantMap &conditionParams) {
  QVariantMap params = conditionParams;
  const QString sql = QStringLiteral("select ") + m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId) +
                      QStringLiteral(" as RowKey from ") + m_from + QStringLiteral(" where ") + baseCondition(params) +
                      QStringLiteral(" and ") + condition + QStringLiteral(" order by ") + orderBy(false) +
                      QStringLiteral(" limit 1");
  Query q(databaseName());
  q.setSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  ++m_windowReads;
  if (q.isEmpty())
    return std::nullopt;
  return q.field(QStringLiteral("RowKey")).value().toLongLong();
}

int WindowedList::rowsBefore(const Key &key) {
  QVariantMap params;
  QString where = baseCondition(params);
  where += QStringLiteral(" and ") + keysetCondition(key, From::Before, params);
  Query q(databaseName());
  q.setSql(QStringLiteral("select count(*) as N from ") + m_from + QStringLiteral(" where ") + where);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  return q.isEmpty() ? 0 : int(q.field(QStringLiteral("N")).value().toLongLong());
}

void WindowedList::doOpen() {
  if (m_columns.isEmpty() || m_from.isEmpty() || m_mainTable.isEmpty())
    throw DbError(DbErrorKind::State, QStringLiteral("%1 has nothing to list").arg(displayName()), displayName());
  m_fieldsKnown = false;
  m_count = -1;
  Query max(databaseName());
  max.setSql(QStringLiteral("select max(%1) as MaxId from %2").arg(QLatin1String(hiddenRowId), m_mainTable));
  max.open();
  m_maxRowId = max.isEmpty() ? 0 : max.field(QStringLiteral("MaxId")).value().toLongLong();
  forgetWindow();
  readWindow(From::Start);
}

void WindowedList::doClose() {
  Query::doClose();
  forgetWindow();
  m_count = -1;
}

bool WindowedList::doFirst(Row &row) {
  if (!m_hasWindow || !m_windowAtStart || m_windowStart != 0)
    readWindow(From::Start);
  return MemDataset::doFirst(row);
}

bool WindowedList::doLast(Row &row) {
  if (!m_hasWindow || !m_windowAtEnd)
    readWindow(From::End);
  return MemDataset::doLast(row);
}

bool WindowedList::doNext(Row &row) {
  if (MemDataset::doNext(row))
    return true;
  if (!m_hasWindow || m_windowAtEnd || heldRows().empty())
    return false;
  const qint64 lastId = heldRows().back().id;
  readWindow(From::After, m_heldKeys.value(lastId));
  if (m_windowAtEnd && heldRows().back().id == lastId)
    return false;  // nothing after it after all
  return MemDataset::doFirst(row);
}

bool WindowedList::doPrior(Row &row) {
  if (MemDataset::doPrior(row))
    return true;
  if (!m_hasWindow || m_windowAtStart || heldRows().empty())
    return false;
  const qint64 firstId = heldRows().front().id;
  readWindow(From::Before, m_heldKeys.value(firstId));
  if (m_windowAtStart && heldRows().front().id == firstId)
    return false;
  return MemDataset::doLast(row);
}

bool WindowedList::doGoto(qint64 id, Row &row) {
  if (m_hasWindow && MemDataset::doGoto(id, row))
    return true;
  QVariantMap params;
  QStringList select;
  const QStringList parts = keyParts();
  for (int i = 0; i < parts.size(); ++i)
    select << parts[i] + QStringLiteral(" as ") + windowedKeyName(i);
  const QString sql = QStringLiteral("select ") + select.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                      m_from + QStringLiteral(" where ") + m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId) +
                      QStringLiteral(" = :kivo_id and ") + baseCondition(params);
  params.insert(QStringLiteral("kivo_id"), id);
  WindowedListReader q(databaseName());
  q.setSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  ++m_windowReads;
  const std::vector<Row> found = q.takeRows();
  if (found.empty())
    return false;  // not listed (any more)
  const Dialect &d = dialectOf(databaseName());
  Key key;
  for (int c = 0; c < found.front().values.size(); ++c)
    key << d.toStorage(q.fieldDefs().at(c).type, found.front().values.at(c));
  readWindow(From::At, key);
  return MemDataset::doGoto(id, row);
}

int WindowedList::doRecordCount() {
  if (m_count < 0) {
    QVariantMap params;
    const QString where = baseCondition(params);
    Query q(databaseName());
    q.setSql(QStringLiteral("select count(*) as N from ") + m_from + QStringLiteral(" where ") + where);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
      q.setParam(it.key(), it.value());
    q.open();
    m_count = q.isEmpty() ? 0 : int(q.field(QStringLiteral("N")).value().toLongLong());
  }
  return m_count;
}

int WindowedList::doRecNo() {
  if (!m_hasWindow || heldRows().empty())
    return 0;
  if (m_windowStart < 0)
    m_windowStart = rowsBefore(m_heldKeys.value(heldRows().front().id));
  return m_windowStart + MemDataset::doRecNo();
}

bool WindowedList::doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) {
  // The first row in the list's order that a walk comparing each row would stop at: text through
  // the engines' lower() when case is ignored, a partial key as the leading characters.
  const Dialect &d = dialectOf(databaseName());
  QStringList parts;
  QVariantMap params;
  for (int i = 0; i < fields.size(); ++i) {
    const FieldDef &f = fieldDefs().at(fields[i]);
    const QString column = expressionOf(f.name);
    if (column.isEmpty())
      unknownField(f.name);
    const QString param = QStringLiteral("kivo_v%1").arg(i);
    const QVariant value = values.value(i);
    const bool text = isTextType(f.type);
    if (value.isNull() || (text && value.toString().isEmpty())) {
      if (text && options.partialKey)
        continue;                                           // every text starts with nothing
      parts << QStringLiteral("(%1) is null").arg(column);  // a blank is stored as null
      continue;
    }
    if (!text) {
      parts << QStringLiteral("(%1) = :%2").arg(column, param);
      params.insert(param, d.toStorage(f.type, value));
      continue;
    }
    QString want = value.toString();
    QString expression = QStringLiteral("(%1)").arg(column);
    if (options.caseInsensitive) {
      expression = QStringLiteral("lower(%1)").arg(column);
      want = lowerText(want);
    }
    if (options.partialKey) {
      // Characters, as the engines' substr() counts them.
      const qsizetype length = want.toUcs4().size();
      parts << QStringLiteral("substr(%1, 1, %2) = :%3").arg(expression).arg(length).arg(param);
    } else {
      parts << QStringLiteral("%1 = :%2").arg(expression, param);
    }
    params.insert(param, want);
  }
  const std::optional<qint64> id =
      firstIdWhere(parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" and ")), params);
  return id && doGoto(*id, row);
}

void WindowedList::doRestart() {
  // The next move reads the windows again (refresh() goes back to the current row).
  m_count = -1;
  forgetWindow();
}

}  // namespace kivo::db
