// Printing rich text page by page: the body flows over pages, each page carries the header and
// footer, merge fields print what they show, and a job of several documents starts each on a new
// page. pdftotext reads the PDF back.
#include "richtext/MergeFields.h"
#include "richtext/RichPrint.h"
#include "richtext/RtfReader.h"

#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kivo;

namespace RichPrintTest_ {

// Prints documents to PDF in a temporary folder and measures the result with outside tools,
// pdftotext for text and word positions and pdftoppm for pixels. A RichPrintJob draws into a
// QPdfWriter, with Finish after the last Print. Both live in an inner block, so they are destroyed
// and the file is complete before a tool opens it. Positions are compared in points, 72 to the
// inch, while the RTF gives twips, 20 to the point.
QStringList pdfPages(const QString &file) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
  process.waitForFinished(30000);
  QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
  // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
  // page. If the tool gives no output the list ends up empty and the page count check fails.
  while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
    pages.removeLast();
  return pages;
}

RichDocument letter(int paragraphs, const QString &greeting) {
  RichDocument doc = BlankLetter();
  doc.ensureHeader()->setPlainText(QStringLiteral("Harbour Realty letterhead"));
  doc.ensureFooter()->setPlainText(QStringLiteral("Licensed agent REAA 2008"));
  QTextCursor c(doc.body());
  insertMergeField(c, QStringLiteral("BUY_GREET"));
  for (int i = 1; i <= paragraphs; ++i) {
    c.insertBlock();
    c.insertText(QStringLiteral("Paragraph %1 of the letter.").arg(i));
  }
  // Every field gets the same greeting, and the names are then switched off so that the pages show
  // the value and not «BUY_GREET».
  mergeFieldValues(doc.body(), [&greeting](const QString &) { return std::optional<QString>(greeting); });
  setInsertPointsShown(doc.body(), false);
  return doc;
}

TEST(RichPrint, TheBodyFlowsOverPagesEachWithHeaderAndFooterAndDocumentsStartANewPage) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("job.pdf");
  const RichDocument longLetter = letter(80, QStringLiteral("Dear Ann"));
  const RichDocument shortLetter = letter(2, QStringLiteral("Kia ora Mere"));
  const int longPages = RichPageCount(longLetter);
  EXPECT_GT(longPages, 1);
  EXPECT_EQ(RichPageCount(shortLetter), 1);
  {
    QPdfWriter pdf(file);
    pdf.setResolution(600);
    RichPrintJob job(pdf);
    ASSERT_TRUE(job.Print(longLetter));
    ASSERT_TRUE(job.Print(shortLetter));
    EXPECT_TRUE(job.Finish());
    // The short letter adds exactly one page because it doesn't continue on the long letter's last
    // one. RichPageCount, asked before printing, has to agree with what printing produces.
    EXPECT_EQ(job.Pages(), longPages + 1);
  }
  const QStringList pages = pdfPages(file);
  ASSERT_EQ(pages.size(), longPages + 1);
  for (const QString &page : pages) {
    EXPECT_TRUE(page.contains("Harbour Realty letterhead")) << page.toStdString();
    EXPECT_TRUE(page.contains("Licensed agent REAA 2008")) << page.toStdString();
  }
  EXPECT_TRUE(pages.first().contains("Dear Ann")) << pages.first().toStdString();
  EXPECT_TRUE(pages.at(longPages - 1).contains("Paragraph 80 of the letter.")) << pages.at(longPages - 1).toStdString();
  EXPECT_TRUE(pages.last().contains("Kia ora Mere")) << pages.last().toStdString();
  // The short letter stops at paragraph 2, so a third one here would be text left over from the
  // long letter.
  EXPECT_FALSE(pages.last().contains("Paragraph 3 ")) << pages.last().toStdString();
  // The document printed is left as it was: its fields are still fields.
  EXPECT_EQ(mergeFieldNames(longLetter.body()), QStringList{"BUY_GREET"});
}

// Where pdftotext -bbox puts each word on the first page, in points from the paper's corner.
QHash<QString, QRectF> wordBoxes(const QString &file) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")});
  process.waitForFinished(30000);
  // Keyed by the word itself, so a later word with the same spelling replaces the earlier box; a
  // word that is looked up should occur once on the page.
  QHash<QString, QRectF> boxes;
  static const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(QString::fromUtf8(process.readAllStandardOutput())); it.hasNext();) {
    const auto m = it.next();
    boxes.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
  }
  return boxes;
}

