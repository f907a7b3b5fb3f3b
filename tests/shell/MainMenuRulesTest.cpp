// The main menu's decisions without widgets: the Read in Data plan over a folder's files, the
// rolling-picture folder, its rename and clear rules, the presentations launcher's choice, the
// report categories and the website address.
#include "shell/MainMenuRules.h"

#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Writes a one-byte file, so the entry really exists for rules that list or stat a folder. Rights
// in extra are added to those the file got when it was created. An ASSERT in a helper leaves only
// the helper, so a test goes on after a failed open with the failure recorded.
void mainMenuRulesTouch(const QString &path, QFileDevice::Permissions extra = {}) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
  f.close();
  if (extra)
    f.setPermissions(f.permissions() | extra);
}

// ---- The Read in Data plan

struct PlanCase {
  const char *name;
  QStringList files;  // made in the source folder ("dir/" makes a folder)
  // Handed straight to PlanReadIn as its second argument; with false the plan is the Hub alone,
  // even when restatch.txt lies in the folder.
  bool usable;
  // kind:file,file  one entry per call, in order
  QStringList calls;
};
// GoogleTest finds this overload by argument lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const PlanCase &c, std::ostream *os) { *os << c.name; }

// These spellings are the test's own and must match the ones in the expected calls below. The
// switch has no default, so a compiler can warn when a kind is added without a name here; "?" is
// left for a value outside the enumeration.
QString kindName(ReadInKind kind) {
  switch (kind) {
  case ReadInKind::PhotoTransfer: return "Photo";
  case ReadInKind::ProductTransfer: return "Product";
  case ReadInKind::AuditTransfer: return "Audit";
  case ReadInKind::BrandedReports: return "Branded";
  case ReadInKind::PublishingProfiles: return "Profiles";
  case ReadInKind::Pictures: return "Pictures";
  case ReadInKind::BrackleyListings: return "BrackleyListings";
  case ReadInKind::RealBase: return "RealBase";
  case ReadInKind::BrackleySales: return "BrackleySales";
  case ReadInKind::Vision: return "Vision";
  case ReadInKind::Hub: return "Hub";
  }
  return "?";
}

class ReadInPlanTest : public ::testing::TestWithParam<PlanCase> {};

// Builds the folder, flattens the plan to one string per call, such as "Pictures:a.bmp,b.JPG", and
// compares the whole list, so a missing, extra or misplaced call fails.
TEST_P(ReadInPlanTest, FindsEachReadInsFilesInOrderElseTheHub) {
  QTemporaryDir dir;
  for (const QString &f : GetParam().files) {
    if (f.endsWith('/'))
      ASSERT_TRUE(QDir(dir.path()).mkpath(f));
    else
      mainMenuRulesTouch(dir.filePath(f));
  }
  QStringList seen;
  // The folder is passed with its closing slash, the form ReadInDataSource gives it.
  for (const ReadInCall &call : PlanReadIn(dir.path() + '/', GetParam().usable)) {
    QStringList names;
    for (const QString &f : call.files) {
      // Only bare names go into the compared strings, so the folder part is checked here; both
      // sides are made absolute first so that they compare as text.
      EXPECT_EQ(QFileInfo(f).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
      names << QFileInfo(f).fileName();
    }
    // A call without files is written as its kind alone, which is how the Hub appears.
    seen << kindName(call.kind) + (names.isEmpty() ? QString() : ':' + names.join(','));
  }
  EXPECT_EQ(seen, GetParam().calls);
}

// The EveryKind case makes its files in nearly the reverse of the expected order, so the order
// must come from the plan. Pictures of both masks share one call sorted by name: z.jpg, a.jpg,
// m.bmp become a.jpg,m.bmp,z.jpg. The Hub appears only where no other read-in was found. Case
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, ReadInPlanTest,
    ::testing::Values(
        PlanCase{"EmptyFolderOpensTheHub", {}, true, {"Hub"}},
        PlanCase{"UnusableSourceOpensTheHubWhateverItHolds", {"restatch.txt"}, false, {"Hub"}},
        PlanCase{"OnlyAnotherTextFileOpensTheHub", {"notes.txt"}, true, {"Hub"}},
        PlanCase{"ProductThenAuditAndNoHub",
                 {"restatch.txt", "transferdata.zip"},
                 true,
                 {"Product:transferdata.zip", "Audit:restatch.txt"}},
        PlanCase{"NamesMatchWithoutRegardToCase",
                 {"PHOTOTRANSFER.BCK", "Branding.bnd", "Vision.ZIP"},
                 true,
                 {"Photo:PHOTOTRANSFER.BCK", "Branded:Branding.bnd", "Vision:Vision.ZIP"}},
        PlanCase{"EveryKindInTheDispatchersOrder",
                 {"vision.zip", "brackleysales.zip", "RealBaseTransfer.zip", "brackleytransfer.zip", "a.bmp", "b.JPG",
                  "one.ipo", "BRANDING.BND", "restatch.txt", "transferdata.zip", "PhotoTransfer.bck"},
                 true,
                 {"Photo:PhotoTransfer.bck", "Product:transferdata.zip", "Audit:restatch.txt", "Branded:BRANDING.BND",
                  "Profiles:one.ipo", "Pictures:a.bmp,b.JPG", "BrackleyListings:brackleytransfer.zip",
                  "RealBase:RealBaseTransfer.zip", "BrackleySales:brackleysales.zip", "Vision:vision.zip"}},
        PlanCase{"PicturesOfBothMasksTogether", {"z.jpg", "a.jpg", "m.bmp"}, true, {"Pictures:a.jpg,m.bmp,z.jpg"}},
        PlanCase{"FoldersWithAReadInsNameAreNotFiles", {"transferdata.zip/", "pics.jpg/"}, true, {"Hub"}}),
    [](const auto &row) { return std::string(row.param.name); });

