/*
 * Draws each page of a prepared report into an SVG document in memory and writes it to a numbered
 * file of its own. The names of finished files gather in one list, which is the answer on success
 * and what a failure hands over for clean-up.
 */
#include "report/SvgExport.h"

#include "report/ReportService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace kivo::report {

namespace SvgExport_ {

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

}  // namespace SvgExport_

QString svgPageFileName(const QString &outputName, int page) {
  const QString suffix = QFileInfo(outputName).suffix();
  // Only the last suffix and its dot go: "a.b.wmf" leaves "a.b", and a name without a suffix stays
  // whole.
  const QString stem = suffix.isEmpty() ? outputName : outputName.left(outputName.size() - suffix.size() - 1);
  return pageFileName(stem + QStringLiteral(".svg"), page);
}

QStringList exportReportToSvg(const PreparedReport &report, const QString &outputName, QString *error) {
  QStringList written;
  // Captures the list by reference, so it passes on the files written up to the moment of failure.
  auto fail = [&](const QString &message) { return abandonPageFiles(written, error, message); };
  if (report.pages.isEmpty()) {
    return fail(SvgExport_::tr("The report has no pages to write to \"%1\".").arg(outputName));
  }
  for (int i = 0; i < report.pages.size(); ++i) {
    const PreparedPage &page = report.pages[i];
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
      // One user unit a tenth of a millimetre (254 dots an inch), the page's size in millimetres.
      QSvgGenerator generator;
      generator.setOutputDevice(&buffer);
      generator.setResolution(254);
      // The size takes whole units, so a fraction is rounded here; the view box keeps it.
      generator.setSize(page.size.toSize());
      generator.setViewBox(QRectF(QPointF(0, 0), page.size));
      generator.setTitle(report.title);
      // Declared after the generator so that it is destroyed first. That ends the drawing and
      // completes the SVG, which must happen before the bytes are written below.
      QPainter painter(&generator);
      drawPreparedPage(page, painter, QRectF(QPointF(0, 0), page.size));
    }
    const QString fileName = svgPageFileName(outputName, i + 1);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
      return fail(SvgExport_::tr("\"%1\" could not be written: %2").arg(fileName, file.errorString()));
    }
    // Added only after the commit, so a file that failed is not in the list.
    written << fileName;
  }
  return written;
}

}  // namespace kivo::report
