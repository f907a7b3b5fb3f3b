// TBackupFile: packs files into the system's own backup archive (independent zlib blocks of at
// most 16384 bytes, numbered volumes for removable media) and restores such archives.
//
// Archive layout (all integers 32-bit signed little-endian, texts Windows-1252 without end):
//   header:  title length, title, total size, file count          (first volume only)
//   entry:   name length (0 = end of archive), name, DOS date-time, run
//   run:     "EC2\0", blocks, 0; a block is n then |n| bytes: n > 0 one zlib stream that
//            expands to at most 16384 bytes, n < 0 the bytes stored as they are
//   link:    when a volume fills in the middle of a file, its run ends, then the entry
//            "NEXT:DISK" + three digits (no date, no run) closes the volume; the next volume
//            (the archive name with extension ".002", ...) begins with the continuing run.
//   "FILE:LIST" as the first entry: one line per file, "<name>\t<dos date>=<size>\r\n".
// Names are the full lower-case path of each file as it was found; where two files found differ
// only in case (two files on Linux), both keep their own spelling instead. The file-ID list
// names each file as it is spelled on disk: the receiving user chooses from it, and its readers
// compare without regard to case.
//
// On this machine:
// - Restore errors name a file as the user knows it: by the file-ID list's spelling, else as the
//   stored path is spelled on this disk where it exists; an archive cut short says so first.
// - Restore never writes outside its folder. Stored names (from this machine or from Windows:
//   drive letters and backslashes are mapped) are taken below the folder and resolved without
//   regard to case (an old archive's lower-case name finds the file it stands for), though never
//   onto a file this restore has itself written under another spelling: two stored names that
//   differ only in case restore as two files. A name with ".." or without a file name is refused (error 8). With
//   SkipUnsafeNames the rest of the archive still restores and the run ends with error 8 and
//   the refused names in RefusedFiles(). Without a folder, a stored Linux path is restored in
//   place, a Windows path only where OnRestoreFile gives it a Linux path.
// - Every restored file is written to a temporary name beside its target and renamed when it
//   is complete (across volumes too); a damaged block, a cut-off volume or a write failure
//   discards that file's partial copy and leaves earlier files restored.
// - Backup and Restore report to the ProgressSink they are given (the percent of the total done
//   out of 100, with the file under way) and stop at the next block once it is cancelled; they
//   never pump events, so a screen runs them through the job runner.
// - Restore reads the archive in pieces of a MiB and writes each file in pieces of a MiB, a helper
//   thread writing one piece while the next expands; prompts, reports and callbacks all stay on
//   the calling thread.
// - The archive attribute is ArchiveMarks (common/ArchiveFlag.h): an extended attribute, or a
//   state file beside the data where the file system has none.
// - "a:" (the floppy) stands for RemovableMediaFolder in archive names.
// - A backup whose files add up to 2 GB or more does not fit the header's signed 32-bit total
//   and is refused (error 9) before anything is written.
#pragma once

#include "common/Progress.h"

#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

enum TBackupMode { bmAll, bmIncremental };
// zlib level per block, in this order: 1, 0, zlib's default (6), 9.
enum TCompressionLevel { clFastest, clNone, clDefault, clMax };
enum TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

class TBackupFile;
class ArchiveMarks;

// Events (methods of the owner in the old component; any callable here).
using TNeedDiskEvent = std::function<void(TBackupFile &sender, quint16 diskId, bool &cont)>;
using TRestoreFileEvent = std::function<void(TBackupFile &sender, QString &filename, qint32 fa, bool &doRestore)>;
using TFileRestoredEvent = std::function<void(TBackupFile &sender, QString &filename, QIODevice &stream)>;
using TBackupErrorEvent = std::function<void(TBackupFile &sender, int error, const QString &errString)>;

class TBackupFile {
public:
  // Error codes (ReportError). 8 and 9 are this machine's additions.
  enum ErrorCode {
    NoError = 0,
    CannotReadFile = 1,
    OverwriteFailed = 2,  // reserved
    CannotReadArchive = 3,
    CannotWriteArchive = 4,
    InvalidArchive = 5,
    CompressionError = 6,
    CannotSaveFileIds = 7,
    UnsafeName = 8,
    BackupTooLarge = 9,
  };
  static QString errorText(int code);
  // The text reported for `code` with its `detail` (ErrorString(), OnError).
  static QString errorMessage(int code, const QString &detail);
  // The volume prompt, "%s" being the volume number.
  static QString volumePromptText(int volume);

  TBackupFile() = default;
  TBackupFile(const TBackupFile &) = delete;
  TBackupFile &operator=(const TBackupFile &) = delete;

