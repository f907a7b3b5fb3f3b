// The PDF export of a prepared report through Qt's PDF writer: text stays text (fonts embedded as
// subsets), pictures stay pictures, every page at its own printed size.
#pragma once

#include "report/PreparedPages.h"

#include <QString>

namespace kivo::report {

struct PdfExportOptions {
  // The writer's resolution in dots per inch: positions are kept to one dot.
  int resolution = 1200;
  QString creator = QStringLiteral("Vendara");
};

// Writes `report` to `fileName`, replacing it only when the whole file was written. False with
// `error` set (naming the file) when it cannot be written; a report without pages is refused.
bool exportReportToPdf(const PreparedReport &report, const QString &fileName, QString *error,
                       const PdfExportOptions &options = {});

}  // namespace kivo::report
