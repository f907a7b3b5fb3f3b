// CBOR read and written byte by byte where a message's bulk lies (a packet's rows, a file's chunks),
// in the forms QCborValue reads and writes, so that thousands of values need no CBOR value each.
//
//   const uchar *p = begin;
//   CborHead h;
//   if (readCborHead(p, end, h) && h.major == CborHead::Array && !h.indefinite) ...
//   const uchar *after = skipCborItem(p, end);   // nullptr: cut short or not well formed
//
//   QByteArray out; CborOut w(out);
//   w.head(CborHead::Map, 2); w.ascii("id", 2); w.integer(7); ...
#pragma once

#include <QByteArray>
#include <QStringView>

namespace kivo::sync {

struct CborHead {
  enum Major : quint8 { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6, Simple = 7 };
  quint8 major = 0;
  quint8 info = 0;    // the low five bits of the first byte
  quint64 value = 0;  // the argument: a number, a length, a count (0 when indefinite)
  bool indefinite = false;
};

// Reads the head of the item at `p` and moves past it (the argument's bytes included; for a
// float, its bits are `value`). False when cut short or reserved (28 to 30), or an indefinite
// length where the major type has none.
bool readCborHead(const uchar *&p, const uchar *end, CborHead &head);

// The end of the whole item at `p` (its contents included); nullptr when it is cut short or not
// well formed, or holds items of indefinite length nested deeper than `maxDepth`. Text is not
// checked to be UTF-8 here.
const uchar *skipCborItem(const uchar *p, const uchar *end, int maxDepth = 64);

// Items (heads) a caller still allows: skipCborItem with a budget takes one for each head it
// reads and fails, `exceeded` set, once none is left.
struct CborBudget {
  quint64 left = 0;
  bool exceeded = false;
};
const uchar *skipCborItem(const uchar *p, const uchar *end, int maxDepth, CborBudget *budget);

// Appends CBOR to a byte array in the shortest forms, as QCborValue::toCbor writes them.
class CborOut {
public:
  explicit CborOut(QByteArray &out) : m_out(out) {}

  void head(quint8 major, quint64 value);
  void integer(qint64 v) { v >= 0 ? head(CborHead::Unsigned, quint64(v)) : head(CborHead::Negative, quint64(-1 - v)); }
  void real(double d);  // always as 64 bits
  void boolean(bool b) { m_out.append(char(b ? 0xf5 : 0xf4)); }
  void null() { m_out.append(char(0xf6)); }
  void ascii(const char *text, qsizetype size);  // US-ASCII text only
  void text(QStringView s);
  void bytes(const QByteArray &b);

private:
  QByteArray &m_out;
};

}  // namespace kivo::sync
