// Single-row writes by row id with optimistic locking.
#include "db/RowWriter.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QSqlError>

#include <algorithm>
#include <optional>

namespace kivo::db {

RowWriter::RowWriter(QString alias, const TableDef &table, const QList<FieldDef> &fields)
    : m_alias(std::move(alias)), m_table(table), m_fields(fields) {
  for (int i = 0; i < fields.size(); ++i) {
    const FieldDef *f = table.findField(fields[i].name);
    if (!fields[i].calculated && f && !f->calculated)
      m_columns << i;
  }
}

void RowWriter::resetTexts(const Dialect &d) const {
  if (m_textDialect != &d) {
    m_insertTexts.clear();
    m_updateText.clear();
    m_updateTexts.clear();
    m_sparseShapes = 0;
    m_changedShapes = 0;
    m_textDialect = &d;
  }
}

const QString &RowWriter::insertText(const Dialect &d, const QList<int> &leftOut) const {
  resetTexts(d);
  const auto it = m_insertTexts.constFind(leftOut);
  if (it != m_insertTexts.constEnd())
    return *it;
  QStringList cols, marks;
  for (int i : m_columns) {
    if (leftOut.contains(i))  // once per column set
      continue;
    cols << Dialect::quote(m_fields[i].sqlName());
    marks << QStringLiteral("?");
  }
  const QString table = Dialect::quote(m_table.sqlName());
  return *m_insertTexts.insert(
      leftOut, cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES%2").arg(table, d.returningRowId())
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                                    .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                         d.returningRowId()));
}

QString RowWriter::updateTextOf(const QList<int> &fields) const {
  QStringList sets;
  for (int i : fields)
    sets << Dialect::quote(m_fields[i].sqlName()) + QStringLiteral(" = ?");
  sets << QStringLiteral("kivo_rowver = kivo_rowver + 1");
  return QStringLiteral("UPDATE %1 SET %2 WHERE kivo_rowid = ? AND kivo_rowver = ?")
      .arg(Dialect::quote(m_table.sqlName()), sets.join(QStringLiteral(", ")));
}

const QString &RowWriter::updateText(const Dialect &d) const {
  resetTexts(d);
  if (m_updateText.isEmpty())
    m_updateText = updateTextOf(m_columns);
  return m_updateText;
}

const QString &RowWriter::changedUpdateText(const QList<int> &written) const {
  const auto it = m_updateTexts.constFind(written);
  if (it != m_updateTexts.constEnd())
    return *it;
  ++m_changedShapes;
  QList<int> fields;
  fields.reserve(written.size());
  for (int c : written)
    fields << m_columns[c];
  return *m_updateTexts.insert(written, updateTextOf(fields));
}

qint64 RowWriter::newRowId(const sql::WriteResult &written) const {
  const qint64 id = written.hasRow ? written.returned : written.insertedId;
  if (id < 0)
    throw DbError(DbErrorKind::General, QStringLiteral("The new row of %1 has no row id").arg(m_table.name()),
                  m_table.name());
  return id;
}

