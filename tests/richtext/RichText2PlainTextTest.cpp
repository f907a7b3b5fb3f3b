// The RTF reader: body text kept, formatting and hidden destinations dropped, damaged input survived.
#include "richtext/RichText2PlainText.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Runs RichTextToPlainText over rows of RTF, each with the exact text expected from it. One
// parameterised test serves every table, and the lambda that ends a table turns the row's name
// into part of the test name, so names must be unique in their table and hold only letters, digits
// or underscores. The reader keeps state for each group, such as the font, the fallback length and
// hidden text, and many rows check that a closing brace brings the outer state back. The tests
// after the tables build input too large or too random for a row.
struct RtfCase {
  const char *name;
  // A backslash is doubled for C++, so four in a row are the RTF symbol for one. A character such
  // as QChar(0xCF) placed straight in the text stands for a byte of the file and is decoded in the
  // document's code page: under 1251 it gives П.
  QString rtf;
  // Paragraph and line breaks show as \n and cells are separated by tabs; the last paragraph mark
  // leaves no empty line. Input that doesn't begin with the signature is expected back unchanged,
  // even if only a blank stands before it.
  QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RtfCase;
// a failure then shows the row's name and not the bytes of the struct.
void PrintTo(const RtfCase &row, std::ostream *os) { *os << row.name; }

class RichTextToPlainTextTest : public testing::TestWithParam<RtfCase> {};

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

// What word processors write beyond plain paragraphs: tables, code pages other than Windows-1252,
// the Symbol font, text no reader sees, objects, old-style bullets, breaks and footnote marks.
const QString kSymbolTable = QStringLiteral("{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}");

// Cells are separated by tabs, and \row or \nestrow ends the line without a tab after the last
// cell. Bytes are decoded by the current font's charset first and by \ansicpg otherwise: \'cc
// under charset 204 is М although the document is 1252. In a double-byte code page the second byte
// may be written as plain text, so \'83 followed by A is ア. U+F0B7 becomes a bullet in the Symbol
// font and is kept as it is elsewhere. \plain ends hidden text just as \v0 does. \chftn counts up
// from \ftnstart, or from 1.
INSTANTIATE_TEST_SUITE_P(
    WordProcessors, RichTextToPlainTextTest,
    testing::Values(
        RtfCase{"TwoRowTable",
                QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
                               "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Lounge\\cell 6 x 5 m\\cell\\row"
                               "\\trowd\\cellx2000\\cellx4000\\pard\\intbl Kitchen\\cell 4 x 3 m\\cell\\row"
                               "\\pard After\\par}"),
                QStringLiteral("Lounge\t6 x 5 m\nKitchen\t4 x 3 m\nAfter")},
        RtfCase{
            "EmptyCellsKeepTheirPlace",
            QStringLiteral("{\\rtf1\\trowd\\pard\\intbl A\\cell\\cell C\\cell\\row\\trowd\\intbl\\cell B\\cell\\row}"),
            QStringLiteral("A\t\tC\n\tB")},
        RtfCase{"NestedTableRowEndsInItsIgnorableGroup",
                QStringLiteral("{\\rtf1\\pard\\intbl Outer\\cell\\pard\\intbl\\itap2 a\\nestcell b\\nestcell"
                               "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
                               "\\pard\\intbl\\itap1 end\\cell\\row}"),
                QStringLiteral("Outer\ta\tb\nend")},
        RtfCase{"AnsiCodePage1250",
                QStringLiteral("{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                               "\\f0 \\'8a\\'e8\\'f8 \\'9e}"),
                QStringLiteral("Ščř ž")},
        RtfCase{"AnsiCodePage1251",
                QStringLiteral(
                    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}"),
                QStringLiteral("Привет")},
        RtfCase{"RawBytesFollowTheAnsiCodePage",
                // The text as read from a file of bytes at the Windows-1252 boundary.
                QStringLiteral("{\\rtf1\\ansi\\ansicpg1251 ") + QChar(0xCF) + QChar(0xF0) + QChar(0xE8) + QChar(0xE2) +
                    QChar(0xE5) + QChar(0xF2) + QStringLiteral("}"),
                QStringLiteral("Привет")},
        RtfCase{"FontCharsetWinsOverTheAnsiCodePage",
                QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                               "{\\f1\\fnil\\fcharset204 Arial Cyr;}}\\f0 caf\\'e9 {\\f1 \\'cc\\'e8\\'f0} caf\\'e9}"),
                QStringLiteral("café Мир café")},
        RtfCase{"GbkDoubleByteEscapesDecodeTogether",
                QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
                               "\\f0 \\'b1\\'b1\\'be\\'a9}"),
                QStringLiteral("北京")},
        RtfCase{"GbkByFontCharsetAlone",
                QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset134 SimSun;}}"
                               "To {\\f1 \\'b1\\'b1\\'be\\'a9}.}"),
                QStringLiteral("To 北京.")},
        RtfCase{"ShiftJisTrailByteWrittenAsAscii", QStringLiteral("{\\rtf1\\ansi\\ansicpg932 \\'83A\\'83C!}"),
                QStringLiteral("アイ!")},
        RtfCase{"CodePage949",
                QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset129 Gulim;}}\\f0 \\'c7\\'d1\\'b1\\'b9}"),
                QStringLiteral("한국")},
        RtfCase{"CodePage950",
                QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0 \\'a4\\'a4\\'a4\\'e5}"),
                QStringLiteral("中文")},
        RtfCase{
            "CodePage1253",
            QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset161 Arial Greek;}}\\f0 \\'c1\\'e8\\'de\\'ed\\'e1}"),
            QStringLiteral("Αθήνα")},
        RtfCase{"UnicodeFallbackOfADoubleByteCharacterSkipsBothBytes",
                QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\uc2\\u21271\\'b1\\'b1 x}"), QStringLiteral("北 x")},
        RtfCase{"SurrogatePair", QStringLiteral("{\\rtf1 \\u-10179?\\u-8704?}"),
                QString(QChar(0xD83D)) + QChar(0xDE00)},
        RtfCase{"SymbolBulletOfAList",
                QStringLiteral("{\\rtf1\\ansi\\deff0") + kSymbolTable +
                    QStringLiteral("{\\listtext\\pard\\plain\\f1 \\'b7\\tab}Garage\\par}"),
                QStringLiteral("•\tGarage")},
        RtfCase{"SymbolPrivateCharactersAndLetters",
                QStringLiteral("{\\rtf1\\ansi\\deff0") + kSymbolTable +
                    QStringLiteral("a{\\f1 \\u-3913?p\\'b3}b\\u-3913?}"),
                QStringLiteral("a•π≥b") + QChar(0xF0B7)},
        RtfCase{"HiddenText", QStringLiteral("{\\rtf1 A{\\v B}C\\v D\\v0 E{\\v F\\plain G}H}"),
                QStringLiteral("ACEGH")},
        RtfCase{"IndexAndContentsEntries",
                QStringLiteral("{\\rtf1 Pool{\\xe {\\v Pool}}{\\tc Outside}{\\tcn x} heated}"),
                QStringLiteral("Pool heated")},
        RtfCase{
            "ObjectShowsItsResult",
            QStringLiteral("{\\rtf1 See {\\object\\objemb{\\*\\objclass Excel.Sheet.8}\\objw100\\objh100"
                           "{\\*\\objdata 0105000002}{\\result{\\pict\\wmetafile8 0102}{\\pard Price list}}} here}"),
            QStringLiteral("See Price list here")},
        RtfCase{"PnTextBulletsKept",
                QStringLiteral("{\\rtf1\\ansi\\deff0") + kSymbolTable +
                    QStringLiteral("{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}Garage\\par"
                                   "{\\pntext\\f0 2.\\tab}{\\pn\\pnlvlbody\\pndec{\\pntxta .}}Carport\\par}"),
                QStringLiteral("•\tGarage\n2.\tCarport")},
        RtfCase{"ColumnAndPageBreakLikeParagraphs", QStringLiteral("{\\rtf1 a\\column b\\page c}"),
                QStringLiteral("a\nb\nc")},
        RtfCase{"FootnoteMarksKeepTheirNumbers",
                QStringLiteral("{\\rtf1 Rates{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Council estimate.}"
                               " and levies{\\super\\chftn}{\\footnote{\\chftn} Body corporate.}.}"),
                QStringLiteral("Rates1 and levies2.")},
        RtfCase{"FootnoteNumbersFromTheDocumentsStart", QStringLiteral("{\\rtf1\\ftnstart5 x\\chftn}"),
                QStringLiteral("x5")},
        RtfCase{"StoredFieldResultRatherThanItsInstruction",
                QStringLiteral("{\\rtf1 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} of "
                               "{\\field{\\fldinst NUMPAGES}{\\fldrslt 7}}}"),
                QStringLiteral("Page 3 of 7")}),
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

