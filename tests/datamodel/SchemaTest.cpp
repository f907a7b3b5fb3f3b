// The table descriptions: created on the engine under test, compared with the live tables, and spot-checked.
#include "DataModelFixture.h"

#include "db/Connection.h"
#include "db/DbError.h"

using namespace kivo;
using kivo::db::FieldType;
using kivo::test::DataModelTest;

namespace {

// Checks the registered table descriptions in two ways: by creating tables from them and comparing
// the result with the live schema, and by reading fields and indexes straight from the registry.
// Each test starts from the fixture's SetUp(), which gives fresh databases and registers the
// descriptions but makes no table, so a test that needs live tables creates them itself. The
// parameterized tests take one row of expected values at a time and look it up by table name,
// touching descriptions only. joined() puts the differences compareTable() returns on separate
// lines for the failure messages.
QString joined(const QStringList &l) { return l.join(QLatin1Char('\n')); }

class SchemaTest : public DataModelTest {};

// Creation runs once per alias and the two lists of created names are added up, so the total has
// to equal the number of registered descriptions. That holds only while the databases start empty:
// a table already there would not be missing, and the count would fall short.
TEST_F(SchemaTest, EveryTableIsCreatedAndMatchesItsDescription) {
  QStringList created = db::createMissingTables(schema::kKivoAlias);
  created += db::createMissingTables(schema::kTmpAlias);
  const QList<db::TableDef> all = schema::registeredTables();
  EXPECT_EQ(created.size(), all.size());
  for (const db::TableDef &t : all) {
    EXPECT_TRUE(db::tableExists(t.alias(), t.sqlName())) << t.name().toStdString();
    // An empty list means that description and live table agree. The second compareTable() call
    // sits in the failure message, which gtest evaluates only when the check fails, so a passing
    // table is compared once.
    EXPECT_EQ(db::compareTable(t), QStringList()) << t.name().toStdString() << ":\n"
                                                  << joined(db::compareTable(t)).toStdString();
  }
}

TEST_F(SchemaTest, AliasesHoldTheirOwnTables) {
  schema::registerTables();  // a second registration changes nothing
  const QList<db::TableDef> kivoTables = db::registry().tablesOf(schema::kKivoAlias);
  const QList<db::TableDef> tmpTables = db::registry().tablesOf(schema::kTmpAlias);
  // The data folder's descriptions come from three groups, and their sizes must add up to what the
  // alias holds. A description registered twice, or put on the wrong alias, would upset the sum.
  EXPECT_EQ(kivoTables.size(),
            schema::coreTables().size() + schema::codeTables().size() + schema::otherTables().size());
  EXPECT_EQ(schema::coreTables().size(), 12);
  QStringList tmpNames;
  for (const db::TableDef &t : tmpTables)
    tmpNames << t.name();
  // List equality covers order as well as content, so a new temporary table has to be added here
  // at the place where the registry returns it.
  EXPECT_EQ(tmpNames, (QStringList{QStringLiteral("tmp"), QStringLiteral("tmp1"), QStringLiteral("TMPRANGE"),
                                   QStringLiteral("CALENDAR")}));
  // The old file names reach the same descriptions.
  EXPECT_EQ(db::registry().get(QStringLiteral("Listings.DB")).name(), QStringLiteral("LISTINGS"));
  EXPECT_EQ(db::registry().get(QStringLiteral("ListingAlterations")).name(), QStringLiteral("LISTINGALTERATIONS"));
}

// Names are compared in lower case, so "Code" and "code" in one table count as a duplicate. Fields
// are checked in the transfer tables too, as each description must be unambiguous in itself.
TEST_F(SchemaTest, NamesAreUniqueWithinEachTable) {
  for (const db::TableDef &t : schema::registeredTables() + schema::transferTables()) {
    QStringList seen;
    for (const db::FieldDef &f : t.fields()) {
      EXPECT_FALSE(seen.contains(f.name.toLower())) << t.name().toStdString() << "." << f.name.toStdString();
      seen << f.name.toLower();
    }
  }
  QStringList tables;
  // The transfer tables are left out of this loop: their "listings" and "PROPERTY" would collide
  // with the data folder's LISTINGS and PROPERTY, which is allowed because they live on another
  // alias.
  for (const db::TableDef &t : schema::registeredTables()) {
    EXPECT_FALSE(tables.contains(t.name().toLower())) << t.name().toStdString();
    tables << t.name().toLower();
  }
}

// A calculated field is reachable through an open table, yet must have no place among the stored
// fields. Posting a row shows that writing works with such fields present.
TEST_F(SchemaTest, CalculatedFieldsAreDeclaredButNeverStored) {
  db::createMissingTables(schema::kKivoAlias);
  db::Table listings(schema::kListings);
  listings.open();
  ASSERT_TRUE(listings.hasField(QStringLiteral("ChattlesFullDesc")));
  EXPECT_TRUE(listings.field(QStringLiteral("ChattlesFullDesc")).isCalculated());
  listings.append();
  listings.field(QStringLiteral("Code")).setAsInteger(1);
  listings.field(QStringLiteral("Ref")).setAsString(QStringLiteral("L1001"));
  listings.field(QStringLiteral("Solictior")).setAsString(QStringLiteral("SOL1"));
  ASSERT_TRUE(listings.post());
  // Closing and reopening makes the check below read the row back from the database and not from
  // the record buffer just posted. The table holds this one row, so it is the current one after
  // open().
  listings.close();
  listings.open();
  EXPECT_EQ(listings.field(QStringLiteral("Solictior")).asString(), QStringLiteral("SOL1"));
  // Stored columns are exactly the non-calculated fields (the hidden row id and version aside).
  const db::TableDef &def = db::registry().get(schema::kListings);
  QStringList stored;
  for (const db::FieldDef &f : def.storedFields())
    stored << f.name;
  // Adding or removing a calculated LISTINGS field means changing the 32; a new stored field
  // raises both sides alike and needs no change here.
  EXPECT_EQ(stored.size() + 32, def.fields().size());  // 32 calculated LISTINGS fields
  // The count alone would miss one field wrongly stored and another wrongly left out, so each
  // field is checked in both directions.
  for (const db::FieldDef &f : def.fields())
    EXPECT_EQ(stored.contains(f.name), !f.calculated) << f.name.toStdString();
}

TEST_F(SchemaTest, TransferTablesAreCreatedOnTheirOwnAlias) {
  // The transfer tables share names with the data folder's, so they live on an alias of their own.
  db::configureAlias(QStringLiteral("XFERTEST"), db::aliasConfig(schema::kKivoAlias));
  const QList<db::TableDef> tables = schema::transferTables(QStringLiteral("XFERTEST"));
  QStringList names;
  for (const db::TableDef &t : tables) {
    // Failures here are EXPECTs and not ASSERTs, so the loop goes on to the other tables and the
    // test still reaches removeAlias() at its end.
    EXPECT_TRUE(db::createTable(t)) << t.name().toStdString();
    EXPECT_EQ(db::compareTable(t), QStringList()) << t.name().toStdString() << ":\n"
                                                  << joined(db::compareTable(t)).toStdString();
    names << t.name();
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("listings"), QStringLiteral("PROPERTY"), QStringLiteral("sales"),
                                QStringLiteral("ADVERTISING"), QStringLiteral("VENDORS"), QStringLiteral("BUYERS"),
                                QStringLiteral("SPERSOL"), QStringLiteral("activity")}));
  // The alias was configured for this test alone and is taken away again, so that later tests in
  // the same process do not find it.
  db::removeAlias(QStringLiteral("XFERTEST"));
}

