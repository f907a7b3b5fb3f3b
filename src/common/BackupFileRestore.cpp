// TBackupFile: reading archives — the header, runs, and the restore into a folder.
#include "common/BackupFile.h"

#include "common/BackupFormat.h"
#include "common/BackupPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace kivo {

using namespace backupformat;

namespace {

// Reads an archive as length-prefixed texts and marked runs of blocks, and writes its entries out
// as files. Restore takes the entries in order: a stored name passes the path checks, extractRun
// decodes its run into a TempTarget, and the file takes its final place only when whatever follows
// the run shows that it is over, because a volume link may still continue it. The helpers report
// failure by their return value, while m_error and the detail texts carry it outward. m_continue
// is tested between steps, so a stop requested during a run takes effect there.
bool readExact(QIODevice &d, char *p, qint64 n) {
  while (n > 0) {
    // A read may give fewer bytes than asked for, so the loop goes on with the rest; 0 bytes (the
    // end) and -1 (an error) both fail.
    const qint64 got = d.read(p, n);
    if (got <= 0)
      return false;
    p += got;
    n -= got;
  }
  return true;
}

// Leaves v as it was when fewer than four bytes remain, so the result must be tested before v is
// used.
bool readInt32(QIODevice &d, qint32 &v) {
  char b[4];
  if (!readExact(d, b, 4))
    return false;
  v = getInt32(b);
  return true;
}

// Moves past `n` bytes; false when the archive ends first.
bool skipBytes(QIODevice &d, qint64 n) {
  if (!d.isSequential()) {
    // Tested before the seek, because a file can be positioned past its end without an error and
    // the cut would go unnoticed.
    if (d.pos() + n > d.size())
      return false;
    return d.seek(d.pos() + n);
  }
  char buf[4096];
  while (n > 0) {
    const qint64 got = d.read(buf, std::min<qint64>(n, sizeof buf));
    if (got <= 0)
      return false;
    n -= got;
  }
  return true;
}

// Reads a length-prefixed 8-bit text of at most `max` bytes.
bool readText(QIODevice &d, qint32 len, qint32 max, QByteArray &out) {
  // The length comes from the archive, so a negative or oversized one is turned away before it
  // reaches resize().
  if (len < 0 || len > max)
    return false;
  // Where the device knows its size, a length running past the end fails before memory is taken
  // for it; on a stream only readExact can find out.
  if (!d.isSequential() && d.pos() + len > d.size())
    return false;
  out.resize(len);
  return readExact(d, out.data(), len);
}

// A file written under a temporary name beside its target, which takes the target's place
// (replacing it at once) only when complete. No sync to disk per file: a restore of hundreds of
// files would otherwise run at the disk's pace rather than the archive's, and an interrupted
// restore is simply run again.
class TempTarget : public QFile {
public:
  explicit TempTarget(const QString &target) : m_target(target) {}
  ~TempTarget() override { discard(); }
  bool create() {
    for (int attempt = 0; attempt < 16; ++attempt) {
      // The suffix is added to the full target path, so both names lie in one folder and the later
      // rename does not have to cross file systems.
      setFileName(m_target + QStringLiteral(".kivo-") + QString::number(QRandomGenerator::global()->generate(), 36));
      // NewOnly fails on a name already taken instead of overwriting that file, and the next
      // attempt draws another suffix.
      if (open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const QFileInfo existing(m_target);
        // The rename replaces the old file together with its permissions, so they are carried over
        // to the new one first.
        if (existing.exists())
          setPermissions(existing.permissions());
        return true;
      }
      if (error() != QFileDevice::OpenError)
        break;
    }
    return false;
  }
  bool commit() {
    // The error state is read before close(), which clears it when closing succeeds.
    const bool written = flush() && error() == QFileDevice::NoError;
    close();
    // std::rename replaces an existing target in one step on POSIX systems, whereas QFile::rename
    // refuses when the target exists.
    if (written && std::rename(QFile::encodeName(fileName()).constData(), QFile::encodeName(m_target).constData()) == 0) {
      m_done = true;
      return true;
    }
    if (written)
      setErrorString(QString::fromLocal8Bit(strerror(errno)));
    discard();
    return false;
  }
  void discard() {
    if (m_done)
      return;
    m_done = true;
    close();
    remove();
  }

private:
  QString m_target;
  // True once the temporary file was renamed or removed; discard() then does nothing, so it can be
  // called again, as the destructor does.
  bool m_done = false;
};

}  // namespace

