// The image tools on a 12-megapixel photo: colour reduction with dithering to 256 and to 16
// colours (target under 1.5 s each), and one change of the "Image Attributes" adjuster, which
// restores the untouched picture and applies the colour tables, against a plain copy of the
// pixels (target within 6x).
#include "common/ColourTables.h"
#include "common/ImageDepth.h"
#include "common/Quantize.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace kivo;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth light in every channel, a sky-like band, hard-edged shapes and sensor noise: a photo's
// spread of colours, so the palette search and the dithering do a photo's work.
const QImage &photo() {
  static const QImage image = [] {
    QImage p(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < kHeight; ++y) {
      QRgb *line = reinterpret_cast<QRgb *>(p.scanLine(y));
      for (int x = 0; x < kWidth; ++x) {
        int r = 60 + (x * 150) / kWidth + int(20 * std::sin(y / 97.0));
        int g = 90 + (y * 120) / kHeight + int(25 * std::sin((x + y) / 211.0));
        int b = y < kHeight / 3 ? 200 - y / 30 : 70 + int(40 * std::cos(x / 153.0));
        if ((x / 400 + y / 300) % 5 == 0) {
          r = 180 + (x % 400) / 8;
          g = 40;
          b = 30 + (y % 300) / 6;
        }
        const int noise = int(rng.bounded(13)) - 6;
        line[x] = qRgb(std::clamp(r + noise, 0, 255), std::clamp(g + noise, 0, 255), std::clamp(b + noise, 0, 255));
      }
    }
    return p;
  }();
  return image;
}

double g_quantize256 = 0, g_quantize16 = 0, g_adjust = 0, g_adjustSaturation = 0, g_copy = 0;

template <typename Work>
void timed(benchmark::State &state, double &best, Work work) {
  best = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = best == 0 ? seconds : std::min(best, seconds);
  }
  state.counters["best_ms"] = best * 1000.0;
}

void BM_QuantizeDither256(benchmark::State &state) {
  const DepthImage source = FromQImage(photo());
  timed(state, g_quantize256, [&] {
    DepthImage reduced = ConvertDepth(source, PixelLayout::Indexed8, 256, false, true);
    benchmark::DoNotOptimize(reduced.image.constBits());
  });
}

void BM_QuantizeDither16(benchmark::State &state) {
  const DepthImage source = FromQImage(photo());
  timed(state, g_quantize16, [&] {
    DepthImage reduced = ConvertDepth(source, PixelLayout::Indexed4, 16, false, true);
    benchmark::DoNotOptimize(reduced.image.constBits());
  });
}

// One move of a bar: its table recomputed (with Lock RGB, all three), the picture restored from
// the untouched copy and the composed tables applied; the second run also moves saturation, which
// adds a grey mean per pixel.
void adjusterChange(benchmark::State &state, double &best, int saturation) {
  const DepthImage untouched = FromQImage(photo());
  DepthImage shown{untouched.image.copy(), untouched.layout};
  ColourAdjustment adjust;
  adjust.setSaturation(saturation);
  int position = 0;
  timed(state, best, [&] {
    position = position == 40 ? 60 : 40;
    adjust.setPosition(AdjustKind::Lightness, AdjustChannel::Red, position);
    adjust.apply(untouched, shown);
    benchmark::DoNotOptimize(shown.image.constBits());
  });
}

void BM_AdjusterChange(benchmark::State &state) { adjusterChange(state, g_adjust, 256); }
void BM_AdjusterChangeWithSaturation(benchmark::State &state) { adjusterChange(state, g_adjustSaturation, 300); }

// The floor: the restore alone, a copy of every pixel into a picture of the same size.
void BM_PlainPixelCopy(benchmark::State &state) {
  const QImage &source = photo();
  QImage target(source.size(), source.format());
  timed(state, g_copy, [&] {
    std::memcpy(target.bits(), source.constBits(), size_t(source.sizeInBytes()));
    benchmark::DoNotOptimize(target.constBits());
  });
}

BENCHMARK(BM_QuantizeDither256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QuantizeDither16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AdjusterChange)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AdjusterChangeWithSaturation)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlainPixelCopy)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  photo();  // generate the photo before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("12-megapixel photo (%dx%d):\n", kWidth, kHeight);
  if (g_quantize256 > 0)
    std::printf("  quantize + dither to 256 colours: %.3fs (target < 1.5s)\n", g_quantize256);
  if (g_quantize16 > 0)
    std::printf("  quantize + dither to 16 colours:  %.3fs (target < 1.5s)\n", g_quantize16);
  if (g_adjust > 0 && g_copy > 0)
    std::printf("  adjuster change (restore + tables): %.1fms, plain pixel copy %.1fms, ratio %.1fx (target <= 6x)\n",
                g_adjust * 1000.0, g_copy * 1000.0, g_adjust / g_copy);
  if (g_adjustSaturation > 0 && g_copy > 0)
    std::printf("  the same with saturation moved: %.1fms, ratio %.1fx\n", g_adjustSaturation * 1000.0,
                g_adjustSaturation / g_copy);
  std::printf("  threads for the adjuster: %u\n", std::thread::hardware_concurrency());
  return 0;
}
