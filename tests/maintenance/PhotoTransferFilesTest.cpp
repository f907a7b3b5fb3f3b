// The photo transfer's rules: which pictures a search finds, their order, the incoming file-ID
// lines, where restored pictures land, which destinations are refused and how a disk is prepared.
#include "ScriptedDialogs.h"
#include "data/ListDataFixture.h"

#include "maintenance/DeleteFiles.h"
#include "maintenance/PhotoTransferFiles.h"

#include "archive/ArchiveFlag.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <ctime>

namespace kivo::test {
namespace PhotoTransferFilesTest {

const QDateTime kNow(QDate(2024, 3, 15), QTime(12, 0));

void writeFile(const QString &path, qint64 size, const QDateTime &modified) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(QByteArray(size, 'x'));
  f.close();
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

QStringList names(const QList<TFileData> &files) {
  QStringList out;
  for (const TFileData &f : files)
    out << f.Name;
  return out;
}

class TransferFind : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
  QTemporaryDir dir;
};

TEST_F(TransferFind, EachTypeTakesItsFiles) {
  writeFile(path("NINEHALF.jpg"), 10, kNow.addSecs(-qint64(9.5 * 86400)));
  writeFile(path("TEN.jpg"), 10, kNow.addDays(-10));
  writeFile(path("STOPDAY.jpg"), 10, QDateTime(QDate(2024, 3, 14), QTime(23, 30)));
  writeFile(path("STARTDAY.jpg"), 10, QDateTime(QDate(2024, 3, 12), QTime(0, 0)));
  writeFile(path("BEFORE.jpg"), 10, QDateTime(QDate(2024, 3, 11), QTime(23, 59)));
  writeFile(path("EMPTY.jpg"), 0, kNow);
  writeFile(path("BIG.jpg"), 2048, kNow);
  writeFile(path("LIMIT.jpg"), 2047, kNow);
  writeFile(path("OTHER.txt"), 10, kNow);
  struct Case {
    const char *what;
    TTransferFilter filter;
    QStringList expected;
  };
  TTransferFilter dateOnly;
  dateOnly.Now = kNow;
  dateOnly.DaysBack = 10;
  TTransferFilter range = dateOnly;
  range.Type = ptDateRange;
  range.RangeStart = QDate(2024, 3, 12);
  range.RangeStop = QDate(2024, 3, 14);
  TTransferFilter all = dateOnly;
  all.Type = ptAll;
  TTransferFilter sized = all;
  sized.IgnoreFilesOver = true;
  sized.IgnoreFilesOverKb = 2;
  const Case cases[] = {
      {"Date Only: 9.5 days found, 10 not",
       dateOnly,
       {"BEFORE.jpg", "BIG.jpg", "LIMIT.jpg", "NINEHALF.jpg", "STARTDAY.jpg", "STOPDAY.jpg"}},
      {"Date Range: both days included", range, {"STARTDAY.jpg", "STOPDAY.jpg"}},
      {"All: never an empty file",
       all,
       {"BEFORE.jpg", "BIG.jpg", "LIMIT.jpg", "NINEHALF.jpg", "STARTDAY.jpg", "STOPDAY.jpg", "TEN.jpg"}},
      {"size limit: below the limit only",
       sized,
       {"BEFORE.jpg", "LIMIT.jpg", "NINEHALF.jpg", "STARTDAY.jpg", "STOPDAY.jpg", "TEN.jpg"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QList<TFileData> found;
    ASSERT_TRUE(FindTransferFiles(found, dir.path(), QStringLiteral("*.JPG"), c.filter));
    EXPECT_EQ(names(found), c.expected);
  }
  TTransferFilter today = dateOnly;
  today.Type = ptDateRange;
  today.RangeStart = today.RangeStop = QDate(2024, 3, 15);
  QList<TFileData> found;
  FindTransferFiles(found, dir.path(), QStringLiteral("*.jpg"), today);
  EXPECT_EQ(names(found), (QStringList{"BIG.jpg", "LIMIT.jpg"}));  // changed today after midnight
  EXPECT_EQ(found.value(0).Path, dir.path() + QStringLiteral("/BIG.jpg"));
  EXPECT_FALSE(FindTransferFiles(found, path("missing"), QStringLiteral("*.jpg"), all));
}

// The office's own days count, wherever it is: a file written at half past midnight on the 15th in
// Auckland (still the 14th in UTC) is found by a range of the 15th, with the time it was written.
TEST_F(TransferFind, DaysAreLocalDays) {
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "Pacific/Auckland");
  tzset();
  const auto restore = qScopeGuard([&] {
    if (hadZone)
      qputenv("TZ", zone);
    else
      qunsetenv("TZ");
    tzset();
  });
  const QDateTime written(QDate(2024, 3, 15), QTime(0, 30));
  ASSERT_EQ(written.toUTC().date(), QDate(2024, 3, 14)) << "the time zone was not taken";
  writeFile(path("EARLY.jpg"), 10, written);
  TTransferFilter f;
  f.Type = ptDateRange;
  f.Now = written.addDays(1);
  f.RangeStart = f.RangeStop = QDate(2024, 3, 15);
  QList<TFileData> found;
  FindTransferFiles(found, dir.path(), QStringLiteral("*.jpg"), f);
  ASSERT_EQ(names(found), QStringList{QStringLiteral("EARLY.jpg")});
  EXPECT_EQ(found[0].Date, written);
  EXPECT_EQ(found[0].Date.toLocalTime().date(), QDate(2024, 3, 15));
  f.RangeStart = f.RangeStop = QDate(2024, 3, 14);
  found.clear();
  FindTransferFiles(found, dir.path(), QStringLiteral("*.jpg"), f);
  EXPECT_TRUE(found.isEmpty());
}

TEST_F(TransferFind, ByDataTakesRefsUpToTheirWidth) {
  writeFile(path("ABCDEFGHIJKL.jpg"), 10, kNow);   // a 12-character Ref: 16 characters with ".jpg"
  writeFile(path("ABCDEFGHIJKLM.jpg"), 10, kNow);  // 13: never a Ref
  writeFile(path("ab12.jpg"), 10, kNow);
  writeFile(path("NOTAREF.jpg"), 10, kNow);
  TTransferFilter f;
  f.Type = ptAll;
  f.Now = kNow;
  f.ByData = true;
  f.Refs = QSet<QString>{QStringLiteral("ABCDEFGHIJKL"), QStringLiteral("ABCDEFGHIJKLM"), QStringLiteral("AB12")};
  QList<TFileData> found;
  FindTransferFiles(found, dir.path(), QStringLiteral("*.JPG"), f);
  EXPECT_EQ(names(found), (QStringList{"ABCDEFGHIJKL.jpg", "ab12.jpg"}));
  // A lookup that failed leaves every name of the width taken.
  f.Refs.reset();
  found.clear();
  FindTransferFiles(found, dir.path(), QStringLiteral("*.JPG"), f);
  EXPECT_EQ(names(found), (QStringList{"ABCDEFGHIJKL.jpg", "NOTAREF.jpg", "ab12.jpg"}));
}

TEST_F(TransferFind, ArchiveAttributeIsClearedByABackupMark) {
  writeFile(path("A.jpg"), 10, kNow);
  writeFile(path("B.jpg"), 10, kNow.addDays(-30));
  ArchiveMarks marks(ArchiveMarks::Store::StateFile);
  ASSERT_TRUE(marks.clearArchiveAttribute(path("A.jpg"), ArchiveMarks::stampOf(path("A.jpg"))));
  TTransferFilter f;
  f.Now = kNow;
  f.Marks = &marks;
  f.Type = ptArchiveAttribute;
  QList<TFileData> found;
  FindTransferFiles(found, dir.path(), QStringLiteral("*.jpg"), f);
  EXPECT_EQ(names(found), QStringList{"B.jpg"});
  f.Type = ptDateAttribute;  // B is too old, A archived
  found.clear();
  FindTransferFiles(found, dir.path(), QStringLiteral("*.jpg"), f);
  EXPECT_TRUE(found.isEmpty());
}

TEST(TransferSort, NameSizeAndDateBothWays) {
  const auto file = [](const char *name, qint64 size, const QDateTime &date) {
    TFileData d;
    d.Name = QLatin1String(name);
    d.Size = size;
    d.Date = date;
    return d;
  };
  const QList<TFileData> files{file("b.jpg", 300, kNow.addDays(-3)), file("B.jpg", 100, kNow),
                               file("a.jpg", 200, kNow.addDays(-1).addSecs(-3600))};
  const struct {
    char key;
    bool descending;
    QStringList expected;
  } cases[] = {
      {'N', false, {"B.jpg", "a.jpg", "b.jpg"}}, {'N', true, {"b.jpg", "a.jpg", "B.jpg"}},
      {'S', false, {"B.jpg", "a.jpg", "b.jpg"}}, {'S', true, {"b.jpg", "a.jpg", "B.jpg"}},
      {'D', false, {"b.jpg", "a.jpg", "B.jpg"}}, {'D', true, {"B.jpg", "a.jpg", "b.jpg"}},
  };
  for (const auto &c : cases) {
    QList<TFileData> sorted = files;
    SortFileData(sorted, QChar::fromLatin1(c.key), c.descending);
    EXPECT_EQ(names(sorted), c.expected) << c.key << c.descending;
  }
  // Dates compare in whole days: 23 hours apart are equal.
  EXPECT_EQ(CompareFileData(file("x", 0, kNow), file("y", 0, kNow.addSecs(-23 * 3600)), u'D', false), 0);
}

TEST(TransferFileList, SplitAtTheFirstTabAndEquals) {
  QStringList n, d, s;
  SplitFileList(
      {QStringLiteral("c:\\pics1\\a.jpg\t1234=567"), QStringLiteral("x=y.jpg\t99=1=2"), QStringLiteral("bare")}, &n, &d,
      &s);
  EXPECT_EQ(n, (QStringList{"c:\\pics1\\a.jpg", "x=y.jpg", "bare"}));
  EXPECT_EQ(d, (QStringList{"1234", "99", ""}));
  EXPECT_EQ(s, (QStringList{"567", "1=2", ""}));
  QStringList only;
  SplitFileList({QStringLiteral("a\t1=2")}, &only, nullptr, nullptr);
  EXPECT_EQ(only, QStringList{"a"});
}

TEST(TransferRestoreTarget, BelowTheInwardDestination) {
  QTemporaryDir dir;
  const QString dest = dir.filePath(QStringLiteral("photos"));
  ASSERT_TRUE(QDir().mkpath(dest + QStringLiteral("/Pic2")));
  const struct {
    const char *stored, *title;
    QString expected;  // empty: refused
  } cases[] = {
      {"c:\\pics1\\pic2\\x.jpg", "c:\\pics1\\", dest + QStringLiteral("/Pic2/x.jpg")},  // an old Windows path
      {"C:\\PICS1\\PIC3\\X.JPG", "c:\\pics1\\", dest + QStringLiteral("/PIC3/X.JPG")},  // case kept
      {"/home/kivo/pics1/AB12.jpg", "/home/kivo/pics1/", dest + QStringLiteral("/AB12.jpg")},
      {"/home/kivo/pics1/pic2/ab12.jpg", "/HOME/KIVO/PICS1", dest + QStringLiteral("/Pic2/ab12.jpg")},
      {"/home/kivo/pics1/../etc/x.jpg", "/home/kivo/pics1/", QString()},
      {"/home/kivo/other/x.jpg", "/home/kivo/pics1/", QString()},
      {"/home/kivo/pics1/x.jpg", "", QString()},  // no title
      {"/home/kivo/pics1/", "/home/kivo/pics1/", QString()},
  };
  for (const auto &c : cases) {
    QString why;
    const std::optional<QString> target =
        PhotoRestoreTarget(QLatin1String(c.stored), QLatin1String(c.title), dest, &why);
    EXPECT_EQ(target.value_or(QString()), c.expected) << c.stored;
    EXPECT_EQ(why.isEmpty(), !c.expected.isEmpty()) << c.stored << " " << why.toStdString();
  }
}

TEST(TransferDestination, SourcePicturesAndDataFoldersAreRefused) {
  QTemporaryDir dir;
  const QString pictures = dir.filePath(QStringLiteral("pics1"));
  const QString data = dir.filePath(QStringLiteral("data"));
  QDir().mkpath(pictures + QStringLiteral("/pic2"));
  QDir().mkpath(data);
  QDir().mkpath(dir.filePath(QStringLiteral("removable")));
  const QStringList guarded{pictures + u'/', pictures, data};
  EXPECT_FALSE(TransferDestinationProblem(pictures + u'/', guarded).isEmpty());
  EXPECT_FALSE(TransferDestinationProblem(pictures + QStringLiteral("/pic2"), guarded).isEmpty());
  EXPECT_FALSE(TransferDestinationProblem(dir.path(), guarded).isEmpty());  // holds them
  EXPECT_FALSE(TransferDestinationProblem(QString(), guarded).isEmpty());
  EXPECT_TRUE(TransferDestinationProblem(dir.filePath(QStringLiteral("removable")), guarded).isEmpty());
  EXPECT_TRUE(TransferDestinationProblem(dir.filePath(QStringLiteral("pics10")), guarded).isEmpty());
}

class TransferSettings : public ShellTest {};

TEST_F(TransferSettings, DefaultsSaveAndTheFloppyFolder) {
  TPhotoTransferSettings s;
  s.Load();
  EXPECT_EQ(s.BackupDestination, QStringLiteral("a:\\"));
  EXPECT_EQ(s.BackupDestinationFolder(), RemovableMediaFolder());
  EXPECT_EQ(s.IncludePatterns, (QStringList{"*.BMP", "*.JPG"}));
  EXPECT_EQ(s.MediaSizeValue(), kFloppySize);
  s.MediaSize = QStringLiteral("lots");
  s.IgnoreFilesOverNum = QStringLiteral("x");
  EXPECT_EQ(s.MediaSizeValue(), kFloppySize);
  EXPECT_EQ(s.IgnoreFilesOverValue(), 1000);
  QTemporaryDir settings;
  s.SettingsDir = settings.path() + u'/';
  s.BackupType = ptDateRange;
  s.MediaSize = QString::number(kZipDriveSize);
  s.IncludePatterns = {QStringLiteral("*.JPG"), QStringLiteral("*.PNG")};
  ASSERT_TRUE(s.Save());
  EXPECT_TRUE(QFile::exists(ConfigDir() + QStringLiteral("PhotoTransfers.ini")));
  TPhotoTransferSettings again;
  IniFile(TPhotoTransferSettings::FileName())
      .writeString(QStringLiteral("SETUP"), QStringLiteral("SettingsDir"), settings.path() + u'/');
  again.Load();
  EXPECT_EQ(again.BackupType, int(ptDateRange));
  EXPECT_EQ(again.MediaSizeValue(), kZipDriveSize);
  EXPECT_EQ(again.IncludePatterns, s.IncludePatterns);
}

TEST_F(TransferSettings, ListingRefsForByData) {
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "ab12"}});
  addRow("LISTINGS", {{"Code", 2}, {"Ref", "CD34"}});
  int width = 0;
  const std::optional<QSet<QString>> refs = ListingRefs(&width);
  ASSERT_TRUE(refs.has_value());
  EXPECT_EQ(*refs, (QSet<QString>{"AB12", "CD34"}));
  EXPECT_EQ(width, 12);
}

class DeleteFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("PhotoTransfer.bck")), 10, kNow);
    writeFile(dir.filePath(QStringLiteral("old.002")), 10, kNow);
  }
  QStringList left() const { return ListFolderEntries(dir.path()); }
  QTemporaryDir dir;
  ScriptedDialogs script;
};

TEST_F(DeleteFiles, FourAnswers) {
  const QString kind = QString::fromLatin1(deleteFilesKind);
  script.expect(kind).answerFields(No);
  EXPECT_TRUE(DoDeleteFiles(dir.path(), 0));
  EXPECT_EQ(left().size(), 2);
  script.expect(kind).answerFields(Abort);
  EXPECT_FALSE(DoDeleteFiles(dir.path(), 0));
  EXPECT_EQ(left().size(), 2);
  script.expect(kind).answerFields(Retry);
  script.expect(kind).answerFields(Yes);
  EXPECT_TRUE(DoDeleteFiles(dir.path(), 0));
  EXPECT_TRUE(left().isEmpty());
  const QList<Prompt> &seen = script.seen();
  ASSERT_EQ(seen.size(), 4);
  EXPECT_EQ(seen[0].fields.value(QStringLiteral("files")).toStringList(),
            (QStringList{"PhotoTransfer.bck", "old.002"}));
  EXPECT_EQ(seen[0].caption, QStringLiteral("Delete Files"));
  // Nothing there: nothing asked.
  EXPECT_TRUE(DoDeleteFiles(dir.path(), 0));
  EXPECT_EQ(script.seen().size(), 4);
}

