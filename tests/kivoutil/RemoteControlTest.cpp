// "Remote Control" over a stand-in x11vnc on the search path: the server found, started and told
// to connect out to the support computer whose number is pressed; without one, Install names the
// package and runs nothing.
#include "kivoutil/NewRemoteControl.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestEnv.h"

#include "common/KivoINIFile.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace kivo;

namespace {

class RemoteControl : public ::testing::Test {
protected:
  void SetUp() override {
    // The server is looked for among all the computer's processes: the run on the other engine
    // would see this one's, so the wizard is tried on one engine only (it keeps no data).
    if (test::engine() != test::Engine::SQLite)
      GTEST_SKIP() << "the remote-control wizard keeps no data";
    ASSERT_TRUE(bin.isValid());
    oldPath = qgetenv("PATH");
  }
  void TearDown() override {
    qputenv("PATH", oldPath);
    // The stand-in server started by the wizard outlives it, as a real one would.
    QFile pid(bin.filePath("pid"));
    if (pid.open(QIODevice::ReadOnly)) {
      ::kill(pid.readAll().trimmed().toInt(), SIGTERM);
      EXPECT_TRUE(QTest::qWaitFor([] { return !IsProcessRunning(QStringLiteral("x11vnc")); }, 5000));
    }
  }
  // A server that records its arguments; started without any it keeps running, as x11vnc does.
  void installStandIn() {
    QFile script(bin.filePath("x11vnc"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/usr/bin/python3\nimport os, sys, time\n"
        "open(" +
        quoted(bin.filePath("calls")) +
        ", 'a').write(' '.join(sys.argv[1:]) + '\\n')\n"
        "if len(sys.argv) == 1:\n"
        "    open(" +
        quoted(bin.filePath("pid")) +
        ", 'w').write(str(os.getpid()))\n"
        "    time.sleep(30)\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
  }
  static QByteArray quoted(const QString &path) { return "'" + path.toUtf8() + "'"; }
  QStringList calls() const {
    QFile f(bin.filePath("calls"));
    if (!f.open(QIODevice::ReadOnly))
      return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    lines.removeLast();  // after the last line's break
    return lines;
  }

  test::TempSettings settings;
  QTemporaryDir bin;
  QByteArray oldPath;
};

TEST_F(RemoteControl, TheFoundServerIsStartedAndConnectsOutToThePressedSupportComputer) {
  installStandIn();
  kivoIni().writeString(QStringLiteral("RemoteSupport"), QStringLiteral("SupportHost"),
                        QStringLiteral("support.example"));
  ASSERT_FALSE(IsProcessRunning(QStringLiteral("x11vnc")));
  TfRemoteControlNew wizard;
  ASSERT_EQ(wizard.lbPrograms()->count(), 1);
  EXPECT_EQ(wizard.lbPrograms()->currentItem()->text(), bin.filePath("x11vnc"));
  EXPECT_TRUE(wizard.CanLaunch());
  QString pageAfterLaunch;
  bool numbersEnabled = false, launchEnabled = true;
  QTimer::singleShot(0, &wizard, [&] {
    const auto closeAnyway = qScopeGuard([&] { wizard.reject(); });
    // The first page moves on by itself, and the only server is started on the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.ActivePage()->objectName() == "tsConnect"; }, 5000));
    pageAfterLaunch = wizard.ActivePage()->objectName();
    ASSERT_TRUE(QTest::qWaitFor([] { return IsProcessRunning(QStringLiteral("x11vnc")); }, 5000));
    auto *seven = wizard.findChild<QPushButton *>(QStringLiteral("bbConnect7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seven->isEnabled(); }, 5000));
    numbersEnabled = true;
    launchEnabled = wizard.findChild<QPushButton *>(QStringLiteral("bbRestart"))->isEnabled();
    wizard.findChild<QPushButton *>(QStringLiteral("bbConnect7"))->click();
  });
  wizard.exec();
  EXPECT_EQ(pageAfterLaunch, QStringLiteral("tsConnect"));
  EXPECT_TRUE(numbersEnabled);
  EXPECT_FALSE(launchEnabled);  // the server runs: no second one
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls().size() == 2; }, 5000)) << calls().join('|').toStdString();
  EXPECT_EQ(calls(), QStringList({"", "-R connect:support.example:7"}));
}

TEST_F(RemoteControl, WithoutAServerTheFirstPageStaysAndInstallNamesThePackage) {
  qputenv("PATH", bin.path().toUtf8());  // nothing there
  test::ScriptedDialogs dialogs;
  TfRemoteControlNew wizard;
  EXPECT_EQ(wizard.lbPrograms()->count(), 0);
  wizard.show();
  QTest::qWait(100);
  EXPECT_EQ(wizard.ActivePage()->objectName(), QStringLiteral("tsInstallVNC"));
  wizard.UpdateActions();
  EXPECT_FALSE(wizard.bbNext()->isEnabled());
  wizard.UpdateActions();
  EXPECT_FALSE(wizard.bbNext()->isEnabled());
  dialogs.expect(QStringLiteral("message"), QStringLiteral("This will download and install TightVNC")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("\"x11vnc\"")).answer(Ok);
  wizard.findChild<QPushButton *>(QStringLiteral("bbInstallVNC"))->click();
  dialogs.verify();
  EXPECT_TRUE(calls().isEmpty());
}

TEST_F(RemoteControl, WithoutASupportHostConnectSaysSoAndStartsNothing) {
  installStandIn();
  test::ScriptedDialogs dialogs;
  TfRemoteControlNew wizard;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("No support computer is set up")).answer(Ok);
  wizard.Connect(3);
  dialogs.verify();
  EXPECT_TRUE(calls().isEmpty());
}

}  // namespace
