// HTML e-mail: a letter with three pictures, one without, non-ASCII text, an exported report with
// the pictures beside it, each read back with GMime; and "Send Amail As" with Cancel and its
// remembered choice.
#include "TempSettings.h"
#include "WhenShown.h"

#include "documents/SelectReportEmailFormat.h"
#include "mail/GMimeInclude.h"
#include "mail/HtmlEmail.h"
#include "mail/MimeMessage.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// One node of a MIME tree, flattened. A multipart node fills in its type alone and leaves encoding
// and body empty, since it has children instead of content.
struct HtmlPart {
  QString type;
  QString contentId;
  QString encoding;
  QByteArray body;  // decoded
};

// Walks the tree depth first and appends a parent before its children, so a fixed structure gives
// fixed indexes. For a letter these are 0 mixed, 1 alternative, 2 plain text, 3 related, 4 HTML,
// and pictures from 5 on. The tests below rely on that numbering.
void htmlParts(GMimeObject *part, QList<HtmlPart> &out) {
  HtmlPart p;
  char *type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));  // the caller's to free
  p.type = QString::fromUtf8(type);
  g_free(type);
  // A missing header comes back as null, and contentId then stays empty. The value is kept as
  // written in the header, so the angle brackets belong to what the tests compare.
  if (const char *id = g_mime_object_get_header(part, "Content-Id"))
    p.contentId = QString::fromUtf8(id);
  if (GMIME_IS_PART(part)) {
    p.encoding =
        QString::fromLatin1(g_mime_content_encoding_to_string(g_mime_part_get_content_encoding(GMIME_PART(part))));
    GMimeStream *mem = g_mime_stream_mem_new();
    // Writing the data wrapper out undoes the transfer encoding, so body holds the plain bytes of
    // a base64 or quoted-printable part.
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(part)), mem);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    // The byte array belongs to the memory stream, so its bytes are copied here, before the stream
    // is released.
    p.body = QByteArray(reinterpret_cast<const char *>(bytes->data), int(bytes->len));
    g_object_unref(mem);
  }
  out << p;
  if (GMIME_IS_MULTIPART(part))
    for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(part)); ++i)
      htmlParts(g_mime_multipart_get_part(GMIME_MULTIPART(part), i), out);
}

// The message as a receiver gets it: written out and parsed again.
QList<HtmlPart> receivedParts(const MimeMessage &m) {
  // The parsed message has to live until the walk is over, because the part handed to htmlParts is
  // borrowed from it. The returned list holds copies and can outlive it.
  const MimeMessage back = MimeMessage::Parse(m.ToBytes(BccHeader::Hidden));
  QList<HtmlPart> out;
  htmlParts(g_mime_message_get_mime_part(back.gmime()), out);
  return out;
}

QStringList typesOf(const QList<HtmlPart> &parts) {
  QStringList t;
  for (const HtmlPart &p : parts)
    t << p.type;
  return t;
}

class HtmlEmailTest : public ::testing::Test {
protected:
  // GoogleTest builds the fixture anew for each test, so each one gets its own settings object.
  test::TempSettings settings;
};

