// Where-clause builders over bound values.
#include "data/core/StdDB.h"

#include "common/Global.h"
#include "common/Useful.h"

#include "db/Dialect.h"
#include "db/Filter.h"
#include "db/Query.h"

#include <QDate>
#include <QRegularExpression>

#include <stdexcept>

namespace kivo {

namespace stddb {

// The colon belongs to the SQL text only: params() cuts it off for the parameter names, while
// named() and describe() write it whole.
const QString kPlaceholderPrefix = QStringLiteral(":kw");

// Calls `marker` for each "?" outside quoted text, `other` for every other character. Quotes are
// those of SQL: '...' literals and "..." identifiers, a doubled quote staying inside.
template <typename Marker, typename Other>
void scanMarkers(const QString &text, Marker marker, Other other) {
  // Holds the quote that is open, null outside quotes. A doubled quote closes and reopens at once,
  // so in 'O''Brien?' the "?" still counts as quoted text.
  QChar quote;
  for (const QChar ch : text) {
    if (!quote.isNull()) {
      if (ch == quote)
        quote = QChar();
      other(ch);
    } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
      quote = ch;
      other(ch);
    } else if (ch == QLatin1Char('?')) {
      marker();
    } else {
      other(ch);
    }
  }
}

int markerCount(const QString &text) {
  int n = 0;
  scanMarkers(
      text, [&n] { ++n; }, [](QChar) {});
  return n;
}

// Each "?" as the next named placeholder; `next` counts on across calls.
QString named(const QString &text, int &next) {
  // With one counter shared over two predicates holding two markers and one, the texts get :kw1,
  // :kw2 and then :kw3.
  QString out;
  out.reserve(text.size() + 8);
  scanMarkers(
      text, [&] { out += kPlaceholderPrefix + QString::number(++next); }, [&out](QChar ch) { out += ch; });
  return out;
}

// What a value binds as: dates as the ISO text the layer stores them as on both engines.
QVariant bound(const QVariant &value) {
  // ISO text sorts as the dates do ("2024-03-05" before "2024-11-01"), so < and > work on it. Only
  // a plain QDate is converted; other types pass unchanged.
  if (value.typeId() == QMetaType::QDate)
    return value.toDate().toString(Qt::ISODate);
  return value;
}

QString shown(const QVariant &value) {
  if (!value.isValid() || value.isNull())
    return QStringLiteral("NULL");
  switch (value.typeId()) {
  case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" (date)");
  case QMetaType::QString: return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
  default: return value.toString();
  }
}

// Compiled once, on first use. Each part between dots is a plain identifier or a non-empty quoted
// one, so contact.Code passes and "Price + 1" does not.
const QRegularExpression &columnSyntax() {
  static const QRegularExpression rx(
      QStringLiteral(R"(^(?:[A-Za-z_][A-Za-z0-9_]*|"[^"]+")(?:\.(?:[A-Za-z_][A-Za-z0-9_]*|"[^"]+"))*$)"));
  return rx;
}

// Hands back the caller's own string, not a copy, so the reference lasts only as long as the
// argument does.
const QString &checkedColumn(const QString &column) {
  if (!columnSyntax().match(column).hasMatch())
    throw std::invalid_argument("not a column name: " + column.toStdString());
  return column;
}

// Leading and trailing blanks and control characters off, as the old run-time's Trim did.
QString trimmedValue(const QString &value) {
  // The test covers every code up to the blank, tabs and line ends included; a no-break space
  // stays. A value of blanks alone lets begin reach end and comes out empty.
  qsizetype begin = 0, end = value.size();
  while (begin < end && value.at(begin) <= QLatin1Char(' '))
    ++begin;
  while (end > begin && value.at(end - 1) <= QLatin1Char(' '))
    --end;
  return value.mid(begin, end - begin);
}

// The text expression on the side being compared: the column, or its Unicode lower case when
// case is ignored (the same text on both engines; see Dialect::lower).
QString side(const QString &expr, TextMatch match) {
  // Callers wrap the column and its "?" alike, or a lowered column would be compared with an
  // unlowered value. The wrapped marker has to remain a single "?" outside quotes, since add()
  // counts it.
  return match == TextMatch::IgnoreCase ? db::dialect(db::Engine::SQLite).lower(expr) : expr;
}

QString blank(const QString &col) { return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col); }

// The value bound here must already have gone through db::escapeLike, because a backslash in it
// acts as the escape character.
QString like(const QString &col, TextMatch match) {
  return QStringLiteral("(%1 LIKE %2 ESCAPE '\\')").arg(side(col, match), side(QStringLiteral("?"), match));
}

// A value with "*" as a LIKE pattern: "*" any run, every other character literal.
QString patternOf(const QString &value) {
  // Splitting comes before escaping so that the joining "%" stays a wildcard: "50%*" becomes
  // "50\%%", a literal percent sign followed by any run.
  QStringList pieces;
  for (const QString &piece : value.split(QLatin1Char('*')))
    pieces << db::escapeLike(piece);
  return pieces.join(QLatin1Char('%'));
}

}  // namespace stddb

