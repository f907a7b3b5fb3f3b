// TBackupFile: reading archives — the header, runs, and the restore into a folder.
#include "archive/BackupFile.h"

#include "archive/BackupFormat.h"
#include "archive/BackupPaths.h"
#include "common/IniFile.h"
#include "common/Useful.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace kivo {

using namespace backupformat;

// Expanded bytes gathered into pieces of a MiB, one write per piece rather than one per block.
// A full piece bound for a file is written by a helper thread while the next one is expanded:
// the kernel's copy into the page cache costs nearly as much as inflating the bytes. Other
// destinations are written on the calling thread. Nothing is in flight once finish() returns,
// so the file may then be closed, renamed or handed to the owner; the helper only ever touches
// the file's descriptor, never the QFile.
class ChunkWriter {
public:
  static constexpr qint64 kChunk = 1 << 20;

  ChunkWriter() = default;
  ~ChunkWriter() {
    if (m_thread.joinable()) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
      }
      m_wake.notify_all();
      m_thread.join();
    }
  }
  ChunkWriter(const ChunkWriter &) = delete;
  ChunkWriter &operator=(const ChunkWriter &) = delete;

  void begin(QIODevice &dest) {
    m_dest = &dest;
    const auto *file = qobject_cast<QFileDevice *>(&dest);
    m_fd = file ? file->handle() : -1;
    m_failed = 0;
    m_written = false;
    if (!m_buf[0]) {
      m_buf[0] = std::make_unique<char[]>(kChunk);
      m_buf[1] = std::make_unique<char[]>(kChunk);
    }
  }
  // Room for one more block; false when writing out a full piece failed.
  char *space(bool &ok) {
    ok = kChunk - m_used >= kBlockSize || handOff();
    return m_buf[m_current].get() + m_used;
  }
  void commit(int n) { m_used += n; }
  // Writes what is gathered and waits until every piece is written; false when any write failed.
  bool finish() {
    const bool earlier = settle();  // before the last piece, which goes after it
    const bool last = earlier && writeHere(m_buf[m_current].get(), m_used);
    m_used = 0;
    if (m_fd >= 0 && m_written)
      m_dest->seek(m_dest->size());  // the QFile's position follows what went past it
    return last && earlier;
  }
  // Waits for the piece in flight, whatever happens: the descriptor it goes to is closed soon.
  class Guard {
  public:
    explicit Guard(ChunkWriter &w) : m_w(w) {}
    ~Guard() { m_w.settle(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

  private:
    ChunkWriter &m_w;
  };
  QString errorString() const { return m_failed ? QString::fromLocal8Bit(strerror(m_failed)) : m_dest->errorString(); }

private:
  bool handOff() {
    if (m_fd < 0) {
      const bool ok = writeHere(m_buf[m_current].get(), m_used);
      m_used = 0;
      return ok;
    }
    if (!settle())
      return false;
    if (!m_thread.joinable())
      m_thread = std::thread([this] { run(); });
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_job = {m_buf[m_current].get(), m_used};
      m_pending = true;
    }
    m_wake.notify_all();
    m_written = true;
    m_current ^= 1;
    m_used = 0;
    return true;
  }
  // Waits for the piece in flight; false when it or an earlier one failed.
  bool settle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_pending; });
    if (m_jobFailed && !m_failed)
      m_failed = m_jobFailed;
    m_jobFailed = 0;
    return m_failed == 0;
  }
  bool writeHere(const char *p, qint64 n) {
    if (n == 0)
      return true;
    if (m_fd < 0)
      return m_dest->write(p, n) == n;
    m_written = true;
    const int err = writeAll(m_fd, p, n);
    if (err && !m_failed)
      m_failed = err;
    return err == 0;
  }
  static int writeAll(int fd, const char *p, qint64 n) {
    while (n > 0) {
      const ssize_t done = ::write(fd, p, size_t(n));
      if (done < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      p += done;
      n -= done;
    }
    return 0;
  }
  void run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_pending || m_quit; });
      if (!m_pending)
        return;
      const Job job = m_job;
      const int fd = m_fd;
      lock.unlock();
      const int err = writeAll(fd, job.data, job.size);
      lock.lock();
      if (err && !m_jobFailed)
        m_jobFailed = err;
      m_pending = false;
      m_wake.notify_all();
    }
  }

  struct Job {
    const char *data = nullptr;
    qint64 size = 0;
  };
  QIODevice *m_dest = nullptr;
  int m_fd = -1;
  std::unique_ptr<char[]> m_buf[2];
  int m_current = 0;
  qint64 m_used = 0;
  int m_failed = 0;        // errno of the first failed write of this destination
  bool m_written = false;  // bytes went to the descriptor past the QFile

  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  Job m_job;  // guarded by m_mutex, as are the three below
  bool m_pending = false;
  int m_jobFailed = 0;
  bool m_quit = false;
};

