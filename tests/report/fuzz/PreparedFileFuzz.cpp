// libFuzzer target: readPreparedReportFile on arbitrary bytes, under AddressSanitizer and UBSan.
// Besides memory and undefined-behaviour faults (and hangs and memory blow-ups, through libFuzzer's
// limits) it aborts when the answer breaks what the reader promises: a refusal always says why and
// names the file, nothing is handed back with it, an accepted file stays within the caps given,
// and what it accepts it writes back and reads again the same.
#include "report/PreparedFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "readPreparedReportFile broke a promise: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace kivo::report;
  static QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("input.qrp"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      broken("the input could not be written");
    }
    out.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  // Caps small enough that an accepted input never reaches libFuzzer's memory limit.
  PreparedFileLimits limits;
  limits.pages = 200;
  limits.images = 50;
  limits.elementsPerPage = 2000;
  limits.imageSide = 1024;
  limits.imagePixels = 1 << 20;
  limits.pageBytes = 1 << 20;
  limits.imageBytes = 4 << 20;
  limits.totalBytes = 64 << 20;
  const PreparedFileRead read = readPreparedReportFile(file, limits);
  if (!read.ok) {
    if (read.error.isEmpty() || !read.error.contains(file)) {
      broken("a refusal that does not name the file");
    }
    if (!read.report.pages.isEmpty()) {
      broken("pages handed back with a refusal");
    }
    return 0;
  }
  if (!read.error.isEmpty() || read.report.pages.isEmpty() || read.report.pages.size() > limits.pages) {
    broken("an accepted file out of its caps");
  }
  for (const PreparedPage &page : read.report.pages) {
    if (page.elements.size() > limits.elementsPerPage) {
      broken("a page over the element cap");
    }
  }
  const QString again = dir.filePath(QStringLiteral("again.qrp"));
  QString error;
  if (!writePreparedReportFile(read.report, again, &error)) {
    broken("an accepted file could not be written back");
  }
  const PreparedFileRead second = readPreparedReportFile(again, limits);
  if (!second.ok || second.report.pages.size() != read.report.pages.size() ||
      second.report.title != read.report.title) {
    broken("what was accepted does not read back the same");
  }
  for (int p = 0; p < read.report.pages.size(); ++p) {
    if (second.report.pages[p].elements.size() != read.report.pages[p].elements.size() ||
        second.report.pages[p].size != read.report.pages[p].size) {
      broken("a page changed on the way back");
    }
  }
  return 0;
}
