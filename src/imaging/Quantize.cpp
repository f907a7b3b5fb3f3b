// Colour reduction: median cut, nearest-colour mapping, Floyd–Steinberg error diffusion.
#include "imaging/Quantize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kivo {

namespace {

// A box of the colour cube over the histogram's occupied cells (5 bits a channel).
struct QuantizeBox {
  // A cell number has 15 bits, red in the top five, green in the middle and blue in the low five,
  // and indexes the counts and sums directly.
  std::vector<int> cells;
  std::uint64_t pixels = 0;
  // Highest minus lowest cell value for red, green and blue, each 0 to 31 once measured.
  int spread[3] = {0, 0, 0};
};

int quantizeCellChannel(int cell, int channel) { return (cell >> (10 - 5 * channel)) & 31; }

// Must run again whenever a box's cells change, since the choice of the next box to split reads
// both the pixel count and the spread.
void quantizeMeasure(QuantizeBox &box, const std::vector<std::uint32_t> &counts) {
  int lo[3] = {31, 31, 31};
  int hi[3] = {0, 0, 0};
  box.pixels = 0;
  for (int cell : box.cells) {
    box.pixels += counts[size_t(cell)];
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], quantizeCellChannel(cell, c));
      hi[c] = std::max(hi[c], quantizeCellChannel(cell, c));
    }
  }
  for (int c = 0; c < 3; ++c)
    box.spread[c] = hi[c] - lo[c];
}

// The nearest palette entry of a colour, remembered per cell of 6 bits a channel: photos repeat
// their colours, so most look-ups are one array read.
class QuantizeNearest {
public:
  // Three 6-bit channels make 2^18 keys. -1 marks a key not searched yet, so the entries are
  // signed and wider than the 0 to 255 they hold.
  explicit QuantizeNearest(const QList<QRgb> &palette) : palette_(palette), cache_(size_t(1) << 18, -1) {}

  int index(int r, int g, int b) {
    // The low two bits are dropped, so 100 and 103 share a key. The first colour to reach a key
    // decides the entry for all 64 colours in it, which makes the result depend slightly on pixel
    // order.
    const size_t key = size_t((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2));
    int found = cache_[key];
    if (found < 0) {
      found = search(r, g, b);
      cache_[key] = std::int16_t(found);
    }
    return found;
  }

private:
  int search(int r, int g, int b) const {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < palette_.size(); ++i) {
      const int dr = qRed(palette_[i]) - r;
      const int dg = qGreen(palette_[i]) - g;
      const int db = qBlue(palette_[i]) - b;
      // Green weighs most and blue least. The largest sum, 9 * 255 * 255 = 585225, fits an int.
      const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      // Strictly less, so the first of several equal palette entries wins.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return best;
  }

  QList<QRgb> palette_;
  std::vector<std::int16_t> cache_;
};

int quantizeClamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Floyd–Steinberg over a picture, with `pick` turning a wanted colour into the colour it gets
// and storing it for pixel x of the current row. Errors are kept in sixteenths.
template <typename Pick>
void quantizeDiffuse(const QImage &rgb, bool dither, Pick pick) {
  const int w = rgb.width();
  // Pixel x uses slot x + 1. The spare slot at each end takes the error spread beyond the row's
  // edges, so the inner loop needs no bounds tests.
  std::vector<int> current(size_t(w + 2) * 3, 0);
  std::vector<int> next(size_t(w + 2) * 3, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    // After the swap this buffer still holds the finished row's errors, which must not be added a
    // second time.
    std::fill(next.begin(), next.end(), 0);
    for (int x = 0; x < w; ++x) {
      int want[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
      int *err = &current[size_t(x + 1) * 3];
      // Sixteenths are rounded to the nearest whole level, halves away from zero: 24 gives 2 and
      // -24 gives -2.
      if (dither)
        for (int c = 0; c < 3; ++c)
          want[c] = quantizeClamp(want[c] + (err[c] + (err[c] >= 0 ? 8 : -8)) / 16);
      const QRgb got = pick(y, x, want[0], want[1], want[2]);
      if (!dither)
        continue;
      // Measured from the clamped colour, so the part cut off at 0 or 255 is dropped instead of
      // piling up along the row.
      const int e[3] = {want[0] - qRed(got), want[1] - qGreen(got), want[2] - qBlue(got)};
      for (int c = 0; c < 3; ++c) {
        // The shares 7, 3, 5 and 1 add up to 16, so the whole error is passed on: to the right,
        // then below left, below and below right.
        err[3 + c] += e[c] * 7;
        next[size_t(x) * 3 + size_t(c)] += e[c] * 3;
        next[size_t(x + 1) * 3 + size_t(c)] += e[c] * 5;
        next[size_t(x + 2) * 3 + size_t(c)] += e[c];
      }
    }
    std::swap(current, next);
  }
}

QImage quantizeRgb32(const QImage &picture) {
  return picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Counts the pixels in 32 x 32 x 32 colour cells, splits one box of cells at a time and averages
// each final box. A picture with fewer occupied cells than `colours` gives a shorter palette, one
// entry per cell.
QList<QRgb> MedianCutPalette(const QImage &picture, int colours) {
  colours = std::clamp(colours, 1, 256);
  if (picture.isNull())
    return {};
  const QImage rgb = quantizeRgb32(picture);
  std::vector<std::uint32_t> counts(32768, 0);
  // Sums of the full 8-bit values, so the averages are not tied to the cells' steps of 8.
  std::vector<std::array<std::uint64_t, 3>> sums(32768, {0, 0, 0});
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
      const size_t cell = size_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      ++counts[cell];
      sums[cell][0] += std::uint64_t(r);
      sums[cell][1] += std::uint64_t(g);
      sums[cell][2] += std::uint64_t(b);
    }
  }
  std::vector<QuantizeBox> boxes(1);
  for (int cell = 0; cell < 32768; ++cell)
    if (counts[size_t(cell)])
      boxes[0].cells.push_back(cell);
  quantizeMeasure(boxes[0], counts);
  while (int(boxes.size()) < colours) {
    // Split the box whose longest side, weighted by its pixels, is largest.
    int chosen = -1;
    double bestScore = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // A box of one cell cannot be cut; when only such boxes remain, the splitting ends early.
      if (boxes[i].cells.size() < 2)
        continue;
      const int side = std::max({boxes[i].spread[0], boxes[i].spread[1], boxes[i].spread[2]});
      const double score = double(side) * double(boxes[i].pixels);
      if (chosen < 0 || score > bestScore) {
        chosen = int(i);
        bestScore = score;
      }
    }
    if (chosen < 0)
      break;
    // This reference is good only until the push_back below, which may move the boxes, so both
    // halves are measured before it.
    QuantizeBox &box = boxes[size_t(chosen)];
    const int axis = int(std::max_element(box.spread, box.spread + 3) - box.spread);
    std::sort(box.cells.begin(), box.cells.end(),
              [axis](int a, int b) { return quantizeCellChannel(a, axis) < quantizeCellChannel(b, axis); });
    // The first cell past half the pixels starts the second half; both halves keep a cell.
    std::uint64_t seen = 0;
    size_t cut = 1;
    // With 10, 50 and 40 pixels along the axis, seen reaches 10 and then 60 of 100, so cut is 2
    // and the halves hold 60 and 40.
    for (; cut < box.cells.size(); ++cut) {
      seen += counts[size_t(box.cells[cut - 1])];
      if (seen * 2 >= box.pixels)
        break;
    }
    // With 10 and 90 pixels the loop runs out at cut 2; pulling it back to 1 keeps the upper box
    // from being empty.
    cut = std::min(cut, box.cells.size() - 1);
    QuantizeBox upper;
    upper.cells.assign(box.cells.begin() + std::ptrdiff_t(cut), box.cells.end());
    box.cells.resize(cut);
    quantizeMeasure(box, counts);
    quantizeMeasure(upper, counts);
    boxes.push_back(std::move(upper));
  }
  QList<QRgb> palette;
  for (const QuantizeBox &box : boxes) {
    std::uint64_t total[3] = {0, 0, 0};
    for (int cell : box.cells)
      for (int c = 0; c < 3; ++c)
        total[c] += sums[size_t(cell)][size_t(c)];
    const std::uint64_t n = std::max<std::uint64_t>(1, box.pixels);
    palette.append(qRgb(int((total[0] + n / 2) / n), int((total[1] + n / 2) / n), int((total[2] + n / 2) / n)));
  }
  return palette;
}

