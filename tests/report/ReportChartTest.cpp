// Chart controls: the engine fills a chart element from its dataset (categories and series in row
// order, the dataset left where it was), the element survives the prepared-report file and the
// page spill, hostile chart data in a file is refused, and without a chart painter the element
// still shows its frame.
#include "report/HtmlExport.h"
#include "report/PageSpill.h"
#include "report/PreparedFile.h"
#include "report/ReportBuilders.h"
#include "report/ReportEngine.h"
#include "report/RtfExport.h"
#include "report/TextExport.h"

#include "db/MemDataset.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;
using kivo::db::FieldType;
using kivo::db::MemDataset;

namespace ReportChartTest_ {

// Sales by month: Amount is null in February, Count is whole numbers.
struct Sales {
  // Handed to prepareChart by reference and from there to the data context by address, so a Sales
  // object has to stay alive until the report is prepared.
  MemDataset table;
  // Zero rows leave an open, empty table. Past four rows the months and amounts repeat through i %
  // 4 while Count goes on climbing, so a row can still be told by its Count.
  explicit Sales(int rows = 4) {
    table.addField(QStringLiteral("Month"), FieldType::Alpha, 10);
    table.addField(QStringLiteral("Amount"), FieldType::Money);
    table.addField(QStringLiteral("Count"), FieldType::Long);
    table.open();
    const char *months[] = {"Jan", "Feb", "Mar", "Apr"};
    const double amounts[] = {1500.5, 0, 320, 2750};
    for (int i = 0; i < rows; ++i) {
      table.append();
      table.field(QStringLiteral("Month")).setAsString(QString::fromLatin1(months[i % 4]));
      // The test is on i, not on i % 4: February of the first round stays null, while row index 5
      // is given the listed amount of 0.
      if (i != 1) {
        table.field(QStringLiteral("Amount")).setAsFloat(amounts[i % 4]);
      }
      table.field(QStringLiteral("Count")).setAsInteger(i + 3);
      table.post();
    }
  }
};

// The dataset and field names have to match what prepareChart registers and what Sales declares. A
// test that needs a fault or a gap changes the returned control afterwards.
Control chartControl(ChartKind kind, const QStringList &values) {
  Control c =
      makeControl(ControlKind::Chart, QStringLiteral("SalesChart"), QStringLiteral("Sales by month"), 50, 600, 400);
  c.chart = kind;
  c.dataset = QStringLiteral("Sales");
  c.field = QStringLiteral("Month");
  c.valueFields = values;
  return c;
}

// A one-row master ("Listings") whose summary band holds `chart` over the Sales table.
PrepareResult prepareChart(const Control &chart, MemDataset &sales) {
  // The master lives only for this call, so what the tests read afterwards has to come from the
  // returned report. Its single row prints the detail band once, and the summary with the chart
  // follows.
  MemDataset master;
  master.addField(QStringLiteral("Code"), FieldType::Alpha, 10);
  master.open();
  master.append();
  master.field(QStringLiteral("Code")).setAsString(QStringLiteral("L1"));
  master.post();
  ReportDataContext data = contextOf(QStringLiteral("Listings"), &master);
  data.add(QStringLiteral("Sales"), &sales);
  ReportDefinition def;
  // Listings alone drives the bands. Sales is in the data context but not in this list, so the
  // engine has to find it through the dataset name in the chart control.
  def.datasets = {QStringLiteral("Listings")};
  def.bands = {
      makeBand(BandKind::Detail, QStringLiteral("Row"), 50,
               {makeDbText(QStringLiteral("Code"), QStringLiteral("Listings"), QStringLiteral("Code"), 0, 300, 40)}),
      makeBand(BandKind::Summary, QStringLiteral("End"), 500, {chart})};
  return prepareReport(def, data, {});
}

// Goes through loadedPage, which also gives back the elements of a page that was spilled, and
// copies each chart out in page and element order.
QList<ChartElement> chartsOf(const PreparedReport &report) {
  QList<ChartElement> out;
  for (const PreparedPage &page : report.pages) {
    for (const PageElement &element : loadedPage(page).elements) {
      if (const auto *chart = std::get_if<ChartElement>(&element)) {
        out.append(*chart);
      }
    }
  }
  return out;
}

// Three categories need three values in each series, or pageFromJson refuses the element. The
// large, negative, fractional and zero values let a round trip show a lost sign or fraction.
ChartElement sampleChart() {
  ChartElement chart;
  chart.box = QRectF(100, 200, 800, 500);
  chart.kind = PreparedChart::Line;
  chart.title = QStringLiteral("Offers");
  chart.categories = {QStringLiteral("Aro"), QStringLiteral("Brooklyn"), QStringLiteral("Kelburn")};
  chart.series = {ChartSeries{QStringLiteral("Price"), {450000, -12.5, 0}},
                  ChartSeries{QStringLiteral("Days"), {14, 30, 7}}};
  return chart;
}

}  // namespace ReportChartTest_

