// A snapshot: one consistent SQLite file of an alias's database, which every backup stores in
// place of the live files.
//
//   db::takeSnapshot("KIVO", folder + "kivo.snapshot");
//
// SQLite copies the file through the engine's online backup, pages as one transaction saw them.
// PostgreSQL copies every described table the database holds (the record-code counters and the
// schema version included) through its description, in one repeatable-read transaction, a row at
// a time. The file appears only when complete; a failure leaves no file and raises DbError.
#pragma once

#include <QString>

namespace kivo::db {

void takeSnapshot(const QString &alias, const QString &file);

}  // namespace kivo::db
