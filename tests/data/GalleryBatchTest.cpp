// The Gallery's batch walk on a database: ticked rows in tick order into "tmp" with the report
// header, nothing ticked, a failing row, a failed run, cancel, and the row actions.
#include "ListDataFixture.h"

#include "data/core/DayNumber.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryBatch.h"
#include "data/listings/GalleryDS.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Sql.h"
#include "db/Table.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace kivo::test {
namespace GalleryBatchTest {

// Passes rows on to the report module, failing on the chosen listing's row with a database error or
// with any other error.
class FailingRows : public TReportRows {
public:
  // Database throws the library's own DbError, which the walk is expected to absorb for that one
  // row; Other throws a plain runtime_error, which is expected to end the run and reach the
  // caller.
  enum class Failure { Database, Other };
  // The next receiver is held by reference and not owned, so it has to outlive this object; the
  // tests pass the report module, created in SetUp.
  FailingRows(TReportRows &next, int failListing, Failure failure)
      : m_next(next), m_failListing(failListing), m_failure(failure) {}
  void ClearTmp() override { m_next.ClearTmp(); }
  void AddTmpRow(const TReportFields &fields) override {
    if (fields.Listing == m_failListing) {
      // Both errors are thrown before the row is forwarded, so the failing listing never reaches
      // tmp, while rows ahead of it already have.
      if (m_failure == Failure::Database)
        throw db::DbError(db::DbErrorKind::General, QStringLiteral("disk full"), QStringLiteral("tmp"));
      throw std::runtime_error("picture unreadable");
    }
    m_next.AddTmpRow(fields);
  }

private:
  TReportRows &m_next;
  int m_failListing;
  Failure m_failure;
};

// One row of tmp reduced to what the walk decides: kind, item number and source code. The
// defaulted equality compares all three, so a list comparison checks content and order together.
struct TmpRow {
  QString type;
  int item;
  int code;  // the listing's or the sale's
  friend bool operator==(const TmpRow &, const TmpRow &) = default;
  // Googletest finds this by argument-dependent lookup and uses it when a comparison fails;
  // without it the rows would be printed as raw bytes.
  friend void PrintTo(const TmpRow &r, std::ostream *os) {
    *os << r.type.toStdString() << ' ' << r.item << ' ' << r.code;
  }
};

// Builds four listings and three sales whose codes are tied by fixed offsets, then opens the
// gallery's queries on them. The derived fixtures add their rows after this SetUp, so rows or
// selections that a test wants the queries to show need another OpenListings.
class GalleryBatchTest : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    // Listing n gets property 100 + n and vendor 200 + n, so listing 3 is at property 103 with
    // vendor 203 and nothing is shared until a test adds it.
    for (int code = 1; code <= 4; ++code) {
      addRow("PROPERTY", {{"Code", 100 + code}, {"Street", "Main Street"}, {"Suburb", "Hamilton"}});
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
      // Odd codes are listed by KH and even ones by JB, which the tests on own listings rely on;
      // every listing starts with status A and category R.
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", QStringLiteral("A000%1").arg(code)},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", "A"},
                          {"ListType", "SOL"},
                          {"Category", "R"},
                          {"CurrPrice", 100000 * code},
                          {"ListBy", code % 2 ? "KH" : "JB"}});
    }
    // Sales 1 to 3 lie on properties 101 to 103, dated one to three days before kToday. Property
    // 104 is left without a sale, so it can go together with listing 4.
    for (int code = 1; code <= 3; ++code)
      addRow("SALES", {{"Code", code},
                       {"Ref", QStringLiteral("RS%1").arg(code)},
                       {"Property", 100 + code},
                       {"SaleDate", kToday.addDays(-code)},
                       {"SalePrice", 300000 + code}});
    Create_ReportDS();
    gallery = std::make_unique<T__dmGallery>();
    // The selection is reset before the queries open, because OpenListings works from the
    // selection in force at that moment.
    gallery->ResetGallerySelection();
    gallery->OpenListings();
    gallery->OpenSales();
  }
  void TearDown() override {
    // The gallery goes first, so that its open queries do not outlive what the base fixture takes
    // down.
    gallery.reset();
    ListDataTest::TearDown();
  }

  // Reads tmp back through a table of its own, in GroupOrder order, so the expected lists state
  // the order of the report rows as well as their contents.
  static QList<TmpRow> tmpRows() {
    db::Table tmp(QStringLiteral("tmp"));
    tmp.setDatabaseName(QStringLiteral("TMP"));
    tmp.setIndexName(QStringLiteral("GroupOrder"));
    tmp.open();
    QList<TmpRow> out;
    for (tmp.first(); !tmp.eof(); tmp.next()) {
      const QString type = tmp.field(QStringLiteral("TypeID")).asString();
      // A sale's code is stored in a different field from a listing's. Either is read as a float
      // and rounded to the nearest whole number, since a plain cast would cut 2.9999 down to 2.
      const char *codeField = type == QLatin1String("S") ? "Sale" : "Listing";
      out.append({type, tmp.field(QStringLiteral("Item")).asInteger(),
                  int(std::llround(tmp.field(QLatin1String(codeField)).asFloat()))});
    }
    return out;
  }
  // Reads one header field after a refresh, because the module's table stays open between runs and
  // could otherwise still show the values of the run before.
  QVariant headField(const char *name) {
    db::Table &head = ReportDS()->RptHead;
    head.refresh();
    head.first();
    return head.field(QLatin1String(name)).value();
  }

  std::unique_ptr<T__dmGallery> gallery;
};

