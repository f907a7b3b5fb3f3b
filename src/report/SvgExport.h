// The vector picture export of a prepared report: one SVG file a page (in place of the old
// metafiles, which cannot be written here), text kept as text, named with a four-digit page number
// before ".svg" ("report.wmf" -> "report0001.svg").
#pragma once

#include "report/PreparedPages.h"

#include <QString>
#include <QStringList>

namespace kivo::report {

// The file name of page `page` (from 1) for `outputName`.
QString svgPageFileName(const QString &outputName, int page);
// Writes every page; answers the files in page order. On a failure the files written so far are
// removed and `error` names the file.
QStringList exportReportToSvg(const PreparedReport &report, const QString &outputName, QString *error);

}  // namespace kivo::report
