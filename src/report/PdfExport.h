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
  // Pictures larger than this many dots per inch at their printed size are scaled down to it
  // (0: every picture at its full resolution).
  int pictureDpi = 0;
  // Pictures pass through JPEG at this quality, 1 to 100, before they are written (0: as they are).
  // Qt's writer embeds every opaque picture as JPEG of its own; this sets how much detail reaches it.
  int jpegQuality = 0;

  // The everyday PDF, small enough to mail: [Reports] PDFJPGQuality and PDFJPG_DPI.
  static PdfExportOptions fromSettingsFile();
  // The preview's "high quality" PDF: pictures at full resolution, JPEG quality 75.
  static PdfExportOptions highQuality();
};

// Writes `report` to `fileName`, replacing it only when the whole file was written. False with
// `error` set (naming the file) when it cannot be written; a report without pages is refused.
bool exportReportToPdf(const PreparedReport &report, const QString &fileName, QString *error,
                       const PdfExportOptions &options = {});

}  // namespace kivo::report
