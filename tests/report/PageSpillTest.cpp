// Pages past the window: a long report keeps only its last pages in memory while it prepares, the
// rest in one file in a private folder of its own, and reads them back unchanged ("Page n of m"
// filled in) wherever pages are drawn or exported. Each picture is kept once.
#include "report/PageSpill.h"
#include "report/PreparedFile.h"
#include "report/ReportBuilders.h"
#include "report/ReportEngine.h"
#include "report/TextExport.h"

#include "db/MemDataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;
using kivo::db::FieldType;
using kivo::db::MemDataset;

namespace PageSpillTest_ {

// A list of codes, 45 a page under a heading, "Page n of m" at the foot of each.
ReportDefinition codeList() {
  ReportDefinition def;
  def.datasets = {QStringLiteral("Listings")};
  def.bands = {
      makeBand(BandKind::PageHeader, QStringLiteral("Header"), 120,
               {makeControl(ControlKind::Label, QStringLiteral("Heading"), QStringLiteral("Codes"), 0, 600, 50)}),
      makeBand(BandKind::Detail, QStringLiteral("Row"), 60,
               {makeDbText(QStringLiteral("Code"), QStringLiteral("Listings"), QStringLiteral("Code"), 0, 400, 50)}),
      makeBand(BandKind::PageFooter, QStringLiteral("Footer"), 80,
               {makeControl(ControlKind::Expression, QStringLiteral("PageNo"),
                            QStringLiteral("'Page ' & PAGE & ' of ' & PAGES"), 0, 600, 50)}),
  };
  return def;
}

struct Codes {
  MemDataset table;
  explicit Codes(int rows) {
    table.addField(QStringLiteral("Code"), FieldType::Alpha, 10);
    table.open();
    for (int i = 1; i <= rows; ++i) {
      table.append();
      table.field(QStringLiteral("Code")).setAsString(QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')));
      table.post();
    }
  }
};

QStringList texts(const PreparedPage &page) {
  QStringList out;
  for (const PageElement &e : page.elements) {
    if (const auto *run = std::get_if<TextRun>(&e)) {
      out << QStringLiteral("%1@%2,%3").arg(run->text).arg(run->box.left()).arg(run->box.top());
    }
  }
  return out;
}

// Points TMPDIR at a fresh folder for the test's length, so what lands in "the" temporary folder
// can be listed without other processes' files.
class TempFolder {
public:
  TempFolder() : m_before(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
  }
  ~TempFolder() {
    if (m_had) {
      qputenv("TMPDIR", m_before);
    } else {
      qunsetenv("TMPDIR");
    }
  }
  QString path() const { return m_dir.path(); }

private:
  QTemporaryDir m_dir;
  QByteArray m_before;
  bool m_had;
};

TEST(PageSpill, PagesPastTheWindowComeBackAsTheyWerePrepared) {
  Codes codes(400);  // 9 pages
  PrepareOptions all;
  all.pagesInMemory = 0;
  const PrepareResult inMemory = prepareReport(codeList(), contextOf(QStringLiteral("Listings"), &codes.table), all);
  ASSERT_EQ(inMemory.status, PrepareResult::Status::Done) << inMemory.error.toStdString();
  const int pages = int(inMemory.report.pages.size());
  ASSERT_GE(pages, 8);

  TempFolder temp;
  PrepareOptions windowed;
  windowed.pagesInMemory = 2;
  const PrepareResult spilled =
      prepareReport(codeList(), contextOf(QStringLiteral("Listings"), &codes.table), windowed);
  ASSERT_EQ(spilled.status, PrepareResult::Status::Done) << spilled.error.toStdString();
  ASSERT_EQ(spilled.report.pages.size(), pages);
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE(testing::Message() << "page " << p + 1);
    const PreparedPage &stored = spilled.report.pages[p];
    // The last two pages stay in memory, all before them wait on disk with no elements held.
    EXPECT_EQ(bool(stored.spilled), p < pages - windowed.pagesInMemory);
    if (stored.spilled) {
      EXPECT_TRUE(stored.elements.isEmpty());
    }
    const QStringList got = texts(loadedPage(stored));
    EXPECT_EQ(got, texts(inMemory.report.pages[p]));
    EXPECT_TRUE(got.contains(QStringLiteral("Page %1 of %2@%3,%4")
                                 .arg(p + 1)
                                 .arg(pages)
                                 .arg(std::get<TextRun>(inMemory.report.pages[p].elements.last()).box.left())
                                 .arg(std::get<TextRun>(inMemory.report.pages[p].elements.last()).box.top())));
  }
  // Text exports read the pages back the same way.
  EXPECT_EQ(reportText(spilled.report), reportText(inMemory.report));
  EXPECT_EQ(reportCsv(spilled.report), reportCsv(inMemory.report));

