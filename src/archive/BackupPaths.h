// File names of the backup archive on this machine: Windows-style wildcards and the safe mapping
// of stored names into a restore folder. Names resolve without regard to case through
// ResolvePathNoCase (common/Useful.h).
#pragma once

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

// True when `path` lies inside `folder` (both absolute, compared after cleaning ".").
bool isInside(const QString &path, const QString &folder);

}  // namespace kivo::backuppaths
