// Listings read in from other agency systems: the Cordale feed, Pennard tab-delimited files and ILS
// exports parsed whole, then written one listing per transaction (the sale its own), found by Ref
// so that a second read adds no listing and no sale.
#include "StoppingProgress.h"
#include "TransferFixture.h"

#include "transfer/CordaleFeed.h"
#include "transfer/ListingImport.h"
#include "transfer/ListingTextFiles.h"
#include "transfer/ReadinDS.h"

#include "db/Connection.h"
#include "db/SeparateConnection.h"
#include "db/TransactionGroup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <tuple>

namespace kivo::test {
namespace {

// Four listings: current, under offer, exclusive, with a vendor and photos (one with blanks);
// sold with its sale; a status the program does not know; a price that is no number.
const QByteArray kCordaleFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<listings>
  <residential status="Current">
    <uniqueID>cx101</uniqueID>
    <underOffer value="Yes"/>
    <authority><value>Exclusive</value></authority>
    <price>650000</price>
    <priceView>Offers over $650k</priceView>
    <address><streetNumber>12A</streetNumber><street>Queen Street</street><suburb>Remuera</suburb><postCode>1050</postCode></address>
    <listingAgent><name>Jane Agent</name></listingAgent>
    <propTitle>Cross Lease Title</propTitle>
    <dateListed>2024-02-01</dateListed>
    <dateMandateExpire>not a date</dateMandateExpire>
    <features><bedrooms>3</bedrooms><garages>2</garages><bathrooms>1</bathrooms></features>
    <headline>Sunny &amp; warm</headline>
    <description>A fine home.</description>
    <landDetails><area unit="squareMeter">650</area></landDetails>
    <buildingDetails><area unit="m2">140</area></buildingDetails>
    <vendorDetails><surname>Vendorson</surname><name>Val</name><email>val@example.com</email><homeTel>09 111</homeTel><mobile></mobile></vendorDetails>
    <legalDescription>Lot 1 DP 1234</legalDescription>
    <images><img id="m" url="http://pics.example.com/cx101 front.jpg"/><img id="a" url="http://pics.example.com/cx101-2.jpg"/></images>
  </residential>
  <residential status="Sold">
    <uniqueID>CX102</uniqueID>
    <soldDetails><price>512345.6</price><date>2024-03-01</date></soldDetails>
    <price>520000</price>
  </residential>
  <residential status="Withdrawn">
    <uniqueID>cx103</uniqueID>
    <price>100</price>
  </residential>
  <residential status="Current">
    <uniqueID>cx104</uniqueID>
    <price>POA</price>
  </residential>
</listings>
)";

// Values are given by column name and put in the file's order; a column not named is left empty,
// so the line has the full number of fields. A name that is no Pennard column is dropped without
// notice, so a misspelt one shows up only as a missing value.
QByteArray pennardLine(const QMap<QString, QString> &values) {
  QStringList fields;
  for (const QString &name : PennardFieldNames())
    fields << values.value(name);
  return fields.join(QLatin1Char('\t')).toUtf8() + "\r\n";
}

const QByteArray kPennardHead =
    "Pennard Group listings\r\nExported 01/03/2024\r\n" + PennardFieldNames().join(QLatin1Char('\t')).toUtf8() + "\r\n";

const QByteArray kIlsFile =
    "\"MLSnumber\",\"ListingStatusCode\",\"PriceCurrent\",\"PriceMin\",\"PriceMax\","
    "\"PricingCode\",\"PublicRemarks\",\"TeaserHeader\",\"StreetName\",\"StreetNumber\","
    "\"VendorLastName\",\"VendorStreet\",\"DateofContract\",\"PriceContract\"\r\n"
    "00123,1,450000,,,2,\"Light, bright\nand warm\",Sunny,Hill Road,7,Ng,\"12 Bay Rd\",,\r\n"
    "124,4,,400000,500001,9,Sold home,Gone,Oak Ave,3,Lee,,2024-03-05,455000\r\n"
    "125,9,,,,,Plain,,Elm St,1,Roe,,,\r\n"
    "12x,1,,,,,,,,,,,,\r\n";

// Base of the tests that write listings. Each write() replaces the log and the writer, so the
// counts and the summary are those of the latest call, while the rows in the database add up over
// the test.
class ListingImportTest : public ReadInTest {
protected:
  // Writes every record of `f` as the transfer windows do; the number of listings written.
  int write(const ListingImportFile &f, ListingImportOptions options = {}) {
    log = std::make_unique<TReadInLog>(QStringLiteral("Listing import"));
    writer = std::make_unique<TListingImportWriter>(Create_dmRead(), *log, options);
    int written = 0;
    // Import() answers for one record, so a refused record lowers the result but does not stop the
    // loop.
    for (const ListingImportRecord &r : f.records)
      written += writer->Import(r) ? 1 : 0;
    // Without Finish() the last records could still be waiting in an open group and not be
    // committed.
    writer->Finish();
    return written;
  }
  static QVariantMap listing(const QString &ref, const QStringList &fields) {
    db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    QVariantMap m;
    // An empty map means there is no such listing. When there is one, its Property and Vendor
    // codes are added whatever fields were asked for, so a test can go on to those rows with
    // value().
    if (!t.locate(QStringLiteral("Ref"), ref))
      return m;
    for (const QString &f : fields)
      m.insert(f, t.field(f).value());
    m.insert(QStringLiteral("Property"), t.field("Property").asInteger());
    m.insert(QStringLiteral("Vendor"), t.field("Vendor").asInteger());
    return m;
  }
  static QVariant value(const QString &table, int code, const QString &field) {
    db::Table t(table);
    t.open();
    // The marker text keeps a missing row apart from a row whose field is empty or null.
    return t.locate(QStringLiteral("Code"), code) ? t.field(field).value() : QVariant(QStringLiteral("<no row>"));
  }
  std::string logText() const { return log ? log->Lines().join('\n').toStdString() : std::string(); }

