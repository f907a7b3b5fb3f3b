// kivo-syncd as an attacker on the office network meets it: peers that speak the protocol by
// hand from loopback addresses of their own (127.0.0.x), and, for the desk, a server that sends
// more than any real one would. After each attack a well-behaved desk still logs in and takes
// its data.
#include "SyncdHarness.h"

#include "db/Transaction.h"
#include "sync/CborBytes.h"
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <memory>

using namespace kivo::sync;
using kivo::sync::test::kOfficeCompany;
using kivo::sync::test::kOfficePassword;
using kivo::sync::test::SyncdFixture;

namespace {

template <typename F>
SyncError attackErrorOf(F &&f) {
  try {
    f();
  } catch (const SyncError &e) {
    return e;
  }
  ADD_FAILURE() << "no SyncError was raised";
  return SyncError(SyncErrorKind::Failed, QString());
}

// A peer that writes frames by hand and reads what comes back.
class RawPeer {
public:
  bool connectTo(quint16 port, const QString &from = QStringLiteral("127.0.0.1")) {
    m_socket.bind(QHostAddress(from));
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(5000);
  }
  void send(const QByteArray &bytes) {
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(5000);
  }
  void greet(const QCborMap &greetingMap = greeting(QStringLiteral("probe"))) {
    send(encodeFrame(greetingMap, Compression::Never));
  }
  void call(qint64 id, const QString &method, const QVariantList &args) {
    send(encodeFrame(request(id, method, args)));
  }
  // The next message, or nothing when the connection closed or none came within `ms`.
  std::optional<QCborMap> next(int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      try {
        if (std::optional<QCborMap> m = m_reader.next())
          return m;
      } catch (const SyncError &) {
        return std::nullopt;
      }
      if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0)
        return std::nullopt;
      const qint64 left = ms - clock.elapsed();
      if (left <= 0)
        return std::nullopt;
      m_socket.waitForReadyRead(int(left));
      m_reader.append(m_socket.readAll());
    }
  }
  // True when the server closes the connection within `ms` (what it sends meanwhile is read).
  bool closedWithin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (m_socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) {
      m_socket.waitForReadyRead(int(qMax<qint64>(1, ms - clock.elapsed())));
      m_reader.append(m_socket.readAll());
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
  }
  bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
  QTcpSocket m_socket;
  FrameReader m_reader;
};

bool isGreeting(const std::optional<QCborMap> &m) {
  return m && m->value(QStringLiteral("protocol")).toString() == kProtocolName;
}
QString errorText(const std::optional<QCborMap> &m) {
  return m ? m->value(QStringLiteral("error")).toString() + QStringLiteral(": ") +
                 m->value(QStringLiteral("message")).toString()
           : QStringLiteral("(nothing)");
}

// A compressed frame of `payload` written as a peer may write it, however large it inflates.
QByteArray zlibFrame(const QByteArray &payload) {
  const QByteArray packed = qCompress(payload, 9).mid(4);  // the zlib stream without Qt's length
  QByteArray frame(4, '\0');
  qToBigEndian<quint32>(quint32(packed.size() + 1), frame.data());
  frame.append(char(kFlagZlib));
  frame.append(packed);
  return frame;
}

// CBOR of `count` arrays [0] in one array: two bytes each, a tree of 2 x count values.
QByteArray arrayOfZeros(quint32 count) {
  QByteArray out;
  out.reserve(qsizetype(count) * 2 + 5);
  CborOut w(out);
  w.head(CborHead::Array, count);
  for (quint32 i = 0; i < count; ++i)
    out.append("\x81\x00", 2);
  return out;
}

}  // namespace

namespace kivo::sync::test {

class SyncdAttackFixture : public SyncdFixture {
protected:
  // True once the server's log holds `text` (it is read as it comes, for up to five seconds).
  bool logShows(const QString &text) {
    for (int i = 0; i < 100; ++i) {
      serverOutput();
      if (serverLog().contains(text))
        return true;
    }
    return false;
  }
  // A desk logs in as a desk does and takes a report list and the listings.
  void deskStillServed(const char *after) {
    SCOPED_TRACE(after);
    SyncClient desk;
    try {
      openAndLogin(desk, options());
      EXPECT_EQ(desk.GetReportList(), QStringLiteral("listings.qr2"));
      const std::optional<SyncPacket> p =
          desk.GetListings(QString(), QString(), cutoffDateTimeText(QDateTime::currentDateTime().addDays(-10)));
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(p->rows.size(), 2u);
    } catch (const SyncError &e) {
      ADD_FAILURE() << "the desk was not served: " << e.message().toStdString();
    }
  }
};

}  // namespace kivo::sync::test

