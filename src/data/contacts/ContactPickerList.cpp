// The contact picker's list, read in windows.
#include "data/contacts/ContactPickerList.h"

#include "common/schema/ContactSearch.h"
#include "db/Collation.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"

#include <QScopeGuard>

#include <algorithm>

namespace kivo {

namespace {

// Reads one statement's rows and hands them over.
class ContactPickerReader : public db::Query {
public:
  using db::Query::Query;
  std::vector<db::Row> takeRows() { return std::move(heldRowsToFill()); }
};

// A text to find inside a LIKE pattern: its wildcards and the escape character stand for
// themselves.
QString contactPickerLikeText(const QString &text) {
  QString out;
  out.reserve(text.size() + 4);
  for (const QChar c : text) {
    if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
      out += QLatin1Char('!');
    out += c;
  }
  return out;
}

const QString kContactPickerColumns = QStringLiteral(
    "select contact.*, lower(Surname) as LowerSurname, lower(Greeting) as LowerGreeting, "
    "lower(Street) as LowerStreet, lower(email) as LowerEmail, lower(linkcode) as LowerLinkCode");
const QString kContactPickerSelect = kContactPickerColumns + QStringLiteral(" from contact");

}  // namespace

ContactPickerList::ContactPickerList(const QString &alias, QObject *parent) : db::Query(alias, parent) {}

ContactPickerList::~ContactPickerList() = default;

void ContactPickerList::setOrderField(const QString &field) {
  QString known;
  for (const QString &f : ContactLookupOrderFields())
    if (f.compare(field, Qt::CaseInsensitive) == 0)
      known = f;
  if (known.isEmpty())
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("The list cannot be ordered by %1").arg(field));
  if (known == m_order)
    return;
  m_order = known;
  if (m_fieldsKnown)
    m_keyField = fieldIndex(QStringLiteral("Lower") + m_order);
  if (isActive())
    refresh();  // the windows are read again in the new order, from the current contact
}

namespace {
// Whether every row `after` lists was listed by `before` (the same restrictions, a text holding
// the one before): the rows held for `before` can then be narrowed in memory.
bool pickerRuleNarrows(const ContactLookupFilter &before, const ContactLookupFilter &after) {
  return before.containsMode && after.containsMode && before.emailOnly == after.emailOnly &&
         before.sperCode == after.sperCode && after.text.contains(before.text);
}
}  // namespace

void ContactPickerList::setRule(const ContactLookupFilter &rule) {
  ContactLookupFilter lowered = rule;
  lowered.text = db::lowerText(rule.text);
  const ContactLookupFilter before = m_rule;
  m_rule = lowered;
  if (!isActive())
    return;
  m_count = -1;
  m_narrowed.reset();
  // The whole list held (one window from its start to its end) and the new rule lists only rows of
  // it: the held rows are narrowed, comparing the ordering column as the statement's LIKE does
  // (the lower-case text holding the lower-case typed text), and nothing is read.
  if (m_hasWindow && m_windowAtStart && m_windowAtEnd && m_keyField >= 0 && pickerRuleNarrows(before, m_rule)) {
    std::vector<db::Row> kept;
    for (const db::Row &row : heldRows())
      if (keyOf(row).contains(m_rule.text))
        kept.push_back(row);
    m_narrowed = std::move(kept);
    ++m_narrowings;
  }
  // A new search starts on its first row, as a filter changed on a list held in memory does: the
  // window is read from the start and no row before it has to be counted.
  m_toFirstRow = true;
  const auto done = qScopeGuard([this] { m_toFirstRow = false; });
  refresh();
}

// Written as CONTACT's LowerSurname_Order index keys the surname, so the engine reads the list's
// order by surname from that index.
QString ContactPickerList::keyExpression() const { return db::lowerOrEmpty(QStringLiteral("contact.") + m_order); }

namespace {
// A blank ordering column reads as a null text; bound as it is, it would be SQL's NULL, which
// compares with nothing, so the rows after a blank one could never be read.
QString pickerBoundKey(const QString &key) { return key.isNull() ? QString(QLatin1String("")) : key; }
}  // namespace

bool ContactPickerList::searchesTextTable() const {
  // PostgreSQL: every text (the trigram index there serves three characters or more); SQLite: a
  // text too short for its full-text table.
  return m_textTable && m_rule.containsMode && !m_rule.text.isEmpty() &&
         (!m_searchIndexed || m_rule.text.toUcs4().size() < 3);
}

