// Printing rich text page by page: the body flows over pages, each page carries the header and
// footer, merge fields print what they show, and a job of several documents starts each on a new
// page. pdftotext reads the PDF back.
#include "richtext/MergeFields.h"
#include "richtext/RichPrint.h"

#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kivo;

namespace RichPrintTest_ {

QStringList pdfPages(const QString &file) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
  process.waitForFinished(30000);
  QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
  while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
    pages.removeLast();
  return pages;
}

RichDocument letter(int paragraphs, const QString &greeting) {
  RichDocument doc = BlankLetter();
  doc.ensureHeader()->setPlainText(QStringLiteral("Harbour Realty letterhead"));
  doc.ensureFooter()->setPlainText(QStringLiteral("Licensed agent REAA 2008"));
  QTextCursor c(doc.body());
  insertMergeField(c, QStringLiteral("BUY_GREET"));
  for (int i = 1; i <= paragraphs; ++i) {
    c.insertBlock();
    c.insertText(QStringLiteral("Paragraph %1 of the letter.").arg(i));
  }
  mergeFieldValues(doc.body(), [&greeting](const QString &) { return std::optional<QString>(greeting); });
  setInsertPointsShown(doc.body(), false);
  return doc;
}

TEST(RichPrint, TheBodyFlowsOverPagesEachWithHeaderAndFooterAndDocumentsStartANewPage) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("job.pdf");
  const RichDocument longLetter = letter(80, QStringLiteral("Dear Ann"));
  const RichDocument shortLetter = letter(2, QStringLiteral("Kia ora Mere"));
  const int longPages = RichPageCount(longLetter);
  EXPECT_GT(longPages, 1);
  EXPECT_EQ(RichPageCount(shortLetter), 1);
  {
    QPdfWriter pdf(file);
    pdf.setResolution(600);
    RichPrintJob job(pdf);
    ASSERT_TRUE(job.Print(longLetter));
    ASSERT_TRUE(job.Print(shortLetter));
    EXPECT_TRUE(job.Finish());
    EXPECT_EQ(job.Pages(), longPages + 1);
  }
  const QStringList pages = pdfPages(file);
  ASSERT_EQ(pages.size(), longPages + 1);
  for (const QString &page : pages) {
    EXPECT_TRUE(page.contains("Harbour Realty letterhead")) << page.toStdString();
    EXPECT_TRUE(page.contains("Licensed agent REAA 2008")) << page.toStdString();
  }
  EXPECT_TRUE(pages.first().contains("Dear Ann")) << pages.first().toStdString();
  EXPECT_TRUE(pages.at(longPages - 1).contains("Paragraph 80 of the letter.")) << pages.at(longPages - 1).toStdString();
  EXPECT_TRUE(pages.last().contains("Kia ora Mere")) << pages.last().toStdString();
  EXPECT_FALSE(pages.last().contains("Paragraph 3 ")) << pages.last().toStdString();
  // The document printed is left as it was: its fields are still fields.
  EXPECT_EQ(mergeFieldNames(longLetter.body()), QStringList{"BUY_GREET"});
}

}  // namespace RichPrintTest_
