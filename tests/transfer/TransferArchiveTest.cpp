// Transfer archives unpacked into a folder of the run's own, and nothing written anywhere else
// when an entry tries to leave it.
#include "transfer/TransferArchive.h"

#include "db/ModuleLoader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Builds zip archives entry by entry, including ones no ordinary packer would make, and runs them
// through the unpack and pack functions. Each test works in a temporary folder that already holds
// another run's files, and compares the files below it before and after, so a stray or lost file
// shows. Refused archives must leave no run folder behind and give an error naming the archive.
// One test also takes away the module that does the zip work and then gives it back.
struct ZipEntry {
  QByteArray name;
  QByteArray data;
  bool link = false;  // stored as a Unix symbolic link to `data`
  time_t mtime = 0;
  zip_uint32_t unixMode = 0;  // Unix external attributes to store, when not 0
};

// Replaces any archive already at the path, so a test can call it again with other entries. It
// returns void because the ASSERT macros need that.
void writeZip(const QString &path, const QList<ZipEntry> &entries) {
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const ZipEntry &e : entries) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only in zip_close,
    // so the entries have to live until then.
    zip_source_t *src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    // The raw flag stores the name bytes as they are, so names such as "../x" or "\x" get into the
    // archive. Overwriting applies to an identical name; Listings.db and LISTINGS.DB stay two
    // entries.
    const zip_int64_t i = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    ASSERT_GE(i, 0) << e.name.constData();
    if (e.link)
      zip_file_set_external_attributes(z, zip_uint64_t(i), 0, 3, (S_IFLNK | 0777u) << 16);
    // The 3 marks the attributes as Unix ones, and the mode belongs in their upper 16 bits, hence
    // the shift. This runs after the link case, so an entry with both set would keep unixMode.
    if (e.unixMode)
      zip_file_set_external_attributes(z, zip_uint64_t(i), 0, 3, e.unixMode << 16);
    if (e.mtime)
      zip_file_set_mtime(z, zip_uint64_t(i), e.mtime, 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Every file below `folder`, relative.
QStringList filesBelow(const QString &folder) {
  // Links and special files are listed as well, because of the System filter, but folders are not,
  // so an empty folder left behind does not show here. The result is sorted, as the iterator
  // promises no order.
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

class TransferArchiveTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    transfer = dir.filePath("KivoTransfer");
    ASSERT_TRUE(QDir().mkpath(transfer));
    // Another read's archive already unpacked there, which must survive.
    ASSERT_TRUE(QDir().mkpath(transfer + "/run-other"));
    QFile other(transfer + "/run-other/Listings.db");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("theirs");
  }
  QTemporaryDir dir;
  QString transfer;
};

TEST_F(TransferArchiveTest, UnpacksIntoAFreshFolderKeepingDatesAndBackslashFolders) {
  const QString zip = dir.filePath("transferdata.zip");
  // The seconds are even on purpose: zip stores times in steps of two seconds, so 30 comes back
  // exactly, where 31 would not.
  const time_t when = QDateTime(QDate(2007, 3, 3), QTime(10, 20, 30)).toSecsSinceEpoch();
  // The backslash in the second name has to act as a folder separator. "sub/" is a folder entry
  // and makes no file, so two files are expected from three entries.
  writeZip(zip, {{"Listings.db", "listings", false, when}, {"photos\\a.jpg", "jpeg"}, {"sub/", ""}});
  QString run, error;
  QStringList files;
  ASSERT_TRUE(UnpackTransferArchive(zip, transfer, run, error, &files)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(run).absolutePath() == QFileInfo(transfer).absoluteFilePath());
  EXPECT_EQ(filesBelow(run), (QStringList{"Listings.db", "photos/a.jpg"}));
  EXPECT_EQ(files.size(), 2);
  EXPECT_EQ(QFileInfo(run + "/Listings.db").lastModified().toSecsSinceEpoch(), qint64(when));
  QFile f(run + "/photos/a.jpg");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("jpeg"));

  // A second read gets a folder of its own; closing one removes only its own.
  QString second;
  ASSERT_TRUE(UnpackTransferArchive(zip, transfer, second, error)) << error.toStdString();
  EXPECT_NE(second, run);
  EXPECT_TRUE(RemoveRunFolder(run));
  EXPECT_FALSE(QFileInfo::exists(run));
  EXPECT_TRUE(QFileInfo::exists(second + "/Listings.db"));
  EXPECT_TRUE(QFileInfo::exists(transfer + "/run-other/Listings.db"));
  // Both the parent of the run folders and the folder above it are refused, so a wrong path passed
  // to the removal cannot take other runs with it.
  EXPECT_FALSE(RemoveRunFolder(transfer)) << "only a run's folder is removed";
  EXPECT_FALSE(RemoveRunFolder(dir.path()));
  EXPECT_TRUE(QFileInfo::exists(second));
}

