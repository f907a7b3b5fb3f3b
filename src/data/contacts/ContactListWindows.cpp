// The Contact Database's list, read in windows.
#include "data/contacts/ContactListWindows.h"

#include "db/Collation.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Schema.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// Reads one statement's rows and hands them over.
class ContactListWindowReader : public db::Query {
public:
  // The reader gets the same declared fields as the list itself, so the rows it reads carry the
  // list's column types and can be handed to the list's own store.
  explicit ContactListWindowReader(const QString &alias) : db::Query(alias) {
    ContactListWindows::declareColumns(*this);
  }
  // Moves the rows out instead of copying them, which leaves the reader without usable rows: call
  // it once, after open() and after any use of fieldDefs().
  std::vector<db::Row> takeRows() { return std::move(heldRowsToFill()); }
};

// A text to find inside a LIKE pattern: its wildcards and the escape character stand for
// themselves.
QString contactListLikeText(const QString &text) {
  QString out;
  out.reserve(text.size() + 4);
  for (const QChar c : text) {
    // doLocate names '!' as the escape in its LIKE clause, so the two must agree. The text "5%_a!"
    // becomes "5!%!_a!!" and then matches only those five characters.
    if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
      out += QLatin1Char('!');
    out += c;
  }
  return out;
}

// The list's column of that name (any case) as the list spells it; empty when it has none.
QString contactListColumn(const QString &name) {
  // takeOrder and doLocate put the spelling returned here into their SQL, not the one the caller
  // gave. An empty result therefore has to be handled before any SQL is built.
  for (const QString &c : ContactListColumns())
    if (c.compare(name, Qt::CaseInsensitive) == 0)
      return c;
  return QString();
}

// CONTACT's description of a list column (the Lower copies are their source's texts).
const db::FieldDef &contactListColumnDef(const QString &column) {
  const db::TableDef &def = db::registry().get(QStringLiteral("CONTACT"));
  // "LowerSurname" is looked up as "Surname": the five letters of the prefix are cut and the copy
  // takes its source's type and size.
  const QString source = column.startsWith(QLatin1String("Lower")) ? column.mid(5) : column;
  const db::FieldDef *f = def.findField(source);
  if (!f)
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("CONTACT has no field %1").arg(source));
  return *f;
}

// A code may arrive as a floating-point value, so it is rounded to the nearest whole number rather
// than cut. A null gives 0.
qint64 contactListCode(const QVariant &value) { return qint64(std::llround(value.toDouble())); }

}  // namespace

ContactListWindows::ContactListWindows(const QString &alias, QObject *parent) : db::Query(alias, parent) {
  declareColumns(*this);
}

ContactListWindows::~ContactListWindows() = default;

void ContactListWindows::declareColumns(db::Query &query) {
  for (const QString &column : ContactListColumns()) {
    const db::FieldDef &f = contactListColumnDef(column);
    query.declareField(column, f.type, f.size);
  }
}

void ContactListWindows::setStatement(const TContactListStatement &statement) {
  // The rows held, the count and the highest Code all belong to the statement they were read with,
  // so an open list is closed before that statement is replaced.
  if (isActive())
    close();
  m_statement = statement;
}

void ContactListWindows::checkStatement() const {
  if (!m_statement)
    throw db::DbError(db::DbErrorKind::State, QStringLiteral("The contact list has no statement"), displayName());
}

bool ContactListWindows::takeOrder(const QStringList &names, bool descending, bool caseInsensitive) {
  if (descending || caseInsensitive)
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The contact list is ordered ascending, case as stored"),
                      displayName());
  // The new order is built aside and assigned only once every name is resolved, so an exception on
  // a bad name leaves the order in use untouched.
  QList<OrderColumn> order;
  for (const QString &name : names) {
    const QString column = contactListColumn(name);
    if (column.isEmpty())
      unknownField(name);
    const db::FieldDef &f = contactListColumnDef(column);
    order << OrderColumn{column, db::isTextType(f.type), f.type};
  }
  // Compared before m_order is overwritten. The sizes are tested first because std::equal walks
  // m_order for as many items as the new order has and would run past a shorter one.
  const bool same = order.size() == m_order.size() &&
                    std::equal(order.cbegin(), order.cend(), m_order.cbegin(),
                               [](const OrderColumn &a, const OrderColumn &b) { return a.name == b.name; });
  m_order = order;
  // Before the first read of an opening the positions are not known yet; learnFields fills them
  // from m_order then.
  if (m_fieldsKnown) {
    m_orderFields.clear();
    for (const OrderColumn &c : std::as_const(m_order))
      m_orderFields << fieldIndex(c.name);
  }
  if (isActive() && !same)
    refresh();  // the windows are read again in the new order, from the current row
  return true;
}

