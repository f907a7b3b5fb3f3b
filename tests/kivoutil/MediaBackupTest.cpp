// KivoUtil's media backup and restore: the media and volume-size rules, a backup and restore
// round trip over small volumes, and that a cancelled backup, a damaged archive, a damaged
// snapshot or a failure at any step of finishing a restore leaves the data as it was.
#include "archive/RestoreJournal.h"
#include "kivoutil/BackupProgress.h"
#include "kivoutil/InternetBackup.h"
#include "kivoutil/MediaBackup.h"
#include "kivoutil/UtilityTasks.h"
#include "kivoutil/VDUtilities.h"

#include "CancelOnShow.h"
#include "LoopbackFtp.h"
#include "RecordingProgress.h"
#include "ScriptedDialogs.h"
#include "SecretStoreStandIn.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "TestEnv.h"

#include "common/DataAliases.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "common/schema/Tables.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/MaintenanceLock.h"
#include "db/Schema.h"
#include "db/Snapshot.h"
#include "db/Sql.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

// Works on the KIVO alias, the same database that is backed up and restored, so a change made here
// is one that a restore has to undo. The values fill the ? marks in order.
void mediaExec(const QString &statement, const QVariantList &values = {}) {
  db::sql::run(db::connection(QStringLiteral("KIVO")), statement, values);
}

// A key, a short text, a memo and a second index give the round trip more to preserve than plain
// columns. MediaTables uses this one description both for the registry and to create the table, so
// the two agree.
db::TableDef mediaTableDef() {
  db::TableDef t(QStringLiteral("MEDIAPEOPLE"));
  t.field(QStringLiteral("Code"), db::FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), db::FieldType::Alpha, 80)
      .field(QStringLiteral("Notes"), db::FieldType::Memo, 0)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("Name_Order"), {QStringLiteral("Name")});
  return t;
}

// The registry holds this one described table for the test's life.
class MediaTables {
public:
  // The loop runs over the saved copy because it removes entries from the registry as it goes.
  MediaTables() {
    m_saved = db::registry().tablesOf(QStringLiteral("KIVO"));
    for (const db::TableDef &t : m_saved)
      db::registry().remove(t.name());
    db::registry().add(mediaTableDef());
    db::createTable(mediaTableDef());
  }
  // Puts back the registry only; the table created in the database is not dropped here.
  ~MediaTables() {
    db::registry().remove(QStringLiteral("MEDIAPEOPLE"));
    for (const db::TableDef &t : m_saved)
      db::registry().add(t);
  }

private:
  QList<db::TableDef> m_saved;
};

// Rows whose notes do not compress, so a small volume size makes several volumes.
void fillPeople(int rows) {
  QRandomGenerator random(44);
  for (int i = 1; i <= rows; ++i) {
    QByteArray noise(600, Qt::Uninitialized);
    for (char &c : noise)
      c = char('a' + random.bounded(26));
    mediaExec(QStringLiteral("INSERT INTO mediapeople (code, name, notes) VALUES (?, ?, ?)"),
              {i, QStringLiteral("Person %1").arg(i), QString::fromLatin1(noise)});
  }
}

// The row id is part of each line, so a restore that renumbered the rows would count as a
// difference. Sorting by code keeps the comparison free of the order in which the rows are stored.
QStringList peopleRows() {
  QStringList out;
  QSqlQuery q = db::sql::run(db::connection(QStringLiteral("KIVO")),
                             QStringLiteral("SELECT kivo_rowid, code, name, notes FROM mediapeople ORDER BY code"));
  while (q.next())
    out << QStringLiteral("%1|%2|%3|%4")
               .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
  return out;
}

// A file that cannot be opened reads as empty, so a comparison alone does not tell a missing file
// from an empty one. Where that matters, the tests also ask QFile::exists.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. The bytes are flushed when f closes at the end of this function, so
// the next reader sees them. ASSERT_TRUE marks the test as failed but leaves only this helper; the
// calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

// CheckBackupMedia answers with the reason for a refusal and with an empty text for an acceptable
// folder, hence the negated isEmpty() below.
TEST(MediaBackupRules, MediaMayNotBeHoldOrLieInsideTheDataOrProgramFolder) {
  QTemporaryDir root;
  const QString data = root.filePath(QStringLiteral("data/"));
  const QString program = root.filePath(QStringLiteral("program/"));
  QDir().mkpath(data);
  QDir().mkpath(program);
  // The parent folder is refused as well, since it contains both the data and the program.
  // "data/../data" is the data folder under another spelling, so comparing the text as typed would
  // not be enough.
  struct Case {
    QString media;
    bool refused;
  } cases[] = {
      {data, true},
      {root.filePath(QStringLiteral("data/backup")), true},
      {root.path(), true},
      {root.filePath(QStringLiteral("program/Backup")), true},
      {root.filePath(QStringLiteral("data/../data")), true},
      {QString(), true},
      {root.filePath(QStringLiteral("media")), false},
      {root.filePath(QStringLiteral("database")), false},  // a name that merely starts alike
  };
  for (const Case &c : cases)
    EXPECT_EQ(!CheckBackupMedia(c.media, data, program).isEmpty(), c.refused) << c.media.toStdString();
}

// Three kinds of answer are pinned here: the size itself, 0 for a backup in a single volume, and
// -1 for a text that is refused. With multiVolume off even "abc" gives 0, because the text then
// does not matter. kSmallestVolume itself is accepted, so the lower limit is inclusive, while
// 99999999999 is too large.
TEST(MediaBackupRules, VolumeSizeMustBeANumberThatHoldsABlock) {
  struct Case {
    QString text;
    bool multiVolume;
    qint64 size;
  } cases[] = {
      {QStringLiteral("1457000"), true, 1457000},
      {QStringLiteral("100000000"), true, 100000000},
      {QStringLiteral("abc"), false, 0},
      {QStringLiteral(""), true, -1},
      {QStringLiteral("12x"), true, -1},
      {QStringLiteral("-5"), true, -1},
      {QStringLiteral("16484"), true, -1},
      {QStringLiteral("99999999999"), true, -1},
      {QString::number(kSmallestVolume), true, kSmallestVolume},
  };
  for (const Case &c : cases) {
    QString error;
    EXPECT_EQ(ParseVolumeSize(c.text, c.multiVolume, &error), c.size) << c.text.toStdString();
    // An error text must come with -1 and only with -1: 0 is a valid answer and has to leave error
    // empty.
    EXPECT_EQ(error.isEmpty(), c.size >= 0) << c.text.toStdString();
  }
}

