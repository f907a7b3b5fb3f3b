#include "report/PreparedPages.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kivo::report {

namespace PreparedPages_ {

// One point is 254 / 72 tenths of a millimetre.
constexpr double kTenthMmPerPoint = 254.0 / 72.0;

QRectF toDevice(const QRectF &box, const QRectF &target, double sx, double sy) {
  return {target.left() + box.left() * sx, target.top() + box.top() * sy, box.width() * sx, box.height() * sy};
}

ChartPainter &chartPainter() {
  static ChartPainter painter;
  return painter;
}

}  // namespace PreparedPages_

void setChartPainter(ChartPainter painter) { PreparedPages_::chartPainter() = std::move(painter); }

bool hasChartPainter() { return bool(PreparedPages_::chartPainter()); }

void drawChart(QPainter &painter, const ChartElement &chart, const QRectF &target) {
  painter.save();
  if (const ChartPainter &draw = PreparedPages_::chartPainter()) {
    draw(painter, chart, target);
  } else {
    // No chart library here (a program without widgets): the chart's place and title show, so the
    // page's layout stays as the report designed it.
    drawChartPlaceholder(painter, chart, target);
  }
  painter.restore();
}

void drawChartPlaceholder(QPainter &painter, const ChartElement &chart, const QRectF &target) {
  painter.save();
  painter.setPen(QPen(Qt::gray, 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(target);
  painter.setPen(Qt::black);
  painter.drawText(target, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, chart.title);
  painter.restore();
}

QImage chartPicture(const ChartElement &chart, int dpi) {
  // The box is in tenths of a millimetre: 254 to the inch.
  const QSize size(std::clamp(int(std::ceil(chart.box.width() / 254.0 * dpi)), 1, 8000),
                   std::clamp(int(std::ceil(chart.box.height() / 254.0 * dpi)), 1, 8000));
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull())
    return image;
  image.fill(Qt::white);
  QPainter painter(&image);
  drawChart(painter, chart, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return image;
}

PreparedPage chartsAsPictures(const PreparedPage &page, int dpi) {
  PreparedPage out = page;
  for (PageElement &element : out.elements) {
    if (const auto *chart = std::get_if<ChartElement>(&element))
      element = ImageElement{chart->box, chartPicture(*chart, dpi)};
  }
  return out;
}

QFont runFont(const TextRun &run, const QPainter &painter, double scale) {
  QFont font(run.fontFamily);
  font.setBold(run.bold);
  font.setItalic(run.italic);
  font.setUnderline(run.underline);
  // The device draws P points as P * dpi / 72 pixels; the page wants P * 254 / 72 tenths of a
  // millimetre, which are that times `scale` pixels.
  const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
  const double size = run.pointSize * PreparedPages_::kTenthMmPerPoint * scale * 72.0 / dpi;
  font.setPointSizeF(std::max(size, 0.1));
  return font;
}

void drawPreparedPage(const PreparedPage &spilledOrNot, QPainter &painter, const QRectF &target) {
  using namespace PreparedPages_;
  if (spilledOrNot.size.isEmpty()) {
    return;
  }
  const PreparedPage page = loadedPage(spilledOrNot);
  const double sx = target.width() / page.size.width();
  const double sy = target.height() / page.size.height();
  painter.save();
  painter.setClipRect(target);
  for (const PageElement &element : page.elements) {
    if (const auto *run = std::get_if<TextRun>(&element)) {
      painter.setFont(runFont(*run, painter, sy));
      painter.setPen(run->color);
      const int flags = int(run->alignment) | (run->wordWrap ? Qt::TextWordWrap : 0);
      const QRectF box = toDevice(run->box, target, sx, sy);
      if (run->rotation % 360 == 0) {
        painter.drawText(box, flags, run->text);
      } else {
        // Drawn about the box's centre; a quarter turn lays the text along the box's height.
        const bool quarter = ((run->rotation % 180) + 180) % 180 == 90;
        const QSizeF size = quarter ? box.size().transposed() : box.size();
        painter.save();
        painter.translate(box.center());
        painter.rotate(-run->rotation);
        painter.drawText(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), flags, run->text);
        painter.restore();
      }
    } else if (const auto *image = std::get_if<ImageElement>(&element)) {
      // Plain copying, no smoothing: printed pictures keep their pixels as the routine sized them.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawImage(toDevice(image->box, target, sx, sy), image->image);
    } else if (const auto *shape = std::get_if<ShapeElement>(&element)) {
      QPen pen(shape->pen);
      pen.setWidthF(shape->penWidth * sy);
      painter.setPen(shape->penWidth > 0 ? pen : QPen(Qt::NoPen));
      painter.setBrush(shape->brush);
      const QRectF box = toDevice(shape->box, target, sx, sy);
      switch (shape->shape) {
      case PreparedShape::Rectangle: painter.drawRect(box); break;
      case PreparedShape::Ellipse: painter.drawEllipse(box); break;
      case PreparedShape::Line: painter.drawLine(box.topLeft(), box.bottomRight()); break;
      }
    } else if (const auto *chart = std::get_if<ChartElement>(&element)) {
      drawChart(painter, *chart, toDevice(chart->box, target, sx, sy));
    }
  }
  painter.restore();
}

}  // namespace kivo::report