// Decodes one run: a marker, then blocks that each start with a signed length, up to a length of
// zero. A failure is returned with its text in m_runDetail, and m_error is left to the caller.
// When m_continue goes false the run is left halfway and the result is still NoError, so a caller
// must test m_continue before it treats the output as complete.
int TBackupFile::extractRun(QIODevice &source, QIODevice *destination, bool extract, qint64 limit) {
  char marker[4];
  if (!readExact(source, marker, 4)) {
    m_runDetail = QStringLiteral("the archive ends early");
    return InvalidArchive;
  }
  if (memcmp(marker, kRunMarker, 4) != 0) {
    m_runDetail = QStringLiteral("a run without its marker");
    return InvalidArchive;
  }
  // Only output to a file counts as progress; the file list that ReadArchiveHeader expands into a
  // buffer leaves m_bytesProcessed alone.
  const bool toFile = destination && qobject_cast<QFileDevice *>(destination);
  auto block = std::make_unique<char[]>(kBlockSize);
  auto expanded = std::make_unique<char[]>(kBlockSize);
  BlockCodec codec;
  qint64 written = 0;
  while (m_continue) {
    qint32 n = 0;
    if (!readInt32(source, n)) {
      m_runDetail = QStringLiteral("the archive ends early");
      return InvalidArchive;
    }
    if (n == 0)
      break;
    // Both buffers hold kBlockSize bytes, so a length outside this range must not reach the read
    // below.
    if (n < -kBlockSize || n > kBlockSize) {
      m_runDetail = QStringLiteral("a damaged block");
      return InvalidArchive;
    }
    // The sign tells how the block is stored: -500 is followed by 500 bytes written as they are,
    // 500 by 500 compressed bytes that go through codec.expand.
    const int len = n < 0 ? -n : n;
    if (!extract || !destination) {
      if (!skipBytes(source, len)) {
        m_runDetail = QStringLiteral("the archive ends early");
        return InvalidArchive;
      }
      processEvents();
      continue;
    }
    if (!readExact(source, block.get(), len)) {
      m_runDetail = QStringLiteral("the archive ends early");
      return InvalidArchive;
    }
    const char *data = block.get();
    int dataLen = len;
    if (n > 0) {
      if (!codec.expand(block.get(), len, expanded.get(), dataLen)) {
        m_runDetail = QStringLiteral("a damaged block");
        return CompressionError;
      }
      data = expanded.get();
    }
    written += dataLen;
    // Counts expanded bytes over the whole run and is tested before the write, so the destination
    // never receives more than `limit`.
    if (written > limit) {
      m_runDetail = QStringLiteral("more data than the archive can hold");
      return InvalidArchive;
    }
    // A short write ends the run with CannotReadFile, the code by which Restore knows that the
    // target and not the archive failed.
    if (destination->write(data, dataLen) != dataLen) {
      m_runDetail = destination->errorString();
      return CannotReadFile;
    }
    processEvents();
    if (toFile) {
      m_bytesProcessed += dataLen;
      progress(m_currentFile);
    }
  }
  return NoError;
}

