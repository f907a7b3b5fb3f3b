// The Vision residential, rural and advert-text exports: parsed into listing records by their
// layouts, then written through the listing writer on a database.
#include "StoppingProgress.h"
#include "TransferFixture.h"

#include "transfer/ListingImport.h"
#include "transfer/OwnListings.h"
#include "transfer/VisionFiles.h"

#include "common/KivoINIFile.h"
#include "common/Windows1252.h"

#include <QMap>

namespace kivo::test {
namespace {

// One record of `n` lines holding the given values.
QByteArray visionRecord(int n, const QMap<int, QString> &values, const char *eol = "\r\n") {
  QByteArray out;
  // Lines are counted from 0, as in the maps passed in. One without a value is written empty, so a
  // later line keeps its position, and the last one ends with a line break too, so records can be
  // joined with a plain plus.
  for (int i = 0; i < n; ++i)
    out += values.value(i).toUtf8() + eol;
  return out;
}

QMap<int, QString> visionListing(const QString &ref) {
  return {{1, ref},
          {2, QStringLiteral("E")},
          {4, QStringLiteral("31/12/2024")},
          {5, QStringLiteral("450000")},
          {6, QStringLiteral("12")},
          {7, QStringLiteral("Kauri Road")},
          {8, QStringLiteral("1 MAR 24")},
          {9, QStringLiteral("JB")},
          {11, QStringLiteral("Remuera")},
          {13, QStringLiteral("09 555 1234")},
          {15, QStringLiteral("Vendorson")},
          {18, QStringLiteral("7 Beach Road")},
          {21, QStringLiteral("140m2")},
          {30, QStringLiteral("Y")},
          {32, QStringLiteral("n")},
          {43, QStringLiteral("RS")},
          {44, QStringLiteral("3")},
          {45, QStringLiteral("Yes")},
          {47, QStringLiteral("Town supply")},
          {55, QStringLiteral("650 M\u00B2")},
          {93, QStringLiteral("500000")},
          {102, QStringLiteral("Moving")},
          {141, QStringLiteral("Val")},
          {143, QStringLiteral("A")},
          {174, QStringLiteral("10/03/2024")},
          {180, QStringLiteral("front.jpg")}};
}

// Fixture for the tests that write to the database. A test parses a file and passes the records to
// write, then looks the rows up again by the listing's Ref; the property and the vendor are
// reached through the codes the listing holds.
class VisionFilesTest : public ReadInTest {
protected:
  // Returns how many records Import accepted; updating a listing that is already here counts as
  // well. Each call starts with a new log and writer, so their counts are those of the last call
  // only.
  int write(const ListingImportFile &f, ListingImportOptions options = {}) {
    log = std::make_unique<TReadInLog>(QStringLiteral("Vision"));
    writer = std::make_unique<TListingImportWriter>(Create_dmRead(), *log, options);
    int written = 0;
    for (const ListingImportRecord &r : f.records)
      written += writer->Import(r) ? 1 : 0;
    // Called once after the last record, before the tests look at the tables or at the writer's
    // counts.
    writer->Finish();
    return written;
  }
  static QVariant fieldOf(const QString &table, const QString &keyField, const QVariant &key, const QString &field) {
    db::Table t(table);
    t.open();
    // A missing row gives a text of its own, so a check cannot take "no such row" for a row with
    // an empty field.
    return t.locate(keyField, key) ? t.field(field).value() : QVariant(QStringLiteral("<no row>"));
  }
  static QVariant listingField(const QString &ref, const QString &field) {
    return fieldOf(QStringLiteral("LISTINGS"), QStringLiteral("Ref"), ref, field);
  }
  static QVariant propertyField(const QString &ref, const QString &field) {
    return fieldOf(QStringLiteral("PROPERTY"), QStringLiteral("Code"), listingField(ref, QStringLiteral("Property")),
                   field);
  }
  static QVariant vendorField(const QString &ref, const QString &field) {
    return fieldOf(QStringLiteral("CONTACT"), QStringLiteral("Code"), listingField(ref, QStringLiteral("Vendor")),
                   field);
  }
  std::string logText() const { return log ? log->Lines().join('\n').toStdString() : std::string(); }

