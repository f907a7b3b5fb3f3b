// The KPX export read into listings: the value rules, the column map, and whole files written on
// the database (read twice, own listings, status updates, records that cannot be read, files
// refused), then the photo downloads of the listings read in, against a loopback web server.
#include "TinyHttpServer.h"
#include "TransferFixture.h"

#include "transfer/KPXListing.h"
#include "transfer/ReadInLog.h"

#include "net/WebGetDownload.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace kivo::test {
namespace {

// ---- Rules

TEST(KPXRules, PricesDatesAddressesAndPhones) {
  // Blanks, commas and the dollar sign are skipped, and a range gives its midpoint: 450000 and
  // 500000 make 475000, while 3-4 makes 3 because the half is dropped. With one end missing the
  // other counts alone. Text without a number, or a number too large for an int, gives 0.
  const std::pair<const char *, int> prices[] = {{"$450 000 - $500 000", 475000},
                                                 {"$450,000", 450000},
                                                 {"- $500 000", 500000},
                                                 {"$450 000 -", 450000},
                                                 {"Auction", 0},
                                                 {"", 0},
                                                 {"99999999999", 0},
                                                 {"3-4", 3}};
  for (const auto &[text, price] : prices)
    EXPECT_EQ(KPXPrice(QString::fromLatin1(text)), price) << text;

  // The day comes first, so 1/03 is 1 March, and the two-digit year 24 is read as 2024. A day the
  // month lacks (31 February) and a date with the year first both give an invalid date.
  EXPECT_EQ(ConvertKPXDate(QStringLiteral("1/03/2024")).date(), QDate(2024, 3, 1));
  EXPECT_EQ(ConvertKPXDate(QStringLiteral("25/12/2023 14:30")), QDateTime(QDate(2023, 12, 25), QTime(14, 30)));
  EXPECT_EQ(ConvertKPXDate(QStringLiteral("5/6/24")).date(), QDate(2024, 6, 5));
  for (const char *none : {"", "  ", "31/02/2024", "2024-03-01", "soon"})
    EXPECT_FALSE(ConvertKPXDate(QString::fromLatin1(none)).isValid()) << none;

  QString stNo, street, add2, add3;
  // Two blanks part the pieces and a single blank stays inside one. The last output takes all that
  // is left, so Big Town and NZ stay together with their two blanks.
  SplitAddressFull(QStringLiteral("12A Main Road  Suburbia  Big Town  NZ"), stNo, street, add2, add3);
  EXPECT_EQ(QStringList({stNo, street, add2, add3}), QStringList({"12A", "Main Road", "Suburbia", "Big Town  NZ"}));
  // The same four variables are passed again, so parts this address lacks must come back empty and
  // not keep Suburbia from the call before. It does not start with a number, so the whole text is
  // the street.
  SplitAddressFull(QStringLiteral("PO Box 5"), stNo, street, add2, add3);
  EXPECT_EQ(QStringList({stNo, street, add2, add3}), QStringList({"", "PO Box 5", "", ""}));
  // Phone numbers are parted by two blanks as well, and the third entry takes the rest: 03 3 and
  // 04 4 are not split.
  EXPECT_EQ(SplitPhoneNumber(QStringLiteral("09 111  021 222  03 3  04 4")),
            QStringList({"09 111", "021 222", "03 3  04 4"}));
  EXPECT_EQ(SplitPhoneNumber(QString()), QStringList());

  KPXValues v({"ListingNo", "Note", "Note", "Unread"});
  v.SetRecord({"kp1", "Kay#s", "second", "x"});
  EXPECT_EQ(v.Value(QStringLiteral("Note")), QStringLiteral("Kay's")) << "the first name of two; # is an apostrophe";
  EXPECT_EQ(v.Value(QStringLiteral("note")), QString()) << "names are matched with their case";
  EXPECT_EQ(v.Value(QStringLiteral("Absent")), QString());
  v.Value(QStringLiteral("Absent"));
  // A name that was asked for and not found is listed once, however often it was asked for: Absent
  // was read twice.
  EXPECT_EQ(v.Missing(), QStringList({"note", "Absent"}));
  // Unused goes by column, not by name. Value reads the first Note only, so the second one is
  // still listed, beside the two columns that were not asked for.
  EXPECT_EQ(v.Unused(), QStringList({"ListingNo", "Note", "Unread"}));
}

// One record of the given columns through the column map.
ListingImportRecord kpxRecord(const QList<std::pair<const char *, const char *>> &columns,
                              const KPXListingNow &now = {}, const KPXReadInOptions &options = {}) {
  QStringList names, values;
  for (const auto &[name, value] : columns) {
    names << QString::fromLatin1(name);
    values << QString::fromUtf8(value);
  }
  // Values belong to names by position, which is why the loop above fills both lists together.
  // With the default now, the record is mapped as one of a new listing.
  KPXValues v(names);
  v.SetRecord(values);
  return KPXListingRecord(v, options, now, ReadInPlace{QStringLiteral("mergedata.txt"), 2, QStringLiteral("KP1")});
}

TEST(KPXRules, TheColumnMapGathersFeaturesCommentsAndCodes) {
  // The listing as it stands before the record is applied. Its codes are where BuyerReq starts
  // from, and hasListPrice keeps a Price column from setting ListPrice.
  KPXListingNow existing;
  existing.exists = true;
  existing.buyerReq = QStringLiteral("POOL,SPA,GAR");
  existing.hasListPrice = true;
  // columns, existing listing?, field (L listing, A advert, V vendor, P property), expected
  struct Case {
    const char *what;
    QList<std::pair<const char *, const char *>> columns;
    // True passes existing, false a listing not there yet. The row in which N removes a code needs
    // true, since a new listing has no codes to lose.
    bool exists;
    char table;
    const char *field;
    // The type held here also picks the comparison in the loop: QString compares as text, QDate as
    // a date, anything else as a number.
    QVariant expected;
  };
  // Each row is mapped alone, with just its own columns in the header. In Features, Y gives the
  // bare label, while N, N.A. and a blank give nothing. For BuyerReq the row with an existing
  // listing starts from POOL,SPA,GAR: Pool N takes out POOL, the empty Spa leaves SPA, and Ens. Y
  // puts ENS at the end. Chattels starts from nothing even for an existing listing, and a count
  // such as 2 for TVArl sets its code as Y does.
  const Case cases[] = {
      {"Y adds the label, in the map's order",
       {{"Bar", "Y"}, {"Pool", "Y"}},
       false,
       'A',
       "Features",
       QStringLiteral("Pool; Bar")},
      {"other values add label=value",
       {{"Grgs", "Double"}, {"Access", "N"}, {"Deck", "N.A."}, {"Fan", " "}},
       false,
       'A',
       "Features",
       QStringLiteral("Garages=Double")},
      {"Y adds a buyer code", {{"Pool", "Y"}, {"Spa", "Yes"}}, false, 'L', "BuyerReq", QStringLiteral("POOL,SPA")},
      {"N removes an existing code, empty keeps it",
       {{"Pool", "N"}, {"Spa", ""}, {"Ens.", "Y"}},
       true,
       'L',
       "BuyerReq",
       QStringLiteral("SPA,GAR,ENS")},
      {"chattels start empty",
       {{"Stove", "Y"}, {"Blinds", "N"}, {"TVArl", "2"}},
       true,
       'L',
       "Chattels",
       QStringLiteral("ST,TVA")},
      {"comments",
       {{"Remarks", "Quiet"}, {"Agency", "M"}},
       false,
       'A',
       "OtherFeatures",
       QStringLiteral("Agency Type=M; Remarks=Quiet")},
      {"an unknown status is a comment",
       {{"Status", "Pending"}},
       false,
       'A',
       "OtherFeatures",
       QStringLiteral("Listing Status=Pending")},
      {"price comment",
       {{"Price", "$450 000 - $500 000"}},
       false,
       'L',
       "PriceComment",
       QStringLiteral("$450,000 - $500,000")},
      {"price", {{"Price", "$450 000 - $500 000"}}, false, 'L', "CurrPrice", 475000},
      {"list price when empty", {{"Price", "$450 000"}}, false, 'L', "ListPrice", 450000},
      {"both bedroom counts", {{"SglBdrms", "2"}, {"DblBdrms", "3"}}, false, 'L', "BedCmt", QStringLiteral("2S 3D")},
      {"singles alone", {{"SglBdrms", "2"}}, false, 'L', "BedCmt", QStringLiteral("2S ")},
      {"no counts", {{"SglBdrms", ""}}, false, 'L', "BedCmt", QString()},
      {"excluded chattels after the others",
       {{"ExcludedChattels", "Spa pool"}, {"OtherChattels", "Dryer"}},
       false,
       'L',
       "ChattelsExtra",
       QStringLiteral("Dryer\r\nEXCLUDING: Spa pool")},
      {"advert body lines", {{"Advert.Body", "Sunny|||Warm"}}, false, 'A', "Text", QStringLiteral("Sunny\r\nWarm")},
      {"suburb case", {{"Suburb", "MOUNT EDEN"}}, false, 'P', "Suburb", QStringLiteral("Mount Eden")},
      {"unit and number", {{"UnitNo.", "2"}, {"StNo", "14"}}, false, 'P', "St_No", QStringLiteral("2 14")},
      {"tenure", {{"Ten.", "Crosslease"}}, false, 'P', "Tenure", QStringLiteral("C")},
      {"category", {{"TypeID", "Lifestyle"}}, false, 'L', "Category", QStringLiteral("LB")},
      {"square metres", {{"L.AreaUnits", "SQM"}, {"L.Area", "1,012 m"}}, false, 'P', "LandArea", 1012.0},
      {"age digits", {{"Age", "1970s"}}, false, 'P', "YearBuilt", QStringLiteral("1970")},
      {"age that is none", {{"Age", "old"}}, false, 'A', "Features", QStringLiteral("Approx Age=old")},
      {"consultant", {{"ListingConsultant", "AB"}}, true, 'V', "Sper", QStringLiteral("AB")},
      {"vendor of a new listing", {{"Vendor1Name", "Kay Trust"}}, false, 'V', "Surname", QStringLiteral("Kay Trust")},
      {"listing date", {{"ListDate", "1/03/2024"}}, false, 'L', "ListDate", QDate(2024, 3, 1)},
  };
  for (const Case &c : cases) {
    const ListingImportRecord r = kpxRecord(c.columns, c.exists ? existing : KPXListingNow{});
    // This refers into r, so r has to be a named object that lives to the end of the round.
    const QVariantMap &map = c.table == 'L'   ? r.listing
                             : c.table == 'A' ? r.advert
                             : c.table == 'V' ? r.vendor
                                              : r.property;
    // A field the map did not set gives an invalid QVariant, which reads as empty text. The row
    // without counts therefore passes whether BedCmt is empty or absent.
    const QVariant got = map.value(QString::fromLatin1(c.field));
    if (c.expected.typeId() == QMetaType::QString)
      EXPECT_EQ(got.toString(), c.expected.toString()) << c.what;
    else if (c.expected.typeId() == QMetaType::QDate)
      EXPECT_EQ(got.toDate(), c.expected.toDate()) << c.what;
    else
      EXPECT_EQ(got.toDouble(), c.expected.toDouble()) << c.what;
  }

  // What an existing listing keeps.
  const ListingImportRecord kept =
      kpxRecord({{"Price", "$450 000"}, {"Vendor1Name", "New Name"}, {"Status", "Sold"}}, existing);
  EXPECT_FALSE(kept.listing.contains("ListPrice")) << "a listing price already there stays";
  EXPECT_FALSE(kept.vendor.contains("Surname")) << "the vendor's name stays when asked";
  EXPECT_FALSE(kept.listing.contains("ListBy")) << "an existing listing keeps its lister";
  EXPECT_EQ(kept.listing["Status"], QStringLiteral("S"));
  KPXReadInOptions noCodes;
  // With agent codes off, the consultant is not stored as the lister: ListBy gets O, and AB moves
  // to the advert's comments so that it is not lost.
  noCodes.useAgentCodes = false;
  const ListingImportRecord comment = kpxRecord({{"ListingConsultant", "AB"}}, {}, noCodes);
  EXPECT_EQ(comment.listing["ListBy"], QStringLiteral("O"));
  EXPECT_EQ(comment.advert["OtherFeatures"], QStringLiteral("Listing Consultant=AB"));
  const ListingImportRecord sold = kpxRecord(
      {{"Status", "Sold"}, {"SaleDate", "2/03/2024"}, {"SalePrice", "$512 345.60"}, {"SellingConsultant", "CD"}});
  EXPECT_TRUE(sold.hasSale);
  // A sale price is rounded to whole dollars, 512345.60 to 512346, whereas the midpoint of a price
  // range drops its half.
  EXPECT_EQ(sold.salePrice, 512346);
  EXPECT_EQ(sold.saleDate, QDate(2024, 3, 2));
  EXPECT_EQ(sold.saleSeller, QStringLiteral("CD"));
  // A sale needs its date: Sold with a price but an empty SaleDate makes none.
  EXPECT_FALSE(kpxRecord({{"Status", "Sold"}, {"SaleDate", ""}, {"SalePrice", "5"}}).hasSale);
}

// ---- Files on the database

const QByteArray kKPXHeader =
    "ListingNo,Status,Price,ListingConsultant,Vendor1Name,Vendor1Address,Vendor1Phone,Advert.Body,Pool,Bar,SglBdrms,"
    "DblBdrms,Suburb,StNo,Street,SaleDate,SalePrice,SellingConsultant\r\n";

// Runs whole files through ReadKPXFile on the test database. A test writes a file with file(),
// reads it with read() and looks up the stored rows with field(). Google Test builds a new object
// for each test, so the folder, file numbers and lists start fresh. Within one test the log is
// replaced at each read, while shown, shownValues and photoRefs go on growing.
class KPXReadTest : public ReadInTest {
protected:
  void SetUp() override {
    ReadInTest::SetUp();
    ASSERT_TRUE(work.isValid());
    // The closing slash matters: the photo test forms its expected targets by putting the file
    // name straight behind this path.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"),
                          work.path() + QStringLiteral("/pics/"));
    QDir().mkpath(work.path() + QStringLiteral("/pics"));
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    sys.first();
    // SYSTEM is used through its first row, which is made here if the table is empty and changed
    // if it is not.
    ASSERT_TRUE(sys.eof() ? sys.append() : sys.edit());
    // The user's own agent codes. Listings by AB or CD count as own in the tests below; those by
    // XY do not.
    sys.field("Sper").setAsString(QStringLiteral("AB;CD"));
    // An old date to compare with: a refused file must leave it, and a file that is read must
    // replace it.
    sys.field("LastTransfer").setAsDateTime(QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
    ASSERT_TRUE(sys.post());
  }
  // The number in the name counts up within a test, so the first file is mergedata1.txt, the name
  // looked for in the log. The time in made becomes the file's modification time, which the read
  // records as the last transfer.
  QString file(const QByteArray &bytes, const QDateTime &made = QDateTime(QDate(2024, 3, 14), QTime(17, 0))) {
    const QString path = work.filePath(QStringLiteral("mergedata%1.txt").arg(++files));
    QFile f(path);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The time is set in a second opening, after the first close has written out the bytes, so
    // that writing does not move it again. ReadWrite keeps the content; WriteOnly would empty the
    // file.
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.setFileTime(made, QFileDevice::FileModificationTime));
    f.close();
    return path;
  }
  KPXReadResult read(const QString &path, KPXReadInOptions options = {}) {
    // A new log for each read, so logText() tells of the latest read only.
    log = std::make_unique<TReadInLog>(QStringLiteral("Read In KPX Data"));
    KPXReadHooks hooks;
    hooks.showRecord = [this](const QStringList &names, const QStringList &values, const QString &message) {
      // The message and the values are added in the same call, so the same index in shown and
      // shownValues means the same record.
      shown << message;
      EXPECT_FALSE(names.isEmpty());
      shownValues << values;
    };
    // The list is handed over by address and kept between reads, which lets a test see whether
    // reading a file twice adds a reference twice.
    return ReadKPXFile(path, Create_dmRead(), *log, options, hooks, &photoRefs);
  }
  // Finds the listing by its reference, then follows its Property or Vendor code to the row in the
  // other table. A missing row gives a marker text such as <no listing>, so a test can tell it
  // from a field that is empty.
  static QVariant field(const QString &table, const QString &ref, const QString &name) {
    db::Table listings(QStringLiteral("LISTINGS"));
    listings.open();
    if (!listings.locate(QStringLiteral("Ref"), ref))
      return QStringLiteral("<no listing>");
    if (table == QLatin1String("LISTINGS"))
      return listings.field(name).value();
    db::Table t(table);
    t.open();
    const QString link = table == QLatin1String("PROPERTY") ? QStringLiteral("Property") : QStringLiteral("Vendor");
    // ADTEXT is linked the other way round: its Listing field holds the listing's Code, so the
    // listing has no link to follow.
    if (table == QLatin1String("ADTEXT")) {
      db::Table ad(QStringLiteral("ADTEXT"));
      ad.open();
      return ad.locate(QStringLiteral("Listing"), listings.field("Code").asInteger())
                 ? ad.field(name).value()
                 : QVariant(QStringLiteral("<no advert>"));
    }
    return t.locate(QStringLiteral("Code"), listings.field(link).asInteger()) ? t.field(name).value()
                                                                              : QVariant(QStringLiteral("<no row>"));
  }
  // SYSTEM keeps the day of the last transfer.
  static QDate lastTransfer() {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    sys.first();
    return sys.field("LastTransfer").asDateTime().date();
  }
  std::string logText() const { return log ? log->Lines().join('\n').toStdString() : std::string(); }

