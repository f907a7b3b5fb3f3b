// The RTF export of a prepared report: each line of a page a paragraph, its runs at tab stops where
// the page put them, with font, size, bold, italic and underline; a page break between pages.
// Written so the shared RTF reader reads the text back line by line.
#pragma once

#include "report/PreparedPages.h"

#include <QByteArray>
#include <QString>

namespace kivo::report {

QByteArray reportRtf(const PreparedReport &report);
// Writes the RTF to `fileName`, replacing it only when all of it was written.
bool exportReportToRtf(const PreparedReport &report, const QString &fileName, QString *error);

}  // namespace kivo::report
