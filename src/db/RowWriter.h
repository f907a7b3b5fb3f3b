// Writes single rows of a described table by hidden row id, with the optimistic row-version check.
#pragma once

#include "db/Dataset.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QHash>

namespace kivo::db {

// Values in `row` are by position in `fields` (a dataset's field list; calculated ones and
// fields the table lacks are skipped). All values bound. The statements are prepared once per
// column set and kept (see sql::StatementCache): a run of appends prepares its INSERT once.
class RowWriter {
public:
  RowWriter(QString alias, const TableDef &table, const QList<FieldDef> &fields);

  // INSERT; sets row.id and row.version, and fills AutoInc fields left empty from the row id
  // (in the same transaction as the insert, so the row is never seen without its number).
  void insert(Row &row) const;
  // The same for each row in order, through one prepared INSERT; the caller holds the transaction
  // that makes them one unit (a failure throws with the rows before it written).
  void insertRows(QList<Row> &rows) const;
  // UPDATE ... WHERE row id = ? AND row version = ?; DbError Conflict ("the record was changed by
  // another user") when no row matched, the row left as it was. Given the row as it was read
  // (same id and version, whole, values in their fields' types), only the columns whose stored
  // value differs from it are written (none: the version alone is counted on).
  void update(Row &row, const Row *asRead = nullptr) const;
  // DELETE by row id; a row already gone is not an error.
  void remove(const Row &row) const;
  // The stored row of that id, or false.
  bool read(qint64 id, Row &row) const;

private:
  QString m_alias;
  TableDef m_table;
  QList<FieldDef> m_fields;
  QList<int> m_columns;  // dataset field positions that are columns of the table
  mutable sql::StatementCache m_statements{24};
  // The statements' texts, made once: a table of many columns would otherwise spell them all out
  // for every row. An INSERT's text depends on the columns it leaves out (AutoInc fields left to
  // be numbered, and NULL values), by their field positions in order.
  const QString &insertText(const Dialect &d, const QList<int> &leftOut) const;
  // The id of the row an INSERT stored (RETURNING on PostgreSQL, the engine's last id on SQLite).
  qint64 newRowId(const sql::WriteResult &written) const;
  // The column sets of rows with NULL values that get an INSERT of their own; past these a row
  // names every column.
  static constexpr int kSparseInsertShapes = 8;
  mutable int m_sparseShapes = 0;
  const QString &updateText(const Dialect &d) const;
  // The UPDATE text setting the fields at those positions (and counting the row version on).
  QString updateTextOf(const QList<int> &fields) const;
  // The UPDATE of the columns at those positions of m_columns, kept for a few column sets; past
  // them a row writes every column.
  const QString &changedUpdateText(const QList<int> &written) const;
  static constexpr int kChangedUpdateShapes = 8;
  mutable int m_changedShapes = 0;
  mutable QHash<QList<int>, QString> m_updateTexts;
  // Forgets the texts when the alias's engine changed.
  void resetTexts(const Dialect &d) const;
  mutable const Dialect *m_textDialect = nullptr;
  mutable QHash<QList<int>, QString> m_insertTexts;
  mutable QString m_updateText;
};

}  // namespace kivo::db