  QTemporaryDir work;
  int files = 0;
  std::unique_ptr<TReadInLog> log;
  QStringList shown;
  QList<QStringList> shownValues;
  QStringList photoRefs;
};

const QByteArray kKPXFile =
    kKPXHeader +
    "kp101,Available,$450 000 - $500 000,AB,Kay#s Trust,12A Main Road  Suburbia  Town,09 111  021 222,Big house\r\n"
    "on a hill,Y,Y,2,3,TAKAPUNA,5,Hurstmere Road,,,\r\n"
    "kp102,Available,$300 000,ZZ,Lee,1 Oak St,,Text with, a comma,N,N,,,Devonport,1,Oak St,,,\r\n"
    "kp103,Sold,$600 000,XY,Ngata,,,Sold house,,,,,Belmont,9,Lake Road,1/03/2024,$598 000,CD\r\n"
    "KP1234567890123,Available,1,XY,Long,,,,,,,,Belmont,1,A St,,,\r\n"
    "kp104,Pending,,XY,Ruru,,,,,,,,Belmont,3,B St,,,\r\n";

TEST_F(KPXReadTest, AFileIsReadIntoListingsAndReadingItAgainAddsNothing) {
  const QString path = file(kKPXFile);
  const KPXReadResult r = read(path);
  ASSERT_FALSE(r.refused) << r.error.toStdString();
  EXPECT_EQ(r.records, 5);
  EXPECT_EQ(r.added, 3) << logText();
  EXPECT_EQ(r.sales, 1) << logText();
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 3);

  EXPECT_EQ(field("LISTINGS", "KP101", "PriceComment").toString(), QStringLiteral("$450,000 - $500,000"));
  EXPECT_EQ(field("LISTINGS", "KP101", "CurrPrice").toInt(), 475000);
  EXPECT_EQ(field("LISTINGS", "KP101", "ListPrice").toInt(), 475000);
  EXPECT_EQ(field("LISTINGS", "KP101", "BedCmt").toString(), QStringLiteral("2S 3D"));
  EXPECT_EQ(field("LISTINGS", "KP101", "BuyerReq").toString(), QStringLiteral("POOL"));
  EXPECT_EQ(field("LISTINGS", "KP101", "ListBy").toString(), QStringLiteral("AB"));
  EXPECT_EQ(field("LISTINGS", "KP101", "Status").toString(), QStringLiteral("A"));
  EXPECT_EQ(field("ADTEXT", "KP101", "Text").toString(), QStringLiteral("Big house\r\non a hill"));
  EXPECT_EQ(field("ADTEXT", "KP101", "Features").toString(), QStringLiteral("Pool; Bar"));
  EXPECT_EQ(field("PROPERTY", "KP101", "Suburb").toString(), QStringLiteral("Takapuna"));
  EXPECT_EQ(field("PROPERTY", "KP101", "Street").toString(), QStringLiteral("Hurstmere Road"));
  EXPECT_EQ(field("CONTACT", "KP101", "Surname").toString(), QStringLiteral("Kay's Trust"));
  // The vendor's address goes to the contact, split at its two blanks, while the property takes
  // its street from the Street column; the two differ in this record.
  EXPECT_EQ(field("CONTACT", "KP101", "Add2").toString(), QStringLiteral("Suburbia"));
  EXPECT_EQ(field("CONTACT", "KP101", "Ph2").toString(), QStringLiteral("021 222"));
  EXPECT_EQ(field("LISTINGS", "KP104", "Status").toString(), QStringLiteral("A")) << "an unknown status is not stored";
  EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("Ref = 'KP103'")), 1);

  // The comma inside the advert: shown with the counts, not written; the too-long reference is
  // logged with its line; the records after both were read.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], QStringLiteral("19 in this record, there should be 18"));
  EXPECT_EQ(shownValues[0].value(0), QStringLiteral("kp102"));
  EXPECT_EQ(field("LISTINGS", "KP102", "Code").toString(), QStringLiteral("<no listing>"));
  EXPECT_NE(logText().find("mergedata1.txt, line 6, Ref KP1234567890123"), std::string::npos) << logText();
  EXPECT_NE(logText().find("Pending"), std::string::npos) << logText();
  // KP103 is not in the list because it was read in as sold.
  EXPECT_EQ(photoRefs, QStringList({"KP101", "KP104"})) << "current listings without picture 1";
  // The day and time are those set on the file, not those of the read. SYSTEM is compared by its
  // day, the user's copy with its time.
  EXPECT_EQ(lastTransfer(), QDate(2024, 3, 14));
  EXPECT_EQ(UserPermission()->LastTransfer, QDateTime(QDate(2024, 3, 14), QTime(17, 0)));

  // Again, with everything overwritten: the same listings, no second sale, the photo list once.
  KPXReadInOptions all;
  // 0 overwrites every listing that exists. The default would leave KP101 alone, since its lister
  // AB is one of the user's codes, and updated would not reach 3.
  all.overwrite = 0;
  const KPXReadResult again = read(path, all);
  EXPECT_EQ(again.added, 0) << logText();
  EXPECT_EQ(again.updated, 3) << logText();
  EXPECT_EQ(again.sales, 0);
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 3);
  EXPECT_EQ(rows(QStringLiteral("sales")), 1);
  EXPECT_EQ(photoRefs, QStringList({"KP101", "KP104"}));
}