void RowWriter::insert(Row &row) const {
  const Dialect &d = dialectOf(m_alias);
  QList<int> autoNumbered;  // AutoInc fields left empty: numbered from the row id
  QList<int> sparse;        // those and the columns the row leaves NULL, in column order
  sparse.reserve(m_columns.size());
  QVariantList stored(m_columns.size());
  const QVector<QVariant> &rowValues = row.values;
  for (qsizetype c = 0; c < m_columns.size(); ++c) {
    const int i = m_columns[c];
    const QVariant &v = rowValues[i];
    const FieldType type = m_fields[i].type;
    // A wide table's row leaves most fields empty: no conversion for them.
    if (!v.isValid() || (type == FieldType::AutoInc && v.isNull())) {
      if (type == FieldType::AutoInc)
        autoNumbered << i;
      sparse << i;
      continue;
    }
    stored[c] = d.toStorage(type, v);
    if (stored[c].isNull())
      sparse << i;
  }
  // A column the row leaves NULL is left out of the INSERT: every column but the row version
  // defaults to NULL, so the stored row is the same, and a wide table's row binds only what it
  // holds. Rows of a few such column sets share their statements; a row of yet another set names
  // every column, so that rows of ever new sets do not push the prepared statements out.
  resetTexts(d);
  const bool hasBlanks = sparse.size() > autoNumbered.size();
  const bool known = hasBlanks && m_insertTexts.contains(sparse);
  const bool leaveOutBlanks = known || (hasBlanks && m_sparseShapes < kSparseInsertShapes);
  if (leaveOutBlanks && !known)
    ++m_sparseShapes;
  const QList<int> &leftOut = leaveOutBlanks ? sparse : autoNumbered;
  QVariantList values;
  values.reserve(m_columns.size() - leftOut.size());
  for (qsizetype c = 0, out = 0; c < m_columns.size(); ++c) {
    if (out < leftOut.size() && leftOut[out] == m_columns[c]) {
      ++out;
      continue;
    }
    values << stored[c];
  }
  const QString statement = insertText(d, leftOut);
  // The insert and the numbering are one unit: a row must never be left without its number.
  std::optional<Transaction> tx;
  if (!autoNumbered.isEmpty())
    tx.emplace(m_alias);
  const qint64 id = newRowId(m_statements.write(m_alias, statement, values, m_table.name()));
  for (int i : std::as_const(autoNumbered))
    m_statements.write(m_alias,
                       QStringLiteral("UPDATE %1 SET %2 = kivo_rowid WHERE kivo_rowid = ?")
                           .arg(Dialect::quote(m_table.sqlName()), Dialect::quote(m_fields[i].sqlName())),
                       {id}, m_table.name());
  if (tx)
    tx->commit();
  row.id = id;
  row.version = 1;
  row.stored = false;
  for (int i : std::as_const(autoNumbered))
    row.values[i] = int(id);
  ChangeNotifier::instance().announce(m_alias, m_table.name());
}

namespace RowWriter_ {

// A part of a power of two rows at a time (as many as the bound values allow, up to this), so
// that any number of rows takes a few statements of a few texts, each kept prepared.
constexpr int kRowsPerInsert = 256;
constexpr int kMostBoundValues = 32767;

// PostgreSQL: `rows` inserted into `table` (quoted) listed together, RETURNING each one's row id,
// which is read back into it.
void insertTogether(sql::StatementCache &statements, const QString &alias, const QString &tableName,
                    const QString &table, const QStringList &cols, const QList<int> &columns,
                    const QList<FieldType> &types, QList<Row> &rows) {
  const Dialect &d = dialectOf(alias);
  int most = 1;
  while (most * 2 <= kRowsPerInsert && most * 2 * cols.size() <= kMostBoundValues)
    most *= 2;
  const QString marks =
      QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
  qsizetype from = 0;
  while (from < rows.size()) {
    int count = most;
    while (count > rows.size() - from)
      count /= 2;
    const QString statement = QStringLiteral("INSERT INTO %1 (%2) VALUES %3%4")
                                  .arg(table, cols.join(QStringLiteral(", ")),
                                       QStringList(count, marks).join(QStringLiteral(", ")), d.returningRowId());
    QVariantList values;
    values.reserve(count * cols.size());
    for (qsizetype r = from; r < from + count; ++r)
      for (qsizetype c = 0; c < columns.size(); ++c)
        values << d.toStorage(types[c], rows[r].values[columns[c]]);
    QList<qint64> ids;
    ids.reserve(count);
    {
      QSqlQuery &q = statements.exec(alias, statement, values, tableName);
      while (q.next())
        ids << q.value(0).toLongLong();
      q.finish();
    }
    if (ids.size() != count)
      throw DbError(DbErrorKind::General,
                    QStringLiteral("%1 new rows of %2 gave back %3 row ids").arg(count).arg(tableName).arg(ids.size()),
                    tableName);
    // The rows draw their ids from the table's sequence as they are stored, in the order listed:
    // the smallest id is the first row's, whatever order they come back in.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < count; ++i) {
      Row &row = rows[from + i];
      row.id = ids[i];
      row.version = 1;
      row.stored = false;
    }
    from += count;
  }
}

}  // namespace RowWriter_

