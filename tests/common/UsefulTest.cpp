// The general helpers on text, lists of text, dates and time zones, addresses and names.
#include "RowPrinting.h"
#include "common/Useful.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace kivo;

namespace {

// The test framework wants a std::string for a row's name, made of letters, digits and underscores
// and unique within its suite. New rows must keep to that.
std::string rowName(const QString &name) { return name.toStdString(); }

// ---------------------------------------------------------------------------------------------

struct ReplaceCase {
  // The texts are filled by position, in the order in which StrReplace takes them, with the
  // expected result last.
  QString name, pattern, text, replacement, expected;
};

class StrReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(StrReplaceTest, ReplacesEveryOccurrenceAndReturnsTheNewText) {
  const ReplaceCase &c = GetParam();
  // The row is constant and StrReplace changes its second argument in place, so it works on a
  // copy. Both the changed copy and the returned text are checked.
  QString text = c.text;
  const QString result = StrReplace(c.pattern, text, c.replacement);
  EXPECT_EQ(text, c.expected);
  EXPECT_EQ(result, c.expected);
}

// Six blanks shrink one at a time, 6, 5, 4 and so on down to 1, where a single pass would leave
// three. Likewise "aabb" first loses its inner "ab" and the outer letters then form a new one,
// which goes too. When the replacement itself holds the pattern, as "&amp;" holds "&", the
// inserted text must not be searched again.
INSTANTIATE_TEST_SUITE_P(
    Useful, StrReplaceTest,
    testing::Values(ReplaceCase{"Plain", "cat", "cat and cat", "dog", "dog and dog"},
                    ReplaceCase{"NoOccurrence", "x", "abc", "y", "abc"},
                    ReplaceCase{"EmptyPatternLeavesText", "", "abc", "y", "abc"},
                    // Searching again from the front after each replacement collapses a run of blanks.
                    ReplaceCase{"CollapsesRunsOfBlanks", "  ", "a      b  c", " ", "a b c"},
                    ReplaceCase{"CascadesWhereReplacementJoinsNeighbours", "ab", "aabb", "", ""},
                    // These never ended before: the replacement holds the pattern.
                    ReplaceCase{"ReplacementHoldsPattern", "&", "a&b&c", "&amp;", "a&amp;b&amp;c"},
                    ReplaceCase{"CommaToCommaBlank", ",", "a,b,c", ", ", "a, b, c"},
                    ReplaceCase{"ReplacementEqualsPattern", "x", "axbx", "x", "axbx"}),
    [](const auto &row) { return rowName(row.param.name); });

// The second "one" must survive, which sets this helper apart from StrReplace. It shares the habit
// of both changing the argument and returning it.
TEST(Useful, StrReplace1ReplacesTheFirstOccurrenceOnly) {
  QString text = QStringLiteral("one two one");
  EXPECT_EQ(StrReplace1(QStringLiteral("one"), text, QStringLiteral("1")), QStringLiteral("1 two one"));
  EXPECT_EQ(text, QStringLiteral("1 two one"));
}

// ---------------------------------------------------------------------------------------------

struct CapsCase {
  QString name, text;
  bool mc;
  QString expected;
};

class StrCapsFirstTest : public testing::TestWithParam<CapsCase> {};

TEST_P(StrCapsFirstTest, CapitalisesWords) {
  QString text = GetParam().text;
  StrCapsFirst(text, GetParam().mc);
  EXPECT_EQ(text, GetParam().expected);
}

// Letters inside a word are lowered as well, so "MCDONALD ROAD" becomes "McDonald Road", and the
// flag decides whether the letter after "Mc" is raised. A blank or an opening bracket starts a
// word, an apostrophe does not. The capital É stays because letters outside ASCII are not touched.
INSTANTIATE_TEST_SUITE_P(Useful, StrCapsFirstTest,
                         testing::Values(CapsCase{"McRule", "mcdonald", true, "McDonald"},
                                         CapsCase{"McRuleFromCapitals", "MCDONALD ROAD", true, "McDonald Road"},
                                         CapsCase{"WithoutMcFlag", "mcdonald", false, "Mcdonald"},
                                         CapsCase{"AfterBlankAndBracket", "JOHN SMITH (JNR)", false,
                                                  "John Smith (Jnr)"},
                                         CapsCase{"ApostropheIsNoWordStart", "o'BRIEN", false, "O'brien"},
                                         CapsCase{"OnlyAsciiLettersChange", "ÉCOLE 12b", false, "École 12b"},
                                         CapsCase{"Empty", "", true, ""}),
                         [](const auto &row) { return rowName(row.param.name); });

// Unlike StrCapsFirst, this helper lowers nothing: "wORLD" becomes "WORLD". It also raises letters
// outside ASCII, so é turns into É, and it keeps the double blank.
TEST(Useful, AutoCapsRaisesWordStartsAndLeavesTheRest) {
  QString text = QStringLiteral("hello wORLD  x é");
  AutoCaps(text);
  EXPECT_EQ(text, QStringLiteral("Hello WORLD  X É"));
}

// Inner quotes are doubled before the field is wrapped, as CSV readers expect. A null text still
// gives a pair of quotes, so the field keeps its place in the row.
TEST(Useful, DoubleQuoteStringMakesOneCsvField) {
  EXPECT_EQ(DoubleQuoteString(QStringLiteral("say \"hi\"")), QStringLiteral("\"say \"\"hi\"\"\""));
  EXPECT_EQ(DoubleQuoteString(QString()), QStringLiteral("\"\""));
}

// The second argument lists the characters to keep, not those to remove.
TEST(Useful, StripOutFromStringKeepsAllowedCharactersInOrder) {
  EXPECT_EQ(StripOutFromString(QStringLiteral("+64 (21) 123-456"), QStringLiteral("0123456789+")),
            QStringLiteral("+6421123456"));
}

// ---------------------------------------------------------------------------------------------

TEST(Useful, HexStringsUseWindows1252Bytes) {
  // In Windows-1252 ü is FC and the euro sign is 80, a byte that Latin-1 does not give to the
  // euro. The blank in the literal only sets off that last byte for the reader and is removed
  // before comparing; the blank of the text itself is the 20.
  EXPECT_EQ(StringToHexString(QStringLiteral("Zürich €")),
            QStringLiteral("5AFC7269636820 80").remove(QLatin1Char(' ')));
  // Lower-case digits are accepted on the way back, although the other direction writes capitals.
  EXPECT_EQ(HexStringToString(QStringLiteral("5afc80")), QStringLiteral("Zü€"));
}

// Windows-1252 assigns no character to a few bytes, such as 81 and 8D. A decoder that put a
// replacement character there would lose them, so the loop covers the full range from 0 to 255,
// giving 512 digits.
TEST(Useful, HexStringsRoundTripEveryByte) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  const QString hex = StringToHexString(all);
  EXPECT_EQ(hex.size(), 512);
  EXPECT_EQ(HexStringToByteArray(hex), all);
  // Through text as well: every byte has a character and comes back as itself.
  EXPECT_EQ(StringToHexString(HexStringToString(hex)), hex);
}

