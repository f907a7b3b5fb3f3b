// Pictures of a fixed pixel depth for the image tools: 1, 4, 8, 16 (555 or 565), 24 and 32 bits
// per pixel over QImage, rotated by quarter turns and resampled without leaving their depth.
//
// QImage has no 4-bit format, so a 4-bit picture is an 8-bit indexed QImage whose palette holds
// at most 16 colours; the layout, not the QImage format, says which depth a picture has, and
// every operation here hands back a picture of the layout it was given.
#pragma once

#include <QImage>
#include <QString>

namespace kivo {

enum class PixelLayout {
  Indexed1,  // 2 palette entries (QImage::Format_Mono)
  Indexed4,  // at most 16 palette entries (QImage::Format_Indexed8)
  Indexed8,  // at most 256 palette entries (QImage::Format_Indexed8)
  Rgb555,    // 16 bits, 5 each (QImage::Format_RGB555)
  Rgb565,    // 16 bits, 5-6-5 (QImage::Format_RGB16)
  Bgr24,     // 24 bits (QImage::Format_RGB888; the byte order is the writer's business)
  Bgra32,    // 32 bits (QImage::Format_RGB32)
};

int BitsPerPixel(PixelLayout layout);
bool IsIndexed(PixelLayout layout);
// The largest palette a layout holds: 2, 16 or 256; 0 for the direct-colour layouts.
int PaletteLimit(PixelLayout layout);
// The QImage format that carries a layout.
QImage::Format QImageFormatOf(PixelLayout layout);
// A short name for messages and test rows: "1", "4", "8", "555", "565", "24", "32".
QString LayoutName(PixelLayout layout);

// A picture together with its depth. A default one is empty (null image).
struct DepthImage {
  QImage image;
  PixelLayout layout = PixelLayout::Bgra32;

  bool isNull() const { return image.isNull(); }
  int width() const { return image.width(); }
  int height() const { return image.height(); }
  int bitsPerPixel() const { return BitsPerPixel(layout); }
};

// Wraps a picture of any QImage format as the nearest layout without changing a pixel's colour
// where the layout can hold it: Mono → 1 bit; Indexed8 → 4 bits at 16 colours or fewer, else 8;
// RGB555 and RGB16 → 16 bits; RGB888 → 24 bits; everything else → 32 bits (alpha dropped).
DepthImage FromQImage(const QImage &image);

// Takes a picture in a direct-colour layout (16, 24 or 32 bits) from any picture, without
// dithering. Raises std::invalid_argument for an indexed layout (those need a palette: see
// ConvertDepth in Quantize.h).
DepthImage ToDirectLayout(const QImage &image, PixelLayout layout);

// The palette indices of an indexed picture as an Indexed8 image carrying the palette (1-bit
// pictures unpacked); a direct-colour picture gives a null image.
QImage IndicesOf(const DepthImage &picture);
// An indexed picture of `layout` from an Indexed8 image whose indices all lie inside its palette,
// which must fit the layout (std::invalid_argument otherwise).
DepthImage FromIndices(const QImage &indices, PixelLayout layout);

// The picture turned a quarter clockwise: width and height swap; layout and palette stay.
DepthImage Rotate90(const DepthImage &picture);

enum class ResampleKind { Nearest, Bilinear };

// The picture resampled to width x height (each at least 1; a null picture stays null), keeping
// the layout and, for the indexed ones, the palette: nearest neighbour picks source pixels
// (indices stay indices); bilinear blends in colour and, for an indexed layout, maps each blended
// colour back to the nearest entry of the unchanged palette.
DepthImage Resize(const DepthImage &picture, int width, int height, ResampleKind kind);

}  // namespace kivo
