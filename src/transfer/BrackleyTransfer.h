// The Brackley franchise's head-office transfer: "BrackleyTransfer.zip" holds the Paradox table
// FORSALE (one row per listing of the group), a sales archive holds "brackleysales.csv" (reference,
// price, date). Rows become listings through the shared listing writer; BrackleyExtra remembers
// when head office last sent each listing, so that listings it stopped sending can be removed.
//
//   BrackleySettings s = BrackleySettingsFromSystem();
//   ParadoxTable forsale; forsale.load(FindEntryNoCase(runFolder, "forsale.db", false));
//   BrackleyListingsResult r = ReadBrackleyListings(forsale, s, options, dm, log, progress);
//   if (!r.cancelled) { QStringList stale = BrackleyStaleListings(s, days, now); ...ask...; }
#pragma once

#include "transfer/ListingImport.h"

#include "common/Progress.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

namespace db {
class Dataset;
}
class T__dmRead;
class TReadInLog;

// What the transfer needs of this installation.
struct BrackleySettings {
  QString sperName;            // SYSTEM SperName: the agent name head office uses for this installation
  QStringList ownCodes;        // SYSTEM Sper split at ";" (empty in an office installation)
  bool officeInstall = false;  // SYSTEM Sper "*"
  QString actingCode;          // the signed-in salesperson's code ("O" for the office)
  QString webSite;             // the franchise web site ("https://host"), empty when not set
  // The one code an own listing is given: the signed-in one when it is own, else the first.
  QString OwnListerCode() const;
  // Whether a listing lister `listBy` is this installation's own.
  bool IsOwnCode(const QString &listBy) const;
};

// SYSTEM's SperName and Sper, the signed-in user and "kivo.ini" [Transfers] BrackleyWebSite.
BrackleySettings BrackleySettingsFromSystem();

// A FORSALE field as trimmed text; empty when the table lacks it or it is null.
QString BrackleyFieldText(db::Dataset &ds, const char *name);
// A FORSALE field as a date-time: a date or time-stamp field, or day/month/year text; invalid
// when it is none.
QDateTime BrackleyFieldDateTime(db::Dataset &ds, const char *name);

// "$450,000": a dollar sign and the whole amount with thousands separators.
QString BrackleyMoney(double amount);
// Takes the known chattels out of `text` in their order ("Stove" ST, "TV Aerials" TVA, "Fixed
// Floor Coverings" FFC, "Blinds" BL, "Curtains" CUR, "Drapes" DR, "Light Fittings" LF), each with
// the one character after it; `rest` is what remains, trimmed.
QStringList BrackleyChattelCodes(const QString &text, QString &rest);
// An area with "m2", "sqm" and "m²" removed (any case) as a number; false when it is none.
bool BrackleyArea(const QString &text, double &area);

// One FORSALE row (the dataset's current row) as a listing record. Fields the table lacks are
// read as empty. `row` numbers it in the log.
ListingImportRecord BrackleyListingRecord(db::Dataset &forsale, const BrackleySettings &settings, int row);

// Leaves out the street, number and vendor's names and address (kept for an existing listing when
// "Don't change addresses or Names" is ticked).
void DropBrackleyAddress(ListingImportRecord &record);

struct BrackleyListingOptions {
  bool dontOverwriteAdverts = true;
  bool dontUpdateMine = false;      // "Do not update MY listings"
  bool dontChangeAddress = false;   // "Don't change addresses or Names"
  bool dontUpdateListings = false;  // "Do not update Listings": existing ones are left
  bool ignoreUnchanged = false;     // "Ignore listings that have not changed in the last"
  int ignoreDays = 14;
  QDateTime now;
};

struct BrackleyListingsResult {
  int rows = 0;        // FORSALE rows read
  int written = 0;     // listings added or updated
  int skippedOld = 0;  // "Listings Skipped": not changed within the days
  int kept = 0;        // existing listings the options leave alone
  int errors = 0;
  bool cancelled = false;
  ListingPhotoQueue photos;
  QStringList problems;  // photos that could not be queued, agent names refused
};

// Reads every FORSALE row into the listings (Algorithms of the transfer): BrackleyExtra renewed for
// each row, the options applied, each listing written in its own transaction. Photos are queued
// from the franchise web site for listings then current ("A") or under offer ("C") whose picture 1
// is missing. Each row read is reported to `progress` (done of the table's rows); once it is
// cancelled the read stops before the next row, every listing before it whole.
BrackleyListingsResult ReadBrackleyListings(db::Dataset &forsale, const BrackleySettings &settings,
                                            const BrackleyListingOptions &options, T__dmRead &dm, TReadInLog &log,
                                            ProgressSink &progress = NullProgress::instance());

// The references of listings head office has not sent since `days` before `today`, that exist
// and are not this installation's own (none in an office installation).
QStringList BrackleyStaleListings(const BrackleySettings &settings, int days, const QDate &today);

// ---- Sales

struct BrackleySale {
  int line = 0;
  QString ref;
  int price = 0;
  QDateTime date;
};

struct BrackleySalesFile {
  QList<BrackleySale> sales;
  QString error;  // the first line that cannot be read: the file is refused whole
  int errorLine = 0;
  bool ok() const { return error.isEmpty(); }
};

// "brackleysales.csv": reference, whole price, date "dd/MM/yyyy" with an optional time. Blank
// lines are passed over.
BrackleySalesFile ParseBrackleySales(const QByteArray &bytes, const QString &fileName);

// Creates a sale for each line whose listing exists and has no sale yet, marking the listing sold;
// one line of the report per sale ("New Sale: ..."). Each line is reported to `progress`; once it
// is cancelled the read stops before the next line.
QStringList WriteBrackleySales(const QList<BrackleySale> &sales, T__dmRead &dm, TReadInLog &log,
                               ProgressSink &progress = NullProgress::instance());

}  // namespace kivo
