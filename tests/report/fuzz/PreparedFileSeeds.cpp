// Writes the prepared-report fuzz test's seeds: small valid files holding every element kind, a
// picture shared by two pages, and a file of many small pages, for the fuzzer to mutate.
#include "report/PreparedFile.h"

#include <QDir>

#include <cstdio>

using namespace kivo::report;

// Expects one argument, the folder the seeds go into. It builds both reports in memory before the
// loop at the end writes either, and returns 2 for a wrong argument count, 1 when a write fails
// and 0 otherwise.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QImage logo(16, 12, QImage::Format_ARGB32);
  // The logo is half transparent and the photo below has no alpha channel, so the seeds carry both
  // sorts of picture.
  logo.fill(QColor(200, 30, 30, 180));
  QImage photo(20, 20, QImage::Format_RGB32);
  photo.fill(Qt::blue);

  TextRun run;
  run.box = QRectF(100, 100, 800, 50);
  run.text = QStringLiteral("Listings and prices");
  run.fontFamily = QStringLiteral("DejaVu Sans");
  run.bold = true;
  // A copy, so the rotation and wrapping set next leave the upright run as it was.
  TextRun turned = run;
  turned.rotation = 90;
  turned.wordWrap = true;
  turned.alignment = Qt::AlignRight | Qt::AlignBottom;

  PreparedReport every;
  every.title = QStringLiteral("Seed");
  PreparedPage first;
  first.elements << run << turned << ImageElement{QRectF(100, 200, 160, 120), logo}
                 << ShapeElement{QRectF(50, 50, 2000, 2800), PreparedShape::Rectangle, Qt::black, 3, Qt::transparent}
                 << ShapeElement{QRectF(100, 400, 300, 300), PreparedShape::Ellipse, Qt::red, 0, Qt::yellow}
                 << ShapeElement{QRectF(100, 800, 1000, 0), PreparedShape::Line, Qt::gray, 1, Qt::transparent};
  PreparedPage second;
  second.size = QSizeF(2970, 2100);
  second.elements << ImageElement{QRectF(0, 0, 160, 120), logo} << ImageElement{QRectF(200, 0, 200, 200), photo};
  every.pages << first << second;

  PreparedReport many;
  for (int i = 0; i < 20; ++i) {
    PreparedPage page;
    // The one run is reused with new text on every pass; each page keeps its own copy, giving
    // "Page 1" to "Page 20".
    run.text = QStringLiteral("Page %1").arg(i + 1);
    page.elements << run;
    many.pages << page;
  }
  QString error;
  // The first failed write ends the program, so a file written before it stays in the folder.
  for (const auto &[name, report] : {std::pair{"every-kind.qrp", every}, std::pair{"many-pages.qrp", many}}) {
    if (!writePreparedReportFile(report, dir.filePath(QString::fromLatin1(name)), &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
  }
  return 0;
}
