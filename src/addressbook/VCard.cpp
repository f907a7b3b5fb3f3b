// vCard reading (2.1, 3.0, 4.0) and writing (3.0, UTF-8).
#include "addressbook/VCard.h"

#include "common/IniFile.h"
#include "common/LineBreaks.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo {

namespace VCardCodec {

const QByteArray kCrLf("\r\n");

// Eight bytes at a time: a byte above 0x7F sets the top bit of its word.
inline bool isAscii(QByteArrayView bytes) {
  const char *const data = bytes.data();
  const qsizetype size = bytes.size();
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 word;
    std::memcpy(&word, data + i, sizeof word);
    if (word & 0x8080808080808080ULL)
      return false;
  }
  for (; i < size; ++i)
    if (uchar(data[i]) >= 0x80)
      return false;
  return true;
}

// Text of bytes: UTF-8 when they are, else Windows-1252 (what old Windows programs wrote).
QString decodeGuess(const QByteArray &bytes) {
  if (isAscii(bytes))
    return QString::fromLatin1(bytes);  // what either would give, without a decoder

  QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError())
    return text;
  return decodeWindows1252(bytes);
}

QString decodeCharset(const QByteArray &bytes, const QString &charset) {
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    // A declared charset holds even where a byte is wrong: one bad byte does not turn the
    // whole value into another code page.
    if (decoder.isValid())
      return decoder.decode(bytes);
  }
  return decodeGuess(bytes);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

QByteArray decodeQuotedPrintable(const QByteArray &in) {
  QByteArray out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '=' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
      out.append(char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2])));
      i += 2;
    } else if (c == '=' && i + 1 == in.size()) {
      break;  // a soft line break left at the very end
    } else {
      out.append(c);
    }
  }
  return out;
}

// Index of the first `sep` outside double quotes in [from, to), or -1.
inline qsizetype findUnquoted(QByteArrayView s, char sep, qsizetype from, qsizetype to) {
  bool quoted = false;
  for (qsizetype i = from; i < to; ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else if (s[i] == sep && !quoted)
      return i;
  }
  return -1;
}

qsizetype findUnquoted(QByteArrayView s, char sep) { return findUnquoted(s, sep, 0, s.size()); }

QString unquote(QString value) {
  if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
    value = value.mid(1, value.size() - 2);
  return value;
}

bool isEncodingWord(const QString &upper) {
  return upper == QLatin1String("QUOTED-PRINTABLE") || upper == QLatin1String("BASE64") ||
         upper == QLatin1String("8BIT") || upper == QLatin1String("7BIT") || upper == QLatin1String("B");
}

inline bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes without the ASCII blanks around them.
inline QByteArrayView trimmedAscii(QByteArrayView bytes) {
  qsizetype from = 0, to = bytes.size();
  while (from < to && isAsciiSpace(bytes[from]))
    ++from;
  while (to > from && isAsciiSpace(bytes[to - 1]))
    --to;
  return bytes.sliced(from, to - from);
}

// Whether ASCII `bytes` spell `upper` in any case.
inline bool equalsAnyCase(QByteArrayView bytes, QByteArrayView upper) {
  if (bytes.size() != upper.size())
    return false;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != upper[i])
      return false;
  }
  return true;
}

bool isEncodingWordAscii(QByteArrayView bytes) {
  return equalsAnyCase(bytes, "QUOTED-PRINTABLE") || equalsAnyCase(bytes, "BASE64") || equalsAnyCase(bytes, "8BIT") ||
         equalsAnyCase(bytes, "7BIT") || equalsAnyCase(bytes, "B");
}

// Strings most cards hold (property and parameter names, common types), made once and shared by
// every line that holds them rather than made again for each; their ASCII bytes are compared
// without making a string.
class SharedTexts {
public:
  SharedTexts(std::initializer_list<const char *> texts) {
    for (const char *text : texts)
      m_entries.push_back({QByteArray(text), QString::fromLatin1(text)});
  }
  // The shared string of exactly these bytes, or nullptr.
  const QString *find(QByteArrayView bytes) const {
    for (const Entry &e : m_entries)
      if (e.bytes.size() == bytes.size() &&
          (bytes.isEmpty() ||
           (e.bytes.front() == bytes.front() && !std::memcmp(e.bytes.data(), bytes.data(), size_t(bytes.size())))))
        return &e.text;
    return nullptr;
  }
  // The shared string of these (Latin-1) bytes, else a new one.
  QString text(QByteArrayView bytes) const {
    const QString *shared = find(bytes);
    return shared ? *shared : QString::fromLatin1(bytes);
  }

private:
  struct Entry {
    QByteArray bytes;
    QString text;
  };
  std::vector<Entry> m_entries;
};

const SharedTexts &propertyNames() {
  static const SharedTexts names{"BEGIN", "END", "VERSION", "N",      "FN",        "TEL",   "EMAIL",
                                 "ADR",   "ORG", "UID",     "NOTE",   "TITLE",     "PHOTO", "BDAY",
                                 "URL",   "REV", "LABEL",   "PRODID", "CATEGORIES"};
  return names;
}

const SharedTexts &paramNames() {
  static const SharedTexts names{"TYPE", "ENCODING", "CHARSET", "PREF", "VALUE"};
  return names;
}

const SharedTexts &paramValues() {
  static const SharedTexts values{"HOME", "WORK", "CELL",  "VOICE", "FAX",  "INTERNET", "PREF", "home",
                                  "work", "cell", "voice", "fax",   "pref", "internet", "UTF-8"};
  return values;
}

