// The media folder of a listing: its other files (plans, extra photos), found by reference.
//
// A listing's media folder is <media root><reference>/, or, when that does not exist, the first
// folder of the media root named by the reference, a blank and any text ("A1234 12 Main Street"),
// so a folder may carry the address after the reference. Names are matched without regard to
// case. References come from data: one that is no plain file name finds no folder.
#pragma once

#include <QString>

namespace kivo {

// The media folder under `root` with a trailing "/"; empty for an empty root or a refused
// reference (`error` receives why). With `create` a missing folder is created with its parents;
// when that fails, "<folder> Could not be created!" is shown and the operation is abandoned
// silently (db::Abort).
QString GetMediaDirOther(const QString &reference, const QString &root, bool create, QString *error = nullptr);
// The same under the settings' media root ([setup] MediaDir).
QString GetMediaDir(const QString &reference, bool create, QString *error = nullptr);
// Renames the old reference's media folder to the new reference's. Shows "Directory already
// exists!" when the new one exists and "Failed to move directory" when the rename fails; false
// then. True when done or when there was nothing to move.
bool ShiftMediaDir(const QString &oldReference, const QString &newReference);
// Copies the files (not sub-folders) of the old reference's media folder into a new folder for
// the new reference through the shared copy run (RunFileCopy: the "Copying Files" window in the
// program). Shows "Directory already exists!" when that exists; a file that cannot be copied is
// named in a message and ends the run (files already copied stay). True when every file was
// copied or there was nothing to copy; false after such a message or when the user cancelled.
bool CopyMediaDir(const QString &oldReference, const QString &newReference);
// The media folder (not created) holds a ".bmp" or ".jpg" file, in any case.
bool MediaDirHasPhotos(const QString &reference);

}  // namespace kivo