TEST_F(KPXReadTest, OwnListingsAreLeftButTheirSaleIsMadeAndPoolNRemovesItsCode) {
  // CD is one of the codes in SYSTEM and XY is not, so of two listings alike in status and codes
  // only KP201 is the user's own.
  addRow(QStringLiteral("LISTINGS"),
         {{"Code", 501}, {"Ref", "KP201"}, {"ListBy", "CD"}, {"Status", "A"}, {"BuyerReq", "POOL,SPA"}});
  addRow(QStringLiteral("LISTINGS"),
         {{"Code", 502}, {"Ref", "KP202"}, {"ListBy", "XY"}, {"Status", "A"}, {"BuyerReq", "POOL,SPA"}});
  const QString path = file(kKPXHeader +
                            "kp201,Sold,$500 000,CD,Own,,,Own advert,N,,,,Belmont,1,A St,2/03/2024,$505 000,CD\r\n"
                            "kp202,Available,$400 000,XY,Other,,,Other advert,N,,,,Belmont,2,A St,,,\r\n");
  const KPXReadResult r = read(path);  // "Don't Overwrite My Listings"
  // Only KP202 counts as updated; the sale made for KP201 does not make that listing an updated
  // one.
  EXPECT_EQ(r.updated, 1) << logText();
  EXPECT_EQ(field("LISTINGS", "KP201", "Status").toString(), QStringLiteral("A")) << "own listing left alone";
  EXPECT_EQ(field("LISTINGS", "KP201", "BuyerReq").toString(), QStringLiteral("POOL,SPA"));
  EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("Ref = 'KP201'")), 1) << "its sale is still made";
  EXPECT_EQ(field("LISTINGS", "KP202", "BuyerReq").toString(), QStringLiteral("SPA")) << "Pool N removes POOL";

  KPXReadInOptions none;
  // 2 changes no listing that exists, not even one of another agent: KP202 was updated by the read
  // before and now keeps its status.
  none.overwrite = 2;
  const QString changed = file(kKPXHeader + "kp202,Withdrawn,,XY,Other,,,,,,,,Belmont,2,A St,,,\r\n");
  const KPXReadResult kept = read(changed, none);
  EXPECT_EQ(kept.updated, 0);
  EXPECT_EQ(field("LISTINGS", "KP202", "Status").toString(), QStringLiteral("A"));
}

