// A three-page contract of 300 objects a page over A4 scans at 300 dpi: opening the ".wpf" file,
// filling every object through the refresh event and writing the pages to PDF as printed, against
// drawing the same texts at the same places straight onto QPdfWriter. Target: within 2x of the
// straight drawing and under 300 ms.
#include "contractform/ContractForm.h"
#include "contractform/ContractFormFile.h"
#include "contractform/ContractRender.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace kivo;

namespace {

constexpr int kPages = 3;
constexpr int kObjectsPerPage = 300;

// Best time in seconds of each benchmark, written by timed() and read by main; 0 means the
// benchmark has not run.
double g_contract = 0;
double g_straight = 0;
// Made on the first call and removed with its contents at exit; the contract and both PDFs are
// written here.
QTemporaryDir &benchDir() {
  static QTemporaryDir dir;
  return dir;
}

// An A4 page scanned at 300 dpi: ruled lines on off-white, as JPEG.
QByteArray scan() {
  // 210 x 297 mm at 300 dots per inch: 210 / 25.4 * 300 is about 2480, 297 / 25.4 * 300 about
  // 3508.
  QImage image(2480, 3508, QImage::Format_RGB32);
  image.fill(QColor(238, 236, 228));
  QPainter p(&image);
  p.setPen(QPen(QColor(80, 80, 80), 3));
  for (int y = 200; y < image.height() - 200; y += 90)
    p.drawLine(150, y, image.width() - 150, y);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

// Millimetres on the page, three columns by a hundred rows. The last object, n = 299, falls in
// column 2, row 99, at x = 139 and y = 279.3, so its box still ends inside A4.
QRectF placeOf(int n) { return QRectF(15 + (n % 3) * 62, 12 + (n / 3) * 2.7, 60, 2.6); }
QString valueOf(int page, int n) { return QStringLiteral("Value %1-%2 Kowhai Road").arg(page).arg(n); }

// Built once, on the call main makes before the benchmarks start, so drawing the scan and saving
// the form stay out of the timings.
const QString &contractFile() {
  static const QString file = [] {
    TWPForm form;
    const QByteArray background = scan();
    for (int p = 0; p < kPages; ++p) {
      TWPFPage page;
      page.background = background;
      for (int n = 0; n < kObjectsPerPage; ++n) {
        TWPFObject o;
        // The name carries page and number, which the refresh handler parses back out.
        o.dataName = QStringLiteral("Field%1_%2").arg(p).arg(n);
        o.rect = placeOf(n);
        o.font.pointSize = 6;
        page.objects << o;
      }
      form.pages << page;
    }
    const QString name = benchDir().filePath(QStringLiteral("contract.wpf"));
    if (!SaveContractForm(form, name))
      std::fprintf(stderr, "the contract could not be written\n");
    return name;
  }();
  return file;
}

// Keeps the shortest run in best, timed by its own clock around work() alone.
template <class Work>
void timed(benchmark::State &state, double &best, Work work) {
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    work();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (best == 0 || seconds < best)
      best = seconds;
  }
}

void BM_OpenFillWritePdf(benchmark::State &state) {
  const QString pdf = benchDir().filePath(QStringLiteral("contract.pdf"));
  timed(state, g_contract, [&pdf] {
    TWPForm form;
    if (!LoadContractForm(contractFile(), form))
      std::fprintf(stderr, "the contract does not open\n");
    form.OnRefreshData = [](TWPForm &, TWPFObject &o) {
      // "Field2_17" becomes "2_17", then page 2 and number 17, giving the same text valueOf()
      // hands the straight drawing.
      const QString numbers = o.dataName.mid(5);  // "Field<page>_<n>"
      o.text = valueOf(numbers.section(QLatin1Char('_'), 0, 0).toInt(), numbers.section(QLatin1Char('_'), 1).toInt());
    };
    form.RefreshAllData();
    QString error;
    if (!WriteContractPdf(form, pdf, {}, &error))
      std::fprintf(stderr, "%s\n", qPrintable(error));
  });
}

void BM_StraightPdf(benchmark::State &state) {
  const QString pdf = benchDir().filePath(QStringLiteral("straight.pdf"));
  timed(state, g_straight, [&pdf] {
    QPdfWriter writer(pdf);
    // Resolution, page size and margins come before the painter, since the first page is laid out
    // when painting begins.
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(6);
    painter.setFont(font);
    // Dots per millimetre, about 47.2, so a 60 mm box is about 2835 dots wide.
    const double dpm = 1200 / 25.4;
    // The writer starts on its first page, so a new one is asked for from the second page on.
    for (int p = 0; p < kPages; ++p) {
      if (p)
        writer.newPage();
      for (int n = 0; n < kObjectsPerPage; ++n) {
        const QRectF mm = placeOf(n);
        painter.drawText(QRectF(mm.x() * dpm, mm.y() * dpm, mm.width() * dpm, mm.height() * dpm),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, valueOf(p, n));
      }
    }
  });
}

BENCHMARK(BM_OpenFillWritePdf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StraightPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  // Qt picks its platform plugin while the application object is constructed, so this must be set
  // before it; no display is then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  contractFile();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("contract of %d pages x %d objects over 300 dpi scans\n", kPages, kObjectsPerPage);
  // A benchmark left out by a filter leaves its time at 0, and no ratio can be given.
  if (g_contract > 0 && g_straight > 0)
    std::printf(
        "  open, fill and PDF %.1fms (target < 300ms), straight QPdfWriter %.1fms, ratio %.2fx (target <= 2x)\n",
        g_contract * 1000, g_straight * 1000, g_contract / g_straight);
  return 0;
}
