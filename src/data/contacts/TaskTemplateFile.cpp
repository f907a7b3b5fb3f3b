// The task template file's forms.
#include "data/contacts/TaskTemplateFile.h"

#include "db/DbError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kivo {

namespace TaskTemplateFile {

// Field types by a letter of their own, so the file never depends on an enum's order.
struct TypeCode {
  db::FieldType type;
  char code;
};
// The writer goes from type to letter and the reader from letter to type through this one table.
// Files on disk hold the letters, so a letter in use must keep its meaning and no two types may
// share one.
constexpr TypeCode kTypes[] = {
    {db::FieldType::Alpha, 'A'},     {db::FieldType::Number, 'N'},  {db::FieldType::Money, '$'},
    {db::FieldType::BCD, 'B'},       {db::FieldType::Short, 'S'},   {db::FieldType::Long, 'I'},
    {db::FieldType::AutoInc, '+'},   {db::FieldType::Date, 'D'},    {db::FieldType::Time, 'T'},
    {db::FieldType::Timestamp, '@'}, {db::FieldType::Logical, 'L'}, {db::FieldType::Memo, 'M'},
    {db::FieldType::FmtMemo, 'F'},
};
// Writer and reader apply the same limit, and it fits the 16-bit count in the file.
constexpr int kMaxFields = 1024;
// The length of a name is stored in one byte, so 255 is the most it can express.
constexpr int kMaxNameBytes = 255;

[[noreturn]] void damaged(const QString &why) {
  throw db::DbError(db::DbErrorKind::Corrupt, QStringLiteral("The task template file is damaged: ") + why);
}

// A type without a letter throws General rather than Corrupt: here the packet being saved is at
// issue, not a file being read.
char codeOf(db::FieldType type) {
  for (const TypeCode &t : kTypes)
    if (t.type == type)
      return t.code;
  throw db::DbError(
      db::DbErrorKind::General,
      QStringLiteral("A %1 field cannot be written to a task template file").arg(db::fieldTypeName(type)));
}

class Writer {
public:
  void bytes(const char *data, int n) { out.append(data, n); }
  template <class T>
  void number(T v) {
    // The low byte goes first whatever the machine, so a file reads back on any processor.
    char buf[sizeof(T)];
    qToLittleEndian(v, buf);
    out.append(buf, sizeof(T));
  }
  void text(const QString &s) {
    // The length counts UTF-8 bytes, not characters: a single "é" is written as length 2 and two
    // bytes.
    const QByteArray utf8 = s.toUtf8();
    number<quint32>(quint32(utf8.size()));
    out.append(utf8);
  }
  QByteArray out;
};

// A cursor that only moves forward. It keeps a reference to the bytes, so the array must outlive
// the reader and any pointer that take() has returned.
class Reader {
public:
  explicit Reader(const QByteArray &data) : m_data(data) {}
  qsizetype left() const { return m_data.size() - m_pos; }
  const char *take(qsizetype n, const char *what) {
    // Comparing n with what is left, instead of adding it to the position first, keeps a huge
    // length from overflowing the sum. damaged() throws, so the position moves only for a length
    // that fits.
    if (n < 0 || n > left())
      damaged(QStringLiteral("%1 runs past the end of the file").arg(QLatin1String(what)));
    const char *p = m_data.constData() + m_pos;
    m_pos += n;
    return p;
  }
  template <class T>
  T number(const char *what) {
    return qFromLittleEndian<T>(take(sizeof(T), what));
  }
  QString text(qsizetype maxBytes, const char *what) {
    const quint32 n = number<quint32>(what);
    // Two limits apply: the caller's maximum here, then the real end of the data in take(). No
    // string is built until both have passed.
    if (qsizetype(n) > maxBytes)
      damaged(QStringLiteral("%1 is longer than allowed").arg(QLatin1String(what)));
    const char *p = take(qsizetype(n), what);
    return QString::fromUtf8(p, qsizetype(n));
  }

private:
  const QByteArray &m_data;
  qsizetype m_pos = 0;
};

// Each value is a flag byte, then its content only when the flag is 1. A null is therefore one
// byte, while an empty text is the flag and a zero length, so the two stay distinct. readValue()
// must take exactly the bytes written here, since nothing else separates values.
void writeValue(Writer &w, db::FieldType type, const QVariant &v) {
  if (!v.isValid() || v.isNull()) {
    w.number<quint8>(0);
    return;
  }
  w.number<quint8>(1);
  switch (type) {
  case db::FieldType::Short:
  case db::FieldType::Long:
  // All three whole-number types are widened to 64 bits; readValue() checks the range before
  // narrowing them again.
  case db::FieldType::AutoInc: w.number<qint64>(v.toLongLong()); break;
  case db::FieldType::Number:
  case db::FieldType::Money:
  case db::FieldType::BCD: {
    const double d = v.toDouble();
    // The bit pattern is stored instead of printed digits, so the same double comes back with no
    // rounding.
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    w.number<quint64>(bits);
    break;
  }
  case db::FieldType::Logical: w.number<quint8>(v.toBool() ? 1 : 0); break;
  // A day count needs no time zone: 1 January 1970 is stored as 2440588.
  case db::FieldType::Date: w.number<qint64>(v.toDate().toJulianDay()); break;
  case db::FieldType::Time: w.number<qint32>(v.toTime().msecsSinceStartOfDay()); break;
  case db::FieldType::Timestamp: {
    // Wall-clock time, as the tables keep it: the same digits come back on any machine.
    const QDateTime dt = v.toDateTime();
    // The local digits are relabelled as UTC only to turn them into a number; no hours are
    // shifted. 09:00 is stored as 09:00 UTC, and readValue() takes the label off again.
    w.number<qint64>(QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch());
    break;
  }
  // Alpha and both memo types end here. A type without a letter doesn't get this far, because
  // codeOf() has already thrown while the field list was written.
  default: w.text(v.toString()); break;
  }
}

QVariant readValue(Reader &r, const db::FieldDef &f) {
  const quint8 present = r.number<quint8>("a value's flag");
  if (present == 0)
    return QVariant();
  if (present != 1)
    damaged(QStringLiteral("field %1 has an unknown value flag").arg(f.name));
  switch (f.type) {
  case db::FieldType::Short:
  case db::FieldType::Long:
  case db::FieldType::AutoInc: {
    const qint64 v = r.number<qint64>("a whole number");
    // The file has room for 64 bits, so the range is checked before the cast to int could cut the
    // number: 40000 is refused in a Short field but accepted in a Long one.
    if (f.type == db::FieldType::Short ? (v < -32768 || v > 32767) : (v < INT_MIN || v > INT_MAX))
      damaged(QStringLiteral("field %1 holds a number out of its range").arg(f.name));
    return QVariant(int(v));
  }
  case db::FieldType::Number:
  case db::FieldType::Money:
  case db::FieldType::BCD: {
    const quint64 bits = r.number<quint64>("a number");
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Infinities and NaN are valid bit patterns but not values a field may hold.
    if (!std::isfinite(d))
      damaged(QStringLiteral("field %1 holds no number").arg(f.name));
    return d;
  }
  case db::FieldType::Logical: {
    const quint8 b = r.number<quint8>("a logical value");
    if (b > 1)
      damaged(QStringLiteral("field %1 holds no logical value").arg(f.name));
    return b == 1;
  }
  case db::FieldType::Date: {
    const QDate d = QDate::fromJulianDay(r.number<qint64>("a date"));
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
      damaged(QStringLiteral("field %1 holds no date").arg(f.name));
    return d;
  }
  case db::FieldType::Time: {
    const qint32 ms = r.number<qint32>("a time");
    // The last value accepted is 86399999, which is 23:59:59.999.
    if (ms < 0 || ms >= 24 * 3600 * 1000)
      damaged(QStringLiteral("field %1 holds no time of day").arg(f.name));
    return QTime::fromMSecsSinceStartOfDay(ms);
  }
  case db::FieldType::Timestamp: {
    const qint64 ms = r.number<qint64>("a date and time");
    // Years 1 to 9999.
    if (ms < -62135596800000LL || ms > 253402300799999LL)
      damaged(QStringLiteral("field %1 holds no date and time").arg(f.name));
    // Reading as UTC restores the stored digits, and the date and time are then joined again
    // without a zone, as writeValue() found them.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QDateTime(utc.date(), utc.time());
  }
  // The limit is taken before the length prefix is read, so it is only a rough one; take() makes
  // the exact check.
  default: return r.text(r.left(), "a text value");
  }
}

bool startsWithMagic(const QByteArray &bytes) {
  // The size is compared first so that memcmp never reads beyond a shorter file.
  return bytes.size() >= qsizetype(sizeof TaskPacketMagic) &&
         std::memcmp(bytes.constData(), TaskPacketMagic, sizeof TaskPacketMagic) == 0;
}

// XML as the data-packet reader takes it: a byte-order mark or "<" after white space.
bool looksLikeXml(const QByteArray &bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return true;
  // The first byte that is not white space decides. Empty or blank content falls through to false.
  for (char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      continue;
    return c == '<';
  }
  return false;
}

}  // namespace TaskTemplateFile

