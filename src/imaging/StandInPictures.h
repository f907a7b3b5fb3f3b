// The stand-in pictures: what screens and reports show where a record has no photo of its own.
//
//   "nopic.bmp"    a house: picture 1 of the picture name "nopic", which reports, the contact
//                  list's property photo and the report module take for a record without photos;
//   "nopicsp.bmp"  head and shoulders: the main menu's salesperson photo for a code without one.
//
// They are drawn here, not shipped: a new data folder's pictures folder gets them at its first
// start (PrepareNewPicturesFolder). An existing pictures folder is never touched, and a file the
// office already has under one of these names (in any letter case, for "nopic" also as ".jpg")
// is never replaced, so a site's own stand-ins stay.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace kivo {

// The file names, in the order they are written.
QStringList StandInPictureNames();
// The picture of one of those names, drawn anew; a null image for any other name.
QImage DrawStandInPicture(const QString &fileName);
// Writes into `folder` (created with its parents when missing) each stand-in picture it lacks;
// returns the names written. Nothing is raised: a picture that cannot be written is left out,
// and the screens that need it then say that it could not be loaded.
QStringList WriteStandInPictures(const QString &folder);

// The pictures folder of a new data folder, at its first start: [Setup] PicturesDir is set to its
// default under the data root when the workstation has none (every picture look-up reads that
// setting, and with none there is no picture at all); the folder is created when missing and
// given the stand-in pictures it lacks. Returns the folder (with a trailing "/").
QString PrepareNewPicturesFolder();
// The start's step, on every start: a new data folder, and a workstation that has no pictures
// folder yet (one joining an office whose tables on the server another workstation made), get
// theirs through PrepareNewPicturesFolder. An existing pictures folder is the office's own and is
// left as it is. Returns the pictures folder.
QString PreparePicturesFolderAtStart(bool newDataFolder);

}  // namespace kivo
