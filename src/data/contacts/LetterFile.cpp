// Letter names kept relative to the letters folder, found again without regard to case.
#include "data/contacts/LetterFile.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include <QFileInfo>
#include <QStringList>

namespace kivo {

namespace LetterFile {

QString slashes(const QString &name) {
  QString out = name;
  out.replace(u'\\', u'/');
  return out;
}

bool hasDrive(const QString &name) {
  return name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter() && name.at(0).unicode() < 128;
}

}  // namespace LetterFile

QString StoredLetterName(const QString &chosen, bool relative, const QString &lettersFolder) {
  const QString name = LetterFile::slashes(chosen);
  if (!relative || lettersFolder.trimmed().isEmpty())
    return name;
  // The folder as written in the settings and as mapped onto this machine, and the same for the
  // name: a drive name and its mapped folder name one place.
  const QStringList folders{CheckAppendBackSlash(LetterFile::slashes(lettersFolder)), AsFolder(lettersFolder)};
  const QStringList names{name, LetterFile::hasDrive(name) ? MapWindowsPath(name) : name};
  for (const QString &n : names)
    for (const QString &folder : folders)
      if (!IsUnsetFolder(folder) && n.size() > folder.size() && n.startsWith(folder, Qt::CaseInsensitive))
        return n.mid(folder.size());
  return name;
}

QString StoredLetterName(const QString &chosen, bool relative) {
  return StoredLetterName(chosen, relative, kivoIni().GetWPDir());
}

bool IsRelativeLetterName(const QString &stored) {
  const QString name = stored.trimmed();
  return !name.isEmpty() && !name.startsWith(u'/') && !name.startsWith(u'\\') && !LetterFile::hasDrive(name);
}

QString ResolveLetterFile(const QString &stored, const QString &lettersFolder) {
  const QString name = stored.trimmed();
  if (name.isEmpty())
    return QString();
  QString base;
  QString rest;
  if (IsRelativeLetterName(name)) {
    base = AsFolder(lettersFolder);
    if (IsUnsetFolder(base))
      return QString();
    rest = LetterFile::slashes(name);
  } else {
    base = QStringLiteral("/");
    rest = LetterFile::hasDrive(name) ? MapWindowsPath(name) : LetterFile::slashes(name);
  }
  const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
  if (parts.isEmpty())
    return QString();
  for (const QString &part : parts)
    if (part == QLatin1String(".") || part == QLatin1String(".."))
      return QString();
  // The letters folder itself may be spelt in another case than on disk too.
  PathResolver resolver;
  const QString found = resolver.resolveAbsolute(base + parts.join(u'/'));
  const QFileInfo info(found);
  return info.exists() && info.isFile() ? found : QString();
}

QString ResolveLetterFile(const QString &stored) { return ResolveLetterFile(stored, kivoIni().GetWPDir()); }

}  // namespace kivo
