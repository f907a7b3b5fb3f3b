// The report preview over prepared pages built by hand: navigation keys, page information,
// progress, the print loop on a recording job and on a PDF printer, save and export, e-mail through
// a recording stand-in, rolling pictures, presentation slots and the report service's calls.
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "report/ReportBuilders.h"
#include "services/ServiceStandIns.h"

#include "common/KivoINIFile.h"
#include "documents/QRPrev.h"
#include "documents/ReportThumbnail.h"
#include "documents/SelectReportResolution.h"
#include "report/PdfExport.h"
#include "report/PreparedFile.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::report::builders::makeRun;
using testing::_;

namespace QRPrevTest_ {

// A report of `count` A4 pages, page n saying "Page text n".
std::shared_ptr<PreviewReport> pagesReport(int count, bool finished = true) {
  // The pages are made without the report engine. Positions are in tenths of a millimetre, so the
  // text starts 20 mm from the left and the top of the sheet. With `finished` false the report
  // stands for one whose pages are still arriving.
  auto r = std::make_shared<PreviewReport>();
  r->prepared.title = QStringLiteral("Listings by Suburb");
  for (int i = 1; i <= count; ++i) {
    report::PreparedPage page;
    page.elements.append(makeRun(QStringLiteral("Page text %1").arg(i), QRectF(200, 200, 1200, 60)));
    r->prepared.pages.append(page);
  }
  r->finished = finished;
  return r;
}

// A label that cannot be found gives "<no StatusPanel2>" or the like instead of an empty string.
// Some tests expect an empty panel, and they would otherwise pass when the label is not there at
// all.
QString panel(const TQRStandardPreview &w, const char *name) {
  auto *label = w.findChild<QLabel *>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Looks through all the window's children by object name and gives null when there is none, so a
// button renamed in the form has to be renamed in these tests as well.
QToolButton *button(const TQRStandardPreview &w, const char *name) {
  return w.findChild<QToolButton *>(QString::fromLatin1(name));
}

// Records what the print loop does: pages by their text, sheets started, and may click Cancel on
// the progress window while a given page is drawn.
class RecordingJob final : public PrintJob {
public:
  // The sheet is 210 x 297 pixels, one to the millimetre for A4, so pixel positions can be read as
  // millimetres. It starts white, which lets a test tell drawn from untouched places.
  bool begin(const QString &jobTitle) override {
    title = jobTitle;
    image = QImage(210, 297, QImage::Format_RGB32);
    image.fill(Qt::white);
    p.begin(&image);
    return true;
  }
  // The print loop asks for the painter once for each page, which makes the calls a count of
  // pages. A change that fetched it twice a page would upset both the count and the page at which
  // Cancel is clicked. The click comes before the page is drawn, and the page is still drawn
  // afterwards.
  QPainter &painter() override {
    // The next drawPreparedPage call draws page `drawn.size() + 1` of the loop.
    ++draws;
    if (draws == cancelAtDraw) {
      // The Cancel of the window the print loop shows.
      for (QWidget *w : QApplication::topLevelWidgets()) {
        // The window is found by its class name among all top-level widgets; the visibility check
        // leaves out one that has been closed but not yet deleted.
        if (w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel")) {
          w->findChild<QAbstractButton *>(QStringLiteral("bbCancel"))->click();
        }
      }
    }
    return p;
  }
  // The size has fractions so that rounding shows: 100.4 becomes 100 and 140.6 becomes 141.
  QRectF fitRect(const report::PageSetup &) const override { return {0, 0, 100.4, 140.6}; }
  // The paper starts left of and above the device's origin, as on a printer whose printable area
  // is inset from the sheet's edge.
  QRectF paperRect() const override { return {-5, -7, 210, 297}; }
  // Counts the sheets started after the first, which begin provides. Five pages therefore make
  // four.
  bool newSheet() override {
    ++sheets;
    return true;
  }
  // Ending twice is harmless: the second call finds the painter inactive and is not counted.
  void end() override {
    if (p.isActive()) {
      p.end();
      ++ends;
    }
  }

  QString title;
  // Declared before the painter, so the painter is destroyed first and is not left working on an
  // image that is gone.
  QImage image;
  QPainter p;
  int draws = 0;
  int sheets = 0;
  int ends = 0;
  // Draws are counted from 1, so -1 is not reached and nothing is clicked.
  int cancelAtDraw = -1;
};

// A picture of the window for the hands-on notes, when KIVO_SHOT_DIR names a folder.
void shoot(QWidget *w, const char *name) {
  const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
  // The folder has to exist already: saving does not create it, and a picture that cannot be saved
  // fails the test.
  if (!dir.isEmpty()) {
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
  }
}

// Waits up to 30 seconds and gives what the tool printed. A tool that cannot run gives an empty
// string, in which no text is found; a check that something is absent therefore needs a check
// beside it that something else is present.
QString runPdfTool(const QString &tool, const QStringList &args) {
  QProcess process;
  process.start(tool, args);
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace QRPrevTest_

using namespace QRPrevTest_;

class QRPrevTest : public testing::Test {
protected:
  // Whether e-mail is available is a setting of the whole process, not of one window. It is turned
  // off before and after each test so that the tests may run in any order.
  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    setPreviewEmailAvailable(false);
  }
  void TearDown() override { setPreviewEmailAvailable(false); }

  // Gives each test a folder of its own for the files it writes, and the settings that kivoIni()
  // reads and changes.
  test::TempSettings settings;
  test::ScriptedDialogs dialogs;
};

// --- navigation ---

struct KeyCase {
  const char *name;
  int start;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int expected;
};

// GoogleTest calls this to show the parameter in its messages; without it a failing case would be
// printed as raw bytes. The other case types below have one for the same reason.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class QRPrevKeys : public QRPrevTest, public testing::WithParamInterface<KeyCase> {};

// The page number and the text in the status panel are checked together, since a key that moved
// one without the other would leave the user with a wrong position.
TEST_P(QRPrevKeys, MoveThroughThePagesAndShowWhereTheyAre) {
  const KeyCase &c = GetParam();
  TQRStandardPreview w(pagesReport(5));
  w.ShowPage(c.start);
  // The view never takes focus: the form sees the keys first, whichever control they reach.
  QTest::keyClick(w.findChild<QWidget *>(QStringLiteral("QRPreview")), c.key, c.modifiers);
  EXPECT_EQ(w.CurrentPage(), c.expected);
  EXPECT_EQ(panel(w, "StatusPanel2"), QStringLiteral("Page %1 of 5").arg(c.expected));
}

// The starting pages are chosen so that near and far moves differ: from page 2 of 5, Page Down
// gives 3 and Ctrl+Page Down gives 5. The two "Stops" cases start at an end and must stay there,
// without wrapping round.
INSTANTIATE_TEST_SUITE_P(Keys, QRPrevKeys,
                         testing::Values(KeyCase{"PageDownGoesToTheNext", 2, Qt::Key_PageDown, Qt::NoModifier, 3},
                                         KeyCase{"PageDownStopsAtTheLast", 5, Qt::Key_PageDown, Qt::NoModifier, 5},
                                         KeyCase{"CtrlPageDownGoesToTheLast", 2, Qt::Key_PageDown, Qt::ControlModifier,
                                                 5},
                                         KeyCase{"PageUpGoesToThePrevious", 3, Qt::Key_PageUp, Qt::NoModifier, 2},
                                         KeyCase{"PageUpStopsAtTheFirst", 1, Qt::Key_PageUp, Qt::NoModifier, 1},
                                         KeyCase{"CtrlPageUpGoesToTheFirst", 4, Qt::Key_PageUp, Qt::ControlModifier, 1},
                                         KeyCase{"HomeGoesToTheFirst", 4, Qt::Key_Home, Qt::NoModifier, 1},
                                         KeyCase{"EndGoesToTheLast", 2, Qt::Key_End, Qt::NoModifier, 5}),
                         [](const testing::TestParamInfo<KeyCase> &row) { return std::string(row.param.name); });

// The pages visited are 1, 4, 3, 1 and 2. LastPage comes before PreviousPage so that there is room
// to go back.
TEST_F(QRPrevTest, ButtonsNavigateAndEscapeCloses) {
  TQRStandardPreview w(pagesReport(4));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Listings by Suburb"));
  EXPECT_EQ(w.CurrentPage(), 1);
  button(w, "LastPage")->click();
  EXPECT_EQ(w.CurrentPage(), 4);
  button(w, "PreviousPage")->click();
  EXPECT_EQ(w.CurrentPage(), 3);
  button(w, "FirstPage")->click();
  // Despite its name this is the button for the next page: it goes from page 1, where FirstPage
  // has just led, to page 2.
  button(w, "ToolButton2")->click();
  EXPECT_EQ(w.CurrentPage(), 2);
  EXPECT_EQ(panel(w, "StatusPanel2"), QStringLiteral("Page 2 of 4"));
  // The window is a local object and is asked for its visibility next, so closing may hide it but
  // must not delete it.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
}

// Sizes on screen are compared with a tolerance of one pixel, as scaling rounds. The window has to
// be shown and exposed first, because the zoom to width depends on the real size of the viewport.
TEST_F(QRPrevTest, ZoomStartsToWidthAndEachButtonRescalesThePage) {
  TQRStandardPreview w(pagesReport(1));
  w.resize(800, 600);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto *view = w.findChild<PreviewPageView *>(QStringLiteral("QRPreview"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(button(w, "ZoomToWidth")->isChecked());
  EXPECT_EQ(w.ZoomMode(), PreviewPageView::Zoom::Width);
  const QSize room = view->viewport()->size();
  // The view keeps 16 pixels of its width free around the page, and the same of its height in the
  // fit below.
  EXPECT_NEAR(view->pageSizeOnScreen().width(), room.width() - 16, 1);

  // The zoom buttons exclude one another: choosing one must release the button that was down.
  button(w, "ZoomFit")->click();
  EXPECT_TRUE(button(w, "ZoomFit")->isChecked());
  EXPECT_FALSE(button(w, "ZoomToWidth")->isChecked());
  const QSize fit = view->pageSizeOnScreen();
  EXPECT_LE(fit.height(), view->viewport()->height() - 16 + 1);
  // The page keeps the proportions of A4, 2100 to 2970, about 0.707.
  EXPECT_NEAR(double(fit.width()) / fit.height(), 2100.0 / 2970.0, 0.01);

  shoot(&w, "i21-preview-fit.png");
  // An inch is 254 tenths of a millimetre, so the 2100 of an A4 page make 8.27 inches. On a screen
  // of 96 dots per inch that is about 794 pixels, whatever the size of the window.
  button(w, "Zoom100")->click();
  // Printed size: A4 is 210 mm wide.
  EXPECT_NEAR(view->pageSizeOnScreen().width(), 2100 * view->logicalDpiX() / 254.0, 1);
}

TEST_F(QRPrevTest, AThousandPagesOpenDrawingOnlyThePageInView) {
  TQRStandardPreview w(pagesReport(1000));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Lets paints that are still waiting happen now, so that they are counted with the opening and
  // not with the jump to the last page.
  QApplication::processEvents();
  auto *view = w.findChild<PreviewPageView *>(QStringLiteral("QRPreview"));
  const int afterOpen = view->drawCount();
  EXPECT_GE(afterOpen, 1);
  EXPECT_LE(afterOpen, 4);  // a paint or two of page 1, never the whole report
  QTest::keyClick(&w, Qt::Key_End);
  view->repaint();
  EXPECT_EQ(w.CurrentPage(), 1000);
  // Going from page 1 to page 1000 may draw a few times, but not the pages passed over.
  EXPECT_LE(view->drawCount(), afterOpen + 3);
}

// --- a long report kept on disk ---

namespace QRPrevTest_ {

// Numbered lines filling about `pages` A4 pages, "Page n of m" in each page's footer.
report::ReportDefinition longList(int pages) {
  using namespace report::builders;
  // The footer prints the total, PAGES, which is known only when the last page has been laid out.
  // Pages that went to disk long before then still have to receive it, and that is what makes this
  // report a useful trial.
  report::ReportDefinition def;
  def.page.title = QStringLiteral("Long list");
  report::Band lines = makeBand(report::BandKind::Loop, QStringLiteral("Lines"), 100,
                                {makeControl(report::ControlKind::Expression, QStringLiteral("N"),
                                             QStringLiteral("'line ' & LINE & '.'"), 0, 1500, 60)});
  lines.loopCount = pages * 26;
  def.bands = {makeBand(report::BandKind::PageFooter, QStringLiteral("Footer"), 80,
                        {makeControl(report::ControlKind::Expression, QStringLiteral("PageNo"),
                                     QStringLiteral("'Page ' & PAGE & ' of ' & PAGES"), 0, 1000, 60)}),
               lines};
  return def;
}

// Reads the page back first if it is on disk, so the same call serves both kinds of page. Elements
// that are not text are passed over, and the texts keep the order in which they stand on the page.
QStringList pageTexts(const report::PreparedPage &stored) {
  QStringList texts;
  for (const report::PageElement &element : report::loadedPage(stored).elements) {
    if (const auto *run = std::get_if<report::TextRun>(&element)) {
      texts << run->text;
    }
  }
  return texts;
}

// The long list with every page in memory: what the preview must show and write.
const report::PreparedReport &longListInMemory() {
  // Prepared at the first call and then shared by the tests of this process, as 300 pages take
  // time. Callers get a const reference and must not change it. A pagesInMemory of 0 means no
  // limit here, not that nothing is kept.
  static const report::PreparedReport prepared = [] {
    report::PrepareOptions options;
    options.pagesInMemory = 0;
    return report::prepareReport(longList(300), {}, options).report;
  }();
  return prepared;
}

// The long list prepared into `w` with eight pages in memory.
report::PrepareResult prepareLongList(TQRStandardPreview &w, report::PrepareOptions options = {}) {
  // Overrides whatever limit the caller set; the other options, such as the callback and the
  // progress sink, go through as given. Eight is far below the 300 pages, so most of the report
  // must go to disk.
  options.pagesInMemory = 8;
  return prepareIntoPreview(&w, longList(300), {}, options);
}

}  // namespace QRPrevTest_

// Looks at the preview in the middle of the work, through the callback called for each finished
// page, and again when the work is over. Page 1 has to stay in view and be drawable while later
// pages push it to disk.
TEST_F(QRPrevTest, ALongReportPreparesWithFewPagesInMemoryWhilePageOneShows) {
  TQRStandardPreview w(std::make_shared<PreviewReport>());
  w.resize(800, 600);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto *view = w.findChild<PreviewPageView *>(QStringLiteral("QRPreview"));
  int mostHeld = 0;
  QStringList pageOneMidway;
  bool pageOneOnDiskMidway = false;
  QImage pageOnePicture;
  report::PrepareOptions options;
  // Runs on every finished page, so the highest number held is taken over the whole preparation
  // and not just at the end, when the pages have gone to disk anyway.
  options.pagePrepared = [&](int index, const report::PreparedPage &) {
    mostHeld = std::max(mostHeld, w.PagesHeldInMemory());
    // The index counts from 0, so this is page 151. The preview already counts it when the
    // callback runs, as the panel's "of 151" shows.
    if (index == 150) {
      EXPECT_EQ(w.CurrentPage(), 1);
      EXPECT_EQ(panel(w, "StatusPanel2"), QStringLiteral("Page 1 of 151"));
      pageOneOnDiskMidway = bool(w.Report().prepared.pages[0].spilled);
      pageOneMidway = pageTexts(w.Report().prepared.pages[0]);
      // repaint draws at once and not through the event queue, so exactly one more drawing can be
      // expected although the preparation has not returned.
      const int before = view->drawCount();
      view->viewport()->repaint();
      EXPECT_EQ(view->drawCount(), before + 1);
      pageOnePicture = w.RenderPage(1, QSize(210, 297));
    }
  };
  const report::PrepareResult prepared = prepareLongList(w, options);
  ASSERT_EQ(prepared.status, report::PrepareResult::Status::Done) << prepared.error.toStdString();
  EXPECT_TRUE(prepared.report.pages.isEmpty());  // the preview holds them, not the result
  // Compared with the in-memory report, so the limit on memory must not change where the pages
  // break.
  ASSERT_EQ(w.PageCount(), longListInMemory().pages.size());
  ASSERT_GE(w.PageCount(), 290);
  EXPECT_TRUE(w.Report().finished);
  // The engine's eight, the page just finished, and the few read back for the screen.
  EXPECT_LE(mostHeld, 8 + 1 + 3);
  EXPECT_TRUE(pageOneOnDiskMidway);
  ASSERT_GE(pageOneMidway.size(), 2);
  EXPECT_EQ(pageOneMidway.first(), QStringLiteral("line 1."));
  // Drawn from disk, the page has its lines on it.
  ASSERT_FALSE(pageOnePicture.isNull());
  int dark = 0;
  // Counts the pixels darker than middle grey. A blank page would have none; the lines of text
  // give far more than 50 even at 210 x 297.
  for (int y = 0; y < pageOnePicture.height(); ++y)
    for (int x = 0; x < pageOnePicture.width(); ++x)
      dark += qGray(pageOnePicture.pixel(x, y)) < 128;
  EXPECT_GT(dark, 50);
  // Finished, every page is on disk but the few read back for the screen.
  QTest::keyClick(&w, Qt::Key_End);
  view->viewport()->repaint();
  // Moving from the last page to the one before reads a second page back, which must not let the
  // number held grow past the small store for the screen.
  QTest::keyClick(&w, Qt::Key_PageUp);
  view->viewport()->repaint();
  EXPECT_LE(w.PagesHeldInMemory(), 3);
  EXPECT_GE(w.PagesHeldInMemory(), 1);
}

// Preparing into the preview reports to the caller's own sink as it goes, and the preview going
// away stops it at the next page.
TEST_F(QRPrevTest, PreparingIntoThePreviewReportsAndStopsWhenThePreviewGoes) {
  // A caller's sink that just counts the reports it gets. It does not cancel by itself, so a
  // cancelled result can only come from the preview.
  struct Counted final : kivo::ProgressState {
    int reports = 0;
    void changed() override { ++reports; }
  };
  // The same preparation twice: once left to finish, once with the window deleted on the way.
  for (const bool closeMidway : {false, true}) {
    SCOPED_TRACE(closeMidway);
    // On the heap, because the callback deletes it in the second turn. The QPointer becomes null
    // when that happens, so the delete at the end of the loop removes the window in the first turn
    // and does nothing in the second.
    auto *w = new TQRStandardPreview(std::make_shared<PreviewReport>());
    const QPointer<TQRStandardPreview> alive(w);
    w->resize(800, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    Counted told;
    report::PrepareOptions options;
    options.progress = &told;
    int pages = 0;
    options.pagePrepared = [&](int index, const report::PreparedPage &) {
      pages = index + 1;
      // Index 40 is the 41st page. The window goes while that page is being handed over, and the
      // preparation must notice before it hands over another, so the count stays at 41.
      if (closeMidway && index == 40) {
        delete w;
      }
    };
    const report::PrepareResult prepared = prepareLongList(*w, options);
    EXPECT_EQ(prepared.status,
              closeMidway ? report::PrepareResult::Status::Cancelled : report::PrepareResult::Status::Done);
    EXPECT_EQ(pages, closeMidway ? 41 : int(longListInMemory().pages.size()));
    EXPECT_GE(told.reports, pages);  // at least once a page
    // The stop came from the preview that went away. The caller's own sink must not be left
    // looking as if its user had cancelled.
    EXPECT_FALSE(told.cancelled());
    EXPECT_EQ(alive.isNull(), closeMidway);
    delete alive.data();
  }
}

TEST_F(QRPrevTest, EveryPageOfALongReportOnDiskIsReachableAndTheSameAsInMemory) {
  const report::PreparedReport &reference = longListInMemory();
  TQRStandardPreview w(std::make_shared<PreviewReport>());
  ASSERT_EQ(prepareLongList(w).status, report::PrepareResult::Status::Done);
  ASSERT_EQ(w.PageCount(), reference.pages.size());
  int onDisk = 0;
  // Goes through the report page by page, in text, against the copy in memory. This reaches pages
  // the screen never showed.
  for (int p = 0; p < w.PageCount(); ++p) {
    onDisk += bool(w.Report().prepared.pages[p].spilled);
    // The page-count texts filled in at the end reach the pages already on disk.
    ASSERT_EQ(pageTexts(w.Report().prepared.pages[p]), pageTexts(reference.pages[p])) << "page " << p + 1;
  }
  EXPECT_EQ(onDisk, w.PageCount());
  // The order of the keys matters: Page Down is expected to give page 2 because Home has just led
  // to page 1.
  for (const auto &[key, page] :
       {std::pair{Qt::Key_End, w.PageCount()}, std::pair{Qt::Key_Home, 1}, std::pair{Qt::Key_PageDown, 2}}) {
    QTest::keyClick(&w, key);
    EXPECT_EQ(w.CurrentPage(), page);
    // Compares pictures pixel by pixel. The reference page is drawn at the screen's resolution and
    // scaled in the same way as RenderPage does, so a different size, resolution or scaling method
    // on one side would make them differ.
    EXPECT_EQ(w.RenderPage(page, QSize(420, 594)),
              renderPreparedPage(reference.pages[page - 1], QGuiApplication::primaryScreen()->logicalDotsPerInch())
                  .scaled(QSize(420, 594), Qt::KeepAspectRatio, Qt::FastTransformation))
        << "page " << page;
  }
}

TEST_F(QRPrevTest, FindLooksThroughPagesOnDiskAndWrapsRound) {
  const report::PreparedReport &reference = longListInMemory();
  TQRStandardPreview w(std::make_shared<PreviewReport>());
  ASSERT_EQ(prepareLongList(w).status, report::PrepareResult::Status::Done);
  int expected = 0;
  for (int p = 0; p < reference.pages.size() && expected == 0; ++p) {
    if (pageTexts(reference.pages[p]).contains(QStringLiteral("line 5000.")))
      expected = p + 1;
  }
  // Far from page 1, so the search has to read its way through many pages that are on disk.
  ASSERT_GT(expected, 100);
  // The second argument is the page to search after, and the answer is a page number or 0. After 0
  // the search starts at page 1; after the page found it runs to the end, begins again at page 1
  // and comes back to the same page. Capitals make no difference.
  EXPECT_EQ(w.FindText(QStringLiteral("LINE 5000."), 0), expected);
  EXPECT_EQ(w.FindText(QStringLiteral("line 5000."), expected), expected);  // round to itself
  EXPECT_EQ(w.FindText(QStringLiteral("line 5000."), expected + 1), expected);
  EXPECT_EQ(w.FindText(QStringLiteral("no such line"), 0), 0);

  // Ctrl+F asks for the text and shows its page; F3 goes on to the next page with it.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Text to find")).answer(kivo::Ok, QStringLiteral("of "));
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  dialogs.verify();
  // Every footer has "of " in it, "Page 2 of 300" for example. The search starts behind the page
  // shown, so Ctrl+F goes from page 1 to 2 and F3 to 3, instead of finding page 1 again.
  EXPECT_EQ(w.CurrentPage(), 2);
  QTest::keyClick(&w, Qt::Key_F3);
  EXPECT_EQ(w.CurrentPage(), 3);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Text to find"))
      .answer(kivo::Ok, QStringLiteral("line 5000."));
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), expected);
  // A text that is nowhere gives a message and leaves the page in view as it was.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Text to find")).answer(kivo::Ok, QStringLiteral("nowhere"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("\"nowhere\" is not in this report")).answer(kivo::Ok);
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  dialogs.verify();
  EXPECT_EQ(w.CurrentPage(), expected);
}

// Each format is written twice, once by the window from its pages on disk and once directly from
// the report in memory, and the two files are compared. How they are compared depends on the
// format.
TEST_F(QRPrevTest, ALongReportOnDiskSavesExportsAndPrintsAsTheSameReportInMemory) {
  const report::PreparedReport &reference = longListInMemory();
  TQRStandardPreview w(std::make_shared<PreviewReport>());
  ASSERT_EQ(prepareLongList(w).status, report::PrepareResult::Status::Done);
  const QString dir = settings.path() + QLatin1Char('/');
  for (const char *name : {"list.txt", "list.csv", "list.htm", "list.rtf", "list.pdf", "list.qrp"}) {
    SCOPED_TRACE(name);
    const QString file = dir + QStringLiteral("disk-") + QLatin1String(name);
    const QString expected = dir + QStringLiteral("memory-") + QLatin1String(name);
    dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
    // A PDF is the one format that brings up a second question. Answering No to it gives the
    // normal quality, the same as the direct export uses.
    if (file.endsWith(QStringLiteral(".pdf")))
      dialogs.expect(QStringLiteral("message"), QStringLiteral("high quality")).answer(kivo::No);
    w.SaveClick();
    dialogs.verify();
    QString error;
    ASSERT_TRUE(report::exportPreparedReport(reference, expected, &error, report::PdfExportOptions::fromSettingsFile()))
        << error.toStdString();
    // The report's own format is read back and compared page by page, which also shows that the
    // saved file no longer needs the pages on disk.
    if (file.endsWith(QStringLiteral(".qrp"))) {
      const report::PreparedFileRead saved = report::readPreparedReportFile(file);
      ASSERT_TRUE(saved.ok) << saved.error.toStdString();
      ASSERT_EQ(saved.report.pages.size(), reference.pages.size());
      for (int p = 0; p < reference.pages.size(); ++p)
        ASSERT_EQ(pageTexts(saved.report.pages[p]), pageTexts(reference.pages[p])) << "page " << p + 1;
    } else if (file.endsWith(QStringLiteral(".pdf"))) {
      // PDF files are compared by their text, since they can carry details such as the time of
      // writing that differ between two equal reports.
      const QString text =
          runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
      EXPECT_TRUE(text.contains(QStringLiteral("line 5000.")));
      EXPECT_EQ(text,
                runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), expected, QStringLiteral("-")}));
    } else {
      QFile a(file), b(expected);
      ASSERT_TRUE(a.open(QIODevice::ReadOnly));
      ASSERT_TRUE(b.open(QIODevice::ReadOnly));
      const QByteArray written = a.readAll();
      EXPECT_TRUE(written.contains("line 5000."));
      EXPECT_EQ(written, b.readAll());
    }
  }