// The group and name of a property's first part when it is plain ASCII (as nearly every one
// is): the same rules as for any other text, without making a string of each part.
// 1: a property name; 0: not a property; -1: not ASCII, to be read by the general rules.
inline int asciiName(QByteArrayView part, VCardProperty &p) {
  if (!isAscii(part))
    return -1;
  QByteArrayView name = trimmedAscii(part);
  qsizetype dot = name.size() - 1;
  while (dot >= 0 && name[dot] != '.')
    --dot;
  if (dot >= 0) {
    p.group = QString::fromLatin1(name.first(dot));
    name = name.sliced(dot + 1);
  }
  if (name.isEmpty())
    return 0;
  char upper[32];
  const bool fits = name.size() <= qsizetype(sizeof upper);
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return 0;
    if (fits)
      upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  p.name = fits ? propertyNames().text(QByteArrayView(upper, name.size())) : QString::fromLatin1(name).toUpper();
  return 1;
}

// Index of the first `sep` outside double quotes in text, or -1.
qsizetype findUnquotedChar(QStringView text, QChar sep, qsizetype from) {
  bool quoted = false;
  for (qsizetype i = from; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('"'))
      quoted = !quoted;
    else if (text[i] == sep && !quoted)
      return i;
  }
  return -1;
}

// A parameter's name in upper case; the common ones shared.
QString paramName(QStringView name) {
  static const QString names[] = {QStringLiteral("TYPE"), QStringLiteral("ENCODING"), QStringLiteral("CHARSET"),
                                  QStringLiteral("PREF"), QStringLiteral("VALUE")};
  for (const QString &known : names)
    if (name.compare(known, Qt::CaseInsensitive) == 0 &&
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
      return known;
  return name.toString().toUpper();
}

// The same of ASCII bytes.
QString paramNameAscii(QByteArrayView name) {
  char upper[32];
  if (name.size() > qsizetype(sizeof upper))
    return QString::fromLatin1(name).toUpper();
  for (qsizetype i = 0; i < name.size(); ++i)
    upper[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
  return paramNames().text(QByteArrayView(upper, name.size()));
}

// A parameter value unquoted; the values most cards hold are shared rather than made again for
// every line.
QString paramValue(QStringView value) {
  static const QString values[] = {QStringLiteral("HOME"),  QStringLiteral("WORK"),     QStringLiteral("CELL"),
                                   QStringLiteral("VOICE"), QStringLiteral("FAX"),      QStringLiteral("INTERNET"),
                                   QStringLiteral("PREF"),  QStringLiteral("home"),     QStringLiteral("work"),
                                   QStringLiteral("cell"),  QStringLiteral("voice"),    QStringLiteral("fax"),
                                   QStringLiteral("pref"),  QStringLiteral("internet"), QStringLiteral("UTF-8")};
  for (const QString &known : values)
    if (known == value)
      return known;
  return unquote(value.toString());
}

// The same of ASCII bytes.
QString paramValueAscii(QByteArrayView value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.sliced(1, value.size() - 2);
  return paramValues().text(value);
}

// The next parameter of a property being filled: the one a property read before left in that
// place when there is one (its list of values emptied, keeping its room), else a new one. `used`
// counts the parameters filled.
inline VCardParam &nextParam(QList<VCardParam> &params, qsizetype &used) {
  if (used < params.size()) {
    VCardParam &param = params[used++];
    param.values.clear();
    return param;
  }
  ++used;
  return params.emplace_back();
}

// One parameter (not empty, trimmed) whose text is not all ASCII.
void addParam(const QString &param, QList<VCardParam> &params, qsizetype &used) {
  const qsizetype eq = param.indexOf(QLatin1Char('='));
  VCardParam &vp = nextParam(params, used);
  if (eq < 0) {
    vp.name = isEncodingWord(param.toUpper()) ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
    vp.values << param;
    return;
  }
  vp.name = paramName(QStringView(param).first(eq).trimmed());
  // The values: split at "," outside quotes (afresh from each value's start), each trimmed and
  // unquoted.
  const QStringView values = QStringView(param).sliced(eq + 1);
  for (qsizetype start = 0;;) {
    const qsizetype comma = findUnquotedChar(values, QLatin1Char(','), start);
    const QStringView value = comma < 0 ? values.sliced(start) : values.sliced(start, comma - start);
    vp.values << paramValue(value.trimmed());
    if (comma < 0)
      break;
    start = comma + 1;
  }
}

// The same of an ASCII parameter, read from its bytes.
void addAsciiParam(QByteArrayView param, QList<VCardParam> &params, qsizetype &used) {
  const qsizetype eq = param.indexOf('=');
  VCardParam &vp = nextParam(params, used);
  if (eq < 0) {
    vp.name = isEncodingWordAscii(param) ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
    vp.values << paramValues().text(param);
    return;
  }
  vp.name = paramNameAscii(trimmedAscii(param.first(eq)));
  const QByteArrayView values = param.sliced(eq + 1);
  for (qsizetype start = 0;;) {
    const qsizetype comma = findUnquoted(values, ',', start, values.size());
    const QByteArrayView value = comma < 0 ? values.sliced(start) : values.sliced(start, comma - start);
    vp.values << paramValueAscii(trimmedAscii(value));
    if (comma < 0)
      break;
    start = comma + 1;
  }
}

// Where a line's name and parameters end: its first ":" outside quotes (`colon`, -1 when there is
// none) and the first ";" outside quotes before it (`nameEnd`, the colon when there is none).
void findHead(QByteArrayView line, qsizetype &colon, qsizetype &nameEnd) {
  // The first ":" outside quotes ends the name and parameters; the name ends at the first ";"
  // outside quotes before it, and the parameters follow.
  colon = -1;
  nameEnd = -1;
  // No quote before the first ":", as in nearly every line: that one ends the name and
  // parameters, and the first ";" before it ends the name. The head is short: the first sixteen
  // bytes of a line are looked at at once, else a byte at a time, in one pass.
  const char *const data = line.data();
#if defined(__SSE2__)
  if (line.size() >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
    const unsigned colons = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(':'))));
    if (colons) {
      const unsigned before = (colons & -colons) - 1;  // the bytes before the first colon
      if (!(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')))) & before)) {
        colon = __builtin_ctz(colons);
        const unsigned semicolons = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')))) & before;
        nameEnd = semicolons ? __builtin_ctz(semicolons) : colon;
        return;
      }
    }
  }
#endif
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = data[i];
    if (c == ':') {
      colon = i;
      break;
    }
    if (c == '"')
      break;
    if (c == ';' && nameEnd < 0)
      nameEnd = i;
  }
  if (colon < 0)
    nameEnd = -1;  // a quote, or no colon: read again below, quotes counted
  bool quoted = false;
  for (qsizetype i = 0; colon < 0 && i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ':') {
      colon = i;
      break;
    } else if (!quoted && c == ';' && nameEnd < 0) {
      nameEnd = i;
    }
  }
  if (nameEnd < 0)
    nameEnd = colon;
}

