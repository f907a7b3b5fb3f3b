// One text order for names: a Table in index order, a Query's ORDER BY and an in-memory sort
// agree on both engines, whatever collation the PostgreSQL server has by default.
#include "DbFixture.h"

#include "TestEnv.h"

#include "db/Collation.h"
#include "db/MemDataset.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <array>

using namespace kivo::db;

namespace {

// Mixed case, accents and blanks, in the order the agency's lists show them: case and accents
// never pull a name away from its neighbours ("smith" next to "Smith"), the unaccented and lower
// case form first; blanks count (so "Mc Donald" comes before "McDonald"); the blank name first.
const QStringList kSorted{QString(),
                          QStringLiteral("  x"),
                          QStringLiteral("apple"),
                          QStringLiteral("Apple"),
                          QStringLiteral("Åsa"),
                          QStringLiteral("eclair"),
                          QStringLiteral("Éclair"),
                          QStringLiteral("Mc Donald"),
                          QStringLiteral("McDonald"),
                          QStringLiteral("zed"),
                          QStringLiteral("Zed")};
// The same names as they were typed in.
const QStringList kTyped{QStringLiteral("Zed"),
                         QStringLiteral("McDonald"),
                         QStringLiteral("Éclair"),
                         QStringLiteral("apple"),
                         QString(),
                         QStringLiteral("zed"),
                         QStringLiteral("Åsa"),
                         QStringLiteral("  x"),
                         QStringLiteral("Mc Donald"),
                         QStringLiteral("Apple"),
                         QStringLiteral("eclair")};

TableDef namesDef(const QString &alias = QStringLiteral("KIVO")) {
  TableDef t(QStringLiteral("NAMES"), alias);
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), FieldType::Alpha, 20)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Name_Order"), {QStringLiteral("Name")})
      .index(QStringLiteral("Name_AnyCase"), {QStringLiteral("Name")}, false, false, true);
  return t;
}

void fillNames(const QString &alias = QStringLiteral("KIVO")) {
  Table t(QStringLiteral("NAMES"));
  t.setDatabaseName(alias);
  t.open();
  for (int i = 0; i < kTyped.size(); ++i) {
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(i + 1);
    t.field(QStringLiteral("Name")).setAsString(kTyped[i]);
    ASSERT_TRUE(t.post());
  }
}

QStringList names(Dataset &ds, bool backwards = false) {
  QStringList out;
  if (backwards)
    for (ds.last(); !ds.bof(); ds.prior())
      out.prepend(ds.field(QStringLiteral("Name")).asString());
  else
    for (ds.first(); !ds.eof(); ds.next())
      out << ds.field(QStringLiteral("Name")).asString();
  return out;
}

QStringList tableOrder(const QString &index, const QString &alias = QStringLiteral("KIVO"), bool backwards = false) {
  Table t(QStringLiteral("NAMES"));
  t.setDatabaseName(alias);
  t.setIndexName(index);
  t.setWindowSize(2);  // every step past a window continues from a key compared by the engine
  t.open();
  return names(t, backwards);
}

// The typed names in memory, sorted by the dataset itself.
void fillNames(MemDataset &m) {
  m.addField(QStringLiteral("Code"), FieldType::Long).addField(QStringLiteral("Name"), FieldType::Alpha, 20);
  m.open();
  for (int i = 0; i < kTyped.size(); ++i) {
    m.append();
    m.field(QStringLiteral("Code")).setAsInteger(i + 1);
    m.field(QStringLiteral("Name")).setAsString(kTyped[i]);
    m.post();
  }
}

class TextOrderTest : public kivo::db::testing::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    m_names.emplace(namesDef());
    createMissingTables(QStringLiteral("KIVO"));
    fillNames();
  }

  // The names through both paths, each in name order: the table over its index (windows of
  // `windowSize` rows when given) and the same rows in memory.
  void openBoth(int windowSize = 0) {
    m_table.emplace(QStringLiteral("NAMES"));
    m_table->setIndexName(QStringLiteral("Name_Order"));
    if (windowSize > 0)
      m_table->setWindowSize(windowSize);
    m_table->open();
    fillNames(m_memory);
    m_memory.setIndexFieldNames(QStringLiteral("Name"));
  }
  std::array<Dataset *, 2> both() { return {&*m_table, &m_memory}; }

  std::optional<kivo::db::testing::ScopedTableDef> m_names;
  std::optional<Table> m_table;  // made once the table is described
  MemDataset m_memory;
};

}  // namespace

