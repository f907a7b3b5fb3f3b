// The HTML export of a prepared report: one file, every page a positioned block, texts as text at
// their places in millimetres, pictures as JPEG files (quality 75) beside the page, written as
// `IMG SRC="..."` tags (the e-mail step finds and rewrites them by that spelling).
#pragma once

#include "report/PreparedPages.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace kivo::report {

struct HtmlExport {
  QString html;
  // Picture file names (relative to the HTML file) with their JPEG bytes, each picture once.
  QList<std::pair<QString, QByteArray>> pictures;
};

// The page and its pictures for an HTML file named `fileName` (pictures are named after it:
// "list.htm" -> "list_1.jpg", "list_2.jpg", ...).
HtmlExport reportHtml(const PreparedReport &report, const QString &fileName, int jpegQuality = 75);

// Writes the HTML file and its pictures beside it; false with `error` naming the file that failed.
bool exportReportToHtml(const PreparedReport &report, const QString &fileName, QString *error);

}  // namespace kivo::report
