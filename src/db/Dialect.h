// The few places where SQLite and PostgreSQL differ; nothing outside it writes engine-specific SQL.
#pragma once

#include <QString>
#include <QVariant>

namespace kivo::db {

enum class Engine { SQLite, PostgreSQL };
enum class FieldType;
struct FieldDef;

class Dialect {
public:
  explicit Dialect(Engine engine) : m_engine(engine) {}
  Engine engine() const { return m_engine; }

  // Identifiers are quoted always, so reserved words ("Desc", "Group") are safe as field names.
  static QString quote(const QString &identifier);
  QString columnType(const FieldDef &field) const;
  // Declaration of the hidden row id column (an auto-numbered key on both engines).
  QString rowIdColumnDecl() const;
  // Appended to an INSERT to read the new row id back ("" where lastInsertId serves).
  QString returningRowId() const;
  // A value of a field as the engine stores it: dates as ISO text on SQLite, logicals as 0/1 or
  // boolean, empty text as NULL.
  QVariant toStorage(FieldType type, const QVariant &value) const;
  // A stored value back in the layer's own type (QString, double, int, QDate, QTime, QDateTime,
  // bool, QByteArray); NULL stays an invalid QVariant.
  QVariant fromStorage(FieldType type, const QVariant &value) const;
  // Case-insensitive form of a column expression for comparisons and ordering.
  QString lower(const QString &expr) const { return QStringLiteral("lower(") + expr + QLatin1Char(')'); }
  // An index column's order, matching the datasets' ORDER BY (NULLs first when ascending, last
  // when descending, as SQLite does by default).
  QString indexOrderSuffix(bool descending) const;
  // Column type names as the catalogue reports them, for comparing a live table with a description.
  QString catalogueType(const FieldDef &field) const;

private:
  Engine m_engine;
};

const Dialect &dialect(Engine engine);

}  // namespace kivo::db
