// Reading and writing the XML data packet.
#include "db/DataPacket.h"

#include "db/Dataset.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "db/MemDataset.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>
#include <limits>

namespace kivo::db {

namespace dataPacket {

// The code page's characters 0x80..0x9F; the five it leaves unassigned map to the C1 controls
// of the same value so no byte is lost.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte becomes exactly one UTF-16 unit, so this decoding cannot fail, which makes it fit as
// the last resort in decodeText. Bytes 0x80..0x9F go through the table (0x93 is entry 0x13,
// U+201C); the other bytes already equal their Unicode value, so 0xE9 stays U+00E9.
QString decodeCp1252(const QByteArray &bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b)));
  }
  return out;
}

// Because this is marked as not returning, callers can use it as a bare statement in a branch and
// go on as if the check had passed.
[[noreturn]] void corrupt(const QString &message, const QString &field = QString()) {
  throw DbError(DbErrorKind::Corrupt, message, QString(), field);
}

// The packet as text: the encoding its declaration names, else UTF-8 when the bytes are valid
// UTF-8, else Windows-1252 (files the old program wrote without a declaration).
QString decodeText(const QByteArray &bytes) {
  // A UTF-16 mark is tested first because the declaration search below reads one byte per
  // character and would not match two-byte text. The decoder takes its byte order from the mark.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder utf16(QStringDecoder::Utf16);
    QString text = utf16(bytes);
    if (utf16.hasError())
      corrupt(QStringLiteral("The file is not valid UTF-16 text"));
    return text;
  }
  QByteArray body = bytes;
  // The mark has to go before the search: its three bytes would stand in front of "<?xml" and the
  // anchored pattern would not match.
  if (body.startsWith("\xEF\xBB\xBF"))
    body.remove(0, 3);
  static const QRegularExpression declaration(QStringLiteral(R"(^\s*<\?xml[^>]*?encoding\s*=\s*["']([^"']+)["'])"));
  // Latin-1 turns any byte into one character, so the search works before the real encoding is
  // known. Only the first 256 bytes are looked at; a declaration that does not fit in them counts
  // as absent.
  const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(body.left(256)));
  const QString declared = m.hasMatch() ? m.captured(1).toLower() : QString();
  // Latin-1 declarations are decoded as Windows-1252 too. The two differ only in 0x80..0x9F, where
  // Latin-1 has control characters, so quotes and the euro sign in such files come out as text.
  if (declared == u"windows-1252" || declared == u"cp1252" || declared == u"iso-8859-1" || declared == u"latin1")
    return decodeCp1252(body);
  if (declared.isEmpty() || declared == u"utf-8" || declared == u"utf8") {
    // Stateless makes a multi-byte sequence cut off at the end of the data an error. A stateful
    // decoder would wait for more bytes, and hasError() would miss the truncation.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    if (!utf8.hasError())
      return text;
    // A file that claims UTF-8 and breaks it is refused; only one with no declaration falls
    // through to Windows-1252. Falling back in both cases would turn damaged text into wrong
    // characters without notice.
    if (!declared.isEmpty())
      corrupt(QStringLiteral("The file declares UTF-8 but is not valid UTF-8 text"));
    return decodeCp1252(body);
  }
  // Any other name is left to Qt's converters; isValid() is false when Qt has none for it.
  QStringDecoder other(declared.toLatin1().constData());
  if (!other.isValid())
    corrupt(QStringLiteral("The file's text encoding \"%1\" is not supported").arg(declared));
  QString text = other(body);
  if (other.hasError())
    corrupt(QStringLiteral("The file is not valid %1 text").arg(declared));
  return text;
}

// When ok is false the type carries no meaning and must not be used; readField stops on it.
struct TypeInfo {
  FieldType type;
  bool ok;
};