// A line's group and name (into `p`), given where its name ends (findHead); false when it is not
// a property. The parameters are read apart (readParams), only for the lines that keep them.
bool readName(QByteArrayView line, VCardProperty &p, qsizetype colon, qsizetype nameEnd) {
  if (colon <= 0)
    return false;
  p.group = QString();
  const int ascii = asciiName(line.first(nameEnd), p);
  if (ascii == 0)
    return false;
  if (ascii < 0) {
    QString name = QString::fromLatin1(line.first(nameEnd)).trimmed();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
      p.group = name.left(dot);
      name = name.mid(dot + 1);
    }
    if (name.isEmpty())
      return false;
    for (QChar c : std::as_const(name))
      if (!(c.isLetterOrNumber() || c == QLatin1Char('-')))
        return false;
    p.name = name.toUpper();
  }
  return true;
}

// The parameters between a line's name and its colon, into `p.params` (its parameters from a
// property read before refilled in place).
void readParams(QByteArrayView line, qsizetype nameEnd, qsizetype colon, VCardProperty &p) {
  qsizetype used = 0;
  // Each parameter runs to the next ";" outside quotes, quotes counted afresh from its start.
  for (qsizetype from = nameEnd + 1; nameEnd < colon && from <= colon;) {
    qsizetype to = findUnquoted(line, ';', from, colon);
    if (to < 0)
      to = colon;
    const QByteArrayView part = line.sliced(from, to - from);
    from = to + 1;
    if (isAscii(part)) {
      const QByteArrayView param = trimmedAscii(part);
      if (!param.isEmpty())
        addAsciiParam(param, p.params, used);
      continue;
    }
    const QString param = decodeGuess(QByteArray::fromRawData(part.data(), part.size())).trimmed();
    if (!param.isEmpty())
      addParam(param, p.params, used);
  }
  if (used < p.params.size())
    p.params.resize(used);
}

// `to` given the bytes of `from`, in the room it has when that is enough and `to` holds it alone.
inline void assignBytes(QByteArray &to, QByteArrayView from) {
  if (!to.isDetached() || to.capacity() < from.size()) {
    to = from.toByteArray();
    return;
  }
  // The size is set only when it changes: a value as long as the one it replaces, as a field of
  // card after card often is, is copied over it without the call.
  if (to.size() != from.size())
    to.resize(from.size());
  if (!from.isEmpty())
    std::memcpy(to.data(), from.data(), size_t(from.size()));
}

// `from` added at the end of `to`, in the room it has when that is enough.
inline void appendBytes(QByteArray &to, QByteArrayView from) {
  const qsizetype at = to.size();
  to.resize(at + from.size());
  if (!from.isEmpty())
    std::memcpy(to.data() + at, from.data(), size_t(from.size()));
}

// Whether a text (a property's upper-case name, say) is `upper`, compared without a call per character.
inline bool isName(const QString &name, QLatin1StringView upper) {
  if (name.size() != upper.size())
    return false;
  for (qsizetype i = 0; i < name.size(); ++i)
    if (name[i].unicode() != upper[i].unicode())
      return false;
  return true;
}

// Whether a BEGIN or END line's value is "VCARD": any case, blanks (Latin-1's too) around it.
bool isVCardWord(QByteArrayView value) {
  const auto blank = [](char c) { return isAsciiSpace(c) || uchar(c) == 0x85 || uchar(c) == 0xA0; };
  qsizetype from = 0, to = value.size();
  while (from < to && blank(value[from]))
    ++from;
  while (to > from && blank(value[to - 1]))
    --to;
  return equalsAnyCase(value.sliced(from, to - from), "VCARD");
}

bool isQuotedPrintableHead(QByteArrayView view) {
  const qsizetype colon = findUnquoted(view, ':');
  return colon > 0 && view.first(colon).toByteArray().toUpper().contains("QUOTED-PRINTABLE");
}

// Folds a line at 75 octets without splitting a UTF-8 sequence.
QByteArray fold(const QString &line) {
  const QByteArray bytes = line.toUtf8();
  QByteArray out;
  qsizetype pos = 0;
  int limit = 75;
  while (bytes.size() - pos > limit) {
    qsizetype cut = pos + limit;
    while (cut > pos + 1 && (uchar(bytes[cut]) & 0xC0) == 0x80)
      --cut;
    out += bytes.mid(pos, cut - pos) + kCrLf + ' ';
    pos = cut;
    limit = 74;
  }
  out += bytes.mid(pos) + kCrLf;
  return out;
}

