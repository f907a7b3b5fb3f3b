// The report engine's charts: drawn by the module kivo_charts (ReportChartModule.h), loaded by
// the first chart.
#include "documents/ReportCharts.h"

#include "db/ModuleLoader.h"
#include "documents/ReportChartModule.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace kivo::documents {

void paintReportChart(QPainter &painter, const report::ChartElement &data, const QRectF &target) {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || target.isEmpty()) {
    report::drawChartPlaceholder(painter, data, target);
    return;
  }
  QString problem;
  auto paint = reinterpret_cast<KivoPaintReportChart>(
      OnDemandSymbol(QStringLiteral("kivo_charts"), "kivo_paint_report_chart", &problem));
  if (paint) {
    paint(painter, data, target);
    return;
  }
  // Without the module the chart's frame and title, and in the frame why the chart is missing.
  report::drawChartPlaceholder(painter, data, target);
  painter.save();
  painter.setPen(Qt::black);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(std::max(6, int(target.height() / 20)));
  painter.setFont(font);
  painter.drawText(target.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, problem);
  painter.restore();
}

void installReportCharts() { report::setChartPainter(&paintReportChart); }

}  // namespace kivo::documents
