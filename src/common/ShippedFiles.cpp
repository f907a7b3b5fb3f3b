/*
 * Finds the program's data folder and copies into a target folder the files it lacks, leaving
 * those already there untouched.
 */
#include "common/ShippedFiles.h"

#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace kivo {

QString ShippedDataFolder() {
  QStringList candidates;
  const QString env = qEnvironmentVariable("KIVO_SHARE_DIR");
  if (!env.isEmpty())
    candidates << env;
  candidates << TKivoIni::GetProgramDir() + QStringLiteral("../share/kivo");
#ifdef KIVO_BUILD_SHARE_DIR
  candidates << QStringLiteral(KIVO_BUILD_SHARE_DIR);
#endif
  // The first existing folder wins, so KIVO_SHARE_DIR naming a missing one falls through to the
  // next candidate.
  for (const QString &candidate : candidates)
    if (QFileInfo(candidate).isDir())
      return QDir::cleanPath(candidate) + u'/';
  return QString();
}

QStringList CopyMissingShippedFiles(const QString &from, const QString &to, const QStringList &patterns) {
  QStringList copied;
  const QDir source(from);
  // QDir takes an empty path as the current directory, so exists() alone would not stop it.
  if (from.isEmpty() || !source.exists())
    return copied;
  const QStringList names = source.entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
  if (names.isEmpty())
    return copied;
  const QDir target(to);
  if (!target.exists() && !QDir().mkpath(to))
    throw std::runtime_error(QStringLiteral("Could not make the folder %1").arg(to).toStdString());
  // Names compare in lower case: an existing "Logo.TXT" keeps "logo.txt" from being copied.
  QStringList present;
  for (const QString &name : target.entryList(QDir::Files | QDir::Hidden))
    present << name.toLower();
  for (const QString &name : names) {
    if (present.contains(name.toLower()))
      continue;
    QFile in(source.filePath(name));
    QSaveFile out(target.filePath(name));
    // QSaveFile fills the final name only at commit(), so a failed write leaves no partial file
    // that a later call would count as present.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 ||
        !out.commit())
      throw std::runtime_error(
          QStringLiteral("Could not copy %1 into %2").arg(source.filePath(name), to).toStdString());
    copied << name;
  }
  return copied;
}

}  // namespace kivo
