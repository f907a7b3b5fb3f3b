// The report engine over small in-memory tables: exact pages (rows per page, where the break
// falls, group totals, "Page n of m"), empty reports, new pages, stretching, columns, sub-detail,
// loop and strings bands, progress and cancel, and faults named by band and control.
#include "RecordingProgress.h"
#include "report/ReportBuilders.h"
#include "report/ReportEngine.h"

#include "db/MemDataset.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo::report;
using namespace kivo::report::builders;
using kivo::db::FieldType;
using kivo::db::MemDataset;

namespace ReportEngineTest_ {

// A preparation's progress as the tests read it: each percentage reported, cancelled as soon as
// `goOn` answers false.
struct PercentProgress final : kivo::test::RecordingProgress {
  // The base class calls goOn with a snapshot. The wrapper passes on its done value as an int and
  // returns the answer, so a test's lambda sees plain percentages. The function is moved into the
  // closure, which owns it from then on.
  explicit PercentProgress(std::function<bool(int)> keepGoing) {
    goOn = [keepGoing = std::move(keepGoing)](const Snapshot &now) { return keepGoing(int(now.done)); };
  }
};

// A square page of 100 mm with 10 mm margins: 80 mm of body between header and footer bands.
ReportDefinition squareReport() {
  // Lengths are in tenths of a millimetre. The 100 margins leave a body from 100 to 900 both ways,
  // and page header and footer bands take their height out of it. The positions expected in the
  // tests below rest on these numbers.
  ReportDefinition def;
  def.page.paper = PaperSize::Custom;
  def.page.width = 1000;
  def.page.height = 1000;
  def.page.leftMargin = def.page.topMargin = def.page.rightMargin = def.page.bottomMargin = 100;
  def.datasets = {QStringLiteral("Listings")};
  return def;
}

// The height is fixed at 40, so the control fits a 50-high band and does not make it grow.
Control textControl(ControlKind kind, const QString &name, const QString &text, int left = 0, int width = 300) {
  return makeControl(kind, name, text, left, width, 40);
}

Control dbText(const QString &name, const QString &field, int left = 0) {
  return makeDbText(name, QStringLiteral("Listings"), field, left, 300, 40);
}

// Listings by suburb: 3 in Aro, 12 in Brooklyn, 2 in Cashmere; prices 100 x row number.
struct ListingsTable {
  // The data context gets this table by address, so the struct has to outlive the preparation.
  MemDataset table;
  // Rows are appended group by group, so the default table is already in suburb order and needs no
  // ordering for its groups to hold together. Notes is left null in all rows.
  ListingsTable(const QList<std::pair<QString, int>> &groups = {
                    {QStringLiteral("Aro"), 3}, {QStringLiteral("Brooklyn"), 12}, {QStringLiteral("Cashmere"), 2}}) {
    table.addField(QStringLiteral("Code"), FieldType::Alpha, 10);
    table.addField(QStringLiteral("Suburb"), FieldType::Alpha, 30);
    table.addField(QStringLiteral("Price"), FieldType::Money);
    table.addField(QStringLiteral("Notes"), FieldType::Memo);
    table.open();
    // Counts across the groups, so a price tells which row it came from: B1 is the fourth row and
    // costs 400. Codes start again in each group: first letter plus number, as in A3 and then B1.
    int row = 0;
    for (const auto &[suburb, count] : groups) {
      for (int i = 1; i <= count; ++i) {
        ++row;
        table.append();
        table.field(QStringLiteral("Code")).setAsString(QStringLiteral("%1%2").arg(suburb.left(1)).arg(i));
        table.field(QStringLiteral("Suburb")).setAsString(suburb);
        table.field(QStringLiteral("Price")).setAsFloat(100.0 * row);
        table.post();
      }
    }
  }
  // Registered in lower case while the definitions write Listings, so the reports prepared with it
  // also depend on dataset names matching without regard to case.
  ReportDataContext context() { return contextOf(QStringLiteral("listings"), &table); }
};

// "page:y:text" for every text run, pages from 1, y in tenths of a millimetre.
QStringList runs(const PreparedReport &report) {
  // Keeps the order in which the engine placed the elements, so comparing whole lists also checks
  // the sequence. Shapes and pictures are passed over.
  QStringList out;
  for (int p = 0; p < report.pages.size(); ++p) {
    for (const PageElement &element : report.pages[p].elements) {
      if (const auto *run = std::get_if<TextRun>(&element)) {
        out << QStringLiteral("%1:%2:%3").arg(p + 1).arg(run->box.top()).arg(run->text);
      }
    }
  }
  return out;
}

QStringList runsStartingWith(const PreparedReport &report, const QString &prefix) {
  QStringList out;
  for (const QString &r : runs(report)) {
    // section(':', 2) takes everything from the third part on, so the prefix is held against the
    // text and not the page or position, and a text with a colon of its own stays whole.
    if (r.section(u':', 2).startsWith(prefix)) {
      out << r;
    }
  }
  return out;
}

// The grouped list: page header and footer, a group per suburb with its total, a summary.
ReportDefinition groupedList() {
  // Tests change this definition by index: 1 is the group header, 2 the detail row, 3 the group
  // footer and 5 the page footer. A band put in between would make them change the wrong one.
  ReportDefinition def = squareReport();
  def.bands = {
      makeBand(BandKind::PageHeader, QStringLiteral("Header"), 100,
               {textControl(ControlKind::Label, QStringLiteral("Heading"), QStringLiteral("Listings by suburb"))}),
      makeBand(BandKind::GroupHeader, QStringLiteral("BySuburb"), 50,
               {textControl(ControlKind::Expression, QStringLiteral("SuburbName"),
                            QStringLiteral("'Suburb ' & Listings.Suburb"))}),
      makeBand(BandKind::Detail, QStringLiteral("Row"), 50, {dbText(QStringLiteral("Code"), QStringLiteral("Code"))}),
      makeBand(BandKind::GroupFooter, QStringLiteral("SuburbTotal"), 50,
               {textControl(ControlKind::Expression, QStringLiteral("Total"),
                            QStringLiteral("'Total ' & SUM(Listings.Price) & ' of ' & COUNT()"))}),
      makeBand(BandKind::Summary, QStringLiteral("End"), 50,
               {textControl(ControlKind::Expression, QStringLiteral("All"),
                            QStringLiteral("'All ' & SUM(Listings.Price) & ' of ' & COUNT()"))}),
      makeBand(BandKind::PageFooter, QStringLiteral("Footer"), 100,
               {textControl(ControlKind::Expression, QStringLiteral("PageNo"),
                            QStringLiteral("'Page ' & PAGE & ' of ' & PAGES"))}),
  };
  // A new group starts when the value of this expression changes from one row to the next, so rows
  // of one suburb that stand apart give several groups unless orderRows is set.
  def.bands[1].expression = QStringLiteral("Listings.Suburb");
  // The footer is tied to its group by the header band's name, so the two strings have to stay the
  // same.
  def.bands[3].groupHeader = QStringLiteral("BySuburb");
  return def;
}

TEST(ReportEngine, GroupedListGivesExactPages) {
  ListingsTable listings;
  const PrepareResult result = prepareReport(groupedList(), listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  // Body from 200 (below the header) to 800 (above the footer): twelve 50-high bands a page.
  const QStringList expected{"1:100:Listings by suburb", "1:200:Suburb Aro", "1:250:A1", "1:300:A2", "1:350:A3",
                             "1:400:Total 600 of 3", "1:450:Suburb Brooklyn", "1:500:B1", "1:550:B2", "1:600:B3",
                             "1:650:B4", "1:700:B5", "1:750:B6", "1:800:Page 1 of 2",
                             // B7 does not fit above the footer: the break falls here.
                             "2:100:Listings by suburb", "2:200:B7", "2:250:B8", "2:300:B9", "2:350:B10", "2:400:B11",
                             "2:450:B12",
                             // Brooklyn is rows 4 to 15: 100 x (4 + ... + 15) = 11400.
                             "2:500:Total 11400 of 12", "2:550:Suburb Cashmere", "2:600:C1", "2:650:C2",
                             "2:700:Total 3300 of 2", "2:750:All 15300 of 17", "2:800:Page 2 of 2"};
  EXPECT_EQ(runs(result.report), expected);
  ASSERT_EQ(result.report.pages.size(), 2);
  EXPECT_EQ(result.report.pages[0].size, QSizeF(1000, 1000));
  // Runs stand at the left margin.
  const auto &first = std::get<TextRun>(result.report.pages[0].elements[0]);
  // The control's left of 0 and the page header's top of 0 both land on the 100 margin, and the
  // box keeps the control's own 300 by 40.
  EXPECT_EQ(first.box, QRectF(100, 100, 300, 40));
}

TEST(ReportEngine, GroupHeaderNeverLeftAloneAtTheFootOfAPage) {
  // Ten rows of Aro fill the page to 750 (header 200, rows 250..750, footer 750..800): the
  // Brooklyn header would fit at 800 only without its first row, so both go to page 2.
  ListingsTable listings({{QStringLiteral("Aro"), 10}, {QStringLiteral("Brooklyn"), 1}});
  const PrepareResult result = prepareReport(groupedList(), listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("Suburb")),
            (QStringList{"1:200:Suburb Aro", "2:200:Suburb Brooklyn"}));
  // 100 x (1 + ... + 10) = 5500 for Aro. B1 is row 11 and costs 1100. On page 2 its header stands
  // at 200, the row at 250 and the total at 300.
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("Total")),
            (QStringList{"1:750:Total 5500 of 10", "2:300:Total 1100 of 1"}));
}