// Goes through three states of one folder: empty, with only DATA, and with both files. In the last
// the named archive wins over DATA, and it is found although its case differs from the name asked
// for. The path returned has the spelling on the disk.
TEST(MediaBackupRules, RestoreFindsTheArchiveElseAFileNamedData) {
  QTemporaryDir media;
  EXPECT_TRUE(FindRestoreArchive(media.path(), QStringLiteral("VendaraBackup.Bck")).isEmpty());
  writeFile(media.filePath(QStringLiteral("DATA")), "x");
  EXPECT_EQ(FindRestoreArchive(media.path(), QStringLiteral("VendaraBackup.Bck")),
            media.filePath(QStringLiteral("DATA")));
  writeFile(media.filePath(QStringLiteral("vendarabackup.bck")), "x");
  EXPECT_EQ(FindRestoreArchive(media.path(), QStringLiteral("VendaraBackup.Bck")),
            media.filePath(QStringLiteral("vendarabackup.bck")));
}

// The first call creates the folder and the second empties it. Only the link itself may go; the
// file it points to lies outside and has to survive. The last call shows that missing parent
// folders are not created: it answers false.
TEST(MediaBackupRules, RestoreFolderIsEmptiedOfAnEarlierRestoreAndLinksAreNotFollowed) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("restore"));
  ASSERT_TRUE(PrepareRestoreFolder(folder));
  writeFile(folder + QStringLiteral("/declined.mb"), "old");
  writeFile(root.filePath(QStringLiteral("outside.txt")), "keep");
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside.txt")), folder + QStringLiteral("/link.txt")));
  ASSERT_TRUE(PrepareRestoreFolder(folder));
  // Hidden and System widen the listing, so that a leftover which a plain file listing would skip
  // still fails the test.
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
  EXPECT_EQ(readAll(root.filePath(QStringLiteral("outside.txt"))), "keep");
  EXPECT_FALSE(PrepareRestoreFolder(root.filePath(QStringLiteral("no/such/levels"))));
}

// Gives each test a fresh database with 60 people, a memo file in the data folder, and temporary
// media and program folders. window() points the utility at those folders and backUp() answers a
// backup's questions; the tests then compare peopleRows() and the files before and after.
class MediaBackupTest : public ::testing::Test {
protected:
  // The order matters: MediaTables creates its table in the database, so the databases come first,
  // and fillPeople needs that table. The upper-case ending of notes.MB is used later, when
  // restored files named notes.mb have to replace it.
  void SetUp() override {
    test::freshDatabases();
    tables.emplace();
    fillPeople(60);
    dataFolder = CheckAppendBackSlash(db::GetBDEAliasPath(QStringLiteral("KIVO")));
    writeFile(dataFolder + QStringLiteral("notes.MB"), "memo blocks as backed up");
  }
  void TearDown() override { tables.reset(); }

  // The window pointed at a media folder and a program folder of the test's own.
  std::unique_ptr<TfVendaraUtilities> window(const QString &volumeSize = QStringLiteral("40000")) {
    // The edits are found by object name, so renaming one in the window breaks every test that
    // uses this helper. The default of 40,000 bytes is small enough for the fixture's data to need
    // a second volume, which the tests about disk 2 depend on.
    auto w = std::make_unique<TfVendaraUtilities>(QStringList{QStringLiteral("kivoutil")});
    w->findChild<QLineEdit *>(QStringLiteral("SPartDir"))->setText(program.path());
    w->findChild<QLineEdit *>(QStringLiteral("eBackupMedia"))->setText(media.path());
    w->findChild<QLineEdit *>(QStringLiteral("eVolumeSize"))->setText(volumeSize);
    return w;
  }

  // A backup answered through to the end; its result.
  bool backUp(TfVendaraUtilities &w, test::ScriptedDialogs &dialogs) {
    // The answers are registered before BackupCommand() because it asks its questions while it
    // runs. Success and failure are both allowed for, so that a failed backup returns false here
    // and its messages can be printed.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Insert Disk One")).answer(Ok);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk")).answer(Ok).anyNumberOfTimes();
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup Successful")).anyNumberOfTimes();
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup Failed")).anyNumberOfTimes();
    const bool ok = w.BackupCommand();
    // Each dialog that was seen becomes a failure line of its own, so the log of a failed run
    // shows what the program said.
    if (!ok)
      for (const Prompt &p : dialogs.seen())
        ADD_FAILURE() << test::describePrompt(p).toStdString();
    return ok;
  }

  test::TempSettings settings;  // kivo.ini and KivoUtilBackup.ini of the test's own
  // Optional because the fixture's members are built before SetUp() runs, while MediaTables can
  // only be built after the databases have been made fresh. TearDown() resets it, which restores
  // the registry before the settings and the folders go.
  std::optional<MediaTables> tables;
  QString dataFolder;
  QTemporaryDir media;
  QTemporaryDir program;
};

TEST_F(MediaBackupTest, BackupMediaDefaultsToTheRemovableMediaFolder) {
  TfVendaraUtilities w({QStringLiteral("kivoutil")});
  const QString shown = w.findChild<QLineEdit *>(QStringLiteral("eBackupMedia"))->text();
  EXPECT_EQ(shown, RemovableMediaFolder());
  // Both paths get a trailing slash before they are compared; otherwise two spellings of the same
  // folder would pass as different ones.
  EXPECT_NE(CheckAppendBackSlash(shown), CheckAppendBackSlash(kivoIni().GetMediaDir()));
  // A folder chosen before comes back.
  IniFile(BackupSettingsFile())
      .writeString(QStringLiteral("DefaultLocations"), QStringLiteral("BackupMedia"), media.path());
  // The first window was built before the setting was written, so a second one is needed to show
  // that the saved folder is picked up when a window is created.
  TfVendaraUtilities again({QStringLiteral("kivoutil")});
  EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("eBackupMedia"))->text(), media.path());
}

