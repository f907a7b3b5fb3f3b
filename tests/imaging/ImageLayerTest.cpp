// The image layer: depths kept through quarter turns and resampling, colour reduction with and
// without dithering, and the adjuster's colour tables.
#include "imaging/ColourTables.h"
#include "imaging/ImageDepth.h"
#include "imaging/Quantize.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

using namespace kivo;

namespace imageLayerTest {

// A small picture with smooth shading in every channel and a few hard edges, like a photo.
QImage photo(int w = 37, int h = 23) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Red runs from 0 at the left edge to 255 at the right; in the default size x = 18 gives 18
      // * 255 / 36 = 127. The max keeps a picture one pixel wide or high from dividing by zero.
      const int r = (x * 255) / std::max(1, w - 1);
      const int g = (y * 255) / std::max(1, h - 1);
      const int b = int(127 + 120 * std::sin((x + 2 * y) / 5.0));
      // The upper right corner is one flat yellow block, in the default size x from 19 and y below
      // 7. Its borders are the hard edges.
      image.setPixel(x, y, x > w / 2 && y < h / 3 ? qRgb(250, 240, 20) : qRgb(r, g, b));
    }
  return image;
}

// Pixels are compared whole, alpha included, so sets from two pictures match only if their alpha
// does too.
QSet<QRgb> colours(const QImage &image) {
  QSet<QRgb> found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      found.insert(image.pixel(x, y));
  return found;
}

// Reads the indices themselves rather than the colours behind them, so a test can tell a changed
// palette from changed pixels. Row padding is left out.
QByteArray indexBytes(const DepthImage &picture) {
  const QImage indices = IndicesOf(picture);
  QByteArray bytes;
  for (int y = 0; y < indices.height(); ++y)
    bytes.append(reinterpret_cast<const char *>(indices.constScanLine(y)), indices.width());
  return bytes;
}

// Both parameterized suites below run over this list, so a layout added here is tested for
// conversion, rotation, resampling and adjustment at once.
const PixelLayout kAllLayouts[] = {PixelLayout::Indexed1, PixelLayout::Indexed4, PixelLayout::Indexed8,
                                   PixelLayout::Rgb555,   PixelLayout::Rgb565,   PixelLayout::Bgr24,
                                   PixelLayout::Bgra32};

std::string layoutRowName(const ::testing::TestParamInfo<PixelLayout> &row) {
  return "bits" + LayoutName(row.param).toStdString();
}

// The default photo in the given layout, dithered and in colour. 256 is the most colours asked
// for; PaletteLimit may allow fewer.
DepthImage pictureIn(PixelLayout layout) { return ConvertDepth(FromQImage(photo()), layout, 256, false, true); }

// ---- Depth kept through rotation and resampling

class ImageLayerDepth : public ::testing::TestWithParam<PixelLayout> {};

TEST_P(ImageLayerDepth, ConversionGivesTheLayoutItsFormatAndAFittingPalette) {
  const DepthImage picture = pictureIn(GetParam());
  EXPECT_EQ(picture.layout, GetParam());
  EXPECT_EQ(picture.image.format(), QImageFormatOf(GetParam()));
  EXPECT_EQ(picture.image.size(), QSize(37, 23));
  if (IsIndexed(GetParam())) {
    EXPECT_LE(picture.image.colorCount(), PaletteLimit(GetParam()));
    // The flat-colour check in the bilinear test fills with index 1 and relies on this lower
    // bound.
    EXPECT_GE(picture.image.colorCount(), 2);
  }
}

// Source pixel (x, y) must land at (height - 1 - y, x). In the 37 by 23 picture the bottom left
// pixel (0, 22) goes to (0, 0) and the top left one to (22, 0).
TEST_P(ImageLayerDepth, RotationTurnsClockwiseKeepingLayoutAndPalette) {
  const DepthImage picture = pictureIn(GetParam());
  const DepthImage turned = Rotate90(picture);
  ASSERT_EQ(turned.layout, picture.layout);
  EXPECT_EQ(turned.image.format(), picture.image.format());
  EXPECT_EQ(turned.image.colorTable(), picture.image.colorTable());
  ASSERT_EQ(turned.image.size(), QSize(23, 37));
  // The left column, read bottom-up, becomes the top row.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      ASSERT_EQ(turned.image.pixel(picture.height() - 1 - y, x), picture.image.pixel(x, y)) << x << "," << y;
  // Three more turns make a full circle, so the picture must be back bit for bit, which shows that
  // a turn loses nothing.
  DepthImage back = turned;
  for (int i = 0; i < 3; ++i)
    back = Rotate90(back);
  EXPECT_EQ(back.image, picture.image);
}

