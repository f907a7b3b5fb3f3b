// The listing walk's calculated fields, looked up for a whole window of listings at once: the same
// as each row looked up alone, both ways, and another workstation's property or open home shows
// once the listings are read again.
#include "ListDataFixture.h"

#include "TestDatabase.h"

#include <QMap>

using namespace kivo;
using kivo::test::ListDataTest;

namespace {

constexpr int kWalkListings = 70;  // past the first windows (32, then 64 rows)

// What the walk shows of a listing, calculated fields only.
QString listingWindowShown(db::Dataset &l) {
  QStringList out;
  for (const char *f :
       {"StreetAdd", "Suburb", "CatDesc", "StyleCat", "ChattelsDesc", "NextOHDate", "DisplayPrice", "pic7file"})
    out << l.field(QLatin1String(f)).asString();
  out << l.field(QStringLiteral("NextOHDateTime")).asDateTime().toString(Qt::ISODate);
  return out.join(QLatin1Char('|'));
}

class ListDataWindowTest : public ListDataTest {
protected:
  // Listings 1 to 70 on properties 1 to 70 (every 9th missing, every 4th without a street
  // number), categories and chattels, and open homes: past ones, future ones (the earliest of two
  // counts), one without a time, one whose duration is no number, other kinds of activity.
  void SetUp() override {
    ListDataTest::SetUp();
    addCode(9001, "CATEGORY", "RES", "Residential", 0);
    addCode(9002, "CATEGORY", "LIF", "Lifestyle", 0);
    addCode(9003, "CHATTELS", "DW", "Dishwasher", 0);
    addCode(9004, "CHATTELS", "BL", "Blinds", 0);
    int activity = 0;
    const auto openHome = [&](int listing, const QDate &day, const QVariant &time, const QString &duration,
                              const char *type = "O") {
      addRow("ACTIVITY", {{"Sys_no", 1},
                          {"Code", ++activity},
                          {"Listing", listing},
                          {"TypeID", type},
                          {"Date_", day},
                          {"Time_", time},
                          {"Duration", duration}});
    };
    for (int i = 1; i <= kWalkListings; ++i) {
      if (i % 9 != 0)
        addRow("PROPERTY", {{"Code", 1000 + i},
                            {"St_No", i % 4 == 0 ? QString() : QString::number(i)},
                            {"Street", QStringLiteral("Street %1").arg(i % 5)},
                            {"Suburb", QStringLiteral("Suburb %1").arg(i % 3)}});
      addRow("LISTINGS", {{"Code", i},
                          {"Ref", QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'))},
                          {"Property", 1000 + i},
                          {"Status", "A"},
                          {"ListType", i % 6 == 0 ? "AUC" : "SOL"},
                          {"Category", i % 2 ? "RES" : "LIF"},
                          {"Style", "Villa"},
                          {"Chattels", i % 3 ? "DW,BL" : ""},
                          {"CurrPrice", 400000 + i}});
      switch (i % 7) {
      case 0: openHome(i, kToday.addDays(-2), QTime(11, 0), QStringLiteral("30")); break;
      case 1:
        openHome(i, kToday.addDays(6), QTime(14, 0), QStringLiteral("45"));
        openHome(i, kToday.addDays(1), QTime(10, 0), QStringLiteral("30"));
        break;
      case 2: openHome(i, kToday, QVariant(), QString()); break;
      case 3: openHome(i, kToday.addDays(3), QTime(12, 30), QStringLiteral("1hr")); break;
      case 4: openHome(i, kToday.addDays(2), QTime(9, 0), QStringLiteral("60"), "V"); break;
      default: break;
      }
    }
    dmKivoGlobal()->tListingRef.refresh();
  }

  // Every listing's calculated fields, by Code, walked forwards or backwards.
  static QMap<int, QString> walk(db::Table &listings, bool backwards = false) {
    QMap<int, QString> shown;
    if (backwards) {
      for (listings.last(); !listings.bof(); listings.prior())
        shown.insert(listings.field("Code").asInteger(), listingWindowShown(listings));
    } else {
      for (listings.first(); !listings.eof(); listings.next())
        shown.insert(listings.field("Code").asInteger(), listingWindowShown(listings));
    }
    return shown;
  }

  // The same, each row looked up alone: a module of its own whose window hook is switched off.
  static QMap<int, QString> rowByRow() {
    TKivoStdListData alone;
    alone.Listings.onFetchWindow = nullptr;
    alone.Listings.open();
    return walk(alone.Listings);
  }

  static void addOpenHomeOnSecondWorkstation(int code, int listing, const QDate &day) {
    db::Table theirs(QStringLiteral("ACTIVITY"));
    theirs.setDatabaseName(QStringLiteral("KIVO2"));
    theirs.open();
    ASSERT_TRUE(theirs.append());
    theirs.field("Sys_no").setAsInteger(1);
    theirs.field("Code").setAsInteger(code);
    theirs.field("Listing").setAsInteger(listing);
    theirs.field("TypeID").setAsString(QStringLiteral("O"));
    theirs.field("Date_").setAsDate(day);
    theirs.field("Time_").setValue(QTime(15, 0));
    theirs.field("Duration").setAsString(QStringLiteral("30"));
    ASSERT_TRUE(theirs.post());
  }
};

TEST_F(ListDataWindowTest, AWalkShowsWhatEachRowLookedUpAloneShows) {
  const QMap<int, QString> expected = rowByRow();
  ASSERT_EQ(expected.size(), kWalkListings);
  // A few rows spelled out, so that both sides cannot be wrong alike.
  EXPECT_EQ(expected.value(1), QStringLiteral("1 Street 1|Suburb 1|Residential|Villa Residential|Blinds, "
                                              "Dishwasher|Saturday 16 Mar At 10:00am to 10:30am|$400,001|PIC7/"
                                              "A00001|2024-03-16T10:00:00"));
  EXPECT_TRUE(expected.value(4).startsWith(QStringLiteral("Street 4|Suburb 1|"))) << qPrintable(expected.value(4));
  EXPECT_TRUE(expected.value(9).startsWith(QStringLiteral("||Residential|"))) << qPrintable(expected.value(9));
  EXPECT_TRUE(expected.value(16).contains(QStringLiteral("|Friday 15 Mar At 12:00am|")))
      << qPrintable(expected.value(16));
  EXPECT_TRUE(expected.value(10).contains(QStringLiteral("|!|"))) << qPrintable(expected.value(10));
  EXPECT_TRUE(expected.value(7).contains(QStringLiteral("Dishwasher||$400,007|PIC7/A00007|")))
      << qPrintable(expected.value(7));

  TKivoStdListData &m = module();
  m.Listings.open();
  EXPECT_EQ(walk(m.Listings), expected);
  EXPECT_EQ(walk(m.Listings, true), expected);
}

TEST_F(ListDataWindowTest, AnotherWorkstationsChangesShowOnceTheListingsAreReadAgain) {
  TKivoStdListData &m = module();
  m.Listings.open();
  ASSERT_TRUE(m.Listings.locate("Code", 5));
  m.Listings.first();  // the window from the start holds listings 1 to 32
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  ASSERT_NO_FATAL_FAILURE(test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("PROPERTY"), 1005,
                                                        QStringLiteral("Street"), QStringLiteral("Changed Road")));
  ASSERT_NO_FATAL_FAILURE(addOpenHomeOnSecondWorkstation(500, 5, kToday.addDays(4)));

