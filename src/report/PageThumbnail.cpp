/*
 * Draws a prepared page into an opaque white bitmap, and builds the catalogue's small picture from
 * that same drawing by scaling and then padding it.
 */
#include "report/PageThumbnail.h"

#include "imaging/IProcessing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kivo::report {

QImage renderPageImage(const PreparedPage &page, double dotsPerInch) {
  // A page of 2100 x 2970 at 96 dots per inch gives 794 x 1123 pixels; the floor of 1 keeps a tiny
  // page from giving a null image.
  const QSize size(std::max(1, int(std::lround(page.size.width() * dotsPerInch / 254.0))),
                   std::max(1, int(std::lround(page.size.height() * dotsPerInch / 254.0))));
  QImage image(size, QImage::Format_RGB32);
  image.setDotsPerMeterX(int(std::lround(dotsPerInch / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(dotsPerInch / 0.0254)));
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  drawPreparedPage(loadedPage(page), painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

QImage reportThumbnail(const PreparedPage &page) {
  const QImage scaled = ScaleBitmapXY(renderPageImage(page, 96.0), 120, 90, 5, 1);
  QImage padded;
  AdjustAspect(scaled, padded, QColor(0xC0, 0xC0, 0xC0), 0.1, 4.0 / 3.0);
  return padded;
}

}  // namespace kivo::report