  // Printed to a file, pages 100 to 102.
  const QString printed = dir + QStringLiteral("printed.pdf");
  dialogs.expect(QStringLiteral("TQRPrintSetup"))
      .answerFields(kivo::Ok, {{"first", 100}, {"last", 102}, {"outputFile", printed}});
  ASSERT_TRUE(w.PrintSetupClick());
  w.PrintClick();
  const QString text =
      runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printed, QStringLiteral("-")});
  // Page p is at index p - 1. The last text on each page is taken as its mark.
  for (int p = 100; p <= 102; ++p)
    EXPECT_TRUE(text.contains(pageTexts(reference.pages[p - 1]).last())) << "page " << p;
  // Indexes 98 and 102 are pages 99 and 103, the neighbours on either side, so a range that is off
  // by one at either end is noticed.
  EXPECT_FALSE(text.contains(pageTexts(reference.pages[98]).last()));
  EXPECT_FALSE(text.contains(pageTexts(reference.pages[102]).last()));
}

// --- pages arriving, progress ---

TEST_F(QRPrevTest, PagesArrivingResetThePrintRangeAndPrintingWaitsForTheEnd) {
  // Starts with no pages at all: the current page is then 0, and printing and its setup are
  // disabled.
  auto r = pagesReport(0, false);
  TQRStandardPreview w(r);
  EXPECT_EQ(w.CurrentPage(), 0);
  EXPECT_FALSE(button(w, "Print")->isEnabled());
  EXPECT_FALSE(button(w, "PrintSetup")->isEnabled());
  // The print range is shared by the process and handed out by reference. It is set to something
  // no arrival would produce, so that the reset to page 1 up to the last page, one copy, can be
  // seen.
  QRPrintRange() = PrintRange{2, 2, 4};
  const auto final = pagesReport(3)->prepared;
  // The first page to arrive is shown at once, and the current page moves from 0 to 1.
  w.AddPage(0, final.pages[0]);
  EXPECT_EQ(w.CurrentPage(), 1);
  EXPECT_EQ(panel(w, "StatusPanel2"), QStringLiteral("Page 1 of 1"));
  EXPECT_EQ(QRPrintRange(), (PrintRange{1, 1, 1}));
  w.AddPage(1, final.pages[1]);
  EXPECT_EQ(QRPrintRange(), (PrintRange{1, 2, 1}));
  // A second pass hands page 0 over again: it replaces, not appends.
  w.AddPage(0, final.pages[0]);
  EXPECT_EQ(w.PageCount(), 2);
  // Two pages can be looked at, but printing stays off until the report is finished, as the range
  // would leave out the pages still to come.
  EXPECT_FALSE(button(w, "Print")->isEnabled());
  // Brings the complete report, including a third page that was not added before, and sets the
  // range to all three.
  w.SetFinished(final);
  EXPECT_EQ(w.PageCount(), 3);
  EXPECT_TRUE(button(w, "Print")->isEnabled());
  EXPECT_TRUE(button(w, "PrintSetup")->isEnabled());
  EXPECT_EQ(QRPrintRange(), (PrintRange{1, 3, 1}));
  EXPECT_EQ(panel(w, "StatusPanel2"), QStringLiteral("Page 1 of 3"));
}

