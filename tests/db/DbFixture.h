// A small described table on fresh throwaway databases, shared by the dataset layer's tests.
#pragma once

#include "TestDatabase.h"

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <gtest/gtest.h>

#include <optional>

namespace kivo::db::testing {

// PEOPLE: Code (key), Name Alpha(10) with a case-insensitive index, City and Name in one index.
inline TableDef peopleDef(const QString &alias = QStringLiteral("KIVO")) {
  TableDef t(QStringLiteral("PEOPLE"), alias);
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), FieldType::Alpha, 10)
      .field(QStringLiteral("City"), FieldType::Alpha, 20)
      .field(QStringLiteral("Born"), FieldType::Date)
      .field(QStringLiteral("Price"), FieldType::Money)
      .field(QStringLiteral("Active"), FieldType::Logical)
      .field(QStringLiteral("Notes"), FieldType::Memo)
      .field(QStringLiteral("Stamp"), FieldType::Timestamp)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Name_Order"), {QStringLiteral("Name")}, false, false, true)
      .index(QStringLiteral("City_Name"), {QStringLiteral("City"), QStringLiteral("Name")})
      .index(QStringLiteral("Code_Desc"), {QStringLiteral("Code")}, false, true);
  return t;
}

// A test's own description of a table, registered for the guard's life: the description it
// replaced (the program's own, in executables that register the whole schema) comes back after.
class ScopedTableDef {
public:
  explicit ScopedTableDef(const TableDef &def) : m_name(def.name()) {
    if (const TableDef *previous = registry().find(m_name))
      m_previous = *previous;
    registry().add(def);
  }
  ~ScopedTableDef() {
    if (m_previous)
      registry().add(*m_previous);
    else
      registry().remove(m_name);
  }
  ScopedTableDef(const ScopedTableDef &) = delete;
  ScopedTableDef &operator=(const ScopedTableDef &) = delete;

private:
  QString m_name;
  std::optional<TableDef> m_previous;
};

class DbTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::freshDatabases();
    m_people.emplace(peopleDef());
    createMissingTables(QStringLiteral("KIVO"));
  }

  std::optional<ScopedTableDef> m_people;

  // Appends one PEOPLE row through a table of its own.
  static void addPerson(int code, const QString &name, const QString &city = QString()) {
    Table t(QStringLiteral("PEOPLE"));
    t.open();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("Name")).setAsString(name);
    t.field(QStringLiteral("City")).setAsString(city);
    ASSERT_TRUE(t.post());
  }

  // The Code column read front to back (or back to front).
  static QList<int> codes(Dataset &ds, bool backwards = false) {
    QList<int> out;
    if (backwards)
      for (ds.last(); !ds.bof(); ds.prior())
        out << ds.field(QStringLiteral("Code")).asInteger();
    else
      for (ds.first(); !ds.eof(); ds.next())
        out << ds.field(QStringLiteral("Code")).asInteger();
    return out;
  }
};

}  // namespace kivo::db::testing