// --- SqlWhere ---

void SqlWhere::add(const QString &predicate, const QVariantList &values) {
  // Checked before anything is appended, so a throw leaves the clause as it was. Rendering joins
  // predicates with a bare "and", so one containing "or" needs its own outer parentheses.
  if (stddb::markerCount(predicate) != values.size())
    throw std::invalid_argument("placeholders and values differ in number: " + predicate.toStdString());
  m_predicates.append({predicate, values});
}

// The texts still hold "?" here and get their numbers only when rendered, which is why merging two
// clauses needs no renaming.
void SqlWhere::add(const SqlWhere &other) { m_predicates.append(other.m_predicates); }

// The values come from `inner` alone, so an unquoted "?" in `before` or `after` makes the final
// add() throw.
void SqlWhere::addEnclosing(const QString &before, const SqlWhere &inner, const QString &after) {
  if (inner.isEmpty())
    return;
  QString text = before;
  QVariantList values;
  for (qsizetype i = 0; i < inner.m_predicates.size(); ++i) {
    if (i > 0)
      text += QStringLiteral(" and ");
    text += inner.m_predicates[i].text;
    values += inner.m_predicates[i].values;
  }
  add(text + after, values);
}

QStringList SqlWhere::lines() const {
  QStringList out;
  int next = 0;
  for (const Predicate &p : m_predicates)
    out << stddb::named(p.text, next);
  return out;
}

QString SqlWhere::text() const { return lines().join(QStringLiteral(" and ")); }

QString SqlWhere::whereText() const { return isEmpty() ? QString() : QStringLiteral(" where ") + text(); }

QString SqlWhere::andText() const { return isEmpty() ? QString() : QStringLiteral(" and ") + text(); }

// Goes with values(), which lists the values in the same order as these markers.
QString SqlWhere::positionalText() const {
  QStringList out;
  for (const Predicate &p : m_predicates)
    out << p.text;
  return out.join(QStringLiteral(" and "));
}

QVariantList SqlWhere::values() const {
  QVariantList out;
  for (const Predicate &p : m_predicates)
    for (const QVariant &v : p.values)
      out << stddb::bound(v);
  return out;
}

// Numbers run predicate by predicate as in lines(), and the count check in add() keeps the two in
// step. The map sorts by name, kw10 before kw2, so it does not serve positional binding.
QVariantMap SqlWhere::params() const {
  QVariantMap out;
  int next = 0;
  for (const Predicate &p : m_predicates)
    for (const QVariant &v : p.values)
      out.insert(stddb::kPlaceholderPrefix.mid(1) + QString::number(++next), stddb::bound(v));
  return out;
}

void SqlWhere::bindTo(db::Query &query) const {
  // Kept in a variable because both iterators must come from the same map; each call of params()
  // builds a new one.
  const QVariantMap all = params();
  for (auto it = all.cbegin(); it != all.cend(); ++it)
    query.setParam(it.key(), it.value());
}

QString SqlWhere::describe(const QString &statement) const {
  QString out = statement.isEmpty() ? lines().join(QLatin1Char('\n')) : statement;
  out += QStringLiteral("\n\nValues:");
  // Counts as lines() does, so each value appears beside its own placeholder. It stays 0 when the
  // predicates carry no values, as with a list holding only an empty text.
  int next = 0;
  for (const Predicate &p : m_predicates)
    for (const QVariant &v : p.values)
      out += QStringLiteral("\n  %1 = %2").arg(stddb::kPlaceholderPrefix + QString::number(++next), stddb::shown(v));
  if (next == 0)
    out += QStringLiteral("\n  (none)");
  return out;
}

// --- The builders ---

namespace stddb {

// One equality per value (trimmed), joined with " or "; `compared` is the column's side.
void addEqualities(const QStringList &values, const QString &col, const QString &compared, SqlWhere &where,
                   TextMatch match) {
  // For " Sold " and "" on Status this gives ((Status = ?) or (Status IS NULL OR Status = ''))
  // with "Sold" bound; the blank term has no marker and so adds no value.
  QStringList terms;
  QVariantList bound;
  for (const QString &value : values) {
    const QString v = trimmedValue(value);
    if (v.isEmpty()) {
      terms << QStringLiteral("(%1 IS NULL OR %2 = '')").arg(col, compared);
      continue;
    }
    terms << QStringLiteral("(%1 = %2)").arg(side(compared, match), side(QStringLiteral("?"), match));
    bound << v;
  }
  where.add(QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')'), bound);
}

}  // namespace stddb

// An empty list means no restriction, not "match nothing", and it returns before the column name
// is checked.
void SQLAddStringList(const QStringList &values, const QString &column, SqlWhere &where, TextMatch match) {
  if (values.isEmpty())
    return;
  const QString &col = stddb::checkedColumn(column);
  stddb::addEqualities(values, col, col, where, match);
}

