// Every report of the shipped starter catalogue over a small agency, on both engines: installed
// into RPTS, linked for its category, prepared and written to PDF through the report service. The
// PDF must pass `qpdf --check`; its text as `pdftotext -layout` lays it out must equal
// golden/starter/<Main>.txt; its first page drawn by our raster and by `pdftoppm`, at 50 dots per
// inch, must match golden/starter/<Main>.png and <Main>.pdftoppm.png (greyscale, mean difference
// under 2%). With KIVO_UPDATE_GOLDEN set, missing references are written, and so is a missing grid
// picture (<Picture>.jpg beside the catalogue, from the first page by the thumbnail routine).
#include "ScriptedDialogs.h"
#include "TestDatabase.h"
#include "data/ReportFixture.h"
#include "report/GoldenFile.h"

#include "common/ShippedFiles.h"
#include "data/documents/StarterCatalogue.h"
#include "documents/RepFormSel.h"
#include "documents/ReportCharts.h"
#include "imaging/IProcessing.h"
#include "report/PageThumbnail.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kivo;

namespace StarterCatalogueTest_ {

// The source tree's folder below the root (the catalogue is read where it is edited, so a new
// report needs no rebuild): found beside this file or above the test program.
QString sourceFolder(const QString &below) {
  QStringList roots{QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../..")};
  for (QDir dir(QCoreApplication::applicationDirPath()); !dir.isRoot(); dir.cdUp())
    roots << dir.path();
  for (const QString &root : roots) {
    const QString candidate = QDir(root).filePath(below);
    if (QFileInfo::exists(QDir(root).filePath(QStringLiteral("tests/documents/StarterCatalogueTest.cpp"))) &&
        QFileInfo(candidate).isDir())
      return QDir::cleanPath(candidate) + u'/';
  }
  return QString();
}

QString shippedReports() { return sourceFolder(QStringLiteral("share/kivo/reports")); }
QString goldenFolder() {
  const QString golden = sourceFolder(QStringLiteral("tests/documents"));
  return golden.isEmpty() ? QString() : golden + QStringLiteral("golden/starter/");
}

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000))
    return QStringLiteral("<%1 did not finish>").arg(program);
  if (exitCode)
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The mean difference of two pictures of one size, on greyscale, as a fraction of full scale.
double meanGreyDifference(const QImage &a, const QImage &b) {
  const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
  const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < ga.height(); ++y) {
    const uchar *la = ga.constScanLine(y);
    const uchar *lb = gb.constScanLine(y);
    for (int x = 0; x < ga.width(); ++x)
      sum += std::abs(int(la[x]) - int(lb[x]));
  }
  return sum / (255.0 * ga.width() * ga.height());
}

constexpr double kTolerance = 0.02;

// `got` against the reference picture `golden` (written when missing under KIVO_UPDATE_GOLDEN).
void expectMatchesGoldenPicture(const QImage &got, const QString &golden) {
  ASSERT_FALSE(got.isNull()) << golden.toStdString();
  if (!QFile::exists(golden) && qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN")) {
    QDir().mkpath(QFileInfo(golden).absolutePath());
    ASSERT_TRUE(got.convertToFormat(QImage::Format_Grayscale8).save(golden, "PNG")) << golden.toStdString();
  }
  const QImage reference(golden);
  ASSERT_FALSE(reference.isNull()) << "missing " << golden.toStdString() << " (set KIVO_UPDATE_GOLDEN=1 to write it)";
  ASSERT_EQ(got.size(), reference.size()) << golden.toStdString();
  EXPECT_LT(meanGreyDifference(got, reference), kTolerance) << golden.toStdString();
}

// Test names show the row's code (letters, digits and "_" only).
std::string caseName(const testing::TestParamInfo<StarterReport> &info) {
  std::string name;
  for (const QChar c : info.param.code())
    name += c.isLetterOrNumber() && c.unicode() < 128 ? char(c.unicode()) : '_';
  return name + '_' + std::to_string(info.index);
}

}  // namespace StarterCatalogueTest_