  std::unique_ptr<TReadInLog> log;
  std::unique_ptr<TListingImportWriter> writer;
};

// ---- Cordale

TEST(ListingImportParse, CordaleFeedElementsAsListingValues) {
  const ListingImportFile f = ParseCordaleFeed(kCordaleFeed, QStringLiteral("cordale.xml"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 4);
  const ListingImportRecord &a = f.records[0];
  EXPECT_EQ(a.ref, QStringLiteral("cx101"));
  EXPECT_EQ(a.place.line, 3);
  EXPECT_TRUE(a.error.isEmpty());
  EXPECT_EQ(a.listing["Status"], QStringLiteral("C")) << "current and under offer";
  EXPECT_EQ(a.listing["ListType"], QStringLiteral("EX"));
  EXPECT_EQ(a.listing["CurrPrice"].toDouble(), 650000.0);
  EXPECT_EQ(a.listing["PriceComment"], QStringLiteral("Offers over $650k"));
  EXPECT_EQ(a.listing["ListDate"].toDate(), QDate(2024, 2, 1));
  // A key that is present with a null value clears the stored field, while a key that is absent
  // leaves the field alone. The date that does not read takes the first way; the unknown status of
  // the third record below takes the second.
  EXPECT_TRUE(a.listing.contains("ExpiryDate") && a.listing["ExpiryDate"].isNull()) << "no date: cleared";
  EXPECT_EQ(a.property["St_No"], QStringLiteral("12A"));
  EXPECT_EQ(a.property["PostCode"].toInt(), 1050);
  EXPECT_EQ(a.property["Tenure"], QStringLiteral("X"));
  EXPECT_EQ(a.property["LandArea"].toDouble(), 650.0);
  EXPECT_EQ(a.property["LandAreaUnit"], QString()) << "squareMeter is no unit the program knows";
  EXPECT_EQ(a.property["FloorAreaUnit"], QStringLiteral("M2"));
  EXPECT_EQ(a.property["Legal"], QStringLiteral("Lot 1 DP 1234"));
  EXPECT_EQ(a.advert["Heading"], QStringLiteral("Sunny & warm"));
  EXPECT_EQ(a.vendor["Greeting"], QStringLiteral("Val"));
  EXPECT_EQ(a.vendor["Tit_Init"], QStringLiteral("Val"));
  EXPECT_EQ(a.vendor["Ph1Type"], QStringLiteral("H"));
  // The empty mobile element counts as no number, so no type is set for a phone that is not there.
  EXPECT_FALSE(a.vendor.contains("Ph3Type")) << "no mobile, no type";
  EXPECT_EQ(a.agentName, QStringLiteral("Jane Agent"));
  ASSERT_EQ(a.photos.size(), 2);
  // The blank in the feed's address is encoded as %20, which makes it an address that can be
  // fetched.
  EXPECT_EQ(a.photos[0].url, QStringLiteral("http://pics.example.com/cx101%20front.jpg"));
  EXPECT_EQ(a.photos[1].n, 2);

  const ListingImportRecord &sold = f.records[1];
  EXPECT_EQ(sold.listing["Status"], QStringLiteral("S"));
  EXPECT_TRUE(sold.hasSale);
  // The feed's 512345.6 becomes 512346, as the sale price is held as a whole number.
  EXPECT_EQ(sold.salePrice, 512346) << "rounded to a whole number";
  EXPECT_EQ(sold.saleDate, QDate(2024, 3, 1));
  EXPECT_FALSE(f.records[2].listing.contains("Status")) << "an unknown status leaves the listing's";
  EXPECT_FALSE(f.records[2].notes.isEmpty());
  // A price that does not read fails its own listing only: the record stays in the list with its
  // error, and the file as a whole is still ok().
  EXPECT_TRUE(f.records[3].error.contains(QStringLiteral("POA"))) << f.records[3].error.toStdString();
  EXPECT_EQ(CordaleTenure(QStringLiteral("Body Corporate Title")), QStringLiteral("U"));
  EXPECT_EQ(CordaleTenure(QStringLiteral("freehold")), QString());
}

// Real feeds begin with their document type line naming the portal's DTD: the feed is read as
// without it, and the named file is never fetched (a local path that does not exist is no bar).
TEST(ListingImportParse, ACordaleFeedWithItsDocumentTypeLineIsRead) {
  // The document type line may stand only between the XML declaration and the root element, so the
  // feed is cut there and the line put in.
  const qsizetype body = kCordaleFeed.indexOf("<listings>");
  ASSERT_GT(body, 0);
  for (const char *doctype : {"<!DOCTYPE propertyList SYSTEM \"http://reaxml.realestate.com.au/propertyList.dtd\">\n",
                              "<!DOCTYPE propertyList SYSTEM \"/nowhere/propertyList.dtd\">\n"}) {
    const QByteArray feed = kCordaleFeed.left(body) + doctype + kCordaleFeed.mid(body);
    const ListingImportFile f = ParseCordaleFeed(feed, QStringLiteral("cordale.xml"));
    ASSERT_TRUE(f.ok()) << doctype << ": " << f.error.toStdString();
    ASSERT_EQ(f.records.size(), 4);
    EXPECT_EQ(f.records[0].ref, QStringLiteral("cx101"));
    EXPECT_EQ(f.records[0].listing["CurrPrice"].toDouble(), 650000.0);
  }
}

TEST(ListingImportParse, CordaleFeedsThatCannotBeReadAreRefusedNamingTheirLine) {
  // name, feed, line of the error
  const std::tuple<const char *, QByteArray, int> cases[] = {
      {"unclosed element", "<listings>\n<residential><uniqueID>a</uniqueID>\n</listings>\n", 3},
      {"cut short", kCordaleFeed.left(700), 0},
      {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1},
      {"external entity",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE l [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
       "<listings><r><uniqueID>&x;</uniqueID></r></listings>",
       2},
      {"entity expansion",
       "<!DOCTYPE l [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
       "<listings><r><uniqueID>&b;</uniqueID></r></listings>",
       1},
      {"entity of an external document type",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE propertyList SYSTEM \"http://example.com/propertyList.dtd\">\n"
       "<listings><r>\n<uniqueID>&x;</uniqueID></r></listings>",
       4},
      {"no listing", "\n<listings>\n</listings>\n", 2},
      {"two roots", "<listings><r><uniqueID>a</uniqueID></r></listings>\n<more/>", 2},
      {"empty", "", 1},
  };
  for (const auto &[name, feed, line] : cases) {
    const ListingImportFile f = ParseCordaleFeed(feed, QStringLiteral("feed.xml"));
    EXPECT_FALSE(f.ok()) << name;
    // A feed that fails part of the way hands out no records at all, not even those read before
    // the bad place, so a caller cannot write half of it by mistake.
    EXPECT_TRUE(f.records.isEmpty()) << name;
    EXPECT_TRUE(f.error.startsWith(QStringLiteral("feed.xml, line "))) << name << ": " << f.error.toStdString();
    if (line > 0) {
      EXPECT_EQ(f.errorLine, line) << name << ": " << f.error.toStdString();
    }
    EXPECT_FALSE(f.error.contains(QStringLiteral("root:"))) << "nothing of /etc/passwd is read";
  }
}

TEST_F(ListingImportTest, CordaleFeedReadTwiceAddsNoSecondListingOrSale) {
  // The stored name is in capitals while the feed has "Jane Agent", so the translation to JA is
  // found only if case is ignored.
  addRow("AGENTCODETRANSLATION", {{"ExternalAgentName", "JANE AGENT"}, {"VendaraAgentCode", "JA"}});
  const ListingImportFile f = ParseCordaleFeed(kCordaleFeed, QStringLiteral("cordale.xml"));
  ListingImportOptions options;
  options.match = ListingRefMatch::IgnoreCase;
  // Three of the four are written; cx104 has the price POA and is the one error.
  EXPECT_EQ(write(f, options), 3) << logText();
  EXPECT_EQ(rows("LISTINGS"), 3);
  EXPECT_EQ(rows("sales"), 1);
  EXPECT_EQ(writer->SalesCreated(), 1);
  EXPECT_EQ(writer->Summary(), QStringLiteral("Listings added 3, updated 0, skipped 0, errors 1; sales created 1"));
  EXPECT_EQ(log->Count(ReadInDecision::Error), 1) << "the listing whose price is no number";
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Ref = 'cx104'")), 0) << "a failed listing leaves nothing";
  const QVariantMap a = listing(QStringLiteral("cx101"), {"Status", "ListType", "CurrPrice", "ListBy", "ListDate"});
  EXPECT_EQ(a["Status"], QStringLiteral("C"));
  EXPECT_EQ(a["ListBy"], QStringLiteral("JA")) << "the agent's name translated, ignoring case";
  EXPECT_EQ(value("PROPERTY", a["Property"].toInt(), "Street"), QStringLiteral("Queen Street"));
  // The property's owner and the listing's vendor must be the same contact.
  EXPECT_EQ(value("PROPERTY", a["Property"].toInt(), "Owner").toInt(), a["Vendor"].toInt());
  EXPECT_EQ(value("CONTACT", a["Vendor"].toInt(), "Surname"), QStringLiteral("Vendorson"));
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Heading = 'Sunny & warm'")), 1);
  // The counts after the first read are noted and not written as fixed numbers, since the second
  // read is measured only against what the first one left.
  const int contacts = rows("CONTACT");
  const int properties = rows("PROPERTY");

  // Once more, with the references in another case: found, updated, nothing added.
  QByteArray again = kCordaleFeed;
  // The case of both references is turned round, one to capitals and one to small letters. The
  // replacement changes cx101 in the picture addresses too, which matters to nothing checked here.
  again.replace("cx101", "CX101").replace("CX102", "cx102");
  EXPECT_EQ(write(ParseCordaleFeed(again, QStringLiteral("cordale.xml")), options), 3) << logText();
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0) << logText();
  EXPECT_EQ(rows("LISTINGS"), 3);
  EXPECT_EQ(rows("sales"), 1) << "the sale read before is not recorded twice";
  EXPECT_EQ(rows("CONTACT"), contacts);
  EXPECT_EQ(rows("PROPERTY"), properties);
  // Three listings, three adverts: the second read fills the adverts that are there and adds none.
  EXPECT_EQ(rows("ADTEXT"), 3);
  EXPECT_EQ(listing(QStringLiteral("cx101"), {"Ref"})["Ref"], QStringLiteral("cx101")) << "the Ref is kept";
}

// Each record is reported once taken; a Cancel stops before the next record, the listings (and
// the sale) before it whole and nothing of the records after it written.
TEST_F(ListingImportTest, EachRecordIsReportedAndACancelStopsBeforeTheNext) {
  const ListingImportFile f = ParseCordaleFeed(kCordaleFeed, QStringLiteral("cordale.xml"));
  ASSERT_EQ(f.records.size(), 4);
  // A log and a writer of its own in place of write(), since WriteListingRecords() is the loop
  // under test and does the reporting and the stopping itself.
  TReadInLog stoppedLog(QStringLiteral("Listing import"));
  TListingImportWriter stoppedWriter(Create_dmRead(), stoppedLog, {});
  StoppingProgress stopping(2);
  QStringList written;
  EXPECT_FALSE(WriteListingRecords(f.records, stoppedWriter, stoppedLog, stopping,
                                   [&](const ListingImportRecord &r) { written << r.ref; }));
  EXPECT_EQ(written, QStringList({QStringLiteral("cx101"), QStringLiteral("CX102")}));
  // One report comes before the first record, then one after each: the stop takes effect at 2 of
  // 4, after the sold listing and before cx103.
  EXPECT_EQ(stopping.reports, (QList<QPair<qint64, qint64>>{{0, 4}, {1, 4}, {2, 4}}));
  EXPECT_EQ(rows("LISTINGS"), 2);
  EXPECT_EQ(rows("sales"), 1) << "the sold listing's sale is written with it";
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Ref = 'cx103'")), 0);
  EXPECT_TRUE(stoppedLog.Text().contains(QStringLiteral("Cancelled"))) << stoppedLog.Text().toStdString();

  // The second run goes over the whole file on top of the rows left by the stopped one. The two
  // listings there are found and not added again, cx103 is added, and the sale stays the only one.
  TReadInLog wholeLog(QStringLiteral("Listing import"));
  TListingImportWriter wholeWriter(Create_dmRead(), wholeLog, {});
  StoppingProgress whole;
  EXPECT_TRUE(WriteListingRecords(f.records, wholeWriter, wholeLog, whole));
  // The last report is 4 of 4 although only three listings are stored, because a record that fails
  // has been taken as well.
  EXPECT_EQ(whole.reports.last(), qMakePair(qint64(4), qint64(4)));
  EXPECT_EQ(rows("LISTINGS"), 3) << "the listing whose price is no number stays out";
  EXPECT_EQ(rows("sales"), 1);
}

TEST_F(ListingImportTest, CordaleKeepsWhatTheFeedDoesNotSay) {
  // The feed has this listing with the status Withdrawn, which the parse does not know, and with
  // the price 100. Its U must therefore stay while its price changes.
  addRow("LISTINGS", {{"Code", 7}, {"Ref", "cx103"}, {"Status", "U"}, {"CurrPrice", 5}});
  addRow("LISTINGS", {{"Code", 8}, {"Ref", "cx101"}, {"Status", "A"}, {"CurrPrice", 5}});
  const ListingImportFile f = ParseCordaleFeed(kCordaleFeed, QStringLiteral("cordale.xml"));
  ListingImportOptions options;
  options.match = ListingRefMatch::IgnoreCase;
  write(f, options);
  const QVariantMap withdrawn = listing(QStringLiteral("cx103"), {"Status", "CurrPrice"});
  EXPECT_EQ(withdrawn["Status"], QStringLiteral("U")) << "an unknown status keeps the listing's";
  EXPECT_EQ(withdrawn["CurrPrice"].toDouble(), 100.0);
  // Jane Agent has no translation in this test. The read adds a row with her name for the code to
  // be filled in.
  EXPECT_EQ(rows("AGENTCODETRANSLATION", QStringLiteral("ExternalAgentName = 'Jane Agent'")), 1)
      << "an unknown agent's name is kept for the office to fill in";

  // "Add Listings Only": a listing present is skipped and left as it is.
  options.newOnly = true;
  const int before = rows("LISTINGS");
  write(f, options);
  EXPECT_EQ(rows("LISTINGS"), before);
  // The three skipped are the two rows added above and CX102, which the first write of this test
  // created. cx104 has an error and is not counted as skipped.
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 3) << logText();
  EXPECT_EQ(listing(QStringLiteral("cx103"), {"CurrPrice"})["CurrPrice"].toDouble(), 100.0);
}

TEST_F(ListingImportTest, PhotosAreQueuedOnceUnderTheirPictureNamesFromWebAddressesOnly) {
  QTemporaryDir pictures;
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
  ListingImportRecord r;
  r.ref = QStringLiteral("AB12");
  // The number 2 comes twice: the first address keeps it and the repeat is passed over. Three
  // others are not web addresses, so two of the six are queued and three reported; the repeat is
  // no problem of its own.
  r.photos = {{1, QStringLiteral("http://pics.example.com/a%20b.jpg")},
              {2, QStringLiteral("https://pics.example.com/2.jpg")},
              {3, QStringLiteral("file:///etc/passwd")},
              {4, QStringLiteral("ftp://pics.example.com/4.jpg")},
              {5, QStringLiteral("data:image/jpeg;base64,AAAA")},
              {2, QStringLiteral("https://pics.example.com/2-again.jpg")}};
  ListingPhotoQueue queue;
  QStringList problems;
  QueueListingPhotos(r, false, queue, problems);
  // ASSERT and not EXPECT, as the lines below index into the queue.
  ASSERT_EQ(queue.sources.size(), 2) << problems.join('\n').toStdString();
  EXPECT_EQ(queue.sources[0], QStringLiteral("http://pics.example.com/a%20b.jpg"));
  EXPECT_EQ(queue.targets[0], pictures.path() + QStringLiteral("/AB12.jpg"));
  EXPECT_TRUE(queue.targets[1].endsWith(QStringLiteral("/AB12.jpg")));
  // The second picture has the same file name as the first, so its number has to show in the
  // folder; if both targets were the same, one picture would overwrite the other.
  EXPECT_NE(queue.targets[1], queue.targets[0]);
  EXPECT_EQ(problems.size(), 3) << "file:, ftp: and data: refused";

  // A picture present as a bitmap is replaced by a ".jpg" file, never JPEG bytes under ".bmp";
  // with "Download only new photos" it is passed over.
  QFile bmp(pictures.path() + QStringLiteral("/AB12.bmp"));
  ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
  // An empty file is enough, as only its presence is looked at.
  bmp.close();
  ListingPhotoQueue again;
  QueueListingPhotos(r, false, again, problems);
  EXPECT_EQ(again.targets.value(0), pictures.path() + QStringLiteral("/AB12.jpg"));
  ListingPhotoQueue onlyNew;
  QueueListingPhotos(r, true, onlyNew, problems);
  // Photo 1 is passed over because of the bitmap with its name, so photo 2 is the one left.
  EXPECT_EQ(onlyNew.sources.size(), 1);

  // References that are no picture names fetch nothing.
  for (const char *ref : {"../x", "a/b"}) {
    // The Ref becomes the name of the picture file, so one with a slash would lead to another
    // folder than the one meant. Such a listing has nothing queued and gives a reason.
    ListingImportRecord bad = r;
    bad.ref = QString::fromLatin1(ref);
    ListingPhotoQueue none;
    QStringList why;
    QueueListingPhotos(bad, false, none, why);
    EXPECT_TRUE(none.sources.isEmpty()) << ref;
    EXPECT_FALSE(why.isEmpty()) << ref;
  }
}

// ---- Pennard

TEST(ListingImportParse, PennardStatusesAndColumns) {
  // The status is compared with its case: "Conditional" is C, while "conditional" is not known and
  // falls back to A, as do an empty status and "Listed".
  const std::pair<const char *, const char *> statuses[] = {
      {"Withdrawn", "W"}, {"Unconditional", "S"}, {"Conditional", "C"}, {"conditional", "A"},
      {"", "A"},          {"Listed", "A"}};
  for (const auto &[text, status] : statuses)
    EXPECT_EQ(PennardStatusToVDStatus(QString::fromLatin1(text)), QString::fromLatin1(status)) << text;
  EXPECT_EQ(PennardFieldNames().size(), 41);

  const QByteArray file = kPennardHead +
                          pennardLine({{"Reference", "P1"},
                                       {"Heading", "\"Big\" house"},
                                       {"Bedrooms", "4"},
                                       {"Status", "Unconditional"},
                                       {"Estimate", "700000"},
                                       {"BuildingSQM", "180.5"},
                                       {"Bathrooms", "2"},
                                       {"StreetName", "Main \"Road\""},
                                       {"StreetNumber", "5"},
                                       {"Suburb", "Takapuna"},
                                       {"Region", "North Shore"}}) +
                          pennardLine({{"Reference", "P2"}, {"Bathrooms", "two"}}) +
                          pennardLine({{"Reference", "P3"}, {"SoldDate", "31/02/2024"}}) + "P4\tshort line\r\n" +
                          pennardLine({{"Reference", "P5"}, {"Status", "Withdrawn"}});
  const ListingImportFile f = ParsePennardListings(file, QStringLiteral("pennard.txt"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 2) << "the lines after a bad one are read too";
  EXPECT_EQ(f.records[0].ref, QStringLiteral("P1"));
  EXPECT_EQ(f.records[0].place.line, 4);
  EXPECT_EQ(f.records[0].listing["Status"], QStringLiteral("S"));
  EXPECT_EQ(f.records[0].listing["CurrPrice"].toInt(), 700000);
  EXPECT_EQ(f.records[0].property["FloorArea"].toDouble(), 180.5);
  // Some columns are stored under other names: Region goes to District, Estimate to CurrPrice and
  // BuildingSQM to FloorArea.
  EXPECT_EQ(f.records[0].property["District"], QStringLiteral("North Shore"));
  EXPECT_EQ(f.records[0].property["Street"], QStringLiteral("Main Road")) << "double quotes are dropped";
  EXPECT_EQ(f.records[1].ref, QStringLiteral("P5"));
  // The bad lines are kept apart from the records and in the file's order, so they can be reported
  // while the good ones are still written.
  ASSERT_EQ(f.badLines.size(), 3);
  EXPECT_EQ(f.badLines[0], QStringLiteral("line 5, Bathrooms \"two\": not a whole number"));
  EXPECT_TRUE(f.badLines[1].startsWith(QStringLiteral("line 6, SoldDate \"31/02/2024\"")));
  EXPECT_TRUE(f.badLines[2].startsWith(QStringLiteral("line 7, ")));
}

TEST(ListingImportParse, PennardFilesThatAreNoListingTextAreRefused) {
  // Both workbooks are known by their first bytes and not by the file's name. The head alone is
  // refused as well: it has the three lines but no listing after them. The lengths are given
  // because the bytes include zeros.
  const std::pair<const char *, QByteArray> cases[] = {
      {"Excel 97 workbook", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12)},
      {"Excel 2007 workbook", QByteArray("PK\x03\x04\x14\0\x06\0", 8)},
      {"three lines", kPennardHead},
      {"binary", QByteArray("a\tb\0c\n", 6)},
  };
  for (const auto &[name, bytes] : cases) {
    const ListingImportFile f = ParsePennardListings(bytes, QStringLiteral("p.xls"));
    EXPECT_FALSE(f.ok()) << name;
    EXPECT_TRUE(f.records.isEmpty()) << name;
  }
  // The message for a workbook says what the file should be saved as, so that the user can put it
  // right.
  EXPECT_TRUE(ParsePennardListings(cases[0].second, "p.xls").error.contains(QStringLiteral("tab-delimited text")));
}

TEST_F(ListingImportTest, PennardReadTwiceAddsNothingAndNewOnlySkips) {
  const ListingImportFile f = ParsePennardListings(
      kPennardHead + pennardLine({{"Reference", "P1"}, {"Bedrooms", "4"}, {"Bathrooms", "2"}, {"Suburb", "Takapuna"}}) +
          pennardLine({{"Reference", "P2"}, {"Status", "Withdrawn"}}),
      QStringLiteral("pennard.txt"));
  ListingImportOptions options;
  // The file gives these listings no date of their own, so the date for new listings comes from
  // the options.
  options.newListingDate = QDate(2024, 3, 15);
  EXPECT_EQ(write(f, options), 2) << logText();
  EXPECT_EQ(write(f, options), 2) << logText();
  EXPECT_EQ(rows("LISTINGS"), 2);
  EXPECT_EQ(rows("PROPERTY"), 2);
  // The log is that of the second write, which found both listings.
  EXPECT_EQ(log->Count(ReadInDecision::Updated), 2);
  const QVariantMap p1 = listing(QStringLiteral("P1"), {"Bedrooms", "ListDate", "Status"});
  EXPECT_EQ(p1["Bedrooms"].toInt(), 4);
  EXPECT_EQ(p1["ListDate"].toDate(), QDate(2024, 3, 15));
  // The columns of one line end up in two tables: the bedrooms are on the listing, the bathrooms
  // on its property.
  EXPECT_EQ(value("PROPERTY", p1["Property"].toInt(), "Bathrooms").toInt(), 2);
  EXPECT_EQ(listing(QStringLiteral("P2"), {"Status"})["Status"], QStringLiteral("W"));
  options.newOnly = true;
  write(f, options);
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 2);
}