TEST_F(MediaBackupTest, BackupThenRestoreOverSmallVolumesGivesTheSameRows) {
  test::ScriptedDialogs dialogs;
  auto w = window();
  const QStringList before = peopleRows();
  // An old date, so that finding today's date after the backup proves that the backup wrote it.
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QStringLiteral("01/01/2001"));
  ASSERT_TRUE(backUp(*w, dialogs));
  EXPECT_TRUE(dialogs.saw(QStringLiteral("message"), QStringLiteral("Backup Successful")));
  EXPECT_TRUE(dialogs.saw(QStringLiteral("message"), QStringLiteral("Please insert disk 2")));
  EXPECT_TRUE(QFile::exists(media.filePath(QStringLiteral("VendaraBackup.002"))));
  EXPECT_EQ(kivoIni().readString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup")),
            QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
  // The folder is saved with a trailing slash, although window() typed it in without one.
  EXPECT_EQ(IniFile(BackupSettingsFile()).readString(QStringLiteral("DefaultLocations"), QStringLiteral("BackupMedia")),
            CheckAppendBackSlash(media.path()));

  // Work after the backup: a row changed, one added, one gone, a memo file rewritten.
  mediaExec(QStringLiteral("UPDATE mediapeople SET name = 'Changed' WHERE code = 3"));
  mediaExec(QStringLiteral("DELETE FROM mediapeople WHERE code = 4"));
  mediaExec(QStringLiteral("INSERT INTO mediapeople (code, name) VALUES (500, 'After the backup')"));
  writeFile(dataFolder + QStringLiteral("notes.MB"), "changed since");
  // Makes sure that the changes took effect. Without a difference here, the equality after the
  // restore would prove nothing.
  ASSERT_NE(peopleRows(), before);

  dialogs.expect(QStringLiteral("message"), QStringLiteral("ARE YOU REALLY SURE")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup was created")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you wish to complete the Restore Process?")).answer(Yes);
  ASSERT_TRUE(w->RestoreCommand());
  // The renamed person has the old name again, code 4 is back and code 500 is gone, all with their
  // former row ids.
  EXPECT_EQ(peopleRows(), before);
  EXPECT_EQ(readAll(dataFolder + QStringLiteral("notes.MB")), "memo blocks as backed up");
  // The window is back at rest: "Ready", its bars empty and showing no "0%" beside it.
  EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("mess"))->text(), QStringLiteral("Ready"));
  for (const char *name : {"ProgressBar1", "ProgressBar2"})
    EXPECT_FALSE(w->findChild<QProgressBar *>(QLatin1String(name))->isTextVisible()) << name;
  EXPECT_TRUE(QFile::exists(dataFolder + QStringLiteral("kivo.ini")));  // the settings travel with the data
  EXPECT_TRUE(QDir(dataFolder + QStringLiteral("restore")).entryList(QDir::Files).isEmpty());
  // Codes go on from the restored rows, and the program's log of the full rebuild is there.
  EXPECT_EQ(db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("MediaPeople"), QStringLiteral("Code")),
            61);
  EXPECT_TRUE(QFile::exists(w->ProgramFolder() + QStringLiteral("indexlog.txt")));
}

// Kivo open on another workstation of an office server: the backup runs (its snapshot is one
// consistent state), and a rebuild, which rewrites the tables, is refused naming the workstation.
// (A data folder's Kivo is seen by its process instead: KivoUtilTest.)
TEST_F(MediaBackupTest, OfficeServerBacksUpWhileAWorkstationWorksAndNamesItForARebuild) {
  if (test::engine() != test::Engine::PostgreSQL)
    GTEST_SKIP() << "workstations of an office server";
  test::configureSecondWorkstation(QStringLiteral("DESK2"));
  // The guard also runs when an ASSERT below leaves the test early, so DESK2 does not keep its
  // shared hold for the tests that follow. Its connections are closed before the alias they belong
  // to is removed.
  const auto desk2Closes = qScopeGuard([] {
    db::closeConnections(QStringLiteral("DESK2"));
    db::removeAlias(QStringLiteral("DESK2"));
  });
  ASSERT_TRUE(db::holdSharedUse(QStringLiteral("DESK2")));
  // Seen from KIVO, only the other workstation is listed. Its name goes into the expected refusal
  // further down, which is why it must not be empty.
  const QStringList open = db::sharedUseWorkstations(QStringLiteral("KIVO"));
  ASSERT_EQ(open.size(), 1);
  EXPECT_FALSE(open.constFirst().isEmpty());

  test::ScriptedDialogs dialogs;
  auto w = window();
  EXPECT_TRUE(backUp(*w, dialogs));
  EXPECT_FALSE(dialogs.saw(QStringLiteral("message"), kBackupRefusal));
  EXPECT_TRUE(QFile::exists(media.filePath(QStringLiteral("VendaraBackup.Bck"))));

  const QString refusal = QStringLiteral(
                              "Vendara is open on the workstation %1: close it there before attempting "
                              "to continue")
                              .arg(open.constFirst());
  // The backup and the rebuild run under the same shared hold, so the difference in outcome comes
  // from the operation and not from the state of the server.
  dialogs.expect(QStringLiteral("message"), refusal);
  EXPECT_FALSE(w->RebuildDataFiles());
  dialogs.verify();
}

TEST_F(MediaBackupTest, CancelledOrRefusedBackupLeavesTheLastBackupDateAlone) {
  test::ScriptedDialogs dialogs;
  auto w = window();
  // Three backups fail in this test, and the date is read once at the very end, so a write by any
  // one of them would be caught.
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QStringLiteral("01/01/2001"));
  // Cancel at the second disk.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Insert Disk One")).answer(Ok);
  // By the time the second disk is asked for, the first volume has been filled, so this cancels a
  // backup that is already writing.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk 2")).answer(Cancel);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup Failed"));
  dialogs.expect(QStringLiteral("message")).anyNumberOfTimes();  // the archive's own error text
  EXPECT_FALSE(w->BackupCommand());
  EXPECT_TRUE(dialogs.saw(QStringLiteral("message"), QStringLiteral("Backup Failed")));
  dialogs.verify();
  // Media inside the data folder, and a volume too small for a block: refused before any work.
  for (const auto &[mediaText, size] :
       {std::pair{QString(dataFolder + QStringLiteral("backup")), QStringLiteral("40000")},
        std::pair{media.path(), QStringLiteral("100")}}) {
    w->findChild<QLineEdit *>(QStringLiteral("eBackupMedia"))->setText(mediaText);
    w->findChild<QLineEdit *>(QStringLiteral("eVolumeSize"))->setText(size);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Insert Disk One")).answer(Ok);
    dialogs.expect(QStringLiteral("message"),
                   size == QStringLiteral("100") ? QStringLiteral("too small") : QStringLiteral("may not be"));
    EXPECT_FALSE(w->BackupCommand());
    dialogs.verify();
  }
  // The refused media folder must not have been created either, which shows that the check comes
  // before any folder is made.
  EXPECT_FALSE(QDir(dataFolder + QStringLiteral("backup")).exists());
  EXPECT_EQ(kivoIni().readString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup")),
            QStringLiteral("01/01/2001"));
}