QString paramText(const QString &value) {
  if (value.contains(QLatin1Char(':')) || value.contains(QLatin1Char(';')) || value.contains(QLatin1Char(',')))
    return QLatin1Char('"') + QString(value).remove(QLatin1Char('"')) + QLatin1Char('"');
  return value;
}

// The line of a property whose value (already escaped) was set here: written as 3.0 text, so
// the 2.1 encodings and value types of the old value go.
void rebuild(VCardProperty &p, const QString &escapedValue) {
  QList<VCardParam> kept;
  for (const VCardParam &param : std::as_const(p.params))
    if (param.name != QLatin1String("ENCODING") && param.name != QLatin1String("CHARSET") &&
        param.name != QLatin1String("VALUE"))
      kept << param;
  p.params = kept;
  QString line = p.group.isEmpty() ? p.name : p.group + QLatin1Char('.') + p.name;
  for (const VCardParam &param : std::as_const(p.params)) {
    QStringList values;
    for (const QString &v : param.values)
      values << paramText(v);
    line += QLatin1Char(';') + param.name + QLatin1Char('=') + values.join(QLatin1Char(','));
  }
  line += QLatin1Char(':') + escapedValue;
  p.value = escapedValue.toUtf8();
  p.line = line;
}

// A name looked for in upper case (as names are kept): an ASCII name is compared letter by letter
// without making an upper-case copy; any other is upper-cased once.
class UpperName {
public:
  explicit UpperName(const QString &name) : m_name(name) {
    m_ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!m_ascii)
      m_upper = name.toUpper();
  }
  bool matches(const QString &upper) const {
    if (!m_ascii)
      return upper == m_upper;
    if (upper.size() != m_name.size())
      return false;
    for (qsizetype i = 0; i < upper.size(); ++i) {
      const char16_t c = m_name[i].unicode();
      if ((c >= 'a' && c <= 'z' ? char16_t(c - 'a' + 'A') : c) != upper[i].unicode())
        return false;
    }
    return true;
  }

private:
  const QString &m_name;
  QString m_upper;
  bool m_ascii = true;
};

QStringList splitStructured(const QString &text) {
  // Parts between the ";" not escaped by a backslash, escapes kept; an empty part is null.
  const auto part = [&text](qsizetype from, qsizetype to) { return to > from ? text.mid(from, to - from) : QString(); };
  QStringList parts;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      ++i;
    } else if (c == QLatin1Char(';')) {
      parts << part(start, i);
      start = i + 1;
    }
  }
  parts << part(start, text.size());
  return parts;
}

}  // namespace VCardCodec

using namespace VCardCodec;

QString VCardEscape(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\\'))
      out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
      continue;  // CR LF is one line end
    else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
      out += QLatin1String("\\n");
    else if (c == QLatin1Char(',') || c == QLatin1Char(';'))
      out += QLatin1Char('\\') + c;
    else
      out += c;
  }
  return out;
}

QString VCardUnescape(const QString &text) {
  if (!text.isEmpty() && !text.contains(QLatin1Char('\\')))
    return text;  // nothing escaped
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\\') || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const QChar next = text[++i];
    if (next == QLatin1Char('n') || next == QLatin1Char('N'))
      out += QLatin1Char('\n');
    else
      out += next;  // "\\", "\,", "\;", "\:" and any other escaped character stand for themselves
  }
  return out;
}

namespace VCardCodec {

// Whether a type is already as types() gives it: upper-case ASCII without blanks around it or
// commas in it.
bool isPlainUpperType(const QString &type) {
  for (const QChar c : type) {
    const char16_t u = c.unicode();
    if (u >= 0x80 || (u >= 'a' && u <= 'z') || u == ',' || u <= ' ')
      return false;
  }
  return true;
}

}  // namespace VCardCodec

QStringList VCardProperty::types() const {
  QStringList out;
  for (const VCardParam &p : params)
    if (isName(p.name, QLatin1StringView("TYPE")))
      for (const QString &v : p.values) {
        if (v.isEmpty())
          continue;
        if (isPlainUpperType(v)) {
          out << v;
          continue;
        }
        if (!v.contains(QLatin1Char(','))) {
          out << v.trimmed().toUpper();  // one type: no list to split
          continue;
        }
        for (const QString &t : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
          out << t.trimmed().toUpper();
      }
  return out;
}

bool VCardProperty::isOfType(QLatin1StringView type) const { return firstOfTypes(&type, 1) == 0; }

qsizetype VCardProperty::firstOfTypes(const QLatin1StringView types[], qsizetype count) const {
  const auto printable = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; };
  // Whether an ASCII word is the type without regard to case.
  const auto sameAscii = [](QStringView word, QLatin1StringView type) {
    if (word.size() != type.size())
      return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
      const char16_t u = word[i].unicode();
      if ((u >= 'a' && u <= 'z' ? char16_t(u - 'a' + 'A') : u) != char16_t(uchar(type[i].toLatin1())))
        return false;
    }
    return true;
  };
  // The lowest index found so far: a word can only lower it, and the first type ends the search.
  qsizetype found = count;
  // Each TYPE value's comma-separated words, as types() takes them; a word that is not all ASCII
  // is upper-cased as types() does before it is compared.
  for (const VCardParam &p : params)
    if (isName(p.name, QLatin1StringView("TYPE")))
      for (const QString &v : p.values)
        for (qsizetype start = 0; start < v.size();) {
          qsizetype comma = start;
          bool ascii = true;
          for (; comma < v.size() && v[comma] != QLatin1Char(','); ++comma)
            ascii = ascii && v[comma].unicode() < 0x80;
          QStringView word = QStringView(v).sliced(start, comma - start);
          if (word.isEmpty() || !printable(word.front()) || !printable(word.back()))
            word = word.trimmed();
          const QString upper = ascii ? QString() : word.toString().toUpper();
          for (qsizetype t = 0; t < found; ++t)
            if (ascii ? sameAscii(word, types[t]) : upper.compare(types[t], Qt::CaseInsensitive) == 0) {
              if (t == 0)
                return 0;
              found = t;
              break;
            }
          start = comma + 1;
        }
  return found < count ? found : -1;
}

