// Names resolved without regard to case: part by part, folders apart from files, listings kept.
#include "common/Useful.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kivo;

namespace {

// Checks how names typed in any case are matched to the entries really on disk. The fixture lays
// out names that differ in case alone, which needs a case-sensitive file system, and the tests
// resolve against them through PathResolver, which keeps folder listings between calls, and
// through the single look-up FindEntryNoCase.
class UsefulPaths : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    touch("Data/Contact.DB");
    touch("Data/PICS");  // a file, beside the folder of the same name in another case
    QDir().mkpath(path("Data/Pics"));
    touch("Data/Note.txt");
    touch("Data/note.txt");
  }
  QString path(const QString &rel) const { return dir.path() + u'/' + rel; }
  void touch(const QString &rel) const {
    // Missing parent folders are made first, since opening a file for writing does not create
    // them.
    QDir().mkpath(QFileInfo(path(rel)).absolutePath());
    QFile f(path(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << rel.toStdString();
  }
  QTemporaryDir dir;
};

struct ResolveRow {
  const char *name;
  QStringList parts;
  bool lastIsFolder;
  const char *expected;  // below the scratch folder
};

class PathsResolve : public UsefulPaths, public testing::WithParamInterface<ResolveRow> {};

TEST_P(PathsResolve, PartByPart) {
  const ResolveRow &row = GetParam();
  PathResolver r;
  EXPECT_EQ(r.resolve(dir.path(), row.parts, row.lastIsFolder), path(row.expected));
  // The same resolver now starts from the root, so the parts of the scratch path are looked up as
  // well.
  EXPECT_EQ(r.resolveAbsolute(dir.path() + u'/' + row.parts.join(u'/'), row.lastIsFolder), path(row.expected))
      << "the scratch folder's own path exists as it is spelt";
}

// An exact spelling wins over another case, but the kind of entry counts first: "pics" is the file
// PICS or the folder Pics depending on lastIsFolder. After a missing part nothing more is looked
// up, so CONTACT.DB below New keeps its capitals.
INSTANTIATE_TEST_SUITE_P(
    Rows, PathsResolve,
    testing::Values(ResolveRow{"ExistingPartsTakeTheirOwnSpelling", {"data", "contact.db"}, false, "Data/Contact.DB"},
                    ResolveRow{"LastPartAsAFile", {"DATA", "pics"}, false, "Data/PICS"},
                    ResolveRow{"LastPartAsAFolder", {"DATA", "pics"}, true, "Data/Pics"},
                    ResolveRow{"InnerPartsAreFolders", {"data", "PICS", "x.jpg"}, false, "Data/Pics/x.jpg"},
                    ResolveRow{"MissingPartKeepsItsSpellingAndSoDoesTheRest",
                               {"data", "New", "CONTACT.DB"},
                               false,
                               "Data/New/CONTACT.DB"},
                    ResolveRow{"ExactSpellingFirst", {"Data", "note.txt"}, false, "Data/note.txt"},
                    ResolveRow{"ExactSpellingFirstEitherWay", {"Data", "Note.txt"}, false, "Data/Note.txt"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(UsefulPaths, ResolverListsEachFolderOnceAndLearnsWhatItsOwnerCreates) {
  PathResolver r;
  // This first call lists Data, and that listing answers until noteCreated adds a name or forget
  // drops it.
  EXPECT_EQ(r.resolve(dir.path(), {"data", "later.txt"}), path("Data/later.txt"));
  touch("Data/Later.TXT");
  EXPECT_EQ(r.resolve(dir.path(), {"data", "later.txt"}), path("Data/later.txt")) << "listed once";
  r.noteCreated(path("Data"), "Later.TXT", false);
  EXPECT_EQ(r.resolve(dir.path(), {"data", "later.txt"}), path("Data/Later.TXT"));
  touch("Data/Other.TXT");
  // Without this the kept listing, made before Other.TXT existed, would return the name as it was
  // asked for.
  r.forget();
  EXPECT_EQ(r.resolve(dir.path(), {"data", "other.txt"}), path("Data/Other.TXT"));
}

TEST_F(UsefulPaths, FindEntryNoCaseTellsFoldersFromFiles) {
  // The spelling PICS exists exactly, but as a file, so the folder Pics is the answer.
  EXPECT_EQ(FindEntryNoCase(path("Data"), "PICS", true), path("Data/Pics"));
  EXPECT_EQ(FindEntryNoCase(path("Data"), "pics", false), path("Data/PICS"));
  EXPECT_EQ(FindEntryNoCase(path("Data"), "note.txt", false), path("Data/note.txt"));
  EXPECT_TRUE(FindEntryNoCase(path("Data"), "contact.db", true).isEmpty()) << "a file is no folder";
  EXPECT_TRUE(FindEntryNoCase(path("Data"), "missing.jpg", false).isEmpty());
}

}  // namespace
