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
  // A text of the program's own (a table's or an index's name for a catalogue question) as an SQL
  // literal, so that a statement holding only such values may run unprepared. Never for a value
  // from the data or the user: those are bound.
  static QString ownText(const QString &text);
  QString columnType(const FieldDef &field) const;
  // Declaration of the hidden row id column (an auto-numbered key on both engines).
  QString rowIdColumnDecl() const;
  // Appended to an INSERT to read the new row id back; "" on SQLite, where the engine's last
  // inserted row id serves (sql::WriteResult::insertedId) and RETURNING costs a table of its own
  // at every run.
  QString returningRowId() const;
  // A value of a field as the engine stores it: dates as ISO text on SQLite, logicals as 0/1 or
  // boolean, empty text as NULL.
  QVariant toStorage(FieldType type, const QVariant &value) const;
  // A stored value back in the layer's own type (QString, double, int, QDate, QTime, QDateTime,
  // bool, QByteArray); NULL stays an invalid QVariant.
  QVariant fromStorage(FieldType type, const QVariant &value) const;
  // The clause that puts a text expression in the layer's text order (see Collation.h). Text
  // columns carry it from their declaration, so a bare text column compares and sorts in that
  // order on both engines; an expression over one (lower(), COALESCE()) needs it written, as
  // SQLite gives a function's result its default binary order.
  QString collate() const;
  // Case-insensitive form of a text expression for comparisons and ordering, in the layer's text
  // order. The same text in an index and in ORDER BY / WHERE lets the engine use the index. The
  // inner clause makes PostgreSQL lower case by ICU whatever the server's own collation (a "C"
  // database folds ASCII only); the outer one orders the result on SQLite, where a function's
  // result sorts in binary order.
  QString lower(const QString &expr) const {
    return QStringLiteral("lower(") + expr + collate() + QLatin1Char(')') + collate();
  }
  // Statements run before creating a table: PostgreSQL's ICU collation named by the text columns
  // (created in the first schema of the search path when missing); none on SQLite, whose
  // collation each connection registers.
  QStringList textCollationStatements() const;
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
