/*
 * Keeps the settings of the photo transfer, picks and orders the files to send, and works out
 * where a file from an incoming archive may be restored. Numbers and folders are held as the text
 * typed and converted only when asked for, with a fallback for text that is no number. ListingRefs
 * yields a set of references and a field width of the kind the file search takes in its filter.
 * The two path checks at the end write nothing: they return a target or a reason for refusing.
 */
#include "maintenance/PhotoTransferFiles.h"

#include "archive/ArchiveFlag.h"
#include "archive/BackupPaths.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include "db/Query.h"
#include "db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <exception>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace kivo {

namespace PhotoTransferFiles {

const QString kSection = QStringLiteral("TransferUtility");

// The whole text must be a number: " 12 " gives 12, "12 days" and an empty text give the fallback.
// Negative numbers pass unchanged.
int numberOr(const QString &text, int fallback) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : fallback;
}

// An absolute, cleaned path with symbolic links followed where the path exists.
QString realPath(const QString &path) {
  const QFileInfo info(path);
  // Empty when the path does not exist; the cleaned absolute path then stands in, so a folder not
  // yet created can still be compared.
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The slash is added before comparing so that "/pics2" does not count as lying in "/pics". The
// root folder already ends with one.
bool sameOrInside(const QString &path, const QString &folder) {
  return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

}  // namespace PhotoTransferFiles

QString PhotoTransferTypeLabel(int type) {
  switch (type) {
  case ptDateOnly: return QStringLiteral("Date Only");
  case ptArchiveAttribute: return QStringLiteral("Archive Attribute");
  case ptDateAttribute: return QStringLiteral("Date / Attribute");
  case ptAll: return QStringLiteral("All");
  case ptDateRange: return QStringLiteral("Date Range");
  default: return QString();
  }
}

// --- Settings ---

QString TPhotoTransferSettings::FileName() { return ConfigDir() + QStringLiteral("PhotoTransfers.ini"); }

// An existing file is found whatever the case of its name, and only without one is the standard
// name used. Load and Save both ask here, so they agree on the file.
QString TPhotoTransferSettings::IncludeFileName() const {
  const QString folder = AsFolder(SettingsDir);
  const QString name = QStringLiteral("TransferPhotosToInclude.txt");
  const QString found = FindEntryNoCase(folder, name, false);
  return found.isEmpty() ? folder + name : found;
}

void TPhotoTransferSettings::Load() {
  using namespace PhotoTransferFiles;
  // A fresh object supplies the defaults, so a key missing from the file goes back to its default
  // and does not keep the value this object had before.
  const TPhotoTransferSettings d;
  IniFile ini(FileName());
  BackupDestination = ini.readString(kSection, QStringLiteral("BackupDestination"), d.BackupDestination);
  BackupSource = ini.readString(kSection, QStringLiteral("BackupSource"), d.BackupSource);
  DaysBack = ini.readString(kSection, QStringLiteral("DaysBack"), d.DaysBack);
  RestoreDestination = ini.readString(kSection, QStringLiteral("RestoreDestination"), d.RestoreDestination);
  RestoreSource = ini.readString(kSection, QStringLiteral("RestoreSource"), d.RestoreSource);
  Subdirs = ini.readBool(kSection, QStringLiteral("Subdirs"), d.Subdirs);
  // A number outside the known types is drawn to the nearest end: -1 becomes 0, and 9 becomes the
  // date range type.
  BackupType = std::clamp(ini.readInteger(kSection, QStringLiteral("BackupType"), d.BackupType), 0, int(ptDateRange));
  MediaSize = ini.readString(kSection, QStringLiteral("MediaSize"), d.MediaSize);
  IgnoreFilesOver = ini.readBool(kSection, QStringLiteral("IgnoreFilesOver"), d.IgnoreFilesOver);
  IgnoreFilesOverNum = ini.readString(kSection, QStringLiteral("IgnoreFilesOverNum"), d.IgnoreFilesOverNum);
  ByData = ini.readBool(kSection, QStringLiteral("ByData"), d.ByData);
  // Must be read before IncludeFileName() is called below, as that builds its path from this
  // folder. It comes from another section, and Save does not write it back.
  SettingsDir = ini.readString(QStringLiteral("SETUP"), QStringLiteral("SettingsDir"), d.SettingsDir);
  // The default patterns stand only while the file cannot be opened. A file that opens but holds
  // nothing but blank lines gives an empty list.
  IncludePatterns = d.IncludePatterns;
  QFile include(IncludeFileName());
  if (include.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QStringList patterns;
    QTextStream in(&include);
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      if (!line.isEmpty())
        patterns << line;
    }
    IncludePatterns = patterns;
  }
}

