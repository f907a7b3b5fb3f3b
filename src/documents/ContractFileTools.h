// The file tools that the contract template and clause choosers share: copying to the removable
// media, renaming within the folder, and copying a file in from elsewhere. Names are compared
// without regard to case, so two files never differ only in case; every question and error goes
// through the dialogs service.
#pragma once

#include <QString>

namespace kivo {

// A file name that can stand in a folder on its own: not empty, no folder separator, not "." or
// "..", no control characters.
bool IsPlainFileName(const QString &name);

// After "Insert a Floppy disk into <media folder>" (OK/Cancel), copies the file there under its
// own name; an error is shown.
void CopyFileToRemovableMedia(const QString &file, const QString &caption);

// Asks "Rename Contract" / "What do you want to change the name to?" with the name without its
// extension; the new name is the folder + the answer + `extension`. Refuses a name that is not
// one plain file name, and one another file of the folder answers to ("This file name already
// exists" and the path). True when the file was renamed.
bool RenameFileInFolder(const QString &folder, const QString &name, const QString &extension, const QString &caption);

// Asks for a file (`filter`, starting in the removable-media folder when it exists, else the
// documents folder) and copies it into the folder under its own name, after "File Exists -
// Overwrite?" when a file of that name (in any case) is there; the old file is replaced only once
// the copy is complete. True when a file was copied.
bool CopyFileIntoFolder(const QString &folder, const QString &filter, const QString &caption);

}  // namespace kivo