// The panel changes when the percentage is at least 5 above the last one shown. From 0, the values
// 1 and 3 change nothing, 6 is shown, 8 is just 2 further on, and 12 is 6 further on and is shown.
// Reaching 100 empties the panel and starts the count from 0 again.
TEST_F(QRPrevTest, ProgressShowsOnlyStepsOfFiveAndClearsAtTheEnd) {
  TQRStandardPreview w(pagesReport(1, false));
  QStringList shown;
  for (int percent : {1, 3, 6, 8, 12}) {
    w.ProgressUpdate(percent);
    shown << panel(w, "StatusPanel1");
  }
  EXPECT_EQ(shown, (QStringList{"0%", "0%", "6%", "6%", "12%"}));
  w.ProgressUpdate(100);
  EXPECT_EQ(panel(w, "StatusPanel1"), QString());
  w.ProgressUpdate(4);
  EXPECT_EQ(panel(w, "StatusPanel1"), QString());  // after a clear, 5 above nothing is needed again
  w.ProgressUpdate(5);
  EXPECT_EQ(panel(w, "StatusPanel1"), QStringLiteral("5%"));
}

// --- the print loop ---

struct LoopCase {
  const char *name;
  // First page, last page and number of copies, with pages numbered from 1.
  PrintRange range;
  int cancelAtDraw;        // -1: never
  kivo::DlgButton answer;  // to "Are you sure you want to cancel printing"
  // Counts pages over all copies: {2, 3, 3} is two pages printed three times, so 6 pages. The
  // sheets are one fewer, 5, because the job begins on its first sheet.
  int expectedPages;
  int expectedSheets;
};

