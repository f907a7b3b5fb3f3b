// Damaged and hostile backup archives: none crashes, writes outside the restore folder, or
// leaves a half-written file behind.
#include "BackupFileTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::backuptest;

namespace {

// Gives each test a sandbox directory holding a restore folder, an archive slot and a canary file,
// and runs restores against it. The members are filled by restore() and read by the test bodies:
// errors grows across calls, so a test that restores twice clears it in between, while refused is
// replaced by each call.
class HostileArchive : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running. Without it an empty temporary path
    // would turn path("target") into "/target", outside any sandbox.
    ASSERT_TRUE(tmp.isValid());
    QDir().mkpath(path("target"));
    writeFile(path("outside.txt"), "untouched");
  }
  QString path(const QString &rel) const { return tmp.path() + QLatin1Char('/') + rel; }
  // Restores `bytes` into "target" with errors recorded; every file that exists afterwards
  // anywhere in the sandbox must be inside "target", apart from the archive and the canary.
  bool restore(const QByteArray &bytes, bool skipUnsafe = false, const QString &folder = QStringLiteral("target")) {
    // The archive stays on disk after the call, so a test can read the same bytes again through
    // another TBackupFile.
    writeFile(path("in.bck"), bytes);
    TBackupFile r;
    r.setRestoreFullPath(true);
    r.setSkipUnsafeNames(skipUnsafe);
    r.OnError = [this](TBackupFile &, int code, const QString &text) { errors.append({code, text}); };
    // Refuses each request for another volume, so a damaged archive that asks for one ends its
    // restore instead of carrying on.
    r.OnNeedDisk = [](TBackupFile &, quint16, bool &cont) { cont = false; };
    // A test has to assign the callback before calling restore(), because a new TBackupFile is set
    // up on each call.
    if (onRestoreFile)
      r.OnRestoreFile = onRestoreFile;
    // An empty folder must be passed as an empty string. path("") would name the sandbox root, and
    // the case of restoring without a folder would not be tested.
    const bool ok = r.Restore(path("in.bck"), folder.isEmpty() ? QString() : path(folder));
    refused = r.RefusedFiles();
    return ok;
  }
  // The listing catches stray new files, and the content check catches the canary being
  // overwritten in place, which a listing can't show. Only the temporary directory is searched.
  void expectSandboxIntact() {
    for (const QString &f : filesBelow(tmp.path()))
      EXPECT_TRUE(f.startsWith("target/") || f == "in.bck" || f == "outside.txt") << f.toStdString();
    EXPECT_EQ(readFile(path("outside.txt")), "untouched");
  }
  // Relies on leftovers having something after the full file name: "a.txt" passes, "a.txt.123"
  // fails. Entries in these tests therefore need a .txt or .bin ending for the check to mean
  // anything.
  void expectNoTemporaryFiles() {
    for (const QString &f : filesBelow(path("target")))
      EXPECT_FALSE(f.contains(".bin.") || f.contains(".txt.")) << "left behind: " << f.toStdString();
  }

  QTemporaryDir tmp;
  QList<QPair<int, QString>> errors;
  QStringList refused;
  TRestoreFileEvent onRestoreFile;
};

QByteArray oneFile(const QByteArray &name, const QByteArray &data = "payload") {
  ArchiveBuilder ab;
  ab.header("t", qint32(data.size()), 1).entry(name, 0).marker().stored(data).endRun().endArchive();
  return ab.bytes;
}

// The name becomes part of the test's name, so it must stay alphanumeric. The stored text goes
// into the archive unchanged.
struct EscapeRow {
  const char *name;
  const char *stored;
};

class PathEscapes : public HostileArchive, public ::testing::WithParamInterface<EscapeRow> {};

