// JPEG decoding and encoding through libjpeg, decode-time scaling, and the resampling kernels.
#include "RowPrinting.h"
#include "imaging/JpegCodec.h"
#include "imaging/Resample.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>

using namespace kivo;

namespace {

// A smooth picture (gradients compress well and survive JPEG nearly unchanged).
QImage gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // The max guards a side of one pixel against division by zero. With w = 64, red runs from 0 at x
  // = 0 to 255 at x = 63, while blue stays constant.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 128));
  return image;
}

// Walks the size of the first picture and reads the second at the same coordinates, so callers
// assert equal sizes beforehand. Alpha is not compared.
int maxChannelDiff(const QImage &a, const QImage &b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max(
          {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

// A plain byte search that does not walk the segments. Compressed scan data cannot imitate a frame
// marker, because JPEG puts a 0x00 after each 0xFF data byte there.
bool hasMarker(const QByteArray &jpeg, uchar marker) {
  const QByteArray pattern = QByteArray("\xFF", 1) + char(marker);
  return jpeg.contains(pattern);
}

}  // namespace

TEST(JpegCodec, RoundTripKeepsSizeAndColours) {
  const QImage source = gradient(64, 48);
  const QByteArray jpeg = EncodeJpeg(source, JpegOptions{95, false});
  QSize full;
  const QImage back = DecodeJpeg(jpeg, 1, &full);
  ASSERT_EQ(back.size(), QSize(64, 48));
  EXPECT_EQ(full, QSize(64, 48));
  // JPEG is lossy even at quality 95, so each channel may be off by up to 12 levels.
  EXPECT_LE(maxChannelDiff(source, back), 12);
  EXPECT_EQ(qAlpha(back.pixel(10, 10)), 255);
}

TEST(JpegCodec, HeaderSizeWithoutDecoding) {
  QSize size;
  ASSERT_TRUE(ReadJpegSize(EncodeJpeg(gradient(123, 45), JpegOptions{}), size));
  EXPECT_EQ(size, QSize(123, 45));
  // Data that is no JPEG gives false here, where DecodeJpeg throws.
  EXPECT_FALSE(ReadJpegSize(QByteArray("<html>Not found</html>"), size));
  EXPECT_FALSE(ReadJpegSize(QByteArray(), size));
}

namespace {
struct ScaleRow {
  const char *name;
  int scale;
  QSize expected;
};
}  // namespace

class DecodeScale : public testing::TestWithParam<ScaleRow> {};

TEST_P(DecodeScale, DecodesAtTheFraction) {
  // Static, so that rows run in the same process share one encoded picture. Both sides divide by
  // 8, which leaves no rounding in the expected sizes.
  static const QByteArray jpeg = EncodeJpeg(gradient(640, 480), JpegOptions{80, false});
  QSize full;
  const QImage image = DecodeJpeg(jpeg, GetParam().scale, &full);
  EXPECT_EQ(image.size(), GetParam().expected);
  // The full size is that of the stored picture, whatever fraction was decoded.
  EXPECT_EQ(full, QSize(640, 480));
}

INSTANTIATE_TEST_SUITE_P(Scales, DecodeScale,
                         testing::Values(ScaleRow{"Full", 1, {640, 480}}, ScaleRow{"Half", 2, {320, 240}},
                                         ScaleRow{"Quarter", 4, {160, 120}}, ScaleRow{"Eighth", 8, {80, 60}},
                                         ScaleRow{"UnsupportedIsFull", 3, {640, 480}}),
                         [](const auto &row) { return std::string(row.param.name); });

namespace {
struct RatioRow {
  const char *name;
  double ratio;
  int scale;
};
}  // namespace

class ScaleForRatio : public testing::TestWithParam<RatioRow> {};

TEST_P(ScaleForRatio, Thresholds) { EXPECT_EQ(JpegScaleForRatio(GetParam().ratio), GetParam().scale); }

// Each bound belongs to the finer scale: 2.0 still decodes in full, 4.0 at a half and 8.0 at a
// quarter. For 4000 / 280, about 14.3, the scale is 8, which leaves a shrink of about 1.8 to the
// resampler. NaN falls back to full size.
INSTANTIATE_TEST_SUITE_P(Ratios, ScaleForRatio,
                         testing::Values(RatioRow{"Smaller", 0.5, 1}, RatioRow{"Two", 2.0, 1},
                                         RatioRow{"JustAboveTwo", 2.01, 2}, RatioRow{"Four", 4.0, 2},
                                         RatioRow{"Five", 5.0, 4}, RatioRow{"Eight", 8.0, 4},
                                         RatioRow{"AboveEight", 8.5, 8}, RatioRow{"Photo4000In280", 4000.0 / 280, 8},
                                         RatioRow{"Photo500In280", 500.0 / 280, 1},
                                         RatioRow{"NotANumber", std::nan(""), 1}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(JpegCodec, RefusesWhatIsNoJpeg) {
  EXPECT_THROW(DecodeJpeg(QByteArray()), EImageError);
  EXPECT_THROW(DecodeJpeg(QByteArray("<html><body>404 Not Found</body></html>")), EImageError);
  EXPECT_THROW(DecodeJpegFile(QStringLiteral("/nonexistent/folder/x.jpg")), EImageError);
  EXPECT_THROW(EncodeJpeg(QImage(), JpegOptions{}), EImageError);
}

TEST(JpegCodec, FileCutShortStillDecodes) {
  const QByteArray jpeg = EncodeJpeg(gradient(200, 150), JpegOptions{90, false});
  // A third of the data is gone, yet the result must have the full dimensions; the pixels are not
  // checked.
  const QImage image = DecodeJpeg(jpeg.left(jpeg.size() * 2 / 3));
  EXPECT_EQ(image.size(), QSize(200, 150));
}

TEST(JpegCodec, QualityAndProgressiveReachTheEncoder) {
  const QImage source = gradient(300, 200);
  const QByteArray low = EncodeJpeg(source, JpegOptions{10, false});
  const QByteArray high = EncodeJpeg(source, JpegOptions{95, false});
  EXPECT_LT(low.size(), high.size());
  const QByteArray progressive = EncodeJpeg(source, JpegOptions{60, true});
  EXPECT_TRUE(hasMarker(progressive, 0xC2));  // SOF2: progressive DCT
  // Shows that the search does not simply find 0xC2 in any output of the encoder.
  EXPECT_FALSE(hasMarker(high, 0xC2));
  EXPECT_TRUE(hasMarker(high, 0xC0));  // SOF0: baseline
  EXPECT_EQ(DecodeJpeg(progressive).size(), QSize(300, 200));
}

TEST(JpegCodec, AtomicWriteReplacesWholeFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.jpg"));
  WriteFileAtomically(file, QByteArray(5000, 'x'));
  // The second content is much shorter than the first, so writing over the old bytes without
  // replacing them would leave a tail of x characters.
  WriteFileAtomically(file, QByteArray("abc"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("abc"));
  // The missing folder is not created; the write must raise an error instead.
  EXPECT_THROW(WriteFileAtomically(dir.filePath(QStringLiteral("missing/a.jpg")), "x"), EImageError);
}

namespace {
struct KernelRow {
  const char *name;
  int filter;
  double support;
  double atZero;
};
}  // namespace

class Kernel : public testing::TestWithParam<KernelRow> {};

TEST_P(Kernel, PeakAndSupport) {
  const auto &row = GetParam();
  EXPECT_DOUBLE_EQ(ResampleSupport(row.filter), row.support);
  EXPECT_NEAR(ResampleKernel(row.filter, 0.0), row.atZero, 1e-9);
  // Just past its support a kernel must be zero, since pixels beyond that distance are left out of
  // the sum.
  EXPECT_NEAR(ResampleKernel(row.filter, row.support + 0.01), 0.0, 1e-12);
  EXPECT_NEAR(ResampleKernel(row.filter, -0.25), ResampleKernel(row.filter, 0.25), 1e-12);
}

TEST_P(Kernel, FlatPictureStaysFlatWhenShrunkAndEnlarged) {
  QImage flat(37, 23, QImage::Format_RGB32);
  flat.fill(qRgb(200, 100, 50));
  // The first size shrinks the 37 by 23 picture and the second enlarges it. The colour holds only
  // if the weights for each output pixel add up to one, at the borders too.
  for (const QSize size : {QSize(10, 7), QSize(90, 61)}) {
    const QImage out = Stretch(flat, size.width(), size.height(), GetParam().filter);
    ASSERT_EQ(out.size(), size);
    QImage expected(size, QImage::Format_RGB32);
    expected.fill(qRgb(200, 100, 50));
    // One level of difference is left for rounding.
    EXPECT_LE(maxChannelDiff(out, expected), 1) << size.width();
  }
}

// Bell, BSpline and Mitchell peak below 1 because they give part of the weight to neighbours even
// at distance 0. Mitchell's 16 / 18 is (6 - 2B) / 6 with B = 1 / 3.
INSTANTIATE_TEST_SUITE_P(Filters, Kernel,
                         testing::Values(KernelRow{"Box", rfBox, 0.5, 1.0}, KernelRow{"Triangle", rfTriangle, 1.0, 1.0},
                                         KernelRow{"Hermite", rfHermite, 1.0, 1.0},
                                         KernelRow{"Bell", rfBell, 1.5, 0.75},
                                         KernelRow{"BSpline", rfBSpline, 2.0, 2.0 / 3.0},
                                         KernelRow{"Lanczos3", rfLanczos3, 3.0, 1.0},
                                         KernelRow{"Mitchell", rfMitchell, 2.0, 16.0 / 18.0}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(Resample, ShrinkingAveragesDetail) {
  // Black and white columns shrunk to a quarter become mid grey with a kernel that sees them all.
  QImage stripes(400, 40, QImage::Format_RGB32);
  for (int x = 0; x < 400; ++x)
    for (int y = 0; y < 40; ++y)
      stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  const QImage out = Stretch(stripes, 100, 10, rfTriangle);
  // At a shrink of 4 the triangle's support of 1 widens to 4 source pixels on each side. It thus
  // weighs black and white columns about equally, giving 255 / 2, near 128. Column 50 lies far
  // from the borders.
  EXPECT_NEAR(qRed(out.pixel(50, 5)), 128, 6);
}

// A null source is passed through as a null picture, not raised as an error.
TEST(Resample, NullPictureGivesNull) { EXPECT_TRUE(Stretch(QImage(), 10, 10, rfLanczos3).isNull()); }