// The archive being read. From a file (or any device that can seek) it is read ahead in large
// chunks, one system call per chunk rather than two per block; from a sequential device, which
// cannot be put back, exactly what is asked for is read. detach() leaves the device at the first
// byte not yet consumed, so a caller's stream ends where the archive's reading stopped.
class TBackupFile::RunReader {
public:
  static constexpr qint64 kChunk = 1 << 20;

  RunReader() = default;
  explicit RunReader(QIODevice *dev) { attach(dev); }
  ~RunReader() { detach(); }
  RunReader(const RunReader &) = delete;
  RunReader &operator=(const RunReader &) = delete;

  void attach(QIODevice *dev) {
    detach();
    m_dev = dev;
    m_ahead = dev && !dev->isSequential();
  }
  void detach() {
    if (m_dev && m_ahead && m_end > m_begin)
      m_dev->seek(m_dev->pos() - (m_end - m_begin));
    m_begin = m_end = 0;
    m_dev = nullptr;
  }

  // The next `n` (at most kChunk) bytes, valid until the next call; null when the archive ends
  // first.
  const char *take(qint64 n) {
    if (m_end - m_begin < n) {
      if (n > kChunk || !m_dev)
        return nullptr;
      if (!m_buf)
        m_buf = std::make_unique<char[]>(kChunk);
      const qint64 have = m_end - m_begin;
      memmove(m_buf.get(), m_buf.get() + m_begin, size_t(have));
      m_begin = 0;
      m_end = have;
      const qint64 want = m_ahead ? kChunk : n;
      while (m_end < n) {
        const qint64 got = m_dev->read(m_buf.get() + m_end, want - m_end);
        if (got <= 0)
          return nullptr;
        m_end += got;
      }
    }
    const char *p = m_buf.get() + m_begin;
    m_begin += n;
    return p;
  }
  bool read(char *p, qint64 n) {
    while (n > 0) {
      const qint64 part = std::min(n, kChunk);
      const char *src = take(part);
      if (!src)
        return false;
      memcpy(p, src, size_t(part));
      p += part;
      n -= part;
    }
    return true;
  }
  bool readInt32(qint32 &v) {
    const char *p = take(4);
    if (p)
      v = getInt32(p);
    return p != nullptr;
  }
  // Moves past `n` bytes; false when the archive ends first.
  bool skip(qint64 n) {
    const qint64 buffered = m_end - m_begin;
    if (n <= buffered) {
      m_begin += n;
      return true;
    }
    n -= buffered;
    m_begin = m_end = 0;
    if (m_ahead)
      return m_dev->pos() + n <= m_dev->size() && m_dev->seek(m_dev->pos() + n);
    while (n > 0) {
      const qint64 part = std::min(n, kChunk);
      if (!take(part))
        return false;
      n -= part;
    }
    return true;
  }
  // Bytes left in the archive, or -1 when the device cannot tell.
  qint64 remaining() const {
    if (!m_dev || m_dev->isSequential())
      return -1;
    return m_dev->size() - m_dev->pos() + (m_end - m_begin);
  }
  // A length-prefixed 8-bit text of at most `max` bytes.
  bool readText(qint32 len, qint32 max, QByteArray &text) {
    if (len < 0 || len > max)
      return false;
    const qint64 left = remaining();
    if (left >= 0 && len > left)
      return false;
    text.resize(len);
    return read(text.data(), len);
  }