void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

class QRPrevLoop : public QRPrevTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(QRPrevLoop, PrintsTheRangeWithCopiesAndHonoursCancel) {
  const LoopCase &c = GetParam();
  auto r = pagesReport(5);
  RecordingJob job;
  job.cancelAtDraw = c.cancelAtDraw;
  // The question is scripted just for the cases that click Cancel; in the others the loop has to
  // run through without asking.
  if (c.cancelAtDraw > 0) {
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Are you sure you want to cancel printing"))
        .answer(c.answer);
  }
  const PrintOutcome outcome = printPreparedPages(*r, c.range, job, false);
  // The job gets this fixed title and not the report's own, which is "Listings by Suburb".
  EXPECT_EQ(job.title, QStringLiteral("Report"));
  EXPECT_EQ(outcome.pagesPrinted, c.expectedPages);
  EXPECT_EQ(job.draws, c.expectedPages);
  EXPECT_EQ(job.sheets, c.expectedSheets);
  EXPECT_EQ(job.ends, 1);
  // Looked for after every case, so the window has to close after a cancel as well as after a full
  // run.
  for (QWidget *w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel")) << "the progress window always closes";
  }
  // Clicking Cancel is not enough to stop: the question must also be answered with Yes.
  EXPECT_EQ(outcome.stopped, c.answer == kivo::Yes && c.cancelAtDraw > 0);
}

