// The blank-table set: a new data folder gets every table with its initial rows, and nothing is ever redone.
#include "DataModelFixture.h"
#include "TestEnv.h"

#include "common/BlankTables.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/StatementCount.h"

#include <QMap>
#include <QRegularExpression>

using namespace kivo;
using kivo::test::DataModelTest;

namespace {

class BlankTablesTest : public DataModelTest {
protected:
  static QString systemSper() {
    db::Table t(schema::kSystem);
    t.open();
    return t.field(QStringLiteral("Sper")).asString();
  }
};

TEST_F(BlankTablesTest, NewDataFolderGetsEveryTableWithItsRows) {
  bool newFolder = false;
  const QStringList created = prepareDataTables(&newFolder);
  EXPECT_TRUE(newFolder);
  EXPECT_EQ(created.size(), schema::registeredTables().size());
  for (const db::TableDef &t : schema::registeredTables())
    EXPECT_TRUE(db::tableExists(t.alias(), t.sqlName())) << t.name().toStdString();

  EXPECT_EQ(rowCount(schema::kSystem), 1);
  EXPECT_EQ(systemSper(), QStringLiteral("*"));
  {
    // The office settings a new folder starts with: New Zealand's GST, working prefixes and the
    // first report clauses; the office's own details and the kinds of property are left to it.
    db::Table sys(schema::kSystem);
    sys.open();
    EXPECT_EQ(sys.field(QStringLiteral("Sys_No")).asInteger(), 1);
    EXPECT_EQ(sys.field(QStringLiteral("GSTRate")).asFloat(), 15.0);
    EXPECT_EQ(sys.field(QStringLiteral("ListPrefix")).asString(), QStringLiteral("L"));
    EXPECT_EQ(sys.field(QStringLiteral("ProspectPrefix")).asString(), QStringLiteral("Z"));
    EXPECT_EQ(sys.field(QStringLiteral("FromClause")).asString(),
              QStringLiteral("For more information please contact"));
    EXPECT_TRUE(
        sys.field(QStringLiteral("PrivateClause")).asString().startsWith(QLatin1String("Private and Confidential.")));
    EXPECT_FALSE(sys.field(QStringLiteral("CMAClause")).asString().isEmpty());
    for (const char *own : {"CompanyName", "GSTNumber", "LoginPassword", "Logo", "Franchise", "SperPhoto"})
      EXPECT_EQ(sys.field(QString::fromLatin1(own)).asString(), QString()) << own;
    EXPECT_TRUE(sys.field(QStringLiteral("Residential")).isNull());
  }
  EXPECT_EQ(rowCount(schema::kCodeHead), blankRows(schema::kCodeHead).size());
  EXPECT_EQ(rowCount(schema::kCodeData), blankRows(schema::kCodeData).size());
  EXPECT_EQ(rowCount(schema::kTmpRange), 1);
  EXPECT_EQ(rowCount(schema::kListings), 0);

  db::Table codes(schema::kCodeData);
  codes.setIndexName(QStringLiteral("Desc_Idx"));
  codes.open();
  ASSERT_TRUE(codes.locate({QStringLiteral("TypeID"), QStringLiteral("Short")},
                           {QStringLiteral("LSTAT"), QStringLiteral("W")}));
  EXPECT_EQ(codes.field(QStringLiteral("Description")).asString(), QStringLiteral("Withdrawn"));
  // CONTTYPE's group head has no short code and shares its group with the vendor types.
  ASSERT_TRUE(
      codes.locate({QStringLiteral("TypeID"), QStringLiteral("Short")}, {QStringLiteral("CONTTYPE"), QString()}));
  const double group = codes.field(QStringLiteral("GroupID")).asFloat();
  ASSERT_TRUE(codes.locate({QStringLiteral("TypeID"), QStringLiteral("Short")},
                           {QStringLiteral("CONTTYPE"), QStringLiteral("VESF")}));
  EXPECT_EQ(codes.field(QStringLiteral("GroupID")).asFloat(), group);
}

TEST_F(BlankTablesTest, SecondRunChangesNothing) {
  prepareDataTables();
  {
    db::Table sys(schema::kSystem);
    sys.open();
    sys.edit();
    sys.field(QStringLiteral("Sper")).setAsString(QStringLiteral("A;B"));
    ASSERT_TRUE(sys.post());
    db::Table codes(schema::kCodeData);
    codes.open();
    codes.deleteRecord();  // an office removed a code it does not use
  }
  const int codeRows = rowCount(schema::kCodeData);

  bool newFolder = true;
  EXPECT_EQ(prepareDataTables(&newFolder), QStringList());
  EXPECT_FALSE(newFolder);
  EXPECT_EQ(createStartupTables(), QStringList());
  EXPECT_EQ(systemSper(), QStringLiteral("A;B"));
  EXPECT_EQ(rowCount(schema::kSystem), 1);
  EXPECT_EQ(rowCount(schema::kCodeData), codeRows);
  EXPECT_EQ(rowCount(schema::kTmpRange), 1);
}

TEST_F(BlankTablesTest, OlderDataFolderGetsOnlyTheStartupTables) {
  // An older folder: SYSTEM and ADPAPER (with a row) exist, the later tables do not.
  ASSERT_TRUE(db::createTable(db::registry().get(schema::kSystem)));
  ASSERT_TRUE(db::createTable(db::registry().get(schema::kAdPaper)));
  {
    db::Table paper(schema::kAdPaper);
    paper.open();
    paper.append();
    paper.field(QStringLiteral("Code")).setAsString(QStringLiteral("HERALD"));
    ASSERT_TRUE(paper.post());
  }

  bool newFolder = true;
  const QStringList created = prepareDataTables(&newFolder);
  EXPECT_FALSE(newFolder);

  QStringList expected;
  for (const QString &name : startupTableNames())
    if (name.compare(schema::kAdPaper, Qt::CaseInsensitive) != 0)
      expected << db::registry().get(name).name();
  for (const db::TableDef &t : schema::tmpTables())
    expected << t.name();
  EXPECT_EQ(created, expected);
  EXPECT_EQ(rowCount(schema::kAdPaper), 1);
  EXPECT_EQ(rowCount(schema::kSystem), 0);  // an existing table never gets blank rows
  EXPECT_FALSE(db::tableExists(schema::kKivoAlias, QStringLiteral("codedata")));
  for (const QString &name : startupTableNames())
    EXPECT_TRUE(db::tableExists(schema::kKivoAlias, name.toLower())) << name.toStdString();
}

TEST_F(BlankTablesTest, TableWhoseRowsFailIsRemovedAndRetriedNextTime) {
  // A description that lacks a field of the blank rows: the rows cannot be written.
  const db::TableDef good = db::registry().get(schema::kCodeHead);
  db::registry().add(
      db::TableDef(QStringLiteral("CODEHEAD")).field(QStringLiteral("TypeID"), db::FieldType::Alpha, 10));
  EXPECT_THROW(createBlankTable(schema::kCodeHead), db::DbError);
  EXPECT_FALSE(db::tableExists(schema::kKivoAlias, QStringLiteral("codehead")));

  db::registry().add(good);
  EXPECT_TRUE(createBlankTable(schema::kCodeHead));
  EXPECT_EQ(rowCount(schema::kCodeHead), blankRows(schema::kCodeHead).size());
  EXPECT_FALSE(createBlankTable(schema::kCodeHead));
}

// A folder made before passwords were hashed: PASSWORD.Password and SYSTEM.LoginPassword too narrow
// for a hash. Its next start widens them, once, and no start after asks the server about them.
TEST_F(BlankTablesTest, TheLoginColumnsAreWidenedOnceByTheUpgrade) {
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  const bool server = db::engineOf(schema::kKivoAlias) == db::Engine::PostgreSQL;
  if (server) {
    db::sql::run(kivo, QStringLiteral("ALTER TABLE password ALTER COLUMN password TYPE varchar(30)"));
    db::sql::run(kivo, QStringLiteral("ALTER TABLE system ALTER COLUMN loginpassword TYPE varchar(15)"));
    ASSERT_FALSE(db::compareTable(db::registry().get(schema::kPassword)).isEmpty());
    ASSERT_FALSE(db::compareTable(db::registry().get(schema::kSystem)).isEmpty());
  }
  db::setSchemaVersion(schema::kKivoAlias, schema::kLoginColumnsVersion - 1);
  {
    const db::StatementLog log;
    prepareDataTables();
    EXPECT_EQ(log.matching(QStringLiteral("pg_attribute")), server ? 1 : 0);
  }
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kPassword)), QStringList());
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kSystem)), QStringList());
  // A hash goes in whole.
  const QString hash = QString(128, u'h');
  db::sql::run(kivo, QStringLiteral("UPDATE system SET loginpassword = ?"), {hash});
  EXPECT_EQ(db::sql::scalar(kivo, QStringLiteral("SELECT loginpassword FROM system")).toString(), hash);

  const db::StatementLog later;
  prepareDataTables();
  EXPECT_EQ(later.matching(QStringLiteral("pg_attribute")), 0) << later.statements().join(u'\n').toStdString();
}

