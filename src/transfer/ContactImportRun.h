// The write of a parsed contact file: each record in a transaction of its own through the read-in
// module, reported as it goes and stopped by a Cancel between records.
//
//   TReadInLog log(QStringLiteral("Contacts from CSV Wizard"));
//   const ContactImportRun run = WriteContactRecords(f, Create_dmRead(), log, progress);
//   for (const QString &line : run.errors) show(line);
#pragma once

#include "transfer/ContactImport.h"

#include "common/Progress.h"

#include <QStringList>

namespace kivo {

struct ContactImportRun {
  int taken = 0;       // records written or refused before the read ended
  QStringList errors;  // "Error on line n: why" for each record not written, then why the read stopped early
  bool connectionLost = false;
  bool cancelled = false;
};

// Writes every record of `file` (a record that fails is named in `errors`, logged, and the next
// one read), reporting each to `progress` (done of the file's records, the text "Processing
// Contact n of m"). Once it is cancelled the read stops before the next record (logged
// "Cancelled"); a lost connection to the database server stops it too. The records before the
// stop are whole.
ContactImportRun WriteContactRecords(const ContactImportFile &file, T__dmRead &dm, TReadInLog &log,
                                     ProgressSink &progress);

}  // namespace kivo
