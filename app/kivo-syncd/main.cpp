// kivo-syncd: the synchronisation server an office runs for its desks (see README.md).
//
//   kivo-syncd --init                      make kivo-syncd.ini and a self-signed certificate
//   kivo-syncd --add-login "Company Name"  add a login (the password is read from the terminal)
//   kivo-syncd [--config FILE]             serve
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/TerminalPassword.h"
#include "sync/SyncError.h"
#include "sync/SyncServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QSslCertificate>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using kivo::sync::SyncError;

// Runs one of three jobs chosen by the command line: setting up the configuration and certificate,
// adding a login, or serving. The first two return before any server exists. Serving loads the
// configuration, lays the command line's address and test faults over it in memory, then builds
// the server from the result and enters Qt's event loop. Failures a job detects come back through
// one helper, which prints to stderr and yields exit status 1.
int failWith(const QString &text) {
  std::fprintf(stderr, "kivo-syncd: %s\n", qPrintable(text));
  return 1;
}

// Reads the certificate back from its file and hashes its DER form. The 64 hex digits of SHA-256
// become 32 upper-case pairs, so bytes a1 b2 read "A1:B2". The result is empty when the file holds
// no readable certificate.
QString fingerprintOf(const QString &certificate) {
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(certificate);
  if (certs.isEmpty())
    return QString();
  const QByteArray hex = certs.first().digest(QCryptographicHash::Sha256).toHex();
  QStringList pairs;
  for (int i = 0; i < hex.size(); i += 2)
    pairs << QString::fromLatin1(hex.mid(i, 2)).toUpper();
  return pairs.join(QLatin1Char(':'));
}

// Each half is skipped when its file already exists, so a second run overwrites neither and just
// prints the fingerprint again. If only the certificate is gone, openssl writes a new key over the
// old one as well, which changes the fingerprint.
int initialise(const QString &configFile) {
  // The absolute folder goes into the Certificate and Key entries, so they do not depend on the
  // directory the server is later started from.
  const QString folder = QFileInfo(configFile).absolutePath();
  QDir().mkpath(folder);
  const QString cert = folder + QStringLiteral("/kivo-syncd-cert.pem");
  const QString key = folder + QStringLiteral("/kivo-syncd-key.pem");
  if (!QFileInfo::exists(configFile)) {
    kivo::IniFile ini(configFile);
    const QString s = QStringLiteral("Server");
    // The && chain stops at the first write that fails, so lastError() is read straight after that
    // write.
    bool ok = ini.writeString(s, QStringLiteral("KivoIni"), kivo::KivoIniFileName()) &&
              ini.writeString(s, QStringLiteral("Address"), QStringLiteral("0.0.0.0")) &&
              ini.writeInteger(s, QStringLiteral("Port"), 212) &&
              ini.writeString(s, QStringLiteral("Certificate"), cert) &&
              ini.writeString(s, QStringLiteral("Key"), key) && ini.writeBool(s, QStringLiteral("RequireTls"), true) &&
              ini.writeInteger(s, QStringLiteral("MaxClients"), 20);
    if (!ok)
      return failWith(QStringLiteral("cannot write %1: %2").arg(configFile, ini.lastError()));
    QFile::setPermissions(configFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::printf("Wrote %s\n", qPrintable(configFile));
  }
  if (!QFileInfo::exists(cert)) {
    const QString host = QHostInfo::localHostName();
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:3072"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
         QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"), QStringLiteral("/CN=") + host,
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:%1,DNS:localhost,IP:127.0.0.1").arg(host)});
    // waitForFinished is also false when openssl cannot be started or runs past two minutes. The
    // exit code is looked at only once the process has ended.
    if (!openssl.waitForFinished(120000) || openssl.exitCode() != 0 || !QFileInfo::exists(cert))
      return failWith(QStringLiteral("openssl could not make the certificate: %1")
                          .arg(QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed()));
    // The key is stored unencrypted, so file permissions are what keep it from other accounts.
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::printf("Made the certificate %s\n", qPrintable(cert));
  }
  std::printf("Certificate SHA-256 fingerprint: %s\n", qPrintable(fingerprintOf(cert)));
  std::printf("Desks are asked to accept this fingerprint when they first connect.\n");
  return 0;
}

// Qt's own warnings go to the log as its lines do: one line each, escaped and cut short, since
// some quote what a peer sent.
void logQtMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
  kivo::sync::serverLog(QStringLiteral("Qt: ") + kivo::sync::loggedText(message, 300));
}

}  // namespace