TEST_P(PathEscapes, AreRefusedAndTheRestStillRestoresWhenAsked) {
  ArchiveBuilder ab;
  // The hostile entry sits between two good ones, so one archive shows both that the first file
  // survives and whether the restore goes on past the refusal.
  ab.header("t", 20, 3)
      .entry("/x/good1.txt", 0)
      .marker()
      .stored("first")
      .endRun()
      .entry(GetParam().stored, 0)
      .marker()
      .stored("evil")
      .endRun()
      .entry("c:\\x\\good2.txt", 0)
      .marker()
      .stored("second")
      .endRun()
      .endArchive();

  EXPECT_FALSE(restore(ab.bytes));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::UnsafeName);
  // The message has to carry the name exactly as stored, backslashes and line break included.
  EXPECT_TRUE(errors[0].second.contains(QString::fromLatin1(GetParam().stored))) << errors[0].second.toStdString();
  EXPECT_EQ(readFile(path("target/x/good1.txt")), "first");
  EXPECT_FALSE(QFileInfo::exists(path("target/x/good2.txt"))) << "stops at the refused name";
  expectSandboxIntact();

  errors.clear();
  // good2.txt was absent after the first pass, so finding it now proves that this pass went beyond
  // the refused entry.
  EXPECT_FALSE(restore(ab.bytes, true)) << "a refused name still fails the restore";
  EXPECT_EQ(readFile(path("target/x/good2.txt")), "second");
  ASSERT_EQ(refused.size(), 1);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::UnsafeName);
  expectSandboxIntact();
}

// "/x/../../../outside.txt" enters one folder and climbs three, so being rooted doesn't keep it
// inside. In the mixed row, splitting "c:/x\..\../..\outside.txt" at "/" alone gives no part equal
// to "..", so both separators must count. The rows ending in a separator leave no file name to
// write.
INSTANTIATE_TEST_SUITE_P(
    Names, PathEscapes,
    ::testing::Values(EscapeRow{"DotDot", "../../outside.txt"}, EscapeRow{"RootedDotDot", "/x/../../../outside.txt"},
                      EscapeRow{"WindowsDotDot", "c:\\..\\..\\outside.txt"},
                      EscapeRow{"MixedSeparators", "c:/x\\..\\../..\\outside.txt"}, EscapeRow{"NoFileName", "c:\\"},
                      EscapeRow{"ControlCharacter", "/x/a\nb.txt"}, EscapeRow{"FolderOnly", "/x/y/"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(HostileArchive, OwnerRedirectOutsideTheFolderIsRefused) {
  // The archived name is harmless here; the callback replaces it with an absolute path to the
  // canary. The name must therefore be checked after the callback has run, not only when it is
  // read.
  onRestoreFile = [this](TBackupFile &, QString &name, qint32, bool &) { name = path("outside.txt"); };
  EXPECT_FALSE(restore(oneFile("/x/a.txt")));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::UnsafeName);
  expectSandboxIntact();
}

TEST_F(HostileArchive, WindowsNameWithoutFolderIsNotWrittenLiterally) {
  EXPECT_FALSE(restore(oneFile("c:\\windows\\kivo.ini"), false, QString()));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::UnsafeName);
  // Where a backslash is an ordinary character, the whole name would become one file in the
  // working directory. The sandbox listing doesn't reach there, hence this separate check.
  EXPECT_FALSE(QFileInfo::exists("c:\\windows\\kivo.ini"));
  expectSandboxIntact();
}

struct LieRow {
  const char *name;
  QByteArray bytes;
  int error;
};

class LyingArchives : public HostileArchive, public ::testing::WithParamInterface<LieRow> {};

TEST_P(LyingArchives, FailWithTheirErrorAndWriteNothingHalfway) {
  EXPECT_FALSE(restore(GetParam().bytes));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, GetParam().error) << errors[0].second.toStdString();
  expectSandboxIntact();
  expectNoTemporaryFiles();
  EXPECT_FALSE(QFileInfo::exists(path("target/x/bad.bin"))) << "a damaged file is not left half-written";
}

// Lets each row build its archive inside a single expression. The error comes before the body
// here, whereas LieRow holds the bytes before the error.
LieRow lie(const char *name, int error, const std::function<void(ArchiveBuilder &)> &body) {
  ArchiveBuilder ab;
  body(ab);
  return {name, ab.bytes, error};
}