// Digits are taken in pairs: 41 gives "A" and the lone 4 is dropped without an error.
TEST(Useful, HexStringToStringIgnoresAnOddLastDigit) {
  EXPECT_EQ(HexStringToString(QStringLiteral("414")), QStringLiteral("A"));
}

// The bad pair follows a good one, so the call must throw rather than return the "A" it has
// already decoded.
TEST(Useful, HexStringToStringRefusesANonHexPair) {
  EXPECT_THROW(HexStringToString(QStringLiteral("414G")), EConvertError);
}

// ---------------------------------------------------------------------------------------------

struct SplitCase {
  QString name, text, separator, left, right;
};

class StringSplitTest : public testing::TestWithParam<SplitCase> {};

// The result is true even when the separator is missing, so a caller cannot use it to detect that
// case. The whole text then goes to the right and the left is emptied, which the "old" starting
// values make visible.
TEST_P(StringSplitTest, SplitsAtTheFirstSeparator) {
  QString left = QStringLiteral("old"), right = QStringLiteral("old");
  EXPECT_TRUE(StringSplit(GetParam().text, GetParam().separator, left, right));
  EXPECT_EQ(left, GetParam().left);
  EXPECT_EQ(right, GetParam().right);
}

INSTANTIATE_TEST_SUITE_P(Useful, StringSplitTest,
                         testing::Values(SplitCase{"FirstSeparator", "a=b=c", "=", "a", "b=c"},
                                         SplitCase{"NoSeparator", "abc", "=", "", "abc"},
                                         SplitCase{"LongSeparator", "key::value", "::", "key", "value"},
                                         SplitCase{"LeadingSeparator", "=x", "=", "", "x"}),
                         [](const auto &row) { return rowName(row.param.name); });