TEST_F(BlankTablesTest, OlderDataFolderGetsTheIndexesAddedSince) {
  // A folder made before the later indexes: the tables are there without them, version 0.
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  for (const char *index : {"contact__status_linkcode", "sales__saledate_order", "activity__completed_sper_order",
                            "contact__lowersurname_order", "property__lowerstreet_order"})
    db::sql::run(kivo, QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
  db::setSchemaVersion(schema::kKivoAlias, 0);
  ASSERT_FALSE(db::compareTable(db::registry().get(schema::kSales)).isEmpty());
  ASSERT_FALSE(db::compareTable(db::registry().get(schema::kContact)).isEmpty());
  ASSERT_FALSE(db::compareTable(db::registry().get(schema::kActivity)).isEmpty());
  ASSERT_FALSE(db::compareTable(db::registry().get(schema::kProperty)).isEmpty());

  bool newFolder = true;
  prepareDataTables(&newFolder);
  EXPECT_FALSE(newFolder);
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kSales)), QStringList());
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kContact)), QStringList());
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kActivity)), QStringList());
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kProperty)), QStringList());

  // Recorded: a later start does not look again, so an index dropped now stays dropped.
  db::sql::run(kivo, QStringLiteral("DROP INDEX sales__saledate_order"));
  prepareDataTables();
  EXPECT_FALSE(db::compareTable(db::registry().get(schema::kSales)).isEmpty());

  // A folder of version 5 lacks only the screens' first-window indexes: its next start adds them.
  db::sql::run(kivo, QStringLiteral("DROP INDEX contact__lowersurname_order"));
  db::setSchemaVersion(schema::kKivoAlias, 5);
  ASSERT_FALSE(db::compareTable(db::registry().get(schema::kContact)).isEmpty());
  prepareDataTables();
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kContact)), QStringList());
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);

  // A folder of version 6 lacks PROPERTY's index by street: its next start adds it.
  db::sql::run(kivo, QStringLiteral("DROP INDEX property__lowerstreet_order"));
  db::setSchemaVersion(schema::kKivoAlias, 6);
  ASSERT_FALSE(db::compareTable(db::registry().get(schema::kProperty)).isEmpty());
  prepareDataTables();
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kProperty)), QStringList());
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);

  // A folder of version 7 lacks SALES's index by reference: its next start adds it.
  db::sql::run(kivo, QStringLiteral("DROP INDEX sales__ref_idx"));
  db::setSchemaVersion(schema::kKivoAlias, 7);
  ASSERT_FALSE(db::compareTable(db::registry().get(schema::kSales)).isEmpty());
  prepareDataTables();
  EXPECT_EQ(db::compareTable(db::registry().get(schema::kSales)), QStringList());
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);
}

