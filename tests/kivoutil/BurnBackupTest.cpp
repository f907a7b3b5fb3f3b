// The CD backup: which files each group takes, the zips (the data group's from a checked
// snapshot), the burner driven against a stand-in xorriso on the search path and against the real
// one writing an image file, the staging folder's clean-up, and the wizard without a recorder.
#include "kivoutil/BurnBackup.h"
#include "kivoutil/BurnBackupFiles.h"
#include "kivoutil/MediaBackup.h"
#include "kivoutil/cdburner.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Snapshot.h"
#include "db/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <zip.h>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

// Stays void because ASSERT_TRUE can only return from a void function. A failed open is recorded
// as a test failure, but the calling test carries on. The file is closed on return, so the bytes
// are there for the next reader or program.
void burnWrite(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// An absent file and an empty one both give an empty array, so a test that wants to prove a file
// survived has to compare with non-empty contents.
QByteArray burnRead(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names below the root of a group's files, sorted.
QStringList burnNamesBelow(const TFilesToBackup &g) {
  QStringList out;
  for (const QString &f : g.Files)
    out << f.mid(g.RootFolder.size());
  // The sort is case-sensitive, so capitals come first: "Pic2/100.JPG" stands before
  // "pic9/100.jpg". Expected lists have to be written in that order.
  out.sort();
  return out;
}

// Each entry of a zip with its bytes, and whether every entry is deflated.
QMap<QString, QByteArray> burnZipEntries(const QString &zipPath, bool *allDeflated = nullptr) {
  // The map sorts by name, so keys() says nothing about the order of the entries inside the zip.
  QMap<QString, QByteArray> out;
  int error = 0;
  zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
  // A zip that cannot be opened leaves allDeflated as the caller set it. Callers start it at false
  // so that this case cannot pass for a deflated archive.
  if (!zip)
    return out;
  if (allDeflated)
    *allDeflated = true;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, zip_uint64_t(i), 0, &st);
    if (allDeflated && st.comp_method != ZIP_CM_DEFLATE)
      *allDeflated = false;
    // st.size is the uncompressed size, which is what zip_fread delivers, so the buffer holds the
    // whole original file.
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_file_t *f = zip_fopen_index(zip, zip_uint64_t(i), 0);
    if (f) {
      zip_fread(f, bytes.data(), st.size);
      zip_fclose(f);
    }
    out.insert(QString::fromUtf8(st.name), bytes);
  }
  zip_close(zip);
  return out;
}

// A stand-in xorriso first on the search path for the guard's life. `script` is the body of a
// shell script; it may write what it was given to $KIVO_BURN_LOG.
class StandInBurner {
public:
  // The search path and the log variable belong to the whole process, so guards must not overlap
  // except by strict nesting: each one puts back the path it found. A burner that is to find this
  // script has to be constructed while the guard lives.
  explicit StandInBurner(const QString &script) {
    m_oldPath = qgetenv("PATH");
    const QString program = m_bin.filePath(QStringLiteral("xorriso"));
    burnWrite(program, ("#!/bin/sh\n" + script + "\n").toUtf8());
    // Without the execute permission the script would be passed over in the search for a program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old path stays behind the new folder because the scripts themselves call ls and sleep.
    qputenv("PATH", (m_bin.path() + QStringLiteral(":")).toUtf8() + m_oldPath);
    qputenv("KIVO_BURN_LOG", log().toUtf8());
  }
  // The path is restored before m_bin is destroyed, so it does not point at a deleted folder. The
  // log goes with that folder and must be read while the guard still exists.
  ~StandInBurner() {
    qputenv("PATH", m_oldPath);
    qunsetenv("KIVO_BURN_LOG");
  }
  QString log() const { return m_bin.filePath(QStringLiteral("burn.log")); }

private:
  QTemporaryDir m_bin;
  QByteArray m_oldPath;
};

// A recorder listed; a write that reports progress, logs its arguments and the staged files.
const QString kGoodBurner = QStringLiteral(
    "if [ \"$1\" = -devices ]; then echo \"0  -dev '/dev/sr7' rwrw-- :  'KIVO' 'Test Burner'\"; exit 0; fi\n"
    "echo \"$@\" > \"$KIVO_BURN_LOG\"\n"
    "while [ $# -gt 0 ]; do if [ \"$1\" = -map ]; then ls \"$2\" >> \"$KIVO_BURN_LOG\"; fi; shift; done\n"
    "echo 'xorriso : UPDATE : Writing:      10s   50.0%   fifo  97%  buf  50%'\n"
    "echo 'Writing to /dev/sr7 completed successfully.'\n"
    "exit 0");

// Only the parent area exists when a test starts; the stage folder below it is created by the
// TCDBurner constructor or by burnWrite. The settings are declared first, so they are set up
// before the owner window and outlive it.
class BurnerTest : public ::testing::Test {
protected:
  test::TempSettings settings;
  QWidget owner;
  QTemporaryDir area;
  // The trailing slash lets tests append file names directly. A test that needs the folder entry
  // itself, for instance to replace it with a link, has to use the path without the slash.
  QString stage() const { return area.filePath(QStringLiteral("stage/")); }
};

}  // namespace