  BlockCodec codec;  // one zlib stream for every block of the operation
  ChunkWriter out;   // where the blocks are expanded to

private:
  QIODevice *m_dev = nullptr;
  bool m_ahead = false;
  std::unique_ptr<char[]> m_buf;
  qint64 m_begin = 0, m_end = 0;
};

namespace {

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
      setFileName(m_target + QStringLiteral(".kivo-") + QString::number(QRandomGenerator::global()->generate(), 36));
      if (open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const QFileInfo existing(m_target);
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
    const bool written = flush() && error() == QFileDevice::NoError;
    close();
    if (written &&
        std::rename(QFile::encodeName(fileName()).constData(), QFile::encodeName(m_target).constData()) == 0) {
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
  bool m_done = false;
};

// `parts` below `base`, resolved without regard to case as an old archive's lower-case names
// need, but never onto a file this restore has itself written (`made`) under another spelling:
// that file came from another stored name that differs only in case, a file of its own here.
// From the last part spelled otherwise on, the stored spelling holds; folders found without
// regard to case stay found (a name stored lower-case stands for the folder as it is spelled).
QString resolveUnlessMadeHere(PathResolver &resolver, const QString &base, const QStringList &parts,
                              const QSet<QString> &made) {
  const QString resolved = resolver.resolve(base, parts);
  if (!made.contains(resolved))
    return resolved;
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  QStringList got = resolved.mid(prefix.size()).split(QLatin1Char('/'));
  if (got.size() != parts.size())
    return resolved;
  for (QString candidate = resolved; made.contains(candidate); candidate = prefix + got.join(QLatin1Char('/'))) {
    qsizetype i = parts.size() - 1;
    while (i >= 0 && got[i] == parts[i])
      --i;
    if (i < 0)
      break;  // the very same spelling: the same file, written again as the format says
    got[i] = parts[i];
  }
  return prefix + got.join(QLatin1Char('/'));
}

}  // namespace

int TBackupFile::extractRun(RunReader &source, QIODevice *destination, bool extract, qint64 limit) {
  const char *marker = source.take(4);
  if (!marker) {
    m_runDetail = QStringLiteral("the archive ends early");
    return InvalidArchive;
  }
  if (memcmp(marker, kRunMarker, 4) != 0) {
    m_runDetail = QStringLiteral("a run without its marker");
    return InvalidArchive;
  }
  const bool expand = extract && destination;
  const bool toFile = expand && qobject_cast<QFileDevice *>(destination);
  if (expand)
    source.out.begin(*destination);
  const ChunkWriter::Guard settled(source.out);
  qint64 written = 0;
  int rc = NoError;
  while (m_continue) {
    qint32 n = 0;
    if (!source.readInt32(n)) {
      m_runDetail = QStringLiteral("the archive ends early");
      rc = InvalidArchive;
      break;
    }
    if (n == 0)
      break;
    if (n < -kBlockSize || n > kBlockSize) {
      m_runDetail = QStringLiteral("a damaged block");
      rc = InvalidArchive;
      break;
    }
    const int len = n < 0 ? -n : n;
    if (!expand) {
      if (!source.skip(len)) {
        m_runDetail = QStringLiteral("the archive ends early");
        rc = InvalidArchive;
        break;
      }
      keepGoing();
      continue;
    }
    const char *block = source.take(len);
    if (!block) {
      m_runDetail = QStringLiteral("the archive ends early");
      rc = InvalidArchive;
      break;
    }
    bool room = true;
    char *out = source.out.space(room);
    if (!room) {
      m_runDetail = source.out.errorString();
      rc = CannotReadFile;
      break;
    }
    int dataLen = len;
    if (n > 0) {
      if (!source.codec.expand(block, len, out, dataLen)) {
        m_runDetail = QStringLiteral("a damaged block");
        rc = CompressionError;
        break;
      }
    } else {
      memcpy(out, block, size_t(len));
    }
    written += dataLen;
    if (written > limit) {
      m_runDetail = QStringLiteral("more data than the archive can hold");
      rc = InvalidArchive;
      break;
    }
    source.out.commit(dataLen);
    if (toFile) {
      m_bytesProcessed += dataLen;
      progress(m_currentFile);
    } else {
      keepGoing();
    }
  }
  // What was expanded before a failure still reaches the destination, as it did block by block,
  // and nothing is left in flight once the run is over.
  if (expand && !source.out.finish() && rc == NoError) {
    m_runDetail = source.out.errorString();
    rc = CannotReadFile;
  }
  return rc;
}

bool TBackupFile::ExtractRun(QIODevice &source, QIODevice *destination, bool extract) {
  RunReader reader(&source);
  const int rc = extractRun(reader, destination, extract, std::numeric_limits<qint64>::max());
  reader.detach();
  if (rc != NoError) {
    m_error = rc;
    m_errorDetail = m_runDetail;
    m_errorString = errorText(rc) + QStringLiteral(": ") + m_runDetail;
  }
  return rc == NoError;
}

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
    const QString path = PathResolver().resolveAbsolute(QFileInfo(mapArchiveName(archiveName)).absoluteFilePath());
    if (!QFileInfo(path).isFile())
      return false;
    file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
      fail(CannotReadArchive, path);
      ReportError(m_error, m_errorDetail);
      return false;
    }
    dev = file.get();
  }

  RunReader in(dev);
  const auto bad = [&](const QString &detail) {
    fail(InvalidArchive, detail);
    ReportError(m_error, m_errorDetail);
    return false;
  };
  qint32 len = 0;
  QByteArray text;
  qint32 total = 0, count = 0;
  if (!in.readInt32(len) || !in.readText(len, kMaxTitleLength, text) || !in.readInt32(total) || !in.readInt32(count))
    return bad(QStringLiteral("the header cannot be read"));
  title = decodeWindows1252(text);
  m_totalSize = total;
  m_fileCount = count;
  if (fileList) {
    QByteArray name;
    qint32 date = 0;
    if (in.readInt32(len) && len == qint32(sizeof kFileListName - 1) && in.readText(len, len, name) &&
        name == kFileListName) {
      QBuffer ids;
      ids.open(QIODevice::WriteOnly);
      if (!in.readInt32(date) || extractRun(in, &ids, true, kMaxFileListBytes) != NoError)
        return bad(QStringLiteral("the file list cannot be read"));
      const QString lines = decodeWindows1252(ids.data());
      *fileList = lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
  }
  return true;
}

