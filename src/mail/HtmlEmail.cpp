// Building HTML e-mail parts with GMime.
#include "mail/HtmlEmail.h"

#include "common/PrivateFolder.h"
#include "imaging/IProcessing.h"
#include "mail/MimeApi.h"
#include "richtext/MergeFields.h"
#include "richtext/RichDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUuid>

#include <memory>

namespace kivo {

namespace {

struct Unref {
  void operator()(gpointer p) const { gmime::unref(p); }
};

QString &lastWorkFolder() {
  static QString folder;
  return folder;
}

// Text the receiving program reads: 7-bit when it can be, else quoted-printable (never 8-bit
// bytes under a 7bit label).
GMimeObject *textPart(const char *subtype, const QByteArray &utf8) {
  GMimePart *part = gmime::part_new_with_type("text", subtype);
  gmime::object_set_content_type_parameter(GMIME_OBJECT(part), "charset", "utf-8");
  std::unique_ptr<GMimeStream, Unref> stream(gmime::stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
  std::unique_ptr<GMimeDataWrapper, Unref> content(
      gmime::data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  gmime::part_set_content(part, content.get());
  bool sevenBit = true;
  qsizetype lineLength = 0;
  for (const char c : utf8) {
    if (uchar(c) > 127 || c == '\0')
      sevenBit = false;
    lineLength = c == '\n' ? 0 : lineLength + 1;
    if (lineLength > 900)
      sevenBit = false;
  }
  gmime::part_set_content_encoding(part,
                                   sevenBit ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  return GMIME_OBJECT(part);
}

GMimeObject *picturePart(const QString &fileName, const QByteArray &jpeg) {
  GMimePart *part = gmime::part_new_with_type("image", "jpeg");
  const QByteArray name = mail::CleanHeaderValue(fileName).toUtf8();
  gmime::object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_INLINE);
  gmime::part_set_filename(part, name.constData());
  // GMime writes it in angle brackets, as a content id must be.
  gmime::object_set_content_id(GMIME_OBJECT(part), name.constData());
  std::unique_ptr<GMimeStream, Unref> stream(gmime::stream_mem_new_with_buffer(jpeg.constData(), size_t(jpeg.size())));
  std::unique_ptr<GMimeDataWrapper, Unref> content(
      gmime::data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  gmime::part_set_content(part, content.get());
  gmime::part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  return GMIME_OBJECT(part);
}

void add(GMimeMultipart *parent, GMimeObject *child) {
  gmime::multipart_add(parent, child);
  gmime::unref(child);
}

struct Picture {
  QString Name;
  QByteArray Jpeg;
};

// The whole tree onto the message.
void setParts(MimeMessage &message, const QString &plain, const QString &html, const QList<Picture> &pictures) {
  GMimeMultipart *mixed = gmime::multipart_new_with_subtype("mixed");
  GMimeMultipart *alternative = gmime::multipart_new_with_subtype("alternative");
  add(alternative, textPart("plain", plain.toUtf8()));
  GMimeMultipart *related = gmime::multipart_new_with_subtype("related");
  add(related, textPart("html", html.toUtf8()));
  for (const Picture &p : pictures)
    add(related, picturePart(p.Name, p.Jpeg));
  add(alternative, GMIME_OBJECT(related));
  add(mixed, GMIME_OBJECT(alternative));
  gmime::message_set_mime_part(message.gmime(), GMIME_OBJECT(mixed));
  gmime::unref(mixed);
}

// A folder of this conversion's own: emptied, or a new one when something in it stays.
QString freshWorkFolder() {
  const QString base = PrivateWorkFolder(QStringLiteral("emailtmp"));
  QDir dir(base);
  for (const QString &name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot))
    dir.remove(name);
  if (dir.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
    return base;
  const QString fresh = base + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/';
  if (!QDir().mkpath(fresh))
    throw MailError(QStringLiteral("The folder \"%1\" could not be made for the e-mail's pictures").arg(fresh));
  return fresh;
}

QImage imageOf(const QTextDocument &document, const QString &name) {
  const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
  if (resource.canConvert<QImage>() && !resource.value<QImage>().isNull())
    return resource.value<QImage>();
  if (resource.canConvert<QPixmap>() && !resource.value<QPixmap>().isNull())
    return resource.value<QPixmap>().toImage();
  if (resource.typeId() == QMetaType::QByteArray)
    return QImage::fromData(resource.toByteArray());
  return QImage(name);
}

}  // namespace

namespace mail {
QString HtmlEmailWorkFolder() { return lastWorkFolder(); }
}  // namespace mail

int ConvertWPTools2Email(const QTextDocument &letter, MimeMessage &message) {
  const QString folder = freshWorkFolder();
  lastWorkFolder() = folder;
  // A letter shown in the writer is laid out at the screen's zoom: the copy holds the letter's own
  // sizes (points), so an indent reaches the receiver at its size.
  std::unique_ptr<QTextDocument> copy = cloneTextDocument(letter);
  // Merge fields are objects the receiver's program knows nothing of: each goes as the text it
  // shows (a merged letter's values).
  replaceMergeFieldsAsShown(copy.get(), insertPointsShown(&letter));
  // The pictures first, then the copy changed: editing while walking it would split fragments.
  struct Found {
    int Position;
    int Length;
    QTextImageFormat Format;
  };
  QList<Found> found;
  for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid() && it.fragment().charFormat().isImageFormat())
        found << Found{it.fragment().position(), it.fragment().length(), it.fragment().charFormat().toImageFormat()};
  QList<Picture> pictures;
  for (Found &f : found) {
    const QImage image = imageOf(letter, f.Format.name());
    if (image.isNull())
      continue;
    // The size it is shown at, in whole screen pixels: the letter holds points (twips / 20), a
    // pixel is 1440 / 96 twips. The HTML gives the same size.
    const auto pixels = [](qreal points) { return qMax(1, qRound(points * 20.0 * 96.0 / 1440.0)); };
    const int width = f.Format.width() > 0 ? pixels(f.Format.width()) : image.width();
    const int height = f.Format.height() > 0 ? pixels(f.Format.height()) : image.height();
    f.Format.setWidth(width);
    f.Format.setHeight(height);
    const QString name = QStringLiteral("img%1.jpg").arg(pictures.size() + 1);
    const QByteArray jpeg = ScaleGraphicXY(image, width, height, 5, 0);
    QFile file(folder + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
      throw MailError(QStringLiteral("The picture \"%1\" could not be written").arg(folder + name));
    pictures << Picture{name, jpeg};
    f.Format.setName(QStringLiteral("cid:") + name);
    QTextCursor cursor(copy.get());
    cursor.setPosition(f.Position);
    cursor.setPosition(f.Position + f.Length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(f.Format);
  }
  QString text = copy->toPlainText();
  text.remove(QChar::ObjectReplacementCharacter);
  const QString plain = QString::fromLatin1(kHtmlEmailNotice) + u'\n' + text;
  setParts(message, plain, copy->toHtml(), pictures);
  return 1;
}

void EmailHTMLFile(const QString &htmlFileName, MimeMessage &message) {
  QFile file(htmlFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw MailError(QStringLiteral("The report \"%1\" could not be read: %2").arg(htmlFileName, file.errorString()));
  QString html = QString::fromUtf8(file.readAll());
  html.replace(QStringLiteral("IMG SRC=\""), QStringLiteral("IMG SRC=\"cid:"));
  QList<Picture> pictures;
  const QDir dir = QFileInfo(htmlFileName).absoluteDir();
  for (const QString &name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
    QFile picture(dir.filePath(name));
    if (!picture.open(QIODevice::ReadOnly))
      throw MailError(
          QStringLiteral("The picture \"%1\" could not be read: %2").arg(picture.fileName(), picture.errorString()));
    pictures << Picture{name, picture.readAll()};
  }
  setParts(message, QString::fromLatin1(kHtmlEmailNotice), html, pictures);
}

}  // namespace kivo