QString VCardProperty::param(const QString &paramName) const {
  if (params.isEmpty())
    return QString();
  const UpperName upper(paramName);
  for (const VCardParam &p : params)
    if (upper.matches(p.name) && !p.values.isEmpty())
      return p.values.first();
  return QString();
}

int VCardProperty::preference() const {
  bool ok = false;
  const int pref = param(QStringLiteral("PREF")).toInt(&ok);
  if (ok && pref >= 1 && pref <= 100)
    return pref;
  return hasType(QStringLiteral("PREF")) ? 1 : 100;
}

namespace VCardCodec {

// A property's encoding (upper case) and charset: the first value of its first ENCODING and
// CHARSET parameters, as param() gives them, found in one pass.
void encodingOf(const QList<VCardParam> &params, QString &encoding, QString &charset) {
  bool haveEncoding = false, haveCharset = false;
  for (const VCardParam &p : params) {
    if (p.values.isEmpty())
      continue;
    if (!haveEncoding && isName(p.name, QLatin1StringView("ENCODING"))) {
      encoding = p.values.first().toUpper();
      haveEncoding = true;
    } else if (!haveCharset && isName(p.name, QLatin1StringView("CHARSET"))) {
      charset = p.values.first();
      haveCharset = true;
    }
  }
}

bool hasBackslash(QByteArrayView bytes) {
  return !bytes.isEmpty() && std::memchr(bytes.data(), '\\', size_t(bytes.size()));
}

}  // namespace VCardCodec

QString VCardProperty::text() const {
  QString encoding, charset;
  encodingOf(params, encoding, charset);
  if (encoding == QLatin1String("BASE64") || encoding == QLatin1String("B"))
    return QString::fromLatin1(value);
  if (encoding != QLatin1String("QUOTED-PRINTABLE") && charset.isEmpty() && isAscii(value)) {
    // Plain ASCII, as nearly every value is: its text is its bytes, unescaped when it holds a
    // backslash.
    const QString text = QString::fromLatin1(value);
    return hasBackslash(value) || text.isEmpty() ? VCardUnescape(text) : text;
  }
  QString decoded = encoding == QLatin1String("QUOTED-PRINTABLE") ? decodeCharset(decodeQuotedPrintable(value), charset)
                                                                  : decodeCharset(value, charset);
  return VCardUnescape(decoded);
}

namespace VCardCodec {

// The end of the part of a structured value of plain ASCII that begins at `start`: the first ";"
// that no backslash escapes, or the end. `escaped` tells whether the part holds a backslash.
// Parts are short: they are looked at a byte at a time, which costs less than a call to find each
// ";" and backslash.
qsizetype asciiPartEnd(QByteArrayView value, qsizetype start, bool &escaped) {
  const char *const data = value.data();
  const qsizetype size = value.size();
  escaped = false;
  for (qsizetype i = start; i < size; ++i) {
    if (data[i] == ';')
      return i;
    if (data[i] == '\\') {
      escaped = true;
      ++i;  // the character after it is taken as it is
    }
  }
  return size;
}

// A part of a structured value of plain ASCII as components() gives it: taken where it lies
// rather than from a decoded copy of the whole value, and unescaped only when it holds a
// backslash.
QString asciiPart(QByteArrayView value, qsizetype start, qsizetype end, bool escaped) {
  if (end == start)
    return QStringLiteral("");  // empty, not null (as a decoded part is), and nothing made
  const QString text = QString::fromLatin1(value.data() + start, end - start);
  return escaped ? VCardUnescape(text) : text;
}

}  // namespace VCardCodec

QStringList VCardProperty::components() const {
  QString encoding, charset;
  encodingOf(params, encoding, charset);
  if (encoding != QLatin1String("QUOTED-PRINTABLE") && charset.isEmpty() && isAscii(value)) {
    // Plain ASCII, as nearly every value is: each part is made where it lies, in a list made
    // once with room for a part at each ";".
    QStringList parts;
    parts.reserve(value.count(';') + 1);
    for (qsizetype start = 0;;) {
      bool escaped = false;
      const qsizetype end = asciiPartEnd(value, start, escaped);
      parts << asciiPart(value, start, end, escaped);
      if (end >= value.size())
        return parts;
      start = end + 1;
    }
  }
  const QString decoded = encoding == QLatin1String("QUOTED-PRINTABLE")
                              ? decodeCharset(decodeQuotedPrintable(value), charset)
                              : decodeCharset(value, charset);
  QStringList parts = splitStructured(decoded);
  for (QString &part : parts)
    part = VCardUnescape(part);
  return parts;
}

QString VCardProperty::component(qsizetype index) const {
  QString encoding, charset;
  encodingOf(params, encoding, charset);
  if (index < 0 || encoding == QLatin1String("QUOTED-PRINTABLE") || !charset.isEmpty() || !isAscii(value))
    return components().value(index);
  // Plain ASCII: the parts before it are passed over without being made.
  for (qsizetype start = 0, part = 0;; ++part) {
    bool escaped = false;
    const qsizetype end = asciiPartEnd(value, start, escaped);
    if (part == index)
      return asciiPart(value, start, end, escaped);
    if (end >= value.size())
      return QString();
    start = end + 1;
  }
}

