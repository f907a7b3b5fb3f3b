// Aliases, connections and table descriptions: creation, comparison, bad targets.
#include "DbFixture.h"

#include "TestEnv.h"

#include "db/Sql.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace kivo::db;
using kivo::db::testing::DbTest;
using kivo::db::testing::peopleDef;

namespace {
// Runs the schema layer against the live KIVO database, from looking up an alias and opening its
// connection to comparing a table with its TableDef. The comparison tests turn on compareTable,
// which returns one sentence for each difference and an empty list for agreement. Tests that need
// a bad target configure an alias of their own, expect connection() to throw a DbError, and remove
// the alias again. The order matters there: configureAlias only has to precede connection(), which
// is where the failure shows.
class ConnectionSchemaTest : public DbTest {};
}  // namespace

TEST_F(ConnectionSchemaTest, AliasNamesIgnoreCase) {
  EXPECT_TRUE(aliasExists(QStringLiteral("kivo")));
  EXPECT_TRUE(aliasExists(QStringLiteral("Tmp")));
  EXPECT_TRUE(aliasExists(QStringLiteral("KIVOTRANSFER")));
  EXPECT_FALSE(aliasExists(QStringLiteral("NOPE")));
  // The alias is given in another case here as well, so engineOf must look names up the same way
  // as aliasExists.
  EXPECT_EQ(engineOf(QStringLiteral("tmp")), Engine::SQLite);
  EXPECT_TRUE(connection(QStringLiteral("kivo")).isOpen());
  EXPECT_FALSE(aliasFolder(QStringLiteral("kivotransfer")).isEmpty());
  try {
    connection(QStringLiteral("NOPE"));
    // FAIL returns from the test instead of throwing, so the handler below sees only the layer's
    // own errors.
    FAIL() << "an unknown alias opened";
  } catch (const DbError &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("NOPE")));
  }
}

TEST_F(ConnectionSchemaTest, CreateMissingTablesNeverTouchesAnExistingTable) {
  addPerson(1, QStringLiteral("Kept"));
  // EXTRA is the only described table that the database lacks, so the list of created tables must
  // be exactly that one name.
  registry().add(TableDef(QStringLiteral("EXTRA")).field(QStringLiteral("Code"), FieldType::Long));
  const QStringList created = createMissingTables(QStringLiteral("KIVO"));
  EXPECT_EQ(created, QStringList{QStringLiteral("EXTRA")});
  // The second run finds EXTRA in place and has nothing to report, so the step can be repeated at
  // each start.
  EXPECT_TRUE(createMissingTables(QStringLiteral("KIVO")).isEmpty());
  Table t(QStringLiteral("people"));
  t.open();
  // The row is read straight after open(), with no move to a record. Had PEOPLE been made afresh,
  // the name would be gone.
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Kept"));
}

// The baseline for the tests below: a table built from peopleDef must read back without a
// difference, or an exact list of differences would prove nothing.
TEST_F(ConnectionSchemaTest, LiveTableMatchesItsDescription) { EXPECT_EQ(compareTable(peopleDef()), QStringList()); }

TEST_F(ConnectionSchemaTest, CompareNamesEveryDifference) {
  TableDef wanted = peopleDef();
  // Only the description gains the field and the index. The live table stays as it was, so both
  // must be reported as missing.
  wanted.field(QStringLiteral("Phone"), FieldType::Alpha, 20);
  wanted.index(QStringLiteral("Phone_Order"), {QStringLiteral("Phone")});
  registry().add(wanted);
  const QStringList diffs = compareTable(wanted);
  EXPECT_TRUE(diffs.contains(QStringLiteral("Field Phone is missing"))) << diffs.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(diffs.contains(QStringLiteral("Index Phone_Order is missing")));

  // The opposite direction: this description has fewer fields than the table and a different size
  // for Name. It also lists no index or key, so the checks look for single messages and not for
  // the whole list.
  TableDef narrower(QStringLiteral("PEOPLE"));
  narrower.field(QStringLiteral("Code"), FieldType::Long, 0, true).field(QStringLiteral("Name"), FieldType::Alpha, 30);
  const QStringList d2 = compareTable(narrower);
  // Only the start of the sentence is compared, which leaves the wording of the two types free.
  EXPECT_TRUE(std::any_of(d2.begin(), d2.end(), [](const QString &s) {
    return s.startsWith(QStringLiteral("Field Name is"));
  })) << d2.join(QLatin1Char('\n')).toStdString();
  // The column appears as the database spells it, in lower case, because there is no described
  // field to take a name from.
  EXPECT_TRUE(d2.contains(QStringLiteral("Column city is not in the description")));

  // A missing table gives one message. Its field A is not reported on top of that.
  EXPECT_EQ(compareTable(TableDef(QStringLiteral("ABSENT")).field(QStringLiteral("A"), FieldType::Long)),
            QStringList{QStringLiteral("Table ABSENT is missing")});
}