// ---- ILS

TEST(ListingImportParse, IlsRecordsKeepQuotedLineBreaksAndNameBadValues) {
  const ListingImportFile f = ParseIlsListings(kIlsFile, QStringLiteral("ils.csv"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 4);
  const ListingImportRecord &a = f.records[0];
  EXPECT_EQ(a.ref, QStringLiteral("00123")) << "the file's text";
  EXPECT_EQ(a.listing["Status"], QStringLiteral("A"));
  EXPECT_EQ(a.listing["CurrPrice"].toDouble(), 450000.0);
  // The comment comes from the pricing code: 2 gives POA, while 9 in the next record sets no key
  // at all and so leaves the stored comment alone.
  EXPECT_EQ(a.listing["PriceComment"], QStringLiteral("POA"));
  EXPECT_EQ(a.advert["Text"], QStringLiteral("Light, bright\nand warm")) << "the quoted line break stays";
  // The vendor's single address column "12 Bay Rd" is split into number and street.
  EXPECT_EQ(a.vendor["StNo"], QStringLiteral("12"));
  EXPECT_EQ(a.vendor["Street"], QStringLiteral("Bay Rd"));
  EXPECT_EQ(a.vendor["Ph2Type"], QStringLiteral("M"));
  EXPECT_FALSE(a.hasSale);
  const ListingImportRecord &b = f.records[1];
  EXPECT_EQ(b.place.line, 4) << "the record after the three-line one";
  // With no current price the middle of the range is used: (400000 + 500001) / 2 = 450000.5,
  // stored as 450000 with the half dropped.
  EXPECT_EQ(b.listing["CurrPrice"].toDouble(), 450000.0) << "the range halved";
  EXPECT_FALSE(b.listing.contains("PriceComment")) << "code 9 leaves the comment";
  EXPECT_TRUE(b.hasSale);
  EXPECT_EQ(b.saleDate, QDate(2024, 3, 5));
  EXPECT_EQ(b.salePrice, 455000);
  const ListingImportRecord &c = f.records[2];
  EXPECT_EQ(c.listing["Status"], QStringLiteral("?")) << "status 9 is none this system knows";
  // Neither a price nor a range is given here, which makes the price 0 and is no error.
  EXPECT_EQ(c.listing["CurrPrice"].toDouble(), 0.0);
  EXPECT_TRUE(f.records[3].error.contains(QStringLiteral("12x")));

  // The name PARKING stands in the list twice, at 66 and at 79, so a name does not point to one
  // column by itself and the positions must be kept.
  EXPECT_EQ(IlsFieldNames().size(), 80);
  EXPECT_EQ(IlsFieldNames()[66], QStringLiteral("PARKING"));
  EXPECT_EQ(IlsFieldNames()[79], QStringLiteral("PARKING"));
  // At least one digit is left, so a reference of zeros becomes "0" and not an empty text.
  EXPECT_EQ(RefWithoutLeadingZeros(QStringLiteral("000")), QStringLiteral("0"));

  // A quote left open refuses the file, naming the line it opened on.
  const ListingImportFile open = ParseIlsListings("\"MLSnumber\"\n1\n\"2\n3\n", QStringLiteral("ils.csv"));
  EXPECT_FALSE(open.ok());
  EXPECT_EQ(open.errorLine, 3) << open.error.toStdString();
  EXPECT_FALSE(ParseIlsListings("\"Other\"\n1\n", QStringLiteral("ils.csv")).ok()) << "no MLSnumber";
}

TEST_F(ListingImportTest, IlsLeadingZerosFindTheListingAndASecondReadAddsNothing) {
  // Stored without the zeros, so the file's 00123 can find it only when the two are compared as
  // numbers.
  addRow("LISTINGS", {{"Code", 40}, {"Ref", "123"}, {"Status", "A"}});
  const ListingImportFile f = ParseIlsListings(kIlsFile, QStringLiteral("ils.csv"));
  ListingImportOptions options;
  options.match = ListingRefMatch::Number;
  options.rewriteRef = true;
  EXPECT_EQ(write(f, options), 3) << logText();
  // 00123 updates the stored 123, while 124 and 125 are added, which makes three; 12x is refused.
  EXPECT_EQ(rows("LISTINGS"), 3) << "00123 found the listing 123";
  EXPECT_EQ(value("LISTINGS", 40, "Ref"), QStringLiteral("00123")) << "the Ref takes the file's text";
  EXPECT_EQ(rows("sales"), 1);
  EXPECT_EQ(log->Count(ReadInDecision::Error), 1) << "MLSnumber 12x";

  // Read again, and once more with the zeros gone from the file: nothing added.
  EXPECT_EQ(write(f, options), 3);
  QByteArray noZeros = kIlsFile;
  // After the first read the stored Ref is 00123. The file now says 123, so the match has to work
  // with the zeros on the stored side as well.
  noZeros.replace("00123,", "123,");
  EXPECT_EQ(write(ParseIlsListings(noZeros, QStringLiteral("ils.csv")), options), 3);
  EXPECT_EQ(rows("LISTINGS"), 3);
  EXPECT_EQ(rows("sales"), 1);
  // The log is that of the third write, so this speaks of the file without the zeros.
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0) << logText();
}

