// Unpacking a transfer archive (a zip) into a fresh folder of the run's own inside the transfer
// folder, and nowhere else.
//
//   QString runFolder, error;
//   if (!UnpackTransferArchive(zipFile, transferFolder, runFolder, error))
//     return showMessage(error);                 // names the archive and the entry refused
//   ... read the tables in runFolder ...
//   RemoveRunFolder(runFolder);                  // only the run's own folder goes
//
// Every entry is checked before anything is written: an absolute path, a drive letter, "..", a
// link, a name that differs from another only in case, or more than the free space refuses the
// whole archive. "\" separates folders as "/" does. Entry dates are kept.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// Why one entry name cannot be unpacked (empty when it can): what the refusal names.
QString UnsafeEntryReason(const QString &entryName);

// Unpacks `zipFile` into a new folder inside `transferFolder` (made when missing), given back in
// `runFolder`. False with `error` when the archive is refused or cannot be read; nothing is left
// behind then.
bool UnpackTransferArchive(const QString &zipFile, const QString &transferFolder, QString &runFolder, QString &error,
                           QStringList *files = nullptr);

// Packs `files` into `zipFile`, each under its own name. The archive is written to a temporary
// file beside it and renamed over it only when complete: a failure leaves an earlier archive of
// that name as it was. False with `error` naming what failed.
bool PackTransferArchive(const QString &zipFile, const QStringList &files, QString &error);

// Removes a folder UnpackTransferArchive made, and nothing else: false (nothing removed) when
// `runFolder` is not such a folder.
bool RemoveRunFolder(const QString &runFolder);

// Removes what a transfer left directly in `transferFolder` for an archive read in: the archive
// itself when it lies there, and the files named as the archive's entries (`entries`, relative to
// the archive: the tables a transfer out writes beside its archive), their names compared without
// regard to case. Folders, and other files, stay. The number of files removed.
int RemoveTransferLeftovers(const QString &transferFolder, const QString &zipFile, const QStringList &entries);

}  // namespace kivo