// The selection holds the listing ticks first and the sale ticks second. Item numbers run on
// across both: two listings take 0 and 1, so the three sales take 2, 3 and 4.
TEST_F(GalleryBatchTest, TickedRowsGoIntoTmpInTickOrder) {
  // Row 2 is not among the ticked listings, so finding the query there afterwards shows that the
  // position was restored and not just left where the walk ended.
  ASSERT_TRUE(gallery->ListingsQuery.locate(QStringLiteral("code"), 2));
  const TGalleryWalkResult done = CreateTmpFile(*gallery, {{3, 1}, {2, 1, 3}}, *ReportDS(), kToday);
  EXPECT_EQ(done.Listings, 2);
  EXPECT_EQ(done.Sales, 3);
  EXPECT_EQ(tmpRows(), (QList<TmpRow>{{"L", 0, 3}, {"L", 1, 1}, {"S", 2, 2}, {"S", 3, 1}, {"S", 4, 3}}));
  // The query is back on the row it was on.
  EXPECT_EQ(gallery->ListingsQuery.field(QStringLiteral("code")).asInteger(), 2);
}

TEST_F(GalleryBatchTest, ManyTicksGoInTickOrderWithTheUnshownPassedOver) {
  // Enough ticks for the walk to find rows by a table of codes rather than one search each.
  for (int code = 11; code <= 40; ++code)
    addRow("LISTINGS", {{"Code", code},
                        {"Ref", QStringLiteral("B%1").arg(code)},
                        {"Property", 101},
                        {"Vendor", 201},
                        {"Status", code == 17 ? "P" : "A"},  // 17 is not shown
                        {"CurrPrice", 1000 * code}});
  // The query was opened in SetUp, before these rows existed, so it is opened again to show them.
  gallery->OpenListings();
  ASSERT_TRUE(gallery->ListingsQuery.locate(QStringLiteral("code"), 3));
  // Stepping by 7 modulo 30 visits each remainder once, as 7 and 30 share no factor: the ticks
  // begin 11, 18, 25, 32, 39, 16. A walk in query order would therefore give a different result.
  QList<int> ticked;
  for (int i = 0; i < 30; ++i)
    ticked << 11 + (i * 7) % 30;  // every code 11..40 once, out of order
  ticked << 99;                   // no such listing
  const TGalleryWalkResult done = CreateTmpFile(*gallery, {ticked, {2}}, *ReportDS(), kToday);
  // Of the 31 ticks, 17 is hidden by its status and 99 does not exist, which leaves 29 listings
  // and 2 skipped.
  EXPECT_EQ(done.Listings, 29);
  EXPECT_EQ(done.Sales, 1);
  EXPECT_EQ(done.Skipped, 2);
  QList<TmpRow> expected;
  // The number advances only for rows that are written, so the passed-over ticks leave no gap: the
  // listings take 0 to 28 and the sale takes 29.
  int item = 0;
  for (int code : ticked)
    if (code != 17 && code != 99)
      expected.append({"L", item++, code});
  expected.append({"S", item, 2});
  EXPECT_EQ(tmpRows(), expected);
  EXPECT_EQ(gallery->ListingsQuery.field(QStringLiteral("code")).asInteger(), 3);
}

