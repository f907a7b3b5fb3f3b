// "Remote Control" over a stand-in x11vnc on the search path: the server found, started listening
// on no port and told to connect out to the support computer whose number is pressed; without one,
// Install names the package and runs nothing. Then the real x11vnc on an X server of the test's own:
// no listening socket, and the connect request reaches a viewer listening on 5500 + n.
#include "kivoutil/NewRemoteControl.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestEnv.h"

#include "common/KivoINIFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

using namespace kivo;

namespace {

// Sets or clears environment variables for one test and puts them back after it.
class RemoteControlEnv {
public:
  RemoteControlEnv() = default;
  RemoteControlEnv(const RemoteControlEnv &) = delete;
  RemoteControlEnv &operator=(const RemoteControlEnv &) = delete;
  ~RemoteControlEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->wasSet)
        qputenv(it->name.constData(), it->value);
      else
        qunsetenv(it->name.constData());
    }
  }
  void set(const char *name, const QByteArray &value) {
    remember(name);
    qputenv(name, value);
  }
  void unset(const char *name) {
    remember(name);
    qunsetenv(name);
  }

private:
  struct Saved {
    QByteArray name;
    bool wasSet;
    QByteArray value;
  };
  void remember(const char *name) { saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)}); }
  std::vector<Saved> saved_;
};

// The x11vnc processes serving `display` (not requests on their way to one).
QList<qint64> remoteControlServerPids(const QString &display) {
  QList<qint64> out;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
    if (!number || !comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "x11vnc")
      continue;
    QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
    if (!cmdline.open(QIODevice::ReadOnly))
      continue;
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    const qsizetype at = args.indexOf("-display");
    if (!args.contains("-R") && !args.contains("-Q") && at >= 0 && at + 1 < args.size() &&
        args.at(at + 1) == display.toLocal8Bit())
      out << pid;
  }
  return out;
}

// Ends the processes, waiting for each to be gone.
void endProcesses(const QList<qint64> &pids) {
  for (const qint64 pid : pids)
    ::kill(static_cast<pid_t>(pid), SIGTERM);
  for (const qint64 pid : pids) {
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    const auto gone = [&] {
      QFile f(status);
      // A process that has ended but is not yet reaped by its parent counts as gone.
      return !f.open(QIODevice::ReadOnly) || f.readAll().contains("State:\tZ");
    };
    if (!QTest::qWaitFor(gone, 5000)) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      EXPECT_TRUE(QTest::qWaitFor(gone, 5000)) << "process " << pid << " did not end";
    }
  }
}