namespace VCardCodec {

// Whether a property's value is its text as it stands: ASCII, neither quoted-printable nor in a
// CHARSET (the other encodings take ASCII as it is), as text() and components() tell it.
bool isPlainValue(const VCardProperty &p) {
  if (!isAscii(p.value))
    return false;
  QString encoding, charset;
  encodingOf(p.params, encoding, charset);
  return encoding != QLatin1String("QUOTED-PRINTABLE") && charset.isEmpty();
}

}  // namespace VCardCodec

QByteArrayView VCardProperty::plainText() const {
  if (value.isEmpty() || hasBackslash(value) || !isPlainValue(*this))
    return {};
  return value;
}

void VCardProperty::plainComponents(QByteArrayView parts[], qsizetype count) const {
  for (qsizetype i = 0; i < count; ++i)
    parts[i] = QByteArrayView();
  if (value.isEmpty() || !isPlainValue(*this))
    return;
  // Parts end at each ";" that no backslash escapes; a part holding a backslash is made by
  // component(), which unescapes it.
  const char *const data = value.constData();
  const qsizetype size = value.size();
  bool escaped = false;
  for (qsizetype i = 0, start = 0, part = 0; part < count; ++i) {
    if (i == size || data[i] == ';') {
      if (!escaped && i > start)
        parts[part] = QByteArrayView(data + start, i - start);
      if (i == size)
        break;
      ++part;
      start = i + 1;
      escaped = false;
    } else if (data[i] == '\\') {
      escaped = true;
      if (i + 1 < size)
        ++i;  // the character after it is taken as it is
    }
  }
}

namespace {

// Whether a logical line is "END:VCARD", in any case and with blanks around its words.
bool isCardEnd(QByteArrayView line) {
  if (line.size() > 32)
    return false;  // a long line (a folded photo, say) is never one
  const QByteArray text = line.trimmed().toByteArray().toUpper();
  const qsizetype colon = text.indexOf(':');
  return colon > 0 && text.first(colon).trimmed() == "END" && text.sliced(colon + 1).trimmed() == "VCARD";
}

}  // namespace

QList<VCard> VCard::parse(const QByteArray &data, QStringList *problems) {
  QList<VCard> cards;
  read(
      data, [&cards](const VCard &card) { cards << card; }, problems);
  return cards;
}