TEST_F(HtmlEmailTest, ALetterWithThreePicturesRefersToEachByContentId) {
  QTextDocument letter;
  QTextCursor cursor(&letter);
  cursor.insertText(QStringLiteral("Dear Ann,\n"));
  for (int i = 1; i <= 3; ++i) {
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(i * 90, 200, 200));
    const QString name = QStringLiteral("photo%1.png").arg(i);
    // The resource is registered under the same name that the image format uses below; that name
    // is how the document finds the picture.
    letter.addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat f;
    f.setName(name);
    // Shown at 40 x 30 points, which is 40 x 96 / 72 = 53.3 and 30 x 96 / 72 = 40 pixels. That
    // gives the 53 x 40 expected below, whatever the 80 x 60 of the source picture.
    f.setWidth(40);
    f.setHeight(30);
    cursor.insertImage(f);
    cursor.insertText(QStringLiteral(" "));
  }
  MimeMessage m;
  EXPECT_EQ(ConvertWPTools2Email(letter, m), 1);
  const QList<HtmlPart> parts = receivedParts(m);
  EXPECT_EQ(typesOf(parts), QStringList({"multipart/mixed", "multipart/alternative", "text/plain", "multipart/related",
                                         "text/html", "image/jpeg", "image/jpeg", "image/jpeg"}));
  // An assertion that stops the test, because the fixed indexes below would run past a shorter
  // list.
  ASSERT_EQ(parts.size(), 8);
  EXPECT_TRUE(parts[2].body.startsWith(kHtmlEmailNotice));
  EXPECT_TRUE(parts[2].body.contains("Dear Ann,"));
  for (int i = 1; i <= 3; ++i) {
    // The pictures follow the HTML at index 4, so picture i is part 4 + i. Its header has the id
    // in angle brackets, while the cid: reference in the HTML goes without them.
    EXPECT_EQ(parts[4 + i].contentId, QStringLiteral("<img%1.jpg>").arg(i));
    EXPECT_TRUE(parts[4].body.contains(QStringLiteral("src=\"cid:img%1.jpg\"").arg(i).toUtf8())) << i;
    const QImage sent = QImage::fromData(parts[4 + i].body, "JPEG");
    EXPECT_EQ(sent.size(), QSize(53, 40)) << "scaled to the size it is shown at, in screen pixels";
    EXPECT_TRUE(QFile::exists(mail::HtmlEmailWorkFolder() + QStringLiteral("img%1.jpg").arg(i)));
  }
  // The name used inside the letter must not be left in the HTML, where the receiver could not
  // resolve it.
  EXPECT_FALSE(parts[4].body.contains("photo1.png"));

  // The next conversion starts in an empty folder: no picture of this one is reused.
  QTextDocument plain;
  plain.setPlainText(QStringLiteral("Café au lait – 5 March"));
  MimeMessage second;
  ConvertWPTools2Email(plain, second);
  const QList<HtmlPart> secondParts = receivedParts(second);
  EXPECT_EQ(typesOf(secondParts),
            QStringList({"multipart/mixed", "multipart/alternative", "text/plain", "multipart/related", "text/html"}));
  // The first conversion left img1.jpg in this folder, as checked above, so its absence shows that
  // the second one cleared it.
  EXPECT_FALSE(QFile::exists(mail::HtmlEmailWorkFolder() + QStringLiteral("img1.jpg")));
  ASSERT_EQ(secondParts.size(), 5);
  EXPECT_EQ(secondParts[4].encoding, "quoted-printable") << "HTML that is not 7-bit";
  EXPECT_TRUE(QString::fromUtf8(secondParts[4].body).contains(QStringLiteral("Café au lait – 5 March")));
  EXPECT_TRUE(QString::fromUtf8(secondParts[2].body).contains(QStringLiteral("Café au lait")));
}

// A letter's pictures are sized in points (twips / 20): the receiver gets them in whole screen
// pixels, twips x 96 / 1440, in the picture and in the HTML alike.
TEST_F(HtmlEmailTest, PicturesGoAtTheirShownSizeInWholePixels) {
  struct Case {
    double widthPt, heightPt;  // as the letter holds them
    int width, height;         // pixels
  };
  // Worked through: 33.75 pt is 675 twips, and 675 x 96 / 1440 = 45 pixels. 10.05 pt is 201 twips
  // or 13.4 pixels, which becomes 13.
  for (const Case &c : {Case{33.75, 22.5, 45, 30}, Case{72, 36, 96, 48}, Case{10.05, 7.5, 13, 10}}) {
    QTextDocument letter;
    QTextCursor cursor(&letter);
    // The picture is 2:1 while the first case asks for 45 x 30, so the expected size also shows
    // that the shown proportions win over the picture's own.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    letter.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png")), picture);
    QTextImageFormat f;
    f.setName(QStringLiteral("logo.png"));
    f.setWidth(c.widthPt);
    f.setHeight(c.heightPt);
    cursor.insertImage(f);
    MimeMessage m;
    ConvertWPTools2Email(letter, m);
    const QList<HtmlPart> parts = receivedParts(m);
    ASSERT_EQ(parts.size(), 6) << c.widthPt;
    EXPECT_EQ(QImage::fromData(parts[5].body, "JPEG").size(), QSize(c.width, c.height)) << c.widthPt;
    const QString html = QString::fromUtf8(parts[4].body);
    EXPECT_TRUE(html.contains(QStringLiteral("width=\"%1\"").arg(c.width))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("height=\"%1\"").arg(c.height))) << html.toStdString();
    // Looks for a size with a decimal point, such as width="33.75", which would mean that points
    // had reached the HTML unconverted.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("(width|height)=\"[0-9]+\\.")))) << html.toStdString();
  }
}

