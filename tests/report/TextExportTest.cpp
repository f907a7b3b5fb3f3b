// Text and CSV exports: runs on a character grid at their columns and lines, right-aligned and
// centred runs where their boxes put them, no run over another, CSV quoting, and the service.
#include "report/ReportBuilders.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"
#include "report/TextExport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace TextExportTest_ {

// Positions and widths are in tenths of a millimetre. The width matters for right-aligned and
// centred runs, whose start is worked out from the box and not from its left edge alone.
TextRun textRun(const QString &text, double left, double top, double width,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
  TextRun run = makeRun(text, QRectF(left, top, width, 40));
  run.alignment = alignment;
  return run;
}

// Columns are 2.54 mm and lines 4.23 mm (10 and 6 an inch).
PreparedReport twoPages() {
  PreparedReport report;
  PreparedPage first;
  first.elements << textRun(QStringLiteral("Listings"), 100, 100, 600)                              // column 4, line 2
                 << textRun(QStringLiteral("$100"), 1000, 250, 500, Qt::AlignRight | Qt::AlignTop)  // ends at 59
                 << textRun(QStringLiteral("A1"), 100, 250, 300)    // line 6, listed after $100 on purpose
                 << textRun(QStringLiteral("B, 2"), 100, 300, 300)  // line 7
                 << textRun(QStringLiteral("say \"hi\""), 600, 300, 400)
                 << textRun(QString(), 900, 300, 400)                   // empty: not a field
                 << textRun(QStringLiteral("crowded"), 150, 310, 300);  // would start inside "B, 2"
  PreparedPage second;
  // The box's middle is at 600, column 24 after rounding, so the five letters of "Title" start two
  // columns before it, at 22.
  second.elements << textRun(QStringLiteral("Page 2"), 100, 100, 600)
                  << textRun(QStringLiteral("Title"), 100, 400, 1000, Qt::AlignHCenter | Qt::AlignTop);  // centre 24
  report.pages << first << second;
  return report;
}

TEST(TextExport, RunsStandOnTheCharacterGrid) {
  const QString expected = QStringLiteral("    Listings\n") + QStringLiteral("\n\n\n") + QStringLiteral("    A1") +
                           QString(49, u' ') + QStringLiteral("$100\n") + QStringLiteral("    B, 2 crowded") +
                           QString(24 - 16, u' ') + QStringLiteral("say \"hi\"\n") + QStringLiteral("\f    Page 2\n") +
                           QString(6, u'\n') + QString(22, u' ') + QStringLiteral("Title\n");
  EXPECT_EQ(reportText(twoPages()), expected);
}

TEST(TextExport, ScaleWidensTheGrid) {
  PreparedReport report;
  PreparedPage page;
  page.elements << textRun(QStringLiteral("A1"), 100, 0, 300);
  report.pages << page;
  // Column 3.94 doubled is 7.87, which rounds to 8.
  EXPECT_EQ(reportText(report, 2.0), QString(8, u' ') + QStringLiteral("A1\n"));
}

TEST(CsvExport, OneRecordALineQuotedWhenNeeded) {
  // Vertical gaps and the page break leave no empty records, and fields follow their position from
  // left to right, so "A1" precedes "$100".
  EXPECT_EQ(reportCsv(twoPages()), QStringLiteral("Listings\r\nA1,$100\r\n\"B, 2\",crowded,\"say \"\"hi\"\"\"\r\n"
                                                  "Page 2\r\nTitle\r\n"));
  // With a semicolon as separator the comma in "B, 2" needs no quotes, but a field holding quotes
  // still does.
  EXPECT_EQ(reportCsv(twoPages(), u';').section(QStringLiteral("\r\n"), 2, 2),
            QStringLiteral("B, 2;crowded;\"say \"\"hi\"\"\""));
}

TEST(TextExport, ServiceWritesTextAndCsvFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ReportDefinition def;
  def.bands = {makeBand(BandKind::Title, QStringLiteral("Top"), 100,
                        {makeControl(ControlKind::Label, QStringLiteral("Caption"),
                                     QStringLiteral("Open homes, Saturday"), 0, 1000, 50)})};
  const QString qr2 = dir.filePath(QStringLiteral("open.qr2"));
  QString error;
  ASSERT_TRUE(saveReportDefinition(def, qr2, &error)) << error.toStdString();
  struct Case {
    const char *output;
    QByteArray content;
  };
  // The label stands at the 10 mm margin: column 4, line 2.
  for (const Case &c :
       {Case{"open.txt", "    Open homes, Saturday\n"}, Case{"open.csv", "\"Open homes, Saturday\"\r\n"}}) {
    const QString out = dir.filePath(QString::fromLatin1(c.output));
    // Both cases make the same call, so the output name's extension alone selects the format.
    const ReportServiceResult r = ExportReportFile(qr2, out, ReportDataContext());
    ASSERT_TRUE(r.done) << r.message.toStdString();
    QFile file(out);
    // Opened without text mode, so the CSV's CRLF endings are compared byte for byte.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.content) << c.output;
  }
}

}  // namespace TextExportTest_
