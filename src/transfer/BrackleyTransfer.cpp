// The Brackley head-office transfer: FORSALE rows to listing records, BrackleyExtra, the removal
// of listings no longer sent, and the sales file.
#include "transfer/BrackleyTransfer.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadInText.h"
#include "transfer/ReadinDS.h"

#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/AgentCodeTranslation.h"
#include "data/core/StdCalcFields.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace kivo {

namespace {

// A date-time as the program writes one: the date, then the time unless it is midnight exactly.
QString brackleyDateTimeText(const QDateTime &dateTime) {
  // A sale whose line gave only a date was read as midnight, so it is reported without a time
  // nobody wrote. One truly timed at 00:00:00 looks the same.
  if (dateTime.time() == QTime(0, 0))
    return DateToStr(dateTime.date());
  return dateTime.toString(FormatSettings().ShortDateFormat + QLatin1Char(' ') + FormatSettings().LongTimeFormat);
}

}  // namespace

namespace {

const QString kBrackleySection = QStringLiteral("Transfers");

}  // namespace

// Only the first row of SYSTEM is used; with no row the names and codes stay at their defaults.
BrackleySettings BrackleySettingsFromSystem() {
  BrackleySettings s;
  db::Table system(QStringLiteral("SYSTEM"));
  system.setDatabaseName(QStringLiteral("KIVO"));
  system.open();
  system.first();
  if (!system.eof()) {
    s.sperName = system.field("SperName").asString().trimmed();
    const QString sper = system.field("Sper").asString().trimmed();
    // "*" marks an office install and leaves `ownCodes` empty, which OwnListerCode and IsOwnCode
    // allow for. Otherwise the codes are split at semicolons and trimmed, so "AB; CD;" gives AB
    // and CD.
    s.officeInstall = sper == QLatin1String("*");
    if (!s.officeInstall)
      for (const QString &code : sper.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!code.trimmed().isEmpty())
          s.ownCodes << code.trimmed();
  }
  if (const TPermission *p = UserPermission())
    s.actingCode = p->SperCode;
  s.webSite = kivoIni().readString(kBrackleySection, QStringLiteral("BrackleyWebSite"), QString()).trimmed();
  // The page and picture paths are added with a slash of their own, so trailing ones are taken off
  // to avoid doubling it.
  while (s.webSite.endsWith(QLatin1Char('/')))
    s.webSite.chop(1);
  return s;
}

// These keys match what BrackleyListingRecord fills from the address, the street, the vendors and
// the vendor's address. Suburb and the phone numbers are not among them and are still brought up
// to date.
void DropBrackleyAddress(ListingImportRecord &record) {
  record.property.remove(QStringLiteral("Street"));
  record.property.remove(QStringLiteral("St_No"));
  for (const char *name : {"Surname", "LegalName", "Add2"})
    record.vendor.remove(QString::fromLatin1(name));
}

namespace {

// BrackleyExtra: the listing was sent now ("New" the first time, "Updated" after).
void renewBrackleyExtra(db::Table &extra, const QString &ref, const QDateTime &now) {
  // Either branch leaves the table in an edit, which the shared lines below complete with the time
  // and the post.
  if (extra.locate(QStringLiteral("Ref"), ref)) {
    extra.edit();
    extra.field("Comment").setAsString(QStringLiteral("Updated"));
  } else {
    extra.append();
    extra.field("Ref").setAsString(ref);
    extra.field("Comment").setAsString(QStringLiteral("New"));
  }
  extra.field("LastTransfer").setAsDateTime(now);
  extra.post();
}

// Pictures 1 to 5 of a listing on the franchise web site: picture 1 at "/house_pics/<ref>_I.jpg",
// the others at "/HotPropertiesPhotos/<ref>_<n>.jpg".
void queueBrackleyPhotos(const ListingImportRecord &record, const BrackleySettings &s, ListingPhotoQueue &queue,
                         QStringList &problems) {
  QString error;
  // Picture 1 stands for the whole set: when it is there, pictures 2 to 5 are not looked for
  // either.
  if (!CheckForPic(record.ref, 1, npNone, &error).isEmpty())
    return;  // picture 1 is there: nothing is fetched
  // A copy, as the addresses are needed for the queue alone and the caller's record has already
  // been imported.
  ListingImportRecord withPhotos = record;
  const QString ref = QString::fromUtf8(QUrl::toPercentEncoding(record.ref));
  withPhotos.photos << ListingImportPhoto{1, s.webSite + QStringLiteral("/house_pics/%1_I.jpg").arg(ref)};
  for (int n = 2; n <= 5; ++n)
    withPhotos.photos << ListingImportPhoto{
        n, s.webSite + QStringLiteral("/HotPropertiesPhotos/%1_%2.jpg").arg(ref).arg(n)};
  QueueListingPhotos(withPhotos, true, queue, problems);
}

}  // namespace

