// The RTF export: read back by the shared RTF reader line by line, with its runs at tab stops where
// the page put them, escapes for braces, backslashes and non-ASCII text, and the service's call; a
// chart as a PNG picture between the lines around it, drawn through the chart painter.
#include "report/ReportBuilders.h"

#include "report/ReportService.h"
#include "report/ReportXml.h"
#include "report/RtfExport.h"
#include "richtext/RichText2PlainText.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace RtfExportTest_ {

TextRun rtfRun(const QString &text, double left, double top, bool bold = false) {
  return makeRun(text, QRectF(left, top, 500, 40), QStringLiteral("DejaVu Sans"), 10.5, bold);
}

PreparedReport twoPages() {
  PreparedPage first;
  first.elements << rtfRun(QStringLiteral("Listings"), 100, 100, true) << rtfRun(QStringLiteral("$100 café"), 1000, 250)
                 << rtfRun(QStringLiteral("A1"), 100, 250);
  PreparedPage second;
  second.elements << rtfRun(QStringLiteral("Brace {x} \\ back"), 100, 100);
  PreparedReport report;
  report.pages << first << second;
  return report;
}

QStringList plainLines(const QByteArray &rtf) {
  QStringList lines = kivo::RichTextToPlainText(QString::fromLatin1(rtf)).split(u'\n');
  lines.removeAll(QString());
  return lines;
}

TEST(RtfExport, TheSharedReaderReadsItBack) {
  const QByteArray rtf = reportRtf(twoPages());
  EXPECT_EQ(plainLines(rtf), (QStringList{"Listings", "A1\t$100 café", "Brace {x} \\ back"}));
  // A4 in twips, runs at 10 mm (567) and 100 mm (5669), 10.5 pt as 21 half-points, bold kept.
  EXPECT_TRUE(rtf.contains("\\paperw11906\\paperh16838")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\li567\\tx5669 {\\f0\\fs21 A1}\\tab {\\f0\\fs21 $100 caf\\u233?}")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("{\\f0\\fs21\\b Listings}")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\page")) << rtf.constData();
}