TEST_F(TextOrderTest, TableIndexOrderIsTheAgencyOrderBothWays) {
  EXPECT_EQ(tableOrder(QStringLiteral("Name_Order")), kSorted);
  EXPECT_EQ(tableOrder(QStringLiteral("Name_Order"), QStringLiteral("KIVO"), true), kSorted);
}

TEST_F(TextOrderTest, QueryOrderByAndMemorySortAgreeWithTheIndex) {
  Query q;
  q.setSql(QStringLiteral("SELECT code, name FROM names ORDER BY name NULLS FIRST, code"));
  q.open();
  EXPECT_EQ(names(q), kSorted);

  MemDataset m;
  fillNames(m);
  m.setIndexFieldNames(QStringLiteral("Name"));
  EXPECT_EQ(names(m), kSorted);
  EXPECT_GT(compareText(u"Zed", u"zed"), 0);
  EXPECT_LT(compareText(u"Åsa", u"b"), 0);
}

TEST_F(TextOrderTest, CaseInsensitiveIndexMatchesCaseInsensitiveSort) {
  // Names equal but for case keep the order they were typed in (row id / stable sort).
  const QStringList table = tableOrder(QStringLiteral("Name_AnyCase"));
  MemDataset m;
  fillNames(m);
  m.setIndexFieldNames(QStringLiteral("Name"), false, true);
  EXPECT_EQ(table, names(m));
  EXPECT_EQ(table.indexOf(QStringLiteral("Zed")) + 1, table.indexOf(QStringLiteral("zed")));
  EXPECT_EQ(table.indexOf(QStringLiteral("eclair")) + 1, table.indexOf(QStringLiteral("Éclair")));
}

