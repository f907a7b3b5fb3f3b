// The text helpers of the record rules, which need no database: areas, street names and numbers,
// display prices, activity types and link-code prefixes.
#include "data/contacts/ContactNewCode.h"
#include "data/core/StdCalcFields.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// One area in a given unit and the whole square metres expected for it.
struct AreaCase {
  const char *name;
  const char *unit;
  double area;
  int m2;
};

class AreaToM2Test : public ::testing::TestWithParam<AreaCase> {};

// The result is an int with the fraction cut off, not rounded: 1000 square feet are about 92.9 m2
// and give 92. A unit that is not known gives 0 and not the area unchanged.
TEST_P(AreaToM2Test, WholeSquareMetres) {
  EXPECT_EQ(AreaToM2(QLatin1String(GetParam().unit), GetParam().area), GetParam().m2);
}

// The last case is 1e12 hectares, or 1e16 m2, far above what an int holds; the result stops at the
// largest int, where a plain conversion would be undefined.
INSTANTIATE_TEST_SUITE_P(Units, AreaToM2Test,
                         ::testing::Values(AreaCase{"SquareFeet", "F2", 1000, 92},
                                           AreaCase{"Hectares", "HA", 1.5, 15000}, AreaCase{"Acre", "AC", 1, 4046},
                                           AreaCase{"MetresTruncated", "M2", 99.9, 99}, AreaCase{"NoUnit", "", 500, 0},
                                           AreaCase{"UnknownUnit", "YD", 500, 0},
                                           // 0.3 * 10000 is 2999.9999... in binary; the area is still 3000 m2.
                                           AreaCase{"HectaresWithoutBinaryNoise", "HA", 0.3, 3000},
                                           AreaCase{"HugeAreaClamped", "HA", 1e12, 2147483647}),
                         [](const auto &row) { return std::string(row.param.name); });

// Input and expected text, shared by the street name and street number tests. Both are read as
// UTF-8.
struct TextCase {
  const char *name;
  const char *input;
  const char *expected;
};

class StreetNameTest : public ::testing::TestWithParam<TextCase> {};

// Words get a capital and the rest lower case, and a street type at the end is written out.
TEST_P(StreetNameTest, Normalised) {
  EXPECT_EQ(ProcessStreetName(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// Position decides what "st" means: at the end of "main st" it becomes Street, while at the front
// of "ST MARYS RD" it stays St and only the closing RD is expanded. "Mc" also gives the letter
// after it a capital.
INSTANTIATE_TEST_SUITE_P(Streets, StreetNameTest,
                         ::testing::Values(TextCase{"Street", "main st", "Main Street"},
                                           TextCase{"LeadingSaintKept", "ST MARYS RD", "St Marys Road"},
                                           TextCase{"Drive", "ridge dr", "Ridge Drive"},
                                           TextCase{"Terrace", "ocean view tce", "Ocean View Terrace"},
                                           TextCase{"McRule", "mcdonald st", "McDonald Street"},
                                           TextCase{"Empty", "", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

class StNoShortTest : public ::testing::TestWithParam<TextCase> {};

// Digits are right-aligned in nine columns and a letter goes into a tenth, so text order follows
// number order. "12" gets seven blanks and "3b" eight, which puts the 3 under the 2 and sorts 3b
// before 12; without the blanks, "12" would come first.
TEST_P(StNoShortTest, PaddedForSorting) {
  EXPECT_EQ(PadStNoShort(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// Ten digits are already too long to pad and come back unchanged. Empty input stays empty and does
// not turn into nine blanks.
INSTANTIATE_TEST_SUITE_P(Numbers, StNoShortTest,
                         ::testing::Values(TextCase{"Plain", "12", "       12"},
                                           TextCase{"LetterGetsOneMoreBlank", "12A", "       12A"},
                                           TextCase{"LowerCaseLetter", "3b", "        3b"},
                                           TextCase{"NineWithLetter", "12345678A", " 12345678A"},
                                           TextCase{"LongLeftAlone", "1234567890", "1234567890"},
                                           TextCase{"Empty", "", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// The inputs of one display price. A price of 0 stands for no price, and "<$>" in the comment
// marks where the price goes.
struct PriceCase {
  const char *name;
  const char *comment;
  const char *listType;
  double price;
  const char *expected;
};

class DisplayPriceTest : public ::testing::TestWithParam<PriceCase> {};

// The comment comes first, with the price put in at its mark. Without a comment a price is shown
// alone, even for an auction, and only when both are absent does the list type choose the words.
TEST_P(DisplayPriceTest, Text) {
  const PriceCase &c = GetParam();
  EXPECT_EQ(FormatDisplayPrice(QString::fromUtf8(c.comment), QLatin1String(c.listType), c.price),
            QString::fromUtf8(c.expected));
}

// Prices are shown in whole dollars, rounded and not cut: 1234567.6 becomes $1,234,568. Only the
// first "<$>" is replaced, so a second one stays visible in the text.
INSTANTIATE_TEST_SUITE_P(
    Prices, DisplayPriceTest,
    ::testing::Values(PriceCase{"Auction", "", "AUC", 0, "Auction"}, PriceCase{"Tender", "", "TEN", 0, "Tender"},
                      PriceCase{"Negotiation", "", "SAL", 0, "By Negotiation"},
                      PriceCase{"CommentWithPrice", "Offers over <$>", "SAL", 450000, "Offers over $450,000"},
                      PriceCase{"PriceAlone", "", "AUC", 1234567.6, "$1,234,568"},
                      PriceCase{"CommentWithoutMark", "Price on application", "SAL", 0, "Price on application"},
                      PriceCase{"OnlyFirstMarkReplaced", "<$> or <$>", "", 5000, "$5,000 or <$>"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ActivityTypeTest, CaptionsGiveTheirLetters) {
  EXPECT_EQ(ActivityType(QStringLiteral("Visits / Inspections")), QStringLiteral("V"));
  EXPECT_EQ(ActivityType(QStringLiteral("Notes/Phone")), QStringLiteral("N"));
  // The letter is not always the caption's first one: Alterations gives F.
  EXPECT_EQ(ActivityType(QStringLiteral("Alterations")), QStringLiteral("F"));
  // The caption for all activities and an unknown caption both give empty text, so a caller cannot
  // tell them apart by the result.
  EXPECT_EQ(ActivityType(QStringLiteral("All Act.")), QString());
  EXPECT_EQ(ActivityType(QStringLiteral("Something else")), QString());
  // The argument picks a filter condition: 0 gives none, 1 the activities not completed and 2 the
  // completed ones.
  EXPECT_EQ(ActivityCompleted(0), QString());
  EXPECT_EQ(ActivityCompleted(1), QStringLiteral("Completed <> 'Y'"));
  EXPECT_EQ(ActivityCompleted(2), QStringLiteral("Completed = 'Y'"));
}

// Digits are taken off from the end up to the first character that is not one, so the 2 inside
// K2B05 stays. A code made only of digits leaves nothing.
TEST(RemoveTrailingNumbersTest, OnlyTheEnd) {
  EXPECT_EQ(RemoveTrailingNumbers(QStringLiteral("KH12")), QStringLiteral("KH"));
  EXPECT_EQ(RemoveTrailingNumbers(QStringLiteral("K2B05")), QStringLiteral("K2B"));
  EXPECT_EQ(RemoveTrailingNumbers(QStringLiteral("123")), QString());
}

}  // namespace