// The tree pairs each file that belongs with near misses. Pictures come from the top folder and
// from Pic2 and pic9 in either case, but not from pic1, pic10, another name or a deeper level.
// Media and letters reach one folder down, and letters drop names beginning with kvs in any case.
// Reports take the top level of the custom folder only.
TEST(BurnBackupGroups, EachGroupTakesItsFilesAndNoMore) {
  QTemporaryDir root;
  const QString r = root.path() + QLatin1Char('/');
  for (const char *f : {"pics/100.jpg",
                        "pics/101.BMP",
                        "pics/notes.txt",
                        "pics/Pic2/100.JPG",
                        "pics/pic9/100.jpg",
                        "pics/pic10/100.jpg",
                        "pics/pic1/100.jpg",
                        "pics/pic2/deep/100.jpg",
                        "pics/other/100.jpg",
                        "media/clip.avi",
                        "media/sub/tour.mpg",
                        "media/sub/deeper/x.avi",
                        "letters/Offer.rtf",
                        "letters/kvsTemp.rtf",
                        "letters/KVSmerge.txt",
                        "letters/sales/kvs1.rtf",
                        "letters/sales/Thanks.rtf",
                        "letters/sales/old/deep.rtf",
                        "reports/custom/Mine.qr2",
                        "reports/custom/sub/skip.qr2",
                        "reports/Stock.qr2",
                        "data/notes.MB",
                        "data/extra.txt"})
    burnWrite(r + QLatin1String(f), "x");
  // Only the media folder is given with a trailing slash. The loop below expects every group's
  // root to end in one, whichever way the folder was written.
  BurnFolders folders;
  folders.pictures = r + QStringLiteral("pics");
  folders.media = r + QStringLiteral("media/");
  folders.letters = r + QStringLiteral("letters");
  folders.customReports = r + QStringLiteral("reports/custom");
  folders.data = r + QStringLiteral("data");
  const QList<TFilesToBackup> groups = BurnBackupGroups(folders);
  // Has to stop the test on a wrong count, since the loop below indexes five groups.
  ASSERT_EQ(groups.size(), 5);
  const QStringList captions{QStringLiteral("Pictures"), QStringLiteral("MultiMedia"), QStringLiteral("Letters"),
                             QStringLiteral("Reports"), QStringLiteral("Data")};
  const QList<QStringList> expected{
      {QStringLiteral("100.jpg"), QStringLiteral("101.BMP"), QStringLiteral("Pic2/100.JPG"),
       QStringLiteral("pic9/100.jpg")},
      {QStringLiteral("clip.avi"), QStringLiteral("sub/tour.mpg")},
      {QStringLiteral("Offer.rtf"), QStringLiteral("sales/Thanks.rtf")},
      {QStringLiteral("Mine.qr2")},
      {QStringLiteral("extra.txt"), QStringLiteral("notes.MB")},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(groups[i].Caption, captions[i]);
    EXPECT_TRUE(groups[i].RootFolder.endsWith(QLatin1Char('/')));
    EXPECT_EQ(burnNamesBelow(groups[i]), expected[i]) << captions[i].toStdString();
    // Every file was written with the single byte "x", so a group's size in bytes equals its
    // number of files.
    EXPECT_EQ(GroupSize(groups[i]), expected[i].size()) << captions[i].toStdString();
  }
  // A folder that is missing gives an empty group; a file gone since counts -1.
  folders.media = r + QStringLiteral("no-such-folder");
  // Index 1 is the media group; the groups keep their fixed places even when one is empty.
  EXPECT_TRUE(BurnBackupGroups(folders)[1].Files.isEmpty());
  TFilesToBackup gone;
  gone.Files = {r + QStringLiteral("gone.jpg")};
  EXPECT_EQ(GroupSize(gone), -1);
}

TEST(BurnBackupGroups, SizesShowAsMegabytesWithOneDecimal) {
  // A megabyte is 1048576 bytes here. 1294.25 is exact in binary and lies halfway between 1,294.2
  // and 1,294.3, so the last case fixes that a half goes up, as well as the comma for thousands.
  const std::pair<qint64, QString> cases[] = {
      {0, QStringLiteral("0.0MB")},
      {1048576, QStringLiteral("1.0MB")},
      {1572864, QStringLiteral("1.5MB")},
      {qint64(1294.25 * 1048576), QStringLiteral("1,294.3MB")},
  };
  for (const auto &[bytes, text] : cases)
    EXPECT_EQ(SizeInMB(bytes), text) << bytes;
}

