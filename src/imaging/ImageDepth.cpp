// Pictures of a fixed pixel depth: layouts, quarter turns and resampling that keep the depth.
#include "imaging/ImageDepth.h"

#include "imaging/Quantize.h"
#include "imaging/Resample.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kivo {

// Wraps QImages as pictures tagged with a depth, then turns and resamples them within that depth.
// Indexed work runs on one byte per pixel: IndicesOf unpacks 1-bit pictures, the byte loops copy
// whole pixels, and FromIndices checks the palette size and packs the bits again. Direct-colour
// pictures skip that detour and pass through ToDirectLayout only where a conversion or a blend
// needs it. The switches at the top tie a layout to its bits, palette limit, QImage format and
// name, so a new layout has to be added to them together.
int BitsPerPixel(PixelLayout layout) {
  switch (layout) {
  case PixelLayout::Indexed1: return 1;
  case PixelLayout::Indexed4: return 4;
  case PixelLayout::Indexed8: return 8;
  case PixelLayout::Rgb555:
  case PixelLayout::Rgb565: return 16;
  case PixelLayout::Bgr24: return 24;
  case PixelLayout::Bgra32: break;
  }
  return 32;
}

bool IsIndexed(PixelLayout layout) {
  return layout == PixelLayout::Indexed1 || layout == PixelLayout::Indexed4 || layout == PixelLayout::Indexed8;
}

int PaletteLimit(PixelLayout layout) {
  switch (layout) {
  case PixelLayout::Indexed1: return 2;
  case PixelLayout::Indexed4: return 16;
  case PixelLayout::Indexed8: return 256;
  default: return 0;
  }
}

QImage::Format QImageFormatOf(PixelLayout layout) {
  switch (layout) {
  case PixelLayout::Indexed1: return QImage::Format_Mono;
  case PixelLayout::Indexed4:
  case PixelLayout::Indexed8: return QImage::Format_Indexed8;
  case PixelLayout::Rgb555: return QImage::Format_RGB555;
  case PixelLayout::Rgb565: return QImage::Format_RGB16;
  case PixelLayout::Bgr24: return QImage::Format_RGB888;
  case PixelLayout::Bgra32: break;
  }
  return QImage::Format_RGB32;
}

QString LayoutName(PixelLayout layout) {
  switch (layout) {
  case PixelLayout::Rgb555: return QStringLiteral("555");
  case PixelLayout::Rgb565: return QStringLiteral("565");
  default: return QString::number(BitsPerPixel(layout));
  }
}

DepthImage FromQImage(const QImage &image) {
  if (image.isNull())
    return {};
  switch (image.format()) {
  case QImage::Format_Mono: return {image, PixelLayout::Indexed1};
  // The bit loops in IndicesOf and FromIndices take the highest bit as the leftmost pixel, so the
  // low-bit-first format is reordered before it is wrapped.
  case QImage::Format_MonoLSB: return {image.convertToFormat(QImage::Format_Mono), PixelLayout::Indexed1};
  case QImage::Format_Indexed8:
    // The size of the table decides, not the indices in use: 16 entries give Indexed4, 17 give
    // Indexed8 even if the pixels use only three of them.
    return {image, image.colorCount() <= 16 ? PixelLayout::Indexed4 : PixelLayout::Indexed8};
  case QImage::Format_RGB555: return {image, PixelLayout::Rgb555};
  case QImage::Format_RGB16: return {image, PixelLayout::Rgb565};
  case QImage::Format_RGB888: return {image, PixelLayout::Bgr24};
  default: return ToDirectLayout(image, PixelLayout::Bgra32);
  }
}

DepthImage ToDirectLayout(const QImage &image, PixelLayout layout) {
  // Checked before the picture, so an indexed layout raises even for a null image.
  if (IsIndexed(layout))
    throw std::invalid_argument("an indexed layout needs a palette");
  if (image.isNull())
    return {QImage(), layout};
  const QImage::Format format = QImageFormatOf(layout);
  if (image.format() == format)
    return {image, layout};
  // Through RGB32 first so an alpha channel is flattened the same way for every layout.
  QImage opaque = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
  return {opaque.convertToFormat(format), layout};
}

