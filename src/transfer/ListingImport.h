// Listings read in from other agency systems' files and feeds. Each reader parses its whole input
// into ListingImportRecord values (no database, no widgets) and refuses, naming line or element,
// an input it cannot read; TListingImportWriter then writes each record in its own transaction,
// finding the listing by its Ref, so that reading the same file again adds no listing and no sale.
// The records' transactions are committed in short groups (see TReadInRecords::GroupRecords());
// Finish() commits the last group, before the summary is shown.
//
//   ListingImportFile f = ParseCordaleFeed(bytes, QStringLiteral("cordale.xml"));
//   if (!f.ok()) return log.Refused({f.file, f.errorLine}, f.error);   // nothing written
//   ListingImportOptions options;
//   options.match = ListingRefMatch::IgnoreCase;
//   TListingImportWriter writer(Create_dmRead(), log, options);
//   WriteListingRecords(f.records, writer, log, progress);   // each logged; a Cancel stops it
#pragma once

#include "data/core/AgentCodeTranslation.h"
#include "transfer/ReadInLog.h"

#include "common/Progress.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

#include <optional>
#include <utility>

namespace kivo::db {
class Table;
}

namespace kivo {

class T__dmRead;

struct ListingImportPhoto {
  int n = 0;    // picture number, from 1
  QString url;  // http or https, blanks as "%20"
};

// One listing as read. The maps hold field name to value for LISTINGS, PROPERTY, the vendor's
// CONTACT row and the primary advert (ADTEXT); a field not in a map is left as it is, a null
// value clears it. Code, Property, Vendor and Owner are never taken from a map.
struct ListingImportRecord {
  ReadInPlace place;
  QString ref;
  QVariantMap listing;
  QVariantMap property;
  QVariantMap vendor;
  QVariantMap advert;
  // Property values written only to a listing this record adds (an address the office may have
  // corrected on its own listings).
  QVariantMap propertyIfNew;
  // Advert values written only where the advert's field is empty.
  QVariantMap advertIfEmpty;
  QString agentName;  // an outside name for the lister, translated into ListBy
  bool hasSale = false;
  int salePrice = 0;
  QDate saleDate;
  QString saleSeller;  // the salesperson of the sale; empty: the office, "O"
  QList<ListingImportPhoto> photos;
  QStringList notes;  // values left out of this record, logged with it
  QString error;      // why the record cannot be written; it is logged as an error
};

struct ListingImportFile {
  QString file;
  QList<ListingImportRecord> records;
  QStringList badLines;  // lines left out, each with its line, field and value (the rest can be read)
  QString error;         // why the whole input is refused; empty when it was read
  int errorLine = 0;
  int errorColumn = 0;
  bool ok() const { return error.isEmpty(); }
};

enum class ListingRefMatch {
  Exact,       // Ref equal to the reference
  IgnoreCase,  // Ref equal without regard to case
  Number,      // the same text first, else the same number with leading zeros ignored on both sides
};

struct ListingImportOptions {
  ListingRefMatch match = ListingRefMatch::Exact;
  // A listing already present is left as it is and counted as skipped.
  bool newOnly = false;
  // The advert's Text and Heading stay when its Text is not empty.
  bool keepAdvertText = false;
  // An existing listing takes the reference as the file spells it.
  bool rewriteRef = false;
  // A new listing gets this ListDate when the record gives none (invalid: none).
  QDate newListingDate;
  // An existing listing whose ListBy is one of these codes is left as it is and counted as
  // skipped (the office's own listings, see OwnListingCodes).
  QStringList keepListingsOf;
  // A reference with no listing adds none: the record is counted as skipped.
  bool existingOnly = false;
  // The sale of a listing left as it is (newOnly, keepListingsOf) is still created.
  bool saleWhenSkipped = false;
};

// Writes parsed listings through the read-in module.
class TListingImportWriter {
public:
  TListingImportWriter(T__dmRead &dm, TReadInLog &log, ListingImportOptions options);
  ~TListingImportWriter();

