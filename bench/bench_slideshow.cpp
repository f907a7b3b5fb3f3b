// The rolling picture show over 200 camera-sized photos: the process's resident memory after
// every change must stay flat (only the picture shown and the next one are held, each decoded at
// about the screen's size), and one change (the next photo decoded) is timed.
#include "listings/PicShow.h"
#include "listings/RollingPictureShow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kivo;

namespace bench_slideshow {

constexpr int kPhotos = 200;
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

// Resident memory in MiB, from the kernel's count of pages.
double residentMiB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QTemporaryDir &folder() {
  static QTemporaryDir dir;
  return dir;
}

// 200 JPEG files: one photo drawn once, each file with its own number painted in, so every file
// differs and decodes in full.
void makePhotos() {
  QImage base(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(base.scanLine(y));
    for (int x = 0; x < kWidth; ++x)
      line[x] = qRgb((x * 255) / kWidth, (y * 255) / kHeight, ((x / 40 + y / 40) % 2) * 120 + 60);
  }
  for (int i = 0; i < kPhotos; ++i) {
    QImage photo = base;
    QPainter painter(&photo);
    painter.setFont(QFont(QStringLiteral("Sans"), 200));
    painter.drawText(photo.rect(), Qt::AlignCenter, QString::number(i));
    painter.end();
    photo.save(folder().filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0'))), "JPG", 85);
  }
}

double g_first = 0, g_peakAfterWarmUp = 0, g_last = 0, g_change = 0;

void BM_SlideShowMemory(benchmark::State &state) {
  for (auto _ : state) {
    TfRollingPictures show(QStringLiteral("RollingPictures"));
    show.resize(1920, 1080);
    show.picShow()->setAutoFrames(false);
    show.LoadFolder(folder().path());
    show.LoadNextPicture();
    double best = 0;
    for (int change = 0; change < kPhotos; ++change) {
      const auto start = std::chrono::steady_clock::now();
      show.ShowNextPicture();
      show.picShow()->setProgress(100);  // completes: the next photo is decoded
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      best = best == 0 ? seconds : std::min(best, seconds);
      const double rss = residentMiB();
      if (change == 9)
        g_first = rss;
      if (change >= 9)
        g_peakAfterWarmUp = std::max(g_peakAfterWarmUp, rss);
      g_last = rss;
    }
    g_change = best;
  }
  state.counters["rss_after_10_MiB"] = g_first;
  state.counters["rss_peak_MiB"] = g_peakAfterWarmUp;
  state.counters["best_change_ms"] = g_change * 1000.0;
}

BENCHMARK(BM_SlideShowMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace bench_slideshow

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench_slideshow::makePhotos();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using namespace bench_slideshow;
  std::printf("Slide show of %d photos of %dx%d on a 1920x1080 window:\n", kPhotos, kWidth, kHeight);
  std::printf(
      "  resident after 10 changes %.1f MiB, peak over the next 190 %.1f MiB, at the end %.1f MiB"
      " (target: flat)\n",
      g_first, g_peakAfterWarmUp, g_last);
  std::printf("  one change (transition started and ended, next photo decoded): best %.1f ms\n", g_change * 1000.0);
  return 0;
}