QString ContactPickerList::ruleCondition(QVariantMap &params, bool side) const {
  // The narrow table holds Code and Sper as CONTACT does and the texts as lower(...) gives them,
  // a blank as the empty text.
  const QString t = side ? QStringLiteral("kivo_s.") : QStringLiteral("contact.");
  QStringList parts{t + QStringLiteral("Code <= :kivo_max")};
  params.insert(QStringLiteral("kivo_max"), m_maxCode);
  if (m_rule.emailOnly)
    parts << (side ? QStringLiteral("kivo_s.email <> ''") : QStringLiteral("coalesce(contact.EMail, '') <> ''"));
  if (!m_rule.sperCode.isEmpty() && m_rule.sperCode != QLatin1String("O")) {
    parts << t + QStringLiteral("Sper = :kivo_sper");
    params.insert(QStringLiteral("kivo_sper"), m_rule.sperCode);
  }
  if (m_rule.containsMode && !m_rule.text.isEmpty()) {
    // The search index gives the rows holding the text: its phrase of three characters or more
    // finds exactly the rows whose indexed text (the same lower-case expression) holds the typed
    // text, as the LIKE does, so the LIKE is left out. A shorter text is not indexed: the LIKE.
    if (m_searchIndexed && !side) {
      const QString match = schema::contactSearchMatch(m_order, m_rule.text);
      if (!match.isEmpty()) {
        parts << QStringLiteral("contact.kivo_rowid in (select rowid from %1 where %1 match :kivo_match)")
                     .arg(QString(schema::kContactSearchTable));
        params.insert(QStringLiteral("kivo_match"), match);
        return parts.join(QStringLiteral(" and "));
      }
    }
    const QString like = QStringLiteral(" like :kivo_text escape '!'");
    if (side)
      parts << QStringLiteral("kivo_s.") + m_order.toLower() + like;
    else if (m_textTable && !m_searchIndexed)
      // PostgreSQL: the contact's text as the narrow table holds it, where the trigram index
      // serves the LIKE (CONTACT has no index of it).
      parts << QStringLiteral(
                   "exists (select 1 from %1 kivo_t where kivo_t.kivo_rowid = contact.kivo_rowid and "
                   "kivo_t.%2%3)")
                   .arg(QString(schema::kContactSearchTextTable), m_order.toLower(), like);
    else
      parts << keyExpression() + like;
    params.insert(QStringLiteral("kivo_text"),
                  QString(QLatin1Char('%') + contactPickerLikeText(m_rule.text) + QLatin1Char('%')));
  }
  return parts.join(QStringLiteral(" and "));
}

QString ContactPickerList::keyOf(const db::Row &row) const {
  return m_keyField >= 0 ? row.values.value(m_keyField).toString() : QString();
}

qint64 ContactPickerList::codeOf(const db::Row &row) const {
  return m_codeField >= 0 ? row.values.value(m_codeField).toLongLong() : 0;
}

void ContactPickerList::forgetWindow() {
  m_hasWindow = false;
  m_windowStart = -1;
  m_windowAtStart = m_windowAtEnd = false;
  setRows({});
}