TEST_F(DeleteFiles, AnEntryThatCannotBeDeletedAsks) {
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("keep/inner")));
  script.expect(QString::fromLatin1(deleteFilesKind)).answerFields(Yes);
  script.expect(QStringLiteral("message"), QStringLiteral("Could not delete file, abort?")).answer(Yes);
  EXPECT_FALSE(DoDeleteFiles(dir.path(), 0));
  // Abort at the folder: what came before it went, the rest stayed.
  EXPECT_EQ(left(), (QStringList{"keep", "old.002"}));
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("keep/inner"))).isDir());
  script.expect(QString::fromLatin1(deleteFilesKind)).answerFields(Yes);
  script.expect(QStringLiteral("message"), QStringLiteral("Could not delete file, abort?")).answer(No);
  EXPECT_TRUE(DoDeleteFiles(dir.path(), 0));
}

TEST_F(DeleteFiles, LowSpaceLetsTheUserDecide) {
  script.expect(QString::fromLatin1(deleteFilesKind)).answerFields(No).times(2);
  const qint64 tooMuch = qint64(1) << 60;
  script.expect(QStringLiteral("message"), QStringLiteral("Possibly insufficient Disk Space")).answer(Ignore);
  EXPECT_TRUE(DoDeleteFiles(dir.path(), tooMuch));
  script.expect(QStringLiteral("message"), QStringLiteral("Possibly insufficient Disk Space")).answer(Abort);
  EXPECT_FALSE(DoDeleteFiles(dir.path(), tooMuch));
  // Enough room: not asked.
  script.expect(QString::fromLatin1(deleteFilesKind)).answerFields(No);
  EXPECT_TRUE(DoDeleteFiles(dir.path(), 1));
}

}  // namespace PhotoTransferFilesTest
}  // namespace kivo::test
