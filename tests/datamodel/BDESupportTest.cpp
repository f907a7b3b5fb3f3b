// Record-code counters: first use, names in any case, locked counters with Retry and Random,
// bad names, and many processes taking codes at once.
#include "ScriptedDialogs.h"
#include "TestEnv.h"
#include "db/DbFixture.h"

#include "common/DbPrompts.h"
#include "db/BDESupport.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kivo::db;
using kivo::db::testing::ScopedTableDef;

namespace {

TableDef salesDef() {
  TableDef t(QStringLiteral("SALES"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Address"), FieldType::Alpha, 40)
      .primaryKey({QStringLiteral("Code")});
  return t;
}

void addSale(int code) {
  ExecQuery(QStringLiteral("INSERT INTO sales (code, address) VALUES (?, ?)"), QStringLiteral("KIVO"),
            {code, QStringLiteral("1 Main Road")});
}

int counterRows() { return CountRows(QStringLiteral("SELECT tablename FROM kivocounters"), QStringLiteral("KIVO")); }

// Another workstation holding the counter: on SQLite the database's write lock, on PostgreSQL the
// counter row itself (which must exist).
class CounterLock {
public:
  void take() {
    kivo::test::configureSecondWorkstation(QStringLiteral("KIVO2"));
    QSqlDatabase db = connection(QStringLiteral("KIVO2"));
    if (engineOf(QStringLiteral("KIVO2")) == Engine::SQLite) {
      sql::run(db, QStringLiteral("BEGIN IMMEDIATE"));
    } else {
      sql::run(db, QStringLiteral("BEGIN"));
      sql::run(db, QStringLiteral("SELECT lastcode FROM kivocounters WHERE tablename = ? FOR UPDATE"),
               {QStringLiteral("SALES")});
    }
    held_ = true;
  }
  void release() {
    if (!held_)
      return;
    held_ = false;
    sql::run(connection(QStringLiteral("KIVO2")), QStringLiteral("ROLLBACK"));
  }
  ~CounterLock() {
    try {
      release();
    } catch (...) {
    }
  }

private:
  bool held_ = false;
};

// Answers through a scripted service, then runs `after` (for instance: the other workstation
// lets go of the counter while the user reads the message).
class AnswerThen final : public kivo::Dialogs {
public:
  AnswerThen(kivo::Dialogs &inner, std::function<void()> after) : inner_(inner), after_(std::move(after)) {
    previous_ = kivo::setDialogs(this);
  }
  ~AnswerThen() override { kivo::setDialogs(previous_); }
  kivo::Answer ask(const kivo::Prompt &p) override {
    const kivo::Answer a = inner_.ask(p);
    if (after_)
      after_();
    return a;
  }

private:
  kivo::Dialogs &inner_;
  std::function<void()> after_;
  kivo::Dialogs *previous_ = nullptr;
};

class CounterTest : public ::testing::Test {
protected:
  void SetUp() override {
    kivo::test::freshDatabases();
    m_sales.emplace(salesDef());
    m_countersRegistered = registry().find(QLatin1String(counterTableName)) != nullptr;
    createMissingTables(QStringLiteral("KIVO"));
    previousWait_ = setCounterLockWait(50);
    kivo::installDbPrompts();
  }
  void TearDown() override {
    setCounterLockWait(previousWait_);
    setDataFileCodeErrorHandler({});
    setBusyIndicator({});
    removeAlias(QStringLiteral("KIVO2"));
    m_sales.reset();
    // The layer registers its counters table on first use: leave the registry as it was found, so
    // the schema tests of this executable see the schema's tables only.
    if (!m_countersRegistered)
      registry().remove(QLatin1String(counterTableName));
  }
  static int next(const QString &table = QStringLiteral("Sales"), const QString &field = QStringLiteral("code")) {
    return GetNextCodeFromCntFile(QStringLiteral("KIVO"), table, field);
  }
  // The workers' `count` codes are 43 on, each issued once and none missing, each with its sale
  // (sale 41 and code 42 taken before them); the counter goes on after them.
  static void expectCodesFrom43Once(QList<int> codes, int count) {
    ASSERT_EQ(codes.size(), count);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a code was issued twice";
    EXPECT_EQ(codes.constFirst(), 43);
    EXPECT_EQ(codes.constLast(), 42 + count);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM sales"), QStringLiteral("KIVO")), 1 + count);
    EXPECT_EQ(next(), 43 + count);
  }

  int previousWait_ = 0;
  std::optional<ScopedTableDef> m_sales;
  bool m_countersRegistered = false;
};

TEST_F(CounterTest, FirstCodeOfAnEmptyTableIsOne) {
  EXPECT_EQ(next(), 1);
  EXPECT_EQ(next(), 2);
  EXPECT_EQ(OpenQueryField(QStringLiteral("SELECT lastcode FROM kivocounters WHERE tablename = ? AND fieldname = ?"),
                           QStringLiteral("KIVO"), {QStringLiteral("SALES"), QStringLiteral("CODE")})
                .toInt(),
            2);
}

TEST_F(CounterTest, FirstCodeFollowsTheHighestCodeInTheTable) {
  addSale(7);
  addSale(41);
  addSale(3);
  EXPECT_EQ(next(), 42);
  EXPECT_EQ(next(), 43);
}

TEST_F(CounterTest, NamesInAnyCaseShareOneCounter) {
  EXPECT_EQ(next(QStringLiteral("sales"), QStringLiteral("code")), 1);
  EXPECT_EQ(next(QStringLiteral("Sales"), QStringLiteral("Code")), 2);
  EXPECT_EQ(next(QStringLiteral("SALES"), QStringLiteral("CODE")), 3);
  EXPECT_EQ(counterRows(), 1);
}

TEST_F(CounterTest, TablesNobodyDescribedAreFoundInTheDatabase) {
  ExecQuery(QStringLiteral("CREATE TABLE oldstuff (code INTEGER, note VARCHAR(10))"), QStringLiteral("KIVO"));
  ExecQuery(QStringLiteral("INSERT INTO oldstuff (code) VALUES (?)"), QStringLiteral("KIVO"), {9});
  EXPECT_EQ(next(QStringLiteral("OldStuff"), QStringLiteral("Code")), 10);
  EXPECT_EQ(next(QStringLiteral("oldstuff"), QStringLiteral("code")), 11);
}

TEST_F(CounterTest, InsideTheCallersTransactionTheCodeJoinsIt) {
  addSale(5);
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 6);
    addSale(6);
    tx.commit();
  }
  EXPECT_EQ(next(), 7);
}

TEST_F(CounterTest, RetryAfterTheCounterWasReleasedIssuesTheNextCode) {
  EXPECT_EQ(next(), 1);
  CounterLock lock;
  lock.take();
  kivo::test::ScriptedDialogs scripted;
  scripted.expect(QStringLiteral("TfDataFileCodeError")).answer(kivo::Retry);
  AnswerThen releaseOnAnswer(scripted, [&] { lock.release(); });

  EXPECT_EQ(next(QStringLiteral("Sales"), QStringLiteral("Code")), 2);

  ASSERT_EQ(scripted.seen().size(), 1);
  const kivo::Prompt &p = scripted.seen().constFirst();
  EXPECT_EQ(p.caption, QStringLiteral("Serious Data File Error"));
  EXPECT_EQ(p.fields.value(QStringLiteral("alias")).toString(), QStringLiteral("KIVO"));
  EXPECT_EQ(p.fields.value(QStringLiteral("table")).toString(), QStringLiteral("Sales"));
  EXPECT_EQ(p.fields.value(QStringLiteral("field")).toString(), QStringLiteral("Code"));
}

// The read-ins take their codes inside their own transactions: a counter held elsewhere is
// waited for and asked about there too, and the code taken after Retry joins the transaction.
TEST_F(CounterTest, RetryInsideTheCallersTransactionIssuesTheNextCodeThere) {
  EXPECT_EQ(next(), 1);
  CounterLock lock;
  lock.take();
  kivo::test::ScriptedDialogs scripted;
  scripted.expect(QStringLiteral("TfDataFileCodeError")).answer(kivo::Retry);
  AnswerThen releaseOnAnswer(scripted, [&] { lock.release(); });
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 2);
    addSale(2);
    tx.rollback();
  }
  EXPECT_EQ(scripted.seen().size(), 1);
  EXPECT_EQ(next(), 2);  // the code went with the transaction
  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM sales"), QStringLiteral("KIVO")), 0);
}

