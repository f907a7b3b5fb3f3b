// Two workstations starting on one empty database at the same moment: the tables are created
// once, by one of them, and both go on without an error. The other program is this executable
// started again, so each side has its own process and its own connection.
#include "TestDatabase.h"
#include "TestEnv.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace kivo::db;

namespace concurrent_create_test {

constexpr const char *kWorkerVar = "KIVO_CREATE_WORKER_AT";  // when to start, ms since the epoch
constexpr int kTables = 30;

// Enough tables, each with a key and an index, that two unlocked programs would collide.
QList<TableDef> raceTables() {
  QList<TableDef> out;
  for (int i = 1; i <= kTables; ++i) {
    TableDef t(QStringLiteral("RACE_%1").arg(i, 2, 10, QLatin1Char('0')));
    t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
        .field(QStringLiteral("Name"), FieldType::Alpha, 30)
        .field(QStringLiteral("Status"), FieldType::Alpha, 4)
        .primaryKey({QStringLiteral("Code")})
        .index(QStringLiteral("Status_Name"), {QStringLiteral("Status"), QStringLiteral("Name")});
    out << t;
  }
  return out;
}

// The worker half: started with the variable set, it opens the parent's database, waits for the
// agreed moment, creates what is missing, prints the names it created and ends before any test
// runs (environments are set up only when tests are about to run, so the parent gives a filter).
class CreateWorker final : public ::testing::Environment {
public:
  void SetUp() override {
    const qint64 at = qEnvironmentVariable(kWorkerVar).toLongLong();
    if (at <= 0)
      return;
    int status = 0;
    try {
      const QString sqliteFile = qEnvironmentVariable("KIVO_CREATE_WORKER_SQLITE");
      if (!sqliteFile.isEmpty()) {
        configureAlias(QStringLiteral("KIVO"), AliasConfig::sqlite(sqliteFile));
      } else {
        const kivo::test::PgServer s = kivo::test::pgServer();
        AliasConfig c = AliasConfig::postgres(s.host, s.port, s.database, s.user);
        c.schema = qEnvironmentVariable("KIVO_CREATE_WORKER_SCHEMA");
        configureAlias(QStringLiteral("KIVO"), c);
      }
      for (const TableDef &t : raceTables())
        registry().add(t);
      connection(QStringLiteral("KIVO"));  // connected before the moment, so both start level
      const qint64 wait = at - QDateTime::currentMSecsSinceEpoch();
      if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
      for (const QString &name : createMissingTables(QStringLiteral("KIVO")))
        std::printf("CREATED %s\n", qPrintable(name));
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
[[maybe_unused]] ::testing::Environment *const g_worker = ::testing::AddGlobalTestEnvironment(new CreateWorker);

TEST(ConcurrentCreateTest, TwoProgramsOnOneEmptyDatabaseBothSucceedAndEveryTableIsMadeOnce) {
  kivo::test::freshDatabases();
  const AliasConfig kivo = aliasConfig(QStringLiteral("KIVO"));
  closeConnections();

  const qint64 at = QDateTime::currentMSecsSinceEpoch() + 2000;
  QList<QProcess *> workers;
  for (int i = 0; i < 2; ++i) {
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWorkerVar), QString::number(at));
    if (kivo.kind == AliasConfig::Kind::SQLite)
      env.insert(QStringLiteral("KIVO_CREATE_WORKER_SQLITE"), kivo.sqliteFile);
    else
      env.insert(QStringLiteral("KIVO_CREATE_WORKER_SCHEMA"), kivo.schema);
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=ConcurrentCreateTest.TwoProgramsOnOneEmptyDatabaseBothSucceedAndEvery*")});
    workers << p;
  }
  QStringList created;
  for (QProcess *p : std::as_const(workers)) {
    ASSERT_TRUE(p->waitForFinished(120000)) << "a worker did not finish";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
      if (line.startsWith("CREATED "))
        created << QString::fromUtf8(line.mid(8).trimmed());
  }
  qDeleteAll(workers);

  // Each table created by exactly one of the two, and all of them made.
  EXPECT_EQ(created.size(), kTables) << created.join(u' ').toStdString();
  EXPECT_EQ(QSet<QString>(created.begin(), created.end()).size(), kTables);

  // The database holds every table once, with its key and index, as described.
  for (const TableDef &t : raceTables())
    registry().add(t);
  const bool sqlite = kivo.kind == AliasConfig::Kind::SQLite;
  const QVariant tables = sql::scalar(
      connection(QStringLiteral("KIVO")),
      sqlite ? QStringLiteral(
                   "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'race\\_%' ESCAPE '\\'")
             : QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                              "AND table_name LIKE 'race\\_%' ESCAPE '\\'"));
  EXPECT_EQ(tables.toInt(), kTables);
  for (const TableDef &t : raceTables()) {
    EXPECT_EQ(compareTable(t), QStringList()) << t.name().toStdString();
    registry().remove(t.name());
  }
}

}  // namespace concurrent_create_test
