/*
 * Answers whether the pictures folder is usable and whether picture n of a name is in it, from
 * listings held in memory. State and HasPicture both go through listing(), which reads a folder on
 * its first request and keeps the result, failures included, until Refresh clears them. Pictures
 * written after that reading stay unseen until then.
 */
#include "data/listings/PictureStore.h"

#include "common/Useful.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>

namespace kivo {

QString PictureFolderProblem(TPictureStore::FolderState state, const QString &folder) {
  const QString shown = folder.isEmpty() ? QStringLiteral("(none set)") : folder;
  switch (state) {
  case TPictureStore::Ready: return QString();
  case TPictureStore::Missing: return QStringLiteral("The pictures folder %1 does not exist.").arg(shown);
  case TPictureStore::Unreadable: return QStringLiteral("The pictures folder %1 cannot be read.").arg(shown);
  case TPictureStore::Empty: return QStringLiteral("The pictures folder %1 holds no pictures.").arg(shown);
  }
  return QString();
}

// The settings are consulted only here, so Refresh does not pick up a changed pictures folder.
TPicturesFolder::TPicturesFolder(const QString &folder)
    : m_folder(folder.isEmpty() ? PicturesRoot() : FolderWithSlash(folder)) {}

void TPicturesFolder::Refresh() { m_listings.clear(); }

TPicturesFolder::Listing &TPicturesFolder::listing(int n) {
  // The reference points into the hash and must not be kept across a Refresh or a call for another
  // n.
  Listing &l = m_listings[n];
  if (l.listed)
    return l;
  // Set before the early returns, so a missing or unreadable folder is not tried again on each
  // query.
  l.listed = true;
  if (m_folder.isEmpty())
    return l;
  QString folder = m_folder;
  if (n > 1) {
    const QString found = FindEntryNoCase(m_folder, QStringLiteral("Pic%1").arg(n), true);
    if (found.isEmpty())
      return l;
    folder = found;
  }
  // QDir hides a folder it cannot open behind an empty list: ask the system itself.
  DIR *dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir)
    return l;
  l.readable = true;
  while (const dirent *entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    const int dot = name.lastIndexOf(u'.');
    // Skips names without a dot and those whose only dot comes first, such as ".jpg", which have
    // no base name.
    if (dot <= 0)
      continue;
    const QString ext = name.mid(dot + 1).toLower();
    if (ext != QLatin1String("bmp") && ext != QLatin1String("jpg"))
      continue;
    if (!QFileInfo(folder + u'/' + name).isFile())
      continue;
    // "ab12.jpg" and "AB12.bmp" become the same entry, "AB12".
    l.names.insert(name.left(dot).toUpper());
  }
  ::closedir(dir);
  return l;
}

TPictureStore::FolderState TPicturesFolder::State() {
  if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
    return Missing;
  // Only the main folder counts: pictures lying solely in "Pic2" still give Empty.
  const Listing &l = listing(1);
  if (!l.readable)
    return Unreadable;
  return l.names.isEmpty() ? Empty : Ready;
}

bool TPicturesFolder::HasPicture(const QString &rawName, int n) {
  const QString name = rawName.trimmed();
  if (name.isEmpty() || n < 1 || !IsSafePictureName(name))
    return false;
  return listing(n).names.contains(name.toUpper());
}

}  // namespace kivo
