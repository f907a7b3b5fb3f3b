// The report engine on a thousand-page list: preparing it, preparing and writing it to PDF against
// raw QPdfWriter drawing the same strings at the same places (target: within 2x), the wait for the
// first page (target: under 1 s), and memory after preparing 100 and 1,000 pages: the process's
// resident size and the heap a prepared report holds, with pages past the window kept on disk (the
// default) and with every page in memory; and the heap the preview holds while a 100- and a
// 1,000-page report prepare into it and after (target: flat, 1,000 about as much as 100).
#include "db/MemDataset.h"
#include "documents/QRPrev.h"
#include "report/PdfExport.h"
#include "report/ReportBuilders.h"
#include "report/ReportEngine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace kivo;
using namespace kivo::report;
using namespace kivo::report::builders;

namespace {

// 297 - 20 - 12 - 8 leaves 257 mm for rows, and 257 / 5 = 51.4, so 51 whole rows fit. The checks
// for exactly 100 and 1,000 pages hold only while this agrees with the band heights in
// listDefinition().
constexpr int kRowsPerPage = 51;  // A4, 10 mm margins, 12 mm header, 8 mm footer, 5 mm rows

// Best times in seconds. 0 means not measured, and main() leaves out a line whose time is still 0.
double g_prepare = 0, g_prepareInMemory = 0, g_prepareAndPdf = 0, g_rawPdf = 0, g_firstPage = 0;
// Resident sizes in kB; the first two are differences from g_rssBase.
long g_rss100 = 0, g_rss1000 = 0, g_rssBase = 0;
// Heap bytes a prepared report holds, kB: [pages kept on disk past the window, all in memory][100, 1,000].
long g_heap[2][2] = {};
// Heap bytes the preview holds, kB: [100, 1,000 pages][the most while preparing, once finished].
long g_previewHeap[2][2] = {};

// Keeps the fastest run in best, where 0 stands for no time yet. Whatever work creates it also
// destroys before the clock is read, so freeing a report counts as part of its time.
template <typename Work>
void timed(benchmark::State &state, double &best, Work work) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || seconds < best)
      best = seconds;
  }
}

// Positions and sizes are in tenths of a millimetre: the height of 45 fits inside the 50 (5 mm)
// detail band.
Control column(const QString &name, const QString &field, int left, int width, Alignment alignment = Alignment::Left) {
  return makeDbText(name, QStringLiteral("Listings"), field, left, width, 45, alignment);
}

ReportDefinition listDefinition() {
  ReportDefinition def;
  def.datasets = {QStringLiteral("Listings")};
  // Built apart from the other columns because it also needs a mask. Its right edge, 1500 + 400 =
  // 1900, is the 190 mm left between the margins of an A4 page.
  Control price = column(QStringLiteral("Price"), QStringLiteral("Price"), 1500, 400, Alignment::Right);
  price.mask = QStringLiteral("$#,##0");
  def.bands = {
      makeBand(
          BandKind::PageHeader, QStringLiteral("Header"), 120,
          {makeControl(ControlKind::Label, QStringLiteral("Title"), QStringLiteral("Listings by code"), 0, 1000, 60)}),
      makeBand(BandKind::Detail, QStringLiteral("Row"), 50,
               {column(QStringLiteral("Code"), QStringLiteral("Code"), 0, 300),
                column(QStringLiteral("Suburb"), QStringLiteral("Suburb"), 350, 1000), price}),
      makeBand(BandKind::PageFooter, QStringLiteral("Footer"), 80,
               {makeControl(ControlKind::Expression, QStringLiteral("PageNo"),
                            QStringLiteral("'Page ' & PAGE & ' of ' & PAGES"), 0, 600, 50)}),
  };
  return def;
}