  // Declared before the writer, which is given this log, so the writer is destroyed first. Both
  // outlive write because the tests ask them for counts and lines afterwards.
  std::unique_ptr<TReadInLog> log;
  std::unique_ptr<TListingImportWriter> writer;
};

// ---- Rules

TEST(VisionRules, DatesInEitherForm) {
  // Day before month, with slashes, or with a month name between blanks or commas. Two-digit years
  // take the nearer century: 24 gives 2024 and 05 gives 2005, but 75 gives 1975. The month name
  // has to be in capitals, so "12 Mar 2005" is no date. Days that do not exist, such as 31
  // February, give an invalid date and are not moved on to March.
  const struct {
    const char *text;
    QDate date;
  } cases[] = {
      {"05/03/2024", QDate(2024, 3, 5)},
      {"5/3/24", QDate(2024, 3, 5)},
      {"12 MAR 2005", QDate(2005, 3, 12)},
      {"12,MAR,05", QDate(2005, 3, 12)},
      {"1 DEC 75", QDate(1975, 12, 1)},
      {"12 Mar 2005", QDate()},
      {"31/02/2024", QDate()},
      {"0", QDate()},
      {"", QDate()},
      {"32 JAN 2000", QDate()},
  };
  for (const auto &c : cases)
    EXPECT_EQ(VisionDateToDateTime(QString::fromLatin1(c.text)), c.date) << c.text;
}

TEST(VisionRules, AreaAndFilter) {
  EXPECT_EQ(StripArea(QStringLiteral("140M2")), QStringLiteral("140"));
  // Only the unit goes; the blank before it stays, so whoever turns the result into a number has
  // to allow for it.
  EXPECT_EQ(StripArea(QStringLiteral("650 m\u00B2")), QStringLiteral("650 "));
  // The ² of Windows-1252 (byte 178) decodes to the same character.
  EXPECT_EQ(StripArea(QString::fromLatin1("80m\xB2")), QStringLiteral("80"));
  // An empty filter lets each reference through. Otherwise it is a list with commas, and the
  // blanks around its entries do not count: " UH" still matches UH7.
  EXPECT_TRUE(VisionReferenceFilterPasses(QString(), QStringLiteral("XLH12")));
  EXPECT_TRUE(VisionReferenceFilterPasses(QStringLiteral("LH, UH"), QStringLiteral("UH7")));
  EXPECT_FALSE(VisionReferenceFilterPasses(QStringLiteral("LH, UH"), QStringLiteral("XLH12")))
      << "the filter matches at the start of the reference, as its hint says";
}

TEST(VisionRules, RuralRules) {
  QStringList f;
  // Nine values give four entries: empty, blank, "n", "0" and "0.00" add nothing, "Y", "yes" and
  // "1" add the name alone, and other text adds name and value. Here "n" counts as no, while a
  // residential feature line keeps it as a value.
  for (const char *v : {"", " ", "n", "0", "0.00", "Y", "yes", "1", "Rolling"})
    RuralAddFeature(f, QStringLiteral("Hill"), QString::fromLatin1(v));
  EXPECT_EQ(f, (QStringList{"Hill", "Hill", "Hill", "Hill: Rolling"}));
  // The separator follows each feature, the last one included, so the text ends with it.
  EXPECT_EQ(RuralFormatFeatures({"A", "B: 2"}), QStringLiteral("A;   B: 2;   "));
  // Only the code F is translated here; LB passes unchanged and an empty code stays empty.
  EXPECT_EQ(RuralCategory(QStringLiteral("F")), QStringLiteral("UF"));
  EXPECT_EQ(RuralCategory(QStringLiteral("LB")), QStringLiteral("LB"));
  EXPECT_EQ(RuralCategory(QString()), QString());
  // Words become counts and a number stays as it is. A word that gives no count, such as
  // "Carport", gives an empty text, and the caller has to keep the word elsewhere.
  EXPECT_EQ(RuralGarages(QStringLiteral("Double")), QStringLiteral("2"));
  EXPECT_EQ(RuralGarages(QStringLiteral("sgl")), QStringLiteral("1"));
  EXPECT_EQ(RuralGarages(QStringLiteral("3")), QStringLiteral("3"));
  EXPECT_EQ(RuralGarages(QStringLiteral("Carport")), QString());
  ASSERT_EQ(RuralFieldNames().size(), 400);
  // The names are indexed from 0 like the positions in a record: 29 is where the rural test record
  // holds its price of 1250000. The spelling is part of the name and is checked as it is.
  EXPECT_EQ(RuralFieldNames()[29], QStringLiteral("RU_Prrice"));
  EXPECT_EQ(RuralFieldNames()[399], QStringLiteral("RU_Web_URL"));
}

TEST(VisionRules, OwnListingCodes) {
  // The codes are separated by semicolons; blanks around them and empty entries are dropped. The
  // second argument counts only when the list is "*": it is then the one code, except that "O"
  // gives no code at all.
  EXPECT_EQ(OwnListingCodes(QStringLiteral("AB;CD"), QStringLiteral("AB")), (QStringList{"AB", "CD"}));
  EXPECT_EQ(OwnListingCodes(QStringLiteral(" AB ; ;CD"), QStringLiteral("O")), (QStringList{"AB", "CD"}));
  EXPECT_EQ(OwnListingCodes(QStringLiteral("*"), QStringLiteral("KH")), QStringList{"KH"});
  EXPECT_TRUE(OwnListingCodes(QStringLiteral("*"), QStringLiteral("O")).isEmpty());
}

// ---- Residential parse

TEST(VisionParse, LayoutToListingValues) {
  // 232 lines are one record with the default options, so this text has to come out as exactly one
  // whole record.
  const QByteArray bytes = visionRecord(232, visionListing(QStringLiteral("LH100")));
  VisionOptions o;
  const VisionListings v = ParseVisionListings(bytes, QStringLiteral("vision.txt"), o);
  ASSERT_TRUE(v.file.ok()) << v.file.error.toStdString();
  ASSERT_EQ(v.file.records.size(), 1);
  EXPECT_TRUE(v.WholeRecords());
  const ListingImportRecord &r = v.file.records[0];
  EXPECT_EQ(r.ref, QStringLiteral("LH100"));
  EXPECT_EQ(v.suburbs, QStringList{"Remuera"});
  // The file's codes are translated on the way in: "E" becomes EX here, and the category "RS"
  // below becomes SR.
  EXPECT_EQ(r.listing["ListType"], QStringLiteral("EX"));
  EXPECT_EQ(r.listing["ExpiryDate"].toDate(), QDate(2024, 12, 31));
  EXPECT_EQ(r.listing["ListDate"].toDate(), QDate(2024, 3, 1));
  EXPECT_EQ(r.listing["CurrPrice"].toDouble(), 450000.0);
  EXPECT_EQ(r.listing["Category"], QStringLiteral("SR"));
  EXPECT_EQ(r.listing["Bedrooms"].toDouble(), 3.0);
  EXPECT_EQ(r.listing["Status"], QStringLiteral("A"));
  EXPECT_EQ(r.listing["ListBy"], QStringLiteral("JB"));
  EXPECT_EQ(r.listing["Chattels"], QStringLiteral("DW"));
  EXPECT_EQ(r.listing["Pic1"], QStringLiteral("front.jpg"));
  EXPECT_EQ(r.property["St_No"], QStringLiteral("12A"));
  EXPECT_EQ(r.property["Street"], QStringLiteral("Kauri Road"));
  EXPECT_EQ(r.property["FloorArea"], QStringLiteral("140"));
  EXPECT_EQ(r.property["LandArea"].toDouble(), 650.0);
  EXPECT_EQ(r.property["LandAreaUnit"], QStringLiteral("M2"));
  EXPECT_EQ(r.property["GV"].toDouble(), 500000.0);
  EXPECT_EQ(r.vendor["Ph2"], QStringLiteral("09 555 1234"));
  EXPECT_EQ(r.vendor["Ph2Type"], QStringLiteral("H"));
  EXPECT_FALSE(r.vendor.contains("Ph1Type")) << "no work phone, no type";
  // The vendor's address is one line in the file, "7 Beach Road"; the number is cut off the front
  // and the rest is the street.
  EXPECT_EQ(r.vendor["StNo"], QStringLiteral("7"));
  EXPECT_EQ(r.vendor["Street"], QStringLiteral("Beach Road"));
  EXPECT_EQ(r.vendor["Sper"], QStringLiteral("JB"));
  EXPECT_EQ(r.advert["Features"], QStringLiteral("Ensuite, Water:Town supply"));
  EXPECT_EQ(r.advert["OtherFeatures"], QStringLiteral("ReasonForSelling:Moving, ModDate:10/03/2024"));
  // The key is there with a null value, which is not the same as a missing key. The parser leaves
  // out a key when the file has nothing to say about the field.
  EXPECT_TRUE(r.advert.contains("AdFeatures") && r.advert["AdFeatures"].isNull());
  EXPECT_FALSE(r.hasSale);
}

// The words of the feature and chattel lines in any case: "y" and "yes" give the name alone,
// "no", "0" and "0.00" nothing, anything else the name and the value as it stands; a chattel is
// listed for "y" alone.
struct VisionWordCase {
  const char *value;
  const char *feature;  // what the Ensuite line gives
  const char *chattel;  // what the same value on the DW line gives
};

class VisionWords : public ::testing::TestWithParam<VisionWordCase> {};

TEST_P(VisionWords, FeatureAndChattelLines) {
  // Decoded as UTF-8, since some of the values go beyond ASCII.
  const QString value = QString::fromUtf8(GetParam().value);
  const VisionListings v =
      ParseVisionListings(visionRecord(232, {{1, QStringLiteral("LH1")}, {30, value}, {45, value}}),
                          QStringLiteral("vision.txt"), VisionOptions());
  ASSERT_EQ(v.file.records.size(), 1) << v.file.error.toStdString();
  const ListingImportRecord &r = v.file.records[0];
  EXPECT_EQ(r.advert.value("Features").toString(), QString::fromUtf8(GetParam().feature));
  EXPECT_EQ(r.listing.value("Chattels").toString(), QString::fromUtf8(GetParam().chattel));
}

// The words are compared as text, not as numbers: "0" and "0.00" give nothing, but "00" and "0.0"
// are kept as values. Nothing is trimmed, so " y" is a value too. The last two, an accented y and
// a full-width Y, must not be folded to a plain "y".
INSTANTIATE_TEST_SUITE_P(
    Values, VisionWords,
    ::testing::Values(VisionWordCase{"y", "Ensuite", "DW"}, VisionWordCase{"Y", "Ensuite", "DW"},
                      VisionWordCase{"yes", "Ensuite", ""}, VisionWordCase{"YeS", "Ensuite", ""},
                      VisionWordCase{"no", "", ""}, VisionWordCase{"NO", "", ""}, VisionWordCase{"nO", "", ""},
                      VisionWordCase{"0", "", ""}, VisionWordCase{"0.00", "", ""},
                      VisionWordCase{"00", "Ensuite:00", ""}, VisionWordCase{"0.0", "Ensuite:0.0", ""},
                      VisionWordCase{" y", "Ensuite: y", ""}, VisionWordCase{"ye", "Ensuite:ye", ""},
                      VisionWordCase{"non", "Ensuite:non", ""}, VisionWordCase{"n", "Ensuite:n", ""},
                      VisionWordCase{"caf\u00e9", "Ensuite:caf\u00e9", ""},
                      VisionWordCase{"\u00fd", "Ensuite:\u00fd", ""}, VisionWordCase{"\uff39", "Ensuite:\uff39", ""}));

TEST(VisionParse, StreetNumberAndSpecialValues) {
  // An addition ending in a slash goes before the number, "3/" and "12" giving "3/12"; a letter
  // goes after it, giving "12A". A number of "0" means no number and leaves the field empty.
  const struct {
    const char *line6, *line143, *stNo;
  } cases[] = {{"12", "3/", "3/12"}, {"12", "A", "12A"}, {"0", "", ""}, {"5", "", "5"}};
  for (const auto &c : cases) {
    QMap<int, QString> values{
        {1, QStringLiteral("R1")}, {6, QString::fromLatin1(c.line6)}, {143, QString::fromLatin1(c.line143)}};
    const VisionListings v = ParseVisionListings(visionRecord(232, values), QStringLiteral("v.txt"), {});
    ASSERT_EQ(v.file.records.size(), 1);
    EXPECT_EQ(v.file.records[0].property["St_No"].toString(), QString::fromLatin1(c.stNo)) << c.line6 << c.line143;
  }
  // A bedroom count that is no number, a land area that is none, an unknown status, a sale.
  QMap<int, QString> odd{{1, QStringLiteral("R2")},
                         {44, QStringLiteral("3+")},
                         {55, QStringLiteral("1 acre")},
                         {112, QStringLiteral("U")},
                         {105, QStringLiteral("2/02/2024")},
                         {106, QStringLiteral("610000")},
                         {180, QStringLiteral("../../etc/passwd")}};
  VisionListings v = ParseVisionListings(visionRecord(232, odd), QStringLiteral("v.txt"), {});
  ASSERT_EQ(v.file.records.size(), 1);
  ListingImportRecord r = v.file.records[0];
  // "3+" is no number, so the key is left out and a note takes its place; the record itself is
  // still read.
  EXPECT_FALSE(r.listing.contains("Bedrooms"));
  EXPECT_TRUE(r.notes.join('|').contains("R2: 3+ is not a valid value for bedrooms (not an error)"));
  EXPECT_FALSE(r.property.contains("LandArea"));
  // A land area that cannot be split into number and unit is not lost: its text moves to the
  // advert's features.
  EXPECT_TRUE(r.advert["Features"].toString().contains("SectionArea:1 acre"));
  EXPECT_EQ(r.listing["Status"], QStringLiteral("S"));
  // The sale comes from three lines together: the status "U" in 112, the date in 105 and the price
  // in 106.
  EXPECT_TRUE(r.hasSale);
  EXPECT_EQ(r.salePrice, 610000);
  EXPECT_EQ(r.saleDate, QDate(2024, 2, 2));
  EXPECT_FALSE(r.listing.contains("Pic1")) << "a path is no picture name";
  // Only the status changes here.
  odd[112] = QStringLiteral("Q");
  v = ParseVisionListings(visionRecord(232, odd), QStringLiteral("v.txt"), {});
  EXPECT_FALSE(v.file.records[0].listing.contains("Status")) << "an unknown status leaves the status";
  // The sale date and price are still in the record, but without the sold status they make no
  // sale.
  EXPECT_FALSE(v.file.records[0].hasSale);
}

TEST(VisionParse, RecordCountsFiltersAndShortLayouts) {
  // 464 lines are two records; 465 a third of one line.
  QByteArray two = visionRecord(232, visionListing(QStringLiteral("LH1"))) +
                   visionRecord(232, visionListing(QStringLiteral("UH2")), "\n");
  VisionListings v = ParseVisionListings(two, QStringLiteral("vision.txt"), {});
  EXPECT_EQ(v.lines, 464);
  EXPECT_TRUE(v.WholeRecords());
  EXPECT_EQ(v.file.records.size(), 2);
  v = ParseVisionListings(two + "X", QStringLiteral("vision.txt"), {});
  EXPECT_FALSE(v.WholeRecords());
  // Rounded up: 465 lines are two whole records and the beginning of a third.
  EXPECT_EQ(v.RecordCount(), 3);
  EXPECT_EQ(v.file.records.size(), 3);
  EXPECT_TRUE(v.file.records[2].ref.isEmpty());

  // Of the three records one must remain. UH2 fails the filter. LH3 passes it but was last changed
  // on 1 January 2024, 74 days before the 15 March given as today, and only 30 are allowed. LH1
  // was changed on 10 March, five days before, and stays.
  VisionOptions o;
  o.referenceFilter = QStringLiteral("LH");
  o.ignoreUnchanged = true;
  o.days = 30;
  o.today = QDate(2024, 3, 15);
  QMap<int, QString> stale = visionListing(QStringLiteral("LH3"));
  stale[174] = QStringLiteral("01/01/2024");
  v = ParseVisionListings(two + visionRecord(232, stale), QStringLiteral("vision.txt"), o);
  ASSERT_EQ(v.file.records.size(), 1);
  EXPECT_EQ(v.file.records[0].ref, QStringLiteral("LH1"));
  // UH2 and LH3. Left-out records are listed and not just dropped, so the caller can report them.
  EXPECT_EQ(v.leftOut.size(), 2);

  // With 100 lines a record, the layout's later lines are not in the file and write nothing.
  QMap<int, QString> shortRecord{{1, QStringLiteral("S1")}, {9, QStringLiteral("JB")}};
  v = ParseVisionListings(visionRecord(100, shortRecord), QStringLiteral("v.txt"), VisionOptions{100});
  ASSERT_EQ(v.file.records.size(), 1);
  const ListingImportRecord &r = v.file.records[0];
  // The keys must be missing, not empty, so that the parser passes on no value for a line the file
  // does not hold.
  for (const char *field : {"Ph3", "Ph3Type", "Add3", "Greeting", "Tit_Init"})
    EXPECT_FALSE(r.vendor.contains(QLatin1String(field))) << field;
  EXPECT_FALSE(r.listing.contains("Status"));
  EXPECT_FALSE(r.listing.contains("Pic1"));
  EXPECT_FALSE(r.property.contains("Lot"));
}

TEST(VisionParse, EveryRecordReadWholeInEachCodePageAndLineEnd) {
  // Three records (the second with a name beyond ASCII, the third without one) and a part record
  // of two lines, the last without a line break.
  QMap<int, QString> second = visionListing(QStringLiteral("LH2"));
  // One byte in Windows-1252 but two in UTF-8, so a wrong guess of the encoding shows in this
  // name.
  second[15] = QStringLiteral("M\u00FCller");
  QMap<int, QString> third = visionListing(QStringLiteral("LH3"));
  // The surname line is empty in this record, right after one that has a surname; it shows whether
  // a value is carried over.
  third.remove(15);
  const QString text = QString::fromUtf8(visionRecord(232, visionListing(QStringLiteral("LH1")), "\n") +
                                         visionRecord(232, second) + visionRecord(232, third, "\n")) +
                       QStringLiteral("0\r\nLH4");
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"UTF-8", text.toUtf8()},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text.toUtf8()},
      {"Windows-1252", encodeWindows1252(text)},
  };
  for (const auto &c : cases) {
    const VisionListings v = ParseVisionListings(c.bytes, QStringLiteral("vision.txt"), {});
    ASSERT_TRUE(v.file.ok()) << c.name;
    // 698 lines: three records of 232 and the two of the part record, the last of which counts
    // although no line break follows it.
    EXPECT_EQ(v.lines, 3 * 232 + 2) << c.name;
    ASSERT_EQ(v.file.records.size(), 4) << c.name;
    const QList<ListingImportRecord> &r = v.file.records;
    EXPECT_EQ(r[0].ref, QStringLiteral("LH1")) << c.name;
    EXPECT_EQ(r[0].place.line, 1) << c.name;
    EXPECT_EQ(r[1].vendor["Surname"], QStringLiteral("M\u00FCller")) << c.name;
    // The place counts lines from 1 and names the record's first line: 1, then 233, and 697 for
    // the fourth, after 3 times 232 lines.
    EXPECT_EQ(r[1].place.line, 233) << c.name;
    EXPECT_EQ(r[2].vendor["Surname"], QString()) << c.name << ": nothing of the record before";
    EXPECT_TRUE(r[2].vendor["Surname"].toString().isEmpty()) << c.name;
    EXPECT_EQ(r[2].listing["Status"], QStringLiteral("A")) << c.name;
    EXPECT_EQ(r[2].vendor["Street"], QStringLiteral("Beach Road")) << c.name;
    EXPECT_EQ(r[3].ref, QStringLiteral("LH4")) << c.name;
    EXPECT_EQ(r[3].place.line, 697) << c.name;
    EXPECT_TRUE(r[3].vendor.value("Surname").toString().isEmpty()) << c.name << ": lines past the end are empty";
    // One entry for each record in the order of the records, with repeats kept and an empty one
    // for the part record, so the list can be used by the record's index.
    EXPECT_EQ(v.suburbs, QStringList({"Remuera", "Remuera", "Remuera", QString()})) << c.name;
  }
}

