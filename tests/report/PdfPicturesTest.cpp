// Pictures in the PDF export: the everyday PDF scales them to the settings' dots per inch at their
// printed size, the high-quality one keeps their full resolution, and a picture repeated on every
// page is written once either way. Read back with poppler's pdfimages.
#include "report/PdfExport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace kivo::report;

namespace PdfPicturesTest_ {

struct Embedded {
  int page, width, height, object;
};

// The pictures pdfimages lists, in order; empty when the tool is missing or fails.
std::vector<Embedded> embedded(const QString &pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    return {};
  }
  std::vector<Embedded> out;
  static const QRegularExpression row(
      QStringLiteral(R"(^\s*(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+)\s+\S+\s+\d+\s+\d+\s+\S+\s+\S+\s+(\d+))"));
  for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
    if (const auto m = row.match(line); m.hasMatch()) {
      out.push_back({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()});
    }
  }
  return out;
}

// Three pages, each with the same 64 x 64 logo in a 10 mm square; page 1 also has a 1600 x 1200
// photo in a 50 x 37.5 mm box.
PreparedReport pictureReport() {
  QImage logo(64, 64, QImage::Format_RGB32);
  logo.fill(Qt::darkGreen);
  QImage photo(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y) {
    for (int x = 0; x < photo.width(); ++x) {
      photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));  // detail JPEG cannot drop
    }
  }
  PreparedReport report;
  for (int i = 0; i < 3; ++i) {
    PreparedPage page;
    page.elements << ImageElement{QRectF(100, 100, 100, 100), logo};
    if (i == 0) {
      page.elements << ImageElement{QRectF(300, 300, 500, 375), photo};
    }
    report.pages << page;
  }
  return report;
}

struct PictureCase {
  const char *name;
  PdfExportOptions options;
  int photoWidth, photoHeight, logoWidth;
};

// Test names in CTest show the row, not its bytes.
void PrintTo(const PictureCase &row, std::ostream *os) { *os << row.name; }

class PdfPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(PdfPictures, AreWrittenAtTheResolutionAskedAndEachOnce) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("pictures.pdf"));
  QString error;
  ASSERT_TRUE(exportReportToPdf(pictureReport(), pdf, &error, GetParam().options)) << error.toStdString();
  const std::vector<Embedded> list = embedded(pdf);
  ASSERT_EQ(list.size(), 4u) << "logo on three pages and the photo (is poppler-utils installed?)";
  int logoObject = -1;
  for (const Embedded &e : list) {
    if (e.page == 1 && e.width != GetParam().logoWidth) {
      EXPECT_EQ(e.width, GetParam().photoWidth);
      EXPECT_EQ(e.height, GetParam().photoHeight);
    } else {
      EXPECT_EQ(e.width, GetParam().logoWidth) << "page " << e.page;
      // The same object on every page: the logo is stored once.
      if (logoObject < 0) {
        logoObject = e.object;
      }
      EXPECT_EQ(e.object, logoObject) << "page " << e.page;
    }
  }
}

PdfExportOptions withPictures(int dpi, int quality) {
  PdfExportOptions o;
  o.pictureDpi = dpi;
  o.jpegQuality = quality;
  return o;
}

// 50 mm is 1.97 inches: at 40 dots per inch 79 dots (rounded up), the 4:3 photo 79 x 59; the
// 10 mm logo 16 dots. At 100: 197 x 148 (147.75 rounded), the logo 40.
INSTANTIATE_TEST_SUITE_P(Options, PdfPictures,
                         testing::Values(PictureCase{"FullResolution", PdfExportOptions{}, 1600, 1200, 64},
                                         PictureCase{"HighQuality", PdfExportOptions::highQuality(), 1600, 1200, 64},
                                         PictureCase{"Dpi40", withPictures(40, 90), 79, 59, 16},
                                         PictureCase{"Dpi100", withPictures(100, 50), 197, 148, 40}),
                         [](const testing::TestParamInfo<PictureCase> &row) { return std::string(row.param.name); });

TEST(PdfPictures, TheEverydayPdfTakesItsPicturesFromTheSettingsFile) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const QByteArray before = qgetenv("KIVO_CONFIG_DIR");
  const bool hadBefore = qEnvironmentVariableIsSet("KIVO_CONFIG_DIR");
  qputenv("KIVO_CONFIG_DIR", (config.path() + u'/').toUtf8());
  const PdfExportOptions unset = PdfExportOptions::fromSettingsFile();
  {
    QFile ini(config.filePath(QStringLiteral("kivo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[reports]\r\nPDFJPGQuality=60\r\nPDFJPG_DPI=100\r\n");
  }
  const PdfExportOptions set = PdfExportOptions::fromSettingsFile();
  if (hadBefore) {
    qputenv("KIVO_CONFIG_DIR", before);
  } else {
    qunsetenv("KIVO_CONFIG_DIR");
  }
  EXPECT_EQ(unset.jpegQuality, 90);
  EXPECT_EQ(unset.pictureDpi, 40);
  EXPECT_EQ(set.jpegQuality, 60);
  EXPECT_EQ(set.pictureDpi, 100);
  const PdfExportOptions high = PdfExportOptions::highQuality();
  EXPECT_EQ(high.jpegQuality, 75);
  EXPECT_EQ(high.pictureDpi, 0);

  // The everyday file is the smaller one: its photo has a fraction of the dots.
  QTemporaryDir dir;
  const QString everyday = dir.filePath(QStringLiteral("everyday.pdf"));
  const QString full = dir.filePath(QStringLiteral("full.pdf"));
  ASSERT_TRUE(exportReportToPdf(pictureReport(), everyday, nullptr, unset));
  ASSERT_TRUE(exportReportToPdf(pictureReport(), full, nullptr, high));
  EXPECT_LT(QFileInfo(everyday).size() * 5, QFileInfo(full).size());
}

}  // namespace PdfPicturesTest_