using namespace ReportChartTest_;

// Sets the cursor on March before preparing. An engine that read from the current row would give
// two categories instead of four, and one that did not restore the cursor would fail the last two
// checks.
TEST(ReportChart, BarChartTakesEveryRowInOrderAndLeavesTheDatasetWhereItWas) {
  Sales sales;
  sales.table.first();
  sales.table.next();
  sales.table.next();  // on March
  const PrepareResult result =
      prepareChart(chartControl(ChartKind::Bar, {QStringLiteral("Amount"), QStringLiteral("Count")}), sales.table);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  const QList<ChartElement> charts = chartsOf(result.report);
  ASSERT_EQ(charts.size(), 1);
  const ChartElement &chart = charts.first();
  EXPECT_EQ(chart.kind, PreparedChart::Bar);
  EXPECT_EQ(chart.title, QStringLiteral("Sales by month"));
  EXPECT_EQ(chart.categories, (QStringList{"Jan", "Feb", "Mar", "Apr"}));
  // The null February amount counts as 0.
  EXPECT_EQ(chart.series, (QList<ChartSeries>{{QStringLiteral("Amount"), {1500.5, 0, 320, 2750}},
                                              {QStringLiteral("Count"), {3, 4, 5, 6}}}));
  // The control's size, below the detail row inside the default margins.
  EXPECT_EQ(chart.box.size(), QSizeF(600, 400));
  EXPECT_GT(chart.box.top(), 0);
  // Record numbers count from 1: first() gives 1 and the two next() calls give 3.
  EXPECT_EQ(sales.table.recNo(), 3);
  EXPECT_EQ(sales.table.field(QStringLiteral("Month")).asString(), QStringLiteral("Mar"));
}

// Runs one control through several kinds and row counts. An ASSERT that fails inside the loop ends
// the whole test, so the cases after it are not tried.
TEST(ReportChart, KindsSeriesAndEmptyData) {
  struct Case {
    ChartKind kind;
    QStringList values;
    int rows;
    PreparedChart want;
    QStringList series;  // names
    int categories;
  };
  const Case cases[] = {
      // A pie shows one series: the first value field.
      {ChartKind::Pie, {"Count", "Amount"}, 4, PreparedChart::Pie, {"Count"}, 4},
      {ChartKind::Line, {"Count"}, 4, PreparedChart::Line, {"Count"}, 4},
      {ChartKind::Area, {"Amount", "Count"}, 4, PreparedChart::Area, {"Amount", "Count"}, 4},
      // An empty table gives a chart without categories, its series empty.
      {ChartKind::Bar, {"Amount"}, 0, PreparedChart::Bar, {"Amount"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.values.join(u',').toStdString() + " rows " + std::to_string(c.rows));
    Sales sales(c.rows);
    const PrepareResult result = prepareChart(chartControl(c.kind, c.values), sales.table);
    ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
    const QList<ChartElement> charts = chartsOf(result.report);
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts[0].kind, c.want);
    EXPECT_EQ(charts[0].categories.size(), c.categories);
    QStringList names;
    for (const ChartSeries &series : charts[0].series) {
      names << series.name;
      // A series has to be as long as the category list, also for the empty table, where both are
      // 0 but the named series is still there.
      EXPECT_EQ(series.values.size(), c.categories);
    }
    EXPECT_EQ(names, c.series);
  }
}

// Five rows more than the cap. Preparing still ends as Done: the surplus is dropped without an
// error.
TEST(ReportChart, ManyRowsAreCutAtTheCap) {
  Sales sales(kMaxChartCategories + 5);
  const PrepareResult result = prepareChart(chartControl(ChartKind::Line, {QStringLiteral("Count")}), sales.table);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  const QList<ChartElement> charts = chartsOf(result.report);
  ASSERT_EQ(charts.size(), 1);
  EXPECT_EQ(charts[0].categories.size(), kMaxChartCategories);
  ASSERT_EQ(charts[0].series.size(), 1);
  EXPECT_EQ(charts[0].series[0].values.size(), kMaxChartCategories);
  // Count is the zero-based row plus 3, and the last row kept is kMaxChartCategories - 1, so its
  // Count is the cap plus 2. With a cap of 10 that would be 12. A higher value would mean that
  // later rows had been kept in place of the first ones.
  EXPECT_EQ(charts[0].series[0].values.last(), kMaxChartCategories + 2);
}

