// The alias check: which folders are asked for, what is proposed, and what OK and Cancel leave.
#include "ScriptedDialogs.h"
#include "TempSettings.h"

#include "common/KivoINIFile.h"
#include "shell/CheckAlias.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::ScriptedDialogs;

namespace {

// Runs the alias check on temporary settings with each prompt answered from a script. A case's row
// says which folders are set beforehand, which prompts must appear and what is answered; the test
// writes the settings, queues the prompts, calls DoCheckAlias and then compares the result, the
// stored settings and the folders on disk. AliasFixture supplies the data root and reads the
// [Setup] keys, and the tests without cases use it directly.
class AliasFixture : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  QString root() const { return tmp.root(); }
  QString setting(const char *key) const { return kivoIni().readString("Setup", key); }

  kivo::test::TempSettings tmp;
};

// One prompt the check is expected to show and how it is answered ("{root}" is the data root).
struct AliasPrompt {
  const char *alias;
  DlgButton button;
  const char *typed;
};

// One run of the check: the state before, the conversation, and the state after. An empty prompts
// list means nothing may be asked.
struct AliasCase {
  const char *name;
  const char *dataDir;  // [Setup] DataDir before the check; nullptr for none
  const char *tmpDir;
  bool postgres;
  std::vector<AliasPrompt> prompts;
  bool result;
  const char *dataAfter;  // "{root}" is the data root; nullptr: unset
  const char *tmpAfter;
};

class AliasCheckTest : public AliasFixture, public ::testing::WithParamInterface<AliasCase> {
protected:
  // root() ends with a separator, so "{root}data/" becomes root() + "data/" with no slash to add.
  // Text without the mark, such as "shared", passes through unchanged.
  QString expand(const char *text) const { return QString::fromUtf8(text).replace("{root}", root()); }
};

TEST_P(AliasCheckTest, AsksForMissingFoldersInOrder) {
  const AliasCase &c = GetParam();
  // A null pointer leaves the key unwritten, which differs from writing an empty value.
  if (c.dataDir)
    kivoIni().writeString("Setup", "DataDir", expand(c.dataDir));
  if (c.tmpDir)
    kivoIni().writeString("Setup", "TmpDir", expand(c.tmpDir));
  if (c.postgres)
    kivoIni().writeString("Database", "Engine", "PostgreSQL");

  // Must exist before DoCheckAlias runs, so that its prompts meet the script.
  ScriptedDialogs dialogs;
  for (const AliasPrompt &p : c.prompts)
    dialogs.expect("input", "Where is your data Directory?")
        .caption(QStringLiteral("Alias %1 Does not exist").arg(p.alias))
        .answer(p.button, expand(p.typed));
  EXPECT_EQ(DoCheckAlias(), c.result);
  dialogs.verify();

  // Every prompt proposes the data root's "data" folder.
  for (const Prompt &p : dialogs.seen())
    EXPECT_EQ(p.value, root() + "data") << qPrintable(p.caption);
  // An unset key is compared with a null QString. Qt treats null and empty strings as equal, so
  // either one passes.
  EXPECT_EQ(setting("DataDir"), c.dataAfter ? expand(c.dataAfter) : QString());
  EXPECT_EQ(setting("TmpDir"), c.tmpAfter ? expand(c.tmpAfter) : QString());
  // A folder given at a prompt is created.
  for (const AliasPrompt &p : c.prompts) {
    // KIVO is kept in DataDir, and the other alias used in the cases, tmp, in TmpDir.
    const QString written = setting(QLatin1String(p.alias) == "KIVO" ? "DataDir" : "TmpDir");
    // A blank answer confirmed with OK stores nothing, so there is no folder to look for. The
    // empty check matters because QDir takes an empty path as the current directory, which would
    // make the test pass for nothing.
    if (p.button == Ok && !written.isEmpty()) {
      EXPECT_TRUE(QDir(written).exists()) << qPrintable(written);
    }
  }
}

// The rows fix these rules: KIVO is asked before tmp, and a refused KIVO ends the check without
// asking for tmp. Answers are stored with a closing slash, so "{root}data" becomes "{root}data/",
// and the relative "shared" becomes "{root}shared/". Two spaces count as no folder, even with OK.
// With PostgreSQL, KIVO is not asked for and DataDir stays unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasCheckTest,
    ::testing::Values(
        AliasCase{"KivoMissingCancelledTmpNotAsked",
                  nullptr,
                  nullptr,
                  false,
                  {{"KIVO", Cancel, ""}},
                  false,
                  nullptr,
                  nullptr},
        AliasCase{"KivoPresentTmpMissingProposesData",
                  "{root}data/",
                  nullptr,
                  false,
                  {{"tmp", Ok, "{root}data"}},
                  true,
                  "{root}data/",
                  "{root}data/"},
        AliasCase{"BothMissingBothGiven",
                  nullptr,
                  nullptr,
                  false,
                  {{"KIVO", Ok, "{root}office/data"}, {"tmp", Ok, "{root}local/tmp/"}},
                  true,
                  "{root}office/data/",
                  "{root}local/tmp/"},
        AliasCase{"TmpCancelled", "{root}data/", nullptr, false, {{"tmp", Cancel, ""}}, false, "{root}data/", nullptr},
        AliasCase{"EmptyAnswerIsNoFolder", nullptr, nullptr, false, {{"KIVO", Ok, "  "}}, false, nullptr, nullptr},
        AliasCase{"RelativeAnswerUnderTheDataRoot",
                  nullptr,
                  "{root}tmp/",
                  false,
                  {{"KIVO", Ok, "shared"}},
                  true,
                  "{root}shared/",
                  "{root}tmp/"},
        AliasCase{"PostgresKivoCountsAsPresent",
                  nullptr,
                  nullptr,
                  true,
                  {{"tmp", Ok, "{root}data"}},
                  true,
                  nullptr,
                  "{root}data/"},
        AliasCase{"BothPresentNothingAsked", "{root}d/", "{root}t/", false, {}, true, "{root}d/", "{root}t/"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AliasFixture, AliasNamesMatchWithoutCase) {
  kivoIni().writeString("Setup", "TmpDir", root() + "tmp/");
  EXPECT_TRUE(AliasConfigured("TMP"));
  EXPECT_TRUE(AliasConfigured("tmp"));
  // Only TmpDir has been written, so kivo is known but has no folder yet.
  EXPECT_FALSE(AliasConfigured("kivo"));
  EXPECT_FALSE(AliasConfigured("KivoTransfer"));
  ScriptedDialogs dialogs;  // an alias with no folder setting asks nothing
  EXPECT_FALSE(DoCreateAlias("Elsewhere", root()));
}

TEST_F(AliasFixture, DataFolderFollowsTheSettingElseTheProposal) {
  EXPECT_EQ(ConfiguredDataFolder(), root() + "data/");
  // Written without a closing slash on purpose: the function adds it, so callers can append a file
  // name directly.
  kivoIni().writeString("Setup", "DataDir", root() + "office");
  EXPECT_EQ(ConfiguredDataFolder(), root() + "office/");
}

}  // namespace
