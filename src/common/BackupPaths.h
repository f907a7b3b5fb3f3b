// File names of the backup archive on this machine: Windows-style wildcards, names that resolve
// without regard to case, and the safe mapping of stored names into a restore folder.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::backuppaths {

// Windows wildcard match without regard to case: "*" any run, "?" any one character, and
// "*.*" matches every name, with or without a dot.
bool matchesWildcard(const QString &name, const QString &pattern);

// True for a name that carries a Windows drive ("c:" at the start) or backslashes.
bool isWindowsStyle(const QString &name);

// The parts of a stored name below its root: backslashes become folder separators, a drive
// letter and leading separators (the root) go, "." parts are dropped. nullopt, with the reason
// in `why`, for a name that could leave the folder it is restored into (a ".." part), that has
// no file name, or that carries control characters.
std::optional<QStringList> relativeParts(const QString &storedName, QString *why = nullptr);

// Resolves paths part by part against what exists, without regard to case: an existing entry
// whose name differs only in case is used under its own name; parts that do not exist keep the
// given spelling. Folder listings are cached for one operation; note what the operation creates.
class CaseResolver {
public:
  // `base` is taken as it stands (it must exist or be created by the caller); `parts` are below it.
  QString resolve(const QString &base, const QStringList &parts);
  // An absolute path resolved from the file system's root.
  QString resolveAbsolute(const QString &path);
  void noteCreated(const QString &folder, const QString &name);
  void forget() { m_listings.clear(); }

private:
  QString find(const QString &folder, const QString &name);
  QHash<QString, QHash<QString, QString>> m_listings;  // folder -> lower-case name -> name
};

// True when `path` lies inside `folder` (both absolute, compared after cleaning ".").
bool isInside(const QString &path, const QString &folder);

}  // namespace kivo::backuppaths
