// Master-detail links (also across aliases), queries with parameters, in-memory datasets,
// transactions.
#include "DbFixture.h"

#include "db/MemDataset.h"
#include "db/Query.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <functional>

using namespace kivo::db;
using kivo::db::testing::DbTest;
using kivo::db::testing::ScopedTableDef;

namespace {

// Common data for the link, query and transaction tests. SetUp registers the definitions first,
// then creates the missing tables in both aliases, then fills PEOPLE and PETS, because the helpers
// post into tables that must already exist. Ann (1) owns three pets, Bob (2) one and Cy (3) none,
// so a walk over the masters meets a detail with several rows, with a single row and with no rows.
class LinkQueryTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    registry().add(TableDef(QStringLiteral("PETS"))
                       .field(QStringLiteral("Code"), FieldType::AutoInc)
                       .field(QStringLiteral("Owner"), FieldType::Long)
                       .field(QStringLiteral("City"), FieldType::Alpha, 20)
                       .field(QStringLiteral("Name"), FieldType::Alpha, 10)
                       .primaryKey({QStringLiteral("Code")})
                       .index(QStringLiteral("Owner_Order"), {QStringLiteral("Owner"), QStringLiteral("Name")}));
    // The second argument places this table in the TMP alias, apart from PEOPLE and PETS, so a
    // link from it has to cross aliases.
    registry().add(TableDef(QStringLiteral("TMPSEL"), QStringLiteral("TMP"))
                       .field(QStringLiteral("Code"), FieldType::Long)
                       .field(QStringLiteral("Ticked"), FieldType::Alpha, 1));
    createMissingTables(QStringLiteral("KIVO"));
    createMissingTables(QStringLiteral("TMP"));
    addPeopleAndPets();
  }

  static void addPeopleAndPets() {
    addPerson(1, QStringLiteral("Ann"), QStringLiteral("Rome"));
    addPerson(2, QStringLiteral("Bob"), QStringLiteral("Oslo"));
    addPerson(3, QStringLiteral("Cy"), QStringLiteral("Rome"));
    addPet(1, QStringLiteral("Rome"), QStringLiteral("Rex"));
    addPet(1, QStringLiteral("Rome"), QStringLiteral("Tom"));
    addPet(2, QStringLiteral("Oslo"), QStringLiteral("Fido"));
    // Away is posted last but sorts first among Ann's pets by name, so a detail read in insertion
    // order would not pass for one read by Owner_Order. It is also her only pet outside Rome,
    // which the link on two fields relies on.
    addPet(1, QStringLiteral("Oslo"), QStringLiteral("Away"));
  }

  // The rows SetUp wrote, again: for a table of cases that changes them.
  static void freshPeopleAndPets() {
    // PEOPLE has to be emptied because addPeopleAndPets writes the fixed codes 1 to 3 again, and a
    // repeated Code is refused as a duplicate key.
    for (const char *table : {"DELETE FROM pets", "DELETE FROM people"})
      sql::run(connection(QStringLiteral("KIVO")), QLatin1String(table));
    addPeopleAndPets();
  }

  // Returns void because ASSERT_TRUE leaves its function with a bare return. A failed post
  // therefore ends only this helper, and the caller goes on. Code is left unset since the AutoInc
  // field fills it on insert.
  static void addPet(int owner, const QString &city, const QString &name) {
    Table t(QStringLiteral("PETS"));
    t.open();
    t.append();
    t.field(QStringLiteral("Owner")).setAsInteger(owner);
    t.field(QStringLiteral("City")).setAsString(city);
    t.field(QStringLiteral("Name")).setAsString(name);
    ASSERT_TRUE(t.post());
  }

  // Moves the dataset: it starts from the first row and leaves it at EOF. A caller that needs a
  // certain record afterwards has to position again, and scroll handlers still attached would see
  // the walk.
  static QStringList names(Dataset &ds) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
      out << ds.field(QStringLiteral("Name")).asString();
    return out;
  }
};

}  // namespace