using kivo::sync::test::SyncdAttackFixture;

// A frame is judged by what its stage can hold before it is inflated or decoded: a greeting of
// 16 KB that inflates to 16 MiB of tiny arrays, a length that announces 16 MiB, an oversized
// login and a small frame of deep nesting each close their own connection at once, the log naming
// the bound, and desks are served as before.
TEST_F(SyncdAttackFixture, FramesAreBoundedByWhatTheirStageCanHold) {
  ASSERT_TRUE(startServer());
  const QByteArray bomb = zlibFrame(arrayOfZeros(8000000));
  ASSERT_LT(bomb.size(), 64 * 1024);
  QByteArray announced(4, '\0');
  qToBigEndian<quint32>(quint32(kMaxFrameBytes), announced.data());
  announced.append(char(0));
  QByteArray nested;
  for (int i = 0; i < 200; ++i)
    nested.append(char(0x81));
  nested.append(char(0x00));
  nested = encodeCborFrame(QByteArray("\xa1\x61x", 3) + nested, Compression::Never);
  struct Case {
    const char *what;
    bool greetFirst;
    QByteArray frame;
    const char *logged;
  };
  const QString longText(60000, QLatin1Char('p'));
  const Case cases[] = {
      {"a greeting that inflates to 16 MiB", false, bomb, "A frame of 15"},
      {"a frame that announces 16 MiB", false, announced, "over the limit of 1024 bytes"},
      {"a login of 60,000 characters", true,
       encodeFrame(
           request(1, QStringLiteral("Login"),
                   {QStringLiteral("Office"), QString::fromLatin1(kOfficeCompany), longText, QStringLiteral("*")})),
       "inflates to more than 4096 bytes"},
      {"200 arrays nested in a greeting", false, nested, "more than 32 items"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int copy = 0; copy < 3; ++copy) {
      RawPeer peer;
      ASSERT_TRUE(peer.connectTo(port));
      if (c.greetFirst) {
        peer.greet();
        ASSERT_TRUE(isGreeting(peer.next()));
      }
      peer.send(c.frame);
      EXPECT_TRUE(peer.closedWithin(5000)) << "the connection is closed";
    }
    EXPECT_TRUE(logShows(QLatin1String(c.logged))) << serverLog().toStdString();
  }
  deskStillServed("frames over their stage's bounds");
}

// Silent connections and greeted ones that never log in hold no desk's place, one address holds
// only a few of the places for connections not logged in, and each stage has its deadline.
TEST_F(SyncdAttackFixture, AnonymousConnectionsTakeNoDesksPlaceAndMustLogInSoon) {
  extraServerSettings = QStringLiteral("MaxClients=2\nLoginTimeoutSeconds=2\n");
  ASSERT_TRUE(startServer());
  SyncClient first;
  openAndLogin(first, options());
  std::vector<std::unique_ptr<RawPeer>> silent, greeted;
  int greetedCount = 0;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(std::make_unique<RawPeer>());
    ASSERT_TRUE(silent.back()->connectTo(port, QStringLiteral("127.0.0.2")));
    greeted.push_back(std::make_unique<RawPeer>());
    ASSERT_TRUE(greeted.back()->connectTo(port, QStringLiteral("127.0.0.3")));
    greeted.back()->greet();
  }
  for (auto &g : greeted)
    if (isGreeting(g->next(1000)))
      ++greetedCount;
  EXPECT_GE(greetedCount, 1);
  EXPECT_LE(greetedCount, 4) << "one address holds at most four connections not logged in";
  // The second desk's place was not taken.
  SyncClient second;
  openAndLogin(second, options());
  EXPECT_EQ(second.GetReportList(), QStringLiteral("listings.qr2"));
  const std::optional<SyncPacket> listings =
      second.GetListings(QString(), QString(), cutoffDateTimeText(QDateTime::currentDateTime().addDays(-10)));
  ASSERT_TRUE(listings.has_value());
  EXPECT_EQ(listings->rows.size(), 2u);
  // A third desk finds both places taken by desks.
  SyncClient third;
  const SyncError busy = attackErrorOf([&] { third.open(options()); });
  EXPECT_EQ(busy.kind(), SyncErrorKind::Refused);
  EXPECT_TRUE(busy.message().contains(QLatin1String("busy"))) << busy.message().toStdString();
  // Neither kind stays past its deadline, however it keeps sending.
  for (auto *group : {&silent, &greeted})
    for (auto &peer : *group)
      EXPECT_TRUE(peer->closedWithin(6000));
  const QString log = serverLog();
  EXPECT_TRUE(logShows(QStringLiteral("not logged in within 2 seconds"))) << log.toStdString();
  EXPECT_TRUE(logShows(QStringLiteral("not greeted within 2 seconds"))) << log.toStdString();
  EXPECT_TRUE(logShows(QStringLiteral("4 connections from this address have not logged in")));
  EXPECT_EQ(first.GetReportList(), QStringLiteral("listings.qr2")) << "the first desk kept its place";
}

