// The one reader of comma-separated files: quoted separators, line breaks and quotes, line numbers
// for refusals, and the lenient reading of the lists offices download.
#include "common/CsvReader.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Feeds text to ReadCsv and checks the records, the line each one starts on and the line of a
// refusal. A row holds the text, the options and the expected outcome; the small functions before
// the table build options that differ from the defaults, and {} stands for the defaults. A refusal
// does not empty the result: the records finished before it are still expected.
struct CsvCase {
  const char *name;
  QString text;
  CsvOptions options;
  QList<QStringList> records;
  QList<int> lines;  // where each record starts
  int errorLine;     // 0: read whole
};

// Lets GoogleTest name the row in a failure; it is found through the type of its argument, so it
// stays beside CsvCase.
void PrintTo(const CsvCase &c, std::ostream *os) { *os << c.name; }

class CsvReaderTest : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvReaderTest, ReadsTheRecords) {
  const CsvCase &c = GetParam();
  const CsvTable table = ReadCsv(c.text, c.options);
  EXPECT_EQ(table.errorLine, c.errorLine) << table.error.toStdString();
  // ok() has to agree with errorLine in both directions, for refused texts as well as for those
  // read whole.
  EXPECT_EQ(table.ok(), c.errorLine == 0);
  // The records are split into two parallel lists, so one comparison each covers number, order and
  // content, and a failure prints the whole list.
  QList<QStringList> fields;
  QList<int> lines;
  for (const CsvRecord &r : table.records) {
    fields << r.fields;
    lines << r.line;
  }
  EXPECT_EQ(fields, c.records);
  EXPECT_EQ(lines, c.lines);
}

// Turns off strict only: an open quote then ends with its line, and text after a closing quote
// joins the field, as "x"y gives xy.
CsvOptions lenient() {
  CsvOptions o;
  o.strict = false;
  return o;
}
CsvOptions trimmedLenient() {
  CsvOptions o = lenient();
  o.trim = true;
  return o;
}
// With blank lines kept, an empty line becomes a record of one empty field, not a record without
// fields.
CsvOptions keepBlank() {
  CsvOptions o;
  o.skipBlankLines = false;
  return o;
}
CsvOptions tabs() {
  CsvOptions o;
  o.separator = u'\t';
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Common, CsvReaderTest,
    testing::Values(
        CsvCase{
            "Plain", QStringLiteral("a,b,,c\n1,2,3,4\n"), {}, {{"a", "b", "", "c"}, {"1", "2", "3", "4"}}, {1, 2}, 0},
        CsvCase{"CrLfAndNoFinalBreak", QStringLiteral("a,b\r\nc,d"), {}, {{"a", "b"}, {"c", "d"}}, {1, 2}, 0},
        CsvCase{"BareCr", QStringLiteral("a\rb\r"), {}, {{"a"}, {"b"}}, {1, 2}, 0},
        CsvCase{"QuotedSeparatorAndQuote",
                QStringLiteral("\"Road, Name\",\"say \"\"hi\"\"\",'x'\n"),
                {},
                {{"Road, Name", "say \"hi\"", "'x'"}},
                {1},
                0},
        CsvCase{"LineBreakInsideQuotes",
                QStringLiteral("\"12 Main St\r\nHamilton\",x\nnext,y\n"),
                {},
                {{"12 Main St\r\nHamilton", "x"}, {"next", "y"}},
                {1, 3},
                0},
        CsvCase{"TrailingSeparatorAddsEmptyField", QStringLiteral("a,\n"), {}, {{"a", ""}}, {1}, 0},
        CsvCase{"ByteOrderMarkDropped", QStringLiteral("\uFEFFCode,Main\n"), {}, {{"Code", "Main"}}, {1}, 0},
        CsvCase{"BlankLinesLeftOut", QStringLiteral("a\n\n   \nb\n"), {}, {{"a"}, {"b"}}, {1, 4}, 0},
        CsvCase{"BlankLinesKept", QStringLiteral("a\n\nb"), keepBlank(), {{"a"}, {""}, {"b"}}, {1, 2, 3}, 0},
        CsvCase{"EmptyQuotedFieldIsARecord", QStringLiteral("\"\"\n"), {}, {{""}}, {1}, 0},
        CsvCase{"QuoteInsideAFieldIsText", QStringLiteral("6\" nails,x\n"), {}, {{"6\" nails", "x"}}, {1}, 0},
        CsvCase{"Tabs", QStringLiteral("a\tb,c\n"), tabs(), {{"a", "b,c"}}, {1}, 0},
        CsvCase{
            "StrictRefusesAnOpenQuoteNamingItsLine", QStringLiteral("a,b\nc,\"open\nmore\n"), {}, {{"a", "b"}}, {1}, 2},
        CsvCase{"StrictRefusesTextAfterAClosingQuote", QStringLiteral("a\n\"x\"y,z\n"), {}, {{"a"}}, {1}, 2},
        CsvCase{"StrictAllowsBlanksAfterAClosingQuote", QStringLiteral("\"x\"  ,z\n"), {}, {{"x", "z"}}, {1}, 0},
        CsvCase{"LenientOpenQuoteRunsToItsLineEnd",
                QStringLiteral("a,\"open\nb,c\n"),
                lenient(),
                {{"a", "open"}, {"b", "c"}},
                {1, 2},
                0},
        CsvCase{"LenientTextAfterClosingQuoteJoins", QStringLiteral("\"x\"y,z\n"), lenient(), {{"xy", "z"}}, {1}, 0},
        CsvCase{"Trimmed", QStringLiteral(" a , \" b \" \n"), trimmedLenient(), {{"a", "b"}}, {1}, 0}));

}  // namespace
