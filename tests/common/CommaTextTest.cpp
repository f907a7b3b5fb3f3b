// The one splitter of quoted comma-separated lines, under the rules of each file that uses it.
#include "common/CommaText.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Runs a table of lines through SplitCommaText and compares its verdict and the fields it fills. A
// row carries the line, the rules it is split under and what is expected, and {} in place of the
// rules stands for the defaults. The parameterised test turns each row into a test of its own, so
// a new case needs only a new row.
struct CommaTextLine {
  const char *name;
  QString line;
  CommaTextRules rules;
  QStringList fields;
  bool accepted;
};

// GoogleTest finds this through the row's type, so it has to stay in the same namespace; it makes
// a failure show the row's name.
void PrintTo(const CommaTextLine &l, std::ostream *os) { *os << l.name; }

class CommaTextTest : public testing::TestWithParam<CommaTextLine> {};

TEST_P(CommaTextTest, SplitsTheLine) {
  QStringList fields;
  EXPECT_EQ(SplitCommaText(GetParam().line, fields, GetParam().rules), GetParam().accepted);
  // The fields of a refused line are not compared, so {} in those rows promises nothing about what
  // the splitter leaves behind.
  if (GetParam().accepted) {
    EXPECT_EQ(fields, GetParam().fields);
  }
}

// The flags go by position. As the rows show, the first lets blanks separate fields, the second
// drops blanks around a field and the third refuses malformed quotes.
constexpr CommaTextRules kStrict{false, false, true};
constexpr CommaTextRules kTrimmed{false, true, false};
constexpr CommaTextRules kMenu{true, false, false};

INSTANTIATE_TEST_SUITE_P(
    Common, CommaTextTest,
    testing::Values(
        CommaTextLine{"Plain", QStringLiteral("a,b,,c"), {}, {"a", "b", "", "c"}, true},
        CommaTextLine{"QuotedComma", QStringLiteral("\"a, b\",c"), {}, {"a, b", "c"}, true},
        CommaTextLine{"DoubledQuote", QStringLiteral("\"say \"\"hi\"\"\",x"), {}, {"say \"hi\"", "x"}, true},
        CommaTextLine{"QuoteInsideAFieldIsText", QStringLiteral("6\" nails,x"), {}, {"6\" nails", "x"}, true},
        CommaTextLine{"StrictRefusesAnOpenQuote", QStringLiteral("\"a,b"), kStrict, {}, false},
        CommaTextLine{"StrictRefusesTextAfterAQuote", QStringLiteral("\"a\"b,c"), kStrict, {}, false},
        CommaTextLine{"StrictKeepsBlanks", QStringLiteral(" a , b "), kStrict, {" a ", " b "}, true},
        CommaTextLine{
            "TrimmedDropsBlanks", QStringLiteral(" 12 , \"Mt Eden\" ,x"), kTrimmed, {"12", "Mt Eden", "x"}, true},
        CommaTextLine{"MenuBlanksSeparate",
                      QStringLiteral("Vendor Vendor.Greeting VEND_GREETING \"Greeting\" text"),
                      kMenu,
                      {"Vendor", "Vendor.Greeting", "VEND_GREETING", "Greeting", "text"},
                      true},
        CommaTextLine{"MenuQuotedBlanksAndCommas",
                      QStringLiteral("\"Listing Photos\", \"Photo, main\" ,x"),
                      kMenu,
                      {"Listing Photos", "Photo, main", "x"},
                      true},
        CommaTextLine{"MenuEmptyFieldAndTrailingComma", QStringLiteral("a,,b,"), kMenu, {"a", "", "b", ""}, true},
        CommaTextLine{"MenuEmptyLine", QStringLiteral("   "), kMenu, {}, true}));

}  // namespace
