// KivoUtil: the switches, the clean-up of counters, work and lock files, the guard against a
// running Kivo (its socket, and on PostgreSQL another workstation's claim), and the full rebuild
// with its log, in the window as the "/ri" switch runs it.
#include "kivoutil/UtilityTasks.h"
#include "kivoutil/VDUtilities.h"
#include "kivoutil/main.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "TestEnv.h"

#include "common/SingleInstance.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/MaintenanceLock.h"
#include "db/Sql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

void execKivo(const QString &statement, const QVariantList &values = {}) {
  db::sql::run(db::connection(QStringLiteral("KIVO")), statement, values);
}

db::TableDef utilTableDef(const QString &name) {
  db::TableDef t(name);
  t.field(QStringLiteral("Code"), db::FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), db::FieldType::Alpha, 20)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Name_Order"), {QStringLiteral("Name")});
  return t;
}

// Described tables for the test's life: the registry holds only these.
class UtilTables {
public:
  explicit UtilTables(const QStringList &names) {
    m_saved = db::registry().tablesOf(QStringLiteral("KIVO"));
    for (const db::TableDef &t : m_saved)
      db::registry().remove(t.name());
    for (const QString &n : names) {
      db::registry().add(utilTableDef(n));
      db::createTable(utilTableDef(n));
    }
    m_names = names;
  }
  ~UtilTables() {
    for (const QString &n : m_names)
      db::registry().remove(n);
    for (const db::TableDef &t : m_saved)
      db::registry().add(t);
  }

private:
  QStringList m_names;
  QList<db::TableDef> m_saved;
};

void fill(const QString &table, int rows) {
  for (int i = 1; i <= rows; ++i)
    execKivo(QStringLiteral("INSERT INTO %1 (code, name) VALUES (?, ?)").arg(table.toLower()),
             {i, QStringLiteral("N%1").arg(i)});
}

// The server process of this thread's KIVO session; 0 on SQLite.
qint64 serverSession() {
  if (test::engine() != test::Engine::PostgreSQL)
    return 0;
  return db::sql::scalar(db::connection(QStringLiteral("KIVO")), QStringLiteral("SELECT pg_backend_pid()"))
      .toLongLong();
}

