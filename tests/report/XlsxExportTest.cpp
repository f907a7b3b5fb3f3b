// The XLSX export: which printed texts become numbers (and with what format), and a workbook read
// back by openpyxl with a row per printed line, numbers as numbers and codes as text.
#include "report/ReportBuilders.h"
#include "report/XlsxExport.h"

#include <QDir>
#include <QFile>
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

}  // namespace XlsxExportTest_