// The file being restored: written to a temporary name beside its target until it is complete.
struct TBackupFile::Pending {
  bool active = false;              // an entry's run may continue on the next volume
  std::unique_ptr<TempTarget> out;  // null when the entry is read past
  QString target;
  QString storedName;
  qint32 date = 0;
};

bool TBackupFile::Restore(const QString &archiveName, const QString &restoreFolder, ProgressSink &progressSink) {
  m_progress = &progressSink;
  const auto forgetSink = qScopeGuard([this] { m_progress = &NullProgress::instance(); });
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
  PathResolver resolver;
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
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
      fail(CannotReadArchive, archivePath);
      ReportError(m_error, m_errorDetail);
      return false;
    }
    dev = file.get();
  }
  m_busy = true;
  RunReader in(dev);

  bool sawEnd = false;
  QSet<QString> made;  // files written by this restore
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
      if (OnFileRestored)
        OnFileRestored(*this, name, *cur.out);
      const QDateTime when = unpackDosDateTime(cur.date);
      if (when.isValid()) {
        cur.out->setFileTime(when, QFileDevice::FileModificationTime);
        cur.out->setFileTime(when, QFileDevice::FileAccessTime);
      }
      if (cur.out->commit()) {
        ++m_filesDone;
        made.insert(cur.target);
        const QFileInfo fi(cur.target);
        resolver.noteCreated(fi.absolutePath(), fi.fileName(), false);
      } else {
        fail(CannotReadFile, cur.target + QStringLiteral(" (") + cur.out->errorString() + QLatin1Char(')'));
      }
    }
    cur = Pending();
  };
  // A name that is not restored: the run stops, or with SkipUnsafeNames it goes on without it.
  const auto refuse = [&](int code, const QString &what) {
    if (m_skipUnsafe || code != UnsafeName) {
      m_refused.append(what);
      if (m_refusedCode == NoError)
        m_refusedCode = code;
    } else {
      fail(code, what);
    }
  };
  // A stored name as the user knows it, for messages: the file-ID list's spelling, else the
  // spelling of the path on this disk where it exists, else the name as stored.
  QHash<QString, QString> spelled;  // by lower-case name
  QSet<QString> listed;             // the file-ID list's names as they stand
  const auto known = [&](const QString &stored) {
    if (stored.isEmpty() || listed.contains(stored))  // case twins are stored as they are spelled
      return stored;
    if (stored == stored.toLower()) {
      const QString asListed = spelled.value(stored);
      if (!asListed.isEmpty())
        return asListed;
    }
    if (stored.startsWith(QLatin1Char('/')) && backuppaths::relativeParts(stored))
      return PathResolver().resolveAbsolute(stored);
    return stored;
  };
  const auto runFailed = [&](int rc, const QString &entry) {
    if (rc == CannotReadFile)
      fail(rc, cur.target + QStringLiteral(" (") + m_runDetail + QLatin1Char(')'));
    else if (m_runDetail == QLatin1String("the archive ends early"))
      fail(rc, m_runDetail + QStringLiteral(" in ") + known(entry));
    else
      fail(rc, known(entry) + QStringLiteral(" (") + m_runDetail + QLatin1Char(')'));
    discard();
  };

  {
    qint32 len = 0, total = 0, count = 0;
    QByteArray title;
    if (!in.readInt32(len) || !in.readText(len, kMaxTitleLength, title) || !in.readInt32(total) ||
        !in.readInt32(count)) {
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
    if (!in.readInt32(len)) {
      // Cut off between entries: what came before is whole.
      complete();
      fail(InvalidArchive, QStringLiteral("the archive ends early") +
                               (lastName.isEmpty() ? QString() : QStringLiteral(", after ") + known(lastName)));
      break;
    }
    if (len == 0) {
      complete();
      sawEnd = true;
      break;
    }
    QByteArray raw;
    if (!in.readText(len, kMaxNameLength, raw)) {
      discard();
      fail(InvalidArchive, QStringLiteral("a damaged entry name") +
                               (lastName.isEmpty() ? QString() : QStringLiteral(" after ") + known(lastName)));
      break;
    }

    if (const std::optional<int> link = linkVolume(raw)) {
      if (!cur.active || fromStream || *link != volume + 1) {
        discard();
        fail(InvalidArchive, QStringLiteral("a damaged volume link after ") + known(lastName));
        break;
      }
      in.detach();
      file->close();
      volume = *link;
      QString next;
      do {
        if (!askForVolume(volume, volumeFileName(archivePath, volume)))
          break;
        // A fresh look each time: the user may just have put the volume there.
        next = PathResolver().resolveAbsolute(volumeFileName(archivePath, volume));
      } while (!QFileInfo(next).isFile() && m_continue);
      if (!m_continue) {
        discard();
        break;
      }
      file = std::make_unique<QFile>(next);
      if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        discard();
        fail(CannotReadArchive, next);
        break;
      }
      dev = file.get();
      in.attach(dev);
      const int rc = extractRun(in, cur.out.get(), cur.out != nullptr, std::numeric_limits<qint64>::max());
      if (rc != NoError) {
        runFailed(rc, lastName);
        break;
      }
      if (!m_continue)
        discard();
      continue;
    }

    complete();
    if (!m_continue)
      break;
    const QString stored = decodeWindows1252(raw);
    lastName = stored;
    qint32 date = 0;
    if (!in.readInt32(date)) {
      fail(InvalidArchive, QStringLiteral("the archive ends early in ") + known(stored));
      break;
    }
    cur.active = true;
    cur.storedName = stored;
    cur.date = date;

    bool doRestore = false;
    QString target;
    if (raw != kFileListName) {
      QString why;
      const std::optional<QStringList> parts = backuppaths::relativeParts(stored, &why);
      bool unmapped = false;  // a Windows path with nowhere to go unless the owner says
      if (!parts) {
        refuse(UnsafeName, stored + QStringLiteral(" (") + why + QLatin1Char(')'));
      } else {
        if (!folder.isEmpty())
          target =
              resolveUnlessMadeHere(resolver, folder, m_restoreFullPath ? *parts : QStringList{parts->last()}, made);
        else if (backuppaths::isWindowsStyle(stored))
          target = stored, unmapped = true;
        else
          target = resolveUnlessMadeHere(resolver, QStringLiteral("/"), *parts, made);
        const QFileInfo existing(target);
        const bool exists = !unmapped && existing.exists();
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
            if (!cp || backuppaths::isWindowsStyle(p) || !p.startsWith(QLatin1Char('/'))) {
              refuse(UnsafeName, stored + QStringLiteral(" (") +
                                     (cp ? QStringLiteral("restored as %1, not a full path here").arg(changed) : why) +
                                     QLatin1Char(')'));
              doRestore = false;
            } else {
              target = resolveUnlessMadeHere(resolver, QStringLiteral("/"), *cp, made);
              if (!folder.isEmpty() && !backuppaths::isInside(target, folder)) {
                refuse(UnsafeName, stored + QStringLiteral(" (restored as %1, outside %2)").arg(target, folder));
                doRestore = false;
              }
            }
            unmapped = false;
          }
        }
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
        QDir().mkpath(parent);
        resolver.forget();  // new folders: listings read before no longer tell the whole story
      }
      if (!QFileInfo(parent).isDir()) {
        // This file only: the others still restore, and the run ends saying which were left out.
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
      m_currentFile = target;
    }
    int rc = NoError;
    if (raw == kFileListName && spelled.isEmpty()) {
      // Never restored, but read: it spells the names the messages use.
      QBuffer ids;
      ids.open(QIODevice::WriteOnly);
      rc = extractRun(in, &ids, true, kMaxFileListBytes);
      if (rc == NoError)
        for (const QString &line : decodeWindows1252(ids.data()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
          const QString name = line.section(QLatin1Char('\t'), 0, 0);
          listed.insert(name);
          spelled.insert(name.toLower(), name);
        }
    } else {
      rc = extractRun(in, cur.out.get(), cur.out != nullptr, std::numeric_limits<qint64>::max());
    }
    if (rc != NoError) {
      runFailed(rc, stored);
      break;
    }
    if (!m_continue)
      discard();
  }
  discard();  // anything still open was not finished

  if (m_error == NoError && m_refusedCode != NoError)
    fail(m_refusedCode,
         QStringLiteral("%1 of the archive could not be restored: %2")
             .arg(m_refused.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(m_refused.size()),
                  m_refused.join(QStringLiteral("; "))));
  in.detach();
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