// The two lists together hold all eleven kinds that kindName knows; a new kind belongs in one of
// them.
TEST(ReadInPlan, OnlyTheZipReadInsNeedTheTransferFolder) {
  for (ReadInKind k : {ReadInKind::ProductTransfer, ReadInKind::BrackleyListings, ReadInKind::RealBase,
                       ReadInKind::BrackleySales, ReadInKind::Vision})
    EXPECT_TRUE(NeedsTransferAlias(k)) << kindName(k).toStdString();
  for (ReadInKind k : {ReadInKind::PhotoTransfer, ReadInKind::AuditTransfer, ReadInKind::BrandedReports,
                       ReadInKind::PublishingProfiles, ReadInKind::Pictures, ReadInKind::Hub})
    EXPECT_FALSE(NeedsTransferAlias(k)) << kindName(k).toStdString();
}

// ---- The source setting

class ReadInSourceTest : public ::testing::Test {
protected:
  // Both folders are redirected to temporary ones, so the floppy setting resolves to a path the
  // test knows and no real folder is read.
  void SetUp() override {
    qputenv("KIVO_REMOVABLE_DIR", removable.path().toUtf8());
    qputenv("KIVO_DATA_ROOT", root.path().toUtf8());
  }
  // The environment belongs to the whole process, so the variables must go before another test
  // runs.
  void TearDown() override {
    qunsetenv("KIVO_REMOVABLE_DIR");
    qunsetenv("KIVO_DATA_ROOT");
  }
  // Made anew for each test and deleted with the fixture, after TearDown has dropped the variables
  // that name them.
  QTemporaryDir removable, root;
};

// The drive letter may be of either case, and the backslash, slash or nothing after it makes no
// difference. Paths are compared through absolutePath because the returned folder carries a
// closing slash, which is checked separately.
TEST_F(ReadInSourceTest, FloppyDriveInAnyCaseIsTheRemovableMediaFolder) {
  for (const char *setting : {"a:\\", "A:\\", "a:", "A:/"}) {
    const ReadInSource s = ReadInDataSource(QString::fromLatin1(setting));
    EXPECT_EQ(QDir(s.folder).absolutePath(), QDir(removable.path()).absolutePath()) << setting;
    EXPECT_TRUE(s.folder.endsWith('/')) << setting;
  }
}

TEST_F(ReadInSourceTest, AnotherFolderIsUsableOnlyWhenItExists) {
  const QString there = root.filePath("incoming");
  // The folder is named even when it is not usable, and gets its closing slash.
  ReadInSource s = ReadInDataSource(there);
  EXPECT_FALSE(s.usable);
  EXPECT_EQ(s.folder, there + '/');
  ASSERT_TRUE(QDir().mkpath(there));
  // Now the setting already ends in a slash, and it must not be doubled.
  s = ReadInDataSource(there + '/');
  EXPECT_TRUE(s.usable);
  EXPECT_EQ(s.folder, there + '/');
}

