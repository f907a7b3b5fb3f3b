/*
 * Brings the synchronisation server's packets into local datasets, works out which pictures and
 * media files the desk still lacks, and stores what is fetched. Packets go from the client into
 * the datasets; the selection then walks the listing and sales rows and queues codes and numbers
 * in cdsPicsNotGot, whose current row the download step takes. Codes and file names pass a name
 * check as they are queued or stored, and those refused are added to one shared error list. The
 * packets have to be loaded before the selection runs, since it skips a dataset that is not
 * active.
 */
#include "sync/SyncroServerData.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/MediaDir.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"
#include "sync/SyncError.h"
#include "sync/SyncServer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace kivo::sync {

namespace {

// Highest picture number handled: the loop bound for the new-photo lists and for packets that have
// a HasPic9 field.
constexpr int kSyncroMaxPictures = 9;

// Splits a server answer into lines, whichever line ending it uses, and drops blank ones. The kept
// lines are not trimmed: "A1\r\n \r\nB2 " gives "A1" and "B2 ", so a caller that wants bare codes
// trims them itself.
QStringList syncroLines(const QString &text) {
  QStringList out;
  for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
    if (!line.trimmed().isEmpty())
      out << line;
  }
  return out;
}

// What the leading bytes say a picture is. None makes storePicture refuse the bytes; the other two
// choose the extension.
enum class SyncroPictureKind { None, Jpeg, Bmp };

SyncroPictureKind syncroPictureKind(const QByteArray &bytes) {
  // The casts matter: where char is signed, a byte of 0xFF reads as -1 and would not equal 0xFF.
  if (bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8)
    return SyncroPictureKind::Jpeg;
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
    return SyncroPictureKind::Bmp;
  return SyncroPictureKind::None;
}

}  // namespace

// Prepares the two local lists completely, so they can be filled as soon as the object exists; the
// packet datasets only get names here and take their contents from the server later.
T__dmSyncroServer::T__dmSyncroServer(QObject *parent) : QObject(parent) {
  setObjectName(QStringLiteral("__dmSyncroServer"));
  cdsMain.setObjectName(QStringLiteral("cdsMain"));
  cdsAdText.setObjectName(QStringLiteral("cdsAdText"));
  cdsSales.setObjectName(QStringLiteral("cdsSales"));
  cdsActivity.setObjectName(QStringLiteral("cdsActivity"));
  cdsTaskTemplates.setObjectName(QStringLiteral("cdsTaskTemplates"));
  cdsPicsNotGot.setObjectName(QStringLiteral("cdsPicsNotGot"));
  cdsPicsNotGot.addField(QStringLiteral("Ref"), db::FieldType::Alpha, 30)
      .addField(QStringLiteral("PicNum"), db::FieldType::Long);
  cdsPicsNotGot.addCalculatedField(QStringLiteral("FileName"), db::FieldType::Alpha, 100);
  // FileName follows from Ref and PicNum, so addPictureRow sets only those two. PictureFileName is
  // static, which is why nothing is captured.
  cdsPicsNotGot.onCalcFields = [](db::Dataset &ds) {
    ds.field("FileName").setAsString(PictureFileName(ds.field("Ref").asString(), ds.field("PicNum").asInteger()));
  };
  cdsPicsNotGot.open();
  cdsMedia.setObjectName(QStringLiteral("cdsMedia"));
  cdsMedia.addField(QStringLiteral("Ref"), db::FieldType::Alpha, 30)
      .addField(QStringLiteral("Files"), db::FieldType::Memo);
  cdsMedia.open();
  m_mediaFolder = [](const QString &ref) { return GetMediaDir(ref, false); };
}

T__dmSyncroServer::~T__dmSyncroServer() = default;

// --- Server methods ---

void T__dmSyncroServer::ServerLogin(const QString &sperName, const QString &companyName, const QString &password,
                                    const QString &sper) {
  m_client.Login(sperName, companyName, password, sper);
}

// Both datasets are closed before the server is asked, so if the call raises, no earlier listings
// or adverts remain open and SelectPhotosToDownload passes over cdsMain.
void T__dmSyncroServer::GetListingsPacket(const QDateTime &cutoff, const QString &refFilter, const QString &category) {
  cdsMain.close();
  cdsAdText.close();
  cdsMain.assignPacket(m_client.GetListings(refFilter, category, cutoffDateTimeText(cutoff)));
}