void VCard::read(const QByteArray &data, const std::function<void(const VCard &)> &each, QStringList *problems,
                 bool keepLines) {
  const auto report = [problems](const QString &text) {
    if (problems)
      *problems << text;
  };
  // The card being read, handed on once it is complete and then refilled for the next: its
  // properties are refilled in place (their strings and lists keeping their room) while no one
  // else holds them, so that a file of thousands of cards makes its lists about once.
  VCard card;
  qsizetype kept = 0;  // the properties of the card so far; the list may hold more, to refill
  bool inCard = false;
  int lineNo = 0;
  // The head (name and parameters, up to the colon) each place of the card's list was last filled
  // from, while its group, name and parameters are still what that head gives; empty: none. A
  // line whose head is the same, as the same property of the next card's mostly is, keeps them
  // as they are rather than reading them again.
  std::vector<QByteArray> heads;
  // The names of the last few heads read afresh (BEGIN, VERSION and END among them, which no
  // place keeps), each with its head; empty: none.
  struct NamedHead {
    QByteArray head;
    VCardProperty named;  // its group and name
  };
  NamedHead recent[4];
  unsigned nextRecent = 0;
  bool versionRead = false;  // whether the card has had its VERSION line
  int beginLine = 0;         // the line of the data the card's BEGIN is on
  const auto closeCard = [&](bool cutShort) {
    if (card.m_properties.size() > kept) {
      card.m_properties.resize(kept);
      for (std::size_t i = std::size_t(kept); i < heads.size(); ++i)
        heads[i].resize(0);
    }
    if (!versionRead)
      card.m_version.clear();
    card.m_line = beginLine;
    card.m_cutShort = cutShort;
    each(card);
    versionRead = false;
    if (!card.m_properties.isDetached()) {
      card.m_properties.clear();  // kept by `each`: the next card starts a list of its own
      for (QByteArray &head : heads)
        head.resize(0);
    }
    kept = 0;
  };
  // One logical line, beginning on line `dataLine` of the data: a property, or a line to report.
  const auto take = [&](QByteArrayView bytes, int dataLine) {
    ++lineNo;
    qsizetype colon = 0, nameEnd = 0;
    findHead(bytes, colon, nameEnd);
    const auto isHead = [&](const QByteArray &head) {
      return colon > 0 && head.size() == colon && !std::memcmp(head.constData(), bytes.data(), std::size_t(colon));
    };
    // The place the line is read into when it is kept, and whether it already holds this head.
    if (heads.size() <= std::size_t(kept))
      heads.resize(std::size_t(kept) + 1);
    QByteArray &head = heads[std::size_t(kept)];
    const bool known = kept < card.m_properties.size() && isHead(head);
    const VCardProperty *named = known ? &std::as_const(card.m_properties)[kept] : nullptr;
    for (std::size_t i = 0; !named && i < std::size(recent); ++i)
      if (isHead(recent[i].head))
        named = &recent[i].named;
    if (!named) {
      NamedHead &fresh = recent[nextRecent++ % std::size(recent)];
      fresh.head.resize(0);
      if (!readName(bytes, fresh.named, colon, nameEnd)) {
        report(QStringLiteral("line %1 is not a property").arg(lineNo));
        return;
      }
      assignBytes(fresh.head, bytes.first(colon));
      named = &fresh.named;
    }
    const QString &name = named->name;
    const QByteArrayView value = bytes.sliced(colon + 1);
    const bool begin = isName(name, QLatin1StringView("BEGIN")), end = isName(name, QLatin1StringView("END"));
    const bool vcard = (begin || end) && isVCardWord(value);
    if (begin && vcard) {
      if (inCard) {
        report(QStringLiteral("a card without END before line %1").arg(lineNo));
        closeCard(false);
      }
      inCard = true;
      beginLine = dataLine;
    } else if (!inCard) {
      report(QStringLiteral("line %1 lies outside a card").arg(lineNo));
    } else if (end && vcard) {
      closeCard(false);
      inCard = false;
    } else if (isName(name, QLatin1StringView("VERSION"))) {
      // The version of the card before, when it is the same, is kept rather than made again.
      if (card.m_version.isEmpty() || !isName(card.m_version, QLatin1StringView(value)))
        card.m_version = QString::fromLatin1(value).trimmed();
      versionRead = true;
    } else {
      VCardProperty &p = kept < card.m_properties.size() ? card.m_properties[kept] : card.m_properties.emplace_back();
      if (!known) {
        p.group = named->group;
        p.name = named->name;
        readParams(bytes, nameEnd, colon, p);
        assignBytes(head, bytes.first(colon));
      }
      assignBytes(p.value, value);
      if (keepLines)
        p.line = decodeGuess(QByteArray::fromRawData(bytes.data(), bytes.size()));
      else if (!p.line.isNull())
        p.line = QString();
      ++kept;
    }
  };

  // Physical lines to logical ones: folding, then 2.1 quoted-printable soft line breaks. A
  // logical line of one physical line is read where it lies; only one continued over several
  // is put together.
  const QByteArrayView all(data);
  QByteArrayView single;  // the pending logical line when it is one physical line
  QByteArray joined;      // the pending logical line when it is put together
  bool pending = false, isJoined = false, softBreak = false;
  int dataLine = 0;     // the line of the data being looked at
  int pendingLine = 0;  // the line the pending logical line begins on
  const auto current = [&] { return isJoined ? QByteArrayView(joined) : single; };
  const auto toJoined = [&] {
    if (!isJoined) {
      assignBytes(joined, single);
      isJoined = true;
    }
  };
  // A line ends at LF, CR LF or a CR alone (old Macintosh files); the CRs just before an LF are
  // part of its end (some phones end lines with CR CR LF).
  LineBreaks breaks(all);
  for (qsizetype pos = 0; pos <= all.size();) {
    const qsizetype end = breaks.next(pos);
    qsizetype next = end + 1;
    if (end < all.size() && all[end] == '\r') {
      qsizetype j = end;
      while (j < all.size() && all[j] == '\r')
        ++j;
      next = j == all.size() || all[j] == '\n' ? j + 1 : end + 1;
    }
    const QByteArrayView line = all.sliced(pos, end - pos);
    pos = next;
    ++dataLine;
    // A folded line first: a fold may well fall just after a "=" of a quoted-printable value. A
    // card's END is never continued: an indented line after it begins what follows.
    if (pending && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t') && !isCardEnd(current())) {
      toJoined();
      appendBytes(joined, line.sliced(1));
    } else if (pending && softBreak) {
      toJoined();
      joined.chop(1);  // the "=" of the soft break
      appendBytes(joined, line);
    } else if (std::all_of(line.begin(), line.end(), isAsciiSpace)) {
      softBreak = false;
      continue;
    } else {
      if (pending)
        take(current(), pendingLine);
      single = line;
      pendingLine = dataLine;
      pending = true;
      isJoined = false;
    }
    const QByteArrayView logical = current();
    softBreak = logical.endsWith('=') && isQuotedPrintableHead(logical);
  }
  if (pending)
    take(current(), pendingLine);
  if (inCard) {
    closeCard(true);
    report(QStringLiteral("the last card has no END"));
  }
}

QByteArray VCard::toBytes() const {
  QByteArray out("BEGIN:VCARD\r\nVERSION:3.0\r\n");
  for (const VCardProperty &p : m_properties)
    out += fold(p.line);
  out += "END:VCARD\r\n";
  return out;
}

int VCard::indexOf(const QString &name) const {
  for (int i = 0; i < m_properties.size(); ++i)
    if (m_properties[i].name == name)
      return i;
  return -1;
}

const VCardProperty *VCard::find(const QString &name) const {
  const UpperName upper(name);
  for (const VCardProperty &p : m_properties)
    if (upper.matches(p.name))
      return &p;
  return nullptr;
}

int VCard::phoneIndex(PhoneKind kind) const {
  // The business fax first: a home fax only when there is no other.
  if (kind == PhoneKind::Fax)
    for (int i = 0; i < m_properties.size(); ++i)
      if (m_properties[i].name == QLatin1String("TEL") && m_properties[i].hasType(QStringLiteral("FAX")) &&
          m_properties[i].hasType(QStringLiteral("WORK")))
        return i;
  for (int i = 0; i < m_properties.size(); ++i) {
    const VCardProperty &p = m_properties[i];
    if (p.name != QLatin1String("TEL"))
      continue;
    const QStringList t = p.types();
    const bool fax = t.contains(QLatin1String("FAX"));
    const bool cell = t.contains(QLatin1String("CELL"));
    switch (kind) {
    case PhoneKind::Fax:
      if (fax)
        return i;
      break;
    case PhoneKind::Mobile:
      if (cell && !fax)
        return i;
      break;
    case PhoneKind::Home:
      if (t.contains(QLatin1String("HOME")) && !fax && !cell)
        return i;
      break;
    case PhoneKind::Work:
      if (t.contains(QLatin1String("WORK")) && !fax && !cell)
        return i;
      break;
    }
  }
  return -1;
}

int VCard::addressIndex() const {
  int best = -1;
  for (int i = 0; i < m_properties.size(); ++i)
    if (m_properties[i].name == QLatin1String("ADR") &&
        (best < 0 || m_properties[i].preference() < m_properties[best].preference()))
      best = i;
  return best;
}

