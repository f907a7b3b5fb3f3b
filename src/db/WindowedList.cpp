// Lists read in windows by keyset.
#include "db/WindowedList.h"

#include "db/Collation.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Filter.h"
#include "db/Schema.h"
#include "db/StatementCount.h"

#include <QSqlError>
#include <QSqlQuery>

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

// The order held in memory: each listed row's id in the list's order, and the value of the column
// the first key is made of.
struct WindowedList::HeldOrder {
  std::vector<qint64> ids;                   // the rows in the list's order
  std::vector<std::pair<qint64, int>> byId;  // (id, position), by id
  QString column;                            // the listed column of the first key; empty: none
  bool columnIsKey = false;                  // the key is the column itself: values come ascending
  bool kindKnown = false;
  bool text = true;
  FieldType type = FieldType::Alpha;
  // A text column: each row's value lower-cased, one after another, the i-th ending at ends[i];
  // and the positions ordered by that value (code units), then by position.
  QString lowered;
  std::vector<quint32> ends;
  std::vector<int> byText;
  // Another kind: each row's value, in the list's order.
  std::vector<QVariant> values;

  int size() const { return int(ids.size()); }
  QStringView loweredAt(int position) const {
    const quint32 from = position ? ends[size_t(position) - 1] : 0;
    return QStringView(lowered).mid(from, ends[size_t(position)] - from);
  }
  int positionOf(qint64 id) const {
    const auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<qint64, int>{id, -1});
    return it != byId.end() && it->first == id ? it->second : -1;
  }
};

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

void WindowedList::setHoldOrder(bool hold) { m_holdOrder = hold; }

void WindowedList::setHoldOrderOnLocate(bool onLocate) { m_holdOnLocate = onLocate; }

void WindowedList::setBlankAsEmptyKeys(bool blankAsEmpty) { m_blankAsEmptyKeys = blankAsEmpty; }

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
    if (text && caseInsensitive)
      keys << (m_blankAsEmptyKeys && d.engine() == Engine::PostgreSQL ? lowerOrEmpty(expression) : d.lower(expression));
    else
      keys << expression;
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
  for (const QString &e : keyParts()) {
    // A column's text with a blank as the empty text is never null: ordered without a word on
    // nulls, as its index (in the engine's plain ascending order) reads it.
    bool neverNull = false;
    for (const Column &c : m_columns)
      neverNull = neverNull || e == lowerOrEmpty(c.expression);
    if (neverNull)
      out << e + (backwards ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    else
      out << e + (backwards ? QStringLiteral(" desc nulls last") : QStringLiteral(" asc nulls first"));
  }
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
  m_held.reset();
  if (heldOrder())
    readHeldWindow(0, kWindowRows);
  else
    readWindow(From::Start);
}

void WindowedList::doClose() {
  Query::doClose();
  forgetWindow();
  m_held.reset();
  m_count = -1;
}

bool WindowedList::doFirst(Row &row) {
  if (heldOrder()) {
    if (!m_hasWindow || m_windowStart != 0)
      readHeldWindow(0, kWindowRows);
    return MemDataset::doFirst(row);
  }
  if (!m_hasWindow || !m_windowAtStart || m_windowStart != 0)
    readWindow(From::Start);
  return MemDataset::doFirst(row);
}

bool WindowedList::doLast(Row &row) {
  if (const HeldOrder *held = heldOrder()) {
    if (!m_hasWindow || m_heldWindowEnd != held->size())
      readHeldWindow(held->size() - kWindowRows, held->size());
    return MemDataset::doLast(row);
  }
  if (!m_hasWindow || !m_windowAtEnd)
    readWindow(From::End);
  return MemDataset::doLast(row);
}

bool WindowedList::doNext(Row &row) {
  if (MemDataset::doNext(row))
    return true;
  if (const HeldOrder *held = heldOrder()) {
    // The next window with a row still there, if any.
    while (m_hasWindow && m_heldWindowEnd < held->size()) {
      readHeldWindow(m_heldWindowEnd, m_heldWindowEnd + kWindowRows);
      if (MemDataset::doFirst(row))
        return true;
    }
    return false;
  }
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
  if (heldOrder()) {
    while (m_hasWindow && m_windowStart > 0) {
      readHeldWindow(m_windowStart - kWindowRows, m_windowStart);
      if (MemDataset::doLast(row))
        return true;
    }
    return false;
  }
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
  if (const HeldOrder *held = heldOrder()) {
    const int position = held->positionOf(id);
    if (position < 0)
      return false;  // not listed
    readHeldWindowAt(position);
    return MemDataset::doGoto(id, row);
  }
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
  if (const HeldOrder *held = heldOrder())
    return held->size();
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
  if (heldOrder()) {
    // Rows gone since the order was read leave no gap in the window: counted by the row's id.
    const int inWindow = MemDataset::doRecNo();
    if (plainView() && inWindow >= 1 && inWindow <= int(heldRows().size()))
      if (const int position = m_held->positionOf(heldRows()[size_t(inWindow - 1)].id); position >= 0)
        return position + 1;
    return m_windowStart + inWindow;
  }
  if (m_windowStart < 0)
    m_windowStart = rowsBefore(m_heldKeys.value(heldRows().front().id));
  return m_windowStart + MemDataset::doRecNo();
}