// A row is turned into a record, marked as sent in BrackleyExtra, held against the options, given
// its second agent's code, imported, and last has its pictures queued. The steps that turn a row
// away add to errors, skippedOld or kept. One the writer itself skips adds to none of them, so
// these counts and `written` may come to less than `rows`.
BrackleyListingsResult ReadBrackleyListings(db::Dataset &forsale, const BrackleySettings &settings,
                                            const BrackleyListingOptions &options, T__dmRead &dm, TReadInLog &log,
                                            ProgressSink &progress) {
  BrackleyListingsResult result;
  db::Table extra(QStringLiteral("BrackleyExtra"));
  extra.setDatabaseName(QStringLiteral("KIVO"));
  extra.open();
  ListingImportOptions writeOptions;
  writeOptions.keepAdvertText = options.dontOverwriteAdverts;
  TListingImportWriter writer(dm, log, writeOptions);
  // Taken once, so the rows of one run share the same transfer time and the same cut-off for
  // unchanged listings, however long the run takes.
  const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
  const qint64 total = forsale.recordCount();
  int row = 0;
  for (forsale.first(); !forsale.eof(); forsale.next()) {
    // Every row taken counts, whether written, skipped or refused.
    progress.report(row, total);
    if (progress.cancelled()) {
      result.cancelled = true;
      log.Stopped({QStringLiteral("FORSALE"), row + 1}, QStringLiteral("the transfer was cancelled"));
      break;
    }
    ++row;
    ++result.rows;
    ListingImportRecord record = BrackleyListingRecord(forsale, settings, row);
    // Checked before BrackleyExtra is touched: a blank or overlong reference must not get a row
    // there, as that row could not be matched to its listing later.
    if (record.ref.isEmpty() || record.ref.size() > extra.field("Ref").size()) {
      ++result.errors;
      log.Note(
          ReadInDecision::Error, record.place,
          record.ref.isEmpty() ? record.error : QStringLiteral("the reference \"%1\" is too long").arg(record.ref));
      continue;
    }
    // This comes before the tests that may skip the row. BrackleyStaleListings goes by
    // LastTransfer, so a listing that is unchanged or left alone must still count as sent, or it
    // would be taken for one that head office has dropped.
    renewBrackleyExtra(extra, record.ref, now);
    if (options.ignoreUnchanged) {
      const QDateTime changed = BrackleyFieldDateTime(forsale, "LastChanged");
      // With `ignoreDays` 30 and a run on 31 March at 10:00, rows last changed before 1 March at
      // 10:00 are skipped. A row without a readable LastChanged is not skipped, as nothing shows
      // it to be old.
      if (changed.isValid() && changed < now.addDays(-options.ignoreDays)) {
        ++result.skippedOld;
        log.Note(
            ReadInDecision::Skipped, record.place,
            QStringLiteral("listing %1 has not changed in the last %2 days").arg(record.ref).arg(options.ignoreDays));
        continue;
      }
    }
    // The listing as it stands: the options may leave it alone or keep parts of it.
    db::Table &L = dm.Listings;
    // The options in this block concern listings already held. A new reference passes by, so it is
    // added in full even with `dontUpdateListings`.
    if (L.locate(QStringLiteral("Ref"), record.ref)) {
      const QString listBy = L.field("ListBy").asString();
      if ((options.dontUpdateMine && settings.IsOwnCode(listBy)) || options.dontUpdateListings) {
        ++result.kept;
        log.Note(ReadInDecision::Skipped, record.place, QStringLiteral("listing %1 is left as it is").arg(record.ref));
        continue;
      }
      if (options.dontChangeAddress)
        DropBrackleyAddress(record);
      // A web address already stored wins; the one built from the settings only fills a blank.
      if (!L.field("WebSite").asString().trimmed().isEmpty())
        record.listing.remove(QStringLiteral("WebSite"));
    }
    // Names the translation table cannot hold are reported and left untranslated.
    const int nameWidth = 50;
    if (record.agentName.size() > nameWidth) {
      result.problems << record.agentName + QStringLiteral("\r is too long to be an agent");
      record.agentName.clear();
    }
    const QString second = BrackleyFieldText(forsale, "Listed_By");
    if (second.size() > nameWidth) {
      result.problems << second + QStringLiteral("\r is too long to be an agent");
    } else if (!second.isEmpty()) {
      const QString code = TranslateAgentCode(second);
      // A name without a code leaves ListBy2 out of the record. The name itself is still in the
      // other features as "Second Agent".
      if (!code.isEmpty())
        record.listing.insert(QStringLiteral("ListBy2"), code);
    }
    if (!writer.Import(record)) {
      ++result.errors;
    } else if (writer.LastDecision() != ReadInDecision::Skipped) {
      ++result.written;
      // Read from the table rather than the record, which has no Status when the row's was blank
      // or unknown. A and C are the codes given to Current and Under Offer, so sold and withdrawn
      // listings get no pictures.
      const QString status = dm.Listings.field("Status").asString();
      if (!settings.webSite.isEmpty() && (status == QLatin1String("A") || status == QLatin1String("C")))
        queueBrackleyPhotos(record, settings, result.photos, result.problems);
    }
  }
  // Reached after a cancel as well, since that only breaks out of the loop; the rows imported
  // before it are finished in the same way.
  writer.Finish();
  if (!result.cancelled)
    progress.report(row, total);
  return result;
}