// PostgreSQL lets go of a session's advisory claims when its server process ends, a moment after
// the client hung up (longer on a busy server): waits for that, as a person starting KivoUtil
// after closing Kivo on another workstation does. False when it is still there after ten seconds.
bool awaitSessionEnd(qint64 session) {
  if (session == 0)
    return true;
  for (int i = 0; i < 1000; ++i) {
    if (db::sql::scalar(db::connection(QStringLiteral("KIVO")),
                        QStringLiteral("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE pid = ?"), {session})
            .toInt() == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(KivoUtilSwitches, FoundInAnyCaseAnywhereInAnArgument) {
  struct Case {
    QStringList args;
    bool upgrade, reindex;
  };
  const Case cases[] = {
      {{QStringLiteral("kivoutil"), QStringLiteral("/RR")}, true, false},
      {{QStringLiteral("kivoutil"), QStringLiteral("x/rrx")}, true, false},
      {{QStringLiteral("kivoutil"), QStringLiteral("/ri")}, false, true},
      {{QStringLiteral("kivoutil"), QStringLiteral("/rR"), QStringLiteral("/Ri")}, true, true},
      {{QStringLiteral("kivoutil"), QStringLiteral("-r"), QStringLiteral("ri")}, false, false},
  };
  for (const Case &c : cases) {
    const Switches s = ParseSwitches(c.args);
    EXPECT_EQ(s.upgrade, c.upgrade) << c.args.join(' ').toStdString();
    EXPECT_EQ(s.reindex, c.reindex) << c.args.join(' ').toStdString();
  }
}

TEST(KivoUtilLog, NameRightAlignedIn28CharactersAndLongerNamesWhole) {
  const QString m = QStringLiteral("Rebuild was successful.");
  EXPECT_EQ(LogLine(QString(27, 'A'), m), QStringLiteral(" ") + QString(27, 'A') + QStringLiteral(" ") + m);
  EXPECT_EQ(LogLine(QString(28, 'B'), m), QString(28, 'B') + QStringLiteral(" ") + m);
  EXPECT_EQ(LogLine(QString(29, 'C'), m), QString(29, 'C') + QStringLiteral(" ") + m);
  EXPECT_EQ(LogLine(QStringLiteral("CONTACT"), m).indexOf(QStringLiteral("CONTACT")), 21);
}

TEST(KivoUtilFiles, WorkAndLockFilesGoInAnyCaseDatabasesStay) {
  QTemporaryDir dir;
  const QStringList work{QStringLiteral("BACKUP.txt"),  QStringLiteral("x.VAL"),      QStringLiteral("Resttem1.tmp"),
                         QStringLiteral("LETTERS.tmp"), QStringLiteral("verify.log"), QStringLiteral("tranhist.x")};
  const QStringList keep{QStringLiteral("kivo.db"),           QStringLiteral("kivo.db-wal"),
                         QStringLiteral("backup.db"),         QStringLiteral("backup.db-journal"),
                         QStringLiteral("backup.sqlite-shm"), QStringLiteral("keep.txt"),
                         QStringLiteral("PARADOX.LCK")};
  for (const QString &f : work + keep) {
    QFile file(dir.filePath(f));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(DeleteWorkFiles(dir.path() + '/').size(), work.size());
  for (const QString &f : work)
    EXPECT_FALSE(QFile::exists(dir.filePath(f))) << f.toStdString();
  for (const QString &f : keep)
    EXPECT_TRUE(QFile::exists(dir.filePath(f))) << f.toStdString();
  EXPECT_TRUE(DeleteWorkFiles(QString()).isEmpty());
  QFile(dir.filePath(QStringLiteral("pdoxusrs.lck"))).open(QIODevice::WriteOnly);
  EXPECT_TRUE(DeleteLockFiles(dir.path()).isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("PARADOX.LCK"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pdoxusrs.lck"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("kivo.db"))));
}

class KivoUtilDbTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::freshDatabases();
    // The index check comes from amcheck, installed once where every test's schema finds it: one
    // made in a test's own schema would go with it while other tests use it.
    if (test::engine() == test::Engine::PostgreSQL) {
      QSqlQuery q(db::connection(QStringLiteral("KIVO")));
      q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public"));  // a parallel run may win
    }
  }
  // kivo.ini, KivoUtilBackup.ini and the program folder of the test's own: never the user's, which
  // shards running at the same moment would share.
  test::TempSettings settings;
};

TEST_F(KivoUtilDbTest, CounterResetMakesCodesGoOnFromTheHighest) {
  UtilTables tables({QStringLiteral("UTILPEOPLE")});
  fill(QStringLiteral("UTILPEOPLE"), 3);
  EXPECT_EQ(db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("UtilPeople"), QStringLiteral("Code")),
            4);
  execKivo(QStringLiteral("INSERT INTO utilpeople (code, name) VALUES (20, 'Typed in')"));
  EXPECT_TRUE(DeleteCounterFiles(QStringLiteral("KIVO")));
  EXPECT_EQ(db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("UtilPeople"), QStringLiteral("Code")),
            21);
  EXPECT_TRUE(DeleteCounterFiles(QStringLiteral("KIVO")));  // no counters: still a success
  EXPECT_FALSE(DeleteCounterFiles(QStringLiteral("NOSUCHALIAS")));
}

TEST_F(KivoUtilDbTest, RunningKivoOnThisMachineIsSeenThroughItsSocket) {
  const QString folder = db::GetBDEAliasPath(QStringLiteral("KIVO"));
  std::unique_ptr<db::MaintenanceLock> lock;
  {
    SingleInstance kivo(folder);
    ASSERT_TRUE(kivo.Claim());
    EXPECT_TRUE(IsMainProgramRunning(folder, lock));
    EXPECT_EQ(lock, nullptr);
  }
  EXPECT_FALSE(IsMainProgramRunning(folder, lock));
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->held());
  // A Kivo starting meanwhile is told maintenance runs; once released it may start.
  std::atomic<int> started{-1};
  std::atomic<qint64> session{0};
  std::thread other([&] {
    started = db::holdSharedUse(QStringLiteral("KIVO")) ? 1 : 0;
    session = serverSession();
    db::closeConnections();
  });
  other.join();
  EXPECT_TRUE(awaitSessionEnd(session));
  EXPECT_EQ(started, 0);
  // A long maintenance still holds the data, however old its lock file.
  if (test::engine() == test::Engine::SQLite) {
    QFile file(folder + QStringLiteral("kivoutil.lock"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(db::holdSharedUse(QStringLiteral("KIVO")));
  }
  lock.reset();
  EXPECT_TRUE(db::holdSharedUse(QStringLiteral("KIVO")));
}

// A Kivo's look at the maintenance lock is made at every start: while no maintenance runs it writes
// nothing in the data folder (no lock file made, synced and removed), and a dead holder's file
// left there is still taken over.
TEST_F(KivoUtilDbTest, AKivoStartingLooksForMaintenanceWithoutWritingInTheDataFolder) {
  if (test::engine() != test::Engine::SQLite)
    GTEST_SKIP() << "on PostgreSQL the claim is the server's advisory lock";
  const QString folder = db::GetBDEAliasPath(QStringLiteral("KIVO"));
  db::sql::scalar(db::connection(QStringLiteral("KIVO")), QStringLiteral("SELECT count(*) FROM sqlite_master"));
  const QByteArray path = QFile::encodeName(folder);
  const auto folderChanged = [&path] {
    struct stat st {};
    EXPECT_EQ(::stat(path.constData(), &st), 0);
    return QPair<qint64, qint64>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  // The folder's time set well back: a file made and removed in it moves it to now.
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), past, 0), 0);
  const auto before = folderChanged();
  EXPECT_TRUE(db::holdSharedUse(QStringLiteral("KIVO")));
  EXPECT_EQ(folderChanged(), before);
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("kivoutil.lock")));

  // A lock file whose holder is gone: taken over, and the start goes on.
  {
    QFile stale(folder + QStringLiteral("kivoutil.lock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999999\nkivoutil\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  }
  EXPECT_TRUE(db::holdSharedUse(QStringLiteral("KIVO")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("kivoutil.lock")));
}

TEST_F(KivoUtilDbTest, AnotherWorkstationsKivoIsSeenOnPostgres) {
  if (test::engine() != test::Engine::PostgreSQL)
    GTEST_SKIP() << "the claim of another workstation lives on the server";
  std::atomic<bool> holding{false}, done{false};
  std::atomic<qint64> session{0};
  std::thread workstation([&] {
    session = serverSession();
    holding = db::holdSharedUse(QStringLiteral("KIVO"));
    while (!done)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    db::closeConnections();  // the workstation's Kivo ends
  });
  while (!holding)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::unique_ptr<db::MaintenanceLock> lock;
  EXPECT_TRUE(IsMainProgramRunning(db::GetBDEAliasPath(QStringLiteral("KIVO")), lock));
  done = true;
  workstation.join();
  ASSERT_TRUE(awaitSessionEnd(session));
  EXPECT_FALSE(IsMainProgramRunning(db::GetBDEAliasPath(QStringLiteral("KIVO")), lock));
  EXPECT_NE(lock, nullptr);
}

// A data folder with one clean table, a dropped index, a duplicate key, a column outside the
// description (which fails) and a table nobody describes.
class KivoUtilRebuildTest : public KivoUtilDbTest {
protected:
  void SetUp() override {
    KivoUtilDbTest::SetUp();
    tables.emplace(QStringList{QStringLiteral("CLEANTABLE"), QStringLiteral("DROPPEDINDEX"),
                               QStringLiteral("DUPLICATEKEY"), QStringLiteral("EXTRACOLUMN")});
    for (const char *t : {"cleantable", "droppedindex", "duplicatekey", "extracolumn"})
      fill(QString::fromLatin1(t), 3);
    execKivo(QStringLiteral("DROP INDEX droppedindex__name_order"));
    execKivo(QStringLiteral("DROP INDEX duplicatekey__primary"));
    execKivo(QStringLiteral("INSERT INTO duplicatekey (code, name) VALUES (2, 'Again')"));
    execKivo(QStringLiteral("ALTER TABLE extracolumn ADD COLUMN stray INTEGER"));
    execKivo(QStringLiteral("CREATE TABLE undescribed (a INTEGER)"));
  }
  std::optional<UtilTables> tables;
};

TEST_F(KivoUtilRebuildTest, FullRunRepairsLogsAndGoesOnPastAFailingTable) {
  const QStringList log = RebuildAllTables(QStringLiteral("KIVO"), TablesOfAlias(QStringLiteral("KIVO")));
  const QString text = log.join('\n');
  EXPECT_TRUE(log.contains(LogLine(QStringLiteral("CLEANTABLE"), kRebuildSucceeded))) << text.toStdString();
  EXPECT_TRUE(log.contains(LogLine(QStringLiteral("DROPPEDINDEX"), kRebuildSucceeded)));
  EXPECT_TRUE(log.contains(LogLine(QStringLiteral("DROPPEDINDEX"), QStringLiteral("Index Name_Order is missing"))));
  EXPECT_TRUE(log.contains(LogLine(QStringLiteral("DUPLICATEKEY"), kRebuildSucceeded)));
  EXPECT_TRUE(log.contains(
      LogLine(QStringLiteral("DUPLICATEKEY"), QStringLiteral("1 rows refused by a unique key were kept in the table "
                                                             "duplicatekey_keyviol"))));
  EXPECT_TRUE(log.contains(LogLine(QStringLiteral("EXTRACOLUMN"), kRebuildFailed)));
  EXPECT_TRUE(log.contains(LogLine(QStringLiteral("undescribed"), VerifyMessage(db::VerifyLevel::NoDescription))));
  EXPECT_TRUE(log.contains(LogLine(QStringLiteral("undescribed"), kRebuildFailed)));
  EXPECT_EQ(db::verifyTable(QStringLiteral("KIVO"), QStringLiteral("DROPPEDINDEX")).level, db::VerifyLevel::Clean);
  EXPECT_EQ(db::verifyTable(QStringLiteral("KIVO"), QStringLiteral("DUPLICATEKEY")).level, db::VerifyLevel::Clean);
}

TEST_F(KivoUtilRebuildTest, ReindexSwitchWritesTheLogUnlessKivoRuns) {
  test::ScriptedDialogs dialogs;
  TfVendaraUtilities window({QStringLiteral("kivoutil"), QStringLiteral("/RI")});
  QTemporaryDir program;
  window.findChild<QLineEdit *>(QStringLiteral("SPartDir"))->setText(program.path());
  const QString logFile = window.ProgramFolder() + QStringLiteral("indexlog.txt");
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Vendara Datafile Utilities"));
  {
    SingleInstance kivo(window.GetDataFolder());
    ASSERT_TRUE(kivo.Claim());
    dialogs.expect(QStringLiteral("message"), kContinueRefusal);
    EXPECT_NE(window.RunSwitchJobs(), 0);
    EXPECT_FALSE(QFile::exists(logFile));
  }
  // A failing table makes the run end non-zero, after the others were rebuilt and the log saved,
  // and the run says so and where the log is.
  dialogs.expect(QStringLiteral("message"),
                 QStringLiteral("The ReIndex did not repair everything. The log ") + logFile);
  EXPECT_NE(window.RunSwitchJobs(), 0);
  QFile file(logFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains(LogLine(QStringLiteral("DROPPEDINDEX"), kRebuildSucceeded) + '\n')) << text.toStdString();
  EXPECT_TRUE(text.contains(LogLine(QStringLiteral("EXTRACOLUMN"), kRebuildFailed) + '\n'));
  EXPECT_EQ(db::verifyTable(QStringLiteral("KIVO"), QStringLiteral("DROPPEDINDEX")).level, db::VerifyLevel::Clean);
  // Once the failing table is put right, the switch ends with "ReIndex Done" and exit code 0.
  execKivo(QStringLiteral("DROP TABLE extracolumn"));
  execKivo(QStringLiteral("DROP TABLE undescribed"));
  execKivo(QStringLiteral("DROP TABLE duplicatekey_keyviol"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ReIndex Done"));
  EXPECT_EQ(window.RunSwitchJobs(), 0);
}

TEST_F(KivoUtilDbTest, MainWindowOpensWholeAndCentredOnTheScreen) {
  TfVendaraUtilities window({QStringLiteral("kivoutil")});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect area = window.screen()->availableGeometry();
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 20) << frame.center().x();
  EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 20) << frame.center().y();
}

// Whether a Kivo starting on another connection would be let in now.
bool kivoMayStart() {
  std::atomic<bool> may{false};
  std::atomic<qint64> session{0};
  std::thread other([&] {
    may = db::holdSharedUse(QStringLiteral("KIVO"));
    session = serverSession();
    db::closeConnections();
  });
  other.join();
  // The Kivo that started has ended again; the data is free only once the server knows.
  EXPECT_TRUE(awaitSessionEnd(session));
  return may;
}

TEST_F(KivoUtilRebuildTest, WindowForSingleTablesHoldsTheDataUntilItCloses) {
  test::ScriptedDialogs dialogs;
  TfVendaraUtilities window({QStringLiteral("kivoutil")});
  QTemporaryDir program;
  window.findChild<QLineEdit *>(QStringLiteral("SPartDir"))->setText(program.path());
  window.RebuildWithOptions();
  ASSERT_NE(window.RebuildForm(), nullptr);
  EXPECT_TRUE(window.RebuildForm()->isVisible());
  EXPECT_FALSE(kivoMayStart());
  // The full run from the main window meanwhile is this program's own work, not a Kivo's.
  window.RebuildDataFiles();
  EXPECT_FALSE(dialogs.saw(QStringLiteral("message"), kContinueRefusal));
  EXPECT_TRUE(QFile::exists(window.ProgramFolder() + QStringLiteral("indexlog.txt")));
  EXPECT_TRUE(kivoMayStart());  // the run closed the window, and the data is free again
  window.RebuildWithOptions();
  EXPECT_FALSE(kivoMayStart());
  window.RebuildForm()->close();
  EXPECT_TRUE(kivoMayStart());
}

TEST_F(KivoUtilRebuildTest, VerifyWindowShowsTheLevelOfAChosenTable) {
  TMainForm form;
  form.FillAliases({QStringLiteral("KIVO")});
  form.ChooseAlias(QStringLiteral("KIVO"));
  EXPECT_FALSE(form.findChild<QPushButton *>(QStringLiteral("VerifyBtn"))->isEnabled());
  form.ChooseTable(QStringLiteral("DROPPEDINDEX"));
  EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("VerifyBtn"))->isEnabled());
  EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("FieldsLbl"))->text(), QStringLiteral("2"));
  EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("IndexesLbl"))->text(), QStringLiteral("2"));
  form.Verify();
  EXPECT_TRUE(form.findChild<QLabel *>(QStringLiteral("MessageLB"))
                  ->text()
                  .startsWith(VerifyMessage(db::VerifyLevel::Repairable)));
  EXPECT_TRUE(form.Rebuild());
  form.Verify();
  // Beside the level, what was checked: the engine's own check of the table and its indexes (on
  // PostgreSQL amcheck, which the server here offers), and every row read.
  const QString checked = test::engine() == test::Engine::SQLite
                              ? QStringLiteral("Checked by SQLite integrity_check and a full read of the rows.")
                              : QStringLiteral("Checked by amcheck on each index and a full read of the rows.");
  EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("MessageLB"))->text(),
            VerifyMessage(db::VerifyLevel::Clean) + QLatin1Char('\n') + checked);
  const QStringList log = form.LogLines();
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log[log.size() - 2], LogLine(QStringLiteral("DROPPEDINDEX"), VerifyMessage(db::VerifyLevel::Clean)));
  EXPECT_EQ(log.last(), LogLine(QStringLiteral("DROPPEDINDEX"), checked));
}

}  // namespace