QString VCard::Uid() const {
  const VCardProperty *p = find(QStringLiteral("UID"));
  return p ? p->text().trimmed() : QString();
}
QString VCard::FullName() const {
  const VCardProperty *p = find(QStringLiteral("FN"));
  return p ? p->text().trimmed() : QString();
}
QString VCard::LastName() const {
  const VCardProperty *p = find(QStringLiteral("N"));
  return p ? p->component(0).trimmed() : QString();
}
QString VCard::FirstName() const {
  const VCardProperty *p = find(QStringLiteral("N"));
  return p ? p->component(1).trimmed() : QString();
}
QString VCardPhoneNumber(const QString &text, bool staffExtension) {
  // Most numbers are written as they are dialled: passed over at their first character.
  const bool mayBeUri = !text.isEmpty() && (text[0] == u't' || text[0] == u'T');
  if (!mayBeUri || !text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
    return text;
  if (!staffExtension)
    return text.mid(4);
  const QStringList parts = text.sliced(4).split(QLatin1Char(';'));
  QString number = parts.value(0);
  for (const QString &part : parts.mid(1))
    if (part.startsWith(QLatin1String("ext="), Qt::CaseInsensitive))
      number += QStringLiteral(" x") + part.mid(4);
  return number;
}

QString VCard::Phone(PhoneKind kind) const {
  const int i = phoneIndex(kind);
  return i < 0 ? QString() : VCardPhoneNumber(m_properties[i].text().trimmed());
}
QString VCard::Email() const {
  const VCardProperty *p = find(QStringLiteral("EMAIL"));
  return p ? p->text().trimmed() : QString();
}
QString VCard::Company() const {
  const VCardProperty *p = find(QStringLiteral("ORG"));
  return p ? p->component(0).trimmed() : QString();
}
// A street's lines as written, each without blanks around it and without empty lines after the
// last: an empty first line stays, so the line below it is not taken for the first.
namespace {
QString vcardTrimmedLines(const QString &text) {
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (QString &line : lines)
    line = line.trimmed();
  while (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines.join(QLatin1Char('\n'));
}
}  // namespace

QString VCard::AddressStreet() const {
  const int i = addressIndex();
  if (i < 0)
    return QString();
  // Some address books put the whole street in the extended address and leave the street empty.
  const QString street = vcardTrimmedLines(m_properties[i].component(2));
  return street.isEmpty() ? vcardTrimmedLines(m_properties[i].component(1)) : street;
}
QString VCard::AddressCity() const {
  const int i = addressIndex();
  return i < 0 ? QString() : m_properties[i].component(3).trimmed();
}

void VCard::setSimple(int index, const QString &name, const QString &value, const QString &defaultType) {
  if (value.isEmpty()) {
    if (index >= 0)
      m_properties.removeAt(index);
    return;
  }
  if (index < 0) {
    VCardProperty p;
    p.name = name;
    if (!defaultType.isEmpty())
      p.params << VCardParam{QStringLiteral("TYPE"), {defaultType}};
    rebuild(p, VCardEscape(value));
    m_properties << p;
    return;
  }
  rebuild(m_properties[index], VCardEscape(value));
}

void VCard::setStructured(int index, const QString &name, QStringList parts, const QList<int> &set,
                          const QStringList &values) {
  if (index >= 0)
    parts = m_properties[index].components();
  for (int i = 0; i < set.size(); ++i) {
    while (parts.size() <= set[i])
      parts << QString();
    parts[set[i]] = values[i];
  }
  const bool empty = std::all_of(parts.cbegin(), parts.cend(), [](const QString &s) { return s.trimmed().isEmpty(); });
  if (empty) {
    if (index >= 0)
      m_properties.removeAt(index);
    return;
  }
  QStringList escaped;
  for (const QString &part : std::as_const(parts))
    escaped << VCardEscape(part);
  if (index < 0) {
    VCardProperty p;
    p.name = name;
    rebuild(p, escaped.join(QLatin1Char(';')));
    m_properties << p;
    return;
  }
  rebuild(m_properties[index], escaped.join(QLatin1Char(';')));
}

void VCard::setUid(const QString &uid) { setSimple(indexOf(QStringLiteral("UID")), QStringLiteral("UID"), uid); }
void VCard::setFullName(const QString &fullName) {
  setSimple(indexOf(QStringLiteral("FN")), QStringLiteral("FN"), fullName);
}
void VCard::setName(const QString &lastName, const QString &firstName) {
  setStructured(indexOf(QStringLiteral("N")), QStringLiteral("N"), QStringList(5), {0, 1}, {lastName, firstName});
}
void VCard::setPhone(PhoneKind kind, const QString &number) {
  static const char *const defaults[] = {"HOME,VOICE", "WORK,VOICE", "CELL,VOICE", "WORK,FAX"};
  setSimple(phoneIndex(kind), QStringLiteral("TEL"), number, QLatin1String(defaults[int(kind)]));
}
void VCard::setEmail(const QString &email) {
  setSimple(indexOf(QStringLiteral("EMAIL")), QStringLiteral("EMAIL"), email, QStringLiteral("INTERNET"));
}
void VCard::setCompany(const QString &company) {
  const int i = indexOf(QStringLiteral("ORG"));
  if (company.isEmpty()) {
    if (i >= 0)
      m_properties.removeAt(i);
    return;
  }
  setStructured(i, QStringLiteral("ORG"), QStringList(1), {0}, {company});
}
void VCard::setAddress(const QString &street, const QString &city) {
  setStructured(addressIndex(), QStringLiteral("ADR"), QStringList(7), {2, 3}, {street, city});
}

}  // namespace kivo
