// The TradeMe data file: header, one golden line, the mapping tables, phone prefixes, the log,
// and which pictures go (file times against the time a picture was marked online).
#include "data/publishing/TradeMeExport.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kivo;

namespace trademeexporttest {

// The names tested below use the third value first and then the first one, as in
// PRV_CO1_R1-03.jpg, while the data file uses only the third.
const TradeMeIds kIds{QStringLiteral("CO1"), QStringLiteral("OF2"), QStringLiteral("PRV")};

// A complete row that produces exactly one log entry, for its work phone. Tests copy it and change
// only what they examine. The golden file was made from these values, so changing one here means
// changing that file as well.
TradeMeListingRow listing() {
  TradeMeListingRow r;
  r.ref = "R1234";
  r.category = "R";
  r.categoryCode = QString();
  r.listType = "EX";
  r.priceComment = "Offers over $500,000";
  r.listBy = "AA";
  r.tradeMeFeatured = "Y";
  r.streetStNo = "12A Kauri Road";
  // Quotes, a comma and an accented letter in one heading, and a line break in the body below,
  // test how text is written into a file whose columns are separated by commas.
  r.heading = "Say \"yes\", café";
  r.body = "Line one\r\nLine two";
  r.bedrooms = "3";
  r.bathrooms = "2";
  r.floorAreaM2 = "140";
  r.landAreaM2 = "809";
  r.gv = "480000";
  r.currPrice = "500000";
  r.auctionDate = QDate(2026, 2, 7);
  r.agentFullName = "Ann Agent";
  r.mobilePhone = "021 123 4567";
  // The bracket in front is deliberate: it keeps the prefix from being recognised and causes the
  // one log entry that the golden test expects.
  r.workPhone = "(06) 555 1234";
  r.agentEmail = "ann@example.test";
  r.numPhotos = 2;
  r.suburbId = "1181";
  return r;
}

TEST(TradeMeExportTest, HeaderHasThirtyEightColumns) {
  const QStringList columns = TradeMeHeader().split(QChar(','));
  // Asserted first, because the lookups by position below need a full list.
  ASSERT_EQ(columns.size(), kTradeMeColumnCount);
  EXPECT_EQ(columns.first(), QStringLiteral("ListingID"));
  // Column 12, counted from 0, is the one the test for a missing price reads, so a column added
  // before it moves both.
  EXPECT_EQ(columns.at(12), QStringLiteral("ApproxValue"));
  EXPECT_EQ(columns.last(), QStringLiteral("Featured"));
}

TEST(TradeMeExportTest, FileMatchesGoldenAndLogsBracketedPrefix) {
  // The log and the error count are handed in by pointer and filled while the line is built.
  QStringList log;
  int errors = 0;
  const QByteArray bytes = TradeMeFileBytes({TradeMeHeader(), TradeMeLine(listing(), kIds, &log, &errors)});
  QFile golden(test::testDataDir() + QStringLiteral("/publish/trademe-one.dat"));
  // Opened without text mode, so the comparison covers line ends and encoding byte for byte.
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
  EXPECT_EQ(bytes, golden.readAll());
  EXPECT_EQ(log, QStringList{QStringLiteral("(06) 555 1234 does not have a valid prefix for agent AA")});
  // Only the work phone counts as an error; the mobile number starts with a known prefix and adds
  // nothing.
  EXPECT_EQ(errors, 1);
}

TEST(TradeMeExportTest, MissingSuburbAndPriceAreLoggedButTheLineIsWritten) {
  TradeMeListingRow row = listing();
  // A suburb ID of "0" counts as missing, just as an empty price does on the next line.
  row.suburbId = "0";
  row.currPrice = "";
  // An empty phone is accepted without a log entry, so clearing it leaves only the two messages
  // this test is about.
  row.workPhone.clear();
  QStringList log;
  const QStringList values = TradeMeValues(row, kIds, &log);
  EXPECT_EQ(values.size(), kTradeMeColumnCount);
  // The order matters too: the suburb is reported before the price.
  EXPECT_EQ(log, (QStringList{"R1234 does not have a TradeMe suburb ID", "R1234 does not have a search price"}));
  // A missing price is treated as 0 and falls into the lowest band, so the column is never left
  // empty here.
  EXPECT_EQ(values.at(12), QStringLiteral("50000"));
}

// A price and the upper edge of the band it falls into.
struct BandCase {
  const char *name;
  qint64 price;
  qint64 band;
};
class ApproxValueTest : public ::testing::TestWithParam<BandCase> {};
// A price exactly on an edge stays in that band and one dollar more moves it up: 450000 gives
// 450000, but 450001 gives 500000.
TEST_P(ApproxValueTest, Band) { EXPECT_EQ(TradeMeApproxValue(GetParam().price), GetParam().band); }
// The steps widen as prices rise: 50,000 around 450,000, then 100,000 just above 500,000, and
// 200,000 from 800,000 to 1,000,000. Anything higher stays at 1,000,000, as 2,500,000 does.
INSTANTIATE_TEST_SUITE_P(
    Prices, ApproxValueTest,
    ::testing::Values(BandCase{"Zero", 0, 50000}, BandCase{"Exactly50000", 50000, 50000},
                      BandCase{"Above50000", 50001, 100000}, BandCase{"Exactly450000", 450000, 450000},
                      BandCase{"Above450000", 450001, 500000}, BandCase{"Exactly500000", 500000, 500000},
                      BandCase{"Above500000", 500001, 600000}, BandCase{"Exactly800000", 800000, 800000},
                      BandCase{"Above800000", 800001, 1000000}, BandCase{"AboveMillion", 2500000, 1000000}),
    [](const auto &row) { return std::string(row.param.name); });

struct PricingCase {
  const char *name;
  QString listType, comment, expected;
};
class PricingTypeTest : public ::testing::TestWithParam<PricingCase> {};
// The list type is looked at first: TEN gives T and AUC gives A whatever the comment says. Only
// for other types does the comment decide.
TEST_P(PricingTypeTest, Letter) {
  EXPECT_EQ(TradeMePricingType(GetParam().listType, GetParam().comment), GetParam().expected);
}
// A comment of just "<$>" gives S. Offers over, from and BBO give E in upper or lower case.
// "Overseas vendor" gives N because "over" counts only with a blank after it.
INSTANTIATE_TEST_SUITE_P(Comments, PricingTypeTest,
                         ::testing::Values(PricingCase{"Tender", "TEN", "<$>", "T"},
                                           PricingCase{"AuctionAlways", "AUC", "Offers over $1", "A"},
                                           PricingCase{"Hidden", "EX", "<$>", "S"},
                                           PricingCase{"OffersOver", "EX", "Offers Over $500,000", "E"},
                                           PricingCase{"From", "EX", "FROM $400k", "E"},
                                           PricingCase{"Bbo", "EX", "BBO $300k", "E"},
                                           PricingCase{"OverWithoutBlank", "EX", "Overseas vendor", "N"},
                                           PricingCase{"Plain", "EX", "$450,000", "N"}),
                         [](const auto &row) { return std::string(row.param.name); });

struct CategoryCase {
  const char *name;
  QString category;
  // No value at all means that the category's row was not found, which differs from a row whose
  // code is empty: the first gives two empty letters, while the second still maps by category.
  std::optional<QString> code;
  QString listingType, propertyType;
};
class CategoryMappingTest : public ::testing::TestWithParam<CategoryCase> {};
// The mapping returns two letters together, so both are checked for each case.
TEST_P(CategoryMappingTest, Letters) {
  const TradeMeCategory c = TradeMeCategoryMapping(GetParam().category, GetParam().code);
  EXPECT_EQ(c.listingType, GetParam().listingType);
  EXPECT_EQ(c.propertyType, GetParam().propertyType);
}
// A code of two letters is split, so CX gives C and X. Sections give S and S even if a code is
// present. A category without a letter of its own, with a code that is not two letters long, ends
// as R and H.
INSTANTIATE_TEST_SUITE_P(Categories, CategoryMappingTest,
                         ::testing::Values(CategoryCase{"TwoLetterCode", "R", QString("CX"), "C", "X"},
                                           CategoryCase{"MissingRow", "R", std::nullopt, "", ""},
                                           CategoryCase{"Section", "SR", QString(), "S", "S"},
                                           CategoryCase{"SectionRs", "RS", QString("X"), "S", "S"},
                                           CategoryCase{"Apartment", "A", QString(), "R", "A"},
                                           CategoryCase{"Townhouse", "TH", QString(), "R", "T"},
                                           CategoryCase{"TownhouseT", "T", QString(), "R", "T"},
                                           CategoryCase{"Unit", "U", QString(), "R", "U"},
                                           CategoryCase{"Other", "LB", QString("ABC"), "R", "H"}),
                         [](const auto &row) { return std::string(row.param.name); });

// A phone number as typed, the two parts expected from it, and whether its prefix was recognised.
struct PhoneCase {
  const char *name;
  QString phone, prefix, number;
  bool ok;
};
class PhonePrefixTest : public ::testing::TestWithParam<PhoneCase> {};
TEST_P(PhonePrefixTest, Split) {
  // Both start with junk, so the test fails if the function leaves either one untouched, including
  // when it returns false.
  QString prefix = "junk", number = "junk";
  EXPECT_EQ(SplitTradeMePhone(GetParam().phone, prefix, number), GetParam().ok);
  EXPECT_EQ(prefix, GetParam().prefix);
  EXPECT_EQ(number, GetParam().number);
}
// When no prefix is recognised, the prefix is empty and all digits go into the number, so nothing
// is lost: "0508 123" gives 0508123. A bracket in front is enough to cause this, though 021
// without one is accepted. Prefixes differ in length, as 06, 021 and 0800 show, and an empty phone
// counts as valid.
INSTANTIATE_TEST_SUITE_P(Phones, PhonePrefixTest,
                         ::testing::Values(PhoneCase{"Mobile", "021 123 4567", "021", "1234567", true},
                                           PhoneCase{"Bracketed", "(021) 123 4567", "", "0211234567", false},
                                           PhoneCase{"Landline", "06-555 1234", "06", "5551234", true},
                                           PhoneCase{"Freephone", "0800 123 456", "0800", "123456", true},
                                           PhoneCase{"Unknown", "0508 123", "", "0508123", false},
                                           PhoneCase{"Empty", "", "", "", true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(TradeMeExportTest, NamesOfDataFileAndPhotos) {
  EXPECT_EQ(TradeMeDataFileName(kIds), QStringLiteral("PRV.dat"));
  // Picture numbers are padded to two digits, so 3 becomes 03 and names sort in picture order up
  // to 99.
  EXPECT_EQ(TradeMePhotoFileName(kIds, QStringLiteral("R1"), 3), QStringLiteral("PRV_CO1_R1-03.jpg"));
  EXPECT_EQ(TradeMePhotoFileName(kIds, QStringLiteral("R1"), 12), QStringLiteral("PRV_CO1_R1-12.jpg"));
}

TEST(TradeMeExportTest, TimesCompareAsInstantsAcrossZones) {
  const QDateTime utc(QDate(2026, 6, 1), QTime(10, 0), QTimeZone::utc());
  // The same instant on another clock: 10:00 UTC in June is 22:00 in Auckland. Comparing clock
  // times would report a change of twelve hours.
  const QDateTime sameInAuckland = utc.toTimeZone(QTimeZone("Pacific/Auckland"));
  EXPECT_FALSE(PictureChangedSince(sameInAuckland, utc));
  EXPECT_FALSE(PictureChangedSince(utc, sameInAuckland));
  // One second later is already a change, while equal times above are not.
  EXPECT_TRUE(PictureChangedSince(utc.addSecs(1), sameInAuckland));
  // An invalid time means the picture was never marked online, so it always counts as changed.
  EXPECT_TRUE(PictureChangedSince(utc, QDateTime()));
}

TEST(TradeMeExportTest, OnlyPicturesChangedSinceMarkedOnlineAreConverted) {
  // Separate folders for input and output, so that the listing at the end shows only what the
  // export wrote. Both are deleted when the test ends.
  QTemporaryDir pictures, out;
  ASSERT_TRUE(pictures.isValid() && out.isValid());
  QImage image(900, 600, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(pictures.filePath("R5.jpg"), "JPG"));
  // The first picture lies in the folder itself and the second in Pic2 under the same file name.
  QDir(pictures.path()).mkdir("Pic2");
  ASSERT_TRUE(image.save(pictures.filePath("Pic2/R5.jpg"), "JPG"));
  // Taken from the file and not from the clock, so the 60 seconds added below are measured from
  // the exact time the export compares.
  const QDateTime written = QFileInfo(pictures.filePath("Pic2/R5.jpg")).lastModified();
  // Picture 2 was marked online after it was last written; picture 1 never was.
  const auto onlineSince = [&](int n) { return n == 2 ? written.addSecs(60).toUTC() : QDateTime(); };
  // Three pictures are asked for but only two exist. The first is converted, the second is skipped
  // as already online, and the third is passed over without an entry in the result.
  const QStringList files =
      ExportTradeMePictures(kIds, QStringLiteral("R5"), 3, pictures.path() + "/", out.path(), onlineSince);
  EXPECT_EQ(files, QStringList{out.filePath("PRV_CO1_R5-01.jpg")});
  // The folder is checked as well as the returned list, so a picture written but not reported
  // would be noticed.
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"PRV_CO1_R5-01.jpg"});
  // The picture is reduced to 670 wide with its proportions kept: 600 * 670 / 900 is 446.67,
  // rounded to 447.
  EXPECT_EQ(QImage(files.first()).size(), QSize(670, 447));
}

}  // namespace trademeexporttest