// Both branches send the same cutoff text and reference filter; the suburb branch adds a list read
// afresh from the SUBURBS table on each call.
void T__dmSyncroServer::GetSalesPacket(const QDateTime &cutoff, const QString &refFilter) {
  const QString cutoffText = cutoffDateTimeText(cutoff);
  if (kivoIni().GetSalesSuburbs() == 3)
    assignSales(m_client.GetSalesRefSuburb(refFilter, cutoffText, SalesSuburbList()));
  else
    assignSales(m_client.GetSalesRef(refFilter, cutoffText));
}

void T__dmSyncroServer::assignSales(const std::optional<SyncPacket> &packet) {
  // The packet's rows are appended through the dataset: its rule joins only once they are in.
  cdsSales.beforePost = nullptr;
  cdsSales.assignPacket(packet);
  cdsSales.beforePost = [this](db::Dataset &ds) { cdsSalesBeforePost(ds); };
}

void T__dmSyncroServer::GetAdvertisingPacket(const QString &refFilter, const QDateTime &cutoff) {
  // Only the date of the cutoff is sent: a cutoff of 14:30 asks with that day's date, without the
  // time.
  cdsAdText.assignPacket(m_client.GetAdvertising(cutoffDateText(cutoff.date()), refFilter));
}

void T__dmSyncroServer::GetActivityPacket(const QString &refFilter, const QDateTime &cutoff) {
  const int office = officeNumber();
  // Filled by whichever of the two calls succeeds. cdsActivity is assigned only after that, so a
  // raised error leaves its present contents alone.
  std::optional<SyncPacket> packet;
  try {
    packet = m_client.GetActivityRef(cutoff, office, refFilter);
  } catch (const SyncError &e) {
    // Only a server without the reference filter is asked the older way; any other failure
    // would otherwise bring every activity of the office instead of the chosen listings'.
    if (e.kind() != SyncErrorKind::UnknownMethod)
      throw;
    // This call takes neither the filter nor the time of day, so it can bring more rows than the
    // first: the whole office's, counted from the cutoff's date.
    packet = m_client.GetActivity(cutoffDateText(cutoff.date()), office);
  }
  cdsActivity.assignPacket(std::move(packet));
}

// Empty bytes mean there is no picture to store; both download methods return false for them
// without recording an error.
QByteArray T__dmSyncroServer::GetPictureBytes(const QString &code, int picNum) {
  return m_client.GetPicture(code, picNum);
}

QString T__dmSyncroServer::ListNewPhotos(int days, const QString &refFilter, int picNum) {
  return m_client.GetNewPhotos(days, refFilter, picNum);
}

// Checks the reference first, because it is used to find a local folder, then compares the
// server's list with that folder. If the server offers "a.pdf" and "B.pdf" and the folder has
// "a.pdf", the result is "B.pdf".
QString T__dmSyncroServer::GetMissingMediaFiles(const QString &ref) {
  if (!checkPictureCode(ref, QStringLiteral("Media of listing")))
    return QString();
  const QStringList offered = syncroLines(m_client.GetMediaList(ref));
  const QString folder = m_mediaFolder ? m_mediaFolder(ref) : QString();
  // Without an existing folder nothing can be present locally, so each offered name that passes
  // the check counts as missing.
  const bool folderExists = !folder.isEmpty() && QFileInfo(folder).isDir();
  QStringList missing;
  for (const QString &name : offered) {
    const QString problem = nameProblem(folder, name);
    if (!problem.isEmpty()) {
      m_errors << QStringLiteral("Media of listing %1: %2").arg(ref, problem);
      // One refused name does not stop the others from being compared.
      continue;
    }
    if (folderExists && !FindEntryNoCase(folder, name, false).isEmpty())
      continue;
    missing << name;
  }
  return missing.join(QLatin1String("\r\n"));
}

QString T__dmSyncroServer::GetLetterList(const QString &subFolder, const QString &fileMask) {
  return m_client.GetLetters(subFolder, fileMask);
}

bool T__dmSyncroServer::DownloadLetter(const QString &subFolder, const QString &fileName, const QString &path) {
  // The client takes the file name before the subfolder, the reverse of this method's own order;
  // both are strings, so a swap would compile unnoticed.
  return m_client.GetThisLetter(fileName, subFolder, path);
}

QString T__dmSyncroServer::GetReportNames() { return m_client.GetReportList(); }

bool T__dmSyncroServer::DownloadReport(const QString &reportName, const QString &path) {
  return m_client.GetReport(reportName, path);
}

