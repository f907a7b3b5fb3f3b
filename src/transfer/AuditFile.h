// The listing status audit file ("restatch.txt"): every listing's status and status date, written
// by one office and read by another to bring its listings' statuses into line.
//
//   QString error;
//   WriteAuditFile(RemovableMediaFolder() + "restatch.txt", error);      // the sending office
//
//   AuditFile audit;
//   if (!ParseAuditFile(bytes, audit)) return refuse(audit.error);        // the receiving office
//   TAuditReader reader(Create_dmRead(), log);
//   reader.ApplyAll(audit, progress);                                     // one transaction each
//
// A line is "%-8s %-1s %-10s": Ref in columns 1 to 8, the status in column 10 and the date
// (dd/MM/yyyy) in columns 12 to 21. A longer Ref or status is written whole; such a line (its
// 9th and 11th characters not both blank) is read by its blank-separated words.
#pragma once

#include "common/Progress.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kivo {

class T__dmRead;
class TReadInLog;

namespace db {
class Dataset;
}

inline constexpr char kAuditFileTitle[] = "Kivora Listing Status Audit File";

// One listing's line: its reference, status and date as written.
QString AuditLineText(const QString &ref, const QString &status, const QDate &statusDate);
// The whole file for the listings of `listings` in their order (lines ended by CR LF).
QByteArray AuditFileBytes(db::Dataset &listings, const QDateTime &created);
// Writes every listing into `file`, through a temporary file renamed over it only when complete.
// False with `error` when it could not be written.
bool WriteAuditFile(const QString &file, QString &error);

struct AuditLine {
  int line = 0;  // in the file, from 1
  QString text;
  QString ref;
  QString status;  // "A" when the column is blank
  QDate date;      // invalid when the text is not a date (or is blank)
};

struct AuditFile {
  QString created;  // the file's second line
  QList<AuditLine> lines;
  QString error;  // why it was refused
};

// False with `error` when the first line is not the file's title.
bool ParseAuditFile(const QByteArray &bytes, AuditFile &file);
// One line of a listing (line numbers are the caller's).
AuditLine ParseAuditLine(const QString &text, int line);

// Applies audit lines to the listings through the read-in module's Listings, so the listing's
// rules (its group follows its status) apply; each line in a transaction of its own.
class TAuditReader {
public:
  TAuditReader(T__dmRead &dm, TReadInLog &log);
  // False when the line's listing could not be written (logged as "Exception on " and the line).
  bool Apply(const AuditLine &line);
  // Applies every line of the file in order, reporting each one done to `progress` (its text the
  // line's Ref); once it is cancelled, stops before the next line and logs where ("Cancelled").
  // The number of lines taken.
  int ApplyAll(const AuditFile &file, ProgressSink &progress);

private:
  T__dmRead &m_dm;
  TReadInLog &m_log;
};

}  // namespace kivo