namespace kivo {
void PrintTo(const StarterReport &report, std::ostream *os) { *os << report.code().toStdString(); }
}  // namespace kivo

using namespace StarterCatalogueTest_;

// The report module as each starter report's caller leaves it: its selection rows, the date
// range, the links of its category and its catalogue row.
class StarterRows : public test::StarterReportTest {
protected:
  void prepareRowsFor(const StarterReport &report) {
    Create_ReportDS();
    TReportDS &ds = *ReportDS();
    ds.ClearTmp();
    // The to-do list hands over its highlighted activities; every other caller its listings.
    if (report.category().startsWith(QLatin1Char('T')))
      selectToDoRows();
    else
      selectStarterRows();
    // Performance and sales reports also get a sale ticked last, apart from its month and agent.
    if (report.category().startsWith(QLatin1Char('P')) || report.category().startsWith(QLatin1Char('M')))
      selectSaleAfterListings();
    ASSERT_FALSE(HasFatalFailure());
    ds.SetDateRange(QDate(2026, 4, 1), QDate(2026, 6, 30));
    CreateAndInitialiseReportsStuff(report.category().left(1));
    ds.RefreshTables();
    // Invoices print from the contact entry, whose contact gives the invoice query its link code.
    if (report.category().startsWith(QLatin1Char('X'))) {
      ds.qContactInvoice.close();
      ds.qContactInvoice.setParam(QStringLiteral("LinkCode"), ds.Contact.field(QStringLiteral("LinkCode")).asString());
      ds.qContactInvoice.open();
    }
    // What the callers of a category do before they print: the alterations screen selects its rows.
    if (report.category().startsWith(QLatin1Char('A')))
      ds.qAlterations.ApplyFilter(TAlterationsFilter{});
    // As the run does: calendar reports print the calendar built from the selected listings' activity.
    if (report.code().startsWith(QLatin1String("cal")))
      BuildListingCalendar(CalendarEntriesOf(ds));
    if (!ds.RptTable.isActive())
      ds.RptTable.open();
    ASSERT_TRUE(ds.RptTable.locate(QStringLiteral("Code"), report.code()));
  }
};

class StarterReportRun : public StarterRows, public testing::WithParamInterface<StarterReport> {
protected:
  void SetUp() override {
    StarterReportTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(folders.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), folders.filePath("reports") + u'/');
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"), folders.filePath("buttons") + u'/');
    // Charts print as the program prints them.
    documents::installReportCharts();
  }
  void TearDown() override {
    report::setChartPainter({});
    StarterReportTest::TearDown();
  }

  QTemporaryDir folders;
};