std::optional<SyncPacket> T__dmSyncroServer::GetTaskTemplateHeaders() { return m_client.GetTaskTemplateList(); }

std::optional<SyncPacket> T__dmSyncroServer::GetTaskTemplatePacket(const QString &shortCode) {
  return m_client.GetTaskTemplate(shortCode);
}

// --- Local operations ---

QString T__dmSyncroServer::PictureFileName(const QString &code, int picNum) { return CheckForPic(code, picNum, npJpg); }

// Two checks in turn: the name by itself, then whether it resolves inside the folder. The
// exception of the second becomes text, so callers handle both refusals alike.
QString T__dmSyncroServer::nameProblem(const QString &folder, const QString &name) {
  const QString problem = PictureNameProblem(name);
  if (!problem.isEmpty())
    return problem;
  try {
    // With no folder set, the home folder serves as a base so that the name can still be resolved
    // and judged; nothing is written there.
    resolveInside(folder.isEmpty() ? QDir::homePath() : folder, {name});
  } catch (const SyncError &e) {
    return e.message();
  }
  return QString();
}

// The check for callers that carry on after a refusal: it records the reason under the caller's
// label. StorePicture calls nameProblem directly instead, because it returns the reason to its own
// caller.
bool T__dmSyncroServer::checkPictureCode(const QString &code, const QString &what) {
  const QString problem = nameProblem(PicturesRoot(), code);
  if (problem.isEmpty())
    return true;
  m_errors << what + QStringLiteral(": ") + problem;
  return false;
}

// Judges the bytes, finds the folder, writes the new file and only then removes the old ones, so a
// failed write leaves the earlier pictures in place. It does not run nameProblem itself;
// StorePicture and DownloadPicture do so before calling it.
QString T__dmSyncroServer::storePicture(const QString &code, int picNum, const QByteArray &bytes, QString *stored) {
  const SyncroPictureKind kind = syncroPictureKind(bytes);
  if (kind == SyncroPictureKind::None)
    return QStringLiteral("the server sent something other than a JPEG or BMP picture");
  const QString root = PicturesRoot();
  if (root.isEmpty())
    return QStringLiteral("no pictures folder is set");
  QString why;
  const QString first = CheckForPicIn(code, root, picNum, npJpg, &why);
  if (first.isEmpty())
    return why.isEmpty() ? QStringLiteral("the picture name \"%1\" cannot be used").arg(code) : why;
  // Only the folder of this path is used. The file name is settled below, as the extension has to
  // match the bytes and not the name first proposed.
  const QDir folder = QFileInfo(first).absoluteDir();
  const QString wanted = kind == SyncroPictureKind::Jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp");
  QString target;
  QStringList others;
  // Sorts the files named after the code into the one to overwrite and those to remove. For a JPEG
  // with code A12, where the folder holds "a12.JPG" and "A12.bmp", the first keeps its spelling
  // and is rewritten, and the second is removed. A second match with the wanted extension,
  // possible where file names are case-sensitive, is removed too.
  for (const QString &entry : folder.entryList(QDir::Files)) {
    // The last dot is taken, so a code that itself contains a dot still matches: "A.1.jpg" has the
    // stem "A.1".
    const int dot = entry.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || entry.left(dot).compare(code, Qt::CaseInsensitive) != 0)
      continue;
    const QString suffix = entry.mid(dot + 1).toLower();
    if (suffix == wanted && target.isEmpty())
      target = folder.filePath(entry);
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp"))
      others << folder.filePath(entry);
  }
  if (target.isEmpty())
    target = folder.filePath(code + QLatin1Char('.') + wanted);
  QSaveFile file(target);
  // QSaveFile writes to a temporary file and replaces the target only at commit; leaving before
  // that discards the temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(target), file.errorString());
  for (const QString &other : others) {
    if (!QFile::remove(other))
      return QStringLiteral("%1 could not be removed").arg(QDir::toNativeSeparators(other));
  }
  // Set only once the old files are gone too, so a caller reads it only when the returned text is
  // empty.
  if (stored)
    *stored = target;
  return QString();
}

QString T__dmSyncroServer::StorePicture(const QString &code, int picNum, const QByteArray &bytes, QString *stored) {
  const QString problem = nameProblem(PicturesRoot(), code);
  if (!problem.isEmpty())
    return problem;
  return storePicture(code, picNum, bytes, stored);
}

