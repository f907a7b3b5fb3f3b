// The backup archive: exact layout, round trips, volumes, restore modes and file collection.
#include "BackupFileTestSupport.h"

#include "archive/ArchiveFlag.h"

#include <QBuffer>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kivo;
using namespace kivo::backuptest;

namespace {

// gtest builds a new fixture object for each test, so every test starts with an empty folder and
// an empty error list. The file names used in the tests are built with path() and therefore lie
// below that folder.
class BackupFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on to write
    // below an invalid temporary path.
    ASSERT_TRUE(tmp.isValid());
    // The media folders archives are written to, as a mounted disk would be.
    QDir().mkpath(path("m"));
    QDir().mkpath(path("media"));
  }
  QString path(const QString &rel) const { return tmp.path() + QLatin1Char('/') + rel; }
  // A component that records its errors instead of showing them.
  void watchErrors(TBackupFile &b) {
    // The lambda keeps a pointer to the fixture, so a watched component must not outlive the test.
    // Setting OnError also takes the place of the message box that an error would otherwise open
    // through the dialogs service. All watched components of one test append to the same list.
    b.OnError = [this](TBackupFile &, int code, const QString &text) { errors.append({code, text}); };
  }
  // The destructor deletes the folder with all its contents, including volumes and restored files.
  QTemporaryDir tmp;
  QList<QPair<int, QString>> errors;
};

// Blocks of one run as (length field) values, read from `data` at `pos`; pos ends after the run.
QList<qint32> runBlocks(const QByteArray &data, qsizetype &pos) {
  // A negative length marks a block stored as it is, a positive one a zlib block, and zero ends
  // the run. The caller must place pos on the run's marker, which means after the entry's name and
  // its four date bytes.
  QList<qint32> blocks;
  // The marker holds a zero byte, so its length is given explicitly; without it the byte array
  // would stop at three characters. A wrong marker is reported, but reading goes on.
  EXPECT_EQ(data.mid(pos, 4), QByteArray("EC2\0", 4));
  pos += 4;
  for (;;) {
    const qint32 n = backupformat::getInt32(data.constData() + pos);
    pos += 4;
    if (n == 0)
      break;
    blocks.append(n);
    // The length field's absolute value is the number of bytes that follow it: -16384 skips 16384
    // stored bytes, and 700 would skip 700 compressed ones.
    pos += n < 0 ? -n : n;
  }
  return blocks;
}

// An entry's name is a 32-bit length followed by that many bytes, with no terminator. A length of
// zero gives an empty name, and that is how the end mark of an archive reads; pos has then moved
// by four.
QByteArray entryName(const QByteArray &data, qsizetype &pos) {
  const qint32 n = backupformat::getInt32(data.constData() + pos);
  pos += 4;
  const QByteArray name = data.mid(pos, n);
  pos += n;
  return name;
}

// The checked-in golden archives: KIVO_TEST_DATA when the run sets it, else found from the
// working folder upwards (the build tree lies inside the source tree).
QString goldenDir() {
  // The variable counts only if it names a folder that has a "backup" subfolder. Otherwise it is
  // ignored and the search below runs.
  const QString env = qEnvironmentVariable("KIVO_TEST_DATA");
  if (!env.isEmpty() && QFileInfo::exists(env + "/backup"))
    return env + "/backup";
  // Each turn looks for the data folder and then moves to the parent. When there is no parent left
  // the result is an empty string, which the caller has to check before using it in a path.
  for (QDir d = QDir::current();;) {
    if (QFileInfo::exists(d.filePath("tests/archive/data/backup")))
      return d.filePath("tests/archive/data/backup");
    if (!d.cdUp())
      return QString();
  }
}

}  // namespace

