// The areas dialog's ranges from its boxes, and the advertising insertion's cost box.
#include "data/listings/AdInsData.h"
#include "data/listings/AreaRanges.h"

#include <QLocale>

#include <limits>

#include <gtest/gtest.h>

using kivo::AreaRangesInput;
using kivo::TNumRange;

namespace AreaRangesTest {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

// The from and to texts are in the row's unit, while expected holds the numbers after conversion:
// "1" to "3" in HA becomes 10000 to 30000. A true includeZero shows up as Mode 2 instead of 1.
struct RangeCase {
  const char *name;
  const char *from;
  const char *to;
  bool includeZero;
  const char *unit;
  TNumRange expected;  // Active, From, To, Mode
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// RangeCase; without it a failing row would be printed as raw bytes.
void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.name; }

class AreaRangeCases : public ::testing::TestWithParam<RangeCase> {};

// The case's boxes in the land group; the floor group mirrors them, production stays delivered.
TEST_P(AreaRangeCases, LandAndFloorAlike) {
  const RangeCase &c = GetParam();
  AreaRangesInput in;
  in.Land = {QLatin1String(c.from), QLatin1String(c.to), c.includeZero, QLatin1String(c.unit)};
  in.Floor = in.Land;
  in.Production = {QStringLiteral("0"), QStringLiteral("999999999"), false, QString()};
  const std::optional<kivo::AreaRanges> r = kivo::AreaRangesFromBoxes(in);
  // An ASSERT, because the lines below dereference the optional and an empty one must end the test
  // here.
  ASSERT_TRUE(r.has_value());
  for (const TNumRange *got : {&r->Land, &r->Floor}) {
    EXPECT_EQ(got->Active, c.expected.Active);
    EXPECT_EQ(got->From, c.expected.From);
    EXPECT_EQ(got->To, c.expected.To);
    EXPECT_EQ(got->Mode, c.expected.Mode);
  }
  EXPECT_EQ(r->Production.Active, 0);
}

// Square feet fit a division by 10.76 with the fraction dropped: 1076 gives 100, and 999999999
// gives 92936802.88, expected as 92936802. A hectare counts 10000, so 500000 becomes 5000000000
// and is held at 2147483647. The delivered rows keep Active 0 although their upper bound changes
// with the unit, so a choice can't be detected by comparing the converted bound with 999999999.
INSTANTIATE_TEST_SUITE_P(Cases, AreaRangeCases,
                         ::testing::Values(
                             // The delivered boxes choose nothing, whatever the unit.
                             RangeCase{"delivered_m2", "0", "999999999", false, "M2", {0, 0, 999999999, 1}},
                             RangeCase{"delivered_f2", "0", "999999999", false, "F2", {0, 0, 92936802, 1}},
                             RangeCase{"delivered_ha", "0", "999999999", false, "HA", {0, 0, int32Max, 1}},
                             RangeCase{"delivered_ac", "0", "999999999", false, "AC", {0, 0, int32Max, 1}},
                             RangeCase{"from_100_m2", "100", "999999999", false, "M2", {1, 100, 999999999, 1}},
                             RangeCase{"with_zero", "100", "500", true, "M2", {1, 100, 500, 2}},
                             RangeCase{"feet_converted", "1076", "2152", false, "F2", {1, 100, 200, 1}},
                             RangeCase{"hectares_converted", "1", "3", false, "HA", {1, 10000, 30000, 1}},
                             // A bound past 32 bits once converted stays at the largest one.
                             RangeCase{"hectare_bound_clamped", "5", "500000", false, "HA", {1, 50000, int32Max, 1}},
                             RangeCase{"negative_from", "-5", "5", false, "M2", {1, -5, 5, 1}},
                             RangeCase{"blanks_around", " 7 ", "9 ", false, "M2", {1, 7, 9, 1}}),
                         [](const ::testing::TestParamInfo<RangeCase> &row) { return std::string(row.param.name); });

// Land and floor are in hectares here, yet production's 10 and 20 must come back as typed; a
// factor carried over from the other groups would give 100000 and 200000.
TEST(AreaRanges, ProductionIsNotConverted) {
  AreaRangesInput in;
  in.Land = {QStringLiteral("0"), QStringLiteral("999999999"), false, QStringLiteral("HA")};
  in.Floor = in.Land;
  in.Production = {QStringLiteral("10"), QStringLiteral("20"), true, QString()};
  const std::optional<kivo::AreaRanges> r = kivo::AreaRangesFromBoxes(in);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Production.From, 10);
  EXPECT_EQ(r->Production.To, 20);
  EXPECT_EQ(r->Production.Active, 1);
  EXPECT_EQ(r->Production.Mode, 2);
}

struct BadBoxCase {
  const char *name;
  // Index into the pointer table of the test below: 0 and 1 are land, 2 and 3 floor, 4 and 5
  // production, From before To.
  int box;
  const char *text;
};
void PrintTo(const BadBoxCase &c, std::ostream *os) { *os << c.name; }

