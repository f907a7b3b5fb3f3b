// Brackley head-office transfers: FORSALE rows mapped to listings, read twice without doubling,
// the agent's own listings spared from removal, photos queued from the web site, and the sales
// file parsed whole before any sale is written.
#include "StoppingProgress.h"
#include "TransferFixture.h"

#include "transfer/BrackleyTransfer.h"
#include "transfer/ParadoxTable.h"
#include "transfer/ParadoxWriter.h"

#include "db/MemDataset.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

namespace kivo::test {
namespace {

// FORSALE as head office writes it (the fields this transfer reads, as text, dates as dates).
void brackleyForsaleFields(db::MemDataset &t) {
  // Areas, chattels and garaging are text here because the transfer itself takes them apart, as
  // with 850 m2 or Double; only prices and dates have types of their own.
  for (const char *name :
       {"Ref_No",    "Access",      "Agent",    "Listed_By",     "Type",           "Agency_Type", "Market_Type",
        "Status",    "Address",     "Street",   "Vendors",       "Vendor_Address", "Suburb",      "Vendor_Phone_Home",
        "Land_Area", "Floor_Area",  "Chattels", "ExtraChattels", "Teaser",         "Text_1",      "Heating",
        "Garaging",  "Tenants_Name"})
    t.addField(QString::fromLatin1(name), db::FieldType::Alpha, 60);
  t.addField(QStringLiteral("Price"), db::FieldType::Number)
      .addField(QStringLiteral("Low_Range"), db::FieldType::Number)
      .addField(QStringLiteral("High_Range"), db::FieldType::Number)
      .addField(QStringLiteral("Date"), db::FieldType::Date)
      .addField(QStringLiteral("LastChanged"), db::FieldType::Timestamp);
  t.open();
}

// Fills only the columns named and leaves the others null, and each name must be a field of the
// table. An ASSERT in here ends this helper, not the test that called it.
void brackleyForsaleRow(db::MemDataset &t, const QVariantMap &values) {
  ASSERT_TRUE(t.append());
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    t.field(it.key()).setValue(it.value());
  ASSERT_TRUE(t.post());
}

class BrackleyTransfer : public ReadInTest {
protected:
  // The base set-up comes first, as setSystem opens a table. Two own codes, separated by a
  // semicolon, let the tests tell the first own code from any own code. The pictures folder is a
  // temporary one, so nothing lands in a real one.
  void SetUp() override {
    ReadInTest::SetUp();
    setSystem(QStringLiteral("AB;CD"), QStringLiteral("Jo Agent"));
    ASSERT_TRUE(pictures.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
  }
  // Edits the first SYSTEM row if there is one and appends otherwise, so that repeated calls
  // within a test change the same row instead of adding a second.
  static void setSystem(const QString &sper, const QString &sperName) {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    sys.first();
    if (sys.eof())
      ASSERT_TRUE(sys.append());
    else
      ASSERT_TRUE(sys.edit());
    sys.field("Sper").setAsString(sper);
    sys.field("SperName").setAsString(sperName);
    ASSERT_TRUE(sys.post());
  }
  // An empty map means that no listing has this reference, and the tests on cancelling rely on
  // that to show that a row was not written.
  static QVariantMap listing(const QString &ref) {
    db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    QVariantMap m;
    if (!t.locate(QStringLiteral("Ref"), ref))
      return m;
    for (const char *name : {"ListBy", "ListBy2", "Category", "ListType", "PriceComment", "CurrPrice", "Status",
                             "Chattels", "ChattelsExtra", "KeyDetails", "WebSite", "Property"})
      m.insert(QString::fromLatin1(name), t.field(name).value());
    return m;
  }
  // Takes the code found in a listing's Property field. With no such property the map is empty,
  // and its values read as an empty string or 0.
  static QVariantMap property(int code) {
    db::Table t(QStringLiteral("PROPERTY"));
    t.open();
    QVariantMap m;
    if (t.locate(QStringLiteral("Code"), code))
      for (const char *name : {"St_No", "Street", "Suburb", "LandArea", "LandAreaUnit", "Garaging"})
        m.insert(QString::fromLatin1(name), t.field(name).value());
    return m;
  }
  // Runs one whole transfer the way the program would: settings from SYSTEM, read anew on each
  // call so that a setSystem in between counts, and a fresh log whose text is kept in lastLog for
  // the failure messages.
  BrackleyListingsResult read(db::Dataset &forsale, const BrackleyListingOptions &options = {},
                              ProgressSink &progress = NullProgress::instance()) {
    BrackleyListingOptions o = options;
    // A fixed time, unless the test sets its own, keeps the rules on age and the LastTransfer
    // stamp independent of the day the test runs.
    if (!o.now.isValid())
      o.now = QDateTime(QDate(2024, 3, 15), QTime(10, 30));
    TReadInLog log(QStringLiteral("Brackley Transfer"));
    BrackleyListingsResult r =
        ReadBrackleyListings(forsale, BrackleySettingsFromSystem(), o, Create_dmRead(), log, progress);
    lastLog = log.Text();
    return r;
  }

  QTemporaryDir pictures;
  QString lastLog;
};

// ---- Values

TEST(BrackleyValues, ChattelsAreasAndMoney) {
  QString rest;
  // Known chattels become codes in the order of the text; what has no code comes back in rest.
  // Each call sets rest afresh, so Spa Pool is gone after the second one.
  EXPECT_EQ(BrackleyChattelCodes(QStringLiteral("Stove, Blinds, Spa Pool"), rest),
            QStringList({QStringLiteral("ST"), QStringLiteral("BL")}));
  EXPECT_EQ(rest, QStringLiteral("Spa Pool"));
  EXPECT_EQ(BrackleyChattelCodes(QStringLiteral("Curtains,Light Fittings"), rest),
            QStringList({QStringLiteral("CUR"), QStringLiteral("LF")}));
  EXPECT_EQ(rest, QString());

  struct AreaCase {
    QString text;
    bool ok;
    double area;
  };
  for (const AreaCase &c :
       {AreaCase{QStringLiteral("850 m2"), true, 850}, AreaCase{QStringLiteral("1012SQM"), true, 1012},
        AreaCase{QString::fromUtf8("95.5 m\u00b2"), true, 95.5}, AreaCase{QStringLiteral("2 acres"), false, 0}}) {
    // Starts at a value no case expects, so that a call which reports success without setting the
    // area is caught.
    double area = -1;
    EXPECT_EQ(BrackleyArea(c.text, area), c.ok) << c.text.toStdString();
    if (c.ok) {
      EXPECT_DOUBLE_EQ(area, c.area) << c.text.toStdString();
    }
  }
  EXPECT_EQ(BrackleyMoney(450000), QStringLiteral("$450,000"));
  EXPECT_EQ(BrackleyMoney(999), QStringLiteral("$999"));
}

// Bedrooms and toilets are counts: a fraction is dropped, and a figure no count can hold (or no
// number at all) leaves the field unset instead of turning into some other count.
TEST(BrackleyValues, CountsAreTakenOnlyWhereACountHoldsThem) {
  struct CountCase {
    const char *text;
    QVariant count;  // invalid: not taken
  };
  // The cases sit around the limits of a 32-bit int: 2147483647 is the largest and is taken,
  // 2222222222 is beyond it and is not. 2.6 gives 2, cut and not rounded, and the comma in 1,000
  // is skipped.
  for (const CountCase &c :
       {CountCase{"3", 3}, CountCase{"2.6", 2}, CountCase{"1,000", 1000}, CountCase{"2147483647", 2147483647},
        CountCase{"2222222222", {}}, CountCase{"-1e12", {}}, CountCase{"1e300", {}}, CountCase{"nan", {}},
        CountCase{"inf", {}}, CountCase{"three", {}}}) {
    SCOPED_TRACE(c.text);
    // The table has only the three columns under test, so the mapping also has to cope with all
    // the others being absent.
    db::MemDataset forsale;
    for (const char *name : {"Ref_No", "Bedrooms_Number", "WCs"})
      forsale.addField(QString::fromLatin1(name), db::FieldType::Alpha, 60);
    forsale.open();
    brackleyForsaleRow(forsale, {{"Ref_No", "BR1"}, {"Bedrooms_Number", c.text}, {"WCs", c.text}});
    forsale.first();
    const ListingImportRecord r = BrackleyListingRecord(forsale, BrackleySettings{}, 1);
    // The same text goes to two places, the bedrooms to the listing and the WCs to the property's
    // Bathrooms. For a count that is not taken, value() gives an invalid QVariant, which equals
    // the empty one in the case.
    EXPECT_EQ(r.listing.value(QStringLiteral("Bedrooms")), c.count);
    EXPECT_EQ(r.property.value(QStringLiteral("Bathrooms")), c.count);
  }
}

TEST(BrackleyValues, OwnCodesAndTheOneListerCode) {
  BrackleySettings s;
  s.ownCodes = {QStringLiteral("AB"), QStringLiteral("CD")};
  s.actingCode = QStringLiteral("CD");
  EXPECT_EQ(s.OwnListerCode(), QStringLiteral("CD"));  // the signed-in one, never "AB;CD"
  // O is not among the own codes, so the lister falls back to the first of them, AB; a moment ago
  // CD was used because it is in the list.
  s.actingCode = QStringLiteral("O");
  EXPECT_EQ(s.OwnListerCode(), QStringLiteral("AB"));
  EXPECT_TRUE(s.IsOwnCode(QStringLiteral("CD")));
  EXPECT_FALSE(s.IsOwnCode(QStringLiteral("XY")));
  // In an office installation the two questions part ways: listings are put under O, while the
  // code that counts as own is the acting one, KH, and O does not.
  BrackleySettings office;
  office.officeInstall = true;
  office.actingCode = QStringLiteral("KH");
  EXPECT_EQ(office.OwnListerCode(), QStringLiteral("O"));
  EXPECT_TRUE(office.IsOwnCode(QStringLiteral("KH")));
  EXPECT_FALSE(office.IsOwnCode(QStringLiteral("O")));
}

// ---- Listings

TEST_F(BrackleyTransfer, RowsBecomeListingsAndASecondReadDoublesNothing) {
  // The address must be set before the read, since both the listing's WebSite and the photo
  // sources are built from it. Its closing slash is not doubled in the results.
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("BrackleyWebSite"),
                        QStringLiteral("https://brackley.example.com/"));
  db::MemDataset forsale;
  brackleyForsaleFields(forsale);
  brackleyForsaleRow(forsale, {{"Ref_No", "BR100"},
                               {"Agent", "jo agent"},
                               {"Listed_By", "Sam Second"},
                               {"Type", "Unit"},
                               {"Agency_Type", "Exclusive"},
                               {"Market_Type", "Range"},
                               {"Low_Range", 450000},
                               {"High_Range", 500000},
                               {"Status", "Current"},
                               {"Address", "12A Queen Street"},
                               {"Street", "Queen Street"},
                               {"Vendors", "Smith"},
                               {"Suburb", "Remuera"},
                               {"Land_Area", "850 m2"},
                               {"Garaging", "Double"},
                               {"Chattels", "Stove, Blinds, Spa Pool"},
                               {"Access", "Key at office"},
                               {"Date", QDate(2024, 2, 1)}});
  // The counterpart to the first row: an agent who is not the user, an auction, a sold status, and
  // a street that does not occur in the address.
  brackleyForsaleRow(forsale, {{"Ref_No", "BR101"},
                               {"Agent", "Other Person"},
                               {"Market_Type", "Auction"},
                               {"Low_Range", 100},
                               {"High_Range", 300},
                               {"Status", "Sold"},
                               {"Address", "5 Hill Road"},
                               {"Street", "Nowhere Lane"}});
  const BrackleyListingsResult first = read(forsale);
  EXPECT_EQ(first.rows, 2);
  EXPECT_EQ(first.written, 2);
  EXPECT_EQ(first.errors, 0) << lastLog.toStdString();

