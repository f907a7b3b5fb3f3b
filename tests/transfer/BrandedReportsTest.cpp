// Branded report sets made by the test: the logo chosen, entries that try to leave the branded
// folder refused by name while the rest installs, the questions, fonts, and the folder guards
// that wipe nothing.
#include "transfer/BrandedReports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace kivo {
namespace BrandedReportsTest {

// One entry of a test archive, handed to writeSet in braces. The name is kept as bytes so that a
// test can store a path such as "../evil.qr2" exactly as written. {"a.qr2", "r"} leaves both flags
// false, and an entry sets at most one of them in practice: a fourth value alone makes a link,
// while a bare mode needs false before it.
struct SetEntry {
  QByteArray name;
  QByteArray data;
  bool link = false;      // a Unix symbolic link to `data`
  bool bareMode = false;  // permission bits only, no kind of file (as some zip writers store)
};

// Replaces the archive at `path`, so a loop may write one set after another under the same name.
// An ASSERT here ends this helper only, not the test that called it; the test is still marked as
// failed.
void writeSet(const QString &path, const QList<SetEntry> &entries) {
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const SetEntry &e : entries) {
    // The last argument 0 leaves the bytes with the caller. libzip reads them when the archive is
    // closed, so `entries` has to outlive zip_close; as a reference to the caller's list it does.
    zip_source_t *src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    // The raw flag stores the name's bytes untouched, without guessing or checking their encoding.
    const zip_int64_t i = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    ASSERT_GE(i, 0) << e.name.constData();
    // The upper 16 bits of the external attributes hold the Unix mode, so S_IFLNK placed there
    // marks the entry as a link and its data becomes the link's target.
    if (e.link)
      zip_file_set_external_attributes(z, zip_uint64_t(i), 0, 3, (S_IFLNK | 0777u) << 16);
    // 0600 has no file-type bits, so a check that insists on a regular file would turn this entry
    // down although it is an ordinary one.
    if (e.bareMode)
      zip_file_set_external_attributes(z, zip_uint64_t(i), 0, 3, 0600u << 16);
  }
  // The archive is put on disk here, so a failure to read a source or write the file shows at this
  // point and not when the entry is added.
  ASSERT_EQ(zip_close(z), 0);
}

// Gives empty bytes for a missing file as well as an empty one, so comparing the result with text
// also proves that the file is there.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lays out a small office in a temporary folder: reports, pictures and a protected data folder.
// The install settings point into it, and their callbacks write down what the installer asks and
// which fonts it hands over. Each test gets a fresh fixture, so the lists start empty.
class BrandedSet : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = QDir(tmp.path());
    install.Archive = root.filePath(QStringLiteral("acmehomes.bnd"));
    // The branded folder lies inside the report folder and is not made by SetUp; a test that needs
    // an earlier set creates it with put.
    install.Folders.Branded = root.filePath(QStringLiteral("reports/branded"));
    install.Folders.Reports = root.filePath(QStringLiteral("reports"));
    install.Folders.Pictures = root.filePath(QStringLiteral("pics1"));
    install.Folders.Protected << root.filePath(QStringLiteral("data"));
    install.CompanyName = QStringLiteral("Acme Realty");
    // `answer` is read when the question comes, so a test can change its reply between two runs. A
    // copy of `install` still reports to this fixture's lists.
    install.Ask = [this](const QString &q) {
      questions << q;
      return answer;
    };
    install.InstallFont = [this](const QString &font) {
      fonts << font;
      return true;
    };
    for (const char *f : {"reports", "pics1", "data"})
      root.mkpath(QLatin1String(f));
  }
  QString branded(const QString &name) const { return QDir(install.Folders.Branded).filePath(name); }
  QString picture(const QString &name) const { return QDir(install.Folders.Pictures).filePath(name); }
  // Makes the parent folders first, which is how a test brings the branded folder into being. The
  // file is closed, and so written out, when `f` goes out of scope.
  void put(const QString &path, const QByteArray &data = "old") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }

  QTemporaryDir tmp;
  QDir root;
  TBrandedInstall install;
  QStringList questions, fonts;
  bool answer = true;
};

// The name is the franchise in lower case without its blanks, plus ".bnd". A franchise of blanks
// alone gives an empty name, not a bare ".bnd".
TEST_F(BrandedSet, SetNameFromTheFranchise) {
  EXPECT_EQ(BrandedSetName(QStringLiteral("Acme Homes ")), QStringLiteral("acmehomes.bnd"));
  EXPECT_EQ(BrandedSetName(QStringLiteral("  ")), QString());
}