class AreaRangeBadBox : public ::testing::TestWithParam<BadBoxCase> {};

TEST_P(AreaRangeBadBox, NamesTheFirstBadBoxAndGivesNoRange) {
  const BadBoxCase &c = GetParam();
  AreaRangesInput in;
  // The order of this table is the numbering that error.Box is checked against, so changing it
  // means changing the cases too.
  QString *boxes[] = {&in.Land.From, &in.Land.To, &in.Floor.From, &in.Floor.To, &in.Production.From, &in.Production.To};
  // Even places are From boxes and odd ones To boxes. Filling them with acceptable text first
  // makes the case's own box the earliest one that can fail.
  for (int i = 0; i < 6; ++i)
    *boxes[i] = i % 2 ? QStringLiteral("999999999") : QStringLiteral("0");
  in.Land.Unit = in.Floor.Unit = QStringLiteral("M2");
  *boxes[c.box] = QLatin1String(c.text);
  // With box 5 spoiled too, a reader that kept the last error instead of the first would report 5.
  // When the case is box 5 itself, there is no later box to spoil.
  if (c.box < 5)
    *boxes[5] = QStringLiteral("also bad");  // only the first bad box is named
  kivo::AreaRangeError error;
  EXPECT_FALSE(kivo::AreaRangesFromBoxes(in, &error).has_value());
  EXPECT_EQ(error.Box, c.box);
  EXPECT_EQ(error.Text, QLatin1String(c.text));
}

// 3000000000 is above 2147483647 as typed and is refused, whereas a bound that passes the limit
// through unit conversion is clamped in the range cases above.
INSTANTIATE_TEST_SUITE_P(
    Cases, AreaRangeBadBox,
    ::testing::Values(BadBoxCase{"land_from_letters", 0, "abc"}, BadBoxCase{"land_to_empty", 1, ""},
                      BadBoxCase{"floor_from_fraction", 2, "1.5"}, BadBoxCase{"floor_to_past_32_bits", 3, "3000000000"},
                      BadBoxCase{"production_from_letters", 4, "12a"}, BadBoxCase{"production_to_letters", 5, "x"}),
    [](const ::testing::TestParamInfo<BadBoxCase> &row) { return std::string(row.param.name); });

// --- the advertising insertion's cost ---

struct CostCase {
  const char *name;
  const char *text;
  float expected;
};
void PrintTo(const CostCase &c, std::ostream *os) { *os << c.name; }

class AdInsCostCases : public ::testing::TestWithParam<CostCase> {
protected:
  // The default locale is shared by the whole process, so the C locale is set after each case;
  // otherwise the German one would carry over into later tests.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// German writes the decimal sign as a comma, so a reader that followed the default locale would
// treat "12.5" and "12,5" differently in the two passes. Both passes must give 12.5 and 0.
TEST_P(AdInsCostCases, ReadWithAPointWhateverTheLanguage) {
  for (const QLocale &locale : {QLocale(QLocale::English, QLocale::NewZealand), QLocale(QLocale::German)}) {
    QLocale::setDefault(locale);
    EXPECT_FLOAT_EQ(kivo::AdInsCost(QLatin1String(GetParam().text)), GetParam().expected)
        << locale.name().toStdString();
  }
}

// Text that can't be read gives 0 rather than an error. "1e300" is a valid double but lies beyond
// the float range, and it also has to end as 0, not as infinity.
INSTANTIATE_TEST_SUITE_P(Cases, AdInsCostCases,
                         ::testing::Values(CostCase{"fraction", "12.5", 12.5f}, CostCase{"whole", "40", 40.0f},
                                           CostCase{"letters", "abc", 0.0f}, CostCase{"empty", "", 0.0f},
                                           CostCase{"comma", "12,5", 0.0f}, CostCase{"huge", "1e300", 0.0f}),
                         [](const ::testing::TestParamInfo<CostCase> &row) { return std::string(row.param.name); });

// The first argument is the text already in the box, the second the key about to be added. Once
// the text holds a point, digits and backspace still pass but another point or a letter doesn't.
TEST(AdInsCostKeys, ASecondPointAndLettersAfterOneAreRefused) {
  EXPECT_TRUE(kivo::AdInsCostKeyAccepted(QStringLiteral("12"), u'.'));
  EXPECT_FALSE(kivo::AdInsCostKeyAccepted(QStringLiteral("12.5"), u'.'));
  EXPECT_FALSE(kivo::AdInsCostKeyAccepted(QStringLiteral("12.5"), u'a'));
  EXPECT_TRUE(kivo::AdInsCostKeyAccepted(QStringLiteral("12.5"), u'7'));
  EXPECT_TRUE(kivo::AdInsCostKeyAccepted(QStringLiteral("12.5"), u'\b'));
  EXPECT_TRUE(kivo::AdInsCostKeyAccepted(QStringLiteral("12"), u'a'));  // refused only once there is a "."
}

}  // namespace AreaRangesTest
