// The listing status audit file.
#include "transfer/AuditFile.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Windows1252.h"
#include "data/core/StdCalcFields.h"
#include "db/Table.h"

#include <QSaveFile>

namespace kivo {

// Two heading lines come before the listings: ParseAuditFile compares the first with the same
// title constant, keeps the second as `created` and takes listings from the third on. The dataset
// is walked from its first row and left at its end.
QByteArray AuditFileBytes(db::Dataset &listings, const QDateTime &created) {
  QStringList lines{QString::fromLatin1(kAuditFileTitle),
                    QStringLiteral("Created ") + created.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))};
  for (listings.first(); !listings.eof(); listings.next())
    lines << AuditLineText(listings.field("Ref").asString(), listings.field("Status").asString(),
                           listings.field("StatusDate").asDate());
  return encode8BitText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

bool WriteAuditFile(const QString &file, QString &error) {
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("%1 could not be written: %2").arg(file, out.errorString());
    return false;
  }
  // The result of write() is not looked at here because QSaveFile remembers a failed write:
  // commit() then returns false and the file already there stays as it was.
  out.write(AuditFileBytes(listings, RuleNow()));
  if (!out.commit()) {
    error = QStringLiteral("%1 could not be written: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}

TAuditReader::TAuditReader(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log) {}

// Apply's result is not used, so a listing that could not be written does not hold up the lines
// after it, and the count returned covers such lines and unknown references too.
int TAuditReader::ApplyAll(const AuditFile &file, ProgressSink &progress) {
  int count = 0;
  progress.report(0, file.lines.size());
  for (const AuditLine &line : file.lines) {
    if (progress.cancelled()) {
      m_log.Stopped({QStringLiteral("restatch.txt"), line.line, line.ref}, QStringLiteral("Cancelled"));
      break;
    }
    Apply(line);
    progress.report(++count, file.lines.size(), line.ref);
  }
  return count;
}

bool TAuditReader::Apply(const AuditLine &l) {
  TReadInRecords records(m_dm, m_log);
  const ReadInPlace place{QStringLiteral("restatch.txt"), l.line, l.ref};
  return records.Write(place, [&] {
    db::Table &L = m_dm.Listings;
    if (!L.locate(QStringLiteral("Ref"), l.ref))
      return;  // a listing this office does not have
    QStringList what;
    if (!l.date.isValid())
      what << QStringLiteral("Invalid Status Date (Status Updated) ") + l.text;
    // The old status is read before the field is set, as the log line needs both.
    const QString old = L.field("Status").asString();
    if (old != l.status)
      what << QStringLiteral("%1 changed from %2 to %3").arg(l.ref, old, l.status);
    TReadInRecords::Must(L.edit(), QStringLiteral("Exception on ") + l.text);
    L.field("Status").setAsString(l.status);
    // A line whose date is blank or unreadable still sets the status. The old date is cleared
    // rather than left beside a status it does not belong to, and the note begun above records it.
    if (l.date.isValid())
      L.field("StatusDate").setAsDate(l.date);
    else
      L.field("StatusDate").clear();
    TReadInRecords::Must(L.post(), QStringLiteral("Exception on ") + l.text);
    // An unchanged status only has its date rewritten, without a word in the log.
    if (!what.isEmpty())
      m_log.Note(ReadInDecision::Updated, place, what.join(QStringLiteral("; ")));
  });
}

}  // namespace kivo
