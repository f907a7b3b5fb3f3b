// Report charts drawn by QtCharts: a bar chart prepared from a table prints as vectors (no picture
// in the PDF, drawings in the SVG) with its category labels as text; every kind draws something of
// its own into its box.
#include "report/ReportBuilders.h"

#include "db/MemDataset.h"
#include "db/ModuleLoader.h"
#include "documents/ReportCharts.h"
#include "report/PdfExport.h"
#include "report/ReportEngine.h"
#include "report/SvgExport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;
using kivo::db::FieldType;
using kivo::db::MemDataset;

namespace ReportChartsTest_ {

QString runTool(const QString &program, const QStringList &arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A page with one bar chart, by default of four months, prepared by the engine from a table.
PreparedReport barChartReport(const QList<std::pair<QString, double>> &rows = {{QStringLiteral("January"), 120},
                                                                               {QStringLiteral("February"), 80},
                                                                               {QStringLiteral("March"), 200},
                                                                               {QStringLiteral("April"), 40}}) {
  MemDataset sales;
  sales.addField(QStringLiteral("Month"), FieldType::Alpha, 20);
  sales.addField(QStringLiteral("Amount"), FieldType::Money);
  sales.open();
  for (const auto &[month, amount] : rows) {
    sales.append();
    sales.field(QStringLiteral("Month")).setAsString(month);
    sales.field(QStringLiteral("Amount")).setAsFloat(amount);
    sales.post();
  }
  Control chart =
      makeControl(ControlKind::Chart, QStringLiteral("Chart"), QStringLiteral("Sales by month"), 0, 1600, 1000);
  chart.dataset = QStringLiteral("Sales");
  chart.field = QStringLiteral("Month");
  chart.valueFields = {QStringLiteral("Amount")};
  ReportDefinition def;
  def.datasets = {QStringLiteral("Sales")};
  def.bands = {makeBand(BandKind::Title, QStringLiteral("Top"), 1100, {chart})};
  const PrepareResult result = prepareReport(def, contextOf(QStringLiteral("Sales"), &sales), {});
  EXPECT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  return result.report;
}

// Registers the QtCharts painter for one test and removes it after.
struct WithCharts {
  WithCharts() { kivo::documents::installReportCharts(); }
  ~WithCharts() { setChartPainter({}); }
};

int inkedPixels(const QImage &image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image.pixel(x, y) != qRgb(255, 255, 255);
    }
  }
  return count;
}

}  // namespace ReportChartsTest_

using namespace ReportChartsTest_;

TEST(ReportCharts, PdfKeepsTheBarChartAsVectorsAndText) {
  const WithCharts charts;
  const PreparedReport report = barChartReport();
  ASSERT_EQ(report.pages.size(), 1);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
  QString error;
  ASSERT_TRUE(exportReportToPdf(report, pdf, &error)) << error.toStdString();
  const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  for (const char *label : {"Sales by month", "January", "February", "March", "April", "Amount"}) {
    EXPECT_TRUE(text.contains(QLatin1String(label))) << label << " in " << text.toStdString();
  }
  // pdfimages lists two header lines, then one line per picture: there must be none.
  const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  ASSERT_FALSE(images.isEmpty());
  EXPECT_EQ(images.trimmed().split(u'\n').size(), 2) << images.toStdString();
}

TEST(ReportCharts, SvgHoldsDrawingsAndLabels) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto svgOf = [&](const QString &name) {
    QString error;
    const QStringList files = exportReportToSvg(barChartReport(), dir.filePath(name), &error);
    EXPECT_EQ(files.size(), 1) << error.toStdString();
    QFile file(files.value(0));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  const QString placeholder = svgOf(QStringLiteral("plain.svg"));
  QString drawn;
  {
    const WithCharts charts;
    drawn = svgOf(QStringLiteral("chart.svg"));
  }
  for (const char *label : {"January", "April", "Amount"}) {
    EXPECT_TRUE(drawn.contains(QLatin1String(label))) << label;
    EXPECT_FALSE(placeholder.contains(QLatin1String(label))) << label;
  }
  // Bars, axes and grid lines are drawings (rectangles, lines, paths), many more than the
  // placeholder's frame, and no picture.
  const auto shapes = [](const QString &svg) {
    int count = 0;
    for (const char *tag : {"<path", "<rect", "<polyline", "<polygon"}) {
      count += int(svg.count(QLatin1String(tag)));
    }
    return count;
  };
  EXPECT_GE(shapes(drawn), shapes(placeholder) + 8);
  EXPECT_FALSE(drawn.contains(QStringLiteral("<image")));
}

