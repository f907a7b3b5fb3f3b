// The report engine's charts drawn by QtCharts: bar, line, area and pie from a chart element's data,
// as vectors on any painter (PDF and SVG keep them as paths and text).
#pragma once

#include "report/PreparedPages.h"

namespace kivo::documents {

// Draws `chart` into `target` (device coordinates) on `painter`. Without a QApplication (a program
// without widgets) only the chart's frame and title show.
void paintReportChart(QPainter &painter, const report::ChartElement &chart, const QRectF &target);

// Registers paintReportChart as the report engine's chart painter.
void installReportCharts();

}  // namespace kivo::documents