TEST_P(ImageLayerDepth, NearestResamplingPicksSourcePixelsKeepingLayoutAndPalette) {
  const DepthImage picture = pictureIn(GetParam());
  // Exactly twice the size, so target columns 2x and 2x + 1 both come from source column x and no
  // rounding rule can blur the expected result.
  const DepthImage doubled = Resize(picture, 74, 46, ResampleKind::Nearest);
  ASSERT_EQ(doubled.layout, picture.layout);
  EXPECT_EQ(doubled.image.format(), picture.image.format());
  EXPECT_EQ(doubled.image.colorTable(), picture.image.colorTable());
  ASSERT_EQ(doubled.image.size(), QSize(74, 46));
  for (int y = 0; y < 46; ++y)
    for (int x = 0; x < 74; ++x)
      ASSERT_EQ(doubled.image.pixel(x, y), picture.image.pixel(x / 2, y / 2)) << x << "," << y;
}

// Blending makes colours that an indexed picture may not have, so the result must be mapped back
// to the existing palette instead of growing or replacing it.
TEST_P(ImageLayerDepth, BilinearResamplingKeepsLayoutPaletteAndFlatColours) {
  const DepthImage picture = pictureIn(GetParam());
  const DepthImage smaller = Resize(picture, 20, 9, ResampleKind::Bilinear);
  ASSERT_EQ(smaller.layout, picture.layout);
  EXPECT_EQ(smaller.image.format(), picture.image.format());
  EXPECT_EQ(smaller.image.colorTable(), picture.image.colorTable());
  EXPECT_EQ(smaller.image.size(), QSize(20, 9));
  if (IsIndexed(GetParam())) {
    const QImage indices = IndicesOf(smaller);
    for (int y = 0; y < indices.height(); ++y)
      for (int x = 0; x < indices.width(); ++x)
        ASSERT_LT(indices.pixelIndex(x, y), picture.image.colorCount());
  }
  // A flat picture stays exactly its colour, whichever way it is resampled.
  DepthImage flat = picture;
  // The deep copy keeps the fill from touching the picture it came from, while layout and palette
  // stay the same.
  flat.image = picture.image.copy();
  if (IsIndexed(GetParam()))
    flat.image.fill(1);
  else
    flat.image.fill(picture.image.pixel(3, 20));
  // Read back from the filled picture because fill() takes a raw pixel value: in a 16-bit layout
  // the colour that comes out need not be the one passed in.
  const QRgb colour = flat.image.pixel(0, 0);
  const DepthImage grown = Resize(flat, 61, 40, ResampleKind::Bilinear);
  EXPECT_EQ(colours(grown.image), QSet<QRgb>{colour});
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageLayerDepth, ::testing::ValuesIn(kAllLayouts), layoutRowName);

// Qt has no four-bit format, so a palette of up to 16 entries is what marks a picture as Indexed4;
// one entry more makes it Indexed8.
TEST(ImageLayerDepth, FromQImageTellsFourBitsByThePaletteSize) {
  QImage few(4, 4, QImage::Format_Indexed8);
  few.setColorTable(GreyPalette(16));
  few.fill(3);
  EXPECT_EQ(FromQImage(few).layout, PixelLayout::Indexed4);
  few.setColorTable(GreyPalette(17));
  EXPECT_EQ(FromQImage(few).layout, PixelLayout::Indexed8);
  EXPECT_EQ(FromQImage(QImage(3, 3, QImage::Format_ARGB32)).layout, PixelLayout::Bgra32);
  // An indexed layout needs a palette, which this conversion does not build, so asking for one
  // throws.
  EXPECT_THROW(ToDirectLayout(photo(), PixelLayout::Indexed8), std::invalid_argument);
}

// ---- Colour reduction

TEST(ImageLayerQuantize, SixteenColoursGiveAtMostSixteenAndOneBitGivesTwo) {
  const DepthImage source = FromQImage(photo(80, 60));
  // Makes sure that the source has far more colours than the limits below, or the reduction would
  // prove nothing.
  ASSERT_GT(colours(source.image).size(), 200);
  for (bool dither : {false, true}) {
    const DepthImage sixteen = ConvertDepth(source, PixelLayout::Indexed4, 16, false, dither);
    EXPECT_LE(sixteen.image.colorCount(), 16);
    EXPECT_LE(colours(sixteen.image).size(), 16);
    EXPECT_GT(colours(sixteen.image).size(), 8) << "the palette spends its entries";
    // A limit below what the depth can hold must be kept as well: 5 colours in a layout with room
    // for 256.
    const DepthImage eight = ConvertDepth(source, PixelLayout::Indexed8, 5, false, dither);
    EXPECT_LE(colours(eight.image).size(), 5);
    // The other way round, one bit holds two colours however many are asked for.
    const DepthImage mono = ConvertDepth(source, PixelLayout::Indexed1, 256, false, dither);
    EXPECT_EQ(mono.image.colorCount(), 2);
    EXPECT_EQ(colours(mono.image).size(), 2);
  }
}