// In the last two cases Cancel is clicked as page 2 is drawn. With No the loop goes on to all 4
// pages. With Yes page 2 is still completed and page 3 is not begun, so 2 pages are printed and 1
// new sheet is started.
INSTANTIATE_TEST_SUITE_P(Loop, QRPrevLoop,
                         testing::Values(LoopCase{"TwoToTwoDrawsOnePageAndNoNewSheet", {2, 2, 1}, -1, kivo::No, 1, 0},
                                         LoopCase{"AllPages", {1, 5, 1}, -1, kivo::No, 5, 4},
                                         LoopCase{"ThreeCopiesArePrinted", {2, 3, 3}, -1, kivo::No, 6, 5},
                                         LoopCase{"CancelThenNoGoesOn", {1, 4, 1}, 2, kivo::No, 4, 3},
                                         LoopCase{"CancelThenYesEndsBeforeTheNextPage", {1, 4, 1}, 2, kivo::Yes, 2, 1}),
                         [](const testing::TestParamInfo<LoopCase> &row) { return std::string(row.param.name); });

TEST_F(QRPrevTest, PrintLoopPutsThePageOnThePaperOrScalesItToFit) {
  auto r = pagesReport(1);
  // A single black box filling the page shows where the page landed on the sheet.
  report::ShapeElement box;
  // The whole of an A4 page, 2100 x 2970 tenths of a millimetre, without an outline that could
  // spill over the edge.
  box.box = QRectF(0, 0, 2100, 2970);
  box.brush = Qt::black;
  box.penWidth = 0;
  r->prepared.pages[0].elements = {box};
  RecordingJob paper;
  printPreparedPages(*r, {1, 1, 1}, paper, false);
  // The page's origin is the paper's corner: (-5, -7) on the device, so device (0, 0) is inside.
  EXPECT_EQ(paper.image.pixelColor(0, 0), QColor(Qt::black));
  // The page is 210 x 297 and starts at (-5, -7), so it ends at (205, 290). Pixel (204, 289) is
  // just inside that corner, and (207, 292) is outside it on the white sheet.
  EXPECT_EQ(paper.image.pixelColor(204, 289), QColor(Qt::black));
  EXPECT_NE(paper.image.pixelColor(207, 292), QColor(Qt::black));
  // The same page with the last argument true, which scales it into fitRect instead of placing it
  // at its real size.
  RecordingJob fit;
  printPreparedPages(*r, {1, 1, 1}, fit, true);
  // Scaled onto (0, 0, 100, 141) after rounding: right of it nothing was drawn.
  EXPECT_EQ(fit.image.pixelColor(50, 70), QColor(Qt::black));
  EXPECT_NE(fit.image.pixelColor(120, 70), QColor(Qt::black));
  EXPECT_NE(fit.image.pixelColor(50, 150), QColor(Qt::black));
}

TEST_F(QRPrevTest, PrintThatCannotStartItsDeviceSaysSo) {
  auto r = pagesReport(2);
  TQRStandardPreview w(r);
  // Nothing can be written into a folder that does not exist, so the print job fails to start.
  // This stands in for a printer that cannot be opened and works on any computer.
  const QString out = settings.path() + QStringLiteral("/no such folder/printed.pdf");
  dialogs.expect(QStringLiteral("TQRPrintSetup")).answerFields(kivo::Ok, {{"outputFile", out}});
  ASSERT_TRUE(w.PrintSetupClick());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("could not be printed")).answer(kivo::Ok);
  w.PrintClick();
  dialogs.verify();
  EXPECT_FALSE(QFile::exists(out));
}

TEST_F(QRPrevTest, PrintOnAComputerWithoutPrintersSaysSo) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty())
    GTEST_SKIP() << "this computer has printers: the test would print on one";
  auto r = pagesReport(2);
  TQRStandardPreview w(r);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("There is no printer to print on")).answer(kivo::Ok);
  w.PrintClick();
  dialogs.verify();
}

// Checks the finished file from outside: pdfinfo for the paper and the number of pages, pdftotext
// for which pages were printed.
TEST_F(QRPrevTest, PrintGoesToThisJobsPrinterWithTheReportsPaperAndTheChosenRange) {
  auto r = pagesReport(4);
  r->setup.paper = report::PaperSize::A5;
  // Width and height are those of the upright sheet, 148 x 210 mm, and the orientation is given
  // separately. In landscape the sides change places, so 210 mm become 595 points across and 148
  // mm become 420 points down.
  r->setup.width = 1480;
  r->setup.height = 2100;
  r->setup.orientation = report::Orientation::Landscape;
  TQRStandardPreview w(r);
  const QString out = settings.path() + QStringLiteral("/printed.pdf");
  dialogs.expect(QStringLiteral("TQRPrintSetup"))
      .answerFields(kivo::Ok, {{"first", 2}, {"last", 3}, {"copies", 1}, {"outputFile", out}});
  ASSERT_TRUE(w.PrintSetupClick());
  EXPECT_EQ(QRPrintRange(), (PrintRange{2, 3, 1}));
  w.PrintClick();
  ASSERT_TRUE(QFile::exists(out));
  // pdfinfo may print the size rounded or with decimals, so both forms are accepted below. The
  // word boundary in the page count keeps 2 from matching 20.
  const QString info = runPdfTool(QStringLiteral("pdfinfo"), {out});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
  // A5 landscape: 595 x 420 points.
  EXPECT_TRUE(info.contains(
      QRegularExpression(QStringLiteral("Page size:\\s+59[45]\\.\\d+ x 41[89]\\.\\d+|Page size:\\s+595 x 420"))))
      << info.toStdString();
  const QString text = runPdfTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("Page text 2")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page text 3")));
  // Pages 1 and 4 lie just outside the chosen range on either side.
  EXPECT_FALSE(text.contains(QStringLiteral("Page text 1")));
  EXPECT_FALSE(text.contains(QStringLiteral("Page text 4")));
}

TEST_F(QRPrevTest, PrintSetupZeroesMeanTheWholeReportAndCancelKeepsTheRange) {
  TQRStandardPreview w(pagesReport(6));
  // Set to values that differ from a fresh range, so that a cancelled dialog which changed
  // anything would be noticed.
  QRPrintRange() = PrintRange{2, 4, 2};
  dialogs.expect(QStringLiteral("TQRPrintSetup")).answer(kivo::Cancel);
  EXPECT_FALSE(w.PrintSetupClick());
  EXPECT_EQ(QRPrintRange(), (PrintRange{2, 4, 2}));
  // Zero for first and last stands for the whole report, so 0 and 0 are stored as pages 1 to 6.
  // The copies are taken as typed.
  dialogs.expect(QStringLiteral("TQRPrintSetup")).answerFields(kivo::Ok, {{"first", 0}, {"last", 0}, {"copies", 3}});
  EXPECT_TRUE(w.PrintSetupClick());
  EXPECT_EQ(QRPrintRange(), (PrintRange{1, 6, 3}));
  // What the dialog was offered: limits from 1 to the number of pages, and the range in force as
  // its starting values. The 2 shows that the earlier cancel left the range alone.
  const Prompt &asked = dialogs.seen().last();
  EXPECT_EQ(asked.fields.value("minimum").toInt(), 1);
  EXPECT_EQ(asked.fields.value("maximum").toInt(), 6);
  EXPECT_EQ(asked.fields.value("first").toInt(), 2);
}

// --- save and load ---

struct SaveCase {
  const char *name;
  const char *file;
  bool asksHighQuality;
  const char *written;  // the file that must exist afterwards
};

void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

class QRPrevSave : public QRPrevTest, public testing::WithParamInterface<SaveCase> {};

// The export format follows from the extension of the chosen name. The last check also makes sure
// that the question about quality was not asked for the other formats.
TEST_P(QRPrevSave, ExportsByTheChosenNameAndAsksAboutHighQualityOnlyForPdf) {
  const SaveCase &c = GetParam();
  TQRStandardPreview w(pagesReport(2));
  const QString file = settings.path() + QLatin1Char('/') + QLatin1String(c.file);
  dialogs.expect(QStringLiteral("saveFile"), QStringLiteral("Save report")).answer(kivo::Ok, file);
  if (c.asksHighQuality) {
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Would you like to save a high quality pdf"))
        .answer(kivo::No);
  }
  w.SaveClick();
  dialogs.verify();
  EXPECT_TRUE(QFile::exists(settings.path() + QLatin1Char('/') + QLatin1String(c.written))) << c.written;
  EXPECT_EQ(dialogs.saw(QStringLiteral("message"), QStringLiteral("high quality")), c.asksHighQuality);
}

