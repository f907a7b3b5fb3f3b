// The listing and contact readers' parsing speed, without a database.
//
// VisionLines: 50 MB of Vision transfer lines (232 lines a listing) parsed into listing records,
// against a plain read of the same bytes line by line into text.
// VCards: 20,000 vCards (3.0, folded lines, several phones and e-mails) parsed into contact
// records, against the plain read of the same bytes into logical lines (folded lines joined, as
// any vCard reader must).
// Each reports both times (the thread's CPU time, the best of its iterations, so that other work
// on a busy machine does not count) and the parser's throughput as a share of the plain read's
// ("share"; target: at least 0.30); VCards also the fewest page faults of a parse.
// AddressBook: what a user reading in a large address book waits for and what it costs the
// machine: 50,000 cards made of the real cards of the reference folder (phones, Outlook and
// Evolution exports, 2.1 to 4.0, photos among them: some 250 MB) read into contacts. Targets: at
// least 25,000 cards a second ("cards_per_s": an address book of 50,000 contacts read within two
// seconds), and a peak of the process's memory while reading at most half the file's size above
// what it held before ("peak_per_file": the file is never held a second time, nor its cards all at
// once; what stays is each card's contact).
#include "transfer/ContactImport.h"
#include "transfer/VisionFiles.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <ctime>
#include <fstream>
#include <string>

#include <sys/resource.h>

using namespace kivo;

namespace {

// The plain read the parsers are measured against: every line of the bytes (without its CR LF)
// decoded into text.
qint64 plainLineRead(const QByteArray &bytes) {
  qint64 chars = 0;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0)
      end = bytes.size();
    const qsizetype length = end > start && bytes[end - 1] == '\r' ? end - start - 1 : end - start;
    const QString line = QString::fromUtf8(bytes.constData() + start, length);
    chars += line.size();
    start = end + 1;
  }
  return chars;
}

// The same for vCards: a line that begins with a blank continues the one before it, so each
// logical line is put together before it is decoded.
qint64 plainUnfoldedRead(const QByteArray &bytes) {
  qint64 chars = 0;
  QByteArray logical;
  const auto lineAt = [&bytes](qsizetype start, qsizetype &next) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0)
      end = bytes.size();
    next = end + 1;
    return QByteArrayView(bytes).sliced(start, end > start && bytes[end - 1] == '\r' ? end - start - 1 : end - start);
  };
  qsizetype start = 0, next = 0;
  while (start < bytes.size()) {
    QByteArrayView line = lineAt(start, next);
    if (next < bytes.size() && (bytes[next] == ' ' || bytes[next] == '\t')) {
      logical = line.toByteArray();
      while (next < bytes.size() && (bytes[next] == ' ' || bytes[next] == '\t'))
        logical += lineAt(next, next).sliced(1);
      line = logical;
    }
    chars += QString::fromUtf8(line).size();
    start = next;
  }
  return chars;
}

// CPU time of this thread, in seconds.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Page faults of this thread so far that needed no read (memory taken from the system afresh).
long threadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// The process's resident memory (VmRSS) or its peak since the peak was last reset (VmHWM), in
// bytes; 0 when it cannot be read.
qint64 residentBytes(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0)
      return std::stoll(line.substr(prefix.size())) * 1024;  // given in kB
  return 0;
}

// Lowers the recorded peak of resident memory to what the process holds now.
void resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The best of a benchmark's iterations: a busy machine only ever makes a run slower.
void keepBest(double &best, double seconds) { best = best > 0 ? qMin(best, seconds) : seconds; }

QByteArray visionBytes(qsizetype target) {
  QByteArray out;
  out.reserve(target + 4096);
  int n = 0;
  while (out.size() < target) {
    ++n;
    for (int f = 0; f < 232; ++f) {
      switch (f) {
      case 0: out += "0"; break;
      case 1: out += "LH" + QByteArray::number(100000 + n); break;
      case 2: out += "E"; break;
      case 3: out += "12 MAR 2024"; break;
      case 4: out += QByteArray::number(400000 + n % 500000); break;
      case 5: out += QByteArray::number(n % 300 + 1); break;
      case 6: out += "Kauri Road"; break;
      case 7: out += "Remuera"; break;
      default:
        out +=
            f % 3 == 0 ? QByteArray("Sunny family home with a view over the harbour") : QByteArray::number(f * n % 977);
      }
      out += "\r\n";
    }
  }
  return out;
}

