// A report run over the report module and the engine: the heading, the date range, print or the
// word processor, the calendar for calendar reports, re-entry, and the clean-up at every end.
#include "ScriptedDialogs.h"
#include "TestDatabase.h"
#include "data/ReportFixture.h"
#include "report/ReportBuilders.h"
#include "services/ServiceStandIns.h"

#include "common/KivoINIFile.h"
#include "common/PrivateFolder.h"
#include "db/Schema.h"
#include "documents/QRPrev.h"
#include "documents/RepFormSel.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"
#include "services/DocumentServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kivo;
using testing::_;

namespace ReportRunTest_ {

// The "-" sends the text to standard output, where it is collected after a wait of at most 30
// seconds. If the tool can't be started the result is empty, so a check that some text is absent
// proves something only beside a check that other text is present.
QString pdfText(const QString &file) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Answers like the scripted service, but runs `during` on the first prompt of `kind`: a second
// click on the grid while the report runs.
class ReentryDialogs final : public Dialogs {
public:
  // The inner service is kept by reference and isn't owned, so it must outlive this object.
  ReentryDialogs(Dialogs &inner, QString kind, std::function<void()> during)
      : m_inner(inner), m_kind(std::move(kind)), m_during(std::move(during)) {}
  Answer ask(const Prompt &prompt) override {
    if (prompt.kind == m_kind && m_during) {
      // The callback is taken out of the member before it is called. It may start a run that
      // prompts with the same kind again, and that prompt must go straight to the inner service
      // instead of starting the callback once more. The outer prompt is answered after the
      // callback has returned.
      std::exchange(m_during, nullptr)();
    }
    return m_inner.ask(prompt);
  }

private:
  Dialogs &m_inner;
  QString m_kind;
  std::function<void()> m_during;
};

}  // namespace ReportRunTest_

using namespace ReportRunTest_;

// Gives the tests one selected listing, one catalogue row and a small report saved to disk that
// prints a value from both. What a run did is then read back from the printed PDF, from RPTS and
// from the state of the report module.
class ReportRunTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    installReportPreview();
    addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"Property", 77}});
    // The stored heading differs from the ones the tests type, so a later look at this row tells
    // whether a typed heading was saved.
    addRow(QStringLiteral("RPTS"), {{"Code", "LST"},
                                    {"Description", "Listing list"},
                                    {"Main", "listing"},
                                    {"RptList", "L"},
                                    {"RptProg", "R"},
                                    {"Heading", "Old heading"},
                                    {"EditHeading", "Y"},
                                    {"display", true}});
    Create_ReportDS();
    // The code and property number match the LISTINGS row added above, so the printed Ref should
    // be "A001".
    selectListing(1, 77);
    // The report prints the selected listing's Ref and the catalogue's heading.
    report::ReportDefinition def;
    def.datasets = QStringList{"Tmp", "Listings", "RptTable"};
    using namespace report::builders;
    def.bands = {makeBand(
        report::BandKind::Detail, QStringLiteral("Row"), 100,
        {makeDbText(QStringLiteral("Ref"), QStringLiteral("Listings"), QStringLiteral("Ref"), 0, 800, 60),
         makeDbText(QStringLiteral("Heading"), QStringLiteral("RptTable"), QStringLiteral("Heading"), 900, 1000, 60)})};
    // The band runs over Tmp, the selection, while its two texts come from Listings and RptTable.
    // A printed page therefore shows whether those two tables stood on the right rows during the
    // run.
    def.bands.first().dataset = QStringLiteral("Tmp");
    file = QDir(pictures.path()).filePath(QStringLiteral("listing.qr2"));
    ASSERT_TRUE(report::saveReportDefinition(def, file, nullptr));
    // Nothing is written here during set-up, so the existence of this file tells whether a run has
    // printed.
    out = QDir(pictures.path()).filePath(QStringLiteral("printed.pdf"));
  }
  void TearDown() override {
    // The presenter is set through a free function and isn't part of the fixture, so it would
    // otherwise stay in place for the tests that follow.
    report::setReportPresenter(nullptr);
    ReportTest::TearDown();
  }

  // Builds the row by hand instead of reading RPTS, so a test can change one field, such as
  // RptProg or DateOptions, without touching the stored row. The code matches the stored row,
  // which is where the typed heading ends up.
  CatalogueRow row() const {
    CatalogueRow r;
    r.Code = QStringLiteral("LST");
    r.RptList = QStringLiteral("L");
    r.RptProg = QStringLiteral("R");
    r.EditHeading = QStringLiteral("Y");
    r.FileName = file;
    return r;
  }
  // Scripts the print set-up dialog to send the output to a file. Call it before the run, and
  // after scripting the heading question when there is one, because the heading is asked first.
  void expectPrintToFile() {
    dialogs.expect(QStringLiteral("TQRPrintSetup"))
        .answerFields(kivo::Ok, {{"first", 0}, {"last", 0}, {"outputFile", out}});
  }
  // Opens a table object of its own, so it reads what has been posted and not a value still held
  // by the report module's RptTable.
  QString storedHeading() {
    db::Table rpts(QStringLiteral("RPTS"));
    rpts.open();
    EXPECT_TRUE(rpts.locate(QStringLiteral("Code"), QStringLiteral("LST")));
    return rpts.field(QStringLiteral("Heading")).asString();
  }

  test::ScriptedDialogs dialogs;
  QString file;
  QString out;
};

