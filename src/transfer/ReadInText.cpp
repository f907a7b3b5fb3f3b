// The text of files read in from other programs.
#include "transfer/ReadInText.h"

#include "common/Windows1252.h"

#include <QIODevice>
#include <QStringDecoder>

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo {

namespace {

// Line (from 1) of byte `index`.
int readInLineOfByte(const QByteArray &bytes, qsizetype index) { return int(bytes.left(index).count('\n')) + 1; }

bool readInControlAllowed(uchar c) { return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x1a; }

// Index of the first byte no text file holds (NUL and other controls but tab, LF, CR, form feed
// and the DOS end-of-file mark), or -1. `ascii` tells whether every byte is below 0x80. Files of
// tens of megabytes pass through here before any parsing, so sixteen bytes and more are looked at a
// time.
qsizetype readInFirstBadByte(const QByteArray &bytes, bool &ascii) {
  const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  bool high = false;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), ff = _mm_set1_epi8('\f'),
                eof = _mm_set1_epi8(0x1a);
  // The first bad byte of the sixteen at `at`, or -1.
  const auto badInBlock = [&](qsizetype at) -> qsizetype {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
    const int highBits = _mm_movemask_epi8(v);
    high = high || highBits != 0;
    // The compare is signed: bytes from 0x80 up count as below 0x20 and are taken out again.
    int controls = _mm_movemask_epi8(_mm_cmplt_epi8(v, space)) & ~highBits;
    if (controls == 0)
      return -1;
    const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                                      _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ff))),
                                         _mm_cmpeq_epi8(v, eof));
    controls &= ~_mm_movemask_epi8(allowed);
    return controls != 0 ? at + __builtin_ctz(unsigned(controls)) : -1;
  };
  // Sixty-four bytes at a time, with a quicker test that lets through every byte but the controls
  // other than CR and LF (a byte up to 0x1F is one whose unsigned maximum with 0x1F is 0x1F); only
  // blocks holding such a control, rare in any text, are looked at again sixteen bytes at a time.
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  const auto suspect = [&](__m128i v) {
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl);
    return _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), control);
  };
  __m128i highs = _mm_setzero_si128();
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)),
                  b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16)),
                  c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 32)),
                  d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 48));
    highs = _mm_or_si128(highs, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(suspect(a), suspect(b)), _mm_or_si128(suspect(c), suspect(d)))) ==
        0)
      continue;
    for (qsizetype at = i; at < i + 64; at += 16)
      if (const qsizetype bad = badInBlock(at); bad >= 0)
        return bad;
  }
  high = high || _mm_movemask_epi8(highs) != 0;
  for (; i + 16 <= n; i += 16)
    if (const qsizetype bad = badInBlock(i); bad >= 0)
      return bad;
#endif
  for (; i < n; ++i) {
    const uchar c = p[i];
    high = high || c >= 0x80;
    if (c < 0x20 && !readInControlAllowed(c))
      return i;
  }
  ascii = !high;
  return -1;
}

const char kUtf8Bom[] = "\xEF\xBB\xBF";

// A file some exporters write in UTF-16 (with its byte-order mark, or without one, its first
// characters ASCII): its text as UTF-8 bytes, with a UTF-8 mark so that it is read as UTF-8.
// False when the file is not UTF-16; `utf8` empty when it is but cannot be decoded.
bool readInUtf16(const QByteArray &bytes, QByteArray &utf8) {
  std::optional<QStringConverter::Encoding> encoding;
  if (bytes.startsWith("\xFF\xFE"))
    encoding = QStringConverter::Utf16LE;
  else if (bytes.startsWith("\xFE\xFF"))
    encoding = QStringConverter::Utf16BE;
  else if (bytes.size() >= 8 && bytes.size() % 2 == 0) {
    const auto asciiAt = [&bytes](qsizetype i) { return bytes[i] != 0 && uchar(bytes[i]) < 0x80; };
    bool le = true, be = true;
    for (qsizetype i = 0; i < 8; i += 2) {
      le = le && asciiAt(i) && bytes[i + 1] == 0;
      be = be && bytes[i] == 0 && asciiAt(i + 1);
    }
    if (le)
      encoding = QStringConverter::Utf16LE;
    else if (be)
      encoding = QStringConverter::Utf16BE;
  }
  if (!encoding)
    return false;
  QStringDecoder decoder(*encoding);
  const QString text = decoder.decode(bytes);
  utf8.clear();
  if (!decoder.hasError())
    utf8 = kUtf8Bom + text.toUtf8();
  return true;
}

}  // namespace

bool DecodeContactText(const QByteArray &bytes, QString &text, int &badLine) {
  if (QByteArray utf8; readInUtf16(bytes, utf8)) {
    badLine = 1;
    return !utf8.isEmpty() && DecodeContactText(utf8, text, badLine);
  }
  bool ascii = false;
  const qsizetype bad = readInFirstBadByte(bytes, ascii);
  if (bad >= 0) {
    badLine = readInLineOfByte(bytes, bad);
    return false;
  }
  if (bytes.startsWith(kUtf8Bom)) {
    const QByteArray body = QByteArray::fromRawData(bytes.constData() + 3, bytes.size() - 3);
    if (!isValidUtf8(body)) {
      badLine = 1;
      return false;
    }
    text = QString::fromUtf8(body);
  } else if (ascii) {
    text = QString::fromLatin1(bytes);  // the same text as UTF-8 or the code page would give
  } else {
    text = decode8BitText(bytes);
  }
  if (text.endsWith(QChar(0x1a)))  // the end-of-file mark of old DOS copies
    text.chop(1);
  return true;
}

