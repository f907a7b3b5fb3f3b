// A fresh data folder with every table and a private kivo.ini for each test of the shell's data modules.
#pragma once

#include "ScriptedDialogs.h"
#include "TestDatabase.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/Table.h"

#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivo::test {

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
    resetKivoIni();
    freshDataTables();
    setSystemField(QStringLiteral("GSTRate"), 15.0);
  }
  void TearDown() override {
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
    resetKivoIni();
    qunsetenv("KIVO_CONFIG_DIR");
  }

  static void setSystemField(const QString &field, const QVariant &value) {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    sys.edit();
    sys.field(field).setValue(value);
    ASSERT_TRUE(sys.post());
  }

  // Appends one row with the given values (no record rules run) to a table of "KIVO".
  static void addRow(const QString &table, const QVariantMap &values) {
    db::Table t(table);
    t.open();
    ASSERT_TRUE(t.append());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      t.field(it.key()).setValue(it.value());
    ASSERT_TRUE(t.post());
  }

  // Appends one CODEDATA row.
  static void addCode(int code, const char *type, const char *shortCode, const char *description, int group) {
    addRow("CODEDATA",
           {{"Code", code}, {"TypeID", type}, {"Short", shortCode}, {"Description", description}, {"GroupID", group}});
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

  // A permission object whose clock stands still at 15 March 2024, 10:30.
  static TPermission &fixedPermission(const QString &sper = QStringLiteral("KH")) {
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = sper;
    return p;
  }

  QTemporaryDir config;
};

}  // namespace kivo::test
