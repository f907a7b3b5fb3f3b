// A maker's key pair made by Debian's minisign for one test, and files signed with it, as the
// update server offers them (file + ".minisig").
//
//   kivo::test::MinisignKeys keys;                 // a fresh pair in a temporary folder
//   const QByteArray sig = keys.sign(bytes);       // the signature file's text
//   kivoIni().writeString("Update", "PublicKey", keys.publicKey());
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kivo::test {

class MinisignKeys {
public:
  MinisignKeys() {
    if (!dir_.isValid())
      return;
    ok_ = run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub(), QStringLiteral("-s"), sec()});
    QFile f(pub());
    if (ok_ && f.open(QIODevice::ReadOnly))
      publicKey_ = QString::fromLatin1(f.readAll().split('\n').value(1).trimmed());
    ok_ = ok_ && !publicKey_.isEmpty();
  }

  bool isValid() const { return ok_; }
  // The base64 line of the public key, as [Update] PublicKey holds it.
  QString publicKey() const { return publicKey_; }

  // The signature file minisign writes for `bytes`; `legacy` makes the older unhashed kind.
  QByteArray sign(const QByteArray &bytes, bool legacy = false) const {
    const QString message = dir_.filePath(QStringLiteral("message"));
    QFile::remove(message);
    QFile::remove(message + QStringLiteral(".minisig"));
    QFile m(message);
    if (!m.open(QIODevice::WriteOnly) || m.write(bytes) != bytes.size())
      return QByteArray();
    m.close();
    QStringList args{QStringLiteral("-S"), QStringLiteral("-s"), sec(), QStringLiteral("-m"), message};
    if (legacy)
      args << QStringLiteral("-l");
    if (!run(args))
      return QByteArray();
    QFile s(message + QStringLiteral(".minisig"));
    return s.open(QIODevice::ReadOnly) ? s.readAll() : QByteArray();
  }

private:
  QString pub() const { return dir_.filePath(QStringLiteral("maker.pub")); }
  QString sec() const { return dir_.filePath(QStringLiteral("maker.key")); }
  static bool run(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("minisign"), args);
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  QTemporaryDir dir_;
  bool ok_ = false;
  QString publicKey_;
};

}  // namespace kivo::test