TEST_F(BurnerTest, TheGroupListsTicksChooseTheGroupsToZipAndTheirTotal) {
  QTemporaryDir root;
  const QString r = root.path() + QLatin1Char('/');
  burnWrite(r + QStringLiteral("pics/a.jpg"), QByteArray(3000, 'p'));
  burnWrite(r + QStringLiteral("media/tour.avi"), QByteArray(5000, 'm'));
  burnWrite(r + QStringLiteral("letters/Offer.rtf"), QByteArray(700, 'l'));
  // Builds groups by hand instead of through BurnBackupGroups, so each holds exactly one file of
  // known size and the totals can be checked to the byte.
  const auto groupOf = [&](const QString &caption, const QString &folder, const QString &file) {
    TFilesToBackup g;
    g.Caption = caption;
    g.RootFolder = r + folder + QLatin1Char('/');
    g.Files = {g.RootFolder + file};
    return g;
  };
  const QList<TFilesToBackup> groups{
      groupOf(QStringLiteral("Pictures"), QStringLiteral("pics"), QStringLiteral("a.jpg")),
      groupOf(QStringLiteral("MultiMedia"), QStringLiteral("media"), QStringLiteral("tour.avi")),
      groupOf(QStringLiteral("Letters"), QStringLiteral("letters"), QStringLiteral("Offer.rtf"))};
  TBurnGroups list;
  list.setGroups(groups);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.bytes(1), 5000);
  // 3000 + 5000 + 700 = 8700; with the media group unticked 3700 remain.
  EXPECT_EQ(list.chosenBytes(), 8700);
  list.setChosen(1, false);
  EXPECT_FALSE(list.isChosen(1));
  EXPECT_EQ(list.chosenBytes(), 3700);
  QStringList captions;
  for (const TFilesToBackup &g : list.chosen())
    captions << g.Caption;
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Pictures"), QStringLiteral("Letters")}));
  // chosen() closes the gap but keeps the order: with group 1 unticked, its second element is the
  // original group 2.
  EXPECT_EQ(list.chosen().at(1).Files, groups.at(2).Files);
  list.setGroups(groups);  // a new list is ticked throughout
  EXPECT_EQ(list.chosen().size(), 3);

  // The wizard's list shows it: a tick there changes the choice and the total shown.
  StandInBurner burner(kGoodBurner);
  TfBurnBackupWizard wizard(nullptr, stage(), r + QStringLiteral("zips/"));
  wizard.FillGroups(groups);
  ASSERT_EQ(wizard.lvFiles->topLevelItemCount(), 3);
  EXPECT_EQ(wizard.lvFiles->topLevelItem(2)->text(0), QStringLiteral("Letters"));
  // Unticking through the tree item must reach the wizard's own TBurnGroups and the total label.
  // Pictures go, which leaves 5000 + 700 = 5700 bytes.
  wizard.lvFiles->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(wizard.Groups().isChosen(0));
  EXPECT_TRUE(wizard.Groups().isChosen(1));
  EXPECT_EQ(wizard.lTotalSize->text(), SizeInMB(5700));
}

// Hears a zip's reports: the files named as they change.
class BurnZipProbe : public ProgressState {
public:
  void report(qint64 done, qint64 total, const QString &text = QString()) override {
    // Reports without a text only move the progress and name no file, so they are not recorded.
    if (!text.isEmpty())
      files << text;
    // The base class must still get every report; the tests read the final progress back through
    // snapshot().
    ProgressState::report(done, total, text);
  }
  QStringList files;
};

TEST(BurnBackupZip, FilesGoInBelowTheRootDeflatedAndAnAbortLeavesNoZip) {
  QTemporaryDir root;
  const QString r = root.path() + QStringLiteral("/letters/");
  burnWrite(r + QStringLiteral("Offer.rtf"), QByteArray(20000, 'a'));
  burnWrite(r + QStringLiteral("sales/Thanks.rtf"), "thanks");
  TFilesToBackup g;
  g.Caption = QStringLiteral("Letters");
  g.RootFolder = r;
  g.Files = {r + QStringLiteral("Offer.rtf"), r + QStringLiteral("sales/Thanks.rtf")};
  const QString zip = root.filePath(QStringLiteral("Letters.zip"));
  // Something that is not a zip already lies at the target. Making the group's zip has to replace
  // it, not try to add to it.
  burnWrite(zip, "an older zip");
  BurnZipProbe probe;
  const GroupZipOutcome made = MakeGroupZip(g, zip, root.path(), probe);
  const QStringList &seen = probe.files;
  ASSERT_TRUE(made.ok) << made.error.toStdString();
  // Starts at false so that the check below fails if the zip cannot be opened at all.
  bool deflated = false;
  const QMap<QString, QByteArray> entries = burnZipEntries(zip, &deflated);
  EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Offer.rtf"), QStringLiteral("sales/Thanks.rtf")}));
  EXPECT_EQ(entries.value(QStringLiteral("Offer.rtf")), QByteArray(20000, 'a'));
  EXPECT_TRUE(deflated);
  EXPECT_FALSE(seen.isEmpty());

  BurnZipProbe abort;
  // Cancelled before the work begins. The good zip made above still lies at the target, and it
  // must be gone afterwards too, so that nobody takes an old zip for the result of the aborted
  // run.
  abort.cancel();
  const GroupZipOutcome aborted = MakeGroupZip(g, zip, root.path(), abort);
  EXPECT_TRUE(aborted.aborted);
  EXPECT_FALSE(QFileInfo::exists(zip));

  TFilesToBackup none;
  none.Caption = QStringLiteral("Reports");
  const GroupZipOutcome empty = MakeGroupZip(none, root.filePath(QStringLiteral("Reports.zip")), root.path());
  // A group without files is a success marked empty, and no zip is created for it. Callers must
  // look at the empty flag before they count on a file being there.
  EXPECT_TRUE(empty.ok && empty.empty);
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("Reports.zip"))));
}

// The file named is the one being compressed: small files after a large one get their turn too,
// in the order of the group.
TEST(BurnBackupZip, EachFileIsNamedAsItsTurnComes) {
  QTemporaryDir root;
  const QString r = root.path() + QStringLiteral("/letters/");
  // By bytes the large file is 600000 of 600009, so the two small ones hardly move a percentage.
  // Their names have to be reported all the same.
  burnWrite(r + QStringLiteral("Large.rtf"), QByteArray(600000, 'a'));
  burnWrite(r + QStringLiteral("Small.rtf"), "small");
  burnWrite(r + QStringLiteral("Tiny.rtf"), "tiny");
  TFilesToBackup g;
  g.Caption = QStringLiteral("Letters");
  g.RootFolder = r;
  g.Files = {r + QStringLiteral("Large.rtf"), r + QStringLiteral("Small.rtf"), r + QStringLiteral("Tiny.rtf")};
  BurnZipProbe probe;
  const GroupZipOutcome made = MakeGroupZip(g, root.filePath(QStringLiteral("Letters.zip")), root.path(), probe);
  ASSERT_TRUE(made.ok) << made.error.toStdString();
  // The lists must match exactly, so a name may be reported once only, however many progress steps
  // its file takes.
  EXPECT_EQ(probe.files,
            (QStringList{QStringLiteral("Large.rtf"), QStringLiteral("Small.rtf"), QStringLiteral("Tiny.rtf")}));
  // Progress is counted in percent, not in bytes, and ends at 100 of 100.
  EXPECT_EQ(probe.snapshot().done, 100);
  EXPECT_EQ(probe.snapshot().total, 100);
}

