/*
 * Writes a prepared report as one PDF whose pages each keep their own printed size. The export
 * loop passes each page through a picture cache, which shrinks pictures and sends them through
 * JPEG as the options ask, then draws the result with one painter that lives for the whole
 * document. The target is replaced at the final commit alone, so painter and writer must be
 * finished before it. The two option presets differ in where their picture limits come from: the
 * settings file or fixed values.
 */
#include "report/PdfExport.h"

#include "common/KivoINIFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kivo::report {

namespace PdfExport_ {

QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

QPageSize pageSizeOf(const PreparedPage &page) {
  // Prepared sizes are in tenths of a millimetre.
  return QPageSize(QSizeF(page.size.width() / 10.0, page.size.height() / 10.0), QPageSize::Millimeter, QString(),
                   QPageSize::ExactMatch);
}

// The pictures of a report as the options want them written, each prepared once: the same picture
// on many pages stays one picture (Qt's writer stores it once by its cache key).
class PictureCache {
public:
  explicit PictureCache(const PdfExportOptions &options) : m_options(options) {}

  // Works on a copy, so the report keeps its original pictures for later drawing or another
  // export. With both options at 0 the page goes through as it is.
  PreparedPage prepare(const PreparedPage &page) {
    if (m_options.pictureDpi <= 0 && m_options.jpegQuality <= 0) {
      return page;
    }
    PreparedPage out = page;
    for (PageElement &element : out.elements) {
      if (auto *image = std::get_if<ImageElement>(&element)) {
        image->image = picture(image->image, image->box.size());
      }
    }
    return out;
  }

private:
  QImage picture(const QImage &image, const QSizeF &box) {
    if (image.isNull()) {
      return image;
    }
    QSize size = image.size();
    if (m_options.pictureDpi > 0) {
      // The box is in tenths of a millimetre: 254 to the inch.
      const QSize most(std::max(1, int(std::ceil(box.width() / 254.0 * m_options.pictureDpi))),
                       std::max(1, int(std::ceil(box.height() / 254.0 * m_options.pictureDpi))));
      if (size.width() > most.width() || size.height() > most.height()) {
        // With 40 dots per inch and a box of 508 x 254, the limit is 80 x 40 pixels, and a 400 x
        // 400 picture becomes 40 x 40. A very thin picture could round to a side of 0, so each
        // side is kept at 1 or more.
        size = size.scaled(most, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
      }
    }
    // The target size is part of the key, since the same picture in a larger box may need more
    // pixels.
    const QString key = QStringLiteral("%1/%2x%3").arg(image.cacheKey()).arg(size.width()).arg(size.height());
    if (const auto it = m_done.constFind(key); it != m_done.cend()) {
      return it.value();
    }
    QImage out = size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG holds no transparency, so pictures with an alpha channel skip it. If encoding or
    // decoding fails, the scaled picture is kept.
    if (m_options.jpegQuality > 0 && !out.hasAlphaChannel()) {
      QByteArray jpeg;
      QBuffer buffer(&jpeg);
      buffer.open(QIODevice::WriteOnly);
      if (out.save(&buffer, "JPEG", std::clamp(m_options.jpegQuality, 1, 100))) {
        QImage decoded;
        if (decoded.loadFromData(jpeg, "JPEG")) {
          out = decoded;
        }
      }
    }
    m_done.insert(key, out);
    return out;
  }

  PdfExportOptions m_options;
  QHash<QString, QImage> m_done;
};

}  // namespace PdfExport_

PdfExportOptions PdfExportOptions::fromSettingsFile() {
  const TKivoIni ini(KivoIniFileName());
  PdfExportOptions options;
  // A setting of 0 is raised to 1 here, so the settings file cannot switch off JPEG or the size
  // limit.
  options.jpegQuality =
      std::clamp(ini.readInteger(QStringLiteral("Reports"), QStringLiteral("PDFJPGQuality"), 90), 1, 100);
  options.pictureDpi =
      std::clamp(ini.readInteger(QStringLiteral("Reports"), QStringLiteral("PDFJPG_DPI"), 40), 1, 2400);
  return options;
}

PdfExportOptions PdfExportOptions::highQuality() {
  PdfExportOptions options;
  options.pictureDpi = 0;
  options.jpegQuality = 75;
  return options;
}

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
    PictureCache pictures(options);
    for (int i = 0; i < report.pages.size(); ++i) {
      const PreparedPage page = pictures.prepare(report.pages[i]);
      if (i > 0) {
        // A layout change takes effect on the next page started, so it must come before newPage();
        // page one got its layout before the painter began.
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
