// The image tools on a 12-megapixel photo: colour reduction with dithering to 256 and to 16
// colours (target under 1.5 s each), and one change of the "Image Attributes" adjuster, which
// restores the untouched picture and applies the colour tables, against a plain copy of the
// pixels (target within 6x). Then one 1920x1080 frame of the rolling picture show per
// transition family (target under 16 ms each) against one full drawImage of the frame.
#include "data/listings/RollingPictureRules.h"
#include "imaging/ColourTables.h"
#include "imaging/ImageDepth.h"
#include "imaging/Quantize.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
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

// ---- One transition frame on a full-HD window, half way, per family.

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

struct FrameFamily {
  const char *name;
  int style;
  double best = 0;
};
FrameFamily g_families[] = {{"wipe", 1}, {"slide", 2}, {"blinds", 3}, {"fade", 4}, {"zoom", 5}};
double g_fullDraw = 0;

const QImage &framePicture(int which) {
  static const QImage from = LayOutPicture(photo(), QImage(), QSize(kFrameWidth, kFrameHeight), true, true);
  static const QImage to =
      LayOutPicture(photo().mirrored(true, false), QImage(), QSize(kFrameWidth, kFrameHeight), true, true);
  return which == 0 ? from : to;
}

void BM_TransitionFrame(benchmark::State &state) {
  FrameFamily &family = g_families[state.range(0)];
  QImage window(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
  timed(state, family.best, [&] {
    QPainter painter(&window);
    DrawTransitionFrame(painter, window.rect(), framePicture(0), framePicture(1), family.style, 50);
  });
  state.SetLabel(family.name);
}

// The floor: one whole picture drawn on the window.
void BM_FullDrawImage(benchmark::State &state) {
  QImage window(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
  timed(state, g_fullDraw, [&] {
    QPainter painter(&window);
    painter.drawImage(QPoint(0, 0), framePicture(1));
  });
}

BENCHMARK(BM_TransitionFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FullDrawImage)->Unit(benchmark::kMillisecond)->Iterations(20);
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
  std::printf("Transition frame at %dx%d, half way (target < 16 ms); one full drawImage %.2fms:\n", kFrameWidth,
              kFrameHeight, g_fullDraw * 1000.0);
  for (const FrameFamily &family : g_families) {
    if (family.best > 0)
      std::printf("  %-7s %.2fms (%.1fx the full draw)\n", family.name, family.best * 1000.0,
                  g_fullDraw > 0 ? family.best / g_fullDraw : 0.0);
  }
  return 0;
}