class BurnBackupDataTest : public ::testing::Test {
protected:
  // This test creates a table and writes into the live data folder, so it starts from fresh
  // databases.
  void SetUp() override { test::freshDatabases(); }
};

TEST_F(BurnBackupDataTest, DataZipHoldsACheckedSnapshotAndNotTheLiveFiles) {
  // A described table: the snapshot takes what the descriptions name, on either engine.
  db::TableDef people(QStringLiteral("BURNPEOPLE"));
  people.field(QStringLiteral("Code"), db::FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), db::FieldType::Alpha, 40)
      .primaryKey({QStringLiteral("Code")});
  db::registry().add(people);
  // The registry is shared by the whole process. The guard takes the description out again even
  // when an ASSERT ends the test early; otherwise later snapshots would look for a table that is
  // no longer theirs.
  const auto undescribe = qScopeGuard([] { db::registry().remove(QStringLiteral("BURNPEOPLE")); });
  db::createTable(people);
  QSqlDatabase c = db::connection(QStringLiteral("KIVO"));
  // The 25 rows are counted again at the end, in the database taken out of the zip.
  for (int i = 1; i <= 25; ++i)
    db::sql::run(c, QStringLiteral("INSERT INTO burnpeople (code, name) VALUES (?, ?)"),
                 {i, QStringLiteral("Person %1").arg(i)});
  const QString data = CheckAppendBackSlash(db::GetBDEAliasPath(QStringLiteral("KIVO")));
  burnWrite(data + QStringLiteral("notes.MB"), "memo blocks");
  // The workstation's own database open in the data folder, its log and index beside it, and the
  // log of some other database: none of them is a consistent copy.
  db::configureAlias(QStringLiteral("BURNTMP"), db::AliasConfig::sqlite(data + QStringLiteral("tmp.db")));
  // SQLite removes the log and index files when the last connection to a database closes, so the
  // alias must stay open until the zip has been made. The guard closes it only at the end of the
  // test.
  const auto closeTmp = qScopeGuard([] { db::removeAlias(QStringLiteral("BURNTMP")); });
  db::sql::run(db::connection(QStringLiteral("BURNTMP")), QStringLiteral("CREATE TABLE scratch (a INTEGER)"));
  db::sql::run(db::connection(QStringLiteral("BURNTMP")), QStringLiteral("INSERT INTO scratch VALUES (1)"));
  // Proves the set-up: if these files did not exist, the later check that the zip lacks them would
  // show nothing.
  ASSERT_TRUE(QFileInfo::exists(data + QStringLiteral("tmp.db-wal")));
  ASSERT_TRUE(QFileInfo::exists(data + QStringLiteral("tmp.db-shm")));
  // The capitals and the absence of an Old.DB beside it matter: a journal has to be left out
  // whatever the case of its name and whether or not its database is there.
  burnWrite(data + QStringLiteral("Old.DB-journal"), "a journal of another database");
  BurnFolders folders;
  folders.data = data;
  // The alias is what makes the data group carry a snapshot. In the plain group test it stays
  // unset, and the group consists of files only.
  folders.alias = QStringLiteral("KIVO");
  const TFilesToBackup group = BurnBackupGroups(folders)[4];
  ASSERT_EQ(group.SnapshotAlias, QStringLiteral("KIVO"));
  QTemporaryDir work;
  const QString zip = work.filePath(QStringLiteral("Data.zip"));
  // The last argument is the work folder in which the snapshot is built before it goes into the
  // zip.
  const GroupZipOutcome made = MakeGroupZip(group, zip, work.path());
  ASSERT_TRUE(made.ok) << made.error.toStdString();
  const QMap<QString, QByteArray> entries = burnZipEntries(zip);
  EXPECT_EQ(entries.value(QStringLiteral("notes.MB")), "memo blocks");
  for (const char *name : {"tmp.db", "tmp.db-wal", "tmp.db-shm", "Old.DB-journal"})
    EXPECT_FALSE(entries.contains(QLatin1String(name))) << name;
  // Has to stop the test here, since the rest opens this entry as a database.
  ASSERT_TRUE(entries.contains(kSnapshotName));
  // Only the snapshot and the other files: no live database file, journal or log.
  const QString live = db::aliasConfig(QStringLiteral("KIVO")).sqliteFile;
  // An alias without a SQLite file has no live file name to look for. Where there is one, the
  // prefix test also catches its companions: a name like "x.db" matches "x.db-wal" and
  // "x.db-journal".
  if (!live.isEmpty()) {
    for (const QString &name : entries.keys())
      EXPECT_FALSE(name.startsWith(QFileInfo(live).fileName())) << name.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(work.filePath(kSnapshotName)));  // the work copy is gone

  const QString snapshot = work.filePath(QStringLiteral("out.snapshot"));
  burnWrite(snapshot, entries.value(kSnapshotName));
  // The snapshot is judged from the bytes in the zip, not from the work copy, so damage done while
  // packing would show as well. An empty result means no problem was found.
  EXPECT_TRUE(db::checkSnapshot(snapshot).isEmpty());
  // The snapshot is a SQLite file of its own, so it can be opened under a separate alias whatever
  // engine the live data uses.
  db::configureAlias(QStringLiteral("BURNCHECK"), db::AliasConfig::sqlite(snapshot));
  EXPECT_EQ(
      db::sql::scalar(db::connection(QStringLiteral("BURNCHECK")), QStringLiteral("SELECT count(*) FROM burnpeople"))
          .toInt(),
      25);
  // Releases the file before the temporary folder is deleted, and keeps the alias from reaching
  // later tests.
  db::removeAlias(QStringLiteral("BURNCHECK"));
}

