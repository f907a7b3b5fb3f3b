// Rich text shared with LibreOffice: a template LibreOffice writes (made here from an OpenDocument
// source with merge fields, bold, a table, a header and a described picture) reads right, and
// what we write converts in LibreOffice to a PDF that shows the merged values.
#include "richtext/MergeFields.h"
#include "richtext/ParagraphBorders.h"
#include "richtext/Pictures.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Searches the PATH and gives an empty string when the program is not there, which the tests take
// as the sign to skip.
QString libreOffice() { return QStandardPaths::findExecutable(QStringLiteral("libreoffice")); }

// Converts the files to `format` into `dir` with a profile of its own, within two minutes.
bool convert(const QTemporaryDir &dir, const QString &format, const QStringList &files, QString *why) {
  QProcess lo;
  // Error output joins the normal output, so the text handed back in why holds both.
  lo.setProcessChannelMode(QProcess::MergedChannels);
  QStringList args{QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                   QStringLiteral("--headless"),
                   QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"),
                   format,
                   QStringLiteral("--outdir"),
                   dir.path()};
  lo.start(libreOffice(), args + files);
  // The second wait lets the killed process end before the QProcess object is destroyed.
  if (!lo.waitForFinished(120000)) {
    lo.kill();
    lo.waitForFinished();
    *why = QStringLiteral("LibreOffice took longer than two minutes");
    return false;
  }
  *why = QString::fromLocal8Bit(lo.readAll());
  // The exit code means something only after a normal exit, so a crash is ruled out first. The
  // result lands in the folder under the source's base name, welcome.fodt becoming welcome.rtf,
  // and the tests rely on that name.
  return lo.exitStatus() == QProcess::NormalExit && lo.exitCode() == 0;
}

// The lone dash sends the text to standard output, and -layout keeps words that share a line on
// the page together. Failure is not reported here: it leaves the string empty, and the callers'
// searches for expected text then fail.
QString pdfText(const QString &pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Eight by four pixels has the same two to one shape as the 2 cm by 1 cm frame the template puts
// it in. The buffer writes straight into the byte array, so the array is complete once save
// returns.
QByteArray pngBytes() {
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A letter template as a LibreOffice user makes one: merge fields (database fields), bold, a
// table, a header and a picture whose description is its data path.
QByteArray openDocumentTemplate() {
  // The raw string is cut in two to let the base64 picture in between. The column names, not the
  // visible text in angle brackets, are what the test expects back as field names, in this order:
  // greeting, address, price.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-left="2cm" fo:margin-right="2cm" fo:margin-top="2cm" fo:margin-bottom="2cm"/><style:header-style><style:header-footer-properties fo:min-height="0.5cm"/></style:header-style></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>Harbour Realty</text:p></style:header></style:master-page></office:master-styles>
<office:body><office:text>
<text:p>Dear <text:database-display text:table-name="tmp" text:table-type="table" text:column-name="VEND_GREETING" text:database-name="Kivo">&lt;VEND_GREETING&gt;</text:database-display>,</text:p>
<text:p>We have <text:span text:style-name="T1">good news</text:span> about <text:database-display text:table-name="tmp" text:table-type="table" text:column-name="ADDRESS" text:database-name="Kivo">&lt;ADDRESS&gt;</text:database-display>.</text:p>
<table:table table:name="Offer"><table:table-column table:number-columns-repeated="2"/>
<table:table-row><table:table-cell><text:p>Price</text:p></table:table-cell><table:table-cell><text:p><text:database-display text:table-name="tmp" text:table-type="table" text:column-name="PRICE" text:database-name="Kivo">&lt;PRICE&gt;</text:database-display></text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>Settlement</text:p></table:table-cell><table:table-cell><text:p>30 days</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>Photo: <draw:frame draw:name="Photo1" text:anchor-type="as-char" svg:width="2cm" svg:height="1cm"><draw:image><office:binary-data>)" +
         pngBytes().toBase64() +
         R"(</office:binary-data></draw:image><svg:desc>Listings.Photo</svg:desc></draw:frame></text:p>
</office:text></office:body></office:document>
)";
}

