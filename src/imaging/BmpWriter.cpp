// Windows bitmaps of every depth, written by hand.
#include "imaging/BmpWriter.h"

#include "imaging/JpegCodec.h"

#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace kivo {

namespace {

void bmpWriterPut16(QByteArray &out, quint16 v) {
  const quint16 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char *>(&le), 2);
}

void bmpWriterPut32(QByteArray &out, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char *>(&le), 4);
}

// A little-endian value of the header, 0 past its end. Read byte by byte through at(), so the read
// stays inside the array's own bytes on every path the compiler sees: constData() of an empty array
// is a shared one-byte buffer, and under the sanitizers GCC cannot tell that a size checked above
// rules that path out.
quint32 bmpWriterGet32(const QByteArray &data, qsizetype offset) {
  if (offset < 0 || offset + 4 > data.size())
    return 0;
  quint32 value = 0;
  for (qsizetype i = offset + 3; i >= offset; --i)
    value = (value << 8) | uchar(data.at(i));
  return value;
}

constexpr int kBmpFileHeader = 14;
constexpr int kBmpInfoHeader = 40;
constexpr quint32 kBmpRgb = 0;
constexpr quint32 kBmpBitfields = 3;

}  // namespace

QByteArray EncodeBmp(const DepthImage &picture) {
  if (picture.isNull())
    throw std::invalid_argument("no picture to write as a bitmap");
  const PixelLayout layout = picture.layout;
  const int bits = BitsPerPixel(layout);
  const int w = picture.width();
  const int h = picture.height();
  const bool masks = layout == PixelLayout::Rgb565;
  QList<QRgb> palette;
  QImage indices;
  QImage image = picture.image;
  if (IsIndexed(layout)) {
    indices = IndicesOf(picture);
    palette = indices.colorTable();
    if (palette.size() > PaletteLimit(layout))
      throw std::invalid_argument("the palette is larger than the bitmap depth holds");
    if (palette.isEmpty())
      palette.append(qRgb(0, 0, 0));
  } else if (image.format() != QImageFormatOf(layout)) {
    image = ToDirectLayout(image, layout).image;
  }
  const qsizetype rowBytes = ((qsizetype(w) * bits + 31) / 32) * 4;
  const qsizetype pixelBytes = rowBytes * h;
  const quint32 offset = quint32(kBmpFileHeader + kBmpInfoHeader + (masks ? 12 : 0) + palette.size() * 4);

  QByteArray out;
  out.reserve(qsizetype(offset) + pixelBytes);
  out.append("BM", 2);
  bmpWriterPut32(out, quint32(qsizetype(offset) + pixelBytes));
  bmpWriterPut32(out, 0);
  bmpWriterPut32(out, offset);
  bmpWriterPut32(out, kBmpInfoHeader);
  bmpWriterPut32(out, quint32(w));
  bmpWriterPut32(out, quint32(h));  // positive: rows bottom-up
  bmpWriterPut16(out, 1);
  bmpWriterPut16(out, quint16(bits));
  bmpWriterPut32(out, masks ? kBmpBitfields : kBmpRgb);
  bmpWriterPut32(out, quint32(pixelBytes));
  bmpWriterPut32(out, 2835);  // 72 dots an inch
  bmpWriterPut32(out, 2835);
  bmpWriterPut32(out, quint32(palette.size()));
  bmpWriterPut32(out, 0);
  if (masks) {
    bmpWriterPut32(out, 0xF800);
    bmpWriterPut32(out, 0x07E0);
    bmpWriterPut32(out, 0x001F);
  }
  for (QRgb c : palette) {
    const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
    out.append(entry, 4);
  }

  QByteArray row(rowBytes, '\0');
  for (int y = h - 1; y >= 0; --y) {
    row.fill('\0');
    auto *dst = reinterpret_cast<uchar *>(row.data());
    switch (layout) {
    case PixelLayout::Indexed1: {
      // QImage's Mono rows are already most significant bit first, as a bitmap's are.
      const uchar *src = picture.image.constScanLine(y);
      for (int i = 0; i < (w + 7) / 8; ++i)
        dst[i] = src[i];
      if (w % 8)
        dst[w / 8] &= uchar(0xFF << (8 - w % 8));
      break;
    }
    case PixelLayout::Indexed4: {
      const uchar *src = indices.constScanLine(y);
      for (int x = 0; x < w; ++x)
        dst[x / 2] |= uchar((src[x] & 0x0F) << (x % 2 ? 0 : 4));
      break;
    }
    case PixelLayout::Indexed8: {
      const uchar *src = indices.constScanLine(y);
      std::copy(src, src + w, dst);
      break;
    }
    case PixelLayout::Rgb555:
    case PixelLayout::Rgb565: {
      // Both QImage formats hold the bitmap's own 16-bit values: 0RRRRRGGGGGBBBBB and
      // RRRRRGGGGGGBBBBB.
      const auto *src = reinterpret_cast<const quint16 *>(image.constScanLine(y));
      for (int x = 0; x < w; ++x)
        qToLittleEndian<quint16>(src[x], dst + 2 * x);
      break;
    }
    case PixelLayout::Bgr24: {
      const uchar *src = image.constScanLine(y);
      for (int x = 0; x < w; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
      break;
    }
    case PixelLayout::Bgra32: {
      const auto *src = reinterpret_cast<const QRgb *>(image.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        dst[4 * x] = uchar(qBlue(src[x]));
        dst[4 * x + 1] = uchar(qGreen(src[x]));
        dst[4 * x + 2] = uchar(qRed(src[x]));
        dst[4 * x + 3] = 0;  // reserved in a plain 32-bit bitmap
      }
      break;
    }
    }
    out.append(row);
  }
  return out;
}

void WriteBmpFile(const QString &fileName, const DepthImage &picture) {
  QByteArray bytes;
  try {
    bytes = EncodeBmp(picture);
  } catch (const std::invalid_argument &e) {
    throw EImageError(QStringLiteral("Cannot write %1: %2").arg(fileName, QString::fromUtf8(e.what())).toStdString());
  }
  WriteFileAtomically(fileName, bytes);
}

namespace {

// The indices and palette of an uncompressed indexed bitmap exactly as stored (Qt's reader may
// reorder a two-colour palette); a null image for anything else.
QImage bmpWriterIndices(const QByteArray &data, int bits) {
  const auto *p = reinterpret_cast<const uchar *>(data.constData());
  const quint32 headerSize = bmpWriterGet32(data, 14);
  const qint32 width = qint32(bmpWriterGet32(data, 18));
  const qint32 signedHeight = qint32(bmpWriterGet32(data, 22));
  const quint32 used = bmpWriterGet32(data, 46);
  const quint32 offset = bmpWriterGet32(data, 10);
  if (bmpWriterGet32(data, 30) != kBmpRgb || headerSize < kBmpInfoHeader || width <= 0 || signedHeight == 0 ||
      width > 65535 || signedHeight < -65535 || signedHeight > 65535)
    return {};
  const int height = signedHeight < 0 ? -signedHeight : signedHeight;
  const int entries = used ? int(std::min<quint32>(used, 1u << bits)) : (1 << bits);
  const qint64 paletteAt = kBmpFileHeader + qint64(headerSize);
  const qint64 rowBytes = ((qint64(width) * bits + 31) / 32) * 4;
  if (paletteAt + entries * 4 > data.size() || qint64(offset) + rowBytes * height > data.size())
    return {};
  QList<QRgb> palette;
  for (int i = 0; i < entries; ++i) {
    const uchar *e = p + paletteAt + 4 * i;
    palette.append(qRgb(e[2], e[1], e[0]));
  }
  QImage indices(width, height, QImage::Format_Indexed8);
  indices.setColorTable(palette);
  for (int y = 0; y < height; ++y) {
    const uchar *row = p + offset + rowBytes * (signedHeight < 0 ? y : height - 1 - y);
    uchar *out = indices.scanLine(y);
    for (int x = 0; x < width; ++x) {
      int index;
      if (bits == 8)
        index = row[x];
      else if (bits == 4)
        index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      else
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      if (index >= entries)
        return {};
      out[x] = uchar(index);
    }
  }
  return indices;
}

}  // namespace

DepthImage DecodeBmp(const QByteArray &data) {
  if (data.size() < kBmpFileHeader + kBmpInfoHeader || !data.startsWith("BM"))
    return {};
  const QImage image = QImage::fromData(data, "BMP");
  if (image.isNull())
    return {};
  const int bits = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(data.constData()) + 28);
  if (bits == 1 || bits == 4 || bits == 8) {
    const PixelLayout layout =
        bits == 1 ? PixelLayout::Indexed1 : (bits == 4 ? PixelLayout::Indexed4 : PixelLayout::Indexed8);
    const QImage indices = bmpWriterIndices(data, bits);
    if (!indices.isNull())
      return FromIndices(indices, layout);
    // Compressed (run-length) bitmaps: as Qt reads them.
    if (bits == 1)
      return {image.convertToFormat(QImage::Format_Mono), layout};
    const QImage eight = image.convertToFormat(QImage::Format_Indexed8);
    return {eight, eight.colorCount() <= PaletteLimit(layout) ? layout : PixelLayout::Indexed8};
  }
  switch (bits) {
  case 16: {
    // The masks follow a 40-byte header when the compression is bit fields and sit inside the
    // longer headers at the same place; a plain 16-bit bitmap is 555.
    const bool bitfields = bmpWriterGet32(data, 30) == kBmpBitfields;
    const bool green6 = bitfields && bmpWriterGet32(data, 58) == 0x07E0;
    return ToDirectLayout(image, green6 ? PixelLayout::Rgb565 : PixelLayout::Rgb555);
  }
  case 24: return ToDirectLayout(image, PixelLayout::Bgr24);
  default: return ToDirectLayout(image, PixelLayout::Bgra32);
  }
}

}  // namespace kivo