struct Hostile {
  const char *name;
  QList<ZipEntry> entries;
  const char *message;
};

// GoogleTest finds this by the type of its argument and prints the case's name in place of a dump
// of the struct's bytes.
void PrintTo(const Hostile &h, std::ostream *os) { *os << h.name; }

class TransferArchiveHostileTest : public TransferArchiveTest, public testing::WithParamInterface<Hostile> {};

TEST_P(TransferArchiveHostileTest, RefusesAndWritesNothing) {
  const QString zip = dir.filePath("transferdata.zip");
  writeZip(zip, GetParam().entries);
  // Taken after the archive is written, so the archive itself is in both lists.
  const QStringList before = filesBelow(dir.path());
  QString run, error;
  EXPECT_FALSE(UnpackTransferArchive(zip, transfer, run, error));
  EXPECT_TRUE(run.isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("transferdata.zip"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QLatin1String(GetParam().message))) << error.toStdString();
  EXPECT_EQ(filesBelow(dir.path()), before) << "nothing written anywhere";
  // Checks for folders separately, since the list of files would miss a run folder that was
  // created and left empty.
  EXPECT_EQ(QDir(transfer).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"run-other"});
  EXPECT_FALSE(QFileInfo::exists("/x"));
}

// Each case pairs an archive with a piece of the message it must give. In DotDot a harmless entry
// stands before the bad one, so names have to be checked before anything is written. In
// DotDotBackslash the path goes one folder down and two up. The last two cases hold only if names
// are compared without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Transfer, TransferArchiveHostileTest,
    testing::Values(Hostile{"DotDot", {{"ok.db", "a"}, {"../x", "escaped"}}, "climbs out"},
                    Hostile{"DotDotBackslash", {{"a\\..\\..\\x", "escaped"}}, "climbs out"},
                    Hostile{"Absolute", {{"/x", "escaped"}}, "absolute path"},
                    Hostile{"AbsoluteBackslash", {{"\\x", "escaped"}}, "absolute path"},
                    Hostile{"DriveLetter", {{"C:\\x", "escaped"}}, "names a drive"},
                    Hostile{"Link", {{"evil", "/etc", true}, {"ok.db", "a"}}, "is a link"},
                    Hostile{"OneNameInTwoCases", {{"Listings.db", "a"}, {"LISTINGS.DB", "b"}}, "name one file"},
                    Hostile{"FileAndFolder", {{"a", "file"}, {"A/b", "inside"}}, "both a file and a folder"}));

TEST_F(TransferArchiveTest, PackedArchivesUnpackToTheSameFilesAndAFailedPackKeepsTheOldArchive) {
  QStringList files;
  for (const auto &[name, content] : {std::pair{"Listings.db", "listings"}, {"BUYERS.DB", "buyers"}}) {
    QFile f(dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    files << f.fileName();
  }
  const QString zip = dir.filePath("TransferData.zip");
  QString error;
  ASSERT_TRUE(PackTransferArchive(zip, files, error)) << error.toStdString();
  QString run;
  ASSERT_TRUE(UnpackTransferArchive(zip, transfer, run, error)) << error.toStdString();
  // The files were packed by full path but come back directly under the run folder, so the archive
  // holds their bare names.
  EXPECT_EQ(filesBelow(run), (QStringList{"BUYERS.DB", "Listings.db"}));
  QFile back(run + "/BUYERS.DB");
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), QByteArray("buyers"));

  // The archive's bytes are kept to show that neither failed pack touched it: one is given a
  // missing file, the other the same file twice.
  const QByteArray before = [&] {
    QFile f(zip);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  EXPECT_FALSE(PackTransferArchive(zip, {files[0], dir.filePath("gone.db")}, error));
  EXPECT_TRUE(error.contains(QStringLiteral("gone.db"))) << error.toStdString();
  EXPECT_FALSE(PackTransferArchive(zip, {files[0], files[0]}, error)) << "one name twice";
  QFile after(zip);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
}

TEST_F(TransferArchiveTest, EntriesWithPermissionsAloneArePlainFilesAndDevicesAreRefused) {
  // Python's zipfile, among others, stores the permission bits without the file type.
  const QString zip = dir.filePath("transferdata.zip");
  // The first mode has no file type bits at all and the second says regular file; both must count
  // as plain files. A test for the regular type alone would refuse the first.
  writeZip(zip, {{"Listings.db", "listings", false, 0, 0644u}, {"BUYERS.DB", "buyers", false, 0, S_IFREG | 0600u}});
  QString run, error;
  ASSERT_TRUE(UnpackTransferArchive(zip, transfer, run, error)) << error.toStdString();
  EXPECT_EQ(filesBelow(run), (QStringList{"BUYERS.DB", "Listings.db"}));

  // The same name and data now carry the type of a named pipe, so only the mode can be the reason
  // for the refusal.
  writeZip(zip, {{"Listings.db", "listings", false, 0, S_IFIFO | 0644u}});
  run.clear();
  EXPECT_FALSE(UnpackTransferArchive(zip, transfer, run, error));
  EXPECT_TRUE(error.contains(QStringLiteral("is not a plain file"))) << error.toStdString();
}

