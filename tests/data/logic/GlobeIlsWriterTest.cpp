// The GLOBE and ILS data files: byte for byte against checked-in golden files (Windows-1252,
// CR LF, the GLOBE file's closing NUL), and the field rules one by one.
#include "common/IniFile.h"
#include "data/publishing/GlobeWriter.h"
#include "data/publishing/IlsWriter.h"

#include "TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kivo;

namespace globeilswritertest {

// ADD_FAILURE records the failure without returning, which a function with a return value needs.
// An unopened file then reads as empty bytes, so the caller's comparison usually fails too, but
// the path in the message tells why.
QByteArray golden(const QString &name) {
  const QString path = test::testDataDir() + QStringLiteral("/publish/") + name;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    ADD_FAILURE() << "golden file missing: " << path.toStdString();
  return file.readAll();
}

// A full listing whose values each try a rule of the writer. The golden file depends on them, so
// changing a value here means that file has to change as well.
GlobeListingRow globeRow() {
  GlobeListingRow r;
  r.ref = "R1234";
  r.stNo = "12A";
  r.street = "  Kauri Road\t";
  r.suburb = "Ōtaki";  // not in Windows-1252: becomes '?'
  r.district = "Kāpiti Coast";
  r.currPrice = "450000";
  r.displayPrice = "Offers over $450,000";
  r.catDesc = "Residential";
  r.bedrooms = "3";
  r.heading = "Café with a view";
  // Mixes CR LF, a lone LF and empty lines at the end, so one value covers the kinds of break that
  // the writer has to tell apart.
  r.text = "First line\r\nSecond line\nThird line\r\n\r\n";
  r.adFeatures = "Deck, garden";
  // RTF source: its paragraph mark has to come out as a line break and its control words have to
  // vanish.
  r.features = "{\\rtf1\\ansi Sunny\\par Quiet}";
  r.pic1 = "pic1.jpg";
  r.pic4 = "pic4.jpg";
  r.webSite = "http://example.test/r1234";
  r.gv = "0";
  r.lv = "0";
  r.landArea = "809";
  r.landAreaUnit = "m2";
  r.bathrooms = "2";
  r.garaging = "0";
  r.agentFullName = "Ann Agent";
  r.agentFullPhone = "(06) 555 1234";
  r.agentEMail = "ann@example.test";
  r.agentLinkCode = "AA";
  return r;
}

// The second row is nearly empty, which shows that a record keeps its 22 lines when values are
// missing. The count of 45 line ends also proves that the breaks inside the first row's text are
// not written as CR LF, since a reader would take them for new lines.
TEST(GlobeWriterTest, FileMatchesGoldenWithInnerBreaksEdgeBlanksAndClosingNul) {
  GlobeListingRow second;
  second.ref = "R99";
  second.bathrooms = "0";
  second.garaging = "";
  const QByteArray bytes = GlobeFileBytes(QStringLiteral("Kauri Realty"), {globeRow(), second}, GlobeOptions{1, 3});
  EXPECT_EQ(bytes, golden("globe-two.dat"));
  // The length 3 is needed: without it the constructor would stop at the NUL and compare only the
  // CR LF.
  EXPECT_TRUE(bytes.endsWith(QByteArray("\r\n\0", 3)));
  // 1 header + 2 x 22 lines, every line ending CR LF.
  EXPECT_EQ(bytes.count("\r\n"), 45);
}

TEST(GlobeWriterTest, EmptyRunIsHeaderAndNul) {
  EXPECT_EQ(GlobeFileBytes(QStringLiteral("Kauri Realty"), {}, GlobeOptions{}), golden("globe-empty.dat"));
  // The NUL is added as a char because a plain string literal would lose it. Even without listings
  // the file has its header line and the closing NUL.
  EXPECT_EQ(GlobeFileBytes(QStringLiteral("X"), {}, GlobeOptions{}), QByteArray("1.1;X\r\n") + '\0');
}

// Index 12 is the thirteenth line, as the list counts from 0. The first option picks its content:
// 1 gives the features as plain text, 0 the first picture. The value still holds a LF here, as
// these are the values before they become file bytes.
TEST(GlobeWriterTest, LineThirteenIsPlainFeaturesOrPicOne) {
  const GlobeListingRow row = globeRow();
  EXPECT_EQ(GlobeRecordValues(row, GlobeOptions{1, 0}).at(12), QStringLiteral("Sunny\nQuiet"));
  EXPECT_EQ(GlobeRecordValues(row, GlobeOptions{0, 0}).at(12), QStringLiteral("pic1.jpg"));
}

struct DoLineCase {
  const char *name;
  QString in;
  QString out;
};
class DoLineTest : public ::testing::TestWithParam<DoLineCase> {};
// DoLine keeps a value on one line of the file by removing each LF from its inside.
TEST_P(DoLineTest, OneValueOneLine) { EXPECT_EQ(DoLine(GetParam().in), GetParam().out); }
// Blanks and control characters go at both ends only; the blank in "a b" stays. Inside, CR LF and
// a lone LF both become a single CR, and a CR already there is left alone. In the first row the
// blank after \x01 also ends the hex escape; without it the letter a would be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(Cases, DoLineTest,
                         ::testing::Values(DoLineCase{"EdgeBlanksAndControls", "\t\x01 a b \r\n", "a b"},
                                           DoLineCase{"InnerCrLfIsCr", "a\r\nb", "a\rb"},
                                           DoLineCase{"LoneLfIsCr", "a\nb", "a\rb"},
                                           DoLineCase{"LoneCrStays", "a\rb", "a\rb"}, DoLineCase{"Empty", "", ""},
                                           DoLineCase{"OnlyBlanks", "  \r\n ", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

struct GvLvCase {
  const char *name;
  QString gv, lv, landArea;
  int mode;
  QString expected;
};
class GvLvTest : public ::testing::TestWithParam<GvLvCase> {};
// The unit is fixed to "HA", so the rows also show that it follows the area without a blank.
TEST_P(GvLvTest, CommentByMode) {
  GlobeListingRow row;
  row.gv = GetParam().gv;
  row.lv = GetParam().lv;
  row.landArea = GetParam().landArea;
  row.landAreaUnit = "HA";
  EXPECT_EQ(BuildGVLVComment(row, GetParam().mode), GetParam().expected);
}
// Modes 1 to 4 choose the parts and other modes, 0 and 6 included, give the land area alone. Zero
// is not treated alike: a rateable value of "0" is left out together with its comma, a land value
// of "0" is still written, and a land area of "0" gives an empty comment.
INSTANTIATE_TEST_SUITE_P(
    Modes, GvLvTest,
    ::testing::Values(GvLvCase{"GvOnly", "350000", "120000", "2", 1, "Rateable Value: 350000"},
                      GvLvCase{"LvOnly", "350000", "120000", "2", 2, "Land Value: 120000"},
                      GvLvCase{"Both", "350000", "120000", "2", 3, "Rateable Value: 350000, Land Value: 120000"},
                      GvLvCase{"ZeroGvZeroLv", "0", "0", "2", 3, "Land Value: 0"},
                      GvLvCase{"GvAndLand", "350000", "", "2.5", 4, "Rateable Value: 350000, Land Area: 2.5HA"},
                      GvLvCase{"LandNoGv", "0", "", "2.5", 4, "Land Area: 2.5HA"},
                      GvLvCase{"LandOnly", "1", "2", "4", 5, "Land Area: 4HA"},
                      GvLvCase{"ZeroLandIsEmpty", "1", "2", "0", 5, ""},
                      GvLvCase{"ModeZeroIsLand", "1", "2", "4", 0, "Land Area: 4HA"},
                      GvLvCase{"ModeSixIsLand", "1", "2", "4", 6, "Land Area: 4HA"}),
    [](const auto &row) { return std::string(row.param.name); });

// Only the text "0" leaves a part out. An empty value is not "0", so it is written with nothing
// after its label, as in "Bathrooms: , Garaging: 2"; with both at "0" the comment is empty.
TEST(GlobeWriterTest, BathroomsGaragingLinkAndOpenHome) {
  GlobeListingRow row;
  row.bathrooms = "0";
  row.garaging = "2";
  EXPECT_EQ(BuildBathroomsGaragingComment(row), QStringLiteral("Garaging: 2"));
  row.bathrooms = "";
  EXPECT_EQ(BuildBathroomsGaragingComment(row), QStringLiteral("Bathrooms: , Garaging: 2"));
  row.bathrooms = row.garaging = "0";
  EXPECT_EQ(BuildBathroomsGaragingComment(row), QString());
  EXPECT_EQ(BuildLink(QString()), QString());
  EXPECT_EQ(BuildLink(QStringLiteral("www.x.test")),
            QStringLiteral("<a href=\"www.x.test\">Click here for more Details and Photos</a>"));
  // An empty opening time is replaced by a fixed text, while any other text passes through unread.
  EXPECT_EQ(CalcNextOpenTime(QString()), QStringLiteral("Contact Agent"));
  EXPECT_EQ(CalcNextOpenTime(QStringLiteral("Sat 2pm")), QStringLiteral("Sat 2pm"));
}

// --- ILS ---

IlsListingRow ilsRow() {
  // The base row for the ILS tests, full of edge cases: halves in the counts, a separator inside
  // the street, a year too early, and text longer than its field. Tests copy it and change single
  // fields.
  IlsListingRow r;
  r.ref = "R1234";
  r.bedrooms = "2.5";
  r.webSite = "https://www.example.test/r1234";
  r.listDate = QDate(2026, 3, 4);
  r.currDate = QDate(2026, 5, 6);
  r.hasListBy2 = true;
  r.pictureCount = 2;
  r.listByNumber = "501";
  r.listBy2Number = "502";
  r.suburb = "Levin";
  r.stNo = "7";
  r.street = "Main | Road";
  r.floorAreaM2 = "120";
  r.landAreaM2 = "20000";
  r.landArea = "2";
  r.landAreaUnit = "HA";
  r.yearBuilt = "1650";
  r.garaging = "";
  r.heading = "Line one\nline two\r\n";
  r.text = QString(1500, QChar('x'));
  r.listingType = "0";
  r.listingClassCode = "RH";
  r.subDivisionNumber = "44";
  r.saleType = "";
  r.pricingCode = "A";
  r.priceCurrent = "450000";
  r.priceMin = "400000";
  r.priceMax = "500000";
  r.pubAddrWeb = "1";
  r.newConstructionYN = "N";
  r.noOfStories = "1";
  r.bathrooms = "3.5";
  r.ensuites = "";
  // The array counts from 0 and the features from 1, so index 9 is feature 10 and index 17 is
  // feature 18, one more than this listing type has.
  r.features[0] = "Villa";
  r.features[9] = "Six | rooms";
  r.features[16] = "Town supply";
  r.features[17] = "Ignored past 17";
  return r;
}

// The second record takes the other branches: type 3, no listing or current date but a creation
// date, no second agent, a land area in m2 and a valid year. Indexes 20 and 34 are features 21 and
// 35, which exist only for the longer feature list of type 3.
TEST(IlsWriterTest, RecordMatchesGolden) {
  IlsListingRow second = ilsRow();
  second.ref = "R55";
  second.listingType = "3";
  second.listDate = QDate();
  second.creationDate = QDate(2025, 12, 31);
  second.currDate = QDate();
  second.hasListBy2 = false;
  second.bedrooms = "3.5";
  second.yearBuilt = "1905";
  second.landAreaUnit = "m2";
  second.features[20] = "Weatherboard";
  second.features[34] = "Tank";
  const IlsOptions options{QStringLiteral("vendara.txt"), QStringLiteral("OFF9")};
  const QByteArray bytes = IlsRecordBytes(ilsRow(), options) + IlsRecordBytes(second, options);
  EXPECT_EQ(bytes, golden("ils-two.txt"));
}

TEST(IlsWriterTest, FieldsOfTheEdgeCaseRow) {
  const QStringList f = IlsRecordFields(ilsRow(), IlsOptions{QStringLiteral("ils.dat"), QStringLiteral("OFF9")});
  // Has to be an ASSERT, since the lines below index up to 73 and would read out of range in a
  // shorter list.
  ASSERT_EQ(f.size(), kIlsFieldCount);
  EXPECT_EQ(f[0], "1");    // type 0 is written as 1
  EXPECT_EQ(f[1], "ils");  // DataFile without extension
  // The two literals join into one of 24 characters: sixteen zeros, then day, month and year, here
  // 04, 03 and 2026.
  EXPECT_EQ(f[4],
            "00000000000000000403"
            "2026");  // ListDate
  EXPECT_EQ(f[5],
            "00000000000000000605"
            "2026");  // later CurrDate
  EXPECT_EQ(f[9], "502");
  EXPECT_EQ(f[10], "OFF9");
  EXPECT_EQ(f[15], "Main  Road");  // "|" removed
  EXPECT_EQ(f[16], "0");           // empty SaleType
  EXPECT_EQ(f[25], "");            // hectares: no m2
  EXPECT_EQ(f[26], "2");
  EXPECT_EQ(f[27], "");   // 1650 is before 1700
  EXPECT_EQ(f[31], "2");  // 2.5 bedrooms: halves to even
  EXPECT_EQ(f[32], "4");  // 3.5 bathrooms: halves to even
  EXPECT_EQ(f[33], "0");
  // Each line break becomes one blank, CR LF included, and the result is not trimmed, so the break
  // at the end leaves a closing blank.
  EXPECT_EQ(f[35], "Line one line two ");
  EXPECT_EQ(f[36].size(), 1000);
  // Features start at field 37, so feature n is field 36 + n: feature 10 is field 46 and feature
  // 17 is field 53.
  EXPECT_EQ(f[37], "Style: Villa");
  EXPECT_EQ(f[46], "Rooms: Six  rooms");
  EXPECT_EQ(f[53], "Water/Sewer: Town supply");
  EXPECT_EQ(f[54], "");  // residential has 17 features
  EXPECT_EQ(f[73], "www.example.test/r1234");
}

struct IlsDateCase {
  const char *name;
  QDate date;
  QString expected;
};
class IlsDateTest : public ::testing::TestWithParam<IlsDateCase> {};
// The length is checked by itself because a fixed-width field must keep its 24 characters for a
// missing date too.
TEST_P(IlsDateTest, TwentyFourCharacters) {
  EXPECT_EQ(FormatILSDate(GetParam().date), GetParam().expected);
  EXPECT_EQ(FormatILSDate(GetParam().date).size(), 24);
}
// A missing date does not give blanks but 1 January 2000, so a reader cannot tell it from that
// real date.
INSTANTIATE_TEST_SUITE_P(Dates, IlsDateTest,
                         ::testing::Values(IlsDateCase{"Empty", QDate(), "000000000000000001012000"},
                                           IlsDateCase{"Leap", QDate(2024, 2, 29), "000000000000000029022024"},
                                           IlsDateCase{"NewYear", QDate(1999, 1, 1), "000000000000000001011999"}),
                         [](const auto &row) { return std::string(row.param.name); });

struct YearCase {
  const char *name;
  QString year;
  QString expected;
};
class IlsYearTest : public ::testing::TestWithParam<YearCase> {};
// Index 27 is the twenty-eighth field. The rest of the row stays at its defaults, so only the year
// decides the result.
TEST_P(IlsYearTest, FieldTwentyEight) {
  IlsListingRow row;
  row.yearBuilt = GetParam().year;
  EXPECT_EQ(IlsRecordFields(row, IlsOptions{}).at(27), GetParam().expected);
}
// 1700 itself is still accepted. Earlier years and text that is not a plain number, such as
// "c1900", leave the field empty.
INSTANTIATE_TEST_SUITE_P(Years, IlsYearTest,
                         ::testing::Values(YearCase{"Before1700", "1650", ""}, YearCase{"NotNumber", "c1900", ""},
                                           YearCase{"Exactly1700", "1700", "1700"}, YearCase{"Modern", "1985", "1985"},
                                           YearCase{"Empty", "", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// Each feature gets its own number as its value, so a result like "Roof: v10" shows both the
// heading and the position it was read from.
TEST(IlsWriterTest, FeaturesByListingType) {
  IlsListingRow row;
  for (int n = 1; n <= kIlsFeatureCount; ++n)
    row.features[size_t(n - 1)] = QStringLiteral("v%1").arg(n);
  EXPECT_EQ(IlsFeatureCountForType(1), 17);
  EXPECT_EQ(IlsFeatureCountForType(2), 26);
  EXPECT_EQ(IlsFeatureCountForType(3), 35);
  EXPECT_EQ(GetILSFeatures(row, 9, 2), QStringLiteral("v9"));  // no heading for 1 to 9
  EXPECT_EQ(GetILSFeatures(row, 10, 2), QStringLiteral("Roof: v10"));
  EXPECT_EQ(GetILSFeatures(row, 26, 2), QStringLiteral("Supporting Info: v26"));
  EXPECT_EQ(GetILSFeatures(row, 27, 2), QString());
  // Headings depend on the type as well as the number, so the same feature number must not be
  // looked up without its type.
  EXPECT_EQ(GetILSFeatures(row, 21, 3), QStringLiteral("Exterior Cladding: v21"));
  EXPECT_EQ(GetILSFeatures(row, 35, 3), QStringLiteral("Water/Sewer: v35"));
  // Type 4 has no feature list, so the answer is empty although the row has a value there.
  EXPECT_EQ(GetILSFeatures(row, 1, 4), QString());
  // Index 4 is feature 5. Without a value its heading is left out too, so no bare "heading:"
  // reaches the file.
  row.features[4] = QString();
  EXPECT_EQ(GetILSFeatures(row, 5, 1), QString());
}

// Warnings and fields come from separate calls, so a missing number does not stop the record:
// field 7 is simply empty. The caller has to ask for the warnings itself. The last check makes
// sure that a row with its numbers in place gives none.
TEST(IlsWriterTest, AgentWithoutNumberIsReportedAndRecordStillWritten) {
  IlsListingRow row = ilsRow();
  row.listByNumber.clear();
  EXPECT_EQ(IlsRecordWarnings(row), QStringList{QStringLiteral("Agent for R1234 does not have a RealENZNumber")});
  EXPECT_EQ(IlsRecordFields(row, IlsOptions{}).at(7), QString());
  EXPECT_TRUE(IlsRecordWarnings(ilsRow()).isEmpty());
}

}  // namespace globeilswritertest
