// The KPX export's records written into listings through the shared listing writer.
#include "transfer/KPXListing.h"

#include "transfer/KPXFile.h"
#include "transfer/OwnListings.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadInText.h"
#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kivo {

namespace {

// Reads an export file into the listing tables and then prepares the photo fetch for listings that
// lack a picture. The options come from the INI file and decide how the shared writer treats
// listings that already exist. The reader validates the header, cuts the body into records,
// converts each one with the listing table's present state in view, and hands it to the writer.
// References it collects on the way can be passed to the photo queue builder, which turns them
// into numbered addresses on the photo host.
const QString kKPXSection = QStringLiteral("Transfers");

}  // namespace

KPXReadInOptions KPXReadInOptionsFromIni() {
  const TKivoIni &ini = kivoIni();
  KPXReadInOptions o;
  o.useAgentCodes = ini.readBool(kKPXSection, QStringLiteral("KPX_UseAgentCodes"), true);
  o.noOverwriteVendor = ini.readBool(kKPXSection, QStringLiteral("KPX_NoOverwriteVendor"), true);
  o.amendCase = ini.readBool(kKPXSection, QStringLiteral("KPX_AmmendCase"), true);
  // The setting is held to 0, 1 or 2, so a stray 7 in the file acts as 2; a missing one gives 1.
  o.overwrite = qBound(0, ini.readInteger(kKPXSection, QStringLiteral("KPX_OverwriteListing"), 1), 2);
  o.noOverwriteAdverts = ini.readBool(kKPXSection, QStringLiteral("KPX_NoOverwriteAdverts"), false);
  return o;
}

// The key names must stay the same as those in KPXReadInOptionsFromIni, or a saved choice would
// not be found again.
void SaveKPXReadInOptions(const KPXReadInOptions &o) {
  TKivoIni &ini = kivoIni();
  ini.writeBool(kKPXSection, QStringLiteral("KPX_UseAgentCodes"), o.useAgentCodes);
  ini.writeBool(kKPXSection, QStringLiteral("KPX_NoOverwriteVendor"), o.noOverwriteVendor);
  ini.writeBool(kKPXSection, QStringLiteral("KPX_AmmendCase"), o.amendCase);
  ini.writeInteger(kKPXSection, QStringLiteral("KPX_OverwriteListing"), o.overwrite);
  ini.writeBool(kKPXSection, QStringLiteral("KPX_NoOverwriteAdverts"), o.noOverwriteAdverts);
}

