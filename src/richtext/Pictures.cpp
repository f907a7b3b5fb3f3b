// Pictures kept with their file bytes, drawn by Qt or as a labelled placeholder.
#include "richtext/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace kivo {

namespace pictures {

// The picture's bytes are kept as a resource of their own beside the image. A document keys its
// resources by name alone, so the bytes go under a name of their own.
constexpr int kPictureDataResource = QTextDocument::UserResource + 0x52;

// Turns "kivo-picture:3" into "kivo-picture:3-data". Storing, reading, copying and forgetting the
// bytes all go through here, so a change of suffix stays consistent.
QUrl dataName(const QString &name) { return QUrl(name + QStringLiteral("-data")); }
// The longest side in pixels that is accepted, for width and height alike.
constexpr int kMaxDecodedSide = 20000;
// A dynamic property on the QTextDocument that lists the names of the pictures added to it.
// addPicture appends to it; copyPictures and forgetPictures walk it to find the resources.
constexpr char kNamesProperty[] = "kivoPictureNames";

QString kindName(PictureKind kind) {
  switch (kind) {
  case PictureKind::Png: return QStringLiteral("PNG");
  case PictureKind::Jpeg: return QStringLiteral("JPEG");
  case PictureKind::Emf: return QStringLiteral("Enhanced metafile");
  case PictureKind::Wmf: return QStringLiteral("Windows metafile");
  case PictureKind::Bitmap: return QStringLiteral("Bitmap");
  case PictureKind::MacPict: return QStringLiteral("Macintosh picture");
  case PictureKind::Os2Meta: return QStringLiteral("OS/2 metafile");
  }
  // Reached for a value outside the enum, which pictureOf can produce because it casts a stored
  // int.
  return QString();
}

// Draws a grey dashed box with the label in it, in the proportions of the picture's shown size, or
// 72 by 54 points when it has none.
QImage placeholder(const Picture &picture, const QString &label) {
  QSizeF size = picture.size.isEmpty() ? QSizeF(72, 54) : picture.size;
  // Limits the longer side to 600 points so that a huge stated size does not allocate a huge
  // image. A picture of 1200 by 300 points is scaled by 0.5 and, at 96 pixels to 72 points,
  // becomes 800 by 200 pixels. Neither side falls below 8 pixels.
  const double scale = std::min(1.0, 600.0 / std::max(size.width(), size.height()));
  const QSize pixels(std::max(8, int(size.width() * scale * 96 / 72)),
                     std::max(8, int(size.height() * scale * 96 / 72)));
  QImage image(pixels, QImage::Format_RGB32);
  image.fill(QColor(0xF2, 0xF2, 0xF2));
  QPainter painter(&image);
  painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
  // A one-pixel outline covers one pixel more than the rectangle's width and height, so the right
  // and bottom edges are drawn in by one to stay on the image.
  painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
  painter.setPen(QColor(0x40, 0x40, 0x40));
  painter.drawText(image.rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, label);
  return image;
}

}  // namespace pictures

bool isDrawable(PictureKind kind) { return kind == PictureKind::Png || kind == PictureKind::Jpeg; }

// Gives a placeholder whenever decoding is impossible or fails, so the returned image does not
// tell success from failure; the error text does. A kind Qt cannot draw is no error and leaves the
// text empty.
QImage pictureImage(const Picture &picture, QString *error) {
  // Cleared first because pictureFromFile takes an empty text to mean that the picture was
  // decoded.
  if (error)
    error->clear();
  if (!isDrawable(picture.kind))
    return pictures::placeholder(picture, pictures::kindName(picture.kind));
  QByteArray data = picture.data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, picture.kind == PictureKind::Png ? "png" : "jpeg");
  // The size comes from the picture's header, so an oversized picture is turned down before memory
  // is taken for its pixels.
  const QSize size = reader.size();
  QString why;
  QImage image;
  if (!size.isValid())
    why = QStringLiteral("its %1 data is damaged").arg(pictures::kindName(picture.kind));
  else if (size.width() > pictures::kMaxDecodedSide || size.height() > pictures::kMaxDecodedSide)
    why = QStringLiteral("it is %1 by %2 pixels").arg(size.width()).arg(size.height());
  else if (!reader.read(&image))
    why = QStringLiteral("its %1 data is damaged (%2)").arg(pictures::kindName(picture.kind), reader.errorString());
  if (why.isEmpty())
    return image;
  if (error)
    *error = why;
  return pictures::placeholder(picture, pictures::kindName(picture.kind));
}