TEST_F(SchemaTest, TransferTablesCarryWhatTheReadInMatchesOn) {
  // Gives a copy of the description with exactly this name, case included, or an empty description
  // when none matches. As the result is a temporary, a pointer from findField() is used within the
  // same expression and not kept.
  auto find = [](const QString &name) {
    for (const db::TableDef &t : schema::transferTables())
      if (t.name() == name)
        return t;
    return db::TableDef();
  };
  EXPECT_EQ(find(QStringLiteral("BUYERS")).indexOrder(QStringLiteral("code")).fields,
            QStringList{QStringLiteral("Code")});
  // Called without an argument, transferTables() puts its tables on kTransferAlias; the test above
  // passes an alias of its own instead.
  EXPECT_EQ(find(QStringLiteral("VENDORS")).alias(), schema::kTransferAlias);
  EXPECT_NE(find(QStringLiteral("activity")).findField(QStringLiteral("ContactLinkCode")), nullptr);
  EXPECT_NE(find(QStringLiteral("activity")).findField(QStringLiteral("ListingRef")), nullptr);
  EXPECT_EQ(find(QStringLiteral("ADVERTISING")).fields().first().name, QStringLiteral("Ref"));
  EXPECT_EQ(find(QStringLiteral("listings")).findField(QStringLiteral("DisplayPrice")), nullptr);  // stored fields only
  EXPECT_EQ(find(QStringLiteral("SPERSOL")).findField(QStringLiteral("Surname"))->size, 50);
}

