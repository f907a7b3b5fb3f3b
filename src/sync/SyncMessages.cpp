/*
 * Turns the program's values into the CBOR messages of the synchronisation protocol and back:
 * greetings, requests with their arguments, error replies and packets of rows. A packet's fields
 * must be decoded before its rows, because the number and kinds of the values in a row are judged
 * by them. Rows then add up in the packet from one frame to the next. Rows can be written and read
 * either as a tree of CBOR values or straight from and to bytes; the two ways have to agree, so a
 * change to one kind of value belongs in both.
 */
#include "sync/SyncMessages.h"

#include "sync/CborBytes.h"
#include "sync/SyncError.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QDate>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kivo::sync {

namespace {

constexpr QLatin1StringView kDateFormat{"yyyy-MM-dd"};
constexpr QLatin1StringView kTimeFormat{"HH:mm:ss.zzz"};
constexpr QLatin1StringView kDateTimeFormat{"yyyy-MM-ddTHH:mm:ss.zzz"};
// Has to end in the four characters ".zzz", which decodeArg chops off to read a time without
// milliseconds.
constexpr QLatin1StringView kArgDateFormat{"yyyy-MM-ddTHH:mm:ss.zzz"};

SyncError packetError(const QString &text) { return SyncError(SyncErrorKind::Protocol, text); }

struct TypeName {
  db::FieldType type;
  const char *name;
};
// Searched from both sides, by packetTypeName when writing and packetTypeFromName when reading, so
// each type and each name stands here once. A type left out would be written as "string" and come
// back as Alpha.
constexpr TypeName kTypeNames[] = {
    {db::FieldType::Alpha, "string"},       {db::FieldType::Memo, "memo"},       {db::FieldType::FmtMemo, "fmtmemo"},
    {db::FieldType::Short, "i2"},           {db::FieldType::Long, "i4"},         {db::FieldType::AutoInc, "autoinc"},
    {db::FieldType::Number, "r8"},          {db::FieldType::Money, "money"},     {db::FieldType::BCD, "fixed"},
    {db::FieldType::Logical, "boolean"},    {db::FieldType::Date, "date"},       {db::FieldType::Time, "time"},
    {db::FieldType::Timestamp, "dateTime"}, {db::FieldType::Graphic, "graphic"}, {db::FieldType::Binary, "bytes"},
};

// Builds the tree form of a value for encodeRows. writeValue has the same cases and must change
// along with this, and decodeValue must accept what either gives.
QCborValue encodeValue(db::FieldType type, const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return QCborValue(QCborValue::Null);
  switch (type) {
  case db::FieldType::Short:
  case db::FieldType::Long:
  case db::FieldType::AutoInc: return QCborValue(v.toLongLong());
  case db::FieldType::Number:
  case db::FieldType::Money:
  case db::FieldType::BCD: return QCborValue(v.toDouble());
  case db::FieldType::Logical: return QCborValue(v.toBool());
  case db::FieldType::Date: return QCborValue(v.toDate().toString(kDateFormat));
  case db::FieldType::Time: return QCborValue(v.toTime().toString(kTimeFormat));
  case db::FieldType::Timestamp: return QCborValue(v.toDateTime().toString(kDateTimeFormat));
  case db::FieldType::Graphic:
  case db::FieldType::Binary: return QCborValue(v.toByteArray());
  default: return QCborValue(v.toString());
  }
}

// `count` ASCII digits at `p` as a number; -1 when one is not a digit.
template <typename Char>
int packetDigits(const Char *p, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // The widening lets one template serve both char and UTF-16 text; a character outside the ten
    // digits, a sign or a space included, ends the reading with -1.
    const auto c = char16_t(p[i]);
    if (c < u'0' || c > u'9')
      return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// The dates and times of a packet as they are written ("yyyy-MM-dd" at 10 characters,
// "HH:mm:ss.zzz" at 12), read digit by digit: the format parser took a fifth of a packet's
// reading. Anything else (or a value that does not make a date) is left to the parser, so what
// is taken stays the same.
template <typename Char>
QDate packetDate(const Char *t) {
  // Looks at fixed places without a length check: the caller makes sure of 10 characters. In
  // "2024-03-05" the dashes are at 4 and 7, and the digits from 0, 5 and 8 give 2024, 3 and 5.
  if (t[4] != '-' || t[7] != '-')
    return QDate();
  const int y = packetDigits(t, 4), m = packetDigits(t + 5, 2), d = packetDigits(t + 8, 2);
  return y >= 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d) ? QDate(y, m, d) : QDate();
}

template <typename Char>
QTime packetTime(const Char *t) {
  // Needs 12 characters, which the callers check. "09:30:05.250" is read from places 0, 3, 6 and 9
  // as 9, 30, 5 and 250; an invalid QTime sends the caller to the parser.
  if (t[2] != ':' || t[5] != ':' || t[8] != '.')
    return QTime();
  const int h = packetDigits(t, 2), m = packetDigits(t + 3, 2), s = packetDigits(t + 6, 2), ms = packetDigits(t + 9, 3);
  return h >= 0 && m >= 0 && s >= 0 && ms >= 0 && QTime::isValid(h, m, s, ms) ? QTime(h, m, s, ms) : QTime();
}

template <typename Char>
QDateTime packetDateTime(const Char *t) {
  // Needs 23 characters: 10 of the date, the T at place 10, and 12 of the time from place 11.
  if (t[10] != 'T')
    return QDateTime();
  const QDate d = packetDate(t);
  const QTime tm = packetTime(t + 11);
  if (!d.isValid() || !tm.isValid())
    return QDateTime();
  const QDateTime both(d, tm);
  // A local time that a change of clocks skips is left to the parser.
  return both.isValid() && both.date() == d && both.time() == tm ? both : QDateTime();
}

QDate readPacketDate(const QString &text) {
  // The length test comes before packetDate touches the characters. An invalid result is not yet a
  // refusal, as the parser below has the last word; the time and timestamp readers work alike.
  const QDate fast = text.size() == 10 ? packetDate(text.utf16()) : QDate();
  return fast.isValid() ? fast : QDate::fromString(text, kDateFormat);
}

QTime readPacketTime(const QString &text) {
  const QTime fast = text.size() == 12 ? packetTime(text.utf16()) : QTime();
  return fast.isValid() ? fast : QTime::fromString(text, kTimeFormat);
}

QDateTime readPacketDateTime(const QString &text) {
  const QDateTime fast = text.size() == 23 ? packetDateTime(text.utf16()) : QDateTime();
  return fast.isValid() ? fast : QDateTime::fromString(text, kDateTimeFormat);
}

// The value of a field, or an invalid QVariant with ok false when it is not of the field's kind.
QVariant decodeValue(db::FieldType type, const QCborValue &c, bool &ok) {
  ok = true;
  // Null is right for a field of whatever type, so ok stays true; an invalid QVariant alone does
  // not tell a null from a refused value.
  if (c.isNull())
    return QVariant();
  switch (type) {
  case db::FieldType::Short:
  case db::FieldType::Long:
  case db::FieldType::AutoInc:
    // The range is checked on the 64-bit number, before the cast to int could cut it: 2147483648
    // is refused rather than turned negative.
    if (c.isInteger() && c.toInteger() >= std::numeric_limits<int>::min() &&
        c.toInteger() <= std::numeric_limits<int>::max())
      return QVariant(int(c.toInteger()));
    break;
  case db::FieldType::Number:
  case db::FieldType::Money:
  case db::FieldType::BCD:
    // A whole number is taken for a real field too, so 3 reads as 3.0; the reverse, a 3.0 for a
    // whole number field, is refused.
    if (c.isDouble() || c.isInteger())
      return QVariant(c.toDouble());
    break;
  case db::FieldType::Logical:
    if (c.isBool())
      return QVariant(c.toBool());
    break;
  case db::FieldType::Date:
    if (c.isString()) {
      const QDate d = readPacketDate(c.toString());
      if (d.isValid())
        return QVariant(d);
    }
    break;
  case db::FieldType::Time:
    if (c.isString()) {
      const QTime t = readPacketTime(c.toString());
      if (t.isValid())
        return QVariant(t);
    }
    break;
  case db::FieldType::Timestamp:
    if (c.isString()) {
      const QDateTime t = readPacketDateTime(c.toString());
      if (t.isValid())
        return QVariant(t);
    }
    break;
  case db::FieldType::Graphic:
  case db::FieldType::Binary:
    if (c.isByteArray())
      return QVariant(c.toByteArray());
    break;
  default:
    if (c.isString())
      return QVariant(c.toString());
    break;
  }
  // Reached by the cases that break out above: a value of another CBOR type, a number out of
  // range, or a text that makes no date or time.
  ok = false;
  return QVariant();
}

// These three groups repeat the case labels of decodeValue for the byte reader; a type moved there
// has to move here, or the same packet would be judged differently by the two ways.
bool isWholeNumberType(db::FieldType type) {
  return type == db::FieldType::Short || type == db::FieldType::Long || type == db::FieldType::AutoInc;
}
bool isRealType(db::FieldType type) {
  return type == db::FieldType::Number || type == db::FieldType::Money || type == db::FieldType::BCD;
}
bool isBinaryType(db::FieldType type) { return type == db::FieldType::Graphic || type == db::FieldType::Binary; }

bool isAscii(const uchar *p, quint64 n) {
  for (quint64 i = 0; i < n; ++i)
    if (p[i] >= 0x80)
      return false;
  return true;
}

// A text of US-ASCII bytes as a value of the field's type: as decodeValue takes the same text.
QVariant asciiValue(db::FieldType type, const uchar *p, qsizetype n, bool &ok) {
  const auto *chars = reinterpret_cast<const char *>(p);
  switch (type) {
  case db::FieldType::Date: {
    QDate d = n == 10 ? packetDate(chars) : QDate();
    // The quick reader failing may only mean another spelling or a clock change, so the text goes
    // to the parser before the value is refused.
    if (!d.isValid())
      d = readPacketDate(QString::fromLatin1(chars, n));
    ok = d.isValid();
    return ok ? QVariant(d) : QVariant();
  }
  case db::FieldType::Time: {
    QTime t = n == 12 ? packetTime(chars) : QTime();
    if (!t.isValid())
      t = readPacketTime(QString::fromLatin1(chars, n));
    ok = t.isValid();
    return ok ? QVariant(t) : QVariant();
  }
  case db::FieldType::Timestamp: {
    QDateTime t = n == 23 ? packetDateTime(chars) : QDateTime();
    if (!t.isValid())
      t = readPacketDateTime(QString::fromLatin1(chars, n));
    ok = t.isValid();
    return ok ? QVariant(t) : QVariant();
  }
  default:
    // Text suits what is left once numbers, booleans and bytes are ruled out, which matches the
    // default case of decodeValue.
    ok = !isWholeNumberType(type) && !isRealType(type) && !isBinaryType(type) && type != db::FieldType::Logical;
    return ok ? QVariant(QString::fromLatin1(chars, n)) : QVariant();
  }
}

// The value of the item at `p` (moved past it) for a field of `type`, as decodeValue reads its
// CBOR value, with ok false when it is not of the field's kind; false when the bytes do not read.
// Nulls, booleans, numbers, US-ASCII text and bytes are taken from the bytes as they lie; the
// rest (other text among them, so that UTF-8 is checked as ever) goes through Qt's CBOR reader.
bool takePacketValue(const uchar *&p, const uchar *end, db::FieldType type, QVariant &out, bool &ok) {
  ok = true;
  // Kept because readCborHead moves p past the head, while the fallback at the end must read the
  // item again from its first byte.
  const uchar *start = p;
  CborHead h;
  if (!readCborHead(p, end, h))
    return false;
  switch (h.major) {
  case CborHead::Simple:
    if (h.info == 22) {  // null
      out = QVariant();
      return true;
    }
    // Info 20 is false and 21 is true. For a field that is not Logical the item goes on to the
    // fallback, where decodeValue refuses it.
    if ((h.info == 20 || h.info == 21) && type == db::FieldType::Logical) {
      out = QVariant(h.info == 21);
      return true;
    }
    // Info 26 is a 4-byte float and 27 an 8-byte double. The head's argument holds the bits of the
    // number, not its value, so they are copied over: 0x3FC00000 becomes 1.5. A 2-byte float is
    // left to the fallback.
    if ((h.info == 26 || h.info == 27) && isRealType(type)) {
      double d;
      if (h.info == 27) {
        std::memcpy(&d, &h.value, sizeof d);
      } else {
        const quint32 bits = quint32(h.value);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        d = double(f);
      }
      out = QVariant(d);
      return true;
    }
    break;
  case CborHead::Unsigned:
    if (isWholeNumberType(type) && h.value <= quint64(std::numeric_limits<int>::max())) {
      out = QVariant(int(h.value));
      return true;
    }
    // Numbers above the range of qint64 go to Qt's reader, so that the conversion is the one
    // decodeValue would see.
    if (isRealType(type) && h.value <= quint64(std::numeric_limits<qint64>::max())) {
      out = QVariant(double(qint64(h.value)));
      return true;
    }
    break;
  case CborHead::Negative:
    // CBOR stores a negative number as n for -1 - n, so the limit for n is the largest int:
    // 2147483647 gives -2147483648, the smallest int, and nothing overflows.
    if (isWholeNumberType(type) && h.value <= quint64(std::numeric_limits<int>::max())) {
      out = QVariant(int(-1 - qint64(h.value)));
      return true;
    }
    if (isRealType(type) && h.value <= quint64(std::numeric_limits<qint64>::max())) {
      out = QVariant(double(-1 - qint64(h.value)));
      return true;
    }
    break;
  case CborHead::Text:
    // The length is compared with the bytes left before isAscii reads any of them; that also keeps
    // the cast and the step of p within the buffer.
    if (!h.indefinite && quint64(end - p) >= h.value && isAscii(p, h.value)) {
      out = asciiValue(type, p, qsizetype(h.value), ok);
      p += h.value;
      return true;
    }
    break;
  case CborHead::Bytes:
    if (!h.indefinite && quint64(end - p) >= h.value) {
      // For another kind of field, p still moves on and the result is true with ok false: the
      // bytes were readable, only the value does not fit. The caller reports the two differently.
      ok = isBinaryType(type);
      // This QByteArray constructor copies the bytes, so the value may outlive the frame's buffer.
      out = ok ? QVariant(QByteArray(reinterpret_cast<const char *>(p), qsizetype(h.value))) : QVariant();
      p += h.value;
      return true;
    }
    break;
  default: break;
  }
  // Back to the item's head for everything not taken above: arrays, maps, tags, non-ASCII or
  // indefinite text, and mismatched numbers. skipCborItem finds where the item ends, so the reader
  // gets this item alone and must use up exactly its bytes.
  p = start;
  const uchar *after = skipCborItem(p, end);
  if (!after)
    return false;
  QCborStreamReader reader(p, qsizetype(after - p));
  const QCborValue c = QCborValue::fromCbor(reader);
  if (reader.lastError() != QCborError::NoError || reader.currentOffset() != after - p)
    return false;
  p = after;
  out = decodeValue(type, c, ok);
  return true;
}

// `value` as `width` digits, zero-padded, at `out`.
void packetPutDigits(char *out, int value, int width) {
  // Fills from the last digit backwards, so 7 at width 3 becomes "007". Digits beyond the width
  // are lost, hence callers must pass a value that fits.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = char('0' + value % 10);
    value /= 10;
  }
}

