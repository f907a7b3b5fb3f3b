// The PDF export: a prepared report written through Qt's PDF writer keeps every text where the
// page put it. Read back with poppler's pdftotext: each word's box against the run it came from,
// and the whole page's words against a checked-in reference (KIVO_UPDATE_GOLDEN=1 writes a
// missing one).
#include "report/GoldenFile.h"
#include "report/PdfExport.h"
#include "report/ReportBuilders.h"
#include "report/ReportEngine.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"

#include "db/MemDataset.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;
using kivo::db::FieldType;
using kivo::db::MemDataset;

namespace PdfExportTest_ {

// An inch is 72 points or 254 tenths of a millimetre, so a box starting at 1000 starts at about
// 283.5 pt on the page.
constexpr double kPtPerTenthMm = 72.0 / 254.0;

struct Word {
  // Counts from 1, while the report's page list counts from 0.
  int page;
  double xMin, yMin, xMax, yMax;  // points from the page's top left
  QString text;
};

// The words of a PDF as pdftotext -bbox reports them; empty when the tool is missing.
std::vector<Word> pdfWords(const QString &pdf, QString *pageSizes = nullptr) {
  QProcess p;
  // The closing "-" sends the result to standard output, so there is no second file to read or
  // remove.
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  // A tool that cannot start, runs past 30 seconds or exits with an error also gives an empty
  // list, so callers have to check for that before they trust a comparison.
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    return {};
  }
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  std::vector<Word> words;
  // Each page line raises the count before the words under it are read, so the first page's words
  // get 1.
  int page = 0;
  static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
  static const QRegularExpression wordRe(QStringLiteral(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  for (const QString &line : html.split(u'\n')) {
    if (const auto m = pageRe.match(line); m.hasMatch()) {
      ++page;
      // Sizes are appended in page order, each rounded to whole points and followed by a space, as
      // in "595x842 ". The string is not cleared first, so pass an empty one.
      if (pageSizes) {
        *pageSizes +=
            QStringLiteral("%1x%2 ").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
      }
    } else if (const auto w = wordRe.match(line); w.hasMatch()) {
      // The text is kept as the tool wrote it, with entities such as &amp; left undecoded; the
      // reports here contain none.
      words.push_back({page, w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(),
                       w.captured(4).toDouble(), w.captured(5)});
    }
  }
  return words;
}

// Fixes the height at 50, one value for the labels and expressions below.
Control text(ControlKind kind, const QString &name, const QString &value, int left, int width = 600,
             Alignment alignment = Alignment::Left) {
  return makeControl(kind, name, value, left, width, 50, alignment);
}

// An A4 list of 60 listings: a page header, code and price per row, a total, "Page n of m".
ReportDefinition priceList() {
  ReportDefinition def;
  def.page.title = QStringLiteral("Price list");
  def.datasets = {QStringLiteral("Listings")};
  const Control code =
      makeDbText(QStringLiteral("Code"), QStringLiteral("Listings"), QStringLiteral("Code"), 0, 400, 50);
  // The column runs from 1000 to 1600 and is right-aligned. The total in the summary band uses the
  // same left and width, so both end at the same edge.
  Control price = makeDbText(QStringLiteral("Price"), QStringLiteral("Listings"), QStringLiteral("Price"), 1000, 600,
                             50, Alignment::Right);
  // Turns 251000 into $251,000, which is the form the words are compared in.
  price.mask = QStringLiteral("$#,##0");
  def.bands = {
      makeBand(BandKind::PageHeader, QStringLiteral("Header"), 120,
               {text(ControlKind::Label, QStringLiteral("Heading"), QStringLiteral("Listings and prices"), 0)}),
      makeBand(BandKind::Detail, QStringLiteral("Row"), 60, {code, price}),
      makeBand(BandKind::Summary, QStringLiteral("Total"), 80,
               {text(ControlKind::Expression, QStringLiteral("Sum"),
                     QStringLiteral("'Total ' & FORMATNUMBER('$#,##0', SUM(Listings.Price))"), 1000, 600,
                     Alignment::Right)}),
      makeBand(BandKind::PageFooter, QStringLiteral("Footer"), 80,
               {text(ControlKind::Expression, QStringLiteral("PageNo"),
                     QStringLiteral("'Page ' & PAGE & ' of ' & PAGES"), 0)}),
  };
  return def;
}

// The context is built from the table's address, so a Listings object has to stay alive for as
// long as its context is in use.
struct Listings {
  MemDataset table;
  explicit Listings(int rows) {
    table.addField(QStringLiteral("Code"), FieldType::Alpha, 10);
    table.addField(QStringLiteral("Price"), FieldType::Money);
    table.open();
    for (int i = 1; i <= rows; ++i) {
      table.append();
      // Padded to three digits and different for each row, so a code found in the PDF points to
      // one row: row 1 is L001 at 251000, row 60 is L060 at 310000.
      table.field(QStringLiteral("Code")).setAsString(QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0')));
      table.field(QStringLiteral("Price")).setAsFloat(250000 + 1000.0 * i);
      table.post();
    }
  }
  ReportDataContext context() { return contextOf(QStringLiteral("Listings"), &table); }
};

class PdfExport : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp also skips the test body; without it a missing tool would show up as a PDF
    // with no words.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    ASSERT_TRUE(dir.isValid());
  }
  // GoogleTest builds a new fixture for each test, so both tests can write list.pdf without
  // meeting, and the folder is removed with the fixture.
  QTemporaryDir dir;
};

TEST_F(PdfExport, EveryRunLandsWhereThePagePutIt) {
  Listings listings(60);
  const PrepareResult prepared = prepareReport(priceList(), listings.context());
  ASSERT_EQ(prepared.status, PrepareResult::Status::Done) << prepared.error.toStdString();
  const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
  QString error;
  ASSERT_TRUE(exportReportToPdf(prepared.report, pdf, &error)) << error.toStdString();
  QString sizes;
  const std::vector<Word> words = pdfWords(pdf, &sizes);
  ASSERT_FALSE(words.empty());
  // A4 in points on every page.
  QString a4;
  // Built in the same form as the sizes read back, so one comparison checks the page count as well
  // as the format: 210 x 297 mm is 595.3 x 841.9 pt.
  for (int i = 0; i < prepared.report.pages.size(); ++i) {
    a4 += QStringLiteral("595x842 ");
  }
  EXPECT_EQ(sizes, a4);
  int checked = 0;
  for (int p = 0; p < prepared.report.pages.size(); ++p) {
    for (const PageElement &element : prepared.report.pages[p].elements) {
      const auto *run = std::get_if<TextRun>(&element);
      if (!run || run->text.isEmpty()) {
        continue;
      }
      const QStringList runWords = run->text.split(u' ', Qt::SkipEmptyParts);
      const bool right = run->alignment.testFlag(Qt::AlignRight);
      // The tool reports single words, so a run is located by the one word that touches its
      // aligned edge: for "Total $..." on the right that is the amount, for "Listings and prices"
      // on the left it is "Listings".
      const QString anchor = right ? runWords.last() : runWords.first();
      const QRectF box(run->box.left() * kPtPerTenthMm, run->box.top() * kPtPerTenthMm,
                       run->box.width() * kPtPerTenthMm, run->box.height() * kPtPerTenthMm);
      // Text alone could match elsewhere on the page, so the top has to agree within 6 pt. A row
      // is 60 tenths high, about 17 pt, which keeps neighbouring rows out of reach.
      const auto found = std::find_if(words.begin(), words.end(), [&](const Word &w) {
        return w.page == p + 1 && w.text == anchor && std::abs(w.yMin - box.top()) < 6;
      });
      // Has to be fatal, because found is dereferenced below.
      ASSERT_NE(found, words.end()) << run->text.toStdString() << " on page " << p + 1;
      // Left-aligned text starts at the box's left, right-aligned text ends at its right, and the
      // glyphs stand in the top of the box at 10 pt.
      if (right) {
        EXPECT_NEAR(found->xMax, box.right(), 1.5) << run->text.toStdString();
      } else {
        EXPECT_NEAR(found->xMin, box.left(), 1.5) << run->text.toStdString();
      }
      EXPECT_GE(found->yMin, box.top() - 0.5) << run->text.toStdString();
      // Accepts word heights from 9.2 to 14.2 pt, enough to notice text that was scaled.
      EXPECT_NEAR(found->yMax - found->yMin, 10 * 1.17, 2.5) << run->text.toStdString();
      ++checked;
    }
  }
  // Keeps the test from passing with hardly a run compared; the 60 rows alone bring two runs each.
  EXPECT_GT(checked, 60);
}

TEST_F(PdfExport, WordsMatchTheReference) {
  Listings listings(60);
  const PrepareResult prepared = prepareReport(priceList(), listings.context());
  ASSERT_EQ(prepared.status, PrepareResult::Status::Done);
  const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
  ASSERT_TRUE(exportReportToPdf(prepared.report, pdf, nullptr));
  QString got;
  for (const Word &w : pdfWords(pdf)) {
    // Whole points keep tiny shifts in position from changing most lines of the reference. Just
    // the left and top are recorded, followed by the word.
    got += QStringLiteral("%1 %2 %3 %4\n").arg(w.page).arg(qRound(w.xMin)).arg(qRound(w.yMin)).arg(w.text);
  }
  // Stops before the comparison, so that a failed pdftotext run cannot be stored as an empty
  // reference when KIVO_UPDATE_GOLDEN is set.
  ASSERT_FALSE(got.isEmpty());
  // Found from this source file's own path, not the working directory, so a newly written
  // reference lands in the source tree.
  const QString golden =
      QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/data/price-list.pdf.txt");
  golden::expectMatchesGolden(got, golden);
}

TEST_F(PdfExport, ServiceExportsAReportFileAndNamesItsFaults) {
  Listings listings(3);
  const QString qr2 = dir.filePath(QStringLiteral("list.qr2"));
  QString error;
  // Saved to disk first because the service takes a report file, which takes the definition
  // through writing and reading as well.
  ASSERT_TRUE(saveReportDefinition(priceList(), qr2, &error)) << error.toStdString();
  const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
  const ReportServiceResult done = ExportReportFile(qr2, pdf, listings.context());
  ASSERT_TRUE(done.done) << done.message.toStdString();
  QStringList texts;
  for (const Word &w : pdfWords(pdf)) {
    texts << w.text;
  }
  // Words alone, without positions. The total is the sum of the three rows: 251,000 + 252,000 +
  // 253,000 = 756,000.
  EXPECT_EQ(texts.join(u' '), QStringLiteral("Listings and prices L001 $251,000 L002 $252,000 L003 $253,000 Total "
                                             "$756,000 Page 1 of 1"));
  // Without its dataset the report is not prepared, and the old file stays as it was.
  const QByteArray before = [&] {
    // Read inside a lambda so that the file is closed again before the second export is aimed at
    // the same path.
    QFile f(pdf);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // An empty context with the same target, so a PDF that was opened for writing too early would
  // show as changed bytes.
  const ReportServiceResult failed = ExportReportFile(qr2, pdf, ReportDataContext());
  EXPECT_FALSE(failed.done);
  EXPECT_TRUE(failed.message.contains(QStringLiteral("list.qr2"))) << failed.message.toStdString();
  EXPECT_TRUE(failed.message.contains(QStringLiteral("\"Listings\" is not available"))) << failed.message.toStdString();
  QFile after(pdf);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
}

// Outside the fixture, since nothing is read back: these cases run even where pdftotext is not
// installed.
TEST(PdfExportRefusals, NoPagesOrUnwritableTarget) {
  QString error;
  EXPECT_FALSE(exportReportToPdf(PreparedReport{}, QStringLiteral("/tmp/none.pdf"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no pages")));
  PreparedReport one;
  // One blank page is enough to get past the "no pages" refusal, so the failure that follows comes
  // from the target path.
  one.pages.append(PreparedPage{});
  EXPECT_FALSE(exportReportToPdf(one, QStringLiteral("/nonexistent-folder/x.pdf"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent-folder/x.pdf"))) << error.toStdString();
}

}  // namespace PdfExportTest_
