// The RTF reader: body text kept, formatting and hidden destinations dropped, damaged input survived.
#include "common/RichText2PlainText.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

struct RtfCase {
  const char *name;
  // Counts as rich text only if the signature is its very first characters. One leading blank is
  // enough to have the whole string returned as it came, braces and backslashes included.
  QString rtf;
  // A final paragraph mark adds no line end, so "one\par two\par " gives two lines and nothing
  // after them. Trailing blanks of the body do stay, as in "Pool, ".
  QString expected;
};

void PrintTo(const RtfCase &row, std::ostream *os) { *os << row.name; }

class RichTextToPlainTextTest : public testing::TestWithParam<RtfCase> {};

// Both tables below, RichText and Damaged, run through this one check, so a new case of either
// kind needs only a row.
TEST_P(RichTextToPlainTextTest, GivesThePlainText) {
  EXPECT_EQ(RichTextToPlainText(GetParam().rtf), GetParam().expected);
}

// The start of every features text the entry form writes.
const QString kFeaturesStart = QStringLiteral(
    "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
    "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
    "\\deflang1033\\pard\\plain\\f3\\fs24\\cf0 ");

INSTANTIATE_TEST_SUITE_P(
    RichText, RichTextToPlainTextTest,
    testing::Values(
        RtfCase{"NotRichTextUnchanged", QStringLiteral("Plain {text} with \\par inside\n"),
                QStringLiteral("Plain {text} with \\par inside\n")},
        RtfCase{"LeadingBlankIsNotRichText", QStringLiteral(" {\\rtf1 x}"), QStringLiteral(" {\\rtf1 x}")},
        RtfCase{"EmptyIsUnchanged", QString(), QString()},
        RtfCase{"FeaturesTextKeepsOnlyItsBody",
                kFeaturesStart + QStringLiteral("\\b\\fs28 Interior\\plain\\fs20   \\b Bedrooms\\plain:3, \\b "
                                                "\\par \\b\\fs28 Outside\\plain\\fs20   \\b Pool\\plain, }"),
                QStringLiteral("Interior  Bedrooms:3, \nOutside  Pool, ")},
        RtfCase{"ParAndLineBreakTabSeparates", QStringLiteral("{\\rtf1 a\\par b\\line c\\tab d}"),
                QStringLiteral("a\nb\nc\td")},
        RtfCase{"LastParagraphMarkShowsNoEmptyLine", QStringLiteral("{\\rtf1 one\\par two\\par }"),
                QStringLiteral("one\ntwo")},
        RtfCase{"ControlWordEatsOneDelimitingBlank", QStringLiteral("{\\rtf1 \\b  bold\\b0 x}"),
                QStringLiteral(" boldx")},
        RtfCase{"NegativeParameterAndDigitsEndTheWord", QStringLiteral("{\\rtf1 \\li-720\\fs24 7}"),
                QStringLiteral("7")},
        RtfCase{"ControlSymbols", QStringLiteral("{\\rtf1 \\{a\\}\\\\b\\~c\\-d\\_e}"),
                QStringLiteral("{a}\\b") + QChar(0x00A0) + QStringLiteral("cd-e")},
        RtfCase{"HexEscapesAreWindows1252", QStringLiteral("{\\rtf1 caf\\'e9 \\'80 \\'93q\\'94}"),
                QStringLiteral("caf") + QChar(0x00E9) + QStringLiteral(" ") + QChar(0x20AC) + QStringLiteral(" ") +
                    QChar(0x201C) + QStringLiteral("q") + QChar(0x201D)},
        RtfCase{"UnicodeSkipsOneFallbackByDefault", QStringLiteral("{\\rtf1 m\\u178?x}"),
                QStringLiteral("m") + QChar(0x00B2) + QStringLiteral("x")},
        RtfCase{"UnicodeNegativeIsSigned16Bit", QStringLiteral("{\\rtf1 \\u-3913?}"), QString(QChar(0xF0B7))},
        RtfCase{"UcSetsFallbackLengthForItsGroup", QStringLiteral("{\\rtf1 {\\uc2\\u8364\\'80\\'80a}\\u8364?b}"),
                QString(QChar(0x20AC)) + QStringLiteral("a") + QChar(0x20AC) + QStringLiteral("b")},
        RtfCase{"UcZeroSkipsNothing", QStringLiteral("{\\rtf1\\uc0\\u233 e}"),
                QString(QChar(0x00E9)) + QStringLiteral("e")},
        RtfCase{"StarDestinationsSkipped", QStringLiteral("{\\rtf1 a{\\*\\generator Riched20;}{\\*\\unknown x{y}}b}"),
                QStringLiteral("ab")},
        RtfCase{"HiddenDestinationsSkipped",
                QStringLiteral("{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\header H}{\\footerl F}"
                               "{\\pict\\wmetafile8 0a0b}{\\object{\\objdata 00}}body}"),
                QStringLiteral("body")},
        RtfCase{"BinaryDataMaySpanBraces", QStringLiteral("{\\rtf1 a{\\pict\\bin4 }{\\x}b}"), QStringLiteral("ab")},
        RtfCase{"NestedPlainGroupsKeepText", QStringLiteral("{\\rtf1 a{\\b b{\\i c}}d}"), QStringLiteral("abcd")},
        RtfCase{"SourceLineEndsAreNotText", QStringLiteral("{\\rtf1 a\r\nb\\\nc}"), QStringLiteral("ab\nc")},
        RtfCase{"SpecialCharacterWords", QStringLiteral("{\\rtf1 \\bullet\\emdash\\lquote x\\rquote}"),
                QString(QChar(0x2022)) + QChar(0x2014) + QChar(0x2018) + QStringLiteral("x") + QChar(0x2019)},
        RtfCase{"TextAfterDocumentEndIgnored", QStringLiteral("{\\rtf1 a}b"), QStringLiteral("a")}),
    [](const auto &row) { return std::string(row.param.name); });