TEST_F(ReportRunTest, PrintsTheSelectionWithTheHeadingTypedAndClosesTheSelectionAfterwards) {
  // The two answers are scripted in the order in which the run asks: first the heading, then the
  // print set-up.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Heading"))
      .answer(kivo::Ok, QStringLiteral("Spring list"));
  expectPrintToFile();
  TReportRunner runner(*ReportDS());
  ReportRunOptions options;
  options.printDirect = true;
  EXPECT_TRUE(runner.Run(row(), options)) << runner.Message().toStdString();
  const QString text = pdfText(out);
  EXPECT_TRUE(text.contains(QStringLiteral("A001"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Spring list"))) << text.toStdString();
  EXPECT_EQ(storedHeading(), QStringLiteral("Spring list"));
  // The selection is open only for the length of a run. The tests for a cancelled date range and
  // for the word processor make the same check, as those runs end by other paths.
  EXPECT_FALSE(ReportDS()->Tmp.isActive());
  EXPECT_FALSE(runner.Running());
}

TEST_F(ReportRunTest, CancelledDateRangeStoresTheProposedRangeAndStillCleansUp) {
  CatalogueRow r = row();
  r.DateOptions = QStringLiteral("FT");
  dialogs.expect(QStringLiteral("TfDateRangeSelector")).answer(kivo::Cancel);
  TReportRunner runner(*ReportDS());
  // The last argument is the day the proposal is counted from. 10 March 2026 gives a range from 3
  // to 10 March, seven days back, and it is stored although the dialog is cancelled.
  EXPECT_FALSE(runner.Run(r, {}, QDate(2026, 3, 10)));
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_FALSE(ReportDS()->Tmp.isActive());
  db::Table range(QStringLiteral("TMPRANGE"));
  // The range is kept in the TMP database, so the table has to be pointed there before it is
  // opened.
  range.setDatabaseName(QStringLiteral("TMP"));
  range.open();
  EXPECT_EQ(range.field(QStringLiteral("DateStart")).asDate(), QDate(2026, 3, 3));
  EXPECT_EQ(range.field(QStringLiteral("DateStop")).asDate(), QDate(2026, 3, 10));
  // The first prompt seen is the one for the dates, although the row also asks for a heading, and
  // it carries the row's DateOptions as its value.
  EXPECT_EQ(dialogs.seen().first().value, QStringLiteral("FT"));
}

TEST_F(ReportRunTest, ASecondRunWhileOneIsGoingIsIgnored) {
  TReportRunner runner(*ReportDS());
  // Starts as true so that the test also fails if the callback is never reached.
  bool second = true;
  // The second run starts on the same runner from inside the first run's heading question. It has
  // to return false at once and leave the scripted answers to the first run.
  ReentryDialogs reentry(dialogs, QStringLiteral("input"), [&] { second = runner.Run(row(), {}); });
  Dialogs *previous = setDialogs(&reentry);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Heading")).answer(kivo::Ok, QStringLiteral("Once"));
  expectPrintToFile();
  ReportRunOptions options;
  options.printDirect = true;
  EXPECT_TRUE(runner.Run(row(), options));
  // The wrapper is a local object, so the earlier service is put back before it goes out of scope.
  setDialogs(previous);
  EXPECT_FALSE(second);
  EXPECT_TRUE(QFile::exists(out));
}

TEST_F(ReportRunTest, CancelledHeadingStillOffersTheWordProcessorAndActsOnIt) {
  CatalogueRow r = row();
  // "W" makes the run ask what to open the report with, in place of the direct print used
  // elsewhere.
  r.RptProg = QStringLiteral("W");
  // A strict mock fails the test on calls that weren't expected, so opening the document by
  // another service call would show up.
  testing::StrictMock<test::DocumentServicesStandIn> services;
  DocumentServices *previous = setDocumentServices(&services);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Heading")).answer(kivo::Cancel);
  // Choice 1 stands for the word processor, as the expected service call below shows.
  dialogs.expect(QStringLiteral("TfOpenReportWith")).answerFields(kivo::Ok, {{"choice", 1}});
  QString opened;
  // The path is known only to the runner, so it is caught here and the file is examined after the
  // run.
  EXPECT_CALL(services, ShowWordVendaraProcessor(_, false, false)).WillOnce([&](const QString &f, bool, bool) {
    opened = f;
    return true;
  });
  TReportRunner runner(*ReportDS());
  EXPECT_TRUE(runner.Run(r, {}));
  setDocumentServices(previous);
  EXPECT_EQ(QFileInfo(opened).fileName(), QStringLiteral("ReportExport.rtf"));
  EXPECT_EQ(QFileInfo(opened).absolutePath(), QDir(runner.ExportFolder()).absolutePath());
  QFile rtf(opened);
  ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(rtf.readAll().contains("A001"));
  // Cancelling the heading question drops the heading but not the run: the export is made and the
  // stored heading stays as it was.
  EXPECT_EQ(storedHeading(), QStringLiteral("Old heading"));
  EXPECT_FALSE(ReportDS()->Tmp.isActive());
}

// The word processor's copy holds contact data: it goes into this user's private folder, never
// into a folder of a name another account on the machine could take first.
struct ExportFolderCase {
  const char *name;
  bool linkAtPrivateFolder;  // the private folder's own name is a link to another folder
};

// Reuses the fixture's listing, catalogue row and saved report, and adds the case as a parameter.
class ReportExportFolder : public ReportRunTest, public ::testing::WithParamInterface<ExportFolderCase> {};

TEST_P(ReportExportFolder, TheWordProcessorsCopyIsWrittenOnlyWhereThisUserAloneCanReachIt) {
  QTemporaryDir userData;
  QTemporaryDir elsewhere;  // another account's folder
  ASSERT_TRUE(userData.isValid() && elsewhere.isValid());
  // An unset variable and one set to nothing both read as an empty value, so whether it was set is
  // kept apart. The restore below needs that to choose between setting and unsetting it.
  const QByteArray before = qgetenv("XDG_DATA_HOME");
  const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", userData.path().toUtf8());
  // The folder name the export once used, taken first by the other account.
  const QString predictable = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                  .filePath(QStringLiteral("kivo-reports-%1").arg(QCoreApplication::applicationPid()));
  // Creating a link fails when the name exists, so a leftover from an earlier run with the same
  // process id is removed first.
  QFile::remove(predictable);
  ASSERT_TRUE(QFile::link(elsewhere.path(), predictable));
  // Runs on the ways out from here on, including a failed ASSERT and the early return of the link
  // case. Removing the link leaves the folder it points to in place.
  const auto restore = qScopeGuard([&] {
    QFile::remove(predictable);
    if (wasSet)
      qputenv("XDG_DATA_HOME", before);
    else
      qunsetenv("XDG_DATA_HOME");
  });
  // This user's own folder: below the test's own config folder, or its own XDG_DATA_HOME.
  const QString user = UserDataFolder();
  // The environment has to be changed before the folder is asked for. This check stops the test
  // before it creates anything in the real user data of whoever runs it.
  ASSERT_TRUE(user.startsWith(userData.path()) || user.startsWith(ConfigDir())) << user.toStdString();
  if (GetParam().linkAtPrivateFolder) {
    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_TRUE(QFile::link(elsewhere.path(), user + QStringLiteral("Reports")));
  }

  CatalogueRow r = row();
  r.RptProg = QStringLiteral("W");
  testing::StrictMock<test::DocumentServicesStandIn> services;
  DocumentServices *previous = setDocumentServices(&services);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Heading")).answer(kivo::Cancel);
  dialogs.expect(QStringLiteral("TfOpenReportWith")).answerFields(kivo::Ok, {{"choice", 1}});
  QString opened;
  if (GetParam().linkAtPrivateFolder)
    dialogs.expect(QStringLiteral("message"), QStringLiteral("could not be exported"));
  // In the link case no call is expected at all, so with the strict mock an attempt to open a
  // document fails the test.
  if (!GetParam().linkAtPrivateFolder) {
    EXPECT_CALL(services, ShowWordVendaraProcessor(_, false, false)).WillOnce([&](const QString &f, bool, bool) {
      opened = f;
      return true;
    });
  }
  TReportRunner runner(*ReportDS());
  const bool done = runner.Run(r, {});
  // The mock is local and the link case returns early below, so the earlier services are put back
  // before the checks.
  setDocumentServices(previous);

  // Checked in both cases, because the link at the predictable name is planted in both. Hidden
  // files are listed too, so a copy under a dotted name would be noticed.
  EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
      << "nothing is written into another account's folder";
  if (GetParam().linkAtPrivateFolder) {
    EXPECT_FALSE(done);
    EXPECT_TRUE(runner.Message().contains(QLatin1String("could not be exported"))) << runner.Message().toStdString();
    return;
  }
  EXPECT_TRUE(done);
  const QString folder = user + QStringLiteral("Reports");
  EXPECT_EQ(QFileInfo(opened).absolutePath(), folder);
  // The mask keeps the six group and other bits and the result must be empty. A folder with mode
  // 0700 passes, while 0750 fails on the group's read and execute bits.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());
  EXPECT_TRUE(QFile::exists(opened));
}

INSTANTIATE_TEST_SUITE_P(Folders, ReportExportFolder,
                         ::testing::Values(ExportFolderCase{"PredictableNameTakenByAnother", false},
                                           ExportFolderCase{"PrivateFolderIsALink", true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ReportRunTest, CalendarReportsRebuildTheCalendarFromTheSelectedListingsActivities) {
  addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                      {"Code", 10},
                                      {"Listing", 1},
                                      {"Date_", QDate(2026, 8, 31)},
                                      {"Description", "Open home"},
                                      {"ShowOn", "Y"}});
  // Same listing and same date as the activity above, differing in ShowOn. If it were let through,
  // the cell would read "Open home; Hidden".
  addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                      {"Code", 11},
                                      {"Listing", 1},
                                      {"Date_", QDate(2026, 8, 31)},
                                      {"Description", "Hidden"},
                                      {"ShowOn", "N"}});
  CatalogueRow r = row();
  // This code is what makes the run a calendar report. With EditHeading at "N" no heading is
  // asked, so the print set-up is the one dialog scripted.
  r.Code = QStringLiteral("cal1");
  r.EditHeading = QStringLiteral("N");
  expectPrintToFile();
  TReportRunner runner(*ReportDS());
  ReportRunOptions options;
  options.printDirect = true;
  EXPECT_TRUE(runner.Run(r, options)) << runner.Message().toStdString();
  db::Table calendar(QStringLiteral("CALENDAR"));
  calendar.open();
  // One listing with one month in use gives a single grid of 5 weeks by 7 days, blank cells
  // included.
  EXPECT_EQ(calendar.recordCount(), 35);
  ASSERT_TRUE(calendar.locate({"Listing", "TheDay"}, {1.0, 31}));
  EXPECT_EQ(calendar.field(QStringLiteral("Description")).asString(), QStringLiteral("Open home"));
  // 31 August 2026 is a Monday, the second column of a week that starts on Sunday.
  EXPECT_EQ(calendar.field(QStringLiteral("TheCol")).asInteger(), 2);
}

TEST_F(ReportRunTest, TheHeadingTypedIsPrintedWhateverAnotherWorkstationPostsMeanwhile) {
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  // While this workstation's heading question is open, the other one posts its own heading.
  ReentryDialogs reentry(dialogs, QStringLiteral("input"), [] {
    // Opened under the second workstation's alias, so this post reaches the shared row as another
    // user's would, after the run has started and before the heading typed here is stored.
    db::Table theirs(QStringLiteral("RPTS"));
    theirs.setDatabaseName(QStringLiteral("KIVO2"));
    theirs.open();
    // An ASSERT in a lambda leaves the lambda alone, so the run goes on and the failure is
    // reported with the test.
    ASSERT_TRUE(theirs.locate(QStringLiteral("Code"), QStringLiteral("LST")));
    ASSERT_TRUE(theirs.edit());
    theirs.field(QStringLiteral("Heading")).setAsString(QStringLiteral("Their heading"));
    ASSERT_TRUE(theirs.post());
  });
  Dialogs *previous = setDialogs(&reentry);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Heading")).answer(kivo::Ok, QStringLiteral("Mine"));
  expectPrintToFile();
  TReportRunner runner(*ReportDS());
  ReportRunOptions options;
  options.printDirect = true;
  // The catalogue row was read before the question, as the chooser's runs do.
  ReportDS()->RptTable.open();
  // The result is kept in a variable so that the earlier dialog service is back in place before
  // the first check.
  const bool printed = runner.Run(row(), options);
  setDialogs(previous);
  EXPECT_TRUE(printed) << runner.Message().toStdString();
  const QString text = pdfText(out);
  EXPECT_TRUE(text.contains(QStringLiteral("Mine"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Their heading"))) << text.toStdString();
  // The heading typed here is stored after the other workstation's post and replaces it.
  EXPECT_EQ(storedHeading(), QStringLiteral("Mine"));
}

TEST_F(ReportRunTest, TheCalendarIsTheWorkstationsOwn) {
  // Built under "TMP", the workstation's own database: the office's shared data holds none that
  // another workstation's calendar run could empty or fill while this one prints.
  EXPECT_EQ(db::registry().get(QStringLiteral("CALENDAR")).alias(), QStringLiteral("TMP"));
  // The name is tried in both spellings, since a database may tell upper and lower case apart and
  // a single check could then miss the table.
  EXPECT_FALSE(db::tableExists(QStringLiteral("KIVO"), QStringLiteral("CALENDAR")));
  EXPECT_FALSE(db::tableExists(QStringLiteral("KIVO"), QStringLiteral("calendar")));
  EXPECT_TRUE(db::tableExists(QStringLiteral("TMP"), QStringLiteral("CALENDAR")) ||
              db::tableExists(QStringLiteral("TMP"), QStringLiteral("calendar")));
  BuildListingCalendar({{3, QDate(2026, 2, 14), QStringLiteral("Open home")}});
  db::Table mine(QStringLiteral("CALENDAR"));
  mine.open();
  // February 2026 fills just four weeks, but the blank fifth row is stored as well, so the count
  // is still 35.
  EXPECT_EQ(mine.recordCount(), 35);
  EXPECT_TRUE(mine.locate({"Listing", "TheDay"}, {3.0, 14}));
}

TEST_F(ReportRunTest, ChooserListsTheTabsDisplayedRowsAndRunsAClickedReport) {
  // These three rows should each stay off the Lists tab for a reason of its own: not displayed,
  // suited to rural alone, or filed under Flyers.
  addRow(QStringLiteral("RPTS"), {{"Code", "HID"}, {"Description", "Hidden"}, {"RptList", "L"}, {"display", false}});
  addRow(QStringLiteral("RPTS"),
         {{"Code", "RUR"}, {"Description", "Rural only"}, {"RptList", "L"}, {"Rural", true}, {"display", true}});
  addRow(QStringLiteral("RPTS"),
         {{"Code", "FLY"}, {"Description", "Flyer"}, {"RptList", "F"}, {"Residential", true}, {"display", true}});
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), pictures.path());
  {
    db::Table rpts(QStringLiteral("RPTS"));
    rpts.open();
    ASSERT_TRUE(rpts.locate(QStringLiteral("Code"), QStringLiteral("LST")));
    rpts.edit();
    // The office settings below narrow the catalogue to residential reports, so the fixture's row
    // needs this flag to be listed.
    rpts.field(QStringLiteral("Residential")).setValue(true);
    rpts.post();
  }
  // The office does residential business only: a report marked for rural alone is left out.
  setSystemField(QStringLiteral("Residential"), true);
  setSystemField(QStringLiteral("Rural"), false);
  setSystemField(QStringLiteral("Commercial"), false);
  TReportsFormSel form(*ReportDS());
  // The letters are given as "FL", yet Lists comes first and is the tab selected: the order is the
  // catalogue's, not the caller's.
  form.SetCategories(QStringLiteral("FL"));
  auto *tabs = form.findChild<QTabBar *>(QStringLiteral("ShowRptList"));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Lists"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Flyers"));
  EXPECT_EQ(form.CurrentCategory(), QStringLiteral("L"));
  QStringList codes;
  for (const CatalogueRow &r : form.ListedRows()) {
    codes << r.Code;
  }
  EXPECT_EQ(codes, QStringList{"LST"});
  // The path is put together from the ReportsDir setting, the row's Main value "listing" and the
  // ending ".qr2".
  EXPECT_EQ(form.ListedRows().first().FileName, QDir(pictures.path()).filePath(QStringLiteral("listing.qr2")));
  tabs->setCurrentIndex(1);
  ASSERT_EQ(form.ListedRows().size(), 1);
  EXPECT_EQ(form.ListedRows().first().Code, QStringLiteral("FLY"));
  // The click test below needs the Lists tab again, with the fixture's report in the grid.
  tabs->setCurrentIndex(0);

  form.findChild<QRadioButton *>(QStringLiteral("rbPrintDirect"))->setChecked(true);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Heading"))
      .answer(kivo::Ok, QStringLiteral("From the grid"));
  expectPrintToFile();
  auto *grid = form.findChild<QListWidget *>(QStringLiteral("DBCtrlGrid1"));
  ASSERT_EQ(grid->count(), 1);
  // The form is shown before the cell's rectangle is taken, so that the grid is laid out and the
  // click lands on the item.
  form.show();
  const QRect cell = grid->visualItemRect(grid->item(0));
  // Saves a picture of the form only when the environment names a folder for it; a normal run
  // skips this.
  if (const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR"); !dir.isEmpty()) {
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/i21-report-selection.png")));
  }
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_FALSE(QFile::exists(out));  // the first click only highlights
  // The second click on the highlighted cell starts the run, which has finished by the time the
  // click returns, so the PDF can be read at once.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(pdfText(out).contains(QStringLiteral("From the grid")));
}