// The code is checked before the server is asked, so a refused code costs no call. A SyncError
// from the fetch is not caught here and reaches the caller.
bool T__dmSyncroServer::DownloadPicture(const QString &code, int picNum) {
  if (!checkPictureCode(code, QStringLiteral("Picture %1").arg(picNum)))
    return false;
  const QByteArray bytes = GetPictureBytes(code, picNum);
  if (bytes.isEmpty())
    return false;
  const QString problem = storePicture(code, picNum, bytes);
  if (problem.isEmpty())
    return true;
  m_errors << QStringLiteral("Picture %1 of %2: %3").arg(picNum).arg(code, problem);
  return false;
}

bool T__dmSyncroServer::DownloadMediaFile(const QString &ref, const QString &fileName, const QString &path) {
  const QString problem = nameProblem(QFileInfo(path).absolutePath(), fileName);
  // The last part of the path must equal the checked name exactly, including case: "plan.pdf"
  // saved to a path ending in "Plan.pdf" is refused. Otherwise the name that was checked would not
  // be the name written.
  if (!problem.isEmpty() || QFileInfo(path).fileName() != fileName) {
    m_errors << QStringLiteral("Media of listing %1: %2")
                    .arg(ref, problem.isEmpty()
                                  ? QStringLiteral("the file \"%1\" is not stored under its own name").arg(fileName)
                                  : problem);
    return false;
  }
  return m_client.GetMediaFile(ref, fileName, path);
}

// Unlike DownloadPicture, this raises its failures and leaves Errors() alone; false means there
// was no row, no code or no picture.
bool T__dmSyncroServer::DownloadCurrentPicture() {
  if (!cdsPicsNotGot.isActive() || cdsPicsNotGot.recordCount() == 0)
    return false;
  const QString code = cdsPicsNotGot.field("Ref").asString();
  if (code.isEmpty())
    return false;
  const int picNum = cdsPicsNotGot.field("PicNum").asInteger();
  const QString fileName = cdsPicsNotGot.field("FileName").asString();
  // Builds the exception without throwing it, so fetch and storage failures share one wording. The
  // original kind is replaced by Failed, and the original message survives as the reason in
  // brackets.
  auto fail = [&](const QString &why) {
    return SyncError(SyncErrorKind::Failed,
                     QStringLiteral("Could not save photo %1 (%2)").arg(QDir::toNativeSeparators(fileName), why));
  };
  QByteArray bytes;
  try {
    bytes = GetPictureBytes(code, picNum);
  } catch (const SyncError &e) {
    throw fail(e.message());
  }
  if (bytes.isEmpty())
    return false;
  const QString problem = storePicture(code, picNum, bytes);
  if (!problem.isEmpty())
    throw fail(problem);
  return true;
}

void T__dmSyncroServer::addPictureRow(const QString &code, int picNum) {
  cdsPicsNotGot.append();
  cdsPicsNotGot.field("Ref").setAsString(code);
  cdsPicsNotGot.field("PicNum").setAsInteger(picNum);
  cdsPicsNotGot.post();
}

// Looks at picture numbers 1 to count of the packet's current row and queues those that are
// flagged on the server and absent or outdated here. The label is used only when the code is
// refused.
void T__dmSyncroServer::addWantedPictures(SyncDataset &packet, const QString &code, int count, const QString &what) {
  // The first picture's date field decides for the whole packet whether dates or mere presence are
  // compared.
  const bool dated = packet.hasField(QStringLiteral("Pic1ModifiedDate"));
  for (int n = 1; n <= count; ++n) {
    if (!packet.field(QStringLiteral("HasPic%1").arg(n)).asBoolean())
      continue;
    bool wanted;
    if (dated) {
      const QDateTime local = CheckForPicDate(code, n);
      const db::Field serverDate = packet.field(QStringLiteral("Pic%1ModifiedDate").arg(n));
      // A picture without a server date is not fetched. Equal dates count as up to date: a local
      // 10:00 against a server 10:00 is skipped, against 10:01 it is fetched.
      wanted = !serverDate.isNull() && (!local.isValid() || local < serverDate.asDateTime());
    } else {
      wanted = CheckForPic(code, n, npNone).isEmpty();
    }
    if (!wanted || code.isEmpty())
      continue;
    if (!checkPictureCode(code, what))
      return;  // listed once; none of its pictures are fetched
    addPictureRow(code, n);
  }
}