TEST(RichTextToPlainTextDamaged, DeepNestingAndRandomBytesEnd) {
  // Deep nesting is only a list of saved states; no recursion to run out of stack.
  const QString deep = QStringLiteral("{\\rtf1 ") + QString(200000, QLatin1Char('{')) + QStringLiteral("x");
  EXPECT_EQ(RichTextToPlainText(deep), QStringLiteral("x"));

  // Arbitrary characters after the signature: no crash, no hang, never longer than the input.
  quint32 seed = 12345;
  const QString alphabet = QStringLiteral("{}\\'*ux0123456789abf -\r\n");
  for (int round = 0; round < 200; ++round) {
    // Without the signature the text would come back unchanged and the parsing would not be
    // reached.
    QString text = QStringLiteral("{\\rtf1");
    for (int i = 0; i < 300; ++i) {
      // A linear congruential generator: quint32 wraps round at 2^32, which is defined for
      // unsigned types and serves as the modulus. The seed runs on from round to round, so the
      // rounds differ while each run of the test repeats the same texts.
      seed = seed * 1664525u + 1013904223u;
      // The upper 16 bits are taken because the low bits of such a generator repeat in short
      // cycles; the lowest one merely alternates.
      text += alphabet.at(int((seed >> 16) % quint32(alphabet.size())));
    }
    // A character of the result costs at least one of the input, and a break or tab from a control
    // word costs several, so a longer result would mean text written twice or invented. A failure
    // prints the input, which is enough to repeat the case.
    EXPECT_LE(RichTextToPlainText(text).size(), text.size()) << text.toStdString();
  }
}

