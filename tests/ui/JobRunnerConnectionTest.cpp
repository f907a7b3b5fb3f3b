// A job's database work: on a connection of its own, written for the GUI thread to read, closed
// when the job ends.
#include "ui/JobRunner.h"

#include "TestDatabase.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QSqlDatabase>
#include <QThread>

#include <gtest/gtest.h>

namespace {

namespace db = kivo::db;

// Each test runs a job that writes a contact, then looks from the calling thread at what the job
// left behind. The helpers name no connection, so the same code serves inside the job and outside
// it. The tables start fresh, which lets each test insert fixed codes without meeting old rows.
class JobRunnerConnection : public ::testing::Test {
protected:
  void SetUp() override { kivo::test::freshDataTables(); }

  static void addContact(int code, const QString &surname) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    // A failed ASSERT leaves only this helper; the job that called it carries on.
    ASSERT_TRUE(t.append());
    t.field("Code").setAsInteger(code);
    t.field("Surname").setAsString(surname);
    ASSERT_TRUE(t.post());
  }
  static QString surnameOf(int code) {
    db::Query q;
    q.setSql(QStringLiteral("select Surname from CONTACT where Code = :code"));
    q.setParam(QStringLiteral("code"), code);
    q.open();
    // A missing row gives a null string, which the failed job's test takes as proof that its
    // insert was undone.
    return q.eof() ? QString() : q.field("Surname").asString();
  }
};

TEST_F(JobRunnerConnection, TheJobWritesOnItsOwnConnectionWhichIsClosedAfter) {
  const QString guiConnection = db::connection(QStringLiteral("KIVO")).connectionName();
  QString jobConnection;
  bool onWorker = false;
  // The job fills these locals by reference; they are read only once runJob has returned.
  const kivo::JobEnd end = kivo::runJob({}, [&](kivo::ProgressSink &progress) {
    onWorker = QThread::currentThread() != qApp->thread();
    jobConnection = db::connection(QStringLiteral("KIVO")).connectionName();
    db::Transaction tx(QStringLiteral("KIVO"));
    addContact(4101, QStringLiteral("Tahere"));
    progress.report(1, 2);
    addContact(4102, QStringLiteral("Whitcombe"));
    tx.commit();
    progress.report(2, 2);
  });
  EXPECT_EQ(end, kivo::JobEnd::Finished);
  EXPECT_TRUE(onWorker);
  ASSERT_FALSE(jobConnection.isEmpty());
  EXPECT_NE(jobConnection, guiConnection);
  EXPECT_FALSE(QSqlDatabase::contains(jobConnection)) << "the job's connection was left open";
  EXPECT_TRUE(QSqlDatabase::contains(guiConnection));
  EXPECT_EQ(surnameOf(4101), "Tahere");
  EXPECT_EQ(surnameOf(4102), "Whitcombe");
}

TEST_F(JobRunnerConnection, AFailedJobsConnectionIsClosedAndItsTransactionUndone) {
  QString jobConnection;
  EXPECT_THROW(kivo::runJob({},
                            [&](kivo::ProgressSink &) {
                              jobConnection = db::connection(QStringLiteral("KIVO")).connectionName();
                              db::Transaction tx(QStringLiteral("KIVO"));
                              addContact(4103, QStringLiteral("Ngata"));
                              // Thrown before any commit, so the transaction ends by unwinding and
                              // contact 4103 must not survive.
                              throw db::DbError(db::DbErrorKind::General, QStringLiteral("The disk is full"));
                            }),
               db::DbError);
  // An empty name would make the next check pass without saying anything about the job's
  // connection.
  ASSERT_FALSE(jobConnection.isEmpty());
  EXPECT_FALSE(QSqlDatabase::contains(jobConnection));
  EXPECT_TRUE(surnameOf(4103).isEmpty());
}

}  // namespace
