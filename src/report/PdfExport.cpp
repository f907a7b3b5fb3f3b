#include "report/PdfExport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace kivo::report {

namespace PdfExport_ {

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

QPageSize pageSizeOf(const PreparedPage &page) {
  // Prepared sizes are in tenths of a millimetre.
  return QPageSize(QSizeF(page.size.width() / 10.0, page.size.height() / 10.0), QPageSize::Millimeter, QString(),
                   QPageSize::ExactMatch);
}

}  // namespace PdfExport_

bool exportReportToPdf(const PreparedReport &report, const QString &fileName, QString *error,
                       const PdfExportOptions &options) {
  using namespace PdfExport_;
  auto fail = [&](const QString &message) {
    if (error) {
      *error = message;
    }
    return false;
  };
  if (report.pages.isEmpty()) {
    return fail(tr("The report has no pages to write to \"%1\".").arg(fileName));
  }
  // Written beside the target and renamed at the end, so a failed export never leaves half a file
  // where a good one was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    return fail(tr("\"%1\" could not be written: %2").arg(fileName, file.errorString()));
  }
  {
    QPdfWriter writer(&file);
    writer.setResolution(options.resolution);
    writer.setCreator(options.creator);
    writer.setTitle(report.title);
    writer.setPageLayout(QPageLayout(pageSizeOf(report.pages.first()), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer)) {
      file.cancelWriting();
      return fail(tr("\"%1\" could not be written.").arg(fileName));
    }
    for (int i = 0; i < report.pages.size(); ++i) {
      const PreparedPage &page = report.pages[i];
      if (i > 0) {
        writer.setPageLayout(QPageLayout(pageSizeOf(page), QPageLayout::Portrait, QMarginsF()));
        writer.newPage();
      }
      // The page in device dots: its tenths of a millimetre at the writer's resolution.
      const double dots = options.resolution / 254.0;
      drawPreparedPage(page, painter, QRectF(0, 0, page.size.width() * dots, page.size.height() * dots));
    }
    painter.end();
  }
  if (!file.commit()) {
    return fail(tr("\"%1\" could not be written: %2").arg(fileName, file.errorString()));
  }
  return true;
}

}  // namespace kivo::report
