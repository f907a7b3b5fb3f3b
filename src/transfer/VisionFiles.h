// The Vision family of listing exports: the residential transfer "vision.txt", the rural export
// and the advert texts. Each is plain text, one value per line, a fixed number of lines per
// listing. The readers here parse a whole file into listing records (no database, no widgets);
// TListingImportWriter writes them (WriteVisionListings for the residential transfer).
//
//   VisionOptions o;  o.fieldsPerRecord = 232;  o.today = QDate::currentDate();
//   VisionListings v = ParseVisionListings(bytes, QStringLiteral("vision.txt"), o);
//   if (!v.file.ok()) return refuse(v.file.error);            // nothing written
//   if (!v.WholeRecords() && !askToGoOn()) return;
//   TListingImportWriter writer(dm, log, writeOptions);
//   WriteVisionListings(v, dm, writer, log, progress);        // one transaction a listing
#pragma once

#include "transfer/ListingImport.h"

#include "common/Progress.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

// A record a reader's own filter left out, with the reason logged as skipped.
struct VisionLeftOut {
  ReadInPlace place;
  QString why;
};

// ---- Shared rules

// The lines of an export's text: "\n" or "\r\n" ends a line; a last line without a break counts.
// False with `error` (naming the line) when the bytes are no text.
bool VisionTextLines(const QByteArray &bytes, const QString &fileName, QStringList &lines, QString &error,
                     int &errorLine);

// The Vision date: "dd/mm/yyyy" (also d/m/yy), else day, month and year as comma text ("12 MAR
// 2005", "12,MAR,05") with the month's three upper-case letters; a year below 50 is of the 2000s,
// any other below 1900 of the 1900s. Anything else, or no valid date, gives an invalid date.
QDate VisionDateToDateTime(const QString &text);
// The area rule: the value in lower case with its first "m2" and its first "m²" removed.
QString StripArea(const QString &value);

// ---- Residential ("vision.txt")

struct VisionOptions {
  int fieldsPerRecord = 232;
  // References must begin with one of these items (commas and blanks separate them); empty: all.
  QString referenceFilter;
  // Records whose modification date is more than `days` before `today` are left out.
  bool ignoreUnchanged = false;
  int days = 30;
  QDate today;
  // The street number, street and suburb are written only to listings the read adds.
  bool keepAddresses = false;
};

struct VisionListings {
  ListingImportFile file;        // records that passed the filters
  QStringList suburbs;           // each record's suburb line, for the suburb check
  QList<VisionLeftOut> leftOut;  // records the filters left out
  int lines = 0;                 // lines in the file
  int fieldsPerRecord = 232;
  // Records in the file, a last part record included.
  int RecordCount() const { return (lines + fieldsPerRecord - 1) / fieldsPerRecord; }
  bool WholeRecords() const { return lines % fieldsPerRecord == 0; }
};

// Whether `ref` passes the reference filter: an empty filter passes all, otherwise the reference
// begins with one of its items.
bool VisionReferenceFilterPasses(const QString &filter, const QString &ref);

// Every record of the file (a last part record is read with empty lines after the end). A file
// that is no text is refused naming its line; so is one with no line at all.
VisionListings ParseVisionListings(const QByteArray &bytes, const QString &fileName, const VisionOptions &options);

// Writes a checked file's listings through `writer`, each in a transaction of its own: the records
// the filters left out are logged as skipped (and count as done first), so is a listing whose
// suburb the read-in control table does not take (an unknown suburb is added to it). Each record
// is reported to `progress` (done of RecordCount()); once it is cancelled the read stops before
// the next listing (logged "Cancelled"), every listing before it whole. Finishes the writer;
// gives the number of listings added or updated.
int WriteVisionListings(const VisionListings &v, T__dmRead &dm, TListingImportWriter &writer, TReadInLog &log,
                        ProgressSink &progress);

// ---- Rural

// The 400 column names of the rural export, in position order.
const QStringList &RuralFieldNames();

struct RuralOptions {
  int fieldsPerRecord = 232;  // 1 to 400; positions from here to 399 are not in the file
  bool changedOnly = false;
  int days = 30;
  QDate today;
};

// The rural feature rule: nothing for an empty, "N", "0" or "0.00" value; the name for "Y", "YES"
// or "1"; else the name, ": " and the value.
void RuralAddFeature(QStringList &features, const QString &name, const QString &value);
// The features as the advert keeps them: each followed by ";   ".
QString RuralFormatFeatures(const QStringList &features);
// The rural category: empty stays empty; "U" put in front unless it begins with "L".
QString RuralCategory(const QString &value);
// The garage count of a rural value ("dbl" 2, "single" 1, a whole number itself); empty when it
// is none of these.
QString RuralGarages(const QString &value);

// Whole records of the file (lines after the last whole record are not a listing). `leftOut`
// receives the records the change filter left out.
ListingImportFile ParseRuralListings(const QByteArray &bytes, const QString &fileName, const RuralOptions &options,
                                     QList<VisionLeftOut> &leftOut);
// The first `maxRecords` records (all when below 0) as rows of `fieldsPerRecord` values, for the
// preview. `lines` receives the file's line count. False with `error` when the bytes are no text.
bool RuralPreviewRows(const QByteArray &bytes, int fieldsPerRecord, int maxRecords, QList<QStringList> &rows,
                      int &lines, QString &error);

// ---- Advert texts

// Records of 31 lines: line 1 the reference, 8 the advert text, 9 its heading. Records without a
// reference are counted in `withoutRef` and left out.
ListingImportFile ParseVisionAdverts(const QByteArray &bytes, const QString &fileName, int &recordCount,
                                     int &withoutRef, int &lines);

}  // namespace kivo