// The expected texts are in the "page:y:text" form of runs().
struct EmptyCase {
  const char *name;
  bool printIfEmpty;
  PrepareResult::Status status;
  QStringList texts;
};

// GoogleTest prints a failing parameter through this operator. Without it the report would show
// the struct's raw bytes.
std::ostream &operator<<(std::ostream &os, const EmptyCase &c) { return os << c.name; }

class ReportEngineEmpty : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(ReportEngineEmpty, FollowsPrintIfEmpty) {
  // An explicit empty list takes the place of the default groups, which leaves an open table
  // without rows.
  ListingsTable listings(QList<std::pair<QString, int>>{});
  ReportDefinition def = groupedList();
  def.page.printIfEmpty = GetParam().printIfEmpty;
  const PrepareResult result = prepareReport(def, listings.context());
  EXPECT_EQ(result.status, GetParam().status);
  // When printed, an empty report has its page header, the summary at the top of the body with SUM
  // and COUNT both 0, and the page footer, but no group header or footer. When not printed, it
  // gives the status Empty and no text at all.
  EXPECT_EQ(runs(result.report), GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportEngineEmpty,
                         ::testing::Values(EmptyCase{"Printed",
                                                     true,
                                                     PrepareResult::Status::Done,
                                                     {"1:100:Listings by suburb", "1:200:All 0 of 0",
                                                      "1:800:Page 1 of 1"}},
                                           EmptyCase{"NotPrinted", false, PrepareResult::Status::Empty, {}}),
                         [](const ::testing::TestParamInfo<EmptyCase> &row) { return std::string(row.param.name); });

TEST(ReportEngine, ForceNewPageStartsEachGroupOnItsOwnPage) {
  ListingsTable listings;
  ReportDefinition def = groupedList();
  // Band 1 is the group header BySuburb.
  def.bands[1].forceNewPage = true;
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done);
  // The first group does not leave page 1 empty.
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("Suburb")),
            (QStringList{"1:200:Suburb Aro", "2:200:Suburb Brooklyn", "4:200:Suburb Cashmere"}));
  // Brooklyn needs two pages: its header and B1 to B11 fill the twelve places from 200 to 800, so
  // B12 and the total go to page 3. Cashmere then starts page 4, where the summary also fits.
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("Page")).last(), QStringLiteral("4:800:Page 4 of 4"));
}

TEST(ReportEngine, PageFooterTotalsRestartOnEachPage) {
  ListingsTable listings;
  ReportDefinition def = groupedList();
  // Band 5 is the page footer, and left 400 puts the total beside the page number. The same SUM
  // that covers a suburb in the group footer covers the rows of one page here: A1 to A3 and B1 to
  // B6 on page 1, the rest on page 2.
  def.bands[5].controls.append(textControl(ControlKind::Expression, QStringLiteral("PageTotal"),
                                           QStringLiteral("'Sum ' & SUM(Listings.Price)"), 400));
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done);
  // Page 1: rows 1..9 (4500); page 2: rows 10..17 (10800).
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("Sum")), (QStringList{"1:800:Sum 4500", "2:800:Sum 10800"}));
}

TEST(ReportEngine, PageCountOutsideThePageBandsPreparesTwice) {
  ListingsTable listings;
  ReportDefinition def = groupedList();
  // A detail row prints PAGES here, although the number of pages is known only once the last row
  // is placed. A value put in during a single walk would be too low on the early rows.
  def.bands[2].controls.append(textControl(ControlKind::Expression, QStringLiteral("Where"),
                                           QStringLiteral("Listings.Code & ' on ' & PAGE & '/' & PAGES"), 400));
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done);
  // The prefix with " on" picks the run of the added expression and leaves out the plain code
  // "B7". B7 is the first row of page 2, so it shows the page number as well as the final count.
  const QStringList where = runsStartingWith(result.report, QStringLiteral("B7 on"));
  EXPECT_EQ(where, QStringList{"2:200:B7 on 2/2"});
}