  const QVariantMap own = listing(QStringLiteral("BR100"));
  // The agent's name matches SperName whatever the case, which makes the listing the user's own.
  EXPECT_EQ(own.value("ListBy").toString(), QStringLiteral("AB"));  // the first own code
  EXPECT_EQ(own.value("Category").toString(), QStringLiteral("RU"));
  EXPECT_EQ(own.value("ListType").toString(), QStringLiteral("EX"));
  EXPECT_EQ(own.value("PriceComment").toString(), QStringLiteral("$450,000-$500,000"));
  // The middle of the range: (450000 + 500000) / 2 = 475000, while the comment keeps both ends.
  EXPECT_EQ(own.value("CurrPrice").toInt(), 475000);
  EXPECT_EQ(own.value("Chattels").toString(), QStringLiteral("ST,BL"));
  EXPECT_EQ(own.value("ChattelsExtra").toString(), QStringLiteral("Spa Pool"));
  EXPECT_EQ(own.value("KeyDetails").toString(), QStringLiteral("Key at office"));
  EXPECT_EQ(own.value("WebSite").toString(), QStringLiteral("https://brackley.example.com/BR100"));
  const QVariantMap prop = property(own.value("Property").toInt());
  // The number is what stands before the street in the address: 12A Queen Street without Queen
  // Street leaves 12A.
  EXPECT_EQ(prop.value("St_No").toString(), QStringLiteral("12A"));
  EXPECT_EQ(prop.value("Street").toString(), QStringLiteral("Queen Street"));
  EXPECT_DOUBLE_EQ(prop.value("LandArea").toDouble(), 850);
  EXPECT_EQ(prop.value("LandAreaUnit").toString(), QStringLiteral("M2"));
  EXPECT_EQ(prop.value("Garaging").toInt(), 2);

