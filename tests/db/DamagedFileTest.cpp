// A SQLite file whose header reads well but whose pages are damaged is never written to: not by
// the missing-table step at start-up, not by a post after the engine reported the damage.
#include "DbFixture.h"

#include "TestEnv.h"
#include "db/SeparateConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

using namespace kivo::db;

namespace {

constexpr int kPageSize = 4096;

TableDef rowsDef() {
  TableDef t(QStringLiteral("DMG_ROWS"), QStringLiteral("DAMAGED"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Text"), FieldType::Alpha, 200)
      .primaryKey({QStringLiteral("Code")});
  return t;
}

// A table the file does not have yet: what start-up would create.
TableDef newDef() {
  TableDef t(QStringLiteral("DMG_NEW"), QStringLiteral("DAMAGED"));
  t.field(QStringLiteral("Code"), FieldType::Long);
  return t;
}

QByteArray bytesOf(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DamagedFileTest : public kivo::db::testing::DbTest {
protected:
  void SetUp() override {
    if (kivo::test::engine() != kivo::test::Engine::SQLite)
      GTEST_SKIP() << "damaged pages are a SQLite file's";
    DbTest::SetUp();
    static int n = 0;
    m_file = kivo::test::testDataFolder() + QStringLiteral("/damaged%1.sqlite").arg(++n);
  }
  void TearDown() override {
    removeAlias(QStringLiteral("DAMAGED"));
    registry().remove(QStringLiteral("DMG_ROWS"));
    registry().remove(QStringLiteral("DMG_NEW"));
  }

  // A good file of a few hundred rows over many pages, closed cleanly; then one page in the
  // middle overwritten. The header and the catalogue (page 1) stay readable.
  void makeDamagedFile() {
    registry().add(rowsDef());
    configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
    createMissingTables(QStringLiteral("DAMAGED"));
    {
      Table t(QStringLiteral("DMG_ROWS"));
      t.open();
      for (int i = 1; i <= 300; ++i) {
        t.append();
        t.field(QStringLiteral("Code")).setAsInteger(i);
        t.field(QStringLiteral("Text")).setAsString(QString(150, QLatin1Char('a' + i % 26)));
        ASSERT_TRUE(t.post());
      }
    }
    removeAlias(QStringLiteral("DAMAGED"));  // the last connection closes: no -wal or -shm left
    ASSERT_FALSE(QFile::exists(m_file + QStringLiteral("-wal")));
    QFile f(m_file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / kPageSize;
    ASSERT_GT(pages, 8);
    ASSERT_TRUE(f.seek((pages / 2) * kPageSize));
    f.write(QByteArray(kPageSize, '\x5a'));
    f.close();
    registry().add(newDef());
  }

  QString m_file;
};

}  // namespace

TEST_F(DamagedFileTest, StartAfterACrashCreatesNoTableInADamagedFile) {
  makeDamagedFile();
  QFile(m_file + QStringLiteral("-wal")).open(QIODevice::WriteOnly);  // left behind by a crash
  const QByteArray before = bytesOf(m_file);
  const int checks = kivo::db::detail::quickCheckCount();
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  try {
    createMissingTables(QStringLiteral("DAMAGED"));
    FAIL() << "a table was created in a damaged file";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Corrupt);
    EXPECT_TRUE(e.message().contains(QStringLiteral("damaged"))) << e.what();
    EXPECT_TRUE(e.message().contains(m_file)) << e.what();
  }
  EXPECT_EQ(kivo::db::detail::quickCheckCount(), checks + 1);
  EXPECT_TRUE(isDamaged(QStringLiteral("DAMAGED")));
  EXPECT_FALSE(tableExists(QStringLiteral("DAMAGED"), QStringLiteral("dmg_new")));
  removeAlias(QStringLiteral("DAMAGED"));
  EXPECT_EQ(bytesOf(m_file), before);
}

TEST_F(DamagedFileTest, DamageTheEngineReportsStopsEveryWrite) {
  makeDamagedFile();
  const QByteArray before = bytesOf(m_file);
  const int checks = kivo::db::detail::quickCheckCount();
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  Table t(QStringLiteral("DMG_ROWS"));
  t.open();
  EXPECT_EQ(kivo::db::detail::quickCheckCount(), checks) << "a cleanly closed file was checked at open";
  EXPECT_FALSE(isDamaged(QStringLiteral("DAMAGED")));
  try {
    for (t.first(); !t.eof(); t.next()) {
    }
    FAIL() << "the damaged page was read without complaint";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Corrupt);
    EXPECT_TRUE(e.message().contains(QStringLiteral("damaged"))) << e.what();
  }
  EXPECT_TRUE(isDamaged(QStringLiteral("DAMAGED")));

  // A post on the same connection (the first row is still readable) is refused and kept.
  t.first();
  t.edit();
  t.field(QStringLiteral("Text")).setAsString(QStringLiteral("changed"));
  try {
    t.post();
    FAIL() << "a post reached a damaged file";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Corrupt);
    EXPECT_TRUE(e.message().contains(QStringLiteral("damaged"))) << e.what();
  }
  EXPECT_EQ(t.field(QStringLiteral("Text")).asString(), QStringLiteral("changed"));
  t.cancel();
  t.close();
  EXPECT_THROW(createMissingTables(QStringLiteral("DAMAGED")), DbError);
  EXPECT_FALSE(tableExists(QStringLiteral("DAMAGED"), QStringLiteral("dmg_new")));
  removeAlias(QStringLiteral("DAMAGED"));
  EXPECT_EQ(bytesOf(m_file), before);
  EXPECT_TRUE(QFile::exists(m_file + QStringLiteral("-damaged"))) << "the next start would trust the file";
}

TEST_F(DamagedFileTest, CleanFileRunsNoQuickCheckAndStaysWritable) {
  const int checks = kivo::db::detail::quickCheckCount();
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  registry().add(rowsDef());
  EXPECT_EQ(createMissingTables(QStringLiteral("DAMAGED")), QStringList{QStringLiteral("DMG_ROWS")});
  removeAlias(QStringLiteral("DAMAGED"));
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  registry().add(newDef());
  EXPECT_EQ(createMissingTables(QStringLiteral("DAMAGED")), QStringList{QStringLiteral("DMG_NEW")});
  EXPECT_EQ(kivo::db::detail::quickCheckCount(), checks);
  EXPECT_FALSE(isDamaged(QStringLiteral("DAMAGED")));

  // A sound file left by a crash is checked once, passes and is written to as usual.
  removeAlias(QStringLiteral("DAMAGED"));
  QFile(m_file + QStringLiteral("-wal")).open(QIODevice::WriteOnly);
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  Table t(QStringLiteral("DMG_NEW"));
  t.open();
  t.append();
  t.field(QStringLiteral("Code")).setAsInteger(1);
  EXPECT_TRUE(t.post());
  EXPECT_EQ(kivo::db::detail::quickCheckCount(), checks + 1);
  EXPECT_FALSE(isDamaged(QStringLiteral("DAMAGED")));
}

// A write-ahead log is left by a crash only when no connection uses it: one open in this program
// (another thread's, a separate connection) or in another program (here the sqlite3 shell) is
// no crash, and the whole file is not checked again for it; once that program is killed, it is.
TEST_F(DamagedFileTest, AWriteAheadLogStillInUseIsNoCrash) {
  registry().add(rowsDef());
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  createMissingTables(QStringLiteral("DAMAGED"));
  {
    Table t(QStringLiteral("DMG_ROWS"));
    t.open();
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(1);
    ASSERT_TRUE(t.post());
  }
  ASSERT_TRUE(QFile::exists(m_file + QStringLiteral("-wal")));
  int checks = kivo::db::detail::quickCheckCount();

  // The same program: a separate connection and another thread's own.
  {
    QSqlDatabase second = openSeparateConnection(QStringLiteral("DAMAGED"), QStringLiteral("dmg_second"), false);
    QSqlQuery q(second);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM dmg_rows")) && q.next() && q.value(0).toInt() == 1);
  }
  QSqlDatabase::removeDatabase(QStringLiteral("dmg_second"));
  QThread *other = QThread::create([] {
    Table t(QStringLiteral("DMG_ROWS"));
    t.open();
    t.close();
    closeConnections();
  });
  other->start();
  ASSERT_TRUE(other->wait(60000));
  delete other;
  EXPECT_EQ(kivo::db::detail::quickCheckCount(), checks) << "a connection of this program was taken for a crash";

  // Another program holds the file while this one opens it again.
  removeAlias(QStringLiteral("DAMAGED"));
  ASSERT_FALSE(QFile::exists(m_file + QStringLiteral("-wal")));
  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 shell is needed";
  const QString ready = m_file + QStringLiteral(".ready");
  QProcess peer;
  peer.start(shell, {m_file, QStringLiteral("SELECT count(*) FROM sqlite_master"),
                     QStringLiteral(".shell touch '%1' && sleep 120").arg(ready)});
  ASSERT_TRUE(peer.waitForStarted());
  for (int i = 0; i < 600 && !QFile::exists(ready); ++i)
    QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(ready)) << peer.readAllStandardError().constData();
  ASSERT_TRUE(QFile::exists(m_file + QStringLiteral("-wal")));
  checks = kivo::db::detail::quickCheckCount();
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  {
    Table t(QStringLiteral("DMG_ROWS"));
    t.open();
    EXPECT_EQ(t.recordCount(), 1);
  }
  EXPECT_EQ(kivo::db::detail::quickCheckCount(), checks) << "another program's open log was taken for a crash";
  removeAlias(QStringLiteral("DAMAGED"));

  // Killed, it leaves the log behind with nobody using it: that is a crash, and the file is checked.
  // (Its shell child holds no lock of the file.)
  peer.kill();
  ASSERT_TRUE(peer.waitForFinished());
  ASSERT_TRUE(QFile::exists(m_file + QStringLiteral("-wal")));
  configureAlias(QStringLiteral("DAMAGED"), AliasConfig::sqlite(m_file));
  {
    Table t(QStringLiteral("DMG_ROWS"));
    t.open();
    EXPECT_EQ(t.recordCount(), 1);
  }
  EXPECT_EQ(kivo::db::detail::quickCheckCount(), checks + 1);
  EXPECT_FALSE(isDamaged(QStringLiteral("DAMAGED")));
}