// A folder whose extra adverts from the tenth on hold the cut code "ADVRT1" (advert 1's): its
// next start gives each the code of its own number, and only those: a code the office chose, a
// code not cut from its own number, every other column and every row stay.
TEST_F(BlankTablesTest, OlderFolderGetsItsCutExtraAdvertCodesUntangled) {
  prepareDataTables();
  struct Advert {
    int code, listing;
    QVariant adNo;
    const char *stored, *after;
  };
  const QList<Advert> adverts{
      {1, 5, QVariant(), "", ""},      {2, 5, 1, "ADVRT1", "ADVRT1"},  {3, 5, 10, "ADVRT1", "ADVR10"},
      {4, 5, 11, "ADVRT1", "ADVR11"},  {5, 5, 12, "HERALD", "HERALD"}, {6, 5, 15, "ADVRT2", "ADVRT2"},
      {7, 5, 100, "ADVRT1", "ADV100"}, {8, 6, 10, "ADVRT1", "ADVR10"}, {9, 6, 2, "ADVRT2", "ADVRT2"}};
  {
    db::Table t(schema::kAdText);
    t.open();
    for (const Advert &a : adverts) {
      t.append();
      t.field(QStringLiteral("Code")).setAsInteger(a.code);
      t.field(QStringLiteral("Listing")).setAsInteger(a.listing);
      t.field(QStringLiteral("AdNo")).setValue(a.adNo);
      t.field(QStringLiteral("AdPaper")).setAsString(QLatin1String(a.stored));
      t.field(QStringLiteral("Heading")).setAsString(QStringLiteral("Heading %1").arg(a.code));
      ASSERT_TRUE(t.post());
    }
  }
  db::setSchemaVersion(schema::kKivoAlias, schema::kExtraAdvertCodesVersion - 1);
  prepareDataTables();
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);
  db::Table t(schema::kAdText);
  t.open();
  EXPECT_EQ(t.recordCount(), adverts.size());
  for (const Advert &a : adverts) {
    ASSERT_TRUE(t.locate(QStringLiteral("Code"), a.code)) << a.code;
    EXPECT_EQ(t.field(QStringLiteral("AdPaper")).asString(), QLatin1String(a.after)) << a.code;
    EXPECT_EQ(t.field(QStringLiteral("Listing")).asInteger(), a.listing) << a.code;
    EXPECT_EQ(t.field(QStringLiteral("AdNo")).isNull(), a.adNo.isNull()) << a.code;
    EXPECT_EQ(t.field(QStringLiteral("AdNo")).asInteger(), a.adNo.toInt()) << a.code;
    EXPECT_EQ(t.field(QStringLiteral("Heading")).asString(), QStringLiteral("Heading %1").arg(a.code));
  }
}