// Damaged input must end and give what text it can.
INSTANTIATE_TEST_SUITE_P(
    Damaged, RichTextToPlainTextTest,
    testing::Values(RtfCase{"MissingClosingBraces", QStringLiteral("{\\rtf1 a{\\b b"), QStringLiteral("ab")},
                    RtfCase{"StrayClosingBraceEndsDocument", QStringLiteral("{\\rtf1 a}}}b"), QStringLiteral("a")},
                    RtfCase{"TruncatedHexEscape", QStringLiteral("{\\rtf1 a\\'4"), QStringLiteral("a")},
                    RtfCase{"HexEscapeWithoutDigits", QStringLiteral("{\\rtf1 a\\'zz}"), QStringLiteral("azz")},
                    RtfCase{"TrailingBackslash", QStringLiteral("{\\rtf1 a\\"), QStringLiteral("a")},
                    RtfCase{"UnicodeWithoutParameter", QStringLiteral("{\\rtf1 \\u x}"), QStringLiteral("x")},
                    RtfCase{"UnicodeOutOfRange", QStringLiteral("{\\rtf1 \\u99999999999 x}"), QStringLiteral("x")},
                    RtfCase{"HugeBinaryLength", QStringLiteral("{\\rtf1 a\\bin999999999999 xyz}"), QStringLiteral("a")},
                    RtfCase{"NegativeBinaryLength", QStringLiteral("{\\rtf1 a\\bin-5 b}"), QStringLiteral("ab")},
                    RtfCase{"OverlongControlWord",
                            QStringLiteral("{\\rtf1 \\") + QString(100, QLatin1Char('a')) + QStringLiteral(" b}"),
                            QString(68, QLatin1Char('a')) + QStringLiteral(" b")},
                    RtfCase{"OnlyTheSignature", QStringLiteral("{\\rtf"), QString()}),
    [](const auto &row) { return std::string(row.param.name); });

// A reader that loops forever would hang here rather than fail, so every path through it has to
// consume input.
TEST(RichTextToPlainTextDamaged, DeepNestingAndRandomBytesEnd) {
  // Deep nesting is only a list of saved states; no recursion to run out of stack.
  const QString deep = QStringLiteral("{\\rtf1 ") + QString(200000, QLatin1Char('{')) + QStringLiteral("x");
  // None of the 200000 groups is closed; the input simply ends inside the innermost one, and its
  // text must still come out.
  EXPECT_EQ(RichTextToPlainText(deep), QStringLiteral("x"));

  // Arbitrary characters after the signature: no crash, no hang, never longer than the input.
  quint32 seed = 12345;
  // Limited to characters that form groups, escapes, numbers and line ends, so random strings
  // often hit the reader's special cases instead of plain text.
  const QString alphabet = QStringLiteral("{}\\'*ux0123456789abf -\r\n");
  // The seed is fixed and carried from round to round, so each run tries the same 200 strings and
  // a failure can be repeated.
  for (int round = 0; round < 200; ++round) {
    // No blank follows the signature, so the first random characters may still extend its number
    // or start a new control word.
    QString text = QStringLiteral("{\\rtf1");
    for (int i = 0; i < 300; ++i) {
      // Unsigned arithmetic wraps modulo 2^32 by definition, which this generator relies on; a
      // signed seed could overflow.
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so the index is taken from
      // the upper 16 bits.
      text += alphabet.at(int((seed >> 16) % quint32(alphabet.size())));
    }
    // Holds because no construct may yield more characters than it takes up in the source. The
    // input is printed on failure, as the row has no name to find it by.
    EXPECT_LE(RichTextToPlainText(text).size(), text.size()) << text.toStdString();
  }
}

}  // namespace