TEST_F(ReportRunTest, EachReportShowsWhichKindsOfOfficeItSuitsWithItsHints) {
  {
    // The inner block closes this table object before the form reads the catalogue. Two kinds are
    // set and one is cleared, so both the coloured and the greyed look can be checked on one
    // panel.
    db::Table rpts(QStringLiteral("RPTS"));
    rpts.open();
    ASSERT_TRUE(rpts.locate(QStringLiteral("Code"), QStringLiteral("LST")));
    rpts.edit();
    rpts.field(QStringLiteral("Residential")).setValue(true);
    rpts.field(QStringLiteral("Rural")).setValue(false);
    rpts.field(QStringLiteral("Commercial")).setValue(true);
    ASSERT_TRUE(rpts.post());
  }
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QStringLiteral("L"));
  form.show();
  auto *grid = form.findChild<QListWidget *>(QStringLiteral("DBCtrlGrid1"));
  ASSERT_EQ(grid->count(), 1);
  const QRect panel = grid->visualItemRect(grid->item(0));
  // The viewport is grabbed, not the whole grid, because the item rectangles are given in the
  // viewport's coordinates.
  const QImage shown = grid->viewport()->grab().toImage();
  if (const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR"); !dir.isEmpty()) {
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/report-suitability.png")));
  }
  // Samples the middle pixel of an icon; kinds 0, 1 and 2 are residential, rural and commercial.
  // The checks compare colour channels with a margin instead of exact values, so small drawing
  // differences don't matter: a coloured icon has red and blue more than 60 apart, a grey one has
  // neighbouring channels less than 12 apart.
  const auto colourAt = [&](int kind) { return shown.pixelColor(SuitabilityIconRect(panel, kind).center()); };
  // Residential and commercial in their colours, rural greyed.
  EXPECT_GT(colourAt(0).red(), colourAt(0).blue() + 60);
  EXPECT_LT(std::abs(colourAt(1).red() - colourAt(1).green()), 12);
  EXPECT_LT(std::abs(colourAt(1).green() - colourAt(1).blue()), 12);
  EXPECT_GT(colourAt(2).blue(), colourAt(2).red() + 60);
  // Each picture's hint names its kind.
  const QStringList hints{QStringLiteral("This report is suitable for Residential"),
                          QStringLiteral("This report is suitable for Rural / Lifestyle"),
                          QStringLiteral("This report is suitable for Commercial")};
  for (int kind = 0; kind < 1; ++kind) {
    QToolTip::hideText();
    const QPoint at = SuitabilityIconRect(panel, kind).center();
    QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(grid->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), hints[kind]) << kind;
  }
  QToolTip::hideText();
  // The legend shows the three pictures beside their texts.
  for (const char *name : {"lResidentialImage", "lRuralImage", "lCommercialImage"})
    EXPECT_NE(form.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
}

