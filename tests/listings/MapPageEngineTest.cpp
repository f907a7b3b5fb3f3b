// The map page's browser engine: loaded with the page, it starts for root without the sandbox it
// cannot use there, and an engine that is missing or whose page process dies leaves a message on
// the page instead of taking the program down.
#include "listings/MapZone.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TinyHttpServer.h"

#include "ui/OnDemandModule.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>
#include <csignal>

using namespace kivo;

namespace mappageenginetest {

// Runs the map form against a loopback page and checks what it shows when its engine works, dies
// or cannot be found. makeForm builds a form ready to search, and searchAndRead starts a search
// and runs the event loop until the body is read. The outcome is then read twice, from PageProblem
// and from the label found by problemLabel, because the two must agree. The environment variables
// and the module folders belong to the whole process, so SetUp and TearDown reset them around each
// test.
class MapPageEngine : public testing::Test {
protected:
  test::TempSettings settings;
  test::TinyHttpServer http;
  QTemporaryDir pics;

  void SetUp() override {
    // The engine as a user starts it: no sandbox setting of our own.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // With both variables cleared, a "1" found later by the root check must have been set after
    // this point, not inherited from the shell or an earlier test.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    http.routes["/manual2geocodesp?organisation=77"] = {
        200, "<html><body><form><input name=\"stNumber\"><input name=\"nameOfSt\"></form>search</body></html>",
        "Content-Type: text/html\r\n"};
  }
  // Runs after a failed assertion too, so the empty folder set by the missing-engine test does not
  // stay for the next one.
  void TearDown() override { SetOnDemandModuleFolders({}); }

  std::unique_ptr<TfMapZone> makeForm() {
    auto form = std::make_unique<TfMapZone>();
    form->SetSettings({http.url(QString()), QStringLiteral("77")});
    form->SetCallData(pics.filePath(QStringLiteral("MAP00001.jpg")), QStringLiteral("5"), QStringLiteral("Kauri Road"));
    return form;
  }
  // QSignalSpy::wait counts only signals that arrive while it runs, so this relies on bodyRead
  // coming from the event loop after NewSearch has returned. False means 30 seconds passed without
  // one.
  static bool searchAndRead(TfMapZone &form) {
    QSignalSpy read(&form, &TfMapZone::bodyRead);
    form.NewSearch();
    return read.wait(30000);
  }
  static QLabel *problemLabel(TfMapZone &form) { return form.findChild<QLabel *>(QStringLiteral("lPageProblem")); }
};

TEST_F(MapPageEngine, ThePageLoadsForWhoeverRunsTheProgram) {
  auto form = makeForm();
  form->show();
  ASSERT_TRUE(searchAndRead(*form)) << "the page never loaded (running as uid " << ::geteuid() << ")";
  EXPECT_TRUE(form->Body().contains(QStringLiteral("search")));
  EXPECT_TRUE(form->PageProblem().isEmpty());
  EXPECT_TRUE(problemLabel(*form)->isHidden());
  // Only a root run checks the variable; for other users the test says nothing about it.
  if (::geteuid() == 0) {
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
  }
}

TEST_F(MapPageEngine, APageProcessThatDiesBecomesAMessageAndANewSearchRecovers) {
  auto form = makeForm();
  form->show();
  ASSERT_TRUE(searchAndRead(*form));
  auto *view = form->findChild<QWebEngineView *>(QStringLiteral("WebBrowser1"));
  ASSERT_NE(view, nullptr);
  const qint64 pid = view->page()->renderProcessPid();
  // Must stay ahead of the kill: renderProcessPid gives 0 when there is no process, and kill with
  // pid 0 signals the caller's whole process group, the test included.
  ASSERT_GT(pid, 0);
  ::kill(pid_t(pid), SIGKILL);
  // Up to 200 waits of 50 ms, so 10 seconds at most. qWait runs the event loop, without which the
  // news of the dead process would not reach the form.
  for (int i = 0; i < 200 && form->PageProblem().isEmpty(); ++i)
    QTest::qWait(50);
  EXPECT_TRUE(form->PageProblem().contains(QStringLiteral("killed"))) << form->PageProblem().toStdString();
  EXPECT_FALSE(problemLabel(*form)->isHidden());
  EXPECT_TRUE(problemLabel(*form)->text().contains(form->PageProblem()));
  EXPECT_FALSE(form->findChild<QAction *>(QStringLiteral("aUseThisMap"))->isEnabled());

  // Searches again on the same form, not a rebuilt one, so the earlier message and label have to
  // be cleared by the new load.
  ASSERT_TRUE(searchAndRead(*form));
  EXPECT_TRUE(form->Body().contains(QStringLiteral("search")));
  EXPECT_TRUE(form->PageProblem().isEmpty());
  EXPECT_TRUE(problemLabel(*form)->isHidden());
}

TEST_F(MapPageEngine, AMissingEngineIsAMessageOnThePage) {
  QTemporaryDir nowhere;
  // Set before makeForm, because the problem is expected as soon as the form is built, before any
  // search.
  SetOnDemandModuleFolders({nowhere.path()});
  auto form = makeForm();
  EXPECT_TRUE(form->PageProblem().contains(QStringLiteral("kivo_webpage is not installed")))
      << form->PageProblem().toStdString();
  EXPECT_FALSE(problemLabel(*form)->isHidden());
  // Without an engine there is no view at all, so NewSearch below has to answer with a message and
  // not touch one.
  EXPECT_EQ(form->findChild<QWebEngineView *>(), nullptr);
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("The map page cannot be shown"));
  form->NewSearch();
  EXPECT_FALSE(form->Result());
}

}  // namespace mappageenginetest