// Since the trimmed column is what gets compared, an empty value also finds a column holding only
// blanks.
void SQLAddTrimmedStringList(const QStringList &values, const QString &column, SqlWhere &where) {
  if (values.isEmpty())
    return;
  const QString &col = stddb::checkedColumn(column);
  // TRIM takes blanks off both ends on both engines.
  stddb::addEqualities(values, col, QStringLiteral("TRIM(%1)").arg(col), where, TextMatch::CaseSensitive);
}

void SQLAddStringListIn(const QStringList &values, const QString &column, SqlWhere &where, bool anyOf,
                        TextMatch match) {
  if (values.isEmpty())
    return;
  const QString &col = stddb::checkedColumn(column);
  QStringList terms;
  QVariantList bound;
  for (const QString &v : values) {
    // LIKE '%%' would miss NULL columns, hence the constant. It makes an "or" list true for every
    // row and changes nothing in an "and" list.
    if (v.isEmpty()) {
      // Every text contains the empty one; a blank column is the empty text.
      terms << QStringLiteral("(1 = 1)");
      continue;
    }
    terms << stddb::like(col, match);
    // The outer wildcards are added after escaping, so "5%" is bound as "%5\%%".
    bound << QString(QLatin1Char('%') + db::escapeLike(v) + QLatin1Char('%'));
  }
  where.add(QLatin1Char('(') + terms.join(anyOf ? QStringLiteral(" or ") : QStringLiteral(" and ")) + QLatin1Char(')'),
            bound);
}

void SQLAddNumRange(const TNumRange &range, const QString &column, SqlWhere &where) {
  if (range.Active == 0)
    return;
  const QString &col = stddb::checkedColumn(column);
  // Both bounds are bound in every mode, From before To as the markers stand. With From 200 and To
  // 500, a value of 50 fails Mode 1 and Mode 2 but passes the default case, while 150 fails all
  // three.
  const QString inside = QStringLiteral("((%1 >= ?) and (%1 <= ?))").arg(col);
  const QVariantList bounds{int(range.From), int(range.To)};
  switch (range.Mode) {
  case 1: where.add(inside, bounds); break;
  case 2: where.add(QStringLiteral("(%2 or (%1 = 0) or (%1 is NULL))").arg(col, inside), bounds); break;
  default: where.add(QStringLiteral("(%2 or (%1 < 100) or (%1 is NULL))").arg(col, inside), bounds); break;
  }
}

void SQLAddDate(const QString &column, const QString &dateText, const QString &op, SqlWhere &where) {
  const QString &col = stddb::checkedColumn(column);
  // The operator is written into the SQL text and cannot be bound, so only these spellings get
  // through, after trimming.
  static const QStringList operators{QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("<"),
                                     QStringLiteral("<="), QStringLiteral(">"),  QStringLiteral(">=")};
  const QString oper = op.trimmed();
  if (!operators.contains(oper))
    throw std::invalid_argument("not a comparison operator: " + op.toStdString());
  // All checks run before the add, so a throw leaves `where` untouched. A NULL column satisfies
  // none of the operators, "<>" included.
  const QDate date = StrToDate(dateText);
  if (!date.isValid())
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(dateText).toStdString());
  where.add(QStringLiteral("(%1 %2 ?)").arg(col, oper), {date});
}

void SQLAddStringListLike(const QStringList &values, const QString &column, SqlWhere &where, TextMatch match) {
  if (values.isEmpty())
    return;
  const QString &col = stddb::checkedColumn(column);
  // Sorted into groups first because the plain values share one "in" list. Nothing is trimmed, so
  // a single blank counts as a plain value.
  QStringList plain, patterns, terms;
  bool blankWanted = false;
  for (const QString &v : values) {
    if (v.contains(QLatin1Char('*')))
      patterns << stddb::patternOf(v);
    else if (v.isEmpty())
      blankWanted = true;
    else
      plain << v;
  }
  // Values must be bound in the order of the terms: plain ones, then patterns. "A*", "B", "" and
  // "C" bind as B, C, A%, the blank test between them taking none.
  QVariantList bound;
  if (!plain.isEmpty()) {
    QStringList marks;
    for (const QString &v : std::as_const(plain)) {
      marks << stddb::side(QStringLiteral("?"), match);
      bound << v;
    }
    terms << QStringLiteral("(%1 in (%2))").arg(stddb::side(col, match), marks.join(QStringLiteral(", ")));
  }
  if (blankWanted)
    terms << stddb::blank(col);
  // A lone "*" becomes "%", which matches any text but not NULL; an empty value in the list is
  // what brings those rows in.
  for (const QString &p : std::as_const(patterns)) {
    terms << stddb::like(col, match);
    bound << p;
  }
  where.add(QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')'), bound);
}

}  // namespace kivo
