/*
 * Creates folders below the user data folder that only their owner can enter, and clears regular
 * files out of them. PrivateWorkFolder refuses a link in the folder's place; EmptyPrivateFolder
 * leaves links and subfolders inside alone.
 */
#include "common/PrivateFolder.h"

#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

QString PrivateWorkFolder(const QString &leaf) {
  const QString base = UserDataFolder();
  if (!QDir().mkpath(base))
    throw SettingsError("Cannot create the folder " + base.toStdString());
  const QString dir = base + leaf;
  const QByteArray native = QFile::encodeName(dir);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) {
    // When mkdir fails because another process has just created the folder, the second lstat
    // succeeds and the checks below decide.
    if (::mkdir(native.constData(), 0700) != 0 && ::lstat(native.constData(), &st) != 0)
      throw SettingsError("Cannot create the folder " + dir.toStdString());
  }
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw SettingsError("Not a private folder: " + dir.toStdString());
  // Also tightens a folder that existed with wider rights, such as 0755.
  if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    throw SettingsError("Cannot make the folder private: " + dir.toStdString());
  return dir + u'/';
}

bool EmptyPrivateFolder(const QString &folder) {
  if (folder.isEmpty())
    return true;
  const QDir dir(folder);
  if (!dir.exists())
    return true;
  bool all = true;
  for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    // lstat, not the QFileInfo answer: the entry must itself be a regular file, not a link to one.
    struct stat st {};
    const QByteArray native = QFile::encodeName(fi.absoluteFilePath());
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    // One failure does not stop the loop; the remaining files are still removed.
    if (::unlink(native.constData()) != 0)
      all = false;
  }
  return all;
}

}  // namespace kivo
