// The Vision residential transfer's listings written through the listing import writer. Apart
// from VisionFiles.cpp, whose readers need no database (the fuzzers build them alone).
#include "transfer/VisionFiles.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

namespace kivo {

// Logs the listings the reader left out, then offers each remaining record to the import writer
// once its suburb passes the database check. A record whose check fails is logged and the loop
// moves on; cancelling ends the loop early, but Finish still runs. The result counts the records
// the writer reports as added or updated.
int WriteVisionListings(const VisionListings &v, T__dmRead &dm, TListingImportWriter &writer, TReadInLog &log,
                        ProgressSink &progress) {
  for (const VisionLeftOut &l : v.leftOut)
    log.Note(ReadInDecision::Skipped, l.place, l.why);
  const qint64 total = v.RecordCount();
  // The left-out listings count as already passed: with 2 of them and 5 records, position runs
  // from 2 to 7.
  qint64 position = v.leftOut.size();
  int written = 0;
  progress.report(position, total);
  for (qsizetype i = 0; i < v.file.records.size(); ++i) {
    const ListingImportRecord &r = v.file.records[i];
    if (progress.cancelled()) {
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      break;
    }
    const QString suburb = v.suburbs.value(i);
    // Stays false when the check throws, so that record is skipped as well as logged as an error.
    bool readSuburb = false;
    try {
      readSuburb = dm.CheckReadInSuburb(suburb, true, false);
    } catch (const std::exception &e) {
      log.Note(ReadInDecision::Error, r.place,
               QStringLiteral("the suburb %1 could not be checked: %2").arg(suburb, QString::fromUtf8(e.what())));
    }
    if (!readSuburb) {
      log.Note(ReadInDecision::Skipped, r.place,
               QStringLiteral("listings of the suburb \"%1\" are not read in").arg(suburb));
    } else if (writer.Import(r) &&
               (writer.LastDecision() == ReadInDecision::Added || writer.LastDecision() == ReadInDecision::Updated)) {
      ++written;
    }
    progress.report(++position, total);
  }
  writer.Finish();
  return written;
}

}  // namespace kivo