// Amount exists and stands first, so the fault shows only if the second value field is checked
// too. The message has to carry both the dataset.field name and the control's name.
TEST(ReportChart, AFieldTheDatasetLacksIsNamed) {
  Sales sales;
  const PrepareResult result =
      prepareChart(chartControl(ChartKind::Bar, {QStringLiteral("Amount"), QStringLiteral("Weight")}), sales.table);
  EXPECT_EQ(result.status, PrepareResult::Status::Failed);
  EXPECT_TRUE(result.error.contains(QStringLiteral("Sales.Weight"))) << result.error.toStdString();
  EXPECT_TRUE(result.error.contains(QStringLiteral("SalesChart"))) << result.error.toStdString();
}

TEST(ReportChart, AChartWithoutDataPrintsEmptyAndAMissingDatasetIsNamed) {
  Sales sales;
  // No dataset, no category field and no value fields: a chart that was placed but not set up. It
  // counts as empty and not as a fault, and it keeps its title and its place on the page.
  Control unset = chartControl(ChartKind::Bar, {});
  unset.dataset.clear();
  unset.field.clear();
  const PrepareResult empty = prepareChart(unset, sales.table);
  ASSERT_EQ(empty.status, PrepareResult::Status::Done) << empty.error.toStdString();
  const QList<ChartElement> charts = chartsOf(empty.report);
  ASSERT_EQ(charts.size(), 1);
  EXPECT_TRUE(charts[0].categories.isEmpty());
  EXPECT_TRUE(charts[0].series.isEmpty());
  EXPECT_EQ(charts[0].title, QStringLiteral("Sales by month"));

  Control elsewhere = chartControl(ChartKind::Bar, {QStringLiteral("Amount")});
  // A dataset name that is set but not in the data context is a failure, unlike the cleared name
  // above. prepareChart registers only Listings and Sales.
  elsewhere.dataset = QStringLiteral("Offers");
  const PrepareResult missing = prepareChart(elsewhere, sales.table);
  EXPECT_EQ(missing.status, PrepareResult::Status::Failed);
  EXPECT_TRUE(missing.error.contains(QStringLiteral("\"Offers\" is not available"))) << missing.error.toStdString();
}

TEST(ReportChart, FileAndSpillKeepTheChartData) {
  PreparedReport report;
  report.title = QStringLiteral("Charts");
  PreparedPage page;
  // The text run stands first so that the charts are read back from positions 1 and 2, which also
  // checks that elements of mixed kinds keep their order.
  page.elements = {makeRun(QStringLiteral("Before"), QRectF(0, 0, 500, 50)), sampleChart()};
  // A chart with no title, categories or series checks that empty lists come back as empty lists
  // and that the element is not dropped.
  ChartElement empty;
  empty.kind = PreparedChart::Pie;
  empty.box = QRectF(0, 800, 300, 300);
  page.elements.append(empty);
  report.pages = {page};

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("charts.qrp"));
  QString error;
  ASSERT_TRUE(writePreparedReportFile(report, file, &error)) << error.toStdString();
  const PreparedFileRead read = readPreparedReportFile(file);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  ASSERT_EQ(read.report.pages.size(), 1);
  // A reference into read, which therefore has to outlive the checks below.
  const QList<PageElement> &back = read.report.pages[0].elements;
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(std::get<TextRun>(back[0]).text, QStringLiteral("Before"));
  EXPECT_EQ(std::get<ChartElement>(back[1]), sampleChart());
  EXPECT_EQ(std::get<ChartElement>(back[2]), empty);

  const auto spill = PageSpill::create();
  ASSERT_TRUE(spill);
  // Spilling empties the page it is given, so it works on a copy. The emptiness check makes sure
  // that the elements compared below were loaded back and not simply left in memory.
  PreparedPage spilled = page;
  ASSERT_TRUE(spill->spill(spilled));
  ASSERT_TRUE(spilled.elements.isEmpty());
  const PreparedPage loaded = loadedPage(spilled);
  ASSERT_EQ(loaded.elements.size(), 3);
  EXPECT_EQ(std::get<ChartElement>(loaded.elements[1]), sampleChart());
  EXPECT_EQ(std::get<ChartElement>(loaded.elements[2]), empty);
}