TEST_F(LinkQueryTest, DetailFollowsMasterAndFillsLinkFieldsOnInsert) {
  Table people(QStringLiteral("PEOPLE"));
  Table pets(QStringLiteral("PETS"));
  pets.setIndexName(QStringLiteral("Owner_Order"));
  pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
  people.open();
  pets.open();
  EXPECT_EQ(names(pets), QStringList({"Away", "Rex", "Tom"}));
  // Only the master is moved; the detail has to read the next owner's rows by itself.
  people.next();
  EXPECT_EQ(names(pets), QStringList({"Fido"}));
  people.next();
  EXPECT_TRUE(pets.isEmpty());

  pets.append();
  // No pet is there to copy the owner from, so the 3 can only come from Cy, the master's current
  // record.
  EXPECT_EQ(pets.field(QStringLiteral("Owner")).asInteger(), 3);
  pets.field(QStringLiteral("Name")).setAsString(QStringLiteral("Kit"));
  ASSERT_TRUE(pets.post());
  EXPECT_GT(pets.field(QStringLiteral("Code")).asInteger(), 4);  // AutoInc filled on insert
  // Leaving Cy and coming back makes the detail read its rows again, so Kit is found through the
  // link and not merely still shown from the post.
  people.first();
  people.last();
  EXPECT_EQ(names(pets), QStringList({"Kit"}));

  pets.setMasterLinkActive(false);
  // With the link off the count covers the whole table: the four pets of SetUp and Kit. Switching
  // it on again brings back the single row of Cy, where the master still stands.
  EXPECT_EQ(pets.recordCount(), 5);
  pets.setMasterLinkActive(true);
  EXPECT_EQ(pets.recordCount(), 1);
}

TEST_F(LinkQueryTest, LinkOnTwoFieldPairs) {
  Table people(QStringLiteral("PEOPLE"));
  Table pets(QStringLiteral("PETS"));
  pets.setIndexName(QStringLiteral("Owner_Order"));
  // The fields pair up by position: Owner with Code, City with City. Owner_Order does not contain
  // City, so the second pair has to narrow the rows beyond what the index leads with: Ann's three
  // pets become two, as Away is in Oslo and she is in Rome.
  pets.setMasterLink(&people, {QStringLiteral("Owner"), QStringLiteral("City")},
                     {QStringLiteral("Code"), QStringLiteral("City")});
  people.open();
  pets.open();
  EXPECT_EQ(names(pets), QStringList({"Rex", "Tom"}));
  // A new row takes both linked values from the master. It is cancelled, so nothing is stored.
  pets.append();
  EXPECT_EQ(pets.field(QStringLiteral("Owner")).asInteger(), 1);
  EXPECT_EQ(pets.field(QStringLiteral("City")).asString(), QStringLiteral("Rome"));
  pets.cancel();
}

TEST_F(LinkQueryTest, TmpRowIsMasterOfKivoDetails) {
  Table sel(QStringLiteral("TMPSEL"));
  sel.open();
  for (int code : {2, 3}) {
    sel.append();
    sel.field(QStringLiteral("Code")).setAsInteger(code);
    sel.post();
  }
  Table people(QStringLiteral("PEOPLE"));
  people.setMasterLink(&sel, {QStringLiteral("Code")}, {QStringLiteral("Code")});
  people.open();
  // The appends leave the selection away from its first row, so it is moved back to code 2 before
  // PEOPLE is expected to show Bob.
  sel.first();
  EXPECT_EQ(people.field(QStringLiteral("Name")).asString(), QStringLiteral("Bob"));
  sel.next();
  EXPECT_EQ(people.field(QStringLiteral("Name")).asString(), QStringLiteral("Cy"));
  EXPECT_EQ(people.recordCount(), 1);
}

TEST_F(LinkQueryTest, DetailPostsItsEditBeforeTheMasterMoves) {
  Table people(QStringLiteral("PEOPLE"));
  Table pets(QStringLiteral("PETS"));
  pets.setIndexName(QStringLiteral("Owner_Order"));
  pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
  people.open();
  pets.open();
  // The detail stands on its first row, Away. The test never posts this edit itself; moving the
  // master has to do it.
  pets.edit();
  pets.field(QStringLiteral("Name")).setAsString(QStringLiteral("Zed"));
  people.next();
  people.first();
  // Zed in last place shows that the edit was stored and sorted anew. Had it been dropped, the
  // list would still begin with Away.
  EXPECT_EQ(names(pets), QStringList({"Rex", "Tom", "Zed"}));
}

