// The server's side of one conversation up to and around its login, without a socket or a
// database: what a peer sends goes in; the frames to answer, the calls of a logged-in desk and
// the log lines come out through hooks. Anyone on the network can reach this part, so everything
// it takes is bounded: a frame's size and items by what the stage can hold (FrameLimits), the
// calls made before logging in, and every value written to the log (escaped, cut short).
//
//   SessionGate gate(peer, hooks);
//   gate.take(socket.readAll());   // SyncError(Protocol): the stream cannot be read; close
//   if (gate.closing()) ...        // a refusal was sent; the connection goes once it is out
#pragma once

#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"
#include "sync/SyncMethodTable.h"

#include <QCborMap>
#include <QString>
#include <QVariantList>

#include <functional>

namespace kivo::sync {

// What a frame may hold at each stage of a conversation: a greeting and a login are tiny; a
// logged-in desk's calls carry names, filters and a list of suburbs.
FrameLimits greetingFrameLimits();
FrameLimits loginFrameLimits();
FrameLimits callFrameLimits();

// Calls other than Login answered "not-logged-in" before the connection is closed.
inline constexpr int kCallsBeforeLoginToClose = 3;
// Refused logins on one connection before it is closed.
inline constexpr int kLoginRefusalsToClose = 3;

// A request read and checked against the method table.
struct SyncCall {
  qint64 id = 0;
  QString method;                     // as sent
  const SyncMethod *known = nullptr;  // nullptr: no such method
  QVariantList args;                  // each of its type once the call is well formed
  // For the log: the method and its arguments, escaped and cut short, the password hidden.
  QString shownMethod;
  QString shownArgs;
  // Set when the call is refused for its shape (unknown method, arguments of the wrong number
  // or type).
  bool refused = false;
  SyncErrorKind refusal = SyncErrorKind::BadArguments;
  QString refusalMessage;
};
SyncCall readCall(const QCborMap &request);
// Refuses the call as a method the server does not have.
void refuseAsUnknown(SyncCall &call);

// What became of a login the gate handed on.
struct LoginVerdict {
  enum class Kind { Accepted, Refused, HeldBack, Busy };
  Kind kind = Kind::Refused;
  QString message;  // sent to the desk when not accepted
};

class SessionGate {
public:
  struct Hooks {
    std::function<void(const QByteArray &frame)> send;
    // Sends what is queued, then closes; nothing more is read.
    std::function<void()> close;
    std::function<void(const QString &line)> log;
    // At the greeting: false with the text sent to the desk (the server is busy).
    std::function<bool(QString &why)> admit;
    // A well-formed Login (company and password as sent).
    std::function<LoginVerdict(const QString &company, const QString &password)> login;
    // A well-formed call of a logged-in desk: the session answers it and logs it.
    std::function<void(const SyncCall &call)> call;
    // Every request as it is read, before it is answered; it may refuse it (a server under test
    // traces calls or answers one as unknown). None in production.
    std::function<void(SyncCall &call)> arrived;
    // The stage changed (greeted, logged in): the session's deadline follows it.
    std::function<void()> staged;
  };

  SessionGate(QString peer, Hooks hooks);

  // Bytes from the peer. SyncError(Protocol) when they cannot be read: the session closes.
  void take(const QByteArray &bytes);
  const FrameReader &reader() const { return m_reader; }
  bool greeted() const { return m_greeted; }
  bool loggedIn() const { return m_loggedIn; }
  bool closing() const { return m_closing; }
  const QString &company() const { return m_company; }
  const QString &peer() const { return m_peer; }

  // The log line of a call: peer, company, method(arguments) -> outcome (time).
  QString callLine(const SyncCall &call, const QString &outcome, qint64 elapsedMs) const;
  // Answers a call with an error and logs it.
  void refuse(const SyncCall &call, SyncErrorKind kind, const QString &message, qint64 elapsedMs);

private:
  void handle(const QCborMap &message);
  void handleCall(const QCborMap &request);
  void closeAfter();

  QString m_peer;
  Hooks m_hooks;
  FrameReader m_reader;
  bool m_greeted = false;
  bool m_loggedIn = false;
  bool m_closing = false;
  int m_refusals = 0;
  int m_earlyCalls = 0;
  QString m_company;
};

}  // namespace kivo::sync