TEST_P(StarterReportRun, MatchesItsGoldenPdfTextAndPages) {
  const StarterReport &report = GetParam();
  if (report.main().isEmpty())
    GTEST_SKIP() << "the row names no report file (custom reports' heading)";
  const StarterInstall installed = InstallStarterCatalogue(shippedReports(), true);
  ASSERT_TRUE(installed.error.isEmpty()) << installed.error.toStdString();
  ASSERT_TRUE(installed.rowsAdded.contains(report.code()));
  const QString file = QDir(kivoIni().GetReportsDir()).filePath(report.main() + QStringLiteral(".qr2"));
  ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();

  prepareRowsFor(report);
  ASSERT_FALSE(HasFatalFailure());
  TReportDS &ds = *ReportDS();

  const report::ReportReadResult read = report::loadReportDefinition(file);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  report::PrepareOptions options;
  options.now = starterNow();
  options.picturesFolder = pictures.path() + u'/';
  const report::PrepareResult prepared = report::prepareReport(read.definition, report::reportDataContext(ds), options);
  ASSERT_EQ(prepared.status, report::PrepareResult::Status::Done) << prepared.error.toStdString();
  ASSERT_FALSE(prepared.report.pages.isEmpty());

  const QString pdf = folders.filePath(report.main() + QStringLiteral(".pdf"));
  QString error;
  ASSERT_TRUE(report::exportPreparedReport(prepared.report, pdf, &error)) << error.toStdString();
  int exitCode = -1;
  const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &exitCode);
  EXPECT_EQ(exitCode, 0) << check.toStdString();
  EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();

  const QString golden = goldenFolder();
  ASSERT_FALSE(golden.isEmpty());
  const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_FALSE(text.trimmed().isEmpty());
  report::golden::expectMatchesGolden(text, golden + report.main() + QStringLiteral(".txt"));

  const report::PreparedPage first = report::loadedPage(prepared.report.pages.first());
  expectMatchesGoldenPicture(report::renderPageImage(first, 50), golden + report.main() + QStringLiteral(".png"));
  const QString prefix = folders.filePath(QStringLiteral("page"));
  run(QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
       QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix},
      &exitCode);
  ASSERT_EQ(exitCode, 0);
  expectMatchesGoldenPicture(QImage(prefix + QStringLiteral(".png")),
                             golden + report.main() + QStringLiteral(".pdftoppm.png"));

  // The grid picture is this first page as the thumbnail routine makes it.
  ASSERT_FALSE(report.picture().isEmpty()) << "a report row needs a grid picture";
  const QString picture = shippedReports() + report.picture() + QStringLiteral(".jpg");
  const QImage thumbnail = report::reportThumbnail(first);
  if (!QFileInfo::exists(picture) && qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(thumbnail.save(picture, "JPG", 90)) << picture.toStdString();
  }
  const QImage shipped(picture);
  ASSERT_FALSE(shipped.isNull()) << "missing " << picture.toStdString() << " (set KIVO_UPDATE_GOLDEN=1 to write it)";
  ASSERT_EQ(shipped.size(), thumbnail.size());
  EXPECT_LT(meanGreyDifference(shipped, thumbnail), kTolerance) << picture.toStdString();
}

// The thumbnail routine: the page fitted into 120 x 90 and padded to 4:3 with light grey.
TEST(StarterThumbnail, FitsThePageIntoTheGridCellOnGrey) {
  report::PreparedPage page;  // A4 portrait: 2100 x 2970
  page.elements << report::ShapeElement{QRectF(0, 0, 2100, 1485), report::PreparedShape::Rectangle, Qt::black, 0,
                                        Qt::black};
  const QImage raster = report::renderPageImage(page, 50);
  EXPECT_EQ(raster.size(), QSize(413, 585));
  EXPECT_EQ(QColor(raster.pixel(200, 100)), QColor(Qt::black));
  EXPECT_EQ(QColor(raster.pixel(200, 500)), QColor(Qt::white));
  const QImage thumbnail = report::reportThumbnail(page);
  EXPECT_EQ(thumbnail.size(), QSize(120, 90));
  EXPECT_EQ(QColor(thumbnail.pixel(2, 45)), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(QColor(thumbnail.pixel(117, 45)), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_LT(qGray(thumbnail.pixel(60, 20)), 40);
  EXPECT_GT(qGray(thumbnail.pixel(60, 70)), 215);
  // A landscape page fills the cell's width; its shape is near enough 4:3 to stay unpadded.
  page.size = QSizeF(2970, 2100);
  const QImage wide = report::reportThumbnail(page);
  EXPECT_EQ(wide.size(), QSize(120, 85));
  EXPECT_LT(qGray(wide.pixel(1, 1)), 40);
  EXPECT_GT(qGray(wide.pixel(118, 83)), 215);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, StarterReportRun, testing::ValuesIn(ReadStarterCatalogue(shippedReports()).rows),
                         caseName);

// A fresh folder with the catalogue installed as start-up installs it: each category's tab lists
// its shipped rows with their grid pictures, and a row runs the report file installed for it.
class StarterCatalogueChooser : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(folders.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), folders.filePath("reports") + u'/');
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"), folders.filePath("buttons") + u'/');
    setSystemField(QStringLiteral("Rural"), true);
    setSystemField(QStringLiteral("Commercial"), true);
    Create_ReportDS();
  }
  QTemporaryDir folders;
};