struct OrderCase {
  const char *name;
  const char *filter;  // "" for none
  QStringList rangeFrom, rangeTo;
  QStringList expected;
};
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class TextOrderCases : public TextOrderTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TextOrderCases, TableAndMemorySelectTheSameNames) {
  const OrderCase &c = GetParam();
  openBoth(2);
  for (Dataset *ds : both()) {
    if (*c.filter) {
      ds->setFilter(QString::fromUtf8(c.filter));
      ds->setFiltered(true);
    }
    if (!c.rangeFrom.isEmpty())
      ds->setRange({c.rangeFrom.first()}, {c.rangeTo.first()});
    EXPECT_EQ(names(*ds), c.expected) << ds->metaObject()->className();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TextOrderCases,
    ::testing::Values(OrderCase{"LessThanB", "Name < 'b'", {}, {}, {QString(), "  x", "apple", "Apple", "Åsa"}},
                      OrderCase{"FromMc", "Name >= 'mc'", {}, {}, {"Mc Donald", "McDonald", "zed", "Zed"}},
                      OrderCase{"Everything", "", {}, {}, kSorted},
                      OrderCase{"RangeOfE", "", {"E"}, {QStringLiteral("E\uffff")}, {"eclair", "Éclair"}},
                      OrderCase{"RangeAToM", "", {"a"}, {"m"}, {"apple", "Apple", "Åsa", "eclair", "Éclair"}}),
    [](const ::testing::TestParamInfo<OrderCase> &row) { return std::string(row.param.name); });

TEST_F(TextOrderTest, FindNearestLandsWhereTheOrderSays) {
  openBoth();
  for (Dataset *ds : both()) {
    ds->findNearest({QStringLiteral("b")});
    EXPECT_EQ(ds->field(QStringLiteral("Name")).asString(), QStringLiteral("eclair")) << ds->metaObject()->className();
    ds->findNearest({QStringLiteral("Mc E")});
    EXPECT_EQ(ds->field(QStringLiteral("Name")).asString(), QStringLiteral("McDonald"))
        << ds->metaObject()->className();
    EXPECT_TRUE(ds->locate(QStringLiteral("Name"), QStringLiteral("ÅSA"), {.caseInsensitive = true}));
    EXPECT_EQ(ds->field(QStringLiteral("Name")).asString(), QStringLiteral("Åsa")) << ds->metaObject()->className();
    EXPECT_FALSE(ds->findKey({QStringLiteral("ZED")}));  // equality keeps case, as it always did
  }
}

TEST_F(TextOrderTest, CaseInsensitiveFiltersFoldAccentedCapitals) {
  openBoth();
  for (Dataset *ds : both()) {
    ds->setFilterCaseInsensitive(true);
    // Case only: "éC" finds "Éclair" (an ASCII-only lower() would not), never "eclair".
    ds->setFilter(QStringLiteral("Name like 'éC%' or Name = 'åSA'"));
    ds->setFiltered(true);
    EXPECT_EQ(names(*ds), (QStringList{QStringLiteral("Åsa"), QStringLiteral("Éclair")}))
        << ds->metaObject()->className();
  }
}

// lower() in a statement is the layer's lower case on both engines, for plain ASCII (folded
// without the Unicode library on SQLite) and for accented capitals alike; NULL stays NULL.
TEST_F(TextOrderTest, LowerInAStatementIsTheLayersLowerCase) {
  const QStringList texts{QStringLiteral("MiXeD Case 42 [X]_@"), QStringLiteral("ÉCLAIR"), QStringLiteral("ÅSA Öberg"),
                          QStringLiteral("already lower"), QStringLiteral("Zürich-ZED")};
  for (const QString &text : texts) {
    Query q;
    q.setSql(QStringLiteral("SELECT lower(:t) AS l, lower(NULL) AS n FROM names WHERE code = 1"));
    q.setParam(QStringLiteral("t"), text);
    ASSERT_TRUE(q.open());
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(QStringLiteral("l")).asString(), lowerText(text)) << text.toStdString();
    EXPECT_TRUE(q.field(QStringLiteral("n")).isNull());
  }
  EXPECT_EQ(lowerText(QStringLiteral("ÉCLAIR")), QStringLiteral("éclair"));
}

// upper() likewise: "ōtaki" and "ŌTAKI" meet in capitals on both engines, as a suburb match
// in upper case expects.
TEST_F(TextOrderTest, UpperInAStatementIsTheLayersUpperCase) {
  const QStringList texts{QStringLiteral("MiXeD Case 42 [x]_@"), QStringLiteral("Ōtaki"), QStringLiteral("éclair Åsa"),
                          QStringLiteral("ALREADY UPPER"), QStringLiteral("zürich-zed")};
  for (const QString &text : texts) {
    Query q;
    q.setSql(QStringLiteral("SELECT upper(:t) AS u, upper(NULL) AS n FROM names WHERE code = 1"));
    q.setParam(QStringLiteral("t"), text);
    ASSERT_TRUE(q.open());
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(QStringLiteral("u")).asString(), upperText(text)) << text.toStdString();
    EXPECT_TRUE(q.field(QStringLiteral("n")).isNull());
  }
  EXPECT_EQ(upperText(QStringLiteral("Ōtaki")), QStringLiteral("ŌTAKI"));
  Query q;
  q.setSql(QStringLiteral("SELECT code FROM names WHERE upper(:a) = upper(:b)"));
  q.setParam(QStringLiteral("a"), QStringLiteral("ōtaki"));
  q.setParam(QStringLiteral("b"), QStringLiteral("ŌTAKI"));
  ASSERT_TRUE(q.open());
  EXPECT_GT(q.recordCount(), 0);
}