class RemoteControl : public ::testing::Test {
protected:
  void SetUp() override {
    // The wizard looks among all the computer's processes for this display's server: the run on
    // the other engine would only repeat this one (it keeps no data).
    if (test::engine() != test::Engine::SQLite)
      GTEST_SKIP() << "the remote-control wizard keeps no data";
    ASSERT_TRUE(bin.isValid());
    oldPath = qgetenv("PATH");
    // A display of this test's own: no other run's server is taken for this one's.
    display = QStringLiteral(":kivotest%1").arg(QCoreApplication::applicationPid());
    env.set("DISPLAY", display.toUtf8());
    env.unset("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    qputenv("PATH", oldPath);
    // The stand-in server started by the wizard outlives it, as a real one would.
    endProcesses(remoteControlServerPids(display));
  }
  // A server that records its arguments; started as a server (not with a request) it keeps
  // running, as x11vnc does.
  void installStandIn() {
    QFile script(bin.filePath("x11vnc"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/usr/bin/python3\nimport sys, time\n"
        "open(" +
        quoted(bin.filePath("calls")) +
        ", 'a').write(' '.join(sys.argv[1:]) + '\\n')\n"
        "if '-R' not in sys.argv:\n"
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
  // The stand-in shows as running before it has written down its arguments.
  bool launchRecorded() const {
    return QTest::qWaitFor([&] { return calls() == QStringList{launchCall()}; }, 5000);
  }
  QString launchCall() const { return QStringLiteral("-norc -display %1 -rfbport 0 -rfbportv6 0 -once").arg(display); }
  QString connectCall(const QString &target) const {
    return QStringLiteral("-norc -display %1 -R connect:%2").arg(display, target);
  }
  // Shows the wizard and waits until it has started the server and shows the numbers.
  void showUntilConnectPage(TfRemoteControlNew &wizard) {
    wizard.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.ActivePage()->objectName() == "tsConnect"; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return IsRemoteControlServerRunning(display); }, 5000));
    // The buttons follow the server's state while the wizard is idle.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !wizard.findChild<QPushButton *>(QStringLiteral("bbRestart"))->isEnabled(); }, 5000));
  }

  test::TempSettings settings;
  RemoteControlEnv env;
  QTemporaryDir bin;
  QByteArray oldPath;
  QString display;
};

TEST_F(RemoteControl, TheFoundServerIsStartedListeningOnNoPortAndConnectsOutToThePressedSupportComputer) {
  installStandIn();
  kivoIni().writeString(QStringLiteral("RemoteSupport"), QStringLiteral("Host"), QStringLiteral("support.example"));
  ASSERT_FALSE(IsRemoteControlServerRunning(display));
  TfRemoteControlNew wizard;
  ASSERT_EQ(wizard.lbPrograms()->count(), 1);
  EXPECT_EQ(wizard.lbPrograms()->currentItem()->text(), bin.filePath("x11vnc"));
  EXPECT_TRUE(wizard.CanLaunch());
  QString pageAfterLaunch;
  bool numbersEnabled = false, launchEnabled = true, accepted = false;
  QTimer::singleShot(0, &wizard, [&] {
    const auto closeAnyway = qScopeGuard([&] { wizard.reject(); });
    // The first page moves on by itself, and the only server is started on the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.ActivePage()->objectName() == "tsConnect"; }, 5000));
    pageAfterLaunch = wizard.ActivePage()->objectName();
    ASSERT_TRUE(QTest::qWaitFor([&] { return IsRemoteControlServerRunning(display); }, 5000));
    auto *seven = wizard.findChild<QPushButton *>(QStringLiteral("bbConnect7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seven->isEnabled(); }, 5000));
    numbersEnabled = true;
    launchEnabled = wizard.findChild<QPushButton *>(QStringLiteral("bbRestart"))->isEnabled();
    EXPECT_FALSE(wizard.lbHostHint()->isVisibleTo(&wizard));
    ASSERT_TRUE(launchRecorded()) << calls().join('|').toStdString();
    seven->click();
    accepted = wizard.result() == QDialog::Accepted;
  });
  wizard.exec();
  EXPECT_EQ(pageAfterLaunch, QStringLiteral("tsConnect"));
  EXPECT_TRUE(numbersEnabled);
  EXPECT_FALSE(launchEnabled);  // the server runs: no second one
  EXPECT_TRUE(accepted);
  // Started listening nowhere for this display; the request names viewer 7's port.
  EXPECT_EQ(calls(), QStringList({launchCall(), connectCall(QStringLiteral("support.example:5507"))}));
}

// The support host as the installation sets it: Host, else the older SupportHost; one that is not a
// plain host name leaves the numbers off with a hint, and Connect refuses it.
struct SupportHostRow {
  const char *name;
  std::optional<QString> host;
  std::optional<QString> supportHost;
  QString connectsTo;  // empty: refused
  QString hint;        // what the hint and the refusal say
};

void PrintTo(const SupportHostRow &row, std::ostream *os) { *os << row.name; }

class RemoteControlHost : public RemoteControl, public ::testing::WithParamInterface<SupportHostRow> {};

TEST_P(RemoteControlHost, NumbersFollowTheSupportHostSetting) {
  const SupportHostRow &row = GetParam();
  installStandIn();
  if (row.host)
    kivoIni().writeString(QStringLiteral("RemoteSupport"), QStringLiteral("Host"), *row.host);
  if (row.supportHost)
    kivoIni().writeString(QStringLiteral("RemoteSupport"), QStringLiteral("SupportHost"), *row.supportHost);
  TfRemoteControlNew wizard;
  showUntilConnectPage(wizard);
  ASSERT_TRUE(launchRecorded()) << calls().join('|').toStdString();
  auto *seven = wizard.findChild<QPushButton *>(QStringLiteral("bbConnect7"));
  if (!row.connectsTo.isEmpty()) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return seven->isEnabled(); }, 5000));
    EXPECT_FALSE(wizard.lbHostHint()->isVisibleTo(&wizard));
    seven->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(calls(), QStringList({launchCall(), connectCall(row.connectsTo)}));
    return;
  }
  // The server runs, yet no number can be pressed; the hint says what to fill in.
  for (const char *name : {"bbConnect1", "bbConnect7", "bbConnect0"})
    EXPECT_FALSE(wizard.findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled()) << name;
  EXPECT_TRUE(wizard.lbHostHint()->isVisibleTo(&wizard));
  EXPECT_TRUE(wizard.lbHostHint()->text().contains(row.hint)) << wizard.lbHostHint()->text().toStdString();
  EXPECT_TRUE(wizard.lbHostHint()->text().contains(QStringLiteral("[RemoteSupport]")));
  EXPECT_FALSE(wizard.CanConnect());
  // Asked directly all the same, it says so and sends nothing.
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), row.hint).answer(Ok);
  wizard.Connect(7);
  dialogs.verify();
  EXPECT_EQ(calls(), QStringList({launchCall()}));
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemoteControlHost,
    ::testing::Values(
        SupportHostRow{
            "HostAlone", QStringLiteral("support.example"), std::nullopt, QStringLiteral("support.example:5507"), {}},
        SupportHostRow{"HostOverSupportHost",
                       QStringLiteral("new.example"),
                       QStringLiteral("old.example"),
                       QStringLiteral("new.example:5507"),
                       {}},
        SupportHostRow{"SupportHostAloneStillWorks",
                       std::nullopt,
                       QStringLiteral("10.1.2.3"),
                       QStringLiteral("10.1.2.3:5507"),
                       {}},
        SupportHostRow{"EmptyHostFallsBackToSupportHost",
                       QString(),
                       QStringLiteral("old.example"),
                       QStringLiteral("old.example:5507"),
                       {}},
        SupportHostRow{"NeitherSet", std::nullopt, std::nullopt, {}, QStringLiteral("fill in Host")},
        SupportHostRow{"LeadingDash", QStringLiteral("-evil"), std::nullopt, {}, QStringLiteral("not a plain host")},
        SupportHostRow{
            "InnerBlank", QStringLiteral("support example"), std::nullopt, {}, QStringLiteral("not a plain host")},
        SupportHostRow{"ControlCharacter",
                       QStringLiteral("support\texample"),
                       std::nullopt,
                       {},
                       QStringLiteral("not a plain host")},
        // x11vnc's own syntax: a list of hosts, a file of hosts, a port of the host's own.
        SupportHostRow{
            "SecondHost", QStringLiteral("a.example,b.example"), std::nullopt, {}, QStringLiteral("not a plain host")},
        SupportHostRow{
            "FileOfHosts", QStringLiteral("/tmp/hosts"), std::nullopt, {}, QStringLiteral("not a plain host")},
        SupportHostRow{
            "OwnPort", QStringLiteral("support.example:5900"), std::nullopt, {}, QStringLiteral("not a plain host")}),
    [](const ::testing::TestParamInfo<SupportHostRow> &row) { return std::string(row.param.name); });