// Rebuilds both lists from scratch, so rows from an earlier selection or new-photo listing are
// dropped. Media are looked up for listings only, with a server call for each listing that has
// them.
void T__dmSyncroServer::SelectPhotosToDownload(bool withMedia, bool withMaps) {
  cdsPicsNotGot.emptyDataSet();
  cdsMedia.emptyDataSet();
  // Each packet by its own fields: a sales packet may carry nine pictures where the listing
  // packet carries five, or the other way round.
  if (cdsMain.isActive()) {
    const int count = cdsMain.hasField(QStringLiteral("HasPic9")) ? kSyncroMaxPictures : 5;
    for (cdsMain.first(); !cdsMain.eof(); cdsMain.next()) {
      const QString ref = cdsMain.field("Ref").asString();
      addWantedPictures(cdsMain, ref, count, QStringLiteral("Pictures of listing"));
      if (withMaps) {
        const QString map = cdsMain.field("map").asString();
        // A map is queued as picture 1 under its own code, and only when no local file is found;
        // dates are not compared for maps.
        if (!map.isEmpty() && checkPictureCode(map, QStringLiteral("Map of listing %1").arg(ref)) &&
            CheckForPic(map, 1, npNone).isEmpty())
          addPictureRow(map, 1);
      }
      if (withMedia && cdsMain.field("HasMedia").asBoolean()) {
        const QString files = GetMissingMediaFiles(ref);
        if (!files.isEmpty()) {
          cdsMedia.append();
          cdsMedia.field("Ref").setAsString(ref);
          cdsMedia.field("Files").setAsString(files);
          cdsMedia.post();
        }
      }
    }
  }
  if (cdsSales.isActive()) {
    const int count = cdsSales.hasField(QStringLiteral("HasPic9")) ? kSyncroMaxPictures : 5;
    // Sales are keyed by their picture field, not by a listing reference, and that code becomes
    // the queued Ref.
    for (cdsSales.first(); !cdsSales.eof(); cdsSales.next())
      addWantedPictures(cdsSales, cdsSales.field("picture").asString(), count, QStringLiteral("Pictures of sale"));
  }
  // Appending leaves the list on its last row, while DownloadCurrentPicture works on the current
  // one.
  cdsPicsNotGot.first();
}

// Makes one server call for each picture number. A code in the lists for numbers 1 and 3 gives two
// rows. Local files are not consulted, so a picture already here is queued again.
void T__dmSyncroServer::ListNewPhotosToDownload(int days, const QString &refFilter) {
  cdsPicsNotGot.emptyDataSet();
  for (int n = 1; n <= kSyncroMaxPictures; ++n) {
    for (const QString &line : syncroLines(ListNewPhotos(days, refFilter, n))) {
      const QString code = line.trimmed();
      if (checkPictureCode(code, QStringLiteral("New photos")))
        addPictureRow(code, n);
    }
  }
  cdsPicsNotGot.first();
}

// Accepts "y" as well as "Y". The table is read in full on each call, so a changed mark takes
// effect at the next sales request.
QString T__dmSyncroServer::SalesSuburbList() {
  db::Table suburbs(QStringLiteral("SUBURBS"));
  suburbs.open();
  QStringList names;
  for (suburbs.first(); !suburbs.eof(); suburbs.next()) {
    if (suburbs.field("FromREINZ").asString().toUpper() == QLatin1String("Y"))
      names << suburbs.field("Suburb").asString();
  }
  suburbs.close();
  return StringsToCommaText(names);
}

void T__dmSyncroServer::PostCurrentSale() {
  // Without a current sale there is nothing to post (and no empty sale to make).
  if (cdsSales.edit())
    cdsSales.post();
}

// Runs on each post once the packet is loaded and overwrites the three short fields, so a value
// set in them directly does not last.
void T__dmSyncroServer::cdsSalesBeforePost(db::Dataset &sales) {
  sales.field("StreetShort").setAsString(sales.field("Street").asString());
  sales.field("SuburbShort").setAsString(sales.field("Suburb").asString());
  sales.field("StNoShort").setAsString(PadStNoShort(sales.field("St_No").asString()));
}

// Taken from the first SYSTEM row; an empty table gives office 0.
int T__dmSyncroServer::officeNumber() {
  db::Table system(QStringLiteral("SYSTEM"));
  system.open();
  const int office = system.eof() ? 0 : system.field("Sys_No").asInteger();
  system.close();
  return office;
}

}  // namespace kivo::sync

#include "moc_SyncroServerData.cpp"
