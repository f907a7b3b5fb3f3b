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

// Checks a snapshot before it is trusted: a SQLite database that passes the engine's full check
// and holds tables. Empty when sound, else what is wrong with it. Reads only.
QString checkSnapshot(const QString &file);

// The schema version stored in a snapshot (0 when it stores none), read only; raises DbError
// when the file cannot be read.
int snapshotSchemaVersion(const QString &file);

// Replaces all the data of the alias by the snapshot's, after checkSnapshot(); raises DbError
// and changes nothing when the snapshot is unsound or cannot be loaded.
// SQLite: the snapshot is copied beside the database file, this thread's connections are closed
// and the copy renamed over the file in one step; a write-ahead log still held by another
// connection refuses the load. PostgreSQL: in one transaction, every described table the
// snapshot holds is dropped and created afresh from its description and refilled from the
// snapshot by column name (row ids and versions kept). On both engines a described table the
// snapshot lacks keeps its rows (on SQLite it is copied into the new file before the swap).
void loadSnapshot(const QString &alias, const QString &file);

}  // namespace kivo::db
