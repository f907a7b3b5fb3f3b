// Writes run straight through the engine's own client library (SQLite's, PostgreSQL's libpq) on
// the connection the layer opened.
//
// The Qt drivers look every bound value up by a made-up placeholder name; SQLite's copies the row
// it steps to, and PostgreSQL's writes every value into an EXECUTE statement's text as a literal.
// A row writer binding tens of columns per row spent more there than the engine spent storing
// the row. Here a statement is prepared once per connection and its values are passed by
// position, as the driver's would be read, so what is stored is the same.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

namespace kivo::db::sql {

// What a write gave back: the first column of the row it returned (RETURNING), and the rows it
// changed.
struct WriteResult {
  bool hasRow = false;
  qint64 returned = -1;
  int changed = 0;
  // SQLite, after an INSERT that stored its row: the row id the engine gave it (-1 otherwise).
  // SQLite's RETURNING collects its rows in a table of their own, made and dropped at each run,
  // so the layer's inserts read the new id here instead.
  qint64 insertedId = -1;
};

namespace direct {

// Runs `statement` on `db` (this thread's connection of an alias) with positional values, leaving
// nothing open (no read snapshot, nothing that would stop a commit). False, with nothing run, where
// the driver's path must run it: a value of a type the driver binds in a way of its own. On
// PostgreSQL a result the driver was still receiving on the connection is dropped first, as the
// driver drops it before each statement of its own. A failure throws DbError as the driver's path does (damage marks
// the file damaged).
bool write(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table,
           WriteResult &result);

// The same, handing a failure back as the driver's error instead of raising it, for callers that
// judge errors themselves (a lock held elsewhere).
enum class Outcome { NotRun, Done, Failed };
Outcome tryWrite(const QSqlDatabase &db, const QString &statement, const QVariantList &values, WriteResult &result,
                 QSqlError &error);

// Whether `db` is a PostgreSQL connection the server has ended (restarted, stopped, the network
// gone), though the driver may still report it open. With `poll`, an idle session first reads
// what the server sent meanwhile (without waiting): a session it ended while idle is seen before
// a statement is sent on it.
bool pgConnectionBad(const QSqlDatabase &db, bool poll = false);

// Forgets the statements prepared on that connection; the layer calls it before it closes one.
void release(const QString &connectionName);

// Statements kept on this thread's connections (for tests).
int keptCount();

}  // namespace direct

}  // namespace kivo::db::sql