// Stores the image and the original bytes in the document and describes them in a format, but
// inserts nothing in the text.
QTextImageFormat addPicture(QTextDocument *doc, const Picture &picture, const QImage &decoded) {
  QStringList names = doc->property(pictures::kNamesProperty).toStringList();
  // The number is the length of the list plus one, starting at 1. Names stay unique because the
  // list only grows or is emptied as a whole; taking out a single name would let a later picture
  // reuse one still in use.
  const QString name = QStringLiteral("kivo-picture:%1").arg(names.size() + 1);
  names.append(name);
  doc->setProperty(pictures::kNamesProperty, names);
  const QImage image = decoded.isNull() ? pictureImage(picture) : decoded;
  doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
  doc->addResource(pictures::kPictureDataResource, pictures::dataName(name), picture.data);
  QTextImageFormat format;
  format.setName(name);
  // A pixel at 96 dpi is 0.75 points, so an image of 400 by 200 pixels is shown at 300 by 150
  // points.
  const QSizeF size = picture.size.isEmpty() ? QSizeF(image.width() * 0.75, image.height() * 0.75) : picture.size;
  format.setWidth(size.width());
  format.setHeight(size.height());
  // Written even when the kind is 0, since pictureOf knows the library's own pictures by this
  // property being present.
  format.setProperty(kPictureKindProperty, int(picture.kind));
  // Zero and empty values are left out here and below; a missing property reads back as 0 or an
  // empty string, so pictureOf gets the same picture.
  if (picture.kindArgument)
    format.setProperty(kPictureKindArgumentProperty, picture.kindArgument);
  if (picture.sourceWidth > 0)
    format.setProperty(kPictureSourceWidthProperty, picture.sourceWidth);
  if (picture.sourceHeight > 0)
    format.setProperty(kPictureSourceHeightProperty, picture.sourceHeight);
  if (!picture.description.isEmpty())
    format.setProperty(kPictureDescriptionProperty, picture.description);
  return format;
}

// Rebuilds a picture from the two places addPicture put it: the bytes from the document's
// resources, the rest from the format. The size is the one the format shows now, not the one first
// given.
std::optional<Picture> pictureOf(const QTextDocument *doc, const QTextImageFormat &format) {
  if (!format.hasProperty(kPictureKindProperty))
    return std::nullopt;
  const QVariant data = doc->resource(pictures::kPictureDataResource, pictures::dataName(format.name()));
  if (!data.isValid())
    return std::nullopt;
  Picture picture;
  picture.kind = PictureKind(format.intProperty(kPictureKindProperty));
  picture.data = data.toByteArray();
  picture.kindArgument = format.intProperty(kPictureKindArgumentProperty);
  picture.size = QSizeF(format.width(), format.height());
  picture.sourceWidth = format.intProperty(kPictureSourceWidthProperty);
  picture.sourceHeight = format.intProperty(kPictureSourceHeightProperty);
  picture.description = format.stringProperty(kPictureDescriptionProperty);
  return picture;
}

