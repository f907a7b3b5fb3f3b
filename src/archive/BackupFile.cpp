// TBackupFile: properties, error reports, prompts, collecting the files and writing the archive.
#include "archive/BackupFile.h"

#include "archive/ArchiveFlag.h"
#include "archive/BackupFormat.h"
#include "archive/BackupPaths.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/Useful.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace kivo {

using namespace backupformat;

QString TBackupFile::errorText(int code) {
  switch (code) {
  case CannotReadFile: return QStringLiteral("Cannot read file");
  case OverwriteFailed: return QStringLiteral("Overwriting file failed");
  case CannotReadArchive: return QStringLiteral("Cannot read archive");
  case CannotWriteArchive: return QStringLiteral("Cannot write to archive");
  case InvalidArchive: return QStringLiteral("Invalid archive type");
  case CompressionError: return QStringLiteral("Compression error");
  case CannotSaveFileIds: return QStringLiteral("Cannot create temporary file to save the file IDs");
  case UnsafeName: return QStringLiteral("File name in archive refused");
  case BackupTooLarge: return QStringLiteral("The files add up to 2 GB or more, too much for one backup archive");
  default: return QString();
  }
}

QString TBackupFile::errorMessage(int code, const QString &detail) {
  // An archive cut short says so first: that, not the code's general text, tells the user what
  // to do (find the whole archive). The code stays InvalidArchive for callers that test it.
  static const QString cutShort = QStringLiteral("the archive ends early");
  if (code == InvalidArchive && detail.startsWith(cutShort))
    return QStringLiteral("The archive ends early") + detail.mid(cutShort.size()) + QStringLiteral(" (") +
           errorText(code) + QLatin1Char(')');
  return detail.isEmpty() ? errorText(code) : errorText(code) + QStringLiteral(": ") + detail;
}

QString TBackupFile::volumePromptText(int volume) {
  return QStringLiteral("Please insert disk %1 and click OK to continue.").arg(volume);
}

void TBackupFile::setBackupMode(TBackupMode m) {
  m_backupMode = m;
  if (m == bmIncremental)
    m_setArchiveFlag = true;
}

void TBackupFile::ReportError(int code, const QString &detail) {
  const QString text = errorMessage(code, detail);
  if (OnError)
    OnError(*this, code, text);
  else
    messageDlg(text, MsgType::Error, Ok);
}

void TBackupFile::fail(int code, const QString &detail) {
  // The first failure is the one reported; later ones are its consequences.
  if (m_error == NoError) {
    m_error = code;
    m_errorDetail = detail;
    m_errorString = errorMessage(code, detail);
  }
  m_continue = false;
}

bool TBackupFile::keepGoing() {
  if (m_progress->cancelled())
    m_continue = false;
  return m_continue;
}

bool TBackupFile::progress(const QString &filename, int percent) {
  if (percent < 0)
    percent = m_totalSize <= 0 ? 100 : int(std::lround(double(m_bytesProcessed) * 100.0 / double(m_totalSize)));
  percent = std::clamp(percent, 0, 100);
  m_progress->report(percent, 100, filename);
  return keepGoing();
}

bool TBackupFile::askForVolume(int volume, const QString &path) {
  bool cont = true;
  if (OnNeedDisk) {
    OnNeedDisk(*this, quint16(volume), cont);
  } else {
    Prompt p;
    p.kind = QStringLiteral("NextVolume");
    p.type = MsgType::Information;
    p.text = volumePromptText(volume);
    p.buttons = OkCancel;
    p.defaultButton = Ok;
    p.value = path;
    p.fields.insert(QStringLiteral("volume"), volume);
    cont = dialogs().ask(p).button == Ok;
  }
  if (!cont)
    m_continue = false;
  return cont;
}

QString TBackupFile::mapArchiveName(const QString &name) const {
  // "a:\..." is the floppy of the old program: the removable-media folder here.
  if (name.size() >= 2 && name[1] == QLatin1Char(':') && (name[0] == QLatin1Char('a') || name[0] == QLatin1Char('A')) &&
      !m_mediaFolder.isEmpty()) {
    QString rest = name.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rest.startsWith(QLatin1Char('/')))
      rest.remove(0, 1);
    QString folder = m_mediaFolder;
    if (!folder.endsWith(QLatin1Char('/')))
      folder += QLatin1Char('/');
    return folder + rest;
  }
  return name;
}

