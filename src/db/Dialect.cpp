// Engine differences: column types, value storage, quoting.
#include "db/Dialect.h"

#include "db/Collation.h"
#include "db/Schema.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace kivo::db {

namespace {
// Zero-padded, largest unit first, so stored text sorts and compares in time order on SQLite.
// toStorage writes these formats and fromStorage reads them back, so a change must suit values
// already stored.
const QString kDateFmt = QStringLiteral("yyyy-MM-dd");
const QString kTimeFmt = QStringLiteral("HH:mm:ss.zzz");
const QString kStampFmt = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Tries the written format first, then ISO text, then a stamp without a fraction, such as
// "2024-03-05 10:20:30". The result is invalid when none fits.
QDateTime parseStamp(const QString &s) {
  QDateTime dt = QDateTime::fromString(s, kStampFmt);
  if (!dt.isValid())
    dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!dt.isValid())
    dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return dt;
}
}  // namespace

QString Dialect::quote(const QString &identifier) {
  QString id = identifier;
  // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
  // too: a"b becomes "a""b".
  id.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + id + QLatin1Char('"');
}

QString Dialect::ownText(const QString &text) {
  // Both engines take a doubled quote as one inside a literal, and (PostgreSQL's strings being
  // standard) nothing else there as special.
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString Dialect::columnType(const FieldDef &f) const {
  const bool pg = m_engine == Engine::PostgreSQL;
  switch (f.type) {
  // A size of 0 or less is declared as 1, since PostgreSQL refuses VARCHAR(0).
  case FieldType::Alpha: return QStringLiteral("VARCHAR(%1)").arg(qMax(1, f.size));
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: return QStringLiteral("DOUBLE PRECISION");
  case FieldType::Short: return QStringLiteral("SMALLINT");
  case FieldType::Long:
  // AutoInc is a plain integer here: this type gives the column no numbering of its own, unlike
  // the row id column.
  case FieldType::AutoInc: return QStringLiteral("INTEGER");
  case FieldType::Date: return QStringLiteral("DATE");
  case FieldType::Time: return QStringLiteral("TIME");
  case FieldType::Timestamp: return QStringLiteral("TIMESTAMP");
  case FieldType::Logical: return QStringLiteral("BOOLEAN");
  case FieldType::Memo:
  case FieldType::FmtMemo: return QStringLiteral("TEXT");
  case FieldType::Graphic:
  case FieldType::Binary: return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
  }
  return QStringLiteral("TEXT");
}

// SQLite reports a declared type as it was written, so columnType serves there; PostgreSQL reports
// its own long names. Alpha of size 20 is created as VARCHAR(20) and read back as "character
// varying(20)". A type changed in columnType must change here too, or the comparison sees a
// difference.
QString Dialect::catalogueType(const FieldDef &f) const {
  if (m_engine == Engine::SQLite)
    return columnType(f);
  switch (f.type) {
  case FieldType::Alpha: return QStringLiteral("character varying(%1)").arg(qMax(1, f.size));
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: return QStringLiteral("double precision");
  case FieldType::Short: return QStringLiteral("smallint");
  case FieldType::Long:
  case FieldType::AutoInc: return QStringLiteral("integer");
  case FieldType::Date: return QStringLiteral("date");
  case FieldType::Time: return QStringLiteral("time without time zone");
  case FieldType::Timestamp: return QStringLiteral("timestamp without time zone");
  case FieldType::Logical: return QStringLiteral("boolean");
  case FieldType::Memo:
  case FieldType::FmtMemo: return QStringLiteral("text");
  case FieldType::Graphic:
  case FieldType::Binary: return QStringLiteral("bytea");
  }
  return QStringLiteral("text");
}

// The leading space lets callers append the clause directly to an expression, as lower() does
// twice.
QString Dialect::collate() const { return QStringLiteral(" COLLATE ") + quote(QString::fromLatin1(textCollationName)); }

QStringList Dialect::textCollationStatements() const {
  if (m_engine != Engine::PostgreSQL)
    return {};
  // "und": ICU's root collation, the one Collation.cpp compares with.
  return {QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 (provider = icu, locale = 'und')")
              .arg(quote(QString::fromLatin1(textCollationName)))};
}

// PostgreSQL by default puts NULLs last ascending and first descending, so both directions need
// the clause. An index whose NULL placement differs from the ORDER BY cannot supply that order.
QString Dialect::indexOrderSuffix(bool descending) const {
  if (m_engine == Engine::PostgreSQL)
    return descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" NULLS FIRST");
  return descending ? QStringLiteral(" DESC") : QString();
}

// On SQLite an INTEGER PRIMARY KEY column is the table's rowid itself, so the engine's last
// inserted row id is this column's value.
QString Dialect::rowIdColumnDecl() const {
  // AUTOINCREMENT: a deleted row's id is never handed out again, so a stale bookmark cannot
  // land on another record.
  return m_engine == Engine::PostgreSQL ? QStringLiteral("kivo_rowid BIGSERIAL PRIMARY KEY")
                                        : QStringLiteral("kivo_rowid INTEGER PRIMARY KEY AUTOINCREMENT");
}

// The id comes back as the first column of the first row, which is where the direct write path
// reads WriteResult::returned.
QString Dialect::returningRowId() const {
  return m_engine == Engine::PostgreSQL ? QStringLiteral(" RETURNING kivo_rowid") : QString();
}

