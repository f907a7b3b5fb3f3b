// Fresh throwaway databases with every table description registered, shared by the data-model tests.
#pragma once

#include "TestDatabase.h"

#include "common/schema/Tables.h"

#include "db/Schema.h"
#include "db/Table.h"

#include <gtest/gtest.h>

namespace kivo::test {

class DataModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDatabases();
    schema::registerTables();
  }

  static int rowCount(const QString &table) {
    db::Table t(table);
    t.open();
    return t.recordCount();
  }
};

}  // namespace kivo::test
