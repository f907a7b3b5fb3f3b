// The per-channel colour tables of the "Image Attributes" adjuster: contrast, lightness,
// addition and gamma for red, green and blue, composed in that fixed order, and saturation; and
// the adjuster's state (positions, Lock RGB) that restores the untouched picture and applies them.
#pragma once

#include "imaging/ImageDepth.h"

#include <array>

namespace kivo {

using ColourTable = std::array<unsigned char, 256>;

ColourTable IdentityTable();
// Lightness -256..256: negative darkens towards black (-256 black), positive lightens towards
// white (256 white).
ColourTable LightnessTable(int amount);
// Contrast -256..256 about mid-grey: negative flattens (-256 all 128), positive steepens (256 a
// threshold at 128).
ColourTable ContrastTable(int amount);
// Addition -256..256: the amount added, clipped to 0..255.
ColourTable AdditionTable(int amount);
// Gamma as a factor above 0 (1 leaves values unchanged; above 1 lightens the middle tones).
ColourTable GammaTable(double gamma);
// `outer` after `inner`: result[i] = outer[inner[i]].
ColourTable ComposeTables(const ColourTable &inner, const ColourTable &outer);

// Saturation 0..512 (256 unchanged, 0 grey): each channel moves away from or towards the pixel's
// grey (mean of the three) by amount / 256. The table holds amount * i / 256 so that a channel c
// of grey m becomes m + table[c] - table[m].
struct SaturationTable {
  std::array<int, 256> scaled{};
  int amount = 256;
};
SaturationTable MakeSaturationTable(int amount);

// Applies one table per channel and, when `saturation` is given, the saturation afterwards; to
// the palette only for an indexed picture.
void ApplyTables(DepthImage &picture, const ColourTable &red, const ColourTable &green, const ColourTable &blue,
                 const SaturationTable *saturation);

enum class AdjustKind { Contrast, Lightness, Addition, Gamma };
enum class AdjustChannel { Red, Green, Blue };

// The adjuster's positions and tables. Ranges: contrast, lightness and addition -256..256 (0 no
// change); gamma 1..20000 (10000 no change, the factor is position / 10000); saturation 0..512
// (256 no change). Positions outside are clamped.
class ColourAdjustment {
public:
  ColourAdjustment();

  // Every position to its no-change value and every table to the identity.
  void reset();
  // Sets one bar; with Lock RGB the other two channels of that kind follow.
  void setPosition(AdjustKind kind, AdjustChannel channel, int position);
  void setSaturation(int position);
  void setLockRgb(bool lock) { lockRgb_ = lock; }
  bool lockRgb() const { return lockRgb_; }

  int position(AdjustKind kind, AdjustChannel channel) const;
  int saturation() const { return saturation_; }
  const ColourTable &table(AdjustKind kind, AdjustChannel channel) const;
  // The channel's four tables composed: lightness, then contrast, addition, gamma.
  ColourTable composed(AdjustChannel channel) const;
  // True when every contrast, lightness and addition is 0 and every gamma 10000.
  bool channelsUntouched() const;

  // Restores `picture` from `untouched` (the palette only for an indexed picture, which must be
  // the same picture's copy), then applies what the positions ask: nothing when all are at their
  // no-change value, only saturation when only it moved, else the three composed tables with
  // saturation when it moved.
  void apply(const DepthImage &untouched, DepthImage &picture) const;

private:
  void setOne(AdjustKind kind, int channel, int position);

  std::array<std::array<int, 3>, 4> positions_{};
  std::array<std::array<ColourTable, 3>, 4> tables_{};
  int saturation_ = 256;
  SaturationTable saturationTable_;
  bool lockRgb_ = true;
};

}  // namespace kivo