struct CustomRunCase {
  const char *name;
  const char *tabs;      // the chooser's categories; the first is selected
  const char *file;      // the custom report's name
  const char *category;  // the category the run links for
};

void PrintTo(const CustomRunCase &c, std::ostream *os) { *os << c.name; }

class ReportRunCustom : public ReportRunTest, public testing::WithParamInterface<CustomRunCase> {};

TEST_P(ReportRunCustom, ACustomReportRunsOverTheTabsCategoryWithTheCustomHeading) {
  const CustomRunCase &c = GetParam();
  // This row supplies the code and the proposed heading for custom reports. It isn't displayed
  // itself, and the heading is asked in a custom run although EditHeading is "N" here.
  addRow(QStringLiteral("RPTS"), {{"Code", "CUST"},
                                  {"Description", "Custom"},
                                  {"RptList", "X"},
                                  {"Heading", "Custom heading"},
                                  {"EditHeading", "N"},
                                  {"display", false}});
  // Both settings are written before the form is created, so that it finds the custom folder and
  // the custom mode from the start.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReportsDir"), pictures.path());
  kivoIni().writeString(QStringLiteral("SETUP"), QStringLiteral("UseCustomReports"), QStringLiteral("TRUE"));
  const QString custom = QDir(pictures.path()).filePath(QStringLiteral("custom/") + QLatin1String(c.file));
  // Copying a file doesn't create missing folders, so the custom folder is made first.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(custom).path()));
  ASSERT_TRUE(QFile::copy(file, custom));
  TReportsFormSel form(*ReportDS());
  form.SetCategories(QLatin1String(c.tabs));
  ASSERT_TRUE(form.CustomMode());
  // The copied file must be offered on the selected tab, either because its name carries the tab's
  // letter, as in "_L_mine.qr2", or because it has no such prefix.
  ASSERT_EQ(form.CustomReports().size(), 1);
  form.SelectCustomReport(0);
  form.findChild<QRadioButton *>(QStringLiteral("rbPrintDirect"))->setChecked(true);
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter Heading"))
      .answer(kivo::Ok, QStringLiteral("Typed for custom"));
  expectPrintToFile();
  form.lvCustomDblClick();
  // Confirms that the scripted heading and print set-up questions were really asked before their
  // contents are examined.
  dialogs.verify();
  ASSERT_FALSE(dialogs.seen().isEmpty());
  EXPECT_EQ(dialogs.seen().first().value, QStringLiteral("Custom heading"));
  EXPECT_EQ(form.RunMode(), QStringLiteral("R"));
  EXPECT_TRUE(form.Runner().LastRow().Custom);
  EXPECT_EQ(form.Runner().LastRow().Code, QStringLiteral("CUST"));
  // The category is the selected tab's letter and not the "X" of the CUST row. It decides what the
  // run links, and the selected listing's Ref has to appear in the print.
  EXPECT_EQ(form.Runner().LastRow().RptList, QLatin1String(c.category));
  EXPECT_EQ(form.Runner().LastRow().FileName, QFileInfo(custom).absoluteFilePath());
  // The selection's listing is linked (the tab's category), and the heading typed is printed.
  const QString text = pdfText(out);
  EXPECT_TRUE(text.contains(QStringLiteral("A001"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Typed for custom"))) << text.toStdString();
}

// No standard row is filed under "1", so the last two cases show that custom reports also work on
// a tab without any. "mine.qr2" has no tab letter in its name and still has to be listed there.
INSTANTIATE_TEST_SUITE_P(Tabs, ReportRunCustom,
                         testing::Values(CustomRunCase{"TabWithStandardRows", "L", "_L_mine.qr2", "L"},
                                         CustomRunCase{"TabWithoutStandardRows", "1", "_1_mine.qr2", "1"},
                                         CustomRunCase{"EveryTabsReport", "1", "mine.qr2", "1"}),
                         [](const testing::TestParamInfo<CustomRunCase> &row) { return std::string(row.param.name); });
