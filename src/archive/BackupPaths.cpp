// File names of the backup archive on this machine.
#include "archive/BackupPaths.h"

#include <QDir>
#include <QFileInfo>

namespace kivo::backuppaths {

namespace {

// Matches names against wildcards and checks stored names and paths by their text alone, without
// touching the disk or keeping state. The public wildcard test answers the match-all patterns
// itself and leaves the rest to this matcher.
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
      // The last "*" takes one more character and the rest is tried again: for "aab" and "*ab" the
      // empty run fails at the second "a", then a run of one matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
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
  // Done after the slashes are unified and before the split: "C:\Data\a.txt" becomes
  // "/Data/a.txt", then the parts "Data" and "a.txt".
  if (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].isLetter())
    n.remove(0, 2);
  QStringList parts;
  for (const QString &part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("."))
      continue;
    if (part == QLatin1String(".."))
      return refuse(QStringLiteral("the name leads out of its folder (\"..\")"));
    parts.append(part);
  }
  if (parts.isEmpty() || n.endsWith(QLatin1Char('/')))
    return refuse(QStringLiteral("the name has no file name"));
  return parts;
}

bool isInside(const QString &path, const QString &folder) {
  const QString p = QDir::cleanPath(path);
  QString f = QDir::cleanPath(folder);
  // The closing slash keeps "/data2/x" from counting as inside "/data". The length test below
  // matters for the root, where "/" starts with "/" but is not inside itself.
  if (!f.endsWith(QLatin1Char('/')))
    f += QLatin1Char('/');
  return p.startsWith(f) && p.size() > f.size();
}

}  // namespace kivo::backuppaths