// Goes there and back: LibreOffice turns the template into RTF, our reader loads it and the parts
// are checked, then our writer's files go through LibreOffice to PDF, whose text is searched.
// ASSERT stands where later lines cannot run without the result, EXPECT where they can.
TEST(LibreOffice, ATemplateItWritesReadsMergesAndConvertsBackWithTheValues) {
  // Both programs come from outside the build, so a machine without them skips the test instead of
  // failing it.
  if (libreOffice().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui) or pdftotext (poppler-utils) is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath(QStringLiteral("welcome.fodt"));
  {
    // The inner block closes the file, and so flushes it, before LibreOffice opens it.
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(openDocumentTemplate());
  }
  QString why;
  ASSERT_TRUE(convert(dir, QStringLiteral("rtf"), {source}, &why)) << why.toStdString();

  RichDocument doc;
  const RtfReadResult read = ReadRtfFile(dir.filePath(QStringLiteral("welcome.rtf")), doc);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  // The names come in document order, and PRICE sits in a table cell, so this also shows that
  // fields inside tables are found.
  EXPECT_EQ(mergeFieldNames(doc.body()),
            (QStringList{QStringLiteral("VEND_GREETING"), QStringLiteral("ADDRESS"), QStringLiteral("PRICE")}));
  ASSERT_NE(doc.header(), nullptr);
  EXPECT_EQ(doc.header()->toPlainText(), QStringLiteral("Harbour Realty"));
  // Page measures are in twips, 1440 to the inch: 21 cm is 11905.5, rounded to 11906, and the 2 cm
  // margin is 1133.9, rounded to 1134.
  EXPECT_EQ(doc.page.paperWidth, 11906);
  EXPECT_EQ(doc.page.marginLeft, 1134);
  bool bold = false;
  QTextTable *table = nullptr;
  std::optional<Picture> photo;
  // Stepping from block to block also enters table cells, so one loop finds the bold run, the
  // table and the picture.
  for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
    if (!table)
      table = QTextCursor(b).currentTable();
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      // The fragment must hold exactly these words, so the check also fails if bold spreads to the
      // text around them or covers only part of it.
      if (it.fragment().text() == QStringLiteral("good news"))
        bold = f.fontWeight() == QFont::Bold;
      if (f.isImageFormat())
        photo = pictureOf(doc.body(), f.toImageFormat());
    }
  }
  EXPECT_TRUE(bold);
  // The table and the photo are asserted before they are used, since either may not have been
  // found.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("30 days"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->kind, PictureKind::Png);
  EXPECT_EQ(photo->description, QStringLiteral("Listings.Photo"));
  // The picture's size is in points: 2 cm / 2.54 * 72 = 56.7.
  EXPECT_NEAR(photo->size.width(), 56.7, 0.5);  // 2 cm

  // Our template written back, and a letter merged from it: LibreOffice shows the fields and
  // the values.
  const QString templ = dir.filePath(QStringLiteral("template-ours.rtf"));
  // Written before any field is replaced, so this file still holds the fields the last checks look
  // for.
  ASSERT_TRUE(WriteRtfFile(doc, templ, &why)) << why.toStdString();
  RichDocument merged = doc;
  // The callback gives the value for a field name, or nullopt for a name it does not know. All
  // three fields of the template have a value here.
  replaceMergeFields(merged.body(), [](const QString &name) -> std::optional<QString> {
    if (name == QLatin1String("VEND_GREETING"))
      return QStringLiteral("Mr & Mrs Smith");
    if (name == QLatin1String("ADDRESS"))
      return QStringLiteral("12 Quay Street\r\nAuckland");
    if (name == QLatin1String("PRICE"))
      return QStringLiteral("$450,000");
    return std::nullopt;
  });
  const QString letter = dir.filePath(QStringLiteral("letter.rtf"));
  ASSERT_TRUE(WriteRtfFile(merged, letter, &why)) << why.toStdString();
  const QString blank = dir.filePath(QStringLiteral("blank.rtf"));
  ASSERT_TRUE(WriteRtfFile(BlankLetter(), blank, &why)) << why.toStdString();
  // One call converts all three files, so LibreOffice starts only once and the time limit covers
  // them together.
  ASSERT_TRUE(convert(dir, QStringLiteral("pdf"), {templ, letter, blank}, &why)) << why.toStdString();

  const QString letterText = pdfText(dir.filePath(QStringLiteral("letter.pdf")));
  // Several of these run across the edge of a field: "Dear Mr & Mrs Smith," needs the value
  // between the template's own words and comma, and "Auckland." needs the value's second line to
  // be followed by the template's full stop.
  for (const char *expected :
       {"Harbour Realty", "Dear Mr & Mrs Smith,", "good news about 12 Quay Street", "Auckland.", "$450,000", "30 days"})
    EXPECT_TRUE(letterText.contains(QLatin1String(expected))) << expected << " not in:\n" << letterText.toStdString();
  const QString templText = pdfText(dir.filePath(QStringLiteral("template-ours.pdf")));
  // In the unmerged template a field shows as its name between double angle quotation marks.
  EXPECT_TRUE(templText.contains(QStringLiteral("\u00abVEND_GREETING\u00bb"))) << templText.toStdString();
  QFile blankPdf(dir.filePath(QStringLiteral("blank.pdf")));
  ASSERT_TRUE(blankPdf.open(QIODevice::ReadOnly));
  // The blank letter has no known text to search for, so the signature at the start of the file
  // stands as proof that a PDF was made.
  EXPECT_TRUE(blankPdf.read(5).startsWith("%PDF"));
}

}  // namespace

