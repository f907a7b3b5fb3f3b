// A fresh data folder with every table, private settings and a signed-in salesperson, for the
// read-in foundation's tests.
#pragma once

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"

#include "transfer/ReadinDS.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"

#include <gtest/gtest.h>

namespace kivo::test {

// Keeps tests apart: set-up makes the tables first and then the signed-in user, and tear-down
// frees the shared objects, so none of them reaches the next test. The helpers open a table by
// name on each call and work on what is stored, not on a copy held by the test.
class ReadInTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    // A fixed clock keeps results from depending on the day of the run.
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
  }
  void TearDown() override {
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }

  static void addRow(const QString &table, const QVariantMap &values) {
    db::Table t(table);
    t.open();
    // An ASSERT ends this helper but not the test that called it.
    ASSERT_TRUE(t.append());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      t.field(it.key()).setValue(it.value());
    ASSERT_TRUE(t.post());
  }
  static int rows(const QString &table, const QString &filter = QString()) {
    db::Table t(table);
    if (!filter.isEmpty()) {
      t.setFilter(filter);
      t.setFiltered(true);
    }
    t.open();
    return t.recordCount();
  }

  TempSettings settings;
};

}  // namespace kivo::test
