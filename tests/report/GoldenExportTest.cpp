// Every exporter over one small fixture report against a checked-in reference under
// tests/report/data/golden (one test each; KIVO_UPDATE_GOLDEN=1 writes a missing reference, never
// overwrites one). What is compared is what a reader of the file sees: the PDF's text laid out by
// poppler after qpdf found its structure sound, the RTF as unrtf reads it, the SVG's parsed texts,
// the HTML with the pictures it names, the workbook's rows, CSV and text as written, the page files'
// names. Fonts are DejaVu (fonts-dejavu-core), so the layout is the same on every machine.
#include "report/GoldenFile.h"
#include "report/HtmlExport.h"
#include "report/PdfExport.h"
#include "report/PictureExport.h"
#include "report/ReportBuilders.h"
#include "report/ReportService.h"
#include "report/RtfExport.h"
#include "report/SvgExport.h"
#include "report/TextExport.h"
#include "report/XlsxExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace GoldenExportTest_ {

const QString kFont = QStringLiteral("DejaVu Sans");

// Two A4 pages: a heading, a small table of codes and prices, a picture and a frame on page 1, a
// total and "Page 2 of 2" on page 2.
PreparedReport fixture() {
  PreparedReport report;
  report.title = QStringLiteral("Golden list");
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(QColor(30, 90, 160));
  {
    QPainter p(&picture);
    p.fillRect(0, 0, 60, 40, Qt::yellow);
  }
  PreparedPage first;
  first.elements << makeRun(QStringLiteral("Listings and prices"), QRectF(100, 100, 1200, 70), kFont, 14, true);
  const QStringList codes{QStringLiteral("L001"), QStringLiteral("L002"), QStringLiteral("L003")};
  const QStringList prices{QStringLiteral("$350,000"), QStringLiteral("$1,250,500"), QStringLiteral("$99,950")};
  for (int i = 0; i < codes.size(); ++i) {
    const double top = 300 + 60 * i;
    first.elements << makeRun(codes[i], QRectF(100, top, 400, 50), kFont);
    TextRun price = makeRun(prices[i], QRectF(800, top, 500, 50), kFont);
    price.alignment = Qt::AlignRight | Qt::AlignTop;
    first.elements << price;
  }
  first.elements << ImageElement{QRectF(1500, 300, 300, 200), picture};
  first.elements << ShapeElement{QRectF(80, 280, 1240, 200), PreparedShape::Rectangle, Qt::black, 3, Qt::transparent};
  PreparedPage second;
  second.elements << makeRun(QStringLiteral("Total $1,700,450"), QRectF(100, 100, 1200, 50), kFont, 10, true)
                  << makeRun(QStringLiteral("Page 2 of 2"), QRectF(100, 2800, 600, 50), kFont, 8);
  report.pages << first << second;
  return report;
}

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) {
    return QStringLiteral("<%1 did not finish>").arg(program);
  }
  if (exitCode) {
    *exitCode = p.exitCode();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString readText(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What a reader sees of the export written under `dir`; sets `skip` when a tool is missing.
using Observe = std::function<QString(const PreparedReport &, const QDir &dir, QString &skip)>;

struct GoldenCase {
  const char *name;
  const char *tool;  // a program the case needs, or nullptr
  Observe observe;
};

// Test names in CTest show the row, not its bytes.
void PrintTo(const GoldenCase &row, std::ostream *os) { *os << row.name; }

QString pdfObserved(const PreparedReport &report, const QDir &dir, QString &) {
  const QString pdf = dir.filePath(QStringLiteral("golden.pdf"));
  QString error;
  if (!exportReportToPdf(report, pdf, &error)) {
    return error;
  }
  int exitCode = -1;
  const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &exitCode);
  if (exitCode != 0 || !check.contains(QStringLiteral("No syntax or stream encoding errors"))) {
    return QStringLiteral("qpdf --check failed:\n") + check;
  }
  return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

QString htmlObserved(const PreparedReport &report, const QDir &dir, QString &) {
  const QString html = dir.filePath(QStringLiteral("golden.htm"));
  QString error;
  if (!exportReportToHtml(report, html, &error)) {
    return error;
  }
  QString out = readText(html);
  // Each picture the page names is beside it and reads as the JPEG it claims to be.
  static const QRegularExpression img(QStringLiteral("IMG SRC=\"([^\"]+)\""));
  for (auto it = img.globalMatch(out); it.hasNext();) {
    const QString name = it.next().captured(1);
    QImageReader reader(dir.filePath(name));
    out += QStringLiteral("\n[picture %1: %2 %3x%4]")
               .arg(name, QString::fromLatin1(reader.format()))
               .arg(reader.size().width())
               .arg(reader.size().height());
  }
  return out;
}

QString rtfObserved(const PreparedReport &report, const QDir &dir, QString &) {
  const QString rtf = dir.filePath(QStringLiteral("golden.rtf"));
  QString error;
  if (!exportReportToRtf(report, rtf, &error)) {
    return error;
  }
  // unrtf heads its output with its version and the time: those lines are not the file's.
  QStringList lines;
  for (const QString &line : run(QStringLiteral("unrtf"), {QStringLiteral("--text"), rtf}).split(u'\n')) {
    if (!line.startsWith(QLatin1String("###"))) {
      lines << line;
    }
  }
  return lines.join(u'\n');
}

QString svgObserved(const PreparedReport &report, const QDir &dir, QString &) {
  QString error;
  const QStringList files = exportReportToSvg(report, dir.filePath(QStringLiteral("golden.svg")), &error);
  QString out;
  for (const QString &file : files) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
      return QStringLiteral("cannot open ") + file;
    }
    QXmlStreamReader xml(&f);
    out += QFileInfo(file).fileName() + u'\n';
    int images = 0;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("image")) {
        ++images;
      } else if (xml.isCharacters() && !xml.isWhitespace()) {
        out += QStringLiteral("  text \"%1\"\n").arg(xml.text().trimmed());
      }
    }
    if (xml.hasError()) {
      return QStringLiteral("%1 does not parse: %2").arg(file, xml.errorString());
    }
    out += QStringLiteral("  %1 pictures\n").arg(images);
  }
  return files.isEmpty() ? error : out;
}