// A new folder's list heads say what the combos store: home styles and buyer locations, whose rows
// carry no short code, store the description; the other lists the short code.
TEST_F(BlankTablesTest, ListHeadsStoreDescriptionsOnlyForStylesAndLocations) {
  prepareDataTables();
  db::Table heads(schema::kCodeHead);
  heads.open();
  QMap<QString, QString> stores;
  for (heads.first(); !heads.eof(); heads.next())
    stores.insert(heads.field(QStringLiteral("TypeID")).asString(), heads.field(QStringLiteral("Return")).asString());
  for (const char *list : {"STYLE", "LOCATION"})
    EXPECT_EQ(stores.value(QLatin1String(list)), QStringLiteral("D")) << list;
  for (const char *list : {"CATEGORY", "LSTAT", "LISTTYPE", "LOOKFOR", "CONTTYPE", "BSTATUS", "SPTYPES", "TENURE",
                           "RSNEG", "PHONE", "AREAUNIT", "CHATTELS", "SALESRC"})
    EXPECT_EQ(stores.value(QLatin1String(list)), QStringLiteral("S")) << list;
}

// An older folder whose heads said "S" for every list: its next start corrects the heads of lists
// whose rows have no short code, adds a head that is missing, and leaves a list whose rows do
// have short codes (its fields may hold them) and every stored value as they were.
TEST_F(BlankTablesTest, OlderFolderGetsItsListHeadsCorrectedWithoutTouchingStoredValues) {
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  db::sql::run(kivo, QStringLiteral("UPDATE codehead SET \"return\" = 'S'"));
  db::sql::run(kivo, QStringLiteral("DELETE FROM codehead WHERE typeid = 'PHONE'"));
  const auto addCode = [](int code, const char *list, const char *shortCode, const char *description) {
    db::Table t(schema::kCodeData);
    t.open();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("TypeID")).setAsString(QLatin1String(list));
    t.field(QStringLiteral("Short")).setAsString(QLatin1String(shortCode));
    t.field(QStringLiteral("Description")).setAsString(QLatin1String(description));
    ASSERT_TRUE(t.post());
  };
  addCode(900, "STYLE", "", "Villa");
  addCode(901, "LOCATION", "NTH", "North Shore");  // an office that gave its locations codes
  {
    db::Table c(schema::kContact);
    c.open();
    c.append();
    c.field(QStringLiteral("Code")).setAsInteger(1);
    c.field(QStringLiteral("Style")).setAsString(QStringLiteral("Villa"));
    c.field(QStringLiteral("Location")).setAsString(QStringLiteral("NTH"));
    ASSERT_TRUE(c.post());
  }
  db::setSchemaVersion(schema::kKivoAlias, 8);
  prepareDataTables();
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);

  const auto stores = [](const char *list) {
    db::Table heads(schema::kCodeHead);
    heads.open();
    return heads.locate(QStringLiteral("TypeID"), QLatin1String(list))
               ? heads.field(QStringLiteral("Return")).asString()
               : QStringLiteral("(none)");
  };
  EXPECT_EQ(stores("STYLE"), QStringLiteral("D"));
  EXPECT_EQ(stores("LOCATION"), QStringLiteral("S"));
  EXPECT_EQ(stores("PHONE"), QStringLiteral("S"));
  EXPECT_EQ(stores("CATEGORY"), QStringLiteral("S"));
  db::Table c(schema::kContact);
  c.open();
  EXPECT_EQ(c.field(QStringLiteral("Style")).asString(), QStringLiteral("Villa"));
  EXPECT_EQ(c.field(QStringLiteral("Location")).asString(), QStringLiteral("NTH"));

  // Done once: a head changed by the office afterwards stays as it set it.
  db::sql::run(kivo, QStringLiteral("UPDATE codehead SET \"return\" = 'S' WHERE typeid = 'STYLE'"));
  prepareDataTables();
  EXPECT_EQ(stores("STYLE"), QStringLiteral("S"));
}