// One case of the index comparison. The members are filled by position, so their order must match
// the rows below, and a row may stop after expected because the last member has a default.
struct IndexChange {
  const char *name;
  // The live index replacing people__city_name, and the description of City_Name wanted.
  const char *liveStatement;
  QStringList wantedFields;
  bool wantedUnique;
  const char *expected;             // the difference reported; "" for none
  bool wantedBlankAsEmpty = false;  // City_Name keyed by coalesce(lower(field), '')
};

// Without this, GoogleTest prints a parameter as raw bytes. It is found by the argument's type, so
// it must stay in the namespace of IndexChange.
void PrintTo(const IndexChange &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// beside the one the fixture already has.
class IndexDifferences : public ConnectionSchemaTest, public ::testing::WithParamInterface<IndexChange> {};

TEST_P(IndexDifferences, AreReportedByFieldsAndUniqueness) {
  const IndexChange &c = GetParam();
  QSqlDatabase db = connection(QStringLiteral("KIVO"));
  // The replacement takes the same name, so the fixture's index has to go first.
  sql::run(db, QStringLiteral("DROP INDEX \"people__city_name\""));
  sql::run(db, QLatin1String(c.liveStatement));
  TableDef wanted(QStringLiteral("PEOPLE"));
  const TableDef people = peopleDef();
  // The fields are copied one by one because a copy of the whole description would already carry
  // its own City_Name index.
  for (const FieldDef &f : people.fields())
    wanted.field(f.name, f.type, f.size, f.required);
  // Name_Order and Code_Desc are repeated as the live table has them, so that City_Name is the
  // only possible source of a difference. The blank flag fills the last two arguments, which
  // together ask for keys such as coalesce(lower(city), '').
  wanted.primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Name_Order"), {QStringLiteral("Name")}, false, false, true)
      .index(QStringLiteral("City_Name"), c.wantedFields, c.wantedUnique, false, c.wantedBlankAsEmpty,
             c.wantedBlankAsEmpty)
      .index(QStringLiteral("Code_Desc"), {QStringLiteral("Code")}, false, true);
  // The whole list is compared, so an extra message fails the case just as a wrong one does.
  const QStringList diffs = compareTable(wanted);
  if (QLatin1String(c.expected).isEmpty())
    EXPECT_EQ(diffs, QStringList());
  else
    EXPECT_EQ(diffs, QStringList{QLatin1String(c.expected)});
}

// Messages give the live keys first and the wanted ones second. In FieldsSwapped the index is on
// name, city and the description wants city, name, so order counts even when the columns are the
// same. The uniqueness cases keep the columns equal, which leaves uniqueness as the only message.
// The last cases tell plain columns, lower(...) and coalesce(lower(...), '') apart. Each name
// becomes part of a test name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexDifferences,
    ::testing::Values(IndexChange{"Same",
                                  "CREATE INDEX \"people__city_name\" ON people (\"city\", \"name\")",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  false,
                                  ""},
                      IndexChange{"FieldsSwapped",
                                  "CREATE INDEX \"people__city_name\" ON people (\"name\", \"city\")",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  false,
                                  "Index City_Name is on name, city, should be on city, name"},
                      IndexChange{"FieldMissing",
                                  "CREATE INDEX \"people__city_name\" ON people (\"city\")",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  false,
                                  "Index City_Name is on city, should be on city, name"},
                      IndexChange{"ShouldBeUnique",
                                  "CREATE INDEX \"people__city_name\" ON people (\"city\", \"name\")",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  true,
                                  "Index City_Name should be unique"},
                      IndexChange{"ShouldNotBeUnique",
                                  "CREATE UNIQUE INDEX \"people__city_name\" ON people (\"city\", \"name\")",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  false,
                                  "Index City_Name should not be unique"},
                      IndexChange{"CaseOfTheName",
                                  "CREATE INDEX \"people__city_name\" ON people (lower(\"city\"), \"name\")",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  false,
                                  "Index City_Name is on lower(city), name, should be on city, name"},
                      IndexChange{"BlankAsEmpty",
                                  "CREATE INDEX \"people__city_name\" ON people (coalesce(lower(\"city\"), ''), "
                                  "coalesce(lower(\"name\"), ''))",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  false,
                                  "",
                                  true},
                      IndexChange{"LowerWhereBlankAsEmptyIsWanted",
                                  "CREATE INDEX \"people__city_name\" ON people (lower(\"city\"), \"name\")",
                                  {QStringLiteral("City"), QStringLiteral("Name")},
                                  false,
                                  "Index City_Name is on lower(city), name, should be on coalesce(lower(city), ''), "
                                  "coalesce(lower(name), '')",
                                  true},
                      IndexChange{
                          "BlankAsEmptyWhereLowerIsWanted",
                          "CREATE INDEX \"people__city_name\" ON people (coalesce(lower(\"city\"), ''), \"name\")",
                          {QStringLiteral("City"), QStringLiteral("Name")},
                          false,
                          "Index City_Name is on coalesce(lower(city), ''), name, should be on city, name"}),
    [](const ::testing::TestParamInfo<IndexChange> &row) { return std::string(row.param.name); });

