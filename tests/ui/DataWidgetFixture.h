// A small described table of houses on fresh databases, for the grid model and binding tests.
#pragma once

#include "ScriptedDialogs.h"
#include "TestDatabase.h"

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

namespace kivo::test {

// HOUSES: Code (key), Name Alpha(10), Suburb Alpha(20), a date, a price, Sold as "Y"/"N",
// a logical, a memo and a timestamp.
inline db::TableDef housesDef() {
  using db::FieldType;
  db::TableDef t(QStringLiteral("HOUSES"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), FieldType::Alpha, 10)
      .field(QStringLiteral("Suburb"), FieldType::Alpha, 20)
      .field(QStringLiteral("Listed"), FieldType::Date)
      .field(QStringLiteral("Price"), FieldType::Money)
      .field(QStringLiteral("Sold"), FieldType::Alpha, 1)
      .field(QStringLiteral("Active"), FieldType::Logical)
      .field(QStringLiteral("Notes"), FieldType::Memo)
      .field(QStringLiteral("Stamp"), FieldType::Timestamp)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Name_Order"), {QStringLiteral("Name")});
  return t;
}

class DataWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDatabases();
    db::registry().add(housesDef());
    db::createMissingTables(QStringLiteral("KIVO"));
  }

  // Appends one house through a table of its own.
  static void addHouse(int code, const QString &name, const QString &suburb = QString(),
                       const QString &sold = QString()) {
    db::Table t(QStringLiteral("HOUSES"));
    t.open();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("Name")).setAsString(name);
    t.field(QStringLiteral("Suburb")).setAsString(suburb);
    t.field(QStringLiteral("Sold")).setAsString(sold);
    ASSERT_TRUE(t.post());
  }

  // Houses 1..n named "H1".."Hn" in one statement (fast on both engines).
  static void addHouses(int n) {
    db::Transaction tx(QStringLiteral("KIVO"));
    db::sql::run(db::connection(QStringLiteral("KIVO")),
                 QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                "INSERT INTO houses (code, name) SELECT i, 'H' || i FROM n"),
                 {n});
    tx.commit();
  }

  // A field of the stored row with this code, read afresh.
  static QString stored(int code, const QString &field) {
    db::Table t(QStringLiteral("HOUSES"));
    t.open();
    if (!t.locate(QStringLiteral("Code"), code))
      return QStringLiteral("<missing>");
    return t.field(field).asString();
  }
};

}  // namespace kivo::test
