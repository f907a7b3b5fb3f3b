// Filter expressions of the old engine's simple kind, read by the layer and turned into a bound
// WHERE clause or evaluated on a row in memory; user text never becomes SQL text.
//
// Grammar: comparisons `Field op literal` (op: = <> != < <= > >=), `Field like 'pat%'`
// (% any run, _ one character), `Field is [not] null`, joined by and / or / not and
// parentheses. Field names in any case, or in [brackets] when they hold blanks. Literals:
// 'text' (a doubled quote for a quote), numbers, true / false. Dates as 'dd/mm/yyyy' or
// 'yyyy-mm-dd'. By the blank rule, `F = ''` matches NULL and `F <> ''` excludes it, and a
// NULL text compares as "".
#pragma once

#include "db/Schema.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace kivo::db {

class Dialect;

class FilterExpression {
public:
  FilterExpression() = default;
  // DbError Syntax for text it cannot read, NotFound naming an unknown field.
  static FilterExpression parse(const QString &text, const QList<FieldDef> &fields, bool caseInsensitive = false);

  bool isEmpty() const { return !m_root; }
  bool usesCalculatedFields() const { return m_usesCalculated; }
  // A condition with ? placeholders; the values are appended to `values` in order.
  QString toSql(const Dialect &dialect, QVariantList &values) const;
  bool matches(const QVector<QVariant> &row) const;
  // True when it matches no row whose field (by position) is blank, as `F <> '' and ...` does;
  // false when it cannot tell.
  bool excludesBlank(int field) const;

  struct Node;

private:
  std::shared_ptr<const Node> m_root;
  QList<FieldDef> m_fields;
  bool m_caseInsensitive = false;
  bool m_usesCalculated = false;
};

// Escapes % _ and \ so a text matches itself in LIKE ... ESCAPE '\'.
QString escapeLike(const QString &text);
// Compares two values of one field type in index order; NULL text as "", other NULLs first.
int compareValues(FieldType type, const QVariant &a, const QVariant &b, bool caseInsensitive = false);

}  // namespace kivo::db