// An empty selection must still clear the rows of the run before, or a report would print them
// again. The first run puts listing 4 there, and the assertion makes sure there is something to
// clear.
TEST_F(GalleryBatchTest, NothingTickedStillEmptiesTmp) {
  CreateTmpFile(*gallery, {{4}, {}}, *ReportDS(), kToday);
  ASSERT_EQ(tmpRows().size(), 1);
  CreateTmpFile(*gallery, {}, *ReportDS(), kToday);
  EXPECT_TRUE(tmpRows().isEmpty());
}

// Listing 1 goes through before listing 2 fails, yet only the earlier run's listing 4 is found.
// Emptying tmp and filling it must therefore take effect together or not at all.
TEST_F(GalleryBatchTest, FailedRunLeavesTheEarlierRows) {
  CreateTmpFile(*gallery, {{4}, {}}, *ReportDS(), kToday);
  FailingRows failing(*ReportDS(), 2, FailingRows::Failure::Other);
  EXPECT_THROW(CreateTmpFile(*gallery, {{1, 2, 3}, {}}, *ReportDS(), kToday, &failing), std::runtime_error);
  EXPECT_EQ(tmpRows(), (QList<TmpRow>{{"L", 0, 4}}));
}

// The same ticks and failing row as in the failed run, but with a database error: the walk counts
// the row as skipped and goes on to listing 3.
TEST_F(GalleryBatchTest, DatabaseErrorSkipsOnlyThatRow) {
  FailingRows failing(*ReportDS(), 2, FailingRows::Failure::Database);
  const TGalleryWalkResult done = CreateTmpFile(*gallery, {{1, 2, 3}, {}}, *ReportDS(), kToday, &failing);
  EXPECT_EQ(done.Skipped, 1);
  EXPECT_EQ(done.Listings, 2);
  // The skipped row takes no item number.
  EXPECT_EQ(tmpRows(), (QList<TmpRow>{{"L", 0, 1}, {"L", 1, 3}}));
}

TEST_F(GalleryBatchTest, TickNotInTheQueryIsPassedOver) {
  // With only status P selected, the four listings of the fixture, all with status A, drop out of
  // the query. The tick on 1 then finds nothing, and listing 9 takes item 0 although it was ticked
  // second.
  gallery->SelectionLists[TKivoStdListData::slStatuses] = std::make_unique<QStringList>(QStringList{"P"});
  addRow("LISTINGS", {{"Code", 9}, {"Ref", "P0009"}, {"Property", 101}, {"Vendor", 201}, {"Status", "P"}});
  gallery->OpenListings();
  const TGalleryWalkResult done = CreateTmpFile(*gallery, {{1, 9}, {}}, *ReportDS(), kToday);
  EXPECT_EQ(done.Skipped, 1);
  EXPECT_EQ(tmpRows(), (QList<TmpRow>{{"L", 0, 9}}));
}

// Step is asked once per row and a false answer ends the walk, but the row it was asked about is
// still written.
TEST_F(GalleryBatchTest, CancelStopsAfterTheCurrentRow) {
  TGalleryWalk walk;
  walk.Code = QStringLiteral("TMP");
  walk.Rows = ReportDS();
  int steps = 0;
  // The first call answers true (1 < 2) and the second false (2 < 2), so listings 1 and 2 are
  // written and 3 is not. The check on the page name would also fail if the walk went on to the
  // ticked sale.
  walk.Step = [&](const QString &page) {
    EXPECT_EQ(page, QStringLiteral("Listings"));
    return ++steps < 2;
  };
  // The walk is run directly here, without CreateTmpFile, so the test empties tmp itself.
  ReportDS()->ClearTmp();
  const TGalleryWalkResult done = ProcessSelectedRows(*gallery, {{1, 2, 3}, {1}}, walk);
  EXPECT_TRUE(done.Cancelled);
  EXPECT_EQ(tmpRows(), (QList<TmpRow>{{"L", 0, 1}, {"L", 1, 2}}));
}

