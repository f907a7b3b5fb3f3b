// Tables of a Microsoft Access (Jet) database read with libmdb, read-only: the rows of one table
// as text, by column name. Other systems' contact lists come as such files.
//
//   AccessTable t;  QString error;
//   if (!ReadAccessTable(path, QStringLiteral("Contacts"), t, error)) return refuse(error);
//   for (const QStringList &row : t.rows) use(row.value(t.column(QStringLiteral("Email"))));
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

struct AccessTable {
  QStringList columns;       // as the database names them
  QList<QStringList> rows;   // one text per column; a null value is empty
  QList<QList<bool>> nulls;  // which values of each row are null
  // The column's index without regard to case; -1 when there is none.
  int column(const QString &name) const;
};

// The user tables of the database; false with `error` when the file is no Access database.
bool AccessTableNames(const QString &file, QStringList &names, QString &error);

// Every row of `table` (named without regard to case). Dates read "yyyy-MM-dd HH:mm:ss", yes/no
// columns "1" and "0", numbers in the C locale. False with `error` naming the file (and the
// table) when the file cannot be opened as an Access database or has no such table; the file is
// never written.
bool ReadAccessTable(const QString &file, const QString &table, AccessTable &out, QString &error);

}  // namespace kivo