// The length is a minimum: 123456 is not cut to three digits. A minus sign counts towards it, so
// -5 at length 4 gets two zeros, "-005".
TEST(Useful, IntToStrLenPadsWithZeros) {
  EXPECT_EQ(IntToStrLen(42, 5), QStringLiteral("00042"));
  EXPECT_EQ(IntToStrLen(123456, 3), QStringLiteral("123456"));
  EXPECT_EQ(IntToStrLen(0, 0), QStringLiteral("0"));
  EXPECT_EQ(IntToStrLen(-5, 4), QStringLiteral("-005"));
}

TEST(Useful, IsNumberTakesOnlyTheTenDigits) {
  EXPECT_TRUE(IsNumber(QLatin1Char('0')));
  EXPECT_TRUE(IsNumber(QLatin1Char('9')));
  EXPECT_FALSE(IsNumber(QLatin1Char('a')));
  // Unicode classes this character as a decimal digit, so QChar::isDigit would accept it. The
  // helper must compare with '0' to '9' instead.
  EXPECT_FALSE(IsNumber(QChar(0x0663)));  // Arabic-Indic three
}

TEST(Useful, ValidFileNameCharaterRefusesExactlyNineCharacters) {
  // With the escapes resolved these are nine characters, among them the double quote and the
  // backslash.
  const QString refused = QStringLiteral("\"*/:<>?\\|");
  for (QChar c : refused)
    EXPECT_FALSE(ValidFileNameCharater(c)) << QString(c).toStdString();
  EXPECT_TRUE(ValidFileNameCharater(QLatin1Char('\t')));
  EXPECT_TRUE(ValidFileNameCharater(QChar(0xE9)));
  int valid = 0;
  for (int u = 0; u < 256; ++u)
    valid += ValidFileNameCharater(QChar(u)) ? 1 : 0;
  // Counting over the first 256 characters catches a tenth refused character that the named
  // examples would miss. Control characters such as the tab count as valid here.
  EXPECT_EQ(valid, 256 - 9);
}

TEST(Useful, StripInternetProtocolCutsUpToTheFirstScheme) {
  EXPECT_EQ(StripInternetProtocol(QStringLiteral("http://www.x.co.nz/a")), QStringLiteral("www.x.co.nz/a"));
  EXPECT_EQ(StripInternetProtocol(QStringLiteral("ftp.x.co.nz")), QStringLiteral("ftp.x.co.nz"));
  EXPECT_EQ(StripInternetProtocol(QStringLiteral("a://b://c")), QStringLiteral("b://c"));
}

// ---------------------------------------------------------------------------------------------

struct EmailCase {
  QString name, text;
  bool noBlanks, ok;
};

class CheckEmailTest : public testing::TestWithParam<EmailCase> {};

