// The shipped reports of the graphs, cards, to-do, performance, promotion, dual agent, invoicing,
// managers', A3 flyer and listing activity categories: each catalogue row names a report that
// loads strictly and prepares over its category's links, printing what its data says.
#include "data/ReportFixture.h"

#include "common/ShippedFiles.h"
#include "documents/RepFormSel.h"
#include "report/ReportEngine.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;

namespace StarterCatalogue2Test_ {

// The catalogue lies in the folder that also holds the .qr2 definitions its Main column names, so
// both are reached through reportsFolder().
const QString kCatalogue = QStringLiteral("catalogue-2.csv");

// Ends in a slash, so callers append a bare file name to it.
QString reportsFolder() { return ShippedDataFolder() + QStringLiteral("reports/"); }

// One line of a comma-separated file: fields in double quotes may hold commas and doubled quotes.
QStringList csvFields(const QString &line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  // One pass with a single flag: inside quotes a comma is ordinary text, outside it ends the
  // field. The line "a ""b"", c",d gives the two fields a "b", c and d.
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one. The other way round, the first
      // quote would close the field and the second reopen it, and the quote character itself would
      // be lost. The size check keeps a quote at the very end of the line from looking past it.
      if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  // No comma follows the last field, so it is added here. A line ending in a comma therefore gives
  // an empty last field, and an empty line gives one empty field.
  fields << field;
  return fields;
}

// The catalogue rows as field name to value.
QList<QMap<QString, QString>> catalogueRows() {
  QList<QMap<QString, QString>> rows;
  QFile file(reportsFolder() + kCatalogue);
  // A file that cannot be opened gives no rows rather than a failure here; the count of rows in
  // the first test is what reports it.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return rows;
  }
  // Text mode has already turned CR LF into a bare newline, so no stray CR stays on the last
  // field. Lines are split before quotes are looked at, so a quoted field cannot run over a line
  // break.
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  if (lines.isEmpty()) {
    return rows;
  }
  const QStringList header = csvFields(lines.first());
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList values = csvFields(lines[i]);
    QMap<QString, QString> row;
    // Values pair with header names by position up to the shorter of the two. A column missing
    // from a short row is absent from the map and reads as an empty string through value().
    for (int f = 0; f < header.size() && f < values.size(); ++f) {
      row.insert(header[f], values[f]);
    }
    // The map alone cannot show a row that is too long, since values beyond the header are dropped
    // above. The true number of fields is kept under this extra key for the test that checks it.
    row.insert(QStringLiteral("#fields"), QString::number(values.size()));
    rows << row;
  }
  return rows;
}

// Every text of a prepared report, page by page.
QList<QList<report::TextRun>> pageTexts(const report::PreparedReport &prepared) {
  QList<QList<report::TextRun>> pages;
  for (const report::PreparedPage &stored : prepared.pages) {
    // The stored page goes through loadedPage() before its elements are read. Each page adds a
    // list even when it has no text, so an index into the result is the page's index in the
    // report.
    const report::PreparedPage page = report::loadedPage(stored);
    QList<report::TextRun> runs;
    for (const report::PageElement &element : page.elements) {
      // get_if gives null for elements of other kinds, which skips lines, pictures and charts.
      // Empty runs are left out too, so counts of runs speak of text that shows.
      if (const auto *run = std::get_if<report::TextRun>(&element); run && !run->text.isEmpty()) {
        runs << *run;
      }
    }
    pages << runs;
  }
  return pages;
}

// The newline between runs keeps a search from matching across two of them: a phrase is found only
// when one run holds all of it.
QString joined(const QList<report::TextRun> &runs) {
  QStringList texts;
  for (const report::TextRun &run : runs) {
    texts << run.text;
  }
  return texts.join(u'\n');
}

// The runs whose text is exactly `text`.
QList<report::TextRun> runsOf(const QList<report::TextRun> &runs, const QString &text) {
  QList<report::TextRun> found;
  for (const report::TextRun &run : runs) {
    // Whole text, not part of it: looking for "1" finds the calendar's day 1 but not 10 or 31, and
    // "X" finds a tick but no word with that letter.
    if (run.text == text) {
      found << run;
    }
  }
  return found;
}

// The pictures of each page, by their boxes.
QList<QList<QRectF>> pageImages(const report::PreparedReport &prepared) {
  QList<QList<QRectF>> pages;
  for (const report::PreparedPage &stored : prepared.pages) {
    QList<QRectF> boxes;
    for (const report::PageElement &element : report::loadedPage(stored).elements) {
      // An element holding a null image is not counted, so the number of boxes is the number of
      // pictures that really loaded.
      if (const auto *image = std::get_if<report::ImageElement>(&element); image && !image->image.isNull()) {
        boxes << image->box;
      }
    }
    pages << boxes;
  }
  return pages;
}

// What run() hands to a case's check: the raw result, for charts and page sizes, with the texts
// and picture boxes already taken out of it. Both lists run parallel to the report's pages.
struct Prepared {
  report::PrepareResult result;
  QList<QList<report::TextRun>> pages;
  QList<QList<QRectF>> images;
  // Texts come in page order, then in the order the page holds its elements. Checks that compare
  // indexOf() positions rest on that order, not on where the text stands on the paper.
  QString all() const {
    QStringList texts;
    for (const auto &page : pages) {
      texts << joined(page);
    }
    return texts.join(u'\n');
  }
};

