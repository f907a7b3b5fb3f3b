// Report categories: each catalogue caption gives its letter; captions and letters compare with regard to case.
#include "data/documents/ReportConst.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// name becomes the test's suffix, so it must be unique and hold no blanks. An empty letter means
// the caption is unknown.
struct CaptionCase {
  const char *name;
  const char *caption;
  const char *letter;
};

class ReportDescToCharTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(ReportDescToCharTest, GivesTheLetterOfTheCaption) {
  // QString treats null and empty as equal, so either passes for an unknown caption.
  EXPECT_EQ(kivo::ReportDescToChar(QString::fromUtf8(GetParam().caption)), QString::fromLatin1(GetParam().letter));
}

// "Promo" and "Promos" have different letters, so a prefix match would fail. Case counts and a
// trailing blank is not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Captions, ReportDescToCharTest,
    ::testing::Values(CaptionCase{"ZerurCardsSmallK", "Zerur Cards", "k"},
                      CaptionCase{"ZerurFlyersCapitalK", "Zerur Flyers", "K"}, CaptionCase{"Lists", "Lists", "L"},
                      CaptionCase{"CmaApostrophe", "CMA's", "C"}, CaptionCase{"ContactLists", "Contact Lists", "B"},
                      CaptionCase{"ListingActivityDigit", "Listing Activity", "9"},
                      CaptionCase{"PromoIsNotPromos", "Promo", "E"}, CaptionCase{"Promos", "Promos", "I"},
                      CaptionCase{"LowerCaseCaptionUnknown", "contact lists", ""},
                      CaptionCase{"UpperCaseCaptionUnknown", "CONTACT LISTS", ""},
                      CaptionCase{"TrailingBlankUnknown", "Lists ", ""}, CaptionCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<CaptionCase> &row) { return std::string(row.param.name); });

// The set drops duplicates, so equal sizes mean no letter is used twice. QChar compares with case,
// which lets "k" and "K" stand for two categories.
TEST(ReportCategories, EveryLetterNamesOneCategory) {
  QSet<QChar> letters;
  for (const kivo::TReportCategory &c : kivo::ReportCategories())
    letters.insert(QLatin1Char(c.Letter));
  EXPECT_EQ(letters.size(), kivo::ReportCategories().size());
}

}  // namespace