// Both orderBy and keysetCondition build on this text. They must compare a column in exactly the
// same way, or a window cut after a key would skip or repeat rows.
QString ContactListWindows::columnExpression(const OrderColumn &c) const {
  const QString column = QStringLiteral("kivo_list.") + c.name;
  if (!c.text)
    return column;
  // A blank text is stored as null and orders as an empty one.
  return QStringLiteral("coalesce(") + column + QStringLiteral(", '')") + db::dialectOf(databaseName()).collate();
}

QString ContactListWindows::orderBy(bool backwards) const {
  QStringList parts;
  for (const OrderColumn &c : m_order) {
    QString part = columnExpression(c);
    if (backwards)
      part += QStringLiteral(" desc");
    // Null placement is spelled out because engines differ in their default. Text columns need
    // none, since coalesce leaves them no nulls. Backwards is the exact mirror of forwards, so
    // blanks move from first to last.
    if (!c.text)
      part += backwards ? QStringLiteral(" nulls last") : QStringLiteral(" nulls first");
    parts << part;
  }
  // Code is unique, so as the last term it makes the order total: rows with equal columns still
  // have one fixed place, which paging by key depends on.
  parts << QStringLiteral("kivo_list.Code") + (backwards ? QStringLiteral(" desc") : QString());
  return parts.join(QStringLiteral(", "));
}

void ContactListWindows::prepare(db::Query &query, const QString &select, const QString &where,
                                 const QVariantMap &params, const QString &tail) const {
  checkStatement();
  // The list's statement is wrapped whole as a subquery, so conditions and order are applied to
  // its result columns under the name kivo_list. Its own values still have to be bound along with
  // those added here.
  QString sql = QStringLiteral("select ") + select + QStringLiteral(" from (") + m_statement->Sql() +
                QStringLiteral(") kivo_list");
  // Contacts added since the list was opened are not listed until it is opened again.
  sql += QStringLiteral(" where kivo_list.Code <= :kivo_max");
  if (!where.isEmpty())
    sql += QStringLiteral(" and ") + where;
  query.setSql(sql + tail);
  m_statement->Where.bindTo(query);
  query.setParam(QStringLiteral("kivo_max"), m_maxCode);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    query.setParam(it.key(), it.value());
}

