// Internal helpers of the layer: run a statement with bound values, raising DbError on failure.
#pragma once

#include "db/DirectStatement.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace kivo::db::sql {

// Prepares and runs `statement` with positional values (never pasted into the text). The
// query is forward-only. DbError General carries the engine's message and the table named.
QSqlQuery run(const QSqlDatabase &db, const QString &statement, const QVariantList &values = {},
              const QString &table = QString());
// Runs a statement that returns one value; an invalid QVariant when no row.
QVariant scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &values = {},
                const QString &table = QString());

// Prepared statements kept for reuse on this thread's connection of one alias, keyed by their
// text. Everything kept is dropped when that connection is closed or reopened and when the
// layer changes the schema; a statement that fails is dropped too and prepared afresh next time.
// At most `capacity` statements are kept (all are dropped when a new one would pass it).
// The query returned reads forward only; read it before running another statement of the cache,
// then finish() it so no read snapshot or lock stays open.
class StatementCache {
public:
  // `boundedResults`: every statement kept returns a bounded number of rows (a window's LIMIT, a
  // list of keys), so on PostgreSQL its result is taken in one piece, where a forward-only query
  // is handed over by the driver row by row, each row a result of its own.
  explicit StatementCache(int capacity = 32, bool boundedResults = false)
      : m_capacity(capacity), m_boundedResults(boundedResults) {}
  // DbError General with the engine's message and the table named when it fails.
  QSqlQuery &exec(const QString &alias, const QString &statement, const QVariantList &values,
                  const QString &table = QString());
  // The statement prepared (kept or new), for callers that bind, run and judge errors themselves;
  // they forget() it when it fails.
  QSqlQuery &prepared(const QString &alias, const QString &statement, const QString &table = QString());
  // Runs a statement that writes (INSERT, UPDATE, DELETE, returning at most one row, of which the
  // first column is kept) and leaves nothing open. On SQLite it runs through the engine's own
  // interface (see DirectStatement.h), prepared once per connection for every cache of the thread;
  // elsewhere through the driver's statement kept here. DbError as exec().
  WriteResult write(const QString &alias, const QString &statement, const QVariantList &values,
                    const QString &table = QString());
  void forget(const QString &statement) { m_statements.remove(statement); }
  void clear() { m_statements.clear(); }
  int size() const { return int(m_statements.size()); }

private:
  QHash<QString, QSqlQuery> m_statements;
  QString m_connection;
  int m_schemaGeneration = -1;
  int m_capacity;
  bool m_boundedResults;
};

}  // namespace kivo::db::sql