// A desk on TLS, the default, reads the busy refusal: it comes inside the encrypted connection.
TEST_F(SyncdAttackFixture, BusyRefusalReachesATlsDesk) {
  kivo::sync::test::TestCertificates certs;
  ASSERT_TRUE(certs.make(root)) << "openssl could not make the test certificates";
  extraServerSettings = QStringLiteral("MaxClients=1\n");
  ASSERT_TRUE(startServer({}, certs.serverCert, certs.serverKey, true));
  SyncConnectOptions tls = options(true);
  tls.caCertificates = QSslCertificate::fromPath(certs.caCert);
  SyncClient first;
  openAndLogin(first, tls);
  SyncClient second;
  const SyncError busy = attackErrorOf([&] { second.open(tls); });
  EXPECT_EQ(busy.kind(), SyncErrorKind::Refused) << busy.message().toStdString();
  EXPECT_TRUE(busy.message().contains(QLatin1String("The server is busy with 1 desks")))
      << busy.message().toStdString();
  first.close();
  bool served = false;
  for (int i = 0; i < 20 && !served; ++i) {
    try {
      openAndLogin(second, tls);
      served = second.GetReportList() == QLatin1String("listings.qr2");
    } catch (const SyncError &) {
      QThread::msleep(100);
    }
  }
  EXPECT_TRUE(served);
}

// A certificate in the settings means logins over TLS only, unless RequireTls=0 says otherwise;
// a server without one says at start that passwords travel in clear.
TEST_F(SyncdAttackFixture, RequireTlsFollowsTheCertificate) {
  kivo::sync::test::TestCertificates certs;
  ASSERT_TRUE(certs.make(root)) << "openssl could not make the test certificates";
  writeRequireTls = false;
  ASSERT_TRUE(startServer({}, certs.serverCert, certs.serverKey));
  SyncClient plain;
  const SyncError refused = attackErrorOf([&] { openAndLogin(plain, options(false)); });
  EXPECT_EQ(refused.kind(), SyncErrorKind::Refused);
  EXPECT_TRUE(refused.message().contains(QLatin1String("encrypted (TLS) connections only")))
      << refused.message().toStdString();
  SyncConnectOptions tls = options(true);
  tls.caCertificates = QSslCertificate::fromPath(certs.caCert);
  SyncClient desk;
  openAndLogin(desk, tls);
  EXPECT_EQ(desk.GetReportList(), QStringLiteral("listings.qr2"));
  desk.close();
  EXPECT_FALSE(serverLog().contains(QLatin1String("in clear")));
  stopServer();
  ASSERT_TRUE(startServer());
  deskStillServed("a server without a certificate");
  EXPECT_TRUE(serverLog().contains(QLatin1String("logins and passwords travel in clear"))) << serverLog().toStdString();
}