// Which desktops x11vnc can share: an X11 display; not a Wayland session, nor no display at all.
struct SessionRow {
  const char *name;
  const char *waylandDisplay;  // nullptr: unset
  const char *display;         // nullptr: unset
  bool wayland;
  QString problem;  // empty: remote control can run
};

void PrintTo(const SessionRow &row, std::ostream *os) { *os << row.name; }

class RemoteControlSession : public RemoteControl, public ::testing::WithParamInterface<SessionRow> {};

TEST_P(RemoteControlSession, OnlyAnX11SessionIsShared) {
  const SessionRow &row = GetParam();
  if (row.waylandDisplay)
    env.set("WAYLAND_DISPLAY", row.waylandDisplay);
  if (row.display)
    env.set("DISPLAY", row.display);
  else
    env.unset("DISPLAY");
  EXPECT_EQ(IsWaylandSession(), row.wayland);
  if (row.problem.isEmpty()) {
    EXPECT_EQ(RemoteControlSessionProblem(), QString());
    EXPECT_EQ(RemoteControlDisplay(), QString::fromLatin1(row.display));
    return;
  }
  EXPECT_TRUE(RemoteControlSessionProblem().contains(row.problem)) << RemoteControlSessionProblem().toStdString();
  EXPECT_EQ(RemoteControlDisplay(), QString());
  // The wizard says so and starts nothing, neither a server nor a request.
  installStandIn();
  kivoIni().writeString(QStringLiteral("RemoteSupport"), QStringLiteral("Host"), QStringLiteral("support.example"));
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Remote control needs an X11 session")).times(2);
  TfRemoteControlNew wizard;
  wizard.Launch();
  wizard.Connect(7);
  dialogs.verify();
  EXPECT_TRUE(dialogs.saw(QStringLiteral("message"), row.problem));
  EXPECT_TRUE(calls().isEmpty()) << calls().join('|').toStdString();
  EXPECT_NE(wizard.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemoteControlSession,
    ::testing::Values(SessionRow{"X11", nullptr, ":0", false, {}},
                      // X11 programs on a Wayland desktop see an X display.
                      SessionRow{"XWayland", "wayland-0", ":0", false, {}},
                      SessionRow{"Wayland", "wayland-0", nullptr, true, QStringLiteral("this is a Wayland session")},
                      SessionRow{"NoDisplay", nullptr, nullptr, false, QStringLiteral("DISPLAY is not set")}),
    [](const ::testing::TestParamInfo<SessionRow> &row) { return std::string(row.param.name); });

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
  // The question promises no download: it says what will happen.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("x11vnc from the system's packages; nothing is downloaded"))
      .answer(Yes);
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

// The listening TCP sockets (IPv4 and IPv6) among the process's open files.
QStringList listeningSocketsOf(qint64 pid) {
  QSet<QString> inodes;
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  static const QRegularExpression socket(QStringLiteral("^socket:\\[(\\d+)\\]$"));
  for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    // The link's own text ("socket:[inode]"), which is no path.
    const QByteArray path = fds.filePath(name).toLocal8Bit();
    char target[64] = {};
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    const QRegularExpressionMatch m = n > 0 ? socket.match(QString::fromLatin1(target, n)) : QRegularExpressionMatch();
    if (m.hasMatch())
      inodes.insert(m.captured(1));
  }
  QStringList out;
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    f.readLine();  // the heading
    while (!f.atEnd()) {
      const QStringList cols = QString::fromLatin1(f.readLine()).simplified().split(' ');
      // local address, remote address, state ("0A": listening), ..., inode (tenth)
      if (cols.size() > 9 && cols.at(3) == QLatin1String("0A") && inodes.contains(cols.at(9)))
        out << QStringLiteral("%1 %2").arg(QString::fromLatin1(table), cols.at(1));
    }
  }
  return out;
}