std::optional<Picture> pictureFromFile(const QString &fileName, QString *error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("%1 cannot be read: %2").arg(fileName, file.errorString());
    return std::nullopt;
  }
  Picture picture;
  // One byte more than 64 MiB is asked for, so the size check below can tell a file over the limit
  // from one that just fits.
  picture.data = file.read(64LL * 1024 * 1024 + 1);
  // The kind is decided by the leading bytes, so the file's extension plays no part.
  const QByteArray head = picture.data.left(8);
  if (head.startsWith("\x89PNG"))
    picture.kind = PictureKind::Png;
  else if (head.startsWith("\xFF\xD8"))
    picture.kind = PictureKind::Jpeg;
  else {
    // Another kind Qt reads (a bitmap, say) is kept as PNG.
    QImage image;
    if (picture.data.size() > 64LL * 1024 * 1024 || !image.loadFromData(picture.data) ||
        image.width() > pictures::kMaxDecodedSide || image.height() > pictures::kMaxDecodedSide) {
      if (error)
        *error = QStringLiteral("%1 is not a picture that can be shown").arg(fileName);
      return std::nullopt;
    }
    // The buffer writes into picture.data itself. The old bytes are already decoded into image and
    // are cleared first, so that the data ends up holding just the PNG.
    QBuffer buffer(&picture.data);
    picture.data.clear();
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    picture.kind = PictureKind::Png;
  }
  QString why;
  // Decodes the picture once as a test, so a file with the right leading bytes but damaged
  // contents is refused here instead of entering a document as a placeholder. The image also
  // supplies the pixel size.
  const QImage image = pictureImage(picture, &why);
  if (!why.isEmpty()) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(fileName, why);
    return std::nullopt;
  }
  picture.sourceWidth = image.width();
  picture.sourceHeight = image.height();
  picture.size = QSizeF(image.width() * 0.75, image.height() * 0.75);
  return picture;
}

// Goes by the list of names, not the text, so pictures no longer shown are copied too. The list
// replaces the one in `to`, and numbering carries on from it: after three pictures the next is
// "kivo-picture:4".
void copyPictures(const QTextDocument &from, QTextDocument &to) {
  const QStringList names = from.property(pictures::kNamesProperty).toStringList();
  for (const QString &name : names) {
    const QUrl url(name);
    to.addResource(QTextDocument::ImageResource, url, from.resource(QTextDocument::ImageResource, url));
    to.addResource(pictures::kPictureDataResource, pictures::dataName(name),
                   from.resource(pictures::kPictureDataResource, pictures::dataName(name)));
  }
  to.setProperty(pictures::kNamesProperty, names);
}

// Overwrites each resource with an empty value and drops the list, so numbering starts again at 1.
// Text that still showed an old name would then pick up a new picture.
void forgetPictures(QTextDocument *doc) {
  for (const QString &name : doc->property(pictures::kNamesProperty).toStringList()) {
    doc->addResource(QTextDocument::ImageResource, QUrl(name), QVariant());
    doc->addResource(pictures::kPictureDataResource, pictures::dataName(name), QVariant());
  }
  doc->setProperty(pictures::kNamesProperty, QVariant());
}

// The cursor must belong to a document, as addPicture uses it without a check.
void insertPicture(QTextCursor &cursor, const Picture &picture) {
  cursor.insertImage(addPicture(cursor.document(), picture));
}

bool replacePicture(QTextDocument *doc, int position, const Picture &picture) {
  QTextCursor cursor(doc);
  cursor.setPosition(position);
  // An image is a single character in the text. Selecting it makes charFormat() give its format,
  // that of the character before the cursor, and lets insertImage below replace it. A position at
  // the end of the text leaves the selection empty, and the test below returns false.
  cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
  const QTextCharFormat old = cursor.charFormat();
  if (!old.isImageFormat() || cursor.selectedText() != QString(QChar::ObjectReplacementCharacter))
    return false;
  const QTextImageFormat oldImage = old.toImageFormat();
  Picture shown = picture;
  // The description is the data path for later refreshes, so the old one is carried over when the
  // new picture brings none.
  if (shown.description.isEmpty())
    shown.description = oldImage.stringProperty(kPictureDescriptionProperty);
  // Keep the width the template gave the picture; the height follows the new picture's shape.
  const QImage image = pictureImage(shown);
  // An old width of 120 and a new image of 400 by 200 pixels give 120 by 60. Without an old width
  // the new picture keeps its own size.
  if (oldImage.width() > 0 && !image.isNull())
    shown.size = QSizeF(oldImage.width(), oldImage.width() * image.height() / std::max(1, image.width()));
  QTextImageFormat format = addPicture(doc, shown);
  // Replaces the selected character. The old picture's resources stay under their own name, so
  // another place showing it is not affected.
  cursor.insertImage(format);
  return true;
}

}  // namespace kivo