bool TPhotoTransferSettings::Save() const {
  using namespace PhotoTransferFiles;
  IniFile ini(FileName());
  bool ok = ini.writeString(kSection, QStringLiteral("BackupDestination"), BackupDestination);
  // The write stands before "&& ok" here and in the lines below, so one failed setting does not
  // keep the others from being written.
  ok = ini.writeString(kSection, QStringLiteral("BackupSource"), BackupSource) && ok;
  ok = ini.writeString(kSection, QStringLiteral("DaysBack"), DaysBack) && ok;
  ok = ini.writeString(kSection, QStringLiteral("RestoreDestination"), RestoreDestination) && ok;
  ok = ini.writeString(kSection, QStringLiteral("RestoreSource"), RestoreSource) && ok;
  ok = ini.writeBool(kSection, QStringLiteral("Subdirs"), Subdirs) && ok;
  ok = ini.writeInteger(kSection, QStringLiteral("BackupType"), BackupType) && ok;
  ok = ini.writeString(kSection, QStringLiteral("MediaSize"), MediaSize) && ok;
  ok = ini.writeBool(kSection, QStringLiteral("IgnoreFilesOver"), IgnoreFilesOver) && ok;
  ok = ini.writeString(kSection, QStringLiteral("IgnoreFilesOverNum"), IgnoreFilesOverNum) && ok;
  ok = ini.writeBool(kSection, QStringLiteral("ByData"), ByData) && ok;
  const QString includeFile = IncludeFileName();
  QDir().mkpath(QFileInfo(includeFile).absolutePath());
  // The text goes to a temporary file that replaces the old list at commit, so a failure on the
  // way leaves the previous patterns in place.
  QSaveFile out(includeFile);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
    return false;
  for (const QString &pattern : IncludePatterns)
    out.write((pattern + u'\n').toUtf8());
  // The commit comes first so that the patterns are saved even when a setting above failed; the
  // result still reports that failure.
  return out.commit() && ok;
}

QString TPhotoTransferSettings::BackupDestinationFolder() const { return AsFolder(BackupDestination); }
QString TPhotoTransferSettings::BackupSourceFolder() const { return AsFolder(BackupSource); }
QString TPhotoTransferSettings::RestoreDestinationFolder() const { return AsFolder(RestoreDestination); }
QString TPhotoTransferSettings::RestoreSourceFolder() const { return AsFolder(RestoreSource); }
// With the fallback of 0 days the date test of FindTransferFiles takes only files modified later
// than its "now".
int TPhotoTransferSettings::DaysBackValue() const { return PhotoTransferFiles::numberOr(DaysBack, 0); }
qint64 TPhotoTransferSettings::MediaSizeValue() const {
  bool ok = false;
  const qint64 n = MediaSize.trimmed().toLongLong(&ok);
  return ok ? n : kFloppySize;
}
// The number is in units of 1024 bytes where the search applies it, so the fallback of 1000 means
// 1,024,000 bytes.
int TPhotoTransferSettings::IgnoreFilesOverValue() const {
  return PhotoTransferFiles::numberOr(IgnoreFilesOverNum, 1000);
}

// --- Finding ---

