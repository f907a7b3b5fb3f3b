// A loopback FTP server (pyftpdlib) with one account, started for a test's life.
#pragma once

#include "kivoutil/OffsiteBackup.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace kivo::test {

// The constructor blocks until the server takes connections and the destructor ends it, so a test
// only has to keep the object alive. The folder in root is the account's home: files a test writes
// there are seen by the client, and uploads can be read back from it.
class LoopbackFtp {
public:
  // With `bytesPerSecond`, every transfer's data goes no faster than that, each way: a transfer
  // of a few megabytes lasts long enough to be cancelled half-way.
  explicit LoopbackFtp(qint64 bytesPerSecond = 0) {
    // Listening on port 0 makes the system pick a free port. The probe is closed before the server
    // starts, because the server must bind that same number itself.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
    probe.close();
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    // The pyftpdlib command line has no option for speed, so a limited rate needs a script of its
    // own. Both branches set up the same user and password, the pair that account() hands out.
    if (bytesPerSecond > 0)
      server.setArguments({QStringLiteral("-c"), QString::fromLatin1(throttledScript()), root.path(),
                           QString::number(port), QString::number(bytesPerSecond)});
    else
      server.setArguments({QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                           QStringLiteral("-w"), QStringLiteral("-d"), root.path(), QStringLiteral("-u"),
                           QStringLiteral("office"), QStringLiteral("-P"), QStringLiteral("s3cret-Pass")});
    server.start();
    // Python needs a moment to import its modules and bind the port. A refused connection fails at
    // once, so the 50 ms pause spreads 100 tries over at least five seconds.
    for (int i = 0; i < 100; ++i) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port);
      if (s.waitForConnected(100))
        return;
      QThread::msleep(50);
    }
  }
  ~LoopbackFtp() {
    // Waiting after the kill means the process has gone before root, which is destroyed after this
    // body, deletes the served folder.
    server.kill();
    server.waitForFinished();
  }
  kivoutil::OffsiteAccount account() const {
    kivoutil::OffsiteAccount a;
    a.host = QStringLiteral("127.0.0.1");
    a.port = port;
    a.user = QStringLiteral("office");
    a.password = QStringLiteral("s3cret-Pass");
    a.allowPlain = true;  // the loopback server speaks no TLS
    return a;
  }
  QTemporaryDir root;
  QProcess server;
  int port = 0;

private:
  // With python3 -c, sys.argv[0] is "-c", so the folder, port and rate arrive as arguments 1 to 3,
  // in the order the constructor passes them.
  static const char *throttledScript() {
    return R"PY(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
root, port, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
authorizer = DummyAuthorizer()
authorizer.add_user('office', 's3cret-Pass', root, perm='elradfmwMT')
class DataHandler(ThrottledDTPHandler):
    read_limit = rate
    write_limit = rate
class Handler(FTPHandler):
    authorizer = authorizer
    dtp_handler = DataHandler
FTPServer(('127.0.0.1', port), Handler).serve_forever(timeout=1)
)PY";
  }
};

// A loopback FTPS server (pyftpdlib's TLS handler over pyOpenSSL) that refuses any command or
// transfer outside TLS, with a certificate for 127.0.0.1 made by openssl for the test's life.
// It ends with this object, or by itself when the test process dies (it watches its input).
class LoopbackFtps {
public:
  // Works in two stages, certificate and then server. A failure in either fills problem and leaves
  // port without a usable number, so a test can check problem before it connects.
  LoopbackFtps() {
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so the server can load it unattended. The
    // address goes into subjectAltName because account() connects by IP address, and that is where
    // a client looks for it.
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"), certFile(),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
      problem = QStringLiteral("openssl could not make the certificate: ") +
                QString::fromLocal8Bit(openssl.readAllStandardError());
      return;
    }
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({QStringLiteral("-c"), QString::fromLatin1(script()), root.path(), QStringLiteral("office"),
                         QStringLiteral("s3cret-Pass"), certFile(), keyFile()});
    server.start();
    QByteArray line;
    // The script binds port 0 itself and prints the number it was given. Output may arrive in
    // pieces, so it is collected up to the newline; 15 silent seconds or an ended process also
    // stop the loop.
    while (!line.contains('\n') && server.waitForReadyRead(15000))
      line += server.readAllStandardOutput();
    // A line such as "40213\n" gives 40213; empty or non-numeric output gives 0, which is reported
    // as a failed start.
    port = line.trimmed().toInt();
    if (port <= 0)
      problem = QStringLiteral("the FTPS server did not start (python3-pyftpdlib and python3-openssl?): ") +
                QString::fromLocal8Bit(line + server.readAllStandardError());
  }
  ~LoopbackFtps() {
    // Closing the input makes the script's sys.stdin.read() return, and its watch thread then
    // exits the process. The kill is only for a server that has not ended after three seconds.
    server.closeWriteChannel();
    if (!server.waitForFinished(3000)) {
      server.kill();
      server.waitForFinished();
    }
  }
  // TLS required; the test's certificate trusted through the account's authority file.
  kivoutil::OffsiteAccount account() const {
    kivoutil::OffsiteAccount a;
    a.host = QStringLiteral("127.0.0.1");
    a.port = port;
    a.user = QStringLiteral("office");
    a.password = QStringLiteral("s3cret-Pass");
    a.caFile = certFile();
    return a;
  }
  QString certFile() const { return keys.filePath(QStringLiteral("cert.pem")); }
  QString keyFile() const { return keys.filePath(QStringLiteral("key.pem")); }

  QTemporaryDir root;
  // Kept apart from root, so the key and certificate never show up among the served files.
  QTemporaryDir keys;
  QProcess server;
  int port = 0;
  QString problem;

private:
  // The watch thread calls os._exit because sys.exit in a thread would end only that thread and
  // leave the server running.
  static const char *script() {
    return R"PY(
import os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler
class DataHandler(TLS_DTPHandler):
    # libcurl starts the data connection's handshake before it sends the transfer command;
    # pyftpdlib would take that early data for a hang-up and drop the connection.
    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        return super().readable()
from pyftpdlib.servers import FTPServer
root, user, password, cert, key = sys.argv[1:6]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm='elradfmwMT')
class Handler(TLS_FTPHandler):
    pass
Handler.authorizer = authorizer
Handler.dtp_handler = DataHandler
Handler.certfile = cert
Handler.keyfile = key
Handler.tls_control_required = True
Handler.tls_data_required = True
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
def watch():
    sys.stdin.read()
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
server.serve_forever(timeout=1)
)PY";
  }
};

}  // namespace kivo::test
