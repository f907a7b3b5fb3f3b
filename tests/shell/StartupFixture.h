// Start-up in process: a private data root and kivo.ini beside the shell's test databases, with
// the aliases already configured so no folder is asked for unless a test removes them.
#pragma once

#include "data/DataFixture.h"

#include "common/Dialogs.h"
#include "documents/DocumentsInstall.h"
#include "services/DocumentServices.h"
#include "shell/Startup.h"
#include "shell/splashScr.h"

#include <QWidget>

#include <memory>

namespace kivo::test {

class StartupTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The spell checker and the letter manager come from the documents subsystem, as in the program.
    documents::install();
    ASSERT_TRUE(root.isValid());
    qputenv("KIVO_DATA_ROOT", root.path().toUtf8());
    resetKivoIni();
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), dataRoot() + QStringLiteral("data/"));
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TmpDir"), dataRoot() + QStringLiteral("tmp/"));
    startup = std::make_unique<TStartup>();
    startup->SingleInstanceCheck = false;
    startup->ConfigureAliases = [] {};  // the test databases stay
    startup->Plug(
        QStringLiteral("MainMenu"), [this] { mainForm = std::make_unique<QWidget>(); }, [this] { mainForm.reset(); });
  }
  void TearDown() override {
    startup.reset();
    qunsetenv("KIVO_DATA_ROOT");
    setDocumentServices(nullptr);
    ShellTest::TearDown();
  }

  QString dataRoot() const { return root.path() + u'/'; }

  // What the splash showed while each step ran, as "text|percent".
  void recordSplash() {
    auto shown = std::make_shared<QStringList>();
    for (const StartupStep &step : startup->Steps()) {
      std::function<void()> inner = step.action;
      startup->Step(step.name).action = [this, shown, inner] {
        TSplashScreen *splash = startup->Splash();
        shown->append(splash ? splash->InfoText() + u'|' + QString::number(splash->Percent()) : QStringLiteral("none"));
        if (inner)
          inner();
      };
    }
    recorded = shown;
  }
  QStringList shownTexts() const { return recorded ? *recorded : QStringList(); }

  QTemporaryDir root;
  std::unique_ptr<TStartup> startup;
  std::unique_ptr<QWidget> mainForm;
  std::shared_ptr<QStringList> recorded;
};

// A dialogs service that answers like `inner`, after noting what the splash showed behind the
// prompt ("text|percent", or "none").
class SplashWitness final : public Dialogs {
public:
  SplashWitness(Dialogs &inner, TStartup &startup) : inner_(inner), startup_(startup) { previous_ = setDialogs(this); }
  ~SplashWitness() override { setDialogs(previous_); }
  SplashWitness(const SplashWitness &) = delete;
  SplashWitness &operator=(const SplashWitness &) = delete;
  Answer ask(const Prompt &p) override {
    TSplashScreen *s = startup_.Splash();
    behind = s && s->isVisible() ? s->InfoText() + u'|' + QString::number(s->Percent()) : QStringLiteral("none");
    return inner_.ask(p);
  }
  QString behind;

private:
  Dialogs &inner_;
  TStartup &startup_;
  Dialogs *previous_ = nullptr;
};

}  // namespace kivo::test