// "yyyy-MM-dd" of a date of the years 1 to 9999 at `out`; false for any other.
bool packetPutDate(char *out, QDate d) {
  // Four places hold no larger year: 12024 would come out as "2024". The caller then writes the
  // date with toString instead. No terminating zero is written, so the length is passed along with
  // the buffer.
  if (!d.isValid() || d.year() < 1 || d.year() > 9999)
    return false;
  packetPutDigits(out, d.year(), 4);
  out[4] = '-';
  packetPutDigits(out + 5, d.month(), 2);
  out[7] = '-';
  packetPutDigits(out + 8, d.day(), 2);
  return true;
}

// "HH:mm:ss.zzz" at `out`; false for a time that is not valid.
bool packetPutTime(char *out, QTime t) {
  if (!t.isValid())
    return false;
  packetPutDigits(out, t.hour(), 2);
  out[2] = ':';
  packetPutDigits(out + 3, t.minute(), 2);
  out[5] = ':';
  packetPutDigits(out + 6, t.second(), 2);
  out[8] = '.';
  packetPutDigits(out + 9, t.msec(), 3);
  return true;
}

// A value as encodeValue's CBOR value encodes it.
void writeValue(CborOut &w, db::FieldType type, const QVariant &v) {
  // Works like encodeValue but puts the bytes straight into the output, without a QCborValue for
  // each cell. The order of the tests matters: a null is written as null before its type is looked
  // at.
  if (!v.isValid() || v.isNull()) {
    w.null();
    return;
  }
  // Room for the longest form, a timestamp of 23 characters, which needs no terminator because
  // w.ascii is given the length.
  char buffer[24];
  switch (type) {
  case db::FieldType::Short:
  case db::FieldType::Long:
  case db::FieldType::AutoInc: w.integer(v.toLongLong()); return;
  case db::FieldType::Number:
  case db::FieldType::Money:
  case db::FieldType::BCD: w.real(v.toDouble()); return;
  case db::FieldType::Logical: w.boolean(v.toBool()); return;
  case db::FieldType::Date:
    if (packetPutDate(buffer, v.toDate()))
      w.ascii(buffer, 10);
    else
      w.text(v.toDate().toString(kDateFormat));
    return;
  case db::FieldType::Time:
    if (packetPutTime(buffer, v.toTime()))
      w.ascii(buffer, 12);
    else
      w.text(v.toTime().toString(kTimeFormat));
    return;
  case db::FieldType::Timestamp: {
    const QDateTime t = v.toDateTime();
    // The date fills places 0 to 9 and the time 11 to 22, leaving place 10 for the T. Should the
    // time fail after the date was written, the buffer is simply not used.
    if (t.isValid() && packetPutDate(buffer, t.date()) && packetPutTime(buffer + 11, t.time())) {
      buffer[10] = 'T';
      w.ascii(buffer, 23);
    } else {
      w.text(t.toString(kDateTimeFormat));
    }
    return;
  }
  case db::FieldType::Graphic:
  case db::FieldType::Binary: w.bytes(v.toByteArray()); return;
  default:
    // A value that already is a QString is read in place, which spares a converted copy for each
    // text cell.
    if (v.typeId() == QMetaType::QString)
      w.text(*static_cast<const QString *>(v.constData()));
    else
      w.text(v.toString());
    return;
  }
}

}  // namespace

