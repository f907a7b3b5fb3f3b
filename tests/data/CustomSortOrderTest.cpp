// The listings' custom sort order from their open homes, and the advertising insertion's
// publication, on both engines.
#include "data/listings/AdInsData.h"
#include "data/listings/CustomSortOrder.h"

#include "DataFixture.h"

#include "db/BDESupport.h"
#include "db/Transaction.h"

#include <memory>
#include <stdexcept>

namespace CustomSortOrderTest {

using kivo::DayNumberOf;
using kivo::noOpenHomeCustomSort;

class CustomSortOrderTest : public kivo::test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    today = QDate::currentDate();
  }
  static void addListing(int code, const QVariant &customSort = QVariant()) {
    addRow("LISTINGS", {{"Code", code}, {"Ref", QStringLiteral("A%1").arg(code)}, {"CustomSort", customSort}});
  }
  static void addActivity(int listing, const char *type, const QDate &date, const QTime &time) {
    static int code = 0;
    addRow("ACTIVITY", {{"Code", ++code}, {"Listing", listing}, {"TypeID", type}, {"Date_", date}, {"Time_", time}});
  }
  static QVariant customSort(int code) {
    return kivo::db::OpenQueryField(QStringLiteral("SELECT customsort FROM listings WHERE code = ?"),
                                    QStringLiteral("KIVO"), {code});
  }
  QDate today;
};

TEST_F(CustomSortOrderTest, EachListingGetsItsFirstOpenHomeFromTodayOn) {
  addListing(1);
  addActivity(1, "O", today, QTime(10, 0));
  addActivity(1, "O", today.addDays(3), QTime(9, 0));
  addListing(2);
  addActivity(2, "O", today.addDays(-1), QTime(11, 0));  // all in the past
  addListing(3);
  addActivity(3, "O", today, QTime(8, 0));  // earlier today: still counts, whatever the clock says
  addActivity(3, "O", today, QTime(10, 0));
  addListing(4);
  addActivity(4, "N", today.addDays(1), QTime(12, 0));  // a note, not an open home
  addActivity(4, "O", today.addDays(2), QTime(13, 30));
  addActivity(4, "O", today.addDays(7), QTime(7, 0));
  addListing(5, 42.0);  // no activities at all; an old value goes

  EXPECT_EQ(kivo::CalculateCustomSortFromOpenHomes(today), 5);
  EXPECT_DOUBLE_EQ(customSort(1).toDouble(), DayNumberOf(today) + 10.0 / 24);
  EXPECT_DOUBLE_EQ(customSort(2).toDouble(), noOpenHomeCustomSort);
  EXPECT_DOUBLE_EQ(customSort(3).toDouble(), DayNumberOf(today) + 8.0 / 24);
  EXPECT_DOUBLE_EQ(customSort(4).toDouble(), DayNumberOf(today.addDays(2)) + 13.5 / 24);
  EXPECT_DOUBLE_EQ(customSort(5).toDouble(), noOpenHomeCustomSort);
  // The day number is the stored date-time number: 30 December 1899 is day 0.
  EXPECT_DOUBLE_EQ(DayNumberOf(QDate(2024, 3, 15), QTime(10, 0)), 45366.0 + 10.0 / 24);

  // Run again: nothing changed, nothing written.
  EXPECT_EQ(kivo::CalculateCustomSortFromOpenHomes(today), 0);
}

TEST_F(CustomSortOrderTest, AFailureMidwayKeepsEveryOldValue) {
  // Enough listings that some are written before the failure (they go out in batches).
  constexpr int listings = 250;
  {
    kivo::db::Transaction tx(QStringLiteral("KIVO"));
    for (int code = 1; code <= listings; ++code) {
      addListing(code, 7.0 * code);
      addActivity(code, "O", today.addDays(code % 9), QTime(9, 0));
    }
    tx.commit();
  }
  int seen = 0;
  EXPECT_THROW(kivo::CalculateCustomSortFromOpenHomes(today,
                                                      [&](int done, int) {
                                                        seen = done;
                                                        if (done == listings - 10)
                                                          throw std::runtime_error("stopped");
                                                      }),
               std::runtime_error);
  EXPECT_EQ(seen, listings - 10);
  for (int code = 1; code <= listings; ++code)
    ASSERT_DOUBLE_EQ(customSort(code).toDouble(), 7.0 * code) << code;
  // And the work can be done afterwards: nothing was left locked.
  EXPECT_EQ(kivo::CalculateCustomSortFromOpenHomes(today), listings);
  EXPECT_DOUBLE_EQ(customSort(2).toDouble(), DayNumberOf(today.addDays(2)) + 9.0 / 24);
  EXPECT_DOUBLE_EQ(customSort(listings).toDouble(), DayNumberOf(today.addDays(listings % 9)) + 9.0 / 24);
}

TEST_F(CustomSortOrderTest, ClearEmptiesEveryListing) {
  addListing(1, 5.0);
  addListing(2, noOpenHomeCustomSort);
  kivo::ClearCustomSortOrder();
  EXPECT_TRUE(customSort(1).isNull());
  EXPECT_TRUE(customSort(2).isNull());
}

TEST_F(CustomSortOrderTest, AnEditOnAnotherWorkstationFindsTheNewValue) {
  addListing(1, 5.0);
  addActivity(1, "O", today, QTime(10, 0));
  kivo::db::Table mine(QStringLiteral("LISTINGS"));
  mine.open();
  ASSERT_TRUE(mine.locate(QStringLiteral("Code"), 1));
  mine.edit();
  mine.field(QStringLiteral("CustomSort")).setAsFloat(6.0);
  kivo::CalculateCustomSortFromOpenHomes(today);
  // The edit began before the work: its post must not silently put the old order back.
  EXPECT_ANY_THROW(mine.post());
}

// --- the advertising insertion's publication ---

class AdInsDataTest : public kivo::test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addRow("ADPAPER", {{"Code", "PRESS"}, {"Paper", "The Press"}, {"Description", "Saturday"}});
    addRow("ADPAPER", {{"Code", "STAR"}, {"Paper", "The Star"}, {"Description", "Weekly"}});
    table = std::make_unique<kivo::db::Table>(QStringLiteral("ADPAPER"));
    table->open();
  }
  std::unique_ptr<kivo::db::Table> table;  // made once the tables exist
  kivo::db::Table &papers() { return *table; }
};

TEST_F(AdInsDataTest, DescriptionNamesThePublicationOfTheCode) {
  EXPECT_EQ(kivo::AdPaperCodes(papers()), (QStringList{"PRESS", "STAR"}));
  kivo::TAdInsData data;
  kivo::FillAdInsData(data, QDate(2024, 3, 15), QStringLiteral("PRESS"), QStringLiteral("12.5"), papers());
  EXPECT_EQ(data.Description, QStringLiteral("Advert in The Press - Saturday"));
  EXPECT_EQ(data.PaperCode, QStringLiteral("PRESS"));
  EXPECT_DOUBLE_EQ(data.Date, 45366.0);
  EXPECT_FLOAT_EQ(data.Cost, 12.5f);
}

TEST_F(AdInsDataTest, AnUnknownCodeNeverTakesAnotherPublicationsNames) {
  papers().last();  // the current row is STAR, as after filling the list
  kivo::TAdInsData data;
  kivo::FillAdInsData(data, QDate(2024, 3, 15), QStringLiteral("GAZ"), QStringLiteral("abc"), papers());
  EXPECT_EQ(data.Description, QStringLiteral("Advert in GAZ"));
  EXPECT_FLOAT_EQ(data.Cost, 0.0f);
}

}  // namespace CustomSortOrderTest