TEST(ReportEngine, StretchingBandGrowsAndMovesBottomFixedControls) {
  ListingsTable listings({{QStringLiteral("Aro"), 2}});
  // Fills Notes in the first row only. The second row keeps its null and shows that growth belongs
  // to one printing of the band and is not carried over to the next.
  listings.table.first();
  listings.table.edit();
  listings.table.field(QStringLiteral("Notes"))
      .setAsString(QStringLiteral("A sunny family home with a long description that wraps over several lines "
                                  "of the narrow memo control and makes the band grow"));
  listings.table.post();
  ReportDefinition def = squareReport();
  Control notes = dbText(QStringLiteral("Notes"), QStringLiteral("Notes"));
  // Without wrapping the text would stay on one line, and there would be no extra height for the
  // band to grow by.
  notes.wordWrap = true;
  Control below = textControl(ControlKind::Label, QStringLiteral("Below"), QStringLiteral("end of row"));
  // Top 45 and height 5 put the label's lower edge exactly on the bottom of the 50-high band. The
  // arithmetic at the end of the test relies on that.
  below.top = 45;
  below.height = 5;
  below.fixBottomPosition = true;
  Band row = makeBand(BandKind::Detail, QStringLiteral("Row"), 50, {notes, below});
  // The control wraps its text, but it is the band's stretch setting that lets the row become
  // higher than 50.
  row.stretch = true;
  def.bands = {row};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done);
  const QStringList ends = runsStartingWith(result.report, QStringLiteral("end of row"));
  ASSERT_EQ(ends.size(), 2);
  // The second part of "page:y:text" is the position from the top of the page.
  const double firstEnd = ends[0].section(u':', 1, 1).toDouble();
  const double secondEnd = ends[1].section(u':', 1, 1).toDouble();
  // The first row grew: its bottom label moved down by the growth, and the second row (blank
  // notes, no growth) starts below the grown band with its label at its own 45.
  EXPECT_GT(firstEnd, 100 + 45 + 40);
  // The label ends with the grown band, at firstEnd + 5, and there the second row begins. If the
  // band grew by 60, the first label would stand at 205, the band would end at 210 and the second
  // label would stand at 210 + 45 = 255.
  EXPECT_DOUBLE_EQ(secondEnd - 45, firstEnd + 5);
  // The wrapped text's box holds the text's height.
  const auto &notesRun = std::get<TextRun>(result.report.pages[0].elements[0]);
  EXPECT_GT(notesRun.box.height(), 40);
  EXPECT_TRUE(notesRun.wordWrap);
}

TEST(ReportEngine, ColumnsFillDownThenAcross) {
  ListingsTable listings({{QStringLiteral("Aro"), 15}});
  ReportDefinition def = squareReport();
  def.page.columns = 2;
  def.page.columnSpace = 100;
  def.bands = {makeBand(BandKind::Detail, QStringLiteral("Card"), 100,
                        {dbText(QStringLiteral("Code"), QStringLiteral("Code"))})};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done);
  // Body 100..900: eight cards a column; columns 350 wide, 100 apart: x 100 and 550.
  ASSERT_EQ(result.report.pages.size(), 1);
  QStringList placed;
  for (const PageElement &e : result.report.pages[0].elements) {
    // std::get throws for any other kind of element, so this also checks that the page holds text
    // runs alone.
    const auto &run = std::get<TextRun>(e);
    placed << QStringLiteral("%1@%2,%3").arg(run.text).arg(run.box.left()).arg(run.box.top());
  }
  EXPECT_EQ(placed.mid(0, 2), (QStringList{"A1@100,100", "A2@100,200"}));
  // A8 is the last card that fits the first column, at 100 + 7 x 100 = 800, and A9 starts the
  // second column at the top of the same page.
  EXPECT_EQ(placed.mid(7, 3), (QStringList{"A8@100,800", "A9@550,100", "A10@550,200"}));
  // A15 is the seventh card of the second column: 100 + 6 x 100 = 700.
  EXPECT_EQ(placed.last(), QStringLiteral("A15@550,700"));
}

TEST(ReportEngine, SubDetailFollowsTheMasterRow) {
  ListingsTable listings({{QStringLiteral("Aro"), 2}});
  MemDataset openHomes;
  openHomes.addField(QStringLiteral("Listing"), FieldType::Alpha, 10);
  openHomes.addField(QStringLiteral("Day"), FieldType::Date);
  openHomes.open();
  // The rows of A2 are split by the one of A1, so the sub-detail has to follow the link. Reading
  // on from the last row printed would not find them all.
  for (auto [code, day] : {std::pair{"A2", 5}, std::pair{"A1", 3}, std::pair{"A2", 9}}) {
    openHomes.append();
    openHomes.field(QStringLiteral("Listing")).setAsString(QString::fromUtf8(code));
    openHomes.field(QStringLiteral("Day")).setAsDate(QDate(2026, 12, day));
    openHomes.post();
  }
  // The first field list belongs to openHomes and the second to the master: openHomes shows the
  // rows whose Listing equals the Code of the current listing.
  openHomes.setMasterLink(&listings.table, {QStringLiteral("Listing")}, {QStringLiteral("Code")});
  ReportDataContext data = listings.context();
  data.add(QStringLiteral("OpenHomes"), &openHomes);
  ReportDefinition def = squareReport();
  def.datasets << QStringLiteral("OpenHomes");
  Band sub = makeBand(BandKind::SubDetail, QStringLiteral("Opens"), 50,
                      {textControl(ControlKind::Expression, QStringLiteral("When"),
                                   QStringLiteral("'open ' & FORMATDATE('d mmm', OpenHomes.Day)"), 100)});
  // The band needs both names: the dataset whose rows it prints and the master after whose row it
  // prints them.
  sub.dataset = QStringLiteral("OpenHomes");
  sub.masterDataset = QStringLiteral("Listings");
  def.bands = {
      makeBand(BandKind::Detail, QStringLiteral("Row"), 50, {dbText(QStringLiteral("Code"), QStringLiteral("Code"))}),
      sub};
  const PrepareResult result = prepareReport(def, data);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  // A2 gets the 5th and then the 9th, in the order the rows were appended, and A1 gets its one row
  // although it was written between them.
  EXPECT_EQ(runs(result.report),
            (QStringList{"1:100:A1", "1:150:open 3 Dec", "1:200:A2", "1:250:open 5 Dec", "1:300:open 9 Dec"}));
}

TEST(ReportEngine, LoopAndStringsBandsPrintWhereTheyStand) {
  ListingsTable listings({{QStringLiteral("Aro"), 1}});
  ReportDefinition def = squareReport();
  Band loop = makeBand(BandKind::Loop, QStringLiteral("Blank"), 50,
                       {textControl(ControlKind::Expression, QStringLiteral("N"), QStringLiteral("'line ' & LINE"))});
  loop.loopCount = 2;
  Band strings = makeBand(BandKind::Strings, QStringLiteral("Terms"), 50,
                          {textControl(ControlKind::Expression, QStringLiteral("T"), QStringLiteral("UPPER(LINE)"))});
  // In a strings band LINE is the text of the current string instead of a number, which is why
  // UPPER can be applied to it.
  strings.lines = QStringList{"cash", "cheque"};
  // Bands print in the order of this list: the loop stands before the detail rows and the strings
  // after them.
  def.bands = {
      loop,
      makeBand(BandKind::Detail, QStringLiteral("Row"), 50, {dbText(QStringLiteral("Code"), QStringLiteral("Code"))}),
      strings};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  EXPECT_EQ(runs(result.report),
            (QStringList{"1:100:line 1", "1:150:line 2", "1:200:A1", "1:250:CASH", "1:300:CHEQUE"}));
}