// The archive is put together by ArchiveBuilder and not by Backup, so the reader is tested against
// the layout itself. A mistake made alike in writing and reading would pass a plain round trip but
// not this test.
TEST_F(BackupFileTest, HandBuiltArchiveRestoresStoredAndZlibBlocks) {
  const QByteArray a = "stored as it is";
  const QByteArray b = textBytes(9000);
  const qint32 dateA = backupformat::packDosDateTime(fixedTime(3));
  const qint32 dateB = backupformat::packDosDateTime(fixedTime(20));
  // The header has to agree with the entries: 15 bytes for a.txt plus 9000 for b.txt gives a total
  // of 9015, and the count is 2. One entry carries a drive path with backslashes and the other a
  // path with slashes, so both kinds of separator are covered.
  ArchiveBuilder ab;
  ab.header("Vendara", qint32(a.size() + b.size()), 2)
      .entry("c:\\vendra\\data\\a.txt", dateA)
      .marker()
      .stored(a)
      .endRun()
      .entry("/home/office/pics1/pic2/b.txt", dateB)
      .marker()
      .zlib(b)
      .endRun()
      .endArchive();
  writeFile(path("in.bck"), ab.bytes);

  TBackupFile flat;
  watchErrors(flat);
  ASSERT_TRUE(flat.Restore(path("in.bck"), path("flat")));
  EXPECT_EQ(readFile(path("flat/a.txt")), a);
  EXPECT_EQ(readFile(path("flat/b.txt")), b);
  // The date travels as a packed 32-bit value, and unpacking it must give back exactly the time
  // that was packed.
  EXPECT_EQ(QFileInfo(path("flat/a.txt")).lastModified(), fixedTime(3));
  EXPECT_EQ(QFileInfo(path("flat/b.txt")).lastModified(), fixedTime(20));
  EXPECT_EQ(flat.FilesDone(), 2);

  TBackupFile full;
  watchErrors(full);
  // With full paths the drive letter or the leading slash is dropped and the rest is rebuilt below
  // the target: "c:\vendra\data\a.txt" becomes "vendra/data/a.txt". Without this option both files
  // land directly in the target folder, as checked above.
  full.setRestoreFullPath(true);
  ASSERT_TRUE(full.Restore(path("in.bck"), path("full")));
  EXPECT_EQ(filesBelow(path("full")), QStringList({"home/office/pics1/pic2/b.txt", "vendra/data/a.txt"}));
  EXPECT_EQ(readFile(path("full/vendra/data/a.txt")), a);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BackupFileTest, OutputForFixedInputMatchesGoldenFile) {
  // Names are full paths: the input lives in a folder whose name has a fixed length, and that
  // folder is written as a placeholder before comparing.
  QTemporaryDir fixed(QStringLiteral("/tmp/kivogolden-XXXXXX"));
  ASSERT_TRUE(fixed.isValid());
  const QString root = fixed.path();
  // The three inputs take different ways through the writer: compressible text of several blocks,
  // a file with no blocks at all, and random bytes that do not shrink. Their times are fixed
  // because the dates are part of the compared bytes.
  writeFile(root + "/Data/Contact.DB", textBytes(40000), fixedTime(1));
  writeFile(root + "/Data/empty.px", QByteArray(), fixedTime(2));
  writeFile(root + "/Data/photo.jpg", randomBytes(17000, 7), fixedTime(3));
  TBackupFile b;
  watchErrors(b);
  b.setBackupTitle(QStringLiteral("Vendara"));
  b.setCompressionLevel(clMax);
  // The pattern says "data" while the folder is called "Data", so the lookup must disregard case.
  ASSERT_TRUE(b.Backup({root + "/data/*.*"}, root + "/out.bck"));
  QByteArray got = readFile(root + "/out.bck");
  // Stored names are lower-case, so the root is lowered before it is searched for. The placeholder
  // has the same 22 characters as the real root, and therefore the length fields in front of the
  // names remain right after the replacement.
  got.replace(root.toLower().toLatin1(), QByteArray("/tmp/kivogolden-xxxxxx"));
  const QString golden = goldenDir() + "/golden-clmax.bck";
  // With an empty folder name the path above would point at the root of the file system. This
  // check ends the test before anything could be written there.
  ASSERT_FALSE(goldenDir().isEmpty()) << "tests/archive/data/backup not found";
  // A golden file that exists is never overwritten, even with the variable set. To renew it,
  // delete it first; the run that writes it then compares the output with itself and passes.
  if (!QFile::exists(golden) && qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN"))
    writeFile(golden, got);
  const QByteArray want = readFile(golden);
  ASSERT_FALSE(want.isEmpty()) << "missing " << golden.toStdString() << " (set KIVO_UPDATE_GOLDEN=1 to write it)";
  // Comparing to a bool keeps gtest from printing both archives in full when they differ.
  EXPECT_TRUE(got == want) << "archive differs from " << golden.toStdString();
}

// One row makes one test, and name becomes the last part of the test's name. gtest accepts only
// letters, digits and underscores there.
struct RoundTripRow {
  const char *name;
  qsizetype size;
  bool random;
  TCompressionLevel level;
  QList<qint32> blocks;  // expected block lengths; 0 = any positive length (compressed)
};

class BackupRoundTrip : public BackupFileTest, public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(BackupRoundTrip, RestoresTheSameBytesInTheExpectedBlocks) {
  const RoundTripRow &row = GetParam();
  const QByteArray data = row.random ? randomBytes(row.size, 11) : textBytes(row.size);
  writeFile(path("src/file.bin"), data, fixedTime(9));
  TBackupFile b;
  watchErrors(b);
  b.setCompressionLevel(row.level);
  ASSERT_TRUE(b.Backup({path("src/file.bin")}, path("a.bck")));
  const QByteArray archive = readFile(path("a.bck"));
  // The header takes 12 bytes when the title is empty, so the first entry's name starts at offset
  // 12. With a title set, this offset would have to grow by the title's length.
  qsizetype pos = 12;  // empty title
  EXPECT_EQ(entryName(archive, pos), path("src/file.bin").toLower().toLatin1());
  EXPECT_EQ(backupformat::getInt32(archive.constData() + pos), backupformat::packDosDateTime(fixedTime(9)));
  pos += 4;
  const QList<qint32> blocks = runBlocks(archive, pos);
  // This must be a fatal check, because the loop below uses the index of one list in the other.
  ASSERT_EQ(blocks.size(), row.blocks.size());
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    if (row.blocks[i] == 0)
      EXPECT_GT(blocks[i], 0) << "block " << i;
    else
      EXPECT_EQ(blocks[i], row.blocks[i]) << "block " << i;
  }
  EXPECT_EQ(backupformat::getInt32(archive.constData() + pos), 0) << "end mark";
  // The end mark is the last four bytes, so nothing may follow it. For the empty file the archive
  // is thus 12 header bytes, the name with its length, and four 4-byte fields: date, marker, end
  // of run and end mark.
  EXPECT_EQ(pos + 4, archive.size());

  TBackupFile r;
  watchErrors(r);
  ASSERT_TRUE(r.Restore(path("a.bck"), path("out")));
  EXPECT_EQ(readFile(path("out/file.bin")), data);
  EXPECT_EQ(QFileInfo(path("out/file.bin")).lastModified(), fixedTime(9));
  EXPECT_TRUE(errors.isEmpty());
}

