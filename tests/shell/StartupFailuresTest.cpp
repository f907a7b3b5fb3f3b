// Start-up on data it cannot use: each failure says what is wrong and where, through the dialogs
// service, and only a file the engine finds damaged is called damaged.
#include "ScriptedDialogs.h"
#include "StartupFixture.h"

#include "common/KivoINIFile.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "shell/CheckAlias.h"
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <thread>

using namespace kivo;
using kivo::test::ScriptedDialogs;
using kivo::test::SplashWitness;
using kivo::test::StartupTest;

namespace startup_failures_test {

// A database server on 127.0.0.1 that asks for a password and refuses whatever it is given, as a
// server with password authentication does for a wrong one (the throwaway test server trusts
// everyone, so it cannot refuse a password).
class RefusingServer {
public:
  RefusingServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 4) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~RefusingServer() {
    ::shutdown(m_fd, SHUT_RDWR);  // ends the accept()
    if (m_thread.joinable())
      m_thread.join();
    ::close(m_fd);
  }
  RefusingServer(const RefusingServer &) = delete;
  RefusingServer &operator=(const RefusingServer &) = delete;
  int port() const { return m_port; }

private:
  static bool readAll(int fd, char *buf, size_t n) {
    while (n > 0) {
      const ssize_t got = ::read(fd, buf, n);
      if (got <= 0)
        return false;
      buf += got;
      n -= size_t(got);
    }
    return true;
  }
  static quint32 be32(const char *p) {
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
           quint32(quint8(p[3]));
  }
  static QByteArray msg(char type, const QByteArray &body) {
    QByteArray out(1, type);
    const quint32 len = quint32(body.size() + 4);
    for (int shift : {24, 16, 8, 0})
      out += char((len >> shift) & 0xff);
    return out + body;
  }
  static void send(int fd, const QByteArray &data) {
    [[maybe_unused]] auto n = ::write(fd, data.constData(), data.size());
  }

  void serve() {
    for (;;) {
      const int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0)
        return;
      answer(c);
      ::close(c);
    }
  }
  // The start of the wire protocol: encryption requests are declined, the start-up packet is
  // answered with a request for a clear-text password, the password with "wrong password".
  static void answer(int c) {
    for (;;) {
      char head[4];
      if (!readAll(c, head, 4))
        return;
      const quint32 len = be32(head);
      if (len < 8 || len > 10000)
        return;
      QByteArray body(int(len - 4), '\0');
      if (!readAll(c, body.data(), body.size()))
        return;
      const quint32 code = be32(body.constData());
      if (code == 80877103 || code == 80877104) {  // SSL or GSS encryption request
        send(c, "N");
        continue;
      }
      break;
    }
    send(c, msg('R', QByteArray("\0\0\0\3", 4)));
    char head[5];
    if (!readAll(c, head, 5))
      return;
    QByteArray password(int(be32(head + 1)) - 4, '\0');
    if (!readAll(c, password.data(), password.size()))
      return;
    QByteArray fields;
    fields += 'S' + QByteArray("FATAL") + '\0';
    fields += 'V' + QByteArray("FATAL") + '\0';
    fields += 'C' + QByteArray("28P01") + '\0';
    fields += 'M' + QByteArray("password authentication failed for user \"kivo\"") + '\0';
    fields += '\0';
    send(c, msg('E', fields));
  }

  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
};

// A port on this machine that nothing listens on.
int closedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0))
    return 0;
  const int port = probe.serverPort();
  probe.close();
  return port;
}

enum class Target {
  ReadOnlyFolder,
  ReadOnlyFile,
  FolderNotPermitted,
  FileInTheWay,
  DamagedFile,
  DamagedWorkstationFile,
  ClosedPort,
  WrongPassword,
  UnreadableSettings
};

