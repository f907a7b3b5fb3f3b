/*
 * Turns the pages of a prepared report into plain text or CSV, and supplies the line grouping and
 * chart order that other exports use. Text runs are sorted into numbered grid lines by their tops,
 * then from left to right. The text export turns those lines into columns of characters, while CSV
 * keeps only the order of the runs. Both results are built whole in memory before the file is
 * opened.
 */
#include "report/TextExport.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace kivo::report {

namespace TextExport_ {

constexpr double kColumn = 25.4;     // tenths of a millimetre a character (10 an inch)
constexpr double kLine = 254.0 / 6;  // tenths of a millimetre a line (6 an inch)

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

int lineOf(const TextRun &run, double scale) { return int(std::lround(run.box.top() / (kLine / scale))); }

bool writeText(const QString &text, const QString &fileName, QString *error) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    if (error) {
      *error = tr("\"%1\" could not be written: %2").arg(fileName, file.errorString());
    }
    return false;
  }
  return true;
}

QString csvField(const QString &text, QChar separator) {
  if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) {
    return text;
  }
  QString quoted = text;
  // Inner quotes are doubled before the outer ones are added, or those would be doubled too: say
  // "hi" becomes "say ""hi""".
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace TextExport_

QList<const ChartElement *> pageChartsByTop(const PreparedPage &page) {
  QList<const ChartElement *> charts;
  for (const PageElement &e : page.elements) {
    if (const auto *chart = std::get_if<ChartElement>(&e)) {
      charts << chart;
    }
  }
  // Stable, so charts with equal tops keep their order on the page.
  std::stable_sort(charts.begin(), charts.end(),
                   [](const ChartElement *a, const ChartElement *b) { return a->box.top() < b->box.top(); });
  return charts;
}

QList<QList<const TextRun *>> pageLines(const PreparedPage &page, double scale) {
  // The map's keys are line numbers, so walking it gives the lines from top to bottom. A line
  // without runs has no entry, and so no list here is empty and callers may use first().
  std::map<int, QList<const TextRun *>> byLine;
  for (const PageElement &element : page.elements) {
    if (const auto *run = std::get_if<TextRun>(&element); run && !run->text.isEmpty()) {
      byLine[TextExport_::lineOf(*run, scale)].append(run);
    }
  }
  QList<QList<const TextRun *>> lines;
  for (auto &[line, runs] : byLine) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TextRun *a, const TextRun *b) { return a->box.left() < b->box.left(); });
    lines.append(runs);
  }
  return lines;
}

QString reportText(const PreparedReport &report, double scale) {
  using namespace TextExport_;
  const double column = kColumn / scale;
  QString out;
  for (int p = 0; p < report.pages.size(); ++p) {
    if (p > 0) {
      out += u'\f';
    }
    // -1 means that no line of this page has been written yet.
    int lastLine = -1;
    const PreparedPage page = loadedPage(report.pages[p]);
    for (const QList<const TextRun *> &runs : pageLines(page, scale)) {
      const int line = lineOf(*runs.first(), scale);
      // Blank lines for the space above, but none before the page's first line.
      if (lastLine >= 0) {
        out += QString(std::max(0, line - lastLine - 1), u'\n');
      }
      lastLine = line;
      QString text;
      for (const TextRun *run : runs) {
        // Runs print on one line; a line break inside becomes a space.
        QString value = run->text;
        // CR LF is replaced first so that it becomes one space, not two. This comes before the
        // column is worked out, which depends on the final length.
        value.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        int at = int(std::lround(run->box.left() / column));
        if (run->alignment.testFlag(Qt::AlignRight)) {
          // A right edge at 1270 is column 50, so six characters start at column 44.
          at = int(std::lround(run->box.right() / column)) - int(value.size());
        } else if (run->alignment.testFlag(Qt::AlignHCenter)) {
          at = int(std::lround(run->box.center().x() / column)) - int(value.size()) / 2;
        }
        // Never over text already on the line: one space after it at least.
        at = std::max(at, text.isEmpty() ? 0 : int(text.size()) + 1);
        text += QString(at - int(text.size()), u' ') + value;
      }
      out += text + u'\n';
    }
  }
  return out;
}

QString reportCsv(const PreparedReport &report, QChar separator) {
  QString out;
  for (const PreparedPage &stored : report.pages) {
    const PreparedPage page = loadedPage(stored);
    for (const QList<const TextRun *> &runs : pageLines(page)) {
      QStringList fields;
      for (const TextRun *run : runs) {
        // A field's position is the number of runs before it on the line, not its column on the
        // page. Line breaks inside the text are kept, within quotes.
        fields << TextExport_::csvField(run->text, separator);
      }
      out += fields.join(separator) + QLatin1String("\r\n");
    }
  }
  return out;
}

bool exportReportToText(const PreparedReport &report, const QString &fileName, QString *error, double scale) {
  return TextExport_::writeText(reportText(report, scale), fileName, error);
}

bool exportReportToCsv(const PreparedReport &report, const QString &fileName, QString *error, QChar separator) {
  return TextExport_::writeText(reportCsv(report, separator), fileName, error);
}

}  // namespace kivo::report