// An absent map entry reads as undefined, which is no integer, so it gives `otherwise` just as a
// text or a real number does. decodeFields relies on this for a field without a width.
qint64 cborInteger(const QCborValue &value, qint64 otherwise) {
  return value.isInteger() ? value.toInteger() : otherwise;
}

QCborMap greeting(const QString &program) {
  QCborMap m;
  m.insert(QStringLiteral("protocol"), QString(kProtocolName));
  m.insert(QStringLiteral("version"), kProtocolVersion);
  m.insert(QStringLiteral("program"), program);
  return m;
}

// Both the protocol name and the version must match exactly; there is no agreeing on a lower
// version. The program entry of the greeting is not looked at. A missing entry is neither a string
// nor an integer and so fails the same test.
void checkGreeting(const QCborMap &peer) {
  const QCborValue protocol = peer.value(QStringLiteral("protocol"));
  const QCborValue version = peer.value(QStringLiteral("version"));
  // The peer's words are written as a log line may hold them.
  const QString theirs =
      protocol.isString() ? loggedText(protocol.toString(), 64) : QStringLiteral("an unknown protocol");
  const QString theirVersion = version.isInteger() ? QString::number(version.toInteger()) : QStringLiteral("?");
  if (!protocol.isString() || protocol.toString() != kProtocolName || !version.isInteger() ||
      version.toInteger() != kProtocolVersion)
    throw SyncError(SyncErrorKind::Protocol,
                    QStringLiteral("The other end speaks %1 version %2; this program speaks %3 version %4")
                        .arg(theirs, theirVersion, QString(kProtocolName))
                        .arg(kProtocolVersion));
}