void TBackupFile::collect(const QString &spec, QList<Collected> &out, QSet<QString> &seen, const QString &archivePath,
                          ArchiveMarks &marks, QSet<QString> &visited) {
  QString s = spec.trimmed();
  bool recursive = false;
  // " /s" needs its blank: "/s" alone can be the end of a Linux path.
  if (s.endsWith(QLatin1String(" /s"), Qt::CaseInsensitive)) {
    recursive = true;
    s = s.chopped(3).trimmed();
  }
  if (s.isEmpty())
    return;
  const QFileInfo given(s);
  const QString pattern = given.fileName();
  const QString folder = PathResolver().resolveAbsolute(given.absolutePath(), true);
  const QDir dir(folder);
  if (!dir.exists())
    return;

  if (recursive) {
    const QString canonical = dir.canonicalPath();
    if (visited.contains(canonical))  // a link back up the tree
      return;
    visited.insert(canonical);
    const QFileInfoList subs =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &sub : subs)
      collect(sub.absoluteFilePath() + QLatin1Char('/') + pattern + QStringLiteral(" /s"), out, seen, archivePath,
              marks, visited);
  }

  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo &fi : files) {
    if (!fi.isFile() || fi.fileName() == QLatin1String(kArchiveStateFileName))
      continue;
    if (!backuppaths::matchesWildcard(fi.fileName(), pattern))
      continue;
    // Two paths that differ only in case are two files here: each is kept (see Backup).
    const QString path = QDir::cleanPath(fi.absoluteFilePath());
    if (seen.contains(path) || path == archivePath)
      continue;
    if (m_backupMode == bmIncremental && !marks.hasArchiveAttribute(path))
      continue;
    seen.insert(path);
    out.append({path, path.toLower()});
  }
}

namespace {

// The archive being written: the current volume and its length.
class VolumeWriter {
public:
  QIODevice *dev = nullptr;
  qint64 pos = 0;  // length of the current volume

  bool create(const QString &path) {
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      m_file.reset();
      dev = nullptr;
      return false;
    }
    dev = m_file.get();
    pos = 0;
    return true;
  }
  void useStream(QIODevice *stream) {
    dev = stream;
    pos = 0;
  }
  bool write(const char *p, qint64 n) {
    if (!dev || dev->write(p, n) != n)
      return false;
    pos += n;
    return true;
  }
  bool writeInt32(qint32 v) {
    char b[4];
    putInt32(b, v);
    return write(b, 4);
  }
  bool close() {
    bool ok = true;
    if (m_file) {
      ok = m_file->flush();
      m_file->close();
      ok = ok && m_file->error() == QFileDevice::NoError;
      m_file.reset();
    }
    dev = nullptr;
    return ok;
  }

private:
  std::unique_ptr<QFile> m_file;
};

int zlibLevel(TCompressionLevel l) {
  switch (l) {
  case clFastest: return 1;
  case clNone: return 0;
  case clDefault: return Z_DEFAULT_COMPRESSION;
  case clMax: return 9;
  }
  return Z_DEFAULT_COMPRESSION;
}

struct Entry {
  QString path;  // empty for the file-ID entry
  QString storedName;
  QByteArray name;  // as written
  qint64 size = 0;  // when the sizes were summed
  bool fileList = false;
};

}  // namespace