namespace {

// Paragraph borders as LibreOffice keeps them: a red box and a navy line under a paragraph.
QByteArray borderedDocument() {
  // The first style draws the same border on all four sides and the second only on the bottom; the
  // third paragraph has no style, so it shows that borders do not leak from one paragraph to the
  // next.
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
      " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
      " <office:automatic-styles>\n"
      "  <style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties"
      " fo:border=\"1pt solid #ff0000\" fo:padding=\"2pt\"/></style:style>\n"
      "  <style:style style:name=\"P2\" style:family=\"paragraph\"><style:paragraph-properties"
      " fo:border-bottom=\"0.5pt solid #000080\" fo:padding-bottom=\"1pt\"/></style:style>\n"
      " </office:automatic-styles>\n"
      " <office:body><office:text>\n"
      "  <text:p text:style-name=\"P1\">Boxed by LibreOffice</text:p>\n"
      "  <text:p text:style-name=\"P2\">Underlined by LibreOffice</text:p>\n"
      "  <text:p>Plain by LibreOffice</text:p>\n"
      " </office:text></office:body></office:document>\n");
}

}  // namespace

// Reads borders that LibreOffice wrote and checks them against the source's measures, then sends
// the document through our own writer and reader and compares the borders again.
TEST(LibreOffice, ParagraphBordersItWritesAreReadWithTheirLineWidthSpaceAndColour) {
  if (libreOffice().isEmpty())
    GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui) is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath(QStringLiteral("bordered.fodt"));
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(borderedDocument());
  }
  QString why;
  ASSERT_TRUE(convert(dir, QStringLiteral("rtf"), {source}, &why)) << why.toStdString();
  RichDocument doc;
  const RtfReadResult read = ReadRtfFile(dir.filePath(QStringLiteral("bordered.rtf")), doc);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  // Finds the first paragraph that contains the text. An ASSERT cannot be used in a function that
  // returns a value, so a missing paragraph is recorded as a failure and empty borders are
  // returned, which lets the test carry on.
  const auto bordersOf = [&doc](const QString &text) {
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
      if (b.text().contains(text))
        return paragraphBorders(b.blockFormat());
    ADD_FAILURE() << "no paragraph holds " << text.toStdString();
    return ParagraphBorders();
  };
  const ParagraphBorders boxed = bordersOf(QStringLiteral("Boxed"));
  // All four sides are checked in turn, and a missing one ends the test before it is dereferenced.
  for (const auto &side : boxed.sides) {
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(side->kind, "brdrs");
    // Widths and spaces are in twips, 20 to the point: the 1pt line gives 20 and the 2pt padding
    // 40. The margin of 2 leaves room for rounding in the conversion.
    EXPECT_NEAR(side->width, 20, 2);
    EXPECT_NEAR(side->space, 40, 2);
    EXPECT_EQ(side->colour, QColor(255, 0, 0));
  }
  const ParagraphBorders under = bordersOf(QStringLiteral("Underlined"));
  // Each side is optional, so this says that none of the other three sides holds a border.
  EXPECT_FALSE(under.sides[ParagraphBorders::Top] || under.sides[ParagraphBorders::Left] ||
               under.sides[ParagraphBorders::Right]);
  ASSERT_TRUE(under.sides[ParagraphBorders::Bottom].has_value());
  // By the same measure 0.5pt gives 10 and 1pt gives 20; the colour #000080 is 0, 0, 128.
  EXPECT_NEAR(under.sides[ParagraphBorders::Bottom]->width, 10, 2);
  EXPECT_NEAR(under.sides[ParagraphBorders::Bottom]->space, 20, 2);
  EXPECT_EQ(under.sides[ParagraphBorders::Bottom]->colour, QColor(0, 0, 128));
  EXPECT_FALSE(bordersOf(QStringLiteral("Plain")).any());
  // What we write of it reads back the same.
  RichDocument again;
  ASSERT_TRUE(ReadRtf(WriteRtf(doc), again));
  // The paragraph is looked up by its text in each document separately, so the right ones are
  // compared even if their positions differ.
  for (const char *text : {"Boxed", "Underlined", "Plain"}) {
    QTextBlock a = doc.body()->begin();
    QTextBlock b = again.body()->begin();
    while (a.isValid() && !a.text().contains(QLatin1String(text)))
      a = a.next();
    while (b.isValid() && !b.text().contains(QLatin1String(text)))
      b = b.next();
    // Either search can run off the end of its document, which leaves an invalid block, so both
    // are checked before their formats are compared.
    ASSERT_TRUE(a.isValid() && b.isValid()) << text;
    // No margin is allowed here, unlike above: our own writer and reader have to keep every border
    // value exactly.
    EXPECT_EQ(paragraphBorders(a.blockFormat()), paragraphBorders(b.blockFormat())) << text;
  }
}