// Data is cut into blocks of 16384 bytes. 100000 bytes give seven: six full ones make 98304 and
// the last holds 1696. Negative lengths are expected only for full blocks that do not shrink or
// are not to be compressed. A short last block has a positive length even for clNone or random
// data, as with the 7232 bytes left over from 40000.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BackupRoundTrip,
    ::testing::Values(RoundTripRow{"Empty", 0, false, clMax, {}}, RoundTripRow{"OneByte", 1, false, clMax, {0}},
                      RoundTripRow{"TextOneBlock", 16384, false, clDefault, {0}},
                      RoundTripRow{"TextOneBlockAndOneByte", 16385, false, clFastest, {0, 0}},
                      RoundTripRow{"RandomExactlyOneBlockIsStored", 16384, true, clMax, {-16384}},
                      RoundTripRow{"RandomOneByteMore", 16385, true, clMax, {-16384, 0}},
                      RoundTripRow{"NoCompressionStoresFullBlocks", 40000, false, clNone, {-16384, -16384, 0}},
                      RoundTripRow{"TextManyBlocks", 100000, false, clMax, {0, 0, 0, 0, 0, 0, 0}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackupFileTest, VolumesNeverExceedMaxSizeAndRoundTrip) {
  QList<QByteArray> contents;
  for (int i = 0; i < 6; ++i) {
    // Odd files are random and even ones text, so both stored and compressed blocks meet volume
    // ends. The random files alone hold 30977 + 32931 + 34885 = 98793 bytes, which already needs
    // more than two volumes of 40000.
    contents.append(i % 2 ? randomBytes(30000 + i * 977, i) : textBytes(50000 + i));
    writeFile(path(QStringLiteral("src/f%1.dat").arg(i)), contents.last());
  }
  writeFile(path("src/empty.dat"), QByteArray());
  const qint32 maxSize = 40000;
  TBackupFile b;
  watchErrors(b);
  b.setMaxSize(maxSize);
  b.setSaveFileID(true);
  QList<int> asked;
  // The handler stands in for the user. Setting cont to true lets the backup go on to the next
  // volume, and the numbers are kept to check their order.
  b.OnNeedDisk = [&](TBackupFile &, quint16 disk, bool &cont) {
    asked.append(disk);
    cont = true;
  };
  ASSERT_TRUE(b.Backup({path("src/*.dat")}, path("media/Archive.bck")));
  const QStringList volumes = QDir(path("media")).entryList(QDir::Files, QDir::Name);
  ASSERT_GE(volumes.size(), 4);
  // The first volume keeps the name that was given and the later ones get .002, .003 and so on as
  // extension. Sorted by name, digits come before letters, so .002 is first in the list although
  // it is the second volume.
  EXPECT_EQ(volumes.first(), "Archive.002");
  EXPECT_TRUE(volumes.contains("Archive.bck"));
  for (const QString &v : volumes)
    EXPECT_LE(QFileInfo(path("media/" + v)).size(), maxSize) << v.toStdString();
  for (int i = 0; i < asked.size(); ++i)
    EXPECT_EQ(asked[i], i + 2);
  // The first volume is opened without a prompt. Prompts therefore start at disk 2 and there is
  // one fewer than there are volumes.
  EXPECT_EQ(asked.size(), volumes.size() - 1);

  TBackupFile r;
  watchErrors(r);
  int prompts = 0;
  r.OnNeedDisk = [&](TBackupFile &, quint16, bool &cont) {
    ++prompts;
    cont = true;
  };
  ASSERT_TRUE(r.Restore(path("media/Archive.bck"), path("out")));
  // Restoring asks once for each volume after the first, although all of them already lie in the
  // same folder.
  EXPECT_EQ(prompts, volumes.size() - 1);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(readFile(path(QStringLiteral("out/f%1.dat").arg(i))), contents[i]) << i;
  // An empty file has no blocks to write, so its creation is checked by its presence and not by
  // its contents.
  EXPECT_TRUE(QFileInfo::exists(path("out/empty.dat")));
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BackupFileTest, VolumesHoldLongNamesWithinMaxSize) {
  // Names far beyond the format's usual room: the writer keeps room for them.
  const QString deep = path(QString(3, QLatin1Char('d')) + "/" + QString(120, QLatin1Char('n')));
  for (int i = 0; i < 8; ++i)
    writeFile(deep + QStringLiteral("/%1.bin").arg(i), randomBytes(16384 * 2 - 50 * i, 40 + i));
  TBackupFile b;
  watchErrors(b);
  // Both the entry's name and the link to the next volume have to fit below this limit together
  // with the blocks. Each file is 50 bytes shorter than the one before, so the volume ends do not
  // all fall at the same place in a file.
  b.setMaxSize(60000);
  b.OnNeedDisk = [](TBackupFile &, quint16, bool &cont) { cont = true; };
  ASSERT_TRUE(b.Backup({deep + "/*.bin"}, path("media/long.bck")));
  for (const QString &v : QDir(path("media")).entryList(QDir::Files))
    EXPECT_LE(QFileInfo(path("media/" + v)).size(), 60000) << v.toStdString();
  TBackupFile r;
  r.OnNeedDisk = [](TBackupFile &, quint16, bool &cont) { cont = true; };
  ASSERT_TRUE(r.Restore(path("media/long.bck"), path("out")));
  // The expected bytes are made again from the size and seed used for file 7: 32768 - 50 * 7 gives
  // 32768 - 350, and the seed is 40 + 7.
  EXPECT_EQ(readFile(path("out/7.bin")), randomBytes(16384 * 2 - 350, 47));
}

// The case lies on the edge where the writer decides about a new volume. The first file uses up
// its data with exactly 16484 bytes left, so it must end normally. The second file's entry then
// takes some of that room, and its data has to move to volume 2.
TEST_F(BackupFileTest, FileEndingExactlyAtVolumeEndGetsNoLink) {
  const QString a = path("s/a.bin"), bName = path("s/b.bin");
  writeFile(a, randomBytes(2 * 16384, 1));
  writeFile(bName, randomBytes(100, 2));
  const qint32 la = qint32(a.size()), lb = qint32(bName.size());
  // The sum below counts on short names, since the writer keeps more room when names are long. A
  // temporary folder with a very long path stops the test here instead of failing further down.
  ASSERT_LE(lb, 60);
  // After a's two stored blocks the volume holds exactly MaxSize - 16484 bytes.
  const qint32 maxSize = 12 + (4 + la + 4) + 4 + 2 * (16384 + 4) + 16484;
  // The limit adds up the header (12), the entry of a (name length, name, date), the run's marker
  // (4), two stored blocks with their length fields (32776) and the 16484 bytes to be left over.
  // That makes 49284 plus the length of a's name.
  TBackupFile b;
  watchErrors(b);
  b.setMaxSize(maxSize);
  b.OnNeedDisk = [](TBackupFile &, quint16, bool &cont) { cont = true; };
  ASSERT_TRUE(b.Backup({a, bName}, path("m/x.bck")));
  const QByteArray v1 = readFile(path("m/x.bck"));
  qsizetype pos = 12;
  EXPECT_EQ(entryName(v1, pos), a.toLower().toLatin1());
  pos += 4;
  EXPECT_EQ(runBlocks(v1, pos), QList<qint32>({-16384, -16384}));
  EXPECT_EQ(entryName(v1, pos), bName.toLower().toLatin1()) << "a gets no link";
  pos += 4;
  EXPECT_TRUE(runBlocks(v1, pos).isEmpty()) << "b's run on the full volume is empty";
  // A link is written like an entry's name but has no date, run or end mark after it, so the
  // volume ends right behind the name.
  EXPECT_EQ(entryName(v1, pos), QByteArray("NEXT:DISK002"));
  EXPECT_EQ(pos, v1.size());
  const QByteArray v2 = readFile(path("m/x.002"));
  // A following volume has no header and does not repeat the name. It starts directly with the
  // marker of the run that continues the open file.
  pos = 0;
  const QList<qint32> rest = runBlocks(v2, pos);
  ASSERT_EQ(rest.size(), 1);
  EXPECT_GT(rest[0], 0) << "a small block fits compressed even when random";
  EXPECT_EQ(backupformat::getInt32(v2.constData() + pos), 0);

  TBackupFile r;
  r.OnNeedDisk = [](TBackupFile &, quint16, bool &cont) { cont = true; };
  ASSERT_TRUE(r.Restore(path("m/x.bck"), path("out")));
  EXPECT_EQ(readFile(path("out/b.bin")), randomBytes(100, 2));
}

TEST_F(BackupFileTest, CancelAtVolumePromptStopsBackupAndRestore) {
  writeFile(path("s/first.txt"), textBytes(500));
  writeFile(path("s/second.bin"), randomBytes(80000, 3));
  {
    // No OnNeedDisk handler is set, so the prompt goes to the dialogs service, where the script
    // answers Cancel. The inner block ends this script before the restore below sets up its own.
    ScriptedDialogs dlg({Cancel});
    TBackupFile b;
    watchErrors(b);
    b.setMaxSize(40000);
    EXPECT_FALSE(b.Backup({path("s/first.txt"), path("s/second.bin")}, path("m/x.bck")));
    ASSERT_EQ(dlg.asked.size(), 1);
    EXPECT_EQ(dlg.asked[0].kind, "NextVolume");
    EXPECT_EQ(dlg.asked[0].text, "Please insert disk 2 and click OK to continue.");
    EXPECT_EQ(dlg.asked[0].buttons, OkCancel);
  }
  const QByteArray v1 = readFile(path("m/x.bck"));
  // The link is written before the prompt appears. A cancelled backup therefore leaves a first
  // volume that points to a second one which was never created.
  EXPECT_TRUE(v1.endsWith("NEXT:DISK002")) << "ends with the link and no end mark";
  EXPECT_FALSE(QFileInfo::exists(path("m/x.002")));
  EXPECT_TRUE(errors.isEmpty()) << "a cancel is no error";

  ScriptedDialogs dlg({Cancel});
  TBackupFile r;
  watchErrors(r);
  EXPECT_FALSE(r.Restore(path("m/x.bck"), path("out")));
  // The first file lies completely before the link and stays restored. The second one was being
  // written when the prompt was cancelled, and its partial output has to be removed.
  EXPECT_EQ(readFile(path("out/first.txt")), textBytes(500));
  EXPECT_EQ(filesBelow(path("out")), QStringList({"first.txt"})) << "nothing half-written is left";
}

TEST_F(BackupFileTest, RestorePromptRepeatsWhileTheVolumeIsMissing) {
  writeFile(path("s/big.bin"), randomBytes(70000, 5));
  TBackupFile b;
  b.setMaxSize(40000);
  b.OnNeedDisk = [](TBackupFile &, quint16, bool &cont) { cont = true; };
  ASSERT_TRUE(b.Backup({path("s/big.bin")}, path("m/x.bck")));
  // Volume 2 is moved out of the media folder, so the restore finds nothing at its first two
  // prompts. Answering with cont true each time means trying again and must not be taken as a
  // failure.
  ASSERT_TRUE(QFile::rename(path("m/x.002"), path("elsewhere.002")));
  int asked = 0;
  TBackupFile r;
  r.OnNeedDisk = [&](TBackupFile &, quint16 disk, bool &cont) {
    // Prompts for other disks leave the counter alone because the number is tested first. That
    // keeps the final count at 3 even if the file runs on to a further volume.
    if (disk == 2 && ++asked == 3)  // the user finds the disk at the third prompt; media names may be upper case
      QFile::rename(path("elsewhere.002"), path("m/X.002"));
    cont = true;
  };
  ASSERT_TRUE(r.Restore(path("m/x.bck"), path("out")));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(readFile(path("out/big.bin")), randomBytes(70000, 5));
}

TEST_F(BackupFileTest, ArchiveNeverHoldsItselfAndDuplicatesAreStoredOnce) {
  writeFile(path("data/kivo.db"), textBytes(100));
  writeFile(path("data/Kivo.PX"), textBytes(50));
  writeFile(path("data/old.bck"), textBytes(10));
  TBackupFile b;
  watchErrors(b);
  b.setSaveFileID(true);
  // The archive to be written already exists and matches "*.*", yet it must be left out. The other
  // patterns name the same files again, once in different case, and must add nothing: two files
  // remain.
  ASSERT_TRUE(
      b.Backup({path("data/*.*"), path("data/*.db"), path("DATA/KIVO.DB"), path("data/*.*")}, path("data/old.bck")));
  QStringList ids;
  QString title;
  ASSERT_TRUE(b.ReadArchiveHeader(path("data/old.bck"), &ids, title));
  ASSERT_EQ(ids.size(), 2);
  // The file-ID list names each file as it is spelled on disk.
  EXPECT_TRUE(ids[0].startsWith(path("data/kivo.db") + "\t"));
  EXPECT_TRUE(ids[1].startsWith(path("data/Kivo.PX") + "\t"));
  // A line of the file-ID list is the path, a tab, the packed date, an equals sign and the size in
  // bytes.
  EXPECT_EQ(ids[1], path("data/Kivo.PX") + "\t" + QString::number(backupformat::packDosDateTime(fixedTime())) + "=50");
  EXPECT_EQ(b.FileCount(), 2);
  // The total is 100 + 50 bytes of files plus the list itself. Joining two lines gives one line
  // break, and the 2 adds the break after the last line. The list counts towards the size but not
  // towards the number of files.
  EXPECT_EQ(b.TotalSize(), 150 + ids.join("\r\n").size() + 2);
}

TEST_F(BackupFileTest, SubfoldersComeBeforeTheirParentDepthFirst) {
  for (const char *f : {"p/z.jpg", "p/a.jpg", "p/pic2/b.jpg", "p/pic2/deep/c.jpg", "p/Pic3/d.JPG", "p/pic3/skip.txt"})
    writeFile(path(f), "x");
  TBackupFile b;
  b.setSaveFileID(true);
  // The /S switch at the end of a pattern takes in the subfolders. Folder and extension are
  // matched without regard to case, so "P" finds "p" and "*.jpg" finds "d.JPG".
  ASSERT_TRUE(b.Backup({path("P/*.jpg /S")}, path("x.bck")));
  QStringList ids;
  QString title;
  ASSERT_TRUE(b.ReadArchiveHeader(path("x.bck"), &ids, title));
  QStringList names;
  for (const QString &l : ids)
    names.append(QDir(tmp.path()).relativeFilePath(l.section('\t', 0, 0)));
  // A folder's subfolders are finished before its own files, at every level: deep comes before
  // pic2's own file, and p's files come last. Within one folder the order is by name, so a.jpg
  // precedes z.jpg although it was written later.
  EXPECT_EQ(names, QStringList({"p/pic2/deep/c.jpg", "p/pic2/b.jpg", "p/Pic3/d.JPG", "p/a.jpg", "p/z.jpg"}));
}

TEST_F(BackupFileTest, IncrementalTakesOnlyChangedFilesAndClearsTheMark) {
  writeFile(path("d/a.db"), "one");
  writeFile(path("d/b.db"), "two");
  TBackupFile b;
  watchErrors(b);
  b.setBackupMode(bmIncremental);
  EXPECT_TRUE(b.SetArchiveFlag()) << "incremental mode sets the flag";
  ASSERT_TRUE(b.Backup({path("d/*.db")}, path("1.bck")));
  EXPECT_EQ(b.FilesDone(), 2);
  // A run that finds nothing changed is still a success and reports no files. The first run
  // cleared both marks, and that is why these two files are now passed over.
  ASSERT_TRUE(b.Backup({path("d/*.db")}, path("2.bck")));
  EXPECT_EQ(b.FilesDone(), 0) << "nothing changed since";
  EXPECT_EQ(b.FileCount(), 0);
  writeFile(path("d/b.db"), "changed", fixedTime(20));
  ASSERT_TRUE(b.Backup({path("d/*.db")}, path("3.bck")));
  EXPECT_EQ(b.FilesDone(), 1);

  // This component has the default mode, which ignores the marks. The two files are taken even
  // though the runs before have cleared them.
  TBackupFile all;
  ASSERT_TRUE(all.Backup({path("d/*.db")}, path("4.bck")));
  EXPECT_EQ(all.FilesDone(), 2) << "a full backup takes every file";
}

class ArchiveMarksStores : public BackupFileTest, public ::testing::WithParamInterface<ArchiveMarks::Store> {};

// A file without any mark counts as changed. Clearing the mark records a stamp of the file, and a
// later write makes the file count as changed again. Both kinds of store have to behave alike in
// this.
TEST_P(ArchiveMarksStores, MarkFollowsChangesAndSurvivesTheOperation) {
  const QString f = path("d/a.db");
  writeFile(f, "data");
  {
    ArchiveMarks marks(GetParam());
    EXPECT_TRUE(marks.hasArchiveAttribute(f)) << "never archived";
    // A failed clear is how a file system without user extended attributes shows itself, so the
    // test is skipped for that store. Where it works, the check below clears a second time, which
    // must succeed as well.
    if (GetParam() == ArchiveMarks::Store::ExtendedAttribute &&
        !marks.clearArchiveAttribute(f, ArchiveMarks::stampOf(f)))
      GTEST_SKIP() << "no user extended attributes on this file system";
    ASSERT_TRUE(marks.clearArchiveAttribute(f, ArchiveMarks::stampOf(f)));
    EXPECT_FALSE(marks.hasArchiveAttribute(f));
  }
  // The first object is gone by now, so a new one can learn of the cleared mark only from what was
  // kept on disk.
  ArchiveMarks later(GetParam());
  EXPECT_FALSE(later.hasArchiveAttribute(f)) << "kept beyond the operation";
  writeFile(f, "data and more", fixedTime(15));
  EXPECT_TRUE(later.hasArchiveAttribute(f)) << "a write sets it again";
  // The state file belongs to one store alone. With extended attributes no extra file may appear
  // beside the user's data.
  EXPECT_EQ(QFileInfo::exists(path("d/.kivo-archive-state")), GetParam() == ArchiveMarks::Store::StateFile);
}

INSTANTIATE_TEST_SUITE_P(Stores, ArchiveMarksStores,
                         ::testing::Values(ArchiveMarks::Store::ExtendedAttribute, ArchiveMarks::Store::StateFile),
                         [](const auto &row) {
                           return row.param == ArchiveMarks::Store::StateFile ? std::string("StateFile")
                                                                              : std::string("ExtendedAttribute");
                         });

// Two files of 2^30 bytes and one more byte make 2147483649, which is beyond the largest signed
// 32-bit number, 2147483647. The total must be worked out before the archive is created, so that a
// refusal leaves no file behind.
TEST_F(BackupFileTest, TwoGigabytesAreRefusedBeforeAnythingIsWritten) {
  for (const char *name : {"big1.db", "big2.db"}) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(1) << 30));  // sparse: stat reports 1 GB, nothing is stored
  }
  writeFile(path("small.db"), "x");
  TBackupFile b;
  watchErrors(b);
  EXPECT_FALSE(b.Backup({path("*.db")}, path("m/x.bck")));
  EXPECT_FALSE(QFileInfo::exists(path("m/x.bck")));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::BackupTooLarge);
  EXPECT_TRUE(errors[0].second.contains("2 GB"));
}

