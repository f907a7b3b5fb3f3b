// Field reading and writing: conversions between the layer's value types and text.
#include "db/Field.h"

#include "db/Dataset.h"
#include "db/DbError.h"

#include <cmath>

namespace kivo::db {

namespace {

// Turns values into a field's own type on the way in, and into text or a wanted C++ type on the
// way out. normalizeValue picks the conversion by field type, reads dates and times in text
// through parseDate and parseTime, and raises a DbError through invalid() for text it cannot read.
// Field holds no value: its getters fetch from the dataset by position and its setters hand the
// raw value over. Shortened text can be noted to TextCutWatch, whose per-thread chain of live
// watches is the one state shared here.
QDate parseDate(const QString &s) {
  const QString t = s.trimmed();
  for (const char *fmt : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd", "dd/MM/yy", "d/M/yy"}) {
    QDate d = QDate::fromString(t, QLatin1String(fmt));
    if (d.isValid()) {
      // Qt places a two-digit year in the 1900s, so '05/03/24' is first read as 1924 and moved to
      // 2024, while '05/03/30' stays in 1930.
      if (QLatin1String(fmt).endsWith(QLatin1String("/yy")) && d.year() < 1930)
        d = d.addYears(100);  // two-digit years fall within the hundred years from 1930
      return d;
    }
  }
  // The first ten characters hold a whole ISO date, so text that goes on after it still gives its
  // day.
  return QDate::fromString(t.left(10), Qt::ISODate);
}

// Forms are tried in order and the first valid one wins: '2:07pm' gives 14:07 by the first,
// '14:07' only by the last. An invalid QTime means that none fitted.
QTime parseTime(const QString &s) {
  const QString t = s.trimmed();
  for (const char *fmt : {"h:mmap", "h:mm ap", "h:mm:ssap", "HH:mm:ss.zzz", "HH:mm:ss", "H:mm"}) {
    const QTime v = QTime::fromString(t, QLatin1String(fmt));
    if (v.isValid())
      return v;
  }
  return QTime();
}

[[noreturn]] void invalid(const FieldDef &f, const QString &text) {
  throw DbError(DbErrorKind::General, QStringLiteral("'%1' is not a valid value for field '%2'").arg(text, f.name),
                QString(), f.name);
}

}  // namespace

namespace {
thread_local TextCutWatch *innermostCutWatch = nullptr;
}  // namespace

TextCutWatch::TextCutWatch() : m_outer(innermostCutWatch) { innermostCutWatch = this; }

// Restores the watch that was current at construction, so watches must end in reverse order of
// their start and on the thread that made them, as locals in nested scopes do.
TextCutWatch::~TextCutWatch() { innermostCutWatch = m_outer; }

// Only the innermost watch records the cut; the outer ones never see it, and with no watch the
// note is dropped.
void TextCutWatch::note(const QString &field, const QString &value, int size) {
  if (innermostCutWatch)
    innermostCutWatch->m_cuts.append({field, value, size});
}

QString storedText(const FieldDef &def, const QString &value) {
  if (def.type != FieldType::Alpha || def.size <= 0 || value.size() <= def.size)
    return value;
  return value.left(def.size);
}

QString fitText(const FieldDef &def, const QString &value) {
  if (def.type != FieldType::Alpha || def.size <= 0 || value.size() <= def.size)
    return value;
  TextCutWatch::note(def.name, value, def.size);
  return value.left(def.size);
}

QVariant normalizeValue(const FieldDef &f, const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return QVariant();
  const bool isText = v.typeId() == QMetaType::QString;
  switch (f.type) {
  case FieldType::Alpha:
  case FieldType::Memo:
  case FieldType::FmtMemo: {
    if (isText) {
      // A text that needs no cut is kept as given: calculations set dozens of texts a row.
      const QString &given = *static_cast<const QString *>(v.constData());
      // Empty text must not leave here: it falls through to the end of the case, where it becomes
      // NULL.
      if (!given.isEmpty() && (f.type != FieldType::Alpha || f.size <= 0 || given.size() <= f.size))
        return v;
    }
    QString s = v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd/MM/yyyy")) : v.toString();
    if (f.type == FieldType::Alpha && f.size > 0 && s.size() > f.size) {
      if (!f.calculated)
        TextCutWatch::note(f.name, s, f.size);
      s.truncate(f.size);  // the old engine cut text to the field's width
    }
    return s.isEmpty() ? QVariant() : QVariant(s);
  }
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: {
    if (isText && v.toString().trimmed().isEmpty())
      return QVariant();
    bool ok = false;
    const double d = isText ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
      invalid(f, v.toString());
    return d;
  }
  case FieldType::Short:
  case FieldType::Long:
  case FieldType::AutoInc: {
    if (isText && v.toString().trimmed().isEmpty())
      return QVariant();
    bool ok = false;
    qlonglong n = 0;
    if (isText) {
      n = v.toString().trimmed().toLongLong(&ok);
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
      const double d = v.toDouble();
      ok = std::isfinite(d);
      // A double rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3, while the text
      // '2.5' is refused because toLongLong takes whole numbers only.
      n = qlonglong(std::llround(d));
    } else {
      n = v.toLongLong(&ok);
    }
    // Short has the 16-bit range and the others the 32-bit one, so 40000 is refused for a Short
    // yet fits a Long. Checking in 64 bits first keeps the narrowing to int lossless.
    const qlonglong lo = f.type == FieldType::Short ? -32768 : INT32_MIN;
    const qlonglong hi = f.type == FieldType::Short ? 32767 : INT32_MAX;
    if (!ok || n < lo || n > hi)
      invalid(f, v.toString());
    return int(n);
  }
  case FieldType::Date: {
    if (isText) {
      if (v.toString().trimmed().isEmpty())
        return QVariant();
      const QDate d = parseDate(v.toString());
      if (!d.isValid())
        invalid(f, v.toString());
      return d;
    }
    // Only unreadable text raises an error; a value of another type that gives no valid date
    // becomes NULL.
    const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    return d.isValid() ? QVariant(d) : QVariant();
  }
  case FieldType::Time: {
    if (isText) {
      if (v.toString().trimmed().isEmpty())
        return QVariant();
      const QTime t = parseTime(v.toString());
      if (!t.isValid())
        invalid(f, v.toString());
      return t;
    }
    const QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
    return t.isValid() ? QVariant(t) : QVariant();
  }
  case FieldType::Timestamp: {
    if (isText) {
      const QString s = v.toString().trimmed();
      if (s.isEmpty())
        return QVariant();
      // Splitting at the first blank leaves a later one in the time part, so '05/03/2024 2:07 pm'
      // still reads as 14:07. A date alone means midnight.
      const int blank = s.indexOf(QLatin1Char(' '));
      const QDate d = parseDate(blank < 0 ? s : s.left(blank));
      const QTime t = blank < 0 ? QTime(0, 0) : parseTime(s.mid(blank + 1));
      if (!d.isValid() || !t.isValid()) {
        const QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!iso.isValid())
          invalid(f, s);
        return iso;
      }
      return QDateTime(d, t);
    }
    if (v.typeId() == QMetaType::QDate)
      return QDateTime(v.toDate(), QTime(0, 0));
    const QDateTime dt = v.toDateTime();
    return dt.isValid() ? QVariant(dt) : QVariant();
  }
  case FieldType::Logical: {
    if (isText) {
      const QString s = v.toString().trimmed().toLower();
      if (s.isEmpty())
        return QVariant();
      if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("y") ||
          s == QLatin1String("yes") || s == QLatin1String("1"))
        return true;
      if (s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("n") ||
          s == QLatin1String("no") || s == QLatin1String("0"))
        return false;
      invalid(f, v.toString());
    }
    return v.toBool();
  }
  case FieldType::Graphic:
  case FieldType::Binary: return v.toByteArray();
  }
  return v;
}

