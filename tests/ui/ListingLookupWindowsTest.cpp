// The listing picker's list read in windows lists what its statement read whole lists, in the same
// order, for each search field and choice of "Show", and its "Find" lands on the row a walk of the
// whole list lands on: over streets and vendors that differ in case, carry accents or blanks, or
// are blank. Both with the order held in memory, as the picker reads it, and read by keyset.
#include "ui/ListLkup.h"

#include "LookupFixture.h"
#include "WhenShown.h"

#include "db/Collation.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using kivo::ListingSearchOn;
using kivo::ListingShow;

// Pairs that differ only in case or accent put ties and near ties into the order, where two ways
// of reading are most likely to part. The lengths of the three lists, 12, 7 and 5, share no
// factor, so within 420 rows each street index meets each vendor and status index. Keep that in
// mind when adding an entry.
const QStringList kListingWindowStreets{
    QStringLiteral("Queen Street"), QStringLiteral("queen street"), QStringLiteral("QUEENS ROAD"),
    QStringLiteral("Éclair Lane"),  QStringLiteral("eclair lane"),  QStringLiteral("Eclipse Way"),
    QStringLiteral("de la Mare"),   QStringLiteral("De Lacy Rd"),   QStringLiteral("Ødegaard St"),
    QStringLiteral("Zoë Place"),    QStringLiteral("zoe place"),    QStringLiteral("O'Brien Tce")};
const QStringList kListingWindowVendors{QStringLiteral("smith"),   QStringLiteral("Smith"),   QStringLiteral("Smíth"),
                                        QStringLiteral("van Dam"), QStringLiteral("Van Dam"), QString(),
                                        QStringLiteral("Ébert")};
const QStringList kListingWindowStatuses{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("S"),
                                         QStringLiteral("W"), QStringLiteral("P")};

// Holds the data and both ways of reading it: wholeList gives the order to expect, and
// openWindowed prepares the list under test. The tests compare the codes the two deliver.
class ListingLookupData : public kivo::test::LookupFixture {
protected:
  void SetUp() override {
    LookupFixture::SetUp();
    QList<kivo::test::ContactRow> vendors;
    // Vendors get codes 100 to 106 by position, and the listings below count on it. The null entry
    // makes 105 a vendor with a blank surname.
    for (int v = 0; v < kListingWindowVendors.size(); ++v)
      vendors.append({100 + v, kListingWindowVendors[v], QString(), QString(), QString(), QString(), QString()});
    kivo::test::addContacts(vendors);
    kivo::db::Table property("PROPERTY");
    property.open();
    kivo::db::Table listings("LISTINGS");
    listings.open();
    // Enough listings for several windows; codes apart from the order the rows are stored in.
    for (int i = 0; i < 650; ++i) {
      // Runs down from 9000 to 4457 in steps of 7, so codes are unique and fall as rows are added.
      // The property and its listing share the code.
      const int code = 9000 - i * 7;
      property.append();
      property.field("Code").setAsInteger(code);
      property.field("St_No").setAsString(QString::number(i % 30));
      // Every 29th row, starting with the first, has no street: 23 of the 650.
      if (i % 29 != 0)
        property.field("Street").setAsString(kListingWindowStreets[i % kListingWindowStreets.size()]);
      property.post();
      listings.append();
      listings.field("Code").setAsInteger(code);
      // Refs repeat after 90 rows: rows 1 and 91 are both "R1". Every sixth starts with a small
      // "z", as row 12 does with "z12". Equal refs need a fixed order among themselves, or the two
      // ways of reading could differ.
      listings.field("Ref").setAsString(QStringLiteral("%1%2").arg(i % 6 ? "R" : "z").arg(i % 90));
      listings.field("Property").setAsInteger(code);
      listings.field("Vendor").setAsInteger(100 + i % kListingWindowVendors.size());
      listings.field("Status").setAsString(kListingWindowStatuses[i % kListingWindowStatuses.size()]);
      // Left unset on every fifth row; elsewhere it mixes cases, so row 7 gets "3a" and row 3 gets
      // "3B".
      if (i % 5 != 0)
        listings.field("St_NoShort").setAsString(QStringLiteral("%1%2").arg(i % 4).arg(i % 3 ? "a" : "B"));
      listings.post();
    }
  }