TEST_F(KPXReadTest, AShortHeaderOnlyUpdatesTheStatusOfListingsThatExist) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 601}, {"Ref", "KP301"}, {"ListBy", "XY"}, {"Status", "A"}});
  // Without the price, vendor, advert and property columns there is too little to make a listing
  // from, so the file serves for status and sale only.
  const QString path = file(
      "ListingNo,Status,SaleDate,SalePrice,SellingConsultant\r\n"
      "kp301,Sold,3/03/2024,$700 000,CD\r\n"
      "kp399,Sold,3/03/2024,$1,CD\r\n");
  const KPXReadResult r = read(path);
  EXPECT_EQ(r.updated, 1) << logText();
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(field("LISTINGS", "KP301", "Status").toString(), QStringLiteral("S"));
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 1) << "no listing is made from a status update";
  EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("Ref = 'KP301'")), 1);
  // One sale in all, so kp399 got none although its record has a date and a price.
  EXPECT_EQ(rows(QStringLiteral("sales")), 1);
}

TEST_F(KPXReadTest, ARecordCutShortByTheEndOfTheFileIsShownAndNotWritten) {
  // kp402 has 7 of its 17 commas when the file ends, and its last line adds none. kp401 before it
  // is complete and is still written.
  const QString path = file(kKPXHeader +
                            "kp401,Available,,XY,A,,,,,,,,Belmont,1,A St,,,\r\n"
                            "kp402,Available,,XY,B,,,second line\r\n"
                            "third line");
  const KPXReadResult r = read(path);
  EXPECT_TRUE(r.cutShort);
  EXPECT_EQ(r.added, 1);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The file ends inside this record"))) << shown[0].toStdString();
  EXPECT_EQ(field("LISTINGS", "KP402", "Code").toString(), QStringLiteral("<no listing>"));
  // The log names the line on which the record begins, 3, not the one on which the file stops.
  EXPECT_NE(logText().find("line 3"), std::string::npos) << logText();
}

