// Per-channel colour tables and the adjuster's state.
#include "imaging/ColourTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace kivo {

namespace {

// Turns slider positions into 256-entry byte tables and maps pictures through them.
// ColourAdjustment keeps a position and its table side by side; composed folds a channel's four
// tables into one, so a pixel costs one lookup per channel however many bars moved. Saturation
// stays apart because it needs all three channels of a pixel at once, and it runs on the mapped
// values. apply first restores the picture from the untouched copy, so repeated moves don't pile
// up rounding. A matching 32-bit picture with something to change is restored and mapped in one
// threaded pass; the others are restored, then go through ApplyTables if a bar moved.
unsigned char colourTablesClamp(long v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Applies the tables to one colour; saturation after them, about the mean of the three.
QRgb colourTablesMap(QRgb c, const ColourTable &red, const ColourTable &green, const ColourTable &blue,
                     const SaturationTable *saturation) {
  int r = red[size_t(qRed(c))];
  int g = green[size_t(qGreen(c))];
  int b = blue[size_t(qBlue(c))];
  if (saturation) {
    // At amount 512 the mapped colour (100, 150, 200) has mean 150 and base 150 - 300 = -150,
    // giving (50, 150, 250). At amount 0 the scaled values are all 0, so the three channels land
    // on the mean. The results can leave 0..255, hence the clamp.
    const int m = (r + g + b) / 3;
    const int base = m - saturation->scaled[size_t(m)];
    r = colourTablesClamp(base + saturation->scaled[size_t(r)]);
    g = colourTablesClamp(base + saturation->scaled[size_t(g)]);
    b = colourTablesClamp(base + saturation->scaled[size_t(b)]);
  }
  return qRgba(r, g, b, qAlpha(c));
}

// Maps 32-bit rows of `src` into `dst` (same size) in one pass, restoring and applying at once;
// rows are shared out among threads, since a 12-megapixel photo is remapped on every move of a bar.
void colourTablesMap32(const QImage &src, QImage &dst, const ColourTable &red, const ColourTable &green,
                       const ColourTable &blue, const SaturationTable *saturation) {
  // The table values are shifted into their pixel positions beforehand, so the loop without
  // saturation builds a pixel from lookups and ORs alone.
  std::array<quint32, 256> r{}, g{}, b{};
  for (size_t i = 0; i < 256; ++i) {
    r[i] = quint32(red[i]) << 16;
    g[i] = quint32(green[i]) << 8;
    b[i] = quint32(blue[i]);
  }
  // Saturation: each channel's table value already scaled by the amount.
  std::array<int, 256> sr{}, sg{}, sb{}, scaledGrey{};
  if (saturation)
    for (size_t i = 0; i < 256; ++i) {
      // Indexed by the original channel value: the channel table and the saturation scaling
      // collapse into one lookup.
      sr[i] = saturation->scaled[red[i]];
      sg[i] = saturation->scaled[green[i]];
      sb[i] = saturation->scaled[blue[i]];
      scaledGrey[i] = saturation->scaled[i];
    }
  const int width = src.width();
  const uchar *srcBits = src.constBits();
  // bits() detaches a shared image, so it is called once here, before any worker starts; the
  // threads then share plain pointers and write separate rows.
  uchar *dstBits = dst.bits();
  const qsizetype srcStride = src.bytesPerLine();
  const qsizetype dstStride = dst.bytesPerLine();
  auto rows = [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      const QRgb *in = reinterpret_cast<const QRgb *>(srcBits + srcStride * y);
      QRgb *out = reinterpret_cast<QRgb *>(dstBits + dstStride * y);
      if (!saturation) {
        for (int x = 0; x < width; ++x) {
          const QRgb c = in[x];
          out[x] = (c & 0xFF000000u) | r[(c >> 16) & 0xFF] | g[(c >> 8) & 0xFF] | b[c & 0xFF];
        }
        continue;
      }
      for (int x = 0; x < width; ++x) {
        const QRgb c = in[x];
        const int cr = sr[(c >> 16) & 0xFF], cg = sg[(c >> 8) & 0xFF], cb = sb[c & 0xFF];
        // 683 / 2048 is slightly above a third, but for sums up to 765 the excess stays below 1/3,
        // so the shift equals sum / 3 exactly. 765 gives 255, which keeps the index into
        // scaledGrey in range.
        const int m = ((red[(c >> 16) & 0xFF] + green[(c >> 8) & 0xFF] + blue[c & 0xFF]) * 683) >> 11;  // sum / 3
        const int base = m - scaledGrey[size_t(m)];
        out[x] = (c & 0xFF000000u) | quint32(std::clamp(base + cr, 0, 255)) << 16 |
                 quint32(std::clamp(base + cg, 0, 255)) << 8 | quint32(std::clamp(base + cb, 0, 255));
      }
    }
  };
  const int height = src.height();
  // A thread is added only for each 64 rows: a height of 100 stays on the calling thread, 1000
  // allows up to 15. hardware_concurrency may return 0 when it cannot tell, which the clamp lifts
  // to 1.
  const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, height / 64));
  if (threads <= 1) {
    rows(0, height);
    return;
  }
  std::vector<std::thread> workers;
  // Rounded up so that no row is left over: 1000 rows over 12 threads give shares of 84, and the
  // last one is cut to 76 by the min with height.
  const int share = (height + threads - 1) / threads;
  for (int t = 1; t < threads; ++t)
    workers.emplace_back(rows, std::min(height, t * share), std::min(height, (t + 1) * share));
  // The calling thread takes the first share. The lambda refers to locals of this function, so the
  // joins below must finish before it returns.
  rows(0, std::min(height, share));
  for (std::thread &w : workers)
    w.join();
}

}  // namespace

