// The CD backup's groups and zips.
#include "kivoutil/BurnBackupFiles.h"
#include "kivoutil/ZipFeed.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Snapshot.h"
#include "kivoutil/MediaBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <zip.h>

#include <algorithm>

namespace kivo::kivoutil {

namespace {

// Sorts the files of a CD backup into five groups and packs a group into one zip.
// BurnFoldersFromSettings supplies the folders, BurnBackupGroups lists each group's files,
// TBurnGroups keeps their sizes and ticks, and MakeGroupZip writes the archive, adding a snapshot
// of the live database where the group names an alias. Blank folders become empty strings here,
// which the listing helpers answer with no files.
QString folderOrEmpty(const QString &folder) {
  return folder.trimmed().isEmpty() ? QString() : CheckAppendBackSlash(folder);
}

// The files of `folder` (links left out), matching `filters` when given, sorted by name.
QStringList burnFilesOf(const QString &folder, const QStringList &filters = {}) {
  QStringList out;
  // An empty path would make QDir look in the program's current directory and back up whatever
  // lies there; burnSubfoldersOf needs the same guard.
  if (folder.isEmpty())
    return out;
  QDir dir(folder);
  if (!dir.exists())
    return out;
  for (const QFileInfo &info :
       dir.entryInfoList(filters, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase))
    if (!info.isSymLink())
      out << info.absoluteFilePath();
  return out;
}

// The direct subfolders of `folder` (links left out), sorted by name.
QStringList burnSubfoldersOf(const QString &folder) {
  QStringList out;
  if (folder.isEmpty())
    return out;
  for (const QFileInfo &info :
       QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    if (!info.isSymLink())
      out << info.absoluteFilePath();
  return out;
}

// A folder and its direct subfolders, every file.
QStringList burnFolderAndChildren(const QString &folder) {
  // Goes one level down and no further: a file in "a/" or "a/b/" is listed, one in "a/b/c/" is
  // not.
  QStringList out = burnFilesOf(folder);
  for (const QString &sub : burnSubfoldersOf(folder))
    out << burnFilesOf(sub);
  return out;
}

// The name a file has inside the zip: its path below the group's root (compared in any case),
// else its file name.
QString entryNameOf(const QString &file, const QString &root) {
  // The root must end in a separator, or the entry name would start with one. With root "C:/Pics/"
  // the file "C:/pics/Pic2/7.jpg" loses 8 characters and becomes "Pic2/7.jpg", so the subfolder
  // survives in the zip.
  if (!root.isEmpty() && file.startsWith(root, Qt::CaseInsensitive))
    return file.mid(root.size());
  return QFileInfo(file).fileName();
}

QString liveDatabaseFile(const QString &alias) {
  if (alias.isEmpty() || !db::aliasExists(alias))
    return {};
  return db::aliasConfig(alias).sqliteFile;
}

}  // namespace

BurnFolders BurnFoldersFromSettings(const QString &dataFolder, const QString &alias) {
  BurnFolders f;
  const TKivoIni &ini = kivoIni();
  f.pictures = folderOrEmpty(ini.GetPicturesDir());
  f.media = folderOrEmpty(ini.GetMediaDir());
  f.letters = folderOrEmpty(ini.GetWPDir());
  f.customReports = folderOrEmpty(ini.GetCustomReportsDir());
  f.data = folderOrEmpty(dataFolder);
  f.alias = alias;
  return f;
}

// All five groups are returned even when a folder is blank or missing, each then with an empty
// file list, so the list shows the same rows in the same order every time.
QList<TFilesToBackup> BurnBackupGroups(const BurnFolders &folders) {
  QList<TFilesToBackup> groups;

  TFilesToBackup pictures;
  pictures.Caption = QStringLiteral("Pictures");
  pictures.RootFolder = folderOrEmpty(folders.pictures);
  // Picture 1 of a record may be a ".bmp"; later pictures lie in Pic2 to Pic9, none deeper.
  const QStringList pictureFilters{QStringLiteral("*.jpg"), QStringLiteral("*.bmp")};
  pictures.Files = burnFilesOf(pictures.RootFolder, pictureFilters);
  for (const QString &sub : burnSubfoldersOf(pictures.RootFolder)) {
    const QString name = QFileInfo(sub).fileName().toLower();
    // "Pic2" and "PIC9" pass; "Pic1" fails on the digit and "Pic10" on its length.
    if (name.size() == 4 && name.startsWith(QLatin1String("pic")) && name[3] >= u'2' && name[3] <= u'9')
      pictures.Files << burnFilesOf(sub, pictureFilters);
  }
  groups << pictures;

  TFilesToBackup media;
  media.Caption = QStringLiteral("MultiMedia");
  media.RootFolder = folderOrEmpty(folders.media);
  media.Files = burnFolderAndChildren(media.RootFolder);
  groups << media;

  TFilesToBackup letters;
  letters.Caption = QStringLiteral("Letters");
  letters.RootFolder = folderOrEmpty(folders.letters);
  // Files whose names begin with "kvs", in any case, are left out of the letters.
  for (const QString &file : burnFolderAndChildren(letters.RootFolder))
    if (!QFileInfo(file).fileName().toLower().startsWith(QLatin1String("kvs")))
      letters.Files << file;
  groups << letters;

  TFilesToBackup reports;
  reports.Caption = QStringLiteral("Reports");
  reports.RootFolder = folderOrEmpty(folders.customReports);
  reports.Files = burnFilesOf(reports.RootFolder);
  groups << reports;

  TFilesToBackup data;
  data.Caption = QStringLiteral("Data");
  data.RootFolder = folderOrEmpty(folders.data);
  // Set whether or not the data folder exists, so a group without files can still bring a
  // snapshot.
  data.SnapshotAlias = folders.alias;
  // The live database and the engine's files beside it come as a snapshot, never as they lie.
  if (!data.RootFolder.isEmpty() && QDir(data.RootFolder).exists())
    data.Files = DataFilesToBackup(data.RootFolder, QStringLiteral("*"), folders.alias);
  groups << data;
  return groups;
}

qint64 GroupSize(const TFilesToBackup &group) {
  qint64 total = 0;
  for (const QString &file : group.Files) {
    const QFileInfo info(file);
    total += info.isFile() ? info.size() : -1;
  }
  // The snapshot holds what the database file and its write-ahead log hold together.
  const QString live = liveDatabaseFile(group.SnapshotAlias);
  // A 10 MB database with a 2 MB log beside it adds 12 MB. A missing log adds nothing.
  if (!live.isEmpty() && QFileInfo(live).isFile())
    total += QFileInfo(live).size() + std::max<qint64>(0, QFileInfo(live + QStringLiteral("-wal")).size());
  return total;
}

QString SizeInMB(qint64 bytes) {
  // The fixed English locale gives the same text on every machine: 1572864 bytes become "1.5MB".
  return QLocale(QLocale::English).toString(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral("MB");
}

void TBurnGroups::setGroups(const QList<TFilesToBackup> &groups) {
  m_rows.clear();
  // Each size is measured once here and kept, so ticking a row only adds up stored numbers instead
  // of reading the disk again. Every group starts out chosen.
  for (const TFilesToBackup &g : groups)
    m_rows.append(Row{g, GroupSize(g), true});
}

// The index is not checked here; the caller must pass a valid row, as the wizard's handler does.
void TBurnGroups::setChosen(int index, bool chosen) { m_rows[index].chosen = chosen; }

QList<TFilesToBackup> TBurnGroups::chosen() const {
  QList<TFilesToBackup> out;
  for (const Row &r : m_rows)
    if (r.chosen)
      out << r.group;
  return out;
}

qint64 TBurnGroups::chosenBytes() const {
  qint64 total = 0;
  for (const Row &r : m_rows)
    if (r.chosen)
      total += r.bytes;
  return total;
}

// The outcome is one of four: aborted, failed with `error` set, ok and empty, or ok with a zip at
// zipPath. The first three leave no zip of this run behind.
GroupZipOutcome MakeGroupZip(const TFilesToBackup &group, const QString &zipPath, const QString &workFolder,
                             ProgressSink &progress) {
  GroupZipOutcome out;
  // Removed up front, so that an early return cannot leave an older zip to be taken for this one.
  QFile::remove(zipPath);
  QStringList sources;
  QStringList entries;
  QString snapshotPath;
  // The snapshot is only needed until the zip holds it.
  const auto dropSnapshot = qScopeGuard([&] {
    if (!snapshotPath.isEmpty())
      QFile::remove(snapshotPath);
  });
  for (const QString &file : group.Files) {
    sources << file;
    entries << entryNameOf(file, group.RootFolder);
  }
  if (!group.SnapshotAlias.isEmpty()) {
    progress.report(0, 100, QStringLiteral("Taking a snapshot of the data"));
    // The last chance to stop before the snapshot, which is given no progress sink and so cannot
    // be cancelled through it.
    if (progress.cancelled()) {
      out.aborted = true;
      return out;
    }
    const QString snapshot = CheckAppendBackSlash(workFolder) + kSnapshotName;
    // Set before the attempt, so that the guard also removes a half-written file when takeSnapshot
    // throws.
    snapshotPath = snapshot;
    try {
      db::takeSnapshot(group.SnapshotAlias, snapshot);
    } catch (const db::DbError &e) {
      out.error = QStringLiteral("The snapshot of the data failed: %1").arg(e.message());
      return out;
    }
    const QString problem = db::checkSnapshot(snapshot);
    if (!problem.isEmpty()) {
      QFile::remove(snapshot);
      out.error = problem;
      return out;
    }
    snapshotPath = snapshot;
    sources << snapshot;
    entries << kSnapshotName;
  }
  if (sources.isEmpty()) {
    out.ok = true;
    out.empty = true;
    return out;
  }
  int code = 0;
  // On failure there is no handle to ask for the reason, so the message is built from `code`
  // instead.
  zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    out.error = QStringLiteral("%1 could not be created: %2").arg(zipPath, QString::fromUtf8(zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return out;
  }
  const auto fail = [&](const QString &why) {
    // Callers build their text from zip_strerror before this runs, which matters because
    // zip_discard frees the handle that holds it.
    out.error = why;
    zip_discard(zip);
    QFile::remove(zipPath);
    return out;
  };
  // Each file is named as libzip comes to it, the bar follows the bytes read.
  ZipFeed feed(progress, QString(), ZipFeed::Counts::Percent);
  for (int i = 0; i < sources.size(); ++i) {
    const zip_int64_t index = feed.add(zip, sources[i], entries[i]);
    if (index < 0)
      return fail(QStringLiteral("%1 could not be added to %2: %3")
                      .arg(sources[i], zipPath, QString::fromUtf8(zip_strerror(zip))));
    zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 7);
  }
  // libzip reads and compresses the sources here, not when they are added, so the snapshot must
  // still exist and most read errors surface now. A cancelled feed also shows up as a failed close
  // and is tested first, or an abort would be reported as an error. A failed close leaves the
  // handle open, hence the discard.
  if (zip_close(zip) != 0) {
    if (feed.cancelled()) {
      zip_discard(zip);
      QFile::remove(zipPath);
      out.aborted = true;
      return out;
    }
    return fail(QStringLiteral("%1 could not be written: %2").arg(zipPath, QString::fromUtf8(zip_strerror(zip))));
  }
  if (feed.cancelled()) {
    // Aborted after the last byte: the zip is whole but was not wanted.
    QFile::remove(zipPath);
    out.aborted = true;
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace kivo::kivoutil