// "list.PDF" is taken as a PDF and keeps its capitals. "list" gets ".pdf" added and is then
// treated like one, question included. A JPEG holds one page, so the pages go to files with a
// four-digit number before the extension; list0002.jpg shows that the second page was written too.
INSTANTIATE_TEST_SUITE_P(Save, QRPrevSave,
                         testing::Values(SaveCase{"UpperCasePdfAsks", "list.PDF", true, "list.PDF"},
                                         SaveCase{"HtmlDoesNotAsk", "list.htm", false, "list.htm"},
                                         SaveCase{"CsvDoesNotAsk", "list.csv", false, "list.csv"},
                                         SaveCase{"JpegWritesNumberedPages", "list.jpg", false, "list0002.jpg"},
                                         SaveCase{"NoExtensionBecomesPdf", "list", true, "list.pdf"},
                                         SaveCase{"PreparedReportFile", "list.qrp", false, "list.qrp"}),
                         [](const testing::TestParamInfo<SaveCase> &row) { return std::string(row.param.name); });

TEST_F(QRPrevTest, SaveStartsInDocumentsWithPdfProposedAndHighQualityWritesAPdf) {
  TQRStandardPreview w(pagesReport(2));
  const QString file = settings.path() + QStringLiteral("/hq.pdf");
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("high quality")).answer(kivo::Yes);
  w.SaveClick();
  // The first prompt is the file dialog. It proposes the report's title as a PDF, although the
  // list of file types begins with the report's own format.
  const Prompt &save = dialogs.seen().first();
  EXPECT_TRUE(save.value.endsWith(QStringLiteral("Listings by Suburb.pdf"))) << save.value.toStdString();
  EXPECT_TRUE(save.filter.startsWith(QStringLiteral("QuickReport file"))) << save.filter.toStdString();
  // A high quality PDF still holds its text as text, so it can be searched and not just looked at.
  const QString text = runPdfTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("Page text 2")));
}

// The file dialog was given "kept", which does not exist, so it had no reason to ask about
// replacing. The name turns into "kept.pdf" afterwards, and that file does exist, so the preview
// itself has to ask. After No the old content must be untouched.
TEST_F(QRPrevTest, ANameTypedWithoutTheExtensionAsksBeforeReplacingThatFile) {
  TQRStandardPreview w(pagesReport(2));
  const QString file = settings.path() + QStringLiteral("/kept");
  {
    QFile out(file + QStringLiteral(".pdf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("another file");
  }
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::No);
  w.SaveClick();
  dialogs.verify();
  QFile in(file + QStringLiteral(".pdf"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), QByteArray("another file"));
}

// A load that comes to nothing must leave the two pages in the window.
TEST_F(QRPrevTest, LoadingAMissingFileSaysSoAndChangesNothing) {
  TQRStandardPreview w(pagesReport(2));
  dialogs.expect(QStringLiteral("openFile"), QStringLiteral("Load report"))
      .answer(kivo::Ok, settings.path() + "/gone.qrp");
  dialogs.expect(QStringLiteral("message"), QStringLiteral("File does not exist")).answer(kivo::Ok);
  w.LoadClick();
  EXPECT_EQ(w.PageCount(), 2);
}

TEST_F(QRPrevTest, ASavedPreparedReportLoadsBackInPlaceOfThePagesShown) {
  const QString file = settings.path() + QStringLiteral("/three.qrp");
  {
    // The window that saves is gone before the other one loads, so the three pages can only come
    // from the file.
    TQRStandardPreview saved(pagesReport(3));
    dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
    saved.SaveClick();
  }
  TQRStandardPreview w(pagesReport(1));
  dialogs.expect(QStringLiteral("openFile"), QStringLiteral("Load report")).answer(kivo::Ok, file);
  w.LoadClick();
  dialogs.verify();
  EXPECT_EQ(w.PageCount(), 3);
  EXPECT_EQ(panel(w, "StatusPanel2"), QStringLiteral("Page 1 of 3"));
  // Checks the last page's content and not just the number of pages. std::get throws if the first
  // element is not a text, which would also fail the test.
  EXPECT_EQ(std::get<report::TextRun>(w.Report().prepared.pages[2].elements[0]).text, QStringLiteral("Page text 3"));

  // A damaged file is refused by name and the pages shown stay.
  QFile damaged(file);
  // The good file is overwritten under the same name, so the load gets past the check that the
  // file exists and has to fail on its content. The three pages of the earlier load then remain.
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("not a prepared report");
  damaged.close();
  dialogs.expect(QStringLiteral("openFile"), QStringLiteral("Load report")).answer(kivo::Ok, file);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("three.qrp")).answer(kivo::Ok);
  w.LoadClick();
  dialogs.verify();
  EXPECT_EQ(w.PageCount(), 3);
}

// --- e-mail ---

TEST_F(QRPrevTest, EmailIsDisabledWithAHintUntilTheEmailScreensAreInstalled) {
  TQRStandardPreview w(pagesReport(1));
  EXPECT_FALSE(button(w, "sbEmail")->isEnabled());
  EXPECT_TRUE(button(w, "sbEmail")->toolTip().contains(QStringLiteral("not available")));
  EXPECT_EQ(button(w, "sbEmail")->text(), QStringLiteral("NOW!"));
  // Turned on before the second window is built, whose button must then be enabled and carry the
  // ordinary hint.
  setPreviewEmailAvailable(true);
  TQRStandardPreview enabled(pagesReport(1));
  EXPECT_TRUE(button(enabled, "sbEmail")->isEnabled());
  EXPECT_EQ(button(enabled, "sbEmail")->toolTip(), QStringLiteral("Email this report immediately"));
}

struct EmailCase {
  const char *name;
  // The number the format dialog returns: 0 is a PDF, 2 is JPEG and 3 is a high quality PDF. The
  // value 1, a message in HTML, attaches nothing in this way and has its own test below.
  int format;
  const char *attachment;
};

void PrintTo(const EmailCase &c, std::ostream *os) { *os << c.name; }

class QRPrevEmail : public QRPrevTest, public testing::WithParamInterface<EmailCase> {};

TEST_P(QRPrevEmail, AttachesTheExportAndOpensTheWizardThenTheClient) {
  const EmailCase &c = GetParam();
  setPreviewEmailAvailable(true);
  testing::StrictMock<test::DocumentServicesStandIn> services;
  DocumentServices *previous = setDocumentServices(&services);
  TQRStandardPreview w(pagesReport(3));
  const QString expected = QDir(w.EmailFolder()).filePath(QLatin1String(c.attachment));
  dialogs.expect(QStringLiteral("TfSelectEmailFormat")).answerFields(kivo::Ok, {{"format", c.format}});
  QStringList attached;
  EXPECT_CALL(services, ShowEmailWizard(-1, -1, _, 0, _))
      .WillOnce([&](int, int, TEmailMetaData &m, int, const QString &) {
        // Noted while the wizard is open, because the metadata belongs to the preview and is
        // passed by reference. Returning true is what lets the client be opened next.
        attached = m.Attachments;
        return true;
      });
  EXPECT_CALL(services, ShowEmailClient(_)).WillOnce(testing::Return(true));
  w.sbEmailClick();
  setDocumentServices(previous);
  // Exactly one file is attached, even for a JPEG export of three pages, where just the first
  // page's file goes along. It must still exist after the wizard and the client have returned.
  EXPECT_EQ(attached, QStringList{expected});
  EXPECT_TRUE(QFile::exists(expected));
  // The e-mail files live in this window's own folder, not the shared temporary one.
  EXPECT_FALSE(w.EmailFolder().isEmpty());
  EXPECT_NE(QDir(w.EmailFolder()).absolutePath(), QDir::temp().absolutePath());
}

