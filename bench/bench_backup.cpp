// Backup archive throughput against zlib's own compress/uncompress of the same bytes at the
// same level, measured in one run: 200 MB of generated text-like tables and JPEG-like data.
#include "archive/BackupFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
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
      const qsizetype size =
          table ? 2'000'000 + qsizetype(seed % 7) * 500'000 : 150'000 + qsizetype(seed % 11) * 40'000;
      QByteArray data = table ? tableText(size, seed) : jpegLike(size, seed);
      const QString name =
          table ? QStringLiteral("/data/table%1.db").arg(seed) : QStringLiteral("/data/pics/p%1.jpg").arg(seed);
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

// Wall and CPU seconds of one timed step; the best of several rounds is kept, which is what the
// code can do when the shared machine leaves it alone.
struct Clock {
  QElapsedTimer wall;
  timespec cpu{};
  void start() {
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    wall.start();
  }
  void stop(double &bestWall, double &bestCpu) const {
    const double w = double(wall.nsecsElapsed()) / 1e9;
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    const double c = double(now.tv_sec - cpu.tv_sec) + double(now.tv_nsec - cpu.tv_nsec) / 1e9;
    bestWall = std::min(bestWall, w);
    bestCpu = std::min(bestCpu, c);
  }
};

struct Best {
  double wall = 1e30, cpu = 1e30;
};

constexpr int kBlock = 16384;
constexpr int kRounds = 3;

// zlib on the same bytes, whole files: one compress2 and one uncompress per file (the target's
// yardstick), and the same in the archive's own 16 KiB blocks (a block that does not shrink is
// kept as it is, as the archive keeps it), which is the least any reader of the format must do.
void zlibWhole(const std::vector<QByteArray> &files, int level, Best &comp, Best &uncomp) {
  Clock t;
  std::vector<QByteArray> packed;
  packed.reserve(files.size());
  t.start();
  for (const QByteArray &f : files) {
    QByteArray out(qsizetype(compressBound(uLong(f.size()))), '\0');
    uLongf len = uLongf(out.size());
    compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(f.constData()),
              uLong(f.size()), level);
    out.resize(qsizetype(len));
    packed.push_back(std::move(out));
  }
  t.stop(comp.wall, comp.cpu);
  QByteArray back;
  t.start();
  for (size_t i = 0; i < packed.size(); ++i) {
    back.resize(files[i].size());
    uLongf len = uLongf(back.size());
    uncompress(reinterpret_cast<Bytef *>(back.data()), &len, reinterpret_cast<const Bytef *>(packed[i].constData()),
               uLong(packed[i].size()));
    benchmark::DoNotOptimize(back.data());
  }
  t.stop(uncomp.wall, uncomp.cpu);
}

void zlibBlocks(const std::vector<QByteArray> &files, int level, Best &comp, Best &uncomp) {
  Clock t;
  std::vector<QByteArray> blocks;
  std::vector<bool> stored;
  t.start();
  for (const QByteArray &f : files) {
    for (qsizetype at = 0; at < f.size(); at += kBlock) {
      const qsizetype n = std::min<qsizetype>(kBlock, f.size() - at);
      QByteArray out(qsizetype(compressBound(uLong(n))), '\0');
      uLongf len = uLongf(out.size());
      compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(f.constData() + at),
                uLong(n), level);
      const bool keep = qsizetype(len) >= n;
      out = keep ? f.mid(at, n) : out.left(qsizetype(len));
      blocks.push_back(std::move(out));
      stored.push_back(keep);
    }
  }
  t.stop(comp.wall, comp.cpu);
  QByteArray back(kBlock, '\0');
  t.start();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (stored[i]) {
      memcpy(back.data(), blocks[i].constData(), size_t(blocks[i].size()));
    } else {
      uLongf len = kBlock;
      uncompress(reinterpret_cast<Bytef *>(back.data()), &len, reinterpret_cast<const Bytef *>(blocks[i].constData()),
                 uLong(blocks[i].size()));
    }
    benchmark::DoNotOptimize(back.data());
  }
  t.stop(uncomp.wall, uncomp.cpu);
}

// Archive and restore the corpus, zlib on the same bytes at the same level, all in one run and
// interleaved round by round so that the machine's load falls on each alike.
void BM_ArchiveAndRestore(benchmark::State &state) {
  const auto level = static_cast<kivo::TCompressionLevel>(state.range(0));
  Corpus &c = corpus();
  const QString root = c.dir.path();
  Best archive, restore, zComp, zUncomp, bComp, bUncomp;
  qint64 archiveBytes = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      Clock t;
      kivo::TBackupFile b;
      b.setCompressionLevel(level);
      t.start();
      const bool okB = b.Backup({root + "/data/*.* /s"}, root + "/out.bck");
      t.stop(archive.wall, archive.cpu);
      archiveBytes = QFileInfo(root + "/out.bck").size();

      QDir(root + "/restored").removeRecursively();
      kivo::TBackupFile r;
      t.start();
      const bool okR = r.Restore(root + "/out.bck", root + "/restored");
      t.stop(restore.wall, restore.cpu);
      if (!okB || !okR) {
        state.SkipWithError("backup or restore failed");
        return;
      }
      zlibWhole(c.files, levelOf(level), zComp, zUncomp);
      zlibBlocks(c.files, levelOf(level), bComp, bUncomp);
    }
  }
  const double mb = double(c.bytes) / (1 << 20);
  state.counters["archive_MBps"] = mb / archive.wall;
  state.counters["restore_MBps"] = mb / restore.wall;
  state.counters["zlib_compress_MBps"] = mb / zComp.wall;
  state.counters["zlib_uncompress_MBps"] = mb / zUncomp.wall;
  // Targets: at least 0.8 both ways against zlib on whole files.
  state.counters["archive_vs_zlib"] = zComp.wall / archive.wall;
  state.counters["restore_vs_zlib"] = zUncomp.wall / restore.wall;
  // The same by CPU time, steadier on a shared machine.
  state.counters["archive_vs_zlib_cpu"] = zComp.cpu / archive.cpu;
  state.counters["restore_vs_zlib_cpu"] = zUncomp.cpu / restore.cpu;
  // Against zlib on the format's own 16 KiB blocks: what the reader adds beyond the format's cost.
  state.counters["restore_vs_zlib_blocks"] = bUncomp.wall / restore.wall;
  state.counters["zlib_blocks_vs_whole"] = zUncomp.wall / bUncomp.wall;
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
