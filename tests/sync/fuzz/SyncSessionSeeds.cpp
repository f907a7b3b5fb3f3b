// Writes the seed corpus of the session gate's fuzz target into the folder given: conversations a
// desk has (greeting, login, calls), and what an attacker tries before logging in (calls before the
// login, wrong passwords, forged method names, oversized and compressed frames). Each seed's first
// byte says whether the server is busy.
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

using namespace kivo::sync;

// A short write counts as a failure just as a file that cannot be opened does; main stops at the
// first one, leaving the seeds already written in the folder.
bool writeSessionSeed(const QDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

// Leaves the choice of compression to encodeFrame's default, whereas the greeting below is always
// plain and one seed forces a compressed login.
QByteArray call(qint64 id, const QString &method, const QVariantList &args) {
  return encodeFrame(request(id, method, args));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const QByteArray hello = encodeFrame(greeting(QStringLiteral("Kivo")), Compression::Never);
  // The fuzz target's login hook compares the company and the password with values in capitals, so
  // these mixed-case ones are accepted only if they reach the hook in capitals. Change them
  // together with that hook, or the calls after a login are no longer reached from these seeds.
  const QVariantList good{QStringLiteral("Office"), QStringLiteral("Harbour Realty"), QStringLiteral("secret9"),
                          QStringLiteral("*")};
  const QVariantList wrong{QStringLiteral("Office"), QStringLiteral("Harbour Realty"), QStringLiteral("guess"),
                           QStringLiteral("*")};
  const QByteArray login = call(1, QStringLiteral("Login"), good);
  // Line breaks in the greeting's own values put the target's log check to work: it aborts on a
  // logged character below 0x20.
  QCborMap forgedGreeting = greeting(QStringLiteral("Kivo\n2026-12-17 fake line"));
  forgedGreeting.insert(QStringLiteral("protocol"), QStringLiteral("kivo-sync\r\nforged"));
  // The wrong-passwords seed ends with the right login, and calls-before-login does too, so both
  // also try a login after the refusals. The company of 3000 characters in long-login is longer
  // than the 2000 the target allows for a whole log line.
  const struct {
    const char *name;
    QByteArray bytes;
  } seeds[] = {
      {"desk", hello + login + call(2, QStringLiteral("GetReportList"), {}) +
                   call(3, QStringLiteral("GetActivityRef"),
                        {QDateTime(QDate(2026, 12, 10), QTime(9, 5)), 7, QStringLiteral("AB")})},
      {"busy-desk", hello + login},
      {"calls-before-login", hello + call(1, QStringLiteral("GetReportList"), {}) +
                                 call(2, QStringLiteral("GetMediaList"), {QStringLiteral("AB100")}) +
                                 call(3, QStringLiteral("GetReport"), {QStringLiteral("x")}) + login},
      {"wrong-passwords", hello + call(1, QStringLiteral("Login"), wrong) + call(2, QStringLiteral("Login"), wrong) +
                              call(3, QStringLiteral("Login"), wrong) + login},
      {"forged-names", encodeFrame(forgedGreeting, Compression::Never) + hello +
                           call(1, QStringLiteral("GetReportList\n2026-12-17 127.0.0.1 Login() -> logged in"), {})},
      {"bad-arguments", hello + call(1, QStringLiteral("Login"), {QStringLiteral("only one")}) + login +
                            call(2, QStringLiteral("GetPicture"), {QStringLiteral("AB"), QStringLiteral("one")})},
      {"compressed-login", hello + encodeFrame(request(1, QStringLiteral("Login"), good), Compression::Always)},
      {"long-login", hello + call(1, QStringLiteral("Login"),
                                  {QStringLiteral("Office"), QString(3000, QLatin1Char('c')), QStringLiteral("x"),
                                   QStringLiteral("*")})},
      {"greeting-twice", hello + hello + login},
  };
  for (const auto &s : seeds) {
    // The target takes bit 0 of the first byte as the busy flag and hands only the rest to the
    // gate. The flag follows from the seed's name, so renaming busy-desk without its prefix would
    // turn it into an ordinary conversation.
    const char first = QByteArrayView(s.name).startsWith("busy") ? '\x01' : '\x00';
    if (!writeSessionSeed(dir, QString::fromLatin1(s.name), first + s.bytes))
      return 1;
  }
  return 0;
}