TEST_F(ListingImportTest, IlsIgnoreAndKeptAdvertsLeaveWhatIsThere) {
  const ListingImportFile f = ParseIlsListings(kIlsFile, QStringLiteral("ils.csv"));
  ListingImportOptions options;
  options.match = ListingRefMatch::Number;
  options.newOnly = true;  // "Ignore"
  // 124 is the sold record of the file. Since its listing is present and ignored, neither its
  // status nor its sale may be written.
  addRow("LISTINGS", {{"Code", 41}, {"Ref", "124"}, {"Status", "A"}});
  write(f, options);
  EXPECT_EQ(rows("sales"), 0) << "an ignored listing gets no sale either";
  EXPECT_EQ(value("LISTINGS", 41, "Status"), QStringLiteral("A"));

  // "Don't change adverts": the text and heading of an advert with text stay; other features not.
  options.newOnly = false;
  options.keepAdvertText = true;
  QByteArray changed = kIlsFile;
  changed.replace("Light, bright\nand warm", "New words");
  // This write with the default options makes sure the adverts hold the file's text; only an
  // advert that has text is protected by the option.
  write(f, {});
  write(ParseIlsListings(changed, QStringLiteral("ils.csv")), options);
  // The changed remark must not reach the stored advert, and the heading has to be there as
  // before.
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Heading = 'Sunny'")), 1);
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Text = 'New words'")), 0) << logText();
}