// The server's own default collation sorts otherwise (upper case first, blanks ignored, as a
// New Zealand locale's would): a database made with it must still give the layer's order.
TEST_F(TextOrderTest, ServerWithAnotherDefaultCollationKeepsTheOrder) {
  if (kivo::test::engine() != kivo::test::Engine::PostgreSQL)
    GTEST_SKIP() << "the server's collation is PostgreSQL's";
  const kivo::test::PgServer s = kivo::test::pgServer();
  const QString dbName = QStringLiteral("kivo_nz_%1").arg(QCoreApplication::applicationPid());
  const QString admin = QStringLiteral("kivo-textorder-admin");
  {
    QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
    a.setHostName(s.host);
    a.setPort(s.port);
    a.setDatabaseName(s.database);
    a.setUserName(s.user);
    ASSERT_TRUE(a.open()) << a.lastError().text().toStdString();
    QSqlQuery q(a);
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quote(dbName));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' "
                                      "LOCALE_PROVIDER icu ICU_LOCALE 'en-NZ-u-kf-upper-ka-shifted'")
                           .arg(Dialect::quote(dbName))))
        << q.lastError().text().toStdString();
  }
  configureAlias(QStringLiteral("NZ"), AliasConfig::postgres(s.host, s.port, dbName, s.user));
  registry().add(namesDef(QStringLiteral("NZ")));
  createMissingTables(QStringLiteral("NZ"));
  fillNames(QStringLiteral("NZ"));

  // The server left to itself: proof that its default differs from the layer's order.
  QStringList serverOrder;
  {
    QSqlQuery q(connection(QStringLiteral("NZ")));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT name FROM names ORDER BY name COLLATE \"default\" NULLS FIRST, code")));
    while (q.next())
      serverOrder << q.value(0).toString();
  }
  EXPECT_NE(serverOrder, kSorted);

  EXPECT_EQ(tableOrder(QStringLiteral("Name_Order"), QStringLiteral("NZ")), kSorted);
  EXPECT_EQ(tableOrder(QStringLiteral("Name_Order"), QStringLiteral("NZ"), true), kSorted);
  Query q(QStringLiteral("NZ"));
  q.setSql(QStringLiteral("SELECT code, name FROM names ORDER BY name NULLS FIRST, code"));
  q.open();
  EXPECT_EQ(names(q), kSorted);
  EXPECT_EQ(compareTable(namesDef(QStringLiteral("NZ"))), QStringList());
  q.close();

  registry().add(namesDef());
  removeAlias(QStringLiteral("NZ"));
  {
    QSqlDatabase a = QSqlDatabase::database(admin);
    QSqlQuery drop(a);
    drop.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Dialect::quote(dbName)));
  }
  QSqlDatabase::removeDatabase(admin);
}

// A table made before the layer named its text order took the server's; the upgrade step moves
// its columns (and indexes) to the layer's order, and verify does not flag the older table.
TEST_F(TextOrderTest, OlderTableVerifiesAndUpgradesToTheOrder) {
  QSqlDatabase db = connection(QStringLiteral("KIVO"));
  {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE names")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE names (kivo_rowid %1, kivo_rowver INTEGER NOT NULL DEFAULT 1, "
                                      "code INTEGER NOT NULL, name VARCHAR(20))")
                           .arg(dialectOf(QStringLiteral("KIVO")).engine() == Engine::PostgreSQL
                                    ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                    : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE UNIQUE INDEX names__primary ON names (code)")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE INDEX names__name_order ON names (name)")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE INDEX names__name_anycase ON names (lower(name))")));
  }
  kivo::db::detail::noteSchemaChange();
  fillNames();
  EXPECT_EQ(compareTable(namesDef()), QStringList());
  const QStringList changed = applyTextOrder(namesDef());
  if (kivo::test::engine() == kivo::test::Engine::PostgreSQL) {
    EXPECT_EQ(changed, QStringList{QStringLiteral("Name")});
    EXPECT_EQ(tableOrder(QStringLiteral("Name_Order")), kSorted);
    EXPECT_TRUE(applyTextOrder(namesDef()).isEmpty());
  } else {
    EXPECT_TRUE(changed.isEmpty());
  }
  // On both engines the case-insensitive index agrees with the Unicode lower() after the step.
  MemDataset m;
  fillNames(m);
  m.setIndexFieldNames(QStringLiteral("Name"), false, true);
  EXPECT_EQ(tableOrder(QStringLiteral("Name_AnyCase")), names(m));
}
