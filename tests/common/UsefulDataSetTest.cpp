// Rows of a data-layer table gathered into a list of text.
#include "common/Useful.h"

#include "TestDatabase.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Fills a small table with three suburbs and checks that DataSetToStringList gathers one column in
// row order, wherever the cursor stood before the call, and leaves the table at its end.
TEST(UsefulDataSet, DataSetToStringListReadsEveryRowFromTheFirst) {
  test::freshDatabases();
  db::TableDef def(QStringLiteral("SUBURBS"), QStringLiteral("KIVO"));
  def.field(QStringLiteral("Code"), db::FieldType::Long, 0, true)
      .field(QStringLiteral("Suburb"), db::FieldType::Alpha, 30)
      .primaryKey({QStringLiteral("Code")});
  db::registry().add(def);
  db::createMissingTables(QStringLiteral("KIVO"));

  db::Table t(QStringLiteral("SUBURBS"));
  t.open();
  const QStringList suburbs{"Ponsonby", "Herne Bay", "Grey Lynn"};
  for (int i = 0; i < suburbs.size(); ++i) {
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(i + 1);
    t.field(QStringLiteral("Suburb")).setAsString(suburbs.at(i));
    ASSERT_TRUE(t.post());
  }
  t.first();
  t.next();  // a caller may leave it anywhere

  QStringList list;
  // The cursor stands on Herne Bay here, so without a rewind Ponsonby would be lost. The column
  // was defined as "Suburb", so its name is matched without regard to case.
  DataSetToStringList(t, QStringLiteral("suburb"), list);
  EXPECT_EQ(list, suburbs);
  EXPECT_TRUE(t.eof());
}

}  // namespace
