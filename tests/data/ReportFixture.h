// The report data module's world over a fresh data folder: salespeople, a pictures folder with the stand-in photo.
#pragma once

#include "DataFixture.h"

#include "common/KivoINIFile.h"
#include "data/contacts/ToDoDS.h"
#include "data/core/KivoGlobalData.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryRules.h"

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>

#include <tuple>

namespace kivo::test {

// Builds the stored data that report tests run on, then lets a test pick which rows the report
// module receives. Each SetUp runs its base first and each TearDown runs it last, so every level
// adds to a finished world and frees its own module before that world goes. The static select
// helpers fill the rows held by ReportDS(), and a test calls them after SetUp. selectStarterRows
// and selectSaleAfterListings do not read the tables but repeat the codes, dates and prices that
// StarterReportTest::SetUp stores, so the two sides must be changed together.
class ReportTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // QTemporaryDir reports a failed creation only through isValid(), so it is checked before
    // anything is saved there. A failed ASSERT leaves this SetUp at once, and googletest then
    // skips the test body but still runs TearDown.
    ASSERT_TRUE(pictures.isValid());
    QImage stand(8, 8, QImage::Format_RGB32);
    stand.fill(Qt::gray);
    ASSERT_TRUE(stand.save(pictures.filePath(QStringLiteral("nopicsp.bmp")), "BMP"));
    // QTemporaryDir::path() ends without a separator. The slash added here lets a file name be
    // appended straight to the setting and still land inside the folder.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
    CreateUserPermission();
    setSystemField(QStringLiteral("Residential"), true);
    // The one-letter link codes are what other rows use to name a salesperson: "A" and "B" come
    // back in ListBy, Sper and SoldBy. Office and Clark get no listing, activity or sale in the
    // starter data, so they are salespeople without work.
    for (const auto &[code, link, surname] : {std::tuple{1, "O", "Office"}, std::tuple{2, "A", "Adams"},
                                              std::tuple{3, "B", "Brown"}, std::tuple{4, "C", "Clark"}})
      addRow(QStringLiteral("CONTACT"), {{"Code", code},
                                         {"LinkCode", QString::fromLatin1(link)},
                                         {"Surname", QString::fromLatin1(surname)},
                                         {"Status", "SP"}});
    // A buyer with a link code is no salesperson.
    addRow(QStringLiteral("CONTACT"), {{"Code", 5}, {"LinkCode", "Z"}, {"Surname", "Zed"}, {"Status", "B"}});
  }
  void TearDown() override {
    // The report module is freed while the data set up by ShellTest still stands; the base call
    // has to stay last.
    Free_ReportDS();
    ShellTest::TearDown();
  }

  // Puts a listing and its property among the report module's selected rows, in group 1.
  static void selectListing(int listing, int property) {
    // Fields not set here, such as the contact, sale, prices and dates, keep the defaults of
    // TReportFields. Item takes the listing's own number, so two different listings give two
    // different items within the group.
    TReportFields f;
    f.GroupId = 1;
    f.Item = listing;
    f.TypeID = QStringLiteral("L");
    f.Listing = listing;
    f.Prop = property;
    ReportDS()->AddTmpRow(f);
  }
  static QVariant systemValue(const QString &field) {
    // A new table is opened on each call, so the value comes from storage and not from a copy read
    // earlier. There is no locate: the field is read from the row on which the table stands once
    // opened.
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    return sys.field(field).value();
  }

  // Made with the fixture object and removed with it, after TearDown has run. Googletest builds a
  // new fixture for each test, so pictures saved by one test are not there for the next.
  QTemporaryDir pictures;
};