// The layout is the mark, version and field count; then for each field its name length, name, type
// letter and width; then the row count and the values row by row. There are no separators, so
// readBinaryTaskPacket() must follow the same order, and any change of layout needs a new version
// number.
QByteArray writeBinaryTaskPacket(const db::DataPacket &packet) {
  using namespace TaskTemplateFile;
  Writer w;
  w.bytes(TaskPacketMagic, sizeof TaskPacketMagic);
  w.number<quint16>(TaskPacketVersion);
  if (packet.fields.size() > kMaxFields)
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("Too many fields for a task template file"));
  w.number<quint16>(quint16(packet.fields.size()));
  for (const db::FieldDef &f : packet.fields) {
    const QByteArray name = f.name.toUtf8();
    if (name.isEmpty() || name.size() > kMaxNameBytes)
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("A field name cannot be written: %1").arg(f.name));
    w.number<quint8>(quint8(name.size()));
    w.out.append(name);
    w.number<quint8>(quint8(codeOf(f.type)));
    w.number<quint32>(quint32(std::max(0, f.size)));
  }
  w.number<quint32>(quint32(packet.rows.size()));
  // Each row must give exactly one value per field. A shorter row is filled up with nulls, and
  // values beyond the last field are left out.
  for (const QVariantList &row : packet.rows)
    for (int i = 0; i < packet.fields.size(); ++i)
      writeValue(w, packet.fields.at(i).type, i < row.size() ? row.at(i) : QVariant());
  return w.out;
}

