// The memory a read-in takes for a large file: a 200 MB transfer file ("kivovd.trn": listings of
// 130 value lines, alterations with adverts, activities) and a 200 MB buyer file ("kivobuy.txt",
// 34 lines a buyer), both in Windows-1252 with CR LF and a trailing end-of-file mark, written to
// disk and then taken through the reader's file reading as the read-in does it (the checks that
// refuse a file before anything is written, then every record handed to the writer), without a
// database: the database side writes one record at a time either way.
//
// Counters: peak_rss_mb, the process's peak resident memory during the read (its high-water mark
// is reset before each case); rows_per_s, records read per second of the thread's CPU time, the
// best of the iterations; rows and MB. Target: peak_rss_mb under 300 for each file.
//
// KIVO_BENCH_READIN_MB (default 200) sets the size of both files.
#include "transfer/LegacyTextFiles.h"
#include "transfer/TrnReader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace kivo;

namespace {

qint64 targetBytes() {
  const char *mb = std::getenv("KIVO_BENCH_READIN_MB");
  const qint64 n = mb ? QByteArray(mb).toLongLong() : 0;
  return (n > 0 ? n : 200) * 1024 * 1024;
}

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The process's peak resident memory in MB (VmHWM), and its reset to what is resident now.
double peakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return -1;
}
void resetPeakRss() {
  if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Lines put together a block at a time and written out, so that the file never sits in memory.
class FileWriter {
public:
  explicit FileWriter(const QString &path) : m_file(path) { m_ok = m_file.open(QIODevice::WriteOnly); }
  void line(const QByteArray &text) {
    m_block += text;
    m_block += "\r\n";
    if (m_block.size() > (1 << 20))
      flush();
  }
  qint64 size() const { return m_file.size() + m_block.size(); }
  bool finish() {
    m_block += '\x1a';
    flush();
    m_file.close();
    return m_ok;
  }

private:
  void flush() {
    m_ok = m_ok && m_file.write(m_block) == m_block.size();
    m_block.clear();
  }
  QFile m_file;
  QByteArray m_block;
  bool m_ok = false;
};

QByteArray at(QByteArray line, int column, const QByteArray &text) {
  if (line.size() < column - 1 + text.size())
    line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
  return line;
}

// Listings to two thirds of the size, then alterations (one advert in ten), then activities.
bool writeTrn(const QString &path, qint64 target) {
  FileWriter out(path);
  out.line("KIVORA TRANSFER");
  out.line("OFFICE");
  out.line(at("Date:", 7, "15/03/2024"));
  out.line(at("Lines per listing", 33, "130"));
  for (int n = 0; out.size() < target * 2 / 3; ++n) {
    const QByteArray ref = "LH" + QByteArray::number(100000 + n);
    out.line(at(at("NEW", 5, "15/03/2024"), 16, ref));
    for (int v = 1; v <= 130; ++v) {
      switch (v) {
      case 1: out.line(ref); break;
      case 2: out.line("$" + QByteArray::number(400000 + n % 500000) + " NEW"); break;
      case 3: out.line("A"); break;
      case 6: out.line("kauri rd"); break;
      case 7: out.line(QByteArray::number(n % 300 + 1)); break;
      case 8: out.line("REMUERA"); break;
      case 76: out.line("Sunny family home with a view over the harbour, close to schools and shops"); break;
      default: out.line(v % 4 == 0 ? QByteArray("Caf\xe9 nearby") : QByteArray::number(v * n % 977));
      }
    }
  }
  out.line("END");
  for (int n = 0; out.size() < target * 5 / 6; ++n) {
    const QByteArray ref = "LH" + QByteArray::number(100000 + n);
    if (n % 10 == 0) {
      out.line(at(at(at("ADP", 5, "15/03/2024"), 32, ref), 41, "advert"));
      out.line("A sunny home");
      out.line("Three bedrooms, a garden and a garage close to schools");
      out.line("@@@@@@@@@@@");
      out.line("Garage, garden");
      out.line("@@@@@@@@@@@");
    } else {
      out.line(at(at(at(at("PRI", 5, "15/03/2024"), 32, ref), 41, "450000"), 102, "440000"));
    }
  }
  out.line("");
  out.line("ACTIVITY");
  for (int n = 0; out.size() < target; ++n)
    out.line(at(at(at(at(at("", 10, "LH" + QByteArray::number(100000 + n)), 19, "AB1234"), 26, "15/03/2024"), 37, "P"),
                39, "Phoned the vendor about the open home"));
  return out.finish();
}

bool writeBuyers(const QString &path, qint64 target) {
  FileWriter out(path);
  for (int n = 0; out.size() < target; ++n) {
    for (int v = 1; v <= 34; ++v) {
      switch (v) {
      case 1: out.line("Mr & Mrs"); break;
      case 2: out.line("B" + QByteArray::number(100000 + n)); break;
      case 3: out.line("15/03/2024"); break;
      case 4: out.line("Surname" + QByteArray::number(n)); break;
      case 5: out.line("12 Kauri Road"); break;
      case 6: out.line("Remuera"); break;
      case 7: out.line("09 555 " + QByteArray::number(n % 10000)); break;
      case 13: out.line("$650,000"); break;
      case 14: out.line("600"); break;
      case 29: out.line(QByteArray::number(n % 5 + 1)); break;
      case 31: out.line("Caf\xe9 owner"); break;
      default: out.line(v % 3 == 0 ? QByteArray("") : QByteArray("A buyer looking for a three bedroom home"));
      }
    }
  }
  return out.finish();
}

struct Files {
  QTemporaryDir dir;
  QString trn, buyers;
  bool ok = false;
  Files() {
    trn = dir.filePath(QStringLiteral("kivovd.trn"));
    buyers = dir.filePath(QStringLiteral("kivobuy.txt"));
    ok = dir.isValid() && writeTrn(trn, targetBytes()) && writeBuyers(buyers, targetBytes());
  }
};
Files &files() {
  static Files f;
  return f;
}

void report(benchmark::State &state, double best, qint64 rows, const QString &path, double peak) {
  state.counters["peak_rss_mb"] = peak;
  state.counters["rows"] = double(rows);
  state.counters["rows_per_s"] = best > 0 ? double(rows) / best : 0;
  state.counters["MB"] = double(QFile(path).size()) / (1024 * 1024);
}

// The number of records the read-in hands to its writer, read as the read-in reads them: the file
// checked whole, then parsed again a record at a time.
qint64 readTrn(const QString &path, QString &error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return -1;
  }
  TrnFile trn;
  if (!ParseTrnStream(file, QStringLiteral("kivovd.trn"), trn, {})) {
    error = trn.error;
    return -1;
  }
  const TrnFile checked = trn;
  qint64 rows = 0;
  const TrnRecordHandlers count{
      [&](const TrnFile &, const TrnListing &l) { return rows += !l.values.isEmpty(), true; },
      [&](const TrnFile &, const TrnAlteration &a) { return rows += !a.code.isEmpty(), true; },
      [&](const TrnFile &, const TrnActivity &a) { return rows += !a.ref.isEmpty(), true; }};
  if (!ParseTrnStream(file, QStringLiteral("kivovd.trn"), trn, count, &checked)) {
    error = trn.error;
    return -1;
  }
  return rows;
}

