// The line-break finder the file readers split their text with: every CR and LF found, in blocks
// of sixteen bytes and in the tail after the last whole block, whatever the bytes around them.
#include "common/LineBreaks.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// What next() must give: the first CR or LF at or after `from`, else the size.
qsizetype lineBreaksNaiveNext(const QByteArray &text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i)
    if (text[i] == '\n' || text[i] == '\r')
      return i;
  return text.size();
}

struct LineBreaksCase {
  const char *name;
  QByteArray text;
};

void PrintTo(const LineBreaksCase &c, std::ostream *os) { *os << c.name; }

class LineBreaksTest : public testing::TestWithParam<LineBreaksCase> {};

// Asked from every place in turn (as a reader going line by line asks), then from each place on a
// finder of its own (as a reader starting anywhere asks), it finds what a byte-by-byte look finds.
TEST_P(LineBreaksTest, FindsEveryBreakFromEveryPlace) {
  const QByteArray &text = GetParam().text;
  LineBreaks rising(text);
  for (qsizetype from = 0; from <= text.size() + 1; ++from) {
    const qsizetype expected = lineBreaksNaiveNext(text, from);
    EXPECT_EQ(rising.next(from), expected) << "from " << from << ", asked in turn";
    LineBreaks fresh(text);
    EXPECT_EQ(fresh.next(from), expected) << "from " << from << ", asked first";
  }
  // The way a reader walks: each break, then on from just after it.
  QList<qsizetype> walked, expected;
  LineBreaks walker(text);
  for (qsizetype at = walker.next(0); at < text.size(); at = walker.next(at + 1))
    walked << at;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || text[i] == '\r')
      expected << i;
  EXPECT_EQ(walked, expected);
}

// Bytes that differ from CR and LF only in their top bit, NULs and other controls: no breaks but
// the one LF and the one CR among them.
const char lineBreaksLookalike[] =
    "\x8a\x8d\x00\x0b\x0c\x1a\xff\x8a\x8d\x00\x0b\x0c\x1a\xff"
    "\x8a\x8d\n\x8a\x8d\x00\x0b\x0c\r\x8a";

QByteArray lineBreaksLongText() {
  QByteArray text;
  for (int i = 0; i < 40; ++i)
    text += QByteArray(i % 19, 'x') + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreaksTest,
    testing::Values(LineBreaksCase{"Empty", QByteArray()}, LineBreaksCase{"NoBreak", QByteArray(40, 'a')},
                    LineBreaksCase{"ShortTail", "ab\ncd\r"},
                    LineBreaksCase{"BreakAtTheEndOfABlock", QByteArray(15, 'a') + '\n' + QByteArray(20, 'b')},
                    LineBreaksCase{"BreakAtTheStartOfABlock", QByteArray(16, 'a') + '\r' + QByteArray(15, 'b')},
                    LineBreaksCase{"BreakFirstInTheTail", QByteArray(32, 'a') + "\n"},
                    LineBreaksCase{"BlocksWithoutBreaks", "\n" + QByteArray(50, 'a') + "\r\n"},
                    LineBreaksCase{"OnlyBreaks", QByteArray(37, '\n')},
                    LineBreaksCase{"LookalikeBytes", QByteArray(lineBreaksLookalike, sizeof lineBreaksLookalike - 1)},
                    LineBreaksCase{"ManyLines", lineBreaksLongText()}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
