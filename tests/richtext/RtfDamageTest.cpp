// Damaged and hostile rich text: each gives an error that says what and where, never a crash or
// a hang, and keeps within its bounds.
#include "richtext/RtfReader.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// One damaged text and how its refusal must read: `says` may stand anywhere in the error, while
// `line` counts from 1 and must open it, so a row pins both the reason and the place.
struct Damage {
  const char *name;
  QByteArray rtf;
  const char *says;  // part of the error
  int line;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Damage;
// without it a failing row would be printed as raw bytes.
void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

class RtfDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(RtfDamageTest, IsRefusedSayingWhereAndWhy) {
  const Damage &d = GetParam();
  RichDocument doc;
  const RtfReadResult result = ReadRtf(d.rtf, doc);
  ASSERT_FALSE(result.ok);
  EXPECT_TRUE(result.error.contains(QLatin1String(d.says))) << result.error.toStdString();
  EXPECT_TRUE(result.error.startsWith(QStringLiteral("line %1, column ").arg(d.line))) << result.error.toStdString();
  EXPECT_GE(result.offset, 0);
}

// The PNG chunk checksum.
quint32 crc32(const QByteArray &bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    // Goes through unsigned char because a negative char is sign-extended: a byte such as 0x86
    // would then flip the upper 24 bits of crc as well.
    crc ^= static_cast<unsigned char>(ch);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero when it is not, so the
    // polynomial is mixed in only in the first case, without a branch.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray png1x1() {
  return QByteArray::fromHex(
      "89504e470d0a1a0a0000000d49484452000000010000000108020000009077"
      "53de0000000c4944415478da63f8cfc000000301010018dd8db00000000049454e44ae426082");
}

INSTANTIATE_TEST_SUITE_P(
    RichText, RtfDamageTest,
    testing::Values(
        Damage{"NotRichText", "Dear Sir", "not rich text", 1},
        Damage{"Truncated", "{\\rtf1\\ansi\n{\\fonttbl{\\f0 Arial;}}\n\\pard Dear {\\b Sir", "ends early, inside 2", 3},
        Damage{"TruncatedInsideAWord", "{\\rtf1 text\\", "ends inside a control word", 1},
        Damage{"HundredThousandBraces", "{\\rtf1 " + QByteArray(100000, '{'), "nested deeper than 512", 1},
        Damage{"HugeBin", "{\\rtf1 {\\pict\\pngblip\\bin2147483647 x}}", "\\bin gives a length", 1},
        Damage{"BinPastTheEnd", "{\\rtf1 {\\pict\\pngblip\\bin400 abc}}", "runs past the end", 1},
        Damage{"NegativeBin", "{\\rtf1 \\bin-5 x}", "\\bin gives a length", 1},
        Damage{"HugePicw", "{\\rtf1 {\\pict\\pngblip\\picw999999999 00}}", "\\picw of 999999999 is out of range", 1},
        Damage{"HugeGoal", "{\\rtf1\n{\\pict\\pngblip\\picwgoal2000000000 00}}", "\\picwgoal", 2},
        Damage{"HugeScale", "{\\rtf1 {\\pict\\pngblip\\picscalex99999 00}}", "\\picscalex", 1},
        Damage{"ShownTooLarge", "{\\rtf1 {\\pict\\pngblip\\picwgoal100000\\pichgoal100\\picscalex1000 00}}",
               "shown larger than", 1},
        Damage{"BadHexEscape", "{\\rtf1 caf\\'zz}", "two hex digits", 1},
        Damage{"HexEscapeCutShort", "{\\rtf1 caf\\'e", "two hex digits", 1},
        Damage{"BadPictureHex", "{\\rtf1\n\n{\\pict\\pngblip 89504g}}", "not a hex digit", 3},
        Damage{"OddPictureHex", "{\\rtf1 {\\pict\\pngblip 895}}", "odd number", 1},
        Damage{"DamagedPng", "{\\rtf1 {\\pict\\pngblip 89504e470d0a1a0a00}}", "cannot be shown", 1},
        Damage{"NumberTooLong", "{\\rtf1 \\fs123456789012 x}", "more than ten digits", 1},
        Damage{"WordTooLong", "{\\rtf1 \\" + QByteArray(40, 'a') + " x}", "longer than 32 letters", 1},
        Damage{"LoneMinus", "{\\rtf1 \\li- x}", "minus sign", 1},
        Damage{"TooManyColumns",
               [] {
                 QByteArray row = "{\\rtf1 \\trowd";
                 // The right edges rise from 10 to 3000, so only their number, 300 against 256, is
                 // out of bounds.
                 for (int i = 1; i <= 300; ++i)
                   row += "\\cellx" + QByteArray::number(i * 10);
                 return QByteArray(row + "}");
               }(),
               "more than 256 cells", 1}));

TEST(RtfDamage, APictureOfHugeDimensionsIsRefusedBeforeItIsDecoded) {
  // A valid PNG header claiming 100000 x 100000 pixels.
  QByteArray png = png1x1();
  // Width and height are big-endian at bytes 16 and 20 of the file; 100000 is 0x000186A0.
  png[16] = 0x00, png[17] = 0x01, png[18] = char(0x86), png[19] = char(0xA0);
  png[20] = 0x00, png[21] = 0x01, png[22] = char(0x86), png[23] = char(0xA0);
  // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from byte 12, and is stored
  // big-endian at byte 29. It is made anew so that the size is all the reader can object to in the
  // header.
  const quint32 crc = crc32(png.mid(12, 17));
  for (int i = 0; i < 4; ++i)
    png[29 + i] = char(crc >> (24 - 8 * i));
  RichDocument doc;
  const RtfReadResult result = ReadRtf("{\\rtf1 {\\pict\\pngblip " + png.toHex() + "}}", doc);
  ASSERT_FALSE(result.ok);
  EXPECT_TRUE(result.error.contains(QLatin1String("100000 by 100000 pixels"))) << result.error.toStdString();
}

TEST(RtfDamage, LimitsCanBeTightenedByTheCaller) {
  RtfLimits limits;
  limits.maxDepth = 4;
  RichDocument doc;
  // Counting the outer group, this text nests 3 deep and the next one 5, on either side of the
  // limit of 4.
  EXPECT_TRUE(ReadRtf("{\\rtf1 {{a}}}", doc, limits).ok);
  EXPECT_FALSE(ReadRtf("{\\rtf1 {{{{a}}}}}", doc, limits).ok);
}

TEST(RtfDamage, WhatFollowsTheDocumentIsIgnoredAndAStrayBraceEndsIt) {
  RichDocument doc;
  ASSERT_TRUE(ReadRtf("{\\rtf1 one\\par}\0\0garbage{", doc).ok);
  EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("one"));
}

TEST(RtfDamage, UnknownWordsAndRawBytesAreReadNotRefused) {
  RichDocument doc;
  // The space after \nosuchword42 ends the word and is not text, but a control symbol takes no
  // such space, so the three around \| and \: all stay.
  const RtfReadResult r = ReadRtf("{\\rtf1\\ansi \\nosuchword42 caf\xe9 \\| \\: done}", doc);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("caf\u00e9   done"));  // \| and \: write nothing
}

}  // namespace