  m.Listings.moveBy(4);
  ASSERT_EQ(m.Listings.field("Code").asInteger(), 5);
  m.Listings.refresh();
  EXPECT_EQ(m.Listings.field("StreetAdd").asString(), QStringLiteral("5 Changed Road"));
  EXPECT_EQ(m.Listings.field("NextOHDate").asString(), QStringLiteral("Tuesday 19 Mar At 3:00pm to 3:30pm"));
  const QMap<int, QString> walked = walk(m.Listings);
  EXPECT_EQ(walked, rowByRow());
  EXPECT_TRUE(walked.value(5).startsWith(QStringLiteral("5 Changed Road|"))) << qPrintable(walked.value(5));
}

TEST_F(ListDataWindowTest, ThisProgramsChangeOfAPropertyShowsAtOnce) {
  TKivoStdListData &m = module();
  m.Listings.open();  // listings 1 to 32 and their properties read
  {
    db::Table prop(QStringLiteral("PROPERTY"));
    prop.open();
    ASSERT_TRUE(prop.locate("Code", 1003));
    ASSERT_TRUE(prop.edit());
    prop.field("Suburb").setAsString(QStringLiteral("Moved"));
    ASSERT_TRUE(prop.post());
  }
  m.Listings.moveBy(2);
  ASSERT_EQ(m.Listings.field("Code").asInteger(), 3);
  EXPECT_EQ(m.Listings.field("Suburb").asString(), QStringLiteral("Moved"));
  {
    db::Table act(QStringLiteral("ACTIVITY"));
    act.open();
    while (act.locate("Listing", 8))
      ASSERT_TRUE(act.deleteRecord());
  }
  m.Listings.moveBy(5);
  ASSERT_EQ(m.Listings.field("Code").asInteger(), 8);  // two open homes to come, read with the window
  EXPECT_EQ(m.Listings.field("NextOHDate").asString(), QString());
}

}  // namespace
