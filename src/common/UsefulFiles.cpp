// General helpers: files, folders, shell folders, fonts, removable media and byte streams.
#include "common/Useful.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>

namespace kivo {

namespace {

bool hasWildcard(const QString &name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

// "*.*" matched every name on Windows, with or without an extension.
QString nameFilter(const QString &mask) { return mask == QLatin1String("*.*") ? QStringLiteral("*") : mask; }

// The first entry a name finds, as a Windows file search would: the name itself when it exists,
// else the first entry of its folder (by name) matching it without regard to case, wildcards
// allowed in the last part. An invalid QFileInfo when there is none.
QFileInfo findFirstEntry(const QString &fileName) {
  if (fileName.isEmpty())
    return QFileInfo();
  const QFileInfo given(fileName);
  if (!hasWildcard(given.fileName()) && given.exists())
    return given;
  const QString last = given.fileName();
  if (last.isEmpty())
    return QFileInfo();
  const QDir dir = given.absoluteDir();
  if (!dir.exists())
    return QFileInfo();
  const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
  const auto sort = QDir::Name | QDir::IgnoreCase;
  if (hasWildcard(last)) {
    const QFileInfoList found = dir.entryInfoList({nameFilter(last)}, filters, sort);
    return found.isEmpty() ? QFileInfo() : found.first();
  }
  // No wildcard: compare names literally, so "[" and the like keep their plain meaning.
  const QFileInfoList all = dir.entryInfoList(filters, sort);
  for (const QFileInfo &fi : all)
    if (fi.fileName().compare(last, Qt::CaseInsensitive) == 0)
      return fi;
  return QFileInfo();
}

// Packed DOS date and time (local time, two-second steps); -1 outside 1980-2107.
qint64 dateTimeToFileDate(const QDateTime &dt) {
  const QDateTime local = dt.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  if (!d.isValid() || d.year() < 1980 || d.year() > 2107)
    return -1;
  const quint32 date = quint32(d.year() - 1980) << 9 | quint32(d.month()) << 5 | quint32(d.day());
  const quint32 time = quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
  return qint64(date) << 16 | qint64(time);
}

QDateTime fileDateToDateTime(qint64 packed) {
  if (packed < 0)
    return QDateTime();
  const int date = int(packed >> 16 & 0xFFFF);
  const int time = int(packed & 0xFFFF);
  const QDate d(1980 + (date >> 9), date >> 5 & 0x0F, date & 0x1F);
  const QTime t(time >> 11, time >> 5 & 0x3F, (time & 0x1F) * 2);
  if (!d.isValid() || !t.isValid())
    return QDateTime();
  return QDateTime(d, t);
}

// Sets the file's last-written time; false when the file cannot be opened.
bool stampNow(const QString &fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  return f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

bool isByteArray(const QVariant &v) { return v.metaType().id() == QMetaType::QByteArray; }

}  // namespace

qint64 GetFileSize(const QString &fileName) {
  const QFileInfo fi = findFirstEntry(fileName);
  if (fi.filePath().isEmpty())
    return -1;
  return fi.isDir() ? 0 : fi.size();
}

qint64 GetFileDate(const QString &fileName) {
  const QFileInfo fi = findFirstEntry(fileName);
  if (fi.filePath().isEmpty() || fi.isDir())
    return -1;
  return dateTimeToFileDate(fi.lastModified());
}

QDateTime GetFileDateTime(const QString &fileName) {
  const QDateTime dt = fileDateToDateTime(GetFileDate(fileName));
  if (!dt.isValid())
    throw EConvertError("Invalid argument to date encode");
  return dt;
}

QString FormatFileSize(qint64 size) {
  if (size > 8388607)
    return QString::asprintf("%0.1fM", double(size) / 1048576.0);
  return QString::number(size / 1024) + QLatin1Char('k');
}

qint64 CountLinesInFile(const QString &fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(fileName, f.errorString()).toStdString());
  // A line ends at LF, at CR LF or at a lone CR; text after the last break is one more line.
  qint64 lines = 0;
  bool open = false;     // characters seen since the last break
  bool afterCr = false;  // the previous byte was CR, so an LF now ends nothing new
  char buf[65536];
  for (;;) {
    const qint64 n = f.read(buf, sizeof buf);
    if (n < 0)
      throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(fileName, f.errorString()).toStdString());
    if (n == 0)
      break;
    for (qint64 i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        if (!afterCr)
          ++lines;
        open = false;
        afterCr = false;
      } else if (c == '\r') {
        ++lines;
        open = false;
        afterCr = true;
      } else {
        open = true;
        afterCr = false;
      }
    }
  }
  return lines + (open ? 1 : 0);
}

bool Touch(const QString &fileName) {
  if (QFileInfo::exists(fileName))
    return false;
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFileInfo::exists(fileName))
      return false;  // someone else made it meanwhile
    throw EInOutError(QStringLiteral("Cannot create %1: %2").arg(fileName, f.errorString()).toStdString());
  }
  return true;
}