// Returns an open table with exactly enough rows to fill the pages: 100 pages take 5,100 rows. The
// caller owns it and must keep it while a report is prepared, as prepare() passes on only its
// address.
std::unique_ptr<db::MemDataset> listings(int pages) {
  auto table = std::make_unique<db::MemDataset>();
  table->addField(QStringLiteral("Code"), db::FieldType::Alpha, 10);
  table->addField(QStringLiteral("Suburb"), db::FieldType::Alpha, 30);
  table->addField(QStringLiteral("Price"), db::FieldType::Money);
  table->open();
  static const char *const suburbs[] = {"Karori", "Kelburn", "Brooklyn", "Island Bay", "Thorndon", "Newtown"};
  for (int i = 0; i < pages * kRowsPerPage; ++i) {
    table->append();
    // Row 42 becomes "L000042"; the last row of the large table, 50,999, still fits the six
    // digits.
    table->field(QStringLiteral("Code")).setAsString(QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0')));
    table->field(QStringLiteral("Suburb")).setAsString(QString::fromLatin1(suburbs[i % 6]));
    table->field(QStringLiteral("Price")).setAsFloat(300000 + 137.0 * i);
    table->post();
  }
  return table;
}

// Built on the first call and shared from then on. Callers fetch it before they start a clock or
// take a memory reading, so that building 51,000 rows is not charged to the report.
db::MemDataset &thousandPages() {
  static std::unique_ptr<db::MemDataset> table = listings(1000);
  return *table;
}

// The definition is built anew on each call, so its small cost is part of every time taken here.
PrepareResult prepare(db::MemDataset &table, const PrepareOptions &options = {}) {
  return prepareReport(listDefinition(), contextOf(QStringLiteral("Listings"), &table), options);
}

// Adds the bytes in use in malloc's arenas to those in blocks it mapped separately, which large
// allocations use and the first figure leaves out. It covers the whole process, so a caller
// subtracts an earlier reading.
long heapKb() {
  const struct mallinfo2 m = mallinfo2();
  return long((m.uordblks + m.hblkhd) / 1024);
}

long rssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n')) {
    // The line reads like "VmRSS:   12345 kB": cutting the six-character label and taking the
    // first word gives 12345, already in kB.
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

void BM_PrepareThousandPages(benchmark::State &state) {
  db::MemDataset &table = thousandPages();
  timed(state, g_prepare, [&] {
    const PrepareResult r = prepare(table);
    if (r.report.pages.size() != 1000)
      state.SkipWithError("not a thousand pages");
  });
}

// The same with every page kept in memory: what keeping pages past the window on disk costs.
void BM_PrepareThousandPagesInMemory(benchmark::State &state) {
  db::MemDataset &table = thousandPages();
  PrepareOptions options;
  // 0 lifts the limit on pages in memory; it does not mean that none are kept there.
  options.pagesInMemory = 0;
  timed(state, g_prepareInMemory, [&] {
    const PrepareResult r = prepare(table, options);
    if (r.report.pages.size() != 1000)
      state.SkipWithError("not a thousand pages");
  });
}

// Does its own timing because the moment wanted lies inside the preparation, where timed() cannot
// stop the clock.
void BM_FirstPageAvailable(benchmark::State &state) {
  db::MemDataset &table = thousandPages();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    double first = 0;
    PrepareOptions options;
    // Pages are numbered from 0 here, and the later calls leave the time alone.
    options.pageAvailable = [&](int page) {
      if (page == 0)
        first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Runs on to the last page, so the time the benchmark library shows is that of the whole
    // report; only g_firstPage holds the wait.
    prepare(table, options);
    if (g_firstPage == 0 || first < g_firstPage)
      g_firstPage = first;
  }
}

void BM_PrepareAndWritePdf(benchmark::State &state) {
  db::MemDataset &table = thousandPages();
  // Outside the timed work, so making and removing the directory is not counted. Each iteration
  // writes to the same file name.
  QTemporaryDir dir;
  timed(state, g_prepareAndPdf, [&] {
    const PrepareResult r = prepare(table);
    QString error;
    if (!exportReportToPdf(r.report, dir.filePath(QStringLiteral("list.pdf")), &error))
      state.SkipWithError(qPrintable(error));
  });
}

// The floor: QPdfWriter drawing the same strings in the same boxes with one font, no model.
void BM_RawPdfWriterSameStrings(benchmark::State &state) {
  // Preparing the report and collecting its strings happen before the clock starts, which leaves
  // only drawing and writing to be timed.
  const PrepareResult r = prepare(thousandPages());
  struct Text {
    QRectF box;
    int flags;
    QString text;
  };
  std::vector<std::vector<Text>> pages;
  for (const PreparedPage &stored : r.report.pages) {
    // A page past the window has been put on disk, so its elements are reached through
    // loadedPage() and not through the stored entry.
    const PreparedPage page = loadedPage(stored);
    std::vector<Text> texts;
    for (const PageElement &e : page.elements) {
      if (const auto *run = std::get_if<TextRun>(&e))
        texts.push_back({run->box, int(run->alignment), run->text});
    }
    pages.push_back(std::move(texts));
  }
  QTemporaryDir dir;
  timed(state, g_rawPdf, [&] {
    QPdfWriter writer(dir.filePath(QStringLiteral("raw.pdf")));
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    // Declared after the writer, so it is destroyed first and ends the painting while the writer
    // still exists, within the timed work.
    QPainter painter(&writer);
    // Boxes are in tenths of a millimetre, 254 to the inch, so one unit is about 4.72 dots and a
    // 50-unit row about 236.
    const double dots = 1200 / 254.0;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    painter.setFont(font);
    bool first = true;
    for (const auto &texts : pages) {
      // The painter starts on a page that is already open; asking for a new one before the first
      // text would leave a blank sheet in front.
      if (!first)
        writer.newPage();
      first = false;
      for (const Text &t : texts) {
        painter.drawText(QRectF(t.box.left() * dots, t.box.top() * dots, t.box.width() * dots, t.box.height() * dots),
                         t.flags, t.text);
      }
    }
  });
}

// The preview of a 100- and a 1,000-page list: the heap it holds while the pages arrive (sampled
// at each page) and once finished with the first, middle and last page drawn.
void BM_PreviewHeapAt100And1000Pages(benchmark::State &state) {
  auto hundred = listings(100);
  for (auto _ : state) {
    for (int size = 0; size < 2; ++size) {
      // Must come before the first heap reading: the large table may be built by this very call
      // and would otherwise count as held by the preview.
      db::MemDataset &table = size ? thousandPages() : *hundred;
      const long before = heapKb();
      long most = 0;
      {
        // The preview and the result live only in this block, so both are freed before the next
        // size takes its starting figure.
        TQRStandardPreview preview(std::make_shared<PreviewReport>());
        PrepareOptions options;
        options.pagePrepared = [&](int, const PreparedPage &) { most = std::max(most, heapKb() - before); };
        const PrepareResult r =
            prepareIntoPreview(&preview, listDefinition(), contextOf(QStringLiteral("Listings"), &table), options);
        if (r.status != PrepareResult::Status::Done || preview.PageCount() != (size ? 1000 : 100))
          state.SkipWithError("the preview did not get every page");
        // The preview counts pages from 1, so this draws 1, 50 and 100, or 1, 500 and 1,000. Any
        // heap that drawing leaves in use is then part of the finished figure.
        for (int page : {1, preview.PageCount() / 2, preview.PageCount()})
          preview.RenderPage(page, QSize(800, 1131));
        g_previewHeap[size][1] = heapKb() - before;
        // Drawing can raise the heap above every sample taken while preparing, so the finished
        // figure is included in the most.
        most = std::max(most, g_previewHeap[size][1]);
      }
      g_previewHeap[size][0] = most;
    }
  }
  state.counters["kB_most_100"] = double(g_previewHeap[0][0]);
  state.counters["kB_most_1000"] = double(g_previewHeap[1][0]);
}

BENCHMARK(BM_PrepareThousandPages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareThousandPagesInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPageAvailable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrepareAndWritePdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawPdfWriterSameStrings)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PreviewHeapAt100And1000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  // Must be set before the application object is created, which is when Qt picks its platform; the
  // run then needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Memory held by a prepared report of 100 and of 1,000 pages (tables built first).
  {
    auto hundred = listings(100);
    thousandPages();
    // Read once both tables exist, so that the differences below show the reports and not their
    // data.
    g_rssBase = rssKb();
    {
      // The inner block frees this report before the larger one is prepared. Both sizes are
      // measured from the same base.
      const PrepareResult r = prepare(*hundred);
      g_rss100 = rssKb() - g_rssBase;
    }
    const PrepareResult r = prepare(thousandPages());
    g_rss1000 = rssKb() - g_rssBase;
  }
  {
    auto hundred = listings(100);
    // The first round uses the default options and the second keeps every page in memory, matching
    // the first index of g_heap.
    for (int inMemory = 0; inMemory < 2; ++inMemory) {
      PrepareOptions options;
      if (inMemory)
        options.pagesInMemory = 0;
      for (int size = 0; size < 2; ++size) {
        const long before = heapKb();
        const PrepareResult r = prepare(size ? thousandPages() : *hundred, options);
        // Read while r is still alive, since what it holds is the figure wanted.
        g_heap[inMemory][size] = heapKb() - before;
      }
    }
  }
  // Runs after the memory readings, so that what the benchmarks leave behind in the process cannot
  // alter them.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("A 1,000-page list (%d rows, three columns, header and \"Page n of m\" footer):\n", 1000 * kRowsPerPage);
  if (g_prepare > 0)
    std::printf("  prepare: %.3fs\n", g_prepare);
  if (g_prepareInMemory > 0)
    std::printf("  prepare with every page in memory: %.3fs\n", g_prepareInMemory);
  if (g_firstPage > 0)
    std::printf("  first page available after %.1fms (target < 1s)\n", g_firstPage * 1000.0);
  // Needs both times, as a benchmark filter may have left one out and the ratio divides by the
  // second.
  if (g_prepareAndPdf > 0 && g_rawPdf > 0)
    std::printf("  prepare + PDF %.3fs, raw QPdfWriter same strings %.3fs, ratio %.2fx (target <= 2x)\n",
                g_prepareAndPdf, g_rawPdf, g_prepareAndPdf / g_rawPdf);
  std::printf("  memory held by the prepared report: 100 pages %ld kB, 1,000 pages %ld kB\n", g_rss100, g_rss1000);
  std::printf("  heap held, pages past the window on disk: 100 pages %ld kB, 1,000 pages %ld kB\n", g_heap[0][0],
              g_heap[0][1]);
  std::printf("  heap held, every page in memory:          100 pages %ld kB, 1,000 pages %ld kB\n", g_heap[1][0],
              g_heap[1][1]);
  // Filled in by the preview benchmark alone, so these figures stay 0 when a filter leaves it out.
  std::printf("  heap held by the preview, most while preparing: 100 pages %ld kB, 1,000 pages %ld kB (target: flat)\n",
              g_previewHeap[0][0], g_previewHeap[1][0]);
  std::printf("  heap held by the preview, once finished:        100 pages %ld kB, 1,000 pages %ld kB\n",
              g_previewHeap[0][1], g_previewHeap[1][1]);
  return 0;
}
