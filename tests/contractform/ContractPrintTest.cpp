// Printing one page of a filled contract to a PDF printer, read back with poppler's tools: every text
// where the template places it, the printing offsets moving every word by exactly that much, the job
// title, nothing of "NO" objects or broken map lines, no scan; the marks by the pixels of the page.
#include "ContractFixture.h"
#include "ContractTemplates.h"

#include "contractform/ContractFill.h"
#include "contractform/ContractRender.h"

#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

// PDF coordinates are in points of 1/72 inch, so an A4 width of 595 points divided by this gives
// about 210 mm.
constexpr double kPtPerMm = 72.0 / 25.4;

struct PdfWord {
  QString text;
  double xMin, yMin;  // millimetres from the page's top-left corner
};

// A failed or missing tool, or one still running after 60 seconds, gives a "<failed: ...>" text
// instead of an empty one. Checks that look for a text then fail with the tool's own error in
// their message.
QString runTool(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    return QStringLiteral("<failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) + QLatin1Char('>');
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Works on the XHTML that pdftotext writes to its standard output. If the tool fails there is no
// word element to match and the list is empty, so callers check for that before relying on it.
QList<PdfWord> pdfWords(const QString &pdf) {
  const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
  QList<PdfWord> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    QString text = m.captured(3);
    // Ampersands are escaped in the XHTML; they are put back so that words compare equal to the
    // text of the objects.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    words << PdfWord{text, m.captured(1).toDouble() / kPtPerMm, m.captured(2).toDouble() / kPtPerMm};
  }
  return words;
}

// Pages count from 1 here, so page 2 is form.pages[1]. The offsets x and y are in millimetres. The
// result is returned as well as checked, so that a test can stop instead of reading a PDF that was
// not made.
bool printPage(const TWPForm &form, int page, const QString &pdf, double x, double y) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  QString error;
  const bool ok = PrintContractPage(form, page, printer, x, y, &error);
  EXPECT_TRUE(ok) << error.toStdString();
  return ok;
}

class ContractPrint : public ContractFillFixture {
protected:
  void SetUp() override {
    ContractFillFixture::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function. Without this test
    // the fill below would go on with a fixture that is not ready.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(dir.isValid());
    form = agreementTemplate();
    TContractFill fill(prepareContract(), agreementFieldMap());
    // Writes the contract's values into the form. Each test gets a fixture of its own, so it
    // prints a freshly filled form and can change it freely.
    fill.FillNewContract(form);
  }
  QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir;
  TWPForm form;
};