// ---- What the writer stores

// Every stored column of a listing's rows (listing, property, vendor, primary advert) but the
// codes and links the program gives each listing, by "table.column".
QVariantMap listingImportStoredRows(const QString &ref) {
  QVariantMap stored;
  const QSqlDatabase c = db::connection(QStringLiteral("KIVO"));
  // Reads the one row that the key points to and adds its columns to `stored` under the table's
  // name. It returns the row, so that the listing's property, vendor and code can lead to the
  // other three tables.
  const auto take = [&](const QString &table, const QString &sql, const QVariant &key) {
    QSqlQuery q(c);
    q.prepare(sql);
    q.addBindValue(key);
    EXPECT_TRUE(q.exec()) << sql.toStdString();
    EXPECT_TRUE(q.next()) << table.toStdString() << " has no row for " << ref.toStdString();
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) {
      // Column names are compared and stored in small letters, so the list of excluded names works
      // whatever case the database gives back.
      const QString name = r.fieldName(i).toLower();
      if (!QStringList{"code", "ref", "property", "vendor", "owner", "listing", "kivo_rowid", "kivo_rowver"}.contains(
              name))
        stored.insert(table + QLatin1Char('.') + name, r.value(i));
    }
    return r;
  };
  const QSqlRecord listing =
      take(QStringLiteral("listings"), QStringLiteral("SELECT * FROM listings WHERE ref = ?"), ref);
  take(QStringLiteral("property"), QStringLiteral("SELECT * FROM property WHERE code = ?"), listing.value("property"));
  take(QStringLiteral("contact"), QStringLiteral("SELECT * FROM contact WHERE code = ?"), listing.value("vendor"));
  take(QStringLiteral("adtext"), QStringLiteral("SELECT * FROM adtext WHERE listing = ?"), listing.value("code"));
  return stored;
}