// Spells out a row comparison as alternatives joined by "or". For the order Sper, LowerSurname and
// the key ("AB", "smith", 7), After gives: Sper > "AB"; or Sper = "AB" and LowerSurname > "smith";
// or both equal and Code > 7. Values go into `params` under numbered names, and the caller must
// bind them.
QString ContactListWindows::keysetCondition(const Key &key, From from, QVariantMap &params) const {
  const bool before = from == From::Before;
  QStringList alternatives;
  QStringList equal;  // the leading columns equal to the key's
  for (int i = 0; i < m_order.size(); ++i) {
    const OrderColumn &c = m_order[i];
    const QString param = QStringLiteral("kivo_k%1").arg(i);
    const QString expr = columnExpression(c);
    const QVariant value = key.values.value(i);
    QString beyond, same;
    if (c.text) {
      // A null text is turned into an empty one that is not null. The column side is coalesced to
      // '', and in SQL a comparison with null is not true, so a null value here would match no
      // row.
      params.insert(param, value.toString().isNull() ? QString(QLatin1String("")) : value.toString());
      beyond = expr + (before ? QStringLiteral(" < :") : QStringLiteral(" > :")) + param;
      same = expr + QStringLiteral(" = :") + param;
    } else if (value.isNull() || !value.isValid()) {
      // Blanks come first.
      beyond = before ? QString() : expr + QStringLiteral(" is not null");
      same = expr + QStringLiteral(" is null");
    } else {
      params.insert(param, value);
      // Blanks sort ahead of every value, so going backwards they count as beyond the key. They
      // need their own test because "null < value" is not true in SQL.
      beyond =
          before ? QStringLiteral("(%1 is null or %1 < :%2)").arg(expr, param) : expr + QStringLiteral(" > :") + param;
      same = expr + QStringLiteral(" = :") + param;
    }
    // Nothing precedes a blank, so going backwards this column offers no alternative of its own.
    // It still joins the equal columns, and the later columns and Code decide among the rows that
    // are blank here too.
    if (!beyond.isEmpty())
      alternatives << QStringLiteral("(") + (equal + QStringList{beyond}).join(QStringLiteral(" and ")) +
                          QStringLiteral(")");
    equal << same;
  }
  params.insert(QStringLiteral("kivo_kcode"), key.code);
  // At keeps the key's own row, as doGoto needs to find it in the window. After and Before leave
  // it out, so neighbouring windows do not share a row.
  const QString codeComparison =
      from == From::At ? QStringLiteral(">=") : (before ? QStringLiteral("<") : QStringLiteral(">"));
  alternatives << QStringLiteral("(") +
                      (equal +
                       QStringList{QStringLiteral("kivo_list.Code ") + codeComparison + QStringLiteral(" :kivo_kcode")})
                          .join(QStringLiteral(" and ")) +
                      QStringLiteral(")");
  // The outer parentheses matter: prepare joins this text to the highest-Code condition with
  // "and", which binds tighter than "or".
  return QStringLiteral("(") + alternatives.join(QStringLiteral(" or ")) + QStringLiteral(")");
}

// Runs at the first row read of an opening, since doOpen clears m_fieldsKnown. It must come before
// keyOf and before rows get their ids, as both rely on the positions found here.
void ContactListWindows::learnFields(const QList<db::FieldDef> &fields) {
  setFieldDefs(fields);
  reparseFilter();
  m_codeField = fieldIndex(QStringLiteral("Code"));
  m_orderFields.clear();
  for (const OrderColumn &c : std::as_const(m_order))
    m_orderFields << fieldIndex(c.name);
  m_fieldsKnown = true;
}

// Values other than text go through the dialect's storage form, so that the key bound later
// compares with the column as the database holds it and not as the row shows it.
ContactListWindows::Key ContactListWindows::keyOf(const db::Row &row) const {
  Key key;
  const db::Dialect &d = db::dialectOf(databaseName());
  for (int i = 0; i < m_order.size(); ++i) {
    const int f = m_orderFields.value(i, -1);
    const QVariant value = f >= 0 ? rowValue(row, f) : QVariant();
    key.values << (m_order[i].text ? QVariant(value.toString()) : d.toStorage(m_order[i].type, value));
  }
  key.code = m_codeField >= 0 ? contactListCode(rowValue(row, m_codeField)) : 0;
  return key;
}

// The count is not touched here; callers that need a fresh one set m_count to -1 themselves.
void ContactListWindows::forgetWindow() {
  m_hasWindow = false;
  m_windowStart = -1;
  m_windowAtStart = m_windowAtEnd = false;
  setRows({});
}

