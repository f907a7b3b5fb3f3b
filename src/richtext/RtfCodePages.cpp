// Code pages of rich text and the Symbol font's encoding.
#include "richtext/RtfCodePages.h"

#include "common/Windows1252.h"

#include <QStringDecoder>

namespace kivo::rtfcodepages {

namespace {

// The codec name of a code page; null for 1252 (decoded by our own codec) and for pages no codec
// serves.
const char *codecName(int codePage) {
  // The names go to QStringDecoder, which finds a codec by name, so a page listed here can still
  // have no codec at run time; decode() asks isValid() for that reason.
  switch (codePage) {
  case 437: return "IBM437";
  case 850: return "IBM850";
  case 874: return "windows-874";
  case 932: return "windows-932";
  case 936: return "windows-936";
  case 949: return "windows-949";
  case 950: return "windows-950";
  case 1250: return "windows-1250";
  case 1251: return "windows-1251";
  case 1253: return "windows-1253";
  case 1254: return "windows-1254";
  case 1255: return "windows-1255";
  case 1256: return "windows-1256";
  case 1257: return "windows-1257";
  case 1258: return "windows-1258";
  case 10000: return "macintosh";
  case 65001: return "UTF-8";
  default: return nullptr;
  }
}

// The Symbol font draws its own glyphs for bytes 0x20 to 0xFE (Greek letters, mathematical signs,
// arrows, the list bullet at 0xB7); these are their Unicode characters. 0 where the font has none.
constexpr char16_t kSymbolChars[0xFF - 0x20] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D,
    0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
    0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D,
    0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D,
    0x223C, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0,
    0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286,
    0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1,
    0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8,
    0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD};

}  // namespace

// The result 0 doubles as "false": callers write if (const int page = codePageOfCharset(...)) and
// go on to the document's code page when it fails. Character set 0 is a real answer, 1252, so a
// font marked \fcharset0 does not follow \ansicpg, while the unset value -1 does.
int codePageOfCharset(qint64 charset) {
  switch (charset) {
  case 0: return 1252;
  case 77: return 10000;
  case 128: return 932;
  case 129: return 949;
  case 134: return 936;
  case 136: return 950;
  case 161: return 1253;
  case 162: return 1254;
  case 163: return 1258;
  case 177: return 1255;
  case 178: return 1256;
  case 186: return 1257;
  case 204: return 1251;
  case 222: return 874;
  case 238: return 1250;
  case 254: return 437;
  case 255: return 850;
  default: return 0;
  }
}

// In 932 the bytes 0xA0 to 0xDF are left out because they are characters of their own: 0xB1 stands
// alone, but 0x83 takes the next byte with it. Single-byte pages and UTF-8 give false, so their
// bytes count one by one.
bool isLeadByte(int codePage, unsigned char b) {
  switch (codePage) {
  case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  case 936:
  case 949:
  case 950: return b >= 0x81 && b <= 0xFE;
  default: return false;
  }
}

// The table starts at 0x20, so 0xB7 reads entry 0x97, which is U+2022. The upper bound keeps 0xFF
// out, one past the last entry.
char16_t symbolCharacter(unsigned b) { return b >= 0x20 && b < 0xFF ? kSymbolChars[b - 0x20] : 0; }

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

QString CodePageDecoder::decode(int codePage, const QByteArray &bytes) {
  const char *name = codecName(codePage);
  if (!name)
    return decodeWindows1252(bytes);
  // The first use of a page puts an empty pointer into the hash, which is then filled; later calls
  // reuse that decoder. One that turned out invalid stays too, and each call with that page falls
  // back to Windows-1252.
  auto &decoder = m_decoders[codePage];
  if (!decoder)
    decoder = std::make_shared<QStringDecoder>(name, QStringDecoder::Flag::Stateless);
  if (!decoder->isValid())
    return decodeWindows1252(bytes);
  // The conversion to QString runs the decoder here, before its state is reset. Holding the result
  // with auto would put the decoding off until after the reset.
  QString text = decoder->decode(bytes);
  decoder->resetState();
  return text;
}

}  // namespace kivo::rtfcodepages
