// Backup archive throughput against zlib's own compress/uncompress of the same bytes at the
// same level, measured in one run: 200 MB of generated text-like tables and JPEG-like data.
#include "common/BackupFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace {

constexpr qint64 kTotalBytes = 200ll << 20;

// Table rows much like an export of contacts and listings: compress well, but not trivially.
QByteArray tableText(qsizetype n, quint32 seed) {
  QRandomGenerator rng(seed);
  static const char *streets[] = {"Kauri", "Rimu", "Totara", "Matai", "Harbour", "Beach", "Station", "Church"};
  static const char *names[] = {"Smith", "Brown", "Wilson", "Taylor", "Ngata", "Walker", "Young", "Harris"};
  QByteArray b;
  b.reserve(n + 200);
  while (b.size() < n) {
    b += QByteArray::number(rng.bounded(100000)) + '\t' + names[rng.bounded(8)] + '\t' +
         QByteArray::number(rng.bounded(1, 400)) + ' ' + streets[rng.bounded(8)] + " Road\t" +
         QByteArray::number(rng.bounded(150000, 2000000)) + "\t0" + QByteArray::number(rng.bounded(21, 29)) + ' ' +
         QByteArray::number(rng.bounded(1000000, 9999999)) + "\tY\tN\r\n";
  }
  b.resize(n);
  return b;
}

// A JPEG's entropy-coded data does not compress: a header, then random bytes.
QByteArray jpegLike(qsizetype n, quint32 seed) {
  QRandomGenerator rng(seed);
  QByteArray b(n, '\0');
  auto *w = reinterpret_cast<quint32 *>(b.data());
  for (qsizetype i = 0; i < n / 4; ++i)
    w[i] = rng.generate();
  static const char soi[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF";
  memcpy(b.data(), soi, std::min<qsizetype>(n, 10));
  return b;
}

struct Corpus {
  QTemporaryDir dir;
  std::vector<QByteArray> files;
  qint64 bytes = 0;
  Corpus() {
    QDir().mkpath(dir.path() + "/data/pics");
    quint32 seed = 1;
    while (bytes < kTotalBytes) {
      const bool table = seed % 3 == 0;  // about a third tables, the rest photos
      const qsizetype size = table ? 2'000'000 + qsizetype(seed % 7) * 500'000 : 150'000 + qsizetype(seed % 11) * 40'000;
      QByteArray data = table ? tableText(size, seed) : jpegLike(size, seed);
      const QString name = table ? QStringLiteral("/data/table%1.db").arg(seed) : QStringLiteral("/data/pics/p%1.jpg").arg(seed);
      QFile f(dir.path() + name);
      f.open(QIODevice::WriteOnly);
      f.write(data);
      bytes += data.size();
      files.push_back(std::move(data));
      ++seed;
    }
  }
};

Corpus &corpus() {
  static Corpus c;
  return c;
}

int levelOf(kivo::TCompressionLevel l) {
  switch (l) {
  case kivo::clFastest: return 1;
  case kivo::clNone: return 0;
  case kivo::clDefault: return Z_DEFAULT_COMPRESSION;
  case kivo::clMax: return 9;
  }
  return Z_DEFAULT_COMPRESSION;
}

void BM_ArchiveAndRestore(benchmark::State &state) {
  const auto level = static_cast<kivo::TCompressionLevel>(state.range(0));
  Corpus &c = corpus();
  const QString root = c.dir.path();
  double archiveSec = 0, restoreSec = 0, zlibCompSec = 0, zlibUncompSec = 0;
  qint64 archiveBytes = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    kivo::TBackupFile b;
    b.setCompressionLevel(level);
    t.start();
    const bool okB = b.Backup({root + "/data/*.* /s"}, root + "/out.bck");
    archiveSec += t.nsecsElapsed() / 1e9;
    archiveBytes = QFileInfo(root + "/out.bck").size();

    QDir(root + "/restored").removeRecursively();
    kivo::TBackupFile r;
    t.start();
    const bool okR = r.Restore(root + "/out.bck", root + "/restored");
    restoreSec += t.nsecsElapsed() / 1e9;
    if (!okB || !okR) {
      state.SkipWithError("backup or restore failed");
      return;
    }

    // zlib alone on the same bytes, already in memory: one compress2 and one uncompress per file.
    std::vector<QByteArray> packed;
    packed.reserve(c.files.size());
    t.start();
    for (const QByteArray &f : c.files) {
      QByteArray out(qsizetype(compressBound(uLong(f.size()))), '\0');
      uLongf len = uLongf(out.size());
      compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(f.constData()),
                uLong(f.size()), levelOf(level));
      out.resize(qsizetype(len));
      packed.push_back(std::move(out));
    }
    zlibCompSec += t.nsecsElapsed() / 1e9;
    QByteArray back;
    t.start();
    for (size_t i = 0; i < packed.size(); ++i) {
      back.resize(c.files[i].size());
      uLongf len = uLongf(back.size());
      uncompress(reinterpret_cast<Bytef *>(back.data()), &len, reinterpret_cast<const Bytef *>(packed[i].constData()),
                 uLong(packed[i].size()));
      benchmark::DoNotOptimize(back.data());
    }
    zlibUncompSec += t.nsecsElapsed() / 1e9;
  }
  const double mb = double(c.bytes) / (1 << 20) * double(state.iterations());
  state.counters["archive_MBps"] = mb / archiveSec;
  state.counters["restore_MBps"] = mb / restoreSec;
  state.counters["zlib_compress_MBps"] = mb / zlibCompSec;
  state.counters["zlib_uncompress_MBps"] = mb / zlibUncompSec;
  // Targets: at least 0.8 both ways.
  state.counters["archive_vs_zlib"] = zlibCompSec / archiveSec;
  state.counters["restore_vs_zlib"] = zlibUncompSec / restoreSec;
  state.counters["archive_ratio"] = double(archiveBytes) / double(c.bytes);
}

BENCHMARK(BM_ArchiveAndRestore)
    ->ArgName("level")
    ->Arg(kivo::clMax)
    ->Arg(kivo::clFastest)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