INSTANTIATE_TEST_SUITE_P(Email, QRPrevEmail,
                         testing::Values(EmailCase{"Pdf", 0, "Export4Email.pdf"},
                                         EmailCase{"JpegAttachesOnlyTheFirstPage", 2, "Export4Email0001.jpg"},
                                         EmailCase{"HighQualityPdf", 3, "Export4Email.pdf"}),
                         [](const testing::TestParamInfo<EmailCase> &row) { return std::string(row.param.name); });

TEST_F(QRPrevTest, EmailWizardDeclinedOpensNoClientAndCancelOpensNothing) {
  setPreviewEmailAvailable(true);
  testing::StrictMock<test::DocumentServicesStandIn> services;
  DocumentServices *previous = setDocumentServices(&services);
  TQRStandardPreview w(pagesReport(1));
  dialogs.expect(QStringLiteral("TfSelectEmailFormat")).answer(kivo::Cancel);
  w.sbEmailClick();  // the strict stand-in fails on any call
  dialogs.expect(QStringLiteral("TfSelectEmailFormat")).answerFields(kivo::Ok, {{"format", 0}});
  EXPECT_CALL(services, ShowEmailWizard(-1, -1, _, 0, _)).WillOnce(testing::Return(false));
  w.sbEmailClick();
  setDocumentServices(previous);
}

TEST_F(QRPrevTest, HtmlEmailSendsTheReportInTheMessageOnceTheWizardHasItsRecipients) {
  test::LoopbackSmtpServer smtp;
  ASSERT_TRUE(smtp.start({"--security", "none"})) << smtp.problem().toStdString();
  // Matches the local server, which was started without encryption.
  kivoIni().writeString("Email", "Security", "None");
  setPreviewEmailAvailable(true);
  testing::StrictMock<test::DocumentServicesStandIn> services;
  DocumentServices *previous = setDocumentServices(&services);
  TQRStandardPreview w(pagesReport(2));
  dialogs.expect(QStringLiteral("TfSelectEmailFormat")).answerFields(kivo::Ok, {{"format", 1}});
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Subject")).answer(kivo::Ok, "Weekly report");
  dialogs.expect(QStringLiteral("message"), QStringLiteral("connected to the internet")).answer(kivo::Yes);
  EXPECT_CALL(services, ShowEmailWizard(-1, -1, _, 0, _))
      .WillOnce([&](int, int, TEmailMetaData &m, int, const QString &) {
        // The message is there already, but who sends it, who receives it and through which host
        // are filled in here, as the wizard would do. The sending uses what this call leaves in
        // the metadata.
        EXPECT_NE(m.ReadyMessage, nullptr);
        m.FromAddress = QStringLiteral("office@agency.example");
        m.ToList << QStringLiteral("ann@example.com");
        m.SmtpHost = smtp.hostAndPort();
        return true;
      });
  w.sbEmailClick();
  setDocumentServices(previous);
  const auto got = smtp.messages();
  // Asserted, because the checks below read the first message.
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].Recipients, QStringList{"ann@example.com"});
  const QByteArray data = got[0].Data;
  EXPECT_TRUE(data.contains("Subject: Weekly report")) << data.toStdString();
  // In multipart/related the HTML travels together with the parts it refers to, so the report
  // needs nothing from elsewhere to be shown.
  EXPECT_TRUE(data.contains("multipart/related"));
  EXPECT_TRUE(data.contains("text/html"));
  EXPECT_TRUE(data.contains("Page text 2"));
}

// --- clipboard, rolling pictures, presentation slots, thumbnail ---

TEST_F(QRPrevTest, ClipboardGetsThePageAsPictureAndSvg) {
  TQRStandardPreview w(pagesReport(2));
  // The second page, so that a copy of page 1 made regardless of the page in view would be noticed
  // by its text.
  w.ShowPage(2);
  button(w, "tbClipboard")->click();
  const QMimeData *mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(mime->hasImage());
  const QImage image = qvariant_cast<QImage>(mime->imageData());
  EXPECT_NEAR(double(image.width()) / image.height(), 2100.0 / 2970.0, 0.01);
  // The clipboard holds the page in two forms at once, and a program that pastes takes the one it
  // can use. In the SVG the text is still text and can be searched for.
  const QByteArray svg = mime->data(QStringLiteral("image/svg+xml"));
  EXPECT_TRUE(svg.contains("<svg"));
  EXPECT_TRUE(svg.contains("Page text 2"));
}

TEST_F(QRPrevTest, AllPagesBecomeNumberedSlidesPaddedToTheChosenSize) {
  const QString media = settings.path() + QStringLiteral("/media");
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), media);
  const QString folder = kivoIni().GetMediaDir() + QStringLiteral("/RollingPicture");
  QDir().mkpath(folder);
  // Stands for a picture left from an earlier show. Answering Yes to the first question has to
  // remove it, or it would appear among the slides.
  QFile old(folder + QStringLiteral("/old.bmp"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  // A NiceMock lets other calls to these screens pass; just the call that starts the picture show
  // is of interest here.
  testing::NiceMock<test::ListingScreensStandIn> listings;
  ListingScreens *previous = setListingScreens(&listings);
  TQRStandardPreview w(pagesReport(3));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to clear existing Pictures")).answer(kivo::Yes);
  dialogs.expect(QStringLiteral("TfSelectReportResolution")).answerFields(kivo::Ok, {{"Width", 800}, {"Height", 600}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Show Rolling Picture Show Now?")).answer(kivo::Yes);
  QString shownFolder;
  QString shownSection;
  EXPECT_CALL(listings, PictureShowFromDirectory(_, _)).WillOnce([&](const QString &f, const QString &s) {
    shownFolder = f;
    shownSection = s;
  });
  w.AddAllPagesToRollingPicture();
  setListingScreens(previous);
  // The path is compared in its cleaned form, as the settings may give the media folder with a
  // separator that doubles up.
  EXPECT_EQ(shownFolder.toStdString(), QDir::cleanPath(folder).toStdString());
  EXPECT_EQ(shownSection, QStringLiteral("MainMenu"));
  // The full list of files is compared, so this shows both that old.bmp is gone and that the
  // slides are numbered with five digits, which keeps them in order when sorted by name.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"00001.bmp", "00002.bmp", "00003.bmp"}));
  const QImage slide(folder + QStringLiteral("/00002.bmp"));
  // An A4 page fitted into 800 x 600 is 424 x 600; padded to 4:3 keeping its height.
  EXPECT_EQ(slide.size(), QSize(800, 600));
  // The slide's left edge is white, while the thumbnail in the test further down is padded on
  // silver.
  EXPECT_EQ(slide.pixelColor(5, 300), QColor(Qt::white));
}

TEST_F(QRPrevTest, PresentationSlotsComeFromTheSettingsAndSaveThePageUnderTheirName) {
  const QString presentations = settings.path() + QStringLiteral("/present");
  QDir().mkpath(presentations);
  // The folder and the slot names are written before the window is built, so that its menu can be
  // made from them. The names are separated by commas, and each becomes one entry in the same
  // order.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PresentationDir"), presentations);
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PresentationOptions"),
                        QStringLiteral("Opening,Closing"));
  TQRStandardPreview w(pagesReport(2));
  QMenu *menu = button(w, "tbPresentationHelper")->menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Opening"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Closing"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Opening into Presentations")).answer(kivo::Yes);
  menu->actions()[0]->trigger();
  // The slot's name becomes the file's name, so saving into a slot again would concern the same
  // file.
  EXPECT_EQ(QDir(presentations).entryList(QDir::Files), QStringList{"Opening.svg"});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save Closing into Presentations")).answer(kivo::No);
  menu->actions()[1]->trigger();
  // After No the folder is as it was, with no Closing.svg.
  EXPECT_EQ(QDir(presentations).entryList(QDir::Files), QStringList{"Opening.svg"});
}

TEST_F(QRPrevTest, ThumbnailGoesToTheCataloguePictureFolderUnderTheNameGiven) {
  const QString buttons = settings.path() + QStringLiteral("/buttons");
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"), buttons);
  // The name remembered here is the one the thumbnail dialog must propose.
  SetLastReportPicture(QStringLiteral("listbysuburb"));
  TQRStandardPreview w(pagesReport(1));
  dialogs.expect(QStringLiteral("TfReportThumbnail"))
      .answerFields(kivo::Ok, {{"FileName", "listbysuburb"}, {"target", "Standard"}});
  dialogs.expect(QStringLiteral("message"), QStringLiteral(" Saved")).answer(kivo::Ok);
  w.findChild<QAction *>(QStringLiteral("aCreateBrandedImage"))->trigger();
  const Prompt &asked = dialogs.seen().first();
  EXPECT_EQ(asked.fields.value("FileName").toString(), QStringLiteral("listbysuburb"));
  // The dialog is shown the picture that will be saved, already at its final size of 120 x 90.
  const QImage small = qvariant_cast<QImage>(asked.fields.value("picture"));
  EXPECT_EQ(small.size(), QSize(120, 90));
  const QImage saved(QDir(kivoIni().GetButtonsDir()).filePath(QStringLiteral("listbysuburb.bmp")));
  EXPECT_EQ(saved.size(), QSize(120, 90));
  // An A4 page 90 pixels high is about 64 wide, so much of the 120 is padding, and a pixel 2 from
  // the left edge falls into it.
  EXPECT_EQ(saved.pixelColor(2, 45), QColor(0xC0, 0xC0, 0xC0));  // padded on silver
}

// --- through the report service ---

TEST_F(QRPrevTest, ServicePrintsAReportFileOnceThePreviewIsInstalled) {
  // Installs the preview as the presenter the report service uses. That holds for the whole
  // process, so it is taken out again before the results are checked.
  installReportPreview();
  report::ReportDefinition definition;
  definition.page.title = QStringLiteral("Two labels");
  using namespace report::builders;
  definition.bands.append(makeBand(report::BandKind::Title, QStringLiteral("Title"), 100,
                                   {makeControl(report::ControlKind::Label, QStringLiteral("Caption"),
                                                QStringLiteral("Printed through the service"), 0, 1500, 60)}));
  // The service works from a report file, so the definition is saved first; the one label in its
  // title band makes a single page.
  const QString file = settings.path() + QStringLiteral("/Main.qr2");
  ASSERT_TRUE(report::saveReportDefinition(definition, file, nullptr));
  const QString out = settings.path() + QStringLiteral("/service.pdf");
  // Printing through the service brings up the print setup first. The zeroes ask for the whole
  // report, and outputFile sends it to a PDF file.
  dialogs.expect(QStringLiteral("TQRPrintSetup"))
      .answerFields(kivo::Ok, {{"first", 0}, {"last", 0}, {"outputFile", out}});
  const report::ReportServiceResult printed = report::PrintReportFile(file);
  report::setReportPresenter(nullptr);
  EXPECT_TRUE(printed.done) << printed.message.toStdString();
  const QString text = runPdfTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("Printed through the service"))) << text.toStdString();
}

