// "Copying Files": counts and sizes shown, cancel, folders created, nothing lost at the target.
#include "ui/CopyFilesForm.h"

#include "common/FileCopyJob.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "data/listings/MediaDir.h"
#include "ui/UsefulUi.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs real copies between folders of a temporary directory and checks the results on disk
// together with what the progress window showed. The copy calls block until they finish, so the
// tests follow them through the window's progressed signal, whose slots read the labels or press
// Cancel in the middle of a run. To connect in time they create the window first through the
// shared pointer fCopyFiles, which the copy then uses. After a run the window is either hidden or
// freed, depending on the call.
class CopyFiles : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString path(const QString &name) const { return dir.filePath(name); }
  // Creates the folders and a file of kilobytes * 1024 equal bytes, and returns the full path for
  // use as a source. A different fill character per file shows when contents are mixed up or an
  // old target survives. EXPECT is used because ASSERT needs a function returning void.
  QString make(const QString &name, int kilobytes, char fill) const {
    QDir().mkpath(QFileInfo(path(name)).absolutePath());
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(kilobytes * 1024, fill));
    return path(name);
  }
  // A missing or unreadable file gives an empty array, the same as an empty file. Comparing with
  // non-empty contents therefore also proves that the file exists.
  static QByteArray read(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Hidden and system files are included so that a temporary file left under such a name would be
  // noticed. QDir sorts by name by default, which makes the list comparable.
  QStringList entries(const QString &folder) const {
    return QDir(path(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }

  QTemporaryDir dir;
};

TEST_F(CopyFiles, ShowsTheTotalAndCountsTheRemainingFilesDown) {
  const QStringList sources{make("src/a.jpg", 10, 'a'), make("src/b.jpg", 20, 'b'), make("src/c.jpg", 30, 'c')};
  kivo::TfCopyFiles *form = kivo::CheckAndCreateForm(kivo::fCopyFiles);
  QStringList remaining;
  QString total;
  QObject::connect(form, &kivo::TfCopyFiles::progressed, form, [&] {
    total = form->findChild<QLabel *>("lTotalByteCount")->text();
    const QString r = form->findChild<QLabel *>("lRemainingFileCount")->text();
    // The signal can come several times per file, so a value is kept only when it changes. Three
    // files then give exactly 3, 2, 1, 0.
    if (remaining.isEmpty() || remaining.last() != r)
      remaining << r;
  });
  EXPECT_TRUE(kivo::CopyTheseFiles(sources, QStringList{path("dst/a.jpg"), path("dst/b.jpg"), path("dst/c.jpg")}));
  EXPECT_EQ(total, "60k");
  EXPECT_EQ(remaining, (QStringList{"3", "2", "1", "0"}));
  EXPECT_EQ(read(path("dst/c.jpg")), QByteArray(30 * 1024, 'c'));
  // The call with a list of targets only hides the window, so the pointer is still valid here and
  // the test deletes it itself.
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(entries("dst"), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));  // no temporary files left
  delete form;
}

TEST_F(CopyFiles, CancelDuringTheSecondFileKeepsWhatWasAtTheTarget) {
  const QStringList sources{make("src/a.jpg", 40, 'a'), make("src/b.jpg", 200, 'b'), make("src/c.jpg", 40, 'c')};
  // The second target exists already: a cancelled copy must not take it away.
  make("dst/b.jpg", 5, 'o');
  QWidget mainWindow;
  mainWindow.show();
  kivo::TfCopyFiles *form = kivo::CheckAndCreateForm(kivo::fCopyFiles);
  bool otherWindowsDisabled = false;
  QObject::connect(form, &kivo::TfCopyFiles::progressed, form, [&](qint64 done) {
    // The files take 40, 200 and 40 KB, so 80 KB done lies inside the second one, which runs from
    // 40 to 240. Asking Cancelled() keeps later signals from clicking again.
    if (done > 80 * 1024 && !form->Cancelled()) {
      // Has to be recorded during the copy, since the other windows are enabled again once the
      // call returns.
      otherWindowsDisabled = !mainWindow.isEnabled();
      QTest::mouseClick(form->findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
    }
  });
  EXPECT_FALSE(kivo::CopyTheseFiles(sources, path("dst")));
  EXPECT_TRUE(otherWindowsDisabled);
  EXPECT_TRUE(mainWindow.isEnabled());
  EXPECT_EQ(read(path("dst/a.jpg")), QByteArray(40 * 1024, 'a'));
  EXPECT_EQ(read(path("dst/b.jpg")), QByteArray(5 * 1024, 'o'));
  EXPECT_FALSE(QFile::exists(path("dst/c.jpg")));
  // The exact list also shows that the half-written second file left nothing under another name.
  EXPECT_EQ(entries("dst"), (QStringList{"a.jpg", "b.jpg"}));
  EXPECT_TRUE(kivo::fCopyFiles.isNull());  // the folder form frees its window
}

TEST_F(CopyFiles, MissingTargetFoldersAreCreated) {
  const QString source = make("a.txt", 1, 'x');
  EXPECT_TRUE(kivo::CopyTheseFiles(QStringList{source}, QStringList{path("deep/er/still/a.txt")}));
  EXPECT_EQ(read(path("deep/er/still/a.txt")), QByteArray(1024, 'x'));
}

TEST_F(CopyFiles, AFileIsNeverCopiedOntoItself) {
  const QString source = make("a.txt", 3, 'x');
  // The "./" makes the two paths differ as strings while naming the same file, so comparing the
  // strings alone would miss it. In the next call the folder form arrives at the source's own path
  // by adding its file name.
  EXPECT_THROW(kivo::CopyThisSingleFile(source, path("./a.txt")), kivo::EInOutError);
  EXPECT_THROW(kivo::CopyTheseFiles(QStringList{source}, dir.path()), kivo::EInOutError);
  // Opening the target for writing before the check would already have emptied the source.
  EXPECT_EQ(read(source), QByteArray(3 * 1024, 'x'));
}

// The exception must not skip the cleanup: the main window has to accept input again and the
// progress window must be gone. The first file was finished before the error and stays.
TEST_F(CopyFiles, AMissingSourceIsReportedAfterTheEarlierFiles) {
  QWidget mainWindow;
  mainWindow.show();
  const QStringList sources{make("a.txt", 1, 'a'), path("missing.txt")};
  EXPECT_THROW(kivo::CopyTheseFiles(sources, QStringList{path("out/a.txt"), path("out/m.txt")}), kivo::EInOutError);
  EXPECT_TRUE(mainWindow.isEnabled());
  EXPECT_TRUE(QFile::exists(path("out/a.txt")));
  // Accepts a freed window as well as a hidden one; the null check comes first so that isVisible()
  // is not called on a deleted object.
  EXPECT_FALSE(kivo::fCopyFiles && kivo::fCopyFiles->isVisible());
}

// If the source's permissions were carried over, the copy could not be written to later.
TEST_F(CopyFiles, AReadOnlySourceGivesAWritableCopy) {
  const QString source = make("ro.txt", 1, 'r');
  QFile::setPermissions(source, QFileDevice::ReadOwner);
  EXPECT_TRUE(kivo::CopyThisSingleFile(source, path("copy/ro.txt")));
  EXPECT_TRUE(QFileInfo(path("copy/ro.txt")).permissions() & QFileDevice::WriteOwner);
}

// The media folders live below the widget layer; once the window is installed their copies show it.
TEST_F(CopyFiles, MediaFolderCopyShowsTheWindow) {
  // Whether the variable existed is kept apart from its value, so that it can be removed again
  // afterwards and not left behind as an empty one.
  const bool hadConfig = qEnvironmentVariableIsSet("KIVO_CONFIG_DIR");
  const QByteArray oldConfig = qgetenv("KIVO_CONFIG_DIR");
  qputenv("KIVO_CONFIG_DIR", path("config").toUtf8());
  QDir().mkpath(path("config"));
  QFile ini(path("config/kivo.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(("[setup]\nmediadir=" + path("media") + "/\n").toUtf8());
  ini.close();
  // The file is written and closed before the reset, so that the next settings access finds the
  // media folder.
  kivo::resetKivoIni();
  // The folder name has more after "M1", yet the copy is asked for by "M1" alone, so the source
  // folder must be found by the start of its name.
  make("media/M1 Hill Road/plan.jpg", 20, 'p');
  make("media/M1 Hill Road/notes.txt", 1, 'n');

  kivo::installCopyFilesWindow();
  kivo::TfCopyFiles *form = kivo::CheckAndCreateForm(kivo::fCopyFiles);
  QStringList shownNames;
  QObject::connect(form, &kivo::TfCopyFiles::progressed, form, [&] {
    if (form->isVisible())
      shownNames << form->findChild<QLabel *>("lFileName")->text();
  });
  const bool copied = kivo::CopyMediaDir("M1", "M2");
  // The runner and the environment are restored before the checks, so a failed expectation cannot
  // leave them changed for later tests. The result waits in copied until then.
  kivo::setFileCopyRunner({});
  if (hadConfig)
    qputenv("KIVO_CONFIG_DIR", oldConfig);
  else
    qunsetenv("KIVO_CONFIG_DIR");
  kivo::resetKivoIni();

  EXPECT_TRUE(copied);
  // Several signals per file repeat its name. Once these are removed, the order of the two names
  // is the order of copying.
  shownNames.removeDuplicates();
  EXPECT_EQ(shownNames, (QStringList{"notes.txt", "plan.jpg"}));
  EXPECT_EQ(read(path("media/M2/plan.jpg")), QByteArray(20 * 1024, 'p'));
  EXPECT_TRUE(kivo::fCopyFiles.isNull());  // freed after the run
}

}  // namespace