TEST_F(KPXReadTest, FilesThatAreNoKPXExportChangeNothing) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 701}, {"Ref", "KP501"}, {"ListBy", "XY"}, {"Status", "A"}});
  // The binary row gives its length, because a QByteArray made from a plain C string would end at
  // the zero byte: 18 bytes of header line, 4 of text and 3 control bytes make 25. The last row
  // names the listing that exists with the status Sold, so reading it by mistake would show as a
  // changed status.
  const std::pair<const char *, QByteArray> cases[] = {
      {"binary", QByteArray("ListingNo,Status\r\nkp1,\0\x01\x02", 25)},
      {"empty", QByteArray()},
      {"no ListingNo", "Ref,Status\r\nkp501,Sold\r\n"},
  };
  // All rows run on the same database, so each check also covers what the files before it might
  // have left behind.
  for (const auto &[name, bytes] : cases) {
    const KPXReadResult r = read(file(bytes));
    EXPECT_TRUE(r.refused) << name;
    EXPECT_FALSE(r.error.isEmpty()) << name;
    EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 1) << name;
    EXPECT_EQ(field("LISTINGS", "KP501", "Status").toString(), QStringLiteral("A")) << name;
    EXPECT_EQ(lastTransfer(), QDate(2020, 1, 1)) << name;
  }
  // A file of the header alone reads nothing and still records the transfer.
  const KPXReadResult header = read(file(kKPXHeader));
  EXPECT_FALSE(header.refused);
  EXPECT_EQ(header.records, 0);
  EXPECT_EQ(lastTransfer(), QDate(2024, 3, 14));
}