  static QList<int> wholeList(ListingSearchOn searchOn, ListingShow show) {
    // The same "z" goes to the windowed source, since both sides must be restricted alike.
    const kivo::LookupSql sql = kivo::ListingLookupSql(searchOn, show, QStringLiteral("z"));
    kivo::db::Query q;
    q.setSql(sql.sql);
    for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
      q.setParam(it.key(), it.value());
    q.open();
    QList<int> out;
    for (q.first(); !q.eof(); q.next())
      out << q.field("Code").asInteger();
    return out;
  }
  // As the picker opens it (its order held in memory), or read by keyset when not `held`.
  static void openWindowed(kivo::db::WindowedList &list, ListingSearchOn searchOn, ListingShow show, bool held) {
    // The source and the way of holding the order are both set before open.
    kivo::SetLookupListSource(list, kivo::ListingLookupSource(searchOn, show, QStringLiteral("z")));
    list.setHoldOrder(held);
    list.open();
    // Makes sure that the list really took the mode asked for; otherwise both passes could test
    // the same one.
    EXPECT_EQ(list.holdsOrder(), held);
  }
};

struct ListingWindowCase {
  const char *name;
  ListingSearchOn searchOn;
  ListingShow show;
};
void PrintTo(const ListingWindowCase &c, std::ostream *os) { *os << c.name; }

class ListingLookupWindows : public ListingLookupData, public testing::WithParamInterface<ListingWindowCase> {};

TEST_P(ListingLookupWindows, ListWhatAWholeReadListsInItsOrderBothWays) {
  const ListingWindowCase &c = GetParam();
  const QList<int> expected = wholeList(c.searchOn, c.show);
  // Two empty lists would agree and prove nothing.
  ASSERT_FALSE(expected.isEmpty());
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "keyset");
    kivo::db::WindowedList list;
    openWindowed(list, c.searchOn, c.show, held);
    // Checked straight after opening, when a list read whole would already hold more rows than one
    // window.
    EXPECT_LE(list.storedRowCount(), kivo::db::WindowedList::kWindowRows) << "the list is never read whole";
    EXPECT_EQ(list.recordCount(), expected.size());
    QList<int> forward, backward;
    for (list.first(); !list.eof(); list.next())
      forward << list.field("Code").asInteger();
    // Walking back from the end crosses the window edges in the other direction; prepending puts
    // the codes in forward order again, so one expected list serves both.
    for (list.last(); !list.bof(); list.prior())
      backward.prepend(list.field("Code").asInteger());
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    if (expected.size() > 300) {
      // Index 300 is record 301, because recNo counts from 1. The step after it shows that the
      // neighbours are right following a jump, not only following a walk.
      ASSERT_TRUE(list.locate("Code", expected[300]));
      EXPECT_EQ(list.recNo(), 301);
      list.next();
      EXPECT_EQ(list.field("Code").asInteger(), expected[301]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ListingLookupWindows,
    testing::Values(ListingWindowCase{"StreetAll", ListingSearchOn::Street, ListingShow::All},
                    ListingWindowCase{"VendorAll", ListingSearchOn::Vendor, ListingShow::All},
                    ListingWindowCase{"RefAll", ListingSearchOn::Ref, ListingShow::All},
                    ListingWindowCase{"StreetAvailable", ListingSearchOn::Street, ListingShow::Available},
                    ListingWindowCase{"VendorSold", ListingSearchOn::Vendor, ListingShow::Sold},
                    ListingWindowCase{"RefProspectPrefix", ListingSearchOn::Ref, ListingShow::ProspectPrefix}),
    [](const auto &row) { return std::string(row.param.name); });

struct ListingFindCase {
  ListingSearchOn searchOn;
  const char *typed;
};
// Puts quotes round the text so that a blank at either end can be seen in a message.
void PrintTo(const ListingFindCase &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class ListingLookupFind : public ListingLookupData, public testing::WithParamInterface<ListingFindCase> {};

TEST_P(ListingLookupFind, LandsWhereAWalkOfTheWholeListLands) {
  const ListingFindCase &c = GetParam();
  const QString typed = QString::fromUtf8(c.typed);
  // The walk and the windowed search must look at the same field, so both take its name from here.
  const QString searched = kivo::ListingSearchField(c.searchOn);
  // 0 stands for "no match", which is free to use because the codes run from 4457 to 9000.
  int expected = 0;
  {
    const kivo::LookupSql sql = kivo::ListingLookupSql(c.searchOn, ListingShow::All, QString());
    kivo::db::Query q;
    q.setSql(sql.sql);
    q.open();
    // The loop ends at the first match in list order, which is the row "Find" has to land on.
    for (q.first(); !q.eof() && expected == 0; q.next())
      if (kivo::db::lowerText(q.field(searched).asString()).startsWith(kivo::db::lowerText(typed)))
        expected = q.field("Code").asInteger();
  }
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "keyset");
    kivo::db::WindowedList list;
    openWindowed(list, c.searchOn, ListingShow::All, held);
    // 4800, the code of row 600. Starting from a known row also gives a failed search a place to
    // be checked against.
    const int elsewhere = 9000 - 600 * 7;
    ASSERT_TRUE(list.locate("Code", elsewhere));  // somewhere in another window
    const bool found = list.locate(searched, typed, {true, true});
    EXPECT_EQ(found, expected != 0);
    // A search that finds nothing must leave the list on the row it was on.
    EXPECT_EQ(list.field("Code").asInteger(), found ? expected : elsewhere);
  }
}

