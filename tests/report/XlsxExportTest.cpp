// The XLSX export: which printed texts become numbers (and with what format), and a workbook read
// back by openpyxl with a row per printed line, numbers as numbers and codes as text; a chart as a
// picture anchored at the row of its line, the cells as they were without it.
#include "report/ReportBuilders.h"
#include "report/XlsxExport.h"

#include "db/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace XlsxExportTest_ {

struct NumberCase {
  const char *name;
  const char *text;
  bool isNumber;
  double value;
  const char *format;
};

// Test names in CTest show the row, not its bytes.
void PrintTo(const NumberCase &row, std::ostream *os) { *os << row.name; }

// The workbook's rows as openpyxl reads them: "type:value:format" per filled cell, "|" between.
QStringList workbookRows(const QString &file, QString *title) {
  static const char *script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.properties.title)
for row in wb.active.iter_rows():
    print("|".join(f"{type(c.value).__name__}:{c.value}:{c.number_format}" for c in row if c.value is not None))
)";
  // Debian's own interpreter carries python3-openpyxl, whatever else is first on the path.
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                           : QStringLiteral("python3");
  QProcess p;
  p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), file});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    return {QStringLiteral("openpyxl failed: ") + QString::fromUtf8(p.readAllStandardError())};
  }
  QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  if (title && !lines.isEmpty()) {
    *title = lines.takeFirst();
  }
  return lines;
}

class XlsxNumberText : public testing::TestWithParam<NumberCase> {};

