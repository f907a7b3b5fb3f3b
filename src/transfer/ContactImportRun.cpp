// Parsed contact files written one transaction a record.
#include "transfer/ContactImportRun.h"

namespace kivo {

// Writes the parsed records in file order, each through its own call of records.Write, and gathers
// the outcome in the returned run. The order of tests in a pass matters: a cancel is tested before
// a record starts, so no record is cut short by it, and a lost connection is tested before `taken`
// grows, so the record it struck is not counted. Any other refused record goes to `errors`, is
// counted, and the loop goes on.
ContactImportRun WriteContactRecords(const ContactImportFile &file, T__dmRead &dm, TReadInLog &log,
                                     ProgressSink &progress) {
  ContactImportRun run;
  TReadInRecords records(dm, log);
  TContactImportWriter writer(dm, log);
  const qint64 total = file.records.size();
  progress.report(0, total);
  for (const ContactImportRecord &r : file.records) {
    if (progress.cancelled()) {
      run.cancelled = true;
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      break;
    }
    const int index = r.place.line - 1;  // the line's index, counted from 0
    QString failure;
    const bool ok = records.Write(r.place, [&] {
      try {
        writer.Write(r);
      } catch (const std::exception &e) {
        // The reason is kept for the message and the exception thrown on, so records.Write still
        // sees the failure.
        failure = QString::fromUtf8(e.what());
        throw;
      }
    });
    // (A failure outside the record's own writing, its transaction's start, is the records' own.)
    if (!ok)
      run.errors
          << QStringLiteral("Error on line %1: %2").arg(index).arg(failure.isEmpty() ? records.LastError() : failure);
    if (records.ConnectionLost()) {
      run.connectionLost = true;
      run.errors << QStringLiteral(
                        "The read-in stopped at line %1: the connection to the database server was lost. The "
                        "contacts before it were saved; read the file in again once the server is running.")
                        .arg(index);
      break;
    }
    ++run.taken;
    progress.report(run.taken, total, QStringLiteral("Processing Contact %1 of %2").arg(run.taken).arg(total));
  }
  return run;
}

}  // namespace kivo
