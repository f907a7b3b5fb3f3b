// The dialogs switchboard: convenience calls reach the installed service and keep their contracts.
#include "common/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the convenience calls of the dialogs service without showing a window. A test sets the
// answer in a Recorder and installs it through ServiceScope; the call under test then reaches
// ask(), which keeps the prompt and returns that answer. The test compares both the call's result
// and the prompt it built. Only the latest prompt is kept.
class Recorder : public kivo::Dialogs {
public:
  kivo::Prompt last;
  kivo::Answer answer;
  kivo::Answer ask(const kivo::Prompt &p) override {
    last = p;
    return answer;
  }
};

// Installs a service and puts the previous one back at the end of the scope. Declare it after the
// Recorder: it is then destroyed first, and the switchboard never points to a Recorder that is
// gone.
struct ServiceScope {
  explicit ServiceScope(kivo::Dialogs *d) : old(kivo::setDialogs(d)) {}
  ~ServiceScope() { kivo::setDialogs(old); }
  kivo::Dialogs *old;
};

}  // namespace

TEST(Dialogs, ConfirmIsTrueOnlyOnYes) {
  Recorder r;
  ServiceScope scope(&r);
  r.answer.button = kivo::Yes;
  EXPECT_TRUE(kivo::confirm(QStringLiteral("Delete?"), QStringLiteral("Confirm")));
  EXPECT_EQ(r.last.buttons, kivo::YesNo);
  EXPECT_EQ(r.last.type, kivo::MsgType::Confirmation);
  r.answer.button = kivo::No;
  EXPECT_FALSE(kivo::confirm(QStringLiteral("Delete?")));
}

TEST(Dialogs, InputChangesValueOnlyOnOk) {
  Recorder r;
  ServiceScope scope(&r);
  QString value = QStringLiteral("old");
  // The cancelled answer carries a new text as well, which shows that the button decides and not
  // the text.
  r.answer = {kivo::Cancel, QStringLiteral("new"), {}};
  EXPECT_FALSE(kivo::inputQuery(QStringLiteral("Cap"), QStringLiteral("Prompt"), value));
  EXPECT_EQ(value, QStringLiteral("old"));
  // The current value travels in the prompt, as the text the user starts from.
  EXPECT_EQ(r.last.value, QStringLiteral("old"));
  r.answer = {kivo::Ok, QStringLiteral("new"), {}};
  EXPECT_TRUE(kivo::inputQuery(QStringLiteral("Cap"), QStringLiteral("Prompt"), value));
  EXPECT_EQ(value, QStringLiteral("new"));
}

TEST(Dialogs, FallbackAnswersDefaultOrCancelWithoutBlocking) {
  // With no service installed the built-in fallback answers: Cancel when the caller names no
  // default button, otherwise that default.
  ServiceScope scope(nullptr);
  EXPECT_EQ(kivo::messageDlg(QStringLiteral("x"), kivo::MsgType::Warning, kivo::YesNoCancel), kivo::Cancel);
  EXPECT_EQ(kivo::messageDlg(QStringLiteral("x"), kivo::MsgType::Warning, kivo::YesNo, {}, kivo::Yes), kivo::Yes);
  QString f = QStringLiteral("/tmp");
  EXPECT_FALSE(kivo::selectFolder(QStringLiteral("Where?"), f));
}

// A name is completed by its rule; the user is asked only when the completed name is another file
// that exists, and No keeps it from being written.
TEST(Dialogs, CompleteSaveNameAsksOnlyAboutAnExistingCompletedName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Jones exists without an extension, so its row shows that the completed name is looked up, not
  // the typed one.
  for (const char *name : {"Smith.wpf", "Smith.2024.wpf", "Jones"}) {
    QFile f(dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  using kivo::SaveNameCompletion;
  struct Case {
    const char *typed;
    SaveNameCompletion rule;
    // Rows that expect no question answer No, so a needless question would also turn goOn false.
    kivo::DlgButton answer;
    const char *completed;  // the name to write afterwards
    bool asked;
    bool goOn;
  } const cases[] = {
      {"Smith", SaveNameCompletion::WhenNoExtension, kivo::Yes, "Smith.wpf", true, true},
      {"Smith", SaveNameCompletion::WhenNoExtension, kivo::No, "Smith.wpf", true, false},
      {"Brown", SaveNameCompletion::WhenNoExtension, kivo::No, "Brown.wpf", false, true},
      {"Smith.2024", SaveNameCompletion::WhenNoExtension, kivo::No, "Smith.2024", false, true},
      {"Smith.2024", SaveNameCompletion::UnlessItEndsSo, kivo::No, "Smith.2024.wpf", true, false},
      {"Smith.WPF", SaveNameCompletion::UnlessItEndsSo, kivo::No, "Smith.WPF", false, true},
      {"Jones", SaveNameCompletion::UnlessItEndsSo, kivo::No, "Jones.wpf", false, true},
  };
  // Smith.2024 already counts as having an extension under WhenNoExtension and stays as typed;
  // under UnlessItEndsSo it becomes Smith.2024.wpf, which exists, so the user is asked. Smith.WPF
  // stays because the ending is compared without regard to case.
  for (const Case &c : cases) {
    Recorder r;
    ServiceScope scope(&r);
    r.answer.button = c.answer;
    QString file = dir.filePath(QLatin1String(c.typed));
    const bool goOn = kivo::completeSaveName(file, QStringLiteral(".wpf"), QStringLiteral("Save"), c.rule);
    const QString completed = dir.filePath(QLatin1String(c.completed));
    // The name is completed even when the user says No; only the returned value tells the caller
    // not to write.
    EXPECT_EQ(file, completed) << c.typed;
    EXPECT_EQ(goOn, c.goOn) << c.typed;
    // The Recorder is new for each case, so an empty text means that nothing was asked.
    EXPECT_EQ(
        r.last.text,
        c.asked
            ? QStringLiteral("%1 already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(completed))
            : QString())
        << c.typed;
    if (c.asked) {
      EXPECT_EQ(r.last.buttons, kivo::YesNo);
      EXPECT_EQ(r.last.caption, QStringLiteral("Save"));
    }
  }
}