// Accepts more spellings than writeTypeAttributes produces, so a packet can come back with another
// type name: i1 and ui1 are read as Short and written as i2. Both arguments are lower-cased first,
// which is why "dateTime" is compared as "datetime".
TypeInfo typeFromXml(const QString &fieldtype, const QString &subtype) {
  const QString t = fieldtype.toLower();
  const QString s = subtype.toLower();
  if (t == u"string" || t == u"string.uni")
    return {FieldType::Alpha, true};
  if (t == u"i1" || t == u"i2" || t == u"ui1")
    return {FieldType::Short, true};
  // ui2 reaches 65535, beyond a signed 16-bit value, so it is read as Long and not as Short. i8
  // and ui4 can exceed Long in turn; valueFromXml refuses the single values that do not fit.
  if (t == u"i4" || t == u"ui2" || t == u"i8" || t == u"ui4")
    return {s == u"autoinc" ? FieldType::AutoInc : FieldType::Long, true};
  if (t == u"r8" || t == u"r4")
    return {s == u"money" ? FieldType::Money : FieldType::Number, true};
  if (t == u"fixed" || t == u"fixedfmt")
    return {FieldType::BCD, true};
  if (t == u"boolean")
    return {FieldType::Logical, true};
  if (t == u"date")
    return {FieldType::Date, true};
  if (t == u"time")
    return {FieldType::Time, true};
  if (t == u"datetime" || t == u"sqldatetime")
    return {FieldType::Timestamp, true};
  // The subtype alone tells the four blob types apart; a missing or unknown one gives Binary,
  // whose values are then read as base64.
  if (t == u"bin.hex") {
    if (s == u"text" || s == u"widetext")
      return {FieldType::Memo, true};
    if (s == u"formatted")
      return {FieldType::FmtMemo, true};
    if (s == u"graphics")
      return {FieldType::Graphic, true};
    return {FieldType::Binary, true};
  }
  return {FieldType::Alpha, false};
}

// Must stay the inverse of typeFromXml: each fieldtype and SUBTYPE pair written here has to map
// back to the same FieldType. It adds attributes to the element the caller has just started, so it
// must run before that element gets content or is ended.
void writeTypeAttributes(QXmlStreamWriter &w, const FieldDef &f) {
  switch (f.type) {
  case FieldType::Alpha:
    w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("string"));
    // A size of zero or less is written as 255, the same width readField assumes when WIDTH is
    // missing or unusable.
    w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.size > 0 ? f.size : 255));
    return;
  case FieldType::Short: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("i2")); return;
  case FieldType::Long: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("i4")); return;
  case FieldType::AutoInc:
    w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("i4"));
    w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Autoinc"));
    return;
  case FieldType::Number: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("r8")); return;
  case FieldType::Money:
    w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("r8"));
    w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Money"));
    return;
  case FieldType::BCD: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("fixed")); return;
  case FieldType::Logical: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("boolean")); return;
  case FieldType::Date: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("date")); return;
  case FieldType::Time: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("time")); return;
  case FieldType::Timestamp: w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("dateTime")); return;
  case FieldType::Memo:
  case FieldType::FmtMemo:
  case FieldType::Graphic:
  case FieldType::Binary:
    w.writeAttribute(QStringLiteral("fieldtype"), QStringLiteral("bin.hex"));
    w.writeAttribute(QStringLiteral("SUBTYPE"), f.type == FieldType::Memo      ? QStringLiteral("Text")
                                                : f.type == FieldType::FmtMemo ? QStringLiteral("Formatted")
                                                : f.type == FieldType::Graphic ? QStringLiteral("Graphics")
                                                                               : QStringLiteral("Binary"));
    return;
  }
}