// Dates and times go as tagged text in local time with no zone. A QDate is sent as the start of
// its day, normally "2024-03-05T00:00:00.000", and decodeArg gives it back as a QDateTime. Types
// without a case, 64-bit integers among them, go as text, which decodeArg takes for ArgType::Text
// alone.
QCborValue encodeArg(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Int: return QCborValue(qint64(value.toInt()));
  case QMetaType::QDateTime:
    return QCborValue(QCborKnownTags::DateTimeString, value.toDateTime().toString(kArgDateFormat));
  case QMetaType::QDate:
    return QCborValue(QCborKnownTags::DateTimeString, value.toDate().startOfDay().toString(kArgDateFormat));
  default: return QCborValue(value.toString());
  }
}

// An invalid QVariant says that the value does not fit the type asked for; an empty text is still
// a valid one.
QVariant decodeArg(const QCborValue &value, ArgType type) {
  switch (type) {
  case ArgType::Text: return value.isString() ? QVariant(value.toString()) : QVariant();
  case ArgType::Integer:
    if (value.isInteger() && value.toInteger() >= std::numeric_limits<int>::min() &&
        value.toInteger() <= std::numeric_limits<int>::max())
      return QVariant(int(value.toInteger()));
    return QVariant();
  case ArgType::Date: {
    // Stays empty when the value is no date at all; both parses below then fail and the argument
    // is refused without a separate test.
    QString text;
    if (value.isDateTime())  // Qt reads tag 0 itself
      text = value.taggedValue().toString();
    else if (value.isTag() && value.tag() == QCborTag(QCborKnownTags::DateTimeString) && value.taggedValue().isString())
      text = value.taggedValue().toString();
    if (value.isDateTime() && text.isEmpty())
      return QVariant(value.toDateTime());
    QDateTime t = QDateTime::fromString(text, kArgDateFormat);
    // "2024-03-05T10:20:30" fails the first format for want of its milliseconds and is read here
    // by "yyyy-MM-ddTHH:mm:ss".
    if (!t.isValid())  // without milliseconds
      t = QDateTime::fromString(text, kArgDateFormat.chopped(4));
    return t.isValid() ? QVariant(t) : QVariant();
  }
  }
  return QVariant();
}