  // Writes the listing with its property, vendor and primary advert in one transaction, then its
  // sale (when it has one and no sale of its Ref exists) in a second. A record with an error, or
  // one that fails, is logged as an error and changes nothing. False when the listing was not
  // written.
  bool Import(const ListingImportRecord &record);
  // Commits the records written so far (after the last record, before a question to the user;
  // the writer's end does it too). False when their group could not be committed: its records
  // are logged as not kept and left out of the counts.
  bool Finish();

  int SalesCreated() const { return m_sales; }
  int ListingsAdded() const { return m_added; }
  int ListingsUpdated() const { return m_updated; }
  // "Listings added 2, updated 1, skipped 0, errors 0; sales created 1", with the line saying
  // where the read stopped when it did not end.
  QString Summary() const;
  // What the last Import did with its listing (Error when it was not written).
  ReadInDecision LastDecision() const { return m_last; }

private:
  ReadInDecision writeListing(const ListingImportRecord &record);
  // The record's values on the listing (found when `existing`) and its details, all editing.
  void setListingValues(const ListingImportRecord &record, bool existing, QStringList &notes);
  void writeSale(const ListingImportRecord &record);
  // The Code of the listing the reference names, or 0.
  int findListing(const QString &ref);
  void loadRefNumbers();

  T__dmRead &m_dm;
  TReadInLog &m_log;
  TReadInRecords m_records;
  // The sales the records create, added through one table for the whole read (its statements
  // prepared once); opened at the first sale.
  std::unique_ptr<db::Table> m_saleRows;
  ListingImportOptions m_options;
  QHash<QString, int> m_byNumber;  // reference without leading zeros -> Code (ListingRefMatch::Number)
  bool m_numbersLoaded = false;
  // The number index's entry the record being written set, with the Code it held before (0: none).
  std::optional<std::pair<QString, int>> m_numberWritten;
  int m_lastWritten = 0;  // the Code of the listing the last record wrote, while it is current
  int m_sales = 0;
  int m_added = 0;
  int m_updated = 0;
  // What the records of the open group added: taken off the counts should the group be lost.
  int m_groupSales = 0, m_groupAdded = 0, m_groupUpdated = 0;
  int m_groupsLost = 0;

  // After a record or Finish(): forgets the group's counts once it ended, taking them off the
  // totals when it was rolled back.
  void groupEnded();
  ReadInDecision m_last = ReadInDecision::Error;
};

// Writes `records` through `writer` in order (a record that fails is logged and the next one read),
// reporting each to `progress` (done of their number). Once it is cancelled the read stops before
// the next record (logged "Cancelled"), every listing before it whole. Finishes the writer.
// `written`, when set, is called after each listing added or updated. False when cancelled.
bool WriteListingRecords(const QList<ListingImportRecord> &records, TListingImportWriter &writer, TReadInLog &log,
                         ProgressSink &progress, const std::function<void(const ListingImportRecord &)> &written = {});

// The photos of read-in listings waiting for the download window: source i goes to target i, each
// target at most once.
struct ListingPhotoQueue {
  QStringList sources;
  QStringList targets;
};

// Queues the record's photos under the pictures folder: picture n of the reference as the picture
// layer names it (always a ".jpg" file, so that a download is never stored under a ".bmp" name).
// With `newOnly` a picture already present is passed over. A reference the picture layer refuses
// as a name, an address that is not http or https, and an unset pictures folder queue nothing
// and are described in `problems`.
void QueueListingPhotos(const ListingImportRecord &record, bool newOnly, ListingPhotoQueue &queue,
                        QStringList &problems);

// The reference without its leading zeros ("00123" -> "123", "000" -> "0").
QString RefWithoutLeadingZeros(const QString &ref);

}  // namespace kivo
