// The media backup's rules without a window: what a backup holds, which media and volume sizes
// are accepted, where a restore looks for its archive, and the finish of a restore that swaps the
// restored data in all at once or not at all.
//
// A backup holds a snapshot of the database (never its live files) under kSnapshotName, the
// data folder's other files of the mask and "kivo.ini". A restore first unpacks into a folder of
// its own; only a sound snapshot there lets CompleteRestore replace anything.
#pragma once

#include "common/Progress.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kivo::kivoutil {

inline const QString kSnapshotName = QStringLiteral("kivo.snapshot");
inline const QString kBackupFileMask = QStringLiteral("*.db;*.mb;*.px;*.tv;*.val;*.ipo");
// The most an archive volume may hold less than this, so a smaller one cannot take a block.
inline constexpr qint64 kSmallestVolume = 32768;
// The largest volume an archive can describe.
inline constexpr qint64 kLargestVolume = 2147483647;

// Why `media` may not receive a backup (it is, contains or lies inside the data folder or the
// program folder, or it is empty); empty when it may.
QString CheckBackupMedia(const QString &media, const QString &dataFolder, const QString &programFolder);

// The volume size typed: 0 when multi-volume is off; otherwise the number, or -1 with `error`
// set when it is not a number or too small for a block.
qint64 ParseVolumeSize(const QString &text, bool multiVolume, QString *error);

// The data folder's files of the mask (any case), without the live database file of the alias
// and the files the engine keeps beside it; sorted by name.
QStringList DataFilesToBackup(const QString &dataFolder, const QString &mask, const QString &alias);

// The archive of a restore in the media folder: `archiveName`, else a file named "Data" (any
// case); empty when neither is there.
QString FindRestoreArchive(const QString &mediaFolder, const QString &archiveName);

// Makes the restore folder (one level) and empties it of files, so nothing of an earlier restore
// comes in. False when it cannot be made or a file in it cannot be deleted.
bool PrepareRestoreFolder(const QString &folder);

// Checks that every file of `files` has its equal (same name, same content) in `restored`.
// Empty when all agree, else the first that does not.
QString CompareRestored(const QStringList &files, const QString &restored);

// Zips the files of `sourceFolder` and its subfolders that match `pattern` ("*.*" takes every
// file) into `zipPath`, each under its path below the source folder; links are not followed.
// False (with `error`, and no zip left) when nothing could be written; a folder without such
// files gives no zip and true. Reports "Zipping: " and each file's name as its turn comes, and the
// bytes zipped of them all; a cancel of `progress` stops it at the next block, false with no zip.
bool ZipFolder(const QString &sourceFolder, const QString &pattern, const QString &zipPath, QString *error,
               ProgressSink &progress = NullProgress::instance());

// The steps of CompleteRestore, for a test that makes one fail (Done: the data is in place, the
// old files not yet gone).
enum class RestoreStep { CheckSnapshot, CopyFiles, MoveOldAside, PlaceNew, LoadSnapshot, Done };

struct RestoreOutcome {
  bool ok = false;
  QString error;            // what went wrong, for the user
  QStringList filesPlaced;  // the data folder's files replaced or added (not the snapshot)
};

// Puts what a restore unpacked in `restoreFolder` in place of the data: checks the snapshot, copies
// the other files beside their targets, moves the old ones aside, puts the new ones in place and
// loads the snapshot into the alias. A snapshot of a newer data version than this program's is
// refused before anything changes. Any failure puts every old file back and leaves the data as
// it was; the restored files stay in `restoreFolder`. On success the old files go and the restore
// folder is emptied. `failAt` (tests) makes a step fail as a full disk would.
RestoreOutcome CompleteRestore(const QString &restoreFolder, const QString &dataFolder, const QString &alias,
                               const std::function<bool(RestoreStep)> &failAt = {});

}  // namespace kivo::kivoutil