struct FailureCase {
  const char *name;
  Target target;
  bool permissions;  // needs a user whom permissions bind
};
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class StartupFailureTable : public StartupTest, public ::testing::WithParamInterface<FailureCase> {
protected:
  void TearDown() override {
    // Writable again, so the temporary folder can go.
    if (!m_locked.isEmpty())
      ::chmod(QFile::encodeName(m_locked).constData(), 0700);
    StartupTest::TearDown();
  }

  // A sound data file with one table, made through the dataset layer and closed.
  QString soundDataFile(const QString &folder) {
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/kivo.db");
    db::configureAlias(QStringLiteral("MAKE"), db::AliasConfig::sqlite(file));
    db::TableDef t(QStringLiteral("MADE_HERE"), QStringLiteral("MAKE"));
    t.field(QStringLiteral("Code"), db::FieldType::Long);
    EXPECT_TRUE(db::createTable(t));
    db::removeAlias(QStringLiteral("MAKE"));
    return file;
  }

  QString m_locked;  // the folder or file made read-only
};

TEST_P(StartupFailureTable, SaysWhatIsWrongAndWhereAndOnlyDamageIsCalledDamaged) {
  const FailureCase &c = GetParam();
  if (c.permissions && ::geteuid() == 0)
    GTEST_SKIP() << "running as root, whom file permissions do not bind; run the tests as a normal user (as CI does)";

  const QString folder = dataRoot() + QStringLiteral("office");
  db::AliasConfig kivoTarget;
  std::optional<db::AliasConfig> workstationTarget;  // the fixture's own unless a case names one
  QStringList says;                                  // what the message must name
  std::unique_ptr<RefusingServer> server;
  QString connecting;  // the splash behind the message; empty: no server to wait for
  switch (c.target) {
  case Target::ReadOnlyFolder: {
    kivoTarget = db::AliasConfig::sqlite(soundDataFile(folder));
    m_locked = folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    says << QStringLiteral("No permission to write in the data folder ") + folder;
    break;
  }
  case Target::ReadOnlyFile: {
    const QString file = soundDataFile(folder);
    kivoTarget = db::AliasConfig::sqlite(file);
    m_locked = file;
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    says << QStringLiteral("No permission to write to the database file ") + file;
    break;
  }
  case Target::FolderNotPermitted: {
    // The data folder would go into a folder this user may not write in.
    const QString locked = dataRoot() + QStringLiteral("shared");
    ASSERT_TRUE(QDir().mkpath(locked));
    m_locked = locked;
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const QString missing = locked + QStringLiteral("/office");
    kivoTarget = db::AliasConfig::sqlite(missing + QStringLiteral("/kivo.db"));
    says << QStringLiteral("The data folder %1 could not be made").arg(missing)
         << QStringLiteral("no permission to create a folder in %1").arg(locked);
    break;
  }
  case Target::FileInTheWay: {
    // A file where a folder of the data folder's path should be.
    const QString file = dataRoot() + QStringLiteral("offices");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString missing = file + QStringLiteral("/north");
    kivoTarget = db::AliasConfig::sqlite(missing + QStringLiteral("/kivo.db"));
    says << QStringLiteral("The data folder %1 could not be made").arg(missing)
         << QStringLiteral("%1 is a file, not a folder").arg(file);
    break;
  }
  case Target::DamagedFile: {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/kivo.db");
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("these bytes were never a database. ").repeated(200));
    junk.close();
    kivoTarget = db::AliasConfig::sqlite(file);
    says << QStringLiteral("The database file %1 is damaged").arg(file);
    break;
  }
  case Target::DamagedWorkstationFile: {
    // The workstation's own database damaged, on a server whose connection is still being tried:
    // the workstation's tables are made ready meanwhile, and their damage ends the start.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/tmp.db");
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("these bytes were never a database. ").repeated(200));
    junk.close();
    workstationTarget = db::AliasConfig::sqlite(file);
    const int port = closedPort();
    ASSERT_GT(port, 0);
    kivoTarget = db::AliasConfig::postgres(QStringLiteral("127.0.0.1"), port, QStringLiteral("kivo"),
                                           QStringLiteral("kivo"), QStringLiteral("secret"));
    says << QStringLiteral("The database file %1 is damaged").arg(file);
    break;
  }
  case Target::ClosedPort: {
    const int port = closedPort();
    ASSERT_GT(port, 0);
    kivoTarget = db::AliasConfig::postgres(QStringLiteral("127.0.0.1"), port, QStringLiteral("kivo"),
                                           QStringLiteral("kivo"), QStringLiteral("secret"));
    says << QStringLiteral("server 127.0.0.1 port %1").arg(port);
    break;
  }
  case Target::WrongPassword: {
    server = std::make_unique<RefusingServer>();
    ASSERT_GT(server->port(), 0);
    kivoTarget = db::AliasConfig::postgres(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("kivo"),
                                           QStringLiteral("kivo"), QStringLiteral("not-the-password"));
    says << QStringLiteral("server 127.0.0.1 port %1").arg(server->port())
         << QStringLiteral("password authentication failed");
    break;
  }
  case Target::UnreadableSettings: {
    // Something that is not settings saved under the name: the start goes on without it, asking
    // for the data folder again, after saying which file it could not read and where it is kept;
    // with that question cancelled, the first database open ends it.
    const QString ini = KivoIniFileName();
    resetKivoIni();
    QFile junk(ini);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write(QByteArray("\x7f"
                          "ELF\x02\x01\x01\0\0\0\xff\xfe",
                          12)
                   .repeated(64));
    junk.close();
    says << QStringLiteral("The settings file\n%1\ncannot be read as settings").arg(ini)
         << ini + QStringLiteral(".bad-");
    break;
  }
  }
  if (kivoTarget.kind == db::AliasConfig::Kind::PostgreSQL) {
    kivoTarget.connectTimeoutSeconds = 5;
    connecting = ConnectingText(QStringLiteral("server 127.0.0.1 port %1 (database kivo)").arg(kivoTarget.port)) +
                 QStringLiteral("|0");
  }
  const bool asksForTheFolder = c.target == Target::UnreadableSettings;
  if (!asksForTheFolder)
    startup->ConfigureAliases = [kivoTarget, workstationTarget] {
      db::configureAlias(QStringLiteral("KIVO"), kivoTarget);
      if (workstationTarget)
        db::configureAlias(QStringLiteral("TMP"), *workstationTarget);
    };

  ScriptedDialogs dialogs;
  if (asksForTheFolder) {
    dialogs.expect("message", "cannot be read as settings").type(MsgType::Warning);
    dialogs.expect("input", "Where is your data Directory?").caption("Alias KIVO Does not exist").answer(Cancel);
    dialogs.expect("message", AliasProblemMessage());
  }
  dialogs.expect("message", "Vendara will now close").type(MsgType::Error);
  SplashWitness witness(dialogs, *startup);
  EXPECT_EQ(startup->Run(), TStartup::Outcome::Failed);
  dialogs.verify();

  ASSERT_GE(dialogs.seen().size(), 1);
  const QString message = dialogs.seen().constFirst().text;
  RecordProperty("message", message.toStdString());  // the table of messages, in the XML report
  for (const QString &part : std::as_const(says))
    EXPECT_TRUE(message.contains(part)) << message.toStdString() << "\n  should say: " << part.toStdString();
  EXPECT_EQ(message.contains(QLatin1String("damaged"), Qt::CaseInsensitive),
            c.target == Target::DamagedFile || c.target == Target::DamagedWorkstationFile)
      << message.toStdString();
  EXPECT_FALSE(message.contains(QLatin1String("not-the-password")) || message.contains(QLatin1String("secret")))
      << "a password is never shown";
  if (!connecting.isEmpty()) {
    EXPECT_EQ(witness.behind, connecting) << "the splash names the server it waits for";
  }
}

INSTANTIATE_TEST_SUITE_P(Data, StartupFailureTable,
                         ::testing::Values(FailureCase{"ReadOnlyFolder", Target::ReadOnlyFolder, true},
                                           FailureCase{"ReadOnlyFile", Target::ReadOnlyFile, true},
                                           FailureCase{"DataFolderNotPermitted", Target::FolderNotPermitted, true},
                                           FailureCase{"FileInTheDataFoldersPath", Target::FileInTheWay, false},
                                           FailureCase{"DamagedFile", Target::DamagedFile, false},
                                           FailureCase{"DamagedWorkstationFile", Target::DamagedWorkstationFile, false},
                                           FailureCase{"ClosedPort", Target::ClosedPort, false},
                                           FailureCase{"WrongPassword", Target::WrongPassword, false},
                                           FailureCase{"UnreadableSettingsFile", Target::UnreadableSettings, false}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace startup_failures_test
