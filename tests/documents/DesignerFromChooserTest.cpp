// The chooser's Edit button: the designer is opened while the report module's tables are open,
// linked for the row's category and refreshed, and afterwards the selection rows are closed and
// the default links are back, whether the designer was used, refused the file or failed.
#include "ScriptedDialogs.h"
#include "data/ReportFixture.h"
#include "report/ReportBuilders.h"

#include "common/KivoINIFile.h"
#include "documents/RepFormSel.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace kivo;

namespace DesignerFromChooserTest_ {

// What the report module looked like when the designer was asked to edit a file.
struct ModuleState {
  QString file;
  bool tmpOpen = false;
  bool refreshed = false;
  bool contactFollowsRows = false;
  bool activityFollowsContact = false;
};

// Has to run while the designer is being called. By the time sbEditClick() returns, the rows are
// closed and the default links are back, so a later look would show nothing of what the designer
// saw. The values are listed in the order of the struct's fields.
ModuleState moduleState(const QString &file) {
  TReportDS &ds = *ReportDS();
  return {file, ds.Tmp.isActive(), ds.Refreshed(), ds.Contact.master() == &ds.Tmp, ds.Activity.master() == &ds.Contact};
}

enum class Outcome { Edited, Refused, Throws };

// A designer that records the module's state and answers as told.
class RecordingDesigner final : public report::ReportDesigner {
public:
  report::ReportServiceResult editReportFile(const QString &fileName) override {
    // Recorded before the outcome is acted on, so a designer that refuses or throws still leaves
    // an entry to check.
    calls.append(moduleState(fileName));
    switch (outcome) {
    case Outcome::Edited: return {true, {}};
    case Outcome::Refused: return {false, QStringLiteral("The designer refused it.")};
    case Outcome::Throws: throw std::runtime_error("The designer broke down.");
    }
    // Reached only if outcome holds a value outside the enum; the cases above all leave the
    // function.
    return {};
  }
  Outcome outcome = Outcome::Edited;
  QList<ModuleState> calls;
};

struct EditCase {
  const char *name;
  bool custom;           // custom mode (the tab's category) or a standard row
  const char *category;  // the tab, and the standard row's RptList
  Outcome outcome;
  bool unreadable;   // the report file is no report: refused before the designer is asked
  const char *said;  // part of the message shown, empty: none
};

void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

// In the last row the outcome Edited plays no part, because the file is turned down before the
// designer is asked. Its expected message contains the file name, while the two rows before it
// look for the text the designer itself supplied.
const EditCase kEditCases[] = {
    {"StandardRowOfContactCategory", false, "B", Outcome::Edited, false, ""},
    {"StandardRowOfListingCategory", false, "L", Outcome::Edited, false, ""},
    {"CustomReportOnATabWithoutRows", true, "B", Outcome::Edited, false, ""},
    {"DesignerRefusesTheFile", false, "B", Outcome::Refused, false, "refused it"},
    {"DesignerFails", true, "L", Outcome::Throws, false, "broke down"},
    {"FileIsNoReport", false, "B", Outcome::Edited, true, "broken.qr2"},
};

class DesignerFromChooserBase : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(reports.isValid());
    // Points the program at the temporary folder, so the tests find just the report files they
    // write themselves.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), reports.path());
    Create_ReportDS();
    // The call hands back the designer set until now, which TearDown() puts back. The recording
    // designer is a member of the fixture, so the program must not hold its address after the
    // fixture is gone.
    previous = report::setReportDesigner(&designer);
  }
  void TearDown() override {
    report::setReportDesigner(previous);
    ReportTest::TearDown();
  }
  // Writes either plain text that is no report or a definition with a single detail band, and
  // returns the path for later comparison. It uses EXPECT_TRUE because the ASSERT macros work only
  // in functions that return void.
  QString writeReport(const QString &path, bool unreadable) {
    if (unreadable) {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("TPF0 not a report");
      return path;
    }
    report::ReportDefinition definition;
    definition.bands.append(report::builders::makeBand(report::BandKind::Detail, QStringLiteral("Rows"), 100, {}));
    EXPECT_TRUE(report::saveReportDefinition(definition, path, nullptr));
    return path;
  }

  QTemporaryDir reports;
  RecordingDesigner designer;
  report::ReportDesigner *previous = nullptr;
  test::ScriptedDialogs dialogs;
};