QByteArray vcardBytes(int cards) {
  QByteArray out;
  for (int i = 0; i < cards; ++i) {
    const QByteArray n = QByteArray::number(i);
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Surname" + n + ";Given;Middle;;\r\nFN:Given Middle Surname" + n +
           "\r\nORG:Agency " + n + "\r\nTEL;TYPE=HOME:09 555 " + n + "\r\nTEL;TYPE=CELL:021 555 " + n +
           "\r\nTEL;TYPE=WORK:09 444 " + n + "\r\nEMAIL;TYPE=INTERNET:person" + n +
           "@example.com\r\nADR;TYPE=HOME:;;12 Kauri Road;Remuera;Auckland;1050;New Zealand\r\n"
           "NOTE:A buyer looking for a three bedroom home close to schools\\, with a garden\r\n"
           "  and a garage.\r\nUID:bench-" +
           n + "\r\nEND:VCARD\r\n";
  }
  return out;
}

// The real cards of the reference folder, one file after another, repeated to `cards` cards or more.
QByteArray referenceCardBytes(int cards, int &made) {
  const QDir folder(QStringLiteral("/work/shared/reference/vcard"));
  QByteArray round;
  int perRound = 0;
  for (const QString &name : folder.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
    QFile f(folder.filePath(name));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    QByteArray bytes = f.readAll();
    perRound += int(bytes.count("BEGIN:VCARD"));
    if (!bytes.endsWith('\n'))
      bytes += "\r\n";
    round += bytes;
  }
  QByteArray out;
  made = 0;
  while (perRound > 0 && made < cards) {
    out += round;
    made += perRound;
  }
  return out;
}

void reportShare(benchmark::State &state, double parse, double read, qsizetype bytes) {
  state.counters["parse_ms"] = parse * 1000;
  state.counters["plain_read_ms"] = read * 1000;
  state.counters["share"] = parse > 0 ? read / parse : 0;
  state.counters["MB"] = double(bytes) / (1024 * 1024);
}

void VisionLines(benchmark::State &state) {
  const QByteArray bytes = visionBytes(50 * 1024 * 1024);
  VisionOptions options;
  double parse = 0, read = 0;
  for (auto _ : state) {
    double t = threadSeconds();
    const VisionListings v = ParseVisionListings(bytes, QStringLiteral("vision.txt"), options);
    keepBest(parse, threadSeconds() - t);
    benchmark::DoNotOptimize(v.file.records.size());
    if (!v.file.ok())
      state.SkipWithError(qPrintable(v.file.error));
    t = threadSeconds();
    benchmark::DoNotOptimize(plainLineRead(bytes));
    keepBest(read, threadSeconds() - t);
  }
  reportShare(state, parse, read, bytes.size());
}

void VCards(benchmark::State &state) {
  const QByteArray bytes = vcardBytes(20000);
  double parse = 0, read = 0;
  long faults = -1;
  for (auto _ : state) {
    const long faultsBefore = threadFaults();
    double t = threadSeconds();
    const ContactImportFile f = ParseVCardContacts(bytes, QStringLiteral("bench.vcf"));
    keepBest(parse, threadSeconds() - t);
    faults = faults < 0 ? threadFaults() - faultsBefore : qMin(faults, threadFaults() - faultsBefore);
    benchmark::DoNotOptimize(f.records.size());
    t = threadSeconds();
    benchmark::DoNotOptimize(plainUnfoldedRead(bytes));
    keepBest(read, threadSeconds() - t);
  }
  reportShare(state, parse, read, bytes.size());
  // The fewest page faults of a parse: memory the parse took from the system rather than reused.
  state.counters["parse_faults"] = double(faults);
}

void AddressBook(benchmark::State &state) {
  int cards = 0;
  const QByteArray bytes = referenceCardBytes(50000, cards);
  if (cards == 0) {
    state.SkipWithError("the reference cards could not be read");
    return;
  }
  double parse = 0;
  qint64 peak = -1;
  for (auto _ : state) {
    const qint64 before = residentBytes("VmRSS");
    resetPeakResident();
    const double t = threadSeconds();
    ContactImportFile f = ParseVCardContacts(bytes, QStringLiteral("addressbook.vcf"));
    keepBest(parse, threadSeconds() - t);
    const qint64 grown = residentBytes("VmHWM") - before;
    peak = qMax(peak, grown);  // the first read, before freed memory is there to reuse, counts
    if (f.records.isEmpty())
      state.SkipWithError("no card was read");
    benchmark::DoNotOptimize(f.records.size());
  }
  state.counters["cards"] = cards;
  state.counters["cards_per_s"] = parse > 0 ? cards / parse : 0;
  state.counters["file_MB"] = double(bytes.size()) / (1024 * 1024);
  state.counters["peak_MB"] = double(peak) / (1024 * 1024);
  state.counters["peak_per_file"] = bytes.isEmpty() ? 0 : double(peak) / double(bytes.size());
}

}  // namespace

BENCHMARK(VisionLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(VCards)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AddressBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