// The expected code depends on how far reading gets: a broken title gives CannotReadArchive, a
// broken structure after a good header InvalidArchive, and block data that won't expand properly
// CompressionError. LowestLength stores -2147483648, whose negation doesn't fit in a qint32.
INSTANTIATE_TEST_SUITE_P(
    Archives, LyingArchives,
    ::testing::Values(
        lie("Empty", TBackupFile::CannotReadArchive, [](ArchiveBuilder &) {}),
        lie("HugeTitle", TBackupFile::CannotReadArchive, [](ArchiveBuilder &a) { a.int32(0x7fffffff).raw("abc"); }),
        lie("NegativeTitle", TBackupFile::CannotReadArchive, [](ArchiveBuilder &a) { a.int32(-5).raw("abcdefgh"); }),
        lie("HugeName", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) { a.header("t", 1, 1).int32(0x7ffffff0).raw("/x/bad.bin"); }),
        lie("NegativeName", TBackupFile::InvalidArchive, [](ArchiveBuilder &a) { a.header("t", 1, 1).int32(-1); }),
        lie("NoMarker", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) { a.header("t", 1, 1).entry("/x/bad.bin", 0).raw("EC3").int32(0).endArchive(); }),
        lie("BlockTooLong", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) {
              // One byte over the 16384 limit. All 16385 bytes are present, so the length itself
              // is at fault and not missing data.
              a.header("t", 1, 1).entry("/x/bad.bin", 0).marker().int32(16385).raw(QByteArray(16385, 'x'));
            }),
        lie("StoredBlockTooLong", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) {
              // A negative length marks a stored block, so the limit has to hold for the magnitude
              // too.
              a.header("t", 1, 1).entry("/x/bad.bin", 0).marker().int32(-16385).raw(QByteArray(16385, 'x'));
            }),
        lie("LowestLength", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) { a.header("t", 1, 1).entry("/x/bad.bin", 0).marker().int32(qint32(0x80000000u)); }),
        lie("BlockLongerThanArchive", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) { a.header("t", 1, 1).entry("/x/bad.bin", 0).marker().int32(5000).raw("short"); }),
        lie("DamagedZlib", TBackupFile::CompressionError,
            [](ArchiveBuilder &a) {
              // 78 9c is a valid zlib header, so the failure comes from the data after it.
              a.header("t", 1, 1)
                  .entry("/x/bad.bin", 0)
                  .marker()
                  .int32(8)
                  .raw("\x78\x9c garbage")
                  .endRun()
                  .endArchive();
            }),
        lie("ZlibExpandsBeyondOneBlock", TBackupFile::CompressionError,
            [](ArchiveBuilder &a) {
              // The stream is valid and its compressed form is small; only a limit on the expanded
              // size, 20000 against 16384, can refuse it.
              a.header("t", 1, 1).entry("/x/bad.bin", 0).marker().zlib(QByteArray(20000, 'a')).endRun().endArchive();
            }),
        lie("LinkWithoutAFile", TBackupFile::InvalidArchive, [](ArchiveBuilder &a) { a.header("t", 1, 1).link(2); }),
        lie("LinkSkipsVolumes", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) {
              a.header("t", 1, 1).entry("/x/bad.bin", 0).marker().stored("x").endRun().link(7);
            }),
        lie("NoEndMark", TBackupFile::InvalidArchive,
            [](ArchiveBuilder &a) { a.header("t", 1, 1).entry("/x/bad.bin", 0).marker().stored("x"); })),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(HostileArchive, DamagedBlockIsReportedWithTheEntryAndEarlierFilesStay) {
  ArchiveBuilder ab;
  ab.header("t", 1, 2).entry("/x/good.txt", 0).marker().zlib("fine").endRun();
  ab.entry("/x/bad.bin", 0).marker().zlib(textBytes(5000));
  // Must happen before endRun() appends more bytes, or the offset from the end would land
  // elsewhere. XOR with a nonzero value is sure to change the byte.
  ab.bytes[ab.bytes.size() - 20] ^= 0x55;  // inside the deflate data
  ab.endRun().endArchive();
  EXPECT_FALSE(restore(ab.bytes));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].first == TBackupFile::CompressionError) << errors[0].second.toStdString();
  EXPECT_TRUE(errors[0].second.contains("/x/bad.bin"));
  EXPECT_EQ(readFile(path("target/x/good.txt")), "fine");
  EXPECT_FALSE(QFileInfo::exists(path("target/x/bad.bin")));
  expectNoTemporaryFiles();
}