TEST(ReportEngine, DbTextRules) {
  ListingsTable listings({{QStringLiteral("Aro"), 2}, {QStringLiteral("Brooklyn"), 1}});
  listings.table.first();
  listings.table.edit();
  // The first price becomes 0 so that blankIfZero has something to act on. The second row keeps
  // its 200.
  listings.table.field(QStringLiteral("Price")).setAsFloat(0);
  listings.table.post();
  ReportDefinition def = squareReport();
  Control suburb = dbText(QStringLiteral("Suburb"), QStringLiteral("Suburb"));
  // The second Aro row repeats the first, so its suburb is left out. The mapped name is what
  // prints, and Brooklyn, which has no entry in the list, prints as stored.
  suburb.suppressRepeatedValues = true;
  suburb.mapList = QStringList{"Aro=Aro Valley"};
  Control price = dbText(QStringLiteral("Price"), QStringLiteral("Price"), 400);
  price.blankIfZero = true;
  price.mask = QStringLiteral("$#,##0");
  def.bands = {makeBand(BandKind::Detail, QStringLiteral("Row"), 50, {suburb, price})};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  // The two rules leave different traces: a zero blanked by blankIfZero still gives a run with
  // empty text ("1:100:"), while a suppressed repeat gives no run, so only "$200" stands at 150.
  EXPECT_EQ(runs(result.report),
            (QStringList{"1:100:Aro Valley", "1:100:", "1:150:$200", "1:200:Brooklyn", "1:200:$300"}));
}

TEST(ReportEngine, ProgressRisesToAHundredAndCancelStops) {
  ListingsTable listings;
  std::vector<int> seen;
  PrepareOptions options;
  PercentProgress recording([&](int percent) {
    seen.push_back(percent);
    return true;
  });
  options.progress = &recording;
  std::vector<int> pagesAvailable;
  // Page numbers reach this callback from 0, unlike PAGE in expressions, which starts at 1. Two
  // pages give 0 and then 1.
  options.pageAvailable = [&](int page) { pagesAvailable.push_back(page); };
  ASSERT_EQ(prepareReport(groupedList(), listings.context(), options).status, PrepareResult::Status::Done);
  ASSERT_FALSE(seen.empty());
  // Equal neighbours pass, so the same percentage may be reported more than once, but it must not
  // fall back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(pagesAvailable, (std::vector<int>{0, 1}));

  int calls = 0;
  PercentProgress halfway([&](int percent) {
    ++calls;
    return percent < 50;
  });
  // The options are used again with only the progress changed. seen belongs to the first run's
  // lambda, so its size is still the number of calls of a full run.
  options.progress = &halfway;
  const PrepareResult cancelled = prepareReport(groupedList(), listings.context(), options);
  EXPECT_EQ(cancelled.status, PrepareResult::Status::Cancelled);
  // A cancelled preparation gives back no pages, not the part that was finished before the cancel.
  EXPECT_TRUE(cancelled.report.pages.isEmpty());
  // Fewer calls than the full run shows that the work stopped at the refusal and did not run on to
  // the end with the answer ignored.
  EXPECT_LT(calls, int(seen.size()));
}

// kind says which band of the grouped list gets the broken expression, and message is the whole
// error text expected, not a part of it.
struct FaultCase {
  const char *name;
  BandKind kind;
  const char *expression;
  const char *message;
};

std::ostream &operator<<(std::ostream &os, const FaultCase &c) { return os << c.name; }

class ReportEngineFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReportEngineFault, NamesBandControlAndPosition) {
  ListingsTable listings;
  ReportDefinition def = groupedList();
  const FaultCase &c = GetParam();
  // groupedList has one band of each kind, so one control is added. It goes after the band's own
  // control, which has to work for the error to name "Broken".
  for (Band &b : def.bands) {
    if (b.kind == c.kind) {
      b.controls.append(
          textControl(ControlKind::Expression, QStringLiteral("Broken"), QString::fromUtf8(c.expression)));
    }
  }
  const PrepareResult result = prepareReport(def, listings.context());
  EXPECT_EQ(result.status, PrepareResult::Status::Failed);
  EXPECT_EQ(result.error, QString::fromUtf8(c.message));
  // No pages come back with a fault, also for the division by zero, which shows only when the
  // first group footer is worked out and the Aro rows have already been placed.
  EXPECT_TRUE(result.report.pages.isEmpty());
}

// Positions count characters from 1. In "1 +* 2" the star is the 4th, and in "'x' & Vendors.Name"
// the field starts at the 7th. The division is reported at its operator, the 21st, after the 19
// characters of SUM(Listings.Price) and a space.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportEngineFault,
    ::testing::Values(FaultCase{"ParseError", BandKind::Summary, "1 +* 2",
                                "band \"End\", control \"Broken\": at position 4: unexpected \"*\""},
                      FaultCase{"UnknownField", BandKind::Detail, "Listings.Rooms",
                                "band \"Row\", control \"Broken\": at position 1: there is no field Listings.Rooms"},
                      FaultCase{"UnknownDataset", BandKind::PageHeader, "'x' & Vendors.Name",
                                "band \"Header\", control \"Broken\": at position 7: there is no field Vendors.Name"},
                      FaultCase{"DivisionByZero", BandKind::GroupFooter, "SUM(Listings.Price) / (COUNT() - COUNT())",
                                "band \"SuburbTotal\", control \"Broken\": at position 21: division by zero"}),
    [](const ::testing::TestParamInfo<FaultCase> &row) { return std::string(row.param.name); });

