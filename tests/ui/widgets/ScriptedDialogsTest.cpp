// The scripted answerer that every test uses in place of the on-screen dialogs.
#include "ScriptedDialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using kivo::test::ScriptedDialogs;

// Each expectation matches on the kind plus part of the text, or a regular expression for it:
// "data Directory" fits the longer question, and "Alias KIVO" fits the longer caption. The prompts
// go through the same helper functions the program calls, so this checks their return values as
// well as the scripted matching.
TEST(ScriptedDialogs, AnswersMatchingPromptsAndRecordsThem) {
  ScriptedDialogs d;
  d.expect("message", "Password incorrect").answer(kivo::Ok);
  d.expect("input", "data Directory").caption("Alias KIVO").answer(kivo::Ok, "/srv/data");
  d.expect("message", QRegularExpression("^Delete \\d+ rows\\?$")).answer(kivo::No);

  kivo::showMessage("Password incorrect");
  QString folder = "/proposed";
  EXPECT_TRUE(kivo::inputQuery("Alias KIVO Does not exist", "Where is your data Directory?", folder));
  EXPECT_EQ(folder, "/srv/data");
  EXPECT_FALSE(kivo::confirm("Delete 12 rows?"));

  ASSERT_EQ(d.seen().size(), 3);
  // The record holds the prompt as it was asked, so its value is the proposed folder and not the
  // "/srv/data" given in answer.
  EXPECT_EQ(d.seen()[1].value, "/proposed");
  EXPECT_TRUE(d.saw("message", "Password"));
  EXPECT_FALSE(d.saw("folder"));
  EXPECT_EQ(d.pending(), 0);
}

// The message prompt comes first although its expectation was added second. One expectation with
// times(2) serves both custom prompts, and pending() reaches 0 only once the second is answered.
TEST(ScriptedDialogs, MatchesOutOfOrderAndRepeats) {
  ScriptedDialogs d;
  d.expect("TfDataFileCodeError").answer(kivo::Retry).times(2);
  d.expect("message", "first").answer(kivo::Yes);
  // A prompt kind without a helper function is built by hand and handed straight to the installed
  // service.
  kivo::Prompt custom;
  custom.kind = "TfDataFileCodeError";
  custom.caption = "Serious Data File Error";
  EXPECT_EQ(kivo::messageDlg("first", kivo::MsgType::Confirmation, kivo::YesNo), kivo::Yes);
  EXPECT_EQ(kivo::dialogs().ask(custom).button, kivo::Retry);
  EXPECT_EQ(kivo::dialogs().ask(custom).button, kivo::Retry);
  EXPECT_EQ(d.pending(), 0);
}

// An expectation without answer() still counts as accepted: the call returns true and the folder
// passed in keeps its value.
TEST(ScriptedDialogs, WithoutAnswerGivesOkAndTheProposedValue) {
  ScriptedDialogs d;
  d.expect("folder");
  QString folder = "/home/agent/pics1";
  EXPECT_TRUE(kivo::selectFolder("Choose", folder));
  EXPECT_EQ(folder, "/home/agent/pics1");
}

TEST(ScriptedDialogs, AnswersFileLists) {
  ScriptedDialogs d;
  d.expect("openFiles", "Photos").answerFiles({"/a.jpg", "/b.jpg"});
  QStringList files;
  EXPECT_TRUE(kivo::openFileNames("Photos", "*.jpg", files));
  EXPECT_EQ(files, QStringList({"/a.jpg", "/b.jpg"}));
}

// Kind, text and type fit both calls, so only the button set decides. The YesNo prompt is refused
// and leaves the expectation unused, ready for the YesNoCancel one.
TEST(ScriptedDialogs, NarrowingConditionsMustAllHold) {
  ScriptedDialogs d;
  d.expect("message", "Save").buttons(kivo::YesNoCancel).type(kivo::MsgType::Confirmation).answer(kivo::Yes);
  // Starts as a button the refusal does not give, so the Cancel check proves the call returned its
  // own answer.
  kivo::DlgButton got = kivo::Ok;
  EXPECT_NONFATAL_FAILURE(got = kivo::messageDlg("Save changes?", kivo::MsgType::Confirmation, kivo::YesNo),
                          "Unexpected prompt");
  EXPECT_EQ(got, kivo::Cancel);
  EXPECT_EQ(kivo::messageDlg("Save changes?", kivo::MsgType::Confirmation, kivo::YesNoCancel), kivo::Yes);
}

TEST(ScriptedDialogs, UnexpectedPromptFailsWithItsTextsAndAnswersCancel) {
  ScriptedDialogs d;
  kivo::DlgButton got = kivo::Ok;
  EXPECT_NONFATAL_FAILURE(got = kivo::messageDlg("Disk full", kivo::MsgType::Error, kivo::Ok, "Backup"),
                          "kind \"message\", caption \"Backup\", text \"Disk full\"");
  EXPECT_EQ(got, kivo::Cancel);
  // A prompt nobody expected is recorded all the same.
  EXPECT_EQ(d.seen().size(), 1);
}

// Without times() an expectation serves one prompt, so the second identical message is unexpected.
TEST(ScriptedDialogs, UsedUpExpectationNoLongerMatches) {
  ScriptedDialogs d;
  d.expect("message", "once");
  kivo::showMessage("once");
  EXPECT_NONFATAL_FAILURE(kivo::showMessage("once"), "Unexpected prompt");
}

// The inner scope makes the destructor run inside the macro, which is where its failure has to be
// caught. Two prompts were wanted and one came, hence "1 left".
TEST(ScriptedDialogs, UnconsumedExpectationFailsAtDestruction) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs d;
        d.expect("message", "Never shown").times(2);
        kivo::showMessage("Never shown");
      },
      "Expected prompt never came (1 left): kind \"message\", text \"Never shown\"");
}

// Each instance puts back the service it replaced, so nested ones must end in reverse order, as
// the scopes here ensure.
TEST(ScriptedDialogs, InstallsForItsLifetimeOnly) {
  kivo::Dialogs *before = &kivo::dialogs();
  {
    ScriptedDialogs outer;
    EXPECT_EQ(&kivo::dialogs(), &outer);
    {
      ScriptedDialogs inner;
      EXPECT_EQ(&kivo::dialogs(), &inner);
    }
    EXPECT_EQ(&kivo::dialogs(), &outer);
  }
  EXPECT_EQ(&kivo::dialogs(), before);
}