int main(int argc, char *argv[]) {
#ifdef __GLIBC__
  // A packet goes out a frame at a time, each frame's rows made and freed in turn. Freed memory
  // stays with the server for the next frame, up to 16 MiB a thread, and blocks of up to that size
  // come from it too: given back each time, it was mapped and cleared again for every frame, and
  // giving it back stopped every thread of the server.
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
  // Set before the application object, so that the limits hold before Qt or the server starts a
  // thread. Setting them also turns off glibc's own adjusting of these thresholds.
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
#endif
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kivo-syncd"));
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("The synchronisation server of a Kivo office."));
  p.addHelpOption();
  const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The configuration file."),
                                  QStringLiteral("file"), kivo::ConfigDir() + QStringLiteral("kivo-syncd.ini"));
  const QCommandLineOption init(QStringLiteral("init"),
                                QStringLiteral("Make the configuration and a self-signed certificate."));
  const QCommandLineOption addLogin(QStringLiteral("add-login"), QStringLiteral("Add the login of a company."),
                                    QStringLiteral("company"));
  const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Listen on this address:port instead."),
                                  QStringLiteral("address:port"));
  const QCommandLineOption refuseLogin(QStringLiteral("refuse-login"), QStringLiteral("Test: refuse every login."));
  const QCommandLineOption failMethod(QStringLiteral("fail-method"), QStringLiteral("Test: fail this method."),
                                      QStringLiteral("method"));
  const QCommandLineOption unknownMethod(QStringLiteral("unknown-method"),
                                         QStringLiteral("Test: answer this method as unknown."),
                                         QStringLiteral("method"));
  const QCommandLineOption dropField(QStringLiteral("drop-field"),
                                     QStringLiteral("Test: leave this field out of packets."), QStringLiteral("field"));
  const QCommandLineOption delayMs(QStringLiteral("delay-ms"), QStringLiteral("Test: wait before each answer."),
                                   QStringLiteral("ms"));
  const QCommandLineOption closeAfter(QStringLiteral("close-after-bytes"),
                                      QStringLiteral("Test: close the connection after sending this many bytes."),
                                      QStringLiteral("bytes"));
  const QCommandLineOption trace(QStringLiteral("trace-calls"), QStringLiteral("Test: print each call's arguments."));
  p.addOptions(
      {config, init, addLogin, listen, refuseLogin, failMethod, unknownMethod, dropField, delayMs, closeAfter, trace});
  // Prints the help or a parse error and ends the process itself, so the code below sees only
  // options that parsed.
  p.process(app);

  const QString configFile = p.value(config);
  if (p.isSet(init))
    return initialise(configFile);
  if (p.isSet(addLogin)) {
    const QString password = kivo::ReadTerminalPassword("Password: ");
    QString error;
    if (!kivo::sync::addServerLogin(configFile, p.value(addLogin), password, &error))
      return failWith(error);
    std::printf("Login of %s added to %s\n", qPrintable(p.value(addLogin)), qPrintable(configFile));
    return 0;
  }
  // --listen and the test switches stay on loopback, checked before anything else is read.
  QHostAddress listenAddress;
  int listenPort = -1;
  if (p.isSet(listen)) {
    const QString text = p.value(listen);
    // The last colon is the separator because an IPv6 address has colons of its own: "[::1]:212"
    // gives host "[::1]" and port 212.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    listenPort = text.mid(colon + 1).toInt(&ok);
    QString host = text.left(colon);
    // QHostAddress takes an IPv6 address without brackets, so "[::1]" becomes "::1".
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
      host = host.mid(1, host.size() - 2);
    // With no colon, "212" would pass as a port, hence the test of colon itself. setAddress parses
    // numeric addresses and looks up no names, so "localhost:0" is refused. Port 0 is let through:
    // the system then picks a free one.
    if (colon < 0 || !ok || listenPort < 0 || listenPort > 65535 || !listenAddress.setAddress(host))
      return failWith(QStringLiteral("--listen takes address:port, such as 127.0.0.1:0"));
  }
  const bool testing = p.isSet(refuseLogin) || p.isSet(failMethod) || p.isSet(unknownMethod) || p.isSet(dropField) ||
                       p.isSet(delayMs) || p.isSet(closeAfter) || p.isSet(trace);
  if ((testing || p.isSet(listen)) && !(p.isSet(listen) && listenAddress.isLoopback()))
    return failWith(
        QStringLiteral("--listen and the test switches work only on a loopback address (such as "
                       "--listen 127.0.0.1:0)"));
  try {
    kivo::sync::SyncServerConfig c = kivo::sync::loadServerConfig(configFile);
    if (p.isSet(listen)) {
      c.address = listenAddress;
      // The cast loses nothing, as the port was checked to lie within 0 to 65535.
      c.port = quint16(listenPort);
    }
    if (testing) {
      // f refers into c, so the faults must be filled in before the server is constructed from c.
      kivo::sync::SyncFaults &f = c.faults.emplace();
      f.refuseLogin = p.isSet(refuseLogin);
      f.failMethod = p.value(failMethod);
      f.unknownMethod = p.value(unknownMethod);
      f.dropField = p.value(dropField);
      f.delayMs = p.value(delayMs).toInt();
      // -1 stands for a switch not given, which keeps it apart from a given 0.
      f.closeAfterBytes = p.isSet(closeAfter) ? p.value(closeAfter).toLongLong() : -1;
      f.traceCalls = p.isSet(trace);
    }
    // Installed before the server is built so that warnings from its set-up are logged too;
    // earlier messages take Qt's default route.
    qInstallMessageHandler(logQtMessage);
    // Declared inside the try block, the server outlives the event loop and is destroyed before
    // the application object.
    kivo::sync::SyncServer server(c);
    server.start();
    std::printf("Listening on %s:%d\n", qPrintable(server.serverAddress().toString()), int(server.serverPort()));
    // Stdout is buffered in blocks when it is a pipe, so without the flush a program waiting for
    // this line, to learn the port, could wait while the event loop runs.
    std::fflush(stdout);
    return app.exec();
  } catch (const SyncError &e) {
    return failWith(e.message());
  } catch (const std::exception &e) {
    return failWith(QString::fromLocal8Bit(e.what()));
  }
}