  // Properties.
  QString Version() const { return QStringLiteral("5.10"); }
  void setVersion(const QString &) {}
  QString BackupTitle() const { return m_title; }
  void setBackupTitle(const QString &t) { m_title = t; }
  TBackupMode BackupMode() const { return m_backupMode; }
  void setBackupMode(TBackupMode m);  // bmIncremental also sets SetArchiveFlag
  TCompressionLevel CompressionLevel() const { return m_level; }
  void setCompressionLevel(TCompressionLevel l) { m_level = l; }
  TRestoreMode RestoreMode() const { return m_restoreMode; }
  void setRestoreMode(TRestoreMode m) { m_restoreMode = m; }
  qint32 MaxSize() const { return m_maxSize; }
  void setMaxSize(qint32 bytes) { m_maxSize = bytes; }
  bool SetArchiveFlag() const { return m_setArchiveFlag; }
  void setSetArchiveFlag(bool on) { m_setArchiveFlag = on; }
  bool RestoreFullPath() const { return m_restoreFullPath; }
  void setRestoreFullPath(bool on) { m_restoreFullPath = on; }
  bool SaveFileID() const { return m_saveFileId; }
  void setSaveFileID(bool on) { m_saveFileId = on; }
  // Refused names are read past and the rest restored (the run still ends with error 8).
  bool SkipUnsafeNames() const { return m_skipUnsafe; }
  void setSkipUnsafeNames(bool on) { m_skipUnsafe = on; }
  // The folder that stands for the floppy "a:" in archive names.
  QString RemovableMediaFolder() const { return m_mediaFolder; }
  void setRemovableMediaFolder(const QString &folder) { m_mediaFolder = folder; }

  TNeedDiskEvent OnNeedDisk;
  TRestoreFileEvent OnRestoreFile;
  TFileRestoredEvent OnFileRestored;
  TBackupErrorEvent OnError;

  // Public, not published.
  bool Busy() const { return m_busy; }
  // Used instead of a file when the archive name is ":STREAM"; owned and opened by the caller.
  QIODevice *BackupStream = nullptr;
  QIODevice *RestoreStream = nullptr;

  // Working state of the last operation.
  int ErrorCode() const { return m_error; }
  QString ErrorString() const { return m_errorString; }
  qint32 TotalSize() const { return m_totalSize; }
  qint32 FileCount() const { return m_fileCount; }
  int FilesDone() const { return m_filesDone; }
  QStringList RefusedFiles() const { return m_refused; }

  // Packs every file the specifications find ("folder/*.db", "folder/*.jpg /s") into the
  // archive; true when it was written completely with its end mark.
  // `progress` hears the percent done (of 100) with the file under way, and its cancel stops the
  // backup at the next block without an end mark.
  bool Backup(const QStringList &fileSpecs, const QString &archiveName,
              ProgressSink &progress = NullProgress::instance());
  // Restores the archive into `restoreFolder` (may be empty); true when the whole archive was
  // read with no error, no refused name and no cancel (the file under way is then discarded).
  bool Restore(const QString &archiveName, const QString &restoreFolder,
               ProgressSink &progress = NullProgress::instance());
  // Reads the title, total size and file count; with a list, the file-ID lines when the archive
  // has them. False when nothing could be read (errors are reported).
  bool ReadArchiveHeader(const QString &archiveName, QStringList *fileList, QString &title);
  // Reads one run from `source`, expanding it into `destination` when `extract` is on, else
  // reading past it. False on a damaged or cut-off run (ErrorCode() and ErrorString() tell).
  bool ExtractRun(QIODevice &source, QIODevice *destination, bool extract);
  // Reports `code` (with `detail`, such as the entry's name) through OnError or an error box.
  void ReportError(int code, const QString &detail = QString());

private:
  struct Collected {
    QString path;        // as it is on disk
    QString storedName;  // full lower-case path, or the path itself where that would fold two files
  };
  struct Pending;
  class RunReader;

  void collect(const QString &spec, QList<Collected> &out, QSet<QString> &seen, const QString &archivePath,
               ArchiveMarks &marks, QSet<QString> &visited);
  // One run from the reader's position: expanded into `destination` (when given), at most
  // `limit` bytes of it; 0 when complete, else the error code (detail in m_runDetail).
  int extractRun(RunReader &source, QIODevice *destination, bool extract, qint64 limit);
  QString mapArchiveName(const QString &name) const;
  // Reports the share of the total processed, or `percent` when given; false once cancelled.
  bool progress(const QString &filename, int percent = -1);
  // Stops the work (m_continue) once the sink is cancelled.
  bool keepGoing();
  bool askForVolume(int volume, const QString &path);
  void fail(int code, const QString &detail);

  QString m_title;
  TBackupMode m_backupMode = bmAll;
  TCompressionLevel m_level = clFastest;
  TRestoreMode m_restoreMode = rmAll;
  qint32 m_maxSize = 0;
  bool m_setArchiveFlag = false;
  bool m_restoreFullPath = false;
  bool m_saveFileId = false;
  bool m_skipUnsafe = false;
  QString m_mediaFolder;

  bool m_busy = false;
  bool m_continue = true;
  int m_error = NoError;
  QString m_errorString;
  QString m_errorDetail;
  qint32 m_totalSize = 0;
  qint32 m_fileCount = 0;
  qint64 m_bytesProcessed = 0;
  int m_filesDone = 0;
  QString m_currentFile;
  QStringList m_refused;
  int m_refusedCode = NoError;
  QString m_runDetail;
  ProgressSink *m_progress = &NullProgress::instance();  // of the Backup or Restore under way
};

}  // namespace kivo
