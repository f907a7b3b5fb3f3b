// Per-page picture exports: one file a page with the four-digit page number, the page drawn at its
// printed size, GIF names written as PNG, and nothing left behind when a page cannot be written.
#include "report/PictureExport.h"
#include "report/ReportBuilders.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace PictureExportTest_ {

// Three A5 pages, each with its number as a 40-point label at 20 mm, 20 mm.
PreparedReport threePages() {
  PreparedReport report;
  for (int p = 1; p <= 3; ++p) {
    PreparedPage page;
    page.size = QSizeF(1480, 2100);
    page.elements << makeRun(QString::number(p), QRectF(200, 200, 600, 300), QStringLiteral("DejaVu Sans"), 40);
    report.pages << page;
  }
  return report;
}

struct KindCase {
  const char *name;
  const char *output;
  const char *written;  // the first page's file name
  const char *format;   // as QImageReader names it
};

std::ostream &operator<<(std::ostream &os, const KindCase &c) { return os << c.name; }

class PictureExportKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(PictureExportKind, OneFileAPageAtItsPrintedSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const KindCase &c = GetParam();
  QString error;
  const QStringList files = exportReportToPictures(threePages(), dir.filePath(QString::fromLatin1(c.output)), &error);
  ASSERT_EQ(files.size(), 3) << error.toStdString();
  EXPECT_EQ(QFileInfo(files.first()).fileName(), QString::fromLatin1(c.written));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
  for (const QString &file : files) {
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), QByteArray(c.format)) << file.toStdString();
    // A5 at 150 dpi.
    EXPECT_EQ(reader.size(), QSize(874, 1240)) << file.toStdString();
  }
  // The label's ink stands in its box (20..80 mm across, 20..50 mm down: 118..472, 118..295 px).
  const QImage first(files.first());
  int dark = 0;
  for (int y = 0; y < first.height(); ++y) {
    for (int x = 0; x < first.width(); ++x) {
      if (qGray(first.pixel(x, y)) < 100) {
        ++dark;
        EXPECT_TRUE(QRect(118, 118, 355, 178).contains(x, y)) << x << "," << y;
        if (dark > 5 && HasFailure()) {
          return;
        }
      }
    }
  }
  EXPECT_GT(dark, 100);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureExportKind,
                         ::testing::Values(KindCase{"Jpeg", "Export4Email.jpg", "Export4Email0001.jpg", "jpeg"},
                                           KindCase{"Bmp", "pages.BMP", "pages0001.BMP", "bmp"},
                                           KindCase{"GifAsPng", "anim.gif", "anim0001.png", "png"}),
                         [](const ::testing::TestParamInfo<KindCase> &row) { return std::string(row.param.name); });

TEST(PictureExport, FailureLeavesNoPagesBehind) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Page 2's name is taken by a folder, so it cannot be written; page 1 is removed again.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out0002.png")));
  QString error;
  EXPECT_TRUE(exportReportToPictures(threePages(), dir.filePath(QStringLiteral("out.png")), &error).isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("out0002.png"))) << error.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST(PictureExport, ServiceWritesThePagesOfAReportFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ReportDefinition def;
  def.page.paper = PaperSize::A5;
  def.page.width = 1480;
  def.page.height = 2100;
  Band loop = makeBand(
      BandKind::Loop, QStringLiteral("Lines"), 1000,
      {makeControl(ControlKind::Expression, QStringLiteral("No"), QStringLiteral("'line ' & LINE"), 0, 500, 60)});
  loop.loopCount = 3;  // 1900 of body: one band a page
  def.bands = {loop};
  const QString qr2 = dir.filePath(QStringLiteral("lines.qr2"));
  QString error;
  ASSERT_TRUE(saveReportDefinition(def, qr2, &error)) << error.toStdString();
  const ReportServiceResult r = ExportReportToBitmaps(qr2, dir.filePath(QStringLiteral("Export4Email")));
  ASSERT_TRUE(r.done) << r.message.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files),
            (QStringList{"Export4Email0001.jpg", "Export4Email0002.jpg", "Export4Email0003.jpg"}));
}

}  // namespace PictureExportTest_
