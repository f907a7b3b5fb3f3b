// A throwaway SMTP server for one test: aiosmtpd (Debian's python3-aiosmtpd) running
// tests/support/smtp_test_server.py on 127.0.0.1, on a port the system picks. It stores every
// message it accepts (envelope and bytes) and notes every AUTH attempt; see the script for its
// modes. It ends with this object, or by itself when the test process dies.
//
//   kivo::test::LoopbackSmtpServer smtp;
//   ASSERT_TRUE(smtp.start({"--security", "none"})) << smtp.problem().toStdString();
//   record.SmtpHost = smtp.hostAndPort();
//   const auto got = smtp.messages();          // in the order accepted
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kivo::test {

class LoopbackSmtpServer {
public:
  struct Message {
    QString MailFrom;
    QStringList Recipients;
    QByteArray Data;
  };

  // A key and a self-signed certificate for 127.0.0.1 and localhost, made by openssl in `folder`.
  static bool makeCertificate(const QString &folder, const QString &name, QString &cert, QString &key) {
    cert = folder + u'/' + name + QStringLiteral("-cert.pem");
    key = folder + u'/' + name + QStringLiteral("-key.pem");
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0 && QFileInfo::exists(cert);
  }

  LoopbackSmtpServer() = default;
  ~LoopbackSmtpServer() { stop(); }
  LoopbackSmtpServer(const LoopbackSmtpServer &) = delete;
  LoopbackSmtpServer &operator=(const LoopbackSmtpServer &) = delete;

  bool start(const QStringList &options = {}) {
    if (!store_.isValid()) {
      problem_ = QStringLiteral("no temporary folder");
      return false;
    }
    // Debian's interpreter, which has the package, even where another python3 comes first on PATH.
    const QString debian = QStringLiteral("/usr/bin/python3");
    process_.setProgram(QFileInfo::exists(debian) ? debian : QStringLiteral("python3"));
    process_.setArguments(QStringList{QStringLiteral(KIVO_TEST_SUPPORT_DIR "/smtp_test_server.py"),
                                      QStringLiteral("--store"), store_.path()} +
                          options);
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
      problem_ = QStringLiteral("the SMTP server did not start (is python3-aiosmtpd installed?): ") +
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
  QString problem() const { return problem_; }

  // The messages accepted so far, in order.
  QList<Message> messages() const {
    QList<Message> out;
    const QStringList files = QDir(store_.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
      QFile f(store_.path() + u'/' + name);
      if (!f.open(QIODevice::ReadOnly))
        continue;
      const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
      Message m;
      m.MailFrom = o.value(QStringLiteral("mail_from")).toString();
      for (const QJsonValue &v : o.value(QStringLiteral("rcpt_tos")).toArray())
        m.Recipients << v.toString();
      m.Data = QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1());
      out << m;
    }
    return out;
  }

  // One line per AUTH attempt the server saw ("PLAIN ok", "LOGIN refused", ...).
  QStringList authAttempts() const {
    QFile f(store_.path() + QStringLiteral("/auth.log"));
    if (!f.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

private:
  QTemporaryDir store_;
  QProcess process_;
  int port_ = 0;
  QString problem_;
};

}  // namespace kivo::test
