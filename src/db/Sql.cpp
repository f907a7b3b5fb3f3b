// Bound statement execution with the layer's error reporting.
#include "db/Sql.h"

#include "db/DbError.h"

#include <QSqlError>

namespace kivo::db::sql {

QSqlQuery run(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // PostgreSQL's driver prepares through PREPARE, which takes no DDL: a statement without
  // values (schema changes, transaction control) runs directly. Values are always bound.
  const bool ok = values.isEmpty() ? q.exec(statement) : [&] {
    if (!q.prepare(statement))
      return false;
    for (const QVariant &v : values)
      q.addBindValue(v);
    return q.exec();
  }();
  if (!ok)
    throw DbError(DbErrorKind::General, q.lastError().text().trimmed(), table);
  return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  QSqlQuery q = run(db, statement, values, table);
  return q.next() ? q.value(0) : QVariant();
}

}  // namespace kivo::db::sql