TEST_F(CounterTest, ClosingTheDialogRetriesToo) {
  EXPECT_EQ(next(), 1);
  CounterLock lock;
  lock.take();
  kivo::test::ScriptedDialogs scripted;
  scripted.expect(QStringLiteral("TfDataFileCodeError")).answer(kivo::Cancel).times(2);
  int asked = 0;
  AnswerThen releaseOnSecond(scripted, [&] {
    if (++asked == 2)
      lock.release();
  });
  EXPECT_EQ(next(), 2);
  EXPECT_EQ(asked, 2);
}

TEST_F(CounterTest, RandomGivesANegativeCodeOtherThanMinusOneAndLeavesTheCounter) {
  EXPECT_EQ(next(), 1);
  CounterLock lock;
  lock.take();
  kivo::test::ScriptedDialogs scripted;
  scripted.expect(QStringLiteral("TfDataFileCodeError")).answer(kivo::Ok).times(5);
  for (int i = 0; i < 5; ++i) {
    const int code = next();
    EXPECT_LE(code, -2);
    EXPECT_GE(code, -2147483646);
  }
  lock.release();
  EXPECT_EQ(next(), 2);
}

TEST_F(CounterTest, WithoutAnyoneToAskALockedCounterIsAClearError) {
  EXPECT_EQ(next(), 1);
  setDataFileCodeErrorHandler({});
  CounterLock lock;
  lock.take();
  try {
    next();
    FAIL() << "no error";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Conflict);
    EXPECT_TRUE(e.message().contains(QStringLiteral("locked"))) << e.what();
  }
  lock.release();
  EXPECT_EQ(next(), 2);
}

