// Bitmaps of all seven depths, read back by Qt and by ImageMagick's identify.
#include "imaging/BmpWriter.h"
#include "imaging/ImageDepth.h"
#include "imaging/JpegCodec.h"
#include "imaging/Quantize.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

using namespace kivo;

namespace imageBmpTest {

// Odd sizes so every depth needs row padding.
QImage shaded() {
  QImage image(37, 23, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x * 7, y * 11, int(127 + 120 * std::cos((x - y) / 4.0))));
  return image;
}

// Alpha is forced to opaque first, so two pixels that differ only in alpha count as one colour.
int distinctColours(const QImage &image) {
  QSet<QRgb> found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      found.insert(image.pixel(x, y) | 0xFF000000u);
  return int(found.size());
}

// The palette indices row by row, one byte per pixel. Only width bytes are taken from each scan
// line, because QImage pads rows to four bytes and the padding may differ between equal pictures.
QByteArray indexBytes(const DepthImage &picture) {
  const QImage indices = IndicesOf(picture);
  QByteArray bytes;
  for (int y = 0; y < indices.height(); ++y)
    bytes.append(reinterpret_cast<const char *>(indices.constScanLine(y)), indices.width());
  return bytes;
}

// A layout with the bit count and compression value its header must carry.
struct BmpRow {
  PixelLayout layout;
  quint16 bits;
  quint32 compression;
};

class ImageBmpDepth : public ::testing::TestWithParam<BmpRow> {
protected:
  // Grey scale is off and dithering on. The 256 is only an upper limit on colours; layouts with
  // fewer bits get a smaller palette.
  DepthImage picture() const { return ConvertDepth(FromQImage(shaded()), GetParam().layout, 256, false, true); }
  QTemporaryDir dir;
};

TEST_P(ImageBmpDepth, HeaderSaysTheDepth) {
  const QByteArray bytes = EncodeBmp(picture());
  // A BMP starts with a 14-byte file header followed here by a 40-byte one, so the offsets below
  // are absolute: 10 is where the pixels start, 28 the bits per pixel, 34 the size of the pixel
  // data.
  const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
  ASSERT_TRUE(bytes.startsWith("BM"));
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 2), quint32(bytes.size()));
  EXPECT_EQ(qFromLittleEndian<quint16>(p + 28), GetParam().bits);
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 30), GetParam().compression);
  // Rows are rounded up to whole 32-bit words. With 24 bits, 37 * 24 + 31 = 919, which makes 28
  // words or 112 bytes for 111 bytes of pixels; with 1 bit, 68 makes 2 words or 8 bytes.
  const quint32 rowBytes = ((37u * GetParam().bits + 31u) / 32u) * 4u;
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 34), rowBytes * 23u);
  // The pixel data must run exactly to the end of the file, with nothing after it.
  EXPECT_EQ(qFromLittleEndian<quint32>(p + 10) + rowBytes * 23u, quint32(bytes.size()));
  // Compression 3 means that the red, green and blue masks follow the header. Plain 16-bit bitmaps
  // are 5-5-5 by definition, so only 5-6-5 needs them.
  if (GetParam().compression == 3) {
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 54), 0xF800u);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 58), 0x07E0u);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 62), 0x001Fu);
  }
}

TEST_P(ImageBmpDepth, QtReadsBackEveryPixelAndTheDepth) {
  const DepthImage original = picture();
  const QString file = dir.filePath(QStringLiteral("pic.bmp"));
  WriteBmpFile(file, original);
  const QImage read(file);
  ASSERT_FALSE(read.isNull());
  ASSERT_EQ(read.size(), original.image.size());
  // A 16-bit value may be widened to 8 bits by shifting or by repeating its top bits: the stored
  // bits must agree.
  const bool sixteen = BitsPerPixel(original.layout) == 16;
  // Green has six stored bits in 5-6-5 and five in 5-5-5, so two or three low bits are dropped. A
  // five-bit 31 may come back as 248 or 255, and both give 31 after shifting by 3.
  const int greenShift = original.layout == PixelLayout::Rgb565 ? 2 : 3;
  for (int y = 0; y < read.height(); ++y)
    for (int x = 0; x < read.width(); ++x) {
      const QRgb got = read.pixel(x, y);
      const QRgb want = original.image.pixel(x, y);
      if (sixteen) {
        ASSERT_TRUE(qRed(got) >> 3 == qRed(want) >> 3 && qGreen(got) >> greenShift == qGreen(want) >> greenShift &&
                    qBlue(got) >> 3 == qBlue(want) >> 3)
            << x << "," << y << std::hex << " " << got << " " << want;
      } else {
        // Alpha is masked out, so only the colour has to match.
        ASSERT_EQ(got | 0xFF000000u, want | 0xFF000000u) << x << "," << y;
      }
    }

  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // Our own decoder is held to more than equal colours: the layout has to return as well, and for
  // indexed pictures both palette order and indices, which a colour comparison alone would not
  // notice.
  const DepthImage decoded = DecodeBmp(in.readAll());
  EXPECT_EQ(decoded.layout, original.layout);
  if (IsIndexed(original.layout)) {
    EXPECT_EQ(decoded.image.colorTable(), original.image.colorTable());
    EXPECT_EQ(indexBytes(decoded), indexBytes(original));
  } else {
    EXPECT_EQ(decoded.image, original.image);
  }
}

