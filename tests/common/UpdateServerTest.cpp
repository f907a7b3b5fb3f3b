// The version check of the self-update and where the update server's files lie.
#include "RowPrinting.h"
#include "TempSettings.h"
#include "common/KivoINIFile.h"
#include "common/UpdateServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace kivo;

namespace {

// Checks how a version text from the web is split into four numbers and weighed against the
// program's own version, how the upgrade question is worded, and how the update server's addresses
// come from the settings. Rows of this struct drive the parameterised test, where one text passes
// through parsing, packing into a single number, comparison and the question. The plain tests
// after it cover the packing, the full wording, the running version and the addresses.
struct UpdateVersionRow {
  const char *name;
  TVersionParts own;
  QString web;
  TVersionParts parsed;
  qint64 webNumber;
  bool recommended;
};

class UpdateVersionCheck : public testing::TestWithParam<UpdateVersionRow> {};

TEST_P(UpdateVersionCheck, SplitsTheWebTextAndComparesPartByPart) {
  const UpdateVersionRow &r = GetParam();
  const TVersionParts web = VersionFromText(r.web);
  EXPECT_EQ(web, r.parsed);
  EXPECT_EQ(BuildVersionNum(web), r.webNumber);
  EXPECT_EQ(r.own < web, r.recommended);
  const QString question = UpgradeQuestion(r.own, r.web);
  EXPECT_TRUE(question.endsWith(r.recommended ? QLatin1String("Do you want to upgrade? (Yes recommended)")
                                              : QLatin1String("Do you want to upgrade? (Not recommended)")))
      << question.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    UpdateServer, UpdateVersionCheck,
    testing::Values(
        UpdateVersionRow{"NewerRelease", {3, 1, 2, 15}, "3.1.10.0", {3, 1, 10, 0}, 3011000, true},
        UpdateVersionRow{"OlderMinor", {3, 1, 2, 15}, "3.0.99.99", {3, 0, 99, 99}, 3009999, false},
        // The single number would rank 3.1.2.150 (3,010,350) above 3.1.3.0 (3,010,300).
        UpdateVersionRow{"BuildPast99", {3, 1, 2, 150}, "3.1.3.0", {3, 1, 3, 0}, 3010300, true},
        UpdateVersionRow{"SameVersion", {3, 1, 2, 15}, "3.1.2.15", {3, 1, 2, 15}, 3010215, false},
        UpdateVersionRow{"BadPartAndTheRestAreZero", {3, 1, 2, 15}, "3.x.1.1", {3, 0, 0, 0}, 3000000, false},
        UpdateVersionRow{"Empty", {3, 1, 2, 15}, "", {0, 0, 0, 0}, 0, false},
        UpdateVersionRow{"LineEndFromTheServer", {3, 1, 2, 15}, "3.1.2.16\r\n", {3, 1, 2, 16}, 3010216, true},
        UpdateVersionRow{"MajorOnly", {3, 9, 9, 9}, "4", {4, 0, 0, 0}, 4000000, true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(UpdateServer, BuildVersionNumWeighsThePartsAsTheOldNumberDid) {
  EXPECT_EQ(BuildVersionNum(3, 1, 2, 15), 3010215);
  // A last part above 99 is neither cut nor refused but runs into the hundreds: 200 + 150 = 350.
  EXPECT_EQ(BuildVersionNum(TVersionParts{3, 1, 2, 150}), 3010350);
}

TEST(UpdateServer, TheQuestionShowsBothVersionsAsTheyAre) {
  EXPECT_EQ(UpgradeQuestion({3, 1, 2, 15}, QStringLiteral("3.1.10.0")),
            QStringLiteral("The version you are currently running is 3.1.2.15, the version available on the internet "
                           "is 3.1.10.0\nDo you want to upgrade? (Yes recommended)"));
}

TEST(UpdateServer, RunningVersionIsTheProgramsOwn) {
  const QString old = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("5.6.7.8"));
  const TVersionParts v = RunningVersion();
  // The application version is shared by the whole test program, so the old one goes back before
  // the check.
  QCoreApplication::setApplicationVersion(old);
  EXPECT_EQ(VersionText(v), QStringLiteral("5.6.7.8"));
}

TEST(UpdateServer, AddressesFollowTheMakersFolderLayout) {
  test::TempSettings settings;
  EXPECT_FALSE(ReadUpdateServer().IsSet());
  // The spaces and the closing slash are deliberate: the addresses below must come out without the
  // spaces and with a single slash after the port.
  kivoIni().writeString(QStringLiteral("Update"), QStringLiteral("BaseUrl"),
                        QStringLiteral(" http://127.0.0.1:8080/ "));
  const TUpdateServer server = ReadUpdateServer();
  ASSERT_TRUE(server.IsSet());
  EXPECT_EQ(server.Url(QStringLiteral("VendaraVersion.txt")),
            QStringLiteral("http://127.0.0.1:8080/varsk/vendara/VendaraVersion.txt"));
  EXPECT_EQ(server.Url(QStringLiteral("branding/acmehomes.bnd")),
            QStringLiteral("http://127.0.0.1:8080/varsk/vendara/branding/acmehomes.bnd"));
  // RootUrl leaves out the vendara folder that Url puts before the file name.
  EXPECT_EQ(server.RootUrl(server.PocketSetupPath),
            QStringLiteral("http://127.0.0.1:8080/varsk/PocketVendaraSetup.exe"));
  EXPECT_EQ(server.PackageName, QStringLiteral("VendaraUpdate.exe"));
  EXPECT_TRUE(server.PublicKey.isEmpty());

  // UpdatePath replaces both default folders, varsk/vendara, and its leading slash is not doubled.
  // The settings are read again because the earlier server object was filled before this write.
  kivoIni().writeString(QStringLiteral("Update"), QStringLiteral("UpdatePath"), QStringLiteral("/kivo/updates"));
  EXPECT_EQ(ReadUpdateServer().Url(QStringLiteral("VendaraVersion.txt")),
            QStringLiteral("http://127.0.0.1:8080/kivo/updates/VendaraVersion.txt"));
}

}  // namespace