TEST(RichTextToPlainTextDamaged, HostileFontTablesAndCodePages) {
  // Thousands of fonts, an endless name, code pages no codec serves: bounded, and the text reads.
  QString fonts = QStringLiteral("{\\rtf1\\ansi{\\fonttbl");
  // Each entry asks for charset 128, so how a byte above 127 is decoded tells whether the reader
  // still knows the font.
  for (int i = 0; i < 5000; ++i)
    fonts += QStringLiteral("{\\f%1\\fcharset128 F%1;}").arg(i);
  // Font 1 is defined a second time, with a name of 100,000 letters. The two closing braces end
  // that entry and the table, and \f4999 then selects the last font of the loop.
  fonts += QStringLiteral("{\\f1 ") + QString(100000, QLatin1Char('S')) + QStringLiteral(";}}\\f4999 x\\'b1}");
  // ± is byte b1 in Windows-1252, while the Japanese charset 128 would make it a half-width
  // katakana letter. Font 4999 is thus past what the reader keeps, and its text falls back to the
  // document's code page.
  EXPECT_EQ(RichTextToPlainText(fonts), QStringLiteral("x±"));

  // A number too large for an int and, on the next line, a code page without a codec both fall
  // back to Windows-1252, where e9 is é.
  EXPECT_EQ(RichTextToPlainText(QStringLiteral("{\\rtf1\\ansicpg99999999999 \\'e9}")), QStringLiteral("é"));
  EXPECT_EQ(RichTextToPlainText(QStringLiteral("{\\rtf1\\ansicpg12345 \\'e9}")), QStringLiteral("é"));
  // A first byte without its second at the end of a group or of the text writes nothing.
  EXPECT_EQ(RichTextToPlainText(QStringLiteral("{\\rtf1\\ansicpg936 a{\\'b1}b\\'b1")), QStringLiteral("ab"));
}

// Whole control words are shuffled here, so that changes of state meet in orders a word processor
// would not write: \row without a table, \* away from the start of a group, a new code page
// between the two bytes of one character. The font table token leaves its own group open, so the
// tokens after it land inside the table until a closing brace comes.
TEST(RichTextToPlainTextDamaged, RandomWordProcessorTokensEnd) {
  // Arbitrary sequences of the words that change code pages, fonts, tables and hidden text.
  const QStringList tokens = {QStringLiteral("{"),
                              QStringLiteral("}"),
                              QStringLiteral("\\'b1"),
                              QStringLiteral("\\'81"),
                              QStringLiteral("A"),
                              QStringLiteral("\\ansicpg936 "),
                              QStringLiteral("\\ansicpg932 "),
                              QStringLiteral("\\f1 "),
                              QStringLiteral("\\f2 "),
                              QStringLiteral("{\\fonttbl{\\f1\\fcharset128 x;}{\\f2 Symbol;}"),
                              QStringLiteral("\\cell "),
                              QStringLiteral("\\row "),
                              QStringLiteral("\\nestrow "),
                              QStringLiteral("\\v "),
                              QStringLiteral("\\v0 "),
                              QStringLiteral("\\u-3913?"),
                              QStringLiteral("\\uc2 "),
                              QStringLiteral("\\chftn "),
                              QStringLiteral("\\*"),
                              QStringLiteral("\\nesttableprops "),
                              QStringLiteral("\\bin3 "),
                              QStringLiteral("\\plain "),
                              QStringLiteral("\\object "),
                              QStringLiteral("\\result "),
                              QString(QChar(0xE9))};
  quint32 seed = 2718;
  for (int round = 0; round < 300; ++round) {
    QString text = QStringLiteral("{\\rtf1");
    for (int i = 0; i < 200; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += tokens.at(int((seed >> 16) % quint32(tokens.size())));
    }
    // Footnote marks keep to the bound as well: \chftn with its blank is seven characters, and
    // with 200 tokens in a round its number has at most three digits.
    EXPECT_LE(RichTextToPlainText(text).size(), text.size()) << text.toStdString();
  }
}

}  // namespace
