// Writing Paradox tables (.DB with its .MB blob file) that older copies of the system open, from
// any open dataset of the layer.
//
//   db::Query buyers(...);                          // the rows to send
//   QString error;
//   if (!WriteParadoxTable(QDir(folder).filePath("Buyers.db"), buyers, error))
//     return showMessage(error);                     // names the table and what failed
//
// The table takes the dataset's stored fields with their types and widths: alpha (wider than 255
// characters as memo), number, money, BCD, short, long, autoincrement, date, time, timestamp,
// logical, memo, formatted memo, graphic and binary. Text is written in code page 1252, which the
// header names. A table of that name already there (any case, with its blob and index files) is
// replaced. The table is written unkeyed, in the dataset's order: it carries no index.
#pragma once

#include "db/Schema.h"

#include <QList>
#include <QString>

namespace kivo {

namespace db {
class Dataset;
}

// Writes every row of `rows` (open; read from its first row, its position is kept) into the table
// `file`. Only `fields` when given (names in any case, in that order), else every stored field.
// False with `error` when the table cannot be written; nothing of it is left behind then.
bool WriteParadoxTable(const QString &file, db::Dataset &rows, QString &error, const QStringList &fields = {});

// Removes the table `file` names with its blob, index and other files (the base name in any
// case, any extension), as replacing it does.
void RemoveParadoxTable(const QString &file);

}  // namespace kivo