// A master's post leaves a detail on its record while that record still belongs to the master
// (as the old engine's detail kept its place while its range held); a post that moves the link,
// or a detail whose record is not the master's, reads the master's rows from the first.
TEST_F(LinkQueryTest, AfterTheMasterPostsADetailStaysOnItsRecordWhileTheLinkHolds) {
  struct Case {
    const char *what;
    std::function<void(Table &people, Table &pets)> change;  // inside the master's edit
    QString shown;                                           // the detail's record after the post
    bool scrolled;                                           // whether the detail moved (AfterScroll)
    QStringList rows;                                        // the detail's rows after it
  };
  const QList<Case> cases{
      {"another field of the master",
       [](Table &people, Table &) { people.field(QStringLiteral("City")).setAsString(QStringLiteral("Pisa")); },
       QStringLiteral("Rex"),
       false,
       {"Away", "Rex", "Tom"}},
      {"the detail posted by the master's BeforePost",
       [](Table &, Table &pets) {
         // The edit is left open on purpose, for the master's beforePost handler to post. Rey
         // still sorts between Away and Tom, so the record keeps its place in the index.
         pets.edit();
         pets.field(QStringLiteral("Name")).setAsString(QStringLiteral("Rey"));
       },
       QStringLiteral("Rey"),
       false,
       {"Away", "Rey", "Tom"}},
      {"the link value",
       [](Table &people, Table &) {
         // The pet is stored for owner 4 before the master takes that code, so the row is already
         // there when the master's post moves the link.
         addPet(4, QStringLiteral("Rome"), QStringLiteral("Kit"));
         people.field(QStringLiteral("Code")).setAsInteger(4);
       },
       QStringLiteral("Kit"),
       true,
       {"Kit"}},
      {"the link value to a master without rows",
       [](Table &people, Table &) { people.field(QStringLiteral("Code")).setAsInteger(7); },
       QString(),
       true,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    freshPeopleAndPets();
    Table people(QStringLiteral("PEOPLE"));
    Table pets(QStringLiteral("PETS"));
    pets.setIndexName(QStringLiteral("Owner_Order"));
    pets.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
    people.open();
    pets.open();
    // Starts on the second row. On the first one, Away, staying in place and reading again from
    // the start would look the same.
    ASSERT_TRUE(pets.next());
    ASSERT_EQ(pets.field(QStringLiteral("Name")).asString(), QStringLiteral("Rex"));
    people.beforePost = [&pets](Dataset &) {
      if (pets.state() == DatasetState::Edit) {
        ASSERT_TRUE(pets.post());
      }
    };
    int scrolls = 0;
    // Attached after the move to Rex, so that only scrolls caused by the master's edit and post
    // are counted.
    pets.afterScroll = [&scrolls](Dataset &) { ++scrolls; };
    ASSERT_TRUE(people.edit());
    c.change(people, pets);
    ASSERT_TRUE(people.post());
    EXPECT_EQ(pets.state(), DatasetState::Browse);
    EXPECT_EQ(pets.field(QStringLiteral("Name")).asString(), c.shown);
    // Only whether the detail scrolled is compared; how many times is left open.
    EXPECT_EQ(scrolls > 0, c.scrolled);
    // The handlers are taken off before names walks the rows. They also hold references to locals:
    // scrolls is destroyed before pets, and pets before people, so neither handler may stay
    // attached to a dataset that outlives what it refers to.
    pets.afterScroll = nullptr;
    people.beforePost = nullptr;
    EXPECT_EQ(names(pets), c.rows);
  }
}

TEST_F(LinkQueryTest, QueryParametersAreBoundAndFollowASource) {
  Query q;
  q.setSql(QStringLiteral("SELECT name, owner FROM pets WHERE owner = :Code AND name <> :skip ORDER BY name"));
  // Names come in the order and spelling of the SQL text, while setParam below finds Code under
  // the name "code".
  EXPECT_EQ(q.paramNames(), QStringList({"Code", "skip"}));
  q.setParam(QStringLiteral("code"), 1);
  // The quotes must stay part of a value. Pasted into the text, this would end in OR '1'='1' and
  // return Fido as well; bound, it is a name that no pet has, so Ann's three pets remain.
  q.setParam(QStringLiteral("skip"), QStringLiteral("x' OR '1'='1"));
  q.open();
  EXPECT_EQ(names(q), QStringList({"Away", "Rex", "Tom"}));
  EXPECT_THROW(q.setParam(QStringLiteral("nope"), 1), DbError);

  Table people(QStringLiteral("PEOPLE"));
  people.open();
  // From here :Code follows the field of that name in the master's current record. The value given
  // for skip has to survive: as NULL it would make name <> :skip true for no row, and the list
  // would be empty.
  q.setParamSource(&people);
  EXPECT_EQ(names(q), QStringList({"Away", "Rex", "Tom"}));
  people.next();
  EXPECT_EQ(names(q), QStringList({"Fido"}));
  EXPECT_THROW(q.edit(), DbError);  // read-only without an update table
}

TEST_F(LinkQueryTest, SingleTableQueryIsEditableThroughItsRowId) {
  Query q;
  q.setSql(QStringLiteral("SELECT * FROM people WHERE city = :city ORDER BY code"));
  q.setParam(QStringLiteral("city"), QStringLiteral("Rome"));
  // Naming the table to write to is what makes the query editable; the query in the test before
  // has none, and its edit throws.
  q.setUpdateTable(QStringLiteral("PEOPLE"));
  q.open();
  // The row id used to find the record again for a write must not appear among the query's fields.
  EXPECT_FALSE(q.hasField(QStringLiteral("kivo_rowid")));
  EXPECT_EQ(q.recordCount(), 2);
  // The query holds codes 1 and 3, the people in Rome. The last, 3, is renamed, the first, 1, is
  // deleted, and 9 is added, so with Bob's untouched 2 the table ends up with 2, 3 and 9.
  q.last();
  q.edit();
  q.field(QStringLiteral("Name")).setAsString(QStringLiteral("Cyrus"));
  ASSERT_TRUE(q.post());
  q.first();
  q.deleteRecord();
  q.append();
  q.field(QStringLiteral("Code")).setAsInteger(9);
  q.field(QStringLiteral("City")).setAsString(QStringLiteral("Rome"));
  ASSERT_TRUE(q.post());

  // A separate Table reads the result, so the check sees what was stored and not the query's own
  // rows.
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  EXPECT_EQ(codes(t), QList<int>({2, 3, 9}));
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 3));
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Cyrus"));
  // The result is the number of rows changed: of the codes 2, 3 and 9, two are above 2.
  EXPECT_EQ(Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE people SET city = :c WHERE code > :n"),
                           {{QStringLiteral("c"), QStringLiteral("Bern")}, {QStringLiteral("n"), 2}}),
            2);
}