bool WindowedList::doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) {
  if (m_holdOrder && m_holdOnLocate && !m_held && !m_keys.isEmpty() && locatesOnFirstKey(fields)) {
    if (const auto found = rangeLocate(fields, values, options))
      return *found && doGoto(**found, row);
    // The order is read now; the window read by keyset is read again by position. A locate that
    // finds nothing goes back to the current row through the held order.
    readHeldOrder();
    forgetWindow();
  }
  if (heldOrder()) {
    if (const auto seek = heldLocate(fields, values, options))
      return *seek && doGoto(**seek, row);
  }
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

bool WindowedList::locatesOnFirstKey(const QList<int> &fields) const {
  if (fields.size() != 1 || m_keys.isEmpty())
    return false;
  const QString column = expressionOf(fieldDefs().at(fields.constFirst()).name);
  const QString &first = m_keys.constFirst();
  const Dialect &d = dialectOf(databaseName());
  return !column.isEmpty() && (first == column || first == d.lower(column) ||
                               first == QStringLiteral("lower(%1)").arg(column) || first == lowerOrEmpty(column));
}

std::optional<std::optional<qint64>> WindowedList::rangeLocate(const QList<int> &fields, const QVariantList &values,
                                                               LocateOptions options) {
  // Only PostgreSQL keys the order by an index of the text order (lowerOrEmpty under the layer's
  // collation); SQLite sorts its lower() for each statement, so there a held order serves better.
  if (!m_blankAsEmptyKeys || dialectOf(databaseName()).engine() != Engine::PostgreSQL)
    return std::nullopt;
  if (fields.size() != 1 || !options.caseInsensitive || !options.partialKey)
    return std::nullopt;
  const FieldDef &f = fieldDefs().at(fields.constFirst());
  const QString column = expressionOf(f.name);
  const QString key = m_keys.constFirst();
  if (!isTextType(f.type) || column.isEmpty() || key != lowerOrEmpty(column))
    return std::nullopt;
  const QString want = lowerText(values.value(0).toString());
  // In the text order (ICU's root, every character weighed) a text of printable ASCII characters
  // comes before each text that starts with it, and U+FFFF after every character; other
  // characters (accents, expansions) do not bound that range so plainly: the order is read.
  if (want.isEmpty())
    return std::nullopt;
  for (const QChar c : want)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e)
      return std::nullopt;
  QVariantMap params{{QStringLiteral("kivo_lo"), want},
                     {QStringLiteral("kivo_hi"), QString(want + QChar(0xffff))},
                     {QStringLiteral("kivo_v0"), want}};
  const QString condition =
      QStringLiteral("%1 >= :kivo_lo and %1 < :kivo_hi and substr(%1, 1, %2) = :kivo_v0").arg(key).arg(want.size());
  return firstIdWhere(condition, params);
}

void WindowedList::doRestart() {
  // The next move reads the windows again (refresh() goes back to the current row).
  m_count = -1;
  forgetWindow();
  m_held.reset();
}

WindowedList::HeldOrder *WindowedList::heldOrder() {
  if (!m_holdOrder || m_keys.isEmpty())
    return nullptr;
  if (!m_held && !m_holdOnLocate)
    readHeldOrder();
  return m_held.get();
}

