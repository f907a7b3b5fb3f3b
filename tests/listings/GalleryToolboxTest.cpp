// The Gallery's Toolbox: what an office sees in it, and the "Rolling Pictures" run (the ticked
// listings' rolling-pictures report as pictures in a folder of its own, then the slide show).
#include "ScriptedDialogs.h"
#include "data/ListDataFixture.h"
#include "report/ReportBuilders.h"
#include "services/ServiceStandIns.h"

#include "data/listings/GalleryDS.h"
#include "listings/Gallery.h"
#include "listings/SalesHistory.h"
#include "report/ReportXml.h"
#include "services/ListingScreens.h"

#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace kivo::test {
namespace GalleryToolboxTest {

using ::testing::_;
using ::testing::Eq;
using ::testing::Invoke;

// Gives a test one listing, with the property and vendor it points to, and an empty temporary
// reports folder that the settings name. The Gallery itself is not made here but on the first call
// of gallery(), so a test can still store a system field or write a report file before it exists.
class GalleryToolbox : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(reports.isValid());
    // QTemporaryDir::path() ends without a slash, so one is added to the folder written to the
    // settings.
    kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("ReportsDir"), reports.path() + QLatin1Char('/'));
    UserPermission()->LastTransfer = QDateTime(kToday.addDays(-2), QTime(9, 0));
    script = std::make_unique<ScriptedDialogs>();
    addRow("PROPERTY", {{"Code", 101}, {"St_No", "1"}, {"Street", "Rata Street"}, {"Suburb", "Taupo"}});
    addRow("CONTACT", {{"Code", 201}, {"Surname", "Vendor"}});
    addRow("LISTINGS", {{"Code", 1},
                        {"Ref", "1001"},
                        {"Property", 101},
                        {"Vendor", 201},
                        {"Status", "A"},
                        {"CurrPrice", 100000},
                        {"ListBy", "KH"}});
  }
  void TearDown() override {
    // Undoes SetUp backwards: the scripted dialogs go first, then the shared windows and the data
    // module, and the base fixture, which was set up first, goes last.
    script.reset();
    FreeSalesHistory();
    FreeListingList();
    Free_dmGallery();
    ListDataTest::TearDown();
  }
  // Opens the shared Gallery if there is none yet and otherwise returns the one already open, so
  // repeated calls within a test work on the same ticks.
  TListingList &gallery() {
    if (!ListingList()) {
      EXPECT_TRUE(ShowGallery(-1));
    }
    return *ListingList();
  }
  // A one-page report with one label, saved under the given name in the reports folder.
  void writeReport(const QString &name) {
    using namespace report;
    using namespace report::builders;
    ReportDefinition definition;
    definition.bands = {
        makeBand(BandKind::Title, QStringLiteral("Title"), 20,
                 {makeControl(ControlKind::Label, QStringLiteral("Heading"), QStringLiteral("Rolling"), 0, 80, 10)})};
    QString error;
    ASSERT_TRUE(saveReportDefinition(definition, reports.filePath(name), &error)) << error.toStdString();
  }

  // The folder and what was written to it are deleted with the fixture object, which is after
  // TearDown has run.
  QTemporaryDir reports;
  std::unique_ptr<ScriptedDialogs> script;
};

// The name becomes part of the test's name, so it must be unique and hold no blanks or
// punctuation; franchise is the value stored in the system field, and brackley tells whether the
// export item should show.
struct FranchiseRow {
  const char *name;
  const char *franchise;
  bool brackley;
};

class ToolboxFranchise : public GalleryToolbox, public ::testing::WithParamInterface<FranchiseRow> {};

TEST_P(ToolboxFranchise, BrackleyExportOnlyForThatFranchiseAndRollingPicturesNeverOutsideADebugger) {
  setSystemField(QStringLiteral("Franchise"), QString::fromLatin1(GetParam().franchise));
  QMenu *menu = gallery().PrepareToolbox();
  // QAction::isVisible() reports the action's own flag, so the menu need not be popped up to be
  // checked.
  EXPECT_EQ(menu->findChild<QAction *>("miBrackley")->isVisible(), GetParam().brackley);
  EXPECT_FALSE(menu->findChild<QAction *>("miRollingPictures")->isVisible());
  // The other items stay offered whatever the franchise.
  EXPECT_TRUE(menu->findChild<QAction *>("miExportListings")->isVisible());
}

// " BRACKLEY " still counts, so letter case and surrounding blanks make no difference, while
// "brackleyville" is refused because the whole name must match.
INSTANTIATE_TEST_SUITE_P(Rows, ToolboxFranchise,
                         ::testing::Values(FranchiseRow{"None", "", false}, FranchiseRow{"Brackley", "Brackley", true},
                                           FranchiseRow{"UpperWithBlanks", " BRACKLEY ", true},
                                           FranchiseRow{"Other", "Harcourts", false},
                                           FranchiseRow{"Prefix", "brackleyville", false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(GalleryToolbox, RollingPicturesWithoutTheReportShowNothing) {
  ::testing::StrictMock<ListingScreensStandIn> screens;
  ListingScreens *previous = setListingScreens(&screens);
  // Declared after the mock, so it runs before the mock is destroyed and the global pointer is
  // never left on a dead object.
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });
  gallery().SetTicked(0, 1, true);
  // No report was written to the folder, so the run should end in this message; the strict mock
  // has no expectation and would fail the test if a slide show were started.
  script->expect(QStringLiteral("message"), QStringLiteral("rollingpics.qr2"));
  gallery().RollingPicturesClick();
}

TEST_F(GalleryToolbox, RollingPicturesShowTheReportPagesFromAFolderOfTheirOwn) {
  writeReport(QStringLiteral("RollingPics.QR2"));  // found in any case
  ::testing::StrictMock<ListingScreensStandIn> screens;
  ListingScreens *previous = setListingScreens(&screens);
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });
  QStringList shown;
  QString section;
  // One call is expected for each of the two clicks below. The folder is read inside the call, so
  // the test sees it exactly as the slide show would.
  EXPECT_CALL(screens, PictureShowFromDirectory(_, _))
      .Times(2)
      .WillRepeatedly(Invoke([&](const QString &folder, const QString &s) {
        shown = QDir(folder).entryList(QDir::Files, QDir::Name);
        section = s;
        // A file left from an earlier run: the next run starts without it.
        QFile stale(QDir(folder).filePath("Roll0099.bmp"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
      }));
  gallery().SetTicked(0, 1, true);
  gallery().RollingPicturesClick();
  EXPECT_EQ(shown, QStringList({"Roll0001.bmp"}));
  EXPECT_EQ(section, QStringLiteral("RollingPictures"));
  // The first call left Roll0099.bmp behind and shown is filled again by the second call, so a
  // folder that was not emptied would now list two files.
  gallery().RollingPicturesClick();
  EXPECT_EQ(shown, QStringList({"Roll0001.bmp"}));
  // Nothing went into the reports folder.
  EXPECT_EQ(QDir(reports.path()).entryList(QDir::Files), QStringList({"RollingPics.QR2"}));
}

}  // namespace GalleryToolboxTest
}  // namespace kivo::test
