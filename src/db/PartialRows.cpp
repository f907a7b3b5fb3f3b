// The statements of a query's narrow read.
#include "db/PartialRows.h"

#include "db/Dialect.h"

namespace kivo::db::partial {

// Callers read the result by position, so the columns keep the order given; an empty list would
// leave no select list.
QString narrowStatement(const QString &sql, const QStringList &columns) {
  QStringList named;
  named.reserve(columns.size());
  for (const QString &c : columns)
    named << QStringLiteral("kivo_narrow.") + Dialect::quote(c);
  return QStringLiteral("SELECT ") + named.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + sql +
         QStringLiteral(") kivo_narrow");
}

QString wholeByKeyStatement(const QString &wholeSql, const QString &keyColumn, int keys) {
  QString marks;
  // Each mark takes three characters, the first only one: 3 keys give "?, ?, ?", 7 characters.
  marks.reserve(keys * 3);
  for (int i = 0; i < keys; ++i)
    marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  // Needs at least one key, since PostgreSQL rejects an empty IN ().
  return QStringLiteral("SELECT * FROM (") + wholeSql + QStringLiteral(") kivo_whole WHERE kivo_whole.") +
         Dialect::quote(keyColumn) + QStringLiteral(" IN (") + marks + QLatin1Char(')');
}

QString columnsStatement(const QString &wholeSql) {
  // Even without rows, the result's record gives openNarrow() each column's name and type.
  return QStringLiteral("SELECT * FROM (") + wholeSql + QStringLiteral(") kivo_whole WHERE 1 = 0");
}

}  // namespace kivo::db::partial
