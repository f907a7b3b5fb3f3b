#include "sync/SyncMessages.h"

#include "sync/SyncError.h"

#include <QCborValue>
#include <QDate>
#include <QTime>

#include <limits>

namespace kivo::sync {

namespace {

constexpr QLatin1StringView kDateFormat{"yyyy-MM-dd"};
constexpr QLatin1StringView kTimeFormat{"HH:mm:ss.zzz"};
constexpr QLatin1StringView kDateTimeFormat{"yyyy-MM-ddTHH:mm:ss.zzz"};
constexpr QLatin1StringView kArgDateFormat{"yyyy-MM-ddTHH:mm:ss.zzz"};

SyncError packetError(const QString &text) { return SyncError(SyncErrorKind::Protocol, text); }

struct TypeName {
  db::FieldType type;
  const char *name;
};
constexpr TypeName kTypeNames[] = {
    {db::FieldType::Alpha, "string"},       {db::FieldType::Memo, "memo"},       {db::FieldType::FmtMemo, "fmtmemo"},
    {db::FieldType::Short, "i2"},           {db::FieldType::Long, "i4"},         {db::FieldType::AutoInc, "autoinc"},
    {db::FieldType::Number, "r8"},          {db::FieldType::Money, "money"},     {db::FieldType::BCD, "fixed"},
    {db::FieldType::Logical, "boolean"},    {db::FieldType::Date, "date"},       {db::FieldType::Time, "time"},
    {db::FieldType::Timestamp, "dateTime"}, {db::FieldType::Graphic, "graphic"}, {db::FieldType::Binary, "bytes"},
};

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

// The value of a field, or an invalid QVariant with ok false when it is not of the field's kind.
QVariant decodeValue(db::FieldType type, const QCborValue &c, bool &ok) {
  ok = true;
  if (c.isNull())
    return QVariant();
  switch (type) {
  case db::FieldType::Short:
  case db::FieldType::Long:
  case db::FieldType::AutoInc:
    if (c.isInteger() && c.toInteger() >= std::numeric_limits<int>::min() &&
        c.toInteger() <= std::numeric_limits<int>::max())
      return QVariant(int(c.toInteger()));
    break;
  case db::FieldType::Number:
  case db::FieldType::Money:
  case db::FieldType::BCD:
    if (c.isDouble() || c.isInteger())
      return QVariant(c.toDouble());
    break;
  case db::FieldType::Logical:
    if (c.isBool())
      return QVariant(c.toBool());
    break;
  case db::FieldType::Date:
    if (c.isString()) {
      const QDate d = QDate::fromString(c.toString(), kDateFormat);
      if (d.isValid())
        return QVariant(d);
    }
    break;
  case db::FieldType::Time:
    if (c.isString()) {
      const QTime t = QTime::fromString(c.toString(), kTimeFormat);
      if (t.isValid())
        return QVariant(t);
    }
    break;
  case db::FieldType::Timestamp:
    if (c.isString()) {
      const QDateTime t = QDateTime::fromString(c.toString(), kDateTimeFormat);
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
  ok = false;
  return QVariant();
}

}  // namespace

QCborMap greeting(const QString &program) {
  QCborMap m;
  m.insert(QStringLiteral("protocol"), QString(kProtocolName));
  m.insert(QStringLiteral("version"), kProtocolVersion);
  m.insert(QStringLiteral("program"), program);
  return m;
}

void checkGreeting(const QCborMap &peer) {
  const QCborValue protocol = peer.value(QStringLiteral("protocol"));
  const QCborValue version = peer.value(QStringLiteral("version"));
  const QString theirs = protocol.isString() ? protocol.toString() : QStringLiteral("an unknown protocol");
  const QString theirVersion = version.isInteger() ? QString::number(version.toInteger()) : QStringLiteral("?");
  if (!protocol.isString() || protocol.toString() != kProtocolName || !version.isInteger() ||
      version.toInteger() != kProtocolVersion)
    throw SyncError(SyncErrorKind::Protocol,
                    QStringLiteral("The other end speaks %1 version %2; this program speaks %3 version %4")
                        .arg(theirs, theirVersion, QString(kProtocolName))
                        .arg(kProtocolVersion));
}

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

QVariant decodeArg(const QCborValue &value, ArgType type) {
  switch (type) {
  case ArgType::Text: return value.isString() ? QVariant(value.toString()) : QVariant();
  case ArgType::Integer:
    if (value.isInteger() && value.toInteger() >= std::numeric_limits<int>::min() &&
        value.toInteger() <= std::numeric_limits<int>::max())
      return QVariant(int(value.toInteger()));
    return QVariant();
  case ArgType::Date: {
    QString text;
    if (value.isDateTime())  // Qt reads tag 0 itself
      text = value.taggedValue().toString();
    else if (value.isTag() && value.tag() == QCborTag(QCborKnownTags::DateTimeString) && value.taggedValue().isString())
      text = value.taggedValue().toString();
    if (value.isDateTime() && text.isEmpty())
      return QVariant(value.toDateTime());
    QDateTime t = QDateTime::fromString(text, kArgDateFormat);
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
    QString text = value.toString();
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    for (QChar &c : text)
      if (c.unicode() < 0x20)
        c = QLatin1Char('?');
    return QLatin1Char('"') + text + QLatin1Char('"');
  }
  }
}

QCborMap request(qint64 id, const QString &method, const QVariantList &args) {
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
  m.insert(QStringLiteral("kind"), QStringLiteral("error"));
  m.insert(QStringLiteral("error"), kind);
  m.insert(QStringLiteral("message"), message);
  return m;
}

SyncPacket &SyncPacket::addField(const QString &name, db::FieldType type, int width, const QString &origin) {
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
    for (int i = 0; i < packet.fields.size(); ++i)
      values.append(encodeValue(packet.fields.at(i).type, row.value(i)));
    out.append(values);
  }
  return out;
}

void decodeFields(const QCborArray &fields, SyncPacket &packet) {
  packet.fields.clear();
  packet.origins.clear();
  packet.rows.clear();
  if (fields.isEmpty())
    throw packetError(QStringLiteral("A packet without fields"));
  for (const QCborValue &v : fields) {
    const QCborMap m = v.toMap();
    const QString name = m.value(QStringLiteral("name")).toString();
    db::FieldType type;
    if (!v.isMap() || name.trimmed().isEmpty() || !packetTypeFromName(m.value(QStringLiteral("type")).toString(), type))
      throw packetError(QStringLiteral("The packet's field %1 is not described properly")
                            .arg(name.isEmpty() ? QString::number(packet.fields.size() + 1) : name));
    if (packet.fieldIndex(name) >= 0)
      throw packetError(QStringLiteral("The packet names the field %1 twice").arg(name));
    const qint64 width = m.value(QStringLiteral("width")).toInteger(0);
    if (width < 0 || width > 65535)
      throw packetError(QStringLiteral("The packet's field %1 has a width of %2").arg(name).arg(width));
    packet.addField(name, type, int(width), m.value(QStringLiteral("origin")).toString());
  }
}

void decodeRows(const QCborArray &rows, SyncPacket &packet) {
  const int count = int(packet.fields.size());
  for (const QCborValue &r : rows) {
    const QCborArray values = r.toArray();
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
