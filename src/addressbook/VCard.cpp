// vCard reading (2.1, 3.0, 4.0) and writing (3.0, UTF-8).
#include "addressbook/VCard.h"

#include "common/IniFile.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace kivo {

namespace VCardCodec {

const QByteArray kCrLf("\r\n");

bool isAscii(QByteArrayView bytes) {
  for (char c : bytes)
    if (uchar(c) >= 0x80)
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

// Index of the first `sep` outside double quotes, or -1.
qsizetype findUnquoted(const QByteArray &s, char sep, qsizetype from = 0) {
  bool quoted = false;
  for (qsizetype i = from; i < s.size(); ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else if (s[i] == sep && !quoted)
      return i;
  }
  return -1;
}

QList<QByteArray> splitUnquoted(const QByteArray &s, char sep) {
  QList<QByteArray> parts;
  qsizetype start = 0;
  for (;;) {
    const qsizetype at = findUnquoted(s, sep, start);
    if (at < 0) {
      parts << s.mid(start);
      return parts;
    }
    parts << s.mid(start, at - start);
    start = at + 1;
  }
}

QString unquote(QString value) {
  if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
    value = value.mid(1, value.size() - 2);
  return value;
}

bool isEncodingWord(const QString &upper) {
  return upper == QLatin1String("QUOTED-PRINTABLE") || upper == QLatin1String("BASE64") ||
         upper == QLatin1String("8BIT") || upper == QLatin1String("7BIT") || upper == QLatin1String("B");
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The names of the properties most cards hold, shared rather than made again for every line.
QString knownName(QByteArrayView upper) {
  static const QString names[] = {
      QStringLiteral("BEGIN"), QStringLiteral("END"),    QStringLiteral("VERSION"),   QStringLiteral("N"),
      QStringLiteral("FN"),    QStringLiteral("TEL"),    QStringLiteral("EMAIL"),     QStringLiteral("ADR"),
      QStringLiteral("ORG"),   QStringLiteral("UID"),    QStringLiteral("NOTE"),      QStringLiteral("TITLE"),
      QStringLiteral("PHOTO"), QStringLiteral("BDAY"),   QStringLiteral("URL"),       QStringLiteral("REV"),
      QStringLiteral("LABEL"), QStringLiteral("PRODID"), QStringLiteral("CATEGORIES")};
  for (const QString &name : names)
    if (name.size() == upper.size() && QLatin1StringView(upper) == name)
      return name;
  return QString::fromLatin1(upper);
}

// The group and name of a property's first part when it is plain ASCII (as nearly every one
// is): the same rules as for any other text, without making a string of each part.
// 1: a property name; 0: not a property; -1: not ASCII, to be read by the general rules.
int asciiName(QByteArrayView part, VCardProperty &p) {
  if (!isAscii(part))
    return -1;
  qsizetype from = 0, to = part.size();
  while (from < to && isAsciiSpace(part[from]))
    ++from;
  while (to > from && isAsciiSpace(part[to - 1]))
    --to;
  QByteArrayView name = part.sliced(from, to - from);
  const qsizetype dot = name.lastIndexOf('.');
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
  p.name = fits ? knownName(QByteArrayView(upper, name.size())) : QString::fromLatin1(name).toUpper();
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

// Parses one unfolded line's group, name and parameters, with `rawValue` the bytes after its
// colon; false when it is not a property. The value and the line are the caller's to keep.
bool parseLine(QByteArrayView line, VCardProperty &p, QByteArrayView &rawValue) {
  const QByteArray bytes = QByteArray::fromRawData(line.data(), line.size());
  const qsizetype colon = findUnquoted(bytes, ':');
  if (colon <= 0)
    return false;
  // The name ends at the first ";" outside quotes before the colon; the parameters follow it.
  qsizetype nameEnd = findUnquoted(bytes, ';');
  const bool hasParams = nameEnd >= 0 && nameEnd < colon;
  if (!hasParams)
    nameEnd = colon;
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
  // Each parameter runs to the next ";" outside quotes, quotes counted afresh from its start.
  for (qsizetype from = nameEnd + 1; hasParams && from <= colon;) {
    qsizetype to = findUnquoted(bytes, ';', from);
    if (to < 0 || to > colon)
      to = colon;
    const QByteArrayView part = line.sliced(from, to - from);
    from = to + 1;
    const QString param =
        (isAscii(part) ? QString::fromLatin1(part) : decodeGuess(QByteArray::fromRawData(part.data(), part.size())))
            .trimmed();
    if (param.isEmpty())
      continue;
    const qsizetype eq = param.indexOf(QLatin1Char('='));
    VCardParam vp;
    if (eq < 0) {
      const QString upper = param.toUpper();
      vp.name = isEncodingWord(upper) ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
      vp.values << param;
    } else {
      vp.name = paramName(QStringView(param).first(eq).trimmed());
      // The values: split at "," outside quotes (afresh from each value's start), each trimmed
      // and unquoted.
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
    p.params << std::move(vp);
  }
  rawValue = line.sliced(colon + 1);
  return true;
}

bool isQuotedPrintableHead(QByteArrayView view) {
  const QByteArray logical = QByteArray::fromRawData(view.data(), view.size());
  const qsizetype colon = findUnquoted(logical, ':');
  return colon > 0 && logical.left(colon).toUpper().contains("QUOTED-PRINTABLE");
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

QStringList VCardProperty::types() const {
  QStringList out;
  for (const VCardParam &p : params)
    if (p.name == QLatin1String("TYPE"))
      for (const QString &v : p.values) {
        if (v.isEmpty())
          continue;
        if (!v.contains(QLatin1Char(','))) {
          out << v.trimmed().toUpper();  // one type: no list to split
          continue;
        }
        for (const QString &t : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
          out << t.trimmed().toUpper();
      }
  return out;
}

QString VCardProperty::param(const QString &paramName) const {
  if (params.isEmpty())
    return QString();
  const QString upper = paramName.toUpper();
  for (const VCardParam &p : params)
    if (p.name == upper && !p.values.isEmpty())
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

QString VCardProperty::text() const {
  const QString encoding = param(QStringLiteral("ENCODING")).toUpper();
  if (encoding == QLatin1String("BASE64") || encoding == QLatin1String("B"))
    return QString::fromLatin1(value);
  QString decoded = encoding == QLatin1String("QUOTED-PRINTABLE")
                        ? decodeCharset(decodeQuotedPrintable(value), param(QStringLiteral("CHARSET")))
                        : decodeCharset(value, param(QStringLiteral("CHARSET")));
  return VCardUnescape(decoded);
}

QStringList VCardProperty::components() const {
  const QString encoding = param(QStringLiteral("ENCODING")).toUpper();
  const QString charset = param(QStringLiteral("CHARSET"));
  if (encoding != QLatin1String("QUOTED-PRINTABLE") && charset.isEmpty() && isAscii(value)) {
    // Plain ASCII, as nearly every value is: its text is its bytes, so the parts are taken where
    // they lie rather than from a decoded copy of the whole value.
    QStringList parts;
    parts.reserve(value.count(';') + 1);
    qsizetype start = 0;
    const auto take = [&](qsizetype to) {
      parts << VCardUnescape(to > start ? QString::fromLatin1(value.constData() + start, to - start) : QString());
      start = to + 1;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size())
        ++i;
      else if (value[i] == ';')
        take(i);
    }
    take(value.size());
    return parts;
  }
  const QString decoded = encoding == QLatin1String("QUOTED-PRINTABLE")
                              ? decodeCharset(decodeQuotedPrintable(value), charset)
                              : decodeCharset(value, charset);
  QStringList parts = splitStructured(decoded);
  for (QString &part : parts)
    part = VCardUnescape(part);
  return parts;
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
  // The card being read, handed on once it is complete and then emptied for the next, so that
  // its list of properties is made once for the whole file.
  VCard card;
  bool inCard = false;
  int lineNo = 0;
  const auto closeCard = [&] {
    each(card);
    card.m_version.clear();
    card.m_properties.clear();
  };
  // One logical line: a property, or a line to report.
  const auto take = [&](QByteArrayView bytes) {
    ++lineNo;
    VCardProperty p;
    QByteArrayView value;
    if (!parseLine(bytes, p, value)) {
      report(QStringLiteral("line %1 is not a property").arg(lineNo));
      return;
    }
    const bool begin = p.name == QLatin1String("BEGIN"), end = p.name == QLatin1String("END");
    const bool vcard = (begin || end) && QString::fromLatin1(value).trimmed().toUpper() == QLatin1String("VCARD");
    if (begin && vcard) {
      if (inCard) {
        report(QStringLiteral("a card without END before line %1").arg(lineNo));
        closeCard();
      }
      inCard = true;
    } else if (!inCard) {
      report(QStringLiteral("line %1 lies outside a card").arg(lineNo));
    } else if (end && vcard) {
      closeCard();
      inCard = false;
    } else if (p.name == QLatin1String("VERSION")) {
      card.m_version = QString::fromLatin1(value).trimmed();
    } else {
      p.value = value.toByteArray();
      if (keepLines)
        p.line = decodeGuess(QByteArray::fromRawData(bytes.data(), bytes.size()));
      card.m_properties.append(std::move(p));
    }
  };

  // Physical lines to logical ones: folding, then 2.1 quoted-printable soft line breaks. A
  // logical line of one physical line is read where it lies; only one continued over several
  // is put together.
  const QByteArrayView all(data);
  QByteArrayView single;  // the pending logical line when it is one physical line
  QByteArray joined;      // the pending logical line when it is put together
  bool pending = false, isJoined = false, softBreak = false;
  const auto current = [&] { return isJoined ? QByteArrayView(joined) : single; };
  const auto toJoined = [&] {
    if (!isJoined) {
      joined = single.toByteArray();
      isJoined = true;
    }
  };
  // A line ends at LF, CR LF or a CR alone (old Macintosh files); the CRs just before an LF are
  // part of its end (some phones end lines with CR CR LF).
  for (qsizetype pos = 0; pos <= all.size();) {
    qsizetype nl = all.indexOf('\n', pos);
    if (nl < 0)
      nl = all.size();
    qsizetype end = nl, next = nl + 1;
    if (const qsizetype cr = all.sliced(pos, nl - pos).indexOf('\r'); cr >= 0) {
      end = pos + cr;
      qsizetype j = end;
      while (j < nl && all[j] == '\r')
        ++j;
      next = j == nl ? nl + 1 : end + 1;
    }
    const QByteArrayView line = all.sliced(pos, end - pos);
    pos = next;
    // A folded line first: a fold may well fall just after a "=" of a quoted-printable value. A
    // card's END is never continued: an indented line after it begins what follows.
    if (pending && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t') && !isCardEnd(current())) {
      toJoined();
      joined += line.sliced(1);
    } else if (pending && softBreak) {
      toJoined();
      joined.chop(1);  // the "=" of the soft break
      joined += line;
    } else if (std::all_of(line.begin(), line.end(), isAsciiSpace)) {
      softBreak = false;
      continue;
    } else {
      if (pending)
        take(current());
      single = line;
      pending = true;
      isJoined = false;
    }
    const QByteArrayView logical = current();
    softBreak = logical.endsWith('=') && isQuotedPrintableHead(logical);
  }
  if (pending)
    take(current());
  if (inCard) {
    closeCard();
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
  const int i = indexOf(name.toUpper());
  return i < 0 ? nullptr : &m_properties[i];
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
  return p ? p->components().value(0).trimmed() : QString();
}
QString VCard::FirstName() const {
  const VCardProperty *p = find(QStringLiteral("N"));
  return p ? p->components().value(1).trimmed() : QString();
}
QString VCard::Phone(PhoneKind kind) const {
  const int i = phoneIndex(kind);
  if (i < 0)
    return QString();
  QString number = m_properties[i].text().trimmed();
  if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
    number = number.mid(4);
  return number;
}
QString VCard::Email() const {
  const VCardProperty *p = find(QStringLiteral("EMAIL"));
  return p ? p->text().trimmed() : QString();
}
QString VCard::Company() const {
  const VCardProperty *p = find(QStringLiteral("ORG"));
  return p ? p->components().value(0).trimmed() : QString();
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
  const QStringList parts = m_properties[i].components();
  const QString street = vcardTrimmedLines(parts.value(2));
  return street.isEmpty() ? vcardTrimmedLines(parts.value(1)) : street;
}
QString VCard::AddressCity() const {
  const int i = addressIndex();
  return i < 0 ? QString() : m_properties[i].components().value(3).trimmed();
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