// A picture with no more colours than the palette has room for must come through without loss.
TEST(ImageLayerQuantize, FewColoursComeThroughExactly) {
  const QRgb five[] = {qRgb(10, 20, 30), qRgb(200, 30, 40), qRgb(30, 220, 90), qRgb(90, 90, 250), qRgb(255, 255, 255)};
  QImage image(25, 10, QImage::Format_RGB32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 25; ++x)
      image.setPixel(x, y, five[(x / 5 + y) % 5]);
  const QList<QRgb> palette = MedianCutPalette(image, 16);
  // Compared as sets, since the order of the palette is not part of the promise.
  EXPECT_EQ(QSet<QRgb>(palette.begin(), palette.end()), QSet<QRgb>(std::begin(five), std::end(five)));
  // Dithering is on, yet each pixel has an exact match, so there is no error to spread and no
  // pixel may change.
  const QImage mapped = MapToPalette(image, palette, true);
  EXPECT_EQ(mapped.convertToFormat(QImage::Format_RGB32), image);
}

TEST(ImageLayerQuantize, DitheringKeepsTheMeanWherePlainMappingCannot) {
  QImage grey(64, 64, QImage::Format_RGB32);
  grey.fill(qRgb(100, 100, 100));
  const QList<QRgb> blackWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
  // Only red is summed, which is enough because the pictures are grey or nearly so.
  auto mean = [](const QImage &indexed) {
    double sum = 0;
    for (int y = 0; y < indexed.height(); ++y)
      for (int x = 0; x < indexed.width(); ++x)
        sum += qRed(indexed.pixel(x, y));
    return sum / (indexed.width() * indexed.height());
  };
  // 100 is nearer to 0 than to 255, so without dithering every pixel turns black. Dithering has to
  // make about 100 / 255, or 39 percent, of them white.
  EXPECT_EQ(mean(MapToPalette(grey, blackWhite, false)), 0.0);
  EXPECT_NEAR(mean(MapToPalette(grey, blackWhite, true)), 100.0, 2.0);

  // The 16-bit steps are 8 apart in red: 100 lies between 99 and 107.
  const DepthImage plain = ConvertDepth(FromQImage(grey), PixelLayout::Rgb555, 0, false, false);
  const DepthImage dithered = ConvertDepth(FromQImage(grey), PixelLayout::Rgb555, 0, false, true);
  EXPECT_EQ(colours(plain.image).size(), 1);
  EXPECT_GE(colours(dithered.image).size(), 2);
  // One pixel in eight at 107 and the rest at 99 gives a mean of 100, so two neighbouring steps
  // are enough to hold it.
  EXPECT_NEAR(mean(dithered.image), 100.0, 1.0);
}