TEST_F(ConnectionSchemaTest, HiddenColumnsAreNeverFields) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  EXPECT_FALSE(t.hasField(QStringLiteral("kivo_rowid")));
  EXPECT_FALSE(t.hasField(QStringLiteral("kivo_rowver")));
  // The count also catches a hidden column with a name other than the two above.
  EXPECT_EQ(t.fieldCount(), peopleDef().fields().size());
}

TEST_F(ConnectionSchemaTest, SchemaVersionStartsAtZeroAndIsKept) {
  EXPECT_EQ(schemaVersion(QStringLiteral("KIVO")), 0);
  setSchemaVersion(QStringLiteral("KIVO"), 3);
  // Written twice so that replacing a stored version is covered as well as storing the first:
  // reading 4 shows that 3 did not stay.
  setSchemaVersion(QStringLiteral("KIVO"), 4);
  EXPECT_EQ(schemaVersion(QStringLiteral("KIVO")), 4);
}

TEST_F(ConnectionSchemaTest, CorruptSqliteFileIsReportedNotRecreated) {
  const QString file = kivo::test::testDataFolder() + QStringLiteral("/broken.sqlite");
  // The file must have content, since SQLite takes an empty file for a new database. The 16 bytes
  // replaced are where SQLite keeps its header string, and the size stays 8192.
  QByteArray garbage(8192, 'x');
  garbage.replace(0, 16, "not a database!!");
  {
    // The inner block closes the file, so its buffer is on disk before SQLite opens it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(garbage);
  }
  configureAlias(QStringLiteral("BROKEN"), AliasConfig::sqlite(file));
  try {
    connection(QStringLiteral("BROKEN"));
    FAIL() << "a damaged file opened";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Corrupt);
    EXPECT_TRUE(e.message().contains(file)) << e.what();
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Byte for byte the same: the refusal neither repaired the file nor put a new database in its
  // place.
  EXPECT_EQ(f.readAll(), garbage);
  removeAlias(QStringLiteral("BROKEN"));
}

