/*
 * Carries out one publishing run, from the choice of a profile to the marks for uploaded photos.
 * RunInternetPublish empties the work folder and then takes one of three ways: a document from an
 * export hook for ALLVANE, files from an export hook for TRADEME, or a walk over the ticked
 * listings that appends records and prepares pictures. The helpers share a Writer, whose folder,
 * data file and limits must be set before the walk starts. Archive, upload and marking follow in
 * that order, and a failure while preparing ends the run before the upload.
 */
#include "data/publishing/PublishRun.h"

#include "archive/ZipApi.h"
#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/PrivateFolder.h"
#include "data/core/KivoGlobalData.h"
#include "data/listings/GalleryDS.h"
#include "data/publishing/GlobeWriter.h"
#include "data/publishing/IlsWriter.h"
#include "data/publishing/PublishPictures.h"
#include "data/publishing/PublishProfiles.h"
#include "imaging/IProcessing.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace kivo {

namespace PublishRun {

bool isKind(const TKivoIPO &ipo, const char *kind) {
  return ipo.ProfileName.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
}

// Empty when nobody is signed in, which readAgent treats like an unknown salesperson.
QString signedInCode() {
  const TPermission *p = UserPermission();
  return p ? p->SperCode.trimmed() : QString();
}

QString text(db::Dataset &ds, const char *field) { return ds.field(QLatin1String(field)).asString(); }

// Does nothing to an open table, so it can be called before each use without reopening it.
void ensureOpen(db::Dataset &ds) {
  if (!ds.isActive())
    ds.open();
}

// Appends bytes to the data file; a file that cannot be written ends the run.
void appendBytes(const QString &path, const QByteArray &bytes) {
  // The file is opened and closed for each call, so a record has left Qt's buffer before the next
  // one is added. A short write counts as a failure too.
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size())
    throw std::runtime_error(QStringLiteral("Could not write %1: %2").arg(path, f.errorString()).toStdString());
}

// Slot numbers start at 1 and are clamped to the array: n = 6 reads Pictures[5], and n = 7 would
// read the same one.
PublishPictureSlot slotOf(const TKivoIPO &ipo, int n) {
  const TIPOPicture &p = ipo.Pictures[std::clamp(n, 1, kIPOPictureSlots) - 1];
  PublishPictureSlot s;
  s.useThumb = p.UseThumb;
  s.thumbWidth = p.ThumbWidth;
  s.thumbHeight = p.ThumbHeight;
  s.maxThumbSize = p.MaxThumbSize;
  s.usePic = p.UsePic;
  s.picOptions = p.PicOptions;
  s.picWidth = p.PicWidth;
  s.picHeight = p.PicHeight;
  s.maxPicSize = p.MaxPicSize;
  return s;
}

// Prepares picture n of the code for the profile into the folder (ILS kinds use slot 1).
void processImage(const TKivoIPO &ipo, const QString &folder, const QString &code, int n) {
  PublishPictureJob job;
  job.profileName = ipo.ProfileName;
  job.code = code;
  job.number = n;
  job.folder = folder;
  // Only the settings come from slot 1 for the ILS kinds; job.number stays n, so picture 7 keeps
  // its own number in the file name. picturesRoot stays empty, which selects the settings'
  // pictures root.
  job.slot = slotOf(ipo, IsIlsProfileKind(ipo.ProfileName) ? 1 : n);
  NewProcessImage(job);
}

// The table must already be open. The search moves its current row, so callers cannot count on
// their position afterwards.
bool photoMarked(T__dmGallery &g, const QString &profileName, const QString &ref, int n) {
  return g.tPhotosOnline.locate(
      {QStringLiteral("ProfileName"), QStringLiteral("ListingRef"), QStringLiteral("PhotoNumber")},
      {profileName, ref, n});
}