TEST_F(StarterCatalogueChooser, EachTabListsItsShippedReportsWithPicturesAndFiles) {
  const StarterInstall installed = InstallMissingStarterReports();
  ASSERT_TRUE(installed.error.isEmpty()) << installed.error.toStdString();
  const StarterCatalogue catalogue = ReadStarterCatalogue(ShippedDataFolder() + QStringLiteral("reports/"));
  ASSERT_TRUE(catalogue.ok());
  // The letters of the shipped rows, in tab order as the chooser is asked for them.
  QString letters;
  for (const StarterReport &r : catalogue.rows)
    if (r.values.value("display").toBool() && !letters.contains(r.category().left(1)))
      letters += r.category().left(1);
  ASSERT_TRUE(letters.contains(QLatin1Char('L')));
  TReportsFormSel form(*ReportDS());
  form.SetCategories(letters);
  auto *tabs = form.findChild<QTabBar *>(QStringLiteral("ShowRptList"));
  auto *grid = form.findChild<QListWidget *>(QStringLiteral("DBCtrlGrid1"));
  ASSERT_TRUE(tabs && grid);
  ASSERT_EQ(tabs->count(), letters.size());
  int seen = 0;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    const QString letter = form.CurrentCategory();
    QStringList expected;
    for (const StarterReport &r : catalogue.rows)
      if (r.values.value("display").toBool() && r.category().left(1) == letter)
        expected << r.values.value("Description").toString();
    QStringList shown;
    for (int i = 0; i < grid->count(); ++i) {
      shown << grid->item(i)->text();
      EXPECT_FALSE(grid->item(i)->icon().isNull()) << grid->item(i)->text().toStdString();
    }
    expected.sort();
    shown.sort();
    EXPECT_EQ(shown, expected) << letter.toStdString();
    seen += int(shown.size());
    if (grid->count() > 0) {
      grid->setCurrentRow(0);
      emit grid->itemClicked(grid->item(0));
      EXPECT_TRUE(QFileInfo::exists(form.GetSelectedReportFile())) << form.GetSelectedReportFile().toStdString();
    }
  }
  EXPECT_GT(seen, 0);
}

// Highlighting a report shows its description beside the grid without the window changing size.
TEST_F(StarterCatalogueChooser, HighlightingAReportKeepsTheWindowsSize) {
  ASSERT_TRUE(InstallMissingStarterReports().error.isEmpty());
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("LF1CBGP"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QCoreApplication::processEvents();
  const QSize opened = form.size();
  auto *tabs = form.findChild<QTabBar *>(QStringLiteral("ShowRptList"));
  auto *grid = form.findChild<QListWidget *>(QStringLiteral("DBCtrlGrid1"));
  int highlighted = 0;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    for (int i = 0; i < grid->count(); ++i) {
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(i)).center());
      QCoreApplication::processEvents();
      ++highlighted;
      EXPECT_EQ(form.size(), opened) << grid->item(i)->text().toStdString();
    }
  }
  EXPECT_GT(highlighted, 3);
}