void ContactListWindows::readWindow(From from, const Key &key) {
  QVariantMap params;
  QString where;
  if (from == From::At || from == From::After || from == From::Before)
    where = keysetCondition(key, from, params);
  // The rows nearest the end, or nearest before the key, can only be cut with a limit if the order
  // is reversed. They are turned round again below.
  const bool backwards = from == From::End || from == From::Before;
  ContactListWindowReader reader(databaseName());
  // One row more than a window: whether the list goes on past it.
  prepare(
      reader, QStringLiteral("kivo_list.*"), where, params,
      QStringLiteral(" order by ") + orderBy(backwards) + QStringLiteral(" limit ") + QString::number(kWindowRows + 1));
  reader.open();
  ++m_windowReads;
  if (!m_fieldsKnown)
    learnFields(reader.fieldDefs());
  std::vector<db::Row> rows = reader.takeRows();
  const bool more = int(rows.size()) > kWindowRows;
  // Dropped before the reversal: in either direction the extra row is the last one read, the
  // farthest from where the read began. With 257 rows read, 256 are kept and `more` is true.
  if (more)
    rows.pop_back();
  if (backwards)
    std::reverse(rows.begin(), rows.end());
  // MemDataset's doGoto and the end tests in doNext and doPrior work on these ids, so they are set
  // before the rows are stored.
  for (db::Row &r : rows)
    r.id = m_codeField >= 0 ? contactListCode(rowValue(r, m_codeField)) : r.id;
  const int size = int(rows.size());
  if ((from == From::After || from == From::Before) && size == 0) {
    // Nothing further that way: the window held stays, and now it is known to end the list.
    (from == From::After ? m_windowAtEnd : m_windowAtStart) = true;
    return;
  }
  // Taken before setRows replaces the rows, because the After case moves the start on by the size
  // of the old window: from 0 with 256 rows held, the next one starts at 256.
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
    // With 1000 rows counted and 256 read, the last window starts at 744. If the count is not
    // known yet, the start stays -1 and doRecNo works it out when asked.
    m_windowStart = !more ? 0 : (m_count >= 0 ? m_count - size : -1);
    break;
  case From::At:
    m_windowStart = -1;  // counted when asked for
    // Rows before the key were not looked for. If there are none, the first backward read comes
    // back empty and sets the flag.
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
    // A start of 744 and 256 rows read give 488. When nothing lies further back the start is 0,
    // whatever was known before.
    m_windowStart = !more ? 0 : (m_windowStart >= 0 ? m_windowStart - size : -1);
    break;
  }
  setRows(std::move(rows));
  m_hasWindow = true;
}

// Finds the first match in the list's order without touching the window held, so a search that
// fails leaves the list as it was.
std::optional<ContactListWindows::Key> ContactListWindows::firstKeyWhere(const QString &condition,
                                                                         const QVariantMap &params) {
  ContactListWindowReader reader(databaseName());
  prepare(reader, QStringLiteral("kivo_list.*"), condition, params,
          QStringLiteral(" order by ") + orderBy(false) + QStringLiteral(" limit 1"));
  reader.open();
  ++m_windowReads;
  if (!m_fieldsKnown)
    learnFields(reader.fieldDefs());
  const std::vector<db::Row> rows = reader.takeRows();
  if (rows.empty())
    return std::nullopt;
  return keyOf(rows.front());
}

std::optional<ContactListWindows::Key> ContactListWindows::keyOfCode(qint64 code) {
  return firstKeyWhere(QStringLiteral("kivo_list.Code = :kivo_code"), {{QStringLiteral("kivo_code"), code}});
}

// Counts the rows strictly ahead of the key, which is also the zero-based position of the key's
// own row.
int ContactListWindows::rowsBefore(const Key &key) {
  QVariantMap params;
  const QString where = keysetCondition(key, From::Before, params);
  db::Query q(databaseName());
  prepare(q, QStringLiteral("count(*) as N"), where, params, QString());
  q.open();
  return q.isEmpty() ? 0 : int(q.field(QStringLiteral("N")).value().toLongLong());
}

QList<int> ContactListWindows::codesInOrder() {
  QList<int> codes;
  if (!isActive())
    return codes;
  db::Query q(databaseName());
  prepare(q, QStringLiteral("kivo_list.Code as Code"), QString(), {}, QStringLiteral(" order by ") + orderBy(false));
  q.open();
  const QList<db::Row> rows = q.peekRows(db::Bookmark{}, true, 0, q.recordCount(), QList<int>{0});
  codes.reserve(rows.size());
  for (const db::Row &r : rows)
    codes << int(contactListCode(r.values.value(0)));
  return codes;
}