// The row's target is added to 10 to get the date of the file already present. The archived file
// has date 10, so +1 means that the present file is newer than the archived one.
struct ModeRow {
  const char *name;
  TRestoreMode mode;
  int target;  // 0 missing, -1 older than the archived file, +1 newer
  bool restored;
};

class RestoreModes : public BackupFileTest, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(RestoreModes, DecideFromTheTargetsDate) {
  const ModeRow &row = GetParam();
  writeFile(path("s/f.txt"), "archived", fixedTime(10));
  TBackupFile b;
  ASSERT_TRUE(b.Backup({path("s/f.txt")}, path("x.bck")));
  // The present file is spelled F.TXT while the archive stores f.txt. A restore has to hit that
  // same file, or the count at the end would be 2.
  if (row.target != 0)
    writeFile(path("out/F.TXT"), "present", fixedTime(10 + row.target));
  TBackupFile r;
  r.setRestoreMode(row.mode);
  QList<bool> decisions;
  // The handler is called even for a file that the mode rules out, and doRestore arrives with the
  // mode's decision already in it. It is left unchanged here, so the result shows the mode alone.
  r.OnRestoreFile = [&](TBackupFile &, QString &, qint32 fa, bool &doRestore) {
    EXPECT_EQ(fa, backupformat::packDosDateTime(fixedTime(10)));
    decisions.append(doRestore);
  };
  ASSERT_TRUE(r.Restore(path("x.bck"), path("out")));
  ASSERT_EQ(decisions.size(), 1);
  EXPECT_EQ(decisions[0], row.restored);
  const QString where = row.target != 0 ? path("out/F.TXT") : path("out/f.txt");
  // When the file is missing and not restored, the expected value is an empty array, which is what
  // readFile must give for a file that does not exist.
  EXPECT_EQ(readFile(where),
            row.restored ? QByteArray("archived") : (row.target ? QByteArray("present") : QByteArray()));
  EXPECT_EQ(filesBelow(path("out")).size(), row.restored || row.target ? 1 : 0) << "resolved without regard to case";
}