TEST_F(CounterTest, TheLastThirtyTwoBitCodeIsNotPassed) {
  EXPECT_EQ(next(), 1);
  ExecQuery(QStringLiteral("UPDATE kivocounters SET lastcode = ?"), QStringLiteral("KIVO"), {2147483646});
  EXPECT_EQ(next(), 2147483647);
  EXPECT_THROW(next(), DbError);
  EXPECT_EQ(OpenQueryField(QStringLiteral("SELECT lastcode FROM kivocounters"), QStringLiteral("KIVO")).toLongLong(),
            2147483647LL);
}

// Inside the caller's transaction too, which goes on and commits: the failed code leaves the
// stored counter as it was.
TEST_F(CounterTest, TheLastThirtyTwoBitCodeIsNotPassedInsideTheCallersTransaction) {
  EXPECT_EQ(next(), 1);
  ExecQuery(QStringLiteral("UPDATE kivocounters SET lastcode = ?"), QStringLiteral("KIVO"), {2147483646});
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 2147483647);
    EXPECT_THROW(next(), DbError);
    addSale(5);
    tx.commit();
  }
  EXPECT_EQ(OpenQueryField(QStringLiteral("SELECT lastcode FROM kivocounters"), QStringLiteral("KIVO")).toLongLong(),
            2147483647LL);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM sales"), QStringLiteral("KIVO")), 1);
}

// What the counters remember of a connection goes with it: a database reached again through a
// new connection may have lost its counters table, which the next code makes again.
TEST_F(CounterTest, AReopenedConnectionLooksForTheCountersTableAgain) {
  addSale(9);
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 10);
    tx.commit();
  }
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 11);
    tx.commit();
  }
  ExecQuery(QStringLiteral("DROP TABLE kivocounters"), QStringLiteral("KIVO"));
  closeConnections();
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 10);  // from the table's highest code again: the counter went with its table
    tx.commit();
  }
  EXPECT_EQ(next(), 11);
}

// ---- Codes held by an open transaction

QVariantList counterRow() {
  QSqlQuery q = sql::run(connection(QStringLiteral("KIVO")),
                         QStringLiteral("SELECT lastcode, kivo_rowver FROM kivocounters WHERE tablename = ?"),
                         {QStringLiteral("SALES")});
  return q.next() ? QVariantList{q.value(0).toLongLong(), q.value(1).toLongLong()} : QVariantList{};
}

