// A PostgreSQL session the server ended (a restart, an administrator's command): the next statement
// opens the connection again and runs unseen when that is safe, and otherwise says what happened.
#include "DbFixture.h"

#include "db/MaintenanceLock.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QThread>

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

class LostConnectionTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (engineOf(QStringLiteral("KIVO")) != Engine::PostgreSQL)
      GTEST_SKIP() << "only a server ends sessions";
    addPerson(1, QStringLiteral("Kept"));
    kivo::test::configureSecondWorkstation(QStringLiteral("SERVERADMIN"));
  }
  void TearDown() override {
    if (aliasExists(QStringLiteral("SERVERADMIN"))) {
      closeConnections(QStringLiteral("SERVERADMIN"));
      removeAlias(QStringLiteral("SERVERADMIN"));
    }
    DbTest::TearDown();
  }

  // Ends this workstation's session as a server restart does, and waits until it is gone.
  static void endSession() {
    const QVariant pid = sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT pg_backend_pid()"));
    const QSqlDatabase admin = connection(QStringLiteral("SERVERADMIN"));
    ASSERT_TRUE(sql::scalar(admin, QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
    for (int i = 0; i < 200; ++i) {
      if (sql::scalar(admin, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() == 0)
        return;
      QThread::msleep(10);
    }
    FAIL() << "the session did not end";
  }

  static QString nameOf(int code) {
    Table t(QStringLiteral("PEOPLE"));
    t.open();
    return t.locate(QStringLiteral("Code"), code) ? t.field(QStringLiteral("Name")).asString() : QString();
  }
};

TEST_F(LostConnectionTest, TheFirstReadAfterARestartOpensTheConnectionAgain) {
  ASSERT_NO_FATAL_FAILURE(endSession());
  EXPECT_EQ(nameOf(1), QStringLiteral("Kept"));
  EXPECT_EQ(sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT count(*) FROM people")).toInt(), 1);
}

// Kivo's shared claim on the data (which keeps KivoUtil's maintenance out) goes with the session:
// it is taken again on the new connection.
TEST_F(LostConnectionTest, TheSharedClaimIsTakenAgainOnTheNewConnection) {
  ASSERT_TRUE(holdSharedUse(QStringLiteral("KIVO")));
  EXPECT_EQ(sharedUseWorkstations(QStringLiteral("SERVERADMIN")).size(), 1);
  ASSERT_NO_FATAL_FAILURE(endSession());
  EXPECT_EQ(nameOf(1), QStringLiteral("Kept"));
  EXPECT_EQ(sharedUseWorkstations(QStringLiteral("SERVERADMIN")).size(), 1);
  MaintenanceLock maintenance(QStringLiteral("SERVERADMIN"));
  EXPECT_FALSE(maintenance.tryAcquire());
}

TEST_F(LostConnectionTest, TheFirstSaveAfterARestartIsMadeOnce) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 1));
  ASSERT_TRUE(t.edit());
  t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Changed"));
  ASSERT_NO_FATAL_FAILURE(endSession());
  EXPECT_NO_THROW(EXPECT_TRUE(t.post()));
  EXPECT_EQ(nameOf(1), QStringLiteral("Changed"));
  ASSERT_NO_FATAL_FAILURE(addPerson(2, QStringLiteral("Later")));
  EXPECT_EQ(nameOf(2), QStringLiteral("Later"));
}

// Inside a transaction what ran before is gone with the session: nothing is run again, the message
// says the server restarted, and the next transaction runs on a new connection.
TEST_F(LostConnectionTest, ATransactionCutShortSaysTheServerRestartedAndTheNextOneRuns) {
  QString message;
  DbErrorKind kind = DbErrorKind::General;
  try {
    Transaction tx(QStringLiteral("KIVO"));
    sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("UPDATE people SET name = ? WHERE code = ?"),
             {QStringLiteral("Lost"), 1});
    endSession();
    sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("UPDATE people SET city = ? WHERE code = ?"),
             {QStringLiteral("Nowhere"), 1});
    tx.commit();
  } catch (const DbError &e) {
    message = e.message();
    kind = e.kind();
  }
  EXPECT_EQ(kind, DbErrorKind::Connection);
  EXPECT_EQ(message, kConnectionLostMessage);
  EXPECT_TRUE(message.startsWith(QStringLiteral("The database server restarted")));
  EXPECT_EQ(nameOf(1), QStringLiteral("Kept"));
  {
    Transaction tx(QStringLiteral("KIVO"));
    sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("UPDATE people SET name = ? WHERE code = ?"),
             {QStringLiteral("Next"), 1});
    tx.commit();
  }
  EXPECT_EQ(nameOf(1), QStringLiteral("Next"));
}

}  // namespace