TEST(ImageLayerQuantize, GreyScaleMakesEveryLayoutGrey) {
  const DepthImage source = FromQImage(photo());
  for (PixelLayout layout : kAllLayouts) {
    const DepthImage grey = ConvertDepth(source, layout, 16, true, true);
    // Rgb565 is let off because green has one bit more than red and blue. A grey of 100 is stored
    // as 12, 25, 12 and widens to 99, 101, 99, so equal channels cannot be had for every grey.
    for (QRgb c : colours(grey.image))
      ASSERT_TRUE((qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) || layout == PixelLayout::Rgb565)
          << LayoutName(layout).toStdString();
    if (IsIndexed(layout)) {
      EXPECT_LE(grey.image.colorCount(), layout == PixelLayout::Indexed1 ? 2 : 16);
    }
  }
  // The grey ramp includes both ends, so two entries are pure black and pure white.
  EXPECT_EQ(GreyPalette(2), (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
}

// ---- Colour tables

struct IdentityRow {
  const char *name;
  ColourTable table;
};

class ImageLayerIdentityTable : public ::testing::TestWithParam<IdentityRow> {};

// Neutral is 0 for lightness, contrast and addition but 1.0 for gamma. Composing two neutral
// tables must not introduce rounding either.
TEST_P(ImageLayerIdentityTable, IsTheIdentity) { EXPECT_EQ(GetParam().table, IdentityTable()); }

INSTANTIATE_TEST_SUITE_P(NoChange, ImageLayerIdentityTable,
                         ::testing::Values(IdentityRow{"lightness0", LightnessTable(0)},
                                           IdentityRow{"contrast0", ContrastTable(0)},
                                           IdentityRow{"addition0", AdditionTable(0)},
                                           IdentityRow{"gamma1", GammaTable(1.0)},
                                           IdentityRow{"composed", ComposeTables(LightnessTable(0), GammaTable(1.0))}),
                         [](const ::testing::TestParamInfo<IdentityRow> &row) { return std::string(row.param.name); });

TEST(ImageLayerTables, ExtremesAndDirections) {
  // The ends of the range from -256 to 256: lightness runs to all black or all white, contrast to
  // one middle grey or to a hard step between 127 and 128.
  const ColourTable dark = LightnessTable(-256);
  const ColourTable light = LightnessTable(256);
  const ColourTable flat = ContrastTable(-256);
  const ColourTable steep = ContrastTable(256);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(dark[size_t(i)], 0);
    EXPECT_EQ(light[size_t(i)], 255);
    EXPECT_EQ(flat[size_t(i)], 128);
    EXPECT_EQ(steep[size_t(i)], i < 128 ? 0 : 255);
    // An offset beyond the value range must saturate at 255 instead of wrapping round.
    EXPECT_EQ(AdditionTable(300)[size_t(i)], 255);
  }
  EXPECT_EQ(AdditionTable(-50)[60], 10);
  EXPECT_EQ(AdditionTable(-50)[20], 0);
  // Contrast spreads values away from the middle: dark ones get darker and light ones lighter.
  EXPECT_LT(ContrastTable(100)[64], 64);
  EXPECT_GT(ContrastTable(100)[192], 192);
  // Gamma above 1 brightens the middle tones and below 1 darkens them, while 0 and 255 stay where
  // they are.
  EXPECT_GT(GammaTable(2.0)[64], 64);
  EXPECT_LT(GammaTable(0.5)[64], 64);
  EXPECT_EQ(GammaTable(2.0)[0], 0);
  EXPECT_EQ(GammaTable(2.0)[255], 255);
}

TEST(ImageLayerTables, ChannelsComposeLightnessContrastAdditionGammaInThatOrder) {
  ColourAdjustment adjust;
  // The lock starts switched on and would move green and blue along with red, which the last two
  // checks of this test rule out.
  adjust.setLockRgb(false);
  adjust.setPosition(AdjustKind::Lightness, AdjustChannel::Red, -128);
  adjust.setPosition(AdjustKind::Addition, AdjustChannel::Red, 100);
  // Gamma positions are whole numbers, ten thousand times the gamma: 20000 stands for 2.0.
  adjust.setPosition(AdjustKind::Gamma, AdjustChannel::Red, 20000);
  // ComposeTables applies its first argument first, so the innermost call, lightness then
  // contrast, is the first step.
  const ColourTable expected = ComposeTables(
      ComposeTables(ComposeTables(LightnessTable(-128), ContrastTable(0)), AdditionTable(100)), GammaTable(2.0));
  EXPECT_EQ(adjust.composed(AdjustChannel::Red), expected);
  // Darkening first, then adding: 200 → 100 → 200; adding first would clip at 255 first.
  EXPECT_EQ(ComposeTables(LightnessTable(-128), AdditionTable(100))[200], 200);
  // Adding first takes 200 to 300, clipped to 255, and halving then gives about 127, so the two
  // orders cannot agree.
  EXPECT_NE(adjust.composed(AdjustChannel::Red),
            ComposeTables(ComposeTables(AdditionTable(100), LightnessTable(-128)), GammaTable(2.0)));
  EXPECT_EQ(adjust.composed(AdjustChannel::Green), IdentityTable());
  EXPECT_EQ(adjust.position(AdjustKind::Lightness, AdjustChannel::Blue), 0);
}

// With the lock on, moving one channel's bar moves the same bar of the other two. The other kinds
// keep their neutral positions, 10000 for gamma.
TEST(ImageLayerTables, LockRgbMovesTheOtherTwoBarsOfTheKind) {
  ColourAdjustment adjust;
  EXPECT_TRUE(adjust.lockRgb());
  adjust.setPosition(AdjustKind::Contrast, AdjustChannel::Green, 50);
  for (AdjustChannel c : {AdjustChannel::Red, AdjustChannel::Green, AdjustChannel::Blue}) {
    EXPECT_EQ(adjust.position(AdjustKind::Contrast, c), 50);
    EXPECT_EQ(adjust.table(AdjustKind::Contrast, c), ContrastTable(50));
    EXPECT_EQ(adjust.position(AdjustKind::Gamma, c), 10000);
  }
  // A gamma of 0 is not allowed, so the position stops at 1, and the clamped value is what the
  // locked channels receive.
  adjust.setPosition(AdjustKind::Gamma, AdjustChannel::Red, 0);
  EXPECT_EQ(adjust.position(AdjustKind::Gamma, AdjustChannel::Blue), 1) << "clamped to the bar's range";
  adjust.reset();
  EXPECT_TRUE(adjust.channelsUntouched());
  EXPECT_EQ(adjust.composed(AdjustChannel::Blue), IdentityTable());
}

TEST(ImageLayerTables, TheOnePassOverALargePictureMatchesTheTablesAppliedPixelByPixel) {
  // Tall enough to be shared out among threads.
  const DepthImage untouched = FromQImage(photo(50, 700));
  // 256 leaves saturation alone, 0 takes all colour out and 400 strengthens it, so both the path
  // with and the path without a saturation table are run.
  for (int saturation : {256, 0, 400}) {
    ColourAdjustment adjust;
    adjust.setLockRgb(false);
    adjust.setPosition(AdjustKind::Contrast, AdjustChannel::Red, 70);
    adjust.setPosition(AdjustKind::Gamma, AdjustChannel::Blue, 15000);
    adjust.setSaturation(saturation);
    DepthImage shown{untouched.image.copy(), untouched.layout};
    // Starting from black means that any row or pixel the pass leaves out shows up in the
    // comparison.
    shown.image.fill(Qt::black);
    adjust.apply(untouched, shown);
    DepthImage reference{untouched.image.copy(), untouched.layout};
    const SaturationTable table = MakeSaturationTable(saturation);
    // At the neutral 256 the reference passes no saturation table at all, so apply must give the
    // same pixels as leaving that step out.
    ApplyTables(reference, adjust.composed(AdjustChannel::Red), adjust.composed(AdjustChannel::Green),
                adjust.composed(AdjustChannel::Blue), saturation == 256 ? nullptr : &table);
    EXPECT_EQ(shown.image, reference.image) << "saturation " << saturation;
    // Guards against both sides agreeing merely because neither changed anything.
    EXPECT_NE(shown.image, untouched.image);
  }
}

class ImageLayerAdjust : public ::testing::TestWithParam<PixelLayout> {};

TEST_P(ImageLayerAdjust, EachChangeStartsFromTheUntouchedPictureAndIdentityChangesNothing) {
  const DepthImage untouched = pictureIn(GetParam());
  // A deep copy, so that writing to shown cannot reach the untouched picture through shared pixel
  // data.
  DepthImage shown{untouched.image.copy(), untouched.layout};
  ColourAdjustment adjust;
  adjust.apply(untouched, shown);
  EXPECT_EQ(shown.image, untouched.image) << "identity tables change nothing";

  // The lock is still on, so this moves lightness for all three channels.
  adjust.setPosition(AdjustKind::Lightness, AdjustChannel::Red, 120);
  adjust.apply(untouched, shown);
  EXPECT_EQ(shown.layout, untouched.layout);
  EXPECT_NE(shown.image, untouched.image);
  // An indexed picture is adjusted through its colour table, so its indices must stay as they
  // were.
  if (IsIndexed(GetParam())) {
    EXPECT_EQ(indexBytes(shown), indexBytes(untouched)) << "only the palette changes";
  }
  const QImage once = shown.image.copy();
  adjust.apply(untouched, shown);
  EXPECT_EQ(shown.image, once) << "applied to the copy, not on top of the last result";

  // Lightening clips bright values at 255, which could not be undone afterwards. Getting the exact
  // picture back works only because each pass reads from the untouched one.
  adjust.setPosition(AdjustKind::Lightness, AdjustChannel::Red, 0);
  adjust.apply(untouched, shown);
  EXPECT_EQ(shown.image, untouched.image);

  adjust.setSaturation(0);
  adjust.apply(untouched, shown);
  // Without saturation the channels should be equal, but the 16-bit layouts store them in coarse
  // steps, so a difference of up to 8 is accepted.
  for (QRgb c : colours(shown.image))
    ASSERT_TRUE(std::abs(qRed(c) - qGreen(c)) <= 8 && std::abs(qGreen(c) - qBlue(c)) <= 8) << std::hex << c;
  adjust.setSaturation(256);
  adjust.apply(untouched, shown);
  EXPECT_EQ(shown.image, untouched.image);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageLayerAdjust, ::testing::ValuesIn(kAllLayouts), layoutRowName);

}  // namespace imageLayerTest