// One report's test as data. The code finds the catalogue row; select fills the selection after
// SetUp() and before run(), and check sees the outcome once the tables have been closed again.
struct ReportCase {
  const char *code;
  const char *category;
  // What the calling screen hands over for this category, then what the prepared report shows.
  std::function<void()> select;
  std::function<void(const Prepared &)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReportCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.code; }

}  // namespace StarterCatalogue2Test_

using namespace StarterCatalogue2Test_;

// Builds a small office of three listings, puts the shipped catalogue into RPTS and leaves the
// selection empty. A test then adds the rows a screen would have chosen and calls run(), which
// links the tables, prepares the report and puts the links back.
class StarterCatalogue2 : public test::ReportTest {
protected:
  void SetUp() override {
    // Must come first: the lines below add to tables and write to a pictures folder that the base
    // fixture provides.
    ReportTest::SetUp();
    // A fixed clock, the same moment that run() passes as options.now. The two have to agree, as
    // the expected texts include "15 March 2024" and days on the market counted back from that
    // day.
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("O");
    p.ActingAsOffice = true;
    setSystemField(QStringLiteral("CompanyName"), QStringLiteral("Harbour Realty"));
    setSystemField(QStringLiteral("Phone"), QStringLiteral("09 555 0101"));
    setSystemField(QStringLiteral("GSTNumber"), QStringLiteral("12-345-678"));
    // The listing dates lie 7, 21 and 35 days before the fixed date, matching the days on market
    // that the cases pass for these listings. Only the first has a second salesperson, which the
    // dual agent case relies on.
    const struct {
      int code;
      const char *ref;
      int property;
      const char *listBy;
      const char *listBy2;
      double price;
      QDate listed;
      int beds;
    } listings[] = {{1, "A001", 11, "A", "C", 500000, QDate(2024, 3, 8), 3},
                    {2, "A002", 12, "A", "", 600000, QDate(2024, 2, 23), 4},
                    {3, "B003", 13, "B", "", 400000, QDate(2024, 2, 9), 2}};
    for (const auto &l : listings) {
      addRow(QStringLiteral("LISTINGS"), {{"Code", l.code},
                                          {"Ref", l.ref},
                                          {"Property", l.property},
                                          {"ListBy", l.listBy},
                                          {"ListBy2", l.listBy2},
                                          {"ListPrice", l.price},
                                          {"CurrPrice", l.price},
                                          {"ListDate", l.listed},
                                          {"Bedrooms", l.beds}});
    }
    // These codes are what the Property field of the listings above refers to.
    const struct {
      int code;
      const char *no;
      const char *street;
      const char *suburb;
    } properties[] = {{11, "12", "Kauri Street", "Remuera"},
                      {12, "5", "Beach Road", "Takapuna"},
                      {13, "88", "Hill Crescent", "Devonport"}};
    for (const auto &prop : properties) {
      addRow(QStringLiteral("PROPERTY"),
             {{"Code", prop.code}, {"St_No", prop.no}, {"Street", prop.street}, {"Suburb", prop.suburb}});
    }
    // The listing's own advertisement is number 0; the others are for papers.
    addRow(QStringLiteral("ADTEXT"), {{"Code", 1},
                                      {"Listing", 1},
                                      {"AdNo", 0},
                                      {"Heading", "Sunny family home"},
                                      {"Text", "Four sunny rooms close to the village."}});
    // The third listing gets no advertisement, so the case that prints all three also covers a
    // listing without one.
    addRow(QStringLiteral("ADTEXT"), {{"Code", 2},
                                      {"Listing", 2},
                                      {"AdNo", 0},
                                      {"Heading", "Beachfront living"},
                                      {"Text", "Step from the lawn onto the sand."}});
    // The contact is known by two keys: the selection row names it by Code 20, while its invoices
    // carry the LinkCode "JS".
    addRow(QStringLiteral("CONTACT"), {{"Code", 20},
                                       {"LinkCode", "JS"},
                                       {"Surname", "Smith"},
                                       {"Tit_Init", "Mr J"},
                                       {"Add1", "7 Pine Lane"},
                                       {"Status", "B"}});
    // The shipped rows go into the catalogue as the installer puts them there.
    for (const auto &row : catalogueRows()) {
      // run() later locates the report in RPTS by this Code, so the rows must be in place before
      // any report is prepared.
      addRow(QStringLiteral("RPTS"), {{"Code", row.value("Code")},
                                      {"Description", row.value("Description")},
                                      {"Heading", row.value("Heading")},
                                      {"Main", row.value("Main")},
                                      {"RptList", row.value("RptList")},
                                      {"EditHeading", row.value("EditHeading")},
                                      {"display", true}});
    }
    // Listing photos in the pictures folder, one of each kind the office keeps.
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    // The file names are the listings' Ref values. A fatal failure here ends SetUp() early, and
    // GoogleTest then skips the test body, so no report is prepared without its photos.
    ASSERT_TRUE(photo.save(QDir(pictures.path()).filePath(QStringLiteral("A001.jpg")), "JPG"));
    ASSERT_TRUE(photo.save(QDir(pictures.path()).filePath(QStringLiteral("A002.bmp")), "BMP"));
    Create_dmKivoGlobal();
    Create_ReportDS();
    // Starts from an empty selection, so the rows added by a case's select are the only ones its
    // totals can come from.
    ReportDS()->ClearTmp();
  }

public:
  // These helpers are public and static because the lambdas in kCases are not members of the
  // fixture and have no instance of it to call on.
  static void addRowPublic(const QString &table, const QVariantMap &values) { addRow(table, values); }
  static void systemFieldPublic(const QString &field, const QVariant &value) { setSystemField(field, value); }
  // Adds one chosen listing to the selection. The listing date is worked out from the days on
  // market, so the two cannot disagree: 7 days gives 8 March 2024. The listing number doubles as
  // the item number, so sales chosen with listings are given other numbers.
  static void listingRowPublic(int listing, int property, int dom, double price, const char *sper) {
    TReportFields f;
    f.GroupId = 1;
    f.Item = listing;
    f.TypeID = QStringLiteral("L");
    f.Listing = listing;
    f.Prop = property;
    f.DOM = dom;
    f.ListPrice = price;
    f.SperLinkCode = QString::fromLatin1(sper);
    f.ListDate = QDateTime(QDate(2024, 3, 15).addDays(-dom), QTime(0, 0));
    ReportDS()->AddTmpRow(f);
  }
  // Adds one sale to the selection. It names the property but leaves Listing unset, and its type
  // "S" sets it apart from the "L" rows of listingRowPublic().
  static void saleRowPublic(int item, int property, const QDate &sold, double listPrice, double salePrice, int dom,
                            const char *sper) {
    TReportFields f;
    f.GroupId = 1;
    f.Item = item;
    f.TypeID = QStringLiteral("S");
    f.Prop = property;
    f.SaleDate = QDateTime(sold, QTime(0, 0));
    // Year and month packed into one number that sorts by date within a century: 10 March 2024
    // gives 24 * 100 + 3 = 2403, and April follows as 2404.
    f.SaleYYMM = (sold.year() % 100) * 100 + sold.month();
    f.ListPrice = listPrice;
    f.SalePrice = salePrice;
    f.DOM = dom;
    f.SperLinkCode = QString::fromLatin1(sper);
    ReportDS()->AddTmpRow(f);
  }

protected:
  // Links the module for the row's category as a run does, then prepares the shipped file.
  Prepared run(const QString &code) {
    QMap<QString, QString> row;
    for (const auto &r : catalogueRows()) {
      if (r.value("Code") == code) {
        // With a repeated code the last row would win; the first test checks that codes are
        // unique.
        row = r;
      }
    }
    // The checks in here are EXPECT, not ASSERT, because ASSERT returns without a value and so
    // cannot be used in a function that returns one. After a failure the run goes on and may
    // report further failures that follow from it.
    EXPECT_FALSE(row.isEmpty()) << code.toStdString();
    TReportDS &ds = *ReportDS();
    ds.OpenTables();
    // The first letter of RptList chooses the links. The tables are opened before linking and
    // refreshed after it, and the links stay in force until ResetTableLinks() below.
    ds.LinkTablesForCategory(row.value("RptList").left(1));
    ds.RefreshTables();
    // A calendar report needs its entries built first, from the tables as just linked and
    // refreshed, so this step stands between the refresh and the preparing. The test is on the
    // code's prefix and is case-sensitive.
    if (code.startsWith(QLatin1String("cal"))) {
      BuildListingCalendar(CalendarEntriesOf(ds));
    }
    // locate() needs an open table, and the steps above may or may not have opened this one. It
    // leaves the report's own row current while the report is prepared.
    if (!ds.RptTable.isActive()) {
      ds.RptTable.open();
    }
    EXPECT_TRUE(ds.RptTable.locate(QStringLiteral("Code"), code));
    const report::ReportReadResult read =
        report::loadReportDefinition(reportsFolder() + row.value("Main") + QStringLiteral(".qr2"));
    EXPECT_TRUE(read.ok) << read.error.toStdString();
    Prepared prepared;
    report::PrepareOptions options;
    options.now = QDateTime(QDate(2024, 3, 15), QTime(10, 30));
    options.picturesFolder = pictures.path();
    prepared.result = report::prepareReport(read.definition, report::reportDataContext(ds), options);
    EXPECT_EQ(prepared.result.status, report::PrepareResult::Status::Done) << prepared.result.error.toStdString();
    prepared.pages = pageTexts(prepared.result.report);
    prepared.images = pageImages(prepared.result.report);
    // With KIVO_SHOT_DIR set, each prepared report is also written there as a PDF named after its
    // code, for looking at by eye. Unset, the variable reads as empty and nothing is written.
    if (const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR"); !dir.isEmpty()) {
      QString error;
      EXPECT_TRUE(
          report::exportPreparedReport(prepared.result.report, dir + u'/' + code + QStringLiteral(".pdf"), &error))
          << error.toStdString();
    }
    // The links are undone and the selection closed before the checks run, so a check must work
    // from the returned Prepared and not from the data module.
    ds.ResetTableLinks();
    ds.CloseTmp();
    return prepared;
  }
};

