// Where-clause builders: a selection criterion (a value list, a numeric range, a date) turned into
// one bound predicate of a where clause, for the Contact Database's selection and the Gallery's
// queries.
//
//   SqlWhere where;
//   SQLAddNumRange(priceRange, QStringLiteral("Price"), where);
//   SQLAddStringList(statusCodes, QStringLiteral("Status"), where);
//   SQLAddStringListIn(lookingFor, QStringLiteral("LookingFor"), where, true);
//   db::Query q("KIVO");
//   q.setSql(QStringLiteral("select code from contact") + where.whereText());
//   where.bindTo(q);
//   q.open();
//
// Every value is bound: the text holds only column names and placeholders, so a quote, "%" or
// "\" in a value matches itself and cannot change the statement. Each builder appends one
// predicate or none; the predicates are joined with "and" in the order they were added.
//
// Matching, the same rows on SQLite and PostgreSQL:
// - text compares with regard to case unless a builder is given TextMatch::IgnoreCase, which
//   compares both sides through the layer's Unicode lower() (so "É" finds "é" on both engines,
//   where SQLite's own LIKE and upper() fold ASCII only);
// - "contains" and patterns use LIKE ... ESCAPE '\' with the value's own "%", "_" and "\"
//   escaped. LIKE compares with regard to case on both engines: PostgreSQL's does, and the layer
//   switches SQLite's case_sensitive_like on for every connection it opens;
// - "*" is the only wildcard, and only in SQLAddStringListLike;
// - by the layer's blank rule an empty text is stored as NULL, so an empty value in an equality
//   list or a plain value list matches a blank column (NULL or "").
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>

namespace kivo {

namespace db {
class Query;
}

// A numeric criterion of the selection screens: off while Active is 0; From and To inclusive;
// Mode 1 the range alone, Mode 2 also 0 and empty, any other Mode also below 100 and empty.
struct TNumRange {
  std::int32_t Active = 0;
  std::int32_t From = 0;
  std::int32_t To = 0;
  std::int32_t Mode = 0;
};

enum class TextMatch { CaseSensitive, IgnoreCase };

// A where clause as predicates with bound values. A value type: copy it, add to it, render it.
// Placeholders are named ":kw1", ":kw2", ... in order of appearance when rendered, so clauses
// added to one another never clash; keep other parameters of the statement off that prefix.
class SqlWhere {
public:
  // One predicate; each "?" outside quotes stands for the next value. Only text written in code
  // belongs here (column names, operators), never a value. std::invalid_argument when the number
  // of "?" differs from the number of values.
  void add(const QString &predicate, const QVariantList &values = {});
  // Every predicate of `other`, each kept as one predicate, with its values.
  void add(const SqlWhere &other);
  // One predicate made of `before`, the whole of `inner` (its predicates joined with "and") and
  // `after`: a sub-query's where part, for instance. Nothing is added when `inner` is empty.
  void addEnclosing(const QString &before, const SqlWhere &inner, const QString &after);

  bool isEmpty() const { return m_predicates.isEmpty(); }
  int size() const { return int(m_predicates.size()); }

  // The predicates, one a line, with named placeholders.
  QStringList lines() const;
  // The predicates joined with " and "; empty when there is none.
  QString text() const;
  // " where " + text(), or nothing when empty: appended to a statement that has no where part.
  QString whereText() const;
  // " and " + text(), or nothing when empty: appended to a statement that has a where part.
  QString andText() const;
  // text() with "?" in place of each named placeholder, for positional binding.
  QString positionalText() const;

  // The values in placeholder order, as bound (dates as ISO text, as the layer stores them).
  QVariantList values() const;
  // The values by placeholder name (without the colon).
  QVariantMap params() const;
  // Sets every value on a query whose text holds text() (whereText(), andText()).
  void bindTo(db::Query &query) const;

  // For the debug viewer: the statement (or this clause alone when `statement` is empty), then
  // the values one a line, apart from the text, as "  :kw1 = 'O'Brien'" (texts between single
  // quotes as they stand, dates as dd/MM/yyyy, empty as NULL).
  QString describe(const QString &statement = QString()) const;

private:
  struct Predicate {
    QString text;  // with "?" markers
    QVariantList values;
  };
  QList<Predicate> m_predicates;
};

// Equal to any of the values, each with leading and trailing blanks and control characters
// removed. Nothing is added for an empty list.
void SQLAddStringList(const QStringList &values, const QString &column, SqlWhere &where,
                      TextMatch match = TextMatch::CaseSensitive);
// The same for text typed by hand (streets, suburbs, companies): the column's own blanks around
// its text are ignored too, so " Hamilton" and "Hamilton " are found by "Hamilton".
void SQLAddTrimmedStringList(const QStringList &values, const QString &column, SqlWhere &where);
// Containing a value as it stands (not trimmed): any of them when `anyOf`, else all of them. An
// empty value is contained in everything, a blank column included. Nothing for an empty list.
void SQLAddStringListIn(const QStringList &values, const QString &column, SqlWhere &where, bool anyOf,
                        TextMatch match = TextMatch::CaseSensitive);
// From <= column <= To, widened by the range's Mode; nothing while Active is 0.
void SQLAddNumRange(const TNumRange &range, const QString &column, SqlWhere &where);
// The column compared with a date given as short-date text ("dd/MM/yyyy"); `op` is one of
// = <> < <= > >=. Text that is no date throws EConvertError ("'...' is not a valid date") and
// adds nothing.
void SQLAddDate(const QString &column, const QString &dateText, const QString &op, SqlWhere &where);
// Each value that holds "*" is a pattern ("*" any run of characters, everything else literal);
// the column must match one of the patterns or equal one of the other values, as they stand.
// Nothing for an empty list.
void SQLAddStringListLike(const QStringList &values, const QString &column, SqlWhere &where,
                          TextMatch match = TextMatch::CaseSensitive);

// A missing list (nullptr) is treated like an empty one.
inline void SQLAddStringList(const QStringList *values, const QString &column, SqlWhere &where,
                             TextMatch match = TextMatch::CaseSensitive) {
  if (values)
    SQLAddStringList(*values, column, where, match);
}
inline void SQLAddStringListIn(const QStringList *values, const QString &column, SqlWhere &where, bool anyOf,
                               TextMatch match = TextMatch::CaseSensitive) {
  if (values)
    SQLAddStringListIn(*values, column, where, anyOf, match);
}
inline void SQLAddStringListLike(const QStringList *values, const QString &column, SqlWhere &where,
                                 TextMatch match = TextMatch::CaseSensitive) {
  if (values)
    SQLAddStringListLike(*values, column, where, match);
}

// `numberColumn`, a number (double) that holds an integer column's key (listings.Vendor holds a
// contact's code), as that integer: the value itself when it is whole and within the 32-bit range
// of an integer column, NULL otherwise. Compared with the key column
// ("contact.Code = " + SQLIntegerKey("listings.Vendor")) it matches exactly the rows the plain
// comparison matches, and the engine looks the key up in its index, where PostgreSQL widens the
// key column to a double for the plain comparison and no index of it serves that.
inline QString SQLIntegerKey(const QString &numberColumn) {
  return QStringLiteral(
             "(CASE WHEN %1 = round(%1) AND %1 BETWEEN -2147483648 AND 2147483647 THEN CAST(%1 AS "
             "INTEGER) END)")
      .arg(numberColumn);
}

// Column names are written into the text, so they must come from code: a name, or names joined
// by "." with any part in double quotes (activity."date_"). Anything else throws
// std::invalid_argument; so does an operator outside the list above.

}  // namespace kivo