// Goes by the field's type, not the value's, and drops what the form has no room for: a time of
// 14:07:30 gives '2:07pm', and 0.1 + 0.2 gives '0.3' at 15 digits.
QString valueToText(FieldType type, const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return QString();
  switch (type) {
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: return QString::number(v.toDouble(), 'g', 15);
  case FieldType::Date: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
  case FieldType::Time: return v.toTime().toString(QStringLiteral("h:mmap"));
  case FieldType::Timestamp: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy h:mm:ssap"));
  case FieldType::Logical: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  default: return v.toString();
  }
}

const FieldDef &Field::def() const { return m_ds->fieldDefs()[m_index]; }
QVariant Field::value() const { return m_ds->fieldValue(m_index); }
bool Field::isNull() const {
  const QVariant &v = m_ds->fieldValue(m_index);
  return !v.isValid() || v.isNull();
}
QString Field::asString() const { return valueToText(type(), value()); }
// A double rounds as in normalizeValue, so 2.5 reads as 3. Unreadable text gives 0 here instead of
// an error.
int Field::asInteger() const {
  const QVariant v = value();
  if (v.typeId() == QMetaType::Double)
    return int(std::llround(v.toDouble()));
  if (v.typeId() == QMetaType::QString)
    return v.toString().trimmed().toInt();
  return v.toInt();
}
double Field::asFloat() const {
  const QVariant v = value();
  return v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble() : v.toDouble();
}
QDate Field::asDate() const {
  const QVariant v = value();
  if (v.typeId() == QMetaType::QDateTime)
    return v.toDateTime().date();
  if (v.typeId() == QMetaType::QString)
    return parseDate(v.toString());
  return v.toDate();
}
QDateTime Field::asDateTime() const {
  const QVariant v = value();
  if (v.typeId() == QMetaType::QDate)
    return QDateTime(v.toDate(), QTime(0, 0));
  if (v.typeId() == QMetaType::QTime)
    return QDateTime(QDate(1899, 12, 30), v.toTime());
  return v.toDateTime();
}
QTime Field::asTime() const {
  const QVariant v = value();
  return v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
}
bool Field::asBoolean() const {
  const QVariant v = value();
  // Text is true only as 'Y' or 'True' in any case; 'yes', 't' and '1', which normalizeValue
  // accepts for a Logical, read as false.
  if (v.typeId() == QMetaType::QString)
    return isYes() || v.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
  return v.toBool();
}
QByteArray Field::asBytes() const { return value().toByteArray(); }
void Field::setValue(const QVariant &v) { m_ds->setFieldValue(m_index, v); }
void Field::setAsString(const QString &v) { m_ds->setFieldValue(m_index, v); }

}  // namespace kivo::db