TEST(VisionParse, RefusesWhatIsNoText) {
  // The length of 12 is given because the bytes contain a zero, at which a plain literal would
  // end. An empty file and binary data must both give an error and no records at all.
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"binary", QByteArray("line\nPK\x03\x04\x00\x01\x02", 12)},
  };
  for (const auto &c : cases) {
    const VisionListings v = ParseVisionListings(c.bytes, QStringLiteral("vision.txt"), {});
    EXPECT_FALSE(v.file.ok()) << c.name;
    EXPECT_TRUE(v.file.records.isEmpty()) << c.name;
  }
  // Windows-1252 text is read as such.
  QMap<int, QString> values{{1, QStringLiteral("W1")}, {15, QStringLiteral("x")}};
  QByteArray bytes = visionRecord(232, values);
  bytes.replace("x\r\n", "M\xFCller\r\n");
  const VisionListings v = ParseVisionListings(bytes, QStringLiteral("vision.txt"), {});
  ASSERT_TRUE(v.file.ok());
  EXPECT_EQ(v.file.records[0].vendor["Surname"], QStringLiteral("M\u00FCller"));
}

// ---- Residential written

TEST_F(VisionFilesTest, WrittenTwiceMakesOneListingAndOneSale) {
  QMap<int, QString> sold = visionListing(QStringLiteral("LH200"));
  sold[112] = QStringLiteral("U");
  sold[105] = QStringLiteral("02/02/2024");
  sold[106] = QStringLiteral("610000");
  const QByteArray bytes = visionRecord(232, sold) + visionRecord(232, visionListing(QStringLiteral("LH201")));
  const VisionListings v = ParseVisionListings(bytes, QStringLiteral("vision.txt"), {});
  ASSERT_TRUE(v.file.ok());
  EXPECT_EQ(write(v.file), 2) << logText();
  EXPECT_EQ(writer->SalesCreated(), 1);
  // Still 2: writing a listing that is already here succeeds as an update. The row counts below
  // show that nothing was added.
  EXPECT_EQ(write(v.file), 2) << logText();
  EXPECT_EQ(writer->SalesCreated(), 0) << "the sale of LH200 was read before";
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 2);
  EXPECT_EQ(rows(QStringLiteral("SALES")), 1);
  EXPECT_EQ(listingField(QStringLiteral("LH200"), QStringLiteral("Status")), QStringLiteral("S"));
  EXPECT_EQ(propertyField(QStringLiteral("LH201"), QStringLiteral("St_No")), QStringLiteral("12A"));
  EXPECT_EQ(vendorField(QStringLiteral("LH201"), QStringLiteral("Surname")), QStringLiteral("Vendorson"));
  EXPECT_EQ(vendorField(QStringLiteral("LH201"), QStringLiteral("Ph2Type")), QStringLiteral("H"));
}