// On success the table stays on the record found, and writeIls reads its fields from there.
bool hasIlsRecord(db::Table &ils, const QString &ref) {
  ensureOpen(ils);
  return ils.locate(QStringLiteral("Ref"), ref);
}

// Answers with an empty text for a blank code, a null number or a database error. The error is
// swallowed here because it would otherwise reach the walk in RunInternetPublish and cost the
// whole listing for want of one number.
QString realEnzNumber(const QString &linkCode) {
  if (linkCode.trimmed().isEmpty())
    return QString();
  try {
    const QVariant v = db::OpenQueryField(QStringLiteral("select RealENZNumber from SPERS where LinkCode = ?"), kKivo,
                                          {linkCode.trimmed()});
    return v.isNull() ? QString() : v.toString().trimmed();
  } catch (const db::DbError &) {
    return QString();
  }
}

// The run's state for the record writer.
struct Writer {
  // The module and the profile are borrowed, so both have to outlive the Writer.
  T__dmGallery &g;
  TKivoIPO &ipo;
  // Ends with "/", since file names are appended to it directly.
  QString folder;
  QString dataFile;
  db::Table ils{QStringLiteral("REALENZ_MAIN")};
  // A starting value only: RunInternetPublish replaces it with the configured limit before the
  // walk.
  int maxPhotos = 10;
  QString officeId;
};

// Moves the module's listing table (and its property and primary advert) to the listing.
void tieListing(T__dmGallery &g, int code) {
  for (db::Dataset *t : {static_cast<db::Dataset *>(&g.Listings), static_cast<db::Dataset *>(&g.Prop),
                         static_cast<db::Dataset *>(&g.AdText)})
    ensureOpen(*t);
  // DbError is the type the walk catches for a single listing, so a listing deleted since the
  // query ran is skipped and the run goes on.
  if (!g.Listings.locate(QStringLiteral("Code"), code))
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The listing has gone"), QStringLiteral("LISTINGS"));
}

// The agent of the record: the signed-in salesperson, or the listing's own when signed in as the
// office. Fills the four agent values (empty when the salesperson is not found).
void readAgent(T__dmGallery &g, GlobeListingRow &row) {
  QString code = signedInCode();
  // The code "O" stands for the office, which is no salesperson, so the record names the one who
  // listed the property.
  if (code == QLatin1String("O"))
    code = text(g.Listings, "ListBy").trimmed();
  ensureOpen(g.Spers);
  if (code.isEmpty() || !g.Spers.locate(QStringLiteral("LinkCode"), code))
    return;
  row.agentFullName = text(g.Spers, "FullName");
  row.agentFullPhone = text(g.Spers, "FullPhone");
  row.agentEMail = text(g.Spers, "EMail");
  row.agentLinkCode = text(g.Spers, "LinkCode");
}