TEST(RtfExport, ServiceWritesRtfWhateverTheName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ReportDefinition def;
  def.bands = {makeBand(
      BandKind::Title, QStringLiteral("Top"), 100,
      {makeControl(ControlKind::Label, QStringLiteral("Caption"), QStringLiteral("Sales for March"), 0, 1000, 50)})};
  const QString qr2 = dir.filePath(QStringLiteral("sales.qr2"));
  QString error;
  ASSERT_TRUE(saveReportDefinition(def, qr2, &error)) << error.toStdString();
  const ReportServiceResult r = ExportReportToRTF(qr2, dir.filePath(QStringLiteral("ReportExport")));
  ASSERT_TRUE(r.done) << r.message.toStdString();
  QFile file(dir.filePath(QStringLiteral("ReportExport.rtf")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(plainLines(file.readAll()), QStringList{"Sales for March"});
}

// A page with a line above a chart and a line below it.
PreparedReport pageWithChart() {
  ChartElement chart;
  chart.box = QRectF(200, 400, 1000, 600);  // 100 x 60 mm at 20 mm from the left
  chart.title = QStringLiteral("Days on market");
  chart.categories = {QStringLiteral("A1"), QStringLiteral("A2")};
  chart.series = {ChartSeries{QStringLiteral("Days"), {12, 30}}};
  PreparedPage page;
  page.elements << rtfRun(QStringLiteral("Above the chart"), 100, 100) << chart
                << rtfRun(QStringLiteral("Below the chart"), 100, 1100);
  PreparedReport report;
  report.pages << page;
  return report;
}

struct RtfPicture {
  qsizetype at = -1;  // where the picture group starts in the file
  int picw = 0, pich = 0, picwgoal = 0, pichgoal = 0;
  QImage image;
};

QList<RtfPicture> picturesOf(const QByteArray &rtf) {
  static const QRegularExpression pict(
      QStringLiteral(R"(\{\\pict\\pngblip\\picw(\d+)\\pich(\d+)\\picwgoal(\d+)\\pichgoal(\d+)\s*([0-9a-f\s]*)\})"));
  QList<RtfPicture> out;
  for (auto it = pict.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    RtfPicture p;
    p.at = m.capturedStart();
    p.picw = m.captured(1).toInt();
    p.pich = m.captured(2).toInt();
    p.picwgoal = m.captured(3).toInt();
    p.pichgoal = m.captured(4).toInt();
    QString hex = m.captured(5);
    hex.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(p.image.loadFromData(QByteArray::fromHex(hex.toLatin1()), "PNG"));
    out << p;
  }
  return out;
}

// Sets a chart painter for one test (none when `painter` is empty) and removes it after.
struct RtfChartPainter {
  explicit RtfChartPainter(ChartPainter painter) { setChartPainter(std::move(painter)); }
  ~RtfChartPainter() { setChartPainter({}); }
};

TEST(RtfExport, AChartIsAPictureBetweenItsLines) {
  const RtfChartPainter painter([](QPainter &p, const ChartElement &chart, const QRectF &target) {
    // Marks what it was given: the chart's own data and a target of the picture's size.
    p.fillRect(target, chart.series.value(0).values.value(1) == 30 ? QColor(Qt::red) : QColor(Qt::blue));
  });
  const QByteArray rtf = reportRtf(pageWithChart());
  const QList<RtfPicture> pictures = picturesOf(rtf);
  ASSERT_EQ(pictures.size(), 1) << rtf.left(2000).constData();
  const RtfPicture &p = pictures.first();
  // 100 x 60 mm at 150 dots to the inch, shown at 100 x 60 mm in twips.
  EXPECT_EQ(p.image.size(), QSize(591, 355));
  EXPECT_EQ(p.picw, 591);
  EXPECT_EQ(p.pich, 355);
  EXPECT_EQ(p.picwgoal, 5669);
  EXPECT_EQ(p.pichgoal, 3402);
  EXPECT_EQ(QColor(p.image.pixel(295, 177)), QColor(Qt::red));
  // In its own paragraph at 20 mm, between the two lines.
  EXPECT_TRUE(rtf.mid(p.at - 30, 30).contains("\\pard\\plain\\li1134 ")) << rtf.mid(p.at - 30, 40).constData();
  EXPECT_LT(rtf.indexOf("Above the chart"), p.at);
  EXPECT_GT(rtf.indexOf("Below the chart"), p.at);
  // The text around it reads back as before, by our reader and by unrtf.
  EXPECT_EQ(plainLines(rtf), (QStringList{"Above the chart", "Below the chart"}));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath(QStringLiteral("chart.rtf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(rtf);
  file.close();
  QProcess unrtf;
  // unrtf writes the pictures it meets into its working folder.
  unrtf.setWorkingDirectory(dir.path());
  unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), file.fileName()});
  ASSERT_TRUE(unrtf.waitForFinished(60000));
  EXPECT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().constData();
  const QString text = QString::fromUtf8(unrtf.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QStringLiteral("Above the chart"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Below the chart"))) << text.toStdString();
  EXPECT_LT(text.indexOf(QStringLiteral("Above the chart")), text.indexOf(QStringLiteral("Below the chart")));
}

TEST(RtfExport, WithoutAChartPainterTheChartsFrameShows) {
  const RtfChartPainter none{ChartPainter{}};
  const QList<RtfPicture> pictures = picturesOf(reportRtf(pageWithChart()));
  ASSERT_EQ(pictures.size(), 1);
  const QImage &image = pictures.first().image;
  ASSERT_EQ(image.size(), QSize(591, 355));
  // The fallback's grey frame round a white inside.
  EXPECT_LT(qGray(image.pixel(0, 177)), 200);
  EXPECT_LT(qGray(image.pixel(295, 0)), 200);
  EXPECT_EQ(QColor(image.pixel(295, 250)), QColor(Qt::white));
}

TEST(RtfExport, ChartsBelowTheLastLineComeAfterIt) {
  PreparedReport report = pageWithChart();
  ChartElement low;
  low.box = QRectF(0, 1500, 254, 254);  // one inch square: 150 x 150 dots
  low.title = QStringLiteral("Low");
  report.pages.first().elements << low;
  const QByteArray rtf = reportRtf(report);
  const QList<RtfPicture> pictures = picturesOf(rtf);
  ASSERT_EQ(pictures.size(), 2);
  EXPECT_EQ(pictures[1].image.size(), QSize(150, 150));
  EXPECT_EQ(pictures[1].picwgoal, 1440);
  EXPECT_GT(pictures[1].at, rtf.indexOf("Below the chart"));
  EXPECT_EQ(plainLines(rtf), (QStringList{"Above the chart", "Below the chart"}));
}

}  // namespace RtfExportTest_