QString xlsxObserved(const PreparedReport &report, const QDir &dir, QString &skip) {
  const QString xlsx = dir.filePath(QStringLiteral("golden.xlsx"));
  QString error;
  if (!exportReportToXlsx(report, xlsx, &error)) {
    return error;
  }
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFile::exists(python)) {
    skip = QStringLiteral("/usr/bin/python3 with python3-openpyxl is not installed");
    return {};
  }
  return run(python, {QStringLiteral("-c"),
                      QStringLiteral("import sys, openpyxl\n"
                                     "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows():\n"
                                     "    print(' | '.join(f'{type(c.value).__name__} {c.value!r} {c.number_format}'"
                                     " for c in row if c.value is not None))\n"),
                      xlsx});
}

QString csvObserved(const PreparedReport &report, const QDir &dir, QString &) {
  const QString csv = dir.filePath(QStringLiteral("golden.csv"));
  QString error;
  return exportReportToCsv(report, csv, &error) ? readText(csv) : error;
}

QString textObserved(const PreparedReport &report, const QDir &dir, QString &) {
  const QString txt = dir.filePath(QStringLiteral("golden.txt"));
  QString error;
  return exportReportToText(report, txt, &error) ? readText(txt) : error;
}

QString pageFilesObserved(const PreparedReport &report, const QDir &dir, QString &) {
  QString out;
  for (const char *name : {"Export4Email.jpg", "pages.bmp", "anim.gif", "no-extension"}) {
    QString error;
    const QDir sub(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".d")));
    QDir().mkpath(sub.path());
    if (!exportPreparedReport(report, sub.filePath(QString::fromLatin1(name)), &error)) {
      out += QStringLiteral("%1: %2\n").arg(QLatin1String(name), error);
      continue;
    }
    for (const QString &file : sub.entryList(QDir::Files, QDir::Name)) {
      QImageReader reader(sub.filePath(file));
      out += QStringLiteral("%1 -> %2 %3\n").arg(QLatin1String(name), file, QString::fromLatin1(reader.format()));
    }
  }
  return out;
}

class GoldenExport : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenExport, MatchesItsReference) {
  const GoldenCase &c = GetParam();
  if (c.tool && QStandardPaths::findExecutable(QString::fromLatin1(c.tool)).isEmpty()) {
    GTEST_SKIP() << c.tool << " is not installed (scripts/packages.txt lists it)";
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString skip;
  const QString got = c.observe(fixture(), QDir(dir.path()), skip);
  if (!skip.isEmpty()) {
    GTEST_SKIP() << skip.toStdString();
  }
  ASSERT_FALSE(got.trimmed().isEmpty());
  const QString golden = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/data/golden/") +
                         QString::fromLatin1(c.name) + QStringLiteral(".txt");
  golden::expectMatchesGolden(got, golden);
}

INSTANTIATE_TEST_SUITE_P(
    Exporters, GoldenExport,
    testing::Values(GoldenCase{"pdf", "pdftotext", pdfObserved}, GoldenCase{"html", nullptr, htmlObserved},
                    GoldenCase{"rtf", "unrtf", rtfObserved}, GoldenCase{"svg", nullptr, svgObserved},
                    GoldenCase{"xlsx", nullptr, xlsxObserved}, GoldenCase{"csv", nullptr, csvObserved},
                    GoldenCase{"text", nullptr, textObserved}, GoldenCase{"page-files", nullptr, pageFilesObserved}),
    [](const testing::TestParamInfo<GoldenCase> &row) {
      std::string n = row.param.name;
      for (char &ch : n) {
        if (ch == '-') {
          ch = '_';
        }
      }
      return n;
    });

}  // namespace GoldenExportTest_