TEST(ReportEngine, ShapesPicturesAndFramesKeepTheirPlaces) {
  ListingsTable listings({{QStringLiteral("Aro"), 1}});
  ReportDefinition def = squareReport();
  Control line;
  line.kind = ControlKind::Shape;
  // A horizontal line runs through the middle of its control: top 100 plus half of the height 20
  // gives y 110, and the prepared box has height 0.
  line.shape = ShapeKind::HorizontalLine;
  line.left = 10;
  line.top = 0;
  line.width = 500;
  line.height = 20;
  line.penWidth = 3;
  Control picture;
  picture.kind = ControlKind::Image;
  picture.left = 600;
  picture.width = 100;
  picture.height = 100;
  // Stretching fills the 100 by 100 box although the picture is 2:1. The element keeps the
  // picture's own 4 by 2 pixels, so the scaling is left to the drawing.
  picture.stretch = true;
  QImage red(4, 2, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  {
    // The block ends the buffer before the bytes are taken from png below.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
  }
  picture.picture = png;
  Control framed = dbText(QStringLiteral("Code"), QStringLiteral("Code"));
  framed.frame.bottom = true;
  framed.frame.width = 2;
  def.bands = {makeBand(BandKind::Detail, QStringLiteral("Row"), 120, {line, picture, framed})};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  const auto &elements = result.report.pages[0].elements;
  // Three controls give four elements: the frame of the third is a shape of its own, placed after
  // its text.
  ASSERT_EQ(elements.size(), 4);
  const auto &shape = std::get<ShapeElement>(elements[0]);
  EXPECT_EQ(shape.shape, PreparedShape::Line);
  EXPECT_EQ(shape.box, QRectF(110, 110, 500, 0));
  EXPECT_EQ(shape.penWidth, 3);
  const auto &image = std::get<ImageElement>(elements[1]);
  EXPECT_EQ(image.box, QRectF(700, 100, 100, 100));
  EXPECT_EQ(image.image.size(), QSize(4, 2));
  EXPECT_EQ(std::get<TextRun>(elements[2]).text, QStringLiteral("A1"));
  const auto &frame = std::get<ShapeElement>(elements[3]);
  // The bottom frame is a line without height along the control's lower edge, 100 + 40 = 140, from
  // its left at 100 to its right at 400.
  EXPECT_EQ(frame.box, QRectF(QPointF(100, 140), QPointF(400, 140)));
  EXPECT_EQ(frame.penWidth, 2);
}

TEST(ReportEngine, DbImagesFromFileNamesAndBlobs) {
  QTemporaryDir pictures;
  ASSERT_TRUE(pictures.isValid());
  QImage wide(40, 30, QImage::Format_RGB32);
  wide.fill(Qt::green);
  ASSERT_TRUE(wide.save(pictures.filePath(QStringLiteral("House.bmp")), "BMP"));
  QImage square(10, 10, QImage::Format_RGB32);
  square.fill(Qt::blue);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
  }
  MemDataset rows;
  rows.addField(QStringLiteral("Picture"), FieldType::Alpha, 80);
  rows.addField(QStringLiteral("Photo"), FieldType::Graphic);
  rows.open();
  // A bare name (".BMP" added, found in any case, relative to the pictures folder), a name that
  // does not exist, and a stored picture.
  const std::pair<const char *, QByteArray> values[] = {{"house", {}}, {"missing", {}}, {"", png}};
  for (const auto &[name, bytes] : values) {
    rows.append();
    rows.field(QStringLiteral("Picture")).setAsString(QString::fromUtf8(name));
    // The first two rows leave Photo null, so the stored control has a picture in the third row
    // only. The name in that row is empty, so the two sources are not mixed in one row.
    if (!bytes.isEmpty()) {
      rows.field(QStringLiteral("Photo")).setValue(bytes);
    }
    rows.post();
  }
  const ReportDataContext data = contextOf(QStringLiteral("Rows"), &rows);
  ReportDefinition def = squareReport();
  def.datasets = {QStringLiteral("Rows")};
  // The box is square, so the 4:3 file has to be letter-boxed in it while the square blob fills
  // it.
  Control byName = makeControl(ControlKind::DBImage, {}, {}, 0, 300, 300);
  byName.dataset = QStringLiteral("Rows");
  byName.field = QStringLiteral("Picture");
  byName.stretch = true;
  // A copy taken after dataset and stretch were set, so the two controls differ only in their
  // field and their left edge.
  Control stored = byName;
  stored.field = QStringLiteral("Photo");
  stored.left = 400;
  def.bands = {makeBand(BandKind::Detail, QStringLiteral("Row"), 300, {byName, stored})};
  PrepareOptions options;
  options.picturesFolder = pictures.path();
  // Mode 1 is the letter-box, on which the 300 by 224 box below rests. The wide-picture shrink is
  // off.
  options.pictures = PrintBitmapSettings{false, 1};
  const PrepareResult result = prepareReport(def, data, options);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  QStringList placed;
  for (const PreparedPage &page : result.report.pages) {
    for (const PageElement &e : page.elements) {
      // std::get throws if the element is no image. The missing file adds no element of any kind,
      // neither an empty frame nor a text in its place.
      const auto &image = std::get<ImageElement>(e);
      // The green first pixel marks the house file, and any other colour is written as blue. The
      // page is not part of the text, so the page count is checked by itself at the end.
      placed << QStringLiteral("%1,%2 %3x%4 %5")
                    .arg(image.box.left())
                    .arg(image.box.top())
                    .arg(image.box.width())
                    .arg(image.box.height())
                    .arg(image.image.pixel(0, 0) == qRgb(0, 255, 0) ? "green" : "blue");
    }
  }
  // The 4:3 house letter-boxed in its square (inset 37.5 -> 38); the stored square fills its own
  // on page 2 (the third 300-high row does not fit below 700).
  EXPECT_EQ(placed, (QStringList{"100,138 300x224 green", "500,100 300x300 blue"}));
  // The row with the missing file still takes up its 300: the rows stand at 100 and 400, and the
  // third goes to a second page.
  EXPECT_EQ(result.report.pages.size(), 2);
}

// A picture field holding a record's picture name finds the file the photo screens wrote: the
// Image Manager keeps photos as "<Ref>.jpg", further photos in "Pic<n>/"; a ".bmp" of the same
// name comes first, a ".ThumbNail" last, and folders and names match without regard to case.
TEST(ReportEngine, DbImagesFindRecordPicturesByTheirName) {
  struct Case {
    const char *field;
    QStringList files;  // written under the pictures folder, each in its own colour
    int expectedFile;   // index into files, -1 for no picture
  };
  // Where a case has two files, the one expected to win is the second, so taking the first file
  // written would fail. The last case has names that only resemble A001: no match on the start of
  // a name is allowed.
  const Case cases[] = {
      {"A001", {"A001.jpg"}, 0},
      {"A001", {"A001.jpg", "a001.BMP"}, 1},
      {"A001", {"A001.ThumbNail"}, 0},
      {"A001", {"A001.ThumbNail", "A001.jpg"}, 1},
      {"PIC2/A001", {"Pic2/a001.jpg"}, 0},
      {"PIC2\\A001.jpg", {"Pic2/A001.jpg"}, 0},
      {"A001", {"A002.jpg", "A001x.jpg"}, -1},
  };
  // One colour for each position in files, so a case can have at most two files unless colours are
  // added here.
  const QColor colours[] = {Qt::red, Qt::green};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field);
    // A new folder for each case, so that files of an earlier case can't be found in a later one.
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    for (qsizetype i = 0; i < c.files.size(); ++i) {
      QImage picture(8, 6, QImage::Format_RGB32);
      picture.fill(colours[i]);
      const QString file = pictures.filePath(c.files[i]);
      // Saving a picture does not create folders, so "Pic2" has to be made first.
      ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
      // Only a lower-case ".jpg" is written as JPEG. The ".ThumbNail" files therefore contain BMP
      // data under an ending that does not name a picture format.
      const char *format = c.files[i].endsWith(QLatin1String(".jpg")) ? "JPG" : "BMP";
      ASSERT_TRUE(picture.save(file, format)) << file.toStdString();
    }
    MemDataset rows;
    rows.addField(QStringLiteral("Ref"), FieldType::Alpha, 40);
    rows.open();
    rows.append();
    rows.field(QStringLiteral("Ref")).setAsString(QString::fromUtf8(c.field));
    rows.post();
    ReportDefinition def = squareReport();
    def.datasets = {QStringLiteral("Rows")};
    Control photo = makeControl(ControlKind::DBImage, {}, {}, 0, 300, 300);
    photo.dataset = QStringLiteral("Rows");
    photo.field = QStringLiteral("Ref");
    photo.stretch = true;
    def.bands = {makeBand(BandKind::Detail, QStringLiteral("Row"), 300, {photo})};
    PrepareOptions options;
    // This folder ends with a slash, while the test before passes one without, so both forms have
    // to work.
    options.picturesFolder = pictures.path() + u'/';
    const PrepareResult result = prepareReport(def, contextOf(QStringLiteral("Rows"), &rows), options);
    ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
    // Takes the pixel in the middle of each placed picture, away from the edges. A missing picture
    // leaves the list empty.
    QList<QRgb> placed;
    for (const PreparedPage &page : result.report.pages)
      for (const PageElement &e : page.elements)
        if (const auto *image = std::get_if<ImageElement>(&e))
          placed << image->image.pixel(image->image.width() / 2, image->image.height() / 2);
    if (c.expectedFile < 0) {
      EXPECT_TRUE(placed.isEmpty());
      // Leaves the case here, because expectedFile is -1 and must not be used as an index into
      // colours.
      continue;
    }
    ASSERT_EQ(placed.size(), 1);
    const QColor got(placed.first());
    // Red and green differ by 510 in this sum (255 in each of the two channels), so a limit of 40
    // absorbs the JPEG shift and still tells the files apart.
    const QColor want = colours[c.expectedFile];
    // JPEG shifts a flat colour a little.
    EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()), 40) << got.name().toStdString();
  }
}

