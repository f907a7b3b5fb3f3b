/*
 * Builds a prepared report as one RTF document in memory, then writes it out in one go. The report
 * is walked twice: first to collect the font names, since the font table stands before the text,
 * then to write each page line by line with its charts in between. Runs name their font by its
 * place in that list, so both passes must see the same runs. The grouping into lines and the order
 * of charts come from the text export.
 */
#include "report/RtfExport.h"

#include "report/TextExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kivo::report {

namespace RtfExport_ {

// 1440 twips and 254 tenths of a millimetre both make an inch: a width of 2100 (210 mm) gives
// 11905.5, rounded to 11906 twips.
constexpr double kTwipsPerTenthMm = 1440.0 / 254.0;
constexpr int kChartDpi = 150;
constexpr qsizetype kHexPerLine = 128;

int twips(double tenths) { return int(std::lround(tenths * kTwipsPerTenthMm)); }

// Text as RTF: control characters escaped, anything past 7-bit ASCII as \uN? (N signed 16-bit).
QByteArray escaped(const QString &text) {
  QByteArray out;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += char(u);
    } else if (u == '\n') {
      out += "\\line ";
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u < 0x20) {
      // Other control characters are dropped, the carriage return among them, so CR LF gives a
      // single \line.
      continue;
    } else if (u < 0x80) {
      out += char(u);
    } else {
      out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
  }
  return out;
}

// A chart as a paragraph of its own at its left edge: a PNG drawn through the chart painter (or its
// frame-and-title fallback) at kChartDpi, shown at the size of its box. Empty when nothing was drawn.
QByteArray chartParagraph(const ChartElement &chart) {
  const QImage image = chartPicture(chart, kChartDpi);
  if (image.isNull()) {
    return {};
  }
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    return {};
  }
  // \picw and \pich give the PNG's pixels, \picwgoal and \pichgoal the shown size in twips, so a
  // change of kChartDpi alters sharpness, not size.
  QByteArray out = "\\pard\\plain\\li" + QByteArray::number(twips(chart.box.left())) + " {\\pict\\pngblip\\picw" +
                   QByteArray::number(image.width()) + "\\pich" + QByteArray::number(image.height()) + "\\picwgoal" +
                   QByteArray::number(twips(chart.box.width())) + "\\pichgoal" +
                   QByteArray::number(twips(chart.box.height())) + '\n';
  const QByteArray hex = png.toHex();
  for (qsizetype at = 0; at < hex.size(); at += kHexPerLine) {
    out += hex.mid(at, kHexPerLine) + '\n';
  }
  out += "}\\par\n";
  return out;
}

}  // namespace RtfExport_

QByteArray reportRtf(const PreparedReport &report) {
  using namespace RtfExport_;
  QStringList fonts;
  for (const PreparedPage &stored : report.pages) {
    for (const PageElement &e : loadedPage(stored).elements) {
      if (const auto *run = std::get_if<TextRun>(&e); run && !fonts.contains(run->fontFamily)) {
        fonts << run->fontFamily;
      }
    }
  }
  // \deff0 in the header names font 0, so the table needs an entry even without text.
  if (fonts.isEmpty()) {
    fonts << QStringLiteral("DejaVu Sans");
  }
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl";
  for (int i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + QByteArray::number(i) + "\\fnil " + escaped(fonts[i]) + ";}";
  }
  out += "}\n";
  if (!report.pages.isEmpty()) {
    // With zero margins the indents and tab stops below count from the paper's edge, as the boxes
    // do.
    const QSizeF size = report.pages.first().size;
    out += "\\paperw" + QByteArray::number(twips(size.width())) + "\\paperh" +
           QByteArray::number(twips(size.height())) + "\\margl0\\margr0\\margt0\\margb0\n";
  }
  for (int p = 0; p < report.pages.size(); ++p) {
    if (p > 0) {
      out += "\\page\n";
    }
    // Kept until the page is finished, because its lines and charts are pointers into it.
    const PreparedPage page = loadedPage(report.pages[p]);
    // Charts go between the lines, each before the first line that starts below its top.
    const QList<const ChartElement *> charts = pageChartsByTop(page);
    qsizetype nextChart = 0;
    for (const QList<const TextRun *> &runs : pageLines(page)) {
      // Both lists run down the page, so nextChart only moves forward. A chart level with the
      // line's first run waits until after that line.
      for (; nextChart < charts.size() && charts[nextChart]->box.top() < runs.first()->box.top(); ++nextChart) {
        out += chartParagraph(*charts[nextChart]);
      }
      out += "\\pard\\plain";
      // A left tab stop at each run after the first; the first starts the paragraph at its place.
      out += "\\li" + QByteArray::number(twips(runs.first()->box.left()));
      for (int i = 1; i < runs.size(); ++i) {
        out += "\\tx" + QByteArray::number(twips(runs[i]->box.left()));
      }
      out += ' ';
      for (int i = 0; i < runs.size(); ++i) {
        const TextRun &run = *runs[i];
        if (i > 0) {
          out += "\\tab ";
        }
        // \fs counts half points, so 10.5 points becomes 21. The braces limit font and style to
        // this run, and the space before the text keeps a leading digit from joining the last
        // control word.
        out += "{\\f" + QByteArray::number(fonts.indexOf(run.fontFamily)) + "\\fs" +
               QByteArray::number(int(std::lround(run.pointSize * 2)));
        if (run.bold)
          out += "\\b";
        if (run.italic)
          out += "\\i";
        if (run.underline)
          out += "\\ul";
        out += ' ' + escaped(run.text) + '}';
      }
      out += "\\par\n";
    }
    // What remains is level with or below the last line, or sits on a page without text.
    for (; nextChart < charts.size(); ++nextChart) {
      out += chartParagraph(*charts[nextChart]);
    }
  }
  out += "}\n";
  return out;
}

bool exportReportToRtf(const PreparedReport &report, const QString &fileName, QString *error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(reportRtf(report)) < 0 || !file.commit()) {
    if (error) {
      *error = QCoreApplication::translate("kivo::report", "\"%1\" could not be written: %2")
                   .arg(fileName, file.errorString());
    }
    return false;
  }
  return true;
}

}  // namespace kivo::report