void ContactPickerList::readWindow(From from, const QString &key, qint64 code) {
  // A text in the narrow table: its keys and conditions are read there, in its index of the
  // ordering text, and only the window's contacts are read whole.
  const bool texts = searchesTextTable();
  const QString t = texts ? QStringLiteral("kivo_s.") : QStringLiteral("contact.");
  QVariantMap params;
  QString where = ruleCondition(params, texts);
  const QString k = texts ? t + m_order.toLower() : keyExpression();
  const bool backwards = from == From::End || from == From::Before;
  // The key and Code compared as one row value: the engine starts the walk of the (key, Code)
  // index at that row rather than at the start of the order.
  if (from == From::At || from == From::After)
    where += QStringLiteral(" and (%1, %3Code) %2 (:kivo_key, :kivo_code)")
                 .arg(k, from == From::At ? QStringLiteral(">=") : QStringLiteral(">"), t);
  else if (from == From::Before)
    where += QStringLiteral(" and (%1, %2Code) < (:kivo_key, :kivo_code)").arg(k, t);
  if (from == From::At || from == From::After || from == From::Before) {
    params.insert(QStringLiteral("kivo_key"), pickerBoundKey(key));
    params.insert(QStringLiteral("kivo_code"), code);
  }
  const QString direction = backwards ? QStringLiteral(" desc") : QString();
  // One row more than a window: whether the list goes on past it.
  const QString limit = QStringLiteral(" limit ") + QString::number(kWindowRows + 1);
  QString sql = kContactPickerSelect + QStringLiteral(" where ") + where + QStringLiteral(" order by ") + k +
                direction + QStringLiteral(", contact.Code") + direction + limit;
  if (texts)
    sql = QStringLiteral(
              "with kivo_window as (select kivo_s.kivo_rowid as kivo_r, %1 as kivo_k, kivo_s.code as kivo_c from %2 "
              "kivo_s where %3 order by %1%4, kivo_s.code%4%5) ")
              .arg(k, QString(schema::kContactSearchTextTable), where, direction, limit) +
          kContactPickerSelect +
          QStringLiteral(
              " join kivo_window on contact.kivo_rowid = kivo_window.kivo_r order by kivo_window.kivo_k%1, "
              "kivo_window.kivo_c%1")
              .arg(direction);
  // The narrow table's sorted window carries the count of the rows found as its last column.
  bool counted = false;
  if (from == From::Start && firstWindowSorted()) {
    counted = true;
    sql = sortedFirstWindow(where);
  }
  ContactPickerReader reader(databaseName());
  reader.setSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    reader.setParam(it.key(), it.value());
  reader.open();
  ++m_windowReads;
  QList<db::FieldDef> defs = reader.fieldDefs();
  std::vector<db::Row> rows = reader.takeRows();
  if (counted) {
    m_count = rows.empty() ? 0 : rows.front().values.constLast().toInt();
    defs.removeLast();
    for (db::Row &row : rows)
      row.values.removeLast();
  }
  if (!m_fieldsKnown) {
    setFieldDefs(defs);
    reparseFilter();
    m_keyField = fieldIndex(QStringLiteral("Lower") + m_order);
    m_codeField = fieldIndex(QStringLiteral("Code"));
    m_fieldsKnown = true;
  }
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
  setRows(std::move(rows));
  m_hasWindow = true;
}

bool ContactPickerList::firstWindowSorted() {
  // In the narrow table the rows found may be sorted and counted in one statement, one pass over
  // the table, or the window read by walking the text's index in order (its count read apart, a
  // second pass). The walk passes every entry before the first rows found, and the contacts
  // holding a text are often bunched together late in the order (a letter of "Smith" in an office
  // of Smiths); the sort compares every row found with the window's in the text's collation. Both
  // engines' index of the text holds the row id (PostgreSQL's also the other conditions' columns),
  // so the walk reads the index alone and passing an entry costs less than sorting a row: a single
  // letter, found in thousands of rows, is walked; a longer text, found in fewer, is sorted.
  return searchesTextTable() && m_rule.text.toUcs4().size() != 1;
}

QString ContactPickerList::sortedFirstWindow(const QString &where) const {
  // The rows are found in the narrow table (by the trigram index where it serves the text) and
  // sorted by their keys alone; only the window's rows are then read whole. Asked as one statement
  // in order with a limit, the server may instead walk the ordering index from its start, testing
  // every row until the window is full, which for a text whose rows come late in the order reads
  // nearly every row. The narrow table's text is the key itself, in the same order: the rows found
  // are kept, sorted there for the window and counted, in one pass.
  return QStringLiteral(
             "with kivo_found as materialized (select kivo_s.kivo_rowid as kivo_r, kivo_s.%1 as kivo_k, "
             "kivo_s.code as kivo_c from %2 kivo_s where %3), kivo_window as (select kivo_r, kivo_k, kivo_c from "
             "kivo_found order by kivo_k, kivo_c limit %4) ")
             .arg(m_order.toLower(), QString(schema::kContactSearchTextTable), where,
                  QString::number(kWindowRows + 1)) +
         kContactPickerColumns +
         QStringLiteral(
             ", (select count(*) from kivo_found) as kivo_found_rows from contact join kivo_window on "
             "contact.kivo_rowid = kivo_window.kivo_r order by kivo_window.kivo_k, kivo_window.kivo_c");
}

std::optional<qint64> ContactPickerList::firstIdWhere(const QString &condition, QVariantMap params) {
  const QString k = keyExpression();
  const QString sql = QStringLiteral("select contact.") + QLatin1String(db::hiddenRowId) +
                      QStringLiteral(" as RowKey from contact where ") + ruleCondition(params) +
                      QStringLiteral(" and ") + condition + QStringLiteral(" order by ") + k +
                      QStringLiteral(", contact.Code limit 1");
  db::Query q(databaseName());
  q.setSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  ++m_windowReads;
  if (q.isEmpty())
    return std::nullopt;
  return q.field(QStringLiteral("RowKey")).value().toLongLong();
}

