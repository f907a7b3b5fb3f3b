// What a rollback puts back in the datasets, a post and its cascaded posts as one transaction, and
// the row lock that makes check-then-delete safe against a second workstation.
#include "DbFixture.h"

#include "db/BDESupport.h"
#include "db/Query.h"
#include "db/SeparateConnection.h"
#include "db/Sql.h"
#include "db/Transaction.h"
#include "db/TransactionGroup.h"

#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

const QString kKivo = QStringLiteral("KIVO");

QString storedName(int code) {
  Query q(kKivo);
  q.setSql(QStringLiteral("SELECT name FROM people WHERE code = :c"));
  q.setParam(QStringLiteral("c"), code);
  q.open();
  return q.isEmpty() ? QStringLiteral("<none>") : q.field(QStringLiteral("name")).asString();
}

void setName(Dataset &ds, const QString &name) {
  ASSERT_TRUE(ds.edit());
  ds.field(QStringLiteral("Name")).setAsString(name);
}

// ---- A rollback restores what the datasets believe

// The datasets that write through the layer: a Table, and a Query editable through its row id.
struct WriterCase {
  const char *name;
  std::function<std::unique_ptr<Dataset>()> make;
};

void PrintTo(const WriterCase &c, std::ostream *os) { *os << c.name; }

std::unique_ptr<Dataset> openTable() {
  auto t = std::make_unique<Table>(QStringLiteral("PEOPLE"));
  t->open();
  return t;
}

std::unique_ptr<Dataset> openQuery() {
  auto q = std::make_unique<Query>(kKivo);
  q->setSql(QStringLiteral("SELECT * FROM people ORDER BY code"));
  q->setUpdateTable(QStringLiteral("PEOPLE"));
  q->open();
  return q;
}

class RollbackTest : public DbTest, public ::testing::WithParamInterface<WriterCase> {
protected:
  void SetUp() override {
    DbTest::SetUp();
    addPerson(1, QStringLiteral("Old"));
    addPerson(2, QStringLiteral("Two"));
    ds = GetParam().make();
    ASSERT_TRUE(ds->locate(QStringLiteral("Code"), 1));
  }
  std::unique_ptr<Dataset> ds;
};

