// A small contact and listing data set on the engine under test, for the lookup dialogs.
#pragma once

#include "TestDatabase.h"

#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivo::test {

using db::FieldType;

// The columns the lookups read, described as the data folder's tables hold them.
inline void registerLookupTables() {
  // These definitions only enter the registry. SetUp creates the real tables from them afterwards,
  // so a column that a test row fills has to be described here first.
  db::TableDef contact("CONTACT");
  contact.field("Code", FieldType::Long, 0, true)
      .field("LinkCode", FieldType::Alpha, 10)
      .field("Surname", FieldType::Alpha, 50)
      .field("Tit_Init", FieldType::Alpha, 30)
      .field("Greeting", FieldType::Alpha, 30)
      .field("Company", FieldType::Alpha, 40)
      .field("Street", FieldType::Alpha, 30)
      .field("Ph1", FieldType::Alpha, 20)
      .field("Ph2", FieldType::Alpha, 20)
      .field("Ph3", FieldType::Alpha, 20)
      .field("EMail", FieldType::Alpha, 50)
      .field("PhoneSearch", FieldType::Alpha, 60)
      .field("Status", FieldType::Alpha, 4)
      .field("TypeID", FieldType::Alpha, 60)
      .field("Sper", FieldType::Alpha, 10)
      .primaryKey({"Code"});
  db::registry().add(contact);
  db::TableDef listings("LISTINGS");
  listings.field("Code", FieldType::Long, 0, true)
      .field("Ref", FieldType::Alpha, 12)
      .field("Property", FieldType::Long)
      .field("Vendor", FieldType::Long)
      .field("Status", FieldType::Alpha, 2)
      .field("St_NoShort", FieldType::Alpha, 10)
      .field("ListBy", FieldType::Alpha, 10)
      .primaryKey({"Code"});
  db::registry().add(listings);
  db::TableDef property("PROPERTY");
  property.field("Code", FieldType::Long, 0, true)
      .field("St_No", FieldType::Alpha, 30)
      .field("Street", FieldType::Alpha, 30)
      .field("Suburb", FieldType::Alpha, 30)
      .primaryKey({"Code"});
  db::registry().add(property);
  db::TableDef system("SYSTEM");
  system.field("Sys_No", FieldType::Long, 0, true).field("ProspectPrefix", FieldType::Alpha, 4).primaryKey({"Sys_No"});
  db::registry().add(system);
}

// Rows are written as brace lists, by position. The five strings have the same type, so a swapped
// pair such as sper and status still compiles and only shows up as a failing search.
struct ContactRow {
  int code;
  QString surname, linkCode, email, sper, status, phoneSearch;
};

// The other columns are derived from the surname: "Smith" is greeted "Dear Smith" and works for
// "Smith Ltd". The fixed "J" matters too, as the tests expect full names such as "J Adams". Rows
// go in through a table of their own, so an open picker does not take part in the insert.
inline void addContacts(const QList<ContactRow> &rows) {
  db::Table t("CONTACT");
  t.open();
  for (const ContactRow &r : rows) {
    t.append();
    t.field("Code").setAsInteger(r.code);
    t.field("Surname").setAsString(r.surname);
    t.field("Tit_Init").setAsString("J");
    t.field("Greeting").setAsString("Dear " + r.surname);
    t.field("LinkCode").setAsString(r.linkCode);
    t.field("EMail").setAsString(r.email);
    t.field("Sper").setAsString(r.sper);
    t.field("Status").setAsString(r.status);
    t.field("PhoneSearch").setAsString(r.phoneSearch);
    t.field("Company").setAsString(r.surname + " Ltd");
    t.post();
  }
}

// One code serves as the key of both rows and as the house number, so it must be new in PROPERTY
// and in LISTINGS. Code 202 with "Low Street" is the listing whose address reads "202 Low Street,
// Remuera".
inline void addListing(int code, const QString &ref, int vendor, const QString &status, const QString &street) {
  db::Table p("PROPERTY");
  p.open();
  p.append();
  p.field("Code").setAsInteger(code);
  p.field("St_No").setAsString(QString::number(code));
  p.field("Street").setAsString(street);
  p.field("Suburb").setAsString("Remuera");
  p.post();
  db::Table l("LISTINGS");
  l.open();
  l.append();
  l.field("Code").setAsInteger(code);
  l.field("Ref").setAsString(ref);
  l.field("Property").setAsInteger(code);
  l.field("Vendor").setAsInteger(vendor);
  l.field("Status").setAsString(status);
  l.post();
}

class LookupFixture : public ::testing::Test {
protected:
  // The order counts: the folder is named before the settings are reset, and the tables are
  // described before they are created and filled.
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
    resetKivoIni();
    freshDatabases();
    registerLookupTables();
    db::createMissingTables("KIVO");
    // Search results depend on these values: two surnames start with "Smi", two contacts have an
    // e-mail address, two have status SOL, two phone entries contain 555, and AB and CD are the
    // two salespersons.
    addContacts({{1, "Smith", "SMI1", "smith@example.nz", "AB", "B", "095551234"},
                 {2, "O'Brien", "OBR1", "", "AB", "V", "021777888"},
                 {3, "Smithers", "SMI2", "", "CD", "B", "095559999"},
                 {4, "Adams", "ADA1", "adams@example.nz", "CD", "SOL", "044440000"},
                 {5, "Brown", "BRO1", "", "AB", "SOL", "033330000"}});
  }
  // The signed-in user, the settings and the environment variable outlive a test object, so each
  // is put back for the next test.
  void TearDown() override {
    FreeUserPermission();
    resetKivoIni();
    qunsetenv("KIVO_CONFIG_DIR");
  }
  static void signInAs(const QString &sper) { CreateUserPermission().SperCode = sper; }

  QTemporaryDir config;
};

}  // namespace kivo::test
