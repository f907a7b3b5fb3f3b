/*
 * Draws each page on a white bitmap and saves it as its own numbered file, in the format the
 * output name's extension selects. Each file is committed separately, and the names of those
 * committed are gathered in one list, which is the result on success and the list to undo on
 * failure. The page loop therefore adds a name only after its commit.
 */
#include "report/PictureExport.h"

#include "report/ReportService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <cmath>

namespace kivo::report {

namespace PictureExport_ {

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

}  // namespace PictureExport_

QStringList exportReportToPictures(const PreparedReport &report, const QString &outputName, QString *error,
                                   const PictureExportOptions &options) {
  using PictureExport_::tr;
  QStringList written;
  auto fail = [&](const QString &message) { return abandonPageFiles(written, error, message); };
  const QString suffix = QFileInfo(outputName).suffix().toLower();
  const char *format = "PNG";
  // -1 leaves PNG and BMP at Qt's default setting; JPEG alone takes the quality from the options.
  int quality = -1;
  QString target = outputName;
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
    format = "JPEG";
    quality = options.jpegQuality;
  } else if (suffix == QLatin1String("bmp")) {
    format = "BMP";
  } else if (suffix == QLatin1String("gif")) {
    // Qt writes no GIF: the pages become PNG files of the same name.
    target = outputName.left(outputName.size() - suffix.size()) + QStringLiteral("png");
  }
  if (report.pages.isEmpty()) {
    return fail(tr("The report has no pages to write to \"%1\".").arg(outputName));
  }
  const double pixelsPerTenthMm = options.dotsPerInch / 254.0;
  for (int i = 0; i < report.pages.size(); ++i) {
    const PreparedPage &page = report.pages[i];
    // At 150 dots per inch a page of 2100 x 2970 becomes 1240 x 1754 pixels.
    const QSize size(int(std::lround(page.size.width() * pixelsPerTenthMm)),
                     int(std::lround(page.size.height() * pixelsPerTenthMm)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dotsPerMeter = int(std::lround(options.dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::TextAntialiasing, true);
      drawPreparedPage(page, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const QString fileName = pageFileName(target, i + 1);
    QSaveFile file(fileName);
    // The tests run in order and stop at the first failure, so a picture that did not encode is
    // not committed.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format, quality) || !file.commit()) {
      return fail(tr("\"%1\" could not be written: %2").arg(fileName, file.errorString()));
    }
    written << fileName;
  }
  return written;
}

}  // namespace kivo::report