// The check is in the constructor, so no burner without an owner window can come into being.
TEST_F(BurnerTest, OwnerMustBeAWindow) { EXPECT_THROW(TCDBurner(nullptr, stage()), std::logic_error); }

TEST_F(BurnerTest, RecorderComesFromXorrisosListOrTheSetting) {
  {
    StandInBurner burner(kGoodBurner);
    TCDBurner b(&owner, stage());
    EXPECT_TRUE(b.Equipped());
    EXPECT_EQ(b.BurnerDrive(), QStringLiteral("/dev/sr7"));
    EXPECT_EQ(b.BurnArea(), stage());
    // The constructor has already created the staging folder, so callers may put files into it
    // without making it first.
    EXPECT_TRUE(QFileInfo(stage()).isDir());
  }
  {
    // xorriso answers, but lists no drive and ends with an error code. This must read as "no
    // burner" and stay distinct from the program not being installed, which the last block covers.
    StandInBurner burner(QStringLiteral("echo 'xorriso : SORRY : No drives found'; exit 32"));
    TCDBurner b(&owner, stage());
    EXPECT_FALSE(b.Equipped());
    EXPECT_TRUE(b.BurnerDrive().isEmpty());
    EXPECT_EQ(b.LastError(), QStringLiteral("No CD Burner was found"));
    // Not equipped: BurnDone(-1) at once, nothing written.
    QSignalSpy done(&b, &TCDBurner::BurnDone);
    b.StartBurn();
    // The signal comes from within StartBurn itself, so the spy holds it without an event loop
    // having run. A caller must therefore connect before it starts the burn.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).at(0).toInt(), int(BurnNotStarted));
    EXPECT_FALSE(b.IsBurning());

    // The setting wins even though the script still reports no drives. A plain file path gets the
    // "stdio:" prefix with which xorriso addresses a file instead of a drive.
    kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("BurnTarget"), QStringLiteral("/tmp/x.iso"));
    TCDBurner image(&owner, stage());
    EXPECT_TRUE(image.Equipped());
    EXPECT_EQ(image.BurnerDrive(), QStringLiteral("stdio:/tmp/x.iso"));
    kivoIni().deleteKey(QStringLiteral("KivoUtil"), QStringLiteral("BurnTarget"));
  }
  {
    // No xorriso at all on the search path.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir emptyBin;
    // The program is looked up while the search path holds only an empty folder. The old path
    // returns right after construction, before any check can end the block.
    qputenv("PATH", emptyBin.path().toUtf8());
    TCDBurner b(&owner, stage());
    qputenv("PATH", path);
    EXPECT_FALSE(b.Equipped());
    EXPECT_TRUE(b.LastError().contains(QStringLiteral("xorriso"))) << b.LastError().toStdString();
  }
}

