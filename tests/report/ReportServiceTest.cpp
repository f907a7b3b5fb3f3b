// The report service: export filters chosen by the output name, page file names, and calls whose
// engine is not built yet reporting the file's own trouble first, then saying so.
#include "report/ReportService.h"
#include "report/ReportXml.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>

using namespace kivo::report;

// The name is used twice, as the output name under test and as the source of the test's own name.
struct FilterCase {
  const char *name;
  ExportFilter filter;
};

void PrintTo(const FilterCase &row, std::ostream *os) { *os << row.name; }

class ReportExportFilter : public testing::TestWithParam<FilterCase> {};

// The choice depends on the name alone; no file with these names is created.
TEST_P(ReportExportFilter, IsChosenByTheOutputName) {
  EXPECT_EQ(exportFilterForOutputName(QString::fromLatin1(GetParam().name)), GetParam().filter);
}

// The extension is matched without regard to case. Some names get a related format instead of
// their own: xls is written as Xlsx, wmf as Svg and gif as Png. An unknown extension, or none,
// falls back to Pdf.
INSTANTIATE_TEST_SUITE_P(
    Names, ReportExportFilter,
    testing::Values(FilterCase{"list.qrp", ExportFilter::PreparedReport}, FilterCase{"/tmp/a.PDF", ExportFilter::Pdf},
                    FilterCase{"page.htm", ExportFilter::Html}, FilterCase{"page.html", ExportFilter::Html},
                    FilterCase{"ReportExport.rtf", ExportFilter::Rtf}, FilterCase{"sheet.xls", ExportFilter::Xlsx},
                    FilterCase{"sheet.xlsx", ExportFilter::Xlsx}, FilterCase{"plain.txt", ExportFilter::Text},
                    FilterCase{"rows.csv", ExportFilter::Csv}, FilterCase{"Export4Email.jpg", ExportFilter::Jpeg},
                    FilterCase{"p.BMP", ExportFilter::Bmp}, FilterCase{"meta.wmf", ExportFilter::Svg},
                    FilterCase{"anim.gif", ExportFilter::Png}, FilterCase{"no-extension", ExportFilter::Pdf},
                    FilterCase{"odd.xyz", ExportFilter::Pdf}),
    [](const testing::TestParamInfo<FilterCase> &row) {
      std::string n = row.param.name;
      for (char &c : n) {
        // GoogleTest allows only letters, digits and underscores in test names, so "page.htm"
        // becomes "page_htm". The cast is needed because isalnum() is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
          c = '_';
        }
      }
      return n;
    });

// The number is padded with zeros to four digits and goes before the last dot, so "out.v2.bmp"
// with page 123 becomes "out.v20123.bmp". With no dot it goes at the end.
TEST(ReportService, PageFilesTakeAFourDigitNumberBeforeTheExtension) {
  EXPECT_EQ(pageFileName(QStringLiteral("/tmp/Export4Email.jpg"), 1), QStringLiteral("/tmp/Export4Email0001.jpg"));
  EXPECT_EQ(pageFileName(QStringLiteral("out.v2.bmp"), 123), QStringLiteral("out.v20123.bmp"));
  EXPECT_EQ(pageFileName(QStringLiteral("pages"), 12), QStringLiteral("pages0012"));
}

TEST(ReportService, MissingFileIsNamedBeforeAnythingElse) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("_1_cal.qr2"));
  // The report is never created, so each of the five calls must stop at reading it and give the
  // same kind of message, whatever it would have done next.
  for (const ReportServiceResult &r :
       {PreviewReportFile(path), PrintReportFile(path), ExportReportFile(path, dir.filePath(QStringLiteral("o.pdf"))),
        ExportReportToRTF(path, dir.filePath(QStringLiteral("o.rtf"))),
        ExportReportToBitmaps(path, dir.filePath(QStringLiteral("o.jpg")))}) {
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.message.contains(QStringLiteral("_1_cal.qr2"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("does not exist"))) << r.message.toStdString();
  }
}

TEST(ReportService, ReadableFileIsLoadedThenTheMissingEngineSaysSo) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Main.qr2"));
  // An empty definition is enough to get past loading, so the refusals below come from the step
  // after it.
  ASSERT_TRUE(saveReportDefinition(ReportDefinition{}, path, nullptr));
  for (const ReportServiceResult &r : {EditReportFile(path), PreviewReportFile(path), PrintReportFile(path)}) {
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.message.contains(QStringLiteral("not available in this version yet"))) << r.message.toStdString();
  }
  // Every export filter is there: the workbook is written.
  const ReportServiceResult xlsx = ExportReportFile(path, dir.filePath(QStringLiteral("o.xlsx")));
  EXPECT_TRUE(xlsx.done) << xlsx.message.toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("o.xlsx"))));
  // A damaged file is reported as damaged, not as a missing engine.
  QFile f(path);
  // WriteOnly empties the good report first, leaving just these bytes.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("TPF0 old");
  // Closing writes the buffered bytes out before EditReportFile() opens the same path.
  f.close();
  const ReportServiceResult r = EditReportFile(path);
  EXPECT_TRUE(r.message.contains(QStringLiteral("old binary"))) << r.message.toStdString();
}