// The residential read: the records the filter left out count first, each listing is reported as
// it is written, and a Cancel stops before the next listing with the ones before it whole.
TEST_F(VisionFilesTest, ResidentialReadReportsEachListingAndACancelStopsBeforeTheNext) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("1"));
  VisionOptions o;
  // Leaves out XX9, the first of the four records, and keeps LV1 to LV3.
  o.referenceFilter = QStringLiteral("LV");
  const QByteArray bytes = visionRecord(232, visionListing(QStringLiteral("XX9"))) +
                           visionRecord(232, visionListing(QStringLiteral("LV1"))) +
                           visionRecord(232, visionListing(QStringLiteral("LV2"))) +
                           visionRecord(232, visionListing(QStringLiteral("LV3")));
  const VisionListings v = ParseVisionListings(bytes, QStringLiteral("vision.txt"), o);
  ASSERT_TRUE(v.file.ok());
  ASSERT_EQ(v.leftOut.size(), 1);

  TReadInLog stoppedLog(QStringLiteral("Vision Transfer Utility"));
  TListingImportWriter stoppedWriter(Create_dmRead(), stoppedLog, {});
  // Stops at the second report.
  StoppingProgress stopping(2);
  // Gives the number of listings written, here LV1 alone, not the number of records passed.
  EXPECT_EQ(WriteVisionListings(v, Create_dmRead(), stoppedWriter, stoppedLog, stopping), 1);
  // The total is all four records, the one left out included. XX9 makes the first report 1 of 4
  // and LV1 the second 2 of 4; the stop then comes before LV2.
  EXPECT_EQ(stopping.reports, (QList<QPair<qint64, qint64>>{{1, 4}, {2, 4}}));
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 1);
  EXPECT_EQ(propertyField(QStringLiteral("LV1"), QStringLiteral("Street")), QStringLiteral("Kauri Road"));
  EXPECT_EQ(vendorField(QStringLiteral("LV1"), QStringLiteral("Surname")), QStringLiteral("Vendorson"));
  // One property for one listing, so nothing of LV2 was begun.
  EXPECT_EQ(rows(QStringLiteral("PROPERTY")), 1);
  EXPECT_TRUE(stoppedLog.Text().contains(QStringLiteral("Cancelled"))) << stoppedLog.Text().toStdString();

  TReadInLog wholeLog(QStringLiteral("Vision Transfer Utility"));
  TListingImportWriter wholeWriter(Create_dmRead(), wholeLog, {});
  StoppingProgress whole;
  // The same parsed records again, now to the end. LV1 is already here and is updated, so three
  // are written and the table ends with three listings, not four.
  EXPECT_EQ(WriteVisionListings(v, Create_dmRead(), wholeWriter, wholeLog, whole), 3);
  EXPECT_EQ(whole.reports.last(), qMakePair(qint64(4), qint64(4)));
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 3);
  EXPECT_EQ(listingField(QStringLiteral("XX9"), QStringLiteral("Ref")), QStringLiteral("<no row>"));
}