db::DataPacket readBinaryTaskPacket(const QByteArray &bytes) {
  using namespace TaskTemplateFile;
  if (!startsWithMagic(bytes))
    damaged(QStringLiteral("it does not begin as a task template file"));
  Reader r(bytes);
  r.take(sizeof TaskPacketMagic, "the file's mark");
  const quint16 version = r.number<quint16>("the version");
  // Only an exact match is read, older and newer versions alike being refused, since the layout
  // that follows depends on it.
  if (version != TaskPacketVersion)
    damaged(QStringLiteral("version %1 is not one this program reads").arg(version));
  const quint16 fieldCount = r.number<quint16>("the number of fields");
  if (fieldCount == 0 || fieldCount > kMaxFields)
    damaged(QStringLiteral("it declares %1 fields").arg(fieldCount));
  db::DataPacket p;
  for (int i = 0; i < fieldCount; ++i) {
    db::FieldDef f;
    const quint8 nameBytes = r.number<quint8>("a field name");
    if (nameBytes == 0)
      damaged(QStringLiteral("a field has no name"));
    const char *name = r.take(nameBytes, "a field name");
    f.name = QString::fromUtf8(name, nameBytes);
    const char code = char(r.number<quint8>("a field type"));
    bool known = false;
    for (const TypeCode &t : kTypes)
      if (t.code == code) {
        f.type = t.type;
        known = true;
      }
    if (!known)
      damaged(QStringLiteral("field %1 has an unknown type").arg(f.name));
    const quint32 width = r.number<quint32>("a field width");
    if (width > 65535)
      damaged(QStringLiteral("field %1 has a width of %2").arg(f.name).arg(width));
    f.size = int(width);
    // The field is looked up before it is appended, so it is compared only with the earlier ones.
    // Importing finds fields by name, and a repeated name would make that ambiguous.
    if (p.fieldIndex(f.name) >= 0)
      damaged(QStringLiteral("field %1 appears twice").arg(f.name));
    p.fields.append(f);
  }
  // The product below is taken in 64 bits, where the largest 32-bit count times 1024 fields still
  // fits. With 3 fields and 10 rows at least 30 bytes must remain, and only after that check is
  // room reserved for the rows.
  const quint32 rowCount = r.number<quint32>("the number of rows");
  // Every value takes at least its flag byte: a count the rest of the file cannot hold is a lie.
  if (quint64(rowCount) * fieldCount > quint64(r.left()))
    damaged(QStringLiteral("it declares %1 rows, more than the file holds").arg(rowCount));
  p.rows.reserve(rowCount);
  for (quint32 row = 0; row < rowCount; ++row) {
    QVariantList values;
    values.reserve(fieldCount);
    for (const db::FieldDef &f : std::as_const(p.fields))
      values.append(readValue(r, f));
    p.rows.push_back(std::move(values));
  }
  // Left-over bytes mean that the counts and the content disagree, so the packet is refused even
  // though every row was read.
  if (r.left() != 0)
    damaged(QStringLiteral("%1 bytes follow the last row").arg(r.left()));
  return p;
}

