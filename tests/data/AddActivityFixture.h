// Activities, contacts and notes on fresh tables for the activity module and dialog tests.
#pragma once

#include "DataFixture.h"

#include "data/contacts/AddActivityDS.h"

namespace kivo::test {

class ActivityTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    setSystemField(QStringLiteral("Sys_No"), 1);
    fixedPermission(QStringLiteral("KH"));  // today is 15 March 2024
  }
  void TearDown() override {
    Free_dmAddActivity();
    ShellTest::TearDown();
  }

  // One stored activity of system 1: a task for contact 3 unless the values say otherwise.
  static void addActivity(int code, const QVariantMap &values = {}) {
    QVariantMap row{{QStringLiteral("Sys_no"), 1},
                    {QStringLiteral("Code"), code},
                    {QStringLiteral("Contact"), 3},
                    {QStringLiteral("TypeID"), QStringLiteral("T")},
                    {QStringLiteral("Date_"), QDate(2024, 1, 31)},
                    {QStringLiteral("Completed"), QStringLiteral("N")},
                    {QStringLiteral("Description"), QStringLiteral("Ring the vendor")}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      row[it.key()] = it.value();
    addRow(QStringLiteral("ACTIVITY"), row);
  }
  static void addContact(int code, const QString &surname, const QDate &lastContact = QDate(2000, 1, 1)) {
    addRow(QStringLiteral("CONTACT"), {{QStringLiteral("Code"), code},
                                       {QStringLiteral("Surname"), surname},
                                       {QStringLiteral("LastContact"), lastContact}});
  }
  static void addNote(int code, const QString &text) {
    addRow(QStringLiteral("NOTES"), {{QStringLiteral("Code"), code}, {QStringLiteral("Note"), text}});
  }
  // A field of the stored activity with that Code, read afresh; "<missing>" when there is none.
  static QString storedActivity(int code, const char *field) {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    if (!t.locate(QStringLiteral("Code"), code))
      return QStringLiteral("<missing>");
    return t.field(QLatin1String(field)).asString();
  }
  static bool noteExists(int code) { return rows(QStringLiteral("NOTES"), QStringLiteral("Code = %1").arg(code)) == 1; }
};

}  // namespace kivo::test
