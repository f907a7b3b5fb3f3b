// The RTF export of a prepared report: each line of a page a paragraph, its runs at tab stops where
// the page put them, with font, size, bold, italic and underline; a page break between pages.
// A chart becomes a PNG picture (150 dots to the inch, drawn by the registered chart painter or its
// frame-and-title fallback) in a paragraph of its own before the first line below its top, shown
// at its box's size. Written so the shared RTF reader reads the text back line by line.
#pragma once

#include "report/PreparedPages.h"

#include <QByteArray>
#include <QString>

namespace kivo::report {

QByteArray reportRtf(const PreparedReport &report);
// Writes the RTF to `fileName`, replacing it only when all of it was written.
bool exportReportToRtf(const PreparedReport &report, const QString &fileName, QString *error);

}  // namespace kivo::report