QString argTypeName(ArgType type) {
  switch (type) {
  case ArgType::Text: return QStringLiteral("text");
  case ArgType::Integer: return QStringLiteral("a 32-bit integer");
  case ArgType::Date: return QStringLiteral("a date");
  }
  return QString();
}

QString describeArg(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::Int: return QString::number(value.toInt());
  case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  default: {
    // loggedText must run before the quotes are escaped, since it doubles backslashes and would
    // double the ones added for the quotes. Integers are shown without quotes, so the number 5 and
    // the text "5" can be told apart.
    QString text = loggedText(value.toString());
    // The quotes around it stay the text's own: inner ones are escaped.
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
  }
  }
}

QString loggedText(QStringView text, qsizetype maxChars) {
  QString out;
  // The limit counts UTF-16 units, and a negative one is taken as 0.
  const qsizetype kept = qMin(text.size(), qMax<qsizetype>(0, maxChars));
  out.reserve(kept + 16);
  for (qsizetype i = 0; i < kept; ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < kept && text.at(i + 1).isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
      if (QChar::isPrint(code)) {
        out.append(c).append(text.at(i + 1));
        ++i;
        continue;
      }
    }
    if (c == QLatin1Char('\\'))
      out.append(QLatin1String("\\\\"));
    else if (c.isPrint() && !c.isSurrogate())
      out.append(c);
    else if (c.unicode() < 0x100)
      out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
    else
      out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
  }
  // Gives the length of the whole text, not of the part left out.
  if (kept < text.size())
    out.append(QStringLiteral("... (%1 characters)").arg(text.size()));
  return out;
}