TEST_F(MediaBackupTest, DamagedArchiveOrDeclinedFinishLeavesTheDataUntouched) {
  test::ScriptedDialogs dialogs;
  auto w = window(QStringLiteral("0"));
  w->findChild<QCheckBox *>(QStringLiteral("cbMultiVolume"))->setChecked(false);  // one volume of any size
  ASSERT_TRUE(backUp(*w, dialogs));
  dialogs.verify();
  // The counterpart of the small-volume test: the same data in one volume leaves no file for a
  // second disk.
  EXPECT_FALSE(QFile::exists(media.filePath(QStringLiteral("VendaraBackup.002"))));
  mediaExec(QStringLiteral("UPDATE mediapeople SET name = 'Since' WHERE code = 1"));
  const QStringList now = peopleRows();

  // Declined at the finish: the restored files wait in the restore folder, the data stays.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ARE YOU REALLY SURE")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup was created")).answer(Yes);
  // Declining makes RestoreCommand() return false although the archive was unpacked without
  // trouble. The snapshot stays in the restore folder, and the second half of this test needs it
  // there as a leftover.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you wish to complete the Restore Process?")).answer(No);
  EXPECT_FALSE(w->RestoreCommand());
  EXPECT_EQ(peopleRows(), now);
  EXPECT_TRUE(QFile::exists(dataFolder + QStringLiteral("restore/") + kSnapshotName));

  // Damage in the middle of the archive.
  const QString archive = media.filePath(QStringLiteral("VendaraBackup.Bck"));
  QByteArray bytes = readAll(archive);
  // Inverting the bits changes every one of the 64 bytes, whatever it held; writing a fixed value
  // could leave some as they were.
  for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
    bytes[i] = char(~bytes[i]);
  writeFile(archive, bytes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ARE YOU REALLY SURE")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup was created")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("the restore was unsuccessful"));
  dialogs.expect(QStringLiteral("message")).anyNumberOfTimes();  // the archive's own error text
  EXPECT_FALSE(w->RestoreCommand());
  EXPECT_EQ(peopleRows(), now);
  // The declined restore's files were cleared first, not mixed in.
  EXPECT_FALSE(QFile::exists(dataFolder + QStringLiteral("restore/") + kSnapshotName));
}

TEST_F(MediaBackupTest, ACutShortArchiveSaysSoFirstAndNamesTheFileAsItIsSpelled) {
  test::ScriptedDialogs dialogs;
  auto w = window(QStringLiteral("0"));
  w->findChild<QCheckBox *>(QStringLiteral("cbMultiVolume"))->setChecked(false);
  ASSERT_TRUE(backUp(*w, dialogs));
  dialogs.verify();
  const QStringList now = peopleRows();
  // Cut inside the last file's run: the memo file, "notes.MB" in the data folder.
  const QString archive = media.filePath(QStringLiteral("VendaraBackup.Bck"));
  QByteArray bytes = readAll(archive);
  bytes.chop(12);
  writeFile(archive, bytes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ARE YOU REALLY SURE")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup was created")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("the restore was unsuccessful"));
  dialogs.expect(QStringLiteral("message")).anyNumberOfTimes();
  EXPECT_FALSE(w->RestoreCommand());
  // Only messages that mention the archive are collected. Exactly one is allowed, so the early end
  // must not be followed by further errors that merely result from it.
  QStringList errors;
  for (const Prompt &p : dialogs.seen())
    if (p.text.contains(QStringLiteral("archive")))
      errors << p.text;
  ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
  // The name is compared as "notes.MB" with the data folder in front, since a user would look for
  // the file under that spelling. Text may follow after it.
  EXPECT_TRUE(
      errors[0].startsWith(QStringLiteral("The archive ends early in ") + dataFolder + QStringLiteral("notes.MB")))
      << errors[0].toStdString();
  EXPECT_EQ(peopleRows(), now);
}

