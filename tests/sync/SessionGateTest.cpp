// The server's side of a conversation up to its login, without a socket: what it answers, when it
// closes, and what it hands on, for what a peer may send.
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"
#include "sync/SyncSessionGate.h"

#include <QCborArray>

#include <functional>

#include <gtest/gtest.h>

using namespace kivo::sync;

namespace {

// A gate whose hooks record what it does; logins with "SECRET9" are accepted.
struct RecordedGate {
  QList<QCborMap> answers;
  QStringList log;
  QStringList calls;
  bool closed = false;
  std::function<void(SyncCall &call)> arrived;  // the server's hook, when a case sets one
  SessionGate gate{QStringLiteral("127.0.0.2:4000"), [this] {
                     SessionGate::Hooks h;
                     h.send = [this](const QByteArray &frame) {
                       FrameReader r;
                       r.append(frame);
                       answers.append(r.next().value_or(QCborMap()));
                     };
                     h.close = [this] { closed = true; };
                     h.log = [this](const QString &line) { log << line; };
                     h.admit = [](QString &) { return true; };
                     h.login = [](const QString &, const QString &password) {
                       return password == QLatin1String("SECRET9")
                                  ? LoginVerdict{LoginVerdict::Kind::Accepted, QString()}
                                  : LoginVerdict{LoginVerdict::Kind::Refused, QStringLiteral("refused")};
                     };
                     h.call = [this](const SyncCall &call) { calls << call.method; };
                     h.arrived = [this](SyncCall &call) {
                       if (arrived)
                         arrived(call);
                     };
                     return h;
                   }()};
  QString lastError() const {
    return answers.isEmpty() ? QString() : answers.last().value(QStringLiteral("error")).toString();
  }
};

QByteArray requestFrame(const QCborValue &id, const QString &method, const QVariantList &args) {
  QCborMap m = request(0, method, args);
  m.insert(QStringLiteral("id"), id);
  return encodeFrame(m);
}

const QVariantList kLogin{QStringLiteral("Office"), QStringLiteral("Harbour Realty"), QStringLiteral("SECRET9"),
                          QStringLiteral("*")};

}  // namespace

// Each peer's sequence: what the last answer says, whether the connection is closed, and what
// reached the methods.
TEST(SessionGate, AnswersOnlyLoginBeforeItAndClosesAtTheCounts) {
  struct Case {
    const char *what;
    QList<QByteArray> frames;
    const char *lastError;
    bool closed;
    QStringList calls;
  };
  const QByteArray hello = encodeFrame(greeting(QStringLiteral("Kivo")), Compression::Never);
  const QByteArray early = requestFrame(1, QStringLiteral("GetReportList"), {});
  const QByteArray wrong = requestFrame(
      2, QStringLiteral("Login"),
      {QStringLiteral("Office"), QStringLiteral("Harbour Realty"), QStringLiteral("GUESS"), QStringLiteral("*")});
  const QByteArray login = requestFrame(3, QStringLiteral("Login"), kLogin);
  const Case cases[] = {
      {"a desk", {hello, login, early}, "", false, {QStringLiteral("GetReportList")}},
      {"two calls before the login", {hello, early, early, login, early}, "", false, {QStringLiteral("GetReportList")}},
      {"three calls before the login", {hello, early, early, early, login}, "not-logged-in", true, {}},
      {"malformed logins count as calls",
       {hello, requestFrame(1, QStringLiteral("Login"), {}), early, early},
       "not-logged-in",
       true,
       {}},
      {"three wrong passwords", {hello, wrong, wrong, wrong, login}, "refused", true, {}},
      {"a call before the greeting", {early}, "refused", true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RecordedGate g;
    for (const QByteArray &f : c.frames)
      g.gate.take(f);
    EXPECT_EQ(g.lastError(), QLatin1String(c.lastError));
    EXPECT_EQ(g.closed, c.closed);
    EXPECT_EQ(g.calls, c.calls);
  }
}

// An id that is not an integer is answered as id 0: a float out of the integers' range does not
// convert.
TEST(SessionGate, AnIdThatIsNoIntegerIsAnsweredAsZero) {
  for (const QCborValue &id : {QCborValue(2.8e23), QCborValue(-1e300), QCborValue(QStringLiteral("7"))}) {
    RecordedGate g;
    g.gate.take(encodeFrame(greeting(QStringLiteral("Kivo")), Compression::Never));
    g.gate.take(requestFrame(id, QStringLiteral("GetReportList"), {}));
    ASSERT_EQ(g.answers.size(), 2);
    EXPECT_TRUE(g.answers.last().value(QStringLiteral("id")).isInteger());
    EXPECT_EQ(g.answers.last().value(QStringLiteral("id")).toInteger(), 0);
  }
}

// The server's hook sees every request as it is read; a call it refuses is answered so and never
// reaches the methods, the calls after it do.
TEST(SessionGate, ACallTheArrivalHookRefusesIsAnsweredAndNotHandedOn) {
  RecordedGate g;
  QStringList seen;
  g.arrived = [&](SyncCall &call) {
    seen << call.method;
    if (call.method == QLatin1String("GetReportList"))
      refuseAsUnknown(call);
  };
  g.gate.take(encodeFrame(greeting(QStringLiteral("Kivo")), Compression::Never));
  g.gate.take(requestFrame(1, QStringLiteral("Login"), kLogin));
  g.gate.take(requestFrame(2, QStringLiteral("GetReportList"), {}));
  EXPECT_EQ(g.lastError(), QLatin1String("unknown-method"));
  EXPECT_TRUE(g.log.last().contains(QLatin1String("GetReportList(...) -> unknown-method")))
      << g.log.last().toStdString();
  g.gate.take(requestFrame(3, QStringLiteral("GetMediaList"), {QStringLiteral("AB100")}));
  EXPECT_EQ(seen,
            (QStringList{QStringLiteral("Login"), QStringLiteral("GetReportList"), QStringLiteral("GetMediaList")}));
  EXPECT_EQ(g.calls, QStringList{QStringLiteral("GetMediaList")});
  EXPECT_FALSE(g.closed);
}

// Each method of the table is found by its exact name and has a handler, but Login, which the
// gate answers itself.
TEST(SessionGate, EveryMethodButLoginHasAHandler) {
  ASSERT_FALSE(syncMethods().isEmpty());
  for (const SyncMethod &m : syncMethods()) {
    SCOPED_TRACE(m.name);
    const QString name = QString::fromLatin1(m.name);
    EXPECT_EQ(findSyncMethod(name), &m);
    EXPECT_EQ(findSyncMethod(name.toLower()), nullptr);
    EXPECT_EQ(m.run == nullptr, name == QLatin1String("Login"));
  }
}