QImage IndicesOf(const DepthImage &picture) {
  if (picture.isNull() || !IsIndexed(picture.layout))
    return {};
  // Indexed4 and Indexed8 already keep one index per byte; only Format_Mono goes on to the
  // unpacking.
  if (picture.image.format() == QImage::Format_Indexed8)
    return picture.image;
  const QImage &mono = picture.image;
  QImage indices(mono.size(), QImage::Format_Indexed8);
  indices.setColorTable(mono.colorTable());
  for (int y = 0; y < mono.height(); ++y) {
    const uchar *src = mono.constScanLine(y);
    uchar *dst = indices.scanLine(y);
    // Pixel 10 is in byte 1 (10 >> 3), shifted right by 5 (7 - 2), as bit 7 is the leftmost pixel.
    for (int x = 0; x < mono.width(); ++x)
      dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return indices;
}

DepthImage FromIndices(const QImage &indices, PixelLayout layout) {
  if (!IsIndexed(layout) || indices.format() != QImage::Format_Indexed8)
    throw std::invalid_argument("indices need an indexed layout and an 8-bit indexed image");
  // Only the table's size is checked here. The indices are not scanned, so keeping them inside the
  // palette is up to the caller.
  if (indices.colorCount() > PaletteLimit(layout))
    throw std::invalid_argument("the palette is larger than the layout holds");
  if (layout != PixelLayout::Indexed1)
    return {indices, layout};
  QImage mono(indices.size(), QImage::Format_Mono);
  QList<QRgb> table = indices.colorTable();
  // Both bit values need a colour: a single entry is doubled, and an empty table becomes two
  // blacks.
  while (table.size() < 2)
    table.append(table.isEmpty() ? qRgb(0, 0, 0) : table.first());
  mono.setColorTable(table);
  const int bytes = (indices.width() + 7) / 8;
  for (int y = 0; y < indices.height(); ++y) {
    const uchar *src = indices.constScanLine(y);
    uchar *dst = mono.scanLine(y);
    // A new QImage has undefined pixels and the loop below only sets bits, so the row must be
    // cleared first. A width of 10 clears (10 + 7) / 8 = 2 bytes.
    std::memset(dst, 0, size_t(bytes));
    for (int x = 0; x < indices.width(); ++x)
      if (src[x] & 1)
        dst[x >> 3] |= uchar(0x80 >> (x & 7));
  }
  return {mono, PixelLayout::Indexed1};
}

namespace {

// Turns an image of whole bytes per pixel a quarter clockwise: the source row y becomes the
// destination column (height - 1 - y).
QImage imageDepthRotateBytes(const QImage &src) {
  const int w = src.width();
  const int h = src.height();
  // A 1-bit picture would give 0 here, which is why Rotate90 unpacks it first.
  const int bpp = src.depth() / 8;
  QImage dst(h, w, src.format());
  if (src.format() == QImage::Format_Indexed8)
    dst.setColorTable(src.colorTable());
  for (int y = 0; y < h; ++y) {
    const uchar *line = src.constScanLine(y);
    // In a picture 3 rows high, row 0 lands in column 2 and row 2 in column 0, while x becomes the
    // destination row.
    const int column = (h - 1 - y) * bpp;
    for (int x = 0; x < w; ++x)
      std::memcpy(dst.scanLine(x) + column, line + x * bpp, size_t(bpp));
  }
  return dst;
}

}  // namespace

DepthImage Rotate90(const DepthImage &picture) {
  if (picture.isNull())
    return picture;
  if (picture.layout == PixelLayout::Indexed1)
    return FromIndices(imageDepthRotateBytes(IndicesOf(picture)), PixelLayout::Indexed1);
  return {imageDepthRotateBytes(picture.image), picture.layout};
}

DepthImage Resize(const DepthImage &picture, int width, int height, ResampleKind kind) {
  if (picture.isNull())
    return picture;
  // A zero or negative side becomes 1, which also keeps the divisions below from dividing by zero.
  width = std::max(1, width);
  height = std::max(1, height);
  if (kind == ResampleKind::Nearest) {
    // Source pixel of each destination pixel: its centre mapped back, so shrinking by two takes
    // every second pixel starting from the first pair's second.
    const QImage src = IsIndexed(picture.layout) ? IndicesOf(picture) : picture.image;
    const int bpp = src.depth() / 8;
    QImage dst(width, height, src.format());
    if (src.format() == QImage::Format_Indexed8)
      dst.setColorTable(src.colorTable());
    // The columns are the same for every row, so they are worked out once. Width 4 to 2 picks
    // columns 1 and 3; width 2 to 4 picks 0, 0, 1, 1.
    std::vector<int> columns(size_t(width), 0);
    for (int x = 0; x < width; ++x)
      columns[size_t(x)] = std::min(src.width() - 1, int((x + 0.5) * src.width() / width));
    for (int y = 0; y < height; ++y) {
      const int sy = std::min(src.height() - 1, int((y + 0.5) * src.height() / height));
      const uchar *line = src.constScanLine(sy);
      uchar *out = dst.scanLine(y);
      for (int x = 0; x < width; ++x)
        std::memcpy(out + x * bpp, line + columns[size_t(x)] * bpp, size_t(bpp));
    }
    if (IsIndexed(picture.layout))
      return FromIndices(dst, picture.layout);
    return {dst, picture.layout};
  }
  const QImage blended = Stretch(picture.image, width, height, rfTriangle);
  if (!IsIndexed(picture.layout))
    return ToDirectLayout(blended, picture.layout);
  // MapToPalette stores the palette in the order given, so each index keeps its meaning.
  const QList<QRgb> palette = picture.image.colorTable();
  return FromIndices(MapToPalette(blended, palette, false), picture.layout);
}

}  // namespace kivo
