// The photo transfer's rules without a window: its settings file, which pictures a search finds,
// the order of the found list, the file-ID lines of an incoming archive, where a restored picture
// lands and which destinations a transfer out may write to.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo {

class ArchiveMarks;

// Transfer types, in the order the options offer them.
enum TPhotoTransferType { ptDateOnly = 0, ptArchiveAttribute = 1, ptDateAttribute = 2, ptAll = 3, ptDateRange = 4 };
// The summary label's text of a type ("Date Only", ..., "All", "Date Range").
QString PhotoTransferTypeLabel(int type);

inline constexpr qint64 kFloppySize = 1457000;
inline constexpr qint64 kLS120Size = 125000000;
inline constexpr qint64 kZipDriveSize = 100000000;
inline constexpr char kPhotoTransferArchive[] = "PhotoTransfer.bck";
inline constexpr char kPhotoTransferTitle[] = "Photo Transfer";

// "PhotoTransfers.ini" in the config folder, section "TransferUtility" (and "SETUP" for the folder
// of "TransferPhotosToInclude.txt"). Folder values keep the stored form ("a:\", "c:\pics1\");
// the *Folder() getters give this machine's folder.
struct TPhotoTransferSettings {
  QString BackupDestination = QStringLiteral("a:\\");
  QString BackupSource = QStringLiteral("c:\\pics1\\");
  QString DaysBack = QStringLiteral("10");
  QString RestoreDestination = QStringLiteral("c:\\pics1\\");
  QString RestoreSource = QStringLiteral("a:\\");
  bool Subdirs = true;
  int BackupType = ptDateOnly;
  QString MediaSize = QString::number(kFloppySize);
  bool IgnoreFilesOver = false;
  QString IgnoreFilesOverNum = QStringLiteral("1000");
  bool ByData = false;
  QString SettingsDir = QStringLiteral("c:\\vendra\\");
  QStringList IncludePatterns{QStringLiteral("*.BMP"), QStringLiteral("*.JPG")};

  static QString FileName();        // ConfigDir() + "PhotoTransfers.ini"
  QString IncludeFileName() const;  // SettingsDir's folder + "TransferPhotosToInclude.txt"
  void Load();
  // Writes every key and the include list; false when a file could not be written.
  bool Save() const;

  QString BackupDestinationFolder() const;
  QString BackupSourceFolder() const;
  QString RestoreDestinationFolder() const;
  QString RestoreSourceFolder() const;
  int DaysBackValue() const;         // not a number: 0
  qint64 MediaSizeValue() const;     // not a number: the floppy's size
  int IgnoreFilesOverValue() const;  // not a number: 1000
};

// One found picture.
struct TFileData {
  QString Path;    // folder + name, the list's caption
  QString Name;    // without folder
  QDateTime Date;  // last written, in UTC (toLocalTime() to show it)
  qint64 Size = 0;
  bool Archive = false;  // changed since it was last archived
};

// What a search takes.
struct TTransferFilter {
  int Type = ptDateOnly;
  int DaysBack = 10;
  QDateTime Now;                 // "now" of the search
  QDate RangeStart, RangeStop;   // "Date Range": both days included
  bool IgnoreFilesOver = false;  // with the limit in KB
  int IgnoreFilesOverKb = 1000;
  bool ByData = false;                // only names that are a listing's Ref (upper case) ...
  std::optional<QSet<QString>> Refs;  // ... of these; nullopt: the lookup failed, names pass
  int RefWidth = 12;                  // longer base names are never a Ref
  ArchiveMarks *Marks = nullptr;      // for the archive attribute; nullptr: a fresh view
};

// The Refs of every listing, upper case, for ByData; nullopt when they cannot be read.
std::optional<QSet<QString>> ListingRefs(int *refWidth = nullptr);

// Appends the files directly in `folder` that match `pattern` and pass the filter. False when the
// folder does not exist.
bool FindTransferFiles(QList<TFileData> &found, const QString &folder, const QString &pattern,
                       const TTransferFilter &filter);

// The list's order: key 'N' name (case-sensitive), 'S' size, 'D' date in whole days.
int CompareFileData(const TFileData &a, const TFileData &b, QChar key, bool descending);
void SortFileData(QList<TFileData> &files, QChar key, bool descending);

// Each file-ID line "<name>\t<date>=<size>" split at its first TAB, the rest at its first "=".
void SplitFileList(const QStringList &lines, QStringList *names, QStringList *dates, QStringList *sizes);

// Where a restored picture goes: its stored path with the sender's source folder (the archive's
// title, any case, either separator) taken off, below the inward destination, each existing
// folder found without regard to case and the rest kept as stored. nullopt, with the reason in
// `why`, for a path outside the title, with "..", or when the archive has no title.
std::optional<QString> PhotoRestoreTarget(const QString &storedPath, const QString &title, const QString &destination,
                                          QString *why = nullptr);

// Why a transfer out may not write to `destination`: it is, holds or lies in one of `protectedFolders`
// (the source, pictures and data folders). Empty when it may.
QString TransferDestinationProblem(const QString &destination, const QStringList &protectedFolders);

}  // namespace kivo