// The header turns selection dates, held as day/month/year text, into ages counted back from the
// given day, and joins the selected lists with commas.
TEST_F(GalleryBatchTest, HeaderDescribesTheSelection) {
  gallery->SelectionDates[TKivoStdListData::sdListedFrom] = kToday.addDays(-10).toString(QStringLiteral("dd/MM/yyyy"));
  gallery->SelectionDates[TKivoStdListData::sdSoldFrom] = kToday.addDays(-95).toString(QStringLiteral("dd/MM/yyyy"));
  gallery->SelectionLists[TKivoStdListData::slSuburbs] =
      std::make_unique<QStringList>(QStringList{"Hamilton", "Dinsdale"});
  CreateTmpFile(*gallery, {{1}, {}}, *ReportDS(), kToday);
  EXPECT_EQ(headField("ListedLessThan").toInt(), 10);
  EXPECT_EQ(headField("SalesInLast").toInt(), 3);  // 95 days: three months, rounded
  EXPECT_EQ(headField("SuburbList").toString(), QStringLiteral("Hamilton, Dinsdale"));
  // The test never sets the statuses, so this is the selection that the gallery starts with.
  EXPECT_EQ(headField("StatusList").toString(), QStringLiteral("A, C"));
  // Without dates the day counts are empty.
  gallery->SelectionDates[TKivoStdListData::sdListedFrom].clear();
  gallery->SelectionDates[TKivoStdListData::sdSoldFrom].clear();
  CreateTmpFile(*gallery, {{1}, {}}, *ReportDS(), kToday);
  // Null and not zero: a zero would read as a limit of no days at all.
  EXPECT_TRUE(headField("ListedLessThan").isNull());
  EXPECT_TRUE(headField("SalesInLast").isNull());
}

// Each listing is shown as status, category and a sign for whether StatusDate is filled. Listings
// 1 and 3 keep "AR-", which proves that rows without a tick are untouched.
TEST_F(GalleryBatchTest, NewStatusAndCategoryOnlyOnTickedListings) {
  TGalleryWalk walk;
  walk.Code = QStringLiteral("NEWSTATUS");
  walk.Parameter = QStringLiteral("S");
  EXPECT_EQ(ProcessSelectedRows(*gallery, {{2, 4}, {}}, walk).Listings, 2);
  walk.Code = QStringLiteral("NEWCATEGORY");
  walk.Parameter = QStringLiteral("L");
  // Listing 4 already has its StatusDate from the status change, so its plus sign says nothing
  // about whether a category change sets the date.
  ProcessSelectedRows(*gallery, {{4}, {}}, walk);
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  QStringList seen;
  for (listings.first(); !listings.eof(); listings.next())
    seen << listings.field(QStringLiteral("Status")).asString() +
                listings.field(QStringLiteral("Category")).asString() +
                (listings.field(QStringLiteral("StatusDate")).isNull() ? "-" : "+");
  EXPECT_EQ(seen, (QStringList{"AR-", "SR+", "AR-", "SL+"}));
}

// The DEL_ codes delete nothing themselves: they gather the codes in tick order into Collected, in
// the form DeleteListings and DeleteSales take.
TEST_F(GalleryBatchTest, CollectingForDeletionKeepsOwnListingsWhenAsked) {
  TGalleryWalk walk;
  walk.Code = QStringLiteral("DEL_LISTINGS");
  EXPECT_EQ(ProcessSelectedRows(*gallery, {{4, 1, 2}, {}}, walk).Collected, (QList<int>{4, 1, 2}));
  walk.KeepOwnListings = true;  // listings 1 and 3 are KH's, the acting salesperson's
  EXPECT_EQ(ProcessSelectedRows(*gallery, {{4, 1, 2}, {}}, walk).Collected, (QList<int>{4, 2}));
  // KeepOwnListings is still set here but does not hold back any sale, and the ticked listing 4 is
  // not collected, since this code gathers sales only.
  walk.Code = QStringLiteral("DEL_SALES");
  EXPECT_EQ(ProcessSelectedRows(*gallery, {{4}, {3, 1}}, walk).Collected, (QList<int>{3, 1}));
}

// Parameter names the field to read, and the values are appended to the caller's list through a
// pointer, so that list must live as long as the walk uses it. The ticked sale 2 adds nothing.
TEST_F(GalleryBatchTest, GetFieldCollectsInTickOrder) {
  QStringList refs;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("GETFIELD");
  walk.Parameter = QStringLiteral("REF");
  walk.Values = &refs;
  ProcessSelectedRows(*gallery, {{3, 1}, {2}}, walk);
  EXPECT_EQ(refs, (QStringList{"A0003", "A0001"}));
}

// ---- Advertising insertions and notes

// One ACTIVITY row as the tests compare it.
struct ActivityRow {
  int listing;
  QString type;
  QString text;   // Description
  QString extra;  // "AD": PaperCode/AdNumber/Cost; "N": Contact/Completed
  QDate date;
  friend bool operator==(const ActivityRow &, const ActivityRow &) = default;
  friend void PrintTo(const ActivityRow &r, std::ostream *os) {
    *os << r.listing << ' ' << r.type.toStdString() << " '" << r.text.toStdString() << "' " << r.extra.toStdString()
        << ' ' << r.date.toString(Qt::ISODate).toStdString();
  }
};