ColourTable IdentityTable() {
  ColourTable t{};
  for (int i = 0; i < 256; ++i)
    t[size_t(i)] = static_cast<unsigned char>(i);
  return t;
}

ColourTable LightnessTable(int amount) {
  amount = std::clamp(amount, -256, 256);
  ColourTable t{};
  // Adding 128 before the division rounds to nearest. At -128, 200 becomes 100; at +128 it becomes
  // 200 + 28 = 228, having covered half the way to 255.
  for (long i = 0; i < 256; ++i)
    t[size_t(i)] =
        colourTablesClamp(amount < 0 ? (i * (256 + amount) + 128) / 256 : i + ((255 - i) * amount + 128) / 256);
  return t;
}

ColourTable ContrastTable(int amount) {
  amount = std::clamp(amount, -256, 256);
  ColourTable t{};
  for (int i = 0; i < 256; ++i) {
    long v;
    // 128 is the fixed point of the slopes. At -128 the slope is 1/2, so 200 becomes 164; at +128
    // it is 2, so 100 becomes 72 and 200 is clipped to 255. 256 needs its own branch because the
    // last formula would divide by zero.
    if (amount <= 0)
      v = 128 + std::lround((i - 128) * (256.0 + amount) / 256.0);
    else if (amount == 256)
      v = i < 128 ? 0 : 255;
    else
      v = 128 + std::lround((i - 128) * 256.0 / (256.0 - amount));
    t[size_t(i)] = colourTablesClamp(v);
  }
  return t;
}

ColourTable AdditionTable(int amount) {
  amount = std::clamp(amount, -256, 256);
  ColourTable t{};
  for (int i = 0; i < 256; ++i)
    t[size_t(i)] = colourTablesClamp(i + amount);
  return t;
}

ColourTable GammaTable(double gamma) {
  // Written as a negated comparison so that NaN is caught too; zero, negative and infinite factors
  // also fall back to 1, the unchanged curve.
  if (!(gamma > 0) || !std::isfinite(gamma))
    gamma = 1.0;
  ColourTable t{};
  for (int i = 0; i < 256; ++i)
    t[size_t(i)] = colourTablesClamp(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)));
  return t;
}

ColourTable ComposeTables(const ColourTable &inner, const ColourTable &outer) {
  ColourTable t{};
  for (size_t i = 0; i < 256; ++i)
    t[i] = outer[inner[i]];
  return t;
}

SaturationTable MakeSaturationTable(int amount) {
  SaturationTable t;
  // Amount 512 scales 255 to 510, which is why the entries are int and not bytes. At 256 the
  // entries equal their index, so saturation changes nothing.
  t.amount = std::clamp(amount, 0, 512);
  for (int i = 0; i < 256; ++i)
    t.scaled[size_t(i)] = (i * t.amount + 128) / 256;
  return t;
}

