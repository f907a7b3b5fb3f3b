// The SVG export: one file a page with the page number, read back as XML with its size in
// millimetres and each text as text near the place its run gave it.
#include "report/ReportBuilders.h"
#include "report/SvgExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;

namespace SvgExportTest_ {

struct SvgText {
  QString text;
  double x = 0;
  double y = 0;
};

// The <text> elements with their x and y (the baseline), and the root's width and height.
std::vector<SvgText> readSvg(const QString &file, QString *size) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QXmlStreamReader xml(&f);
  std::vector<SvgText> texts;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement())
      continue;
    if (xml.name() == QLatin1String("svg")) {
      *size = xml.attributes().value(QLatin1String("width")).toString() + u'x' +
              xml.attributes().value(QLatin1String("height")).toString();
    } else if (xml.name() == QLatin1String("text")) {
      SvgText t;
      t.x = xml.attributes().value(QLatin1String("x")).toDouble();
      t.y = xml.attributes().value(QLatin1String("y")).toDouble();
      t.text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
      texts.push_back(t);
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return texts;
}

TEST(SvgExport, OneParsedFileAPageWithItsTexts) {
  PreparedReport report;
  for (int p = 1; p <= 2; ++p) {
    PreparedPage page;
    page.size = QSizeF(1480, 2100);
    page.elements << makeRun(QStringLiteral("Page %1 & more").arg(p), QRectF(200, 300, 800, 60),
                             QStringLiteral("DejaVu Sans"), 12)
                  << ShapeElement{QRectF(100, 100, 500, 0), PreparedShape::Line, Qt::black, 3, Qt::transparent};
    report.pages << page;
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  const QStringList files = exportReportToSvg(report, dir.filePath(QStringLiteral("report.wmf")), &error);
  ASSERT_EQ(files.size(), 2) << error.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"report0001.svg", "report0002.svg"}));
  for (int p = 0; p < 2; ++p) {
    QString size;
    const std::vector<SvgText> texts = readSvg(files[p], &size);
    EXPECT_EQ(size, QStringLiteral("148mmx210mm"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Page %1 & more").arg(p + 1));
    // In tenths of a millimetre: starts at the box's left, the baseline inside the box's top line.
    EXPECT_NEAR(texts[0].x, 200, 5);
    EXPECT_GT(texts[0].y, 300);
    EXPECT_LT(texts[0].y, 360);
  }
}

TEST(SvgExport, PageNamesAndRefusals) {
  EXPECT_EQ(svgPageFileName(QStringLiteral("/tmp/out.emf"), 3), QStringLiteral("/tmp/out0003.svg"));
  EXPECT_EQ(svgPageFileName(QStringLiteral("/tmp/out"), 12), QStringLiteral("/tmp/out0012.svg"));
  QString error;
  EXPECT_TRUE(exportReportToSvg(PreparedReport{}, QStringLiteral("/tmp/x.svg"), &error).isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("no pages")));
}

}  // namespace SvgExportTest_