TEST_F(ConnectionSchemaTest, UnreachablePostgresGivesAClearErrorNotAHang) {
  // Port 1 on the loopback: nothing listens there, the connect is refused at once.
  const int port = 1;
  AliasConfig c = AliasConfig::postgres(QStringLiteral("127.0.0.1"), port, QStringLiteral("kivo"),
                                        QStringLiteral("kivo"), QStringLiteral("secret-pw"));
  // Limits the wait to two seconds should the connect get no answer at all.
  c.connectTimeoutSeconds = 2;
  configureAlias(QStringLiteral("DOWN"), c);
  try {
    connection(QStringLiteral("DOWN"));
    FAIL() << "connected to a closed port";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Connection);
    EXPECT_TRUE(e.message().contains(QString::number(port))) << e.what();
    // The message may say where the connection went but must not carry the password.
    EXPECT_FALSE(e.message().contains(QStringLiteral("secret-pw")));
  }
  removeAlias(QStringLiteral("DOWN"));
}

TEST_F(ConnectionSchemaTest, TextValuesWithQuotesAreBoundNotPasted) {
  // Pasted into a statement, the quote and bracket would end the value and the rest would run as a
  // command.
  const QString nasty = QStringLiteral("O'Brien'); DROP TABLE people; --");
  addPerson(1, nasty.left(10), nasty);
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  // City keeps 20 characters, so the 32 given come back as "O'Brien'); DROP TABL", with both
  // quotes intact.
  EXPECT_EQ(t.field(QStringLiteral("City")).asString(), nasty.left(20));
  // locate takes the value as a search key, a second way for the text to reach a statement.
  EXPECT_TRUE(t.locate(QStringLiteral("City"), nasty.left(20)));
  EXPECT_TRUE(tableExists(QStringLiteral("KIVO"), QStringLiteral("people")));
}

// A database made without a locale (SQL_ASCII) has no ICU collation for the tables' text: the
// connection is refused at once, saying the database must be UTF8 and how to make one.
TEST_F(ConnectionSchemaTest, ADatabaseNotInUtf8IsRefusedSayingHowToMakeOne) {
  if (kivo::test::engine() != kivo::test::Engine::PostgreSQL)
    GTEST_SKIP() << "the encoding is a PostgreSQL database's";
  const kivo::test::PgServer server = kivo::test::pgServer();
  // The process id keeps two runs on the same server from using one database name.
  const QString name = QStringLiteral("kivo_ascii_%1").arg(QCoreApplication::applicationPid());
  const QString admin = QStringLiteral("encoding-test-admin");
  // Runs one statement on a connection of its own to the server's usual database, since PostgreSQL
  // cannot drop the database a session is connected to. Returns false if either the open or the
  // statement fails.
  const auto adminRun = [&](const QString &statement) {
    bool ran = false;
    {
      // The handle and the query must be gone by the closing brace, because Qt complains when
      // removeDatabase meets a connection still in use.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
      db.setHostName(server.host);
      db.setPort(server.port);
      db.setUserName(server.user);
      db.setDatabaseName(server.database);
      ran = db.open() && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase(admin);
    return ran;
  };
  // PostgreSQL lets a new database differ in encoding from its template only when that template is
  // template0.
  ASSERT_TRUE(
      adminRun(QStringLiteral("CREATE DATABASE %1 ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                   .arg(name)));
  // Runs on every way out, including the return inside FAIL. The alias goes first so that its
  // connection is given up, and FORCE ends any session that would still block the drop.
  const auto dropIt = qScopeGuard([&] {
    removeAlias(QStringLiteral("ASCIIOFFICE"));
    adminRun(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
  });
  configureAlias(QStringLiteral("ASCIIOFFICE"), AliasConfig::postgres(server.host, server.port, name, server.user));
  try {
    connection(QStringLiteral("ASCIIOFFICE"));
    FAIL() << "a SQL_ASCII database was taken";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Connection);
    // Each part is checked by itself: what is wrong, what is needed, the command that makes a
    // database and the setting to change.
    for (const char *part : {"is in the encoding SQL_ASCII", "Vendara needs a database in UTF8",
                             "createdb -E UTF8 -T template0", "[Database], key Database"})
      EXPECT_TRUE(e.message().contains(QLatin1String(part))) << part << " not in: " << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(name));
  }
}