KPXReadResult ReadKPXFile(const QString &fileName, T__dmRead &dm, TReadInLog &log, const KPXReadInOptions &options,
                          const KPXReadHooks &hooks, QStringList *photoRefs) {
  KPXReadResult result;
  const QString shortName = QFileInfo(fileName).fileName();
  const auto refuse = [&](int line, const QString &why) {
    result.refused = true;
    result.error = line > 0 ? QStringLiteral("%1, line %2: %3").arg(shortName).arg(line).arg(why)
                            : QStringLiteral("%1: %2").arg(shortName, why);
    log.Refused({shortName, line}, why);
    return result;
  };
  // The whole file is read and checked before anything is written.
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return refuse(0, file.errorString());
  result.fileTime = QFileInfo(file).lastModified();
  QString text;
  int badLine = 0;
  if (!DecodeContactText(file.readAll(), text, badLine))
    return refuse(badLine, QStringLiteral("this is not a text file"));
  file.close();
  // The pair \r\n is tried first, so a Windows line break is found as one break. No break at all
  // gives -1: the whole text is then the header and the body stays empty.
  const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  const QString headerLine = lineEnd < 0 ? text : text.left(lineEnd);
  const QStringList names = KPXHeaderNames(headerLine);
  if (names.isEmpty())
    return refuse(1, QStringLiteral("the first line holds no field names"));
  if (!names.contains(QStringLiteral("ListingNo")))
    return refuse(1, QStringLiteral("the first line has no \"ListingNo\" field; this is not a KPX export"));
  QString body;
  if (lineEnd >= 0)
    body = text.mid(lineEnd + (text.mid(lineEnd, 2) == QLatin1String("\r\n") ? 2 : 1));
  const int columns = int(names.size());
  const QList<KPXRecord> records = ReadKPXRecords(body, columns, 2);

  // One object serves the whole loop; after it, the names left unused or missing are asked of it.
  KPXValues values(names);
  ListingImportOptions writeOptions;
  writeOptions.match = ListingRefMatch::Exact;
  writeOptions.keepAdvertText = options.noOverwriteAdverts;
  writeOptions.saleWhenSkipped = true;
  // Fewer than ten columns marks a status file. It goes through KPXStatusRecord and may touch
  // existing listings only, whatever the overwrite option says.
  const bool statusOnly = columns < 10;
  if (statusOnly)
    writeOptions.existingOnly = true;
  else if (options.overwrite == 2)
    writeOptions.newOnly = true;
  else if (options.overwrite == 1)
    writeOptions.keepListingsOf = OwnListingCodes();
  TListingImportWriter writer(dm, log, writeOptions);

  for (const KPXRecord &rec : records) {
    // Cancelling is looked at between records, so a record is not left half done. It ends just the
    // loop: the writer is still finished and the totals are still filled in.
    if (hooks.cancelled && hooks.cancelled()) {
      result.cancelled = true;
      log.Stopped({shortName, rec.firstLine}, QStringLiteral("the read was cancelled"));
      break;
    }
    QElapsedTimer timer;
    timer.start();
    ++result.records;
    const ReadInPlace where{shortName, rec.firstLine};
    // A comma inside a value also splits it, so a record can hold too many values. With three
    // columns, "1,Smith, John,5" yields four and is passed over, because its values no longer line
    // up with the names.
    if (rec.cutShort || rec.values.size() != columns) {
      const QString message =
          rec.cutShort ? QStringLiteral("The file ends inside this record: %1 in this record, there should be %2")
                             .arg(rec.values.size())
                             .arg(columns)
                       : QStringLiteral("%1 in this record, there should be %2").arg(rec.values.size()).arg(columns);
      ++result.shown;
      // A record cut short is the last one, so no later record resets this flag.
      result.cutShort = rec.cutShort;
      log.Note(ReadInDecision::Error, where, message + QStringLiteral("; the record was not read in"));
      if (hooks.showRecord)
        hooks.showRecord(names, rec.values, message);
      // The continue below bypasses the step call at the loop's end, so progress is reported here
      // as well.
      if (hooks.step)
        hooks.step(rec.lines, timer.elapsed() / 1000.0);
      continue;
    }
    values.SetRecord(rec.values);
    const QString ref = values.Value(QStringLiteral("ListingNo")).toUpper().trimmed();
    const ReadInPlace place{shortName, rec.firstLine, ref};
    ListingImportRecord record;
    if (statusOnly) {
      record = KPXStatusRecord(values, place);
    } else {
      // The listing's present state is read before the record is built, since KPXListingRecord
      // takes it into account. An empty reference is not looked up and counts as a new listing; a
      // null or zero price counts as no price.
      KPXListingNow now;
      db::Table &L = dm.Listings;
      if (!ref.isEmpty() && L.locate(QStringLiteral("Ref"), ref)) {
        now.exists = true;
        now.buyerReq = L.field("BuyerReq").asString();
        now.hasListPrice = !L.field("ListPrice").isNull() && L.field("ListPrice").asFloat() != 0;
      }
      record = KPXListingRecord(values, options, now, place);
    }
    // Photos are wanted for listings that were imported and not skipped, whose status is now A or
    // C and whose first picture is missing. An error from the picture check is not taken as a
    // missing picture, and a reference that occurs twice in the file is listed once.
    if (writer.Import(record) && writer.LastDecision() != ReadInDecision::Skipped && photoRefs) {
      const QString status = dm.Listings.field("Status").asString();
      QString error;
      if ((status == QLatin1String("A") || status == QLatin1String("C")) &&
          CheckForPic(ref, 1, npNone, &error).isEmpty() && error.isEmpty() && !photoRefs->contains(ref))
        *photoRefs << ref;
    }
    if (hooks.step)
      hooks.step(rec.lines, timer.elapsed() / 1000.0);
  }
  // The counts and the summary are taken after the writer has finished.
  writer.Finish();
  result.added = writer.ListingsAdded();
  result.updated = writer.ListingsUpdated();
  result.sales = writer.SalesCreated();
  result.unused = values.Unused();
  result.missing = values.Missing();
  result.summary = writer.Summary();

  // The file's date is the office's last transfer.
  db::Table system(QStringLiteral("SYSTEM"));
  system.setDatabaseName(QStringLiteral("KIVO"));
  system.open();
  system.first();
  // With no row in SYSTEM, or when it cannot be put into edit, the date is not stored there; the
  // current user's copy is set regardless.
  if (!system.eof() && system.edit()) {
    system.field("LastTransfer").setAsDateTime(result.fileTime);
    system.post();
  }
  if (TPermission *user = UserPermission())
    user->LastTransfer = result.fileTime;
  return result;
}

// A host that is unset or not a web address gives an empty queue and one entry in the problems
// list.
ListingPhotoQueue KPXPhotoQueue(const QStringList &refs, const QString &host, bool custom, QStringList &problems) {
  ListingPhotoQueue queue;
  QString base = host.trimmed();
  // KPXPhotoUrls puts its own slash after the host, so trailing ones are dropped here.
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  if (base.isEmpty()) {
    problems << QStringLiteral("The franchise's photo host is not set; no photo was fetched");
    return queue;
  }
  // A host may name its own scheme ("https://photos.example"); only the web's are fetched.
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?![0-9])"));
  const QRegularExpressionMatch m = scheme.match(base);
  if (!m.hasMatch())
    base = QStringLiteral("http://") + base;
  else if (m.captured(1).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
           m.captured(1).compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    problems
        << QStringLiteral("The franchise's photo host \"%1\" is not a web address; no photo was fetched").arg(host);
    return queue;
  }
  for (const QString &ref : refs) {
    ListingImportRecord record;
    record.ref = ref;
    const QStringList urls = KPXPhotoUrls(base, ref, custom);
    // Photo numbers start at 1, so the address without a number becomes photo 1 and the one with
    // _2 becomes photo 2.
    for (int n = 0; n < urls.size(); ++n)
      record.photos << ListingImportPhoto{n + 1, urls.at(n)};
    QueueListingPhotos(record, false, queue, problems);
  }
  return queue;
}

}  // namespace kivo