TEST_F(VisionFilesTest, AddressesKeptAndOwnListingsLeft) {
  const VisionListings first =
      ParseVisionListings(visionRecord(232, visionListing(QStringLiteral("LH300"))), QStringLiteral("v.txt"), {});
  // Fatal, because the rest of the test changes this listing's property and needs it in the
  // database.
  ASSERT_EQ(write(first.file), 1);
  // The office corrects the address; the next file brings another street and price.
  {
    // In a block of its own, so this table is closed before the next file is written.
    db::Table p(QStringLiteral("PROPERTY"));
    p.open();
    ASSERT_TRUE(p.locate(QStringLiteral("Code"), listingField(QStringLiteral("LH300"), QStringLiteral("Property"))));
    ASSERT_TRUE(p.edit());
    p.field("Street").setAsString(QStringLiteral("Kauri Road (Corrected)"));
    ASSERT_TRUE(p.post());
  }
  // The same reference with another street and another price. One of the two must arrive and the
  // other must not, so a listing that was skipped altogether would fail as well.
  QMap<int, QString> later = visionListing(QStringLiteral("LH300"));
  later[7] = QStringLiteral("Other Street");
  later[5] = QStringLiteral("470000");
  VisionOptions keep;
  // An option of the parser, not of the writer: it decides what the records carry.
  keep.keepAddresses = true;
  const VisionListings second = ParseVisionListings(visionRecord(232, later), QStringLiteral("v.txt"), keep);
  ASSERT_EQ(write(second.file), 1) << logText();
  EXPECT_EQ(propertyField(QStringLiteral("LH300"), QStringLiteral("Street")).toString(),
            QStringLiteral("Kauri Road (Corrected)"));
  EXPECT_EQ(listingField(QStringLiteral("LH300"), QStringLiteral("CurrPrice")).toDouble(), 470000.0);

  // "Do not update MY listings": the listing is JB's and JB is one of the office's own codes.
  later[5] = QStringLiteral("999000");
  const VisionListings third = ParseVisionListings(visionRecord(232, later), QStringLiteral("v.txt"), keep);
  ListingImportOptions own;
  own.keepListingsOf = OwnListingCodes(QStringLiteral("AB;JB"), QStringLiteral("KH"));
  write(third.file, own);
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 1) << logText();
  // Still the price of the second file; the 999000 of the third was not written.
  EXPECT_EQ(listingField(QStringLiteral("LH300"), QStringLiteral("CurrPrice")).toDouble(), 470000.0);
}

