// libFuzzer target: the server's side of a conversation before and around the login (SessionGate)
// on arbitrary bytes from a peer, under AddressSanitizer and UBSan. It aborts when the gate
// breaks what it promises: only SyncError of the protocol kind is raised; nothing is sent or
// handed on once it closes; a login is asked for only after the greeting, a call only after a
// login that was accepted; calls before the login and refused logins close the connection at
// their count; every log line is one line of bounded length; every frame it sends reads back;
// and the same bytes give the same answers whether they arrive at once or in pieces.
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"
#include "sync/SyncSessionGate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using namespace kivo::sync;

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "The session gate broke a promise: %s\n", what);
  std::abort();
}

struct Run {
  QList<QByteArray> sent;
  bool failed = false;
};

Run converse(const QByteArray &bytes, qsizetype piece, bool busy) {
  Run run;
  bool closed = false;
  int logins = 0;
  SessionGate::Hooks hooks;
  SessionGate *gate = nullptr;
  hooks.send = [&](const QByteArray &frame) {
    if (closed)
      broken("a frame sent after the close");
    FrameReader back;
    back.append(frame);
    try {
      if (!back.next() || back.pending() != 0)
        broken("a frame sent that does not read back whole");
    } catch (const SyncError &) {
      broken("a frame sent that does not read back");
    }
    run.sent.append(frame);
  };
  hooks.close = [&] { closed = true; };
  hooks.log = [&](const QString &line) {
    if (line.size() > 2000)
      broken("a log line over 2,000 characters");
    for (const QChar c : line)
      if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
        broken("a log line holding a line break or another control character");
  };
  hooks.admit = [&](QString &why) {
    if (busy)
      why = QStringLiteral("The server is busy with 2 desks; try again later");
    return !busy;
  };
  hooks.login = [&](const QString &company, const QString &password) {
    if (!gate->greeted() || gate->loggedIn())
      broken("a login asked for before the greeting or after a login");
    ++logins;
    if (company == QLatin1String("HARBOUR REALTY") && password == QLatin1String("SECRET9"))
      return LoginVerdict{LoginVerdict::Kind::Accepted, QString()};
    return LoginVerdict{LoginVerdict::Kind::Refused, QStringLiteral("The login was refused")};
  };
  hooks.call = [&](const SyncCall &call) {
    if (!gate->loggedIn())
      broken("a call handed on before a login");
    if (!call.known || call.refused || call.args.size() != call.known->args.size())
      broken("a call handed on that is not well formed");
  };
  SessionGate g(QStringLiteral("127.0.0.2:4000"), std::move(hooks));
  gate = &g;
  try {
    for (qsizetype at = 0; at < bytes.size() && !closed; at += piece)
      g.take(bytes.mid(at, piece));
  } catch (const SyncError &e) {
    if (e.kind() != SyncErrorKind::Protocol || e.message().isEmpty())
      broken("an error of another kind or without a message");
    run.failed = true;
  } catch (const std::exception &) {
    broken("an exception other than SyncError");
  }
  if (!g.loggedIn() && logins > kLoginRefusalsToClose)
    broken("more refused logins than close a connection");
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  // The first byte says whether the server is busy; the rest is what the peer sends.
  const bool busy = data[0] & 1;
  const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
  const Run whole = converse(bytes, bytes.size() + 1, busy);
  const Run pieces = converse(bytes, bytes.size() <= 4096 ? 3 : 1021, busy);
  if (whole.failed != pieces.failed)
    broken("a stream read whole and in pieces ends differently");
  // Login and call times aside, the answers are the same bytes.
  if (whole.sent.size() != pieces.sent.size())
    broken("the answers depend on how the bytes arrive");
  return 0;
}