// ---- Photos

QByteArray kpxJpeg() {
  // A small picture made in memory. The test compares the stored file with these bytes, so the
  // download has to write what it received unchanged.
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

TEST_F(KPXReadTest, PhotosAreFetchedFromTheHostIntoThePicturesFolderOnly) {
  TinyHttpServer server;
  const QByteArray jpeg = kpxJpeg();
  // Two custom photos of KP10001 and the third standard one of KP1. Other paths have no route and
  // are answered with 404, apart from the page added next.
  for (const char *path : {"/KP/10/KP10001_custom.jpg", "/KP/10/KP10001_2_custom.jpg", "/KP/other/KP1_3.jpg"})
    server.routes.insert(path, {200, jpeg, {}});
  // The status is 200, so only the type or the content tells that this is no photo.
  server.routes.insert("/KP/other/KP1.jpg", {200, "<html>Sign in</html>", "Content-Type: text/html\r\n"});
  const QString pics = work.path() + QStringLiteral("/pics/");
  // A picture from an earlier transfer, under the name that the failing download of KP1.jpg would
  // write to.
  QFile old(pics + QStringLiteral("KP1.jpg"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old picture");
  old.close();

  QStringList problems;
  const QString host = server.url(QString());
  const ListingPhotoQueue custom = KPXPhotoQueue({QStringLiteral("KP10001")}, host, true, problems);
  ASSERT_EQ(custom.sources.size(), 5) << problems.join('\n').toStdString();
  EXPECT_EQ(custom.sources[0], server.url(QStringLiteral("/KP/10/KP10001_custom.jpg")));
  EXPECT_EQ(custom.sources[4], server.url(QStringLiteral("/KP/10/KP10001_5_custom.jpg")));
  // The local name has no _custom, so a custom photo and a standard one of the same listing and
  // number share one file name.
  EXPECT_EQ(custom.targets[0], pics + QStringLiteral("KP10001.jpg"));
  const ListingPhotoQueue standard =
      KPXPhotoQueue({QStringLiteral("KP1"), QStringLiteral("KP 2"), QStringLiteral("KP1")}, host, false, problems);
  // Two different references with five addresses each make 10; the second KP1 adds none. Index 5
  // is therefore the first photo of KP 2.
  ASSERT_EQ(standard.sources.size(), 10) << "a reference read twice is fetched once";
  EXPECT_EQ(standard.sources[0], server.url(QStringLiteral("/KP/other/KP1.jpg")));
  EXPECT_EQ(standard.sources[5], server.url(QStringLiteral("/KP/other/KP%202.jpg"))) << "blanks as %20";
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

  WebGetDownloader downloader;
  // Results come in the order of the sources: 0 to 4 are the custom photos of KP10001, 5 to 9 the
  // standard ones of KP1. So 5 is the web page and 7 is KP1_3.jpg. The addresses of KP 2 are left
  // out by mid(0, 5).
  const QList<WebGetResult> got =
      downloader.run(custom.sources + standard.sources.mid(0, 5), custom.targets + standard.targets.mid(0, 5));
  ASSERT_EQ(got.size(), 10);
  EXPECT_TRUE(got[0].ok && got[1].ok) << got[0].message.toStdString();
  EXPECT_FALSE(got[2].ok) << "a photo the host lacks (404) is a failure";
  EXPECT_FALSE(got[2].message.isEmpty());
  EXPECT_FALSE(QFile::exists(custom.targets[2])) << "nothing half-written";
  EXPECT_FALSE(got[5].ok) << "a web page where the photo should be";
  EXPECT_TRUE(got[7].ok);
  QFile kept(pics + QStringLiteral("KP1.jpg"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("old picture")) << "the old picture stays";
  QFile fetched(custom.targets[0]);
  ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
  EXPECT_EQ(fetched.readAll(), jpeg);

  // Hosts that are no web address and references that are no picture names fetch nothing.
  for (const char *bad : {"file:///etc", "ftp://photos.example", "data:text/html,x", ""}) {
    // A new list for each host, so that a reason given for one cannot pass for the next.
    QStringList why;
    EXPECT_TRUE(KPXPhotoQueue({QStringLiteral("KP1")}, QString::fromLatin1(bad), false, why).sources.isEmpty()) << bad;
    EXPECT_FALSE(why.isEmpty()) << bad;
  }
  QStringList why;
  // A reference becomes part of a file name, so one with a slash or two dots could lead out of the
  // pictures folder; it is dropped and a reason given.
  EXPECT_TRUE(KPXPhotoQueue({QStringLiteral("../x"), QStringLiteral("a/b")}, host, false, why).sources.isEmpty());
  EXPECT_FALSE(why.isEmpty());
  // One request for each of the ten downloads, so nothing was tried twice, and building the
  // queues, refused ones included, asked the server for nothing.
  EXPECT_EQ(server.requests, 10);
}

}  // namespace
}  // namespace kivo::test