// Runs extractRun without a size limit and stores a failure in the error members itself; it does
// not call ReportError.
bool TBackupFile::ExtractRun(QIODevice &source, QIODevice *destination, bool extract) {
  const int rc = extractRun(source, destination, extract, std::numeric_limits<qint64>::max());
  if (rc != NoError) {
    m_error = rc;
    m_errorDetail = m_runDetail;
    m_errorString = errorText(rc) + QStringLiteral(": ") + m_runDetail;
  }
  return rc == NoError;
}

// Returns false with m_error still NoError when there is no stream or no such archive file; an
// archive that cannot be opened or is damaged sets m_error and is reported.
bool TBackupFile::ReadArchiveHeader(const QString &archiveName, QStringList *fileList, QString &title) {
  title.clear();
  m_fileCount = 0;
  m_totalSize = 0;
  m_filesDone = 0;
  m_error = NoError;
  m_errorString.clear();
  m_errorDetail.clear();
  m_continue = true;

  QIODevice *dev = nullptr;
  std::unique_ptr<QFile> file;
  if (archiveName == QLatin1String(":STREAM")) {
    dev = RestoreStream;
    if (!dev)
      return false;
  } else {
    const QString path = backuppaths::CaseResolver().resolveAbsolute(
        QFileInfo(mapArchiveName(archiveName)).absoluteFilePath());
    if (!QFileInfo(path).isFile())
      return false;
    file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
      fail(CannotReadArchive, path);
      ReportError(m_error, m_errorDetail);
      return false;
    }
    dev = file.get();
  }

  const auto bad = [&](const QString &detail) {
    fail(InvalidArchive, detail);
    ReportError(m_error, m_errorDetail);
    return false;
  };
  qint32 len = 0;
  QByteArray text;
  qint32 total = 0, count = 0;
  // The order of these reads is the layout of the header: title length, title, total size, file
  // count. The || chain stops at the first one that fails.
  if (!readInt32(*dev, len) || !readText(*dev, len, kMaxTitleLength, text) || !readInt32(*dev, total) ||
      !readInt32(*dev, count))
    return bad(QStringLiteral("the header cannot be read"));
  title = fromArchiveText(text);
  m_totalSize = total;
  m_fileCount = count;
  if (fileList) {
    QByteArray name;
    qint32 date = 0;
    // The list is optional. When the first entry has another name, this is no error and *fileList
    // keeps what the caller put there.
    if (readInt32(*dev, len) && len == qint32(sizeof kFileListName - 1) && readText(*dev, len, len, name) &&
        name == kFileListName) {
      QBuffer ids;
      ids.open(QIODevice::WriteOnly);
      // The list is gathered in memory, so its run is held to kMaxFileListBytes, while the runs of
      // files have no such limit.
      if (!readInt32(*dev, date) || extractRun(*dev, &ids, true, kMaxFileListBytes) != NoError)
        return bad(QStringLiteral("the file list cannot be read"));
      const QString lines = fromArchiveText(ids.data());
      *fileList = lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
  }
  return true;
}

// The file being restored: written to a temporary name beside its target until it is complete.
struct TBackupFile::Pending {
  bool active = false;             // an entry's run may continue on the next volume
  std::unique_ptr<TempTarget> out;  // null when the entry is read past
  QString target;
  QString storedName;
  qint32 date = 0;
};