  const QVariantMap other = listing(QStringLiteral("BR101"));
  EXPECT_EQ(other.value("ListBy").toString(), QStringLiteral("O"));
  EXPECT_EQ(other.value("ListType").toString(), QStringLiteral("AUC"));
  EXPECT_EQ(other.value("Status").toString(), QStringLiteral("S"));
  const QVariantMap otherProp = property(other.value("Property").toInt());
  // Nowhere Lane is not part of 5 Hill Road, so nothing can be split off: the number stays empty
  // and the whole address goes into Street.
  EXPECT_EQ(otherProp.value("St_No").toString(), QString());
  EXPECT_EQ(otherProp.value("Street").toString(), QStringLiteral("5 Hill Road"));

  // Five pictures from the web site for the current listing only, picture 1 at house_pics.
  ASSERT_EQ(first.photos.sources.size(), 5);
  // The list counts from 0 while the pictures count from 1, so index 3 is picture 4. The first
  // picture differs from the fourth in both its folder and its suffix, _I in place of a number.
  EXPECT_EQ(first.photos.sources.at(0), QStringLiteral("https://brackley.example.com/house_pics/BR100_I.jpg"));
  EXPECT_EQ(first.photos.sources.at(3), QStringLiteral("https://brackley.example.com/HotPropertiesPhotos/BR100_4.jpg"));
  // The second agent's name waits in the translation table for a code.
  EXPECT_EQ(rows(QStringLiteral("AGENTCODETRANSLATION"), QStringLiteral("ExternalAgentName = 'Sam Second'")), 1);
  // BrackleyExtra keeps a record of each reference read; its Comment turns from New to Updated
  // with the second read, and the count staying at 2 shows that the records are reused.
  EXPECT_EQ(rows(QStringLiteral("BrackleyExtra"), QStringLiteral("Comment = 'New'")), 2);