TEST_F(BurnerTest, AGoodWriteReportsProgressAndZeroFromTheWorker) {
  StandInBurner burner(kGoodBurner);
  TCDBurner b(&owner, stage());
  QTemporaryDir src;
  burnWrite(src.filePath(QStringLiteral("Letters.zip")), QByteArray(3000, 'l'));
  burnWrite(stage() + QStringLiteral("Pictures.zip"), QByteArray(1000, 'p'));
  ASSERT_TRUE(b.AddFile(src.filePath(QStringLiteral("Letters.zip"))));
  EXPECT_FALSE(b.AddFile(src.filePath(QStringLiteral("missing.zip"))));
  // One file came through AddFile and the other was written straight into the staging folder. Both
  // count, 3000 + 1000 = 4000, because the size is that of the folder's contents; the refused file
  // adds nothing.
  EXPECT_EQ(b.BurnSize(), 4000);
  QSignalSpy done(&b, &TCDBurner::BurnDone);
  QSignalSpy progress(&b, &TCDBurner::BurnProgress);
  b.StartBurn();
  // StartBurn returns while the write is still going on. The wait below runs the event loop in
  // which the worker's signals arrive.
  EXPECT_TRUE(b.IsBurning());
  // While it burns the staging folder stays.
  EXPECT_FALSE(b.ClearFiles());
  EXPECT_EQ(b.LastError(), QStringLiteral("Cannot delete staging files while burning!"));
  ASSERT_TRUE(done.wait(20000));
  EXPECT_EQ(done.at(0).at(0).toInt(), int(BurnWritten));
  EXPECT_FALSE(b.IsBurning());
  ASSERT_FALSE(progress.isEmpty());
  // The script's line holds three percentages: 50.0 written, 97 for the fifo and 50 for the
  // buffer. The last report must be 50, so the fifo's figure is not taken for progress and no
  // closing 100 is sent.
  EXPECT_EQ(progress.last().at(0).toInt(), 50);
  // The first line of the log holds the arguments of the write. The names after it come from
  // listing each folder handed over with -map, so they show what was really staged.
  const QString log = QString::fromUtf8(burnRead(burner.log()));
  EXPECT_TRUE(log.contains(QStringLiteral("-outdev /dev/sr7"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("-map ") + stage())) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Letters.zip")));
  EXPECT_TRUE(log.contains(QStringLiteral("Pictures.zip")));
}

TEST_F(BurnerTest, AFailedOrCancelledWriteSaysWhyAndKeepsTheFiles) {
  {
    // The useful reason stands in the first message and the last one only says that the drive
    // could not be acquired. LastError has to keep the first.
    StandInBurner burner(
        QStringLiteral("if [ \"$1\" = -devices ]; then echo \"0  -dev '/dev/sr7' rwrw-- : 'K' 'B'\"; exit 0; fi\n"
                       "echo 'libburn : SORRY : Drive is not ready: no disc'\n"
                       "echo 'xorriso : FAILURE : Cannot acquire drive /dev/sr7'\n"
                       "exit 5"));
    TCDBurner b(&owner, stage());
    burnWrite(stage() + QStringLiteral("Data.zip"), "zip");
    QSignalSpy done(&b, &TCDBurner::BurnDone);
    b.StartBurn();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.at(0).at(0).toInt(), int(BurnFailed));
    EXPECT_TRUE(b.LastError().contains(QStringLiteral("no disc"))) << b.LastError().toStdString();
    // This file is left in place on purpose: the next block finds it in the same staging folder
    // and checks it again after a cancelled write.
    EXPECT_EQ(burnRead(stage() + QStringLiteral("Data.zip")), "zip");
  }
  {
    // With exec the sleep takes the place of the shell, so stopping the process ends it at once
    // and leaves no child holding the output open. Its 60 seconds exceed the 20 of the wait, so
    // BurnDone can only arrive in time through the cancel.
    StandInBurner burner(
        QStringLiteral("if [ \"$1\" = -devices ]; then echo \"0  -dev '/dev/sr7' rwrw-- : 'K' 'B'\"; exit 0; fi\n"
                       "echo 'xorriso : UPDATE : Writing:       2s    1.0%   fifo  97%'\n"
                       "exec sleep 60"));
    TCDBurner b(&owner, stage());
    QSignalSpy done(&b, &TCDBurner::BurnDone);
    QSignalSpy progress(&b, &TCDBurner::BurnProgress);
    b.StartBurn();
    // Waiting for the first progress makes sure that the cancel meets a running write, not one
    // that is still starting.
    ASSERT_TRUE(progress.wait(20000));
    b.CancelBurn();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.at(0).at(0).toInt(), int(BurnCancelled));
    EXPECT_EQ(burnRead(stage() + QStringLiteral("Data.zip")), "zip");
    // Once the write has ended, the folder may be cleared again.
    EXPECT_TRUE(b.ClearFiles());
    EXPECT_EQ(b.BurnSize(), 0);
  }
}

TEST_F(BurnerTest, RealXorrisoWritesAnImageHoldingTheZipsAndAnUnwritableTargetFails) {
  if (TCDBurner::BurnProgram().isEmpty())
    GTEST_SKIP() << "xorriso is not installed";
  QTemporaryDir out;
  const QString image = out.filePath(QStringLiteral("backup.iso"));
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("BurnTarget"), image);
  TCDBurner b(&owner, stage());
  ASSERT_TRUE(b.Equipped()) << b.LastError().toStdString();
  // The pattern repeats every 251 bytes, which does not divide the 2048-byte blocks of an image,
  // so a misplaced block would change the contents. The product needs 64 bits: 299999 * 7919 is
  // about 2.38 thousand million, more than a 32-bit int holds.
  QByteArray big(300000, Qt::Uninitialized);
  for (int i = 0; i < big.size(); ++i)
    big[i] = char((qint64(i) * 7919) % 251);
  burnWrite(stage() + QStringLiteral("Pictures.zip"), big);
  burnWrite(stage() + QStringLiteral("Data.zip"), "data zip");
  QSignalSpy done(&b, &TCDBurner::BurnDone);
  b.StartBurn();
  ASSERT_TRUE(done.wait(60000));
  ASSERT_EQ(done.at(0).at(0).toInt(), int(BurnWritten)) << b.LastError().toStdString();
  ASSERT_TRUE(QFileInfo(image).isFile());
  // A finished image stands under its own name alone; no partial file may stay beside it.
  EXPECT_FALSE(QFileInfo::exists(image + QStringLiteral(".part")));
  // Read back with xorriso itself: the image holds the zips as they were.
  const QString back = out.filePath(QStringLiteral("back"));
  QProcess extract;
  // xorriso writes its messages to the error channel. Merging the two lets the check below print
  // them when the extraction fails.
  extract.setProcessChannelMode(QProcess::MergedChannels);
  // xorriso works through its arguments in order, so "-osirrox on", which permits copying from the
  // image to disk, and -indev must both come before -extract.
  extract.start(TCDBurner::BurnProgram(), {QStringLiteral("-drive_class"), QStringLiteral("harmless"), image,
                                           QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"),
                                           image, QStringLiteral("-extract"), QStringLiteral("/"), back});
  ASSERT_TRUE(extract.waitForFinished(60000));
  ASSERT_EQ(extract.exitCode(), 0) << extract.readAll().toStdString();
  EXPECT_EQ(burnRead(back + QStringLiteral("/Pictures.zip")), big);
  EXPECT_EQ(burnRead(back + QStringLiteral("/Data.zip")), "data zip");

  // The folder of this target does not exist. The burn still starts and ends as BurnFailed, not as
  // BurnNotStarted, because the fault only shows when the image is written.
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("BurnTarget"),
                        out.filePath(QStringLiteral("no/such/folder/backup.iso")));
  TCDBurner bad(&owner, stage());
  QSignalSpy failed(&bad, &TCDBurner::BurnDone);
  bad.StartBurn();
  ASSERT_TRUE(failed.wait(60000));
  EXPECT_EQ(failed.at(0).at(0).toInt(), int(BurnFailed));
  EXPECT_FALSE(bad.LastError().isEmpty());
  EXPECT_EQ(burnRead(stage() + QStringLiteral("Data.zip")), "data zip");
  kivoIni().deleteKey(QStringLiteral("KivoUtil"), QStringLiteral("BurnTarget"));
}