QList<QRgb> GreyPalette(int count) {
  count = std::clamp(count, 1, 256);
  QList<QRgb> palette;
  for (int i = 0; i < count; ++i) {
    // Adding half the divisor rounds to the nearest level: four entries give 0, 85, 170 and 255. A
    // single entry is handled apart because its divisor would be 0.
    const int v = count == 1 ? 128 : (i * 255 + (count - 1) / 2) / (count - 1);
    palette.append(qRgb(v, v, v));
  }
  return palette;
}

QImage ToGreyScale(const QImage &picture) {
  if (picture.isNull())
    return {};
  QImage grey = quantizeRgb32(picture).copy();
  for (int y = 0; y < grey.height(); ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      // The weights add up to 1000, so a grey pixel keeps its value; pure green 255 becomes 150.
      const int v = (299 * qRed(line[x]) + 587 * qGreen(line[x]) + 114 * qBlue(line[x]) + 500) / 1000;
      line[x] = qRgb(v, v, v);
    }
  }
  return grey;
}

QImage MapToPalette(const QImage &picture, const QList<QRgb> &palette, bool dither) {
  if (picture.isNull() || palette.isEmpty())
    return {};
  const QImage rgb = quantizeRgb32(picture);
  // An index is one byte, so entries past the 256th are left out.
  QList<QRgb> table = palette.mid(0, 256);
  QImage indices(rgb.size(), QImage::Format_Indexed8);
  indices.setColorTable(table);
  QuantizeNearest nearest(table);
  uchar *row = nullptr;
  // The row pointer is fetched once per row, relying on quantizeDiffuse finishing each row before
  // the next.
  int rowY = -1;
  quantizeDiffuse(rgb, dither, [&](int y, int x, int r, int g, int b) {
    if (y != rowY) {
      row = indices.scanLine(y);
      rowY = y;
    }
    const int i = nearest.index(r, g, b);
    row[x] = uchar(i);
    return table[i];
  });
  return indices;
}

DepthImage ConvertDepth(const DepthImage &picture, PixelLayout target, int colours, bool greyScale, bool dither) {
  if (picture.isNull())
    return {QImage(), target};
  QImage rgb = greyScale ? ToGreyScale(picture.image) : quantizeRgb32(picture.image);
  if (IsIndexed(target)) {
    // A 1-bit target takes two colours whatever `colours` says.
    const int count = target == PixelLayout::Indexed1 ? 2 : std::clamp(colours, 1, PaletteLimit(target));
    const QList<QRgb> palette = greyScale ? GreyPalette(count) : MedianCutPalette(rgb, count);
    return FromIndices(MapToPalette(rgb, palette, dither), target);
  }
  // 24- and 32-bit targets keep all 8 bits of a channel, so `dither` changes nothing for them.
  if ((target == PixelLayout::Rgb555 || target == PixelLayout::Rgb565) && dither) {
    // Diffuse the error of each channel's 5- or 6-bit step; the stored values are exactly the
    // ones the 16-bit layout holds, so the final conversion changes nothing further.
    QImage stepped(rgb.size(), QImage::Format_RGB32);
    const int greenBits = target == PixelLayout::Rgb565 ? 6 : 5;
    auto step = [](int v, int bits) {
      const int levels = (1 << bits) - 1;
      const int q = (v * levels + 127) / 255;
      // Widens back to 8 bits by repeating the top bits in the low ones. With 5 bits, 100 becomes
      // step 12 and then 96 | 3 = 99, and the top step 31 becomes 255, not 248.
      return (q << (8 - bits)) | (q >> (2 * bits - 8));
    };
    QRgb *row = nullptr;
    int rowY = -1;
    quantizeDiffuse(rgb, true, [&](int y, int x, int r, int g, int b) {
      if (y != rowY) {
        row = reinterpret_cast<QRgb *>(stepped.scanLine(y));
        rowY = y;
      }
      row[x] = qRgb(step(r, 5), step(g, greenBits), step(b, 5));
      return row[x];
    });
    rgb = stepped;
  }
  return ToDirectLayout(rgb, target);
}

}  // namespace kivo
