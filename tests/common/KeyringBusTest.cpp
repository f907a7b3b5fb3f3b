// The keyring is asked only where the session bus has one: without a bus, or on a bus with neither
// a Secret Service nor a KDE wallet (running or startable), the answer is "no keyring" at once and
// the Secret Service's client library never comes into the process; on a bus that can start a
// Secret Service the read goes on to it. Each case runs the probe program on a bus of its own.
#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace keyring_bus_test {

// A private session bus: a dbus-daemon on a socket in `dir`, whose only startable services are
// those written into `services` (none: nothing can be started).
class PrivateBus {
public:
  PrivateBus(const QString &dir, const QStringList &services) {
    const QString serviceDir = dir + QStringLiteral("/services");
    QDir().mkpath(serviceDir);
    for (const QString &name : services) {
      QFile file(serviceDir + QLatin1Char('/') + name + QStringLiteral(".service"));
      if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/false\n").arg(name).toUtf8());
    }
    QFile config(dir + QStringLiteral("/bus.conf"));
    if (config.open(QIODevice::WriteOnly))
      config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
                                  "<auth>EXTERNAL</auth><servicedir>%2</servicedir><policy context=\"default\">"
                                  "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                  "</policy></busconfig>")
                       .arg(dir, serviceDir)
                       .toUtf8());
    config.close();
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                   QStringLiteral("--config-file=") + config.fileName()});
    if (m_daemon.waitForReadyRead(10000))
      m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    m_daemon.kill();
    m_daemon.waitForFinished();
  }
  QString address() const { return m_address; }

private:
  QProcess m_daemon;
  QString m_address;
};

struct ProbeOutcome {
  QString answer;
  bool clientLoaded = false;
};

ProbeOutcome runProbe(const QString &busAddress) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
  // No desktop named: QtKeychain takes the Secret Service, as on most desktops; no display to
  // start a bus for.
  for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "DISPLAY"})
    env.remove(QLatin1String(name));
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.start(QStringLiteral(KIVO_KEYRING_PROBE), {});
  EXPECT_TRUE(probe.waitForFinished(30000));
  EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
  ProbeOutcome outcome;
  outcome.answer = lines.value(0);
  outcome.clientLoaded = lines.value(1) == QLatin1String("secret service client loaded");
  return outcome;
}

TEST(KeyringBusTest, WithoutASessionBusNoKeyringIsLoaded) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const ProbeOutcome o = runProbe(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
  EXPECT_EQ(o.answer, QStringLiteral("no keyring"));
  EXPECT_FALSE(o.clientLoaded);
}

struct BusRow {
  const char *name;
  QStringList startable;  // the services the bus can start
  QStringList running;    // the services running on it (names this test takes)
  bool asked;             // whether the read went on to QtKeychain (which, on no named desktop,
                          // loads its Secret Service client)
};
void PrintTo(const BusRow &row, std::ostream *os) { *os << row.name; }

class KeyringOnBusTest : public testing::TestWithParam<BusRow> {};

TEST_P(KeyringOnBusTest, TheKeyringIsAskedOnlyWhereTheBusHasOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const PrivateBus bus(dir.path(), GetParam().startable);
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  const QString owner = QStringLiteral("keyring-bus-test");
  QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), owner);
  for (const QString &name : GetParam().running)
    ASSERT_TRUE(connection.registerService(name)) << name.toStdString();
  const ProbeOutcome o = runProbe(bus.address());
  QDBusConnection::disconnectFromBus(owner);
  EXPECT_EQ(o.clientLoaded, GetParam().asked);
  // The Secret Service that can be started fails to start (its program is /bin/false), the running
  // one is a name with nothing behind it: no keyring either way, only the way there differs.
  EXPECT_EQ(o.answer, QStringLiteral("no keyring"));
}

INSTANTIATE_TEST_SUITE_P(
    Buses, KeyringOnBusTest,
    testing::Values(BusRow{"NothingOnTheBus", {}, {}, false},
                    BusRow{"OtherServicesOnly",
                           {QStringLiteral("org.example.Unrelated")},
                           {QStringLiteral("org.example.Other")},
                           false},
                    BusRow{"SecretServiceStartable", {QStringLiteral("org.freedesktop.secrets")}, {}, true},
                    BusRow{"SecretServiceRunning", {}, {QStringLiteral("org.freedesktop.secrets")}, true},
                    BusRow{"KdeWalletStartable", {QStringLiteral("org.kde.kwalletd5")}, {}, true},
                    BusRow{"KdeWalletRunning", {}, {QStringLiteral("org.kde.kwalletd6")}, true}),
    [](const testing::TestParamInfo<BusRow> &row) { return std::string(row.param.name); });

}  // namespace keyring_bus_test