// What a peer sends reaches the log escaped and cut short, so it can neither forge a line nor
// fill the disk; a connection that keeps calling before logging in is closed.
TEST_F(SyncdAttackFixture, PeerValuesAreLoggedEscapedAndCutShort) {
  ASSERT_TRUE(startServer());
  const QString forged = QStringLiteral("\n2026-12-17T06:00:00 127.0.0.1:5 HARBOUR REALTY Login(\"x\") -> logged in");
  {
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    QCborMap g = greeting(QStringLiteral("probe"));
    g.insert(QStringLiteral("protocol"), QString(QStringLiteral("kivo-sync") + forged));
    peer.greet(g);
    EXPECT_FALSE(isGreeting(peer.next()));
    EXPECT_TRUE(peer.closedWithin(5000));
  }
  {
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    peer.greet();
    ASSERT_TRUE(isGreeting(peer.next()));
    peer.call(1, QString(QStringLiteral("GetReportList") + forged), {});
    EXPECT_TRUE(errorText(peer.next()).startsWith(QLatin1String("unknown-method")));
    // Calls before a login, each refused; the third closes the connection.
    const QString filler(1500, QLatin1Char('f'));
    peer.call(2, QStringLiteral("GetMediaList"), {filler});
    EXPECT_TRUE(errorText(peer.next()).startsWith(QLatin1String("not-logged-in")));
    peer.call(3, QStringLiteral("GetMediaList"), {filler});
    EXPECT_TRUE(errorText(peer.next()).startsWith(QLatin1String("not-logged-in")));
    EXPECT_TRUE(peer.closedWithin(5000)) << "closed after three calls before logging in";
  }
  // A logged-in desk's long argument is logged cut short.
  SyncClient desk;
  openAndLogin(desk, options());
  EXPECT_EQ(desk.GetMediaList(QString(400000, QLatin1Char('m'))), QString());
  deskStillServed("forged and long values");
  stopServer();
  const QStringList lines = serverLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  int loggedIn = 0;
  for (const QString &line : lines) {
    EXPECT_LT(line.size(), 600) << line.left(300).toStdString() << " ... " << line.right(200).toStdString();
    EXPECT_FALSE(line.startsWith(QLatin1String("2026-12-17T06:00:00"))) << "a forged line";
    if (line.contains(QLatin1String("-> logged in")))
      ++loggedIn;
  }
  EXPECT_EQ(loggedIn, 2) << "the real logins only:\n" << serverLog().toStdString();
  EXPECT_TRUE(serverLog().contains(QLatin1String("GetReportList\\x0a2026-12-17"))) << serverLog().toStdString();
  EXPECT_TRUE(serverLog().contains(QLatin1String("kivo-sync\\x0a2026-12-17"))) << serverLog().toStdString();
  EXPECT_TRUE(serverLog().contains(QLatin1String("(400000 characters)")));
  EXPECT_TRUE(serverLog().contains(QLatin1String("closed after 3 calls before logging in")));
}

// Refused logins from one address hold that address back, and refused logins to one company from
// many addresses hold back that company's logins from addresses that have not logged in to it;
// the office's own desk, which has, still logs in.
TEST_F(SyncdAttackFixture, RefusedLoginsHoldBackTheAddressAndTheCompany) {
  ASSERT_TRUE(startServer());
  deskStillServed("before the guessing");  // 127.0.0.1 has logged in to the company
  const QVariantList wrong{QStringLiteral("Office"), QString::fromLatin1(kOfficeCompany), QStringLiteral("GUESS"),
                           QStringLiteral("*")};
  const QVariantList right{QStringLiteral("Office"), QString::fromLatin1(kOfficeCompany),
                           QString::fromLatin1(kOfficePassword), QStringLiteral("*")};
  // Guesses over parallel connections, as a guesser would make them.
  auto guess = [&](const QStringList &addresses) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const QString &from : addresses) {
      peers.push_back(std::make_unique<RawPeer>());
      if (!peers.back()->connectTo(port, from))
        return false;
      peers.back()->greet();
      if (!isGreeting(peers.back()->next()))
        return false;
      peers.back()->call(1, QStringLiteral("Login"), wrong);
    }
    for (auto &p : peers)
      if (!errorText(p->next()).startsWith(QLatin1String("refused")))
        return false;
    return true;
  };
  auto tryLogin = [&](const QString &from) {
    RawPeer peer;
    if (!peer.connectTo(port, from))
      return QStringLiteral("no connection");
    peer.greet();
    if (!isGreeting(peer.next()))
      return QStringLiteral("no greeting");
    peer.call(1, QStringLiteral("Login"), right);
    const std::optional<QCborMap> m = peer.next(10000);
    return m && m->value(QStringLiteral("kind")).toString() == QLatin1String("null") ? QStringLiteral("logged in")
                                                                                     : errorText(m);
  };
  // Three at a time: an address has at most four connections not logged in.
  ASSERT_TRUE(guess(QStringList(3, QStringLiteral("127.0.0.2"))));
  ASSERT_TRUE(guess(QStringList(3, QStringLiteral("127.0.0.2"))));
  const QString held = tryLogin(QStringLiteral("127.0.0.2"));
  EXPECT_TRUE(held.contains(QLatin1String("Too many refused logins"))) << held.toStdString();
  EXPECT_EQ(tryLogin(QStringLiteral("127.0.0.9")), QStringLiteral("logged in")) << "another address is not held";
  // Five more addresses: eleven refusals to the company.
  ASSERT_TRUE(guess({QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.5"),
                     QStringLiteral("127.0.0.6"), QStringLiteral("127.0.0.7")}));
  const QString companyHeld = tryLogin(QStringLiteral("127.0.0.8"));
  EXPECT_TRUE(companyHeld.contains(QLatin1String("Too many refused logins"))) << companyHeld.toStdString();
  deskStillServed("eleven refused logins to the company");
  const QString log = serverLog();
  EXPECT_TRUE(log.contains(QLatin1String("after 6 refused logins from this address"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QLatin1String("refused logins to company HARBOUR REALTY"))) << log.toStdString();
}