// ---- Rural

QMap<int, QString> ruralListing(const QString &ref) {
  // A rural record by position, counted from 0, with the reference in 47 and the price in 29.
  // Mobile, e-mail and fax are in 324 to 326, so they exist only when the record is built with 400
  // positions and fall away with 232.
  return {{1, QStringLiteral("120")},          {2, QStringLiteral("Farm Road")},
          {3, QStringLiteral("07 111")},       {15, QStringLiteral("JB")},
          {18, QStringLiteral("40.5")},        {19, QStringLiteral("F")},
          {29, QStringLiteral("1250000")},     {47, ref},
          {57, QStringLiteral("Waikato")},     {73, QStringLiteral("Y")},
          {74, QStringLiteral("Some")},        {134, QStringLiteral("4")},
          {148, QStringLiteral("Double")},     {161, QStringLiteral("Farmer")},
          {176, QStringLiteral("Big farm")},   {177, QStringLiteral("Grass")},
          {189, QStringLiteral("Y")},          {191, QStringLiteral("y")},
          {211, QStringLiteral("01/03/2024")}, {324, QStringLiteral("021 555")},
          {325, QStringLiteral("f@x.nz")},     {326, QStringLiteral("07 222")}};
}

TEST(RuralParse, PositionsToListingValues) {
  QList<VisionLeftOut> left;
  RuralOptions o;
  // Has to match the length the record is built with below. Left alone, the parser takes 232
  // positions for a record, as the tests that pass no options show.
  o.fieldsPerRecord = 400;
  const ListingImportFile f =
      ParseRuralListings(visionRecord(400, ruralListing(QStringLiteral("RU1"))), QStringLiteral("r.txt"), o, left);
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 1);
  const ListingImportRecord &r = f.records[0];
  EXPECT_EQ(r.ref, QStringLiteral("RU1"));
  EXPECT_EQ(r.listing["Category"], QStringLiteral("UF"));
  EXPECT_EQ(r.listing["CurrPrice"].toDouble(), 1250000.0);
  EXPECT_EQ(r.listing["Status"], QStringLiteral("A"));
  EXPECT_EQ(r.listing["Chattels"], QStringLiteral("BL"));
  EXPECT_EQ(r.property["LandArea"].toDouble(), 40.5);
  EXPECT_EQ(r.property["LandAreaUnit"], QStringLiteral("HA"));
  // From the word "Double" in position 148.
  EXPECT_EQ(r.property["Garaging"].toInt(), 2);
  EXPECT_EQ(r.vendor["Ph1Type"], QStringLiteral("W"));
  EXPECT_EQ(r.vendor["Ph3"], QStringLiteral("021 555"));
  EXPECT_EQ(r.vendor["EMail"], QStringLiteral("f@x.nz"));
  // Position 73 holds "Y" and gives the name alone; position 74 holds "Some" and gives name and
  // value.
  EXPECT_EQ(r.advert["Features"], QStringLiteral("Rolling;   Hill: Some;   "));
  // The heading is kept apart from the other advert values. It is meant only for an advert that
  // has none yet, which the update test further down checks in the database.
  EXPECT_EQ(r.advertIfEmpty["Heading"], QStringLiteral("Big farm"));
}