TEST_F(MediaBackupTest, FailureAtAnyStepOfTheFinishLeavesTheDataAsItWas) {
  // A restore folder as a restore leaves it: a snapshot, a memo file and a new file.
  QTemporaryDir restore;
  // The snapshot is taken before the row is changed to "Live", so the snapshot and the database
  // differ and a load that was only partly undone would show. notes.mb has a counterpart in the
  // data folder that differs in case; extra.px has none, so both replacing and adding a file are
  // covered.
  db::takeSnapshot(QStringLiteral("KIVO"), restore.filePath(kSnapshotName));
  writeFile(restore.filePath(QStringLiteral("notes.mb")), "restored memo");
  writeFile(restore.filePath(QStringLiteral("extra.px")), "restored index");
  mediaExec(QStringLiteral("UPDATE mediapeople SET name = 'Live' WHERE code = 2"));
  const QStringList live = peopleRows();
  // The list of file names catches leftovers, such as an old file still set aside or a new one
  // already placed.
  const QStringList entries = QDir(dataFolder).entryList(QDir::Files);

  // The passes share one data folder and nothing is reset between them. Each starts from what the
  // undo of the previous one left, so an incomplete undo also upsets the passes after it.
  for (RestoreStep step : {RestoreStep::CheckSnapshot, RestoreStep::CopyFiles, RestoreStep::MoveOldAside,
                           RestoreStep::PlaceNew, RestoreStep::LoadSnapshot}) {
    // The callback is asked at each step, and answering true makes that step fail. It answers true
    // for one step only, so the steps before it have really been done and need undoing.
    const RestoreOutcome r = CompleteRestore(restore.path(), dataFolder, QStringLiteral("KIVO"),
                                             [step](RestoreStep s) { return s == step; });
    EXPECT_FALSE(r.ok) << int(step);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(peopleRows(), live) << int(step);
    EXPECT_EQ(readAll(dataFolder + QStringLiteral("notes.MB")), "memo blocks as backed up") << int(step);
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files), entries) << int(step);
    EXPECT_TRUE(QFile::exists(restore.filePath(kSnapshotName)));  // the restored copies are kept
  }
  // A damaged snapshot is refused before anything is touched.
  const QByteArray sound = readAll(restore.filePath(kSnapshotName));
  QByteArray damaged = sound;
  // Changes one byte in every 512, at 4096, 4608, 5120 and so on. The start of the file keeps its
  // SQLite header, so the damage does not show from a look at the header alone.
  for (qsizetype i = 4096; i < damaged.size(); i += 512)
    damaged[i] = char(0x5a);
  writeFile(restore.filePath(kSnapshotName), damaged);
  RestoreOutcome r = CompleteRestore(restore.path(), dataFolder, QStringLiteral("KIVO"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(peopleRows(), live);
  // Memo and index files alone do not make a restore: without the snapshot the finish is refused,
  // although the other files are still there.
  QFile::remove(restore.filePath(kSnapshotName));
  r = CompleteRestore(restore.path(), dataFolder, QStringLiteral("KIVO"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(QStringLiteral("no snapshot"))) << r.error.toStdString();

  // With the sound snapshot back, the finish goes through.
  writeFile(restore.filePath(kSnapshotName), sound);
  r = CompleteRestore(restore.path(), dataFolder, QStringLiteral("KIVO"));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // The rows must now differ from the live ones, because the snapshot dates from before the change
  // to "Live".
  EXPECT_NE(peopleRows(), live);
  EXPECT_EQ(readAll(dataFolder + QStringLiteral("notes.MB")), "restored memo");  // the name found in any case
  EXPECT_EQ(readAll(dataFolder + QStringLiteral("extra.px")), "restored index");
  EXPECT_FALSE(QFile::exists(dataFolder + QStringLiteral("notes.MB.before-restore")));
  // After a success nothing waits in the restore folder, unlike after the failures above, where
  // the copies had to stay for another try.
  EXPECT_TRUE(QDir(restore.path()).entryList(QDir::Files).isEmpty());
  // New rows go on after the loaded row ids.
  mediaExec(QStringLiteral("INSERT INTO mediapeople (code, name) VALUES (900, 'After the restore')"));
  const qint64 newest = db::sql::scalar(db::connection(QStringLiteral("KIVO")),
                                        QStringLiteral("SELECT kivo_rowid FROM mediapeople WHERE code = 900"))
                            .toLongLong();
  const qint64 loaded = db::sql::scalar(db::connection(QStringLiteral("KIVO")),
                                        QStringLiteral("SELECT max(kivo_rowid) FROM mediapeople WHERE code <> 900"))
                            .toLongLong();
  // The rows were loaded with their ids. If numbering did not continue above the highest of them,
  // a new row could be given an id already in use. Code 900 is left out of the maximum because it
  // is the new row itself.
  EXPECT_GT(newest, loaded);
}

// The program killed in the middle of the swap (here: the step throws, so nothing after it runs
// and nothing is undone): the next start of KivoUtil finds the record the restore kept and undoes
// it while the old files were aside, or finishes it once the restored data was in place.
TEST_F(MediaBackupTest, RestoreKilledHalfWayIsUndoneOrFinishedAtTheNextStart) {
  // Not derived from std::exception, so a handler for that type could not catch it and tidy up,
  // which would spoil the imitation of a killed program.
  struct Killed {};
  QTemporaryDir restore;
  db::takeSnapshot(QStringLiteral("KIVO"), restore.filePath(kSnapshotName));
  writeFile(restore.filePath(QStringLiteral("notes.mb")), "restored memo");
  writeFile(restore.filePath(QStringLiteral("extra.px")), "restored index");
  mediaExec(QStringLiteral("UPDATE mediapeople SET name = 'Live' WHERE code = 2"));
  const QStringList live = peopleRows();
  const QStringList entries = QDir(dataFolder).entryList(QDir::Files);

  struct KillCase {
    RestoreStep step;
    const char *said;
    bool restored;
  };
  // PlaceNew stops while the old files are aside and has to be undone; Done stops once the new
  // data is in place and has to be finished. The text in said is what the next start tells the
  // user.
  for (const KillCase &c : {KillCase{RestoreStep::PlaceNew, "it has been undone", false},
                            KillCase{RestoreStep::Done, "it has been finished", true}}) {
    // The second pass takes its snapshot anew, from the rows as the undo left them. Snapshot and
    // live rows are then alike, so in this pass the files, and not the rows, tell a finished
    // restore from an undone one.
    if (c.restored)
      db::takeSnapshot(QStringLiteral("KIVO"), restore.filePath(kSnapshotName));
    EXPECT_THROW(CompleteRestore(restore.path(), dataFolder, QStringLiteral("KIVO"),
                                 [&](RestoreStep s) {
                                   // Answering false lets the earlier steps run normally, so the
                                   // exception strikes a swap that is really under way.
                                   if (s == c.step)
                                     throw Killed{};
                                   return false;
                                 }),
                 Killed);
    // Confirms that the old memo file is still aside at this point. Without it the start below
    // would have nothing to repair and the test would pass for the wrong reason.
    ASSERT_TRUE(QFile::exists(dataFolder + QStringLiteral("notes.MB.before-restore")));
    test::ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QString::fromLatin1(c.said));
    // Creating the window stands for the next start of the program. The message comes up during
    // this call, so it has to be expected beforehand.
    auto w = window();
    dialogs.verify();
    // Whichever way it went, neither the file set aside nor the journal may remain, or the next
    // start would find the same work again.
    EXPECT_FALSE(QFile::exists(dataFolder + QStringLiteral("notes.MB.before-restore")));
    EXPECT_FALSE(QFile::exists(RestoreJournalFile(dataFolder)));
    EXPECT_EQ(readAll(dataFolder + QStringLiteral("notes.MB")),
              c.restored ? QByteArray("restored memo") : QByteArray("memo blocks as backed up"));
    EXPECT_EQ(QFile::exists(dataFolder + QStringLiteral("extra.px")), c.restored);
    if (!c.restored) {
      EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files), entries);
      EXPECT_EQ(peopleRows(), live);
    }
    // Nothing is left to do at the start after.
    test::ScriptedDialogs quiet;
    auto again = window();
  }
}