// ---- Rolling pictures

TEST(RollingPictures, FolderIsEmptyWhenTheMediaSettingIs) {
  // An empty setting must give an empty result; simply appending the name would give
  // "/RollingPicture", a folder at the root of the file system.
  EXPECT_EQ(RollingPictureDir(QString()), QString());
  EXPECT_EQ(RollingPictureDir(QStringLiteral("/")), QString());  // the getters' form of an empty setting
  EXPECT_EQ(RollingPictureDir(QStringLiteral("/data/media/")), QStringLiteral("/data/media/RollingPicture"));
  EXPECT_EQ(RollingPictureDir(QStringLiteral("/data/media")), QStringLiteral("/data/media/RollingPicture"));
}

// One answer to the rename question: either a target is expected and no message, or the target is
// empty and the message says why.
struct RenameCase {
  const char *name;
  const char *answer;
  const char *target;  // relative to the media folder; empty: refused
  const char *message;
};
void PrintTo(const RenameCase &c, std::ostream *os) { *os << c.name; }

class RenameTest : public ::testing::TestWithParam<RenameCase> {};

// The media folder holds RollingPicture, the folder to be renamed, and Taken, so that an answer
// can collide with either.
TEST_P(RenameTest, OnePlainNewFolderNameOrNothing) {
  QTemporaryDir media;
  ASSERT_TRUE(QDir(media.path()).mkpath("RollingPicture"));
  ASSERT_TRUE(QDir(media.path()).mkpath("Taken"));
  const RenameCase &c = GetParam();
  // Starts with a text so that an accepted name is seen to clear an earlier error, not merely to
  // leave it alone.
  QString error = QStringLiteral("stale");
  const QString target = RollingPictureRenameTarget(media.path() + '/', QString::fromUtf8(c.answer), &error);
  if (*c.target) {
    EXPECT_EQ(target, media.filePath(QString::fromUtf8(c.target)));
    EXPECT_TRUE(error.isEmpty());
  } else {
    EXPECT_TRUE(target.isEmpty()) << target.toStdString();
    EXPECT_EQ(error, QString::fromUtf8(c.message));
  }
}

// Shared by the five cases whose answer is not one plain name, "." among them.
const char kNotPlain[] = "Enter one folder name, without \"/\", \"\\\" or \"..\"";

// Blanks inside a name are accepted, as "Open Home 2024" shows. Answering the folder's present
// name is refused like any other existing folder.
INSTANTIATE_TEST_SUITE_P(
    Answers, RenameTest,
    ::testing::Values(RenameCase{"Empty", "", "", "You have not supplied a directory name"},
                      RenameCase{"SubFolder", "a/b", "", kNotPlain}, RenameCase{"Backslash", "a\\b", "", kNotPlain},
                      RenameCase{"Parent", "..", "", kNotPlain}, RenameCase{"Dot", ".", "", kNotPlain},
                      RenameCase{"AbsolutePath", "/x", "", kNotPlain},
                      RenameCase{"Existing", "Taken", "", "This directory already Exists"},
                      RenameCase{"ItselfExists", "RollingPicture", "", "This directory already Exists"},
                      RenameCase{"PlainNewName", "Open Home 2024", "Open Home 2024", ""}),
    [](const auto &row) { return std::string(row.param.name); });

// Of the five entries directly inside, the plain file, the hidden file and both links go; only the
// real subfolder stays, with its content.
TEST(RollingPictures, ClearDeletesOnlyRegularFilesDirectlyInside) {
  QTemporaryDir root;
  const QString folder = root.filePath("RollingPicture");
  ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
  mainMenuRulesTouch(folder + "/page1.bmp");
  mainMenuRulesTouch(folder + "/.hidden.bmp");
  mainMenuRulesTouch(folder + "/sub/kept.bmp");
  mainMenuRulesTouch(root.filePath("outside.bmp"));
  ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere")));
  mainMenuRulesTouch(root.filePath("elsewhere/kept.bmp"));
  // One link leads to a file and one to a folder, both outside; following either while deleting
  // would destroy a file that must be kept.
  ASSERT_TRUE(QFile::link(root.filePath("outside.bmp"), folder + "/link.bmp"));
  ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), folder + "/linkdir"));

  EXPECT_TRUE(ClearFolderFiles(folder));
  // Hidden and System are in the filter so that a dot file or a dangling link left behind would be
  // listed and fail the comparison.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"sub"});
  EXPECT_TRUE(QFile::exists(folder + "/sub/kept.bmp"));
  EXPECT_TRUE(QFile::exists(root.filePath("outside.bmp")));  // the link went, not its target
  EXPECT_TRUE(QFile::exists(root.filePath("elsewhere/kept.bmp")));
  // A folder that does not exist has nothing to clear and counts as success.
  EXPECT_TRUE(ClearFolderFiles(root.filePath("missing")));
}

