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

class LoopbackFtp {
public:
  LoopbackFtp() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
    probe.close();
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-w"),
                         QStringLiteral("-d"), root.path(), QStringLiteral("-u"), QStringLiteral("office"),
                         QStringLiteral("-P"), QStringLiteral("s3cret-Pass")});
    server.start();
    for (int i = 0; i < 100; ++i) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port);
      if (s.waitForConnected(100))
        return;
      QThread::msleep(50);
    }
  }
  ~LoopbackFtp() {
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
};

}  // namespace kivo::test