qint64 readBuyers(const QString &path, QString &error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return -1;
  }
  LegacyTextFile checked;
  if (!ParseLegacyTextStream(file, QStringLiteral("kivobuy.txt"), LegacyFileKind::Buyers, checked, {})) {
    error = checked.error;
    return -1;
  }
  // The second parse as the reader makes it, with what the check found.
  LegacyTextFile parsed;
  qint64 rows = 0;
  if (!ParseLegacyTextStream(
          file, QStringLiteral("kivobuy.txt"), LegacyFileKind::Buyers, parsed,
          [&rows](const LegacyRecord &r) { return rows += r.problem.isEmpty(), true; }, &checked)) {
    error = parsed.error;
    return -1;
  }
  return rows;
}

template <qint64 (*read)(const QString &, QString &)>
void ReadFile(benchmark::State &state, bool trn) {
  Files &f = files();
  if (!f.ok) {
    state.SkipWithError("the files could not be written");
    return;
  }
  const QString path = trn ? f.trn : f.buyers;
  resetPeakRss();
  double best = 0;
  qint64 rows = 0;
  for (auto _ : state) {
    QString error;
    const double t = threadSeconds();
    rows = read(path, error);
    const double seconds = threadSeconds() - t;
    best = best > 0 ? qMin(best, seconds) : seconds;
    if (rows < 0) {
      state.SkipWithError(qPrintable(error));
      return;
    }
  }
  report(state, best, rows, path, peakRssMb());
}

void TrnFileRead(benchmark::State &state) { ReadFile<readTrn>(state, true); }
void BuyerFileRead(benchmark::State &state) { ReadFile<readBuyers>(state, false); }

}  // namespace

BENCHMARK(TrnFileRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BuyerFileRead)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