TEST(ReportChart, HostileChartDataIsRefusedWithAMessage) {
  const QJsonObject good =
      pageToJson(PreparedPage{{2100, 2970}, {sampleChart()}, {}}, [](const QImage &) { return 0; });
  const auto noImages = [](int, QImage &) { return false; };
  {
    // The unchanged page has to be accepted first. Otherwise the refusals below could come from
    // something all the cases share and not from the change each one makes.
    PreparedPage page;
    QString why;
    ASSERT_TRUE(pageFromJson(good, page, 100, noImages, &why)) << why.toStdString();
    ASSERT_EQ(page.elements.size(), 1);
    EXPECT_EQ(std::get<ChartElement>(page.elements[0]), sampleChart());
  }
  // Each case changes the chart element of the good page; the reader must refuse it and say why.
  struct Case {
    const char *what;
    // Edits the chart element in place. The message is a fragment looked for in the reader's
    // reason, so a refusal on other grounds fails the case.
    std::function<void(QJsonObject &)> spoil;
    const char *message;
  };
  const auto strings = [](int count, int length) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
      out.append(QString(length, u'x'));
    }
    return out;
  };
  const auto zeros = [](int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
      out.append(0);
    }
    return out;
  };
  const Case cases[] = {
      {"unknown kind", [](QJsonObject &e) { e[QStringLiteral("chart")] = QStringLiteral("radar"); }, "unknown chart"},
      {"too many categories",
       [&](QJsonObject &e) {
         e[QStringLiteral("categories")] = strings(kMaxChartCategories + 1, 1);
         // With the series emptied, the number of categories is the one thing wrong. The
         // three-value series of the good page would also break the rule of one value per
         // category.
         e[QStringLiteral("series")] = QJsonArray{};
       },
       "categories"},
      {"too many series",
       [&](QJsonObject &e) {
         QJsonArray series;
         // The <= gives one series more than the cap. Each has three zeros for the three
         // categories, so the lengths are right and the count is not.
         for (int i = 0; i <= kMaxChartSeries; ++i) {
           series.append(
               QJsonObject{{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("values"), zeros(3)}});
         }
         e[QStringLiteral("series")] = series;
       },
       "series"},
      {"long label", [&](QJsonObject &e) { e[QStringLiteral("categories")] = strings(3, kMaxChartLabel + 1); },
       "category"},
      {"long title", [](QJsonObject &e) { e[QStringLiteral("title")] = QString(kMaxChartLabel + 1, u't'); }, "title"},
      {"series shorter than its categories",
       [&](QJsonObject &e) {
         // Two values against three categories; the next case has four. Together they ask for
         // equal lengths, not just for enough values or not too many.
         e[QStringLiteral("series")] = QJsonArray{
             QJsonObject{{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("values"), zeros(2)}}};
       },
       "one value per category"},
      {"series longer than its categories",
       [&](QJsonObject &e) {
         e[QStringLiteral("series")] = QJsonArray{
             QJsonObject{{QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("values"), zeros(4)}}};
       },
       "one value per category"},
      {"value not a number",
       [](QJsonObject &e) {
         // The length is right, so the fault is the text "2" among the numbers. Text that looks
         // like a number is refused and not converted.
         e[QStringLiteral("series")] = QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("s")},
                                                              {QStringLiteral("values"), QJsonArray{1, "2", 3}}}};
       },
       "not a number"},
      {"categories not a list", [](QJsonObject &e) { e[QStringLiteral("categories")] = QStringLiteral("Aro"); },
       "categories"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QJsonObject json = good;
    QJsonArray elements = json[QStringLiteral("elements")].toArray();
    QJsonObject element = elements[0].toObject();
    c.spoil(element);
    // Qt's JSON getters return copies, so the changed element has to go back into the array and
    // the array back into the object. Without both steps the reader would see the good page. good
    // itself stays unchanged for the next case.
    elements[0] = element;
    json[QStringLiteral("elements")] = elements;
    PreparedPage page;
    QString why;
    EXPECT_FALSE(pageFromJson(json, page, 100, noImages, &why));
    EXPECT_TRUE(why.contains(QLatin1String(c.message))) << why.toStdString();
    // The reader counts elements from 1, so index 0 is reported as element 1.
    EXPECT_TRUE(why.contains(QStringLiteral("element 1"))) << why.toStdString();
  }
}

