// Bound statement execution with the layer's error reporting.
#include "db/Sql.h"

#include "db/DbError.h"

#include <QSqlError>

namespace kivo::db::sql {

QSqlQuery run(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(statement))
    throw DbError(DbErrorKind::General, q.lastError().text().trimmed(), table);
  for (const QVariant &v : values)
    q.addBindValue(v);
  if (!q.exec())
    throw DbError(DbErrorKind::General, q.lastError().text().trimmed(), table);
  return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  QSqlQuery q = run(db, statement, values, table);
  return q.next() ? q.value(0) : QVariant();
}

}  // namespace kivo::db::sql