// The codes after a transaction's first are counted on without a statement each: what the row
// holds once the transaction commits (its row version too) is what a statement per code left.
TEST_F(CounterTest, ATransactionsCodesLeaveTheRowAsACodeAtATimeDoes) {
  EXPECT_EQ(next(), 1);
  const QVariantList before = counterRow();
  ASSERT_EQ(before.size(), 2);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(next(), 2 + i);
  const QVariantList oneByOne = counterRow();
  ExecQuery(QStringLiteral("UPDATE kivocounters SET lastcode = ?, kivo_rowver = ?"), QStringLiteral("KIVO"),
            {before[0], before[1]});
  {
    Transaction tx(QStringLiteral("KIVO"));
    for (int i = 0; i < 4; ++i) {
      Transaction record(QStringLiteral("KIVO"));
      EXPECT_EQ(next(), 2 + i);
      record.commit();
    }
    // Only the first code was a statement; the row is written as the transaction commits.
    EXPECT_EQ(counterRow().value(0).toLongLong(), 2);
    tx.commit();
  }
  EXPECT_EQ(counterRow(), oneByOne);
  EXPECT_EQ(next(), 6);
}

// A savepoint rolled back gives its codes back, as the row's update would be undone; a rolled-back
// transaction writes nothing; the first code taken in a savepoint that is rolled back is taken
// from the row again.
TEST_F(CounterTest, CodesOfARolledBackSavepointOrTransactionAreIssuedAgain) {
  EXPECT_EQ(next(), 1);
  {
    Transaction tx(QStringLiteral("KIVO"));
    {
      Transaction first(QStringLiteral("KIVO"));
      EXPECT_EQ(next(), 2);
      first.rollback();
    }
    EXPECT_EQ(next(), 2);
    {
      Transaction record(QStringLiteral("KIVO"));
      EXPECT_EQ(next(), 3);
      {
        Transaction inner(QStringLiteral("KIVO"));
        EXPECT_EQ(next(), 4);
        inner.commit();
      }
      EXPECT_EQ(next(), 5);
      record.rollback();
    }
    EXPECT_EQ(next(), 3);
    {
      Transaction record(QStringLiteral("KIVO"));
      EXPECT_EQ(next(), 4);
      record.commit();
    }
    tx.commit();
  }
  EXPECT_EQ(counterRow().value(0).toLongLong(), 4);
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 5);
    EXPECT_EQ(next(), 6);
    tx.rollback();
  }
  EXPECT_EQ(counterRow().value(0).toLongLong(), 4);
  EXPECT_EQ(next(), 5);
}

// Held counters are told apart by table and field, whatever the spelling of their names.
TEST_F(CounterTest, HeldCountersKeepToTheirOwnTableInAnySpelling) {
  ExecQuery(QStringLiteral("CREATE TABLE oldstuff (code INTEGER, note VARCHAR(10))"), QStringLiteral("KIVO"));
  ExecQuery(QStringLiteral("INSERT INTO oldstuff (code) VALUES (?)"), QStringLiteral("KIVO"), {40});
  EXPECT_EQ(next(), 1);
  {
    Transaction tx(QStringLiteral("KIVO"));
    const QList<std::tuple<QString, QString, int>> steps{{QStringLiteral("Sales"), QStringLiteral("code"), 2},
                                                         {QStringLiteral("OldStuff"), QStringLiteral("Code"), 41},
                                                         {QStringLiteral("SALES"), QStringLiteral("CODE"), 3},
                                                         {QStringLiteral("oldstuff"), QStringLiteral("code"), 42},
                                                         {QStringLiteral("sales.db"), QStringLiteral("Code"), 4},
                                                         {QStringLiteral("Sales"), QStringLiteral("code"), 5},
                                                         {QStringLiteral("OLDSTUFF"), QStringLiteral("CODE"), 43}};
    for (const auto &[table, field, code] : steps)
      EXPECT_EQ(next(table, field), code) << table.toStdString() << "." << field.toStdString();
    tx.commit();
  }
  EXPECT_EQ(counterRow().value(0).toLongLong(), 5);
  EXPECT_EQ(next(QStringLiteral("oldstuff"), QStringLiteral("code")), 44);
  EXPECT_EQ(next(), 6);
}