TEST_P(CheckEmailTest, JudgesTheAddress) {
  EXPECT_EQ(CheckEmailFormCorrect(GetParam().text, GetParam().noBlanks), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(Useful, CheckEmailTest,
                         testing::Values(EmailCase{"Shortest", "a@b.co", true, true},
                                         EmailCase{"Ordinary", "jane.doe@agency.co.nz", true, true},
                                         EmailCase{"BeginsWithAt", "@b.co", false, false},
                                         EmailCase{"DomainEndsInItsOnlyDot", "a@bco.", false, false},
                                         EmailCase{"DomainBeginsWithDot", "a@.co", false, false},
                                         EmailCase{"DomainHoldsComma", "a@b.co,nz", false, false},
                                         EmailCase{"SecondAt", "a@b.co@c", false, false},
                                         EmailCase{"NoDot", "a@bco", false, false},
                                         EmailCase{"BlankRefusedWithFlag", "jane doe@b.co", true, false},
                                         EmailCase{"BlankAllowedWithoutFlag", "jane doe@b.co", false, true}),
                         [](const auto &row) { return rowName(row.param.name); });

struct MobileCase {
  QString name, text;
  bool ok;
};

class MobileTest : public testing::TestWithParam<MobileCase> {};

TEST_P(MobileTest, JudgesTheNumber) { EXPECT_EQ(IsValidMobilePhoneNumber(GetParam().text), GetParam().ok); }

// Blanks and punctuation do not matter: "(021) 123-456" holds the same digits as "021 123 456".
// The number "021 1234" has a mobile prefix but too few digits, while the landline is long enough
// and fails by its prefix.
INSTANTIATE_TEST_SUITE_P(Useful, MobileTest,
                         testing::Values(MobileCase{"LocalMobile", "021 123 456", true},
                                         MobileCase{"International", "+64 21 123 456", true},
                                         MobileCase{"Landline", "09 123 4567", false},
                                         MobileCase{"TooShort", "021 1234", false},
                                         MobileCase{"Punctuation", "(021) 123-456", true}),
                         [](const auto &row) { return rowName(row.param.name); });

// ---------------------------------------------------------------------------------------------
// Lists

struct ExtractCase {
  QString name;
  QStringList list;
  QString expected;
};

class ExtractStringListTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractStringListTest, JoinsWithAllForAnEmptyItem) {
  EXPECT_EQ(ExtractStringList(GetParam().list), GetParam().expected);
}

// An empty item stands for "All" and throws away what was gathered before it, while later items
// are still added. For A, B, empty, C the text goes "A", "A, B", "All", "All, C".
INSTANTIATE_TEST_SUITE_P(Useful, ExtractStringListTest,
                         testing::Values(ExtractCase{"EmptyList", {}, ""},
                                         ExtractCase{"OneItem", {"Ponsonby"}, "Ponsonby"},
                                         ExtractCase{"Several", {"Ponsonby", "Herne Bay"}, "Ponsonby, Herne Bay"},
                                         ExtractCase{"EmptyItemFirst", {"", "Ponsonby"}, "All, Ponsonby"},
                                         ExtractCase{"EmptyItemReplacesEarlier", {"A", "B", "", "C"}, "All, C"}),
                         [](const auto &row) { return rowName(row.param.name); });

struct MemoCase {
  QString name, text;
  int line;
  QString expected;
};

class MemoLineTest : public testing::TestWithParam<MemoCase> {};

TEST_P(MemoLineTest, PicksTheLine) {
  EXPECT_EQ(MemoLineToString(GetParam().text, GetParam().line), GetParam().expected);
}

// Lines count from 0. Blanks are trimmed from the last line but not from one that ends in a break,
// so " a " keeps its blanks and "  c  " loses them. A line number beyond the end gives an empty
// text, not an error.
INSTANTIATE_TEST_SUITE_P(
    Useful, MemoLineTest,
    testing::Values(MemoCase{"FirstLineUntrimmed", " a \r\nb\r\nc", 0, " a "},
                    MemoCase{"MiddleLine", "a\r\nb\r\nc", 1, "b"}, MemoCase{"LastLineTrimmed", "a\r\n  c  ", 1, "c"},
                    MemoCase{"BeyondTheLastBreak", "a\r\nb", 2, ""}, MemoCase{"AfterTrailingBreak", "a\r\n", 1, ""},
                    MemoCase{"LoneLineFeeds", "a\nb\nc", 2, "c"}, MemoCase{"EmptyText", "", 0, ""}),
    [](const auto &row) { return rowName(row.param.name); });

TEST(Useful, StringListToMemoJoinsWithCrLf) {
  // Breaks stand between items and none is added at the end; the final one here comes from the
  // empty last item.
  EXPECT_EQ(StringListToMemo({"a", "b", ""}), QStringLiteral("a\r\nb\r\n"));
}

// The first empty line ends the reading, so "c" is lost although text follows. Items already in
// the list stay. The second call shows the last line being trimmed, as in MemoLineToString.
TEST(Useful, AddStringsAppendsUntilTheFirstEmptyLine) {
  QStringList list{"keep"};
  AddStrings(list, QStringLiteral("a\r\nb\r\n\r\nc"));
  EXPECT_EQ(list, QStringList({"keep", "a", "b"}));
  AddStrings(list, QStringLiteral("x\r\n  y  "));
  EXPECT_EQ(list, QStringList({"keep", "a", "b", "x", "y"}));
}

// The test is whether an item occurs within the text, not the other way round. The empty item must
// be skipped: every text contains the empty string, so "Grey Lynn" would otherwise match.
TEST(Useful, CheckInStringsPartMatchesAnyItemWithoutRegardToCase) {
  const QStringList suburbs{"", "ponsonby"};
  EXPECT_TRUE(CheckInStringsPart(suburbs, QStringLiteral("Grey Lynn, PONSONBY")));
  EXPECT_FALSE(CheckInStringsPart(suburbs, QStringLiteral("Grey Lynn")));
  EXPECT_FALSE(CheckInStringsPart(suburbs, QString()));
  EXPECT_FALSE(CheckInStringsPart({}, QStringLiteral("x")));
}

struct DelimCase {
  QString name, text, delimiter;
  QStringList expected;
};

class CommaDelimTest : public testing::TestWithParam<DelimCase> {};

TEST_P(CommaDelimTest, SplitsAtEveryDelimiter) {
  // The old item must disappear, because this helper replaces the list's contents where AddStrings
  // appends.
  QStringList list{"stale"};
  EXPECT_TRUE(CommaDelimToStringList(GetParam().text, list, GetParam().delimiter));
  EXPECT_EQ(list, GetParam().expected);
}

// Quotes are dropped and do not shield a delimiter inside them, so the quoted "x;y" still gives
// two items. Pieces before the last are trimmed, the last is not: "c " keeps its blank. An empty
// text gives one empty item, not an empty list.
INSTANTIATE_TEST_SUITE_P(Useful, CommaDelimTest,
                         testing::Values(DelimCase{"LastPieceUntrimmed", "a; b ;c ", ";", {"a", "b", "c "}},
                                         DelimCase{"QuotesRemovedNotProtecting", "\"x;y\";z", ";", {"x", "y", "z"}},
                                         DelimCase{"EmptyTextGivesOneEmptyItem", "", ";", {""}},
                                         DelimCase{"TrailingDelimiter", "a,", ",", {"a", ""}},
                                         DelimCase{"EmptyDelimiterKeepsWhole", "a,b", "", {"a,b"}}),
                         [](const auto &row) { return rowName(row.param.name); });

struct CsvCase {
  QString name, text;
  QStringList expected;
};

class CommaSeperatedTest : public testing::TestWithParam<CsvCase> {};

TEST_P(CommaSeperatedTest, SplitsSkippingEmptyAndRepeatedPieces) {
  QStringList list{"stale"};
  EXPECT_TRUE(CommaSeperatedToStringList(GetParam().text, list));
  EXPECT_EQ(list, GetParam().expected);
}

// A piece is checked as it stands and trimmed when stored. In "A, A" the second piece is " A",
// which differs from the stored "A", so it is added and the list ends up with the same item twice.
// A piece of one blank is not empty either, and is stored as an empty item.
INSTANTIATE_TEST_SUITE_P(Useful, CommaSeperatedTest,
                         testing::Values(CsvCase{"EmptyAndRepeatSkipped", "A,,B,A", {"A", "B"}},
                                         CsvCase{"RepeatComparedUntrimmed", "A, A", {"A", "A"}},
                                         CsvCase{"RepeatWithoutRegardToCase", "a,A", {"a"}},
                                         CsvCase{"BlankPieceBecomesEmptyItem", " ,x", {"", "x"}},
                                         CsvCase{"EmptyText", "", {}}),
                         [](const auto &row) { return rowName(row.param.name); });

// The helper appends: a comma goes before the first field only when the text already holds
// something.
TEST(Useful, CreateQuotedCsvAppendsQuotedFields) {
  QString text;
  CreateQuotedCSV({"a", "b\"c"}, text);
  EXPECT_EQ(text, QStringLiteral("\"a\",\"b\"\"c\""));
  text = QStringLiteral("x");
  CreateQuotedCSV({"a"}, text);
  EXPECT_EQ(text, QStringLiteral("x,\"a\""));
}

// Case is ignored and a repeated item counts once: A and C are found, and the second A does not
// raise the count to 3.
TEST(Useful, CountCommaSeperatedMatchesCountsItemsOfAFoundInB) {
  EXPECT_EQ(CountCommaSeperatedMatches(QStringLiteral("A,B,C,A"), QStringLiteral("c,d,a")), 2);
  EXPECT_EQ(CountCommaSeperatedMatches(QString(), QStringLiteral("a")), 0);
}

// An empty list leaves the text alone, so a caller would keep the "old" value. With items the text
// is replaced, not extended.
TEST(Useful, BuildDelimitedStringQuotesAndJoins) {
  QString text = QStringLiteral("old");
  BuildDelimitedString({}, QStringLiteral(","), QStringLiteral("'"), text);
  EXPECT_EQ(text, QStringLiteral("old"));
  BuildDelimitedString({"A", "B"}, QStringLiteral(", "), QStringLiteral("'"), text);
  EXPECT_EQ(text, QStringLiteral("'A', 'B'"));
}

// ---------------------------------------------------------------------------------------------
// Dates

struct DateCase {
  QString name;
  QDate from, expected;
};

class AddAMonthTest : public testing::TestWithParam<DateCase> {};

TEST_P(AddAMonthTest, StepsOneMonth) { EXPECT_EQ(AddAMonth(GetParam().from), GetParam().expected); }

// Up to day 23 the number is kept; from day 24 the distance to the month's end is kept instead. 24
// January lies 7 days before the 31st, so it becomes 28 - 7 = 21 February, or 22 in a leap year.
// The last day thus leads to the last day, even from 28 February to 31 March.
INSTANTIATE_TEST_SUITE_P(Useful, AddAMonthTest,
                         testing::Values(DateCase{"MidDecember", {2023, 12, 15}, {2024, 1, 15}},
                                         DateCase{"EndOfDecember", {2023, 12, 31}, {2024, 1, 31}},
                                         DateCase{"EndOfApril", {2023, 4, 30}, {2023, 5, 31}},
                                         DateCase{"Day23KeepsItsNumber", {2023, 1, 23}, {2023, 2, 23}},
                                         DateCase{"Day24CommonYear", {2023, 1, 24}, {2023, 2, 21}},
                                         DateCase{"Day24LeapYear", {2024, 1, 24}, {2024, 2, 22}},
                                         DateCase{"EndOfJanuaryCommonYear", {2023, 1, 31}, {2023, 2, 28}},
                                         DateCase{"EndOfJanuaryLeapYear", {2024, 1, 31}, {2024, 2, 29}},
                                         DateCase{"Day30OfJanuary", {2023, 1, 30}, {2023, 2, 27}},
                                         DateCase{"EndOfFebruaryCommonYear", {2023, 2, 28}, {2023, 3, 31}}),
                         [](const auto &row) { return rowName(row.param.name); });

class AddAYearTest : public testing::TestWithParam<DateCase> {};

TEST_P(AddAYearTest, StepsOneYear) { EXPECT_EQ(AddAYear(GetParam().from), GetParam().expected); }

// The month-end rule of AddAMonth does not apply here: 28 February 2023 becomes the 28th in 2024,
// not the 29th. A leap day has no counterpart in the next year and falls back to the 28th.
INSTANTIATE_TEST_SUITE_P(Useful, AddAYearTest,
                         testing::Values(DateCase{"Ordinary", {2023, 3, 15}, {2024, 3, 15}},
                                         DateCase{"IntoLeapYear", {2023, 2, 28}, {2024, 2, 28}},
                                         // Used to raise "Invalid argument to date encode".
                                         DateCase{"LeapDay", {2024, 2, 29}, {2025, 2, 28}}),
                         [](const auto &row) { return rowName(row.param.name); });

// The present moment is passed in, so the results do not depend on the day of the run. One month
// before 31 March is clipped to 28 February with the time kept. With the flag set, the result is
// midnight on the first, even for 0 months back.
TEST(Useful, MonthsAgoClipsTheDayAndFindsTheFirstOfTheMonth) {
  const QDateTime now(QDate(2023, 3, 31), QTime(10, 15));
  EXPECT_EQ(MonthsAgo(1, false, now), QDateTime(QDate(2023, 2, 28), QTime(10, 15)));
  EXPECT_EQ(MonthsAgo(6, true, now), QDateTime(QDate(2022, 9, 1), QTime(0, 0)));
  EXPECT_EQ(MonthsAgo(0, true, now), QDateTime(QDate(2023, 3, 1), QTime(0, 0)));
}

struct ZoneCase {
  QString name;
  int bias;
  QString expected;
};

class TimeZoneAdjustmentTest : public testing::TestWithParam<ZoneCase> {};

TEST_P(TimeZoneAdjustmentTest, FormatsTheBias) { EXPECT_EQ(TimeZoneAdjustment(GetParam().bias), GetParam().expected); }

// The bias counts minutes west of Greenwich, so its sign is the opposite of the printed one: -345
// is 5 * 60 + 45 minutes east, "+05:45". Zero gives "GMT", not "+00:00".
INSTANTIATE_TEST_SUITE_P(Useful, TimeZoneAdjustmentTest,
                         testing::Values(ZoneCase{"Greenwich", 0, "GMT"}, ZoneCase{"TwelveEast", -720, "+12:00"},
                                         ZoneCase{"Nepal", -345, "+05:45"}, ZoneCase{"NewYork", 300, "-05:00"},
                                         ZoneCase{"Newfoundland", 210, "-03:30"}),
                         [](const auto &row) { return rowName(row.param.name); });

// QTimeZone takes seconds east and the bias is minutes west, so 12 * 3600 becomes -720. Fixed
// offsets need no time zone data on the machine.
TEST(Useful, TimeZoneBiasIsMinutesWestOfGreenwich) {
  const QDateTime at(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
  EXPECT_EQ(TimeZoneBias(QTimeZone(12 * 3600), at), -720);
  EXPECT_EQ(TimeZoneAdjustment(TimeZoneBias(QTimeZone(12 * 3600), at)), QStringLiteral("+12:00"));
  EXPECT_EQ(TimeZoneBias(QTimeZone(-5 * 3600), at), 300);
}

// January is summer in Auckland, 13 hours ahead, and July is winter, 12 hours ahead. The bias
// therefore depends on the moment passed in as well as on the zone.
TEST(Useful, TimeZoneBiasIncludesDaylightSaving) {
  const QTimeZone auckland("Pacific/Auckland");
  if (!auckland.isValid())
    GTEST_SKIP() << "no time zone data on this machine";
  EXPECT_EQ(TimeZoneBias(auckland, QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC)), -780);
  EXPECT_EQ(TimeZoneBias(auckland, QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC)), -720);
}