// Restores the entries that the restore mode and OnRestoreFile let through, below restoreFolder
// or, when that is empty, at their stored paths from the root. The result is true only when the
// end mark was read, nothing stopped the run and no error or refused name was recorded. Files
// completed before a failure stay in place.
bool TBackupFile::Restore(const QString &archiveName, const QString &restoreFolder) {
  QString folder = restoreFolder;
  if (!folder.isEmpty()) {
    folder = QFileInfo(folder).absoluteFilePath();
    if (!folder.endsWith(QLatin1Char('/')))
      folder += QLatin1Char('/');
  }
  m_error = NoError;
  m_errorString.clear();
  m_errorDetail.clear();
  m_filesDone = 0;
  m_continue = true;
  m_refused.clear();
  m_refusedCode = NoError;
  m_bytesProcessed = 0;

  const bool fromStream = archiveName == QLatin1String(":STREAM");
  backuppaths::CaseResolver resolver;
  QString archivePath;
  std::unique_ptr<QFile> file;
  QIODevice *dev = nullptr;
  if (fromStream) {
    dev = RestoreStream;
    if (!dev)
      return false;
  } else {
    archivePath = resolver.resolveAbsolute(QFileInfo(mapArchiveName(archiveName)).absoluteFilePath());
    if (!QFileInfo(archivePath).isFile())
      return false;
    file = std::make_unique<QFile>(archivePath);
    if (!file->open(QIODevice::ReadOnly)) {
      fail(CannotReadArchive, archivePath);
      ReportError(m_error, m_errorDetail);
      return false;
    }
    dev = file.get();
  }
  m_busy = true;

  bool sawEnd = false;
  Pending cur;
  const auto discard = [&]() {
    if (cur.out)
      cur.out->discard();
    cur = Pending();
  };
  // A complete file gets its event and its date, and takes its target's place.
  const auto complete = [&]() {
    if (cur.out) {
      QString name = cur.target;
      // Called while the file is still open and before its date is set, so what the handler writes
      // becomes part of the file and does not disturb the stored date. The name is a copy, so
      // changing it does not move the target.
      if (OnFileRestored)
        OnFileRestored(*this, name, *cur.out);
      const QDateTime when = unpackDosDateTime(cur.date);
      if (when.isValid()) {
        cur.out->setFileTime(when, QFileDevice::FileModificationTime);
        cur.out->setFileTime(when, QFileDevice::FileAccessTime);
      }
      if (cur.out->commit()) {
        ++m_filesDone;
        const QFileInfo fi(cur.target);
        // A cached listing is older than this file. Without the note, a later entry "README.TXT"
        // would not find the "readme.txt" just restored and would become a second file.
        resolver.noteCreated(fi.absolutePath(), fi.fileName());
      } else {
        fail(CannotReadFile, cur.target + QStringLiteral(" (") + cur.out->errorString() + QLatin1Char(')'));
      }
    }
    cur = Pending();
  };
  // A name that is not restored: the run stops, or with SkipUnsafeNames it goes on without it.
  const auto refuse = [&](int code, const QString &what) {
    // Only UnsafeName can stop the run; a folder that cannot be created is collected in either
    // mode. The first code is kept, and it becomes the error after the loop.
    if (m_skipUnsafe || code != UnsafeName) {
      m_refused.append(what);
      if (m_refusedCode == NoError)
        m_refusedCode = code;
    } else {
      fail(code, what);
    }
  };
  const auto runFailed = [&](int rc, const QString &entry) {
    // A failed write is reported with the target's path, damage in the archive with the entry's
    // name. fail() comes before discard(), which empties cur.
    if (rc == CannotReadFile)
      fail(rc, cur.target + QStringLiteral(" (") + m_runDetail + QLatin1Char(')'));
    else
      fail(rc, entry + QStringLiteral(" (") + m_runDetail + QLatin1Char(')'));
    discard();
  };

  {
    qint32 len = 0, total = 0, count = 0;
    QByteArray title;
    if (!readInt32(*dev, len) || !readText(*dev, len, kMaxTitleLength, title) || !readInt32(*dev, total) ||
        !readInt32(*dev, count)) {
      fail(CannotReadArchive, fromStream ? QStringLiteral("the header cannot be read") : archivePath);
      m_continue = false;
    } else {
      m_totalSize = total;
      m_fileCount = count;
    }
  }

  int volume = 1;
  QString lastName;
  while (m_continue) {
    qint32 len = 0;
    if (!readInt32(*dev, len)) {
      // Cut off between entries: what came before is whole.
      complete();
      fail(InvalidArchive, QStringLiteral("the archive ends early") +
                               (lastName.isEmpty() ? QString() : QStringLiteral(", after ") + lastName));
      break;
    }
    // A zero length where a name would stand is the end mark; no link can follow it, so the last
    // file is complete.
    if (len == 0) {
      complete();
      sawEnd = true;
      break;
    }
    QByteArray raw;
    if (!readText(*dev, len, kMaxNameLength, raw)) {
      // The unreadable name may have been a link that continues the current run, so the pending
      // file cannot be taken as whole.
      discard();
      fail(InvalidArchive, QStringLiteral("a damaged entry name") +
                               (lastName.isEmpty() ? QString() : QStringLiteral(" after ") + lastName));
      break;
    }

    if (const std::optional<int> link = linkVolume(raw)) {
      // A link stands where a name would and continues the current entry. It needs an entry
      // already begun, an archive read from files and the very next number: in volume 1 only a
      // link to volume 2 passes.
      if (!cur.active || fromStream || *link != volume + 1) {
        discard();
        fail(InvalidArchive, QStringLiteral("a damaged volume link after ") + lastName);
        break;
      }
      file->close();
      volume = *link;
      QString next;
      do {
        // archivePath stays that of the first volume, so the name of every further volume is
        // derived from it.
        if (!askForVolume(volume, volumeFileName(archivePath, volume)))
          break;
        // A fresh look each time: the user may just have put the volume there.
        next = backuppaths::CaseResolver().resolveAbsolute(volumeFileName(archivePath, volume));
      } while (!QFileInfo(next).isFile() && m_continue);
      if (!m_continue) {
        discard();
        break;
      }
      file = std::make_unique<QFile>(next);
      if (!file->open(QIODevice::ReadOnly)) {
        discard();
        fail(CannotReadArchive, next);
        break;
      }
      dev = file.get();
      // The next volume starts directly with the continued run, under a marker of its own and
      // without a header. The data is appended to the same open file, or skipped when the entry is
      // not restored.
      const int rc = extractRun(*dev, cur.out.get(), cur.out != nullptr, std::numeric_limits<qint64>::max());
      if (rc != NoError) {
        runFailed(rc, lastName);
        break;
      }
      // A stop also returns NoError, but the file is only half written. Otherwise it stays
      // pending, since another link may follow.
      if (!m_continue)
        discard();
      continue;
    }

    // A name that is no link proves that the previous run is over, so that file is put in place
    // before cur is filled again.
    complete();
    if (!m_continue)
      break;
    const QString stored = fromArchiveText(raw);
    lastName = stored;
    qint32 date = 0;
    if (!readInt32(*dev, date)) {
      fail(InvalidArchive, QStringLiteral("the archive ends early in ") + stored);
      break;
    }
    cur.active = true;
    cur.storedName = stored;
    cur.date = date;

    bool doRestore = false;
    QString target;
    // The file list is stored as an entry too; its run is read past, and OnRestoreFile is not
    // asked about it.
    if (raw != kFileListName) {
      QString why;
      const std::optional<QStringList> parts = backuppaths::relativeParts(stored, &why);
      bool unmapped = false;  // a Windows path with nowhere to go unless the owner says
      if (!parts) {
        refuse(UnsafeName, stored + QStringLiteral(" (") + why + QLatin1Char(')'));
      } else {
        // Without m_restoreFullPath only the last part is kept: "C:\Docs\a.txt" then lands in the
        // folder as a.txt, not as Docs/a.txt.
        if (!folder.isEmpty())
          target = resolver.resolve(folder, m_restoreFullPath ? *parts : QStringList{parts->last()});
        else if (backuppaths::isWindowsStyle(stored))
          target = stored, unmapped = true;
        else
          target = resolver.resolve(QStringLiteral("/"), *parts);
        const QFileInfo existing(target);
        const bool exists = !unmapped && existing.exists();
        // Packed DOS dates have the year in the highest bits, so they compare in order of time. As
        // signed numbers, years from 2044 on would be negative, hence the casts. Times within the
        // same two-second step are equal, and such a file does not count as older.
        const bool older = exists && quint32(packDosDateTime(existing.lastModified())) < quint32(date);
        switch (m_restoreMode) {
        case rmAll: doRestore = true; break;
        case rmNoOverwrite: doRestore = !exists; break;
        case rmNewer: doRestore = !exists || older; break;
        case rmExisting: doRestore = exists; break;
        case rmExistingNewer: doRestore = exists && older; break;
        }
        if (OnRestoreFile) {
          QString changed = target;
          OnRestoreFile(*this, changed, date, doRestore);
          if (changed != target && doRestore) {
            // The owner's path is built from the stored name: it must stay as safe as the name.
            QString p = changed;
            p.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const std::optional<QStringList> cp = backuppaths::relativeParts(p, &why);
            // relativeParts drops a drive and a leading slash, so "C:/a" or "a" would silently
            // become "/a"; only a path that starts at the root is accepted.
            if (!cp || backuppaths::isWindowsStyle(p) || !p.startsWith(QLatin1Char('/'))) {
              refuse(UnsafeName, stored + QStringLiteral(" (") +
                                     (cp ? QStringLiteral("restored as %1, not a full path here").arg(changed) : why) +
                                     QLatin1Char(')'));
              doRestore = false;
            } else {
              target = resolver.resolve(QStringLiteral("/"), *cp);
              if (!folder.isEmpty() && !backuppaths::isInside(target, folder)) {
                refuse(UnsafeName, stored + QStringLiteral(" (restored as %1, outside %2)").arg(target, folder));
                doRestore = false;
              }
            }
            unmapped = false;
          }
        }
        // A Windows name that the mode or the handler already left out does not get here, and so
        // is not listed as refused.
        if (doRestore && unmapped) {
          refuse(UnsafeName, stored + QStringLiteral(" (a Windows path needs a folder to restore into)"));
          doRestore = false;
        }
      }
    }
    if (!m_continue)
      break;

    if (doRestore) {
      const QFileInfo fi(target);
      const QString parent = fi.absolutePath();
      if (!QFileInfo(parent).isDir()) {
        // The result is not looked at: the test below decides, and it also accepts a folder that
        // someone else made in the meantime.
        QDir().mkpath(parent);
        resolver.forget();  // new folders: cached listings no longer tell the whole story
      }
      if (!QFileInfo(parent).isDir()) {
        refuse(CannotReadFile, target + QStringLiteral(" (its folder cannot be created)"));
        doRestore = false;
      }
    }
    if (doRestore) {
      cur.target = target;
      cur.out = std::make_unique<TempTarget>(target);
      if (!cur.out->create()) {
        fail(CannotReadFile, target + QStringLiteral(" (") + cur.out->errorString() + QLatin1Char(')'));
        discard();
        break;
      }
      // Set before the run, because extractRun passes it to progress() after each block.
      m_currentFile = target;
    }
    // The run is read even when nothing is restored; with a null destination it is skipped, which
    // brings the source to the next name.
    const int rc = extractRun(*dev, cur.out.get(), cur.out != nullptr, std::numeric_limits<qint64>::max());
    if (rc != NoError) {
      runFailed(rc, stored);
      break;
    }
    if (!m_continue)
      discard();
  }
  discard();  // anything still open was not finished

  // Refused names become the error only when nothing else was recorded, so the result is false
  // although the other files were restored.
  if (m_error == NoError && m_refusedCode != NoError)
    fail(m_refusedCode, m_refused.join(QStringLiteral("; ")));
  file.reset();
  const bool result = m_error == NoError && m_continue && sawEnd;
  m_currentFile.clear();
  progress(QString(), 100);
  m_busy = false;
  if (m_error != NoError)
    ReportError(m_error, m_errorDetail);
  return result;
}

}  // namespace kivo
