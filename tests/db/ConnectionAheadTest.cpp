// A server's connection opened on a thread of its own while the start builds its splash: the
// thread that asked takes it as its own connection, or the error its opening met, and a change of
// the alias meanwhile lets it go.
#include "DbFixture.h"

#include "db/DbError.h"
#include "db/Sql.h"

#include <QDir>
#include <QSqlDriver>
#include <QThread>

#include <atomic>
#include <thread>

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

const QString kAhead = QStringLiteral("AHEAD");

class ConnectionAheadTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (engineOf(QStringLiteral("KIVO")) != Engine::PostgreSQL)
      GTEST_SKIP() << "only a server's connection is opened ahead";
    addPerson(1, QStringLiteral("Ahead"));
    configureAlias(kAhead, aliasConfig(QStringLiteral("KIVO")));
  }
  void TearDown() override {
    if (aliasExists(kAhead)) {
      closeConnections(kAhead);
      removeAlias(kAhead);
    }
    DbTest::TearDown();
  }

  // The layer's connections of the alias Qt knows, on any thread.
  static int namesOfAlias() {
    int n = 0;
    for (const QString &name : QSqlDatabase::connectionNames())
      if (name.startsWith(QStringLiteral("kivo:%1:").arg(kAhead)))
        ++n;
    return n;
  }
};

TEST_F(ConnectionAheadTest, TheConnectionOpenedAheadIsThisThreadsAndReadsTheData) {
  openConnectionAhead(kAhead);
  const QSqlDatabase db = connection(kAhead);
  ASSERT_TRUE(db.isOpen());
  EXPECT_EQ(db.driver()->thread(), QThread::currentThread());
  EXPECT_EQ(sql::scalar(db, QStringLiteral("SELECT name FROM people WHERE code = ?"), {1}).toString(),
            QStringLiteral("Ahead"));
  // Taken once: the next asks find the same connection, and no second one was opened.
  EXPECT_EQ(connection(kAhead).connectionName(), db.connectionName());
  EXPECT_EQ(namesOfAlias(), 1);
  // Asked again once it is open, nothing more is opened.
  EXPECT_FALSE(openConnectionAhead(kAhead));
  EXPECT_EQ(connection(kAhead).connectionName(), db.connectionName());
  EXPECT_EQ(namesOfAlias(), 1);
}

// The error is the one opening it here would have raised, met where the connection is first used.
TEST_F(ConnectionAheadTest, AServerThatCannotBeReachedIsSaidWhereTheConnectionIsFirstUsed) {
  AliasConfig wrong = aliasConfig(kAhead);
  wrong.port = 1;  // nothing listens there
  configureAlias(kAhead, wrong);
  QString direct;
  try {
    connection(kAhead);
  } catch (const DbError &e) {
    direct = e.message();
  }
  ASSERT_FALSE(direct.isEmpty());

  openConnectionAhead(kAhead);
  try {
    connection(kAhead);
    FAIL() << "the connection opened";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Connection);
    EXPECT_EQ(e.message(), direct);
  }
  EXPECT_EQ(namesOfAlias(), 0);
  // The failure is given once: the alias set right, the next ask opens the connection.
  configureAlias(kAhead, aliasConfig(QStringLiteral("KIVO")));
  EXPECT_TRUE(connection(kAhead).isOpen());
}

// A connection opened ahead for settings changed meanwhile is not the one wanted now.
TEST_F(ConnectionAheadTest, AnAliasConfiguredAgainMeanwhileLetsTheOpeningGo) {
  openConnectionAhead(kAhead);
  AliasConfig other = aliasConfig(kAhead);
  other.user = QStringLiteral("nobody_such_user");
  configureAlias(kAhead, other);
  EXPECT_EQ(namesOfAlias(), 0);
  EXPECT_THROW(connection(kAhead), DbError);

  openConnectionAhead(kAhead);
  closeConnections(kAhead);
  EXPECT_EQ(namesOfAlias(), 0);

  // The end of a run closes every connection, those still being opened too (on a thread of its
  // own, whose end waits for an opening it left behind, so one left is seen).
  configureAlias(kAhead, aliasConfig(QStringLiteral("KIVO")));
  std::thread run([] {
    openConnectionAhead(kAhead);
    closeConnections();
  });
  run.join();
  EXPECT_EQ(namesOfAlias(), 0);
}

// Whoever waits for the opening is told once it has ended, opened or not, from the opening thread;
// where nothing is opened ahead nothing is told.
TEST_F(ConnectionAheadTest, TheEndOfAnOpeningIsToldOnceOpenedOrNot) {
  for (const int port : {aliasConfig(QStringLiteral("KIVO")).port, 1}) {
    SCOPED_TRACE(port);
    AliasConfig config = aliasConfig(QStringLiteral("KIVO"));
    config.port = port;
    configureAlias(kAhead, config);
    std::atomic<int> told{0};
    std::atomic<bool> fromAnotherThread{false};
    const std::thread::id asking = std::this_thread::get_id();
    ASSERT_TRUE(openConnectionAhead(kAhead, [&] {
      fromAnotherThread = std::this_thread::get_id() != asking;
      ++told;
    }));
    bool opened = false;
    try {
      opened = connection(kAhead).isOpen();
    } catch (const DbError &) {
    }
    EXPECT_EQ(opened, port != 1);
    EXPECT_EQ(told.load(), 1);
    EXPECT_TRUE(fromAnotherThread.load());
    closeConnections(kAhead);
  }
  // A connection already open, or an alias of a folder: nothing started, nothing told.
  configureAlias(kAhead, aliasConfig(QStringLiteral("KIVO")));
  connection(kAhead);
  bool toldAnyway = false;
  EXPECT_FALSE(openConnectionAhead(kAhead, [&] { toldAnyway = true; }));
  configureAlias(kAhead, AliasConfig::plainFolder(QDir::tempPath()));
  EXPECT_FALSE(openConnectionAhead(kAhead, [&] { toldAnyway = true; }));
  EXPECT_FALSE(toldAnyway);
}

// Another thread's opening is not this thread's: each thread still has a connection of its own.
TEST_F(ConnectionAheadTest, AnotherThreadOpensItsOwnConnection) {
  openConnectionAhead(kAhead);
  QString theirs;
  std::thread other([&theirs] {
    theirs = connection(kAhead).connectionName();
    closeConnections(kAhead);
  });
  other.join();
  const QString mine = connection(kAhead).connectionName();
  EXPECT_NE(mine, theirs);
  EXPECT_FALSE(theirs.isEmpty());
  EXPECT_EQ(namesOfAlias(), 1);
}

}  // namespace