// A small agency for the starter reports: three listings with their properties, vendors, photos,
// adverts and activities (open homes, appointments, to-do items), three buyers (the first with
// invoices, one paid), a solicitor and three sales, all on fixed dates about 15 June 2026 (the
// clock of the record rules stands there).
class StarterReportTest : public ReportTest {
protected:
  // The fixed "now" of the starter data. It feeds the permission clock and the to-do date window,
  // while selectStarterRows writes the same day out again for its DOM value, so a new date must go
  // in both places.
  static QDateTime starterNow() { return QDateTime(QDate(2026, 6, 15), QTime(9, 30)); }
  // The link code of the first buyer, whose invoices the fixture holds.
  static QString invoicedBuyer() { return QStringLiteral("TANE"); }

  void TearDown() override {
    // The to-do module goes first, while the report module it was given in selectToDoRows and the
    // data beneath both still exist.
    Free_dmToDo();
    ReportTest::TearDown();
  }

  void SetUp() override {
    ReportTest::SetUp();
    // A failed ASSERT inside ReportTest::SetUp returns from that function alone. Without this
    // check the set-up would carry on over a half-built base and bury the first failure under
    // later ones.
    if (HasFatalFailure())
      return;
    // The base has already called this without a clock. It is called again, before the starter
    // rows are added, so that rules which ask for the time get 15 June 2026 whatever day the tests
    // run.
    CreateUserPermission([] { return starterNow(); });
    setSystemField(QStringLiteral("Rural"), true);
    setSystemField(QStringLiteral("Commercial"), true);
    setSystemField(QStringLiteral("CompanyName"), QStringLiteral("Harbourside Realty Ltd"));
    setSystemField(QStringLiteral("Add1"), QStringLiteral("1 Customhouse Quay"));
    setSystemField(QStringLiteral("Add2"), QStringLiteral("Wellington 6011"));
    setSystemField(QStringLiteral("Phone"), QStringLiteral("04 499 1000"));
    // Listings 1 and 2 and the sales use RES, and listing 3 uses LIF. No row uses COM, which
    // leaves one category that is defined but empty.
    addCode(900, "CATEGORY", "RES", "Residential", 0);
    addCode(901, "CATEGORY", "LIF", "Lifestyle", 0);
    addCode(902, "CATEGORY", "COM", "Commercial", 0);
    // Listings point here through the link code "S", and so does the third invoice. Code 6 follows
    // on from the contacts 1 to 5 of the base fixture.
    addRow(QStringLiteral("CONTACT"), {{"Code", 6}, {"LinkCode", "S"}, {"Surname", "Law & Co"}, {"Status", "SOL"}});
    // The salespeople's names and phones as printed matter shows them.
    db::Table people(QStringLiteral("CONTACT"));
    people.open();
    for (const auto &[code, first, phone] :
         {std::tuple{2, "Anna", "021 700 2001"}, std::tuple{3, "Ben", "021 700 2002"},
          std::tuple{4, "Cara", "021 700 2003"}}) {
      // The edit below applies to the row the table stands on, so a failed locate must stop here
      // or the name would go to another contact.
      ASSERT_TRUE(people.locate(QStringLiteral("Code"), code));
      people.edit();
      people.field(QStringLiteral("Greeting")).setAsString(QString::fromLatin1(first));
      // The initial is derived from the first name, so "Anna" gives "A.".
      people.field(QStringLiteral("Tit_Init")).setAsString(QString::fromLatin1(first).left(1) + QLatin1Char('.'));
      people.field(QStringLiteral("Ph1")).setAsString(QString::fromLatin1(phone));
      people.field(QStringLiteral("Ph1Type")).setAsString(QStringLiteral("M"));
      ASSERT_TRUE(people.post());
    }
    // One line of this table yields a property, a vendor, a listing, an advert, three activities
    // and a photo. The field ref also names the photo file, and listBy must be the link code of a
    // salesperson.
    struct Home {
      int code;
      const char *ref, *stNo, *street, *suburb, *category, *listBy, *vendor;
      int beds, bathrooms, price, land, floor;
    };
    const Home homes[] = {
        {1, "A001", "12", "Kowhai Road", "Karori", "RES", "A", "Harper", 3, 1, 650000, 612, 140},
        {2, "A002", "7B", "Marine Parade", "Seatoun", "RES", "B", "Ngata", 4, 2, 1250000, 480, 210},
        {3, "A003", "221", "Rimu Valley Road", "Ohariu", "LIF", "A", "Fraser", 5, 3, 980000, 40000, 260},
    };
    for (const Home &h : homes) {
      // Codes are derived from the listing's number: listing 2 has property 102 and vendor 22. The
      // sales and the select helpers work the property code out the same way. Vendors take
      // contacts 21 to 23 and buyers 31 to 33, so the loop can grow to nine homes before a vendor
      // code meets 30.
      const int property = 100 + h.code;
      const int vendor = 20 + h.code;
      addRow(QStringLiteral("PROPERTY"), {{"Code", property},
                                          {"St_No", h.stNo},
                                          {"Street", h.street},
                                          {"Suburb", h.suburb},
                                          {"District", "Wellington"},
                                          {"Beds", h.beds},
                                          {"Bathrooms", h.bathrooms},
                                          {"LandArea", h.land},
                                          {"LandAreaUnit", "M2"},
                                          {"FloorArea", h.floor},
                                          {"FloorAreaUnit", "M2"},
                                          {"GV", h.price - 50000},
                                          {"GV_Date", QDate(2025, 9, 1)},
                                          {"Legal", QStringLiteral("Lot %1 DP 4512").arg(h.code)}});
      // The vendor lives at the property being sold, so street and suburb are shared with it. The
      // phone number ends in the listing's number padded to two digits, 01 for listing 1. No link
      // code is set, as the listing refers to its vendor by Code.
      addRow(QStringLiteral("CONTACT"), {{"Code", vendor},
                                         {"Surname", h.vendor},
                                         {"Tit_Init", "Mr & Mrs"},
                                         {"Greeting", QStringLiteral("%1 family").arg(QString::fromLatin1(h.vendor))},
                                         {"StNo", h.stNo},
                                         {"Street", h.street},
                                         {"Add1", h.suburb},
                                         {"Ph1", QStringLiteral("04 476 10%1").arg(h.code, 2, 10, QLatin1Char('0'))},
                                         {"Ph1Type", "H"},
                                         {"Status", "VEND"}});
      // Listing dates fall a week apart, on 8, 15 and 22 May 2026. ListPrice and CurrPrice start
      // out equal. Property and Vendor hold numeric codes, while ListBy and Solictior hold link
      // codes.
      addRow(QStringLiteral("LISTINGS"), {{"Code", h.code},
                                          {"Ref", h.ref},
                                          {"Property", property},
                                          {"Vendor", vendor},
                                          {"Status", "A"},
                                          {"Category", h.category},
                                          {"Bedrooms", h.beds},
                                          {"ListDate", QDate(2026, 5, 1).addDays(7 * h.code)},
                                          {"ListPrice", h.price},
                                          {"CurrPrice", h.price},
                                          {"ListBy", h.listBy},
                                          {"Solictior", "S"},
                                          {"PriceComment", "Offers over <$>"},
                                          {"KeyDetails", "Keys at the office"}});
      // Each arg() call fills the lowest-numbered marker left, so bedrooms must come before land:
      // listing 1 reads "3 bedrooms on 612 m2".
      addRow(QStringLiteral("ADTEXT"),
             {{"Code", 300 + h.code},
              {"Listing", h.code},
              {"AdNo", 0},
              {"Heading", QStringLiteral("Sunny family home in %1").arg(QString::fromLatin1(h.suburb))},
              {"Text", QStringLiteral("%1 bedrooms on %2 m2, close to schools, shops and the bus. "
                                      "Private outdoor living with all-day sun.")
                           .arg(h.beds)
                           .arg(h.land)}});
      // Open home, appointment and a to-do item for each listing.
      addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                          {"Code", 400 + 3 * h.code},
                                          {"Listing", h.code},
                                          {"Contact", 30 + h.code},
                                          {"TypeID", "OH"},
                                          {"Date_", QDate(2026, 6, 20).addDays(h.code)},
                                          {"Time_", QTime(13, 0)},
                                          {"Description", "Open home"},
                                          {"ShowOn", "Y"},
                                          {"Completed", "N"},
                                          {"Sper", h.listBy}});
      // Activity codes step by three per listing, so the kinds cannot collide: listing 1 has 403,
      // 404 and 405, listing 2 has 406 to 408. These viewings fall on 11 to 13 June, before the
      // fixed now, and are completed. Their contacts are the buyers 31 to 33, whose rows are added
      // after this loop.
      addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                          {"Code", 401 + 3 * h.code},
                                          {"Listing", h.code},
                                          {"Contact", 30 + h.code},
                                          {"TypeID", "AP"},
                                          {"Date_", QDate(2026, 6, 10).addDays(h.code)},
                                          {"Time_", QTime(10, 0)},
                                          {"Description", "Viewing with buyer"},
                                          {"Completed", "Y"},
                                          {"Sper", h.listBy}});
      // Due on 17, 18 and 19 June, within a week after the fixed now, and still open.
      // selectToDoRows finds these rows by Sys_no 1 and the codes 405, 408 and 411, so changing
      // the formula here means changing it there.
      addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                          {"Code", 402 + 3 * h.code},
                                          {"Listing", h.code},
                                          {"Contact", vendor},
                                          {"TypeID", "TD"},
                                          {"Date_", QDate(2026, 6, 16).addDays(h.code)},
                                          {"Description", "Call vendor with feedback"},
                                          {"Completed", "N"},
                                          {"Sper", h.listBy}});
      // The listing's photo: a picture of its own colours under the pictures folder, named by Ref.
      QImage photo(320, 240, QImage::Format_RGB32);
      // Listing 1 gets (40, 120, 160) and listing 3 gets (120, 120, 80), so a picture shown with
      // the wrong listing can be told apart. The blue part reaches 0 at code 5; a sixth home would
      // push it out of range.
      photo.fill(QColor(40 * h.code, 120, 200 - 40 * h.code));
      // The lower 90 rows are painted green over the fill, from 177 at the top to 199 at the
      // bottom by whole-number division. The upper 150 rows keep the listing's own colour.
      for (int y = 150; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
          photo.setPixel(x, y, qRgb(60, 140 + y / 4, 60));
      ASSERT_TRUE(photo.save(pictures.filePath(QString::fromLatin1(h.ref) + QStringLiteral(".bmp")), "BMP"));
    }
    const struct {
      int code;
      const char *surname, *first, *phone;
      int price;
    } buyers[] = {{31, "Tane", "Aroha", "021 555 0101", 700000},
                  {32, "Wilson", "Grace", "021 555 0102", 1300000},
                  {33, "Patel", "Ravi", "021 555 0103", 1000000}};
    // The outer QString around the initial makes a plain string of the sum, which Qt may otherwise
    // leave as a string-builder type that the value list cannot take. Every buyer is given to
    // salesperson "A".
    for (const auto &b : buyers)
      addRow(QStringLiteral("CONTACT"),
             {{"Code", b.code},
              {"Surname", b.surname},
              {"Greeting", b.first},
              {"Tit_Init", QString(QString::fromLatin1(b.first).left(1) + QLatin1Char('.'))},
              {"StNo", QString::number(b.code + 100)},
              {"Street", "Cuba Street"},
              {"Add1", "Te Aro"},
              {"Ph1", b.phone},
              {"Ph1Type", "M"},
              {"EMail", QStringLiteral("%1@example.nz").arg(QString::fromLatin1(b.surname).toLower())},
              {"Price", b.price},
              {"Bedrooms", 3},
              {"Sper", "A"},
              {"Status", "A"}});
    {
      // Invoices refer to a contact by link code, and the loop above sets none, so the first buyer
      // gets hers here. The other two buyers stay without one.
      db::Table buyer(QStringLiteral("CONTACT"));
      buyer.open();
      ASSERT_TRUE(buyer.locate(QStringLiteral("Code"), 31));
      buyer.edit();
      buyer.field(QStringLiteral("LinkCode")).setAsString(invoicedBuyer());
      ASSERT_TRUE(buyer.post());
    }
    // The first buyer's account: an invoice paid in full and one still owing; another contact's
    // invoice never shows on hers.
    const struct {
      int code;
      QString contact;
      const char *description;
      double amount, gst;
      // An empty QVariant means no payment is recorded, which differs from a payment of zero. The
      // first invoice is settled because 460 is 400 plus 60; the second still owes 850 plus 127.5,
      // or 977.5.
      QVariant paid;
    } invoices[] = {{1, invoicedBuyer(), "Market appraisal and report", 400, 60, 460.0},
                    {2, invoicedBuyer(), "Building inspection arranged for the buyer", 850, 127.5, QVariant()},
                    {3, QStringLiteral("S"), "Settlement statement", 90, 13.5, QVariant()}};
    // Invoice numbers are padded to five digits, such as 00001. The dates come out as 30 May, 9
    // June and 19 June 2026.
    for (const auto &i : invoices)
      addRow(QStringLiteral("INVOICECONTACT"), {{"Code", i.code},
                                                {"Contact", i.contact},
                                                {"Invoice", QStringLiteral("%1").arg(i.code, 5, 10, QLatin1Char('0'))},
                                                {"InvoiceType", "I"},
                                                {"InvoiceDate", QDate(2026, 5, 20).addDays(10 * i.code)},
                                                {"Description", i.description},
                                                {"Amount", i.amount},
                                                {"AmountGST", i.gst},
                                                {"AmountPaid", i.paid}});
    const struct {
      // Values are text because one pair of columns serves every kind of field. Each "after"
      // equals what the listing rows above now hold, so the history agrees with the present state.
      const char *ref, *field, *before, *after;
    } changes[] = {
        {"A001", "ListPrice", "695000", "650000"}, {"A002", "Status", "P", "A"}, {"A003", "Bedrooms", "4", "5"}};
    int change = 0;
    for (const auto &c : changes) {
      // Raised before use, so codes run from 1 to 3 and the change times fall on 2, 3 and 4 June.
      ++change;
      addRow(QStringLiteral("LISTINGALTERATIONS"),
             {{"Code", change},
              {"SystemNumber", 1},
              {"UpdateKind", "U"},
              {"Ref", c.ref},
              {"TableName", "LISTINGS"},
              {"FieldName", c.field},
              {"OldValue", c.before},
              {"NewValue", c.after},
              {"UserID", "A"},
              {"ChangeTime", QDateTime(QDate(2026, 6, 1 + change), QTime(11, 15))}});
    }
    // Sale 1 was listed on 20 January and sold on 1 April for 750000 against a list price of
    // 770000; each later sale is a month on and 150000 dearer. SoldBy runs A, B, A.
    // selectSaleAfterListings repeats the figures of sale 1 as plain values.
    for (int s = 1; s <= 3; ++s)
      addRow(QStringLiteral("SALES"), {{"Code", 500 + s},
                                       {"Ref", QStringLiteral("S00%1").arg(s)},
                                       {"Property", 100 + s},
                                       {"Vendor", 20 + s},
                                       {"Buyer", 30 + s},
                                       {"SaleDate", QDate(2026, 3, 1).addMonths(s)},
                                       {"SalePrice", 600000 + 150000 * s},
                                       {"ListDate", QDate(2026, 1, 10).addDays(10 * s)},
                                       {"ListPrice", 620000 + 150000 * s},
                                       {"Beds", 2 + s},
                                       {"Category", "RES"},
                                       {"SoldBy", s % 2 ? "A" : "B"},
                                       {"ListBy", "A"},
                                       {"Source", "O"}});
  }

  // Puts every listing among the selected rows, each with its property, its first buyer and its
  // sale, so whatever a category links follows them.
  static void selectStarterRows() {
    for (int n = 1; n <= 3; ++n) {
      TReportFields f;
      f.GroupId = 1;
      f.SubGroup = n;
      f.Item = n;
      f.TypeID = QStringLiteral("L");
      f.Listing = n;
      f.Prop = 100 + n;
      f.Contact = 30 + n;
      f.Sale = 500 + n;
      // Follows the ListBy of the listings, where only the second belongs to "B".
      f.SperLinkCode = n == 2 ? QStringLiteral("B") : QStringLiteral("A");
      // These are the prices of the listings, in the order of the homes table, and not the list
      // prices stored with the sales.
      const double listPrices[] = {650000, 1250000, 980000};
      f.ListPrice = listPrices[n - 1];
      const QDate listed = QDate(2026, 5, 1).addDays(7 * n);
      // With a valid date and a null time, QDateTime takes midnight, so the row carries a usable
      // date without a time of day.
      f.ListDate = QDateTime(listed, QTime());
      f.DOM = ListingDaysListed(listed, QDate(2026, 6, 15));  // as a listing page hands them over
      f.SalePrice = 600000 + 150000 * n;
      f.SaleDate = QDateTime(QDate(2026, 3, 1).addMonths(n), QTime());
      // Gives 3, 4 and 5, which agrees with both the listing and the sale of the same number.
      f.Beds = 2 + n;
      ReportDS()->AddTmpRow(f);
    }
  }

  // The first listing's sale ticked in the sales gallery after the listings, as the gallery writes
  // a sale row (it gives one no salesperson): its month and the first listing's salesperson now
  // each have rows apart from one another.
  static void selectSaleAfterListings() {
    // These match the stored sale 501: 10 January plus 10 days, and 1 March plus one month.
    const QDate listed(2026, 1, 20), sold(2026, 4, 1);
    TReportFields f;
    f.GroupId = 1;
    // Continues after the numbers 1 to 3 used by selectStarterRows, which is meant to be called
    // first. The April sale month of row 1 then returns in row 4, with May and June between them.
    f.SubGroup = 4;
    f.Item = 4;
    f.TypeID = QStringLiteral("S");
    f.Sale = 501;
    f.Prop = 101;
    f.Contact = 31;
    f.Beds = 3;
    f.ListPrice = 770000;
    f.ListDate = QDateTime(listed, QTime());
    f.SalePrice = 750000;
    f.SaleDate = QDateTime(sold, QTime());
    f.SaleYYMM = SaleYYMM(sold);
    f.SaleMonth = SaleMonthShort(sold);
    // Counted from listing to sale, whereas the listing rows count up to the fixed now.
    f.DOM = SaleDaysOnMarket(listed, sold);
    ReportDS()->AddTmpRow(f);
  }

  // What the to-do list hands over when its to-do items are highlighted and printed: a row per
  // activity, with its Sys_no and Code, written by the to-do module's own walk.
  static void selectToDoRows() {
    // The whole program's tables, as start-up makes them: the report names each activity's
    // contact and listing from them.
    Create_dmKivoGlobal();
    T__dmToDo &todo = Create_dmToDo();
    todo.ApplyFilter({false, QString(), false, QString()});
    // Filter and range are set before the walk below. The window is reckoned from starterNow, so
    // it takes in the open items of 17 to 19 June whatever the real date is.
    todo.ApplyRange(0, 0, ToDoDateWindow(ToDoTab::Next7Days, starterNow().date(), false));
    QList<TActivityKey> keys;
    for (int listing = 1; listing <= 3; ++listing)
      keys << TActivityKey{1, 402 + 3 * listing};
    // The walk writes its rows into the report module passed as the last argument. A failure here
    // returns from this helper alone, so a test that must not go on without the rows has to check
    // HasFatalFailure() after the call.
    ASSERT_TRUE(todo.ForEachSelected(keys, ToDoOp::Tmp, {}, ReportDS()));
  }
};

}  // namespace kivo::test