void WindowedList::readHeldOrder() {
  auto held = std::make_unique<HeldOrder>();
  const Dialect &d = dialectOf(databaseName());
  const QString &first = m_keys.constFirst();
  QString columnExpression = QStringLiteral("null");
  for (const Column &c : std::as_const(m_columns)) {
    const bool itself = first == c.expression;
    if (itself || first == d.lower(c.expression) || first == QStringLiteral("lower(%1)").arg(c.expression) ||
        first == lowerOrEmpty(c.expression)) {
      held->column = c.name;
      held->columnIsKey = itself;
      columnExpression = c.expression;
      break;
    }
  }
  // The column's kind: as the list knows it, as declared, else as its first value shows.
  if (!held->column.isEmpty()) {
    const int field = m_fieldsKnown ? fieldIndex(held->column) : -1;
    if (field >= 0) {
      held->type = fieldDefs().at(field).type;
      held->kindKnown = true;
    }
    for (const auto &[declared, type] : std::as_const(m_declared))
      if (!held->kindKnown && declared.compare(held->column, Qt::CaseInsensitive) == 0) {
        held->type = type.first;
        held->kindKnown = true;
      }
    held->text = isTextType(held->type);
  }

  QVariantMap params;
  const QString sql = QStringLiteral("select ") + m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId) +
                      QStringLiteral(", ") + columnExpression + QStringLiteral(" from ") + m_from +
                      QStringLiteral(" where ") + baseCondition(params) + QStringLiteral(" order by ") + orderBy(false);
  const QSqlDatabase db = connection(databaseName());
  QSqlQuery q(db);
  // SQLite steps through the rows as they are read; PostgreSQL hands a forward-only result over a
  // row at a time, far slower than the whole result at once.
  q.setForwardOnly(d.engine() == Engine::SQLite);
  detail::noteStatementPrepared();
  if (!q.prepare(sql))
    throw detail::statementError(db, q.lastError(), displayName());
  for (const QString &name : sqlParamNames(sql))
    for (auto it = params.cbegin(); it != params.cend(); ++it)
      if (it.key().compare(name, Qt::CaseInsensitive) == 0)
        q.bindValue(QLatin1Char(':') + name, it.value());
  detail::noteStatementRun(sql);
  if (!q.exec())
    throw detail::statementError(db, q.lastError(), displayName());
  ++m_windowReads;
  int blanksBefore = 0;  // leading blanks while the kind is still unknown
  const bool hasColumn = !held->column.isEmpty();
  while (q.next()) {
    held->ids.push_back(q.value(0).toLongLong());
    if (!hasColumn)
      continue;
    const QVariant value = q.value(1);
    if (!held->kindKnown) {
      if (value.isNull()) {
        ++blanksBefore;
        continue;
      }
      const int meta = value.metaType().id();
      held->text = meta == QMetaType::QString || meta == QMetaType::QByteArray;
      held->type = held->text                     ? FieldType::Alpha
                   : meta == QMetaType::QDate     ? FieldType::Date
                   : meta == QMetaType::QDateTime ? FieldType::Timestamp
                                                  : FieldType::Number;
      held->kindKnown = true;
      for (; blanksBefore > 0; --blanksBefore)
        held->text ? held->ends.push_back(0) : held->values.push_back(QVariant());
    }
    if (held->text) {
      held->lowered += lowerText(value.toString());
      held->ends.push_back(quint32(held->lowered.size()));
    } else {
      held->values.push_back(value.isNull() ? QVariant() : d.fromStorage(held->type, value));
    }
  }
  q.finish();
  if (hasColumn && !held->kindKnown)  // every value blank
    held->ends.assign(held->ids.size(), 0);
  const int n = held->size();
  held->byId.reserve(size_t(n));
  for (int i = 0; i < n; ++i)
    held->byId.emplace_back(held->ids[size_t(i)], i);
  std::sort(held->byId.begin(), held->byId.end());
  if (hasColumn && held->text) {
    held->lowered.squeeze();
    held->byText.resize(size_t(n));
    for (int i = 0; i < n; ++i)
      held->byText[size_t(i)] = i;
    const HeldOrder &h = *held;
    std::stable_sort(held->byText.begin(), held->byText.end(),
                     [&h](int a, int b) { return h.loweredAt(a) < h.loweredAt(b); });
  }
  m_held = std::move(held);
  m_count = n;
}