class DesignerFromChooser : public DesignerFromChooserBase, public testing::WithParamInterface<EditCase> {};

// Each row goes the same way: write the file, select it in the chooser, press Edit, check what the
// designer saw, then check the module. The final checks are the same for all outcomes.
TEST_P(DesignerFromChooser, OpensTheDesignerOverLinkedLiveDataAndRestoresTheModuleAfterwards) {
  const EditCase &c = GetParam();
  designer.outcome = c.outcome;
  const QString letter = QLatin1String(c.category);
  QString file;
  if (c.custom) {
    // Written before the form is built; the check on CustomMode() below confirms that the form
    // took it up.
    kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
    ASSERT_TRUE(QDir(reports.path()).mkpath(QStringLiteral("custom")));
    // The file name carries the category letter, so for tab L it is custom/_L_mine.qr2. The
    // chooser is then expected to list exactly this one custom report.
    file = writeReport(QDir(reports.path()).filePath(QStringLiteral("custom/_%1_mine.qr2").arg(letter)), c.unreadable);
  } else {
    // Main holds the file name without its extension: "row" stands for row.qr2. RptList must be
    // the letter passed to SetCategories() for the row to appear on that tab.
    addRow(QStringLiteral("RPTS"), {{"Code", "ROW"},
                                    {"Description", "The row"},
                                    {"Main", c.unreadable ? "broken" : "row"},
                                    {"RptList", letter},
                                    {"Residential", true},
                                    {"display", true}});
    file = writeReport(
        QDir(reports.path()).filePath(c.unreadable ? QStringLiteral("broken.qr2") : QStringLiteral("row.qr2")),
        c.unreadable);
  }
  TReportsFormSel form(*ReportDS());
  form.SetCategories(letter);
  if (c.custom) {
    ASSERT_TRUE(form.CustomMode());
    ASSERT_EQ(form.CustomReports().size(), 1);
    form.SelectCustomReport(0);
  } else {
    auto *grid = form.findChild<QListWidget *>(QStringLiteral("DBCtrlGrid1"));
    ASSERT_EQ(grid->count(), 1);
    // The form is shown before the click so that the list has laid out its items. visualItemRect()
    // gives viewport coordinates, which is why the click goes to the viewport and not to the list
    // itself.
    form.show();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0)).center());
  }
  // Makes sure the selection took effect before Edit is pressed. Only the file names are compared,
  // not the folders.
  ASSERT_EQ(QFileInfo(form.GetSelectedReportFile()).fileName(), QFileInfo(file).fileName());
  // The answer has to be queued before sbEditClick(), since the message comes up during that call.
  // Rows with an empty text queue nothing.
  if (*c.said)
    dialogs.expect(QStringLiteral("message"), QLatin1String(c.said)).answer(kivo::Ok);

  // In the Throws row the exception has to be handled inside this call. If it came out, the test
  // would end here and the checks on the module would not run.
  form.sbEditClick();
  dialogs.verify();

  if (c.unreadable) {
    EXPECT_TRUE(designer.calls.isEmpty());
  } else {
    // Stops the test if the designer was not asked exactly once, so first() below has an entry to
    // read.
    ASSERT_EQ(designer.calls.size(), 1);
    const ModuleState &seen = designer.calls.first();
    EXPECT_EQ(QFileInfo(seen.file).fileName(), QFileInfo(file).fileName());
    EXPECT_TRUE(seen.tmpOpen);
    EXPECT_TRUE(seen.refreshed);
    EXPECT_TRUE(seen.contactFollowsRows);
    // Contact categories read each contact's activities; the others the listing's.
    EXPECT_EQ(seen.activityFollowsContact, letter == QLatin1String("B"));
  }
  // Default state: Contact has no master, while Activity follows Listings and Listings follows the
  // selection rows. For category B the designer saw Activity linked to Contact, so that link in
  // particular has to be moved back.
  TReportDS &ds = *ReportDS();
  EXPECT_FALSE(ds.Tmp.isActive());
  EXPECT_EQ(ds.Contact.master(), nullptr);
  EXPECT_EQ(ds.Activity.master(), &ds.Listings);
  EXPECT_EQ(ds.Listings.master(), &ds.Tmp);
}