// rmNewer restores over an older file and also where none is present, while rmExistingNewer needs
// an older file to be there. rmExisting replaces whatever is present regardless of its date but
// creates nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, RestoreModes,
    ::testing::Values(ModeRow{"AllMissing", rmAll, 0, true}, ModeRow{"AllNewer", rmAll, +1, true},
                      ModeRow{"NoOverwriteMissing", rmNoOverwrite, 0, true},
                      ModeRow{"NoOverwriteOlder", rmNoOverwrite, -1, false}, ModeRow{"NewerMissing", rmNewer, 0, true},
                      ModeRow{"NewerOlder", rmNewer, -1, true}, ModeRow{"NewerNewer", rmNewer, +1, false},
                      ModeRow{"ExistingMissing", rmExisting, 0, false}, ModeRow{"ExistingNewer", rmExisting, +1, true},
                      ModeRow{"ExistingNewerOlder", rmExistingNewer, -1, true},
                      ModeRow{"ExistingNewerNewer", rmExistingNewer, +1, false},
                      ModeRow{"ExistingNewerMissing", rmExistingNewer, 0, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackupFileTest, OwnerMovesFilesLikeThePhotoTransfer) {
  // Photo transfer: no restore folder; the owner turns the stored path into one below its own
  // pictures folder, keeping the sender's subfolders.
  ArchiveBuilder ab;
  ab.header("c:\\pics1\\", 3, 1).entry("c:\\pics1\\pic2\\x.jpg", 0).marker().stored("jpg").endRun().endArchive();
  writeFile(path("PhotoTransfer.bck"), ab.bytes);
  writeFile(path("photos/pic2/keep.jpg"), "k");
  TBackupFile r;
  r.setRestoreFullPath(true);
  // The name is passed by reference, and what the handler leaves in it is the place the file is
  // written to. "c:\pics1\pic2\x.jpg" becomes "PIC2\X.JPG" below the photos folder, and the
  // existing "pic2" is then used for "PIC2".
  r.OnRestoreFile = [&](TBackupFile &, QString &name, qint32, bool &) {
    name = path("photos/") + name.toUpper().remove(QStringLiteral("C:\\PICS1\\"));
  };
  ASSERT_TRUE(r.Restore(path("PhotoTransfer.bck"), QString()));
  EXPECT_EQ(readFile(path("photos/pic2/X.JPG")), "jpg") << "existing folder found without regard to case";
}

// Files whose paths differ only in letter case are two files on this machine: each is archived
// and each restored, with its own bytes.
struct CaseTwinRow {
  const char *name;
  QStringList files;  // below the backed-up folder
  bool fullPath;
};

class CaseTwins : public BackupFileTest, public ::testing::WithParamInterface<CaseTwinRow> {};

TEST_P(CaseTwins, EveryFileIsArchivedAndRestoredApart) {
  const CaseTwinRow &row = GetParam();
  // The content holds the file's index in the row, so bytes that end up under another twin's name
  // are noticed.
  for (qsizetype i = 0; i < row.files.size(); ++i)
    writeFile(path("src/" + row.files[i]), "file " + QByteArray::number(i));
  TBackupFile b;
  watchErrors(b);
  ASSERT_TRUE(b.Backup({path("src/*.* /s")}, path("m/x.bck")));
  EXPECT_EQ(b.FileCount(), row.files.size());

  TBackupFile r;
  watchErrors(r);
  r.setRestoreFullPath(row.fullPath);
  ASSERT_TRUE(r.Restore(path("m/x.bck"), path("out")));
  EXPECT_EQ(r.FilesDone(), row.files.size());
  // A full-path restore puts the files below the stored path (its folders spelled as the first
  // name that made them); a flat one straight into the folder.
  QHash<QString, QString> restored;  // relative to the backed-up folder -> below "out"
  for (const QString &f : filesBelow(path("out"))) {
    // The stored path comes before "/src/", so the five characters are searched for and cut off
    // with all that precedes them. Case is ignored because the stored folders may have been
    // lowered. A flat restore has no such part and its names are used unchanged.
    const qsizetype at = f.indexOf("/src/", 0, Qt::CaseInsensitive);
    restored.insert(row.fullPath && at >= 0 ? f.mid(at + 5) : f, f);
  }
  QStringList names = restored.keys(), expected = row.files;
  // The keys of a QHash come in no fixed order, so both lists are sorted before they are compared.
  names.sort();
  expected.sort();
  EXPECT_EQ(names, expected);
  for (qsizetype i = 0; i < row.files.size(); ++i)
    EXPECT_EQ(readFile(path("out/") + restored.value(row.files[i])), "file " + QByteArray::number(i))
        << row.files[i].toStdString();
  EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Twins, CaseTwins,
    ::testing::Values(CaseTwinRow{"FilesInOneFolder", {"A.jpg", "a.jpg", "b.jpg"}, true},
                      CaseTwinRow{"FilesInOneFolderFlat", {"A.jpg", "a.jpg", "b.jpg"}, false},
                      CaseTwinRow{"ThreeSpellings", {"a.JPG", "A.jpg", "a.jpg"}, true},
                      CaseTwinRow{"FoldersDifferingInCase", {"Photos/x.jpg", "photos/x.jpg", "photos/y.jpg"}, true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackupFileTest, CaseTwinsKeepTheirSpellingAndOtherNamesStayLowerCase) {
  writeFile(path("data/A.jpg"), "upper");
  writeFile(path("data/a.jpg"), "lower");
  writeFile(path("data/Kivo.DB"), "db");
  TBackupFile b;
  watchErrors(b);
  b.setSaveFileID(true);
  ASSERT_TRUE(b.Backup({path("data/*.*")}, path("m/x.bck")));
  // The entries' names: the twins as spelled, any other name lower-case.
  const QByteArray archive = readFile(path("m/x.bck"));
  qsizetype pos = 12;  // empty title
  QStringList stored;
  // The loop walks entry by entry and stops at the end mark, which reads as an empty name.
  // runBlocks is called for its effect on pos; its result is not needed.
  for (;;) {
    const QByteArray name = entryName(archive, pos);
    if (name.isEmpty())
      break;
    pos += 4;  // date
    runBlocks(archive, pos);
    // The file-ID list is stored as an entry of its own under this name, so it has to be left out
    // of the user's files.
    if (name != "FILE:LIST")
      stored.append(QString::fromLatin1(name));
  }
  stored.sort();
  // For an ordinary file the whole path is lowered, including the temporary folder's name. The
  // twins keep their whole path as spelled.
  QStringList expected{path("data/A.jpg"), path("data/a.jpg"), path("data/kivo.db").toLower()};
  expected.sort();
  EXPECT_EQ(stored, expected);
  // The file-ID list the receiving user chooses from: every name as it is spelled on disk.
  QStringList ids;
  QString title;
  ASSERT_TRUE(b.ReadArchiveHeader(path("m/x.bck"), &ids, title));
  for (QString &line : ids)
    line = line.section(QLatin1Char('\t'), 0, 0);
  ids.sort();
  QStringList spelled{path("data/A.jpg"), path("data/a.jpg"), path("data/Kivo.DB")};
  spelled.sort();
  EXPECT_EQ(ids, spelled);
}

// A backup cut short: the message says so first and names the file as it is spelled, not as
// the archive stores it (lower-case), whether the file is still on this disk or only the
// archive's file-ID list knows its spelling.
struct CutShortRow {
  const char *name;
  bool fileList;
  bool sourceStays;
};

class CutShortArchive : public BackupFileTest, public ::testing::WithParamInterface<CutShortRow> {};

// The archive is damaged by hand after a good backup. The restore has to fail with a single error,
// name the file that was being read, and keep what was complete before it.
TEST_P(CutShortArchive, SaysItEndsEarlyAndNamesTheFileAsSpelled) {
  const CutShortRow &row = GetParam();
  writeFile(path("Office/Data/Kivo.DB"), textBytes(3000));
  writeFile(path("Office/Data/Zed House.JPG"), randomBytes(70000, 3));
  TBackupFile b;
  watchErrors(b);
  b.setSaveFileID(row.fileList);
  ASSERT_TRUE(b.Backup({path("Office/Data/*.*")}, path("m/x.bck")));
  QByteArray bytes = readFile(path("m/x.bck"));
  // The last block of the 70000 bytes holds 4464 of them, so taking off 5000 cuts into the block
  // before it. If the file's size is changed, this number has to be checked again.
  bytes.chop(5000);  // inside the last file's run
  writeFile(path("m/x.bck"), bytes);
  // With the source folder renamed, the file's spelling can no longer be looked up on disk. It can
  // then come only from the file-ID list, which must stand ahead of the cut to be readable.
  if (!row.sourceStays) {
    ASSERT_TRUE(QDir().rename(path("Office"), path("Moved")));
  }

  TBackupFile r;
  watchErrors(r);
  EXPECT_FALSE(r.Restore(path("m/x.bck"), path("out")));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::InvalidArchive);
  const QString text = errors[0].second;
  EXPECT_TRUE(text.startsWith(QStringLiteral("The archive ends early"))) << text.toStdString();
  EXPECT_TRUE(text.contains(path("Office/Data/Zed House.JPG"))) << text.toStdString();
  EXPECT_EQ(r.ErrorString(), text);
  EXPECT_EQ(readFile(path("out/kivo.db")), textBytes(3000)) << "the whole file before the cut is restored";
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutShortArchive,
                         ::testing::Values(CutShortRow{"FileOnDisk", false, true},
                                           CutShortRow{"FileOnDiskWithList", true, true},
                                           CutShortRow{"OnlyTheListKnowsIt", true, false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackupFileTest, OneStoredNameStillFindsTheFileWhateverItsCase) {
  // An old archive's lower-case name, restored where the file is spelled otherwise: it replaces
  // that file rather than adding a second one beside it.
  ArchiveBuilder ab;
  ab.header("", 3, 1).entry("c:\\data\\photo.jpg", 0).marker().stored("new").endRun().endArchive();
  writeFile(path("old.bck"), ab.bytes);
  writeFile(path("out/Photo.JPG"), "old");
  TBackupFile r;
  watchErrors(r);
  ASSERT_TRUE(r.Restore(path("old.bck"), path("out")));
  EXPECT_EQ(filesBelow(path("out")), QStringList{"Photo.JPG"});
  EXPECT_EQ(readFile(path("out/Photo.JPG")), "new");
  EXPECT_TRUE(errors.isEmpty());
}

// Neither stored name matches the existing A.JPG exactly. One twin may replace it, but the other
// must then get a file of its own and not overwrite the first.
TEST_F(BackupFileTest, TwinsRestoredOverAnExistingSpellingStayTwoFiles) {
  writeFile(path("src/A.jpg"), "upper");
  writeFile(path("src/a.jpg"), "lower");
  TBackupFile b;
  ASSERT_TRUE(b.Backup({path("src/*.jpg")}, path("m/x.bck")));
  writeFile(path("out/A.JPG"), "existing");
  TBackupFile r;
  watchErrors(r);
  ASSERT_TRUE(r.Restore(path("m/x.bck"), path("out")));
  EXPECT_EQ(r.FilesDone(), 2);
  const QStringList files = filesBelow(path("out"));
  ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
  QList<QByteArray> contents;
  for (const QString &f : files)
    contents.append(readFile(path("out/") + f));
  // It is left open which twin takes over the existing file, so the contents are sorted and
  // compared without their names.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (QList<QByteArray>{"lower", "upper"})) << "the existing file was replaced, no twin lost";
}

TEST_F(BackupFileTest, AFileWhoseFolderCannotBeMadeIsSkippedAndTheRestRestore) {
  writeFile(path("src/first.txt"), "1");
  writeFile(path("src/blocked/inner.txt"), "2");
  writeFile(path("src/zlast.txt"), "3");
  TBackupFile b;
  ASSERT_TRUE(b.Backup({path("src/*.* /s")}, path("m/x.bck")));
  // A plain file stands where the restored folder should be.
  const QString root = path("out") + path("src").toLower();  // names are stored lower-case
  writeFile(root + "/blocked", "a file, not a folder");
  TBackupFile r;
  watchErrors(r);
  r.setRestoreFullPath(true);
  EXPECT_FALSE(r.Restore(path("m/x.bck"), path("out"))) << "a skipped file is no full success";
  EXPECT_EQ(readFile(root + "/first.txt"), "1");
  // Subfolders are archived before their parent's files, so the blocked file comes first in the
  // archive. Both files checked here are therefore reached only if the restore skips its data and
  // carries on.
  EXPECT_EQ(readFile(root + "/zlast.txt"), "3") << "the files after the skipped one are restored";
  EXPECT_EQ(readFile(root + "/blocked"), "a file, not a folder");
  EXPECT_EQ(r.FilesDone(), 2);
  ASSERT_EQ(r.RefusedFiles().size(), 1);
  EXPECT_TRUE(r.RefusedFiles()[0].contains("blocked/inner.txt")) << r.RefusedFiles()[0].toStdString();
  // The skipped file is reported by one error for the whole run, which gives the number and the
  // name.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::CannotReadFile);
  EXPECT_TRUE(errors[0].second.contains("1 file of the archive could not be restored"))
      << errors[0].second.toStdString();
  EXPECT_TRUE(errors[0].second.contains("blocked/inner.txt"));
}

TEST_F(BackupFileTest, StreamArchivesRoundTrip) {
  writeFile(path("s/a.txt"), textBytes(30000));
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  TBackupFile b;
  // The component gets a plain pointer to the caller's buffer. The name ":STREAM" is what makes it
  // use this stream in place of a file.
  b.BackupStream = &buf;
  b.setBackupTitle("Photo Transfer");
  ASSERT_TRUE(b.Backup({path("s/a.txt")}, ":STREAM"));
  EXPECT_TRUE(buf.isOpen()) << "the caller's stream stays open";
  buf.close();
  buf.open(QIODevice::ReadOnly);
  TBackupFile r;
  r.RestoreStream = &buf;
  QString title;
  ASSERT_TRUE(r.ReadArchiveHeader(":STREAM", nullptr, title));
  EXPECT_EQ(title, "Photo Transfer");
  // Reading the header has moved the stream forward, so it is set back to the start before the
  // restore reads the archive from its beginning.
  buf.seek(0);
  ASSERT_TRUE(r.Restore(":STREAM", path("out")));
  EXPECT_EQ(readFile(path("out/a.txt")), textBytes(30000));
}

// Hears an archive's reports as they come; cancels at the `cancelAt`th report naming a file.
class ArchiveProgressProbe : public kivo::ProgressSink {
public:
  // The default of 0 means never cancel, because the counter is raised before it is compared and
  // so starts at 1.
  explicit ArchiveProgressProbe(int cancelAt = 0) : m_cancelAt(cancelAt) {}
  void report(qint64 done, qint64 total, const QString &text) override {
    EXPECT_EQ(total, 100);
    percents.append(int(done));
    // The text is tested first, so a report without a file name does not raise the counter. Once
    // set, the flag stays set, and the archive finds it through cancelled().
    if (!text.isEmpty() && ++m_fileReports == m_cancelAt)
      m_cancelled = true;
  }
  void setText(const QString &) override {}
  bool cancelled() const override { return m_cancelled; }
  QList<int> percents;

private:
  int m_cancelAt = 0;
  int m_fileReports = 0;
  bool m_cancelled = false;
};

TEST_F(BackupFileTest, ProgressRunsFromZeroToHundredAndCancelStops) {
  writeFile(path("s/a.bin"), randomBytes(100000, 9));
  TBackupFile b;
  ArchiveProgressProbe all;
  ASSERT_TRUE(b.Backup({path("s/a.bin")}, path("x.bck"), all));
  const QList<int> &seen = all.percents;
  ASSERT_GE(seen.size(), 3);
  EXPECT_EQ(seen.first(), 0);
  EXPECT_EQ(seen.last(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  TBackupFile c;
  ArchiveProgressProbe cancelAtTheSecondBlock(2);
  EXPECT_FALSE(c.Backup({path("s/a.bin")}, path("y.bck"), cancelAtTheSecondBlock));
  // A finished archive closes with two zero fields of four bytes, the end of the last run and the
  // end mark. Eight zero bytes at the end would mean that a cancelled backup looks complete.
  EXPECT_FALSE(readFile(path("y.bck")).endsWith(QByteArray(8, '\0'))) << "no end mark after a cancel";

  TBackupFile r;
  ArchiveProgressProbe cancelTheRestore(2);
  EXPECT_FALSE(r.Restore(path("x.bck"), path("out"), cancelTheRestore));
  EXPECT_TRUE(filesBelow(path("out")).isEmpty()) << "a cancelled file is not left half-written";
}

// The archive is headless work: whoever runs it decides when events are let through.
TEST_F(BackupFileTest, BackupAndRestoreLetNoEventsThrough) {
  writeFile(path("s/a.bin"), randomBytes(100000, 9));
  QObject context;
  bool delivered = false;
  // A timer of 0 ms fires as soon as events are processed. It therefore shows whether the backup
  // or the restore runs the event loop at some point.
  QTimer::singleShot(0, &context, [&] { delivered = true; });
  TBackupFile b;
  ASSERT_TRUE(b.Backup({path("s/a.bin")}, path("x.bck")));
  EXPECT_FALSE(delivered);
  TBackupFile r;
  ASSERT_TRUE(r.Restore(path("x.bck"), path("out")));
  EXPECT_FALSE(delivered);
  // Letting events through now delivers the timer, which proves that it was waiting all along and
  // that the two checks above meant something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(delivered);
}

TEST_F(BackupFileTest, ErrorsGoThroughTheDialogsServiceWithoutAHandler) {
  writeFile(path("s/a.txt"), "x");
  ScriptedDialogs dlg({Ok});
  TBackupFile b;
  // The target folder does not exist and no OnError handler is set, so the message goes to the
  // dialogs service. The error code is kept in the component as well, for callers that ask
  // afterwards.
  EXPECT_FALSE(b.Backup({path("s/a.txt")}, path("no/such/folder/x.bck")));
  ASSERT_EQ(dlg.asked.size(), 1);
  EXPECT_EQ(dlg.asked[0].type, MsgType::Error);
  EXPECT_TRUE(dlg.asked[0].text.startsWith("Cannot write to archive"));
  EXPECT_EQ(b.ErrorCode(), TBackupFile::CannotWriteArchive);
}

TEST_F(BackupFileTest, FloppyNamesMapToTheRemovableMediaFolder) {
  writeFile(path("s/a.txt"), "floppy");
  TBackupFile b;
  b.setRemovableMediaFolder(path("media"));
  // The drive letter is replaced by the folder set above, and the rest of the name keeps its
  // spelling when the file is created. The restore below names it in capitals and must still find
  // it.
  ASSERT_TRUE(b.Backup({path("s/a.txt")}, "a:\\VendaraBackup.Bck"));
  EXPECT_TRUE(QFileInfo::exists(path("media/VendaraBackup.Bck")));
  ASSERT_TRUE(b.Restore("A:\\VENDARABACKUP.BCK", path("out")));
  EXPECT_EQ(readFile(path("out/a.txt")), "floppy");
}

namespace {

// A stored block takes 16384 + 4 bytes in the archive, and 1048576 is no multiple of 16388. So
// some block of the photo lies across the end of a piece and has to be put together from two
// reads.
TEST_F(BackupFileTest, FilesLargerThanTheReadAndWriteChunksRoundTrip) {
  // The archive is read and the files written in pieces of a MiB: blocks straddle those pieces.
  const QByteArray text = textBytes(2'600'000);
  const QByteArray photo = randomBytes(1'300'000, 5);
  writeFile(path("big/table.db"), text);
  writeFile(path("big/photo.jpg"), photo);
  writeFile(path("big/tiny.txt"), "t");
  TBackupFile b;
  watchErrors(b);
  b.setCompressionLevel(clFastest);
  ASSERT_TRUE(b.Backup({path("big/*.*")}, path("big.bck")));
  TBackupFile r;
  watchErrors(r);
  ASSERT_TRUE(r.Restore(path("big.bck"), path("out")));
  EXPECT_EQ(readFile(path("out/table.db")), text);
  EXPECT_EQ(readFile(path("out/photo.jpg")), photo);
  EXPECT_EQ(readFile(path("out/tiny.txt")), "t");
  EXPECT_EQ(r.FilesDone(), 3);
  EXPECT_TRUE(errors.isEmpty());
}

// A stream that can only be read forward, as a pipe or socket would be.
class ForwardOnly : public QIODevice {
public:
  // The device opens itself, so it can be read as soon as it is built.
  explicit ForwardOnly(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
  // Being sequential means that Qt offers no seeking on it. A reader that takes too many bytes has
  // no way to put the stream back.
  bool isSequential() const override { return true; }

protected:
  // The request is cut down to what is left, so at the end of the data the result is 0 bytes and
  // m_at stays where it is.
  qint64 readData(char *p, qint64 n) override {
    n = std::min<qint64>(n, m_data.size() - m_at);
    if (n > 0)  // Qt may ask for nothing, with no buffer
      memcpy(p, m_data.constData() + m_at, size_t(n));
    m_at += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QByteArray m_data;
  qint64 m_at = 0;
};

class RunsFromACallersStream : public BackupFileTest, public ::testing::WithParamInterface<bool> {};

// The caller's stream holds more than the run, so the extractor must consume exactly the run's
// bytes. On a seekable stream it could read ahead and go back; on a forward-only one it must not
// read beyond the end of the run.
TEST_P(RunsFromACallersStream, EachRunLeavesTheStreamJustAfterIt) {
  const QByteArray first = textBytes(1'500'000);
  ArchiveBuilder ab;
  ab.marker();
  // 1500000 bytes make 92 pieces, the last of 9056 bytes because mid() stops at the end of the
  // data. Pieces 0, 3, 6 and so on are stored and the others compressed, so both kinds alternate
  // within one run.
  for (qsizetype at = 0; at < first.size(); at += 16384) {
    const QByteArray piece = first.mid(at, 16384);
    (at / 16384) % 3 == 0 ? ab.stored(piece) : ab.zlib(piece);
  }
  ab.endRun().marker().stored("second").endRun().raw("rest");

  // The buffer works directly on the builder's bytes, so nothing may be added to the archive once
  // it is open.
  QBuffer seekable(&ab.bytes);
  seekable.open(QIODevice::ReadOnly);
  ForwardOnly forward(ab.bytes);
  // Without the cast the two branches would have unrelated types, and the conditional could not
  // give a common QIODevice reference.
  QIODevice &source = GetParam() ? static_cast<QIODevice &>(forward) : seekable;
  TBackupFile r;
  QBuffer one, two;
  one.open(QIODevice::WriteOnly);
  two.open(QIODevice::WriteOnly);
  ASSERT_TRUE(r.ExtractRun(source, &one, true));
  ASSERT_TRUE(r.ExtractRun(source, &two, true)) << r.ErrorString().toStdString();
  EXPECT_EQ(one.data(), first);
  EXPECT_EQ(two.data(), "second");
  // These four bytes belong to no run. Finding them next in the stream shows that the second run,
  // too, ended at its zero length field and took nothing more.
  EXPECT_EQ(source.read(4), "rest");
  EXPECT_TRUE(source.atEnd());
}

INSTANTIATE_TEST_SUITE_P(Streams, RunsFromACallersStream, ::testing::Bool(), [](const auto &row) {
  return row.param ? std::string("ForwardOnly") : std::string("Seekable");
});

}  // namespace