TEST_F(LinkQueryTest, MemDatasetSortsFiltersAndKeepsTheFieldRules) {
  MemDataset m;
  m.addField(QStringLiteral("Code"), FieldType::Long).addField(QStringLiteral("Description"), FieldType::Alpha, 10);
  // The second argument asks for descending order, so the rows, posted in mixed order, are read
  // from 500 down to 100.
  m.setIndexFieldNames(QStringLiteral("Code"), true);
  m.open();
  const QList<std::pair<int, QString>> temps{
      {100, "Cold"}, {500, "Very Hot Indeed"}, {300, "Warm"}, {200, "Cool"}, {400, "Hot"}};
  for (const auto &[code, text] : temps) {
    m.append();
    m.field(QStringLiteral("code")).setAsInteger(code);
    m.field(QStringLiteral("DESCRIPTION")).setAsString(text);
    m.post();
  }
  EXPECT_EQ(codes(m), QList<int>({500, 400, 300, 200, 100}));
  m.first();
  // The Alpha field holds 10 characters, so "Very Hot Indeed" is cut to "Very Hot I" when stored.
  EXPECT_EQ(m.field(QStringLiteral("Description")).asString(), QStringLiteral("Very Hot I"));
  m.setFilter(QStringLiteral("Code >= 300"));
  m.setFiltered(true);
  EXPECT_EQ(codes(m), QList<int>({500, 400, 300}));
  m.setIndexFieldNames(QStringLiteral("Description"));
  EXPECT_EQ(codes(m), QList<int>({400, 500, 300}));
  const Bookmark b = m.bookmark();
  m.last();
  EXPECT_TRUE(m.gotoBookmark(b));
  // Takes one of the three rows the filter lets through, leaving 2. With the filter off, 4 of the
  // original five remain, so the rows it hid were kept.
  m.deleteRecord();
  EXPECT_EQ(m.recordCount(), 2);
  m.setFiltered(false);
  EXPECT_EQ(m.recordCount(), 4);
}