// The run as the chooser makes it, through the service: flyers print each listing's photo, found by
// its Ref in the pictures folder.
class StarterServiceRun : public test::StarterReportTest {
protected:
  void SetUp() override {
    StarterReportTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(folders.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), folders.filePath("reports") + u'/');
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"), folders.filePath("buttons") + u'/');
  }
  // The pictures `pdfimages -list` finds in the flyer as the service writes it.
  int flyerPictures() {
    Create_ReportDS();
    ReportDS()->ClearTmp();
    selectStarterRows();
    CreateAndInitialiseReportsStuff(QStringLiteral("F"));
    const QString pdf = folders.filePath(QStringLiteral("flyer.pdf"));
    QFile::remove(pdf);
    const report::ReportServiceResult done =
        report::ExportReportFile(kivoIni().GetReportsDir() + QStringLiteral("flyer.qr2"), pdf, ReportDS());
    EXPECT_TRUE(done.done) << done.message.toStdString();
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    int images = 0;
    for (const QString &line : lines)
      if (line.contains(QStringLiteral(" image ")))
        ++images;
    return images;
  }
  QTemporaryDir folders;
};

TEST_F(StarterServiceRun, FlyersPrintTheListingPhotosFromThePicturesFolder) {
  ASSERT_TRUE(InstallStarterCatalogue(shippedReports(), true).error.isEmpty());
  EXPECT_EQ(flyerPictures(), 3);
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), folders.filePath("elsewhere") + u'/');
  EXPECT_EQ(flyerPictures(), 0);
}

// Every starter report over a listing and an office filled as a user fills them: photos kept as
// the photo pages and the Image Manager keep them ("<Ref>.jpg", the second in "Pic2/"), the current
// price on the listing tab below the price it was listed at, a price comment holding the price
// marker, a property whose floor area was left empty, and an office without a phone number.
class StarterUserFilled : public StarterRows, public testing::WithParamInterface<StarterReport> {
protected:
  static constexpr double kCurrentBelowListed = 35000;

  void SetUp() override {
    StarterReportTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(folders.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), folders.filePath("reports") + u'/');
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ButtonsDir"), folders.filePath("buttons") + u'/');
    documents::installReportCharts();
    setSystemField(QStringLiteral("Phone"), QString());
    db::Table listings(QStringLiteral("LISTINGS"));
    listings.open();
    for (listings.first(); !listings.eof(); listings.next()) {
      const QString ref = listings.field(QStringLiteral("Ref")).asString();
      ASSERT_TRUE(QFile::remove(pictures.filePath(ref + QStringLiteral(".bmp"))));
      for (int n = 1; n <= 2; ++n) {
        QString problem;
        const QString file = CheckForPic(ref, n, npJpg, &problem);
        ASSERT_FALSE(file.isEmpty()) << problem.toStdString();
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(QColor(30 * n, 90, 160));
        ASSERT_TRUE(photo.save(file, "JPG")) << file.toStdString();
      }
      listings.edit();
      listings.field(QStringLiteral("CurrPrice"))
          .setAsFloat(listings.field(QStringLiteral("ListPrice")).asFloat() - kCurrentBelowListed);
      listings.field(QStringLiteral("PriceComment")).setAsString(QStringLiteral("Offers over <$>"));
      ASSERT_TRUE(listings.post());
    }
    db::Table property(QStringLiteral("PROPERTY"));
    property.open();
    ASSERT_TRUE(property.locate(QStringLiteral("Code"), 101));
    property.edit();
    property.field(QStringLiteral("FloorArea")).clear();
    property.field(QStringLiteral("FloorAreaUnit")).setAsString(QString());
    ASSERT_TRUE(property.post());
  }
  void TearDown() override {
    report::setChartPainter({});
    StarterReportTest::TearDown();
  }

  QTemporaryDir folders;
};

