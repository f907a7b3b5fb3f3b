// Prepared pages drawn on a picture: text lands in its box at its printed size whatever the
// device's resolution, and pictures and shapes where they were placed.
#include "report/PreparedPages.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace kivo::report;

namespace PreparedPagesTest_ {

// Four pixels per millimetre: an A4 page of 840 by 1188 pixels.
constexpr int kPxPerMm = 4;

QImage blankPage(int dpi) {
  QImage image(210 * kPxPerMm, 297 * kPxPerMm, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  return image;
}

bool dark(QRgb p) { return qGray(p) < 128; }

// The pixel rectangle that holds every dark pixel of `image`.
QRect inkBounds(const QImage &image) {
  QRect r;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (dark(image.pixel(x, y))) {
        r = r.united(QRect(x, y, 1, 1));
      }
    }
  }
  return r;
}

}  // namespace PreparedPagesTest_

using namespace PreparedPagesTest_;

class PreparedPageText : public testing::TestWithParam<int> {};

TEST_P(PreparedPageText, LiesInItsBoxAtItsPrintedSize) {
  PreparedPage page;
  TextRun run;
  run.box = QRectF(200, 300, 1200, 200);  // 20 mm in, 30 mm down, 120 by 20 mm
  run.text = QStringLiteral("HHHH");
  run.fontFamily = QStringLiteral("DejaVu Sans");
  run.pointSize = 36;  // 12.7 mm from line to line; a capital H is about 9 mm high
  run.bold = true;
  page.elements << run;

  QImage image = blankPage(GetParam());
  QPainter painter(&image);
  drawPreparedPage(page, painter, QRectF(0, 0, image.width(), image.height()));
  painter.end();

  const QRect ink = inkBounds(image);
  ASSERT_FALSE(ink.isEmpty());
  const QRect box(20 * kPxPerMm, 30 * kPxPerMm, 120 * kPxPerMm, 20 * kPxPerMm);
  EXPECT_TRUE(box.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
  // The capitals' height in millimetres, the same on a 72, 96 or 300 dpi device.
  const double capMm = double(ink.height()) / kPxPerMm;
  EXPECT_GT(capMm, 8.0);
  EXPECT_LT(capMm, 10.5);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PreparedPageText, testing::Values(72, 96, 300),
                         [](const testing::TestParamInfo<int> &row) { return "dpi" + std::to_string(row.param); });

TEST(PreparedPage, PicturesAndShapesLandInTheirBoxes) {
  PreparedPage page;
  page.size = QSizeF(1000, 1000);
  QImage blue(10, 10, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  page.elements << ImageElement{QRectF(100, 100, 200, 200), blue};
  page.elements << ShapeElement{QRectF(500, 500, 300, 100), PreparedShape::Rectangle, Qt::black, 0, Qt::red};

  QImage image(400, 400, QImage::Format_RGB32);  // 0.4 pixel per tenth of a millimetre
  image.fill(Qt::white);
  QPainter painter(&image);
  drawPreparedPage(page, painter, QRectF(0, 0, 400, 400));
  painter.end();

  EXPECT_EQ(image.pixel(80, 80), QColor(Qt::blue).rgb());
  EXPECT_EQ(image.pixel(38, 38), QColor(Qt::white).rgb());
  EXPECT_EQ(image.pixel(122, 80), QColor(Qt::white).rgb());
  EXPECT_EQ(image.pixel(260, 220), QColor(Qt::red).rgb());
  EXPECT_EQ(image.pixel(260, 245), QColor(Qt::white).rgb());
}

// A rotated caption: a quarter turn lays the text along its box's height, still inside the box.
TEST(PreparedPage, RotatedTextRunsAlongTheBoxHeight) {
  struct Case {
    int rotation;
    bool tall;
  };
  for (const Case c : {Case{0, false}, Case{90, true}, Case{270, true}, Case{180, false}}) {
    PreparedPage page;
    TextRun run;
    run.box = QRectF(200, 200, 200, 1200);  // 20 by 120 mm: a tall narrow frame
    run.text = QStringLiteral("HHHHHH");
    run.fontFamily = QStringLiteral("DejaVu Sans");
    run.pointSize = 36;
    run.alignment = Qt::AlignCenter;
    run.rotation = c.rotation;
    page.elements << run;
    QImage image = blankPage(96);
    QPainter painter(&image);
    drawPreparedPage(page, painter, QRectF(0, 0, image.width(), image.height()));
    painter.end();
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty()) << c.rotation;
    const QRect box(20 * kPxPerMm, 20 * kPxPerMm, 20 * kPxPerMm, 120 * kPxPerMm);
    EXPECT_EQ(ink.height() > ink.width(), c.tall) << c.rotation << ": " << ink.width() << "x" << ink.height();
    if (c.tall) {
      EXPECT_TRUE(box.contains(ink)) << c.rotation << ": " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                     << ink.height();
    }
  }
}
