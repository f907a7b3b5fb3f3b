// The report engine's charts live in the module kivo_charts, loaded when the first chart is drawn,
// so the program neither links nor starts QtCharts (and the OpenGL it brings) before the main
// menu shows. The module draws a chart element's data as ReportCharts.h says, through the plain C
// function below.
#pragma once

#include "report/PreparedPages.h"

class QPainter;
class QRectF;

// Draws `chart` into `target` (device coordinates) on `painter`, in an application with widgets.
using KivoPaintReportChart = void (*)(QPainter &painter, const kivo::report::ChartElement &chart, const QRectF &target);