bool TBackupFile::Backup(const QStringList &fileSpecs, const QString &archiveName, ProgressSink &progressSink) {
  m_progress = &progressSink;
  const auto forgetSink = qScopeGuard([this] { m_progress = &NullProgress::instance(); });
  m_error = NoError;
  m_errorString.clear();
  m_errorDetail.clear();
  m_continue = true;
  m_filesDone = 0;
  m_bytesProcessed = 0;
  m_totalSize = 0;
  m_fileCount = 0;
  m_refused.clear();
  m_busy = true;

  const bool toStream = archiveName == QLatin1String(":STREAM");
  const QString archivePath =
      toStream ? QString() : QDir::cleanPath(QFileInfo(mapArchiveName(archiveName)).absoluteFilePath());
  ArchiveMarks marks;
  VolumeWriter out;
  bool result = false;
  const auto finish = [&]() {
    if (!out.close() && m_error == NoError && result) {
      fail(CannotWriteArchive, archivePath);
      result = false;
    }
    marks.flush();
    m_currentFile.clear();
    progress(QString(), 100);
    m_busy = false;
    if (m_error != NoError)
      ReportError(m_error, m_errorDetail);
    return result;
  };

  QList<Collected> found;
  {
    QSet<QString> seen, visited;
    for (const QString &spec : fileSpecs)
      collect(spec, found, seen, archivePath, marks, visited);
  }
  // Names are stored lower-case, as every reader of the format expects, except where two files
  // found differ only in case ("A.jpg" beside "a.jpg", or "Photos/" beside "photos/"): the
  // lower-case name would fold them into one, so those keep their own spelling.
  {
    QHash<QString, int> spellings;
    for (const Collected &c : found)
      ++spellings[c.storedName];
    for (Collected &c : found)
      if (spellings.value(c.storedName) > 1)
        c.storedName = c.path;
  }
  progress(QString(), 0);

  // Sizes first: the whole total must fit the header before a byte is written.
  QList<Entry> entries;
  qint64 total = 0;
  QByteArray fileIds;
  if (m_saveFileId)
    entries.append({QString(), QString(), QByteArray(kFileListName), 0, true});
  for (const Collected &c : found) {
    QFile f(c.path);
    if (!f.exists())
      continue;
    if (!f.open(QIODevice::ReadOnly)) {
      fail(CannotReadFile, c.path + QStringLiteral(" (") + f.errorString() + QLatin1Char(')'));
      return finish();
    }
    bool encodable = false;
    const QByteArray name = encodeWindows1252(c.storedName, &encodable);
    if (!encodable) {
      fail(CannotReadFile, c.path + QStringLiteral(" (the name has characters an archive name cannot hold)"));
      return finish();
    }
    total += f.size();
    // The file-ID list is what the receiving user reads and chooses from: it names each file as
    // it is spelled on disk (readers compare its names without regard to case).
    bool spelledEncodable = false;
    const QByteArray spelled = encodeWindows1252(c.path, &spelledEncodable);
    if (m_saveFileId)
      fileIds += (spelledEncodable ? spelled : name) + '\t' +
                 QByteArray::number(packDosDateTime(f.fileTime(QFileDevice::FileModificationTime))) + '=' +
                 QByteArray::number(f.size()) + "\r\n";
    entries.append({c.path, c.storedName, name, f.size(), false});
  }
  total += fileIds.size();
  if (m_saveFileId)
    entries[0].size = fileIds.size();
  if (total > std::numeric_limits<qint32>::max()) {
    fail(BackupTooLarge, QStringLiteral("%1 bytes").arg(total));
    return finish();
  }
  m_totalSize = qint32(total);
  m_fileCount = qint32(entries.size() - (m_saveFileId ? 1 : 0));

  // Room kept before each block so that, whatever follows it (the run's end and a link, or the
  // next entries up to the next check: names, dates and runs of empty files, then a name, date
  // and empty run with its link), no volume grows beyond MaxSize.
  const bool volumes = !toStream && m_maxSize != 0;
  QList<qint64> margins(entries.size());
  qint64 largestMargin = kVolumeMargin;
  qint64 chain = 4;  // bytes from the next entry's start to the next check; the end mark at last
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    margins[i] = std::max<qint64>(kVolumeMargin, (kBlockSize + 4) + 4 + std::max<qint64>(chain, 16));
    largestMargin = std::max(largestMargin, margins[i]);
    const qint64 head = 4 + entries[i].name.size() + 4 + 4;
    chain = entries[i].size == 0 ? head + 4 + chain : head + 4 + 16;
  }
  // A title character the code page cannot hold becomes "?": the title is only shown.
  const QByteArray title = encodeWindows1252(m_title);
  if (m_maxSize < 0 || (volumes && (m_maxSize <= largestMargin + 4 || m_maxSize < 16 + title.size() + chain))) {
    fail(CannotWriteArchive, QStringLiteral("a volume size of %1 bytes holds no data").arg(m_maxSize));
    return finish();
  }

  if (toStream) {
    if (!BackupStream) {
      fail(CannotWriteArchive, QStringLiteral("no stream given"));
      return finish();
    }
    out.useStream(BackupStream);
  } else if (!out.create(archivePath)) {
    fail(CannotWriteArchive, archivePath);
    return finish();
  }
  int volume = 1;
  if (!out.writeInt32(qint32(title.size())) || !out.write(title.constData(), title.size()) ||
      !out.writeInt32(m_totalSize) || !out.writeInt32(m_fileCount)) {
    fail(CannotWriteArchive, archivePath);
    return finish();
  }

  BlockCodec codec;
  const int level = zlibLevel(m_level);
  auto in = std::make_unique<char[]>(kBlockSize);
  auto packed = std::make_unique<char[]>(kBlockSize + 4);  // length, then the block

  for (qsizetype i = 0; i < entries.size() && m_continue; ++i) {
    const Entry &e = entries[i];
    std::unique_ptr<QIODevice> src;
    qint32 date = 0;
    ArchiveStamp stamp;
    if (e.fileList) {
      auto buf = std::make_unique<QBuffer>();
      buf->setData(fileIds);
      buf->open(QIODevice::ReadOnly);
      src = std::move(buf);
      date = packDosDateTime(QDateTime::currentDateTime());
      m_currentFile.clear();
    } else {
      auto f = std::make_unique<QFile>(e.path);
      if (!f->exists())
        continue;
      if (!f->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(CannotReadFile, e.path + QStringLiteral(" (") + f->errorString() + QLatin1Char(')'));
        break;
      }
      date = packDosDateTime(f->fileTime(QFileDevice::FileModificationTime));
      stamp = ArchiveMarks::stampOf(f->handle());
      src = std::move(f);
      m_currentFile = e.path;
    }
    if (!out.writeInt32(qint32(e.name.size())) || !out.write(e.name.constData(), e.name.size()) ||
        !out.writeInt32(date)) {
      fail(CannotWriteArchive, archivePath);
      break;
    }

    qint64 remaining = src->size();
    const qint64 margin = margins[i];
    for (;;) {
      // One run: as many blocks as the volume takes.
      if (!out.write(kRunMarker, 4)) {
        fail(CannotWriteArchive, archivePath);
        break;
      }
      while (remaining > 0 && m_continue) {
        if (volumes && out.pos >= m_maxSize - margin)
          break;
        const qint64 n = src->read(in.get(), std::min<qint64>(remaining, kBlockSize));
        if (n < 0) {
          fail(CannotWriteArchive, e.path + QStringLiteral(" cannot be read"));
          break;
        }
        if (n == 0) {  // the file shrank while it was archived: it ends here
          remaining = 0;
          break;
        }
        int len = 0;
        bool ok = true;
        switch (codec.compress(in.get(), int(n), level, packed.get() + 4, len)) {
        case BlockCodec::Packed::Compressed:
          putInt32(packed.get(), len);
          ok = out.write(packed.get(), len + 4);
          break;
        case BlockCodec::Packed::Stored:
          putInt32(packed.get(), -qint32(n));
          ok = out.write(packed.get(), 4) && out.write(in.get(), n);
          break;
        case BlockCodec::Packed::Error:
          fail(CompressionError, e.path.isEmpty() ? QString::fromLatin1(kFileListName) : e.path);
          break;
        }
        if (!m_continue)
          break;
        if (!ok) {
          fail(CannotWriteArchive, archivePath);
          break;
        }
        remaining -= n;
        m_bytesProcessed += n;
        progress(m_currentFile);
      }
      // A cancelled or failed run is still closed.
      if (!out.writeInt32(0))
        fail(CannotWriteArchive, archivePath);
      if (remaining <= 0 || !m_continue)
        break;

      // The volume is full in the middle of this file: link to the next one.
      if (volume >= 999) {
        fail(CannotWriteArchive, QStringLiteral("the archive needs more than 999 volumes"));
        break;
      }
      ++volume;
      const QByteArray link = QByteArray(kNextDiskPrefix) + volumeDigits(volume).toLatin1();
      if (!out.writeInt32(qint32(link.size())) || !out.write(link.constData(), link.size()) || !out.close()) {
        fail(CannotWriteArchive, archivePath);
        break;
      }
      const QString next = volumeFileName(archivePath, volume);
      if (!askForVolume(volume, next))
        break;
      if (!out.create(next)) {
        fail(CannotWriteArchive, next);
        break;
      }
    }
    if (m_continue && !e.fileList) {
      ++m_filesDone;
      // Only a file that is wholly in the archive counts as archived.
      if (m_setArchiveFlag)
        marks.clearArchiveAttribute(e.path, stamp);
    }
  }

  if (m_continue) {
    if (out.writeInt32(0))
      result = true;
    else
      fail(CannotWriteArchive, archivePath);
  }
  return finish();
}

}  // namespace kivo