TEST_P(RollbackTest, ARolledBackEditShowsTheOldValuesAndPostsAgain) {
  {
    Transaction tx(kKivo);
    setName(*ds, QStringLiteral("Mid"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(storedName(1), QStringLiteral("Mid"));
  }  // rolled back
  EXPECT_EQ(ds->state(), DatasetState::Browse);
  EXPECT_EQ(ds->field(QStringLiteral("Name")).asString(), QStringLiteral("Old"));
  setName(*ds, QStringLiteral("New"));
  ASSERT_NO_THROW(ds->post()) << "the version of the rolled-back write was kept";
  EXPECT_EQ(storedName(1), QStringLiteral("New"));
  EXPECT_EQ(ds->field(QStringLiteral("Name")).asString(), QStringLiteral("New"));
}

TEST_P(RollbackTest, ASavepointRollbackUndoesOnlyItsOwnWrites) {
  {
    Transaction outer(kKivo);
    setName(*ds, QStringLiteral("Outer"));
    ASSERT_TRUE(ds->post());
    {
      Transaction inner(kKivo);
      setName(*ds, QStringLiteral("Inner"));
      ASSERT_TRUE(ds->post());
    }  // back to the savepoint
    EXPECT_EQ(ds->field(QStringLiteral("Name")).asString(), QStringLiteral("Outer"));
    setName(*ds, QStringLiteral("Final"));
    ASSERT_NO_THROW(ds->post());
    outer.commit();
  }
  EXPECT_EQ(storedName(1), QStringLiteral("Final"));
  // A savepoint committed hands its writes to the enclosing transaction, whose rollback undoes them.
  {
    Transaction outer(kKivo);
    {
      Transaction inner(kKivo);
      setName(*ds, QStringLiteral("Gone"));
      ASSERT_TRUE(ds->post());
      inner.commit();
    }
  }
  EXPECT_EQ(ds->field(QStringLiteral("Name")).asString(), QStringLiteral("Final"));
  setName(*ds, QStringLiteral("Last"));
  ASSERT_NO_THROW(ds->post());
  EXPECT_EQ(storedName(1), QStringLiteral("Last"));
}

TEST_P(RollbackTest, ARolledBackInsertAndDeleteLeaveTheRowsAsStored) {
  {
    Transaction tx(kKivo);
    ASSERT_TRUE(ds->append());
    ds->field(QStringLiteral("Code")).setAsInteger(9);
    ds->field(QStringLiteral("Name")).setAsString(QStringLiteral("Nine"));
    ASSERT_TRUE(ds->post());
    ASSERT_TRUE(ds->locate(QStringLiteral("Code"), 2));
    ASSERT_TRUE(ds->deleteRecord());
    EXPECT_EQ(ds->recordCount(), 2);
  }
  EXPECT_EQ(ds->recordCount(), 2);
  ds->first();
  QList<int> seen;
  for (; !ds->eof(); ds->next())
    seen << ds->field(QStringLiteral("Code")).asInteger();
  EXPECT_EQ(seen, QList<int>({1, 2}));
  ASSERT_TRUE(ds->locate(QStringLiteral("Code"), 2));
  setName(*ds, QStringLiteral("Back"));
  ASSERT_NO_THROW(ds->post());
  EXPECT_EQ(storedName(2), QStringLiteral("Back"));
}

INSTANTIATE_TEST_SUITE_P(Writers, RollbackTest,
                         ::testing::Values(WriterCase{"Table", openTable}, WriterCase{"EditableQuery", openQuery}),
                         [](const ::testing::TestParamInfo<WriterCase> &row) { return std::string(row.param.name); });

// ---- A post and the posts it cascades: one transaction

TableDef childDef() {
  TableDef t(QStringLiteral("CHILD"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Parent"), FieldType::Long)
      .field(QStringLiteral("Note"), FieldType::Alpha, 20)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Parent_Order"), {QStringLiteral("Parent")});
  return t;
}

class TwoTablesTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    registry().add(childDef());
    createMissingTables(kKivo);
  }
  static int children(const QString &where) {
    return CountRows(QStringLiteral("SELECT code FROM child WHERE ") + where, kKivo);
  }
};

// Where the failure comes: the master's own write refused as stale, its AfterPost failing, its
// BeforePost aborting after the detail was posted.
enum class Failure { StaleMasterWrite, AfterPostThrows, AbortAfterTheDetail };

struct CascadeCase {
  const char *name;
  Failure failure;
};

void PrintTo(const CascadeCase &c, std::ostream *os) { *os << c.name; }

class CascadeTest : public TwoTablesTest, public ::testing::WithParamInterface<CascadeCase> {};

TEST_P(CascadeTest, AFailedPostLeavesNoDetailWrittenAndEveryEditInPlace) {
  const Failure failure = GetParam().failure;
  addPerson(1, QStringLiteral("Master"));
  {
    Table c(QStringLiteral("CHILD"));
    c.open();
    c.append();
    c.field(QStringLiteral("Code")).setAsInteger(10);
    c.field(QStringLiteral("Parent")).setAsInteger(1);
    c.field(QStringLiteral("Note")).setAsString(QStringLiteral("old"));
    ASSERT_TRUE(c.post());
  }
  Table master(QStringLiteral("PEOPLE"));
  Table detail(QStringLiteral("CHILD"));
  master.open();
  detail.setIndexName(QStringLiteral("Parent_Order"));
  detail.setMasterLink(&master, {QStringLiteral("Parent")}, {QStringLiteral("Code")});
  detail.open();
  master.beforePost = [&](Dataset &) {
    // The old programs' way: the master's BeforePost posts its details (an edited one, a new one).
    ASSERT_TRUE(detail.post());
    ASSERT_TRUE(detail.append());
    detail.field(QStringLiteral("Code")).setAsInteger(11);
    detail.field(QStringLiteral("Note")).setAsString(QStringLiteral("added"));
    ASSERT_TRUE(detail.post());
    if (failure == Failure::AbortAfterTheDetail)
      abortSilently();
  };
  if (failure == Failure::AfterPostThrows)
    master.afterPost = [](Dataset &ds) {
      throw DbError(DbErrorKind::General, QStringLiteral("a rule after the write failed"), ds.displayName());
    };
  ASSERT_TRUE(master.locate(QStringLiteral("Code"), 1));
  ASSERT_EQ(detail.field(QStringLiteral("Code")).asInteger(), 10);
  setName(master, QStringLiteral("Edited"));
  ASSERT_TRUE(detail.edit());
  detail.field(QStringLiteral("Note")).setAsString(QStringLiteral("changed"));

  if (failure == Failure::StaleMasterWrite) {
    kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
    Table theirs(QStringLiteral("PEOPLE"));
    theirs.setDatabaseName(QStringLiteral("OTHER"));
    theirs.open();
    ASSERT_TRUE(theirs.locate(QStringLiteral("Code"), 1));
    setName(theirs, QStringLiteral("Theirs"));
    ASSERT_TRUE(theirs.post());
  }
  if (failure == Failure::AbortAfterTheDetail) {
    EXPECT_FALSE(master.post());
  } else {
    EXPECT_THROW(master.post(), DbError);
  }

  // Nothing of the post is stored.
  EXPECT_EQ(children(QStringLiteral("code = 10 and note = 'old'")), 1);
  EXPECT_EQ(children(QStringLiteral("code = 11")), 0);
  EXPECT_EQ(storedName(1), failure == Failure::StaleMasterWrite ? QStringLiteral("Theirs") : QStringLiteral("Master"));
  // The master keeps the user's edit; the detail is back in editing with what was typed last.
  EXPECT_EQ(master.state(), DatasetState::Edit);
  EXPECT_EQ(master.field(QStringLiteral("Name")).asString(), QStringLiteral("Edited"));
  EXPECT_EQ(detail.state(), DatasetState::Insert);
  EXPECT_EQ(detail.field(QStringLiteral("Note")).asString(), QStringLiteral("added"));
  EXPECT_EQ(detail.field(QStringLiteral("Code")).asInteger(), 11);

  if (failure == Failure::StaleMasterWrite)
    return;  // the master must be read again; the retry below is for a cause that went away
  master.beforePost = [&](Dataset &) { ASSERT_TRUE(detail.post()); };
  master.afterPost = nullptr;
  ASSERT_TRUE(master.post());
  EXPECT_EQ(storedName(1), QStringLiteral("Edited"));
  EXPECT_EQ(children(QStringLiteral("code = 11 and parent = 1 and note = 'added'")), 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, CascadeTest,
                         ::testing::Values(CascadeCase{"StaleMasterWrite", Failure::StaleMasterWrite},
                                           CascadeCase{"AfterPostThrows", Failure::AfterPostThrows},
                                           CascadeCase{"AbortAfterTheDetail", Failure::AbortAfterTheDetail}),
                         [](const ::testing::TestParamInfo<CascadeCase> &row) { return std::string(row.param.name); });

TEST_F(TwoTablesTest, AnEditedDetailPostedInAFailedCascadeIsBackInEditingAndPostsAlone) {
  addPerson(1, QStringLiteral("Master"));
  ExecQuery(QStringLiteral("INSERT INTO child (code, parent, note) VALUES (?, ?, ?)"), kKivo,
            {10, 1, QStringLiteral("old")});
  Table master(QStringLiteral("PEOPLE"));
  Table detail(QStringLiteral("CHILD"));
  master.open();
  detail.open();
  master.beforePost = [&](Dataset &) { ASSERT_TRUE(detail.post()); };
  master.afterPost = [](Dataset &ds) {
    throw DbError(DbErrorKind::General, QStringLiteral("refused"), ds.displayName());
  };
  setName(master, QStringLiteral("Edited"));
  ASSERT_TRUE(detail.edit());
  detail.field(QStringLiteral("Note")).setAsString(QStringLiteral("changed"));
  EXPECT_THROW(master.post(), DbError);
  EXPECT_EQ(detail.state(), DatasetState::Edit);
  EXPECT_EQ(detail.field(QStringLiteral("Note")).asString(), QStringLiteral("changed"));
  EXPECT_EQ(children(QStringLiteral("note = 'old'")), 1);
  // Its version is the one it read, not the rolled-back write's: posting it alone succeeds.
  ASSERT_NO_THROW(detail.post());
  EXPECT_EQ(children(QStringLiteral("note = 'changed'")), 1);
}

// ---- Check-then-delete against a second workstation

// Another workstation in a thread of its own, with its own connections, so that it can wait for
// a lock this one holds.
class Workstation {
public:
  explicit Workstation(std::function<void()> work)
      : m_thread([this, work = std::move(work)] {
          try {
            work();
          } catch (const std::exception &e) {
            error = e.what();
          }
          closeConnections();
          done = true;
        }) {}
  ~Workstation() { join(); }
  void join() {
    if (m_thread.joinable())
      m_thread.join();
  }
  std::atomic<bool> done{false};
  std::atomic<bool> reached{false};
  std::string error;

private:
  std::thread m_thread;  // last: started once the flags exist
};

void waitFor(const std::atomic<bool> &flag) {
  for (int i = 0; i < 1000 && !flag; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

constexpr auto kHold = std::chrono::milliseconds(300);

// The deleter's side: lock the parent, count who names it, delete it when nobody does.
bool deleteParentIfUnused(int parent) {
  Transaction tx(kKivo, Transaction::Mode::Immediate);
  bool deleted = false;
  if (lockRow(kKivo, QStringLiteral("PEOPLE"), QStringLiteral("Code"), parent) &&
      CountRows(QStringLiteral("SELECT code FROM child WHERE parent = ?"), kKivo, {parent}) == 0) {
    ExecQuery(QStringLiteral("DELETE FROM people WHERE code = ?"), kKivo, {parent});
    deleted = true;
  }
  tx.commit();
  return deleted;
}

// The linker's side, inside the caller's transaction: false when the parent is gone.
bool linkChild(int code, int parent) {
  if (!lockRow(kKivo, QStringLiteral("PEOPLE"), QStringLiteral("Code"), parent))
    return false;
  ExecQuery(QStringLiteral("INSERT INTO child (code, parent) VALUES (?, ?)"), kKivo, {code, parent});
  return true;
}

class CheckThenDeleteTest : public TwoTablesTest {};

TEST_F(CheckThenDeleteTest, ADeleteWaitingForALinkSeesItAndKeepsTheParent) {
  addPerson(1, QStringLiteral("Parent"));
  Transaction tx(kKivo, Transaction::Mode::Immediate);
  ASSERT_TRUE(linkChild(10, 1));
  std::atomic<bool> deleted{true};
  Workstation other([&] { deleted = deleteParentIfUnused(1); });
  std::this_thread::sleep_for(kHold);
  EXPECT_FALSE(other.done) << "the delete did not wait for the link's transaction";
  tx.commit();
  other.join();
  EXPECT_EQ(other.error, std::string());
  EXPECT_FALSE(deleted);
  EXPECT_EQ(storedName(1), QStringLiteral("Parent"));
  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM child WHERE parent = 1"), kKivo), 1);
}

TEST_F(CheckThenDeleteTest, ALinkWaitingForADeleteFindsTheParentGoneAndWritesNothing) {
  addPerson(1, QStringLiteral("Parent"));
  std::atomic<bool> deleted{false}, checked{false};
  Workstation other([&] {
    Transaction tx(kKivo, Transaction::Mode::Immediate);
    deleted = lockRow(kKivo, QStringLiteral("PEOPLE"), QStringLiteral("Code"), 1) &&
              CountRows(QStringLiteral("SELECT code FROM child WHERE parent = 1"), kKivo) == 0 &&
              ExecQuery(QStringLiteral("DELETE FROM people WHERE code = 1"), kKivo) == 1;
    checked = true;
    std::this_thread::sleep_for(kHold);  // in the middle: checked and deleted, not committed
    tx.commit();
  });
  waitFor(checked);
  ASSERT_TRUE(deleted);
  const auto start = std::chrono::steady_clock::now();
  {
    Transaction tx(kKivo, Transaction::Mode::Immediate);
    EXPECT_FALSE(linkChild(10, 1)) << "linked to a parent being deleted";
    tx.commit();
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, kHold / 2) << "the link did not wait for the delete";
  other.join();
  EXPECT_EQ(other.error, std::string());
  EXPECT_EQ(storedName(1), QStringLiteral("<none>"));
  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM child"), kKivo), 0);
}

TEST_F(CheckThenDeleteTest, ARowLockNeedsATransaction) {
  addPerson(1, QStringLiteral("Parent"));
  EXPECT_THROW(lockRow(kKivo, QStringLiteral("PEOPLE"), QStringLiteral("Code"), 1), DbError);
  Transaction tx(kKivo);
  EXPECT_TRUE(lockRow(kKivo, QStringLiteral("PEOPLE"), QStringLiteral("Code"), 1));
  EXPECT_FALSE(lockRow(kKivo, QStringLiteral("PEOPLE"), QStringLiteral("Code"), 2));
}

// ---- The record-code counters table made inside a transaction that rolls back

// The first code of a data folder makes the counters table. Taken inside a transaction that then
// rolls back, the table goes with it: the next code, in or out of a transaction, makes it again
// and counts on from the rows stored, never failing on a missing table.
TEST_F(DbTest, ACountersTableMadeInARolledBackTransactionIsMadeAgainByTheNextCode) {
  const QString counters = QString::fromLatin1(counterTableName).toLower();
  if (tableExists(kKivo, counters))
    sql::run(connection(kKivo), QStringLiteral("DROP TABLE ") + counters);
  addPerson(41, QStringLiteral("Ann"));
  const auto nextCode = [] { return GetNextCodeFromCntFile(kKivo, QStringLiteral("PEOPLE"), QStringLiteral("Code")); };
  {
    Transaction tx(kKivo);
    EXPECT_EQ(nextCode(), 42);
    ASSERT_TRUE(tableExists(kKivo, counters));
  }  // rolled back
  ASSERT_FALSE(tableExists(kKivo, counters));
  {
    Transaction tx(kKivo);
    EXPECT_EQ(nextCode(), 42);  // inside a transaction again: made again, not believed made
    tx.commit();
  }
  EXPECT_TRUE(tableExists(kKivo, counters));
  EXPECT_EQ(nextCode(), 43);
  {
    Transaction tx(kKivo);
    EXPECT_EQ(nextCode(), 44);
  }  // rolled back: the counter's step goes too, the table stays
  EXPECT_EQ(nextCode(), 44);
}

// ---- Records committed in groups

// The codes in PEOPLE as another workstation reads them, on a connection of its own.
QList<int> peopleElsewhere() {
  const QString name = QStringLiteral("kivo:test:group");
  QList<int> codes;
  {
    QSqlDatabase other = openSeparateConnection(kKivo, name, true);
    QSqlQuery q(other);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT code FROM people ORDER BY code")));
    while (q.next())
      codes << q.value(0).toInt();
    q.finish();
    other.close();
  }
  QSqlDatabase::removeDatabase(name);
  return codes;
}

// Records of two rows each through a group of three records: a record that fails after its first
// row rolls back alone (here at once, and at the commit), a full group is committed, the rest when
// the group ends; the table's dataset shows the stored rows throughout.
TEST_F(DbTest, TransactionGroupCommitsFullGroupsAndAFailedRecordRollsBackAlone) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  const auto record = [&](TransactionGroup &group, int code, bool fails) {
    const bool began = group.begin();
    try {
      Transaction tx(kKivo);
      for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(t.append());
        t.field(QStringLiteral("Code")).setAsInteger(code + row);
        t.field(QStringLiteral("Name")).setAsString(QStringLiteral("P%1").arg(code + row));
        EXPECT_TRUE(t.post());
        if (fails)
          throw std::runtime_error("the record fails after its first row");
      }
      tx.commit();
    } catch (const std::runtime_error &) {
    }
    group.recordDone();
    return began;
  };
  {
    TransactionGroup group(kKivo, 3, 3600 * 1000);
    EXPECT_TRUE(record(group, 10, false)) << "the first record opens the group";
    EXPECT_FALSE(record(group, 20, true));
    EXPECT_EQ(storedName(20), QStringLiteral("<none>")) << "the failed record's row is gone at once";
    EXPECT_TRUE(peopleElsewhere().isEmpty()) << "nothing is committed before the group is full";
    EXPECT_FALSE(record(group, 30, false));
    EXPECT_FALSE(group.isOpen()) << "three records fill the group";
    EXPECT_EQ(peopleElsewhere(), QList<int>({10, 11, 30, 31}));
    EXPECT_TRUE(record(group, 40, false)) << "the next record opens a new group";
    EXPECT_EQ(group.records(), 1);
    EXPECT_EQ(peopleElsewhere(), QList<int>({10, 11, 30, 31}));
  }  // the group's end commits what it holds
  EXPECT_EQ(peopleElsewhere(), QList<int>({10, 11, 30, 31, 40, 41}));
  EXPECT_EQ(detail::transactionDepth(kKivo), 0);
  t.refresh();
  EXPECT_EQ(t.recordCount(), 6);
}

}  // namespace