// Expects a value that is not null; writeDataPacket leaves nulls out beforehand. Each format here
// has to be one that valueFromXml accepts for the same type.
QString valueToXml(FieldType type, const QVariant &v) {
  switch (type) {
  case FieldType::Short:
  case FieldType::Long:
  case FieldType::AutoInc: return QString::number(v.toLongLong());
  case FieldType::Number:
  case FieldType::Money:
  // The shortest form is the fewest digits that read back as the same double, so 0.1 is written as
  // "0.1" without a tail of rounding digits and still survives the round trip.
  case FieldType::BCD: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
  case FieldType::Logical: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  case FieldType::Date: return v.toDate().toString(QStringLiteral("yyyyMMdd"));
  // The milliseconds follow the seconds with no separator: 45 ms after 09:05:07 gives
  // "09:05:07045", which readTime splits again by its fixed two-digit seconds.
  case FieldType::Time: return v.toTime().toString(QStringLiteral("hh:mm:sszzz"));
  case FieldType::Timestamp: return v.toDateTime().toString(QStringLiteral("yyyyMMdd'T'hh:mm:sszzz"));
  case FieldType::Graphic:
  case FieldType::Binary: return QString::fromLatin1(v.toByteArray().toBase64());
  case FieldType::Alpha:
  case FieldType::Memo:
  case FieldType::FmtMemo: break;
  }
  return v.toString();
}

// Returns an invalid QTime both for text that does not match the pattern and for numbers out of
// range, such as hour 25, so callers need just one isValid() check.
QTime readTime(const QString &text) {
  // hh:mm:ss followed by optional milliseconds, with or without a separator.
  static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2}):(\d{2}):(\d{2})(?:[.,]?(\d{1,3}))?$)"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch())
    return QTime();
  // The digits are a decimal fraction, so they are padded on the right: "5" becomes "500" (500
  // ms), while "045" stays 45 ms.
  const int ms = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
  return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), ms);
}

// Tries the packet's compact form first, then ISO with dashes. The result is invalid when neither
// fits.
QDate readDate(const QString &text) {
  QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
  if (!d.isValid())
    d = QDate::fromString(text, Qt::ISODate);
  return d;
}

// Turns one attribute's text into the QVariant type its field holds, or throws with the row and
// field named. An empty text is an error for numbers, logicals, dates and times; for the text
// types it is an empty string, distinct from the null of an absent attribute.
QVariant valueFromXml(const FieldDef &f, const QString &text, int row) {
  // Declared to return a QVariant, although it always throws, so that it can stand in a return
  // statement or as one arm of the conditional expressions below.
  auto bad = [&](const QString &what) -> QVariant {
    corrupt(QStringLiteral("Row %1, field \"%2\": \"%3\" is not %4").arg(QString::number(row), f.name, text, what),
            f.name);
  };
  bool ok = false;
  switch (f.type) {
  case FieldType::Short:
  case FieldType::Long:
  case FieldType::AutoInc: {
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // Parsed as 64 bits first so that the range can be tested before narrowing: 3000000000 in a
    // ui4 field is a valid qlonglong but is refused here, where int(n) would have changed it.
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
      return bad(QStringLiteral("a whole number"));
    return int(n);
  }
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: {
    const double d = text.trimmed().toDouble(&ok);
    if (!ok)
      return bad(QStringLiteral("a number"));
    return d;
  }
  case FieldType::Logical:
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
      return true;
    if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
      return false;
    return bad(QStringLiteral("TRUE or FALSE"));
  case FieldType::Date: {
    const QDate d = readDate(text);
    return d.isValid() ? QVariant(d) : bad(QStringLiteral("a date (yyyymmdd)"));
  }
  case FieldType::Time: {
    const QTime t = readTime(text);
    return t.isValid() ? QVariant(t) : bad(QStringLiteral("a time (hh:mm:ss)"));
  }
  case FieldType::Timestamp: {
    // The separator is found by search because its place depends on the date form: index 8 after
    // yyyymmdd, 10 after an ISO date. Without one, left(-1) gives the whole text as the date and
    // the time is midnight.
    const qsizetype sep = text.indexOf(QLatin1Char('T'));
    const QDate d = readDate(text.left(sep));
    const QTime t = sep < 0 ? QTime(0, 0) : readTime(text.mid(sep + 1));
    if (!d.isValid() || !t.isValid())
      return bad(QStringLiteral("a date and time (yyyymmddThh:mm:ss)"));
    return QDateTime(d, t);
  }
  case FieldType::Graphic:
  case FieldType::Binary: {
    // Decoding stops at the first bad character; Qt's default would skip it and return altered
    // data.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
      return bad(QStringLiteral("base64 data"));
    return *decoded;
  }
  case FieldType::Alpha:
  case FieldType::Memo:
  case FieldType::FmtMemo: break;
  }
  return text;
}

