// Thumbnails of a folder of camera-size JPEGs: decode-time scaling against a full decode then a
// resample of the whole picture; the ratio of the two is the figure that matters (target >= 3x).
#include "imaging/JpegCodec.h"
#include "imaging/Resample.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace kivo;

namespace {

constexpr int kPhotos = 200;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;

// 200 photos of 3264 x 2448 (an 8-megapixel camera), generated once: smooth light with some
// texture, so the JPEGs have a camera photo's size and decoding work.
struct PhotoFolder {
  QTemporaryDir dir;
  QList<QByteArray> files;  // read once: the benchmark measures decoding, not the disk

  PhotoFolder() {
    QImage image(3264, 2448, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y) {
      QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        line[x] = qRgb((x / 13) % 256, (y / 11) % 256, int((x + y) / 25 + rng.bounded(24)) % 256);
    }
    // One encoding, stored under 200 names: every file decodes the same way, as a folder of one
    // camera's photos roughly does.
    const QByteArray jpeg = EncodeJpeg(image, JpegOptions{85, false});
    for (int i = 0; i < kPhotos; ++i) {
      const QString name = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
      WriteFileAtomically(name, jpeg);
    }
    for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly))
        files << f.readAll();
    }
  }
};

PhotoFolder &folder() {
  static PhotoFolder photos;
  return photos;
}

QImage thumbnail(const QByteArray &jpeg, bool decodeScaled) {
  QSize full;
  ReadJpegSize(jpeg, full);
  const int scale = decodeScaled ? JpegScaleForRatio(double(full.width()) / kThumbWidth) : 1;
  const QImage decoded = DecodeJpeg(jpeg, scale);
  const int height = int(double(full.height()) * kThumbWidth / full.width() + 0.5);
  return Stretch(decoded, kThumbWidth, std::min(height, kThumbHeight), rfLanczos3);
}

double g_scaledSeconds = 0, g_fullSeconds = 0;

void runFolder(benchmark::State &state, bool decodeScaled, double &seconds) {
  const auto &files = folder().files;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const QByteArray &jpeg : files)
      benchmark::DoNotOptimize(thumbnail(jpeg, decodeScaled));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["photos"] = double(files.size());
  state.counters["ms_per_photo"] = seconds * 1000.0 / std::max<qsizetype>(1, files.size());
}

void BM_ThumbnailsDecodeScaled(benchmark::State &state) { runFolder(state, true, g_scaledSeconds); }
void BM_ThumbnailsFullDecodeThenScale(benchmark::State &state) { runFolder(state, false, g_fullSeconds); }

BENCHMARK(BM_ThumbnailsDecodeScaled)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThumbnailsFullDecodeThenScale)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  folder();  // generate the photos before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_scaledSeconds > 0 && g_fullSeconds > 0)
    std::printf(
        "thumbnails of %d photos: decode-scaled %.2fs, full decode then scale %.2fs, ratio %.1fx "
        "(target >= 3x)\n",
        kPhotos, g_scaledSeconds, g_fullSeconds, g_fullSeconds / g_scaledSeconds);
  return 0;
}