void RowWriter::insertRows(QList<Row> &rows) const {
  if (rows.isEmpty())
    return;
  // A row numbered from its id takes a statement of its own after the insert.
  for (int i : m_columns)
    if (m_fields[i].type == FieldType::AutoInc) {
      for (Row &row : rows)
        insert(row);
      return;
    }
  const Dialect &d = dialectOf(m_alias);
  QStringList cols, marks;
  for (int i : m_columns) {
    cols << Dialect::quote(m_fields[i].sqlName());
    marks << QStringLiteral("?");
  }
  const QString table = Dialect::quote(m_table.sqlName());
  const QString statement =
      cols.isEmpty()
          ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES%2").arg(table, d.returningRowId())
          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), d.returningRowId());
  QList<FieldType> types;
  types.reserve(m_columns.size());
  for (int i : m_columns)
    types << m_fields[i].type;
  // PostgreSQL: the rows listed together in a few statements, a round trip to the server costing
  // more than storing a row.
  if (d.engine() == Engine::PostgreSQL && rows.size() > 1 && !cols.isEmpty()) {
    RowWriter_::insertTogether(m_statements, m_alias, m_table.name(), table, cols, m_columns, types, rows);
    ChangeNotifier::instance().announce(m_alias, m_table.name());
    return;
  }
  QVariantList values(m_columns.size());
  for (Row &row : rows) {
    for (int c = 0; c < m_columns.size(); ++c)
      values[c] = d.toStorage(types[c], row.values[m_columns[c]]);
    row.id = newRowId(m_statements.write(m_alias, statement, values, m_table.name()));
    row.version = 1;
    row.stored = false;
  }
  ChangeNotifier::instance().announce(m_alias, m_table.name());
}

void RowWriter::update(Row &row, const Row *asRead) const {
  const Dialect &d = dialectOf(m_alias);
  resetTexts(d);
  // Only the columns whose stored value differs from the row as read are written; the row
  // version is checked and counted on as for any update.
  const bool compare = asRead && asRead->id == row.id && asRead->version == row.version && !asRead->stored &&
                       !asRead->isPartial() && asRead->values.size() == row.values.size();
  QVariantList values;
  values.reserve(m_columns.size() + 2);
  QList<int> written;  // positions in m_columns
  const QVector<QVariant> &rowValues = row.values;
  for (qsizetype c = 0; c < m_columns.size(); ++c) {
    const int i = m_columns[c];
    if (compare && !rowValues[i].isValid() && !asRead->values[i].isValid())
      continue;  // empty before and after
    QVariant v = d.toStorage(m_fields[i].type, rowValues[i]);
    if (compare) {
      const QVariant before = d.toStorage(m_fields[i].type, asRead->values[i]);
      if (v.typeId() == before.typeId() && v == before)
        continue;
      written << int(c);
    }
    values << std::move(v);
  }
  const QString *statement = &updateText(d);
  if (compare && written.size() < m_columns.size()) {
    const bool known = m_updateTexts.contains(written);
    if (known || m_changedShapes < kChangedUpdateShapes) {
      statement = &changedUpdateText(written);
    } else {
      // Past the kept column sets a row writes every column.
      values.clear();
      for (int i : m_columns)
        values << d.toStorage(m_fields[i].type, row.values[i]);
    }
  }
  values << row.id << row.version;
  const sql::WriteResult result = m_statements.write(m_alias, *statement, values, m_table.name());
  if (result.changed == 0)
    throw DbError(DbErrorKind::Conflict, QStringLiteral("The record was changed by another user"), m_table.name());
  ++row.version;
  row.stored = false;
  ChangeNotifier::instance().announce(m_alias, m_table.name());
}

void RowWriter::remove(const Row &row) const {
  const sql::WriteResult removed = m_statements.write(
      m_alias, QStringLiteral("DELETE FROM %1 WHERE kivo_rowid = ?").arg(Dialect::quote(m_table.sqlName())), {row.id},
      m_table.name());
  if (removed.changed > 0)
    ChangeNotifier::instance().announce(m_alias, m_table.name());
}

bool RowWriter::read(qint64 id, Row &row) const {
  const Dialect &d = dialectOf(m_alias);
  QStringList cols{QStringLiteral("kivo_rowid"), QStringLiteral("kivo_rowver")};
  for (int i : m_columns)
    cols << Dialect::quote(m_fields[i].sqlName());
  QSqlQuery &q = m_statements.exec(m_alias,
                                   QStringLiteral("SELECT %1 FROM %2 WHERE kivo_rowid = ?")
                                       .arg(cols.join(QStringLiteral(", ")), Dialect::quote(m_table.sqlName())),
                                   {id}, m_table.name());
  const bool found = q.next();
  if (found) {
    row.values = QVector<QVariant>(m_fields.size());
    row.id = q.value(0).toLongLong();
    row.version = q.value(1).toLongLong();
    row.stored = false;
    for (int c = 0; c < m_columns.size(); ++c)
      row.values[m_columns[c]] = d.fromStorage(m_fields[m_columns[c]].type, q.value(c + 2));
  }
  q.finish();
  return found;
}

}  // namespace kivo::db