// Collects the listing, property, advert and agent values, appends one record to the data file and
// then prepares the pictures. tieListing must have run, because the values come from the current
// rows of the module's tables.
void writeGlobe(Writer &w) {
  T__dmGallery &g = w.g;
  GlobeListingRow row;
  row.ref = text(g.Listings, "Ref");
  row.currPrice = text(g.Listings, "CurrPrice");
  row.displayPrice = text(g.Listings, "DisplayPrice");
  row.catDesc = text(g.Listings, "CatDesc");
  row.bedrooms = text(g.Listings, "Bedrooms");
  row.pic1 = text(g.Listings, "Pic1");
  row.pic4 = text(g.Listings, "Pic4");
  row.webSite = text(g.Listings, "WebSite");
  row.nextOHDate = text(g.Listings, "NextOHDate");
  row.stNo = text(g.Prop, "St_No");
  row.street = text(g.Prop, "Street");
  row.suburb = text(g.Prop, "Suburb");
  row.district = text(g.Prop, "District");
  row.gv = text(g.Prop, "GV");
  row.lv = text(g.Prop, "LV");
  row.landArea = text(g.Prop, "LandArea");
  row.landAreaUnit = text(g.Prop, "LandAreaUnit");
  row.bathrooms = text(g.Prop, "Bathrooms");
  row.garaging = text(g.Prop, "Garaging");
  // A listing may have no advert; its text values then stay empty and the record is still written.
  if (!g.AdText.isEmpty()) {
    row.heading = text(g.AdText, "Heading");
    row.text = text(g.AdText, "Text");
    row.adFeatures = text(g.AdText, "AdFeatures");
    row.features = text(g.AdText, "Features");
  }
  readAgent(g, row);
  GlobeOptions options;
  options.customField1 = w.ipo.CustomField[0];
  options.customField2 = w.ipo.CustomField[1];
  appendBytes(w.dataFile, GlobeRecordBytes(row, options));
  // No check for missing pictures is needed, since NewProcessImage writes nothing when there is no
  // source.
  for (int n = 1; n <= 5; ++n)
    processImage(w.ipo, w.folder, row.ref, n);
  // Picture 6 uses the settings of slot 6 but is the agent's own picture 1, so the code JS gives
  // JS.jpg. Without an agent found there is no code to look for.
  if (!row.agentLinkCode.isEmpty())
    processImage(w.ipo, w.folder, row.agentLinkCode, 6);
}

// Builds one ILS record from the listing, its property and advert, and its row in REALENZ_MAIN,
// then prepares the pictures not yet marked as online. A listing without such a row is left out
// with a message.
void writeIls(Writer &w) {
  T__dmGallery &g = w.g;
  const QString ref = text(g.Listings, "Ref");
  if (!hasIlsRecord(w.ils, ref)) {
    w.ipo.Messages << ref + QStringLiteral(" No ILS Record for, ignoring ");
    return;
  }
  IlsListingRow row;
  row.ref = ref;
  row.bedrooms = text(g.Listings, "Bedrooms");
  row.webSite = text(g.Listings, "WebSite");
  row.listDate = g.Listings.field(QStringLiteral("ListDate")).asDate();
  row.creationDate = g.Listings.field(QStringLiteral("CreationDate")).asDate();
  row.currDate = g.Listings.field(QStringLiteral("CurrDate")).asDate();
  const QString listBy2 = text(g.Listings, "ListBy2").trimmed();
  row.hasListBy2 = !listBy2.isEmpty();
  // With 14 pictures on disk and a limit of 10 the record says 10, which matches the range of the
  // picture loop at the end.
  row.pictureCount = std::min(CheckForPicNumber(ref), w.maxPhotos);
  row.listByNumber = realEnzNumber(text(g.Listings, "ListBy"));
  row.listBy2Number = realEnzNumber(listBy2);
  row.suburb = text(g.Prop, "Suburb");
  row.stNo = text(g.Prop, "St_No");
  row.street = text(g.Prop, "Street");
  row.floorAreaM2 = text(g.Prop, "FloorAreaM2");
  row.landAreaM2 = text(g.Prop, "LandAreaM2");
  row.landArea = text(g.Prop, "LandArea");
  row.landAreaUnit = text(g.Prop, "LandAreaUnit");
  row.yearBuilt = text(g.Prop, "YearBuilt");
  row.garaging = text(g.Prop, "Garaging");
  if (!g.AdText.isEmpty()) {
    row.heading = text(g.AdText, "Heading");
    row.text = text(g.AdText, "Text");
  }
  // Reads the row that hasIlsRecord found above, so nothing in between may move w.ils.
  const auto ilsText = [&](const QString &name) { return w.ils.field(name).asString(); };
  row.listingType = ilsText(QStringLiteral("ListingType"));
  row.listingClassCode = ilsText(QStringLiteral("ListingClassCode"));
  row.subDivisionNumber = ilsText(QStringLiteral("SubDivisionNumber"));
  row.saleType = ilsText(QStringLiteral("SaleType"));
  row.pricingCode = ilsText(QStringLiteral("PricingCode"));
  row.priceCurrent = ilsText(QStringLiteral("PriceCurrent"));
  row.priceMin = ilsText(QStringLiteral("PriceMin"));
  row.priceMax = ilsText(QStringLiteral("PriceMax"));
  row.pubAddrWeb = ilsText(QStringLiteral("PubAddrWeb"));
  row.newConstructionYN = ilsText(QStringLiteral("NewConstructionYN"));
  row.noOfStories = ilsText(QStringLiteral("NoOfStories"));
  row.bathrooms = ilsText(QStringLiteral("Bathrooms"));
  row.ensuites = ilsText(QStringLiteral("Ensuites"));
  // The fields are numbered from 1 and the array from 0: Features1 goes to features[0].
  for (int n = 1; n <= kIlsFeatureCount; ++n)
    row.features[size_t(n - 1)] = ilsText(QStringLiteral("Features%1").arg(n));
  w.ipo.Messages << IlsRecordWarnings(row);
  IlsOptions options;
  options.dataFile = w.ipo.DataFile;
  options.officeId = w.officeId;
  appendBytes(w.dataFile, IlsRecordBytes(row, options));
  ensureOpen(g.tPhotosOnline);
  // Brings in marks stored since the table was opened, so that the loop below judges by the
  // current ones.
  g.tPhotosOnline.refresh();
  // Pictures already online are not prepared again: if only picture 2 is marked, 1 and 3 are still
  // written. The record's picture count is not reduced by this.
  for (int n = 1; n <= w.maxPhotos; ++n)
    if (!photoMarked(g, w.ipo.ProfileName, ref, n))
      processImage(w.ipo, w.folder, ref, n);
}