// Adds two adverts in different publications and the helpers for inserting and reading back
// activities, so the tests can compare whole ACTIVITY rows.
class GalleryBatchActivityTest : public GalleryBatchTest {
protected:
  void SetUp() override {
    GalleryBatchTest::SetUp();
    // Listing 1 has an advert in "HN" (number 2); listing 3 has one only in "DP".
    addRow("ADTEXT", {{"Code", 1}, {"Listing", 1}, {"AdNo", 2}, {"AdPaper", "HN"}});
    addRow("ADTEXT", {{"Code", 2}, {"Listing", 3}, {"AdNo", 1}, {"AdPaper", "DP"}});
  }
  // The activities of that type, by listing and code.
  static QList<ActivityRow> activities(const QString &type) {
    // Reads the entire table and filters by type in the loop, with the stored type trimmed so that
    // padding blanks do not matter.
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    // The key of listing and activity code puts the result in a fixed order, whatever order the
    // rows were ticked or stored in.
    QList<std::pair<std::pair<int, int>, ActivityRow>> found;
    for (t.first(); !t.eof(); t.next()) {
      if (t.field(QStringLiteral("TypeID")).asString().trimmed() != type)
        continue;
      // Values are trimmed and an empty one leaves nothing between its slashes: an insertion
      // without an advert number reads "HN//45.5/Y/N".
      const auto text = [&](const char *f) { return t.field(QLatin1String(f)).asString().trimmed(); };
      const QString extra = type == QLatin1String("A")
                                ? QString(text("PaperCode") + '/' + text("AdNumber") + '/' + text("Cost") + '/' +
                                          text("ShowOn") + '/' + text("Completed"))
                                : QString(text("Contact") + '/' + text("Completed"));
      const int listing = int(std::llround(t.field(QStringLiteral("Listing")).asFloat()));
      found.append({{listing, t.field(QStringLiteral("Code")).asInteger()},
                    {listing, type, text("Description"), extra, t.field(QStringLiteral("Date_")).asDate()}});
    }
    // Compares the keys alone, because ActivityRow has equality but no ordering.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<ActivityRow> out;
    for (const auto &f : found)
      out.append(f.second);
    return out;
  }
  // The date is passed as a day number, not a QDate. The cost 45.5 is exact in a float, so it
  // reads back as "45.5" without rounding digits.
  TAdInsData insertion(const QString &paper, const QDate &date) {
    TAdInsData ins;
    ins.Date = DayNumberOf(date);
    ins.PaperCode = paper;
    ins.Description = QStringLiteral("Advert in Herald - Weekend");
    ins.Cost = 45.5f;
    return ins;
  }
  // Sale 2 is ticked in every insertion, so the expected activities also show that sales get none.
  // The data is taken by non-const reference because the walk writes its messages into it.
  TGalleryWalkResult insert(TAdInsData &ins, const QList<int> &listings) {
    TGalleryWalk walk;
    walk.Code = QStringLiteral("AD");
    walk.Insertion = &ins;
    return ProcessSelectedRows(*gallery, {listings, {2}}, walk);
  }
};

TEST_F(GalleryBatchActivityTest, AdvertisingInsertionTwiceGivesOneActivity) {
  TAdInsData ins = insertion(QStringLiteral("HN"), kToday);
  const TGalleryWalkResult first = insert(ins, {3, 1});
  EXPECT_EQ(first.Listings, 2);
  // Listing 1's advert number is its "HN" advert's; listing 3 has none in "HN" and is named.
  const QList<ActivityRow> once{
      {1, "A", "Advert in Herald - Weekend", "HN/2/45.5/Y/N", kToday},
      {3, "A", "Advert in Herald - Weekend", "HN//45.5/Y/N", kToday},
  };
  EXPECT_EQ(activities(QStringLiteral("A")), once);
  EXPECT_EQ(ins.Messages, QStringList{QStringLiteral("A0003 has no advert for HN")});

  // A fresh object starts with no messages. That it stays empty shows that listing 3's missing
  // advert is reported only when an activity is really added.
  TAdInsData again = insertion(QStringLiteral("HN"), kToday);
  EXPECT_EQ(insert(again, {3, 1}).Listings, 0);
  EXPECT_EQ(activities(QStringLiteral("A")), once);
  EXPECT_TRUE(again.Messages.isEmpty());
}

// One second insertion, compared with a first one for "HN" on kToday; added tells whether it
// counts as a different insertion and gives a second activity.
struct InsertionCase {
  // Becomes part of the generated test's name, so it may hold only letters, digits and
  // underscores.
  const char *name;
  const char *paper;
  int daysLater;
  bool added;
};