// The clock time is not converted; the zone is only appended to it. Milliseconds are padded to
// three digits, so 12 is written as ".012".
TEST(Useful, DateTimeToTimeInstantAppendsTheZone) {
  const QDateTime dt(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
  EXPECT_EQ(DateTimeToTimeInstant(dt, -780), QStringLiteral("2024-03-05T07:08:09.012+13:00"));
  EXPECT_EQ(DateTimeToTimeInstant(dt, 0), QStringLiteral("2024-03-05T07:08:09.012GMT"));
}

TEST(Useful, DateToSQLDateIsMonthDayYearQuoted) {
  // The quotes are part of the result, and the month comes first: 5 March is 03/05.
  EXPECT_EQ(DateToSQLDate(QDate(2024, 3, 5)), QStringLiteral("'03/05/2024'"));
}

// ---------------------------------------------------------------------------------------------
// Addresses and names

struct AddressCase {
  QString name, line, number, street;
};

class SplitAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(SplitAddressTest, SplitsNumberFromStreet) {
  // The stale values prove that both outputs are overwritten, even for an empty line.
  QString number = QStringLiteral("stale"), street = QStringLiteral("stale");
  SplitAddress(GetParam().line, number, street);
  EXPECT_EQ(number, GetParam().number);
  EXPECT_EQ(street, GetParam().street);
}

// The number is the first word when it begins with a digit and a blank follows. A lone "12" has no
// blank and goes to the street, and a line that begins with a word is not searched for a number
// further on.
INSTANTIATE_TEST_SUITE_P(
    Useful, SplitAddressTest,
    testing::Values(AddressCase{"NumberWithLetter", "12A Main Road", "12A", "Main Road"},
                    AddressCase{"BeginsWithWord", "Flat 2, 12 Main Road", "", "Flat 2, 12 Main Road"},
                    AddressCase{"DigitsWithoutBlank", "12", "", "12"}, AddressCase{"Empty", "", "", ""}),
    [](const auto &row) { return rowName(row.param.name); });

struct NameCase {
  QString name, full, first, surname;
};

class SplitFullNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SplitFullNameTest, SplitsAtTheLastBlank) {
  QString first = QStringLiteral("stale"), surname = QStringLiteral("stale");
  SplitFullName(GetParam().full, first, surname);
  EXPECT_EQ(first, GetParam().first);
  EXPECT_EQ(surname, GetParam().surname);
}

