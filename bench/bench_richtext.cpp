// Rich text on a 100-page letter pack (headings, paragraphs in several formats, a table and a
// picture on every page): reading and writing it as RTF against Qt's own HTML import and export of
// the same content (QTextDocument::setHtml and toHtml). Target: each within 2x of Qt's.
#include "richtext/Pictures.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cstdio>

using namespace kivo;

namespace {

constexpr int kPages = 100;

// The picture is computed, so it is the same on every run. No channel overflows: the largest
// values are 95 * 2 = 190, 63 * 3 = 189 and 127 for x ^ y.
QByteArray photoPng() {
  QImage image(96, 64, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x * 2, y * 3, (x ^ y) & 0xFF));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// About a page each: a heading, five paragraphs of body text with bold, italic and coloured words,
// a five-row table of four columns and a photo.
const RichDocument &pack() {
  // Built once, on the first call, and then shared: the write benchmarks read it directly, and
  // packRtf() and packHtml() derive their input from it. None of them may change it, or the two
  // sides would no longer handle the same content.
  static const RichDocument doc = [] {
    RichDocument d;
    QTextCursor c(d.body());
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("Arial")});
    plain.setFontPointSize(11);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic = plain;
    italic.setFontItalic(true);
    QTextCharFormat red = plain;
    red.setForeground(QColor(200, 0, 0));
    Picture photo;
    photo.kind = PictureKind::Png;
    photo.data = photoPng();
    // Keeps the 3:2 shape of the 96 by 64 pixel image.
    photo.size = QSizeF(144, 96);
    photo.description = QStringLiteral("Listings.Photo");
    const QString words = QStringLiteral(
        "The property sits on a quiet street close to schools, shops and the harbour, with a sunny "
        "north-facing living area that opens to a private deck and an easy-care garden. ");
    for (int page = 0; page < kPages; ++page) {
      QTextBlockFormat heading;
      heading.setAlignment(Qt::AlignHCenter);
      heading.setTopMargin(12);
      c.insertBlock(heading, bold);
      c.insertText(QStringLiteral("Listing %1: 12 Quay Street").arg(page + 1), bold);
      for (int p = 0; p < 5; ++p) {
        QTextBlockFormat body;
        body.setBottomMargin(6);
        c.insertBlock(body, plain);
        c.insertText(words, plain);
        c.insertText(QStringLiteral("Price by negotiation. "), bold);
        c.insertText(words, italic);
        c.insertText(QStringLiteral("Open home Sunday."), red);
      }
      QTextTableFormat tf;
      tf.setCellPadding(3);
      QTextTable *table = c.insertTable(5, 4, tf);
      for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 4; ++col)
          table->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("Cell %1.%2").arg(r).arg(col), plain);
      // insertTable() leaves the cursor in the first cell. Going to the end of the last cell and
      // on to the next block takes it out of the table; without this the photo and all later pages
      // would end up inside that cell.
      c = table->lastCursorPosition();
      c.movePosition(QTextCursor::NextBlock);
      insertPicture(c, photo);
    }
    return d;
  }();
  return doc;
}

// Kept after the first call, so the read benchmark times only reading once main() has called this.
const QByteArray &packRtf() {
  static const QByteArray rtf = WriteRtf(pack());
  return rtf;
}

// Qt's own export of the same document, which gives setHtml() input in the form Qt itself writes.
const QString &packHtml() {
  static const QString html = pack().body()->toHtml();
  return html;
}

// Best times in seconds, 0 until the benchmark has run.
double g_readRtf = 0, g_setHtml = 0, g_writeRtf = 0, g_toHtml = 0;

// Keeps the fastest run. Documents made inside work are also destroyed there, so both sides pay
// for building and freeing one.
template <typename Work>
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

void BM_ReadRtf(benchmark::State &state) {
  timed(state, g_readRtf, [] {
    // A new document for each run, so nothing from an earlier read is left in it.
    RichDocument doc;
    const RtfReadResult result = ReadRtf(packRtf(), doc);
    if (!result.ok)
      std::fprintf(stderr, "the pack does not read: %s\n", qPrintable(result.error));
    // Marks the result as used, so the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(doc.body());
  });
}

void BM_SetHtml(benchmark::State &state) {
  timed(state, g_setHtml, [] {
    QTextDocument doc;
    doc.setHtml(packHtml());
    benchmark::DoNotOptimize(&doc);
  });
}

void BM_WriteRtf(benchmark::State &state) {
  // The pack already exists by now, so only the writing is timed.
  timed(state, g_writeRtf, [] { benchmark::DoNotOptimize(WriteRtf(pack())); });
}

void BM_ToHtml(benchmark::State &state) {
  timed(state, g_toHtml, [] { benchmark::DoNotOptimize(pack().body()->toHtml()); });
}

BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SetHtml)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ToHtml)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Text documents need the application object for their fonts, so it has to exist before the pack
  // is built.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Builds the pack and both texts before any clock runs; otherwise the first iteration of a
  // benchmark would include that work.
  packRtf();
  packHtml();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The sizes are not in the same unit: RTF is counted in bytes, HTML in UTF-16 units.
  std::printf("%d-page letter pack: %lld bytes of RTF, %lld characters of HTML\n", kPages,
              static_cast<long long>(packRtf().size()), static_cast<long long>(packHtml().size()));
  // A ratio is printed only if both sides ran, which also keeps the divisor from being 0.
  if (g_readRtf > 0 && g_setHtml > 0)
    std::printf("  read RTF %.1fms, setHtml %.1fms, ratio %.2fx (target <= 2x)\n", g_readRtf * 1000, g_setHtml * 1000,
                g_readRtf / g_setHtml);
  if (g_writeRtf > 0 && g_toHtml > 0)
    std::printf("  write RTF %.1fms, toHtml %.1fms, ratio %.2fx (target <= 2x)\n", g_writeRtf * 1000, g_toHtml * 1000,
                g_writeRtf / g_toHtml);
  return 0;
}
