// The module kivo_charts: the report engine's charts drawn by QtCharts (documents/ReportCharts.h).
#include "documents/ReportChartModule.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QValueAxis>

#include <algorithm>

namespace kivo::documents {

namespace ReportCharts_ {

// One point is 254 / 72 tenths of a millimetre: the chart is laid out with a point as its unit,
// so its texts keep their printed size whatever the device's resolution.
constexpr double kTenthMmPerPoint = 254.0 / 72.0;

QFont chartFont(int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void addCartesian(QChart &chart, const report::ChartElement &data, double width) {
  auto *categories = new QBarCategoryAxis;
  categories->append(data.categories);
  categories->setLabelsFont(chartFont(7));
  // Labels that would not fit side by side under the plot stand upright instead of being cut short.
  const QFontMetricsF metrics(chartFont(7));
  double widest = 0;
  for (const QString &label : data.categories)
    widest = std::max(widest, metrics.horizontalAdvance(label));
  // The plot is the chart less the value axis and margins; the axis wants some room either side
  // of each label.
  if (!data.categories.isEmpty() && (widest + 10) * data.categories.size() > (width - 50) * 0.9) {
    categories->setLabelsAngle(-90);
    categories->setTruncateLabels(false);
  }
  auto *values = new QValueAxis;
  values->setLabelsFont(chartFont(7));
  values->setLabelFormat(QStringLiteral("%g"));
  chart.addAxis(categories, Qt::AlignBottom);
  chart.addAxis(values, Qt::AlignLeft);
  double low = 0, high = 0;
  for (const report::ChartSeries &series : data.series) {
    for (double value : series.values) {
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  if (data.kind == report::PreparedChart::Bar) {
    auto *bars = new QBarSeries;
    for (const report::ChartSeries &series : data.series) {
      auto *set = new QBarSet(series.name);
      for (double value : series.values) {
        set->append(value);
      }
      bars->append(set);
    }
    chart.addSeries(bars);
    bars->attachAxis(categories);
    bars->attachAxis(values);
  } else {
    for (const report::ChartSeries &series : data.series) {
      auto *line = new QLineSeries;
      line->setName(series.name);
      for (qsizetype i = 0; i < series.values.size(); ++i) {
        line->append(double(i), series.values[i]);
      }
      QAbstractSeries *shown = line;
      if (data.kind == report::PreparedChart::Area) {
        auto *area = new QAreaSeries(line);
        line->setParent(area);  // an area series does not own its line
        area->setName(series.name);
        area->setOpacity(0.7);
        shown = area;
      }
      chart.addSeries(shown);
      shown->attachAxis(categories);
      shown->attachAxis(values);
    }
  }
  // The value axis from zero (or the lowest value below it) to the highest, never an empty range.
  values->setRange(low, high > low ? high : low + 1);
  values->applyNiceNumbers();
}

void addPie(QChart &chart, const report::ChartElement &data) {
  auto *pie = new QPieSeries;
  if (!data.series.isEmpty()) {
    const report::ChartSeries &first = data.series.first();
    for (qsizetype i = 0; i < data.categories.size() && i < first.values.size(); ++i) {
      // A pie has no room for negative slices: they count as nothing.
      QPieSlice *slice = pie->append(data.categories[i], std::max(0.0, first.values[i]));
      slice->setLabelFont(chartFont(7));
    }
    pie->setName(first.name);
  }
  pie->setLabelsVisible(true);
  pie->setPieSize(0.6);
  chart.addSeries(pie);
}

}  // namespace ReportCharts_

void paintChart(QPainter &painter, const report::ChartElement &data, const QRectF &target) {
  using namespace ReportCharts_;
  const QSizeF size(std::max(1.0, data.box.width() / kTenthMmPerPoint),
                    std::max(1.0, data.box.height() / kTenthMmPerPoint));
  QGraphicsScene scene;
  auto *chart = new QChart;  // the scene owns it
  scene.addItem(chart);
  chart->setAnimationOptions(QChart::NoAnimation);
  // Drawn flat: a drop shadow would be a picture on a vector device.
  chart->setDropShadowEnabled(false);
  chart->setBackgroundRoundness(0);
  chart->setBackgroundBrush(Qt::white);
  chart->setBackgroundPen(Qt::NoPen);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setTitle(data.title);
  chart->setTitleFont(chartFont(9, true));
  chart->legend()->setFont(chartFont(7));
  chart->legend()->setAlignment(Qt::AlignBottom);
  if (data.kind == report::PreparedChart::Pie) {
    addPie(*chart, data);
  } else {
    addCartesian(*chart, data, size.width());
  }
  chart->setGeometry(QRectF(QPointF(0, 0), size));
  scene.setSceneRect(QRectF(QPointF(0, 0), size));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  scene.render(&painter, target, scene.sceneRect(), Qt::IgnoreAspectRatio);
  painter.restore();
}

}  // namespace kivo::documents

extern "C" Q_DECL_EXPORT void kivo_paint_report_chart(QPainter &painter, const kivo::report::ChartElement &chart,
                                                      const QRectF &target) {
  kivo::documents::paintChart(painter, chart, target);
}