// What follows the last blank is the surname, so middle names stay with the first name. A single
// word is taken as the surname.
INSTANTIATE_TEST_SUITE_P(Useful, SplitFullNameTest,
                         testing::Values(NameCase{"TwoFirstNames", "Mary Anne Smith", "Mary Anne", "Smith"},
                                         NameCase{"SingleWord", "Smith", "", "Smith"}, NameCase{"Empty", "", "", ""}),
                         [](const auto &row) { return rowName(row.param.name); });

}  // namespace

namespace {

// The shape of a data-layer query, enough to walk its rows.
class FakeQuery {
public:
  struct Field {
    QString text;
    QString asString() const { return text; }
  };
  explicit FakeQuery(QStringList rows) : rows_(std::move(rows)) {}
  // Going to the first row reports whether there is one, so an empty query returns false at once.
  bool first() {
    pos_ = 0;
    return !eof();
  }
  bool next() {
    ++pos_;
    return !eof();
  }
  bool eof() const { return pos_ >= rows_.size(); }
  // Each read is logged, which is why the log is mutable in a constant method. The position must
  // be on a row, because at() does not accept an index past the end.
  Field field(const QString &name) const {
    fieldsAsked.append(name);
    return Field{rows_.at(pos_)};
  }
  qsizetype pos_ = 3;  // somewhere in the middle, as a caller may leave it
  mutable QStringList fieldsAsked;

private:
  QStringList rows_;
};

// The query starts on its fourth row, so without the rewind the list would gain just Kingsland and
// Parnell. The log must hold exactly five entries, one read of the named field per row.
TEST(Useful, DataSetToStringListWalksFromTheFirstRowToTheEnd) {
  FakeQuery q({"Ponsonby", "Herne Bay", "Grey Lynn", "Kingsland", "Parnell"});
  QStringList list{"existing"};
  DataSetToStringList(q, QStringLiteral("Suburb"), list);
  EXPECT_EQ(list, QStringList({"existing", "Ponsonby", "Herne Bay", "Grey Lynn", "Kingsland", "Parnell"}));
  EXPECT_TRUE(q.eof());
  EXPECT_EQ(q.fieldsAsked, QStringList(5, QStringLiteral("Suburb")));
}

}  // namespace