// While a transaction holds a counter another workstation cannot take a code of it; once the
// transaction commits, the other takes the code after the last one the transaction issued.
TEST_F(CounterTest, AnotherWorkstationWaitsForTheHeldCounterAndGoesOnAfterIt) {
  EXPECT_EQ(next(), 1);
  kivo::test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  setDataFileCodeErrorHandler({});
  const auto other = [] {
    return GetNextCodeFromCntFile(QStringLiteral("KIVO2"), QStringLiteral("Sales"), QStringLiteral("Code"));
  };
  {
    Transaction tx(QStringLiteral("KIVO"));
    EXPECT_EQ(next(), 2);
    EXPECT_EQ(next(), 3);
    EXPECT_THROW(other(), DbError);  // held here: no code is issued there meanwhile
    EXPECT_EQ(next(), 4);
    tx.commit();
  }
  EXPECT_EQ(other(), 5);
  EXPECT_EQ(next(), 6);
}

struct BadName {
  const char *label;
  const char *alias;
  const char *table;
  const char *field;
  DbErrorKind kind;
  const char *named;  // what the message must name
};

void PrintTo(const BadName &b, std::ostream *os) { *os << b.label; }

class CounterBadNameTest : public CounterTest, public ::testing::WithParamInterface<BadName> {};

TEST_P(CounterBadNameTest, IsAClearErrorNamingItAndCreatesNoCounter) {
  const BadName &b = GetParam();
  addSale(3);
  try {
    GetNextCodeFromCntFile(QString::fromUtf8(b.alias), QString::fromUtf8(b.table), QString::fromUtf8(b.field));
    FAIL() << "no error";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), b.kind);
    EXPECT_TRUE(e.message().contains(QString::fromUtf8(b.named))) << e.what();
  }
  EXPECT_FALSE(tableExists(QStringLiteral("KIVO"), QStringLiteral("kivocounters")) && counterRows() > 0);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT code FROM sales"), QStringLiteral("KIVO")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CounterBadNameTest,
    ::testing::Values(BadName{"UnknownTable", "KIVO", "Salez", "Code", DbErrorKind::NotFound, "Salez"},
                      BadName{"UnknownField", "KIVO", "Sales", "Kode", DbErrorKind::NotFound, "Kode"},
                      BadName{"FieldWithSql", "KIVO", "Sales", "code) FROM sales; DROP TABLE sales; --",
                              DbErrorKind::NotFound, "DROP TABLE"},
                      BadName{"TableWithSql", "KIVO", "sales; DROP TABLE sales", "Code", DbErrorKind::NotFound,
                              "DROP TABLE"},
                      BadName{"FolderAlias", "KivoTransfer", "Sales", "Code", DbErrorKind::NotFound, "BDESupport"},
                      BadName{"UnknownAlias", "NOSUCH", "Sales", "Code", DbErrorKind::NotFound, "BDESupport"}),
    [](const ::testing::TestParamInfo<BadName> &row) { return std::string(row.param.label); });

// ---- Many processes at once

constexpr const char *kWorkerVar = "KIVO_COUNTER_WORKER_CODES";
// Set: each code is taken inside a transaction of the worker's own that also writes the sale
// with it, as the read-ins take theirs (the write lock first on SQLite).
// Its value (from 1): the records of each transaction, each in a savepoint taking one code, as a
// read-in's group; every third record's savepoint is rolled back after taking a code of its own.
constexpr const char *kWorkerInTransactionVar = "KIVO_COUNTER_WORKER_IN_TRANSACTION";