TEST_F(ContractPrint, EachTextPrintsAtItsPlaceInMillimetres) {
  ASSERT_TRUE(printPage(form, 2, file("page2.pdf"), 0, 0));
  const QList<PdfWord> words = pdfWords(file("page2.pdf"));
  ASSERT_FALSE(words.isEmpty())
      << runTool(QStringLiteral("pdftotext"), {file("page2.pdf"), QStringLiteral("-")}).toStdString();
  int placed = 0;
  for (const TWPFObject &o : form.pages[1].objects) {
    // Left out are the objects that put no words on paper: marks, empty texts and "NO" objects.
    if (o.kind == TWPFObjectKind::CheckMark || o.text.isEmpty() || o.IsNeverPrinted())
      continue;
    const QString first = o.text.section(QLatin1Char(' '), 0, 0);
    auto it = std::find_if(words.begin(), words.end(), [&](const PdfWord &w) { return w.text == first; });
    ASSERT_NE(it, words.end()) << "not printed: " << o.dataName.toStdString() << " \"" << o.text.toStdString() << '"';
    SCOPED_TRACE(o.dataName.toStdString());
    // The glyph box starts within half a millimetre of the object's corner (the letter's side bearing
    // and the font's ascent above its tallest letters).
    EXPECT_NEAR(it->xMin, o.rect.x(), 0.5);
    EXPECT_NEAR(it->yMin, o.rect.y(), 0.5);
    ++placed;
  }
  // Guards the loop itself: if the conditions above skipped too much, it would pass without
  // checking anything. The number changes with the template and the field map.
  EXPECT_EQ(placed, 7);
  // Read again as running text, since phrases of several words cannot be found in the list of
  // single words.
  const QString text = runTool(QStringLiteral("pdftotext"), {file("page2.pdf"), QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("612m\u00b2 more or less"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("Range Hood,Washing Machine Taps, Spa pool")));
  EXPECT_FALSE(text.contains(QLatin1String("Internal reminder"))) << "\"NO\" objects never print";
  EXPECT_FALSE(text.contains(QLatin1String("Could not find table")));
  EXPECT_FALSE(text.contains(QLatin1String("Field could not be found")));
  EXPECT_FALSE(text.contains(QLatin1String("Law & Partners"))) << "page 1 is not printed with page 2";
}

TEST_F(ContractPrint, OffsetsMoveEveryWordByExactlyThatMuch) {
  ASSERT_TRUE(printPage(form, 2, file("plain.pdf"), 0, 0));
  ASSERT_TRUE(printPage(form, 2, file("moved.pdf"), 3.5, -2.0));
  const QList<PdfWord> plain = pdfWords(file("plain.pdf"));
  const QList<PdfWord> moved = pdfWords(file("moved.pdf"));
  // Both prints hold the same words in the same order, so equal indexes mean the same word. The
  // sizes must agree before the loop indexes both lists.
  ASSERT_EQ(plain.size(), moved.size());
  ASSERT_GT(plain.size(), 20);
  for (int i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(plain[i].text.toStdString());
    EXPECT_EQ(plain[i].text, moved[i].text);
    // Positive x moves right and negative y moves up: a word at (20, 50) must turn up at (23.5,
    // 48). The tolerance of 0.05 mm is about 0.14 points.
    EXPECT_NEAR(moved[i].xMin - plain[i].xMin, 3.5, 0.05);
    EXPECT_NEAR(moved[i].yMin - plain[i].yMin, -2.0, 0.05);
  }
}

TEST_F(ContractPrint, TheJobIsNamedForItsPageAndCarriesNoScan) {
  ASSERT_TRUE(printPage(form, 2, file("page2.pdf"), 0, 0));
  const QString info = runTool(QStringLiteral("pdfinfo"), {file("page2.pdf")});
  // The line end in the pattern makes the number exact: without it "Contract Page 2" would also
  // match page 20, and one page would also match 10 to 19.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Contract Page 2\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QLatin1String("595 x 842 pts (A4)"))) << "the whole A4 sheet: " << info.toStdString();
  const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file("page2.pdf")});
  // pdfimages prints two heading lines, the column names and a rule, even when the PDF has no
  // images; each image would add a line.
  EXPECT_EQ(images.trimmed().split(QLatin1Char('\n')).size(), 2) << "only the list's heading: " << images.toStdString();
  EXPECT_EQ(ContractPrintJobName(3), QStringLiteral("Contract Page 3"));
  // Set up by hand because printPage expects success. The form has three pages, so page 4 has to
  // be refused with a message and leave no file behind.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file("none.pdf"));
  QString error;
  EXPECT_FALSE(PrintContractPage(form, 4, printer, 0, 0, &error));
  EXPECT_EQ(error, QStringLiteral("Unknown Page!"));
  EXPECT_FALSE(QFile::exists(file("none.pdf")));
}

TEST_F(ContractPrint, TheMarksOfThePrintedPageByPixels) {
  ASSERT_TRUE(printPage(form, 2, file("page2.pdf"), 0, 0));
  const QString prefix = file("page2");
  // With -singlefile the page number is left out of the name, so the result is page2.png. The 100
  // dpi must match the scale used in dark() below, or the areas would be looked up in the wrong
  // place.
  runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), file("page2.pdf"), prefix});
  const QImage page(prefix + QStringLiteral(".png"));
  // Also catches a failed pdftoppm, whose result is not looked at above: without the file the
  // image is null.
  ASSERT_FALSE(page.isNull());
  const auto dark = [&page](const QRectF &mm) {
    const double dpm = 100 / 25.4;
    const QRect box = QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm).toAlignedRect();
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        n += qGray(page.pixel(x, y)) < 128;
    return n;
  };
  // The result of FindObject is used unchecked, so the name must exist in the form.
  const auto markArea = [this](const char *name) { return form.FindObject(QString::fromLatin1(name))->rect; };
  EXPECT_GT(dark(markArea("Chattel.DW")), 30) << "no dishwasher: struck out";
  EXPECT_EQ(dark(markArea("Chattel.RH")), 0);
  EXPECT_EQ(dark(markArea("Tenure.FH")), 0);
  EXPECT_GT(dark(markArea("Tenure.LH")), 30);
  // The printed sheet is white where only the scan had lines.
  EXPECT_EQ(dark(QRectF(12, 180, 120, 90)), 0);
}