void ApplyTables(DepthImage &picture, const ColourTable &red, const ColourTable &green, const ColourTable &blue,
                 const SaturationTable *saturation) {
  if (picture.isNull())
    return;
  if (IsIndexed(picture.layout)) {
    // The pixels keep their indices; the edited copy of the palette has to be set back to take
    // effect.
    QList<QRgb> palette = picture.image.colorTable();
    for (QRgb &c : palette)
      c = colourTablesMap(c, red, green, blue, saturation);
    picture.image.setColorTable(palette);
    return;
  }
  QImage &image = picture.image;
  if (picture.layout == PixelLayout::Bgra32 || picture.layout == PixelLayout::Bgr24) {
    // Bytes per pixel. The 32-bit branch handles whole QRgb words and keeps alpha; the 24-bit one
    // goes byte by byte and drops the alpha that qRgb adds.
    const int step = picture.layout == PixelLayout::Bgra32 ? 4 : 3;
    for (int y = 0; y < image.height(); ++y) {
      uchar *p = image.scanLine(y);
      if (step == 4) {
        QRgb *line = reinterpret_cast<QRgb *>(p);
        for (int x = 0; x < image.width(); ++x)
          line[x] = colourTablesMap(line[x], red, green, blue, saturation);
      } else {
        // RGB888 keeps its bytes as red, green, blue.
        for (int x = 0; x < image.width(); ++x, p += 3) {
          const QRgb c = colourTablesMap(qRgb(p[0], p[1], p[2]), red, green, blue, saturation);
          p[0] = uchar(qRed(c));
          p[1] = uchar(qGreen(c));
          p[2] = uchar(qBlue(c));
        }
      }
    }
    return;
  }
  // 16 bits: every one of the 65536 values mapped once through a one-row picture of them, so the
  // 5- and 6-bit expansion and truncation are exactly Qt's.
  QImage all(256, 256, image.format());
  for (int y = 0; y < 256; ++y) {
    auto *line = reinterpret_cast<quint16 *>(all.scanLine(y));
    for (int x = 0; x < 256; ++x)
      line[x] = quint16(y << 8 | x);
  }
  QImage wide = all.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(wide.scanLine(y));
    for (int x = 0; x < 256; ++x)
      line[x] = colourTablesMap(line[x], red, green, blue, saturation);
  }
  const QImage mapped = wide.convertToFormat(image.format());
  std::vector<quint16> lookup(65536);
  for (int y = 0; y < 256; ++y) {
    const auto *line = reinterpret_cast<const quint16 *>(mapped.constScanLine(y));
    std::copy(line, line + 256, lookup.begin() + y * 256);
  }
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<quint16 *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      line[x] = lookup[line[x]];
  }
}

// The member initialisers leave gamma at 0 and the tables all black; reset is what makes a new
// object neutral.
ColourAdjustment::ColourAdjustment() { reset(); }

// Lock RGB is not a position and keeps its setting.
void ColourAdjustment::reset() {
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) {
      positions_[size_t(k)][size_t(c)] = AdjustKind(k) == AdjustKind::Gamma ? 10000 : 0;
      tables_[size_t(k)][size_t(c)] = IdentityTable();
    }
  saturation_ = 256;
  saturationTable_ = MakeSaturationTable(256);
}

void ColourAdjustment::setOne(AdjustKind kind, int channel, int position) {
  // Filled by the case for the kind. A new kind needs its own case, a row in positions_ and
  // tables_, and a place in composed. Positions are clamped before they are stored, so position()
  // reports what the table really uses.
  ColourTable table;
  switch (kind) {
  case AdjustKind::Contrast:
    position = std::clamp(position, -256, 256);
    table = ContrastTable(position);
    break;
  case AdjustKind::Lightness:
    position = std::clamp(position, -256, 256);
    table = LightnessTable(position);
    break;
  case AdjustKind::Addition:
    position = std::clamp(position, -256, 256);
    table = AdditionTable(position);
    break;
  case AdjustKind::Gamma:
    position = std::clamp(position, 1, 20000);
    table = GammaTable(position / 10000.0);
    break;
  }
  positions_[size_t(kind)][size_t(channel)] = position;
  tables_[size_t(kind)][size_t(channel)] = table;
}

