// Plain-text and CSV exports of a prepared report. Both read the page as lines: runs whose tops
// fall on the same line of a 6-lines-per-inch grid form one line, in order across the page. Only
// text is kept: pictures, shapes and charts are left out, as a text file cannot hold them.
#pragma once

#include "report/PreparedPages.h"

#include <QList>
#include <QString>

namespace kivo::report {

// The text runs of `page` as lines, top to bottom, each left to right (empty runs left out).
// `scale` 1.0 is six lines per inch. The lines point into `page`: a spilled page is loaded first
// (`loadedPage`) and kept while they are used.
QList<QList<const TextRun *>> pageLines(const PreparedPage &page, double scale = 1.0);
// The charts of `page` by their tops, for the writers that place each between the lines (RTF,
// XLSX); they point into `page` as the lines do.
QList<const ChartElement *> pageChartsByTop(const PreparedPage &page);

// The page as text on a grid of 10 characters and 6 lines an inch (times `scale`): each run at its
// column (right-aligned runs end at their box's right, centred ones centred on it), never over
// text already on the line; blank lines where the page has space; pages separated by a form feed.
QString reportText(const PreparedReport &report, double scale = 1.0);
// One record a line, one field a run, quoted when needed (separator, quote or line break inside,
// quotes doubled), lines ended by CR LF.
QString reportCsv(const PreparedReport &report, QChar separator = u',');

// Write the text or CSV to `fileName` as UTF-8, replacing it only when all of it was written.
bool exportReportToText(const PreparedReport &report, const QString &fileName, QString *error, double scale = 1.0);
bool exportReportToCsv(const PreparedReport &report, const QString &fileName, QString *error, QChar separator = u',');

}  // namespace kivo::report
