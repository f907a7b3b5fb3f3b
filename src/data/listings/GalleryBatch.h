// The Gallery's batch walk: one action applied to every ticked listing and sale, in tick order,
// and the report rows ("tmp") and report header every report, letter and export reads.
//
//   TGalleryTicks ticks{{12, 4, 9}, {31}};                    // codes, in the order they were ticked
//   CreateTmpFile(*dmGallery(), ticks, *ReportDS(), today);   // four "tmp" rows, items 0 to 3
//   TGalleryWalk walk{.Code = "NEWSTATUS", .Parameter = "S"};
//   TGalleryWalkResult done = ProcessSelectedRows(*dmGallery(), ticks, walk);
//
// Ticks are listing and sale codes, not row numbers: a rebuilt query keeps them meaning the same
// records, and a ticked record the query no longer shows is passed over.
//
// A database error on one row skips that row (not counted) and the walk goes on; any other error
// ends it and is passed on. CreateTmpFile writes "tmp" in one transaction, so a walk that ends
// that way leaves the rows of the previous run in place rather than half a selection.
#pragma once

#include "data/listings/AdInsData.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

class T__dmGallery;
class TReportDS;
class TReportRows;

struct TGalleryTicks {
  QList<int> Listings;
  QList<int> Sales;
  int count() const { return int(Listings.size() + Sales.size()); }
};

// "NOTE": the note activity added to each ticked listing.
struct TGalleryNote {
  QString Text;
  int Contact = 0;  // the contact the note is attached to; 0 for none
  bool Completed = true;
  QDate Date;  // the day the note is dated
};

struct TGalleryWalk {
  // "TMP", "GETFIELD", "NEWSTATUS", "NEWCATEGORY", "DEL_LISTINGS", "DEL_SALES", "AD", "NOTE"; any
  // other code visits the rows and does nothing to them.
  QString Code;
  // The status, category or field name the action wants.
  QString Parameter;
  // "TMP": where the report rows go.
  TReportRows *Rows = nullptr;
  // "GETFIELD": the list the values are added to.
  QStringList *Values = nullptr;
  // "AD": the insertion. A listing that already has an advertising activity of that date and
  // publication is passed over; one without an advert in that publication gets the activity
  // without an advert number and a line in the insertion's Messages.
  TAdInsData *Insertion = nullptr;
  // "NOTE": the note.
  const TGalleryNote *Note = nullptr;
  // "DEL_LISTINGS": listings of the acting salesperson are passed over.
  bool KeepOwnListings = false;
  // Called after each row with the page's text ("Listings", "Sales"); false stops the walk.
  std::function<bool(const QString &page)> Step;
};

struct TGalleryWalkResult {
  int Listings = 0;  // rows the action ran on
  int Sales = 0;
  int Skipped = 0;  // rows a database error skipped, or a tick the query does not show
  bool Cancelled = false;
  // "DEL_LISTINGS" and "DEL_SALES": the codes collected for deletion, in tick order.
  QList<int> Collected;
};

// The walker. The queries return to the rows they were on.
TGalleryWalkResult ProcessSelectedRows(T__dmGallery &gallery, const TGalleryTicks &ticks, const TGalleryWalk &walk);

// "tmp" emptied and filled from the ticked rows (listings first, items numbered on from the
// listings into the sales), then the report header from the selection, as of `today`. "tmp" is
// emptied also when nothing is ticked, so no report prints an earlier selection. `rows` is where
// the rows go: the report module itself unless given. The report module's rows are collected
// by the walk and written together at its end (a cancelled walk writes those it collected); a
// write that fails ends the run with its DbError and leaves the previous rows. Another `rows`
// takes each row as the walk finds it, so its database error skips only that row. `step` is the
// walk's (false stops it).
TGalleryWalkResult CreateTmpFile(T__dmGallery &gallery, const TGalleryTicks &ticks, TReportDS &report,
                                 const QDate &today, TReportRows *rows = nullptr,
                                 const std::function<bool(const QString &page)> &step = {});

// What a deletion removed, and the listings it passed over.
struct TGalleryDeleteCounts {
  int Listings = 0;
  int Properties = 0;
  int Vendors = 0;
  int Activities = 0;
  int Adverts = 0;
  int Sales = 0;
  int PassedOver = 0;  // refused: an accounted sale (office), or no right to delete it
  bool Cancelled = false;
  // The error that stopped the deletion, empty when it ran to the end. The counts hold what was
  // deleted before it; the listing or sale it stopped on is whole.
  QString Error;
};

// Deletes the listings of those codes with what only they use: each listing with its
// activities, adverts, property (when no other listing or sale is on it) and vendor (when no
// listing, sale or accounted sale names the contact) in one transaction, so a failure midway
// leaves that listing whole and the ones before it gone, and ends the deletion with the error in
// the counts. Passed over: a code no longer there; on
// an office installation a listing with an accounted sale (RsSale); without the right to modify
// listings, any listing but the acting salesperson's own prospects (status "P").
// `step` is called after each listing; false stops.
TGalleryDeleteCounts DeleteListings(const QList<int> &codes, const std::function<bool()> &step = {});
// Deletes the sales of those codes, each with its property when nothing else is on it, each sale
// in one transaction; an error ends the deletion as for listings.
TGalleryDeleteCounts DeleteSales(const QList<int> &codes, const std::function<bool()> &step = {});
// The final messages of the two deletions.
QString DeletedListingsMessage(const TGalleryDeleteCounts &counts, double seconds);
QString DeletedSalesMessage(const TGalleryDeleteCounts &counts, double seconds);

}  // namespace kivo