INSTANTIATE_TEST_SUITE_P(Edits, DesignerFromChooser, testing::ValuesIn(kEditCases),
                         [](const testing::TestParamInfo<EditCase> &row) { return std::string(row.param.name); });

// "Edit" opens the report the grid shows highlighted, whether it was clicked, reached with the
// keyboard, or highlighted while custom reports are shown and none of them is selected.
struct HighlightCase {
  const char *name;
  bool custom;
  bool byKeyboard;
};

class DesignerFromChooserHighlight : public DesignerFromChooserBase,
                                     public testing::WithParamInterface<HighlightCase> {};

// Two reports are listed and the second is highlighted, so a chooser that simply opened the first
// would be caught by the file name at the end.
TEST_P(DesignerFromChooserHighlight, EditOpensTheHighlightedReport) {
  const HighlightCase &c = GetParam();
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"),
                        c.custom ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  // The lower-case code becomes the file name, so row ONE belongs to one.qr2 and row TWO to
  // two.qr2, the files written below. No custom report is written, so in custom mode there is none
  // to select and the highlight in the grid has to decide.
  for (const char *code : {"ONE", "TWO"})
    addRow(QStringLiteral("RPTS"), {{"Code", code},
                                    {"Description", QStringLiteral("Report %1").arg(QLatin1String(code))},
                                    {"Main", QString::fromLatin1(code).toLower()},
                                    {"RptList", "L"},
                                    {"Residential", true},
                                    {"display", true}});
  for (const char *name : {"one.qr2", "two.qr2"})
    writeReport(QDir(reports.path()).filePath(QLatin1String(name)), false);
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("L"));
  ASSERT_EQ(form.CustomMode(), c.custom);
  auto *grid = form.findChild<QListWidget *>(QStringLiteral("DBCtrlGrid1"));
  ASSERT_EQ(grid->count(), 2);
  form.show();
  // Focus, key presses and clicks need a window that is really on screen, so the test waits for
  // it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  if (c.byKeyboard) {
    grid->setFocus();
    // Gives the keyboard a known start: from the first item, the Right key has to reach the
    // second.
    grid->setCurrentRow(0);
    QTest::keyClick(grid, Qt::Key_Right);
  } else {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1)).center());
  }
  // Checks the highlight on its own, so a click or key that missed is not mistaken for an error in
  // sbEditClick().
  ASSERT_TRUE(grid->item(1)->isSelected());

  form.sbEditClick();
  dialogs.verify();
  ASSERT_EQ(designer.calls.size(), 1);
  EXPECT_EQ(QFileInfo(designer.calls.first().file).fileName(), QStringLiteral("two.qr2"));
}

const HighlightCase kHighlightCases[] = {
    {"ClickedStandard", false, false},
    {"KeyboardStandard", false, true},
    {"ClickedWhileCustomShown", true, false},
};

INSTANTIATE_TEST_SUITE_P(Highlight, DesignerFromChooserHighlight, testing::ValuesIn(kHighlightCases),
                         [](const testing::TestParamInfo<HighlightCase> &row) { return std::string(row.param.name); });

using DesignerFromChooserNothing = DesignerFromChooserBase;

// Custom mode is on, but neither a custom report nor a standard row exists, so there is nothing to
// select. The message is the only expected effect.
TEST_F(DesignerFromChooserNothing, WithNothingSelectedSaysSoAndLeavesTheModuleAlone) {
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("L"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Select a report")).answer(kivo::Ok);
  form.sbEditClick();
  dialogs.verify();
  EXPECT_TRUE(designer.calls.isEmpty());
  // Had the module been linked for the designer and left that way, Contact would have the
  // selection rows as its master.
  EXPECT_EQ(ReportDS()->Contact.master(), nullptr);
}

}  // namespace DesignerFromChooserTest_