// Some texts are meant to find nothing: no ref begins with "q", and no street with "_". The
// underscore also has to count as plain text, since in an SQL LIKE pattern it would stand for any
// character. The tests are numbered because the texts hold characters that a test name cannot.
INSTANTIATE_TEST_SUITE_P(
    Texts, ListingLookupFind,
    testing::Values(ListingFindCase{ListingSearchOn::Street, "queen"},
                    ListingFindCase{ListingSearchOn::Street, "QUEENS"}, ListingFindCase{ListingSearchOn::Street, "éc"},
                    ListingFindCase{ListingSearchOn::Street, "ECLI"}, ListingFindCase{ListingSearchOn::Street, "de l"},
                    ListingFindCase{ListingSearchOn::Street, "Ø"}, ListingFindCase{ListingSearchOn::Street, "zoë"},
                    ListingFindCase{ListingSearchOn::Street, "o'b"}, ListingFindCase{ListingSearchOn::Street, "_"},
                    ListingFindCase{ListingSearchOn::Vendor, "SMÍ"}, ListingFindCase{ListingSearchOn::Vendor, "van d"},
                    ListingFindCase{ListingSearchOn::Vendor, "é"}, ListingFindCase{ListingSearchOn::Ref, "Z1"},
                    ListingFindCase{ListingSearchOn::Ref, "r8"}, ListingFindCase{ListingSearchOn::Ref, "q"}),
    [](const auto &row) { return "case" + std::to_string(row.index); });

// Typing into "Find" of the picker itself lands on the same row, and OK hands back its Code.
TEST_F(ListingLookupData, ThePickersFindLandsWhereAWalkOfTheWholeListLands) {
  int expected = 0;
  {
    const kivo::LookupSql sql = kivo::ListingLookupSql(ListingSearchOn::Street, ListingShow::All, QString());
    kivo::db::Query q;
    q.setSql(sql.sql);
    q.open();
    for (q.first(); !q.eof() && expected == 0; q.next())
      if (kivo::db::lowerText(q.field("Street").asString()).startsWith(QStringLiteral("ecli")))
        expected = q.field("Code").asInteger();
  }
  // 0 is also what the picker returns on Cancel, so an expected 0 could pass without a match.
  ASSERT_NE(expected, 0);
  kivo::test::whenShown<kivo::TListLookup>([](kivo::TListLookup *f) {
    // Field and choice are set before typing, so that the search runs over the same list as the
    // walk above.
    f->SetSearchOn(ListingSearchOn::Street);
    f->SetShow(ListingShow::All);
    QTest::keyClicks(f->findChild<QLineEdit *>("edFind"), QStringLiteral("ECLi"));
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_EQ(kivo::ShowListingLookup(nullptr, "Code"), expected);
  // This fixture has no TearDown of its own to delete the kept picker, so the test does it.
  delete kivo::fListLookup.data();
}

}  // namespace
