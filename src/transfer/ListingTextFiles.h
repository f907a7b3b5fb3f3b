// Listing files of other agency systems written as text: the Pennard franchise's spreadsheet saved
// as tab-delimited text and an ILS (shared listing service) comma-separated export.
//
//   ListingImportFile f = ParsePennardListings(bytes, QStringLiteral("listings.txt"));
//   if (!f.ok()) return refuse(f.error);                 // nothing is read
//   if (!f.badLines.isEmpty() && !askToReadTheRest(f.badLines)) return;
#pragma once

#include "transfer/ListingImport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo {

// ---- Pennard

// The 41 columns of a Pennard line, in order.
const QStringList &PennardFieldNames();
// "Withdrawn" W, "Unconditional" S, "Conditional" C (exactly so), any other text A.
QString PennardStatusToVDStatus(const QString &status);
// Lines 1 and 2 are passed over and line 3 holds the titles; every later line is one listing of
// tab-separated values. A line with fewer than 41 values, no reference or a value that does not
// read as its column's number or date is listed in `badLines` and left out. A workbook (.xls or
// .xlsx bytes) and a file that is no text are refused.
ListingImportFile ParsePennardListings(const QByteArray &bytes, const QString &fileName);

// ---- ILS

// The 80 field names of the ILS listing record, in their order (PARKING stands twice).
const QStringList &IlsFieldNames();
// ListingStatusCode as a listing status: 1 A, 2 and 3 C, 4, 5 and 7 S, 6 and 8 W; "?" for any
// other number.
QString IlsListingStatus(int code);
// PricingCode as the price comment: 1 "<$>", 2 "POA", 3 "Negotiation", 4 "Offers", 5 "Auction",
// 6 "Tender"; empty for any other code (the comment is then left as it is).
QString IlsPriceComment(const QString &code);
// The file's first record names the fields (any case); every later record is one listing. Records
// are read as RFC 4180 (a quoted value keeps its commas, "" and line breaks); a quote left open
// refuses the file naming its line. A record whose MLSnumber is no whole number or whose
// ListingStatusCode is no number is kept with its error and writes nothing.
ListingImportFile ParseIlsListings(const QByteArray &bytes, const QString &fileName);

// The records of an ILS file as text, one column per title (for "Examine Data"); the titles in
// `titles`. Empty with `error` set when the file cannot be read.
QList<QStringList> ExamineIlsFile(const QByteArray &bytes, QStringList &titles, QString &error);

}  // namespace kivo
