/*
 * Takes one connection through greeting, login and calls, as a small state machine over decoded
 * messages. Bytes given to take() are cut into messages by the frame reader; handle() checks the
 * first as the greeting and passes later ones to handleCall(), which reads them with readCall()
 * and then refuses them, tries the login or hands them to the call hook. The frame limits are
 * raised after the greeting and again after the login. Once closeAfter() has set the closing flag,
 * no further message is handled.
 */
#include "sync/SyncSessionGate.h"

#include <QCborArray>
#include <QElapsedTimer>

namespace kivo::sync {

// A greeting is three short entries; a request a map of three with up to four arguments, a date
// being a tag and its text. The item counts leave room for a few more entries of a later version.
FrameLimits greetingFrameLimits() { return FrameLimits{1024, 1024, 32}; }
FrameLimits loginFrameLimits() { return FrameLimits{4096, 4096, 64}; }
// A call's longest argument is the list of sales suburbs, a few kilobytes in a large office.
FrameLimits callFrameLimits() { return FrameLimits{1024 * 1024, 1024 * 1024, 64}; }

// Needs shownMethod filled in, as the message quotes it. With known set to null, handleCall() no
// longer takes the call for a login, even when its name is Login.
void refuseAsUnknown(SyncCall &call) {
  call.known = nullptr;
  call.args.clear();
  call.shownArgs = QStringLiteral("...");
  call.refused = true;
  call.refusal = SyncErrorKind::UnknownMethod;
  call.refusalMessage = QStringLiteral("The server has no method %1").arg(call.shownMethod);
}

SyncCall readCall(const QCborMap &request) {
  SyncCall call;
  call.id = cborInteger(request.value(QStringLiteral("id")), 0);
  call.method = request.value(QStringLiteral("method")).toString();
  call.shownMethod = loggedText(call.method, 64);
  call.known = findSyncMethod(call.method);
  if (!call.known) {
    refuseAsUnknown(call);
    return call;
  }
  // Arguments: their number and types, as the method takes them.
  const QCborArray rawArgs = request.value(QStringLiteral("args")).toArray();
  const SyncMethod &known = *call.known;
  QStringList shown;
  for (qsizetype i = 0; i < rawArgs.size(); ++i) {
    // Surplus arguments have no type in the table and are read as text, so that the log still
    // shows them. A method of one argument sent three has the last two read this way, then is
    // refused below for the count.
    const ArgType type = i < known.args.size() ? known.args.at(i) : ArgType::Text;
    const QVariant v = decodeArg(rawArgs.at(i), type);
    call.args.append(v);
    const bool password = call.method == QLatin1String("Login") && i == 2;
    shown << (password ? QStringLiteral("<password>") : v.isValid() ? describeArg(v) : QStringLiteral("?"));
  }
  call.shownArgs = shown.join(QLatin1String(", "));
  // The count is settled before the types, because the next loop looks up known.args by the same
  // index. The refusal kind stays at its default, BadArguments.
  if (rawArgs.size() != known.args.size()) {
    call.refused = true;
    call.refusalMessage = QStringLiteral("%1 takes %2 arguments, not %3")
                              .arg(call.shownMethod)
                              .arg(known.args.size())
                              .arg(rawArgs.size());
    return call;
  }
  for (qsizetype i = 0; i < call.args.size(); ++i)
    if (!call.args.at(i).isValid()) {
      call.refused = true;
      call.refusalMessage = QStringLiteral("Argument %1 of %2 must be %3")
                                .arg(i + 1)
                                .arg(call.shownMethod, argTypeName(known.args.at(i)));
      return call;
    }
  return call;
}

SessionGate::SessionGate(QString peer, Hooks hooks) : m_peer(std::move(peer)), m_hooks(std::move(hooks)) {
  m_reader.setLimits(greetingFrameLimits());
}

QString SessionGate::callLine(const SyncCall &call, const QString &outcome, qint64 elapsedMs) const {
  return QStringLiteral("%1 %2 %3(%4) -> %5 (%6 ms)")
      .arg(m_peer, m_company.isEmpty() ? QStringLiteral("-") : m_company, call.shownMethod, call.shownArgs, outcome)
      .arg(elapsedMs);
}

// The desk gets the whole message, while the log line holds the shortened one.
void SessionGate::refuse(const SyncCall &call, SyncErrorKind kind, const QString &message, qint64 elapsedMs) {
  // A method's message may quote what the desk sent: the log takes it escaped and cut short too.
  m_hooks.log(callLine(call, wireName(kind) + QStringLiteral(": ") + loggedText(message, 400), elapsedMs));
  m_hooks.send(encodeFrame(errorReply(call.id, wireName(kind), message)));
}

// The flag is set before the hook runs, so a take() reached from inside the hook returns at once.
void SessionGate::closeAfter() {
  m_closing = true;
  m_hooks.close();
}

void SessionGate::take(const QByteArray &bytes) {
  if (m_closing)
    return;
  m_reader.append(bytes);
  // One read may bring several messages or a part of one. The flag is tested again before each, so
  // messages queued behind one that closed the conversation are dropped.
  while (!m_closing) {
    std::optional<QCborMap> message = m_reader.next();
    if (!message)
      break;
    handle(*message);
  }
}

void SessionGate::handle(const QCborMap &message) {
  if (m_greeted) {
    handleCall(message);
    return;
  }
  try {
    checkGreeting(message);
  } catch (const SyncError &e) {
    m_hooks.log(QStringLiteral("%1 refused: %2").arg(m_peer, e.message()));
    // The id is 0 because no call is being answered yet.
    m_hooks.send(encodeFrame(errorReply(0, wireName(SyncErrorKind::Refused), e.message()), Compression::Never));
    closeAfter();
    return;
  }
  QString busy;
  if (m_hooks.admit && !m_hooks.admit(busy)) {
    // Told after the greeting, so that a desk on an encrypted connection reads it.
    m_hooks.log(QStringLiteral("%1 refused: %2").arg(m_peer, busy));
    m_hooks.send(encodeFrame(errorReply(0, wireName(SyncErrorKind::Refused), busy), Compression::Never));
    closeAfter();
    return;
  }
  // The stage and its limits change before the greeting goes out, so the desk's answer to it meets
  // the login limits.
  m_greeted = true;
  m_reader.setLimits(loginFrameLimits());
  m_hooks.send(encodeFrame(greeting(QStringLiteral("kivo-syncd")), Compression::Never));
  if (m_hooks.staged)
    m_hooks.staged();
}

void SessionGate::handleCall(const QCborMap &request) {
  QElapsedTimer clock;
  clock.start();
  SyncCall call = readCall(request);
  if (m_hooks.arrived)
    m_hooks.arrived(call);
  // Worked out after the arrived hook, which may have changed the call or refused it.
  const bool login = call.known && call.method == QLatin1String("Login");
  // A malformed call gets its own refusal even before a login; NotLoggedIn is left for well-formed
  // calls that came too early.
  if (call.refused || (!m_loggedIn && !login)) {
    refuse(call, call.refused ? call.refusal : SyncErrorKind::NotLoggedIn,
           call.refused ? call.refusalMessage : QStringLiteral("Log in before calling %1").arg(call.shownMethod), 0);
    // Before a login only a well-formed Login is answered, and not for long.
    if (!m_loggedIn && ++m_earlyCalls >= kCallsBeforeLoginToClose) {
      // Malformed Logins count here too: two early calls and then a Login with a wrong number of
      // arguments make three, and the connection closes.
      m_hooks.log(QStringLiteral("%1 closed after %2 calls before logging in").arg(m_peer).arg(m_earlyCalls));
      closeAfter();
    }
    return;
  }
  if (!login) {
    m_hooks.call(call);
    return;
  }
  // A desk already logged in may send Login again: if accepted, the new company replaces the old
  // one; if refused, the old one stays. The name is normalised first, so " acme " becomes "ACME".
  const QString company = call.args.at(1).toString().trimmed().toUpper();
  const LoginVerdict verdict = m_hooks.login(company, call.args.at(2).toString());
  if (verdict.kind == LoginVerdict::Kind::Accepted) {
    // The company is set before the log line is built, since callLine() would otherwise show "-"
    // in its place.
    m_loggedIn = true;
    m_company = company;
    m_reader.setLimits(callFrameLimits());
    m_hooks.log(callLine(call, QStringLiteral("logged in"), clock.elapsed()));
    QCborMap ok;
    ok.insert(QStringLiteral("id"), call.id);
    ok.insert(QStringLiteral("kind"), QStringLiteral("null"));
    m_hooks.send(encodeFrame(ok));
    if (m_hooks.staged)
      m_hooks.staged();
    return;
  }
  // Refused, HeldBack and Busy go out under the same wire name, so the desk can tell them apart by
  // the message alone. Busy closes at once; the other two count towards the limit below.
  refuse(call, SyncErrorKind::Refused, verdict.message, clock.elapsed());
  if (verdict.kind == LoginVerdict::Kind::Busy) {
    closeAfter();
    return;
  }
  if (++m_refusals >= kLoginRefusalsToClose) {
    m_hooks.log(QStringLiteral("%1 closed after %2 refused logins").arg(m_peer).arg(m_refusals));
    closeAfter();
  }
}

}  // namespace kivo::sync