// Under the lock `channel` is ignored and the three channels take the same position. Switching the
// lock on does not align them by itself; that happens at the next call here.
void ColourAdjustment::setPosition(AdjustKind kind, AdjustChannel channel, int position) {
  if (lockRgb_) {
    for (int c = 0; c < 3; ++c)
      setOne(kind, c, position);
  } else {
    setOne(kind, int(channel), position);
  }
}

void ColourAdjustment::setSaturation(int position) {
  saturation_ = std::clamp(position, 0, 512);
  saturationTable_ = MakeSaturationTable(saturation_);
}

int ColourAdjustment::position(AdjustKind kind, AdjustChannel channel) const {
  return positions_[size_t(kind)][size_t(channel)];
}

const ColourTable &ColourAdjustment::table(AdjustKind kind, AdjustChannel channel) const {
  return tables_[size_t(kind)][size_t(channel)];
}

// The order matters because each stage clips to 0..255. With contrast +128 and addition -100, 200
// goes to 255 and then 155; adding first would give 100 and then 72.
ColourTable ColourAdjustment::composed(AdjustChannel channel) const {
  const size_t c = size_t(channel);
  ColourTable t = ComposeTables(tables_[size_t(AdjustKind::Lightness)][c], tables_[size_t(AdjustKind::Contrast)][c]);
  t = ComposeTables(t, tables_[size_t(AdjustKind::Addition)][c]);
  return ComposeTables(t, tables_[size_t(AdjustKind::Gamma)][c]);
}

// Looks at positions only, relying on setOne and reset to change a position and its table
// together.
bool ColourAdjustment::channelsUntouched() const {
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c)
      if (positions_[size_t(k)][size_t(c)] != (AdjustKind(k) == AdjustKind::Gamma ? 10000 : 0))
        return false;
  return true;
}

void ColourAdjustment::apply(const DepthImage &untouched, DepthImage &picture) const {
  // Chooses the cheapest restore that fits. An indexed picture needs only its palette back, since
  // adjusting leaves the indices alone. The 32-bit path is taken only when there is something to
  // apply. The memcpy covers whole rows with their padding, so it also needs equal strides; a
  // mismatch ends in a fresh copy.
  if (IsIndexed(untouched.layout) && picture.layout == untouched.layout &&
      picture.image.size() == untouched.image.size())
    picture.image.setColorTable(untouched.image.colorTable());
  else if (untouched.layout == PixelLayout::Bgra32 && picture.layout == untouched.layout &&
           picture.image.format() == untouched.image.format() && picture.image.size() == untouched.image.size() &&
           !(channelsUntouched() && saturation_ == 256)) {
    // Restore and apply in one pass over the pixels.
    const bool untouchedChannels = channelsUntouched();
    const ColourTable same = IdentityTable();
    colourTablesMap32(untouched.image, picture.image, untouchedChannels ? same : composed(AdjustChannel::Red),
                      untouchedChannels ? same : composed(AdjustChannel::Green),
                      untouchedChannels ? same : composed(AdjustChannel::Blue),
                      saturation_ != 256 ? &saturationTable_ : nullptr);
    // The pixels are already mapped here; going on to ApplyTables would apply the adjustment
    // twice.
    return;
  } else if (picture.layout == untouched.layout && picture.image.format() == untouched.image.format() &&
             picture.image.size() == untouched.image.size() &&
             picture.image.bytesPerLine() == untouched.image.bytesPerLine())
    std::memcpy(picture.image.bits(), untouched.image.constBits(), size_t(untouched.image.sizeInBytes()));
  else
    picture = DepthImage{untouched.image.copy(), untouched.layout};
  const bool saturate = saturation_ != 256;
  if (channelsUntouched()) {
    if (saturate) {
      const ColourTable same = IdentityTable();
      ApplyTables(picture, same, same, same, &saturationTable_);
    }
    return;
  }
  ApplyTables(picture, composed(AdjustChannel::Red), composed(AdjustChannel::Green), composed(AdjustChannel::Blue),
              saturate ? &saturationTable_ : nullptr);
}

}  // namespace kivo
