// kivo-syncd started on 127.0.0.1 over a fixture office: its database on the engine under test,
// its pictures, media, letters and reports folders, and certificates made by openssl.
#pragma once

#include "TestDatabase.h"
#include "common/LoginSecrets.h"
#include "common/schema/Tables.h"
#include "db/Connection.h"
#include "db/Field.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "sync/SyncClient.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace kivo::sync::test {

// startServer writes the company into the [Logins] section in this mixed case, while openAndLogin
// sends it in lower case, so a login through the fixture succeeds only if the server ignores the
// company's case.
inline const char *kOfficeCompany = "Harbour Realty";
// Only the HashPassword result of this text goes into the settings file. The trace test searches
// the server's output for the plain text and expects not to find it.
inline const char *kOfficePassword = "SECRET9";

// Creates missing parent folders first, so callers can name a path in a folder that does not exist
// yet. An existing file is truncated. The result is false when the file cannot be opened or fewer
// bytes were taken than given.
inline bool writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs in the given folder, so relative names such as ca-key.pem and server.csr land there. It
// returns false when openssl is not installed, is still running after 60 seconds, crashes, or
// exits with a code other than 0.
inline bool runOpenssl(const QStringList &args, const QString &folder) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(QStringLiteral("openssl"), args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A CA, a server certificate for 127.0.0.1 signed by it, and a self-signed one of another key.
struct TestCertificates {
  // Full paths, set at the start of make() and usable only once it has returned true. Tests hand
  // the server and other pairs to startServer, and caCert to the client as its authority.
  QString caCert, serverCert, serverKey, otherCert, otherKey;
  // Runs openssl four times, and the && chain stops at the first failure. The order matters: the
  // third run signs server.csr from the second with the CA key that the first left in the folder.
  bool make(const QString &folder) {
    caCert = folder + QStringLiteral("/ca.pem");
    serverCert = folder + QStringLiteral("/server.pem");
    serverKey = folder + QStringLiteral("/server-key.pem");
    otherCert = folder + QStringLiteral("/other.pem");
    otherKey = folder + QStringLiteral("/other-key.pem");
    const QString ext = folder + QStringLiteral("/san.ext");
    writeFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    auto s = [](const char *t) { return QString::fromLatin1(t); };
    return runOpenssl({s("req"), s("-x509"), s("-newkey"), s("rsa:2048"), s("-nodes"), s("-keyout"), s("ca-key.pem"),
                       s("-out"), caCert, s("-days"), s("2"), s("-subj"), s("/CN=Kivo Test CA")},
                      folder) &&
           runOpenssl({s("req"), s("-newkey"), s("rsa:2048"), s("-nodes"), s("-keyout"), serverKey, s("-out"),
                       s("server.csr"), s("-subj"), s("/CN=127.0.0.1")},
                      folder) &&
           runOpenssl({s("x509"), s("-req"), s("-in"), s("server.csr"), s("-CA"), caCert, s("-CAkey"), s("ca-key.pem"),
                       s("-CAcreateserial"), s("-out"), serverCert, s("-days"), s("2"), s("-extfile"), ext},
                      folder) &&
           runOpenssl({s("req"), s("-x509"), s("-newkey"), s("rsa:2048"), s("-nodes"), s("-keyout"), otherKey,
                       s("-out"), otherCert, s("-days"), s("2"), s("-subj"), s("/CN=127.0.0.1"), s("-addext"),
                       s("subjectAltName=IP:127.0.0.1")},
                      folder);
  }
};

// Adds one row in its own open and close of the table. Columns missing from the map are never set
// and so stay null, which the listings test checks on Status. Values are set in the map's key
// order, not in the order written by the caller.
inline void insertRow(const QString &table, const QVariantMap &values) {
  db::Table t(table);
  t.open();
  t.append();
  for (auto it = values.begin(); it != values.end(); ++it)
    t.fieldByName(it.key()).setValue(it.value());
  t.post();
  t.close();
}

// Gives each test a new office in a temporary folder. SetUp prepares the database and files but
// starts no server: a test first sets extraServerSettings or writeRequireTls if it needs them,
// then calls startServer, and only then takes options(), because the port is known from that
// moment. A test may stop and start the server several times over the same office.
class SyncdFixture : public ::testing::Test {
protected:
  // The order is fixed: the alias must point at the final database before the tables are created,
  // and the tables must exist before makeOffice inserts rows.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    root = m_dir.path();
    db::AliasConfig kivo = kivo::test::freshDatabases();
    // With SQLite the database becomes a file in the data folder that office.ini names as DataDir.
    // That lets the server, a separate process, open the same data as the test.
    if (kivo.kind == db::AliasConfig::Kind::SQLite) {
      QDir().mkpath(root + QStringLiteral("/data"));
      kivo = db::AliasConfig::sqlite(root + QStringLiteral("/data/kivo.db"));
      db::configureAlias(QStringLiteral("KIVO"), kivo);
    }
    // Kept because startServer has to write the same connection into the server's settings when
    // the engine is PostgreSQL.
    m_kivo = kivo;
    schema::registerTables();
    db::createMissingTables(QStringLiteral("KIVO"));
    makeOffice();
    // The limits belong to the whole test process and would outlast this test, so the previous
    // ones are kept for TearDown to put back.
    m_previousLimits = setPasswordHashLimits(minimalPasswordHashLimits());
  }
  // The server stops first, while its database and folders still exist. Then this process closes
  // its own connections, and the temporary folder goes last, when the fixture object is destroyed.
  void TearDown() override {
    stopServer();
    db::closeConnections();
    setPasswordHashLimits(m_previousLimits);
  }

  // Dates are counted back from today, so a cutoff ten days ago splits the rows the same way
  // whenever the tests run: AB100 (2 days) and AB200 (1 day) are inside, CD300 (40 days) is
  // outside. Tests rely on these exact codes, references and counts.
  void makeOffice() {
    const QDate today = QDate::currentDate();
    insertRow(QStringLiteral("PROPERTY"), {{"Code", 10},
                                           {"St_No", "12"},
                                           {"Street", "Kauri Road"},
                                           {"Suburb", "Ponsonby"},
                                           {"Map", "M10"},
                                           {"Owner", 20}});
    insertRow(QStringLiteral("PROPERTY"),
              {{"Code", 11}, {"St_No", "3A"}, {"Street", "Rata Street"}, {"Suburb", "Avondale"}});
    insertRow(QStringLiteral("CONTACT"), {{"Code", 20}, {"Surname", "Smith"}, {"Status", "V"}, {"LinkCode", "V20"}});
    // The activity below points at this contact, and its LinkCode SOL1 is the value expected in
    // the ContactLinkCode field.
    insertRow(QStringLiteral("CONTACT"),
              {{"Code", 30}, {"Surname", "Law & Co"}, {"Status", "SOL"}, {"LinkCode", "SOL1"}});
    insertRow(QStringLiteral("LISTINGS"), {{"Code", 1},
                                           {"Ref", "AB100"},
                                           {"Property", 10},
                                           {"Vendor", 20},
                                           {"Category", "RES"},
                                           {"ChangeDate", today.addDays(-2)}});
    // This listing has no Vendor, yet the tests count it, so the server's query must keep listings
    // whose vendor is missing.
    insertRow(
        QStringLiteral("LISTINGS"),
        {{"Code", 2}, {"Ref", "AB200"}, {"Property", 11}, {"Category", "COM"}, {"ChangeDate", today.addDays(-1)}});
    // Fails both the AB filter and the ten-day cutoff. With an empty reference filter the cutoff
    // alone has to keep it out, as in the count of 1,002 rows.
    insertRow(
        QStringLiteral("LISTINGS"),
        {{"Code", 3}, {"Ref", "CD300"}, {"Property", 11}, {"Category", "RES"}, {"ChangeDate", today.addDays(-40)}});
    // Picture differs from Ref on purpose: the file is S55.jpg, so HasPic1 is true for this sale
    // only if the lookup goes by Picture and not by RE55.
    insertRow(QStringLiteral("SALES"), {{"Code", 5},
                                        {"Ref", "RE55"},
                                        {"Property", 10},
                                        {"Picture", "S55"},
                                        {"SaleDate", today.addDays(-3)},
                                        {"ChangeDate", today.addDays(-1)}});
    insertRow(QStringLiteral("SALES"), {{"Code", 6},
                                        {"Ref", "RE66"},
                                        {"Property", 11},
                                        {"SaleDate", today.addDays(-3)},
                                        {"ChangeDate", today.addDays(-1)}});
    insertRow(QStringLiteral("ADTEXT"),
              {{"Code", 1}, {"Listing", 1}, {"AdNo", 1}, {"Heading", "Sunny villa"}, {"ChangeDate", today}});
    insertRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                           {"Code", 7},
                                           {"Listing", 1},
                                           {"Contact", 30},
                                           {"TypeID", "N"},
                                           {"Description", "Called the solicitor"},
                                           {"Date_", today},
                                           {"ChangeDate", today}});
    insertRow(QStringLiteral("CODEDATA"), {{"Code", 1}, {"TypeID", "SUBURB"}, {"Description", "Ponsonby"}});
    insertRow(QStringLiteral("CODEDATA"), {{"Code", 2}, {"TypeID", "STYLE"}, {"Description", "Villa"}});
    insertRow(QStringLiteral("TASKTEMPLATEHEADER"),
              {{"Code", 1}, {"ShortCode", "NEWL"}, {"Description", "New listing"}, {"Target", "L"}});
    insertRow(QStringLiteral("TASKTEMPLATEITEMS"),
              {{"ShortCode", "NEWL"}, {"LineOrder", 2}, {"Description", "Photos"}});
    insertRow(QStringLiteral("TASKTEMPLATEITEMS"), {{"ShortCode", "NEWL"}, {"LineOrder", 1}, {"Description", "Sign"}});
    ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/AB100.jpg"), "\xFF\xD8jpeg-one"));
    // Picture 1 lies directly in the pictures folder, while picture 2 lies in Pic2 under the same
    // reference and here has another extension.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/Pic2/AB100.bmp"), "BMpicture-two"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/S55.jpg"), "\xFF\xD8sale"));
    // 3 MiB and 17 bytes, 3,145,745 in all, so the size is no round number. The i / 7 term keeps
    // the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is (7936 + 36) & 0xff
    // = 36. A chunk out of place therefore shows.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
      big[i] = char((i * 31 + i / 7) & 0xff);
    bigMedia = big;
    ASSERT_TRUE(writeFile(root + QStringLiteral("/media/AB100/plan.pdf"), big));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/media/AB100/tour.mp4"), "video"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/letters/Contacts/welcome.txt"), "Dear <Greeting>"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/letters/Contacts/notes.doc"), "doc"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/reports/listings.qr2"), "report"));
    // Lies beside the shared folders, so "../secret.txt" seen from the reports folder names a file
    // that exists. A refusal then comes from the name rule and not from a missing file.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/secret.txt"), "outside"));
    QDir().mkpath(root + QStringLiteral("/got"));
  }

  // Writes the two settings files and starts the server; false (with the output) when it did not
  // start listening.
  bool startServer(const QStringList &switches = {}, const QString &certificate = QString(),
                   const QString &key = QString(), bool requireTls = false) {
    // The single arg(root) fills each %1, so all folders lie inside the temporary folder. Both
    // settings files are written anew on each start, which lets one test restart the server with
    // other settings.
    QString office = QStringLiteral(
                         "[Setup]\nDataDir=%1/data/\nPicturesDir=%1/pics/\nMediaDir=%1/media/\n"
                         "ReportsDir=%1/reports/\nWPDir=%1/letters/\n")
                         .arg(root);
    // Port 0 lets the system choose a free port, so a port already in use cannot stop the test.
    // The real number is read from the server's output below.
    QString server = QStringLiteral("[Server]\nKivoIni=%1/office.ini\nAddress=127.0.0.1\nPort=0\n").arg(root);
    if (writeRequireTls)
      server += QStringLiteral("RequireTls=%1\n").arg(requireTls ? 1 : 0);
    if (!certificate.isEmpty())
      server += QStringLiteral("Certificate=%1\nKey=%2\n").arg(certificate, key);
    // SQLite needs nothing here, as DataDir already leads to its file. For PostgreSQL the office
    // file names the database, and the server's own file names the schema the fixture filled.
    if (m_kivo.kind == db::AliasConfig::Kind::PostgreSQL) {
      office += QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nPort=%2\nDatabase=%3\nUser=%4\n")
                    .arg(m_kivo.host)
                    .arg(m_kivo.port)
                    .arg(m_kivo.database, m_kivo.user);
      server += QStringLiteral("DatabaseSchema=%1\n").arg(m_kivo.schema);
    }
    // Has to come before the [Logins] heading, because a line in an ini file belongs to the last
    // heading above it. Appended later, MaxClients=1 would be read as a login.
    server += extraServerSettings;
    server += QStringLiteral("[Logins]\n%1=%2\n")
                  .arg(QString::fromLatin1(kOfficeCompany), HashPassword(QString::fromLatin1(kOfficePassword)));
    writeFile(root + QStringLiteral("/office.ini"), office.toUtf8());
    writeFile(root + QStringLiteral("/kivo-syncd.ini"), server.toUtf8());
    // Both variables point into the temporary folder, so values set in the tester's own
    // environment do not reach the server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVO_CONFIG_DIR"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("KIVO_DATA_ROOT"), root + QStringLiteral("/root"));
    m_server.setProcessEnvironment(env);
    // Standard output carries the listening line and the trace, standard error the log. Merged,
    // log lines would break the exact comparison of trace lines.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setProgram(QStringLiteral(KIVO_SYNCD_PATH));
    m_server.setArguments(QStringList{QStringLiteral("--config"), root + QStringLiteral("/kivo-syncd.ini"),
                                      QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                          switches);
    m_server.start();
    if (!m_server.waitForStarted(10000))
      return false;
    static const QRegularExpression listening(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray seen;
    // Waits at most 100 times 100 ms, about ten seconds, and stops early if the server exits.
    // Output can arrive in pieces, so it is gathered and the whole text is searched each time.
    for (int i = 0; i < 100 && m_server.state() == QProcess::Running; ++i) {
      m_server.waitForReadyRead(100);
      seen += m_server.readAllStandardOutput();
      const QRegularExpressionMatch m = listening.match(QString::fromUtf8(seen));
      if (m.hasMatch()) {
        port = quint16(m.captured(1).toInt());
        // What was read past the port is kept, so that an early trace line is not lost to
        // serverOutput. The assignment also drops the output of a server started before.
        m_out = seen.mid(m.capturedEnd());
        return true;
      }
    }
    ADD_FAILURE() << "kivo-syncd did not start: " << seen.constData() << m_server.readAllStandardError().constData();
    return false;
  }

  // Asks the server to end and waits five seconds before killing it. It does nothing when no
  // server runs, so TearDown can call it after a test already has.
  void stopServer() {
    if (m_server.state() != QProcess::NotRunning) {
      m_server.terminate();
      if (!m_server.waitForFinished(5000))
        m_server.kill();
      m_server.waitForFinished(2000);
    }
  }

  // What the server printed so far: standard output (the trace) and its log.
  QString serverOutput() {
    // Waits up to 50 ms for something new, then returns all output since the last start and not
    // just the new part. Callers waiting for a certain line call it repeatedly.
    m_server.waitForReadyRead(50);
    m_out += m_server.readAllStandardOutput();
    return QString::fromUtf8(m_out);
  }
  // Does not wait for output, so the tests stop the server first to have the complete log. Unlike
  // m_out, m_err is not reset by startServer, so the text runs on over restarts.
  QString serverLog() {
    m_err += m_server.readAllStandardError();
    return QString::fromUtf8(m_err);
  }

  // Runs kivo-syncd to its end with these arguments and standard input; its exit code.
  int runSyncd(const QStringList &args, const QByteArray &input, QString &out) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVO_CONFIG_DIR"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("KIVO_DATA_ROOT"), root + QStringLiteral("/root"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KIVO_SYNCD_PATH), args);
    p.write(input);
    // Closing the input gives the program its end of file. Without it, a program reading standard
    // input to the end would wait until the time-out.
    p.closeWriteChannel();
    // -1 means it did not start or did not end within two minutes; out then keeps its old content.
    if (!p.waitForFinished(120000))
      return -1;
    out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
  }

  // Copies the port as it is now. Options taken before a restart still hold the old port and must
  // be given the new one.
  SyncConnectOptions options(bool tls = false) const {
    SyncConnectOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.useTls = tls;
    o.connectTimeoutMs = 10000;
    o.idleTimeoutMs = 20000;
    return o;
  }

  // Lets a SyncError from either step pass to the caller instead of asserting, which the test of a
  // full server needs for its retries.
  void openAndLogin(SyncClient &client, const SyncConnectOptions &o) {
    client.open(o);
    client.Login(QStringLiteral("Office"), QString::fromLatin1(kOfficeCompany).toLower(),
                 QString::fromLatin1(kOfficePassword), QStringLiteral("*"));
  }

  QString root;
  // 0 until startServer has read the listening line. Each start may bring another number.
  quint16 port = 0;
  QString extraServerSettings;  // more lines of the [Server] section
  bool writeRequireTls = true;  // false: the file leaves RequireTls to its default
  // The bytes of AB100/plan.pdf, kept to compare with what a client receives.
  QByteArray bigMedia;

private:
  // Declared first and so destroyed last: the folder is removed only after m_server is gone.
  QTemporaryDir m_dir;
  db::AliasConfig m_kivo;
  QProcess m_server;
  QByteArray m_out, m_err;
  PasswordHashLimits m_previousLimits;
};

}  // namespace kivo::sync::test
