// Preparing a destination disk or folder before an archive is written to it: what is there may be
// deleted, kept or looked at again, and a destination short of space is said so.
//
//   if (!DoDeleteFiles(destination, bytesNeeded)) return;   // the user cancelled
//
// The question goes through the dialogs service as the custom prompt deleteFilesKind: its field
// "files" holds the entries found; the answer's button is Yes (delete them and go on), No (keep
// them and go on), Retry (look again) or Abort (cancel); any other answer keeps the files and
// goes on. Only files are deleted: a folder found there is never emptied, and asks like a file
// that cannot be deleted ("Could not delete file, abort?").
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

inline constexpr char deleteFilesKind[] = "TfDeleteFiles";

// The entries of the folder (files and folders, hidden ones too), by name.
QStringList ListFolderEntries(const QString &folder);

// Whether to go on writing to `folder`. With `bytesNeeded` above 0 and less free space than that
// on its file system, "Possibly insufficient Disk Space" lets the user go on (Ignore) or not.
// Entries named in `keep` (the volumes this archive already wrote there, when the "disk" is a
// folder that was not swapped) are neither listed nor deleted.
bool DoDeleteFiles(const QString &folder, qint64 bytesNeeded, const QStringList &keep = {});

}  // namespace kivo
