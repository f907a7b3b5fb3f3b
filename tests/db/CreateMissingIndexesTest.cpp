// The upgrade step that gives an older table the indexes a later description added.
#include "DbFixture.h"

#include "db/Schema.h"

#include <gtest/gtest.h>

using namespace kivo::db;
using namespace kivo::db::testing;

namespace create_missing_indexes_test {

class CreateMissingIndexesTest : public DbTest {};

TEST_F(CreateMissingIndexesTest, AnOlderTableGetsTheNewIndexAndThenAgreesWithItsDescription) {
  // PEOPLE as the fixture made it; the next version describes one more index.
  TableDef later = peopleDef();
  later.index(QStringLiteral("Active_Name"), {QStringLiteral("Active"), QStringLiteral("Name")});
  ASSERT_EQ(compareTable(later), QStringList{QStringLiteral("Index Active_Name is missing")});

  EXPECT_EQ(createMissingIndexes(later), QStringList{QStringLiteral("Active_Name")});
  EXPECT_EQ(compareTable(later), QStringList());
  // Once there, nothing more to do.
  EXPECT_EQ(createMissingIndexes(later), QStringList());
}

TEST_F(CreateMissingIndexesTest, AMissingTableIsLeftForTableCreation) {
  TableDef absent(QStringLiteral("NOT_MADE"));
  absent.field(QStringLiteral("Code"), FieldType::Long).index(QStringLiteral("Code_Order"), {QStringLiteral("Code")});
  EXPECT_EQ(createMissingIndexes(absent), QStringList());
  EXPECT_FALSE(tableExists(QStringLiteral("KIVO"), QStringLiteral("not_made")));
}

TEST_F(CreateMissingIndexesTest, SchemaLockRollsBackEverythingWhenTheStepFails) {
  TableDef first(QStringLiteral("STEP_ONE"));
  first.field(QStringLiteral("Code"), FieldType::Long);
  ScopedTableDef scoped(first);
  EXPECT_THROW(withSchemaLock(QStringLiteral("KIVO"),
                              [&] {
                                ASSERT_TRUE(createTable(first));
                                throw DbError(DbErrorKind::General, QStringLiteral("the next table failed"));
                              }),
               DbError);
  // Half a step is never left behind: the next start makes the table afresh.
  EXPECT_FALSE(tableExists(QStringLiteral("KIVO"), QStringLiteral("step_one")));
  EXPECT_TRUE(createTable(first));
}

}  // namespace create_missing_indexes_test