TEST_F(BrandedSet, CompanyPictureIsTheLogoAndHostileEntriesAreRefusedByName) {
  // "ACME REALTY.BMP" matches the company name "Acme Realty" whatever the case, and wins over
  // Branding.bmp. The last four entries are the ones to be refused.
  writeSet(install.Archive, {{"Listing.qr2", "report"},
                             {"ACME REALTY.BMP", "company"},
                             {"Branding.bmp", "generic", false, true},
                             {"Listing.Thumbnail", "thumb"},
                             {"Acme.TTF", "font"},
                             {"../evil.qr2", "evil"},
                             {"/tmp/absolute.qr2", "evil"},
                             {"sub/../../escape.qr2", "evil"},
                             {"linked.qr2", "/etc/passwd", true}});
  put(picture(QStringLiteral("BRANDING.JPG")));  // an older logo of another kind
  const TBrandedResult r = InstallBrandedReportSet(install);
  EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  EXPECT_FALSE(r.Stopped);
  EXPECT_TRUE(questions.isEmpty()) << "a new folder asks nothing";
  EXPECT_EQ(readAll(branded(QStringLiteral("Listing.qr2"))), QByteArray("report"));
  EXPECT_EQ(readAll(branded(QStringLiteral("Listing.Thumbnail"))), QByteArray("thumb"));
  // The logo is renamed to "branding" but keeps the entry's own extension, capitals included.
  EXPECT_EQ(r.Logo, QStringLiteral("branding.BMP"));
  EXPECT_EQ(readAll(picture(QStringLiteral("branding.BMP"))), QByteArray("company"));
  EXPECT_FALSE(QFileInfo::exists(picture(QStringLiteral("BRANDING.JPG")))) << "the old logo goes in any case";
  EXPECT_EQ(fonts, QStringList(branded(QStringLiteral("Acme.TTF"))));
  // Exactly four also shows that Branding.bmp, stored with permission bits only, was not taken for
  // something other than a file.
  ASSERT_EQ(r.Refused.size(), 4) << r.Refused.join(u'|').toStdString();
  for (const char *name : {"../evil.qr2", "/tmp/absolute.qr2", "sub/../../escape.qr2", "linked.qr2"})
    EXPECT_TRUE(r.Refused.join(u'|').contains(QLatin1String(name))) << name;
  // From reports/branded, "../evil.qr2" would land in reports. "sub/../../escape.qr2" would too,
  // since "sub/.." cancels out and one ".." is left.
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("reports/evil.qr2"))));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/absolute.qr2")));
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("reports/escape.qr2"))));
  // exists() follows links, so a link made to a file that is present would be noticed here.
  EXPECT_FALSE(QFileInfo(branded(QStringLiteral("linked.qr2"))).exists());
}

TEST_F(BrandedSet, LogoChoiceWithoutTheCompanyPicture) {
  struct Case {
    const char *name;
    QList<SetEntry> entries;
    const char *logo;  // copied as "branding" + its extension
    QByteArray data;
  };
  const QList<Case> cases = {
      {"first picture", {{"a.qr2", "r"}, {"Office.jpg", "office"}, {"Other.bmp", "other"}}, "branding.jpg", "office"},
      {"Branding.bmp over the first", {{"Office.jpg", "office"}, {"BRANDING.BMP", "brand"}}, "branding.BMP", "brand"},
      {"no pictures, no logo", {{"a.qr2", "r"}}, "", ""},
  };
  for (const Case &c : cases) {
    // Each case has to begin without a branded folder or a logo; reports left by the case before
    // would bring up the overwrite question. The installer must also make the picture folder again
    // by itself.
    QDir(install.Folders.Branded).removeRecursively();
    QDir(install.Folders.Pictures).removeRecursively();
    writeSet(install.Archive, c.entries);
    const TBrandedResult r = InstallBrandedReportSet(install);
    EXPECT_TRUE(r.Error.isEmpty()) << c.name;
    EXPECT_EQ(r.Logo, QLatin1String(c.logo)) << c.name;
    if (!c.data.isEmpty()) {
      EXPECT_EQ(readAll(picture(QLatin1String(c.logo))), c.data) << c.name;
    }
  }
}