TEST(ReportEngine, PageBreakRulesOfControls) {
  // ReprintOnNewPage brings a suppressed value back at the top of each page; a rotated caption
  // keeps its degrees; system data print the row number, the row count and the title.
  ListingsTable listings({{QStringLiteral("Aro"), 14}});
  ReportDefinition def = squareReport();
  def.page.title = QStringLiteral("Aro list");
  Control suburb = dbText(QStringLiteral("Suburb"), QStringLiteral("Suburb"));
  // Alone, this would print "Aro" once, in the very first row. Together with reprintOnNewPage it
  // prints again at 200 on page 2, and the other twelve rows stay blank.
  suburb.suppressRepeatedValues = true;
  suburb.reprintOnNewPage = true;
  Control rowNo = textControl(ControlKind::SysData, QStringLiteral("No"), {}, 400);
  rowNo.sysData = SysDataKind::DetailNo;
  Control count = textControl(ControlKind::SysData, QStringLiteral("Count"), {}, 500);
  count.sysData = SysDataKind::DetailCount;
  Control title = textControl(ControlKind::SysData, QStringLiteral("Title"), {}, 0);
  title.sysData = SysDataKind::ReportTitle;
  Control turned = textControl(ControlKind::Label, QStringLiteral("Side"), QStringLiteral("side"), 700, 40);
  turned.degree = 90;
  def.bands = {makeBand(BandKind::PageHeader, QStringLiteral("Header"), 100, {title, turned}),
               makeBand(BandKind::Detail, QStringLiteral("Row"), 100, {suburb, rowNo, count})};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  // Body 200..900: seven rows a page.
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("Aro")),
            (QStringList{"1:100:Aro list", "1:200:Aro", "2:100:Aro list", "2:200:Aro"}));
  // The count 14 stands in each of the 14 rows, and the row number 14 makes fifteen.
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("14")).size(), 15);  // every count, and row 14
  // Row numbers run on across the page break: the first row of page 2 is 8 and not 1.
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("8")), QStringList{"2:200:8"});
  int rotated = 0;
  for (const PreparedPage &page : result.report.pages) {
    for (const PageElement &e : page.elements) {
      if (const auto *run = std::get_if<TextRun>(&e); run && run->text == QLatin1String("side")) {
        EXPECT_EQ(run->rotation, 90);
        ++rotated;
      }
    }
  }
  // The caption is in the page header, so it appears once on each of the two pages. The count
  // makes sure that the check inside the loop was reached.
  EXPECT_EQ(rotated, 2);
}

TEST(ReportEngine, KeepTogetherTakesTheChildBandAlong) {
  ListingsTable listings({{QStringLiteral("Aro"), 7}});
  ReportDefinition def = squareReport();
  Band row =
      makeBand(BandKind::Detail, QStringLiteral("Row"), 50, {dbText(QStringLiteral("Code"), QStringLiteral("Code"))});
  Band more = makeBand(
      BandKind::Child, QStringLiteral("More"), 100,
      {textControl(ControlKind::Expression, QStringLiteral("Line"), QStringLiteral("'more ' & Listings.Code"))});
  // The child band belongs to the band of this name and prints after each of its rows.
  more.parentBand = QStringLiteral("Row");
  for (bool keep : {false, true}) {
    row.keepTogether = keep;
    // The list holds copies of the bands, so it has to be filled again after keepTogether changes.
    // Setting it on row alone would not reach the definition.
    def.bands = {row, more};
    const PrepareResult result = prepareReport(def, listings.context());
    ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
    // Body 100..900, 150 a row (50 + 100): five rows end at 850; A6 fits there, its child does not.
    const QStringList a6 = runsStartingWith(result.report, QStringLiteral("A6"));
    const QStringList more6 = runsStartingWith(result.report, QStringLiteral("more A6"));
    if (keep) {
      // After five rows 50 are left on page 1. The row and its child need 150 together, so both
      // move to page 2, the row at 100 and its child at 150.
      EXPECT_EQ(a6, QStringList{"2:100:A6"});
      EXPECT_EQ(more6, QStringList{"2:150:more A6"});
    } else {
      EXPECT_EQ(a6, QStringList{"1:850:A6"}) << "keep " << keep;
      EXPECT_EQ(more6, QStringList{"2:100:more A6"});
    }
  }
}

// ---- Rows put in group order before the walk

// Listings as a caller wrote them, in any order; an invalid value leaves the field empty.
struct LooseRow {
  // Members left out of a braced row become invalid QVariants, so a test writes only the columns
  // it is about. The order is code, suburb, price, listed, beds.
  const char *code;
  QVariant suburb;
  QVariant price;
  QVariant listed;
  // A plain number and not a QVariant: Beds is written in each row, as 0 when not given, and so is
  // not empty like the other columns can be.
  int beds = 0;
};

struct LooseListings {
  MemDataset table;
  explicit LooseListings(const QList<LooseRow> &rows) {
    table.addField(QStringLiteral("Code"), FieldType::Alpha, 10);
    table.addField(QStringLiteral("Suburb"), FieldType::Alpha, 30);
    table.addField(QStringLiteral("Price"), FieldType::Money);
    table.addField(QStringLiteral("Listed"), FieldType::Date);
    table.addField(QStringLiteral("Beds"), FieldType::Long);
    table.open();
    for (const LooseRow &row : rows) {
      table.append();
      table.field(QStringLiteral("Code")).setAsString(QString::fromLatin1(row.code));
      for (const auto &[field, value] :
           {std::pair{"Suburb", row.suburb}, std::pair{"Price", row.price}, std::pair{"Listed", row.listed}}) {
        // Skipping the field leaves it null. The cases that expect empty values first need real
        // nulls and not a 0 or an empty text written by the table's setter.
        if (value.isValid()) {
          table.field(QString::fromLatin1(field)).setValue(value);
        }
      }
      table.field(QStringLiteral("Beds")).setAsInteger(row.beds);
      table.post();
    }
  }
  ReportDataContext context() { return contextOf(QStringLiteral("listings"), &table); }
  // The code in the row the cursor stands on, which lets a test see whether a preparation put the
  // cursor back.
  QString codeHere() { return table.field(QStringLiteral("Code")).asString(); }
};

