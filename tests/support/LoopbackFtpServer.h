// A throwaway FTP server for one test: pyftpdlib (Debian's python3-pyftpdlib) on 127.0.0.1, on a
// port the system picks, serving a temporary home folder to two users: a writer and a read-only
// reader. Files whose names start with "refuse" are refused on upload (550), so a test can fail
// one picture among good ones. A file whose name starts with "short" keeps only half its bytes
// the first time it is received ("shortalways": every time), though the transfer is answered
// complete, as a server whose data connection was torn down early does. The server ends with this object, or by itself
// when the test process dies (it watches its standard input) and after ten minutes at most.
//
//   kivo::test::LoopbackFtpServer ftp;
//   ASSERT_TRUE(ftp.start()) << ftp.problem().toStdString();
//   options.host = ftp.hostAndPort();   // "127.0.0.1:40123"
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kivo::test {

class LoopbackFtpServer {
public:
  static QString writerName() { return QStringLiteral("agent"); }
  static QString writerPassword() { return QStringLiteral("Pw-Secret-7319"); }
  static QString readerName() { return QStringLiteral("reader"); }
  static QString readerPassword() { return QStringLiteral("Rd-Secret-5522"); }

  LoopbackFtpServer() = default;
  ~LoopbackFtpServer() { stop(); }
  LoopbackFtpServer(const LoopbackFtpServer &) = delete;
  LoopbackFtpServer &operator=(const LoopbackFtpServer &) = delete;

  bool start() {
    if (!home_.isValid()) {
      problem_ = QStringLiteral("no temporary folder");
      return false;
    }
    // Debian's interpreter, which has the package, even where another python3 comes first on PATH.
    const QString debian = QStringLiteral("/usr/bin/python3");
    process_.setProgram(QFileInfo::exists(debian) ? debian : QStringLiteral("python3"));
    process_.setArguments({QStringLiteral("-c"), QString::fromLatin1(script()), home_.path(), writerName(),
                           writerPassword(), readerName(), readerPassword()});
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) {
      problem_ = QStringLiteral("python3 did not start: ") + process_.errorString();
      return false;
    }
    QByteArray line;
    while (!line.contains('\n') && process_.waitForReadyRead(15000))
      line += process_.readAllStandardOutput();
    bool ok = false;
    port_ = line.trimmed().toInt(&ok);
    if (!ok || port_ <= 0) {
      problem_ = QStringLiteral("the FTP server did not start (is python3-pyftpdlib installed?): ") +
                 QString::fromLocal8Bit(line + process_.readAllStandardError());
      stop();
      return false;
    }
    return true;
  }

  void stop() {
    if (process_.state() != QProcess::NotRunning) {
      process_.closeWriteChannel();
      if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
      }
    }
  }

  int port() const { return port_; }
  QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
  // The folder both users log in to, with a trailing "/".
  QString home() const { return home_.path() + u'/'; }
  QString problem() const { return problem_; }

private:
  static const char *script() {
    return R"PY(
import logging, os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
home, wuser, wpass, ruser, rpass = sys.argv[1:6]
auth = DummyAuthorizer()
auth.add_user(wuser, wpass, home, perm="elradfmwMT")
auth.add_user(ruser, rpass, home, perm="elr")
class Handler(FTPHandler):
    authorizer = auth
    def ftp_STOR(self, file, mode="w"):
        if os.path.basename(file).lower().startswith("refuse"):
            self.respond("550 Refused by the test server.")
            return
        return FTPHandler.ftp_STOR(self, file, mode)
    def on_file_received(self, file):
        name = os.path.basename(file).lower()
        if name.startswith("short") and (name.startswith("shortalways") or file not in cut):
            cut.add(file)
            with open(file, "r+b") as f:
                f.truncate(os.path.getsize(file) // 2)
cut = set()
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
def watch():
    sys.stdin.read()
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
threading.Timer(600, lambda: os._exit(0)).start()
server.serve_forever()
)PY";
  }

  QTemporaryDir home_;
  QProcess process_;
  int port_ = 0;
  QString problem_;
};

}  // namespace kivo::test