// Three runs over the same folder: refused, accepted, then quiet. Each starts from what the run
// before left, so their order matters.
TEST_F(BrandedSet, AnEarlierSetIsAskedAboutThenWiped) {
  put(branded(QStringLiteral("Old.qr2")));
  put(branded(QStringLiteral("Old.JPG")));
  put(branded(QStringLiteral("keep.txt")));
  writeSet(install.Archive, {{"New.qr2", "new"}, {"Logo.bmp", "logo"}});
  // No to the overwrite: nothing touched.
  answer = false;
  TBrandedResult r = InstallBrandedReportSet(install);
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.value(0).startsWith(QLatin1String("You may have already installed branding")));
  EXPECT_TRUE(QFileInfo::exists(branded(QStringLiteral("Old.qr2"))));
  EXPECT_FALSE(QFileInfo::exists(branded(QStringLiteral("New.qr2"))));

  // Yes: the old reports and pictures go, other files stay; the logo is asked about.
  answer = true;
  questions.clear();
  r = InstallBrandedReportSet(install);
  // The first entry is compared with itself, so this line fixes the number of questions at two and
  // the wording of the second. The logo is asked about although the picture folder holds none yet.
  EXPECT_EQ(questions, QStringList({questions.value(0), QStringLiteral("Update Logofile?")}));
  EXPECT_FALSE(QFileInfo::exists(branded(QStringLiteral("Old.qr2"))));
  EXPECT_FALSE(QFileInfo::exists(branded(QStringLiteral("Old.JPG"))));
  EXPECT_TRUE(QFileInfo::exists(branded(QStringLiteral("keep.txt"))));
  EXPECT_TRUE(QFileInfo::exists(branded(QStringLiteral("New.qr2"))));
  EXPECT_EQ(r.Logo, QStringLiteral("branding.bmp"));

  // Quiet: no questions at all.
  questions.clear();
  // New.qr2 from the run before is in the folder, so without Quiet this run would have something
  // to ask about.
  install.Quiet = true;
  r = InstallBrandedReportSet(install);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(r.Logo, QStringLiteral("branding.bmp"));
}

TEST_F(BrandedSet, FolderGuardsDeleteNothing) {
  writeSet(install.Archive, {{"New.qr2", "new"}});
  struct Case {
    const char *name;
    QString branded;
    const char *reason;
  };
  // The folders here are unfit to be wiped: the report or picture folder itself, the data folder
  // or one above it, the root, the home, or none at all. "/" and the home are real folders of the
  // machine running the test, so the refusal has to come before anything is deleted.
  const QList<Case> cases = {
      {"the report folder", install.Folders.Reports, "ReportsDir = ReportsDirFirst"},
      {"the report folder with a trailing /", install.Folders.Reports + u'/', "ReportsDir = ReportsDirFirst"},
      {"the pictures folder", install.Folders.Pictures, "holds"},
      {"holding the data folder", root.path(), "holds"},
      {"the data folder", root.filePath(QStringLiteral("data")), "holds"},
      {"the root", QStringLiteral("/"), "holds"},
      {"the home", QDir::homePath(), "holds"},
      {"none set", QString(), "No branded report folder"},
  };
  for (const Case &c : cases) {
    // Put back for every case, so that a file lost in one case does not make the later ones fail
    // too.
    for (const char *f : {"reports/a.qr2", "pics1/a.jpg", "data/a.qr2", "a.qr2"})
      put(root.filePath(QLatin1String(f)));
    // A copy takes the unfit folder, and the fixture's own settings stay as SetUp made them for
    // the next case.
    TBrandedInstall in = install;
    in.Folders.Branded = c.branded;
    const TBrandedResult r = InstallBrandedReportSet(in);
    EXPECT_TRUE(r.Error.contains(QLatin1String(c.reason))) << c.name << ": " << r.Error.toStdString();
    EXPECT_TRUE(questions.isEmpty()) << c.name;
    for (const char *f : {"reports/a.qr2", "pics1/a.jpg", "data/a.qr2", "a.qr2"})
      EXPECT_TRUE(QFileInfo::exists(root.filePath(QLatin1String(f)))) << c.name << ": " << f;
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("reports/New.qr2")))) << c.name;
  }
}

TEST_F(BrandedSet, NotAnArchiveSaysSo) {
  put(install.Archive, "not a zip");
  const TBrandedResult r = InstallBrandedReportSet(install);
  EXPECT_TRUE(r.Error.contains(QLatin1String("cannot be read"))) << r.Error.toStdString();
  // The archive is found unreadable before the branded folder is made, so a bad download leaves no
  // empty folder behind.
  EXPECT_FALSE(QFileInfo::exists(install.Folders.Branded));
}

}  // namespace BrandedReportsTest
}  // namespace kivo