// The worker half of ManyProcessesNeverIssueTheSameCode: this executable started again with the
// variable set takes its codes from the parent's database, prints them and ends before any test
// runs. Test environments are set up only when tests are about to run, so the parent starts it
// with a filter that selects one test.
class CounterWorker final : public ::testing::Environment {
public:
  void SetUp() override {
    const int count = qEnvironmentVariableIntValue(kWorkerVar);
    if (count <= 0)
      return;
    int status = 0;
    try {
      const QString sqliteFile = qEnvironmentVariable("KIVO_COUNTER_WORKER_SQLITE");
      if (!sqliteFile.isEmpty()) {
        configureAlias(QStringLiteral("KIVO"), AliasConfig::sqlite(sqliteFile));
      } else {
        const kivo::test::PgServer s = kivo::test::pgServer();
        AliasConfig c = AliasConfig::postgres(s.host, s.port, s.database, s.user);
        c.schema = qEnvironmentVariable("KIVO_COUNTER_WORKER_SCHEMA");
        configureAlias(QStringLiteral("KIVO"), c);
      }
      // Under heavy contention an attempt may time out; a person would answer Retry.
      setDataFileCodeErrorHandler(
          [](const QString &, const QString &, const QString &) { return CodeErrorResult::Retry; });
      const int perTransaction = qMax(1, qEnvironmentVariableIntValue(kWorkerInTransactionVar));
      const auto take = [] {
        return GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("Sales"), QStringLiteral("Code"));
      };
      for (int i = 0; i < count;) {
        if (!qEnvironmentVariableIsSet(kWorkerInTransactionVar)) {
          std::printf("CODE %d\n", take());
          ++i;
          continue;
        }
        Transaction tx(QStringLiteral("KIVO"), Transaction::Mode::Immediate);
        QList<int> codes;
        for (int r = 0; r < perTransaction && i < count; ++r) {
          if (perTransaction > 1 && r % 3 == 2) {
            Transaction lost(QStringLiteral("KIVO"));
            addSale(take());
            lost.rollback();
          }
          Transaction record(QStringLiteral("KIVO"));
          const int code = take();
          addSale(code);
          record.commit();
          codes << code;
          ++i;
        }
        tx.commit();
        for (int code : std::as_const(codes))
          std::printf("CODE %d\n", code);
      }
      closeConnections();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "worker failed: %s\n", e.what());
      status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
};
[[maybe_unused]] ::testing::Environment *const g_worker = ::testing::AddGlobalTestEnvironment(new CounterWorker);

// Starts the workers on this test's database and collects the codes they print, in order.
QList<int> codesFromWorkers(int processes, int each, bool inTransaction, int perTransaction = 1) {
  const AliasConfig kivo = aliasConfig(QStringLiteral("KIVO"));
  closeConnections();
  QList<QProcess *> workers;
  for (int i = 0; i < processes; ++i) {
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWorkerVar), QString::number(each));
    if (inTransaction)
      env.insert(QString::fromLatin1(kWorkerInTransactionVar), QString::number(perTransaction));
    if (kivo.kind == AliasConfig::Kind::SQLite)
      env.insert(QStringLiteral("KIVO_COUNTER_WORKER_SQLITE"), kivo.sqliteFile);
    else
      env.insert(QStringLiteral("KIVO_COUNTER_WORKER_SCHEMA"), kivo.schema);
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=CounterTest.FirstCodeOfAnEmptyTableIsOne")});
    workers << p;
  }
  QList<int> codes;
  for (QProcess *p : std::as_const(workers)) {
    EXPECT_TRUE(p->waitForFinished(120000)) << "a worker did not finish";
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines)
      if (line.startsWith("CODE "))
        codes << line.mid(5).trimmed().toInt();
  }
  qDeleteAll(workers);
  return codes;
}

// Each worker's transaction writes its sale with the code it took: a code issued twice would
// fail the sale's key, and the counter must have moved on after the last sale.
TEST_F(CounterTest, ManyProcessesTakingCodesInsideTheirTransactionsNeverIssueTheSameCode) {
  constexpr int kProcesses = 6;
  constexpr int kEach = 40;
  addSale(41);
  EXPECT_EQ(next(), 42);  // the counter and its table made before the workers start

  expectCodesFrom43Once(codesFromWorkers(kProcesses, kEach, true), kProcesses * kEach);
}

// As a read-in's groups: several codes in each transaction, some in savepoints rolled back.
TEST_F(CounterTest, ManyProcessesTakingSeveralCodesInEachTransactionNeverIssueTheSameCode) {
  constexpr int kProcesses = 6;
  constexpr int kEach = 40;
  addSale(41);
  EXPECT_EQ(next(), 42);

  // The codes of the rolled-back savepoints were issued again: none is missing.
  expectCodesFrom43Once(codesFromWorkers(kProcesses, kEach, true, 5), kProcesses * kEach);
}

TEST_F(CounterTest, ManyProcessesNeverIssueTheSameCode) {
  constexpr int kProcesses = 8;
  constexpr int kEach = 40;
  addSale(41);  // no counter yet: every worker may be the one that starts it
  QList<int> codes = codesFromWorkers(kProcesses, kEach, false);

  ASSERT_EQ(codes.size(), kProcesses * kEach);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a code was issued twice";
  EXPECT_EQ(codes.constFirst(), 42);
  EXPECT_EQ(codes.constLast(), 41 + kProcesses * kEach);  // with no duplicates: every code in between
  EXPECT_EQ(next(), 42 + kProcesses * kEach);
}

}  // namespace