QCborMap request(qint64 id, const QString &method, const QVariantList &args) {
  // Arguments are told apart by their place alone, so their order has to be the one the method
  // expects.
  QCborArray a;
  for (const QVariant &v : args)
    a.append(encodeArg(v));
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("method"), method);
  m.insert(QStringLiteral("args"), a);
  return m;
}

QCborMap errorReply(qint64 id, const QString &kind, const QString &message) {
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  // The key "kind" holds the sort of reply, "error" here as "packet" in packetReplyCbor; the
  // parameter `kind`, the wire name of the failure, goes under "error".
  m.insert(QStringLiteral("kind"), QStringLiteral("error"));
  m.insert(QStringLiteral("error"), kind);
  m.insert(QStringLiteral("message"), message);
  return m;
}

SyncPacket &SyncPacket::addField(const QString &name, db::FieldType type, int width, const QString &origin) {
  // Adds to both lists at once, since an origin belongs to the field at the same position. A width
  // is kept for Alpha alone and set to 0 for the other types.
  fields.append(db::FieldDef{name, type, type == db::FieldType::Alpha ? width : 0, false, false});
  origins.append(origin);
  return *this;
}

int SyncPacket::fieldIndex(const QString &name) const {
  for (int i = 0; i < fields.size(); ++i)
    if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString packetTypeName(db::FieldType type) {
  for (const TypeName &t : kTypeNames)
    if (t.type == type)
      return QString::fromLatin1(t.name);
  return QStringLiteral("string");
}

bool packetTypeFromName(const QString &name, db::FieldType &type) {
  // Names must match in exact case, and `type` is left untouched when none does.
  for (const TypeName &t : kTypeNames)
    if (name == QLatin1String(t.name)) {
      type = t.type;
      return true;
    }
  return false;
}

QCborArray encodeFields(const SyncPacket &packet) {
  QCborArray out;
  for (int i = 0; i < packet.fields.size(); ++i) {
    const db::FieldDef &f = packet.fields.at(i);
    QCborMap m;
    m.insert(QStringLiteral("name"), f.name);
    m.insert(QStringLiteral("type"), packetTypeName(f.type));
    // The width is sent just for the type that keeps one; decodeFields takes a missing width as 0.
    if (f.type == db::FieldType::Alpha)
      m.insert(QStringLiteral("width"), f.size);
    m.insert(QStringLiteral("origin"), packet.origins.value(i));
    out.append(m);
  }
  return out;
}

QCborArray encodeRows(const SyncPacket &packet, std::size_t from, std::size_t to) {
  QCborArray out;
  for (std::size_t r = from; r < to && r < packet.rows.size(); ++r) {
    const QVariantList &row = packet.rows[r];
    QCborArray values;
    // Goes by the packet's fields, not the row's length: a short row is filled up with nulls,
    // because value(i) past its end is invalid, and surplus values are dropped.
    for (int i = 0; i < packet.fields.size(); ++i)
      values.append(encodeValue(packet.fields.at(i).type, row.value(i)));
    out.append(values);
  }
  return out;
}

QByteArray packetReplyCbor(qint64 id, const SyncPacket &packet, std::size_t from, std::size_t to, bool first,
                           bool more) {
  // `to` is cut first and `from` then held to it, so the unsigned to - from cannot wrap. With 10
  // rows, from 12 and to 20 both become 10 and the message carries an empty rows array.
  to = std::min(to, packet.rows.size());
  from = std::min(from, to);
  QByteArray out;
  // A row's values take a few bytes each: room for the frame without growing it many times.
  out.reserve(qsizetype(64 + (to - from) * std::size_t(packet.fields.size()) * 8));
  CborOut w(out);
  // Major type 5 is a map, and its count must equal the entries written below: id, kind, fields,
  // rows and more in the first message, only id, rows and more in later ones. An entry added below
  // needs both numbers looked at.
  w.head(5, first ? 5 : 3);
  w.ascii("id", 2);
  w.integer(id);
  if (first) {
    w.ascii("kind", 4);
    w.ascii("packet", 6);
    w.ascii("fields", 6);
    out.append(QCborValue(encodeFields(packet)).toCbor());  // once a packet: as the map gives it
  }
  w.ascii("rows", 4);
  w.head(4, quint64(to - from));
  const int count = int(packet.fields.size());
  QVarLengthArray<db::FieldType, 256> types;
  for (const db::FieldDef &f : packet.fields)
    types.append(f.type);
  // Stands in for the values that a short row lacks, so that each row has exactly the count its
  // head announces.
  static const QVariant missing;
  for (std::size_t r = from; r < to; ++r) {
    const QVariantList &row = packet.rows[r];
    w.head(4, quint64(count));
    for (int i = 0; i < count; ++i)
      writeValue(w, types[i], i < row.size() ? row.at(i) : missing);
  }
  w.ascii("more", 4);
  w.boolean(more);
  return out;
}

void decodeFields(const QCborArray &fields, SyncPacket &packet) {
  // Starts the packet afresh, rows included, so this belongs before the first decodeRows and not
  // between two frames. A throw further down leaves the fields read so far.
  packet.fields.clear();
  packet.origins.clear();
  packet.rows.clear();
  if (fields.isEmpty())
    throw packetError(QStringLiteral("A packet without fields"));
  for (const QCborValue &v : fields) {
    const QCborMap m = v.toMap();
    const QString name = m.value(QStringLiteral("name")).toString();
    db::FieldType type;
    // `type` is set only by a successful packetTypeFromName, and each other outcome throws, so it
    // is not used unset. A name that is not text reads as empty and is refused as well.
    if (!v.isMap() || name.trimmed().isEmpty() || !packetTypeFromName(m.value(QStringLiteral("type")).toString(), type))
      throw packetError(QStringLiteral("The packet's field %1 is not described properly")
                            .arg(name.isEmpty() ? QString::number(packet.fields.size() + 1) : name));
    // fieldIndex ignores case, so "St_No" and "ST_NO" clash; otherwise a lookup by name could
    // never reach the second one.
    if (packet.fieldIndex(name) >= 0)
      throw packetError(QStringLiteral("The packet names the field %1 twice").arg(name));
    // Checked as a 64-bit number, before the cast to int below; a width that is not an integer
    // counts as 0.
    const qint64 width = cborInteger(m.value(QStringLiteral("width")), 0);
    if (width < 0 || width > 65535)
      throw packetError(QStringLiteral("The packet's field %1 has a width of %2").arg(name).arg(width));
    packet.addField(name, type, int(width), m.value(QStringLiteral("origin")).toString());
  }
}

// Appends to the rows already in the packet, whose fields must be set by then. Rows completed
// before an error stay in the packet, so a caller that catches one holds a partial packet.
void decodeRows(QByteArrayView rows, SyncPacket &packet, quint64 maxRows) {
  const uchar *p = reinterpret_cast<const uchar *>(rows.data());
  const uchar *end = p + rows.size();
  const auto damaged = [&packet] {
    // Computed when the error is raised: the rows taken so far plus one, counted over the whole
    // packet and not this frame.
    return packetError(QStringLiteral("Row %1 of the packet is damaged").arg(packet.rows.size() + 1));
  };
  // What is not an array of rows of one value per field, each an array of known length, is
  // read by Qt's CBOR reader and judged as the array form judges it.
  const auto asArray = [&](const uchar *from, const uchar *to) {
    QCborStreamReader reader(from, qsizetype(to - from));
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != to - from)
      throw damaged();
    return value;
  };
  CborHead head;
  // A copy is moved past the head, so that p still points at the whole item if it has to be given
  // to asArray.
  const uchar *first = p;
  if (!readCborHead(first, end, head) || head.major != CborHead::Array || head.indefinite) {
    decodeRows(asArray(p, end).toArray(), packet);
    return;
  }
  p = first;
  // Tested before any room is reserved or a row is read.
  if (head.value > maxRows)
    throw packetError(
        QStringLiteral("A frame of the packet holds %1 rows; at most %2 are taken").arg(head.value).arg(maxRows));
  const int count = int(packet.fields.size());
  QVarLengthArray<db::FieldType, 256> types;
  for (const db::FieldDef &f : packet.fields)
    types.append(f.type);
  // Room for this frame's rows, growing by half at least: a packet comes in dozens of frames, and
  // room for just one more frame each time moved every row taken so far for each frame.
  const std::size_t needed = packet.rows.size() + std::size_t(std::min<quint64>(head.value, quint64(end - p)));
  if (needed > packet.rows.capacity())
    packet.rows.reserve(std::max(needed, packet.rows.capacity() + packet.rows.capacity() / 2));
  for (quint64 n = 0; n < head.value; ++n) {
    const uchar *rowStart = p;
    CborHead row;
    if (!readCborHead(p, end, row))
      throw damaged();
    // An indefinite row with the right number of values is still accepted by the other overload,
    // which also words the error for a wrong count. The row is wrapped in an array of one, as that
    // overload takes a list of rows.
    if (row.major != CborHead::Array || row.indefinite || row.value != quint64(count)) {
      const uchar *after = skipCborItem(rowStart, end);
      if (!after)
        throw damaged();
      decodeRows(QCborArray{asArray(rowStart, after)}, packet);
      p = after;
      continue;
    }
    // Each value is read into its place in the row: no value made and then moved in.
    QVariantList values(count);
    QVariant *slot = values.data();
    for (int i = 0; i < count; ++i) {
      bool ok = false;
      // False means that the bytes cannot be read, ok false that they were read but do not suit
      // the field, hence the two different errors.
      if (!takePacketValue(p, end, types[i], slot[i], ok))
        throw damaged();
      if (!ok)
        throw packetError(QStringLiteral("Row %1 of the packet holds a value of the wrong kind in field %2")
                              .arg(packet.rows.size() + 1)
                              .arg(packet.fields.at(i).name));
    }
    // Added only once each of its values is read, so the packet never holds half a row.
    packet.rows.push_back(std::move(values));
  }
  if (p != end)
    throw packetError(QStringLiteral("The packet's rows are followed by other bytes"));
}

void decodeRows(const QCborArray &rows, SyncPacket &packet) {
  const int count = int(packet.fields.size());
  for (const QCborValue &r : rows) {
    const QCborArray values = r.toArray();
    // The isArray test is needed besides the count: toArray gives an empty array for a value that
    // is none, which would pass for a packet without fields.
    if (!r.isArray() || values.size() != count)
      throw packetError(
          QStringLiteral("Row %1 of the packet does not have one value per field").arg(packet.rows.size() + 1));
    QVariantList row;
    row.reserve(count);
    for (int i = 0; i < count; ++i) {
      bool ok = false;
      row.append(decodeValue(packet.fields.at(i).type, values.at(i), ok));
      if (!ok)
        throw packetError(QStringLiteral("Row %1 of the packet holds a value of the wrong kind in field %2")
                              .arg(packet.rows.size() + 1)
                              .arg(packet.fields.at(i).name));
    }
    packet.rows.push_back(std::move(row));
  }
}

}  // namespace kivo::sync