TEST_F(LinkQueryTest, MemDatasetAsDetailOfATable) {
  MemDataset m;
  m.addField(QStringLiteral("Owner"), FieldType::Long).addField(QStringLiteral("Note"), FieldType::Memo);
  m.open();
  // These rows are posted before the link is set, so their owners are exactly the ones given here.
  for (int owner : {1, 2, 2}) {
    m.append();
    m.field(QStringLiteral("Owner")).setAsInteger(owner);
    m.post();
  }
  Table people(QStringLiteral("PEOPLE"));
  people.open();
  // The link is set with both datasets already open and has to take effect at once: one row for
  // Ann, then two once the master moves to Bob.
  m.setMasterLink(&people, {QStringLiteral("Owner")}, {QStringLiteral("Code")});
  EXPECT_EQ(m.recordCount(), 1);
  people.next();
  EXPECT_EQ(m.recordCount(), 2);
  m.append();
  EXPECT_EQ(m.field(QStringLiteral("Owner")).asInteger(), 2);
  m.cancel();
}

TEST_F(LinkQueryTest, TransactionRollsBackOnErrorAndNestsWithSavepoints) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  int announced = 0;
  QObject receiver;  // ends the connection with the test: `announced` lives on this stack
  QObject::connect(
      &ChangeNotifier::instance(), &ChangeNotifier::tableChanged, &receiver,
      [&announced](const QString &, const QString &table) { announced += table == QLatin1String("PEOPLE"); });
  try {
    // Leaving the block without commit rolls back. The exception from the second post destroys tx,
    // which also takes back code 10, although its own post had succeeded.
    Transaction tx;
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(10);
    t.post();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(1);  // duplicate key
    t.post();
    tx.commit();
    FAIL() << "a duplicate key was posted";
  } catch (const DbError &) {
  }
  // Gives up the record that was refused for its duplicate key before t is read again.
  t.cancel();
  // The successful post of code 10 must not have been announced either: listeners hear of a change
  // only if it is committed.
  EXPECT_EQ(announced, 0);
  t.refresh();
  EXPECT_EQ(codes(t), QList<int>({1, 2, 3}));

  {
    Transaction outer;
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(20);
    t.post();
    {
      // A transaction opened inside another works on a savepoint. It ends without commit, so 21 is
      // undone while 20, posted before it began, stays for the outer one to commit.
      Transaction inner;
      EXPECT_TRUE(inner.isNested());
      t.append();
      t.field(QStringLiteral("Code")).setAsInteger(21);
      t.post();
    }  // inner rolled back
    outer.commit();
  }
  // The exact number of announcements is left open; it only matters that the commit made at least
  // one.
  EXPECT_GE(announced, 1);
  t.refresh();
  EXPECT_EQ(codes(t), QList<int>({1, 2, 3, 20}));
  EXPECT_EQ(t.recordCount(), 4);
}

// ---- A link on a blank master value

// The detail's link column leads its index in these ways; the master's blank value matches the
// rows stored as NULL (as the layer writes a blank) and the rows older writers left holding an
// empty text, and nothing else, read in the index's order through windows of two rows both ways.
namespace {

struct BlankLinkCase {
  const char *name;
  bool caseInsensitive;
  bool descending;
  QStringList forward;  // the blank owner's pets, first to last
};

// WithParamInterface adds the parameter to a fixture that already derives from the test base.
// TestWithParam would bring in that base a second time.
class BlankLinkTest : public LinkQueryTest, public ::testing::WithParamInterface<BlankLinkCase> {};

}  // namespace