TEST(RichPrint, IndentsSpacingAndTabStopsPrintAtTheirSizeOnAnyResolution) {
  // Left margin 1 inch (72 pt); each paragraph's one word tells where it stands.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
      "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440 "
      "\\pard\\plain\\fs20 Plain\\par"
      "\\pard\\li1440 Indented\\par"
      "\\pard\\fi720 FirstLine\\par"
      "\\pard\\li1440\\fi-720 Hanging\\par"
      "\\pard\\tx2880 Tab\\tab Target\\par"
      "\\pard\\qr\\ri2880 RightEdge\\par"
      "\\pard Above\\par"
      "\\pard\\sb1440 Below\\par}";
  RichDocument doc;
  ASSERT_TRUE(ReadRtf(rtf, doc));
  const double paperWidth = 11906 / 20.0;
  // 1440 twips are 72 pt. Hanging has a left indent of 72 and a first line of -36, so it starts at
  // 72 + 72 - 36 = 108, the same place as FirstLine at 72 + 36. RightEdge is measured by its right
  // side, 595.3 - 72 - 144 = 379.3, and stored as a negative number so that the loop compares
  // xMax.
  const struct {
    const char *word;
    double left;  // expected xMin, or xMax when negative
  } cases[] = {{"Plain", 72},        {"Indented", 72 + 72}, {"FirstLine", 72 + 36},
               {"Hanging", 72 + 36}, {"Target", 72 + 144},  {"RightEdge", -(paperWidth - 72 - 144)}};
  // The expected points are the same at both resolutions, so a length that isn't scaled to the
  // device shows up as a shifted word.
  for (int dpi : {300, 1200}) {
    SCOPED_TRACE(dpi);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("indents.pdf");
    {
      QPdfWriter pdf(file);
      pdf.setResolution(dpi);
      RichPrintJob job(pdf);
      ASSERT_TRUE(job.Print(doc));
      ASSERT_TRUE(job.Finish());
    }
    const QHash<QString, QRectF> boxes = wordBoxes(file);
    for (const auto &c : cases) {
      ASSERT_TRUE(boxes.contains(c.word)) << c.word;
      const QRectF box = boxes.value(c.word);
      if (c.left >= 0)
        EXPECT_NEAR(box.left(), c.left, 1.5) << c.word;
      else
        EXPECT_NEAR(box.right(), -c.left, 1.5) << c.word;
    }
    // Space before of an inch, on top of one line of ten-point text.
    const double gap = boxes.value("Below").top() - boxes.value("Above").top();
    // From top to top there is the inch of space plus one line, so the limits of 81 and 88 pt
    // leave 9 to 16 for the line height; spacing that is lost or doubled falls outside them.
    EXPECT_GT(gap, 72 + 9) << gap;
    EXPECT_LT(gap, 72 + 16) << gap;
  }
  // The document printed still holds points.
  EXPECT_EQ(doc.body()->findBlock(doc.body()->find(QStringLiteral("Indented")).position()).blockFormat().leftMargin(),
            72);
}

TEST(RichPrint, ParagraphBordersAreDrawnRoundTheTextAtTheirDistance) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
    GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  // A red box two points from the text, left margin an inch, an inch of text width less two inches.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440 "
      "\\pard\\plain\\fs20 Before\\par"
      "\\pard\\li1440\\box\\brdrs\\brdrw20\\brsp40\\brdrcf1 Framed\\par"
      "\\pard After\\par}";
  RichDocument doc;
  ASSERT_TRUE(ReadRtf(rtf, doc));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("framed.pdf");
  {
    QPdfWriter pdf(file);
    pdf.setResolution(600);
    RichPrintJob job(pdf);
    ASSERT_TRUE(job.Print(doc));
    ASSERT_TRUE(job.Finish());
  }
  // One pixel a point.
  QProcess raster;
  raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), file, folder.filePath("page")});
  ASSERT_TRUE(raster.waitForFinished(60000));
  const QImage page(folder.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  // A null rectangle united with a pixel becomes that pixel, so this grows into the bounds of all
  // red pixels. Green and blue below 120 admit edge pixels that the line covers by a little more
  // than half, and black text fails the test on red.
  QRect red;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 120 && c.blue() < 120)
        red |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(red.isEmpty()) << "no border drawn";
  const QRectF word = wordBoxes(file).value(QStringLiteral("Framed"));
  const double paperWidth = 11906 / 20.0;
  // Margin 72 plus indent 72, less the 2 pt distance (\brsp40) and the 1 pt line (\brdrw20), gives
  // 141. On the right the same 3 pt are added to the text edge at 523.3.
  EXPECT_NEAR(red.left(), 72 + 72 - 2 - 1, 2);
  EXPECT_NEAR(red.right(), paperWidth - 72 + 2 + 1, 2);
  EXPECT_LT(red.top(), word.top());
  EXPECT_GT(red.bottom(), word.bottom());
  EXPECT_LT(red.height(), 2 * word.height() + 8) << "the frame holds one line";
}

}  // namespace RichPrintTest_