void PrintTo(const InsertionCase &c, std::ostream *os) { *os << c.name; }

// The parameter comes in through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class GalleryInsertionKeyTest : public GalleryBatchActivityTest, public ::testing::WithParamInterface<InsertionCase> {};

// An insertion is recognised by listing, day and publication with the outer blanks ignored: " HN "
// on the same day is a repeat, while another day or "DP" is new.
TEST_P(GalleryInsertionKeyTest, SameDayAndPublicationIsTheSameInsertion) {
  TAdInsData first = insertion(QStringLiteral("HN"), kToday);
  insert(first, {1});
  TAdInsData second = insertion(QLatin1String(GetParam().paper), kToday.addDays(GetParam().daysLater));
  EXPECT_EQ(insert(second, {1}).Listings, GetParam().added ? 1 : 0);
  EXPECT_EQ(activities(QStringLiteral("A")).size(), GetParam().added ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, GalleryInsertionKeyTest,
                         ::testing::Values(InsertionCase{"SameDaySamePaper", "HN", 0, false},
                                           InsertionCase{"SamePaperWithBlanks", " HN ", 0, false},
                                           InsertionCase{"NextDay", "HN", 1, true},
                                           InsertionCase{"OtherPaper", "DP", 0, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// Both ticked listings get the note and the ticked sale does not. The contact and the completed
// flag are stored with it, as "204/N" for an open note about contact 204.
TEST_F(GalleryBatchActivityTest, NoteOnEveryTickedListingAndNoSale) {
  TGalleryNote note{QStringLiteral("Price reduced, tell buyers"), 204, false, kToday.addDays(-1)};
  TGalleryWalk walk;
  walk.Code = QStringLiteral("NOTE");
  walk.Note = &note;
  EXPECT_EQ(ProcessSelectedRows(*gallery, {{4, 2}, {1}}, walk).Listings, 2);
  // The walk holds a pointer to this variable, so assigning to it changes what the next run
  // writes. Contact 0 means no contact and is stored empty, not as 0.
  note = {QStringLiteral("Open home Sunday"), 0, true, kToday};
  ProcessSelectedRows(*gallery, {{2}, {}}, walk);
  EXPECT_EQ(activities(QStringLiteral("N")), (QList<ActivityRow>{
                                                 {2, "N", "Price reduced, tell buyers", "204/N", kToday.addDays(-1)},
                                                 {2, "N", "Open home Sunday", "/Y", kToday},
                                                 {4, "N", "Price reduced, tell buyers", "204/N", kToday.addDays(-1)},
                                             }));
}

// A listing that has gone must not get an orphaned activity; it counts as skipped and the walk
// carries on with listing 3.
TEST_F(GalleryBatchActivityTest, ListingGoneSinceTheQueryIsSkipped) {
  // The query still shows listing 2; the listing itself went on another workstation.
  db::ExecQuery(QStringLiteral("delete from LISTINGS where Code = ?"), QStringLiteral("KIVO"), {2});
  TGalleryNote note{QStringLiteral("Called vendor"), 0, true, kToday};
  TGalleryWalk walk;
  walk.Code = QStringLiteral("NOTE");
  walk.Note = &note;
  const TGalleryWalkResult done = ProcessSelectedRows(*gallery, {{1, 2, 3}, {}}, walk);
  EXPECT_EQ(done.Listings, 2);
  EXPECT_EQ(done.Skipped, 1);
  QList<int> noted;
  for (const ActivityRow &r : activities(QStringLiteral("N")))
    noted << r.listing;
  EXPECT_EQ(noted, (QList<int>{1, 3}));
}

// ---- Deleting listings and sales

class GalleryDeleteTest : public GalleryBatchTest {
protected:
  // Sets up the links that decide what may be deleted along with a listing. There are five
  // activities in all, one for each of listings 1 to 4 and one that names only contact 204, and
  // the one advert belongs to listing 4.
  void SetUp() override {
    GalleryBatchTest::SetUp();
    // Listing 5 shares listing 1's property and vendor; sale 3's buyer is listing 3's vendor.
    addRow("LISTINGS", {{"Code", 5}, {"Ref", "A0005"}, {"Property", 101}, {"Vendor", 201}, {"Status", "A"}});
    db::Table sales(QStringLiteral("SALES"));
    sales.open();
    ASSERT_TRUE(sales.locate(QStringLiteral("Code"), 3));
    sales.edit();
    sales.field(QStringLiteral("Buyer")).setValue(203);
    ASSERT_TRUE(sales.post());
    for (int listing = 1; listing <= 4; ++listing)
      addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", listing}, {"Listing", listing}, {"TypeID", "N"}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 10}, {"Contact", 204}, {"TypeID", "N"}});
    addRow("ADTEXT", {{"Code", 1}, {"Listing", 4}, {"AdNo", 0}});
  }
  static bool exists(const char *table, int code) {
    return rows(QLatin1String(table), QStringLiteral("Code = %1").arg(code)) > 0;
  }
};

// Listing 5 still needs property 101 and vendor 201, so only listing 1 and its own activity go.
TEST_F(GalleryDeleteTest, SharedPropertyAndVendorStay) {
  const TGalleryDeleteCounts n = DeleteListings({1});
  EXPECT_EQ(n.Listings, 1);
  EXPECT_EQ(n.Properties, 0);
  EXPECT_EQ(n.Vendors, 0);
  EXPECT_EQ(n.Activities, 1);
  EXPECT_FALSE(exists("LISTINGS", 1));
  EXPECT_TRUE(exists("PROPERTY", 101));
  EXPECT_TRUE(exists("CONTACT", 201));
}

TEST_F(GalleryDeleteTest, VendorNamedByASaleStays) {
  // Listing 3's vendor bought sale 3; its property carries that sale too.
  const TGalleryDeleteCounts n = DeleteListings({3});
  EXPECT_EQ(n.Listings, 1);
  EXPECT_EQ(n.Vendors, 0);
  EXPECT_EQ(n.Properties, 0);
  EXPECT_TRUE(exists("CONTACT", 203));
}

TEST_F(GalleryDeleteTest, UnsharedVendorGoesWithItsActivities) {
  const TGalleryDeleteCounts n = DeleteListings({4});
  EXPECT_EQ(n.Listings, 1);
  EXPECT_EQ(n.Vendors, 1);
  EXPECT_EQ(n.Properties, 1);  // no sale on property 104
  EXPECT_EQ(n.Activities, 2);  // the listing's and the vendor's own
  EXPECT_EQ(n.Adverts, 1);
  EXPECT_FALSE(exists("CONTACT", 204));
  EXPECT_FALSE(exists("PROPERTY", 104));
  // Five activities less the two deleted, numbers 4 and 10, leaves three.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 3);
}

// A listing named in RsSale is passed over when OfficeInstall is set, without ending the run:
// listing 2, which comes after it, is still deleted.
TEST_F(GalleryDeleteTest, AccountedSaleKeepsTheListingOnAnOfficeInstall) {
  addRow("RsSale", {{"SaleNum", 1}, {"Listing", 4}});
  UserPermission()->OfficeInstall = true;
  const TGalleryDeleteCounts n = DeleteListings({4, 2});
  EXPECT_EQ(n.PassedOver, 1);
  EXPECT_EQ(n.Listings, 1);
  EXPECT_TRUE(exists("LISTINGS", 4));
  EXPECT_FALSE(exists("LISTINGS", 2));
}

TEST_F(GalleryDeleteTest, WithoutTheRightOnlyOwnProspectsGo) {
  addRow("LISTINGS",
         {{"Code", 6}, {"Ref", "A0006"}, {"Property", 101}, {"Vendor", 201}, {"Status", "P"}, {"ListBy", "KH"}});
  addRow("LISTINGS",
         {{"Code", 7}, {"Ref", "A0007"}, {"Property", 101}, {"Vendor", 201}, {"Status", "P"}, {"ListBy", "JB"}});
  restrictRights();
  // Three cases for the acting salesperson KH: listing 1 is KH's but has status A, 6 is KH's with
  // status P, and 7 has status P but is JB's. Only 6 meets both conditions.
  const TGalleryDeleteCounts n = DeleteListings({1, 6, 7});
  EXPECT_EQ(n.Listings, 1);
  EXPECT_EQ(n.PassedOver, 2);
  EXPECT_TRUE(exists("LISTINGS", 1));
  EXPECT_FALSE(exists("LISTINGS", 6));
  EXPECT_TRUE(exists("LISTINGS", 7));
  EXPECT_TRUE(DeletedListingsMessage(n, 0.5).contains(QLatin1String("2 Listings were not yours")));
}

TEST_F(GalleryDeleteTest, CancelStopsAfterTheCurrentListing) {
  int steps = 0;
  // The callback answers false on its first call (1 < 1 fails), yet listing 2 is already counted
  // as deleted: cancelling takes effect between listings, never inside one.
  const TGalleryDeleteCounts n = DeleteListings({2, 4}, [&] { return ++steps < 1; });
  EXPECT_TRUE(n.Cancelled);
  EXPECT_EQ(n.Listings, 1);
  EXPECT_TRUE(exists("LISTINGS", 4));
}

TEST_F(GalleryDeleteTest, AnErrorKeepsItsListingWholeAndTheCountsOfThoseBefore) {
  // The store refuses the advert of listing 4 midway through that listing's deletion.
  const auto ddl = [](const QString &statement) { db::sql::run(db::connection(QStringLiteral("KIVO")), statement); };
  if (db::aliasConfig(QStringLiteral("KIVO")).kind == db::AliasConfig::Kind::PostgreSQL) {
    // PostgreSQL needs the function to exist before the trigger can name it. RETURN OLD lets the
    // other adverts be deleted; a null result from a BEFORE DELETE trigger would silently keep the
    // row.
    ddl(
        QStringLiteral("CREATE FUNCTION gallery_refuse_advert() RETURNS trigger AS $$ BEGIN "
                       "IF OLD.listing = 4 THEN RAISE EXCEPTION 'advert is kept'; END IF; RETURN OLD; END "
                       "$$ LANGUAGE plpgsql"));
    ddl(
        QStringLiteral("CREATE TRIGGER gallery_refuse BEFORE DELETE ON adtext FOR EACH ROW "
                       "EXECUTE FUNCTION gallery_refuse_advert()"));
  } else {
    // In SQLite, ABORT undoes only the failing statement and keeps the transaction's earlier
    // changes. Listing 4 stays whole only if the deletion itself rolls back the rest.
    ddl(
        QStringLiteral("CREATE TRIGGER gallery_refuse BEFORE DELETE ON adtext WHEN OLD.listing = 4 "
                       "BEGIN SELECT RAISE(ABORT, 'advert is kept'); END"));
  }
  // The order puts one listing before the failure and one after it: 2 is deleted for good, 4 is
  // restored and 1 is never tried.
  const TGalleryDeleteCounts n = DeleteListings({2, 4, 1});
  EXPECT_EQ(n.Listings, 1);
  EXPECT_EQ(n.Activities, 1);
  EXPECT_FALSE(exists("LISTINGS", 2));
  // Listing 4 is whole: its vendor, property, activities and advert stay; listing 1 was not reached.
  EXPECT_TRUE(exists("LISTINGS", 4));
  EXPECT_TRUE(exists("CONTACT", 204));
  EXPECT_TRUE(exists("PROPERTY", 104));
  EXPECT_EQ(rows(QStringLiteral("ADTEXT")), 1);
  // These are listing 4's own activity and the one on its vendor, both of which would have gone
  // with it.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Listing = 4 or Contact = 204")), 2);
  EXPECT_TRUE(exists("LISTINGS", 1));
  // The error comes back in the counts and is not thrown, so the caller can still report what was
  // deleted before it.
  ASSERT_TRUE(n.Error.contains(QLatin1String("advert is kept"))) << n.Error.toStdString();
  const QString shown = DeletedListingsMessage(n, 0.5);
  EXPECT_TRUE(shown.startsWith(QLatin1String("1 Listings\n"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QLatin1String("stopped on an error"))) << shown.toStdString();
}

TEST_F(GalleryDeleteTest, SalesGoWithPropertiesNothingElseUses) {
  addRow("PROPERTY", {{"Code", 999}, {"Street", "Lone Road"}});
  addRow("SALES", {{"Code", 9}, {"Ref", "RS9"}, {"Property", 999}, {"SalePrice", 1}});
  // Sale 9 is the only user of property 999, so both go. Sale 1 goes but leaves property 101
  // behind, and code 77 matches no sale and is not counted.
  const TGalleryDeleteCounts n = DeleteSales({1, 9, 77});
  EXPECT_EQ(n.Sales, 2);
  EXPECT_EQ(n.Properties, 1);
  EXPECT_TRUE(exists("PROPERTY", 101));  // listing 1 is on it
  EXPECT_FALSE(exists("PROPERTY", 999));
  EXPECT_EQ(
      DeletedSalesMessage(n, 1.234),
      QStringLiteral("2 Sales History Records and 1 associated Property Records have been permanently deleted\nTime "
                     "Elapsed 1.23 seconds"));
}

}  // namespace GalleryBatchTest
}  // namespace kivo::test