TEST(ReportChart, WithoutAPainterTheFrameShowsAndAPainterGetsTheDeviceBox) {
  PreparedPage page;
  // 1000 page units drawn on 100 pixels make one pixel of ten units: the chart's box (100, 100,
  // 500, 400) becomes (10, 10, 50, 40).
  page.size = QSizeF(1000, 1000);
  ChartElement chart = sampleChart();
  chart.box = QRectF(100, 100, 500, 400);
  page.elements = {chart};
  const auto render = [&] {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawPreparedPage(page, painter, QRectF(0, 0, 100, 100));
    painter.end();
    return image;
  };
  // The chart painter is shared state outside the test. An empty function removes it, so the first
  // picture shows what is drawn without one.
  setChartPainter({});
  const QImage fallback = render();
  // The frame's left edge at x = 10 is drawn; the middle of the chart's box stays blank (no bars).
  EXPECT_NE(fallback.pixel(10, 30), qRgb(255, 255, 255));
  EXPECT_EQ(fallback.pixel(35, 40), qRgb(255, 255, 255));

  QList<std::pair<QString, QRectF>> calls;
  setChartPainter([&](QPainter &painter, const ChartElement &drawn, const QRectF &target) {
    calls.append({drawn.title, target});
    painter.fillRect(target, Qt::blue);
  });
  const QImage painted = render();
  // The painter holds a reference to the local list calls, so it has to be removed before the test
  // returns. Doing it ahead of the ASSERT makes sure of that when the assertion fails as well.
  setChartPainter({});
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].first, QStringLiteral("Offers"));
  EXPECT_EQ(calls[0].second, QRectF(10, 10, 50, 40));
  EXPECT_EQ(painted.pixel(35, 40), qRgb(0, 0, 255));
  // Outside the chart's box, which ends at (60, 50), the page keeps its white ground.
  EXPECT_EQ(painted.pixel(70, 70), qRgb(255, 255, 255));
}

TEST(ReportChart, HtmlTakesTheChartAsAPictureAndKeepsThePageText) {
  PreparedReport report;
  PreparedPage page;
  page.size = QSizeF(1000, 1000);
  ChartElement chart = sampleChart();
  chart.box = QRectF(0, 100, 254, 127);  // one inch by half an inch
  page.elements = {makeRun(QStringLiteral("Heading"), QRectF(0, 0, 500, 50)), chart,
                   makeRun(QStringLiteral("Footing"), QRectF(0, 900, 500, 50))};
  report.pages = {page};
  const HtmlExport html = reportHtml(report, QStringLiteral("out.html"), 90);
  EXPECT_TRUE(html.html.contains(QStringLiteral(">Heading<")));
  EXPECT_TRUE(html.html.contains(QStringLiteral(">Footing<")));
  ASSERT_EQ(html.pictures.size(), 1);
  // The first part of a picture pair is the name the HTML refers to, the second its encoded bytes.
  // fromData gives a null image for bytes it can't decode, and the size check would then fail.
  EXPECT_TRUE(html.html.contains(QStringLiteral("<IMG SRC=\"%1\"").arg(html.pictures[0].first)));
  // 150 dots to the inch.
  const QImage picture = QImage::fromData(html.pictures[0].second);
  EXPECT_EQ(picture.size(), QSize(150, 75));
}

TEST(ReportChart, TextExportsKeepThePageAroundAChart) {
  PreparedReport report;
  PreparedPage page;
  // The chart stands between the two runs, so an exporter that stopped at an element it has no
  // text for would lose the footing. What the exporters write for the chart itself is left
  // unchecked.
  page.elements = {makeRun(QStringLiteral("Heading"), QRectF(0, 0, 500, 50)), sampleChart(),
                   makeRun(QStringLiteral("Footing"), QRectF(0, 900, 500, 50))};
  report.pages = {page};
  const QString text = reportText(report);
  const QString csv = reportCsv(report);
  const QByteArray rtf = reportRtf(report);
  for (const char *word : {"Heading", "Footing"}) {
    EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
    EXPECT_TRUE(csv.contains(QLatin1String(word))) << word;
    EXPECT_TRUE(rtf.contains(word)) << word;
  }
}
