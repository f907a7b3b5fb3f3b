// The shipped folder's look-up and the copy that fills an office's folder without replacing its files.
#include "RowPrinting.h"
#include "common/ShippedFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kivo;

namespace ShippedFilesTest_ {

void writeFile(const QString &path, const QByteArray &content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(content);
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace ShippedFilesTest_

using namespace ShippedFilesTest_;

TEST(ShippedFiles, TheEnvironmentNamesTheFolderAndTheBuildTreeCopyIsFoundWithoutIt) {
  QTemporaryDir dir;
  qputenv("KIVO_SHARE_DIR", dir.path().toUtf8());
  EXPECT_EQ(ShippedDataFolder(), QDir::cleanPath(dir.path()) + u'/');
  qunsetenv("KIVO_SHARE_DIR");
  // Test programs sit deep in the build tree: the build's own copy answers for them.
  const QString share = ShippedDataFolder();
  ASSERT_FALSE(share.isEmpty());
  EXPECT_TRUE(QFile::exists(share + QStringLiteral("defaults.ini"))) << share.toStdString();
}

TEST(ShippedFiles, CopiesOnlyWhatTheTargetLacksInAnyCaseAndNeverReplaces) {
  QTemporaryDir dir;
  const QString from = dir.filePath(QStringLiteral("share/"));
  const QString to = dir.filePath(QStringLiteral("office/help/"));
  QDir().mkpath(from + QStringLiteral("sub"));
  writeFile(from + QStringLiteral("Page.html"), "shipped page");
  writeFile(from + QStringLiteral("new.html"), "shipped new");
  writeFile(from + QStringLiteral("sub/deeper.html"), "not copied");

  // First run: the folder is made and both files arrive; subfolders are not walked.
  EXPECT_EQ(CopyMissingShippedFiles(from, to), (QStringList{QStringLiteral("new.html"), QStringLiteral("Page.html")}));
  EXPECT_EQ(readFile(to + QStringLiteral("Page.html")), "shipped page");
  EXPECT_FALSE(QFile::exists(to + QStringLiteral("sub")));

  // The office edits one and renames another's case: neither is touched, nothing is copied twice.
  writeFile(to + QStringLiteral("Page.html"), "office's page");
  QFile::rename(to + QStringLiteral("new.html"), to + QStringLiteral("NEW.HTML"));
  EXPECT_TRUE(CopyMissingShippedFiles(from, to).isEmpty());
  EXPECT_EQ(readFile(to + QStringLiteral("Page.html")), "office's page");
  EXPECT_FALSE(QFile::exists(to + QStringLiteral("new.html")));

  // No shipped folder: nothing to do, no error.
  EXPECT_TRUE(CopyMissingShippedFiles(dir.filePath(QStringLiteral("none")), to).isEmpty());
}

TEST(ShippedFiles, AFolderThatCannotBeMadeIsNamed) {
  QTemporaryDir dir;
  const QString from = dir.filePath(QStringLiteral("share/"));
  QDir().mkpath(from);
  writeFile(from + QStringLiteral("a.html"), "x");
  writeFile(dir.filePath(QStringLiteral("blocker")), "a file where the folder should be");
  try {
    CopyMissingShippedFiles(from, dir.filePath(QStringLiteral("blocker/help/")));
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("blocker"))) << e.what();
  }
}