TEST(RuralParse, GarageWordsAndExpiryThatIsNoDate) {
  QMap<int, QString> values = ruralListing(QStringLiteral("RU2"));
  // Three values the parser cannot turn into what the field needs: a garage word without a count,
  // an expiry that is no date and an unknown status code.
  values[148] = QStringLiteral("Carport");
  values[50] = QStringLiteral("soon");
  values[48] = QStringLiteral("X");
  QList<VisionLeftOut> left;
  const ListingImportFile f = ParseRuralListings(visionRecord(232, values), QStringLiteral("r.txt"), {}, left);
  ASSERT_EQ(f.records.size(), 1);
  const ListingImportRecord &r = f.records[0];
  // No count can be made of "Carport", so the number is null and the word itself is kept as the
  // comment.
  EXPECT_TRUE(r.property["Garaging"].isNull());
  EXPECT_EQ(r.property["GaragingComment"], QStringLiteral("Carport"));
  EXPECT_FALSE(r.listing.contains("ExpiryDate")) << "not stored as 30/12/1899";
  EXPECT_FALSE(r.listing.contains("Status"));
  // The bad date does not stop the record; it is reported in the notes, with the text as it was in
  // the file.
  EXPECT_TRUE(r.notes.join('|').contains("\"soon\" is not a date")) << r.notes.join('|').toStdString();
  // With 232 positions, mobile, e-mail and fax (324 to 326) are not in the file.
  for (const char *field : {"Ph3", "Ph3Type", "EMail", "Fax"})
    EXPECT_FALSE(r.vendor.contains(QLatin1String(field))) << field;
}

