// The one-time category question: asked while Residential is empty; Save keeps the choice, Cancel asks again next time.
#include "MainMenuFixture.h"

#include "shell/SetupCategory.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

using namespace kivo;
using kivo::test::MenuTest;

namespace {

// Drives the category dialog over the system row that dmKivoGlobal's tSystemFile and the fixture's
// setSystemField and systemValue share. A null Residential means the question is still open, while
// true or false counts as an answer. Each test sets the row, then calls run(), which queues the
// scripted answer, lets Execute() show the dialog if it must, and returns whether the question was
// asked. The stored values and the dataset state are checked afterwards.
class SetupCategoryTest : public MenuTest {
protected:
  // Runs the question; `answer` acts on the dialog once it is up.
  bool run(std::function<void(TfSelectVendaraCategory *)> answer) {
    Create_dmKivoGlobal();
    TfSelectVendaraCategory dialog(dmKivoGlobal()->tSystemFile);
    // Queued before Execute(), which does not return while the dialog is up; the timer fires
    // inside its event loop. With the dialog as context, a timer still pending when the dialog is
    // destroyed never runs.
    QTimer::singleShot(0, &dialog, [&dialog, answer] {
      if (dialog.isVisible())
        answer(&dialog);
    });
    const bool asked = dialog.Execute();
    seenChecks = {checkBox(dialog, "cbResidential")->isChecked(), checkBox(dialog, "cbRural")->isChecked(),
                  checkBox(dialog, "cbCommercial")->isChecked()};
    return asked;
  }
  // Finds a control by object name, so a control renamed in the dialog must be renamed in these
  // tests too.
  static QCheckBox *checkBox(QWidget &dialog, const char *name) {
    return dialog.findChild<QCheckBox *>(QString::fromLatin1(name));
  }
  // click() goes through the button's own signal, so the dialog's real Save and Cancel handling
  // runs.
  static void click(TfSelectVendaraCategory *dialog, const char *name) {
    dialog->findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
  }
  QList<bool> seenChecks;
};

TEST_F(SetupCategoryTest, SaveStoresTheTickedCategories) {
  setSystemField(QStringLiteral("Residential"), QVariant());
  QList<bool> offered;
  const bool asked = run([&offered](TfSelectVendaraCategory *d) {
    // Read before any click, to catch what the dialog proposes by itself.
    offered = {checkBox(*d, "cbResidential")->isChecked(), checkBox(*d, "cbRural")->isChecked(),
               checkBox(*d, "cbCommercial")->isChecked()};
    checkBox(*d, "cbRural")->click();
    click(d, "bSave");
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(offered, QList<bool>({true, false, false}));  // Residential proposed
  EXPECT_EQ(systemValue(QStringLiteral("Residential")), QVariant(true));
  EXPECT_EQ(systemValue(QStringLiteral("Rural")), QVariant(true));
  // An unticked category is stored as false, not left null.
  EXPECT_EQ(systemValue(QStringLiteral("Commercial")), QVariant(false));
  // Browse means that the edit was posted or cancelled; a row left in edit would carry over to the
  // next user of this shared dataset.
  EXPECT_EQ(dmKivoGlobal()->tSystemFile.state(), db::DatasetState::Browse);
}

TEST_F(SetupCategoryTest, TheQuestionSitsInTheMiddleOfTheScreen) {
  setSystemField(QStringLiteral("Residential"), QVariant());
  QRect shown;
  run([&shown](TfSelectVendaraCategory *d) {
    // Measured while the dialog is up, and with its window frame, since the frame counts towards
    // the middle too.
    shown = d->frameGeometry();
    click(d, "bCancel");
  });
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
  // Allows a few pixels for whole-number rounding, for example 2 across and 2 down.
  EXPECT_LE((shown.center() - screen.center()).manhattanLength(), 4);
}

TEST_F(SetupCategoryTest, CancelLeavesTheQuestionForTheNextStart) {
  setSystemField(QStringLiteral("Residential"), QVariant());
  // True even on Cancel: the result says that the question was shown, not that it was answered.
  EXPECT_TRUE(run([](TfSelectVendaraCategory *d) {
    checkBox(*d, "cbCommercial")->click();
    click(d, "bCancel");
  }));
  EXPECT_TRUE(systemValue(QStringLiteral("Residential")).isNull());
  EXPECT_TRUE(systemValue(QStringLiteral("Commercial")).isNull());
  EXPECT_EQ(dmKivoGlobal()->tSystemFile.state(), db::DatasetState::Browse);
  // Asked again.
  EXPECT_TRUE(run([](TfSelectVendaraCategory *d) { click(d, "bSave"); }));
  EXPECT_EQ(systemValue(QStringLiteral("Residential")), QVariant(true));
}

// Two workstations of an office server starting together: the second reads the row before the
// first saves.
TEST_F(SetupCategoryTest, AnAnswerSavedByAnotherWorkstationAfterTheRowWasReadIsNotAskedAgain) {
  setSystemField(QStringLiteral("Residential"), QVariant());
  Create_dmKivoGlobal();
  db::Dataset &system = dmKivoGlobal()->tSystemFile;
  if (!system.isActive())
    system.open();
  // Makes sure this dataset has already read the null; the two writes below then leave it holding
  // an outdated row, which run() must not go by.
  ASSERT_TRUE(system.field(QStringLiteral("Residential")).isNull());
  setSystemField(QStringLiteral("Residential"), false);
  setSystemField(QStringLiteral("Rural"), true);

  bool shown = false;
  EXPECT_FALSE(run([&shown](TfSelectVendaraCategory *d) {
    shown = true;
    // Reached only if the dialog wrongly appears; closing it lets the test fail instead of waiting
    // forever.
    d->reject();
  }));
  EXPECT_FALSE(shown);
  EXPECT_EQ(systemValue(QStringLiteral("Residential")), QVariant(false));
  EXPECT_EQ(systemValue(QStringLiteral("Rural")), QVariant(true));
}

TEST_F(SetupCategoryTest, SaveAfterAnotherWorkstationAnsweredKeepsThatAnswerAndCloses) {
  setSystemField(QStringLiteral("Residential"), QVariant());
  bool stillOpen = false;
  const bool asked = run([&stillOpen](TfSelectVendaraCategory *d) {
    // The other workstation saves while this one's question is up.
    setSystemField(QStringLiteral("Residential"), false);
    setSystemField(QStringLiteral("Rural"), false);
    setSystemField(QStringLiteral("Commercial"), true);
    checkBox(*d, "cbRural")->click();
    click(d, "bSave");
    stillOpen = d->isVisible();
    // If Save left the dialog open, Cancel closes it so that Execute() can return and the failure
    // is reported.
    if (stillOpen)
      click(d, "bCancel");
  });
  EXPECT_TRUE(asked);
  EXPECT_FALSE(stillOpen) << "Save must not fail on the other workstation's post";
  // The first saved answer wins. This dialog had Residential and Rural ticked, so its own save
  // would have stored true, true, false in place of false, false, true.
  EXPECT_EQ(systemValue(QStringLiteral("Residential")), QVariant(false));
  EXPECT_EQ(systemValue(QStringLiteral("Rural")), QVariant(false));
  EXPECT_EQ(systemValue(QStringLiteral("Commercial")), QVariant(true));
  EXPECT_EQ(dmKivoGlobal()->tSystemFile.state(), db::DatasetState::Browse);
  // Read through the module's own dataset: it must now hold the other workstation's answer, not
  // its earlier null.
  EXPECT_FALSE(dmKivoGlobal()->tSystemFile.field(QStringLiteral("Residential")).asBoolean());
}

TEST_F(SetupCategoryTest, NotAskedOnceAnswered) {
  // False is an answer like true; only null brings the question up.
  setSystemField(QStringLiteral("Residential"), false);
  bool shown = false;
  EXPECT_FALSE(run([&shown](TfSelectVendaraCategory *d) {
    shown = true;
    d->reject();
  }));
  EXPECT_FALSE(shown);
  EXPECT_EQ(systemValue(QStringLiteral("Residential")), QVariant(false));
}

}  // namespace
