// Contacts and activities on fresh tables for contact entry's module and form tests.
#pragma once

#include "DataFixture.h"

#include "data/contacts/ContactEntryDS.h"

#include "common/DataAliases.h"
#include "db/BDESupport.h"

namespace kivo::test {

class ContactEntryTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    setSystemField(QStringLiteral("Sys_No"), 1);
    fixedPermission(QStringLiteral("KH"));  // today is 15 March 2024
  }
  void TearDown() override {
    FreeContactEntryDataModule();
    ShellTest::TearDown();
  }

  static void addContact(int code, const QVariantMap &values = {}) {
    QVariantMap row{{QStringLiteral("Code"), code}, {QStringLiteral("Sper"), QStringLiteral("KH")}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      row[it.key()] = it.value();
    addRow(QStringLiteral("CONTACT"), row);
  }
  static void addActivity(int code, int contact, const QDate &date, const QVariant &completed,
                          const QString &typeId = QStringLiteral("N")) {
    addRow(QStringLiteral("ACTIVITY"), {{QStringLiteral("Sys_no"), 1},
                                        {QStringLiteral("Code"), code},
                                        {QStringLiteral("Contact"), contact},
                                        {QStringLiteral("TypeID"), typeId},
                                        {QStringLiteral("Date_"), date},
                                        {QStringLiteral("Completed"), completed},
                                        {QStringLiteral("Description"), QStringLiteral("Call")}});
  }
  // A field of the stored contact with that Code, read afresh; "<missing>" when there is none.
  static QString storedContact(int code, const char *field) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    if (!t.locate(QStringLiteral("Code"), code))
      return QStringLiteral("<missing>");
    return t.field(QLatin1String(field)).asString();
  }
  // Eleven CONTTYPE groups of one row each, group 9 with a second row.
  static void addElevenGroups() {
    db::ExecQuery(QStringLiteral("DELETE FROM codedata WHERE typeid = ?"), kKivo, {QStringLiteral("CONTTYPE")});
    int code = 90001;
    for (int g = 1; g <= 11; ++g) {
      const QByteArray shortCode = QByteArray("G") + QByteArray::number(g);
      const QByteArray description = QByteArray("Group ") + QByteArray::number(g);
      addCode(code++, "CONTTYPE", shortCode.constData(), description.constData(), g);
    }
    addCode(code++, "CONTTYPE", "G9B", "Group 9 more", 9);
  }
};

}  // namespace kivo::test
