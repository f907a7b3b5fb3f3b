// General helpers: file names resolved without regard to case, from listings of their folders.
#include "common/Useful.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace kivo {

namespace {

detail::FolderNames listFolder(const QString &folder) {
  detail::FolderNames names;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QFileInfo &e : entries) {
    auto &map = e.isDir() ? names.folders : names.files;
    const QString key = e.fileName().toLower();
    if (!map.contains(key))
      map.insert(key, e.fileName());
  }
  return names;
}

// `name` exists in `dir` (with its "/") in this very spelling, as a folder or as a file.
bool existsAs(const QString &dir, const QString &name, bool folder) {
  const QFileInfo exact(dir + name);
  return folder ? exact.isDir() : (exact.exists() && !exact.isDir());
}

// Listings kept while the folder's modification time stands (it changes whenever an entry is
// added, removed or renamed). A Gallery asks for thousands of pictures in one folder; the exact
// spelling is tried first, and only a miss reads the listing.
// File times are coarse (a clock tick, seconds on some file systems): a change in the same tick
// as the listing leaves the time as it was. So a listing read within kTimeSlackMs of the folder's
// last change is not trusted, and read again on the next miss.
struct KeptListing {
  QDateTime modified;
  QDateTime readAt;
  detail::FolderNames names;
};
constexpr qint64 kTimeSlackMs = 2000;

QMutex g_keptMutex;
QHash<QString, KeptListing> g_kept;

QString findInKept(const QString &folder, const QString &lowerName, bool folders) {
  const QFileInfo dirInfo(folder);
  if (!dirInfo.isDir())
    return QString();
  const QDateTime modified = dirInfo.lastModified();
  QMutexLocker lock(&g_keptMutex);
  auto it = g_kept.find(folder);
  if (it == g_kept.end() || it->modified != modified || modified.msecsTo(it->readAt) <= kTimeSlackMs) {
    if (g_kept.size() > 256)
      g_kept.clear();
    const QDateTime readAt = QDateTime::currentDateTimeUtc();  // before the listing: a later change is newer
    it = g_kept.insert(folder, {modified, readAt, listFolder(folder)});
  }
  return (folders ? it->names.folders : it->names.files).value(lowerName);
}

}  // namespace

QString FolderWithSlash(const QString &folder) {
  if (folder.isEmpty() || folder.endsWith(u'/'))
    return folder;
  return folder + u'/';
}

QString FindEntryNoCase(const QString &folder, const QString &name, bool folders) {
  if (name.isEmpty())
    return QString();
  const QString dir = FolderWithSlash(folder);
  if (existsAs(dir, name, folders))
    return dir + name;
  const QString found = findInKept(dir.isEmpty() ? QStringLiteral("./") : dir, name.toLower(), folders);
  return found.isEmpty() ? QString() : dir + found;
}

QString PathResolver::resolve(const QString &base, const QStringList &parts, bool lastIsFolder) {
  QString path = FolderWithSlash(base);
  bool existing = true;  // once a part is missing, nothing below it can exist
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const bool folder = !last || lastIsFolder;
    QString part = parts[i];
    if (existing && !existsAs(path, part, folder)) {
      auto it = m_listings.find(path);
      if (it == m_listings.end())
        it = m_listings.insert(path, listFolder(path.isEmpty() ? QStringLiteral("./") : path));
      const QString found = (folder ? it->folders : it->files).value(part.toLower());
      if (found.isEmpty())
        existing = false;
      else
        part = found;
    }
    path += part;
    if (!last)
      path += u'/';
  }
  return path;
}

QString PathResolver::resolveAbsolute(const QString &path, bool isFolder) {
  return resolve(QStringLiteral("/"), path.split(u'/', Qt::SkipEmptyParts), isFolder);
}

void PathResolver::noteCreated(const QString &folder, const QString &name, bool isFolder) {
  const auto it = m_listings.find(FolderWithSlash(folder));
  if (it == m_listings.end())
    return;
  auto &map = isFolder ? it->folders : it->files;
  const QString key = name.toLower();
  if (!map.contains(key))
    map.insert(key, name);
}

}  // namespace kivo
