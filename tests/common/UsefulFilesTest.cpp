// The general helpers on files, folders, shell folders, fonts and byte streams, in a scratch folder.
#include "RowPrinting.h"
#include "common/Useful.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kivo;

namespace {

// Runs the general file helpers against real files in a scratch folder and compares what they
// return with what is then on disk. The fixture gives a test its own folder and the small steps
// for writing, reading, dating and listing files, while EnvScope redirects the environment
// variables that decide where temporary, data and font folders lie. Pure text helpers such as
// FormatFileSize and ChangeFileName need no folder and are checked from tables of cases or in
// plain tests.
class UsefulFiles : public testing::Test {
protected:
  QTemporaryDir dir;

  QString path(const QString &name) const { return dir.filePath(name); }

  QString write(const QString &name, const QByteArray &content) const {
    QFile f(path(name));
    // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning QString cannot do.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    f.write(content);
    // The file is closed, and so flushed, when f goes out of scope on return; callers can read or
    // date it at once.
    return f.fileName();
  }

  static QByteArray read(const QString &file) {
    QFile f(file);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  // Qt sets file times through an open file, hence the open before the change. A failed ASSERT
  // leaves this helper but not the test that called it.
  static void setModified(const QString &file, const QDateTime &when) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }

  QStringList entries() const {
    // Hidden entries are listed too, so a leftover temporary file or an undeleted dot file shows
    // up in the comparisons.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
};

// Sets an environment variable for the life of the scope and puts the old value back.
class EnvScope {
public:
  // The old state is taken in the initialisers, before the body changes anything. A null value
  // removes the variable, whereas an empty but non-null one sets it to nothing. The name is kept
  // as a pointer, so it must outlive the scope; the tests pass literals.
  EnvScope(const char *name, const QByteArray &value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvScope() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

private:
  const char *name_;
  // Needed beside old_, because qgetenv gives an empty result both for an unset variable and for
  // one set to nothing.
  bool had_;
  QByteArray old_;
};

TEST_F(UsefulFiles, GetFileSizeFindsFilesFoldersAndWildcards) {
  write(QStringLiteral("b.txt"), "12345");
  write(QStringLiteral("c.txt"), "1");
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  EXPECT_EQ(GetFileSize(path(QStringLiteral("b.txt"))), 5);
  EXPECT_EQ(GetFileSize(path(QStringLiteral("B.TXT"))), 5) << "names resolve without regard to case";
  // Both b.txt (5 bytes) and c.txt (1 byte) match, and b.txt comes first by name.
  EXPECT_EQ(GetFileSize(path(QStringLiteral("*.txt"))), 5) << "first match by name";
  EXPECT_EQ(GetFileSize(path(QStringLiteral("?.TXT"))), 5);
  // A folder counts as found with size 0, which keeps it apart from -1 for no match.
  EXPECT_EQ(GetFileSize(path(QStringLiteral("sub"))), 0);
  EXPECT_EQ(GetFileSize(path(QStringLiteral("missing.txt"))), -1);
  EXPECT_EQ(GetFileSize(path(QStringLiteral("*.doc"))), -1);
  EXPECT_EQ(GetFileSize(QString()), -1);
}

TEST_F(UsefulFiles, GetFileSizeReportsSizesBeyondThirtyTwoBits) {
  QFile f(path(QStringLiteral("big.bck")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 5 GiB is 5,368,709,120 bytes; cut to 32 bits it would read as 1,073,741,824, so a narrowed
  // result cannot pass.
  const qint64 size = 5LL * 1024 * 1024 * 1024;
  // Resizing sets the length without writing the data. Where the file system refuses, the test is
  // skipped and not failed.
  if (!f.resize(size))
    GTEST_SKIP() << "the scratch file system cannot hold a sparse 5 GiB file";
  f.close();
  EXPECT_EQ(GetFileSize(f.fileName()), size);
  EXPECT_EQ(FormatFileSize(GetFileSize(f.fileName())), QStringLiteral("5120.0M"));
}

TEST_F(UsefulFiles, GetFileDatePacksTheDosForm) {
  const QString file = write(QStringLiteral("a.txt"), "x");
  setModified(file, QDateTime(QDate(2023, 6, 15), QTime(10, 20, 31)));
  // Year since 1980, month and day share 16 bits: 43 << 9 | 6 << 5 | 15 = 22223.
  const qint64 date = (2023 - 1980) << 9 | 6 << 5 | 15;
  // The seconds are stored halved, so 31 becomes 15 and reads back as 30 in the GetFileDateTime
  // check below.
  const qint64 time = 10 << 11 | 20 << 5 | 31 / 2;
  EXPECT_EQ(GetFileDate(file), date << 16 | time);
  EXPECT_EQ(GetFileDateTime(file), QDateTime(QDate(2023, 6, 15), QTime(10, 20, 30)));
}

TEST_F(UsefulFiles, GetFileDateOfAMissingFile) {
  EXPECT_EQ(GetFileDate(path(QStringLiteral("missing"))), -1);
  // The number form reports a missing file as -1, but the date form has no such value to return
  // and throws.
  EXPECT_THROW(GetFileDateTime(path(QStringLiteral("missing"))), EConvertError);
}

struct SizeCase {
  const char *name;
  qint64 size;
  const char *expected;
};

class FormatFileSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FormatFileSizeTest, Formats) {
  EXPECT_EQ(FormatFileSize(GetParam().size), QString::fromLatin1(GetParam().expected));
}

// Kilobytes are rounded down, so 1023 bytes give 0k and 8388607 bytes give 8191k. From 8 MiB,
// 8388608 bytes, the text changes to megabytes with one decimal.
INSTANTIATE_TEST_SUITE_P(Useful, FormatFileSizeTest,
                         testing::Values(SizeCase{"Zero", 0, "0k"}, SizeCase{"UnderOneKilobyte", 1023, "0k"},
                                         SizeCase{"LargestInKilobytes", 8388607, "8191k"},
                                         SizeCase{"SmallestInMegabytes", 8388608, "8.0M"},
                                         SizeCase{"FiveGigabytes", 5LL << 30, "5120.0M"}),
                         [](const auto &row) { return std::string(row.param.name); });

struct LinesCase {
  const char *name;
  QByteArray content;
  qint64 lines;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one from UsefulFiles.
class CountLinesTest : public UsefulFiles, public testing::WithParamInterface<LinesCase> {};

TEST_P(CountLinesTest, CountsLines) {
  const QString file = write(QStringLiteral("lines.txt"), GetParam().content);
  EXPECT_EQ(CountLinesInFile(file), GetParam().lines);
}

// CR LF is one break, and a lone CR or LF is one too. Text after the last break counts as a line,
// but a closing break does not open another: "a\r\nb" and "a\r\nb\r\n" both give 2.
INSTANTIATE_TEST_SUITE_P(Useful, CountLinesTest,
                         testing::Values(LinesCase{"Empty", "", 0}, LinesCase{"OneLineWithoutBreak", "a", 1},
                                         LinesCase{"CrLf", "a\r\nb\r\n", 2},
                                         LinesCase{"LastLineWithoutBreak", "a\r\nb", 2},
                                         LinesCase{"LineFeeds", "a\nb\n", 2},
                                         LinesCase{"LoneCarriageReturn", "a\rb", 2},
                                         LinesCase{"EmptyLines", "\r\n\r\n", 2}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(UsefulFiles, CountLinesInFileRaisesForAMissingFile) {
  EXPECT_THROW(CountLinesInFile(path(QStringLiteral("missing.txt"))), EInOutError);
}

TEST_F(UsefulFiles, CountLinesInFileReadsPastOneBuffer) {
  QByteArray content;
  // A line is 19 bytes, 380,000 in all. With a 16 KiB buffer, for example, the boundary at byte
  // 49,152 would fall between a CR and its LF, which must still count as one break.
  for (int i = 0; i < 20000; ++i)
    content += "line of some text\r\n";
  EXPECT_EQ(CountLinesInFile(write(QStringLiteral("long.txt"), content)), 20000);
}

TEST_F(UsefulFiles, TouchCreatesOnlyMissingFiles) {
  const QString file = path(QStringLiteral("new.flag"));
  EXPECT_TRUE(Touch(file));
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_EQ(QFileInfo(file).size(), 0);
  const QString kept = write(QStringLiteral("kept.txt"), "content");
  // False means the file was already there; its content stays as it was.
  EXPECT_FALSE(Touch(kept));
  EXPECT_EQ(read(kept), QByteArray("content"));
  EXPECT_THROW(Touch(path(QStringLiteral("no/such/folder/x"))), EInOutError);
}

TEST_F(UsefulFiles, SwapFilesExchangesContentsAndStampsBoth) {
  const QString a = write(QStringLiteral("Pic1.jpg"), "one");
  const QString b = write(QStringLiteral("Pic2.jpg"), "two");
  // Both files are dated back first, because a swap done by renaming alone would carry the 2001
  // date along and fail the lastModified checks.
  const QDateTime old(QDate(2001, 1, 1), QTime(12, 0));
  setModified(a, old);
  setModified(b, old);
  EXPECT_TRUE(SwapFiles(a, b));
  EXPECT_EQ(read(a), QByteArray("two"));
  EXPECT_EQ(read(b), QByteArray("one"));
  EXPECT_GT(QFileInfo(a).lastModified(), old);
  EXPECT_GT(QFileInfo(b).lastModified(), old);
  EXPECT_EQ(entries(), QStringList({"Pic1.jpg", "Pic2.jpg"})) << "no temporary file left";
}

TEST_F(UsefulFiles, SwapFilesWithAMissingPartnerKeepsTheFirstFile) {
  const QString a = write(QStringLiteral("Pic1.jpg"), "one");
  // The swap reports failure, and the first file must end up under its own name with its content,
  // even if it was moved aside on the way.
  EXPECT_FALSE(SwapFiles(a, path(QStringLiteral("Pic2.jpg"))));
  EXPECT_EQ(read(a), QByteArray("one"));
  EXPECT_EQ(entries(), QStringList({"Pic1.jpg"}));
}

TEST_F(UsefulFiles, GetFileListFollowsMaskOrderAndNameOrder) {
  // A folder whose name fits the *.jpg mask, to show that folders are left out of the list.
  QDir(dir.path()).mkpath(QStringLiteral("pics/folder.jpg"));
  write(QStringLiteral("pics/b.JPG"), "b");
  write(QStringLiteral("pics/a.jpg"), "a");
  write(QStringLiteral("pics/c.bmp"), "c");
  write(QStringLiteral("pics/d.txt"), "d");
  const QString folder = path(QStringLiteral("pics/"));
  QStringList list{"stale"};
  // Masks are separated by semicolons and the blank before one is ignored. Matches follow the
  // order of the masks and are sorted by name within a mask, so c.bmp precedes a.jpg. The "stale"
  // entry is gone because the list is replaced, not extended.
  EXPECT_TRUE(GetFileList(folder + "*.bmp ;" + folder + "*.jpg", list));
  EXPECT_EQ(list, QStringList({folder + "c.bmp", folder + "a.jpg", folder + "b.JPG"}));
  EXPECT_TRUE(GetFileList(folder + "*.jpg", list, true));
  EXPECT_EQ(list, QStringList({"a.jpg", "b.JPG"}));
  EXPECT_FALSE(GetFileList(folder + "*.doc", list, true));
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(UsefulFiles, GetFileListStarDotStarTakesNamesWithoutExtension) {
  write(QStringLiteral("README"), "r");
  write(QStringLiteral("a.txt"), "a");
  QStringList list;
  EXPECT_TRUE(GetFileList(path(QStringLiteral("*.*")), list, true));
  // README has no dot and still matches *.*. It comes after a.txt, so the order ignores case; by
  // character code "R" would sort before "a".
  EXPECT_EQ(list, QStringList({"a.txt", "README"}));
}

TEST_F(UsefulFiles, GetFileListSkipsFilesOlderThanTheSinceDate) {
  const QString oldFile = write(QStringLiteral("old.txt"), "o");
  write(QStringLiteral("new.txt"), "n");
  setModified(oldFile, QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
  QStringList list;
  EXPECT_TRUE(GetFileList(path(QStringLiteral("*.txt")), list, true, QDateTime(QDate(2010, 1, 1), QTime(0, 0))));
  EXPECT_EQ(list, QStringList({"new.txt"}));
}

TEST_F(UsefulFiles, DeleteAllFilesInDirectoryKeepsSubFolders) {
  write(QStringLiteral("a.tmp"), "a");
  write(QStringLiteral(".hidden"), "h");
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  write(QStringLiteral("sub/inner.txt"), "i");
  EXPECT_TRUE(DeleteAllFilesInDirectory(dir.path()));
  EXPECT_EQ(entries(), QStringList({"sub"}));
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("sub/inner.txt"))));
  // A folder that does not exist has nothing to delete and counts as success.
  EXPECT_TRUE(DeleteAllFilesInDirectory(path(QStringLiteral("missing"))));
}

TEST_F(UsefulFiles, DeleteFilesInListPassesOverFailures) {
  const QString a = write(QStringLiteral("a.txt"), "a");
  const QString b = write(QStringLiteral("b.txt"), "b");
  // The missing file in the middle neither stops the run, since b.txt after it is deleted too, nor
  // turns the result to false.
  EXPECT_TRUE(DeleteFilesInList({a, path(QStringLiteral("missing.txt")), b}));
  EXPECT_TRUE(entries().isEmpty());
}

struct RenameCase {
  const char *name;
  QString file, base, expected;
};

class ChangeFileNameTest : public testing::TestWithParam<RenameCase> {};

TEST_P(ChangeFileNameTest, KeepsFolderAndExtension) {
  EXPECT_EQ(ChangeFileName(GetParam().file, GetParam().base), GetParam().expected);
}

// The extension starts at the last dot of the file name itself: file.tar.gz keeps .gz, and the dot
// in the folder b.c is not taken for one.
INSTANTIATE_TEST_SUITE_P(Useful, ChangeFileNameTest,
                         testing::Values(RenameCase{"FolderAndExtension", "/data/pics/RE123.jpg", "RE124",
                                                    "/data/pics/RE124.jpg"},
                                         RenameCase{"LastExtensionOnly", "/a/file.tar.gz", "new", "/a/new.gz"},
                                         RenameCase{"DotInFolderOnly", "/a/b.c/file", "new", "/a/b.c/new"},
                                         RenameCase{"BareNameStaysBare", "file.txt", "new", "new.txt"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(Useful, CheckAppendBackSlashAddsOneSeparator) {
  EXPECT_EQ(CheckAppendBackSlash(QStringLiteral("/data/pics")), QStringLiteral("/data/pics/"));
  EXPECT_EQ(CheckAppendBackSlash(QStringLiteral("/data/pics/")), QStringLiteral("/data/pics/"));
  // An empty path also gets its separator and so becomes the root folder; callers with an optional
  // path must test for empty first.
  EXPECT_EQ(CheckAppendBackSlash(QString()), QStringLiteral("/"));
}

TEST(Useful, GetApplicationPathIsTheProgramFolder) {
  EXPECT_EQ(GetApplicationPath(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST(Useful, GetWindowsTemporyDirectoryPrefersTemp) {
  {
    // The inner block ends this scope, restoring TEMP, before the next one saves and removes it.
    EnvScope temp("TEMP", "/var/tmp/kivo");
    EXPECT_EQ(GetWindowsTemporyDirectory(), QStringLiteral("/var/tmp/kivo/"));
  }
  EnvScope temp("TEMP", QByteArray());
  EXPECT_EQ(GetWindowsTemporyDirectory(), QDir::tempPath() + QLatin1Char('/'));
}

TEST_F(UsefulFiles, GetSystemPathMapsShellFoldersToTheUsersFolders) {
  // The folders are derived from the XDG variables, so pointing these at the scratch folder makes
  // the expected paths known and keeps the user's own folders out of the test.
  EnvScope data("XDG_DATA_HOME", dir.path().toUtf8());
  EnvScope cache("XDG_CACHE_HOME", path(QStringLiteral("cache")).toUtf8());
  EXPECT_EQ(GetSystemPath(CSIDL_APPDATA), dir.path() + QLatin1Char('/'));
  EXPECT_EQ(GetSystemPath(CSIDL_FONTS), dir.path() + QStringLiteral("/fonts/"));
  EXPECT_EQ(GetSystemPath(CSIDL_INTERNET_CACHE), path(QStringLiteral("cache/")));
  EXPECT_EQ(GetSystemPath(CSIDL_WINDOWS), QString()) << "no counterpart here";
  // An unknown folder number gives an empty path, the same answer as a known one without a
  // counterpart.
  EXPECT_EQ(GetSystemPath(0x7777), QString());
}

TEST_F(UsefulFiles, InstallFontCopiesOnceIntoTheUsersFontFolder) {
  EnvScope data("XDG_DATA_HOME", path(QStringLiteral("home")).toUtf8());
  const QString font = write(QStringLiteral("Agency.ttf"), "not really a font");
  // The folder home/fonts does not exist yet, so the install has to create it. The content is not
  // checked to be a font.
  EXPECT_TRUE(InstallFont(font));
  const QString installed = path(QStringLiteral("home/fonts/Agency.ttf"));
  EXPECT_EQ(read(installed), QByteArray("not really a font"));
  // Never over an existing file of that name, whatever its case.
  const QString other = write(QStringLiteral("AGENCY.TTF"), "other");
  EXPECT_FALSE(InstallFont(other));
  EXPECT_EQ(read(installed), QByteArray("not really a font"));
  EXPECT_FALSE(InstallFont(path(QStringLiteral("missing.ttf"))));
}

TEST_F(UsefulFiles, DiskInFloppyDriveNeedsAMountedFolder) {
  // An ordinary existing folder is enough to count as a disk being present.
  EXPECT_TRUE(DiskInFloppyDrive(dir.path()));
  EXPECT_FALSE(DiskInFloppyDrive(path(QStringLiteral("unplugged"))));
  EXPECT_FALSE(DiskInFloppyDrive(QString()));
}

TEST(Useful, OleVariantToMemoryStreamHoldsTheBytesAtPositionZero) {
  // The explicit length keeps the zero byte and what follows; without it the array would end at
  // "abc". The variant is a temporary, so the stream must hold the bytes beyond this line.
  const auto stream = OleVariantToMemoryStream(QVariant(QByteArray("abc\0def", 7)));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->pos(), 0);
  EXPECT_EQ(stream->readAll(), QByteArray("abc\0def", 7));
  // A variant that holds no byte array gives a null pointer, not an empty stream.
  EXPECT_EQ(OleVariantToMemoryStream(QVariant(42)), nullptr);
  EXPECT_EQ(OleVariantToMemoryStream(QVariant()), nullptr);
}

TEST_F(UsefulFiles, SaveOleVariantToFileReplacesTheFile) {
  // The old content is longer than the new, so a write without truncation would leave its tail and
  // be noticed.
  const QString file = write(QStringLiteral("sent.dat"), "a much longer old content");
  EXPECT_TRUE(SaveOleVariantToFile(QVariant(QByteArray("new")), file));
  EXPECT_EQ(read(file), QByteArray("new"));
  // Text is not accepted as bytes, and the refusal leaves the existing file unchanged.
  EXPECT_FALSE(SaveOleVariantToFile(QVariant(QStringLiteral("text")), file));
  EXPECT_EQ(read(file), QByteArray("new"));
  EXPECT_FALSE(SaveOleVariantToFile(QVariant(QByteArray("x")), path(QStringLiteral("no/folder/x.dat"))));
}

}  // namespace