TEST(RuralParse, PreviewRows) {
  QByteArray bytes;
  // Thirty records of ten lines, each with its own number in the first line, so a row shows which
  // record it came from.
  for (int i = 0; i < 30; ++i)
    bytes += visionRecord(10, {{0, QString::number(i)}});
  QList<QStringList> rows;
  int lines = 0;
  QString error;
  ASSERT_TRUE(RuralPreviewRows(bytes, 10, 20, rows, lines, error));
  // All the lines of the file are counted, although only the first 20 records are returned.
  EXPECT_EQ(lines, 300);
  ASSERT_EQ(rows.size(), 20);
  EXPECT_EQ(rows[19].first(), QStringLiteral("19"));
  QByteArray five;
  for (int i = 0; i < 5; ++i)
    five += visionRecord(10, {{0, QString::number(i)}});
  ASSERT_TRUE(RuralPreviewRows(five, 10, 20, rows, lines, error));
  // The list still held 20 rows from the call before. It is replaced, not added to, and fewer
  // records than the limit are no error.
  EXPECT_EQ(rows.size(), 5);
}

TEST_F(VisionFilesTest, RuralUpdateKeepsVendorMobileEmailAndFaxBeyondTheRecord) {
  QList<VisionLeftOut> left;
  // The first file has 400 positions to a record, so mobile, e-mail and fax reach the vendor.
  RuralOptions full;
  full.fieldsPerRecord = 400;
  ASSERT_EQ(write(ParseRuralListings(visionRecord(400, ruralListing(QStringLiteral("RU3"))), QStringLiteral("r.txt"),
                                     full, left)),
            1);
  EXPECT_EQ(vendorField(QStringLiteral("RU3"), QStringLiteral("EMail")), QStringLiteral("f@x.nz"));
  QMap<int, QString> again = ruralListing(QStringLiteral("RU3"));
  again[176] = QStringLiteral("New heading");
  // The status "U" with the date in position 160 and the price in 77 makes the second file a sale
  // too.
  again[48] = QStringLiteral("U");
  again[160] = QStringLiteral("1 FEB 2024");
  again[77] = QStringLiteral("1200000");
  const ListingImportFile f =
      ParseRuralListings(visionRecord(232, again) + visionRecord(232, again), QStringLiteral("r.txt"), {}, left);
  ASSERT_EQ(f.records.size(), 2);
  EXPECT_EQ(write(f), 2) << logText();
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 1);
  EXPECT_EQ(rows(QStringLiteral("SALES")), 1);
  // The shorter records have no position 324 to 326, so the parser sets no such keys and the
  // stored values stay. Passing them on empty would have wiped what the first file brought.
  EXPECT_EQ(vendorField(QStringLiteral("RU3"), QStringLiteral("Ph3")), QStringLiteral("021 555"));
  EXPECT_EQ(vendorField(QStringLiteral("RU3"), QStringLiteral("EMail")), QStringLiteral("f@x.nz"));
  EXPECT_EQ(vendorField(QStringLiteral("RU3"), QStringLiteral("Fax")), QStringLiteral("07 222"));
  db::Table ad(QStringLiteral("ADTEXT"));
  ad.open();
  ASSERT_TRUE(ad.locate(QStringLiteral("Listing"), listingField(QStringLiteral("RU3"), QStringLiteral("Code"))));
  EXPECT_EQ(ad.field("Heading").asString(), QStringLiteral("Big farm")) << "a heading already there stays";
}

// ---- Advert texts

TEST_F(VisionFilesTest, AdvertTextsUpdateExistingListingsOnly) {
  // Advert files have no address or vendor to make a listing from, so the listings are first
  // written from a residential file.
  ASSERT_EQ(write(ParseVisionListings(visionRecord(232, visionListing(QStringLiteral("LH400"))) +
                                          visionRecord(232, visionListing(QStringLiteral("LH401"))),
                                      QStringLiteral("v.txt"), {})
                      .file),
            2);
  QByteArray bytes =
      visionRecord(31, {{1, QStringLiteral("LH400")}, {8, QStringLiteral("Lovely")}, {9, QStringLiteral("Head")}}) +
      visionRecord(31, {{1, QStringLiteral("LH401")}, {8, QStringLiteral("Two")}}) +
      visionRecord(31, {{1, QStringLiteral("NOPE")}}) + visionRecord(31, {});
  int records = 0, withoutRef = 0, lines = 0;
  const ListingImportFile f = ParseVisionAdverts(bytes, QStringLiteral("ads.txt"), records, withoutRef, lines);
  // All four records count, the one without a reference included; 4 times 31 gives the 124 lines.
  EXPECT_EQ(records, 4);
  EXPECT_EQ(withoutRef, 1);
  EXPECT_EQ(lines, 124);
  ListingImportOptions o;
  // Makes the writer skip a reference it does not find. Without it, NOPE could become a new
  // listing.
  o.existingOnly = true;
  write(f, o);
  EXPECT_EQ(writer->ListingsUpdated(), 2);
  // The record without a reference is counted by the parser and adds nothing to this number.
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 1) << "no listing NOPE";
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 2);
  db::Table ad(QStringLiteral("ADTEXT"));
  ad.open();
  ASSERT_TRUE(ad.locate(QStringLiteral("Listing"), listingField(QStringLiteral("LH400"), QStringLiteral("Code"))));
  EXPECT_EQ(ad.field("Text").asString(), QStringLiteral("Lovely"));
  EXPECT_EQ(ad.field("Heading").asString(), QStringLiteral("Head"));
}

}  // namespace
}  // namespace kivo::test