int ContactPickerList::rowsBefore(const QString &key, qint64 code) {
  QVariantMap params;
  // A text the narrow table holds is counted there, in its own keys.
  const bool texts = searchesTextTable();
  const QString t = texts ? QStringLiteral("kivo_s.") : QStringLiteral("contact.");
  const QString k = texts ? t + m_order.toLower() : keyExpression();
  const QString sql =
      QStringLiteral("select count(*) as N from ") +
      (texts ? QString(schema::kContactSearchTextTable) + QStringLiteral(" kivo_s") : QStringLiteral("contact")) +
      QStringLiteral(" where ") + ruleCondition(params, texts) +
      QStringLiteral(" and (%1, %2Code) < (:kivo_key, :kivo_code)").arg(k, t);
  params.insert(QStringLiteral("kivo_key"), pickerBoundKey(key));
  params.insert(QStringLiteral("kivo_code"), code);
  db::Query q(databaseName());
  q.setSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  return q.isEmpty() ? 0 : int(q.field(QStringLiteral("N")).value().toLongLong());
}

void ContactPickerList::doOpen() {
  m_fieldsKnown = false;
  m_count = -1;
  m_narrowed.reset();
  // PostgreSQL's index serves the LIKE itself; SQLite's is a table of its own, asked only while it
  // stands (a CONTACT rebuilt since the last start has lost the triggers that keep it up), as is
  // the narrow table of texts on both.
  const bool sqlite = db::engineOf(databaseName()) == db::Engine::SQLite;
  const bool indexed = schema::contactSearchStands(databaseName());
  m_searchIndexed = sqlite && indexed;
  m_textTable = indexed || (!sqlite && schema::contactSearchTextStands(databaseName()));
  db::Query max(databaseName());
  max.setSql(QStringLiteral("select max(Code) as MaxCode from contact"));
  max.open();
  m_maxCode = max.isEmpty() ? 0 : max.field(QStringLiteral("MaxCode")).value().toLongLong();
  forgetWindow();
  readWindow(From::Start);
}

void ContactPickerList::doClose() {
  Query::doClose();
  forgetWindow();
  m_count = -1;
}

bool ContactPickerList::doFirst(db::Row &row) {
  if (!m_hasWindow || !m_windowAtStart || m_windowStart != 0)
    readWindow(From::Start);
  return MemDataset::doFirst(row);
}

bool ContactPickerList::doLast(db::Row &row) {
  if (!m_hasWindow || !m_windowAtEnd)
    readWindow(From::End);
  return MemDataset::doLast(row);
}

bool ContactPickerList::doNext(db::Row &row) {
  if (MemDataset::doNext(row))
    return true;
  if (!m_hasWindow || m_windowAtEnd || heldRows().empty())
    return false;
  const db::Row last = heldRows().back();
  readWindow(From::After, keyOf(last), codeOf(last));
  if (m_windowAtEnd && heldRows().back().id == last.id)
    return false;  // nothing after it after all
  return MemDataset::doFirst(row);
}

bool ContactPickerList::doPrior(db::Row &row) {
  if (MemDataset::doPrior(row))
    return true;
  if (!m_hasWindow || m_windowAtStart || heldRows().empty())
    return false;
  const db::Row first = heldRows().front();
  readWindow(From::Before, keyOf(first), codeOf(first));
  if (m_windowAtStart && heldRows().front().id == first.id)
    return false;
  return MemDataset::doLast(row);
}

bool ContactPickerList::doGoto(qint64 id, db::Row &row) {
  if (m_toFirstRow)
    return false;  // refresh() then starts from the first row
  if (m_hasWindow && MemDataset::doGoto(id, row))
    return true;
  if (m_hasWindow && m_windowAtStart && m_windowAtEnd)
    return false;  // the whole list is held: not listed
  QVariantMap params;
  const QString sql = QStringLiteral("select ") + keyExpression() +
                      QStringLiteral(" as OrderKey, contact.Code as Code from contact where contact.") +
                      QLatin1String(db::hiddenRowId) + QStringLiteral(" = :kivo_id and ") + ruleCondition(params);
  params.insert(QStringLiteral("kivo_id"), id);
  db::Query q(databaseName());
  q.setSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  ++m_windowReads;
  if (q.isEmpty())
    return false;  // not listed (any more)
  readWindow(From::At, q.field(QStringLiteral("OrderKey")).asString(),
             q.field(QStringLiteral("Code")).value().toLongLong());
  return MemDataset::doGoto(id, row);
}