void WindowedList::readHeldWindow(int start, int end) {
  const HeldOrder &held = *m_held;
  start = std::max(0, start);
  end = std::min(held.size(), std::max(end, start));
  QVariantMap params = m_params;
  QStringList ids;
  for (int p = start; p < end; ++p) {
    const QString name = QStringLiteral("kivo_i%1").arg(p - start);
    ids << QLatin1Char(':') + name;
    params.insert(name, held.ids[size_t(p)]);
  }
  QStringList select;
  for (const Column &c : std::as_const(m_columns))
    select << c.expression + QStringLiteral(" as ") + Dialect::quote(c.name);
  select << m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId);
  QString where = ids.isEmpty() ? QStringLiteral("1 = 0")
                                : m_mainTable + QLatin1Char('.') + QLatin1String(hiddenRowId) +
                                      QStringLiteral(" in (") + ids.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (!m_where.trimmed().isEmpty())
    where += QStringLiteral(" and (") + m_where + QLatin1Char(')');
  WindowedListReader reader(databaseName());
  for (const auto &[name, type] : std::as_const(m_declared))
    reader.declareField(name, type.first, type.second);
  reader.setSql(QStringLiteral("select ") + select.join(QStringLiteral(", ")) + QStringLiteral(" from ") + m_from +
                QStringLiteral(" where ") + where);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    reader.setParam(it.key(), it.value());
  reader.open();
  ++m_windowReads;
  if (!m_fieldsKnown) {
    setFieldDefs(reader.fieldDefs().mid(0, m_columns.size()));
    reparseFilter();
    m_fieldsKnown = true;
  }
  std::vector<Row> rows = reader.takeRows();
  // In the held order; a row gone since it was read is left out.
  std::vector<std::pair<int, size_t>> order;
  order.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    order.emplace_back(held.positionOf(rows[i].id), i);
  std::sort(order.begin(), order.end());
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (const auto &[position, i] : order) {
    rows[i].values.resize(m_columns.size());
    sorted.push_back(std::move(rows[i]));
  }
  m_heldKeys.clear();
  m_windowStart = start;
  m_heldWindowEnd = end;
  m_windowAtStart = start == 0;
  m_windowAtEnd = end == held.size();
  setRows(std::move(sorted));
  m_hasWindow = true;
}

void WindowedList::readHeldWindowAt(int position) {
  // A quarter of a window before the row, so that the rows just above it show too.
  const int size = m_held->size();
  const int start = std::clamp(position - kWindowRows / 4, 0, std::max(0, size - kWindowRows));
  readHeldWindow(start, start + kWindowRows);
}

std::optional<std::optional<qint64>> WindowedList::heldLocate(const QList<int> &fields, const QVariantList &values,
                                                              LocateOptions options) {
  const HeldOrder &held = *m_held;
  if (fields.size() != 1 || held.column.isEmpty() || !held.kindKnown)
    return std::nullopt;
  const FieldDef &f = fieldDefs().at(fields.constFirst());
  if (f.name.compare(held.column, Qt::CaseInsensitive) != 0)
    return std::nullopt;
  const QVariant &value = values.value(0);
  if (held.text) {
    if (!isTextType(f.type) || !options.caseInsensitive)
      return std::nullopt;  // held lower-cased only
    const QString want = lowerText(value.toString());
    if (want.isEmpty()) {
      if (options.partialKey)  // every text starts with nothing
        return held.size() ? std::optional<qint64>(held.ids.front()) : std::nullopt;
    }
    // Texts starting with (or equal to) the wanted one lie together in code-unit order; the one
    // earliest in the list's own order wins.
    auto it = std::lower_bound(held.byText.begin(), held.byText.end(), want,
                               [&held](int p, const QString &w) { return held.loweredAt(p) < QStringView(w); });
    int best = -1;
    for (; it != held.byText.end(); ++it) {
      const QStringView have = held.loweredAt(*it);
      if (options.partialKey ? !have.startsWith(want) : have != QStringView(want))
        break;
      if (best < 0 || *it < best)
        best = *it;
      if (!options.partialKey)
        break;  // equal texts are ordered by position: the first is the earliest
    }
    return best >= 0 ? std::optional<qint64>(held.ids[size_t(best)]) : std::nullopt;
  }
  if (isTextType(f.type))
    return std::nullopt;
  const auto equal = [&](int p) {
    const QVariant &have = held.values[size_t(p)];
    return value.isNull() ? have.isNull() : !have.isNull() && compareValues(held.type, have, value) == 0;
  };
  if (held.columnIsKey && !value.isNull()) {
    // Ascending in the list's order, blanks first: the first not below the value.
    const auto it = std::partition_point(held.values.begin(), held.values.end(), [&](const QVariant &have) {
      return have.isNull() || compareValues(held.type, have, value) < 0;
    });
    const int p = int(it - held.values.begin());
    return p < held.size() && equal(p) ? std::optional<qint64>(held.ids[size_t(p)]) : std::nullopt;
  }
  for (int p = 0; p < held.size(); ++p)
    if (equal(p))
      return std::optional<qint64>(held.ids[size_t(p)]);
  return std::optional<qint64>();
}

}  // namespace kivo::db

#include "moc_WindowedList.cpp"
