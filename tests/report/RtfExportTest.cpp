// The RTF export: read back by the shared RTF reader line by line, with its runs at tab stops where
// the page put them, escapes for braces, backslashes and non-ASCII text, and the service's call.
#include "report/ReportBuilders.h"

#include "common/RichText2PlainText.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"
#include "report/RtfExport.h"

#include <QFile>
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

}  // namespace RtfExportTest_