// One field as the layouts give it.
struct FieldCase {
  const char *table;
  const char *field;
  FieldType type;
  // Compared with the description's size. Alpha and Memo rows carry a number, such as 10 for
  // CONTACT.LinkCode and 40 for CONTACT.ExtraComments; the other types here have 0.
  int width;
  bool calculated;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FieldCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.table << '.' << c.field; }

// Builds names such as "CONTACT_LinkCode". gtest accepts only letters, digits and underscores here
// and wants each name once, so the same table and field cannot be listed twice.
std::string fieldCaseName(const ::testing::TestParamInfo<FieldCase> &info) {
  return std::string(info.param.table) + "_" + info.param.field;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base. SetUp() runs anew for each
// row.
class FieldSpotCheck : public DataModelTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldSpotCheck, FieldHasItsTypeAndWidth) {
  const FieldCase &c = GetParam();
  const db::TableDef &t = db::registry().get(QString::fromLatin1(c.table));
  const db::FieldDef *f = t.findField(QString::fromLatin1(c.field));
  // An ASSERT, because the lines below dereference the pointer and must not run when the field is
  // missing.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, QString::fromLatin1(c.field));  // the spelling is kept, case included
  // The types are compared by name so that a failure prints something readable.
  EXPECT_EQ(db::fieldTypeName(f->type), db::fieldTypeName(c.type));
  EXPECT_EQ(f->size, c.width);
  EXPECT_EQ(f->calculated, c.calculated);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FieldSpotCheck,
    ::testing::Values(FieldCase{"CONTACT", "LinkCode", FieldType::Alpha, 10, false},
                      FieldCase{"CONTACT", "PhoneSearch", FieldType::Alpha, 60, false},
                      FieldCase{"CONTACT", "Ph3Type", FieldType::Alpha, 4, false},
                      FieldCase{"CONTACT", "ExtraComments", FieldType::Memo, 40, false},
                      FieldCase{"CONTACT", "LandAreaM2", FieldType::Long, 0, false},
                      FieldCase{"CONTACT", "Other5", FieldType::Alpha, 50, false},
                      FieldCase{"CONTACT", "NoSpam", FieldType::Logical, 0, false},
                      FieldCase{"CONTACT", "FullName", FieldType::Alpha, 80, true},
                      FieldCase{"CONTACT", "AddressMultiLine", FieldType::Alpha, 180, true},
                      FieldCase{"LISTINGS", "Code", FieldType::Number, 0, false},
                      FieldCase{"LISTINGS", "Solictior", FieldType::Alpha, 10, false},
                      FieldCase{"LISTINGS", "AdVendBudget", FieldType::Money, 0, false},
                      FieldCase{"LISTINGS", "St_NoShort", FieldType::Alpha, 10, false},
                      FieldCase{"LISTINGS", "SuburbShort", FieldType::Alpha, 12, false},
                      FieldCase{"LISTINGS", "ChattelsExtra", FieldType::Memo, 10, false},
                      FieldCase{"LISTINGS", "ChattlesFullDesc", FieldType::Alpha, 500, true},
                      FieldCase{"LISTINGS", "pic19file", FieldType::Alpha, 50, true},
                      FieldCase{"LISTINGS", "NextOHDateTime", FieldType::Timestamp, 0, true},
                      FieldCase{"PROPERTY", "FloorArea", FieldType::Alpha, 10, false},
                      FieldCase{"PROPERTY", "LandArea", FieldType::Number, 0, false},
                      FieldCase{"PROPERTY", "Address", FieldType::Alpha, 92, true},
                      FieldCase{"ACTIVITY", "Sys_no", FieldType::Long, 0, false},
                      FieldCase{"ACTIVITY", "Time_", FieldType::Time, 0, false},
                      FieldCase{"ACTIVITY", "Description", FieldType::Alpha, 120, false},
                      FieldCase{"ACTIVITY", "BigDescription", FieldType::Memo, 1, false},
                      FieldCase{"SALES", "StNoShort", FieldType::Alpha, 10, false},
                      FieldCase{"SALES", "StreetShort", FieldType::Alpha, 12, false},
                      FieldCase{"SALES", "DOM", FieldType::Long, 0, true},
                      FieldCase{"ADTEXT", "Features05", FieldType::Alpha, 7000, true},
                      FieldCase{"SYSTEM", "CPFirstCondition", FieldType::Short, 0, false},
                      FieldCase{"SYSTEM", "LoginPassword", FieldType::Alpha, 128, false},
                      FieldCase{"SYSTEM", "LastTransfer", FieldType::Date, 0, false},
                      FieldCase{"SYSTEM", "LogedInSper", FieldType::Alpha, 20, true},
                      FieldCase{"SPERS", "DefCategory", FieldType::Memo, 15, false},
                      FieldCase{"SPERS", "MonthGoal", FieldType::Money, 0, false},
                      FieldCase{"NOTES", "Note", FieldType::Memo, 30, false},
                      FieldCase{"RsSale", "SaleNum", FieldType::Number, 0, false},
                      FieldCase{"CODEDATA", "Short", FieldType::Alpha, 4, false},
                      FieldCase{"CODEDATA", "GroupID", FieldType::Number, 0, false},
                      FieldCase{"LISTINGALTERATIONS", "ChangeTime", FieldType::Timestamp, 0, false},
                      FieldCase{"RPTHEAD", "HouseStyle", FieldType::Alpha, 240, false},
                      FieldCase{"CALENDAR", "MonthName", FieldType::Alpha, 9, false},
                      FieldCase{"PHOTOSONLINE", "ProfileName", FieldType::Alpha, 16, false},
                      FieldCase{"InvoiceContact", "Description", FieldType::Memo, 32, false},
                      FieldCase{"InvoiceContact", "InvoiceTotal", FieldType::Number, 0, true},
                      FieldCase{"LETTMP", "Code", FieldType::AutoInc, 0, false},
                      FieldCase{"tmp", "SaleMonth", FieldType::Alpha, 6, false},
                      FieldCase{"tmp", "Picture9", FieldType::Alpha, 1024, true},  // a whole picture path
                      FieldCase{"TMPRANGE", "DateStop", FieldType::Date, 0, false}),
    fieldCaseName);