TEST_F(TransferArchiveTest, NotAZipIsRefused) {
  const QString zip = dir.filePath("transferdata.zip");
  QFile f(zip);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Starts with the signature of a zip entry but has no directory at its end, so looking at the
  // first bytes is not enough to tell an archive.
  f.write("PK\x03\x04 this is no archive");
  f.close();
  QString run, error;
  EXPECT_FALSE(UnpackTransferArchive(zip, transfer, run, error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("The transfer archive transferdata.zip cannot be read in:")));
  EXPECT_EQ(QDir(transfer).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"run-other"});
}

TEST_F(TransferArchiveTest, WithoutTheArchivesModuleUnpackingAndPackingNameItAndWriteNothing) {
  const QString zip = dir.filePath("transferdata.zip");
  writeZip(zip, {{"Listings.db", "listings"}});
  const QString packed = dir.filePath("TransferData.zip");
  QTemporaryDir nowhere;
  // Points the module search at an empty folder. writeZip calls libzip itself, so the archive
  // above does not depend on the module.
  SetOnDemandModuleFolders({nowhere.path()});
  // The setting outlives the test, so the guard restores the default folders even when an ASSERT
  // leaves early. It is dismissed further down, where the test restores them itself.
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  QString run, error;
  EXPECT_FALSE(UnpackTransferArchive(zip, transfer, run, error));
  EXPECT_EQ(error, QStringLiteral("The transfer archive transferdata.zip cannot be read in: "
                                  "The module kivo_zip is not installed."));
  EXPECT_EQ(QDir(transfer).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"run-other"});
  EXPECT_FALSE(PackTransferArchive(packed, {zip}, error));
  EXPECT_TRUE(error.contains(QStringLiteral("The module kivo_zip is not installed."))) << error.toStdString();
  EXPECT_FALSE(QFile::exists(packed));

  // Found again where the build puts it, the same run unpacks and packs.
  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  // The earlier failure must not be remembered: the module is looked for again once the folders
  // are back.
  ASSERT_TRUE(UnpackTransferArchive(zip, transfer, run, error)) << error.toStdString();
  EXPECT_EQ(filesBelow(run), QStringList{"Listings.db"});
  EXPECT_TRUE(PackTransferArchive(packed, {zip}, error)) << error.toStdString();
}

}  // namespace

// Thousands of entries in folders eight deep: every file unpacks, and a file named as one of
// their folders is found wherever it stands, before or after the entries inside it.
TEST_F(TransferArchiveTest, ManyNestedEntriesAreCheckedAgainstEveryFolderAbove) {
  QList<ZipEntry> entries;
  // Each level's folder is d0, d1 or d2, from i shifted right by the level, modulo 3. The number
  // in the file name keeps all 3000 names distinct.
  for (int i = 0; i < 3000; ++i) {
    QByteArray name;
    for (int level = 0; level < 8; ++level)
      name += "d" + QByteArray::number((i >> level) % 3) + "/";
    entries.append({name + "f" + QByteArray::number(i) + ".txt", QByteArray::number(i)});
  }
  const QString zip = dir.filePath("transferdata.zip");
  writeZip(zip, entries);
  QString run, error;
  ASSERT_TRUE(UnpackTransferArchive(zip, transfer, run, error)) << error.toStdString();
  EXPECT_EQ(filesBelow(run).size(), 3000);
  ASSERT_TRUE(RemoveRunFolder(run));
  // Entry 1234 lies in d1/d2/d2/d1/d2/d2/d1/d0. The next slash from position 6 is at 8, so the
  // shorter name is D1/D2/D2.
  const QByteArray folder = entries[1234].name.left(entries[1234].name.lastIndexOf('/'));
  const QByteArray upper = folder.left(folder.indexOf('/', 6)).toUpper();  // its first three folders, in capitals
  for (const QByteArray &clash : {folder, upper}) {
    // With the clashing file first, its folders come later; with it last, they are already known.
    // The check must find it either way and quote the file's name as stored, capitals included.
    for (const bool first : {true, false}) {
      QList<ZipEntry> hostile = entries;
      if (first)
        hostile.prepend({clash, "a file"});
      else
        hostile.append({clash, "a file"});
      writeZip(zip, hostile);
      EXPECT_FALSE(UnpackTransferArchive(zip, transfer, run, error)) << clash.constData();
      EXPECT_TRUE(error.contains(QLatin1String("\"%1\" is both a file and a folder").arg(QLatin1String(clash))))
          << error.toStdString();
    }
  }
}