// The writer stores what the listing rules store when the same values are typed into the
// listing and its details and posted, for a new listing and for the same listing read again
// with other values: nothing left out, nothing of the rules' clean-up missed.
TEST_F(ListingImportTest, TheWriterStoresWhatTheListingRulesStoreForTheSameValues) {
  ListingImportRecord r;
  r.place = {QStringLiteral("same.txt"), 1};
  r.ref = QStringLiteral("WR1");
  // Several values below are ones that may not be stored as given: a street in small letters with
  // "st", an area with its unit, a phone with brackets, a text with a tab. A writer that left out
  // a clean-up of the rules would differ from the typed listing in these.
  r.listing = {{QStringLiteral("Status"), QStringLiteral("P")},
               {QStringLiteral("CurrPrice"), 455000},
               {QStringLiteral("Bedrooms"), 3},
               {QStringLiteral("Category"), QStringLiteral("RES")}};
  r.property = {{QStringLiteral("St_No"), QStringLiteral("12A")},
                {QStringLiteral("Street"), QStringLiteral("queen st")},
                {QStringLiteral("Suburb"), QStringLiteral("Remuera")},
                {QStringLiteral("FloorArea"), QStringLiteral("140 m2")}};
  r.vendor = {{QStringLiteral("Surname"), QStringLiteral("Vendorson")},
              {QStringLiteral("Tit_Init"), QStringLiteral("V")},
              {QStringLiteral("StNo"), QStringLiteral("4")},
              {QStringLiteral("Street"), QStringLiteral("Bay Road")},
              {QStringLiteral("Ph1"), QStringLiteral("(09) 111-222")}};
  r.advert = {{QStringLiteral("Heading"), QStringLiteral("Sunny")},
              {QStringLiteral("Text"), QStringLiteral("Light\tand warm")}};
  ListingImportRecord again = r;
  again.listing[QStringLiteral("Status")] = QStringLiteral("S");
  again.listing[QStringLiteral("CurrPrice")] = 470000;
  again.property[QStringLiteral("Street")] = QStringLiteral("king road");
  again.vendor[QStringLiteral("Ph1")] = QStringLiteral("021 333");
  again.advert[QStringLiteral("Text")] = QStringLiteral("Sold\tquickly");

  T__dmRead &dm = Create_dmRead();
  // Types the same values into the four open datasets, as a user would in the listing window. It
  // returns nothing, so that ASSERT can be used inside it. The listing must already be in append
  // or edit when it is called.
  const auto byHand = [&dm](const ListingImportRecord &values, const QString &ref) {
    for (auto [ds, map] : {std::pair<db::Dataset *, const QVariantMap *>{&dm.Listings, &values.listing},
                           {&dm.Prop, &values.property},
                           {&dm.Vendor, &values.vendor},
                           {&dm.AdText, &values.advert}})
      for (auto it = map->cbegin(); it != map->cend(); ++it)
        ds->field(it.key()).setValue(it.value());
    dm.Listings.field("Ref").setAsString(ref);
    // The owner is linked by hand here, since the property has to point to the vendor as the
    // writer's does.
    dm.Prop.field("Owner").setAsInteger(dm.Vendor.field("Code").asInteger());
    // Only the listing is posted; its property, vendor and advert are stored along with it, which
    // the comparison below relies on.
    ASSERT_TRUE(dm.Listings.post());
  };
  for (const ListingImportRecord *values : {&r, &again}) {
    ListingImportFile f;
    f.records = {*values};
    ASSERT_EQ(write(f), 1) << logText();
    // The first round adds HR1 and the second edits it. It has to be located again, because
    // write() has used the same datasets in between and left them at its own listing.
    if (values == &r) {
      ASSERT_TRUE(dm.Listings.append());
    } else {
      ASSERT_TRUE(dm.Listings.locate(QStringLiteral("Ref"), QStringLiteral("HR1")));
      ASSERT_TRUE(dm.Listings.edit());
    }
    byHand(*values, QStringLiteral("HR1"));
    const QVariantMap written = listingImportStoredRows(QStringLiteral("WR1")),
                      typed = listingImportStoredRows(QStringLiteral("HR1"));
    // Without this an empty result would make the comparison fail column by column with messages
    // that do not say why.
    ASSERT_FALSE(written.isEmpty());
    // The loop follows the columns of the typed listing, so a difference is reported with the
    // column's name and with both values.
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
      EXPECT_EQ(written.value(it.key()), it.value())
          << it.key().toStdString() << (values == &r ? ", added: " : ", updated: ")
          << written.value(it.key()).toString().toStdString() << " against " << it.value().toString().toStdString();
    EXPECT_EQ(written.value(QStringLiteral("property.street")), typed.value(QStringLiteral("property.street")));
  }
  EXPECT_EQ(listingImportStoredRows(QStringLiteral("WR1")).value(QStringLiteral("listings.status")),
            QStringLiteral("S"));
  EXPECT_EQ(rows("ADTEXT"), 2) << "one advert each";
}