// A server that sends more than a real one would: more rows in a frame than it sends, or more
// values in one answer than a desk can hold. The desk refuses the answer and stays whole.
TEST_F(SyncdAttackFixture, DeskTakesNoMoreThanAServerSends) {
  struct Case {
    const char *what;
    int fields;
    int rowsPerFrame;
    int frames;
    const char *refusal;
  };
  const Case cases[] = {
      {"101 rows in one frame", 3, 101, 1, "at most 100 are taken"},
      {"frame after frame of 100 rows of 200 fields", 200, 100, 900, "more than 16000000 values"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QTcpServer hostile;
    ASSERT_TRUE(hostile.listen(QHostAddress::LocalHost));
    QTcpSocket *peer = nullptr;
    FrameReader reader;
    QObject::connect(&hostile, &QTcpServer::newConnection, [&] {
      peer = hostile.nextPendingConnection();
      QObject::connect(peer, &QTcpSocket::readyRead, [&] {
        reader.append(peer->readAll());
        while (std::optional<QCborMap> m = reader.next()) {
          if (!m->contains(QStringLiteral("method"))) {
            peer->write(encodeFrame(greeting(QStringLiteral("hostile")), Compression::Never));
            continue;
          }
          SyncPacket p;
          for (int f = 0; f < c.fields; ++f)
            p.addField(QStringLiteral("F%1").arg(f), kivo::db::FieldType::Long);
          for (int r = 0; r < c.rowsPerFrame; ++r)
            p.rows.push_back(QVariantList(c.fields, QVariant(0)));
          const qint64 id = m->value(QStringLiteral("id")).toInteger();
          for (int f = 0; f < c.frames; ++f)
            peer->write(
                encodeCborFrame(packetReplyCbor(id, p, 0, std::size_t(c.rowsPerFrame), f == 0, f + 1 < c.frames)));
        }
      });
    });
    SyncConnectOptions o = options();
    o.port = hostile.serverPort();
    SyncConnection desk;
    desk.open(o);
    const SyncError e = attackErrorOf([&] { desk.call(QStringLiteral("GetCodeData"), {QStringLiteral("SUBURB")}); });
    EXPECT_EQ(e.kind(), SyncErrorKind::Protocol) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QLatin1String(c.refusal))) << e.message().toStdString();
  }
  ASSERT_TRUE(startServer());
  deskStillServed("a hostile server");
}

// A packet's stream cut short by the desk going lets go of its rows before its database
// connection is closed: Qt has nothing to warn of.
TEST_F(SyncdAttackFixture, AbortedPacketStreamsLeaveNoConnectionInUse) {
  {
    kivo::db::Transaction tx(QStringLiteral("KIVO"));
    kivo::db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    for (int i = 0; i < 600; ++i) {
      t.append();
      t.fieldByName(QStringLiteral("Code")).setValue(100 + i);
      t.fieldByName(QStringLiteral("Ref")).setValue(QStringLiteral("ZZ%1").arg(i, 4, 10, QLatin1Char('0')));
      t.fieldByName(QStringLiteral("Property")).setValue(10);
      t.fieldByName(QStringLiteral("ChangeDate")).setValue(QDate::currentDate());
      t.post();
    }
    tx.commit();
  }
  ASSERT_TRUE(startServer({QStringLiteral("--close-after-bytes"), QStringLiteral("4000")}));
  const QString cutoff = cutoffDateTimeText(QDateTime::currentDateTime().addDays(-10));
  for (int i = 0; i < 3; ++i) {
    SyncClient c;
    openAndLogin(c, options());
    const SyncError cut = attackErrorOf([&] { c.GetListings(QString(), QString(), cutoff); });
    EXPECT_TRUE(cut.kind() == SyncErrorKind::Connection || cut.kind() == SyncErrorKind::Protocol)
        << cut.message().toStdString();
  }
  stopServer();
  const QString log = serverLog();
  EXPECT_EQ(log.count(QLatin1String("closed after 4000 bytes")), 3) << log.toStdString();
  EXPECT_FALSE(log.contains(QLatin1String("still in use"))) << log.toStdString();
}
