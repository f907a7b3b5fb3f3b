// The Windows-1252 code page and the 8-bit text rules built on it.
#include "common/Windows1252.h"

#include <algorithm>

namespace kivo {

namespace windows1252 {

// Windows-1252 0x80..0x9F; the five undefined bytes map to the C1 control of the same value.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace windows1252

// Converts 8-bit text to and from QString, as Windows-1252 or UTF-8. The table kHigh serves both
// directions: decoding indexes it by byte, and windows1252Byte searches it for a character.
// decode8BitText and encode8BitText both rely on isValidUtf8, so the writer can foresee which
// encoding the reader will pick.
QString decodeWindows1252(const QByteArray &bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.append(b >= 0x80 && b <= 0x9F ? QChar(windows1252::kHigh[b - 0x80]) : QChar(b));
  }
  return out;
}

int windows1252Byte(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
    return u;
  // The euro sign, 0x20AC, stands at index 0 and gives 0x80. The character U+0080 is not in the
  // table and gives -1.
  for (int i = 0; i < 32; ++i)
    if (windows1252::kHigh[i] == u)
      return 0x80 + i;
  return -1;
}

QByteArray encodeWindows1252(const QString &text, bool *ok) {
  QByteArray out;
  out.reserve(text.size());
  bool all = true;
  // Goes by UTF-16 units, so a character outside the basic plane becomes two question marks.
  for (QChar ch : text) {
    const int b = windows1252Byte(ch);
    if (b < 0) {
      all = false;
      out.append('?');
    } else {
      out.append(static_cast<char>(b));
    }
  }
  if (ok)
    *ok = all;
  return out;
}

bool isValidUtf8(const QByteArray &bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n)
      return false;
    for (int k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
      // For C3 A9, cp starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

QString decode8BitText(const QByteArray &bytes) {
  return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
}

QByteArray encode8BitText(const QString &text) {
  bool ok = false;
  QByteArray legacy = encodeWindows1252(text, &ok);
  const bool ascii = std::all_of(legacy.cbegin(), legacy.cend(), [](char c) { return (c & 0x80) == 0; });
  // "é" is the byte E9, invalid alone as UTF-8, and stays Windows-1252. "Ã©" would be C3 A9, which
  // reads back as "é", so it is written as UTF-8.
  if (ok && (ascii || !isValidUtf8(legacy)))
    return legacy;
  return text.toUtf8();
}

}  // namespace kivo