TEST_P(XlsxNumberText, IsReadFromThePrintedText) {
  const NumberCase &c = GetParam();
  const std::optional<kivo::report::XlsxNumber> n = xlsxNumber(QString::fromUtf8(c.text));
  ASSERT_EQ(n.has_value(), c.isNumber);
  if (n) {
    EXPECT_DOUBLE_EQ(n->value, c.value);
    EXPECT_EQ(n->format, QString::fromLatin1(c.format));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XlsxNumberText,
    testing::Values(NumberCase{"Whole", "1234", true, 1234, ""}, NumberCase{"Zero", "0", true, 0, ""},
                    NumberCase{"Negative", "-12.5", true, -12.5, "0.0"},
                    NumberCase{"HalfWithZero", "0.50", true, 0.5, "0.00"},
                    NumberCase{"Grouped", "1,234.50", true, 1234.5, "#,##0.00"},
                    NumberCase{"Money", "$350,000", true, 350000, "$#,##0"},
                    NumberCase{"NegativeMoney", "-$5.25", true, -5.25, "$#,##0.00"},
                    NumberCase{"Percent", "12.5%", true, 0.125, "0.0%"}, NumberCase{"Padded", "  42 ", true, 42, ""},
                    NumberCase{"LeadingZeroIsACode", "00123", false, 0, ""},
                    NumberCase{"PhoneNumber", "021 555 1234", false, 0, ""},
                    NumberCase{"BadGrouping", "1,23", false, 0, ""}, NumberCase{"Address", "12 Main St", false, 0, ""},
                    NumberCase{"TooManyDigits", "1234567890123456", false, 0, ""},
                    NumberCase{"MoneyAndPercent", "$5%", false, 0, ""}, NumberCase{"Empty", "", false, 0, ""}),
    [](const testing::TestParamInfo<NumberCase> &row) { return std::string(row.param.name); });

TEST(XlsxExport, ARowPerPrintedLineWithNumbersAsNumbers) {
  PreparedReport report;
  report.title = QStringLiteral("Price list");
  PreparedPage first;
  auto line = [](PreparedPage &page, double top, const QStringList &texts) {
    for (int i = 0; i < texts.size(); ++i) {
      // Left to right by position, whatever order they were put on the page in.
      const int column = texts.size() - 1 - i;
      page.elements << makeRun(texts[column], QRectF(100 + 500 * column, top, 450, 40));
    }
  };
  line(first, 100, {QStringLiteral("Code"), QStringLiteral("Price"), QStringLiteral("Phone")});
  line(first, 200, {QStringLiteral("00123"), QStringLiteral("$350,000"), QStringLiteral("021 555 1234")});
  line(first, 300, {QStringLiteral("L2"), QStringLiteral("1,250.50"), QStringLiteral("12%")});
  PreparedPage second;
  line(second, 100, {QStringLiteral("Total"), QStringLiteral("351,250.50")});
  report.pages << first << second;

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("list.xlsx"));
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older file");
  old.close();
  QString error;
  ASSERT_TRUE(exportReportToXlsx(report, file, &error)) << error.toStdString();
  QString title;
  EXPECT_EQ(workbookRows(file, &title), QStringList({"str:Code:General|str:Price:General|str:Phone:General",
                                                     "str:00123:General|int:350000:$#,##0|str:021 555 1234:General",
                                                     "str:L2:General|float:1250.5:#,##0.00|float:0.12:0%",
                                                     "str:Total:General|float:351250.5:#,##0.00"}));
  EXPECT_EQ(title, QStringLiteral("Price list"));
  // Replaced in one step: nothing left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("list.xlsx")});

  EXPECT_FALSE(exportReportToXlsx(PreparedReport{}, file, &error));
  EXPECT_TRUE(error.contains(file)) << error.toStdString();
  EXPECT_FALSE(exportReportToXlsx(report, dir.filePath(QStringLiteral("no/such/list.xlsx")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no/such/list.xlsx"))) << error.toStdString();
}

// libxlsxwriter is the module kivo_xlsx's, loaded by the first export: without it the export
// fails naming the module and leaves the file there as it was; found again, it writes.
TEST(XlsxExport, WithoutTheWorkbookModuleTheExportNamesItAndKeepsTheFile) {
  PreparedReport report;
  PreparedPage page;
  page.elements << makeRun(QStringLiteral("Price"), QRectF(100, 100, 450, 40))
                << makeRun(QStringLiteral("$350,000"), QRectF(600, 100, 450, 40));
  report.pages << page;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("list.xlsx"));
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older file");
  old.close();
  QTemporaryDir nowhere;
  kivo::SetOnDemandModuleFolders({nowhere.path()});
  QString error;
  const bool written = exportReportToXlsx(report, file, &error);
  kivo::SetOnDemandModuleFolders({});
  EXPECT_FALSE(written);
  EXPECT_TRUE(error.contains(QStringLiteral("The module kivo_xlsx is not installed."))) << error.toStdString();
  EXPECT_TRUE(error.contains(file)) << error.toStdString();
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("an older file"));
  old.close();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("list.xlsx")});
  ASSERT_TRUE(exportReportToXlsx(report, file, &error)) << error.toStdString();
  QString title;
  EXPECT_EQ(workbookRows(file, &title), QStringList({"str:Price:General|int:350000:$#,##0"}));
}

// The workbook's pictures: each media file's name, and for each anchor of the drawing its "from"
// cell and offset and its size in EMU (914400 to the inch). Each media file is also extracted into
// `folder` under its own name.
QStringList workbookPictures(const QString &file, const QString &folder) {
  static const char *script = R"(
import sys, os, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
for n in sorted(z.namelist()):
    if n.startswith("xl/media/"):
        print("media " + os.path.basename(n))
        open(os.path.join(sys.argv[2], os.path.basename(n)), "wb").write(z.read(n))
ns = {"xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
      "a": "http://schemas.openxmlformats.org/drawingml/2006/main"}
for n in sorted(z.namelist()):
    if n.startswith("xl/drawings/") and n.endswith(".xml"):
        for anchor in ET.fromstring(z.read(n)):
            f = anchor.find("xdr:from", ns)
            ext = anchor.find(".//a:xfrm/a:ext", ns)
            print("anchor row %s col %s colOff %s size %s %s" % (f.find("xdr:row", ns).text, f.find("xdr:col", ns).text,
                  f.find("xdr:colOff", ns).text, ext.get("cx"), ext.get("cy")))
)";
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                           : QStringLiteral("python3");
  QProcess p;
  p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), file, folder});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    return {QStringLiteral("reading the workbook failed: ") + QString::fromUtf8(p.readAllStandardError())};
  }
  return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Sets a chart painter for one test and removes it after.