// The details' calculated fields are worked out once after the record's values are set: once it
// is written they show the values written, as a listing typed by hand shows them.
TEST_F(ListingImportTest, TheDetailsCalculatedFieldsShowTheValuesWritten) {
  ListingImportRecord r;
  r.place = {QStringLiteral("calc.txt"), 1};
  r.ref = QStringLiteral("CF1");
  r.property = {{QStringLiteral("St_No"), QStringLiteral("7")},
                {QStringLiteral("Street"), QStringLiteral("Hill Road")},
                {QStringLiteral("Suburb"), QStringLiteral("Remuera")}};
  r.vendor = {{QStringLiteral("Surname"), QStringLiteral("Calcson")},
              {QStringLiteral("Ph1"), QStringLiteral("09 555")}};
  ListingImportRecord again = r;
  again.property[QStringLiteral("Street")] = QStringLiteral("Vale Road");
  again.vendor[QStringLiteral("Surname")] = QStringLiteral("Newname");
  again.vendor[QStringLiteral("Ph1")] = QStringLiteral("021 777");
  // The module that the writer works on, so its datasets show where the write left them.
  T__dmRead &dm = Create_dmRead();
  for (const ListingImportRecord *values : {&r, &again}) {
    ListingImportFile f;
    f.records = {*values};
    ASSERT_EQ(write(f), 1) << logText();
    // The cursor is still on the listing just written. The calculated fields checked below belong
    // to its details, so this must hold first.
    ASSERT_EQ(dm.Listings.field("Ref").asString(), QStringLiteral("CF1"));
    const QString street = values->property.value(QStringLiteral("Street")).toString();
    const QString surname = values->vendor.value(QStringLiteral("Surname")).toString();
    const QString phone = values->vendor.value(QStringLiteral("Ph1")).toString();
    // Either field will do, as both are made from the property's address. In the second round the
    // street is Vale Road, so fields left from the first round would be seen.
    EXPECT_TRUE(dm.Prop.field("StreetStNo").asString().contains(street) ||
                dm.Prop.field("Address").asString().contains(street))
        << dm.Prop.field("StreetStNo").asString().toStdString() << " / "
        << dm.Prop.field("Address").asString().toStdString();
    EXPECT_TRUE(dm.Vendor.field("FullName").asString().contains(surname))
        << dm.Vendor.field("FullName").asString().toStdString();
    EXPECT_TRUE(dm.Vendor.field("PhoneDetails").asString().contains(phone))
        << dm.Vendor.field("PhoneDetails").asString().toStdString();
  }
}

// ---- Records committed in groups

// The rows of `sql` (one column) as another workstation reads them: on a connection of its own.
QStringList listingImportReadElsewhere(const QString &sql) {
  const QString name = QStringLiteral("kivo:test:elsewhere");
  QStringList values;
  {
    // The inner block ends the query and the connection object before removeDatabase() is called;
    // Qt warns and leaves queries unusable if a connection is removed while still in use.
    QSqlDatabase other = db::openSeparateConnection(QStringLiteral("KIVO"), name, true);
    QSqlQuery q(other);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    // The values are trimmed, so a column padded with blanks compares equal to plain text.
    while (q.next())
      values << q.value(0).toString().trimmed();
    q.finish();
    other.close();
  }
  QSqlDatabase::removeDatabase(name);
  return values;
}

// A group is committed by the first record that finds it older than its time
// (db::TransactionGroup): a run slow enough to reach that (a loaded machine, the sanitizers)
// commits early, as it should. What another workstation must not see yet is checked only while
// the clock, started before the group's first record, is short of that time.
class GroupAge {
public:
  // The clock has to start before the group's first record. It is then at least as old as the
  // group, so while it is short of the limit the group is too, and a true young() can be relied
  // on.
  GroupAge() { m_clock.start(); }
  bool young() const { return m_clock.elapsed() < db::TransactionGroup::DefaultMilliseconds; }

private:
  QElapsedTimer m_clock;
};

// Reads on the program's own connection, which sees its own rows before they are committed;
// listingImportReadElsewhere() sees them only afterwards. The tests below use the two against each
// other.
QStringList listingImportReadHere(const QString &sql) {
  QSqlQuery q(db::connection(QStringLiteral("KIVO")));
  EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
  QStringList values;
  while (q.next())
    values << q.value(0).toString().trimmed();
  return values;
}