TEST_F(QRPrevTest, ServicePreviewShowsTheReportAndReturnsWhenItCloses) {
  installReportPreview();
  report::ReportDefinition definition;
  using namespace report::builders;
  definition.bands.append(makeBand(
      report::BandKind::Title, QStringLiteral("Title"), 100,
      {makeControl(report::ControlKind::Label, QStringLiteral("Caption"), QStringLiteral("On screen"), 0, 1500, 60)}));
  const QString file = settings.path() + QStringLiteral("/Main.qr2");
  ASSERT_TRUE(report::saveReportDefinition(definition, file, nullptr));
  // Starts at -1, which is neither a preview without pages nor one that was seen.
  int pagesSeen = -1;
  bool printEnabled = false;
  // Once the preview is up and finished, note what it shows and close it as the user would.
  QTimer closer;
  closer.setInterval(20);
  // PreviewReportFile returns only when the preview closes, so nothing after it can look at the
  // window. The timer does that while the preview is up. It waits for the report to be finished,
  // because the Print button is disabled until then.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      auto *preview = qobject_cast<TQRStandardPreview *>(top);
      if (preview && preview->isVisible() && preview->Report().finished) {
        pagesSeen = preview->PageCount();
        printEnabled = button(*preview, "Print")->isEnabled();
        preview->close();
      }
    }
  });
  closer.start();
  // Blocks here until the timer has closed the preview.
  const report::ReportServiceResult shown = report::PreviewReportFile(file);
  closer.stop();
  report::setReportPresenter(nullptr);
  EXPECT_TRUE(shown.done) << shown.message.toStdString();
  EXPECT_EQ(pagesSeen, 1);
  EXPECT_TRUE(printEnabled);
}

// A preview opened from a modal window (Report Selection, the Gallery) is that window's own: it is
// shown in front with the focus and takes the user's clicks, even when no window was active as it
// opened (a question had just closed).
TEST_F(QRPrevTest, APreviewFromAModalWindowIsInFrontAndTakesClicks) {
  installReportPreview();
  report::ReportDefinition definition;
  using namespace report::builders;
  definition.bands.append(makeBand(
      report::BandKind::Title, QStringLiteral("Title"), 100,
      {makeControl(report::ControlKind::Label, QStringLiteral("Caption"), QStringLiteral("On screen"), 0, 1500, 60)}));
  const QString file = settings.path() + QStringLiteral("/Main.qr2");
  ASSERT_TRUE(report::saveReportDefinition(definition, file, nullptr));
  QDialog selection;
  selection.setWindowTitle(QStringLiteral("Report Selection"));
  selection.setWindowModality(Qt::ApplicationModal);
  selection.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&selection));
  ASSERT_EQ(QApplication::activeModalWidget(), &selection);
  // Leaves no window active while the modal one is still open. The preview then cannot find its
  // owner through the active window and has to go by the modal one.
  QApplication::setActiveWindow(nullptr);

  // Null until the preview is first seen, which separates the tick that clicks from the ticks that
  // count.
  QPointer<TQRStandardPreview> seen;
  QWidget *owner = nullptr;
  bool active = false;
  int ticks = 0;
  QTimer user;
  user.setInterval(20);
  QObject::connect(&user, &QTimer::timeout, [&] {
    TQRStandardPreview *preview = OpenReportPreview();
    // The timer may fire before the preview exists or while its pages are still being prepared;
    // such ticks are passed over and not counted.
    if (!preview || !preview->isVisible() || !preview->Report().finished)
      return;
    if (!seen) {
      seen = preview;
      owner = preview->parentWidget();
      active = QTest::qWaitForWindowActive(preview, 2000);
      // The user clicks "Close"; a preview held behind the modal window never gets the click.
      auto *close = preview->findChild<QAbstractButton *>(QStringLiteral("bbQrPrevClose"));
      QTest::mouseClick(close, Qt::LeftButton);
      return;
    }
    // Counts the ticks after the click. If the preview is still there at the eleventh, some 220 ms
    // later, it is closed by code, since PreviewReportFile would otherwise not return. A count
    // above 10 thus tells the checks below that the click was lost.
    if (++ticks > 10)
      preview->close();  // the click was lost: end the preview so the test can report it
  });
  user.start();
  const report::ReportServiceResult shown = report::PreviewReportFile(file);
  user.stop();
  report::setReportPresenter(nullptr);
  EXPECT_TRUE(shown.done) << shown.message.toStdString();
  // Having the modal window as its parent is what keeps the preview from being blocked by it.
  EXPECT_EQ(owner, &selection);
  EXPECT_TRUE(active);
  EXPECT_LE(ticks, 10) << "the click on Close did not reach the preview";
}

// Starting from page 1, four turns give 2, 3, 1 and 2, so the step after the last page leads to
// the first. A report of one page stays on page 1 however often it is turned.
TEST_F(QRPrevTest, RollingPicturesTurnToTheNextPageAndFromTheLastBackToTheFirst) {
  TQRStandardPreview three(pagesReport(3));
  QList<int> pages;
  for (int tick = 0; tick < 4; ++tick) {
    FlipRollingPage(three);
    pages << three.CurrentPage();
  }
  EXPECT_EQ(pages, (QList<int>{2, 3, 1, 2}));
  // The report was made with another title; turning the pages as a rolling picture gives the
  // window this one.
  EXPECT_EQ(three.windowTitle(), QStringLiteral("Rolling Picture Display"));
  TQRStandardPreview one(pagesReport(1));
  FlipRollingPage(one);
  FlipRollingPage(one);
  EXPECT_EQ(one.CurrentPage(), 1);
}