// Adds one field to the packet from the current FIELD element and consumes that element. Name,
// duplicate and type checks come before the first append, so a refused field leaves the packet's
// lists as they were.
void readField(QXmlStreamReader &r, DataPacket &p) {
  const QXmlStreamAttributes a = r.attributes();
  const QString attrName = a.value(QLatin1String("attrname")).toString();
  const QString fieldName = a.value(QLatin1String("fieldname")).toString();
  const QString name = fieldName.isEmpty() ? attrName : fieldName;
  const QString fieldtype = a.value(QLatin1String("fieldtype")).toString();
  if (attrName.isEmpty())
    corrupt(QStringLiteral("A field of the file has no name (attrname)"));
  // Compared without regard to case, because fields are later matched that way and a second "code"
  // beside "Code" could not be reached by name.
  if (p.fieldIndex(name) >= 0)
    corrupt(QStringLiteral("The field \"%1\" is declared twice").arg(name), name);
  const TypeInfo t = typeFromXml(fieldtype, a.value(QLatin1String("SUBTYPE")).toString());
  if (!t.ok)
    corrupt(QStringLiteral("The field \"%1\" has a type this program cannot read (\"%2\")").arg(name, fieldtype), name);
  FieldDef def{name, t.type, 0, false, false};
  if (t.type == FieldType::Alpha) {
    bool ok = false;
    def.size = a.value(QLatin1String("WIDTH")).toInt(&ok);
    if (!ok || def.size <= 0)
      def.size = 255;  // a string without a usable width: the packet's own maximum
  }
  p.fields.append(def);
  while (p.rowNames.size() < p.fields.size() - 1)
    p.rowNames.append(QString());
  // Entry i here belongs to field i, so both lists must grow together. For fieldname "REF#" with
  // attrname "REF_", the field is called "REF#" and this entry holds "REF_", which rowFieldIndex
  // then looks for in the rows.
  p.rowNames.append(name == attrName ? QString() : attrName);
  r.skipCurrentElement();  // nested field lists of detail datasets are not read
}

// Reads the current ROW element. Attributes are matched by name, so their order does not matter,
// but the fields must have been read before: the row is sized by them and its values take their
// types from them.
void readRow(QXmlStreamReader &r, DataPacket &p) {
  const int rowNumber = int(p.rows.size()) + 1;
  // Starts with an invalid value for each field, so a field whose attribute is absent simply stays
  // null.
  QVariantList values(p.fields.size());
  const QXmlStreamAttributes attributes = r.attributes();
  for (const QXmlStreamAttribute &a : attributes) {
    const QString name = a.name().toString();
    if (name.compare(QLatin1String("RowState"), Qt::CaseInsensitive) == 0) {
      // 4 marks an inserted row, whole in itself; 1 (original), 2 (deleted) and 8 (modified)
      // belong to a change log that must be merged by the program that wrote it.
      bool ok = false;
      const int state = a.value().toInt(&ok);
      // Clearing bit 4 must leave nothing: 4 and 0 pass, while 5 (4 + 1), 8 and 12 (8 + 4) are
      // refused. A value that is not a number is refused as well.
      if (!ok || (state & ~4) != 0)
        corrupt(QStringLiteral("The file holds unsaved changes (row %1 is an original, deleted or modified version "
                               "of a record): open it in the program that wrote it and save it there first")
                    .arg(rowNumber));
      continue;
    }
    const int f = p.rowFieldIndex(name);
    if (f < 0)
      continue;  // a value of an undeclared field: not part of the layout
    values[f] = valueFromXml(p.fields.at(f), a.value().toString(), rowNumber);
  }
  p.rows.push_back(std::move(values));
  r.skipCurrentElement();
}

