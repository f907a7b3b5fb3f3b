// File names of the backup archive on this machine.
#include "common/BackupPaths.h"

#include <QDir>
#include <QFileInfo>

namespace kivo::backuppaths {

namespace {

// Fits names stored in an archive, possibly Windows paths, to this file system. relativeParts
// checks a name and splits it, CaseResolver joins the parts to a path in the spelling already on
// disk, and isInside tests a path against a folder. A resolver does not refresh its cached
// listings by itself, so whoever creates files or folders calls noteCreated or forget. The
// wildcard match works on the text alone.
bool matchFrom(const QString &name, qsizetype n, const QString &pat, qsizetype p) {
  // Iterative wildcard match with one backtrack point for the last "*".
  qsizetype starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == QLatin1Char('?') || pat[p].toCaseFolded() == name[n].toCaseFolded())) {
      ++n;
      ++p;
    } else if (p < pat.size() && pat[p] == QLatin1Char('*')) {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      // The last star takes one more character and matching resumes behind it. For "abcb" and
      // "*b", the b at index 1 matches but "c" is left over, so the star grows to "abc" and the
      // final b matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left over match nothing at all; anything else left means that the name is too short.
  while (p < pat.size() && pat[p] == QLatin1Char('*'))
    ++p;
  return p == pat.size();
}

}  // namespace

bool matchesWildcard(const QString &name, const QString &pattern) {
  if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
    return true;
  return matchFrom(name, 0, pattern, 0);
}

bool isWindowsStyle(const QString &name) {
  if (name.contains(QLatin1Char('\\')))
    return true;
  return name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter();
}

std::optional<QStringList> relativeParts(const QString &storedName, QString *why) {
  auto refuse = [why](const QString &reason) -> std::optional<QStringList> {
    if (why)
      *why = reason;
    return std::nullopt;
  };
  for (const QChar c : storedName) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      return refuse(QStringLiteral("the name holds control characters"));
  }
  QString n = storedName;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Only the drive's two characters go: "C:\Docs\a.txt" gives Docs and a.txt, and "C:a.txt" gives
  // a.txt.
  if (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].isLetter())
    n.remove(0, 2);
  QStringList parts;
  for (const QString &part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("."))
      continue;
    // Refused rather than worked out, so even "a/../b.txt" fails.
    if (part == QLatin1String(".."))
      return refuse(QStringLiteral("the name leads out of its folder (\"..\")"));
    parts.append(part);
  }
  // The split drops empty parts, so "Docs/" would pass as a file named Docs without the test of
  // the last character. A result therefore holds at least one part.
  if (parts.isEmpty() || n.endsWith(QLatin1Char('/')))
    return refuse(QStringLiteral("the name has no file name"));
  return parts;
}

QString CaseResolver::find(const QString &folder, const QString &name) {
  auto it = m_listings.find(folder);
  if (it == m_listings.end()) {
    QHash<QString, QString> listing;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Of two entries that differ only in case, the later one in the listing wins.
    for (const QString &e : entries)
      listing.insert(e.toLower(), e);
    it = m_listings.insert(folder, listing);
  }
  const auto hit = it->constFind(name.toLower());
  return hit == it->cend() ? QString() : *hit;
}

QString CaseResolver::resolve(const QString &base, const QStringList &parts) {
  QString path = base;
  if (!path.endsWith(QLatin1Char('/')))
    path += QLatin1Char('/');
  bool existing = true;  // once a part is missing, nothing below it can exist
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString part = parts[i];
    if (existing) {
      // The key has no trailing slash except for the root, the form in which Restore names the
      // folder to noteCreated.
      const QString folder = path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path;
      // The exact spelling comes first, so with both "Readme" and "README" on disk each name finds
      // its own file.
      if (!QFileInfo::exists(path + part)) {
        const QString found = find(folder, part);
        if (found.isEmpty())
          existing = false;
        else
          part = found;
      }
    }
    path += part;
    if (i + 1 < parts.size())
      path += QLatin1Char('/');
  }
  return path;
}

QString CaseResolver::resolveAbsolute(const QString &path) {
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return resolve(QStringLiteral("/"), parts);
}

// A folder not yet listed needs no note, since find will read it from the disk.
void CaseResolver::noteCreated(const QString &folder, const QString &name) {
  const auto it = m_listings.find(folder);
  if (it != m_listings.end())
    it->insert(name.toLower(), name);
}

bool isInside(const QString &path, const QString &folder) {
  const QString p = QDir::cleanPath(path);
  QString f = QDir::cleanPath(folder);
  // Without the slash, "/data/backup2/x" would count as inside "/data/backup".
  if (!f.endsWith(QLatin1Char('/')))
    f += QLatin1Char('/');
  return p.startsWith(f) && p.size() > f.size();
}

}  // namespace kivo::backuppaths