int ContactPickerList::doRecordCount() {
  // The window holds the whole list: it is the count (a rare text costs one read, not two).
  if (m_count < 0 && m_hasWindow && m_windowAtStart && m_windowAtEnd)
    m_count = int(heldRows().size());
  if (m_count < 0) {
    QVariantMap params;
    const bool side = searchesTextTable();
    const QString sql =
        QStringLiteral("select count(*) as N from ") +
        (side ? QString(schema::kContactSearchTextTable) + QStringLiteral(" kivo_s") : QStringLiteral("contact")) +
        QStringLiteral(" where ") + ruleCondition(params, side);
    db::Query q(databaseName());
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
      q.setParam(it.key(), it.value());
    q.open();
    m_count = q.isEmpty() ? 0 : int(q.field(QStringLiteral("N")).value().toLongLong());
  }
  return m_count;
}

int ContactPickerList::doRecNo() {
  if (!m_hasWindow || heldRows().empty())
    return 0;
  if (m_windowStart < 0) {
    const db::Row &first = heldRows().front();
    m_windowStart = rowsBefore(keyOf(first), codeOf(first));
  }
  return m_windowStart + MemDataset::doRecNo();
}

bool ContactPickerList::doLocate(const QList<int> &fields, const QVariantList &values, db::LocateOptions options,
                                 db::Row &row) {
  const db::TableDef &contact = db::registry().get(QStringLiteral("CONTACT"));
  QStringList parts;
  QVariantMap params;
  for (int i = 0; i < fields.size(); ++i) {
    const QString name = fieldDefs().at(fields[i]).name;
    QString column;
    if (const db::FieldDef *f = contact.findField(name))
      column = QStringLiteral("contact.") + f->name;
    else
      for (const QString &o : ContactLookupOrderFields())
        if (name.compare(QStringLiteral("Lower") + o, Qt::CaseInsensitive) == 0)
          column = QStringLiteral("lower(contact.") + o + QLatin1Char(')');
    if (column.isEmpty())
      throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Field '%1' not found").arg(name), displayName());
    const QString param = QStringLiteral("kivo_v%1").arg(i);
    const QVariant value = values.value(i);
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty() && !options.partialKey)) {
      parts << column + QStringLiteral(" is null");  // a blank is stored as null
      continue;
    }
    if (value.typeId() != QMetaType::QString) {
      parts << column + QStringLiteral(" = :") + param;
      params.insert(param, value);
      continue;
    }
    QString text = value.toString();
    QString expression = column;
    if (options.caseInsensitive) {
      expression = QStringLiteral("lower(") + column + QLatin1Char(')');
      text = db::lowerText(text);
    }
    if (options.partialKey) {
      parts << expression + QStringLiteral(" like :") + param + QStringLiteral(" escape '!'");
      params.insert(param, QString(contactPickerLikeText(text) + QLatin1Char('%')));
    } else {
      parts << expression + QStringLiteral(" = :") + param;
      params.insert(param, text);
    }
  }
  const std::optional<qint64> id =
      firstIdWhere(parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(" and "), params);
  return id && doGoto(*id, row);
}

void ContactPickerList::doRestart() {
  // The next move reads the windows again (refresh() goes back to the current contact), unless
  // the rows were just narrowed in memory: they are then the whole list.
  m_count = -1;
  forgetWindow();
  if (m_narrowed) {
    std::vector<db::Row> rows = std::move(*m_narrowed);
    m_narrowed.reset();
    m_count = int(rows.size());
    m_windowStart = 0;
    m_windowAtStart = m_windowAtEnd = true;
    setRows(std::move(rows));
    m_hasWindow = true;
  }
}

bool ContactPickerList::seek(const QString &text) {
  if (!isActive() || text.isEmpty())
    return false;
  QVariantMap params;
  params.insert(QStringLiteral("kivo_prefix"), QString(contactPickerLikeText(db::lowerText(text)) + QLatin1Char('%')));
  const std::optional<qint64> id =
      firstIdWhere(keyExpression() + QStringLiteral(" like :kivo_prefix escape '!'"), params);
  return id && gotoBookmark(db::Bookmark{*id});
}

}  // namespace kivo

#include "moc_ContactPickerList.cpp"