// One key or named index as the layouts give it ("" names the primary key).
struct IndexCase {
  // Names the test case. The index name could not serve, as it is empty for a primary key and
  // several tables have one.
  const char *label;
  const char *table;
  const char *index;
  // In key order: {"StreetShort", "St_NoShort"} is a different index from the same two fields
  // reversed.
  QStringList fields;
};

// The first character tells whether the index name is empty: "" starts with the terminating zero
// and prints as "key", giving "CONTACT key". The pointer itself must not be null.
void PrintTo(const IndexCase &c, std::ostream *os) { *os << c.table << ' ' << (*c.index ? c.index : "key"); }

class IndexSpotCheck : public DataModelTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexSpotCheck, IndexHasItsFields) {
  const IndexCase &c = GetParam();
  const db::TableDef &t = db::registry().get(QString::fromLatin1(c.table));
  // A misspelt index name in a row makes indexOrder() throw, so the case fails with that error and
  // not with a comparison against an empty list.
  EXPECT_EQ(t.indexOrder(QString::fromLatin1(c.index)).fields, c.fields);
}

// Only the field lists are compared. LowerSurname_Order is therefore listed with plain Surname and
// Code, and nothing here checks how it treats case.
INSTANTIATE_TEST_SUITE_P(
    Layouts, IndexSpotCheck,
    ::testing::Values(IndexCase{"ContactKey", "CONTACT", "", {"Code"}},
                      IndexCase{"ContactLinkCode", "CONTACT", "LinkCode_Order", {"LinkCode"}},
                      IndexCase{"ListingsRef", "LISTINGS", "Ref_Order", {"Ref"}},
                      IndexCase{"ListingsStreet", "LISTINGS", "Street_Order", {"StreetShort", "St_NoShort"}},
                      IndexCase{"PropertyCode", "PROPERTY", "code", {"Code"}},
                      IndexCase{"ActivityKey", "ACTIVITY", "", {"Sys_no", "Code"}},
                      IndexCase{"ActivityListType", "ACTIVITY", "List_Type_Date_Order", {"Listing", "TypeID", "Date_"}},
                      IndexCase{"ActivityToDo", "ACTIVITY", "Completed_Order", {"Completed", "Date_", "Time_"}},
                      IndexCase{"ActivityToDoBySalesperson",
                                "ACTIVITY",
                                "Completed_Sper_Order",
                                {"Completed", "Sper", "Date_", "Time_"}},
                      IndexCase{"ContactPickerSurname", "CONTACT", "LowerSurname_Order", {"Surname", "Code"}},
                      IndexCase{"SaleLookupStreet", "PROPERTY", "LowerStreet_Order", {"Street", "Code"}},
                      IndexCase{"AdTextListing", "ADTEXT", "Prop_idx", {"Listing", "AdNo"}},
                      IndexCase{"SpersKey", "SPERS", "", {"LinkCode"}},
                      IndexCase{"CodeDataGroups", "CODEDATA", "GroupDescIdx", {"TypeID", "GroupID", "Description"}},
                      IndexCase{"CodeDataDescriptions", "CODEDATA", "Desc_Idx", {"TypeID", "Description"}},
                      IndexCase{"CodeHeadKey", "CODEHEAD", "", {"TypeID"}},
                      IndexCase{"AlterationsKey", "LISTINGALTERATIONS", "", {"Code", "SystemNumber"}},
                      IndexCase{"TmpOrder", "tmp", "GroupOrder", {"GroupId", "SubGroup", "Item"}}),
    [](const ::testing::TestParamInfo<IndexCase> &row) { return std::string(row.param.label); });

TEST_F(SchemaTest, UnknownIndexIsNamedInTheError) {
  try {
    db::registry().get(schema::kListings).indexOrder(QStringLiteral("Nope_Order"));
    // Reached only when indexOrder() returns normally. FAIL() records the failure and leaves the
    // test; an exception of another type is not caught below and fails the test as well.
    FAIL() << "an unknown index was found";
  } catch (const db::DbError &e) {
    // Only the index name is looked for, so the rest of the message can be reworded freely.
    EXPECT_TRUE(e.message().contains(QStringLiteral("Nope_Order")));
  }
}

}  // namespace