  // Nothing but one private folder in the temporary folder, readable by its owner alone.
  const QFileInfoList entries = QDir(temp.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  ASSERT_EQ(entries.size(), 1);
  EXPECT_TRUE(entries.first().isDir());
  EXPECT_EQ(entries.first().permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                             QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
            QFile::Permissions());
}

TEST(PageSpill, TheFolderGoesWithTheLastPageReferringToIt) {
  TempFolder temp;
  Codes codes(200);
  PrepareOptions windowed;
  windowed.pagesInMemory = 1;
  QString folder;
  {
    PrepareResult r = prepareReport(codeList(), contextOf(QStringLiteral("Listings"), &codes.table), windowed);
    ASSERT_TRUE(r.report.pages.first().spilled);
    folder = r.report.pages.first().spilled->store->folder();
    EXPECT_TRUE(QFileInfo::exists(folder));
    // A copy of one page keeps the folder after the report is gone.
    const PreparedPage kept = r.report.pages.first();
    r = {};
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_FALSE(texts(loadedPage(kept)).isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(PageSpill, APictureOnEveryPageIsKeptOnceAndReadBackWhole) {
  const std::shared_ptr<PageSpill> spill = PageSpill::create();
  ASSERT_TRUE(spill);
  QImage logo(200, 200, QImage::Format_ARGB32);  // 160,000 bytes of pixels
  for (int y = 0; y < logo.height(); ++y) {
    for (int x = 0; x < logo.width(); ++x) {
      logo.setPixel(x, y, qRgba(x, y, (x + y) % 256, 200));
    }
  }
  QImage photo(30, 20, QImage::Format_RGB888);
  photo.fill(Qt::blue);
  std::vector<PreparedPage> pages(5);
  for (int i = 0; i < 5; ++i) {
    pages[size_t(i)].elements << makeRun(QStringLiteral("Page %1").arg(i + 1), QRectF(0, 0, 500, 50))
                              << ImageElement{QRectF(100, 100, 200, 200), logo};
    if (i == 2) {
      pages[size_t(i)].elements << ImageElement{QRectF(400, 100, 300, 200), photo};
    }
    ASSERT_TRUE(spill->spill(pages[size_t(i)]));
  }
  const qint64 bytes = QFileInfo(QDir(spill->folder()).filePath(QStringLiteral("pages"))).size();
  EXPECT_LT(bytes, 2 * logo.sizeInBytes()) << "the logo was written more than once";
  for (int i = 0; i < 5; ++i) {
    const PreparedPage page = loadedPage(pages[size_t(i)]);
    ASSERT_EQ(page.elements.size(), i == 2 ? 3 : 2);
    EXPECT_EQ(std::get<TextRun>(page.elements[0]).text, QStringLiteral("Page %1").arg(i + 1));
    EXPECT_EQ(std::get<ImageElement>(page.elements[1]).image, logo);
    if (i == 2) {
      EXPECT_EQ(std::get<ImageElement>(page.elements[2]).image, photo);
    }
  }
  // Spilled pages are also what the prepared-report file and the painter take.
  PreparedReport report;
  report.pages << pages[0] << pages[2];
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("spilled.qrp"));
  ASSERT_TRUE(writePreparedReportFile(report, file, nullptr));
  const PreparedFileRead read = readPreparedReportFile(file);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  EXPECT_EQ(texts(read.report.pages[1]), QStringList{QStringLiteral("Page 3@0,0")});
  QImage canvas(210, 297, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    drawPreparedPage(pages[2], painter, QRectF(0, 0, 210, 297));
  }
  EXPECT_EQ(canvas.pixelColor(50, 15), QColor(Qt::blue)) << "the photo is drawn from the page on disk";
}

}  // namespace PageSpillTest_