// Converts by the field's type, not the value's. NULL goes out as an invalid QVariant, and so does
// a date, time or stamp that cannot be converted; a number that cannot be converted becomes 0.
QVariant Dialect::toStorage(FieldType type, const QVariant &v) const {
  if (!v.isValid() || v.isNull())
    return QVariant();
  switch (type) {
  case FieldType::Alpha:
  case FieldType::Memo:
  case FieldType::FmtMemo: {
    const QString s = v.toString();
    return s.isEmpty() ? QVariant() : QVariant(s);  // the blank rule: empty text is stored as NULL
  }
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: return v.toDouble();
  case FieldType::Short:
  case FieldType::Long:
  case FieldType::AutoInc: return v.toInt();
  // Dates and times travel as ISO text on both engines: PostgreSQL casts the bound text to the
  // column's type, and no time zone is ever applied to a wall-clock value.
  case FieldType::Date: return v.toDate().isValid() ? QVariant(v.toDate().toString(kDateFmt)) : QVariant();
  case FieldType::Time: return v.toTime().isValid() ? QVariant(v.toTime().toString(kTimeFmt)) : QVariant();
  case FieldType::Timestamp: {
    const QDateTime dt = v.toDateTime();
    return dt.isValid() ? QVariant(dt.toString(kStampFmt)) : QVariant();
  }
  // SQLite gets an int because its direct write path binds no bool; PostgreSQL's does, and a
  // BOOLEAN column there does not take an integer.
  case FieldType::Logical: return m_engine == Engine::PostgreSQL ? QVariant(v.toBool()) : QVariant(v.toBool() ? 1 : 0);
  case FieldType::Graphic:
  // The blank rule does not reach bytes: an empty, non-null array stays an empty value instead of
  // becoming NULL.
  case FieldType::Binary: return v.toByteArray();
  }
  return v;
}

namespace {

// "yyyy-MM-dd" (and what follows it) as the engines store a date. Read by hand: the format
// parser costs microseconds a value, which dominates reading a large list with dates.
QDate parseStoredDate(const QString &s) {
  // Only ASCII digits count, because num() subtracts '0' from the character code.
  auto digit = [&s](int i) { return s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9'; };
  // The length is checked first, so the fixed positions below exist. Anything after the tenth
  // character is ignored: "2024-03-05 10:20:30" gives 5 March 2024.
  if (s.size() >= 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-')) {
    bool all = true;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
      all = all && digit(i);
    if (all) {
      auto num = [&s](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i)
          v = v * 10 + (s.at(i).unicode() - '0');
        return v;
      };
      // Digits in the right places may still be no date: "2024-02-30" gives an invalid QDate,
      // which fromStorage turns into NULL.
      return QDate(num(0, 4), num(5, 2), num(8, 2));
    }
  }
  return QDate::fromString(s.left(10), kDateFmt);
}

}  // namespace

// Accepts both a driver's native date and time values and the text toStorage writes. Text that
// cannot be read as a date, time or stamp comes back as NULL, with no error.
QVariant Dialect::fromStorage(FieldType type, const QVariant &v) const {
  if (!v.isValid() || v.isNull())
    return QVariant();
  switch (type) {
  case FieldType::Alpha:
  case FieldType::Memo:
  case FieldType::FmtMemo: {
    const QString s = v.toString();
    // Empty text already in a table reads as NULL too, so readers see one kind of blank.
    return s.isEmpty() ? QVariant() : QVariant(s);
  }
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: return v.toDouble();
  case FieldType::Short:
  case FieldType::Long:
  case FieldType::AutoInc: return v.toInt();
  case FieldType::Date: {
    if (v.typeId() == QMetaType::QDate)
      return v;
    if (v.typeId() == QMetaType::QDateTime)
      return v.toDateTime().date();
    const QString s = v.toString();
    const QDate d = parseStoredDate(s);
    return d.isValid() ? QVariant(d) : QVariant();
  }
  case FieldType::Time: {
    if (v.typeId() == QMetaType::QTime)
      return v;
    // The second attempt takes times without milliseconds, such as "10:20:30".
    QTime t = QTime::fromString(v.toString(), kTimeFmt);
    if (!t.isValid())
      t = QTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? QVariant(t) : QVariant();
  }
  case FieldType::Timestamp: {
    if (v.typeId() == QMetaType::QDateTime) {
      const QDateTime dt = v.toDateTime();
      // Rebuilt from its date and time alone, which drops any zone or offset without converting:
      // 14:30 UTC becomes 14:30 local time.
      return QDateTime(dt.date(), dt.time());
    }
    const QDateTime dt = parseStamp(v.toString());
    return dt.isValid() ? QVariant(dt) : QVariant();
  }
  case FieldType::Logical: {
    // Text is matched by hand because QVariant's own conversion takes any text but "", "0" and
    // "false" as true, so "f" would read as true. Here anything outside the four words, in either
    // case, is false.
    if (v.typeId() == QMetaType::QString) {
      const QString s = v.toString().toLower();
      return s == QLatin1String("1") || s == QLatin1String("t") || s == QLatin1String("true") ||
             s == QLatin1String("y");
    }
    return v.toBool();
  }
  case FieldType::Graphic:
  case FieldType::Binary: return v.toByteArray();
  }
  return v;
}

// Each dialect is built on first use and lives until the program ends, so callers may keep the
// reference. Both are const, so threads can share them.
const Dialect &dialect(Engine engine) {
  static const Dialect sqlite(Engine::SQLite);
  static const Dialect postgres(Engine::PostgreSQL);
  return engine == Engine::PostgreSQL ? postgres : sqlite;
}

}  // namespace kivo::db