TEST_F(StarterCatalogue2, EveryRowIsCompleteUniqueAndNamesAReportThatLoads) {
  const auto rows = catalogueRows();
  // A new shipped report changes this count and, if it opens a new category, the set of letters
  // below. Its case is added to kCases by hand.
  ASSERT_EQ(rows.size(), 11);
  QSet<QString> codes;
  QSet<QString> categories;
  for (const auto &row : rows) {
    const std::string code = row.value("Code").toStdString();
    // An unquoted comma inside a description would split it in two and give 16 fields, with every
    // later value under the wrong name.
    EXPECT_EQ(row.value("#fields"), QStringLiteral("15")) << code;
    EXPECT_FALSE(codes.contains(row.value("Code"))) << code;
    codes << row.value("Code");
    categories << row.value("RptList");
    // The catalogue's field sizes.
    EXPECT_TRUE(row.value("Code").size() >= 1 && row.value("Code").size() <= 4) << code;
    EXPECT_LE(row.value("Description").size(), 32) << code;
    EXPECT_LE(row.value("LongDescription").size(), 255) << code;
    EXPECT_LE(row.value("Heading").size(), 60) << code;
    EXPECT_LE(row.value("Main").size(), 32) << code;
    EXPECT_LE(row.value("Picture").size(), 8) << code;
    const report::ReportReadResult read =
        report::loadReportDefinition(reportsFolder() + row.value("Main") + QStringLiteral(".qr2"));
    EXPECT_TRUE(read.ok) << code << ": " << read.error.toStdString();
  }
  // Eleven distinct letters over eleven rows also means that no category has two reports. Case
  // matters: "k" is not "K".
  EXPECT_EQ(categories, (QSet<QString>{"G", "k", "T", "P", "E", "I", "J", "X", "M", "3", "9"}));
  // Exactly one calendar report, on the listing activity tab.
  int calendars = 0;
  for (const auto &row : rows) {
    // The same prefix that makes run() build the calendar entries.
    if (row.value("Code").startsWith(QLatin1String("cal"))) {
      ++calendars;
      EXPECT_EQ(row.value("RptList"), QStringLiteral("9"));
    }
  }
  EXPECT_EQ(calendars, 1);
}