TEST_F(RemoteControl, TheRealServerListensNowhereAndReachesTheViewerOfThePressedNumber) {
  const QString server = QStandardPaths::findExecutable(QStringLiteral("x11vnc"));
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (server.isEmpty() || xvfb.isEmpty())
    GTEST_SKIP() << "x11vnc or Xvfb is not installed";
  // A viewer listening on the loopback for one of the numbers whose port is free here.
  QTcpServer viewer;
  int number = -1;
  for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
    if (viewer.listen(QHostAddress::LocalHost, static_cast<quint16>(5500 + n))) {
      number = n;
      break;
    }
  }
  if (number < 0)
    GTEST_SKIP() << "ports 5500 to 5509 are all taken";

  // An X server of the test's own; it names its display on standard output once ready.
  QProcess x;
  x.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                 QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
  const auto endX = qScopeGuard([&] {
    x.terminate();
    if (!x.waitForFinished(5000)) {
      x.kill();
      x.waitForFinished(5000);
    }
  });
  ASSERT_TRUE(x.waitForStarted(5000)) << x.errorString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return x.canReadLine() || x.state() != QProcess::Running; }, 20000));
  bool numbered = false;
  const int xNumber = x.readLine().trimmed().toInt(&numbered);
  ASSERT_TRUE(numbered) << "Xvfb did not start";
  display = QStringLiteral(":%1").arg(xNumber);
  env.set("DISPLAY", display.toUtf8());
  // Whatever the wizard starts for this display ends with the test, passed or not.
  const auto endServer = qScopeGuard([&] { endProcesses(remoteControlServerPids(display)); });
  kivoIni().writeString(QStringLiteral("RemoteSupport"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));

  TfRemoteControlNew wizard;
  ASSERT_EQ(wizard.lbPrograms()->count(), 1);
  EXPECT_EQ(wizard.lbPrograms()->currentItem()->text(), server);
  showUntilConnectPage(wizard);
  const QList<qint64> pids = remoteControlServerPids(display);
  ASSERT_EQ(pids.size(), 1);
  // Ready once it answers on its remote-control channel: by then any listening socket is open.
  const auto answers = [&] {
    QProcess ping;
    ping.start(server, {QStringLiteral("-norc"), QStringLiteral("-display"), display, QStringLiteral("-Q"),
                        QStringLiteral("ping")});
    return ping.waitForFinished(10000) && ping.readAllStandardOutput().contains("ans=ping:");
  };
  ASSERT_TRUE(QTest::qWaitFor(answers, 30000)) << "x11vnc did not come up";
  EXPECT_TRUE(listeningSocketsOf(pids.first()).isEmpty()) << listeningSocketsOf(pids.first()).join('|').toStdString();

  const QString button = QStringLiteral("bbConnect%1").arg(number);
  auto *pressed = wizard.findChild<QPushButton *>(button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pressed->isEnabled(); }, 5000)) << button.toStdString();
  pressed->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.hasPendingConnections(); }, 20000))
      << "x11vnc did not connect to port " << 5500 + number;
  std::unique_ptr<QTcpSocket> socket(viewer.nextPendingConnection());
  QByteArray greeting;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        greeting += socket->readAll();
        return greeting.size() >= 12 || socket->state() != QAbstractSocket::ConnectedState;
      },
      10000));
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^RFB 003\\.00\\d\\n$")).match(QString::fromLatin1(greeting)).hasMatch())
      << greeting.toStdString();
  // Connected out, it still listens nowhere.
  EXPECT_TRUE(listeningSocketsOf(pids.first()).isEmpty()) << listeningSocketsOf(pids.first()).join('|').toStdString();
}

}  // namespace