// Calls onElement for each direct child of the current element. The callback must consume its
// element up to the end tag, by skipCurrentElement or a nested readChildren; otherwise the loop
// would take grandchildren for children. It also ends on a parse error, which the caller has to
// check.
void readChildren(QXmlStreamReader &r, const std::function<void()> &onElement) {
  while (r.readNextStartElement())
    onElement();
}

// Restores a dataset's filter and record when a walk ends, however it ends.
struct WalkGuard {
  Dataset &ds;
  bool wasFiltered;
  Bookmark here;
  // The number of exceptions in flight at construction. The destructor finds a higher number only
  // when it runs because of a new exception, so the guard also works when it is created during
  // another unwinding.
  int inFlight = std::uncaught_exceptions();
  ~WalkGuard() {
    // On unwinding, restoreAfterScope first cancels an edit still open, since setFiltered would
    // post it through checkBrowseMode. The filter goes back before the bookmark because changing
    // it moves to the first row.
    restoreAfterScope(ds, std::uncaught_exceptions() > inFlight, [this] {
      ds.setFiltered(wasFiltered);
      if (here.isValid() && !ds.gotoBookmark(here))
        ds.first();
    });
    // A call of its own, so that a failure while restoring the filter or record cannot leave the
    // controls disabled. It comes last to keep the signals of the restoring moves held back until
    // the dataset is in place again.
    restoreAfterScope(ds, false, [this] { ds.enableControls(); });
  }
};

}  // namespace dataPacket