// Joins the fixture to the parameter, so every case gets a fresh SetUp() and can call run().
class StarterCatalogue2Runs : public StarterCatalogue2, public testing::WithParamInterface<ReportCase> {};

TEST_P(StarterCatalogue2Runs, PreparesOverItsCategoryAndPrintsItsData) {
  const ReportCase &c = GetParam();
  // The selection has to be in place before run(), which links and refreshes the tables over it.
  c.select();
  const Prepared prepared = run(QString::fromLatin1(c.code));
  // Fatal, because the checks go straight to the first page.
  ASSERT_GT(prepared.pages.size(), 0);
  c.check(prepared);
}

namespace StarterCatalogue2Test_ {

// The page footer of every page says which page of how many it is.
void expectPageNumbers(const Prepared &p) {
  // The total is taken from the prepared pages themselves, so a report of three must say "Page 1
  // of 3" on its first page, within a single text run.
  const int pages = int(p.pages.size());
  for (int i = 0; i < pages; ++i) {
    EXPECT_TRUE(joined(p.pages[i]).contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages)))
        << "page " << i + 1 << ": " << joined(p.pages[i]).toStdString();
  }
}

void expectContains(const Prepared &p, const QStringList &texts) {
  // Searches all pages together and goes on after a miss, so one failing run lists every missing
  // text along with the whole of what was printed.
  const QString all = p.all();
  for (const QString &text : texts) {
    EXPECT_TRUE(all.contains(text)) << "missing \"" << text.toStdString() << "\" in:\n" << all.toStdString();
  }
}

// The top of the first run with exactly this text, or -1 when there is none. Since -1 lies above
// everything on the page, callers check that the text is printed before comparing positions.
double rowTop(const QList<report::TextRun> &runs, const QString &text) {
  const auto found = runsOf(runs, text);
  return found.isEmpty() ? -1 : found.first().box.top();
}