// A read-in's look-up of a sale read before (T__dmRead::SaleOfRefExists, by the listing's
// reference as stored) finds it through SALES's Ref_Idx on both engines, never by reading every
// sale: told not to scan where it has another way, PostgreSQL's plan uses the index.
TEST_F(BlankTablesTest, ASaleIsLookedUpByItsReferenceThroughTheIndex) {
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  const QString sql = QStringLiteral("select code from sales where ref = 'AB123' limit 1");
  QStringList plan;
  if (db::engineOf(schema::kKivoAlias) == db::Engine::SQLite) {
    QSqlQuery q = db::sql::run(kivo, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (q.next())
      plan << q.value(3).toString();
  } else {
    db::sql::run(kivo, QStringLiteral("SET enable_seqscan = off"));
    QSqlQuery q = db::sql::run(kivo, QStringLiteral("EXPLAIN ") + sql);
    while (q.next())
      plan << q.value(0).toString();
    db::sql::run(kivo, QStringLiteral("RESET enable_seqscan"));
  }
  const QString text = plan.join(QLatin1Char('\n'));
  EXPECT_TRUE(text.contains(QStringLiteral("sales__ref_idx"))) << text.toStdString();
}

// The contact picker's first window, as it reads it (ContactPickerList: its order by
// db::lowerOrEmpty of the surname, then the code, one row more than a window), comes from
// CONTACT's LowerSurname_Order in order on both engines: the engine is told not to sort where it
// has any other way, and the plan must not sort. An index whose expression or order differs from
// the statement's (another case folding, PostgreSQL's nulls first) leaves a sort.
TEST_F(BlankTablesTest, ContactPickerFirstWindowIsReadInIndexOrder) {
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  const QString sql = QStringLiteral("select contact.* from contact where contact.Code <= 1000 order by ") +
                      db::lowerOrEmpty(QStringLiteral("contact.Surname")) + QStringLiteral(", contact.Code limit 257");
  QStringList plan;
  if (db::engineOf(schema::kKivoAlias) == db::Engine::SQLite) {
    QSqlQuery q = db::sql::run(kivo, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (q.next())
      plan << q.value(3).toString();
    EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(QStringLiteral("contact__lowersurname_order")))
        << plan.join(QLatin1Char('\n')).toStdString();
  } else {
    db::sql::run(kivo, QStringLiteral("SET enable_sort = off"));
    QSqlQuery q = db::sql::run(kivo, QStringLiteral("EXPLAIN ") + sql);
    while (q.next())
      plan << q.value(0).toString();
    db::sql::run(kivo, QStringLiteral("RESET enable_sort"));
  }
  const QString text = plan.join(QLatin1Char('\n'));
  EXPECT_FALSE(text.contains(QStringLiteral("TEMP B-TREE")) || text.contains(QStringLiteral("Sort")))
      << text.toStdString();
}

// "Lookup Sale" ordered by street reads its first window (the sales joined to their properties,
// by db::lowerOrEmpty of the street, then the sale's code and row id, one row more than a window)
// walking PROPERTY's LowerStreet_Order: at most the sales of one street are put in order, never
// every sale. On PostgreSQL, told not to sort where it has another way, the plan sorts only within
// a street (an incremental sort on the street already in order).
TEST_F(BlankTablesTest, SaleLookupFirstWindowByStreetIsReadInIndexOrder) {
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  const QString rowId = QStringLiteral("sales.") + QLatin1String(db::hiddenRowId);
  const QString sql = QStringLiteral("select sales.code, property.street from sales, property where ") + rowId +
                      QStringLiteral(" <= 1000 and (property.code = sales.property) order by ") +
                      db::lowerOrEmpty(QStringLiteral("property.street")) +
                      QStringLiteral(" asc, sales.code asc nulls first, ") + rowId +
                      QStringLiteral(" asc nulls first limit 257");
  QStringList plan;
  const bool sqlite = db::engineOf(schema::kKivoAlias) == db::Engine::SQLite;
  if (sqlite) {
    // SQLite orders the list by the layer's collation, which a function's result does not carry
    // there, and sorts the sales itself: what is checked is that the index serves its own key.
    QSqlQuery q = db::sql::run(kivo, QStringLiteral("EXPLAIN QUERY PLAN select property.code from property order by ") +
                                         db::lowerOrEmpty(QStringLiteral("property.street")) +
                                         QStringLiteral(" asc, property.code limit 257"));
    while (q.next())
      plan << q.value(3).toString();
  } else {
    db::sql::run(kivo, QStringLiteral("SET enable_sort = off"));
    QSqlQuery q = db::sql::run(kivo, QStringLiteral("EXPLAIN ") + sql);
    while (q.next())
      plan << q.value(0).toString();
    db::sql::run(kivo, QStringLiteral("RESET enable_sort"));
  }
  const QString text = plan.join(QLatin1Char('\n'));
  EXPECT_TRUE(text.contains(QStringLiteral("property__lowerstreet_order"))) << text.toStdString();
  for (const QString &line : std::as_const(plan)) {
    if (sqlite) {
      EXPECT_FALSE(line.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY"))) << text.toStdString();
    } else {
      // A node sorting every row; an incremental sort's node and its "Sort Key" line are others.
      static const QRegularExpression fullSort(QStringLiteral("^\\s*(->\\s*)?Sort\\s+\\("));
      EXPECT_FALSE(fullSort.match(line).hasMatch()) << text.toStdString();
    }
  }
}

TEST_F(BlankTablesTest, OlderActivityTableGetsItsListingHistoryIndexNewestFirst) {
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  const db::TableDef activity = db::registry().get(schema::kActivity);
  // The index as earlier versions made it: ascending dates.
  db::sql::run(kivo, QStringLiteral("DROP INDEX activity__listing_date_idx"));
  db::sql::run(kivo, QStringLiteral("CREATE INDEX activity__listing_date_idx ON activity (listing, date_, time_)"));
  const QStringList before = db::compareTable(activity);
  ASSERT_EQ(before.size(), 1);
  EXPECT_TRUE(before.first().startsWith(QStringLiteral("Index Listing_Date_Idx is on")))
      << before.first().toStdString();
  for (int day : {1, 3, 2}) {
    db::Table t(schema::kActivity);
    t.open();
    t.append();
    t.field(QStringLiteral("Sys_no")).setAsInteger(1);
    t.field(QStringLiteral("Code")).setAsInteger(day);
    t.field(QStringLiteral("Listing")).setAsInteger(7);
    t.field(QStringLiteral("Date_")).setAsDate(QDate(2026, 3, day));
    ASSERT_TRUE(t.post());
  }

  db::setSchemaVersion(schema::kKivoAlias, 3);
  prepareDataTables();
  EXPECT_EQ(db::compareTable(activity), QStringList());
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);
  // The rows are all there and read newest first on that index.
  db::Table t(schema::kActivity);
  t.setIndexName(QStringLiteral("Listing_Date_Idx"));
  t.open();
  QList<int> days;
  for (t.first(); !t.eof(); t.next())
    days << t.field(QStringLiteral("Date_")).asDate().day();
  EXPECT_EQ(days, (QList<int>{3, 2, 1}));
}

TEST_F(BlankTablesTest, OlderWorkstationCalendarIsMadeAgainWithItsKey) {
  prepareDataTables();
  const db::TableDef calendar = db::registry().get(QStringLiteral("CALENDAR"));
  // As earlier versions made it: no key.
  db::dropTable(calendar);
  db::TableDef unkeyed(QStringLiteral("CALENDAR"), QString(schema::kTmpAlias));
  for (const db::FieldDef &f : calendar.storedFields())
    unkeyed.field(f.name, f.type, f.size);
  db::registry().add(unkeyed);
  ASSERT_TRUE(db::createTable(unkeyed));
  db::registry().add(calendar);
  ASSERT_FALSE(db::compareTable(calendar).isEmpty());
  db::setSchemaVersion(schema::kTmpAlias, 3);

  prepareDataTables();
  EXPECT_EQ(db::compareTable(calendar), QStringList());
  EXPECT_EQ(db::schemaVersion(schema::kTmpAlias), schema::kSchemaVersion);
}

// The starter code lists are offered once per data folder: at its making, or once to a folder
// from before they were offered.
TEST_F(BlankTablesTest, StarterListsAreDueOncePerFolder) {
  const auto given = [] {
    bool isNew = false;
    int gives = 0;
    prepareDataTables(&isNew, [&] { ++gives; });
    return std::pair{isNew, gives};
  };
  EXPECT_EQ(given(), (std::pair{true, 1}));
  EXPECT_EQ(given(), (std::pair{false, 0}));
  db::setSchemaVersion(schema::kKivoAlias, schema::kStarterListsVersion - 1);
  EXPECT_EQ(given(), (std::pair{false, 1}));
  EXPECT_EQ(given(), (std::pair{false, 0}));
}

// Every start prepares the tables: on a folder already current that is a look at what is there,
// each thing asked once (the version of the tables was read twice, a round trip each to a server).
TEST_F(BlankTablesTest, ACurrentFolderIsPreparedWithEachThingAskedOnce) {
  prepareDataTables(nullptr, [] {});
  const db::StatementCount before = db::statementCount();
  bool isNew = true;
  int gives = 0;
  prepareDataTables(&isNew, [&] { ++gives; });
  const qint64 ran = db::statementCount().run - before.run;
  EXPECT_FALSE(isNew);
  EXPECT_EQ(gives, 0);
  // The tables listed on each database (and every table's existence answered from that list),
  // the search index checked in one question, the version read once each (before: 35 on SQLite,
  // 38 on PostgreSQL; then 13 and 16).
  EXPECT_LE(ran, test::engine() == test::Engine::PostgreSQL ? 10 : 9);
}

// A start on a server readies the workstation's tables while the connection is being opened, then
// the data's without them: each part makes its own alias's tables and nothing of the other's.
TEST_F(BlankTablesTest, TheWorkstationTablesArePreparedApartFromTheData) {
  const QStringList workstation = prepareWorkstationTables();
  ASSERT_FALSE(workstation.isEmpty());
  for (const QString &name : workstation)
    EXPECT_EQ(db::registry().get(name).alias().toUpper(), QString(schema::kTmpAlias).toUpper()) << name.toStdString();
  for (const db::TableDef &t : db::registry().tablesOf(schema::kTmpAlias))
    EXPECT_TRUE(db::tableExists(t.alias(), t.sqlName())) << t.name().toStdString();
  EXPECT_EQ(rowCount(schema::kTmpRange), 1);
  EXPECT_FALSE(db::tableExists(schema::kKivoAlias, QString(schema::kSystem)));
  EXPECT_EQ(db::schemaVersion(schema::kTmpAlias), schema::kSchemaVersion);

  // A workstation table gone before the data's part is left to the next start's workstation part.
  const db::TableDef range = db::registry().get(QString(schema::kTmpRange));  // a copy: the preparation registers anew
  db::dropTable(range);
  bool newFolder = false;
  const QStringList data = prepareDataTables(&newFolder, {}, false);
  EXPECT_TRUE(newFolder);
  EXPECT_TRUE(db::tableExists(schema::kKivoAlias, QString(schema::kSystem)));
  EXPECT_FALSE(data.contains(range.name()));
  for (const QString &name : data)
    EXPECT_EQ(db::registry().get(name).alias().toUpper(), QString(schema::kKivoAlias).toUpper()) << name.toStdString();
  EXPECT_FALSE(db::tableExists(range.alias(), range.sqlName()));
  EXPECT_EQ(prepareWorkstationTables(), QStringList{range.name()});
  EXPECT_EQ(rowCount(schema::kTmpRange), 1);
}

TEST_F(BlankTablesTest, UnknownTableIsAnError) {
  EXPECT_THROW(createBlankTable(QStringLiteral("NOSUCHTABLE")), db::DbError);
}

TEST_F(BlankTablesTest, OlderLetterCodesGetTheirCodeSetAndTheShippedRowsOnlyWhenTheyHaveNone) {
  prepareDataTables();
  const db::TableDef letFd = db::registry().get(schema::kLetFd);
  const QList<QVariantMap> shipped = blankRows(schema::kLetFd);
  ASSERT_EQ(rowCount(schema::kLetFd), shipped.size());
  const auto rowsOfSet = [](const QString &set) {
    db::Table t(schema::kLetFd);
    t.open();
    QStringList names;
    for (t.first(); !t.eof(); t.next())
      if (t.field(QStringLiteral("TypeID")).asString() == set)
        names << t.field(QStringLiteral("Display_Name")).asString();
    return names;
  };
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);

  // An older LETFD: code, field and dataset only, with one row of its own.
  db::sql::run(kivo, QStringLiteral("DROP TABLE letfd"));
  db::registry().add(db::TableDef(QStringLiteral("LETFD"))
                         .field(QStringLiteral("Display_Name"), db::FieldType::Alpha, 40)
                         .field(QStringLiteral("Field"), db::FieldType::Alpha, 40)
                         .field(QStringLiteral("FileID"), db::FieldType::Alpha, 30));
  ASSERT_TRUE(db::createTable(db::registry().get(schema::kLetFd)));
  {
    db::Table t(schema::kLetFd);
    t.open();
    t.append();
    t.field(QStringLiteral("Display_Name")).setAsString(QStringLiteral("OUR_CODE"));
    t.field(QStringLiteral("FileID")).setAsString(QStringLiteral("Vendor"));
    t.field(QStringLiteral("Field")).setAsString(QStringLiteral("Surname"));
    ASSERT_TRUE(t.post());
  }
  db::registry().add(letFd);
  db::setSchemaVersion(schema::kKivoAlias, 2);
  prepareDataTables();
  // The column is there (a key the old table lacked is the table rebuild's business).
  for (const QString &difference : db::compareTable(letFd))
    EXPECT_FALSE(difference.startsWith(QStringLiteral("Field"))) << difference.toStdString();
  // Its rows are the "RE" set now, so nothing is added beside them.
  EXPECT_EQ(rowsOfSet(QStringLiteral("RE")), QStringList{QStringLiteral("OUR_CODE")});
  EXPECT_EQ(rowCount(schema::kLetFd), 1);

  // A LETFD holding only another set gets the shipped "RE" rows, its own row untouched.
  db::sql::run(kivo, QStringLiteral("UPDATE letfd SET typeid = 'XX'"));
  db::setSchemaVersion(schema::kKivoAlias, 2);
  prepareDataTables();
  EXPECT_EQ(rowsOfSet(QStringLiteral("XX")), QStringList{QStringLiteral("OUR_CODE")});
  EXPECT_EQ(rowsOfSet(QStringLiteral("RE")).size(), shipped.size());
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);
}