// The binary mark begins with "K", which the XML test can't accept, so content matches one form at
// most.
db::DataPacket readTaskTemplatePacket(const QByteArray &bytes) {
  if (TaskTemplateFile::startsWithMagic(bytes))
    return readBinaryTaskPacket(bytes);
  if (TaskTemplateFile::looksLikeXml(bytes))
    return db::readDataPacket(bytes);
  throw db::DbError(db::DbErrorKind::Corrupt,
                    QStringLiteral("This is not a task template file this program can read. If another program "
                                   "wrote it, save it from there again as an \".xml\" file and import that."));
}

db::DataPacket readTaskTemplateFile(const QString &path) {
  QFile f(path);
  if (!f.exists())
    throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("The file %1 does not exist").arg(path));
  if (f.size() > db::kDataPacketMaxBytes)
    throw db::DbError(db::DbErrorKind::Corrupt, QStringLiteral("The file %1 is too large").arg(path));
  if (!f.open(QIODevice::ReadOnly))
    throw db::DbError(db::DbErrorKind::Corrupt,
                      QStringLiteral("The file %1 cannot be read: %2").arg(path, f.errorString()));
  // The read has its own limit, so a file that grows after the size check still can't fill the
  // memory.
  return readTaskTemplatePacket(f.read(db::kDataPacketMaxBytes + 1));
}

void writeTaskTemplateFile(const QString &path, const db::DataPacket &packet, TemplateFileForm form) {
  if (form == TemplateFileForm::Xml) {
    db::writeDataPacketFile(path, packet);
    return;
  }
  // The whole packet is built before the file is opened, so a field that can't be written throws
  // while the target is still untouched.
  const QByteArray bytes = writeBinaryTaskPacket(packet);
  QSaveFile f(path);
  // The steps run in order and stop at the first failure. Without commit() QSaveFile drops its
  // temporary file and the target keeps its old content.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw db::DbError(db::DbErrorKind::General,
                      QStringLiteral("The file %1 could not be written: %2").arg(path, f.errorString()));
}

}  // namespace kivo
