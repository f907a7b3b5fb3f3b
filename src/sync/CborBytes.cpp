#include "sync/CborBytes.h"

#include <QtEndian>

#include <cstring>

namespace kivo::sync {

bool readCborHead(const uchar *&p, const uchar *end, CborHead &head) {
  if (p >= end)
    return false;
  head.major = *p >> 5;
  head.info = *p & 0x1f;
  head.value = 0;
  head.indefinite = false;
  ++p;
  if (head.info < 24) {
    head.value = head.info;
    return true;
  }
  if (head.info <= 27) {
    const int bytes = 1 << (head.info - 24);
    if (end - p < bytes)
      return false;
    for (int i = 0; i < bytes; ++i)
      head.value = (head.value << 8) | *p++;
    return true;
  }
  if (head.info == 31 && head.major >= CborHead::Bytes && head.major <= CborHead::Map) {
    head.indefinite = true;
    return true;
  }
  return false;  // reserved, or a break where an item belongs
}

namespace {

// One item with what it holds, by recursion: the form for indefinite lengths.
const uchar *skipCborNested(const uchar *p, const uchar *end, int maxDepth, CborBudget *budget);

// Takes one item from the budget, if any; false once it is spent.
bool spendCborItem(CborBudget *budget) {
  if (!budget)
    return true;
  if (budget->left == 0) {
    budget->exceeded = true;
    return false;
  }
  --budget->left;
  return true;
}

}  // namespace

const uchar *skipCborItem(const uchar *p, const uchar *end, int maxDepth) {
  return skipCborItem(p, end, maxDepth, nullptr);
}

const uchar *skipCborItem(const uchar *p, const uchar *end, int maxDepth, CborBudget *budget) {
  // Items of known length are counted off in a loop: a container adds its items to those still
  // to skip. Each item takes a byte at least, so a count larger than the bytes left is refused.
  quint64 left = 1;
  while (left > 0) {
    if (p >= end)
      return nullptr;
    if ((*p & 0x1f) == 31) {  // an indefinite length: skipped by recursion
      if (!(p = skipCborNested(p, end, maxDepth, budget)))
        return nullptr;
      --left;
      continue;
    }
    CborHead h;
    if (!spendCborItem(budget) || !readCborHead(p, end, h))
      return nullptr;
    --left;
    const quint64 room = quint64(end - p);
    switch (h.major) {
    case CborHead::Bytes:
    case CborHead::Text:
      if (room < h.value)
        return nullptr;
      p += h.value;
      break;
    case CborHead::Array:
    case CborHead::Map: {
      if (h.value > room)
        return nullptr;
      const quint64 items = h.major == CborHead::Map ? 2 * h.value : h.value;
      if (items + left > room)
        return nullptr;
      left += items;
      break;
    }
    case CborHead::Tag: ++left; break;
    case CborHead::Simple:
      if (h.info == 24 && h.value < 32)
        return nullptr;  // a one-byte simple value below 32 is not well formed
      break;
    default: break;
    }
  }
  return p;
}

namespace {

const uchar *skipCborNested(const uchar *p, const uchar *end, int maxDepth, CborBudget *budget) {
  if (maxDepth < 0 || !spendCborItem(budget))
    return nullptr;
  CborHead h;
  if (!readCborHead(p, end, h))
    return nullptr;
  switch (h.major) {
  case CborHead::Unsigned:
  case CborHead::Negative: return p;
  case CborHead::Bytes:
  case CborHead::Text:
    if (h.indefinite) {
      // Definite chunks of the same type up to the break.
      for (;;) {
        if (p >= end)
          return nullptr;
        if (*p == 0xff)
          return p + 1;
        CborHead chunk;
        if (!spendCborItem(budget) || !readCborHead(p, end, chunk) || chunk.major != h.major || chunk.indefinite ||
            quint64(end - p) < chunk.value)
          return nullptr;
        p += chunk.value;
      }
    }
    if (quint64(end - p) < h.value)
      return nullptr;
    return p + h.value;
  case CborHead::Array:
  case CborHead::Map: {
    const int per = h.major == CborHead::Map ? 2 : 1;
    if (h.indefinite) {
      for (;;) {
        if (p >= end)
          return nullptr;
        if (*p == 0xff)
          return p + 1;
        for (int k = 0; k < per; ++k)
          if (!(p = skipCborNested(p, end, maxDepth - 1, budget)))
            return nullptr;
      }
    }
    for (quint64 i = 0; i < h.value; ++i)  // each item takes a byte at least: a false count ends at `end`
      for (int k = 0; k < per; ++k)
        if (!(p = skipCborItem(p, end, maxDepth - 1, budget)))
          return nullptr;
    return p;
  }
  case CborHead::Tag: return skipCborNested(p, end, maxDepth - 1, budget);
  default:
    // Simple values and floats: the head holds them whole. A one-byte simple value below 32 is
    // not well formed.
    if (h.info == 24 && h.value < 32)
      return nullptr;
    return p;
  }
}

}  // namespace

void CborOut::head(quint8 major, quint64 value) {
  char bytes[9];
  int n = 0;
  const char type = char(major << 5);
  if (value < 24) {
    bytes[n++] = char(type | char(value));
  } else if (value <= 0xff) {
    bytes[n++] = char(type | 24);
    bytes[n++] = char(value);
  } else if (value <= 0xffff) {
    bytes[n++] = char(type | 25);
    qToBigEndian<quint16>(quint16(value), bytes + n);
    n += 2;
  } else if (value <= 0xffffffffu) {
    bytes[n++] = char(type | 26);
    qToBigEndian<quint32>(quint32(value), bytes + n);
    n += 4;
  } else {
    bytes[n++] = char(type | 27);
    qToBigEndian<quint64>(value, bytes + n);
    n += 8;
  }
  m_out.append(bytes, n);
}

void CborOut::real(double d) {
  char bytes[9];
  bytes[0] = char(0xfb);
  quint64 bits;
  std::memcpy(&bits, &d, sizeof bits);
  qToBigEndian<quint64>(bits, bytes + 1);
  m_out.append(bytes, 9);
}

void CborOut::ascii(const char *text, qsizetype size) {
  head(CborHead::Text, quint64(size));
  m_out.append(text, size);
}

void CborOut::text(QStringView s) {
  const char16_t *p = s.utf16();
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n && p[i] < 0x80)
    ++i;
  if (i == n) {  // US-ASCII: a byte a character
    head(CborHead::Text, quint64(n));
    const qsizetype at = m_out.size();
    m_out.resize(at + n);
    char *out = m_out.data() + at;
    for (qsizetype k = 0; k < n; ++k)
      out[k] = char(p[k]);
    return;
  }
  const QByteArray utf8 = s.toUtf8();
  head(CborHead::Text, quint64(utf8.size()));
  m_out.append(utf8);
}

void CborOut::bytes(const QByteArray &b) {
  head(CborHead::Bytes, quint64(b.size()));
  m_out.append(b);
}

}  // namespace kivo::sync