TEST_F(MediaBackupTest, BackupOfANewerDataVersionIsRefusedAndTheDataStays) {
  QTemporaryDir restore;
  const QString snapshot = restore.filePath(kSnapshotName);
  db::takeSnapshot(QStringLiteral("KIVO"), snapshot);
  writeFile(restore.filePath(QStringLiteral("notes.mb")), "restored memo");
  // The backup as a later program version would have written it.
  db::configureAlias(QStringLiteral("NEWERBACKUP"), db::AliasConfig::sqlite(snapshot));
  db::setSchemaVersion(QStringLiteral("NEWERBACKUP"), schema::kSchemaVersion + 1);
  db::removeAlias(QStringLiteral("NEWERBACKUP"));
  // Confirms that the higher version really is in the file, so that the refusal below is for that
  // reason.
  ASSERT_EQ(db::snapshotSchemaVersion(snapshot), schema::kSchemaVersion + 1);
  mediaExec(QStringLiteral("UPDATE mediapeople SET name = 'Live' WHERE code = 2"));
  const QStringList live = peopleRows();
  const QStringList entries = QDir(dataFolder).entryList(QDir::Files);

  const RestoreOutcome r = CompleteRestore(restore.path(), dataFolder, QStringLiteral("KIVO"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(QStringLiteral("newer Vendara"))) << r.error.toStdString();
  EXPECT_EQ(peopleRows(), live);
  EXPECT_EQ(readAll(dataFolder + QStringLiteral("notes.MB")), "memo blocks as backed up");
  EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files), entries);
  EXPECT_TRUE(QFile::exists(snapshot));  // kept for a newer program to restore

  // Through the window the user is told, and nothing is rebuilt.
  test::ScriptedDialogs dialogs;
  auto w = window();
  // FinishRestore() asks its question before the version is found to be too new, so the answer is
  // Yes and the refusal comes as a second message. verify() then shows that both appeared.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you wish to complete the Restore Process?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("newer Vendara"));
  EXPECT_FALSE(w->FinishRestore(restore.path()));
  dialogs.verify();
  EXPECT_EQ(peopleRows(), live);

  // The version this program knows restores.
  db::configureAlias(QStringLiteral("NEWERBACKUP"), db::AliasConfig::sqlite(snapshot));
  // Only the version number is set back. That the same files now restore shows that nothing but
  // the version caused the refusal.
  db::setSchemaVersion(QStringLiteral("NEWERBACKUP"), schema::kSchemaVersion);
  db::removeAlias(QStringLiteral("NEWERBACKUP"));
  const RestoreOutcome ok = CompleteRestore(restore.path(), dataFolder, QStringLiteral("KIVO"));
  EXPECT_TRUE(ok.ok) << ok.error.toStdString();
  EXPECT_NE(peopleRows(), live);
}

// The pattern ignores case, so "*.qr2" also takes Mine.QR2. A file in a subfolder is stored under
// its path relative to the reports folder, and a link is left out even though its name matches.
TEST(MediaBackupRules, ReportZipTakesThePatternInSubfoldersUnderTheirFolderNames) {
  QTemporaryDir root;
  const QString reports = root.filePath(QStringLiteral("reports"));
  QDir().mkpath(reports + QStringLiteral("/custom"));
  writeFile(reports + QStringLiteral("/Sales.qr2"), "sales");
  writeFile(reports + QStringLiteral("/custom/Mine.QR2"), "mine");
  writeFile(reports + QStringLiteral("/readme.txt"), "not a report");
  writeFile(root.filePath(QStringLiteral("secret.qr2")), "outside");
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("secret.qr2")), reports + QStringLiteral("/link.qr2")));
  const QString zipPath = root.filePath(QStringLiteral("Reports.zip"));
  QString error;
  ASSERT_TRUE(ZipFolder(reports, QStringLiteral("*.qr2"), zipPath, &error)) << error.toStdString();
  int code = 0;
  zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
  ASSERT_NE(zip, nullptr);
  QStringList names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
    names << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
  zip_close(zip);
  // The order of entries is no part of the rule, so the names are sorted first. Capitals sort
  // before small letters, which puts "Sales.qr2" ahead of "custom/Mine.QR2".
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Sales.qr2"), QStringLiteral("custom/Mine.QR2")}));
  // "*.*" takes every file; an empty folder gives no zip.
  ASSERT_TRUE(ZipFolder(reports, QStringLiteral("*.*"), zipPath, &error));
  zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
  ASSERT_NE(zip, nullptr);
  // The three are Sales.qr2, Mine.QR2 and readme.txt; the link stays out under this pattern too.
  EXPECT_EQ(zip_get_num_entries(zip, 0), 3);
  zip_close(zip);
  // The earlier zip is removed first, as otherwise it could be taken for one made from the empty
  // folder. An empty folder counts as a success, with no file to show for it.
  QFile::remove(zipPath);
  QDir().mkpath(root.filePath(QStringLiteral("empty")));
  EXPECT_TRUE(ZipFolder(root.filePath(QStringLiteral("empty")), QStringLiteral("*.*"), zipPath, &error));
  EXPECT_FALSE(QFile::exists(zipPath));
}

// Each file is named as its turn comes and the bytes zipped are reported; a cancel leaves no zip.
TEST(MediaBackupRules, FolderZipNamesEachFileAndACancelLeavesNoZip) {
  QTemporaryDir root;
  const QString letters = root.filePath(QStringLiteral("letters"));
  QDir().mkpath(letters + QStringLiteral("/old"));
  writeFile(letters + QStringLiteral("/Welcome.rtf"), QByteArray(300000, 'w'));
  writeFile(letters + QStringLiteral("/old/Thanks.rtf"), QByteArray(200000, 't'));
  const QString zipPath = root.filePath(QStringLiteral("Letters.zip"));
  QString error;
  test::RecordingProgress all;
  ASSERT_TRUE(ZipFolder(letters, QStringLiteral("*.*"), zipPath, &error, all)) << error.toStdString();
  // The texts give the bare file name without its folder, and files of the folder itself come
  // before those of the subfolder.
  EXPECT_EQ(all.texts, (QStringList{QStringLiteral("Zipping: Welcome.rtf"), QStringLiteral("Zipping: Thanks.rtf")}));
  ASSERT_FALSE(all.reports.isEmpty());
  // 300,000 and 200,000 bytes make 500,000. Progress counts the bytes read and not those written:
  // runs of a single letter shrink to very little in the zip.
  EXPECT_EQ(all.reports.last(), qMakePair(qint64(500000), qint64(500000)));
  test::RecordingProgress cancelling(100000);
  EXPECT_FALSE(ZipFolder(letters, QStringLiteral("*.*"), zipPath, &error, cancelling));
  EXPECT_EQ(error, QStringLiteral("The backup was cancelled"));
  // The first call left a complete zip under this name, so a cancelled call must not leave that
  // older file behind either.
  EXPECT_FALSE(QFile::exists(zipPath));
}