// "INTERNET" for the listings query's current row.
void internetPublish(Writer &w) {
  if (isKind(w.ipo, "GLOBE") || IsILSProfile(w.ipo)) {
    // The walk moves ListingsQuery, while the writers read the module's tables, so these have to
    // be moved to the same listing first.
    tieListing(w.g, w.g.ListingsQuery.field(QStringLiteral("code")).asInteger());
    if (isKind(w.ipo, "GLOBE"))
      writeGlobe(w);
    else
      writeIls(w);
  }
}

// The hook lets a caller fix the time that goes into archive names and photo marks.
QDateTime clock(const TPublishRunHooks &hooks) { return hooks.now ? hooks.now() : QDateTime::currentDateTime(); }

}  // namespace PublishRun

// A profile file without a ProfileName loads as "NONE" and is therefore turned down here.
bool IsPublishableProfileKind(const QString &profileName) {
  for (const char *kind : {"GLOBE", "REALENZ", "NALVO", "ALLVANE", "PORTPLUS", "TRADEME"})
    if (profileName.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Moves the folder's own files into a new archive and returns their names. Subfolders and symbolic
// links are left out, and the originals are deleted only once the archive is complete.
QStringList PackFolderIntoArchive(const QString &folder, const QString &archivePath) {
  const QDir dir(folder);
  // The archive usually lies in the same folder, and one left from an earlier run must not be
  // packed into itself.
  const QString archiveName = QFileInfo(archivePath).fileName();
  QStringList names;
  for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
    if (fi.isFile() && !fi.isSymLink() && fi.fileName() != archiveName)
      names << fi.fileName();
  QString problem;
  // ZIP_TRUNCATE drops the content of an existing archive, so old entries do not mix with the new
  // ones.
  zip_t *zip = OpenZip(archivePath, ZIP_CREATE | ZIP_TRUNCATE, &problem);
  if (!zip) {
    throw std::runtime_error("Could not create the archive " + archivePath.toStdString() + ": " +
                             problem.toStdString());
  }
  for (const QString &name : names) {
    // libzip only notes the path here and reads the file when the archive is closed, so the files
    // must stay in place until then.
    zip_source_t *src = libzip::source_file(zip, QFile::encodeName(dir.filePath(name)).constData(), 0, -1);
    if (!src || libzip::file_add(zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // The message is copied first, because discarding the archive frees the memory it comes
      // from.
      const std::string why = libzip::strerror(zip);
      // A source belongs to the archive only after a successful add; until then it has to be freed
      // here.
      if (src)
        libzip::source_free(src);
      libzip::discard(zip);
      QFile::remove(archivePath);
      throw std::runtime_error("Could not add " + name.toStdString() + " to the archive: " + why);
    }
  }
  if (libzip::close(zip) != 0) {
    const std::string why = libzip::strerror(zip);
    // A failed close leaves the archive handle open, so it still has to be discarded.
    libzip::discard(zip);
    QFile::remove(archivePath);
    throw std::runtime_error("Could not write the archive " + archivePath.toStdString() + ": " + why);
  }
  // Reached only after a successful close; on any earlier failure the originals are still there.
  for (const QString &name : names)
    QFile::remove(dir.filePath(name));
  return names;
}

int MarkPhotosOnline(T__dmGallery &g, const TGalleryTicks &ticks, const TKivoIPO &ipo, int count,
                     const QDateTime &when) {
  using namespace PublishRun;
  // photoMarked searches this table for every picture, so it has to be open and current before the
  // walk.
  ensureOpen(g.tPhotosOnline);
  g.tPhotosOnline.refresh();
  db::Table ils(QStringLiteral("REALENZ_MAIN"));
  const bool ilsKind = IsILSProfile(ipo);
  int written = 0;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("PHOTOSONLINE");
  walk.Step = [&](const QString &page) {
    if (page != QLatin1String("Listings"))
      return true;
    const QString ref = g.ListingsQuery.field(QStringLiteral("Ref")).asString();
    // Such a listing was left out of the upload by writeIls, so its photos must not be marked.
    if (ilsKind && !hasIlsRecord(ils, ref))
      return true;
    for (int n = 1; n <= count; ++n) {
      // Repeating the marking adds no duplicates. With count = 10, pictures 1 to 3 on disk and 1
      // already marked, rows for 2 and 3 are added and the result is 2.
      if (CheckForPic(ref, n, npNone).isEmpty() || photoMarked(g, ipo.ProfileName, ref, n))
        continue;
      g.tPhotosOnline.append();
      g.tPhotosOnline.field(QStringLiteral("ProfileName")).setAsString(ipo.ProfileName);
      g.tPhotosOnline.field(QStringLiteral("ListingRef")).setAsString(ref);
      g.tPhotosOnline.field(QStringLiteral("PhotoNumber")).setAsInteger(n);
      g.tPhotosOnline.field(QStringLiteral("WhenUploaded")).setAsDateTime(when);
      // Counts only rows that were really stored.
      if (g.tPhotosOnline.post())
        ++written;
    }
    return true;
  };
  ProcessSelectedRows(g, ticks, walk);
  return written;
}

// Takes the run through its stages and reports how far it came. A missing title leaves the default
// outcome, an unusable profile gives Refused, an export that was not carried out Cancelled, and an
// exception during preparation Failed.
TPublishRunResult RunInternetPublish(T__dmGallery &g, const TGalleryTicks &ticks, const TPublishRunHooks &hooks) {
  using namespace PublishRun;
  using Outcome = TPublishRunResult::Outcome;
  TPublishRunResult result;
  // Only a warning: the run continues and the user can still choose a profile.
  if (ticks.Listings.isEmpty())
    showMessage(QStringLiteral("Warning: You have not selected anything for uploading"));

  const QString title = hooks.chooseTitle ? hooks.chooseTitle() : QString();
  if (title.isEmpty())
    return result;

  std::unique_ptr<TKivoIPO> ipo;
  try {
    // The hook may supply its own profile object and may also return null, which is refused below
    // without a message.
    ipo = hooks.makeProfile ? hooks.makeProfile(title) : IPOFactoryMethod(title);
  } catch (const std::exception &e) {
    result.outcome = Outcome::Refused;
    result.error = QString::fromStdString(e.what());
    showMessage(result.error);
    return result;
  }
  if (!ipo) {
    result.outcome = Outcome::Refused;
    return result;
  }
  result.profileName = ipo->ProfileName;
  if (!IsPublishableProfileKind(ipo->ProfileName)) {
    result.outcome = Outcome::Refused;
    result.error = QStringLiteral("The Profile Type %1 is not yet supported").arg(ipo->ProfileName);
    showMessage(result.error);
    return result;
  }

  const bool globe = isKind(*ipo, "GLOBE");
  const bool ilsKind = IsILSProfile(*ipo);
  const bool allvane = isKind(*ipo, "ALLVANE");
  const bool tradeMe = isKind(*ipo, "TRADEME");

  Writer w{g, *ipo};
  QString xmlFile;  // the REAXML document, which holds the portal password
  try {
    w.folder = GetInternetPublishDir();
    // Leftovers of an earlier run would otherwise be packed or uploaded with this one, so this
    // must come before the first file is created.
    EmptyPrivateFolder(w.folder);

    if (globe || ilsKind) {
      // GLOBE has a fixed file name. An ILS name comes unchecked from the profile's DataFile
      // setting, hence the check before it is joined to the folder.
      const QString name = globe ? QStringLiteral("vendara.dat") : ipo->DataFileName();
      if (!IsSafePublishName(name))
        throw std::runtime_error(
            QStringLiteral("The data file name \"%1\" cannot name a file.").arg(name).toStdString());
      w.dataFile = w.folder + name;
      result.dataFile = w.dataFile;
      // A failed delete only gives a message, since the truncating open below decides whether the
      // file can be used.
      if (QFileInfo::exists(w.dataFile) && !QFile::remove(w.dataFile))
        showMessage(QStringLiteral("Could not delete web Datafile"));
      // Creates the file empty or with GLOBE's header. The object closes at the end of this block,
      // so the header is written out before the walk appends records through other handles.
      QFile f(w.dataFile);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Could not write %1: %2").arg(w.dataFile, f.errorString()).toStdString());
      if (globe) {
        QString company;
        // Without the global module the header is written with an empty company name.
        if (TdmKivoGlobal *global = dmKivoGlobal()) {
          ensureOpen(global->tSystemFile);
          company = global->tSystemFile.field(QStringLiteral("CompanyName")).asString();
        }
        f.write(GlobeHeaderBytes(company));
      }
    }

    if (ilsKind) {
      w.officeId = kivoIni().readString(QStringLiteral("ListingEnquiry"), QStringLiteral("RealENZOfficeID")).trimmed();
      if (w.officeId.isEmpty())
        showMessage(
            QStringLiteral("You have not specified your OfficeID, upload may not be successful\nGo into "
                           "System Maintenance -> Ini Settings -> Listing Enquiry and fill in your Office ID"));
    }
    // Also used after the upload, as the highest picture number to mark.
    w.maxPhotos = kivoIni().GetRealENZMaxPhotos();

    if (allvane) {
      // The user name becomes the start of the document's and the archive's file names.
      if (!IsSafePublishName(ipo->UserName))
        throw std::runtime_error(
            QStringLiteral("The user name \"%1\" cannot name a file.").arg(ipo->UserName).toStdString());
      QByteArray document;
      // A missing hook counts as a cancelled export. The folder is emptied because the export may
      // already have put files there.
      if (!hooks.exportReaXml || !hooks.exportReaXml(*ipo, w.folder, document)) {
        EmptyPrivateFolder(w.folder);
        result.outcome = Outcome::Cancelled;
        return result;
      }
      // The document and the archive share this base, which is the user name, the date and the
      // time. The time is written with "-" because Windows does not allow ":" in file names.
      const QString base = ipo->UserName + clock(hooks).toString(QStringLiteral("_yyyy-MM-dd_hh-mm-ss"));
      // Remembered before the file is opened, so that the handler below can remove even a
      // half-written document.
      xmlFile = w.folder + base + QStringLiteral(".xml");
      QFile f(xmlFile);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(document) != document.size())
        throw std::runtime_error(QStringLiteral("Could not write %1: %2").arg(xmlFile, f.errorString()).toStdString());
      // The data must be on disk before PackFolderIntoArchive reads the file.
      f.close();
      ipo->DataFile = base + QStringLiteral(".xml");
      result.archive = w.folder + base + QStringLiteral(".zip");
    } else if (tradeMe) {
      if (!hooks.exportTradeMe || !hooks.exportTradeMe(*ipo, w.folder)) {
        EmptyPrivateFolder(w.folder);
        result.outcome = Outcome::Cancelled;
        return result;
      }
      // A profile made by the hook need not be a TIPO_TradeMe; the archive name then starts with
      // "_".
      const auto *tm = dynamic_cast<const TIPO_TradeMe *>(ipo.get());
      const QString provider = tm ? tm->ProviderID : QString();
      result.archive =
          w.folder + provider + u'_' + clock(hooks).toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".zip");
    } else {
      TGalleryWalk walk;
      walk.Code = QStringLiteral("INTERNET");
      walk.Parameter = w.dataFile;
      walk.Step = [&](const QString &page) {
        if (page != QLatin1String("Listings"))
          return true;
        // A database error costs one listing and is counted. Other exceptions, such as a data file
        // that cannot be written, pass on to the outer handler and end the run.
        try {
          internetPublish(w);
          ++result.listings;
        } catch (const db::DbError &) {
          ++result.skipped;
        }
        return true;
      };
      ProcessSelectedRows(g, ticks, walk);
    }

    // The trailer closes the data file, so it has to follow the last record of the walk.
    if (globe)
      appendBytes(w.dataFile, GlobeTrailerBytes());
    // The path is set only for ALLVANE and TRADEME; the other kinds leave their files loose in the
    // folder.
    if (!result.archive.isEmpty())
      result.archived = PackFolderIntoArchive(w.folder, result.archive);
  } catch (const std::exception &e) {
    // Packing may have stopped before the document was deleted, so it is removed here by name as
    // well.
    if (!xmlFile.isEmpty())
      QFile::remove(xmlFile);
    if (allvane)
      EmptyPrivateFolder(w.folder);
    result.outcome = Outcome::Failed;
    result.error = QString::fromStdString(e.what());
    showMessage(result.error);
    return result;
  }

  // Holds what loading the profile reported as well as the writers' notes on single listings.
  result.messages = ipo->Messages;
  if (!ipo->Messages.isEmpty() && hooks.showMessages)
    hooks.showMessages(ipo->Messages.join(QLatin1Char('\n')));

  // Without an upload hook the outcome is UploadFailed, although the files have been prepared.
  const bool uploaded = hooks.upload && hooks.upload(*ipo);
  if (allvane) {
    // The document carries the portal password: neither it nor its archive outlives the upload.
    QFile::remove(xmlFile);
    QFile::remove(result.archive);
  }
  result.outcome = uploaded ? Outcome::Uploaded : Outcome::UploadFailed;

  // Marks are offered only after a successful upload, because a marked photo is left out of later
  // ILS runs. GLOBE prepares its pictures without looking at the marks, so it does not ask.
  if (uploaded && (ilsKind || allvane || tradeMe)) {
    result.askedToMark = true;
    if (confirm(QStringLiteral("Mark photos as online?")))
      result.marked = MarkPhotosOnline(g, ticks, *ipo, w.maxPhotos, clock(hooks));
  }
  return result;
}

}  // namespace kivo
