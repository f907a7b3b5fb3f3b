// Pictures in a rich-text document: the file's own bytes are kept (so writing gives them back
// unchanged) beside the image Qt draws; a picture that Qt cannot draw (a Windows metafile) is kept
// and shown as a placeholder. A picture's description holds the data path a merge refreshes it from.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextImageFormat>

#include <optional>

class QTextCursor;
class QTextDocument;

namespace kivo {

enum class PictureKind {
  Png,
  Jpeg,
  Emf,      // \emfblip
  Wmf,      // \wmetafileN
  Bitmap,   // \dibitmapN, \wbitmapN: a device-independent or device bitmap
  MacPict,  // \macpict
  Os2Meta,  // \pmmetafileN
};

enum PictureProperty {
  kPictureKindProperty = QTextFormat::UserProperty + 0x5300,  // int: PictureKind
  kPictureDescriptionProperty,                                // QString: the data path
  kPictureKindArgumentProperty,                               // int: \wmetafileN's N and the like
  kPictureSourceWidthProperty,                                // int: \picwN as read
  kPictureSourceHeightProperty,                               // int: \pichN as read
};

struct Picture {
  PictureKind kind = PictureKind::Png;
  QByteArray data;       // the picture file's bytes (PNG, JPEG, metafile, ...)
  int kindArgument = 0;  // the mapping mode of a metafile, the type of a bitmap
  QSizeF size;           // shown size in points; empty: the picture's own at 96 dpi
  int sourceWidth = 0;   // \picw and \pich: pixels, or a metafile's extent
  int sourceHeight = 0;
  QString description;
};

// Whether Qt can draw the kind itself.
bool isDrawable(PictureKind kind);
// The image Qt draws for a picture: decoded for PNG and JPEG (bounded in size), a labelled box
// for what it cannot draw or decode. `error` says why a PNG or JPEG could not be decoded.
QImage pictureImage(const Picture &picture, QString *error = nullptr);
// Keeps the picture in `doc` and gives the format that shows it; insert it with
// QTextCursor::insertImage. `image`, when given, is the picture already decoded.
QTextImageFormat addPicture(QTextDocument *doc, const Picture &picture, const QImage &image = QImage());
// The picture a format shows, with its bytes; nullopt when the format is not one of ours (an image
// put in by other means, whose resource may still be drawn).
std::optional<Picture> pictureOf(const QTextDocument *doc, const QTextImageFormat &format);
// A picture from a PNG or JPEG file, at its own size.
std::optional<Picture> pictureFromFile(const QString &fileName, QString *error = nullptr);
// Inserts a picture at the cursor.
void insertPicture(QTextCursor &cursor, const Picture &picture);
// Gives `to` (a clone of `from`) the pictures of `from`, which a clone does not take along.
void copyPictures(const QTextDocument &from, QTextDocument &to);
// Forgets the pictures a document kept, once its text is emptied.
void forgetPictures(QTextDocument *doc);
// Replaces the picture shown by the image at `position` (a merge's refresh from a data path),
// keeping its shown width; false when no picture stands there.
bool replacePicture(QTextDocument *doc, int position, const Picture &picture);

}  // namespace kivo