TEST_F(BurnerTest, ClearFilesEmptiesOnlyItsOwnFolderAndFollowsNoLinks) {
  StandInBurner burner(kGoodBurner);
  TCDBurner b(&owner, stage());
  QTemporaryDir outside;
  burnWrite(outside.filePath(QStringLiteral("precious.txt")), "keep");
  burnWrite(outside.filePath(QStringLiteral("dir/inner.txt")), "keep too");
  burnWrite(stage() + QStringLiteral("old.zip"), "old");
  burnWrite(stage() + QStringLiteral("sub/deeper/old2.zip"), "old");
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("precious.txt")), stage() + QStringLiteral("link.txt")));
  // A link to a folder is the harder case: a clean-up that walked into it would delete inner.txt
  // outside. Only the links themselves may go.
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("dir")), stage() + QStringLiteral("linkdir")));
  ASSERT_TRUE(b.ClearFiles()) << b.LastError().toStdString();
  // The Hidden and System filters matter: without them the listing would skip dot files and broken
  // links, and the folder could look empty when it is not.
  EXPECT_TRUE(QDir(stage()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_EQ(burnRead(outside.filePath(QStringLiteral("precious.txt"))), "keep");
  EXPECT_EQ(burnRead(outside.filePath(QStringLiteral("dir/inner.txt"))), "keep too");

  // The staging folder swapped for a link out: refused, the far side untouched.
  ASSERT_TRUE(QDir(stage()).removeRecursively());
  // The link takes the very name of the staging folder, so the path is built without the trailing
  // slash; the burner keeps using the path it was given.
  ASSERT_TRUE(QFile::link(outside.path(), area.filePath(QStringLiteral("stage"))));
  EXPECT_FALSE(b.ClearFiles());
  EXPECT_TRUE(b.LastError().contains(QStringLiteral("not the burner's own"))) << b.LastError().toStdString();
  EXPECT_EQ(burnRead(outside.filePath(QStringLiteral("precious.txt"))), "keep");

  // Gone altogether.
  ASSERT_TRUE(QFile::remove(area.filePath(QStringLiteral("stage"))));
  EXPECT_FALSE(b.ClearFiles());
  EXPECT_EQ(b.LastError(), QStringLiteral("ASSERT FAILED:  Folder not Found"));
}

TEST_F(BurnerTest, WizardWithoutARecorderWarnsZipsAndDoesNotClaimABurn) {
  StandInBurner burner(QStringLiteral("echo 'xorriso : SORRY : No drives found'; exit 32"));
  test::ScriptedDialogs dialogs;
  QTemporaryDir root;
  const QString r = root.path() + QLatin1Char('/');
  burnWrite(r + QStringLiteral("letters/Offer.rtf"), "offer");
  burnWrite(r + QStringLiteral("letters/kvsTemp.rtf"), "merge work file");
  burnWrite(r + QStringLiteral("media/tour.avi"), "tour");
  BurnFolders folders;
  folders.letters = r + QStringLiteral("letters");
  folders.media = r + QStringLiteral("media");
  const QString zips = r + QStringLiteral("zips/");
  TfBurnBackupWizard wizard(nullptr, stage(), zips);
  wizard.FillGroups(BurnBackupGroups(folders));
  // All five groups are listed, including the three whose folders were not given.
  ASSERT_EQ(wizard.lvFiles->topLevelItemCount(), 5);
  // Only Offer.rtf and tour.avi count, 5 + 4 = 9 bytes, which rounds to 0.0MB. The kvs work file
  // is not part of the group.
  EXPECT_EQ(wizard.lTotalSize->text(), QStringLiteral("0.0MB"));
  wizard.lvFiles->topLevelItem(1)->setCheckState(0, Qt::Unchecked);  // no multimedia

  // Has to be scripted before the window is shown, since the warning comes up while showing it and
  // handling the first events.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("not equiped with a CD / DVD Burner"));
  wizard.show();
  QCoreApplication::processEvents();
  // Zipping does not depend on a recorder. Pictures, Reports and Data are ticked but empty, and
  // MultiMedia is unticked, so one zip is all that results.
  ASSERT_TRUE(wizard.Compress());
  EXPECT_EQ(wizard.PreparedZips(), QStringList{zips + QStringLiteral("Letters.zip")});
  EXPECT_EQ(burnZipEntries(zips + QStringLiteral("Letters.zip")).keys(), QStringList{QStringLiteral("Offer.rtf")});
  EXPECT_FALSE(wizard.lCompressTime->text().isEmpty());

  // Yes is answered although there is no recorder, which takes the wizard on to the burn that
  // cannot start. It must then give the reason and must not announce completion.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Write the backup to the CD now")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("The CD was not written: No CD Burner was found"));
  wizard.WriteCD();
  dialogs.verify();
  EXPECT_FALSE(dialogs.saw(QStringLiteral("message"), QStringLiteral("Burning Complete")));
  // The zip waits in the burn area for another try.
  EXPECT_EQ(QDir(stage()).entryList(QDir::Files), QStringList{QStringLiteral("Letters.zip")});
}

TEST_F(BurnerTest, AbortWhileAZipIsWrittenStopsItAndLeavesNoZip) {
  StandInBurner burner(kGoodBurner);
  test::ScriptedDialogs dialogs;
  // How many messages an abort brings is not the point here, so any number is accepted.
  dialogs.expect(QStringLiteral("message")).anyNumberOfTimes();
  QTemporaryDir root;
  const QString r = root.path() + QLatin1Char('/');
  // Enough that the zip is still being written when the window first shows how far it has come.
  QByteArray noise(4 * 1024 * 1024, Qt::Uninitialized);
  // A xorshift generator: its output barely compresses, so the 4 and 8 MB files keep the zip busy
  // for a while. The start value must not be zero, because zero would yield nothing but zeros.
  quint32 x = 2463534242u;
  for (char &c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  burnWrite(r + QStringLiteral("letters/Big.rtf"), noise);
  burnWrite(r + QStringLiteral("letters/Bigger.rtf"), noise + noise);
  BurnFolders folders;
  folders.letters = r + QStringLiteral("letters");
  const QString zips = r + QStringLiteral("zips/");
  TfBurnBackupWizard wizard(nullptr, stage(), zips);
  wizard.FillGroups(BurnBackupGroups(folders));
  wizard.show();
  bool clicked = false;
  // Compress() only returns when it is finished or stopped, so the click has to come from inside
  // it, through a signal the wizard sends while it works. The bounds leave out 0 and 100, where
  // the zip would not be under way, and the flag limits it to one click.
  QObject::connect(wizard.pbTotal, &QProgressBar::valueChanged, &wizard, [&](int percent) {
    if (!clicked && percent > 0 && percent < 100) {
      clicked = true;
      QTest::mouseClick(wizard.bAbort, Qt::LeftButton);
    }
  });
  EXPECT_FALSE(wizard.Compress());
  // Without this check a Compress() that failed for another reason would pass as an abort.
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(wizard.PreparedZips().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(zips + QStringLiteral("Letters.zip")));
  EXPECT_FALSE(wizard.bAbort->isEnabled());
}

TEST_F(BurnerTest, WizardWithEveryGroupUntickedMakesNoZipAndLeavesTheBurnAreaEmpty) {
  StandInBurner burner(kGoodBurner);
  test::ScriptedDialogs dialogs;
  QTemporaryDir root;
  burnWrite(root.filePath(QStringLiteral("letters/Offer.rtf")), "offer");
  // A zip from an earlier backup must not end up on this one's disc.
  burnWrite(stage() + QStringLiteral("left-over.zip"), "from last time");
  BurnFolders folders;
  folders.letters = root.filePath(QStringLiteral("letters"));
  TfBurnBackupWizard wizard(nullptr, stage(), root.filePath(QStringLiteral("zips")));
  wizard.FillGroups(BurnBackupGroups(folders));
  // FillGroups ticks every group, so the unticking has to come after it.
  for (int i = 0; i < wizard.lvFiles->topLevelItemCount(); ++i)
    wizard.lvFiles->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  // Nothing chosen is not an error: Compress() succeeds with an empty list of zips.
  ASSERT_TRUE(wizard.Compress());
  EXPECT_TRUE(wizard.PreparedZips().isEmpty());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Write the backup to the CD now")).answer(No);
  wizard.WriteCD();
  dialogs.verify();
  // The old zip is gone even though the question was answered with No, so clearing the burn area
  // does not depend on a write taking place.
  EXPECT_TRUE(QDir(stage()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(BurnerTest, WizardReportsBurningCompleteAfterAGoodWrite) {
  StandInBurner burner(kGoodBurner);
  test::ScriptedDialogs dialogs;
  QTemporaryDir root;
  burnWrite(root.filePath(QStringLiteral("letters/Offer.rtf")), "offer");
  BurnFolders folders;
  folders.letters = root.filePath(QStringLiteral("letters"));
  TfBurnBackupWizard wizard(nullptr, stage(), root.filePath(QStringLiteral("zips")));
  wizard.FillGroups(BurnBackupGroups(folders));
  wizard.show();
  ASSERT_TRUE(wizard.Compress());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Write the backup to the CD now")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Burning Complete"));
  // Set up before WriteCD so that the closing of the dialog cannot be missed. WriteCD returns
  // while the burn goes on, and the dialog ends itself once the burn is done.
  QSignalSpy finished(&wizard, &QDialog::finished);
  wizard.WriteCD();
  // isHidden() asks about the label's own state, so the check holds whether or not the page around
  // it is on screen.
  EXPECT_FALSE(wizard.lBurning->isHidden());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
  dialogs.verify();
  EXPECT_TRUE(QString::fromUtf8(burnRead(burner.log())).contains(QStringLiteral("Letters.zip")));
}
