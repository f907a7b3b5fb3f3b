// The one writer of listings read in from other systems: find-or-insert by Ref, one transaction
// per listing and one per sale.
#include "transfer/ListingImport.h"

#include "transfer/ReadinDS.h"

#include "data/core/PostInTransaction.h"
#include "data/core/StdCalcFields.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"

#include <QFileInfo>
#include <QUrl>

namespace kivo {

namespace {

// Fields a file never sets: the keys and links the program keeps itself.
bool listingImportKeyField(const QString &name) {
  // The comparison ignores case, so a map entry named "CODE" or "owner" is passed over as well.
  for (const char *key : {"Code", "Property", "Vendor", "Owner"})
    if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Copies a map onto a dataset that is already in edit or insert state, passing over the key fields
// and the names in `leave`. A null value is set like any other and so clears its field; only a
// name missing from the map leaves a field alone.
void listingImportSet(db::Dataset &ds, const QVariantMap &values, const QStringList &leave = {}) {
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    if (listingImportKeyField(it.key()) || leave.contains(it.key(), Qt::CaseInsensitive))
      continue;
    ds.field(it.key()).setValue(it.value());
  }
}

}  // namespace

QString RefWithoutLeadingZeros(const QString &ref) {
  const QString t = ref.trimmed();
  // The loop stops one character before the end, so a reference of zeros alone keeps its last one:
  // "000" gives "0", "00123" gives "123" and an empty text stays empty.
  qsizetype i = 0;
  while (i + 1 < t.size() && t[i] == u'0')
    ++i;
  return t.mid(i);
}

void QueueListingPhotos(const ListingImportRecord &record, bool newOnly, ListingPhotoQueue &queue,
                        QStringList &problems) {
  const QString ref = record.ref.trimmed();
  for (const ListingImportPhoto &photo : record.photos) {
    // Strict mode makes an address with characters that should have been encoded invalid, where
    // Qt's default would quietly repair it. Such an address goes into `problems` and the record's
    // other photos are still looked at.
    const QUrl url(photo.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
      problems << QStringLiteral("%1, photo %2: \"%3\" is not a web address and was not fetched")
                      .arg(ref)
                      .arg(photo.n)
                      .arg(photo.url);
      continue;
    }
    QString error;
    // The first question is only whether picture n is there in some format: an empty answer
    // without an error means there is none, while an error means no target can be named for it.
    const QString present = CheckForPic(ref, photo.n, npNone, &error);
    if (!error.isEmpty()) {
      problems << QStringLiteral("%1, photo %2: %3; no photo was fetched").arg(ref).arg(photo.n).arg(error);
      continue;
    }
    if (newOnly && !present.isEmpty())
      continue;
    // A picture already stored as ".jpg" is its own target, so the download replaces it. For a
    // missing picture, or one in another format, the picture layer is asked for the JPEG name, and
    // an answer with another ending gets it exchanged: "pics/R1.bmp" becomes "pics/R1.jpg".
    QString target = present;
    if (target.isEmpty() || !target.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) {
      const QString made = CheckForPic(ref, photo.n, npJpg, &error);
      target =
          made.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
              ? made
              : QFileInfo(made).path() + QLatin1Char('/') + QFileInfo(made).completeBaseName() + QStringLiteral(".jpg");
      // With an empty answer the target built above means nothing; it is dropped here before it
      // can reach the queue.
      if (made.isEmpty()) {
        problems << QStringLiteral("%1, photo %2: the pictures folder is not set; no photo was fetched")
                        .arg(ref)
                        .arg(photo.n);
        continue;
      }
    }
    // The first photo queued for a target wins. Sources and targets are paired by index alone, so
    // the two lists must always grow together, as they do below.
    if (queue.targets.contains(target))
      continue;
    queue.sources << url.toString(QUrl::FullyEncoded);
    queue.targets << target;
  }
}

// Grouping is switched on before the first record, so a commit may cover several records. That is
// why the counts are kept twice, as totals and as the share of the open group.
TListingImportWriter::TListingImportWriter(T__dmRead &dm, TReadInLog &log, ListingImportOptions options)
    : m_dm(dm), m_log(log), m_records(dm, log), m_options(options) {
  m_records.GroupRecords();
}

// Defined here and not in the header, because destroying the `unique_ptr` to db::Table needs the
// complete class, which the header only declares.
TListingImportWriter::~TListingImportWriter() = default;

bool TListingImportWriter::Finish() {
  // The group is ended first and the counts are settled afterwards, as only the commit tells
  // whether the group's records stay.
  const bool kept = m_records.Finish();
  groupEnded();
  return kept;
}

// Compares the lost-group counter with the value seen last. Suppose the totals stand at 10 added
// and the open group holds 3 of them: when that group is lost the total goes back to 7. The
// group's share is then cleared, in the lost and the committed case alike, once no group is open.
void TListingImportWriter::groupEnded() {
  if (m_records.GroupsLost() != m_groupsLost) {
    m_groupsLost = m_records.GroupsLost();
    m_added -= m_groupAdded;
    m_updated -= m_groupUpdated;
    m_sales -= m_groupSales;
    // The number index may name listings that were rolled back: it is read again when needed.
    m_byNumber.clear();
    m_numbersLoaded = false;
    m_lastWritten = 0;
  }
  if (!m_records.GroupOpen())
    m_groupAdded = m_groupUpdated = m_groupSales = 0;
}

void TListingImportWriter::loadRefNumbers() {
  m_byNumber.clear();
  db::Table &L = m_dm.Listings;
  // Walks the whole table, which leaves Listings at its end, so a caller has to locate its row
  // again. Where two references differ only in leading zeros, the one read last takes the entry.
  for (L.first(); !L.eof(); L.next())
    m_byNumber.insert(RefWithoutLeadingZeros(L.field("Ref").asString()), L.field("Code").asInteger());
  m_numbersLoaded = true;
}

int TListingImportWriter::findListing(const QString &ref) {
  db::Table &L = m_dm.Listings;
  // Looked up first: a reference with no listing (a new one) then moves no dataset.
  if (m_dm.ListingCodeOfRef(ref) != 0 && L.locate(QStringLiteral("Ref"), ref))
    return L.field("Code").asInteger();
  // Reached when no listing has exactly this text. Only the IgnoreCase branch moves Listings to
  // the row it finds; the Number branch returns a Code from the index and leaves the dataset
  // wherever it stands, which writeListing and writeSale allow for.
  switch (m_options.match) {
  case ListingRefMatch::Exact: return 0;
  case ListingRefMatch::IgnoreCase: {
    db::LocateOptions anyCase;
    anyCase.caseInsensitive = true;
    return L.locate(QStringLiteral("Ref"), ref, anyCase) ? L.field("Code").asInteger() : 0;
  }
  case ListingRefMatch::Number:
    if (!m_numbersLoaded)
      loadRefNumbers();
    return m_byNumber.value(RefWithoutLeadingZeros(ref), 0);
  }
  return 0;
}

QString TListingImportWriter::Summary() const {
  QString s = QStringLiteral("Listings added %1, updated %2, skipped %3, errors %4; sales created %5")
                  .arg(m_added)
                  .arg(m_updated)
                  .arg(m_log.Count(ReadInDecision::Skipped))
                  .arg(m_log.Count(ReadInDecision::Error))
                  .arg(m_sales);
  // Skips the first line of the log's own summary, whose counts are replaced by those above, and
  // appends the rest with its line break.
  const QString full = m_log.Summary();
  const qsizetype stop = full.indexOf(QLatin1Char('\n'));
  if (stop >= 0)
    s += full.mid(stop);  // where the read stopped
  return s;
}

bool TListingImportWriter::Import(const ListingImportRecord &record) {
  // Set before anything can fail, so that each early return leaves Error as the last decision.
  m_last = ReadInDecision::Error;
  if (!record.error.isEmpty()) {
    m_log.Note(ReadInDecision::Error, record.place, record.error);
    return false;
  }
  ReadInDecision decision = ReadInDecision::Error;
  m_numberWritten.reset();
  m_lastWritten = 0;
  // The decision is passed out through the captured variable, since Write itself tells only
  // whether the record was kept.
  const bool written = m_records.Write(record.place, [&] { decision = writeListing(record); });
  // Tested before the plain failure below, because a lost group takes earlier records with it. The
  // present record is not in the counts yet, so groupEnded() takes off only those before it.
  if (m_records.GroupsLost() != m_groupsLost) {
    // The group's commit failed with this record in it: nothing of the group is kept.
    m_numberWritten.reset();
    groupEnded();
    return false;
  }
  if (!written) {
    // The rolled-back listing may have been added to the number index: put back what it held.
    if (m_numberWritten) {
      // A previous Code of 0 means the reference had no entry, so it is removed; otherwise the old
      // Code goes back. Without this a later record with the same number would be matched to a
      // listing that was rolled back.
      if (m_numberWritten->second != 0)
        m_byNumber.insert(m_numberWritten->first, m_numberWritten->second);
      else
        m_byNumber.remove(m_numberWritten->first);
    }
    m_lastWritten = 0;
    return false;
  }
  m_last = decision;
  const int added = decision == ReadInDecision::Added ? 1 : 0, updated = decision == ReadInDecision::Updated ? 1 : 0;
  m_added += added;
  m_updated += updated;
  // Remembered before the sale is written: it tells whether the listing could still be undone by a
  // failing commit of the sale's group.
  const bool listingInGroup = m_records.GroupOpen();
  if (listingInGroup) {
    m_groupAdded += added;
    m_groupUpdated += updated;
  } else {
    groupEnded();
  }
  // A skipped listing gets its sale only when the option asks for it and the listing exists. With
  // existingOnly the skip may mean that there is none, and then there is nothing to attach a sale
  // to.
  if (decision == ReadInDecision::Skipped && !(m_options.saleWhenSkipped && findListing(record.ref.trimmed()) != 0))
    return true;
  if (record.hasSale) {
    // writeSale() counts the sale itself, or leaves the count alone when the sale was there
    // before, so the difference is 1 or 0. It must be in the group's share before groupEnded()
    // takes that share off.
    const int before = m_sales;
    m_records.Write(record.place, [&] { writeSale(record); });
    if (m_records.GroupsLost() != m_groupsLost) {
      // The sale's group was rolled back, with the listing when it was in the same group.
      m_groupSales += m_sales - before;
      groupEnded();
      if (listingInGroup)
        m_last = ReadInDecision::Error;
      // A listing committed before the sale's group began is still there, so the import counts as
      // done; one in the same group went with the sale.
      return !listingInGroup;
    }
    if (m_records.GroupOpen())
      m_groupSales += m_sales - before;
    else
      groupEnded();
  }
  return true;
}

// Finds or appends the listing, sets the values and posts, all inside the transaction Import()
// opened. A ReadInError thrown on the way makes the record fail as a whole; a skip returns before
// the dataset is put into edit.
ReadInDecision TListingImportWriter::writeListing(const ListingImportRecord &record) {
  T__dmRead &dm = m_dm;
  db::Table &L = dm.Listings;
  const QString ref = record.ref.trimmed();
  if (ref.isEmpty())
    throw ReadInError(QStringLiteral("the listing has no reference"));
  // Checked up front so that a reference too long for the column is reported, and not cut to a
  // shorter one that could match another listing.
  if (ref.size() > L.field("Ref").size())
    throw ReadInError(
        QStringLiteral("the reference \"%1\" is longer than %2 characters").arg(ref).arg(L.field("Ref").size()));
  const int code = findListing(ref);
  if (code != 0) {
    // Found by its Ref, the listing is current already (a Number match may stand elsewhere).
    if (L.field("Code").asInteger() != code || L.state() != db::DatasetState::Browse)
      TReadInRecords::Must(L.locate(QStringLiteral("Code"), code), QStringLiteral("the listing could not be found"));
    if (m_options.newOnly) {
      m_log.Note(ReadInDecision::Skipped, record.place, QStringLiteral("listing %1 is present already").arg(ref));
      return ReadInDecision::Skipped;
    }
    const QString lister = L.field("ListBy").asString().trimmed();
    if (!lister.isEmpty() && m_options.keepListingsOf.contains(lister, Qt::CaseInsensitive)) {
      m_log.Note(ReadInDecision::Skipped, record.place,
                 QStringLiteral("listing %1 is your own listing (%2) and was not updated").arg(ref, lister));
      return ReadInDecision::Skipped;
    }
    TReadInRecords::Must(L.edit(), QStringLiteral("the listing %1 may not be changed").arg(ref));
    if (m_options.rewriteRef)
      L.field("Ref").setAsString(ref);
    // A listing without its property, vendor or advert row (older data) gets the row the record
    // fills: the listing's edit leaves a detail without a row alone.
    const std::pair<db::Dataset *, bool> details[] = {
        {&m_dm.Prop, !record.property.isEmpty()},
        {&m_dm.Vendor, !record.vendor.isEmpty()},
        {&m_dm.AdText, !record.advert.isEmpty() || !record.advertIfEmpty.isEmpty()}};
    for (const auto &[detail, filled] : details)
      if (filled && detail->isActive() && detail->isEmpty())
        TReadInRecords::Must(detail->insert(), QStringLiteral("the listing %1 may not be changed").arg(ref));
  } else if (m_options.existingOnly) {
    m_log.Note(ReadInDecision::Skipped, record.place, QStringLiteral("there is no listing %1").arg(ref));
    return ReadInDecision::Skipped;
  } else {
    TReadInRecords::Must(L.append(), QStringLiteral("the listing could not be added"));
    L.field("Ref").setAsString(ref);
    // A ListDate in the record counts as given even when its value is null, and then the default
    // date is not used.
    if (m_options.newListingDate.isValid() && !record.listing.contains(QStringLiteral("ListDate")))
      L.field("ListDate").setAsDate(m_options.newListingDate);
  }
  QStringList notes = record.notes;
  setListingValues(record, code != 0, notes);
  // The record's transaction is the listing's: a failure anywhere undoes all of it.
  TReadInRecords::Must(PostInOpenTransaction(L), QStringLiteral("the listing %1 could not be saved").arg(ref));
  const int saved = L.field("Code").asInteger();
  m_lastWritten = saved;
  // The index is kept up to date only once it has been loaded; a later load reads the new listing
  // from the table anyway. The entry's former Code is noted first so that Import() can put it
  // back.
  if (m_numbersLoaded) {
    const QString key = RefWithoutLeadingZeros(ref);
    m_numberWritten = std::make_pair(key, m_byNumber.value(key, 0));
    m_byNumber.insert(key, saved);
  }
  QString what =
      code != 0 ? QStringLiteral("listing %1 updated").arg(ref) : QStringLiteral("listing %1 added").arg(ref);
  if (!notes.isEmpty())
    what += QStringLiteral("; ") + notes.join(QStringLiteral("; "));
  m_log.Note(code != 0 ? ReadInDecision::Updated : ReadInDecision::Added, record.place, what);
  return code != 0 ? ReadInDecision::Updated : ReadInDecision::Added;
}

void TListingImportWriter::setListingValues(const ListingImportRecord &record, bool existing, QStringList &notes) {
  T__dmRead &dm = m_dm;
  db::Table &L = dm.Listings;
  // The details' calculated fields are worked out once after their values are set, not after
  // each value (nothing here reads one). The details have no details of their own; the listing's
  // controls stay on, as its details follow what it announces.
  const db::ControlsDisabled quietProperty(dm.Prop), quietVendor(dm.Vendor), quietAdvert(dm.AdText);
  // Ref is left out because the caller has already decided it: set on a new listing, changed on an
  // existing one only with rewriteRef.
  listingImportSet(L, record.listing, {QStringLiteral("Ref")});
  if (!record.agentName.trimmed().isEmpty()) {
    const QString lister = TranslateAgentCode(record.agentName);
    if (!lister.isEmpty())
      L.field("ListBy").setAsString(lister);
    else
      notes << QStringLiteral("the agent \"%1\" has no salesperson code yet, the lister is left as it is")
                   .arg(record.agentName.trimmed());
  }
  listingImportSet(dm.Prop, record.property);
  if (!existing)
    listingImportSet(dm.Prop, record.propertyIfNew);
  listingImportSet(dm.Vendor, record.vendor);
  QStringList leaveInAdvert;
  // Text decides for both fields: a heading over an empty text is replaced, while any text keeps
  // its heading too.
  if (m_options.keepAdvertText && !dm.AdText.field("Text").asString().trimmed().isEmpty())
    leaveInAdvert << QStringLiteral("Text") << QStringLiteral("Heading");
  listingImportSet(dm.AdText, record.advert, leaveInAdvert);
  // Runs after the advert map, so a value that map has just set counts as filled and is not
  // replaced.
  for (auto it = record.advertIfEmpty.cbegin(); it != record.advertIfEmpty.cend(); ++it)
    if (dm.AdText.field(it.key()).asString().trimmed().isEmpty())
      dm.AdText.field(it.key()).setValue(it.value());
  // Comes after the vendor's values, linking the property to the vendor row now current. A
  // property that is not being edited, such as one missing from an older listing, is passed over.
  if (dm.Prop.state() == db::DatasetState::Edit || dm.Prop.state() == db::DatasetState::Insert)
    dm.Prop.field("Owner").setAsInteger(dm.Vendor.field("Code").asInteger());
}

void TListingImportWriter::writeSale(const ListingImportRecord &record) {
  T__dmRead &dm = m_dm;
  // The listing just written is still current; otherwise it is found again.
  const bool current = m_lastWritten != 0 && dm.Listings.state() == db::DatasetState::Browse &&
                       dm.Listings.field("Code").asInteger() == m_lastWritten;
  if (!current) {
    const int code = findListing(record.ref.trimmed());
    TReadInRecords::Must(code != 0 && (dm.Listings.field("Code").asInteger() == code ||
                                       dm.Listings.locate(QStringLiteral("Code"), code)),
                         QStringLiteral("the listing of the sale could not be found"));
  }
  // Taken from the stored listing and not from the record: after a match by number, "123" in the
  // file may be "00123" here, and the check for an earlier sale must use the stored spelling.
  const QString ref = dm.Listings.field("Ref").asString();
  if (dm.SaleOfRefExists(ref, m_options.match == ListingRefMatch::IgnoreCase))
    return;  // the sale was read before
  // Comes after the check for an earlier sale, so a record without a date fails only when a sale
  // would really be created.
  if (!record.saleDate.isValid())
    throw ReadInError(QStringLiteral("the sale of %1 has no date").arg(ref));
  const QString seller = record.saleSeller.trimmed().isEmpty() ? QStringLiteral("O") : record.saleSeller.trimmed();
  if (!m_saleRows)
    m_saleRows = std::make_unique<db::Table>(QStringLiteral("SALES"));
  CreateSalesHistoryRecord(*m_saleRows, dm.Listings, dm.Prop, record.salePrice, seller, record.saleDate);
  ++m_sales;
  m_log.Note(ReadInDecision::Added, record.place, QStringLiteral("Created Sale: %1").arg(ref));
}

bool WriteListingRecords(const QList<ListingImportRecord> &records, TListingImportWriter &writer, TReadInLog &log,
                         ProgressSink &progress, const std::function<void(const ListingImportRecord &)> &written) {
  qint64 done = 0;
  progress.report(0, records.size());
  for (const ListingImportRecord &r : records) {
    if (progress.cancelled()) {
      // Finishing commits the open group, so the listings written before the cancel stay, and the
      // line saying where the read stopped is logged after it.
      writer.Finish();
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      return false;
    }
    // Import() is also true for a skipped listing, so the decision is asked as well before
    // `written` is called.
    if (writer.Import(r) && written &&
        (writer.LastDecision() == ReadInDecision::Added || writer.LastDecision() == ReadInDecision::Updated))
      written(r);
    progress.report(++done, records.size());
  }
  writer.Finish();
  return true;
}

}  // namespace kivo