TEST_F(HostileArchive, EveryCutOfAnArchiveFailsCleanly) {
  ArchiveBuilder ab;
  ab.header("title", 30000, 3)
      .entry("/x/a.txt", 0)
      .marker()
      .zlib(textBytes(3000))
      .endRun()
      .entry("/x/b.bin", 0)
      .marker()
      .stored(randomBytes(40, 1))
      .zlib(textBytes(700))
      .endRun()
      .entry("/x/c.txt", 0)
      .marker()
      .endRun()
      .endArchive();
  const QByteArray whole = ab.bytes;
  // b.bin is written as a stored block followed by a compressed one, so its content is both
  // joined. The repeated seed must give the same 40 bytes.
  const QByteArray b = randomBytes(40, 1) + textBytes(700);
  for (qsizetype cut = 0; cut < whole.size(); ++cut) {
    errors.clear();
    // Starts each cut from nothing, so a file from an earlier round can't pass for this one's
    // result. The restore has to create the folder again itself.
    QDir(path("target")).removeRecursively();
    EXPECT_FALSE(restore(whole.left(cut))) << cut;
    EXPECT_EQ(errors.size(), 1) << cut;
    // Whatever is there is whole.
    if (QFileInfo::exists(path("target/x/a.txt"))) {
      EXPECT_EQ(readFile(path("target/x/a.txt")), textBytes(3000)) << cut;
    }
    if (QFileInfo::exists(path("target/x/b.bin"))) {
      EXPECT_EQ(readFile(path("target/x/b.bin")), b) << cut;
    }
    expectNoTemporaryFiles();
  }
  expectSandboxIntact();
  errors.clear();
  // Shows that the failures above came from the cuts and not from the archive. c.txt has no blocks
  // at all and must still be created, empty.
  EXPECT_TRUE(restore(whole));
  EXPECT_TRUE(QFileInfo::exists(path("target/x/c.txt")));
}

TEST_F(HostileArchive, RandomBytesAndMutationsNeverEscape) {
  ArchiveBuilder ab;
  ab.header("t", 1, 2)
      .entry("/x/a.txt", 0)
      .marker()
      .zlib(textBytes(2000))
      .stored("raw")
      .endRun()
      .entry("NEXT:DISK", 0)
      .marker()
      .endRun()
      .entry("FILE:LIST", 0)
      .marker()
      .zlib("/x/a.txt\t0=5\r\n")
      .endRun()
      .endArchive();
  // The fixed seed makes a failing round repeatable.
  QRandomGenerator rng(20240611);
  for (int round = 0; round < 300; ++round) {
    QByteArray bytes;
    if (round < 60) {
      bytes = randomBytes(rng.bounded(1, 400), quint32(round));
    } else {
      bytes = ab.bytes;
      const int flips = rng.bounded(1, 6);
      for (int i = 0; i < flips; ++i)
        bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
    }
    errors.clear();
    // The result is ignored on purpose: a mutation may write back the same byte or hit something
    // harmless, so success is allowed. What counts is surviving and staying inside the folder.
    restore(bytes);
    TBackupFile h;
    h.OnError = [](TBackupFile &, int, const QString &) {};
    QStringList ids;
    QString title;
    // Runs the header reader over the bytes restore() has just written to in.bck.
    h.ReadArchiveHeader(path("in.bck"), &ids, title);
  }
  expectSandboxIntact();
  expectNoTemporaryFiles();
}

TEST_F(HostileArchive, HeaderFileListThatExpandsWithoutEndIsRefused) {
  // Each block expands to 16384 bytes from a few dozen: the list would never end.
  ArchiveBuilder ab;
  ab.header("t", 1, 1).entry("FILE:LIST", 0).marker();
  ArchiveBuilder one;
  one.zlib(QByteArray(16384, 'a'));
  const qsizetype perBlock = one.bytes.size();
  // Division rounds down, so adding 2 puts the total more than one full block above the limit,
  // whatever the remainder.
  const qsizetype blocks = backupformat::kMaxFileListBytes / 16384 + 2;
  ab.bytes.reserve(ab.bytes.size() + blocks * perBlock + 8);
  for (qsizetype i = 0; i < blocks; ++i)
    ab.raw(one.bytes);
  // The archive is properly finished, so the size of the list is the only ground for refusing it.
  ab.endRun().endArchive();
  writeFile(path("in.bck"), ab.bytes);
  TBackupFile h;
  h.OnError = [this](TBackupFile &, int code, const QString &text) { errors.append({code, text}); };
  QStringList ids;
  QString title;
  EXPECT_FALSE(h.ReadArchiveHeader(path("in.bck"), &ids, title));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].first, TBackupFile::InvalidArchive);
}

}  // namespace