TEST_P(BlankLinkTest, ABlankMasterValueReadsOnlyTheBlankKeyedRowsInIndexOrder) {
  const BlankLinkCase &c = GetParam();
  // The index depends on the case, so the table is defined here and not in SetUp, and has to be
  // created afterwards by its own createMissingTables call.
  ScopedTableDef tags(
      TableDef(QStringLiteral("TAGS"))
          .field(QStringLiteral("Code"), FieldType::Long, 0, true)
          .field(QStringLiteral("City"), FieldType::Alpha, 20)
          .field(QStringLiteral("Name"), FieldType::Alpha, 10)
          .primaryKey({QStringLiteral("Code")})
          .index(QStringLiteral("City_Order"), {QStringLiteral("City")}, false, c.descending, c.caseInsensitive));
  createMissingTables(QStringLiteral("KIVO"));
  const auto addTag = [](int code, const QString &city, const QString &name) {
    Table t(QStringLiteral("TAGS"));
    t.open();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("City")).setAsString(city);
    t.field(QStringLiteral("Name")).setAsString(name);
    ASSERT_TRUE(t.post());
  };
  // Interleaved so each form's run is out of Code order with the other's.
  addTag(1, QString(), QStringLiteral("N1"));
  addTag(2, QStringLiteral("Rome"), QStringLiteral("Rome"));
  // Posted with a city in place of the blank, because an empty text set through the field would be
  // stored as NULL. The UPDATE below turns this row and E2 into empty texts.
  addTag(3, QStringLiteral("E1"), QStringLiteral("E1"));
  addTag(4, QString(), QStringLiteral("N2"));
  addTag(5, QStringLiteral("E2"), QStringLiteral("E2"));
  addTag(6, QString(), QStringLiteral("N3"));
  addTag(7, QStringLiteral("a"), QStringLiteral("a"));
  // What an older writer left: empty texts, not NULL.
  sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("UPDATE tags SET city = '' WHERE code = 3 OR code = 5"));
  addPerson(4, QStringLiteral("Dee"));  // no City

  Table people(QStringLiteral("PEOPLE"));
  Table detail(QStringLiteral("TAGS"));
  // Five rows match the blank master, so windows of two cannot hold them together: reading has to
  // continue inside the run of three NULL rows and across the change from NULL to empty text.
  detail.setWindowSize(2);
  detail.setIndexName(QStringLiteral("City_Order"));
  detail.setMasterLink(&people, {QStringLiteral("City")}, {QStringLiteral("City")});
  people.open();
  detail.open();
  ASSERT_TRUE(people.locate(QStringLiteral("Code"), 4));
  EXPECT_EQ(names(detail), c.forward);
  QStringList backwards;
  for (detail.last(); !detail.bof(); detail.prior())
    backwards.prepend(detail.field(QStringLiteral("Name")).asString());
  EXPECT_EQ(backwards, c.forward);
  EXPECT_EQ(detail.recordCount(), c.forward.size());

  // A filter refusing blanks leaves nothing to read.
  detail.setFilter(QStringLiteral("City <> ''"));
  // Both forms have to count as blank for the filter: the three NULL rows and the two empty texts
  // are refused, and the count falls from 5 to 0.
  detail.setFiltered(true);
  EXPECT_TRUE(names(detail).isEmpty());
  EXPECT_EQ(detail.recordCount(), 0);
  detail.setFiltered(false);

  // A master with a value still reads its own rows only.
  ASSERT_TRUE(people.locate(QStringLiteral("Code"), 1));
  // Ann's city is Rome, which only tag 2 has. A blank row in this list would mean the blank
  // matching had leaked into an ordinary link.
  EXPECT_EQ(names(detail), QStringList({"Rome"}));
}

// NULL sorts before the empty text, so the N rows lead in ascending order and the E rows in
// descending order. Within each form the keys are equal and the rows keep their insertion order in
// both directions: the descending case gives N1, N2, N3 and not the reverse.
INSTANTIATE_TEST_SUITE_P(Indexes, BlankLinkTest,
                         ::testing::Values(BlankLinkCase{"Plain", false, false, {"N1", "N2", "N3", "E1", "E2"}},
                                           BlankLinkCase{
                                               "CaseInsensitive", true, false, {"N1", "N2", "N3", "E1", "E2"}},
                                           BlankLinkCase{"Descending", false, true, {"E1", "E2", "N1", "N2", "N3"}}),
                         [](const auto &row) { return std::string(row.param.name); });