// A record that fails after its listing, property and vendor were posted, between records that
// are written, in one group; the read then stops without Finish() (the records object ends).
// Nothing of the failed record is kept, neither in this connection's view nor after the commit,
// and no row of another record lost or doubled.
TEST_F(ListingImportTest, AGroupedRecordThatFailsHalfWayLeavesNothingOfItAndTheOthersAreKept) {
  TReadInLog groupLog(QStringLiteral("Grouped"));
  T__dmRead &dm = Create_dmRead();
  {
    // The inner block is what ends the records object without a Finish(). The reads after it show
    // what its end has committed.
    TReadInRecords records(dm, groupLog);
    const GroupAge age;
    records.GroupRecords();
    for (int i = 0; i < 4; ++i) {
      // Write() runs the steps for one place and returns whether they were kept. The exception for
      // record 1 is caught inside it, so the loop goes on with the next record.
      const bool written = records.Write({QStringLiteral("grouped.txt"), i + 1}, [&] {
        TReadInRecords::Must(dm.Listings.append(), QStringLiteral("the listing could not be added"));
        dm.Listings.field("Ref").setAsString(QStringLiteral("GR%1").arg(i));
        dm.Prop.field("Street").setAsString(QStringLiteral("Group Road %1").arg(i));
        dm.Vendor.field("Surname").setAsString(QStringLiteral("Grouper%1").arg(i));
        TReadInRecords::Must(dm.Listings.post(), QStringLiteral("the listing could not be saved"));
        // Thrown after the post, when the listing, property and vendor are already in the
        // transaction: only a rollback of this one record can take them out again without losing
        // GR0, which waits in the same group.
        if (i == 1)
          throw ReadInError(QStringLiteral("the record failed after its listing was saved"));
      });
      EXPECT_EQ(written, i != 1) << i;
      if (age.young()) {
        EXPECT_TRUE(records.GroupOpen()) << "one group holds the four records";
      }
      // Read on the same connection, where uncommitted rows can be seen: GR1 must be gone at once
      // and not merely left out of the commit.
      const QStringList refs = listingImportReadHere(QStringLiteral("SELECT ref FROM listings ORDER BY ref"));
      EXPECT_FALSE(refs.contains(QStringLiteral("GR1"))) << "rolled back at once, record " << i;
    }
    if (age.young()) {
      EXPECT_TRUE(listingImportReadElsewhere(QStringLiteral("SELECT ref FROM listings")).isEmpty())
          << "another workstation sees the group only once it is committed";
    }
  }
  // The group is committed by now, so a second connection finds the three good listings in order
  // and no trace of GR1.
  EXPECT_EQ(listingImportReadElsewhere(QStringLiteral("SELECT ref FROM listings ORDER BY ref")),
            QStringList({QStringLiteral("GR0"), QStringLiteral("GR2"), QStringLiteral("GR3")}));
  EXPECT_EQ(
      listingImportReadElsewhere(QStringLiteral("SELECT street FROM property ORDER BY street")),
      QStringList({QStringLiteral("Group Road 0"), QStringLiteral("Group Road 2"), QStringLiteral("Group Road 3")}));
  const QStringList vendors =
      listingImportReadElsewhere(QStringLiteral("SELECT surname FROM contact ORDER BY surname"));
  EXPECT_FALSE(vendors.contains(QStringLiteral("Grouper1"))) << vendors.join(u',').toStdString();
  // The names are counted and the whole list is not compared, so a contact besides these three
  // would not upset the test.
  EXPECT_EQ(vendors.count(QStringLiteral("Grouper0")) + vendors.count(QStringLiteral("Grouper2")) +
                vendors.count(QStringLiteral("Grouper3")),
            3);
  // Every listing names its own property and vendor: the codes were not given twice.
  EXPECT_EQ(listingImportReadElsewhere(QStringLiteral("SELECT COUNT(DISTINCT code) FROM listings")), QStringList{"3"});
  // With three listings, three different properties mean that no two share one. A code given again
  // after the rollback would bring this below 3.
  EXPECT_EQ(listingImportReadElsewhere(QStringLiteral("SELECT COUNT(DISTINCT property) FROM listings")),
            QStringList{"3"});
  EXPECT_EQ(listingImportReadElsewhere(QStringLiteral("SELECT COUNT(DISTINCT vendor) FROM listings")),
            QStringList{"3"});
  EXPECT_EQ(groupLog.Count(ReadInDecision::Error), 1) << groupLog.Text().toStdString();
  EXPECT_TRUE(
      groupLog.Text().contains(QStringLiteral("grouped.txt, line 2: the record failed after its listing was saved")))
      << groupLog.Text().toStdString();
}

// The writer's records are another workstation's to read once Finish() committed them, the
// counts and the summary as they were; a group left open by a Cancel is committed by Finish() too.
TEST_F(ListingImportTest, FinishCommitsTheWritersRecordsForOtherWorkstations) {
  log = std::make_unique<TReadInLog>(QStringLiteral("Listing import"));
  // Started before the writer is made, so it is older than any group the writer opens.
  const GroupAge age;
  writer = std::make_unique<TListingImportWriter>(Create_dmRead(), *log, ListingImportOptions{});
  for (int i = 0; i < 3; ++i) {
    ListingImportRecord r;
    r.place = {QStringLiteral("finish.txt"), i + 1};
    r.ref = QStringLiteral("FN%1").arg(i);
    r.property = {{QStringLiteral("Street"), QStringLiteral("Finish Street")}};
    r.vendor = {{QStringLiteral("Surname"), QStringLiteral("Finisher%1").arg(i)}};
    // One of the three records has a sale, so the commit is checked for the sales table as well.
    if (i == 2) {
      r.hasSale = true;
      r.salePrice = 300000;
      r.saleDate = QDate(2024, 3, 1);
    }
    ASSERT_TRUE(writer->Import(r)) << logText();
  }
  // Skipped on a slow run: a group past its time may rightly have been committed already.
  if (age.young()) {
    EXPECT_TRUE(listingImportReadElsewhere(QStringLiteral("SELECT ref FROM listings")).isEmpty());
  }
  EXPECT_TRUE(writer->Finish());
  EXPECT_EQ(listingImportReadElsewhere(QStringLiteral("SELECT ref FROM listings ORDER BY ref")),
            QStringList({QStringLiteral("FN0"), QStringLiteral("FN1"), QStringLiteral("FN2")}));
  EXPECT_EQ(listingImportReadElsewhere(QStringLiteral("SELECT COUNT(*) FROM sales")), QStringList{"1"});
  // The counts can still be asked for after Finish(), which the caller needs for its summary.
  EXPECT_EQ(writer->ListingsAdded(), 3);
  EXPECT_EQ(writer->SalesCreated(), 1);
  // A second Finish() with no group open succeeds, so a caller may call it again on its way out.
  EXPECT_TRUE(writer->Finish()) << "nothing left to commit";
}

}  // namespace
}  // namespace kivo::test