TEST_F(MediaBackupTest, ReportsAreZippedAndCopiedToTheMedia) {
  test::ScriptedDialogs dialogs;
  auto w = window();
  QTemporaryDir reports;
  writeFile(reports.filePath(QStringLiteral("Sales.qr2")), QByteArray(2000, 'r'));
  // The folder to zip comes from the settings, ReportsDir for reports and WPDir for letters; the
  // argument of BackupReportsOrLetters() is false for reports and true for letters.
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("ReportsDir"), reports.path());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("insert it into the disk drive")).answer(Yes);
  dialogs.expect(QStringLiteral("TfDeleteFiles")).answer(No).anyNumberOfTimes();
  w->BackupReportsOrLetters(false);
  // The zip is first made in the program folder's Backup folder and then copied to the media. Its
  // existence is checked before the comparison, because readAll() would return the same empty
  // bytes for two missing files.
  EXPECT_TRUE(QFile::exists(w->ProgramFolder() + QStringLiteral("Backup/Reports.zip")));
  EXPECT_EQ(readAll(media.filePath(QStringLiteral("Reports.zip"))),
            readAll(w->ProgramFolder() + QStringLiteral("Backup/Reports.zip")));
  // Missing media is said so.
  w->findChild<QLineEdit *>(QStringLiteral("eBackupMedia"))->setText(media.filePath(QStringLiteral("gone")));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup Media Location does not exist"));
  w->BackupReportsOrLetters(true);
}

// A folder of letters is zipped behind the cancellable please-wait window, the window painting
// meanwhile: a cancel leaves no zip, copies nothing and asks nothing more.
TEST_F(MediaBackupTest, ZippingLettersCanBeCancelledAndLeavesNoZip) {
  test::ScriptedDialogs dialogs;  // no question follows a cancel
  auto w = window();
  QTemporaryDir letters;
  QRandomGenerator random(31);
  // Eight files of 2 MiB each make 16 MiB of random bytes, which do not compress, so the zipping
  // lasts long enough for the wait window to appear and be cancelled.
  for (int i = 0; i < 8; ++i) {
    QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
    // fillRange counts in 32-bit words, so 2,097,152 bytes are filled by 524,288 of them.
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / qsizetype(sizeof(quint32)));
    writeFile(letters.filePath(QStringLiteral("letter%1.rtf").arg(i)), bytes);
  }
  kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("WPDir"), letters.path());
  test::CancelOnShow cancelling;
  w->BackupReportsOrLetters(true);
  // One window was seen in all, so no second wait window, for example for copying, came up after
  // the cancel.
  EXPECT_EQ(cancelling.Seen, QStringList{QStringLiteral("Zipping Letters.zip")});
  EXPECT_FALSE(QFile::exists(w->ProgramFolder() + QStringLiteral("Backup/Letters.zip")));
  EXPECT_FALSE(QFile::exists(media.filePath(QStringLiteral("Letters.zip"))));
  EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("mess"))->text(), QStringLiteral("Ready"));
}

TEST_F(MediaBackupTest, CancelInTheProgressWindowStopsTheBackupAndChangesNothing) {
  test::ScriptedDialogs dialogs;
  auto w = window();
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"), QStringLiteral("01/01/2001"));
  // The whole settings file is compared at the end, so a change to any setting would be found and
  // not only one to the backup date.
  const QByteArray iniBefore = readAll(KivoIniFileName());
  // The user presses Cancel as soon as the first file is under way.
  TfBackupProgress *progress = w->BackupProgress();
  bool pressed = false;
  const QMetaObject::Connection pressCancel =
      QObject::connect(progress, &TfBackupProgress::progressShown, progress, [&] {
        // The signal can come again while the backup winds down. One click is enough, and another
        // could raise the confirming question again, for which only one answer is registered.
        if (!pressed) {
          pressed = true;
          progress->findChild<QPushButton *>(QStringLiteral("bbCancel"))->click();
        }
      });
  // The handler refers to the local variable pressed, while the window and its progress form live
  // longer than it. Disconnecting on the way out keeps a late signal from reaching a variable that
  // is gone.
  const auto unhook = qScopeGuard([&] { QObject::disconnect(pressCancel); });
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Insert Disk One")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Are you sure you wish to cancel")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup Failed"));
  dialogs.expect(QStringLiteral("message")).anyNumberOfTimes();  // the archive's own error text
  EXPECT_FALSE(w->BackupCommand());
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(progress->Cancelled());
  EXPECT_TRUE(dialogs.saw(QStringLiteral("message"), QStringLiteral("Backup Failed")));
  EXPECT_EQ(readAll(KivoIniFileName()), iniBefore);
}

TEST_F(MediaBackupTest, BackupWhileAnotherProgramWritesRestoresOneCommittedState) {
  // Another program adds rows in pairs, one transaction a pair, while the backup runs.
  std::atomic<bool> stop{false};
  std::atomic<int> pairs{0};
  std::thread writer([&] {
    // The connection is taken inside the thread, because a Qt database connection may be used only
    // in the thread that created it. The thread closes it again before it ends.
    QSqlDatabase c = db::connection(QStringLiteral("KIVO"));
    for (int n = 0; !stop; ++n) {
      db::sql::run(c, QStringLiteral("BEGIN"));
      // Pair 0 gets codes 1000 and 1001, pair 1 gets 1002 and 1003, and both rows of a pair share
      // one name. The codes lie well above the fixture's 60, so the queries below can pick these
      // rows out.
      for (int twin = 0; twin < 2; ++twin)
        db::sql::run(c, QStringLiteral("INSERT INTO mediapeople (code, name) VALUES (?, ?)"),
                     {1000 + 2 * n + twin, QStringLiteral("Pair %1").arg(n)});
      db::sql::run(c, QStringLiteral("COMMIT"));
      // Counted only after the commit, so the count never runs ahead of what a snapshot could
      // contain.
      ++pairs;
    }
    db::closeConnections();
  });
  // Five committed pairs before the backup starts guarantee at least ten such rows in it, the
  // lower limit checked at the end.
  while (pairs < 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  test::ScriptedDialogs dialogs;
  auto w = window();
  const bool backedUp = backUp(*w, dialogs);
  // The writer is stopped and joined before the ASSERT below. Leaving the test while the thread
  // was still joinable would end the whole process through std::terminate.
  stop = true;
  writer.join();
  ASSERT_TRUE(backedUp);
  dialogs.verify();

  dialogs.expect(QStringLiteral("message"), QStringLiteral("ARE YOU REALLY SURE")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk")).answer(Ok).anyNumberOfTimes();
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Backup was created")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you wish to complete the Restore Process?")).answer(Yes);
  ASSERT_TRUE(w->RestoreCommand());
  const QVariant added = db::sql::scalar(db::connection(QStringLiteral("KIVO")),
                                         QStringLiteral("SELECT count(*) FROM mediapeople WHERE code >= 1000"));
  // Counts rows whose twin of the same name is missing. A snapshot that cut through a transaction
  // would leave one; the even total alone would not show two halves of different pairs.
  const QVariant unpaired = db::sql::scalar(
      db::connection(QStringLiteral("KIVO")),
      QStringLiteral("SELECT count(*) FROM mediapeople a WHERE a.code >= 1000 AND NOT EXISTS (SELECT 1 FROM "
                     "mediapeople b WHERE b.name = a.name AND b.code <> a.code)"));
  EXPECT_GE(added.toInt(), 10);
  EXPECT_EQ(added.toInt() % 2, 0);
  EXPECT_EQ(unpaired.toInt(), 0);
  // pairs is final once the thread has been joined, so this is the most the backup can have seen;
  // fewer is normal, as the writer went on after the snapshot.
  EXPECT_LE(added.toInt(), 2 * pairs.load());
}