  // Counted between the two reads, so that the second is measured against what the first left. Its
  // written count is 2 again, because updates count as written too.
  const int listings = rows(QStringLiteral("LISTINGS"));
  const int properties = rows(QStringLiteral("PROPERTY"));
  const BrackleyListingsResult second = read(forsale);
  EXPECT_EQ(second.written, 2);
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), listings);
  EXPECT_EQ(rows(QStringLiteral("PROPERTY")), properties);
  EXPECT_EQ(rows(QStringLiteral("BrackleyExtra"), QStringLiteral("Comment = 'Updated'")), 2);
  EXPECT_EQ(rows(QStringLiteral("sales")), 0);  // the listings archive creates no sale
}

TEST_F(BrackleyTransfer, OptionsLeaveListingsAsTheOfficeKeepsThem) {
  db::MemDataset forsale;
  brackleyForsaleFields(forsale);
  brackleyForsaleRow(forsale, {{"Ref_No", "BR200"},
                               {"Agent", "Jo Agent"},
                               {"Address", "1 Kowhai"},
                               {"Street", "Kowhai"},
                               {"Vendors", "First"},
                               {"Teaser", "Old heading"},
                               {"Text_1", "Old text"}});
  read(forsale);
  // Reading has moved the dataset through its rows, so it has to go back to the first before the
  // edit; the same holds for the later edit below.
  forsale.first();
  ASSERT_TRUE(forsale.edit());
  forsale.field("Address").setAsString(QStringLiteral("9 Rimu"));
  forsale.field("Street").setAsString(QStringLiteral("Rimu"));
  forsale.field("Text_1").setAsString(QStringLiteral("New text"));
  forsale.field("Status").setAsString(QStringLiteral("Under Offer"));
  // This is 74 days before the fixed 15 March 2024. It makes no difference until ignoreUnchanged
  // is set further down, where the limit is 14 days.
  forsale.field("LastChanged").setAsDateTime(QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
  ASSERT_TRUE(forsale.post());

  BrackleyListingOptions options;  // adverts kept by default
  options.dontChangeAddress = true;
  read(forsale, options);
  const QVariantMap l = listing(QStringLiteral("BR200"));
  // Under Offer arrives as C although the address and the advert are held back: the options
  // protect single parts of a listing, not the listing as a whole.
  EXPECT_EQ(l.value("Status").toString(), QStringLiteral("C"));
  EXPECT_EQ(property(l.value("Property").toInt()).value("Street").toString(), QStringLiteral("Kowhai"));
  db::Table ad(QStringLiteral("ADTEXT"));
  ad.open();
  // Looks through all adverts for the text of the first read; had New text replaced it, none would
  // match.
  bool foundOld = false;
  for (ad.first(); !ad.eof(); ad.next())
    foundOld = foundOld || ad.field("Text").asString() == QLatin1String("Old text");
  EXPECT_TRUE(foundOld);

  // Own listing with "Do not update MY listings": left alone.
  forsale.first();
  ASSERT_TRUE(forsale.edit());
  forsale.field("Status").setAsString(QStringLiteral("Withdrawn"));
  ASSERT_TRUE(forsale.post());
  // The listing came in under the user's name, so it counts as own. Withdrawn would otherwise have
  // changed the status, which is why C afterwards proves that the row was left alone.
  BrackleyListingOptions mine;
  mine.dontUpdateMine = true;
  const BrackleyListingsResult kept = read(forsale, mine);
  EXPECT_EQ(kept.kept, 1);
  EXPECT_EQ(listing(QStringLiteral("BR200")).value("Status").toString(), QStringLiteral("C"));

  // Unchanged for longer than the days: skipped, but still renewed in BrackleyExtra.
  BrackleyListingOptions recent;
  // A new set of options without dontUpdateMine, so that the row is skipped for its age and not
  // for its owner.
  recent.ignoreUnchanged = true;
  recent.ignoreDays = 14;
  const BrackleyListingsResult old = read(forsale, recent);
  EXPECT_EQ(old.skippedOld, 1);
  EXPECT_EQ(listing(QStringLiteral("BR200")).value("Status").toString(), QStringLiteral("C"));
  db::Table extra(QStringLiteral("BrackleyExtra"));
  extra.open();
  ASSERT_TRUE(extra.locate(QStringLiteral("Ref"), QStringLiteral("BR200")));
  // The stamp is the fixed time from read(). Removal goes by LastTransfer, so a skipped listing
  // that is still in head office's file must be renewed here, or it would count as stale after a
  // while.
  EXPECT_EQ(extra.field("LastTransfer").asDateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
}

TEST_F(BrackleyTransfer, RemovalSparesEveryOwnCodeAndTheOfficeInstallation) {
  // CD is the second of the two own codes, so a comparison with the first alone would let this
  // listing be removed.
  addRow(QStringLiteral("LISTINGS"), {{"Ref", "OWN1"}, {"ListBy", "CD"}});
  addRow(QStringLiteral("LISTINGS"), {{"Ref", "OTHER1"}, {"ListBy", "XY"}});
  addRow(QStringLiteral("LISTINGS"), {{"Ref", "FRESH1"}, {"ListBy", "XY"}});
  const QDate today(2024, 3, 15);
  // One day past the limit of 30 used below, so OWN1 and OTHER1 are equally old and only the
  // lister tells them apart; FRESH1 has the same lister as OTHER1 and differs by its age of two
  // days.
  const QDateTime old = today.addDays(-31).startOfDay();
  addRow(QStringLiteral("BrackleyExtra"), {{"Ref", "OWN1"}, {"Comment", "New"}, {"LastTransfer", old}});
  addRow(QStringLiteral("BrackleyExtra"), {{"Ref", "OTHER1"}, {"Comment", "New"}, {"LastTransfer", old}});
  addRow(QStringLiteral("BrackleyExtra"),
         {{"Ref", "FRESH1"}, {"Comment", "New"}, {"LastTransfer", today.addDays(-2).startOfDay()}});
  EXPECT_EQ(BrackleyStaleListings(BrackleySettingsFromSystem(), 30, today), QStringList{QStringLiteral("OTHER1")});
  // With * in place of the codes the installation is the office's, and then even OTHER1 is no
  // longer offered for removal.
  setSystem(QStringLiteral("*"), QStringLiteral("Jo Agent"));
  EXPECT_EQ(BrackleyStaleListings(BrackleySettingsFromSystem(), 30, today), QStringList());
}

TEST_F(BrackleyTransfer, ForsaleReadThroughParadox) {
  // This local hides the fixture's rows() counter, so the test checks through the result and
  // listing() instead.
  db::MemDataset rows;
  brackleyForsaleFields(rows);
  brackleyForsaleRow(rows, {{"Ref_No", "PX1"}, {"Status", "Current"}, {"Address", "3 C St"}, {"Street", "C St"}});
  QTemporaryDir dir;
  QString error;
  // The rows go to disk and back, so the mapping is tried with the field types and values the
  // Paradox reader gives, not only with those of a MemDataset.
  ASSERT_TRUE(WriteParadoxTable(QDir(dir.path()).filePath(QStringLiteral("FORSALE.DB")), rows, error))
      << error.toStdString();
  ParadoxTable forsale;
  ASSERT_TRUE(forsale.load(QDir(dir.path()).filePath(QStringLiteral("FORSALE.DB")))) << forsale.error().toStdString();
  const BrackleyListingsResult r = read(forsale);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(listing(QStringLiteral("PX1")).value("Status").toString(), QStringLiteral("A"));
  EXPECT_TRUE(r.photos.sources.isEmpty());  // no web site set: nothing queued
}

// ---- Sales

TEST(BrackleySalesFile, ParsedWholeOrRefusedNamingTheLine) {
  const BrackleySalesFile good = ParseBrackleySales("S1,450000,01/03/2024\r\n\r\nS2,300000,2/3/2024 14:30\r\n",
                                                    QStringLiteral("brackleysales.csv"));
  ASSERT_TRUE(good.ok()) << good.error.toStdString();
  ASSERT_EQ(good.sales.size(), 2);
  EXPECT_EQ(good.sales.at(1).date, QDateTime(QDate(2024, 3, 2), QTime(14, 30)));
  EXPECT_EQ(good.sales.at(1).line, 3);
  struct Bad {
    QByteArray bytes;
    int line;
  };
  // A bad price on the second line, a date that does not exist, a missing column and a zero byte.
  // The last needs its explicit length of 6, as the text would otherwise end at that byte.
  for (const Bad &b : {Bad{"S1,450000,01/03/2024\nS2,45x,01/03/2024\n", 2}, Bad{"S1,450000,31/02/2024\n", 1},
                       Bad{"S1,450000\n", 1}, Bad{QByteArray("S1,\0,1", 6), 1}}) {
    const BrackleySalesFile f = ParseBrackleySales(b.bytes, QStringLiteral("brackleysales.csv"));
    EXPECT_FALSE(f.ok()) << b.bytes.toStdString();
    EXPECT_EQ(f.errorLine, b.line) << f.error.toStdString();
    EXPECT_TRUE(f.sales.isEmpty());
  }
}

TEST_F(BrackleyTransfer, SalesWrittenOnceForListingsThatExist) {
  db::MemDataset forsale;
  brackleyForsaleFields(forsale);
  brackleyForsaleRow(forsale, {{"Ref_No", "S1"}, {"Status", "Current"}, {"Address", "4 Totara"}, {"Street", "Totara"}});
  // The listing has to be there first, because a sale is written only for a reference that has
  // one; NOPE has none and leaves no trace in the report.
  read(forsale);
  const BrackleySalesFile f =
      ParseBrackleySales("S1,450000,01/03/2024\nNOPE,1,01/03/2024\n", QStringLiteral("brackleysales.csv"));
  ASSERT_TRUE(f.ok());
  TReadInLog log(QStringLiteral("Sales History Transfer"));
  // The date as the program writes dates, whatever the desktop's language (the United States'
  // puts the month first).
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QStringList report = WriteBrackleySales(f.sales, Create_dmRead(), log);
  // Put back before the first ASSERT, which would leave the test at once and let the United
  // States' locale reach the tests after it.
  QLocale::setDefault(before);
  ASSERT_EQ(report.size(), 1) << log.Text().toStdString();
  EXPECT_EQ(report.at(0), QStringLiteral("New Sale: S1 (4 Totara); Sold For 450000 on 01/03/2024"));
  EXPECT_EQ(listing(QStringLiteral("S1")).value("Status").toString(), QStringLiteral("S"));
  EXPECT_EQ(rows(QStringLiteral("sales")), 1);
  TReadInLog again(QStringLiteral("Sales History Transfer"));
  // The same sales again give an empty report and no second row, so a file may be read twice.
  EXPECT_TRUE(WriteBrackleySales(f.sales, Create_dmRead(), again).isEmpty());
  EXPECT_EQ(rows(QStringLiteral("sales")), 1);
}

// Each row is reported as it is taken; a Cancel stops the read before the next row, the listings
// before it whole and nothing of the rows after it written.
TEST_F(BrackleyTransfer, EachRowIsReportedAndACancelStopsBeforeTheNext) {
  db::MemDataset forsale;
  brackleyForsaleFields(forsale);
  for (const char *ref : {"BC1", "BC2", "BC3"})
    brackleyForsaleRow(forsale,
                       {{"Ref_No", ref}, {"Status", "Current"}, {"Address", "4 Totara"}, {"Street", "Totara"}});
  // Stops after one row, so the result counts one row taken out of three, and the reports end at 1
  // of 3.
  StoppingProgress stopping(1);
  const BrackleyListingsResult stopped = read(forsale, {}, stopping);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.rows, 1);
  EXPECT_EQ(stopping.reports, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}}));
  EXPECT_FALSE(listing(QStringLiteral("BC1")).isEmpty());
  EXPECT_TRUE(listing(QStringLiteral("BC2")).isEmpty());
  EXPECT_TRUE(listing(QStringLiteral("BC3")).isEmpty());
  EXPECT_TRUE(lastLog.contains(QStringLiteral("the transfer was cancelled"))) << lastLog.toStdString();
  // The listing's property is looked up through its code, to show that the row taken before the
  // stop was written with all its parts.
  const int firstProperty = listing(QStringLiteral("BC1")).value("Property").toInt();
  EXPECT_EQ(property(firstProperty).value("Street").toString().trimmed(), QStringLiteral("Totara"));

  StoppingProgress whole;
  // The next read begins at the first row again, whatever row the stopped one had reached. BC1 is
  // updated and the other two are added, which makes three listings and not four.
  const BrackleyListingsResult all = read(forsale, {}, whole);
  EXPECT_FALSE(all.cancelled);
  EXPECT_EQ(whole.reports.last(), qMakePair(qint64(3), qint64(3)));
  EXPECT_FALSE(listing(QStringLiteral("BC3")).isEmpty());
  EXPECT_EQ(rows(QStringLiteral("LISTINGS"), QStringLiteral("Ref LIKE 'BC%'")), 3);

  const BrackleySalesFile f = ParseBrackleySales("BC1,1000,01/03/2024\nBC2,2000,01/03/2024\n", "brackleysales.csv");
  ASSERT_TRUE(f.ok());
  TReadInLog log(QStringLiteral("Sales History Transfer"));
  // The sales follow the same rule as the listings: BC1 is written and reported, then the stop
  // comes, and BC2 gets neither a sale nor the status S.
  StoppingProgress sales(1);
  EXPECT_EQ(WriteBrackleySales(f.sales, Create_dmRead(), log, sales).size(), 1);
  EXPECT_TRUE(sales.cancelled());
  EXPECT_EQ(rows(QStringLiteral("sales")), 1);
  EXPECT_NE(listing(QStringLiteral("BC2")).value("Status").toString(), QStringLiteral("S"));
}

}  // namespace
}  // namespace kivo::test