TEST_F(HtmlEmailTest, AReportFileGetsEveryJpegBesideIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile html(dir.filePath("report.html"));
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  // Two spellings on purpose: the upper-case tag is to be rewritten to a cid: reference, the
  // lower-case one is to stay. No keep.jpg is created, so no part is expected for it.
  html.write("<HTML><BODY><IMG SRC=\"page1.jpg\"><img src=\"keep.jpg\"></BODY></HTML>");
  // Closing flushes the text to disk before EmailHTMLFile reads the file by name.
  html.close();
  QImage page(20, 10, QImage::Format_RGB32);
  page.fill(Qt::white);
  ASSERT_TRUE(page.save(dir.filePath("page1.jpg"), "JPEG"));
  ASSERT_TRUE(page.save(dir.filePath("other.jpg"), "JPEG"));
  QFile original(dir.filePath("page1.jpg"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  MimeMessage m;
  EmailHTMLFile(html.fileName(), m);
  const QList<HtmlPart> parts = receivedParts(m);
  ASSERT_EQ(typesOf(parts), QStringList({"multipart/mixed", "multipart/alternative", "text/plain", "multipart/related",
                                         "text/html", "image/jpeg", "image/jpeg"}));
  EXPECT_EQ(parts[2].body.trimmed(), kHtmlEmailNotice);
  EXPECT_TRUE(parts[4].body.contains("IMG SRC=\"cid:page1.jpg\""));
  EXPECT_TRUE(parts[4].body.contains("img src=\"keep.jpg\"")) << "only the exporter's own spelling changes";
  EXPECT_EQ(parts[4].encoding, "7bit");
  // other.jpg is attached although the HTML does not mention it. It also comes before page1.jpg,
  // which was saved first, so the order follows the names and not the time of writing.
  EXPECT_EQ(parts[5].contentId, "<other.jpg>");
  EXPECT_EQ(parts[6].contentId, "<page1.jpg>");
  EXPECT_EQ(parts[6].body, original.readAll()) << "attached byte for byte";

  MimeMessage missing;
  EXPECT_THROW(EmailHTMLFile(dir.filePath("gone.html"), missing), MailError);
}

TEST(SelectReportEmailFormat, CancelGivesMinusOneAndTheLastChoiceIsShownAgain) {
  // The callback is set up before the call because ShowSelectEmailFormat returns its result after
  // the dialog has been closed, and the callback is what closes it.
  test::whenShown<TfSelectReportEmailFormat>([](TfSelectReportEmailFormat *w) {
    EXPECT_EQ(w->windowTitle(), "Send Amail As");
    EXPECT_TRUE(w->findChild<QRadioButton *>("rbPDF")->isChecked());
    // Another choice is made before Cancel, so the -1 below shows that Cancel outweighs the
    // checked button.
    w->findChild<QRadioButton *>("rbHTML")->setChecked(true);
    w->findChild<QDialogButtonBox *>("bbButtons")->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(ShowSelectEmailFormat(), -1);
  test::whenShown<TfSelectReportEmailFormat>([](TfSelectReportEmailFormat *w) {
    w->findChild<QRadioButton *>("rbJPG")->setChecked(true);
    w->findChild<QDialogButtonBox *>("bbButtons")->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(ShowSelectEmailFormat(), 2);
  // Set inside the callback and checked after the call. It starts false, so the test also fails if
  // the callback does not run.
  bool jpgChecked = false;
  test::whenShown<TfSelectReportEmailFormat>([&](TfSelectReportEmailFormat *w) {
    jpgChecked = w->findChild<QRadioButton *>("rbJPG")->isChecked();
    w->findChild<QRadioButton *>("rbWPDF")->setChecked(true);
    w->findChild<QDialogButtonBox *>("bbButtons")->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(ShowSelectEmailFormat(), 3);
  EXPECT_TRUE(jpgChecked);
  FreeSelectEmailFormat();
}

}  // namespace
