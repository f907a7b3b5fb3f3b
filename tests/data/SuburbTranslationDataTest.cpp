// The office's suburbs translated to the portal's names through SUBURBTRANSLATION.
#include "DataFixture.h"

#include "data/publishing/PortalSuburbs.h"

using namespace kivo;
using kivo::test::ShellTest;

namespace suburbtranslationdatatest {

// Looks suburbs up in a table of three seeded SUBURBTRANSLATION rows and checks what becomes of
// the caller's strings. The lookup takes suburb and region by reference: a hit overwrites both
// with the stored names, and a miss returns false and leaves both as they were. The rows cover a
// plain name, one with an apostrophe and one with a macron, and the cases below vary letter case
// around them.
class SuburbTranslationDataTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addRow("SUBURBTRANSLATION",
           {{"Suburb", "Levin"}, {"AllvaneSuburb", "Levin Central"}, {"AllvaneRegion", "Manawatu"}});
    addRow("SUBURBTRANSLATION",
           {{"Suburb", "O'Neill Bay"}, {"AllvaneSuburb", "Te Henga"}, {"AllvaneRegion", "Auckland"}});
    // Stored with a capital macron letter, so the lower-case ōtaki only matches if case is folded
    // beyond ASCII.
    addRow("SUBURBTRANSLATION",
           {{"Suburb", QStringLiteral("Ōtaki")}, {"AllvaneSuburb", "Otaki Beach"}, {"AllvaneRegion", "Kapiti"}});
  }
};

struct TranslateCase {
  const char *name;
  QString suburb, region;
  bool found;
  QString suburbAfter, regionAfter;
};
class TranslateToAllvaneSuburbTest : public SuburbTranslationDataTest,
                                     public ::testing::WithParamInterface<TranslateCase> {};
TEST_P(TranslateToAllvaneSuburbTest, Names) {
  // Local copies, because the call writes into its arguments and the parameter is const.
  QString suburb = GetParam().suburb, region = GetParam().region;
  EXPECT_EQ(TranslateToAllvaneSuburb(suburb, region), GetParam().found);
  EXPECT_EQ(suburb, GetParam().suburbAfter);
  EXPECT_EQ(region, GetParam().regionAfter);
}
// Levin is found although Horowhenua is passed and Manawatu stored, so the incoming region takes
// no part in the match. Lev% would hit Levin if it were treated as a pattern.
INSTANTIATE_TEST_SUITE_P(
    Suburbs, TranslateToAllvaneSuburbTest,
    ::testing::Values(TranslateCase{"Exact", "Levin", "Horowhenua", true, "Levin Central", "Manawatu"},
                      TranslateCase{"OtherCase", "LEVIN", "Horowhenua", true, "Levin Central", "Manawatu"},
                      TranslateCase{"QuoteIsData", "o'neill bay", "", true, "Te Henga", "Auckland"},
                      TranslateCase{"MacronInCapitals", QStringLiteral("ŌTAKI"), "", true, "Otaki Beach", "Kapiti"},
                      TranslateCase{"MacronInLowerCase", QStringLiteral("ōtaki"), "", true, "Otaki Beach", "Kapiti"},
                      TranslateCase{"Missing", "Foxton", "Horowhenua", false, "Foxton", "Horowhenua"},
                      TranslateCase{"Empty", "", "Horowhenua", false, "", "Horowhenua"},
                      TranslateCase{"PatternIsLiteral", "Lev%", "X", false, "Lev%", "X"}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace suburbtranslationdatatest