TEST_P(StarterUserFilled, PrintsPhotosCurrentPricesAndNoEmptyCaptions) {
  const StarterReport &report = GetParam();
  if (report.main().isEmpty())
    GTEST_SKIP() << "the row names no report file (custom reports' heading)";
  ASSERT_TRUE(InstallStarterCatalogue(shippedReports(), true).error.isEmpty());
  const QString file = QDir(kivoIni().GetReportsDir()).filePath(report.main() + QStringLiteral(".qr2"));
  prepareRowsFor(report);
  ASSERT_FALSE(HasFatalFailure());
  const QString pdf = folders.filePath(report.main() + QStringLiteral(".pdf"));
  const report::ReportServiceResult done = report::ExportReportFile(file, pdf, ReportDS());
  ASSERT_TRUE(done.done) << done.message.toStdString();
  const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_FALSE(text.trimmed().isEmpty());
  const std::string shown = text.toStdString();

  EXPECT_FALSE(text.contains(QStringLiteral("<$>"))) << shown;
  // A caption whose value is empty is left out with it: no "Ph" without a number, no area unit
  // without an area.
  static const QRegularExpression lonePhone(QStringLiteral("(^|\\s)Ph\\s*$"), QRegularExpression::MultilineOption);
  EXPECT_FALSE(text.contains(lonePhone)) << shown;
  static const QRegularExpression emptyArea(QStringLiteral("(Floor|Land)( area)?\\s+(m2|ha|acres|sq ft)\\b"));
  EXPECT_FALSE(text.contains(emptyArea)) << shown;

  // What the definition prints: the display price is the current price in its comment, and the
  // listing's photo is there when the report has one.
  const report::ReportReadResult read = report::loadReportDefinition(file);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  bool displayPrice = false, photo = false;
  for (const report::Band &band : read.definition.bands)
    for (const report::Control &c : band.controls) {
      displayPrice |= c.field.compare(QLatin1String("DisplayPrice"), Qt::CaseInsensitive) == 0;
      photo |= c.kind == report::ControlKind::DBImage && c.dataset == QLatin1String("Listings") &&
               c.field == QLatin1String("Ref");
    }
  if (displayPrice) {
    // The PDF's font joins "ff" into one ligature.
    EXPECT_TRUE(
        text.normalized(QString::NormalizationForm_KC).simplified().contains(QStringLiteral("Offers over $615,000")))
        << shown;
  }
  if (photo) {
    const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    EXPECT_TRUE(images.contains(QStringLiteral(" image "))) << images.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, StarterUserFilled, testing::ValuesIn(ReadStarterCatalogue(shippedReports()).rows),
                         caseName);

// The flyer of such a listing: its photo, its current price and no price marker.
TEST_F(StarterServiceRun, FlyerOfAListingFilledAsAUserFillsItShowsItsPhotoAndCurrentPrice) {
  ASSERT_TRUE(InstallStarterCatalogue(shippedReports(), true).error.isEmpty());
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  ASSERT_TRUE(listings.locate(QStringLiteral("Ref"), QStringLiteral("A001")));
  listings.edit();
  listings.field(QStringLiteral("CurrPrice")).setAsFloat(615000);
  listings.field(QStringLiteral("PriceComment")).setAsString(QStringLiteral("Offers over <$>"));
  ASSERT_TRUE(listings.post());
  // The photo as the Image Manager saves it, and the stand-in bitmaps of the others gone.
  for (const char *ref : {"A001", "A002", "A003"})
    ASSERT_TRUE(QFile::remove(pictures.filePath(QString::fromLatin1(ref) + QStringLiteral(".bmp"))));
  const QString photo = CheckForPic(QStringLiteral("A001"), 1, npJpg);
  ASSERT_TRUE(photo.endsWith(QLatin1String("A001.jpg"))) << photo.toStdString();
  QImage picture(640, 480, QImage::Format_RGB32);
  picture.fill(QColor(200, 120, 40));
  ASSERT_TRUE(picture.save(photo, "JPG"));

  EXPECT_EQ(flyerPictures(), 1);
  const QString text =
      run(QStringLiteral("pdftotext"), {folders.filePath(QStringLiteral("flyer.pdf")), QStringLiteral("-")})
          .normalized(QString::NormalizationForm_KC);
  EXPECT_TRUE(text.contains(QStringLiteral("Offers over $615,000"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("650,000"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("<$>"))) << text.toStdString();
}