int DataPacket::fieldIndex(const QString &name) const {
  for (int i = 0; i < fields.size(); ++i)
    if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// A field with a separate row name is found by that name alone, not by its own. rowNames may be
// shorter than fields or empty, as packetFromDataset leaves it; the fields beyond its end use
// their own names.
int DataPacket::rowFieldIndex(const QString &attrName) const {
  for (int i = 0; i < fields.size(); ++i) {
    const QString &carried = i < rowNames.size() && !rowNames.at(i).isEmpty() ? rowNames.at(i) : fields.at(i).name;
    if (carried.compare(attrName, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

// Decodes the whole input, then walks DATAPACKET, METADATA/FIELDS and ROWDATA with nested
// readChildren calls that fill one packet. It relies on METADATA standing before ROWDATA, because
// readRow drops values whose field is not yet known.
DataPacket readDataPacket(const QByteArray &bytes) {
  using namespace dataPacket;
  if (bytes.size() > kDataPacketMaxBytes)
    corrupt(QStringLiteral("The file is too large to be a data packet"));
  const QString text = decodeText(bytes);
  QXmlStreamReader r(text);
  DataPacket p;
  bool sawRoot = false;
  while (!r.atEnd()) {
    r.readNext();
    // The declaration comes before the root element, so it is refused before any content that
    // could use its entities is read.
    if (r.tokenType() == QXmlStreamReader::DTD)
      corrupt(QStringLiteral("The file holds a document type declaration, which a data packet never has"));
    if (r.tokenType() != QXmlStreamReader::StartElement)
      continue;
    if (r.name() != u"DATAPACKET")
      corrupt(QStringLiteral("The file is not a data packet (it starts with <%1>)").arg(r.name().toString()));
    sawRoot = true;
    readChildren(r, [&] {
      if (r.name() == u"METADATA") {
        readChildren(r, [&] {
          if (r.name() == u"FIELDS")
            readChildren(r, [&] {
              if (r.name() == u"FIELD")
                readField(r, p);
              else
                r.skipCurrentElement();
            });
          else
            r.skipCurrentElement();  // PARAMS and anything newer
        });
      } else if (r.name() == u"ROWDATA") {
        readChildren(r, [&] {
          if (r.name() == u"ROW")
            readRow(r, p);
          else
            r.skipCurrentElement();
        });
      } else {
        r.skipCurrentElement();
      }
    });
    break;
  }
  // A parse error does not throw: it makes the readChildren loops end as if the elements were
  // finished. Without this check a truncated file would return the rows read so far as a complete
  // packet.
  if (r.hasError())
    corrupt(QStringLiteral("The file is not well-formed XML (line %1: %2)")
                .arg(QString::number(r.lineNumber()), r.errorString()));
  if (!sawRoot)
    corrupt(QStringLiteral("The file is not a data packet (no DATAPACKET element)"));
  // Anything after the root must be well-formed too (a truncated copy ends inside it anyway).
  while (!r.atEnd())
    r.readNext();
  if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError)
    corrupt(QStringLiteral("The file is not well-formed XML (line %1: %2)")
                .arg(QString::number(r.lineNumber()), r.errorString()));
  return p;
}

DataPacket readDataPacketFile(const QString &path, qint64 maxBytes) {
  QFile file(path);
  if (!QFileInfo(path).isFile())
    throw DbError(DbErrorKind::NotFound, QStringLiteral("The file \"%1\" does not exist").arg(path));
  if (file.size() > maxBytes)
    throw DbError(DbErrorKind::Corrupt, QStringLiteral("The file \"%1\" is too large to be a data packet").arg(path));
  if (!file.open(QIODevice::ReadOnly))
    throw DbError(DbErrorKind::Corrupt,
                  QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
  // Asks for one byte more than the cap, so that with the default cap a file that grew after the
  // size check still exceeds the limit in readDataPacket and is refused, not cut short.
  const QByteArray bytes = file.read(maxBytes + 1);
  try {
    return readDataPacket(bytes);
  } catch (const DbError &e) {
    // Thrown anew to put the file's name in front of the message; kind, table and field are passed
    // on so callers can still tell errors apart.
    throw DbError(e.kind(), QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.message()), e.table(),
                  e.field());
  }
}

QByteArray writeDataPacket(const DataPacket &packet) {
  using namespace dataPacket;
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.writeStartDocument(QStringLiteral("1.0"), true);
  w.writeStartElement(QStringLiteral("DATAPACKET"));
  w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
  w.writeStartElement(QStringLiteral("METADATA"));
  w.writeStartElement(QStringLiteral("FIELDS"));
  for (const FieldDef &f : packet.fields) {
    w.writeStartElement(QStringLiteral("FIELD"));
    w.writeAttribute(QStringLiteral("attrname"), f.name);
    writeTypeAttributes(w, f);
    w.writeEndElement();
  }
  w.writeEndElement();  // FIELDS
  // An empty element needs no end call of its own, so the next writeEndElement closes METADATA.
  w.writeEmptyElement(QStringLiteral("PARAMS"));
  w.writeEndElement();  // METADATA
  w.writeStartElement(QStringLiteral("ROWDATA"));
  for (const QVariantList &row : packet.rows) {
    w.writeStartElement(QStringLiteral("ROW"));
    // A row shorter than the field list is allowed; the fields it lacks are written like nulls, as
    // absent attributes.
    for (int i = 0; i < packet.fields.size() && i < row.size(); ++i)
      if (row.at(i).isValid() && !row.at(i).isNull())
        w.writeAttribute(packet.fields.at(i).name, valueToXml(packet.fields.at(i).type, row.at(i)));
    w.writeEndElement();
  }
  w.writeEndElement();  // ROWDATA
  w.writeEndElement();  // DATAPACKET
  w.writeEndDocument();
  return out;
}

void writeDataPacketFile(const QString &path, const DataPacket &packet) {
  const QByteArray bytes = writeDataPacket(packet);
  QSaveFile file(path);
  // The steps run in order and stop at the first failure. The target is replaced only by commit(),
  // so a failed open or a short write leaves it untouched.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw DbError(DbErrorKind::General,
                  QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, file.errorString()));
}

DataPacket packetFromDataset(Dataset &dataset) {
  using namespace dataPacket;
  // Refused up front because the walk would settle the edit by itself: first() calls
  // checkBrowseMode, which posts a modified record. Saving must not post on the user's behalf.
  if (dataset.state() == DatasetState::Edit || dataset.state() == DatasetState::Insert)
    throw DbError(DbErrorKind::State, QStringLiteral("Post or cancel the changes before saving"),
                  dataset.displayName());
  DataPacket p;
  QList<int> stored;
  for (int i = 0; i < dataset.fieldCount(); ++i)
    if (!dataset.fieldDefs().at(i).calculated) {
      // Packet columns and dataset field numbers drift apart after a calculated field: with field
      // 1 calculated, stored is {0, 2} and packet column 1 is dataset field 2.
      stored << i;
      p.fields << dataset.fieldDefs().at(i);
    }
  // A closed dataset gives a packet with its fields and no rows.
  if (!dataset.isActive())
    return p;
  // Besides holding back signals, this keeps computeCalcFields from running for each row;
  // calculated values are not saved anyway.
  dataset.disableControls();
  // Must be built before setFiltered(false), which moves to the first row: the filter flag and
  // bookmark have to be those the caller had.
  WalkGuard guard{dataset, dataset.filtered(), dataset.bookmark()};
  dataset.setFiltered(false);
  for (dataset.first(); !dataset.eof(); dataset.next()) {
    QVariantList row;
    row.reserve(stored.size());
    for (int i : stored)
      row << dataset.fieldAt(i).value();
    p.rows.push_back(std::move(row));
  }
  return p;
}

void writeDataPacketFile(const QString &path, Dataset &dataset) {
  writeDataPacketFile(path, packetFromDataset(dataset));
}

// Appends each packet row through append, setValue and post, so the dataset's events and field
// checks apply as for typed records. Fields that do not match are reported in the result and are
// no error.
PacketLoad loadDataPacket(MemDataset &dataset, const DataPacket &packet) {
  PacketLoad result;
  if (dataset.fieldCount() == 0) {
    if (dataset.isActive())
      dataset.close();
    dataset.setFields(packet.fields);
  }
  if (!dataset.isActive())
    dataset.open();
  // Worked out once for all rows. With dataset fields Code, Level and packet fields Level, Code,
  // the pairs are {0, 1} and {1, 0}.
  QList<std::pair<int, int>> map;  // dataset field, packet field
  for (int i = 0; i < dataset.fieldCount(); ++i) {
    const FieldDef &f = dataset.fieldDefs().at(i);
    // Calculated fields are passed over because setFieldValue throws for them outside the
    // calculation. They are not reported as missing either.
    if (f.calculated)
      continue;
    const int j = packet.fieldIndex(f.name);
    if (j < 0)
      result.missingFields << f.name;
    else
      map.append({i, j});
  }
  for (const FieldDef &f : packet.fields)
    if (!dataset.hasField(f.name))
      result.extraFields << f.name;
  dataset.disableControls();
  try {
    for (const QVariantList &row : packet.rows) {
      dataset.append();
      for (const auto &[i, j] : map)
        if (j < row.size() && row.at(j).isValid())
          dataset.fieldAt(i).setValue(row.at(j));
      dataset.post();
    }
  } catch (...) {
    // A failed setValue or post leaves the dataset in Insert state; cancelling drops that one row.
    // Rows posted before it are not taken back here.
    if (dataset.state() == DatasetState::Insert)
      dataset.cancel();
    dataset.enableControls();
    throw;
  }
  dataset.enableControls();
  // Comes after enableControls because calculated fields are not computed while controls are
  // disabled; the first record is thus loaded with them.
  dataset.first();
  return result;
}

}  // namespace kivo::db
