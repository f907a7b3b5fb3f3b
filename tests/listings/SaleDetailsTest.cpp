// "Sales Details" after a listing became sold: the SALES row written from the answers, refused
// answers keeping the dialog open, and "Don't Create" writing nothing.
#include "SaleFixture.h"

#include "common/Useful.h"

#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

namespace kivo {
namespace {
namespace sale_details_test {

using test::SaleTest;
using test::ScriptedDialogs;

// Fills in the three answers and presses nothing, so each test chooses the button itself. Date and
// price are set in one go; the salesperson is typed key by key, because setText() skips the key
// handling a user's typing goes through.
void fillSaleDetails(TListingSold *d, const QString &date, const QString &price, const QString &sper) {
  SaleTest::edit(d, "SaleDate")->setText(date);
  SaleTest::edit(d, "SalePrice")->setText(price);
  QLineEdit *soldBy = SaleTest::edit(d, "Sper");
  // Typed keys are added at the cursor, so text left in the box would end up joined to the new
  // answer.
  soldBy->clear();
  QTest::keyClicks(soldBy, sper);
}

const QStringList kSaleFields{"Code",   "Ref",    "Property",    "SaleDate", "SalePrice",
                              "SoldBy", "Source", "StreetShort", "Picture",  "ListBy"};

class SaleDetails : public SaleTest {};

TEST_F(SaleDetails, SoldListingGetsASalesRowFromTheAnswers) {
  sellStandardListing();
  // Has to be set up before the call below: the dialog is answered while RecordListingSale() is
  // still running, and its result depends on the button pressed here.
  test::whenShown<TListingSold>([](TListingSold *d) {
    // Dates are read day first, and a comma that groups three digits is accepted: "500,000" is
    // stored as 500000.
    fillSaleDetails(d, "14/03/2024", "500,000", "kh");
    SaleTest::button(d, "bCreate")->click();
  });
  // Naming the dialog keeps this test the same under a debugger, where the wizard would ask
  // instead.
  EXPECT_TRUE(RecordListingSale(dm(), nullptr, SaleAsking::Dialog));
  const QList<QVariantMap> rows = salesRows(kSaleFields);
  // Asserted, not just expected, because first() must not be called on an empty list.
  ASSERT_EQ(rows.size(), 1);
  const QVariantMap &sale = rows.first();
  EXPECT_GT(sale["Code"].toInt(), 0);
  EXPECT_EQ(sale["Ref"].toString(), "A00100");
  EXPECT_EQ(sale["Property"].toInt(), 200);
  EXPECT_EQ(sale["SaleDate"].toDate(), QDate(2024, 3, 14));
  EXPECT_EQ(sale["SalePrice"].toInt(), 500000);
  EXPECT_EQ(sale["SoldBy"].toString(), "KH");  // typed in lower case, kept in capitals
  EXPECT_EQ(sale["Source"].toString(), "O");
  EXPECT_EQ(sale["StreetShort"].toString(), "Main Street");
  EXPECT_EQ(sale["ListBy"].toString(), "KH");
  // The listing's own edit is left to Listing Enquiry to post.
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Edit);
  EXPECT_EQ(dm().Listings.field("Status").asString(), "S");
}

// Leaves out the way of asking, so the default choice is what gets tested.
TEST_F(SaleDetails, OutsideADebuggerTheDialogAsks) {
  if (IsIDERunning())
    GTEST_SKIP() << "run under a debugger: the wizard asks instead";
  sellStandardListing();
  test::whenShown<TListingSold>([](TListingSold *d) {
    // "1/2/2024" must come out as 1 February, not 2 January, and a price of "0" counts as an
    // answer, not as a missing one.
    fillSaleDetails(d, "1/2/2024", "0", "JB");
    SaleTest::button(d, "bCreate")->click();
  });
  EXPECT_TRUE(RecordListingSale(dm(), nullptr));
  const QList<QVariantMap> rows = salesRows(kSaleFields);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first()["SalePrice"].toInt(), 0);
  EXPECT_EQ(rows.first()["SaleDate"].toDate(), QDate(2024, 2, 1));
}

TEST_F(SaleDetails, DontCreateKeepsTheNewStatusAndWritesNoSale) {
  sellStandardListing();
  test::whenShown<TListingSold>([](TListingSold *d) {
    // All three answers are good, so the button alone decides that no sale is written.
    fillSaleDetails(d, "14/03/2024", "500000", "KH");
    SaleTest::button(d, "bDontCreate")->click();
  });
  EXPECT_FALSE(RecordListingSale(dm(), nullptr, SaleAsking::Dialog));
  EXPECT_TRUE(salesRows({"Code"}).isEmpty());
  db::Table &l = dm().Listings;
  // Posts the edit as Listing Enquiry would; the second table object below then reads the stored
  // row, not this edit.
  ASSERT_TRUE(l.post());
  db::Table check("LISTINGS");
  check.open();
  ASSERT_TRUE(check.locate("Code", 100));
  EXPECT_EQ(check.field("Status").asString(), "S");

  // The kept dialog starts the next sale from empty answers.
  QStringList seen;
  test::whenShown<TListingSold>([&seen](TListingSold *d) {
    for (const char *name : {"SaleDate", "SalePrice", "Sper"})
      seen << SaleTest::edit(d, name)->text();
    SaleTest::button(d, "bDontCreate")->click();
  });
  TSaleAnswers answers;
  // Shows the dialog directly, with no sale to record. The boxes last held 14/03/2024, 500000 and
  // KH, and none of it may come back.
  EXPECT_FALSE(ShowListingSold(answers));
  EXPECT_EQ(seen, QStringList({"", "", ""}));
}

TEST_F(SaleDetails, CreateIsOfferedOnlyWithAllThreeAnswers) {
  sellStandardListing();
  QList<bool> enabled;
  // Samples the button four times: nothing filled in, salesperson missing, all three present,
  // price emptied again. The last sample shows that the button is also switched off again, not
  // just on.
  test::whenShown<TListingSold>([&enabled](TListingSold *d) {
    QAbstractButton *create = SaleTest::button(d, "bCreate");
    enabled << create->isEnabled();
    SaleTest::edit(d, "SaleDate")->setText("14/03/2024");
    SaleTest::edit(d, "SalePrice")->setText("5");
    enabled << create->isEnabled();
    SaleTest::edit(d, "Sper")->setText("KH");
    enabled << create->isEnabled();
    SaleTest::edit(d, "SalePrice")->clear();
    enabled << create->isEnabled();
    SaleTest::button(d, "bDontCreate")->click();
  });
  EXPECT_FALSE(RecordListingSale(dm(), nullptr, SaleAsking::Dialog));
  EXPECT_EQ(enabled, QList<bool>({false, false, true, false}));
}

// With two salespeople to choose from, a lookup that ignored the choice could hand back "JS"
// instead of "PB".
TEST_F(SaleDetails, SoldByTakesTheChosenSalespersonsLinkCode) {
  addRow("CONTACT", {{"Code", 500}, {"Surname", "Smith"}, {"LinkCode", "JS"}, {"Status", "SP"}});
  addRow("CONTACT", {{"Code", 501}, {"Surname", "Brown"}, {"LinkCode", "PB"}, {"Status", "SP"}});
  sellStandardListing();
  QString soldBy;
  test::whenShown<TListingSold>([&soldBy](TListingSold *d) {
    // The lookup opens and closes within the click on sbLookupSper, so its handler must be waiting
    // before that click. The box can then be read on the very next line.
    test::whenShown<TContactLookUp>([](TContactLookUp *lookup) {
      ASSERT_TRUE(lookup->ListQuery()->locate("Code", 501));
      SaleTest::button(lookup, "bbOK")->click();
    });
    SaleTest::button(d, "sbLookupSper")->click();
    soldBy = SaleTest::edit(d, "Sper")->text();
    SaleTest::button(d, "bDontCreate")->click();
  });
  EXPECT_FALSE(RecordListingSale(dm(), nullptr, SaleAsking::Dialog));
  EXPECT_EQ(soldBy, "PB");
}

TEST_F(SaleDetails, EnterMovesToTheNextAnswerWithoutClosing) {
  sellStandardListing();
  QWidget *focused = nullptr;
  QLineEdit *price = nullptr;
  bool open = false;
  test::whenShown<TListingSold>([&](TListingSold *d) {
    // The answers are complete, so a Return that pressed Create would write a sale and the last
    // check would find it.
    fillSaleDetails(d, "14/03/2024", "1", "KH");
    price = SaleTest::edit(d, "SalePrice");
    QLineEdit *date = SaleTest::edit(d, "SaleDate");
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Return);
    // Focus and visibility are taken while the dialog is open and checked once it has closed.
    focused = d->focusWidget();
    open = d->isVisible();
    SaleTest::button(d, "bDontCreate")->click();
  });
  EXPECT_FALSE(RecordListingSale(dm(), nullptr, SaleAsking::Dialog));
  EXPECT_TRUE(open);
  // Compares addresses only; neither widget is used after the dialog has closed.
  EXPECT_EQ(focused, price);
  EXPECT_TRUE(salesRows({"Code"}).isEmpty());
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must differ from row to row.
struct RefusedCase {
  const char *name;
  const char *date;
  const char *price;
  SaleCheck check;
};

// GoogleTest finds this through the struct's namespace; without it a failure would print the raw
// bytes of the row.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class SaleDetailsRefused : public SaleTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused answer is explained and the dialog stays open with no sale written; once put right
// the same dialog records the sale.
TEST_P(SaleDetailsRefused, StaysOpenUntilPutRight) {
  const RefusedCase &c = GetParam();
  sellStandardListing();
  ScriptedDialogs prompts;
  // The message comes up inside the first click on Create, so it has to be scripted before the
  // dialog opens.
  prompts.expect("message", SaleCheckMessage(c.check));
  bool stayedOpen = false;
  // No count can be -1, so a handler that did not run cannot pass for "no rows".
  int rowsWhileOpen = -1;
  test::whenShown<TListingSold>([&](TListingSold *d) {
    fillSaleDetails(d, QString::fromUtf8(c.date), QString::fromUtf8(c.price), "KH");
    SaleTest::button(d, "bCreate")->click();
    stayedOpen = d->isVisible();
    rowsWhileOpen = int(salesRows({"Code"}).size());
    // Either answer may be the refused one, so both are replaced. No row of the table uses 499000,
    // so the stored price must come from the second try.
    SaleTest::edit(d, "SaleDate")->setText("14/03/2024");
    SaleTest::edit(d, "SalePrice")->setText("499000");
    SaleTest::button(d, "bCreate")->click();
  });
  EXPECT_TRUE(RecordListingSale(dm(), nullptr, SaleAsking::Dialog));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(rowsWhileOpen, 0);
  prompts.verify();
  const QList<QVariantMap> rows = salesRows({"SalePrice"});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first()["SalePrice"].toInt(), 499000);
}

// Each row spoils one answer. A dollar sign is reported as a missing price, the other bad prices
// as BadPrice; 3000000000 is above 2147483647, the largest signed 32-bit number.
constexpr RefusedCase kRefusedCases[] = {
    {"DollarSign", "14/03/2024", "$500,000", SaleCheck::MissingDateOrPrice},
    {"Cents", "14/03/2024", "500000.50", SaleCheck::BadPrice},
    {"MisplacedComma", "14/03/2024", "50,0000", SaleCheck::BadPrice},
    {"TooLargeForThePriceField", "14/03/2024", "3000000000", SaleCheck::BadPrice},
    {"NoSuchDay", "30/02/2024", "500000", SaleCheck::BadDate},
};

// Names each run after its row, for example Table/SaleDetailsRefused.StaysOpenUntilPutRight/Cents.
INSTANTIATE_TEST_SUITE_P(Table, SaleDetailsRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &row) { return std::string(row.param.name); });

}  // namespace sale_details_test
}  // namespace
}  // namespace kivo