bool SwapFiles(const QString &a, const QString &b) {
  // The temporary name lies beside `a`, so every rename stays on one file system.
  QString tmp;
  {
    QTemporaryFile t(QFileInfo(a).absolutePath() + QStringLiteral("/swpXXXXXX"));
    t.setAutoRemove(true);
    if (t.open())
      tmp = t.fileName();
  }
  bool ok = false;
  if (!tmp.isEmpty() && QFile::rename(a, tmp)) {
    if (QFile::rename(b, a)) {
      ok = QFile::rename(tmp, b);
      if (!ok && QFile::rename(a, b))
        QFile::rename(tmp, a);
    } else {
      QFile::rename(tmp, a);  // never leave `a` under the temporary name
    }
  }
  stampNow(a);
  stampNow(b);
  return ok;
}

bool GetFileList(const QString &masks, QStringList &list, bool bareNames, const QDateTime &since) {
  list.clear();
  QStringList parts;
  CommaDelimToStringList(masks, parts, QStringLiteral(";"));
  bool any = false;
  for (const QString &mask : parts) {
    if (mask.isEmpty())
      continue;
    const qsizetype slash = mask.lastIndexOf(QLatin1Char('/'));
    const QString folder = mask.left(slash + 1);
    const QString pattern = mask.mid(slash + 1);
    if (pattern.isEmpty())
      continue;
    const QDir dir = folder.isEmpty() ? QDir::current() : QDir(folder);
    const QFileInfoList found = dir.entryInfoList({nameFilter(pattern)}, QDir::Files | QDir::Hidden | QDir::System,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : found) {
      if (fi.isDir())
        continue;
      if (since.isValid() && fi.lastModified() < since)
        continue;
      list.append(bareNames ? fi.fileName() : folder + fi.fileName());
      any = true;
    }
  }
  return any;
}

bool DeleteAllFilesInDirectory(const QString &folder) {
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists())
    return true;
  bool all = true;
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo &fi : files)
    if (!fi.isDir() && !QFile::remove(fi.filePath()))
      all = false;
  return all;
}

bool DeleteFilesInList(const QStringList &files) {
  for (const QString &f : files)
    QFile::remove(f);
  return true;
}

QString ChangeFileName(const QString &fileName, const QString &newBaseName) {
  // A bare name keeps no folder: prefixing "/" would move it to the root.
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const QString folder = fileName.left(slash + 1);
  const QString name = fileName.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return folder + newBaseName + (dot >= 0 ? name.mid(dot) : QString());
}

QString CheckAppendBackSlash(const QString &path) {
  return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString GetApplicationPath() {
  QString dir;
  if (QCoreApplication::instance())
    dir = QCoreApplication::applicationDirPath();
  else
    dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
  return CheckAppendBackSlash(dir);
}

QString GetSystemPath(int csidl) {
  QString path;
  switch (csidl) {
  case CSIDL_DESKTOP:
  case CSIDL_DESKTOPDIRECTORY: path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); break;
  case CSIDL_PERSONAL: path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
  case CSIDL_MYMUSIC: path = QStandardPaths::writableLocation(QStandardPaths::MusicLocation); break;
  case CSIDL_MYVIDEO: path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation); break;
  case CSIDL_MYPICTURES: path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); break;
  case CSIDL_APPDATA:
  case CSIDL_LOCAL_APPDATA: path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); break;
  case CSIDL_FONTS: {
    // Fonts belong to the user here; fontconfig reads this folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
      path = data + QStringLiteral("/fonts");
    break;
  }
  case CSIDL_INTERNET_CACHE: path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation); break;
  case CSIDL_PROFILE: path = QStandardPaths::writableLocation(QStandardPaths::HomeLocation); break;
  default: break;  // the Windows, system and program-files folders have no counterpart
  }
  return path.isEmpty() ? QString() : CheckAppendBackSlash(path);
}

QString GetWindowsTemporyDirectory() {
  const QString temp = qEnvironmentVariable("TEMP");
  return CheckAppendBackSlash(temp.isEmpty() ? QDir::tempPath() : temp);
}

bool InstallFont(const QString &fontFile) {
  const QString fonts = GetSystemPath(CSIDL_FONTS);
  const QString name = QFileInfo(fontFile).fileName();
  if (fonts.isEmpty() || name.isEmpty() || !QFileInfo(fontFile).isFile())
    return false;
  const QString target = fonts + name;
  if (!findFirstEntry(target).filePath().isEmpty())
    return false;
  if (!QDir().mkpath(fonts) || !QFile::copy(fontFile, target))
    return false;
  // Other programs see it through fontconfig; this one registers it now.
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    QFontDatabase::addApplicationFont(target);
  return true;
}

bool DiskInFloppyDrive(const QString &mediaFolder) {
  if (mediaFolder.isEmpty() || !QFileInfo(mediaFolder).isDir())
    return false;
  const QStorageInfo storage(mediaFolder);
  return storage.isValid() && storage.isReady() && storage.bytesTotal() > 0;
}

std::unique_ptr<QBuffer> OleVariantToMemoryStream(const QVariant &bytes) {
  if (!isByteArray(bytes))
    return nullptr;
  auto stream = std::make_unique<QBuffer>();
  stream->setData(bytes.toByteArray());
  if (!stream->open(QIODevice::ReadWrite))
    return nullptr;
  stream->seek(0);
  return stream;
}

bool SaveOleVariantToFile(const QVariant &bytes, const QString &fileName) {
  if (!isByteArray(bytes) || fileName.isEmpty())
    return false;
  // Written beside and renamed over, so a failure never leaves half a file.
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  const QByteArray data = bytes.toByteArray();
  if (f.write(data) != data.size())
    return false;
  return f.commit();
}

}  // namespace kivo