// ---- Presentations

TEST(Presentations, NoFolderNoProgramOrTheExecutable) {
  // Walks one folder through the outcomes: absent, present but empty, holding files that cannot be
  // started, and at last holding the executable.
  QTemporaryDir root;
  EXPECT_EQ(PlanPresentations(root.filePath("none")).outcome, PresentationPlan::NoFolder);
  // Qt takes an empty path for the current directory, so the rule has to treat it as no folder
  // itself.
  EXPECT_EQ(PlanPresentations(QString()).outcome, PresentationPlan::NoFolder);

  const QString folder = root.filePath("Presentations");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(PlanPresentations(folder).outcome, PresentationPlan::NoProgram);
  // The Windows program cannot run here, and a file without the execute right is no program.
  mainMenuRulesTouch(folder + "/VendaraPresentations.exe", QFile::ExeOwner);
  // Made without the execute right, so the right name alone does not make it a program.
  mainMenuRulesTouch(folder + "/VendaraPresentations");
  EXPECT_EQ(PlanPresentations(folder).outcome, PresentationPlan::NoProgram);

  // setPermissions replaces the whole set, so reading and writing are named again beside the
  // execute right. This is the only change between NoProgram and Start.
  QFile(folder + "/VendaraPresentations").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const PresentationPlan plan = PlanPresentations(folder);
  EXPECT_EQ(plan.outcome, PresentationPlan::Start);
  EXPECT_EQ(plan.program, QFileInfo(folder + "/VendaraPresentations").absoluteFilePath());
  // The plan's folder ends in a slash although it was passed without one.
  EXPECT_EQ(plan.folder, folder + '/');
}

// A folder normally carries the execute right too, as the right to enter it, so the rule must also
// ask for a file.
TEST(Presentations, AFolderNamedLikeTheProgramIsNoProgram) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("VendaraPresentations"));
  EXPECT_EQ(PlanPresentations(root.path()).outcome, PresentationPlan::NoProgram);
}

// ---- Reports and the website

TEST(Reports, ManagersReportsOnlyWhileTheOfficeActs) {
  // "O" is the office's code and adds M in front of P; a salesperson's code and an empty one both
  // get P alone.
  EXPECT_EQ(ReportCategories(QStringLiteral("O")), QStringLiteral("MP"));
  EXPECT_EQ(ReportCategories(QStringLiteral("A")), QStringLiteral("P"));
  EXPECT_EQ(ReportCategories(QString()), QStringLiteral("P"));
}

// Blanks around the address are trimmed before the scheme is looked for. The mailto case has a
// scheme without "//", so looking for "://" would not be enough.
TEST(Website, HttpOnlyInFrontOfAnAddressWithoutAScheme) {
  EXPECT_EQ(WebsiteAddress(QStringLiteral("www.example.co.nz")), QStringLiteral("http://www.example.co.nz"));
  EXPECT_EQ(WebsiteAddress(QStringLiteral(" https://example.co.nz/x ")), QStringLiteral("https://example.co.nz/x"));
  EXPECT_EQ(WebsiteAddress(QStringLiteral("http://example.co.nz")), QStringLiteral("http://example.co.nz"));
  EXPECT_EQ(WebsiteAddress(QStringLiteral("ftp://files.example.co.nz")), QStringLiteral("ftp://files.example.co.nz"));
  EXPECT_EQ(WebsiteAddress(QStringLiteral("mailto:office@example.co.nz")),
            QStringLiteral("mailto:office@example.co.nz"));
  EXPECT_EQ(WebsiteAddress(QString()), QString());
}

}  // namespace
