// A listing's photos and media folder without widgets: the quick conversion of a media file into
// a listing photo, the names copies get, the media list's items, the thumbnail grid's geometry,
// renames, which files a double click may open, and the Open2View downloads.
//
// Media folders hold whatever staff and photographers put there, so names typed or found are
// checked before a file is named from them, a rename never replaces another file, and a double
// click never runs a program.
#pragma once

#include "common/Dialogs.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;

namespace kivo {

// --- Quick conversion ---

// The box of [ListingEnquiry] QuickConvertResolution: 0 480x360, 1 512x384, 2 640x480,
// 3 800x600, 4 1024x768; a value that is not a number 0..4 counts as 2.
QSize QuickConvertResolution(const QString &setting);
// The setting as "kivo.ini" holds it (default "2").
QSize ReadQuickConvertResolution();
// The picture fitted inside the box (never enlarged, Lanczos3), then padded with white to 4:3
// (tolerance 0.1) when `whiteBorders`.
QImage QuickConvertImage(const QImage &picture, QSize box, bool whiteBorders);
// The folder of photo n: the pictures folder, plus "Pic<n>/" from 2 on.
QString PhotoFolder(const QString &picturesRoot, int n);

enum class QuickConvertOutcome { Written, Kept, Failed };
// Converts `source` into photo n of `ref` (the folder, the Ref and ".jpg"). An existing photo
// asks "Overwrite existing image?" (Yes/No/Cancel); anything but Yes keeps it. The file is
// replaced whole through a temporary file. `message` gets the reason of a failure.
QuickConvertOutcome QuickConvertPic(const QString &source, const QString &picturesRoot, const QString &ref, int n,
                                    QSize box, bool whiteBorders, QString *message = nullptr);

// --- Copies and renames ---

// A photo copied to a send target: its name without extension, "_<n>" when n is not 1, its
// extension ("REF.jpg", 5 gives "REF_5.jpg").
QString SendToName(const QString &photoFile, int n);
// Why `newBase` (without extension) cannot rename `fileName` in `folder`, empty when it can: an
// empty name, one with a folder separator, "..", a control character, or one naming a file that
// already exists (in any case) are refused.
QString MediaRenameProblem(const QString &folder, const QString &fileName, const QString &newBase);
// Renames within the folder keeping the extension; false (with the reason) when refused or failed.
bool RenameMediaFile(const QString &folder, const QString &fileName, const QString &newBase, QString *message);

// --- The media list ---

struct MediaItem {
  QString name;        // file name
  QString size;        // FormatFileSize
  QString date;        // dd/MM/yyyy
  QString resolution;  // "w x h" of a JPEG ("%dx%d"), "?" when unreadable, empty for others
  bool jpeg = false;
};
// Every file of the folder (no sub-folders, hidden files included) in name order.
QList<MediaItem> ListMediaFiles(const QString &folder);

// The thumbnail grid: cell width (client width - 32) div columns, height 3/4 of it.
QSize MediaThumbCell(int clientWidth, int columns);
int MediaThumbRows(int thumbnails, int columns);
int MediaZoomOut(int columns);  // one more column, at most 10
int MediaZoomIn(int columns);   // one fewer, at least 3

// A double click may hand the file to the desktop: false for programs (executable files),
// scripts and desktop entries, which are never run from a media folder.
bool MediaFileMayOpen(const QString &file);

// --- Open2View ---

// "How many photos" must be a whole number 1..99; 0 otherwise.
int Open2ViewCount(const QString &answer);
// Sources host + "/" + number + "/" + i and targets "Open2View_<ii>.jpg" in the folder, i = 1..count.
void Open2ViewDownloads(const QString &host, const QString &number, int count, const QString &folder,
                        QStringList &sources, QStringList &targets);

// --- The Multi-Media page's file work ---

// Whether the JPEG file is wider or taller than the box; false for a file whose size cannot be
// read (downsampling leaves it alone).
bool MediaJpegLargerThan(const QString &file, QSize box);
// The local files of a file manager's copy (text/uri-list), in order; empty without any.
QStringList ClipboardLocalFiles(const QMimeData *mime);
// The file a bitmap pasted into the media folder is saved as: the typed name plus ".jpg". Empty,
// with the reason in `problem`, when the name cannot be a file name ("/", "..", control
// characters, empty) or names a file that exists ("File already exists").
QString MediaPasteTarget(const QString &folder, const QString &typed, QString *problem);

}  // namespace kivo

// --- The photo pages ---

namespace kivo {

// [reports] AddWhiteBorders is "1" (the default): quick conversions pad photos to 4:3.
bool AddWhiteBorders();
// The photo's width / height differs from 4:3 by more than 0.1 (an unknown size never does).
bool PhotoNeedsFourByThree(QSize size);

// What the photo menu knows as it opens.
struct PhotoMenuFacts {
  bool exists = false;          // the popup photo's file exists
  QSize size;                   // its picture size, invalid when unreadable
  bool clipboardImage = false;  // the clipboard holds a bitmap
  QStringList clipboardFiles;   // files a file manager copied, in order
  QString sendToDesc;           // [ListingEnquiry] SendMediaToDesc
};
struct PhotoMenuState {
  bool copy = false, view = false, addToMedia = false, remove = false, sendTo = false;
  bool getFromWeb = false, paste = false, fixAspect = false, other = false;
};
PhotoMenuState PhotoMenuEnabling(const PhotoMenuFacts &facts);

// Why photos `a` and `b` cannot exchange names, empty when they can: both must be the same kind
// by extension (any case), or a bitmap would end up named ".jpg".
QString PhotoSwapProblem(const QString &a, const QString &b);
// The photo's name in the media folder: "Picture<n>" and its extension ("Picture5.jpg").
QString PhotoMediaName(const QString &photoFile, int n);
// A pasted picture scaled down to fit the box when larger (never enlarged, Lanczos3).
QImage FitPastedPhoto(const QImage &picture, QSize box);

// Where "Send To" / "Other" copies photos: "" when [ListingEnquiry] SendMediaTo is not set
// (nothing is sent); otherwise the folder with a trailing "/", and `problem` says
// "Could Not Find <folder>" when it is missing.
QString SendMediaToFolder(QString *problem);
// Copies photo n to `folder` under SendToName; false with the reason when the folder is missing,
// the name would replace the photo itself, or the copy fails. `copy` does the copying (the
// program's copy window), true when done.
bool SendPhotoTo(const QString &photoFile, int n, const QString &folder,
                 const std::function<bool(const QString &, const QString &)> &copy, QString *problem);

// "Fix Aspect" on a photo or the map: asks "Do you want to fix the the aspect ratio of\n<file>\n
// Warning this may degrade the quality of the image" (Yes/No) and on Yes pads the picture to 4:3
// under its own name (FixAspectRatio); a picture that cannot be read or written is reported
// ("Could not fix <file>: <reason>"). True when the user said Yes, so the page shows it again.
bool AskFixAspect(const QString &file);

}  // namespace kivo
