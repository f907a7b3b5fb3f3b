// Pictures printed into report frames: letter-box with halves to even, crop from the middle only
// past the tolerance, stretch, the shrink of wide pictures, and plain-copy drawing.
#include "report/QRFix.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;

namespace QRFixTest_ {

// Each pixel's red is its column (mod 256) and green its row, so a crop shows where it was cut.
QImage coordinates(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      image.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    }
  }
  return image;
}

struct PlaceCase {
  const char *name;
  QSize picture;
  QRect frame;
  bool autoRescale;
  int mode;
  QRect rect;          // where it is drawn
  QSize bitmap;        // the pixels drawn
  QPoint firstSource;  // the source pixel that became the bitmap's top left
};

std::ostream &operator<<(std::ostream &os, const PlaceCase &c) { return os << c.name; }

class PlaceBitmap : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceBitmap, FitsTheFrame) {
  const PlaceCase &c = GetParam();
  const PlacedBitmap placed = placeBitmap(c.frame, coordinates(c.picture.width(), c.picture.height()),
                                          PrintBitmapSettings{c.autoRescale, c.mode});
  EXPECT_EQ(placed.rect, c.rect);
  EXPECT_EQ(placed.bitmap.size(), c.bitmap);
  if (!c.autoRescale) {
    EXPECT_EQ(placed.bitmap.pixel(0, 0), qRgb(c.firstSource.x(), c.firstSource.y(), 0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceBitmap,
    ::testing::Values(
        // 4:3 in a square: full width, equal bands above and below; 37.5 goes to 38 (even).
        PlaceCase{"WideLetterBox", {400, 300}, {0, 0, 300, 300}, false, 1, QRect(0, 38, 300, 224), {400, 300}, {0, 0}},
        // 36.5 goes to 36 (even), where rounding half up would give 37.
        PlaceCase{
            "LetterBoxHalfDown", {400, 300}, {10, 10, 292, 292}, false, 1, QRect(10, 46, 292, 220), {400, 300}, {0, 0}},
        PlaceCase{"TallLetterBox", {300, 400}, {0, 0, 300, 300}, false, 1, QRect(38, 0, 224, 300), {300, 400}, {0, 0}},
        PlaceCase{
            "SameShapeUnchanged", {200, 100}, {5, 5, 100, 50}, false, 1, QRect(5, 5, 100, 50), {200, 100}, {0, 0}},
        // Crop keeps the middle square of a 4:3 picture.
        PlaceCase{"CropWide", {400, 300}, {0, 0, 300, 300}, false, 2, QRect(0, 0, 300, 300), {300, 300}, {50, 0}},
        PlaceCase{"CropTall", {300, 400}, {0, 0, 300, 300}, false, 2, QRect(0, 0, 300, 300), {300, 300}, {0, 50}},
        // 1.333 against 1.3: within 0.05, not cropped.
        PlaceCase{
            "CropWithinTolerance", {400, 300}, {0, 0, 390, 300}, false, 2, QRect(0, 0, 390, 300), {400, 300}, {0, 0}},
        PlaceCase{"Stretch", {400, 300}, {0, 0, 300, 300}, false, 0, QRect(0, 0, 300, 300), {400, 300}, {0, 0}},
        PlaceCase{"WideShrunk", {1024, 768}, {0, 0, 400, 300}, true, 0, QRect(0, 0, 400, 300), {640, 480}, {0, 0}},
        PlaceCase{
            "Width720NotShrunk", {720, 540}, {0, 0, 400, 300}, true, 0, QRect(0, 0, 400, 300), {720, 540}, {0, 0}},
        PlaceCase{"ShrinkOff", {1024, 768}, {0, 0, 400, 300}, false, 0, QRect(0, 0, 400, 300), {1024, 768}, {0, 0}}),
    [](const ::testing::TestParamInfo<PlaceCase> &row) { return std::string(row.param.name); });

TEST(VarskQRPrintBitmap, DrawsWithPlainCopyingInsideTheLetterBox) {
  QImage canvas(100, 100, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QImage picture(2, 1, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  picture.setPixel(1, 0, qRgb(0, 0, 255));
  {
    QPainter painter(&canvas);
    VarskQRPrintBitmap(painter, QRect(0, 0, 100, 100), picture, PrintBitmapSettings{false, 1});
  }
  EXPECT_EQ(canvas.pixel(50, 10), qRgb(255, 255, 255));  // above the band
  EXPECT_EQ(canvas.pixel(50, 90), qRgb(255, 255, 255));  // below it
  EXPECT_EQ(canvas.pixel(25, 50), qRgb(255, 0, 0));
  // No smoothing: the pixel next to the seam is pure, not a blend.
  EXPECT_EQ(canvas.pixel(49, 50), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(50, 50), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(99, 74), qRgb(0, 0, 255));
}

TEST(VarskQRPrintBitmap, EmptyPictureDrawsNothing) {
  QImage canvas(10, 10, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    VarskQRPrintBitmap(painter, QRect(0, 0, 10, 10), QImage(), PrintBitmapSettings{});
  }
  QImage white(10, 10, QImage::Format_RGB32);
  white.fill(Qt::white);
  EXPECT_EQ(canvas, white);
}

// The routine reads kivo.ini by name at each call: a change counts from the next picture on.
TEST(VarskQRPrintBitmap, ReadsTheSettingsFileAtEachCall) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const QByteArray before = qgetenv("KIVO_CONFIG_DIR");
  const bool hadBefore = qEnvironmentVariableIsSet("KIVO_CONFIG_DIR");
  qputenv("KIVO_CONFIG_DIR", (config.path() + u'/').toUtf8());
  const auto writeIni = [&](const char *text) {
    QFile ini(config.filePath(QStringLiteral("kivo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
  };
  // A 2:1 picture, red left half and blue right half, into a 100 by 100 square.
  QImage picture(2, 1, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  picture.setPixel(1, 0, qRgb(0, 0, 255));
  const auto draw = [&] {
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    VarskQRPrintBitmap(painter, QRect(0, 0, 100, 100), picture);
    painter.end();
    return canvas;
  };
  const PrintBitmapSettings unset = PrintBitmapSettings::fromSettingsFile();
  EXPECT_FALSE(unset.autoRescaleImage);
  EXPECT_EQ(unset.correctAspectImages, 1);  // letter-box when the key is absent
  EXPECT_EQ(draw().pixel(50, 10), qRgb(255, 255, 255));
  writeIni("[Reports]\r\nCorrectAspectImages=0\r\nAutoRescaleImage=1\r\n");
  const QImage stretched = draw();  // stretched: the top row is coloured
  EXPECT_EQ(stretched.pixel(10, 0), qRgb(255, 0, 0));
  EXPECT_EQ(stretched.pixel(90, 0), qRgb(0, 0, 255));
  EXPECT_TRUE(PrintBitmapSettings::fromSettingsFile().autoRescaleImage);
  writeIni("[reports]\r\nCorrectAspectImages=1\r\n");
  EXPECT_EQ(draw().pixel(50, 10), qRgb(255, 255, 255));
  if (hadBefore) {
    qputenv("KIVO_CONFIG_DIR", before);
  } else {
    qunsetenv("KIVO_CONFIG_DIR");
  }
}

}  // namespace QRFixTest_