std::vector<db::Row> ContactListWindows::readRowsOfCodes(const QList<int> &codes, bool ordered) {
  QVariantMap params;
  QString where;
  // No codes means no condition, and so the whole list. rowsOfCodes uses that on purpose; both
  // callers return early when they are themselves given no codes.
  if (!codes.isEmpty()) {
    QStringList marks;
    marks.reserve(codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
      const QString name = QStringLiteral("kivo_c%1").arg(i);
      marks << QLatin1Char(':') + name;
      params.insert(name, codes[i]);
    }
    where = QStringLiteral("kivo_list.Code in (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  ContactListWindowReader reader(databaseName());
  prepare(reader, QStringLiteral("kivo_list.*"), where, params,
          ordered ? QStringLiteral(" order by ") + orderBy(false) : QString());
  reader.open();
  ++m_windowReads;
  if (!m_fieldsKnown)
    learnFields(reader.fieldDefs());
  std::vector<db::Row> rows = reader.takeRows();
  for (db::Row &r : rows)
    r.id = contactListCode(rowValue(r, m_codeField));
  return rows;
}

std::vector<db::Row> ContactListWindows::rowsOfCodes(const QList<int> &codes) {
  std::vector<db::Row> out;
  if (!isActive() || codes.isEmpty())
    return out;
  // The set drops repeated codes, so the limit is measured on distinct ones: 500 are bound in one
  // statement, 501 lead to a pass over the list.
  const QSet<int> wanted(codes.cbegin(), codes.cend());
  // A few codes are sought by their key; many come from one pass over the list.
  if (wanted.size() <= kCodesPerStatement)
    return readRowsOfCodes(QList<int>(wanted.cbegin(), wanted.cend()), true);
  for (db::Row &r : readRowsOfCodes({}, true))
    if (wanted.contains(int(r.id)))
      out.push_back(std::move(r));
  return out;
}

QHash<int, db::Row> ContactListWindows::rowsByCode(const QList<int> &codes) {
  QHash<int, db::Row> out;
  if (!isActive() || codes.isEmpty())
    return out;
  QList<int> wanted;
  QSet<int> seen;
  for (int code : codes)
    if (!seen.contains(code)) {
      seen.insert(code);
      wanted << code;
    }
  out.reserve(wanted.size());
  // 1200 distinct codes take three statements of 500, 500 and 200; mid() stops at the end of the
  // list. Duplicates were removed above, so no row is read twice.
  for (qsizetype from = 0; from < wanted.size(); from += kCodesPerStatement)
    for (db::Row &r : readRowsOfCodes(wanted.mid(from, kCodesPerStatement), false))
      out.insert(int(r.id), std::move(r));
  return out;
}

void ContactListWindows::doOpen() {
  checkStatement();
  db::Query max(databaseName());
  max.setSql(QStringLiteral("select max(Code) as MaxCode from contact"));
  max.open();
  // max() over an empty table gives null, which becomes 0. This has to be set before readWindow,
  // since prepare binds it into every statement.
  m_maxCode = max.isEmpty() ? 0 : contactListCode(max.field(QStringLiteral("MaxCode")).value());
  m_fieldsKnown = false;
  m_count = -1;
  forgetWindow();
  readWindow(From::Start);
}

void ContactListWindows::doClose() {
  Query::doClose();
  forgetWindow();
  m_count = -1;
}

bool ContactListWindows::doFirst(db::Row &row) {
  // Having the first rows is not enough: the known start must also be 0, because record numbers
  // are counted from it.
  if (!m_hasWindow || !m_windowAtStart || m_windowStart != 0)
    readWindow(From::Start);
  return MemDataset::doFirst(row);
}

bool ContactListWindows::doLast(db::Row &row) {
  if (!m_hasWindow || !m_windowAtEnd)
    readWindow(From::End);
  return MemDataset::doLast(row);
}

bool ContactListWindows::doNext(db::Row &row) {
  if (MemDataset::doNext(row))
    return true;
  if (!m_hasWindow || m_windowAtEnd || heldRows().empty())
    return false;
  // A copy, because readWindow replaces the rows held and the test below still needs this id.
  const db::Row last = heldRows().back();
  readWindow(From::After, keyOf(last));
  // m_windowAtEnd is also true when a new, final window was read. Only an unchanged last row shows
  // that nothing came and the old window stayed.
  if (m_windowAtEnd && heldRows().back().id == last.id)
    return false;  // nothing after it after all
  return MemDataset::doFirst(row);
}

bool ContactListWindows::doPrior(db::Row &row) {
  if (MemDataset::doPrior(row))
    return true;
  if (!m_hasWindow || m_windowAtStart || heldRows().empty())
    return false;
  const db::Row first = heldRows().front();
  readWindow(From::Before, keyOf(first));
  if (m_windowAtStart && heldRows().front().id == first.id)
    return false;
  // The window read lies just before the old one, so the row that precedes the old first row is
  // its last.
  return MemDataset::doLast(row);
}

bool ContactListWindows::doGoto(qint64 id, db::Row &row) {
  if (m_hasWindow && MemDataset::doGoto(id, row))
    return true;
  const std::optional<Key> key = keyOfCode(id);
  if (!key)
    return false;  // not listed (any more)
  // The new window begins with the row sought, so a move back from there reads another window.
  readWindow(From::At, *key);
  return MemDataset::doGoto(id, row);
}

int ContactListWindows::doRecordCount() {
  // -1 means not counted, as 0 is a valid count. The result is kept until the list is opened,
  // closed or restarted.
  if (m_count < 0) {
    db::Query q(databaseName());
    prepare(q, QStringLiteral("count(*) as N"), QString(), {}, QString());
    q.open();
    m_count = q.isEmpty() ? 0 : int(q.field(QStringLiteral("N")).value().toLongLong());
  }
  return m_count;
}

int ContactListWindows::doRecNo() {
  if (!m_hasWindow || heldRows().empty())
    return 0;
  if (m_windowStart < 0)
    m_windowStart = rowsBefore(keyOf(heldRows().front()));
  // With 512 rows ahead of the window, the row MemDataset numbers 3 is record 515 of the list.
  return m_windowStart + MemDataset::doRecNo();
}

bool ContactListWindows::doLocate(const QList<int> &fields, const QVariantList &values, db::LocateOptions options,
                                  db::Row &row) {
  // A code is unique: found among the rows held, it is the one.
  if (fields.size() == 1 && fields.first() == m_codeField && m_hasWindow &&
      MemDataset::doLocate(fields, values, options, row))
    return true;
  const db::Dialect &d = db::dialectOf(databaseName());
  QStringList parts;
  QVariantMap params;
  for (int i = 0; i < fields.size(); ++i) {
    const db::FieldDef &def = fieldDefs().at(fields[i]);
    const QString name = contactListColumn(def.name);
    if (name.isEmpty() || def.calculated)
      throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Field '%1' not found").arg(def.name), displayName());
    const QString column = QStringLiteral("kivo_list.") + name;
    const QString param = QStringLiteral("kivo_v%1").arg(i);
    const QVariant value = values.value(i);
    const bool text = db::isTextType(def.type);
    if (value.isNull() || !value.isValid() || (text && value.toString().isEmpty() && !options.partialKey)) {
      parts << column + QStringLiteral(" is null");  // a blank is stored as null
      continue;
    }
    if (!text) {
      parts << column + QStringLiteral(" = :") + param;
      params.insert(param, d.toStorage(def.type, value));
      continue;
    }
    QString wanted = value.toString();
    QString expression = column;
    // Both sides are lowered, the column by the engine and the wanted text here, so that they can
    // be compared as equal.
    if (options.caseInsensitive) {
      expression = d.lower(column);
      wanted = db::lowerText(wanted);
    }
    if (options.partialKey) {
      // A search for texts starting with "a_b" binds "a!_b%": the underscore is literal and only
      // the added percent sign is a wildcard.
      parts << expression + QStringLiteral(" like :") + param + QStringLiteral(" escape '!'");
      params.insert(param, QString(contactListLikeText(wanted) + QLatin1Char('%')));
    } else {
      parts << expression + QStringLiteral(" = :") + param;
      params.insert(param, wanted);
    }
  }
  // With no fields given the condition holds for every row, so the search ends on the first row of
  // the list.
  const std::optional<Key> key =
      firstKeyWhere(parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" and ")), params);
  if (!key)
    return false;
  // When the match is already held, only the current row moves and no window is read; otherwise
  // the window is read starting from the match.
  if (!(m_hasWindow && MemDataset::doGoto(key->code, row))) {
    readWindow(From::At, *key);
    return MemDataset::doGoto(key->code, row);
  }
  return true;
}

void ContactListWindows::doRestart() {
  // The next move reads the windows again (refresh() goes back to the current row).
  m_count = -1;
  // m_maxCode is left as it is, so a refresh shows changed rows but still no contacts added since
  // opening.
  forgetWindow();
}

}  // namespace kivo

#include "moc_ContactListWindows.cpp"