// A folder made by earlier versions keeps the shipped vendor labels and their head in group 1, the
// "All" group, where the label editor adds no label. Its next start moves them to a group of their
// own, but only while group 1 plainly holds just them; an office's own labels and contacts never
// change.
struct VendorGroupCase {
  const char *name;
  const char *ownRow;    // an office's own CONTTYPE row added before the upgrade: "group|short|description"
  int vendorGroupAfter;  // the group the vendor head and labels are in afterwards
};

class VendorLabelsGroupTest : public BlankTablesTest, public ::testing::WithParamInterface<VendorGroupCase> {};

TEST_P(VendorLabelsGroupTest, OlderFolderGetsItsShippedVendorLabelsOutOfTheAllGroup) {
  const VendorGroupCase &c = GetParam();
  prepareDataTables();
  const QSqlDatabase kivo = db::connection(schema::kKivoAlias);
  // As earlier versions made the folder, with an office's renamed label and a contact carrying two.
  db::sql::run(kivo, QStringLiteral("UPDATE codedata SET groupid = 1 WHERE typeid = 'CONTTYPE'"));
  db::sql::run(kivo, QStringLiteral("UPDATE codedata SET description = 'Vendor (valuation)' WHERE short = 'VEAP'"));
  const auto addCode = [](int code, int group, const QString &shortCode, const QString &description) {
    db::Table t(schema::kCodeData);
    t.open();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("CONTTYPE"));
    t.field(QStringLiteral("GroupID")).setAsInteger(group);
    t.field(QStringLiteral("Short")).setAsString(shortCode);
    t.field(QStringLiteral("Description")).setAsString(description);
    ASSERT_TRUE(t.post());
  };
  ASSERT_NO_FATAL_FAILURE(addCode(900, 2, QString(), QStringLiteral("Buyers")));
  ASSERT_NO_FATAL_FAILURE(addCode(901, 2, QStringLiteral("BUY"), QStringLiteral("Buyer")));
  const QStringList own = QString::fromLatin1(c.ownRow).split(u'|');
  if (own.size() == 3) {
    ASSERT_NO_FATAL_FAILURE(addCode(902, own[0].toInt(), own[1], own[2]));
  }
  {
    db::Table t(schema::kContact);
    t.open();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(1);
    t.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("VEND, BUY"));
    ASSERT_TRUE(t.post());
  }
  db::setSchemaVersion(schema::kKivoAlias, schema::kVendorLabelsGroupVersion - 1);
  prepareDataTables();
  EXPECT_EQ(db::schemaVersion(schema::kKivoAlias), schema::kSchemaVersion);

  const auto groupOf = [&](const QString &where) {
    return db::sql::scalar(kivo, QStringLiteral("SELECT groupid FROM codedata WHERE typeid = 'CONTTYPE' AND ") + where)
        .toInt();
  };
  for (const char *shortCode : {"VEND", "VEAP", "VESA", "VESF", "VEFO", "VEW"})
    EXPECT_EQ(groupOf(QStringLiteral("short = '%1'").arg(QLatin1String(shortCode))), c.vendorGroupAfter) << shortCode;
  EXPECT_EQ(groupOf(QStringLiteral("description = 'Vendors'")), c.vendorGroupAfter);
  EXPECT_EQ(groupOf(QStringLiteral("code = 900")), 2);
  EXPECT_EQ(groupOf(QStringLiteral("code = 901")), 2);
  if (own.size() == 3) {
    EXPECT_EQ(groupOf(QStringLiteral("code = 902")), own[0].toInt());
  }
  EXPECT_EQ(db::sql::scalar(kivo, QStringLiteral("SELECT description FROM codedata WHERE short = 'VEAP'")).toString(),
            QStringLiteral("Vendor (valuation)"));
  EXPECT_EQ(db::sql::scalar(kivo, QStringLiteral("SELECT typeid FROM contact WHERE code = 1")).toString(),
            QStringLiteral("VEND, BUY"));

  // Done once: a group the office sets afterwards stays as it set it.
  db::sql::run(kivo, QStringLiteral("UPDATE codedata SET groupid = 1 WHERE short = 'VEND'"));
  prepareDataTables();
  EXPECT_EQ(groupOf(QStringLiteral("short = 'VEND'")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VendorLabelsGroupTest,
    ::testing::Values(VendorGroupCase{"JustTheShippedRows", "", 3},
                      VendorGroupCase{"OwnLabelElsewhere", "2|BUYX|Buyer Overseas", 3},
                      // Group 3 already the office's: the next group free.
                      VendorGroupCase{"GroupThreeTaken", "3||Tenants", 4},
                      // The office's own label shares group 1: the group is its own, nothing moves.
                      VendorGroupCase{"OwnLabelInGroupOne", "1|VEXX|Vendor Overseas", 1}),
    [](const ::testing::TestParamInfo<VendorGroupCase> &param) { return std::string(param.param.name); });

}  // namespace