TEST_F(ContractPrint, BordersPrintOnTheirSidesInTheirWidthAndColour) {
  // A bordered box of its own on an empty page, so nothing else inks the areas looked at.
  TWPForm boxed;
  // The reference stays valid because no further page is added to boxed.
  TWPFPage &page = boxed.pages.emplaceBack();
  // The box covers x from 40 to 140 and y from 40 to 90 mm; the areas below are placed around
  // those edges, shifted by the offset.
  TWPFObject box = textAt(QStringLiteral("Deposit"), 40, 40, 100, 50);
  box.borders = BorderLeft | BorderBottom;
  box.borderWidth = 1.0;
  box.borderColor = QColor(192, 0, 0);
  page.objects << box;
  const QImage image = RenderContractPageImage(page, 100, ContractRenderOptions::forPrinting(2, 0));
  const double dpm = 100 / 25.4;
  const auto inked = [&](const QRectF &mm, const std::function<bool(QRgb)> &is) {
    const QRect area = QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm).toAlignedRect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        n += is(image.pixel(x, y));
    return n;
  };
  // Looser than the exact (192, 0, 0), so that edge pixels blended slightly with the white paper
  // still count.
  const auto red = [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80; };
  // Almost anything darker than white counts here, so even a faint line on a side without a border
  // would be found.
  const auto any = [](QRgb c) { return qGray(c) < 230; };
  // Moved right by the 2 mm offset: the left side lies on x = 42, the bottom on y = 90.
  EXPECT_GT(inked(QRectF(41.6, 50, 0.8, 30), red), 60) << "left side";
  EXPECT_GT(inked(QRectF(60, 89.6, 60, 0.8), red), 120) << "bottom side";
  EXPECT_EQ(inked(QRectF(43, 37, 100, 2), any), 0) << "no top side";
  // The right edge would lie at x = 142 after the move, in the middle of this strip.
  EXPECT_EQ(inked(QRectF(141, 50, 2, 30), any), 0) << "no right side";
  // Takes in x = 40, where the left side would lie if the offset were ignored.
  EXPECT_EQ(inked(QRectF(39.0, 50, 2.0, 30), any), 0) << "nothing left of the moved side";
  // A 1 mm line is about 4 pixels wide at 100 dpi; the default 0.3 mm one about one.
  const auto width = [&](const TWPFPage &p) {
    // Drawn without an offset, so the left side is back at x = 40, inside the 38 to 44 mm scanned.
    // The row at y = 60 crosses that side well away from the bottom border at 90.
    const QImage im = RenderContractPageImage(p, 100, ContractRenderOptions::forPrinting());
    int n = 0;
    for (int x = int(38 * dpm); x < int(44 * dpm); ++x)
      n += qGray(im.pixel(x, int(60 * dpm))) < 230;
    return n;
  };
  EXPECT_GE(width(page), 3);
  // A copy, so the first box keeps its 1 mm border. At 0.3 mm the line is about 1.2 pixels wide
  // and may touch two, hence the limit.
  TWPFPage thin = page;
  thin.objects[0].borderWidth = 0.3;
  EXPECT_LE(width(thin), 2);
}

TEST_F(ContractPrint, APdfOfEveryPageAsPrinted) {
  QString error;
  // An empty page list stands for the whole form, which gives the three pages checked below.
  ASSERT_TRUE(WriteContractPdf(form, file("all.pdf"), {}, &error)) << error.toStdString();
  const QString info = runTool(QStringLiteral("pdfinfo"), {file("all.pdf")});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\n")))) << info.toStdString();
  const QString text = runTool(QStringLiteral("pdftotext"), {file("all.pdf"), QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QLatin1String("Law & Partners")));
  EXPECT_TRUE(text.contains(QLatin1String("Subject to a builder")));
  EXPECT_FALSE(text.contains(QLatin1String("Internal reminder")));
  // A page number the form does not have refuses the whole job: the message names the page and no
  // file is left.
  EXPECT_FALSE(WriteContractPdf(form, file("x.pdf"), {5}, &error));
  EXPECT_EQ(error, QStringLiteral("The form has no page 5."));
  EXPECT_FALSE(QFile::exists(file("x.pdf")));
}

}  // namespace