// Names the listings and removes nothing itself. Only references with a BrackleyExtra row are
// considered, so a listing that never came from head office cannot appear. An office install gets
// an empty list.
QStringList BrackleyStaleListings(const BrackleySettings &settings, int days, const QDate &today) {
  QStringList refs;
  if (settings.officeInstall)
    return refs;
  // Counted from the start of the day: with 14 days and today 20 May, a listing sent at any time
  // on 6 May is still current. A row with no valid LastTransfer is treated as stale.
  const QDateTime before = today.addDays(-days).startOfDay();
  db::Table extra(QStringLiteral("BrackleyExtra"));
  extra.setDatabaseName(QStringLiteral("KIVO"));
  extra.open();
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.setDatabaseName(QStringLiteral("KIVO"));
  listings.open();
  for (extra.first(); !extra.eof(); extra.next()) {
    const QDateTime last = extra.field("LastTransfer").asDateTime();
    if (last.isValid() && last >= before)
      continue;
    const QString ref = extra.field("Ref").asString().trimmed();
    // BrackleyExtra may still hold a reference whose listing has gone. The locate also puts
    // `listings` on the row whose ListBy is read next.
    if (ref.isEmpty() || !listings.locate(QStringLiteral("Ref"), ref))
      continue;
    if (settings.IsOwnCode(listings.field("ListBy").asString()))
      continue;  // the agent's own listings stay whatever head office sends
    refs << ref;
  }
  return refs;
}

// Each sale is handled in its own Write, so one that fails does not undo those before it. The
// lines returned are for the user; skipped sales appear in the log alone.
QStringList WriteBrackleySales(const QList<BrackleySale> &sales, T__dmRead &dm, TReadInLog &log,
                               ProgressSink &progress) {
  QStringList report;
  TReadInRecords records(dm, log);
  db::Table salesTable(QStringLiteral("sales"));
  salesTable.setDatabaseName(QStringLiteral("KIVO"));
  salesTable.open();
  qint64 done = 0;
  for (const BrackleySale &sale : sales) {
    const ReadInPlace place{QStringLiteral("brackleysales.csv"), sale.line};
    progress.report(done++, sales.size());
    if (progress.cancelled()) {
      log.Stopped(place, QStringLiteral("the transfer was cancelled"));
      break;
    }
    // Nothing is written through this table object, so it is refreshed before the lookup to take
    // in sales added since it was opened, such as an earlier line of the same file.
    salesTable.refresh();
    if (salesTable.locate(QStringLiteral("Ref"), sale.ref)) {
      log.Note(ReadInDecision::Skipped, place, QStringLiteral("the sale of %1 was read before").arg(sale.ref));
      continue;
    }
    // Besides checking that the listing exists, this puts Listings on it; the work below reads and
    // edits the current row without locating it again.
    if (!dm.Listings.locate(QStringLiteral("Ref"), sale.ref)) {
      log.Note(ReadInDecision::Skipped, place, QStringLiteral("there is no listing %1").arg(sale.ref));
      continue;
    }
    // Declared outside the work so that it stays empty when the work ends before the text is made,
    // and such a sale is then left out of the report.
    QString line;
    records.Write(place, [&] {
      db::Table &L = dm.Listings;
      const QString address = QString(dm.Prop.field("St_No").asString().trimmed() + QLatin1Char(' ') +
                                      dm.Prop.field("Street").asString().trimmed())
                                  .trimmed();
      CreateSalesHistoryRecord(L, dm.Prop, sale.price, QStringLiteral("O"), sale.date.date());
      // A listing already marked sold is not edited, so its StatusDate stays as it was and only
      // the sales history gains a record.
      if (L.field("Status").asString() != QLatin1String("S")) {
        TReadInRecords::Must(L.edit(), QStringLiteral("the listing %1 may not be changed").arg(sale.ref));
        L.field("Status").setAsString(QStringLiteral("S"));
        L.field("StatusDate").setAsDateTime(QDateTime::currentDateTime());
        TReadInRecords::Must(L.post(), QStringLiteral("the listing %1 could not be saved").arg(sale.ref));
      }
      line = QStringLiteral("New Sale: %1 (%2); Sold For %3 on %4")
                 .arg(sale.ref, address)
                 .arg(sale.price)
                 .arg(brackleyDateTimeText(sale.date));
      log.Note(ReadInDecision::Added, place, line);
    });
    if (!line.isEmpty())
      report << line;
  }
  // `done` was raised as each line was begun, so after a full run it equals the number of sales
  // and the progress ends complete. After a cancel it is left where it stopped.
  if (!progress.cancelled())
    progress.report(done, sales.size());
  return report;
}

}  // namespace kivo