const ReportCase kCases[] = {
    {"GDOM", "G",
     [] {
       StarterCatalogue2::listingRowPublic(1, 11, 7, 500000, "A");
       StarterCatalogue2::listingRowPublic(2, 12, 21, 600000, "A");
       StarterCatalogue2::listingRowPublic(3, 13, 35, 400000, "B");
     },
     [](const Prepared &p) {
       // From the three rows above: (7 + 21 + 35) / 3 = 21 days, the longest being 35, and
       // (500,000 + 600,000 + 400,000) / 3 = $500,000.
       expectContains(p, {"Harbour Realty", "Days on Market Graph", "Days on market", "15 March 2024", "A001",
                          "12 Kauri Street, Remuera", "8 Mar 2024", "Listings: 3", "Average days on market: 21",
                          "Longest on market: 35 days", "Average asking price: $500,000"});
       // One bar chart under the table: a bar per selected listing, by its code, of its days on the
       // market as the selection handed them over.
       QList<report::ChartElement> charts;
       for (const report::PageElement &element : report::loadedPage(p.result.report.pages[0]).elements) {
         if (const auto *chart = std::get_if<report::ChartElement>(&element)) {
           charts << *chart;
         }
       }
       // Fatal before first() is called on the list. ASSERT is allowed here because the lambda
       // returns nothing; it leaves the lambda only.
       ASSERT_EQ(charts.size(), 1);
       const report::ChartElement &chart = charts.first();
       EXPECT_EQ(chart.kind, report::PreparedChart::Bar);
       EXPECT_EQ(chart.title, QStringLiteral("Days on market by listing code"));
       EXPECT_EQ(chart.categories, (QStringList{"1", "2", "3"}));
       ASSERT_EQ(chart.series.size(), 1);
       EXPECT_EQ(chart.series.first().values, (QList<double>{7, 21, 35}));
       // Tops grow down the page, so a larger one means the chart stands below the totals line.
       EXPECT_GT(chart.box.top(), rowTop(p.pages[0], QStringLiteral("Listings: 3")));
       EXPECT_GT(chart.box.height(), 1000);
       // No bars of text blocks any more.
       EXPECT_FALSE(p.all().contains(QChar(0x2588)));
       expectPageNumbers(p);
     }},
    {"KCRD", "k",
     [] {
       StarterCatalogue2::listingRowPublic(1, 11, 7, 500000, "A");
       StarterCatalogue2::listingRowPublic(2, 12, 21, 600000, "A");
       StarterCatalogue2::listingRowPublic(3, 13, 35, 400000, "B");
     },
     [](const Prepared &p) {
       expectContains(p, {"Listing Cards", "12 Kauri Street", "Devonport", "3 bedrooms   Ref A001", "Adams", "Brown"});
       // Two cards a row: down the first column, then the second beside it.
       const auto first = runsOf(p.pages[0], QStringLiteral("12 Kauri Street"));
       const auto second = runsOf(p.pages[0], QStringLiteral("5 Beach Road"));
       const auto third = runsOf(p.pages[0], QStringLiteral("88 Hill Crescent"));
       ASSERT_EQ(first.size(), 1);
       ASSERT_EQ(second.size(), 1);
       ASSERT_EQ(third.size(), 1);
       // Cards in one column lie 900 apart. The second column starts (1900 - 40) / 2 + 40 = 970 to
       // the right of the first: one card's width of 930 and the gap of 40.
       EXPECT_DOUBLE_EQ(second.first().box.top(), first.first().box.top() + 900);
       EXPECT_DOUBLE_EQ(second.first().box.left(), first.first().box.left());
       EXPECT_DOUBLE_EQ(third.first().box.top(), first.first().box.top());
       EXPECT_DOUBLE_EQ(third.first().box.left(), first.first().box.left() + (1900 - 40) / 2.0 + 40);
       expectPageNumbers(p);
     }},
    {"TODO", "T",
     [] {
       const struct {
         int code;
         QDate date;
         const char *what;
         const char *done;
       } items[] = {{31, QDate(2024, 3, 18), "Ring vendor about price", "N"},
                    {32, QDate(2024, 3, 19), "Deliver brochures", "Y"},
                    {33, QDate(2024, 3, 21), "Book photographer", "N"}};
       for (const auto &i : items) {
         StarterCatalogue2::addRowPublic(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                                                      {"Code", i.code},
                                                                      {"Listing", 1},
                                                                      {"Date_", i.date},
                                                                      {"Time_", QTime(9, 15)},
                                                                      {"Description", i.what},
                                                                      {"Completed", i.done}});
         // The selection row points at the activity by Sys_No and Activity, which must equal the
         // Sys_no and Code stored in ACTIVITY just above.
         TReportFields f;
         f.GroupId = 1;
         f.Item = i.code;
         f.TypeID = QStringLiteral("A");
         f.Sys_No = 1;
         f.Activity = i.code;
         ReportDS()->AddTmpRow(f);
       }
     },
     [](const Prepared &p) {
       // The count takes in the completed item: three are chosen, one of them done, and the report
       // says 3.
       expectContains(p, {"To Do List", "Ring vendor about price", "Deliver brochures", "Book photographer",
                          "Mon 18 Mar 24", "09:15", "3 items to do"});
       // Only the completed item is ticked, on its own row.
       const auto ticks = runsOf(p.pages[0], QStringLiteral("X"));
       ASSERT_EQ(ticks.size(), 1);
       // Sharing a top with the description proves that the tick belongs to that row and not to a
       // neighbour.
       EXPECT_DOUBLE_EQ(ticks.first().box.top(), rowTop(p.pages[0], QStringLiteral("Deliver brochures")));
       expectPageNumbers(p);
     }},
    {"PSPR", "P",
     [] {
       StarterCatalogue2::listingRowPublic(1, 11, 7, 500000, "A");
       StarterCatalogue2::listingRowPublic(2, 12, 21, 600000, "A");
       StarterCatalogue2::listingRowPublic(3, 13, 35, 400000, "B");
       StarterCatalogue2::saleRowPublic(4, 13, QDate(2024, 3, 10), 460000, 450000, 31, "B");
     },
     [](const Prepared &p) {
       // A's asking prices are 500,000 + 600,000 = $1,100,000. B's take in the sold property as
       // well as the listed one: 400,000 + 460,000 = $860,000. Together they make $1,960,000, and
       // the only sale is B's $450,000.
       expectContains(
           p, {"Performance by Salesperson", "Salesperson: A", "Salesperson: B", "Listings: 2   Sales: 0",
               "Listings: 1   Sales: 1", "$1,100,000", "$860,000", "$450,000", "$1,960,000", "All salespeople"});
       const QString all = p.all();
       // Each salesperson's totals follow their own rows: A's before B's heading.
       EXPECT_LT(all.indexOf(QStringLiteral("$1,100,000")), all.indexOf(QStringLiteral("Salesperson: B")));
       EXPECT_GT(all.indexOf(QStringLiteral("$860,000")), all.indexOf(QStringLiteral("Salesperson: B")));
       // A sold nothing: the total says so with a dash, not "$0".
       EXPECT_FALSE(all.contains(QStringLiteral("$0"))) << all.toStdString();
       // One dash and no more: B and the grand total both have a sale to show.
       EXPECT_EQ(runsOf(p.pages[0], QStringLiteral("-")).size(), 1);
       // Average days on market per salesperson: A (7 + 21) / 2, B (35 + 31) / 2.
       EXPECT_EQ(runsOf(p.pages[0], QStringLiteral("14")).size(), 1);
       EXPECT_EQ(runsOf(p.pages[0], QStringLiteral("33")).size(), 1);
       expectPageNumbers(p);
     }},
    {"EPRO", "E",
     [] {
       // Just the two listings that have a photo in the pictures folder, since the loop at the end
       // asks for one picture on each page. One is a JPG and the other a BMP, so both kinds are
       // loaded.
       StarterCatalogue2::listingRowPublic(1, 11, 7, 500000, "A");
       StarterCatalogue2::listingRowPublic(2, 12, 21, 600000, "A");
     },
     [](const Prepared &p) {
       // A page per listing, each with its own advertisement.
       ASSERT_EQ(p.pages.size(), 2);
       const QString first = joined(p.pages[0]);
       const QString second = joined(p.pages[1]);
       EXPECT_TRUE(first.contains(QStringLiteral("JUST LISTED"))) << first.toStdString();
       EXPECT_TRUE(first.contains(QStringLiteral("Sunny family home"))) << first.toStdString();
       EXPECT_TRUE(first.contains(QStringLiteral("12 Kauri Street, Remuera"))) << first.toStdString();
       EXPECT_TRUE(first.contains(QStringLiteral("Adams"))) << first.toStdString();
       EXPECT_TRUE(second.contains(QStringLiteral("Beachfront living"))) << second.toStdString();
       EXPECT_FALSE(second.contains(QStringLiteral("Sunny family home"))) << second.toStdString();
       // Each page carries its listing's photo across the page under the banner.
       for (const auto &boxes : p.images) {
         ASSERT_EQ(boxes.size(), 1);
         EXPECT_GT(boxes.first().width(), 1000);
         EXPECT_GT(boxes.first().top(), 250);
       }
     }},
    {"IPRO", "I",
     [] {
       StarterCatalogue2::listingRowPublic(1, 11, 7, 500000, "A");
       StarterCatalogue2::listingRowPublic(2, 12, 21, 600000, "A");
       StarterCatalogue2::listingRowPublic(3, 13, 35, 400000, "B");
     },
     [](const Prepared &p) {
       expectContains(p, {"Harbour Realty", "Our latest properties", "Sunny family home", "Beachfront living",
                          "Step from the lawn onto the sand.", "88 Hill Crescent, Devonport", "2 bedrooms   Ref B003"});
       // Positions can be compared only within one page, so the single page is settled before the
       // tops are.
       ASSERT_EQ(p.pages.size(), 1);
       EXPECT_LT(rowTop(p.pages[0], QStringLiteral("Sunny family home")),
                 rowTop(p.pages[0], QStringLiteral("Beachfront living")));
       expectPageNumbers(p);
     }},
    {"JDUA", "J", [] { StarterCatalogue2::listingRowPublic(1, 11, 7, 500000, "A"); },
     [](const Prepared &p) {
       expectContains(p, {"Dual Agent Listing", "12 Kauri Street, Remuera", "FIRST SALESPERSON", "SECOND SALESPERSON",
                          "Listed: 8 March 2024"});
       // The listing's two salespeople side by side: ListBy Adams, ListBy2 Clark.
       const auto agents = p.all();
       EXPECT_TRUE(agents.contains(QStringLiteral("Adams"))) << agents.toStdString();
       EXPECT_TRUE(agents.contains(QStringLiteral("Clark"))) << agents.toStdString();
       // Brown belongs to the third listing, so the name would appear only if the report strayed
       // from the chosen one. Clark is not in the selection row, which carries just "A", and has
       // to be reached through the listing's ListBy2.
       EXPECT_FALSE(agents.contains(QStringLiteral("Brown"))) << agents.toStdString();
       expectPageNumbers(p);
     }},
    {"XINV", "X",
     [] {
       // The first invoice is wholly unpaid at 1,000 + 150. The second is paid in full, its
       // AmountPaid of 460 covering the 400 and the 60 of GST.
       StarterCatalogue2::addRowPublic(QStringLiteral("InvoiceContact"), {{"Code", 1},
                                                                          {"Contact", "JS"},
                                                                          {"Invoice", "00001"},
                                                                          {"InvoiceType", "I"},
                                                                          {"InvoiceDate", QDate(2024, 3, 1)},
                                                                          {"Description", "Marketing package"},
                                                                          {"Amount", 1000.0},
                                                                          {"AmountGST", 150.0},
                                                                          {"AmountPaid", 0.0}});
       StarterCatalogue2::addRowPublic(QStringLiteral("InvoiceContact"), {{"Code", 2},
                                                                          {"Contact", "JS"},
                                                                          {"Invoice", "00002"},
                                                                          {"InvoiceType", "I"},
                                                                          {"InvoiceDate", QDate(2024, 3, 8)},
                                                                          {"Description", "Valuation"},
                                                                          {"Amount", 400.0},
                                                                          {"AmountGST", 60.0},
                                                                          {"AmountPaid", 460.0}});
       // Another contact's invoice is not this contact's.
       StarterCatalogue2::addRowPublic(
           QStringLiteral("InvoiceContact"),
           {{"Code", 3}, {"Contact", "ZZ"}, {"Invoice", "00003"}, {"Description", "Not ours"}, {"Amount", 999.0}});
       TReportFields f;
       f.GroupId = 1;
       f.Item = 1;
       f.TypeID = QStringLiteral("B");
       f.Contact = 20;
       ReportDS()->AddTmpRow(f);
       // The report prints these four fields joined by dashes, leading zeros kept, which is why
       // they are stored as text.
       StarterCatalogue2::systemFieldPublic(QStringLiteral("Bank"), QStringLiteral("12"));
       StarterCatalogue2::systemFieldPublic(QStringLiteral("BankBranch"), QStringLiteral("3140"));
       StarterCatalogue2::systemFieldPublic(QStringLiteral("Account"), QStringLiteral("0123456"));
       StarterCatalogue2::systemFieldPublic(QStringLiteral("Suffix"), QStringLiteral("00"));
       // The contact screen makes its contact the invoices' parameter.
       db::Query &invoices = ReportDS()->qContactInvoice;
       // A parameter takes effect when the query is opened, so the query is closed, given the
       // contact and opened again. This parameter is what keeps the "ZZ" invoice off the report.
       invoices.close();
       invoices.setParam(QStringLiteral("LinkCode"), QStringLiteral("JS"));
       invoices.open();
     },
     [](const Prepared &p) {
       // Totals over the contact's two invoices: 1,000 + 400 = $1,400.00 before GST and 150 + 60 =
       // $210.00 of GST.
       expectContains(p, {"TAX INVOICE", "GST No 12-345-678", "Smith", "7 Pine Lane", "Marketing package", "Valuation",
                          "1 Mar 2024", "$1,000.00", "$150.00", "$1,150.00", "$460.00", "$1,400.00", "$210.00"});
       EXPECT_FALSE(p.all().contains(QStringLiteral("Not ours")));
       expectContains(p, {"Ph 09 555 0101", "Please pay into our account 12-3140-0123456-00"});
       // The office has no fax number: none is offered.
       EXPECT_FALSE(p.all().contains(QStringLiteral("Fax"))) << p.all().toStdString();
       // Balance due: 1,150 + 460 less 460 paid.
       const auto due = runsOf(p.pages[0], QStringLiteral("$1,150.00"));
       ASSERT_EQ(due.size(), 2);  // the first invoice's total and the balance
       // The same amount is printed twice; the later run is the balance, and bold type tells it
       // from the invoice's total.
       EXPECT_TRUE(due[1].bold);
       expectPageNumbers(p);
     }},
    {"MSAL", "M",
     [] {
       // Two sales in March and one in April, so both a plural and a singular heading are printed.
       // Two of them are dated after the fixed clock's 15 March and are still expected in the
       // report.
       StarterCatalogue2::saleRowPublic(1, 11, QDate(2024, 3, 2), 720000, 700000, 40, "A");
       StarterCatalogue2::saleRowPublic(2, 12, QDate(2024, 3, 20), 520000, 500000, 20, "B");
       StarterCatalogue2::saleRowPublic(3, 13, QDate(2024, 4, 5), 600000, 600000, 12, "A");
       // A listing chosen with them that has not sold: shown apart, never counted as a sale.
       StarterCatalogue2::listingRowPublic(4, 14, 30, 450000, "B");
     },
     [](const Prepared &p) {
       // March: asking 720,000 + 520,000 = $1,240,000, sold 700,000 + 500,000 = $1,200,000,
       // average $600,000. With April's 600,000 on both sides the totals are $1,840,000 and
       // $1,800,000, and 1,800 / 1,840 is 97.8%. The unsold listing's 450,000 is in neither total.
       expectContains(p, {"Sales by Month", "March 2024", "April 2024", "2 sales, average $600,000",
                          "1 sale, average $600,000", "$1,240,000", "$1,200,000", "Total: 3 sales", "$1,840,000",
                          "$1,800,000", "Sale price to asking price: 97.8%", "Not sold", "1 listing not sold"});
       const QString all = p.all();
       // The unsold group has no sale to average, so no average may be printed for it.
       EXPECT_FALSE(all.contains(QStringLiteral("average $0"))) << all.toStdString();
       EXPECT_LT(all.indexOf(QStringLiteral("2 sales, average")), all.indexOf(QStringLiteral("April 2024")));
       expectPageNumbers(p);
     }},
    {"3FLY", "3", [] { StarterCatalogue2::listingRowPublic(2, 12, 21, 600000, "A"); },
     [](const Prepared &p) {
       ASSERT_EQ(p.result.report.pages.size(), 1);
       // A3 portrait: 297 by 420 mm.
       EXPECT_EQ(p.result.report.pages.first().size, QSizeF(2970, 4200));
       expectContains(
           p, {"FOR SALE", "Harbour Realty", "5 Beach Road, Takapuna", "Beachfront living", "Adams", "Ref A002"});
       // The main photo fills the page's width; the listing has no second or third photo.
       ASSERT_EQ(p.images.first().size(), 1);
       // The page is 2970 wide, so this asks for more than two thirds of it.
       EXPECT_GT(p.images.first().first().width(), 2000);
     }},
    {"cal9", "9",
     [] {
       // Two items share 31 August to show joining, one has ShowOn "N" and must not print, one
       // falls in September to bring a second page, and number 46 goes to the second listing. That
       // gives three pages: the first listing's August and September, then the second's August.
       const struct {
         int code;
         QDate date;
         const char *what;
         const char *show;
       } items[] = {
           {41, QDate(2026, 8, 31), "Open home", "Y"},   {42, QDate(2026, 8, 31), "Newspaper advert", "Y"},
           {43, QDate(2026, 8, 1), "Photos taken", "Y"}, {44, QDate(2026, 8, 12), "Private note", "N"},
           {45, QDate(2026, 9, 5), "Auction", "Y"},      {46, QDate(2026, 8, 20), "Second listing's open home", "Y"}};
       for (const auto &i : items) {
         StarterCatalogue2::addRowPublic(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                                                      {"Code", i.code},
                                                                      {"Listing", i.code == 46 ? 2 : 1},
                                                                      {"Date_", i.date},
                                                                      {"Description", i.what},
                                                                      {"ShowOn", i.show}});
       }
       // Only the listings are selected. Their activities reach the report through the calendar
       // step in run().
       StarterCatalogue2::listingRowPublic(1, 11, 7, 500000, "A");
       StarterCatalogue2::listingRowPublic(2, 12, 21, 600000, "A");
     },
     [](const Prepared &p) {
       // A page per month of each listing, headed by that listing.
       ASSERT_EQ(p.pages.size(), 3);
       const auto &august = p.pages[0];
       const QString text = joined(august);
       EXPECT_TRUE(text.contains(QStringLiteral("August 2026"))) << text.toStdString();
       EXPECT_TRUE(text.contains(QStringLiteral("12 Kauri Street, Remuera   (A001)"))) << text.toStdString();
       EXPECT_FALSE(text.contains(QStringLiteral("Private note"))) << text.toStdString();
       EXPECT_TRUE(joined(p.pages[1]).contains(QStringLiteral("September 2026")));
       EXPECT_TRUE(joined(p.pages[1]).contains(QStringLiteral("Auction")));
       EXPECT_TRUE(joined(p.pages[1]).contains(QStringLiteral("(A001)")));
       // This page shows the same month as the first, so the listing is all that keeps their
       // entries apart; the checks below look for leaks both ways.
       const QString second = joined(p.pages[2]);
       EXPECT_TRUE(second.contains(QStringLiteral("August 2026"))) << second.toStdString();
       EXPECT_TRUE(second.contains(QStringLiteral("5 Beach Road, Takapuna   (A002)"))) << second.toStdString();
       EXPECT_TRUE(second.contains(QStringLiteral("Second listing's open home"))) << second.toStdString();
       EXPECT_FALSE(second.contains(QStringLiteral("Open home; Newspaper advert"))) << second.toStdString();
       EXPECT_FALSE(text.contains(QStringLiteral("Second listing's open home"))) << text.toStdString();
       // The grid: August 2026 begins on a Saturday, so 30 and 31 take the first row's Sunday and
       // Monday, 1 its Saturday, and 2 begins the second week under the 30.
       const auto day = [&](const char *d) {
         const auto found = runsOf(august, QString::fromLatin1(d));
         EXPECT_EQ(found.size(), 1) << d;
         return found.isEmpty() ? QRectF() : found.first().box;
       };
       // Counting cells from the first Sunday, day n stands in cell n + 5, seven to a week. Day 2
       // is cell 7, the start of the second week, and day 29 is cell 34, the Saturday of the
       // fifth. Day 30 would be cell 35, in a sixth week, and moves up to the first row instead.
       const QRectF d30 = day("30"), d31 = day("31"), d1 = day("1"), d2 = day("2"), d29 = day("29");
       // The distance from one cell to the next across and down. These follow the layout in the
       // report's definition and change with it.
       const double column = 395, week = 294;
       EXPECT_DOUBLE_EQ(d31.left() - d30.left(), column);
       EXPECT_DOUBLE_EQ(d31.top(), d30.top());
       EXPECT_DOUBLE_EQ(d1.left() - d30.left(), 6 * column);
       EXPECT_DOUBLE_EQ(d1.top(), d30.top());
       EXPECT_DOUBLE_EQ(d2.left(), d30.left());
       EXPECT_DOUBLE_EQ(d2.top() - d30.top(), week);
       EXPECT_DOUBLE_EQ(d29.left() - d30.left(), 6 * column);
       EXPECT_DOUBLE_EQ(d29.top() - d30.top(), 4 * week);
       // A day's activities stand in its own cell, joined.
       const auto both = runsOf(august, QStringLiteral("Open home; Newspaper advert"));
       ASSERT_EQ(both.size(), 1);
       // Day 31 sits in the first row, so its text must start at that cell's left edge, below the
       // day number and above the second week, whose top is that of day 2.
       EXPECT_DOUBLE_EQ(both.first().box.left(), d31.left());
       EXPECT_GT(both.first().box.top(), d31.top());
       EXPECT_LT(both.first().box.top(), d2.top());
       expectPageNumbers(p);
     }},
};

}  // namespace StarterCatalogue2Test_

// Makes one test per entry of kCases, named by its report code. GoogleTest needs these names to be
// unique and made of letters, digits or underscores, so a new code has to keep to that.
INSTANTIATE_TEST_SUITE_P(Reports, StarterCatalogue2Runs, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReportCase> &row) { return std::string(row.param.code); });