TEST_P(ImageBmpDepth, ImageMagickReadsTheSizeAndColours) {
  // Without the tool the test fails instead of being skipped, so a machine that lacks it cannot
  // pass unnoticed.
  const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
  ASSERT_FALSE(identify.isEmpty()) << "ImageMagick's identify is part of the set-up (scripts/packages.txt)";
  const DepthImage original = picture();
  const QString file = dir.filePath(QStringLiteral("magick.bmp"));
  WriteBmpFile(file, original);
  QProcess run;
  // %k counts the distinct colours, which decodes every pixel.
  run.start(identify,
            {QStringLiteral("-regard-warnings"), QStringLiteral("-format"), QStringLiteral("%m %w %h %k"), file});
  ASSERT_TRUE(run.waitForFinished(30000));
  // With -regard-warnings a file that ImageMagick merely warns about also changes the exit code.
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  // "BMP3" is ImageMagick's name for a bitmap with the 40-byte header.
  EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()).trimmed().toStdString(),
            QStringLiteral("BMP3 37 23 %1").arg(distinctColours(original.image)).toStdString());
}

// Each depth appears once, with 16 bits split into its two layouts; only 5-6-5 has a compression
// other than 0.
INSTANTIATE_TEST_SUITE_P(Depths, ImageBmpDepth,
                         ::testing::Values(BmpRow{PixelLayout::Indexed1, 1, 0}, BmpRow{PixelLayout::Indexed4, 4, 0},
                                           BmpRow{PixelLayout::Indexed8, 8, 0}, BmpRow{PixelLayout::Rgb555, 16, 0},
                                           BmpRow{PixelLayout::Rgb565, 16, 3}, BmpRow{PixelLayout::Bgr24, 24, 0},
                                           BmpRow{PixelLayout::Bgra32, 32, 0}),
                         [](const ::testing::TestParamInfo<BmpRow> &row) {
                           // Googletest needs these names to be unique and free of punctuation.
                           return "bits" + LayoutName(row.param.layout).toStdString();
                         });

TEST(ImageBmpFile, ReplacesAnEarlierFileWholeAndLeavesNoTemporaryFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("ABC123.bmp"));
  // The first file is much larger than the second: 148 * 23 = 3404 bytes of pixels against 4 * 4 =
  // 16. Writing over it without cutting it off would leave a tail, which the byte comparison below
  // would catch.
  WriteBmpFile(file, ConvertDepth(FromQImage(shaded()), PixelLayout::Bgra32, 0, false, false));
  const DepthImage small = ConvertDepth(FromQImage(shaded().copy(0, 0, 5, 4)), PixelLayout::Indexed4, 16, false, false);
  WriteBmpFile(file, small);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ABC123.bmp")});
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  EXPECT_EQ(bytes, EncodeBmp(small));
  EXPECT_EQ(DecodeBmp(bytes).image.size(), QSize(5, 4));
}

TEST(ImageBmpFile, RefusesWhatItCannotWrite) {
  QTemporaryDir dir;
  // An empty picture has to be refused before the file is created, as the next line checks.
  EXPECT_THROW(WriteBmpFile(dir.filePath(QStringLiteral("none.bmp")), DepthImage{}), EImageError);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.bmp"))));
  EXPECT_THROW(WriteBmpFile(dir.filePath(QStringLiteral("missing/sub/x.bmp")), FromQImage(shaded())), EImageError);
  // Every pixel uses index 0, yet 17 palette entries do not fit four bits: the palette's size
  // decides, not the indices in use.
  QImage tooMany(4, 4, QImage::Format_Indexed8);
  tooMany.setColorTable(GreyPalette(17));
  tooMany.fill(0);
  EXPECT_THROW(EncodeBmp(DepthImage{tooMany, PixelLayout::Indexed4}), std::invalid_argument);
  // Unreadable input gives a null picture instead of an exception, even when the first two letters
  // are right.
  EXPECT_TRUE(DecodeBmp(QByteArray("BM not really a bitmap at all, just text padding it out.")).isNull());
}

}  // namespace imageBmpTest
