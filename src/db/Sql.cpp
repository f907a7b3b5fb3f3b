// Bound statement execution with the layer's error reporting.
#include "db/Sql.h"

#include "db/Connection.h"
#include "db/DbError.h"

#include <QSqlError>

namespace kivo::db::sql {

QSqlQuery run(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  detail::checkWritable(db, statement, table);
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
    throw detail::statementError(db, q.lastError(), table);
  return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  QSqlQuery q = run(db, statement, values, table);
  return q.next() ? q.value(0) : QVariant();
}

QSqlQuery &StatementCache::prepared(const QString &alias, const QString &statement, const QString &table) {
  QSqlDatabase db = connection(alias);
  const int generation = detail::schemaGeneration();
  if (m_connection != db.connectionName() || m_schemaGeneration != generation) {
    m_statements.clear();
    m_connection = db.connectionName();
    m_schemaGeneration = generation;
  }
  auto it = m_statements.find(statement);
  if (it == m_statements.end()) {
    if (m_statements.size() >= m_capacity)
      m_statements.clear();
    QSqlQuery q(db);
    q.setForwardOnly(!m_boundedResults || engineOf(alias) != Engine::PostgreSQL);
    if (!q.prepare(statement))
      throw detail::statementError(db, q.lastError(), table);
    it = m_statements.insert(statement, q);
  }
  return *it;
}

QSqlQuery &StatementCache::exec(const QString &alias, const QString &statement, const QVariantList &values,
                                const QString &table) {
  QSqlQuery &q = prepared(alias, statement, table);
  const QSqlDatabase db = connection(alias);
  detail::checkWritable(db, statement, table);
  for (int i = 0; i < values.size(); ++i)
    q.bindValue(i, values[i]);
  if (!q.exec()) {
    const QSqlError error = q.lastError();
    forget(statement);  // `q` is gone with it
    throw detail::statementError(db, error, table);
  }
  return q;
}

WriteResult StatementCache::write(const QString &alias, const QString &statement, const QVariantList &values,
                                  const QString &table) {
  WriteResult result;
  {
    const QSqlDatabase db = connection(alias);
    detail::checkWritable(db, statement, table);
    if (direct::write(db, statement, values, table, result))
      return result;
  }
  QSqlQuery &q = exec(alias, statement, values, table);
  result.changed = q.numRowsAffected();
  result.hasRow = q.isSelect() && q.next();
  if (result.hasRow)
    result.returned = q.value(0).toLongLong();
  else if (result.changed > 0 && engineOf(alias) == Engine::SQLite)
    result.insertedId = q.lastInsertId().isValid() ? q.lastInsertId().toLongLong() : -1;
  q.finish();  // a RETURNING statement left open would keep SQLite from committing
  return result;
}

}  // namespace kivo::db::sql