// Brooklyn and Aro rows written apart, as a screen writes them in the order they were ticked.
QList<LooseRow> interleavedSuburbs() {
  // Within a suburb the codes are out of order (B9, B2, B5 and A1, A0) and so are the prices. A
  // sort that went beyond the suburb would therefore change the result.
  return {{"B9", QStringLiteral("Brooklyn"), 200}, {"A1", QStringLiteral("Aro"), 100},
          {"C1", QStringLiteral("Cashmere"), 50},  {"B2", QStringLiteral("Brooklyn"), 300},
          {"A0", QStringLiteral("Aro"), 400},      {"B5", QStringLiteral("Brooklyn"), 1}};
}

ReportDefinition orderedGroupedList(bool orderRows) {
  ReportDefinition def = groupedList();
  // Band 1 is the group header, whose expression is Listings.Suburb. With the flag on, the rows
  // are ordered by that value before they are printed.
  def.bands[1].orderRows = orderRows;
  return def;
}

TEST(ReportEngineOrderRows, InterleavedRowsPrintOneGroupEachInTheCallersOrderWithinIt) {
  LooseListings listings(interleavedSuburbs());
  listings.table.first();
  // Three rows on from the first is the fourth, B2. It lies in the middle of the table, so a
  // cursor left at either end after ordering would be noticed.
  listings.table.moveBy(3);
  ASSERT_EQ(listings.codeHere(), QStringLiteral("B2"));
  const PrepareResult result = prepareReport(orderedGroupedList(true), listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  // The suburbs come in order, and inside them the rows keep the order they were written in.
  // Totals are 100 + 400 = 500, 200 + 300 + 1 = 501 and 50, in all 1051. Three headers, six rows
  // and three totals fill the twelve places of page 1, so the summary falls on page 2.
  const QStringList expected{"1:100:Listings by suburb",
                             "1:200:Suburb Aro",
                             "1:250:A1",
                             "1:300:A0",
                             "1:350:Total 500 of 2",
                             "1:400:Suburb Brooklyn",
                             "1:450:B9",
                             "1:500:B2",
                             "1:550:B5",
                             "1:600:Total 501 of 3",
                             "1:650:Suburb Cashmere",
                             "1:700:C1",
                             "1:750:Total 50 of 1",
                             "1:800:Page 1 of 2",
                             "2:100:Listings by suburb",
                             "2:200:All 1051 of 6",
                             "2:800:Page 2 of 2"};
  // The whole list is compared, so a group printed twice or a row lost in the ordering would show.
  EXPECT_EQ(runs(result.report), expected);
  // The table stands where the caller left it.
  EXPECT_EQ(listings.codeHere(), QStringLiteral("B2"));
}

TEST(ReportEngineOrderRows, WithoutTheAttributeRowsKeepTheCallersOrder) {
  LooseListings listings(interleavedSuburbs());
  const PrepareResult result = prepareReport(orderedGroupedList(false), listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  QStringList headers;
  for (const QString &run : runsStartingWith(result.report, QStringLiteral("Suburb ")))
    headers << run.section(u':', 2);
  // No two neighbouring rows share a suburb, so each of the six rows opens a group of its own, and
  // Brooklyn gets three headers.
  EXPECT_EQ(headers, (QStringList{"Suburb Brooklyn", "Suburb Aro", "Suburb Cashmere", "Suburb Brooklyn", "Suburb Aro",
                                  "Suburb Brooklyn"}));
  // Each of those groups also closes with its own total, so the footers follow the breaks in the
  // same way as the headers.
  EXPECT_EQ(runsStartingWith(result.report, QStringLiteral("Total ")).size(), 6);
}

// Each kind of group value with empty ones among them: the order the codes print in.
struct OrderCase {
  // name becomes part of the test's name, so it may hold only letters, digits and underscores.
  // codes is the expected printing order.
  const char *name;
  const char *expression;
  QList<LooseRow> rows;
  QStringList codes;
};

// GoogleTest finds PrintTo by the type's namespace and uses it to show the parameter, here by name
// instead of as raw bytes.
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class ReportEngineOrderKinds : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReportEngineOrderKinds, EmptyFirstThenByValue) {
  LooseListings listings(GetParam().rows);
  ReportDefinition def = squareReport();
  // The header has no control, so the only texts in the report are the codes, and the list below
  // needs no filtering.
  Band group = makeBand(BandKind::GroupHeader, QStringLiteral("ByValue"), 10);
  group.expression = QString::fromLatin1(GetParam().expression);
  group.orderRows = true;
  def.bands = {group, makeBand(BandKind::Detail, QStringLiteral("Row"), 50,
                               {dbText(QStringLiteral("Code"), QStringLiteral("Code"))})};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  QStringList codes;
  for (const QString &run : runs(result.report))
    codes << run.section(u':', 2);
  EXPECT_EQ(codes, GetParam().codes);
}

// Rows with equal values keep the order they were written in: "none" stays before "none2", and
// "feb" (the 3rd) before "feb2" (the 1st), because both give the key 202602. The month keys
// compare as 202511, 202512, 202602, so the year's end does not disturb them.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportEngineOrderKinds,
    ::testing::Values(
        // As text "100" would come before "20".
        OrderCase{"NumbersBySize",
                  "Listings.Price",
                  {{"p300", {}, 300}, {"none", {}, {}}, {"p20", {}, 20}, {"p100", {}, 100}, {"none2", {}, {}}},
                  {"none", "none2", "p20", "p100", "p300"}},
        // As printed (dd/mm/yyyy) text the 1 March would come first.
        OrderCase{"DatesByTime",
                  "Listings.Listed",
                  {{"mar", {}, {}, QDate(2026, 3, 1)},
                   {"none", {}, {}, {}},
                   {"dec", {}, {}, QDate(2025, 12, 31)},
                   {"jan", {}, {}, QDate(2026, 1, 15)}},
                  {"none", "dec", "jan", "mar"}},
        // With regard to case "Cashmere" would come before "brooklyn".
        OrderCase{"TextWithoutRegardToCase",
                  "Listings.Suburb",
                  {{"bro", QStringLiteral("brooklyn")},
                   {"cas", QStringLiteral("Cashmere")},
                   {"none", {}},
                   {"aro", QStringLiteral("aro")}},
                  {"none", "aro", "bro", "cas"}},
        // A yyyymm key: months in time order across the year's end.
        OrderCase{"MonthKeys",
                  "FORMATDATE('yyyymm', Listings.Listed)",
                  {{"feb", {}, {}, QDate(2026, 2, 3)},
                   {"dec", {}, {}, QDate(2025, 12, 9)},
                   {"feb2", {}, {}, QDate(2026, 2, 1)},
                   {"nov", {}, {}, QDate(2025, 11, 30)}},
                  {"nov", "dec", "feb", "feb2"}}),
    [](const ::testing::TestParamInfo<OrderCase> &row) { return std::string(row.param.name); });