bool ContactTextUtf8(const QByteArray &bytes, QByteArray &utf8, int &badLine) {
  if (QByteArray converted; readInUtf16(bytes, converted)) {
    badLine = 1;
    return !converted.isEmpty() && ContactTextUtf8(converted, utf8, badLine);
  }
  bool ascii = false;
  const qsizetype bad = readInFirstBadByte(bytes, ascii);
  if (bad >= 0) {
    badLine = readInLineOfByte(bytes, bad);
    return false;
  }
  if (bytes.startsWith(kUtf8Bom)) {
    utf8 = bytes.mid(3);
    if (!isValidUtf8(utf8)) {
      badLine = 1;
      return false;
    }
    if (utf8.startsWith(kUtf8Bom))  // a second mark, which the UTF-8 decoder also drops
      utf8.remove(0, 3);
  } else if (ascii || isValidUtf8(bytes)) {
    utf8 = bytes;
  } else {
    utf8 = decodeWindows1252(bytes).toUtf8();
  }
  if (utf8.endsWith('\x1a'))
    utf8.chop(1);
  return true;
}

bool CheckContactText(const QByteArray &bytes, QByteArrayView &body, ReadInEncoding &encoding, int &badLine) {
  bool ascii = false;
  const qsizetype bad = readInFirstBadByte(bytes, ascii);
  if (bad >= 0) {
    badLine = readInLineOfByte(bytes, bad);
    return false;
  }
  body = QByteArrayView(bytes);
  if (body.startsWith(kUtf8Bom)) {
    body = body.sliced(3);
    if (!isValidUtf8(QByteArray::fromRawData(body.data(), body.size()))) {
      badLine = 1;
      return false;
    }
    if (body.startsWith(kUtf8Bom))  // a second mark, which the UTF-8 decoder also drops
      body = body.sliced(3);
    encoding = ReadInEncoding::Utf8;
  } else if (ascii) {
    encoding = ReadInEncoding::Ascii;
  } else {
    encoding = isValidUtf8(bytes) ? ReadInEncoding::Utf8 : ReadInEncoding::Windows1252;
  }
  if (body.endsWith('\x1a'))
    body.chop(1);
  return true;
}

void DecodeContactTextPart(QByteArrayView part, ReadInEncoding encoding, QString &out) {
  switch (encoding) {
  case ReadInEncoding::Ascii:
    out.resize(0);
    out.append(QLatin1StringView(part));
    break;
  case ReadInEncoding::Utf8: {
    // A part never starts after a mark the whole text would have dropped: any mark in it is text.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    out.resize(part.size());
    const QChar *end = utf8.appendToBuffer(out.data(), part);
    out.resize(end - out.constData());
    break;
  }
  case ReadInEncoding::Windows1252:
    out.resize(0);
    out.append(decodeWindows1252(QByteArray::fromRawData(part.data(), part.size())));
    break;
  }
}

bool CheckContactTextPart(QByteArrayView part, bool &ascii) {
  bool partAscii = false;
  const bool ok = readInFirstBadByte(QByteArray::fromRawData(part.data(), part.size()), partAscii) < 0;
  ascii = ascii && partAscii;
  return ok;
}

ReadInLines::ReadInLines(QIODevice &in, EofMarks marks, qsizetype block)
    : m_in(in), m_marks(marks), m_block(qMax<qsizetype>(1, block)) {}

bool ReadInLines::next(QByteArrayView &line) {
  for (;;) {
    const qsizetype lf = m_buffer.indexOf('\n', m_scan);
    if (lf >= 0) {
      line = QByteArrayView(m_buffer).sliced(m_pos, lf - m_pos);
      m_pos = m_scan = lf + 1;
      ++m_line;
      return true;
    }
    if (m_atEnd) {
      if (m_done || m_failed)
        return false;
      m_done = true;
      line = QByteArrayView(m_buffer).sliced(m_pos);
      if (m_marks == LastEofMark && line.endsWith('\x1a'))
        line.chop(1);
      while (m_marks == EveryEofMark && line.endsWith('\x1a'))
        line.chop(1);
      m_pos = m_scan = m_buffer.size();
      ++m_line;
      return true;
    }
    // The part of a line the block ended in moves to the front; the next block goes after it.
    m_buffer.remove(0, m_pos);
    m_scan = m_buffer.size();
    m_pos = 0;
    const qsizetype kept = m_buffer.size();
    m_buffer.resize(kept + m_block);
    const qint64 got = m_in.read(m_buffer.data() + kept, m_block);
    m_buffer.resize(kept + qMax<qint64>(0, got));
    if (got < 0)
      m_failed = true;
    if (got <= 0)
      m_atEnd = true;
  }
}

}  // namespace kivo