std::optional<QSet<QString>> ListingRefs(int *refWidth) {
  // A database failure gives no set at all, which differs from an empty one: an empty set says
  // that there are no listings.
  try {
    if (refWidth) {
      db::Table listings(QStringLiteral("LISTINGS"));
      *refWidth = listings.field(QStringLiteral("Ref")).size();
    }
    db::Query q;
    q.setSql(QStringLiteral("select distinct ref from listings"));
    q.open();
    QSet<QString> refs;
    // Trimmed and in upper case, the form in which FindTransferFiles looks up the part of a file
    // name before its extension.
    for (q.first(); !q.eof(); q.next())
      refs.insert(q.fieldAt(0).asString().trimmed().toUpper());
    return refs;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

bool FindTransferFiles(QList<TFileData> &found, const QString &folder, const QString &pattern,
                       const TTransferFilter &filter) {
  const QFileInfo folderInfo(folder);
  if (!folderInfo.isDir())
    return false;
  // Used only when the filter brings no marks of its own.
  ArchiveMarks ownMarks;
  ArchiveMarks &marks = filter.Marks ? *filter.Marks : ownMarks;
  // The limits as instants, so each file's time is compared as the system gives it, in UTC: a
  // conversion to local time per file costs more than finding the file.
  const qint64 now = filter.Now.toMSecsSinceEpoch();
  const qint64 rangeStart = filter.RangeStart.startOfDay().toMSecsSinceEpoch();
  // The start of the day after the stop date, compared with "<", so the last day counts in full: a
  // stop on 5 March takes files up to the end of that day.
  const qint64 rangeEnd = filter.RangeStop.addDays(1).startOfDay().toMSecsSinceEpoch();
  const QString base = FolderWithSlash(folder);
  // The names first, in name order, then one stat each for those the pattern takes: every entry
  // but the folders (a link is what it points to; a link to nothing, a pipe or a device has no
  // size and is never taken).
  QStringList names;
  if (DIR *d = ::opendir(QFile::encodeName(folder).constData())) {
    while (const dirent *e = ::readdir(d)) {
      // Sorts out folders cheaply, but not every file system reports the entry type here, so the
      // stat further down checks for folders again.
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 || e->d_type == DT_DIR)
        continue;
      const QString name = QFile::decodeName(e->d_name);
      if (backuppaths::matchesWildcard(name, pattern))
        names.append(name);
    }
    ::closedir(d);
  }
  // The directory gives its entries in no set order; sorting them makes the result the same from
  // run to run.
  std::sort(names.begin(), names.end(),
            [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; });
  found.reserve(found.size() + names.size());
  for (const QString &name : std::as_const(names)) {
    const QString path = base + name;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
      continue;  // gone since it was listed, a link to nothing or to a folder
    // Seconds and nanoseconds joined into milliseconds: 10 s and 500,000,000 ns give 10,500.
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // Age in days with its fraction, strictly below the limit: with DaysBack 2 a file 47 hours old
    // (1.96) is taken, one of exactly 48 hours is not.
    const auto dateOk = [&] { return double(filter.DaysBack) > double(now - modified) / 86400000.0; };
    // Kept as a function so that the mark is looked up only for the types that use it, and for
    // date and attribute together only once the date has passed.
    const auto archiveOk = [&] { return marks.hasArchiveAttribute(path); };
    bool take = false;
    switch (filter.Type) {
    case ptDateOnly: take = dateOk(); break;
    case ptArchiveAttribute: take = archiveOk(); break;
    case ptDateAttribute: take = dateOk() && archiveOk(); break;
    case ptAll: take = true; break;
    case ptDateRange: take = rangeStart <= modified && modified < rangeEnd; break;
    default: take = false;
    }
    if (!take)
      continue;
    const qint64 size = qint64(st.st_size);
    // The limit itself is already too large: with 1000 a file of 1,024,000 bytes is left out and
    // one of 1,023,999 is taken.
    if (filter.IgnoreFilesOver && size >= qint64(filter.IgnoreFilesOverKb) * 1024)
      continue;
    if (size == 0)
      continue;
    if (filter.ByData) {
      const qsizetype dot = name.lastIndexOf(u'.');
      const QString stem = dot > 0 ? name.left(dot) : name;
      // A name longer than the reference field cannot be a listing's. When the filter has no set
      // of references this length is the only test made.
      if (stem.size() > filter.RefWidth)
        continue;
      if (filter.Refs && !filter.Refs->contains(stem.toUpper()))
        continue;
    }
    TFileData data;
    data.Path = path;
    data.Name = name;
    data.Date = QDateTime::fromMSecsSinceEpoch(modified, Qt::UTC);
    data.Size = size;
    // Tells that the file was chosen by its archive mark. Under the other types it is false
    // without the mark having been looked at.
    data.Archive = filter.Type == ptArchiveAttribute || filter.Type == ptDateAttribute;
    found.append(std::move(data));
  }
  return true;
}

// --- Order ---

int CompareFileData(const TFileData &a, const TFileData &b, QChar key, bool descending) {
  int result = 0;
  if (key == u'D') {
    result = int(std::trunc(double(b.Date.msecsTo(a.Date)) / 86400000.0));
  } else if (key == u'N') {
    const int c = a.Name.compare(b.Name, Qt::CaseSensitive);
    result = c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else if (key == u'S') {
    // Only the sign of the 64-bit difference is returned, as the difference itself might not fit
    // an int.
    const qint64 d = a.Size - b.Size;
    result = d < 0 ? -1 : (d > 0 ? 1 : 0);
  }
  // Turning the sign leaves ties at 0. A key other than D, N or S makes every pair a tie.
  return descending ? -result : result;
}

// The sort is stable, so files that tie keep the order they came in, in both directions.
void SortFileData(QList<TFileData> &files, QChar key, bool descending) {
  std::stable_sort(files.begin(), files.end(),
                   [&](const TFileData &a, const TFileData &b) { return CompareFileData(a, b, key, descending) < 0; });
}

// --- Incoming archives ---

void SplitFileList(const QStringList &lines, QStringList *names, QStringList *dates, QStringList *sizes) {
  // A line reads name, tab, date, "=", size: "AB12.jpg", a tab and "D=345" give "AB12.jpg", "D"
  // and "345". Missing parts are added as empty texts, so the lists asked for gain one entry per
  // line and, if they start out level, match by index.
  for (const QString &line : lines) {
    const qsizetype tab = line.indexOf(u'\t');
    const QString name = tab < 0 ? line : line.left(tab);
    const QString rest = tab < 0 ? QString() : line.mid(tab + 1);
    const qsizetype eq = rest.indexOf(u'=');
    if (names)
      names->append(name);
    if (dates)
      dates->append(eq < 0 ? rest : rest.left(eq));
    if (sizes)
      sizes->append(eq < 0 ? QString() : rest.mid(eq + 1).trimmed());
  }
}

std::optional<QString> PhotoRestoreTarget(const QString &storedPath, const QString &title, const QString &destination,
                                          QString *why) {
  const auto refuse = [&](const QString &reason) -> std::optional<QString> {
    if (why)
      *why = reason;
    return std::nullopt;
  };
  QString source = title.trimmed();
  source.replace(u'\\', u'/');
  if (source.isEmpty())
    return refuse(QStringLiteral("the archive does not name the folder it was made from"));
  // Without the closing slash a title of "c:/pics" would also accept files stored under
  // "c:/pics2".
  if (!source.endsWith(u'/'))
    source += u'/';
  QString stored = storedPath;
  stored.replace(u'\\', u'/');
  // The stored path must begin with the archive's own folder, in any case. With title "C:\Pics"
  // the path "c:\pics\pic2\AB12.jpg" leaves "pic2/AB12.jpg" to be placed under the destination.
  if (!stored.startsWith(source, Qt::CaseInsensitive))
    return refuse(QStringLiteral("it lies outside %1").arg(title));
  const QString rest = stored.mid(source.size());
  QString reason;
  // The remainder is split into its parts by a check that can refuse it, and its reason is passed
  // on to the caller.
  const std::optional<QStringList> parts = backuppaths::relativeParts(rest, &reason);
  if (!parts)
    return refuse(reason);
  if (destination.isEmpty())
    return refuse(QStringLiteral("no folder to restore into is set"));
  const QString folder = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
  PathResolver resolver;
  const QString target = resolver.resolve(resolver.resolveAbsolute(folder, true), *parts);
  // Checked on the path as resolved and not on the stored text, since resolving decides where the
  // file would end up.
  if (!backuppaths::isInside(target, folder))
    return refuse(QStringLiteral("it would be restored outside %1").arg(folder));
  return target;
}

QString TransferDestinationProblem(const QString &destination, const QStringList &protectedFolders) {
  using namespace PhotoTransferFiles;
  if (destination.trimmed().isEmpty())
    return QStringLiteral("No destination is set for the photo transfer.");
  // Links are followed on both sides, so a destination reached through a link is compared by the
  // folder it leads to.
  const QString dest = realPath(destination);
  for (const QString &folder : protectedFolders) {
    // A folder that is not set protects nothing and must not block the transfer.
    if (folder.trimmed().isEmpty() || IsUnsetFolder(folder))
      continue;
    const QString other = realPath(folder);
    // Tested both ways: with "/data/pics" protected, "/data/pics/out" is refused for lying in it
    // and "/data" for holding it.
    if (sameOrInside(dest, other) || sameOrInside(other, dest))
      return QStringLiteral(
                 "The photos cannot be transferred to %1: it is, holds or lies in %2, whose files would "
                 "be deleted or overwritten.")
          .arg(destination, folder);
  }
  return QString();
}

}  // namespace kivo