// QtCharts is the module kivo_charts's, loaded by the first chart: without it a chart keeps its
// frame and title and says in the frame which module is missing; found again, it is drawn.
TEST(ReportCharts, WithoutTheChartsModuleTheFrameNamesItAndTheDataIsNotDrawn) {
  const WithCharts charts;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto svgOf = [&](const QString &name) {
    QString error;
    const QStringList files = exportReportToSvg(barChartReport(), dir.filePath(name), &error);
    EXPECT_EQ(files.size(), 1) << error.toStdString();
    QFile file(files.value(0));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  QTemporaryDir nowhere;
  kivo::SetOnDemandModuleFolders({nowhere.path()});
  const QString missing = svgOf(QStringLiteral("missing.svg"));
  kivo::SetOnDemandModuleFolders({});
  const QString drawn = svgOf(QStringLiteral("drawn.svg"));
  EXPECT_TRUE(missing.contains(QStringLiteral("Sales by month")));
  EXPECT_TRUE(missing.contains(QStringLiteral("kivo_charts"))) << missing.toStdString();
  EXPECT_FALSE(missing.contains(QStringLiteral("January")));
  EXPECT_TRUE(drawn.contains(QStringLiteral("January")));
  EXPECT_FALSE(drawn.contains(QStringLiteral("kivo_charts")));
}

// Many categories: their labels stand upright, whole, rather than being cut short side by side.
TEST(ReportCharts, CrowdedCategoryLabelsAreShownWhole) {
  QList<std::pair<QString, double>> rows;
  for (int n = 1; n <= 24; ++n)
    rows.append({QStringLiteral("Listing %1").arg(3000 + n), double(n)});
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const WithCharts charts;
  QString error;
  const QStringList files = exportReportToSvg(barChartReport(rows), dir.filePath(QStringLiteral("c.svg")), &error);
  ASSERT_EQ(files.size(), 1) << error.toStdString();
  QFile file(files.first());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString svg = QString::fromUtf8(file.readAll());
  for (const auto &[label, value] : rows)
    EXPECT_TRUE(svg.contains(label)) << label.toStdString();
}

TEST(ReportCharts, EveryKindDrawsItsOwnPictureInsideItsBox) {
  const WithCharts charts;
  ChartElement chart;
  chart.box = QRectF(0, 0, 1000, 700);
  chart.title = QStringLiteral("Sales");
  chart.categories = {QStringLiteral("Aro"), QStringLiteral("Brooklyn"), QStringLiteral("Kelburn")};
  chart.series = {ChartSeries{QStringLiteral("Price"), {3, 1, 2}}, ChartSeries{QStringLiteral("Days"), {1, 2, 1}}};
  QList<QImage> pictures;
  for (PreparedChart kind : {PreparedChart::Bar, PreparedChart::Line, PreparedChart::Area, PreparedChart::Pie}) {
    chart.kind = kind;
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawChart(painter, chart, QRectF(0, 0, 200, 140));
    painter.end();
    // Drawn within its box only.
    EXPECT_EQ(inkedPixels(image.copy(0, 150, 300, 150)), 0) << int(kind);
    EXPECT_EQ(inkedPixels(image.copy(210, 0, 90, 150)), 0) << int(kind);
    EXPECT_GT(inkedPixels(image.copy(0, 0, 200, 140)), 2000) << int(kind);
    pictures.append(image);
  }
  for (int i = 0; i < pictures.size(); ++i) {
    for (int j = i + 1; j < pictures.size(); ++j) {
      EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j;
    }
  }
  // An empty chart (no rows) draws without fault.
  chart.categories.clear();
  chart.series = {ChartSeries{QStringLiteral("Price"), {}}};
  for (PreparedChart kind : {PreparedChart::Bar, PreparedChart::Pie}) {
    chart.kind = kind;
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawChart(painter, chart, QRectF(0, 0, 100, 100));
  }
}