struct XlsxChartPainter {
  explicit XlsxChartPainter(ChartPainter painter) { setChartPainter(std::move(painter)); }
  ~XlsxChartPainter() { setChartPainter({}); }
};

TEST(XlsxExport, AChartIsAPictureAtTheRowOfItsLine) {
  const XlsxChartPainter painter([](QPainter &p, const ChartElement &chart, const QRectF &target) {
    p.fillRect(target, chart.title == QLatin1String("Days on market") ? QColor(Qt::red) : QColor(Qt::blue));
  });
  PreparedPage page;
  page.elements << makeRun(QStringLiteral("Ref"), QRectF(100, 100, 400, 40))
                << makeRun(QStringLiteral("Days"), QRectF(600, 100, 400, 40))
                << makeRun(QStringLiteral("A1"), QRectF(100, 200, 400, 40))
                << makeRun(QStringLiteral("38"), QRectF(600, 200, 400, 40))
                << makeRun(QStringLiteral("Average 38"), QRectF(100, 1000, 400, 40));
  PreparedReport plain;
  plain.pages << page;
  PreparedReport charted = plain;
  ChartElement chart;
  chart.box = QRectF(254, 300, 1000, 600);  // one inch from the left, 100 x 60 mm
  chart.title = QStringLiteral("Days on market");
  chart.categories = {QStringLiteral("A1")};
  chart.series = {ChartSeries{QStringLiteral("Days"), {38}}};
  charted.pages.first().elements.insert(2, chart);
  PreparedPage second;
  second.elements << makeRun(QStringLiteral("Next page"), QRectF(100, 100, 400, 40));
  plain.pages << second;
  charted.pages << second;

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  const QString without = dir.filePath(QStringLiteral("plain.xlsx"));
  const QString with = dir.filePath(QStringLiteral("chart.xlsx"));
  ASSERT_TRUE(exportReportToXlsx(plain, without, &error)) << error.toStdString();
  ASSERT_TRUE(exportReportToXlsx(charted, with, &error)) << error.toStdString();
  // The cells are those of the report without the chart, the number still a number.
  QString title;
  const QStringList rows = workbookRows(with, &title);
  EXPECT_EQ(rows, workbookRows(without, &title));
  EXPECT_EQ(rows, QStringList({"str:Ref:General|str:Days:General", "str:A1:General|int:38:General",
                               "str:Average 38:General", "str:Next page:General"}));
  QTemporaryDir media;
  ASSERT_TRUE(media.isValid());
  EXPECT_EQ(workbookPictures(without, media.path()), QStringList());
  const QStringList pictures = workbookPictures(with, media.path());
  ASSERT_EQ(pictures.size(), 2) << pictures.join(u'\n').toStdString();
  EXPECT_EQ(pictures[0], QStringLiteral("media image1.png"));
  // At the third row (0-based 2: the line below the chart), column A, one inch (96 pixels, 914400
  // EMU) in, and 100 x 60 mm large.
  const QStringList anchor = pictures[1].split(u' ');
  ASSERT_EQ(anchor.size(), 10) << pictures[1].toStdString();
  EXPECT_EQ(anchor[2], QStringLiteral("2"));
  const int column = anchor[4].toInt();
  // The offset is counted from the anchor's column: add the default columns' widths (64 pixels).
  EXPECT_EQ(column * 64 * 9525 + anchor[6].toLongLong(), 914400) << pictures[1].toStdString();
  EXPECT_NEAR(anchor[8].toDouble(), 3600000, 36000) << pictures[1].toStdString();
  EXPECT_NEAR(anchor[9].toDouble(), 2160000, 21600) << pictures[1].toStdString();
  // The picture is the chart as the painter drew it, at 150 dots to the inch.
  const QImage image(QDir(media.path()).filePath(QStringLiteral("image1.png")));
  EXPECT_EQ(image.size(), QSize(591, 355));
  EXPECT_EQ(QColor(image.pixel(295, 177)), QColor(Qt::red));
}

}  // namespace XlsxExportTest_