TEST_F(MediaBackupTest, OffsiteBackupGoesUpPrunesToTenAndRestoresWithItsPassword) {
  test::LoopbackFtp server;
  const OffsiteAccount a = server.account();
  kivoIni().writeString(QStringLiteral("InternetBackup"), QStringLiteral("Server"), a.host);
  kivoIni().writeString(QStringLiteral("InternetBackup"), QStringLiteral("Port"), QString::number(a.port));
  kivoIni().writeString(QStringLiteral("InternetBackup"), QStringLiteral("User"), a.user);
  kivoIni().writeString(QStringLiteral("InternetBackup"), QStringLiteral("ServerPassword"), a.password);
  kivoIni().writeBool(QStringLiteral("InternetBackup"), QStringLiteral("AllowPlainFtp"), true);
  // Eleven older backups and a file of someone else's already there.
  const QString office = server.root.filePath(QStringLiteral("ABs Co/Head Office/"));
  QDir().mkpath(office);
  // The day is padded to two digits, giving 20-01-01_10-00.zip to 20-01-11_10-00.zip, so the names
  // sort by age and days 01 and 02 are the oldest.
  for (int day = 1; day <= 11; ++day)
    writeFile(office + QStringLiteral("20-01-%1_10-00.zip").arg(day, 2, 10, QLatin1Char('0')), "old");
  writeFile(office + QStringLiteral("readme.txt"), "not a backup");

  test::ScriptedDialogs dialogs;
  auto w = window();
  const QStringList before = peopleRows();
  // A restore from the server ends in the same FinishRestore() as one from media. The lambda
  // refers to w, which is declared before the form and so outlives it.
  TfInternetBackup form(w->ProgramFolder(), dataFolder, [&](const QString &f) { return w->FinishRestore(f); });
  // Takes the place of the system's keyring, so the test leaves no entry there and can look up
  // afterwards what was stored.
  auto keyring = std::make_shared<test::SecretStoreStandIn>();
  form.passwordStore = keyring;
  form.Prepare(QStringLiteral("KIVO"), QStringLiteral("A/B's Co"), QStringLiteral("Head Office"));
  // Replaces the password question; returning true stands for a user who accepts it.
  form.askPassword = [](QString &password) {
    password = QStringLiteral("Zip Secret 1");
    return true;
  };
  form.show();
  // A click takes the same path as a user's, including the password question. The box staying
  // checked shows that the password was accepted.
  form.findChild<QCheckBox *>(QStringLiteral("cbEncrypt"))->click();
  EXPECT_TRUE(form.findChild<QCheckBox *>(QStringLiteral("cbEncrypt"))->isChecked());
  form.hide();
  // Eleven old backups and the new one make 12, two over the limit of 10. The question comes once
  // for each backup to be removed, hence exactly two answers.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("more than 10 backups online")).answer(Yes).times(2);
  ASSERT_TRUE(form.Login());
  ASSERT_TRUE(form.Backup());
  EXPECT_TRUE(form.Uploaded());
  // 12 backups became 10; the foreign file stays.
  QStringList left = QDir(office).entryList(QDir::Files);
  EXPECT_TRUE(left.contains(QStringLiteral("readme.txt")));
  left.removeAll(QStringLiteral("readme.txt"));
  EXPECT_EQ(left.size(), 10) << left.join(' ').toStdString();
  // The two that went must be the oldest. Their names are checked because the count of 10 would
  // also be right if newer ones had been deleted.
  EXPECT_FALSE(left.contains(QStringLiteral("20-01-01_10-00.zip")));
  EXPECT_FALSE(left.contains(QStringLiteral("20-01-02_10-00.zip")));
  // Neither password is in the settings as typed; the zip password is in the keyring.
  EXPECT_FALSE(readAll(KivoIniFileName()).contains("Zip Secret 1"));
  // The password is filed under the office's folder on the server, in the same cleaned spelling as
  // the folder name above.
  EXPECT_EQ(keyring->entries.value(QStringLiteral("ABs Co/Head Office")), QStringLiteral("Zip Secret 1"));
  // The server password typed in by hand was written back scrambled.
  EXPECT_FALSE(readAll(KivoIniFileName()).contains("s3cret-Pass"));

  mediaExec(QStringLiteral("UPDATE mediapeople SET name = 'Since the offsite backup' WHERE code = 5"));
  // The newest backup is listed first, after names that are not backups.
  auto *list = form.findChild<QListWidget *>(QStringLiteral("lbBackups"));
  ASSERT_EQ(list->item(0)->text(), QStringLiteral("readme.txt"));
  // Row 0 is the foreign readme.txt, so the newest backup, the one uploaded above, is in row 1.
  list->setCurrentRow(1);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you wish to complete the Restore Process?")).answer(Yes);
  ASSERT_TRUE(form.Restore());
  // Code 5 has its old name back, so the rows came out of the encrypted zip from the server and
  // not from the live data.
  EXPECT_EQ(peopleRows(), before);
  dialogs.verify();
}
