// The HTML export: texts escaped at their places in millimetres, pictures as JPEG files beside the
// page written once each and referenced by `IMG SRC="` tags, and the service writing both.
#include "report/HtmlExport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;

namespace HtmlExportTest_ {

// Boxes are in tenths of a millimetre, so QRectF(100, 200, 500, 40) must come out as left 10.0mm,
// top 20.0mm, width 50.0mm, height 4.0mm.
PreparedReport pictureReport() {
  QImage house(40, 30, QImage::Format_RGB32);
  house.fill(Qt::green);
  QImage logo(8, 8, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  PreparedPage page;
  TextRun run;
  run.box = QRectF(100, 200, 500, 40);
  // Holds the four characters the export has to escape: <, >, & and the double quote.
  run.text = QStringLiteral("<Tom & Jerry> \"Villa\"");
  run.fontFamily = QStringLiteral("DejaVu Sans");
  run.pointSize = 12;
  run.bold = true;
  run.alignment = Qt::AlignRight | Qt::AlignTop;
  // The order matters: the house comes first, then the logo, then the house again, so file numbers
  // follow first use and the repeat must reuse number 1. The line has no height, and its pen of 5
  // is what becomes the 0.5mm border.
  page.elements << run << ImageElement{QRectF(100, 300, 400, 300), house}
                << ImageElement{QRectF(600, 300, 80, 80), logo} << ImageElement{QRectF(100, 700, 400, 300), house}
                << ShapeElement{QRectF(100, 1100, 500, 0), PreparedShape::Line, Qt::black, 5, Qt::transparent};
  PreparedReport report;
  report.title = QStringLiteral("Open & shut");
  report.pages << page;
  return report;
}

TEST(HtmlExport, TextsAndPicturesAtTheirPlaces) {
  // The folder need not exist, since page and pictures are checked in memory here. The picture
  // names take just the base name, list.
  const HtmlExport out = reportHtml(pictureReport(), QStringLiteral("/some/where/list.htm"));
  const QString &h = out.html;
  EXPECT_TRUE(h.contains(QStringLiteral("<title>Open &amp; shut</title>")));
  EXPECT_TRUE(
      h.contains(QStringLiteral("<div style=\"left:10.0mm;top:20.0mm;width:50.0mm;height:4.0mm;font-family:'DejaVu "
                                "Sans';font-size:12pt;text-align:right;color:#000000;font-weight:bold;"
                                "white-space:pre\">&lt;Tom &amp; Jerry&gt; &quot;Villa&quot;</div>")))
      << h.toStdString();
  // The house twice but written once; the logo second.
  static const QRegularExpression img(QStringLiteral("<IMG SRC=\"([^\"]+)\" style=\"left:([0-9.]+)mm;top:([0-9.]+)mm"));
  QStringList refs;
  for (auto it = img.globalMatch(h); it.hasNext();) {
    const auto m = it.next();
    refs << QStringLiteral("%1@%2,%3").arg(m.captured(1), m.captured(2), m.captured(3));
  }
  EXPECT_EQ(refs, (QStringList{"list_1.jpg@10.0,30.0", "list_2.jpg@60.0,30.0", "list_1.jpg@10.0,70.0"}));
  // Three tags but two pictures; stops here on a mismatch, before the list is indexed.
  ASSERT_EQ(out.pictures.size(), 2);
  EXPECT_EQ(out.pictures[0].first, QStringLiteral("list_1.jpg"));
  EXPECT_TRUE(out.pictures[0].second.startsWith("\xFF\xD8"));  // JPEG
  EXPECT_TRUE(h.contains(QStringLiteral("border-top:0.5mm solid #000000")));
}

TEST(HtmlExport, FilesWrittenBesideThePage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString html = dir.filePath(QStringLiteral("list.htm"));
  QString error;
  ASSERT_TRUE(exportReportToHtml(pictureReport(), html, &error)) << error.toStdString();
  // QDir sorts by name unless told otherwise, so the order is stable, and a stray extra file would
  // fail too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"list.htm", "list_1.jpg", "list_2.jpg"}));
  QImageReader house(dir.filePath(QStringLiteral("list_1.jpg")));
  EXPECT_EQ(house.format(), QByteArray("jpeg"));
  // The size is that of the source image in pixels, not of the 400 by 300 box it is drawn in.
  EXPECT_EQ(house.size(), QSize(40, 30));
  // The message is expected to name the first picture, not the page, as the file that could not be
  // written.
  EXPECT_FALSE(exportReportToHtml(pictureReport(), QStringLiteral("/nonexistent-folder/list.htm"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent-folder/list_1.jpg"))) << error.toStdString();
}

}  // namespace HtmlExportTest_