TEST(ReportEngineOrderRows, NestedGroupsOrderTheOuterGroupToo) {
  // Only the inner group asks for order; the outer one is put in order with it, or the inner
  // order would split the suburbs.
  LooseListings listings({{"a3", QStringLiteral("Aro"), 10, {}, 3},
                          {"b2", QStringLiteral("Brooklyn"), 20, {}, 2},
                          {"a2", QStringLiteral("Aro"), 30, {}, 2},
                          {"a3b", QStringLiteral("Aro"), 40, {}, 3},
                          {"b2b", QStringLiteral("Brooklyn"), 50, {}, 2}});
  ReportDefinition def = squareReport();
  Band suburb =
      makeBand(BandKind::GroupHeader, QStringLiteral("BySuburb"), 50,
               {textControl(ControlKind::Expression, QStringLiteral("SuburbName"), QStringLiteral("Listings.Suburb"))});
  suburb.expression = QStringLiteral("Listings.Suburb");
  Band beds = makeBand(
      BandKind::GroupHeader, QStringLiteral("ByBeds"), 50,
      {textControl(ControlKind::Expression, QStringLiteral("BedsText"), QStringLiteral("'beds ' & Listings.Beds"))});
  beds.expression = QStringLiteral("Listings.Beds");
  // The outer band leaves orderRows at its default. Ordering by beds alone would put a2 and the
  // Brooklyn rows before a3 and so break Aro into two groups.
  beds.orderRows = true;
  Band bedsTotal = makeBand(BandKind::GroupFooter, QStringLiteral("BedsTotal"), 50,
                            {textControl(ControlKind::Expression, QStringLiteral("BedsSum"),
                                         QStringLiteral("'sum ' & SUM(Listings.Price)"))});
  bedsTotal.groupHeader = QStringLiteral("ByBeds");
  def.bands = {
      suburb, beds,
      makeBand(BandKind::Detail, QStringLiteral("Row"), 50, {dbText(QStringLiteral("Code"), QStringLiteral("Code"))}),
      bedsTotal};
  const PrepareResult result = prepareReport(def, listings.context());
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  QStringList texts;
  for (const QString &run : runs(result.report))
    texts << run.section(u':', 2);
  // Aro with 2 beds sums to 30 and with 3 beds to 10 + 40 = 50, while Brooklyn gives 20 + 50 = 70.
  // "beds 2" starts a new group under Brooklyn, and a3 stays before a3b as written.
  EXPECT_EQ(texts, (QStringList{"Aro", "beds 2", "a2", "sum 30", "beds 3", "a3", "a3b", "sum 50", "Brooklyn", "beds 2",
                                "b2", "b2b", "sum 70"}));
}

TEST(ReportEngineOrderRows, LinkedDatasetsAndSubDetailsFollowEachRow) {
  LooseListings listings(interleavedSuburbs());
  MemDataset vendors;
  vendors.addField(QStringLiteral("Listing"), FieldType::Alpha, 10);
  vendors.addField(QStringLiteral("Name"), FieldType::Alpha, 30);
  vendors.open();
  // Written in code order, which is neither the order of the listings nor the one they print in,
  // so reading the owners one after another would pair them wrongly.
  for (const char *code : {"A0", "A1", "B2", "B5", "B9", "C1"}) {
    vendors.append();
    vendors.field(QStringLiteral("Listing")).setAsString(QString::fromLatin1(code));
    vendors.field(QStringLiteral("Name")).setAsString(QStringLiteral("owner of ") + QString::fromLatin1(code));
    vendors.post();
  }
  // Vendors follows the cursor of the listings table. The engine therefore has to move that table
  // itself to each row it prints. Values copied out beforehand would leave Vendors on the wrong
  // owner.
  vendors.setMasterLink(&listings.table, {QStringLiteral("Listing")}, {QStringLiteral("Code")});
  ReportDataContext data = listings.context();
  data.add(QStringLiteral("Vendors"), &vendors);
  ReportDefinition def = squareReport();
  def.datasets << QStringLiteral("Vendors");
  Band group = makeBand(BandKind::GroupHeader, QStringLiteral("BySuburb"), 10);
  group.expression = QStringLiteral("Listings.Suburb");
  group.orderRows = true;
  Band sub = makeBand(
      BandKind::SubDetail, QStringLiteral("Owner"), 50,
      {makeDbText(QStringLiteral("VendorName"), QStringLiteral("Vendors"), QStringLiteral("Name"), 0, 300, 40)});
  sub.dataset = QStringLiteral("Vendors");
  sub.masterDataset = QStringLiteral("Listings");
  def.bands = {group,
               makeBand(BandKind::Detail, QStringLiteral("Row"), 50,
                        {textControl(ControlKind::Expression, QStringLiteral("Line"),
                                     QStringLiteral("Listings.Code & ' by ' & Vendors.Name"), 0, 700)}),
               sub};
  const PrepareResult result = prepareReport(def, data);
  ASSERT_EQ(result.status, PrepareResult::Status::Done) << result.error.toStdString();
  QStringList texts;
  for (const QString &run : runs(result.report))
    texts << run.section(u':', 2);
  // Each listing gives a pair of lines with the same code in them. An owner that does not match
  // would mean the link was not moved along with the ordered rows.
  EXPECT_EQ(texts, (QStringList{"A1 by owner of A1", "owner of A1", "A0 by owner of A0", "owner of A0",
                                "B9 by owner of B9", "owner of B9", "B2 by owner of B2", "owner of B2",
                                "B5 by owner of B5", "owner of B5", "C1 by owner of C1", "owner of C1"}));
}

TEST(ReportEngineOrderRows, ProgressRisesAndCancelLeavesTheTableWhereItWas) {
  LooseListings listings(interleavedSuburbs());
  listings.table.first();
  // The cursor goes to the second row, A1. After ordering, A1 is the first row printed, while the
  // last is C1, so a cursor left at the end of the walk would show.
  listings.table.next();
  std::vector<int> seen;
  PrepareOptions options;
  PercentProgress recording([&](int percent) {
    seen.push_back(percent);
    return true;
  });
  options.progress = &recording;
  ASSERT_EQ(prepareReport(orderedGroupedList(true), listings.context(), options).status, PrepareResult::Status::Done);
  ASSERT_FALSE(seen.empty());
  // Ordering the rows is extra work before the walk, and it must not make the percentage start
  // again or pass 100.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(listings.codeHere(), QStringLiteral("A1"));

  // Answers false from 50 per cent on, which stops the preparation while the table's cursor has
  // been moved.
  PercentProgress halfway([](int percent) { return percent < 50; });
  options.progress = &halfway;
  const PrepareResult cancelled = prepareReport(orderedGroupedList(true), listings.context(), options);
  EXPECT_EQ(cancelled.status, PrepareResult::Status::Cancelled);
  EXPECT_TRUE(cancelled.report.pages.isEmpty());
  // The cursor goes back on the cancelled path as well, not just after a complete report. A caller
  // such as a screen showing this table would otherwise find itself on another row.
  EXPECT_EQ(listings.codeHere(), QStringLiteral("A1"));
}

}  // namespace ReportEngineTest_
