#include "sync/SyncServer.h"

#include "common/DataAliases.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/LoginSecrets.h"
#include "common/Useful.h"
#include "common/schema/Tables.h"
#include "db/DbError.h"
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncServerMethods.h"

#include <QCborArray>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo::sync {

namespace {

QMutex g_logMutex;
std::function<void(const QString &)> g_logSink;

constexpr int kLoginRefusalPauseMs = 1000;
// Rows go kRowsPerFrame a packet frame: the desk takes a frame while the next is read and
// written, so small frames keep both ends busy; the first frame waits for two frames' rows and
// the desk's last frame is read after the server is done.
// How long a desk may take nothing of an answer under way before the connection is given up.
constexpr int kSendWaitMs = 60000;

SyncError configError(const QString &text) { return SyncError(SyncErrorKind::Failed, text); }

QString folderOf(const IniFile &ini, const QString &section, const QString &key) {
  const QString value = ini.readString(section, key);
  return value.isEmpty() ? IniDefault(section, key) : AsFolder(value);
}

}  // namespace

void serverLog(const QString &line) {
  QMutexLocker lock(&g_logMutex);
  const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line;
  if (g_logSink)
    g_logSink(stamped);
  else {
    std::fprintf(stderr, "%s\n", qPrintable(stamped));
    std::fflush(stderr);
  }
}

void SyncServer::setLogSink(std::function<void(const QString &)> sink) {
  QMutexLocker lock(&g_logMutex);
  g_logSink = std::move(sink);
}

QString resolveInside(const QString &folder, const QStringList &parts, bool optionalFirst, bool lastIsFolder) {
  auto refuse = [](const QString &name, const QString &why) {
    return SyncError(SyncErrorKind::Refused, QStringLiteral("The name \"%1\" is refused: %2").arg(name, why));
  };
  QStringList kept;
  for (int i = 0; i < parts.size(); ++i) {
    const QString &p = parts.at(i);
    const QString shown = loggedText(p);
    if (p.isEmpty()) {
      if (optionalFirst && i == 0)
        continue;
      throw refuse(shown, QStringLiteral("it is empty"));
    }
    if (p == QLatin1String(".") || p == QLatin1String(".."))
      throw refuse(shown, QStringLiteral("it names a folder above"));
    for (const QChar ch : p) {
      if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':'))
        throw refuse(shown, QStringLiteral("it holds a path separator"));
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
        throw refuse(shown, QStringLiteral("it holds a control character"));
    }
    kept << p;
  }
  QString base = folder;
  while (base.endsWith(QLatin1Char('/')) && base.size() > 1)
    base.chop(1);
  PathResolver resolver;
  const QString path = kept.isEmpty() ? base : resolver.resolve(base, kept, lastIsFolder);
  // A link inside the folder may not lead out of it.
  const QString realBase = QFileInfo(base).canonicalFilePath();
  const QString realPath = QFileInfo(path).canonicalFilePath();
  if (!realPath.isEmpty() && !realBase.isEmpty() && realPath != realBase &&
      !realPath.startsWith(realBase + QLatin1Char('/')))
    throw refuse(loggedText(kept.join(QLatin1Char('/'))), QStringLiteral("it leads outside the server's folders"));
  return path;
}

SyncServerConfig loadServerConfig(const QString &configFile) {
  if (!QFileInfo(configFile).isFile())
    throw configError(QStringLiteral("The configuration %1 does not exist (make one with --init)").arg(configFile));
  IniFile ini(configFile);
  const QString server = QStringLiteral("Server");
  SyncServerConfig c;
  c.configFile = configFile;
  c.kivoIni = ini.readString(server, QStringLiteral("KivoIni"));
  if (c.kivoIni.isEmpty())
    throw configError(QStringLiteral("%1 names no office settings ([Server] KivoIni)").arg(configFile));
  if (QFileInfo(c.kivoIni).isRelative())
    c.kivoIni = QFileInfo(configFile).absolutePath() + QLatin1Char('/') + c.kivoIni;
  if (!QFileInfo(c.kivoIni).isFile())
    throw configError(QStringLiteral("The office settings %1 do not exist").arg(c.kivoIni));
  const QString address = ini.readString(server, QStringLiteral("Address"), QStringLiteral("0.0.0.0"));
  if (!c.address.setAddress(address))
    throw configError(QStringLiteral("[Server] Address \"%1\" is not an address").arg(address));
  const int port = ini.readInteger(server, QStringLiteral("Port"), 212);
  if (port < 0 || port > 65535)
    throw configError(QStringLiteral("[Server] Port %1 is not a port").arg(port));
  c.port = quint16(port);
  auto pathOf = [&](const QString &key) {
    QString file = ini.readString(server, key);
    if (!file.isEmpty() && QFileInfo(file).isRelative())
      file = QFileInfo(configFile).absolutePath() + QLatin1Char('/') + file;
    return file;
  };
  c.certificateFile = pathOf(QStringLiteral("Certificate"));
  c.keyFile = pathOf(QStringLiteral("Key"));
  // A server with a certificate takes logins over TLS only unless told otherwise: a password
  // then never travels in clear because a line was left out of the file.
  c.requireTls = ini.readBool(server, QStringLiteral("RequireTls"), !c.certificateFile.isEmpty());
  c.maxClients = qMax(1, ini.readInteger(server, QStringLiteral("MaxClients"), 20));
  c.maxPendingPerAddress = qMax(1, ini.readInteger(server, QStringLiteral("MaxPendingPerAddress"), 4));
  c.idleTimeoutSeconds = qMax(1, ini.readInteger(server, QStringLiteral("IdleTimeoutSeconds"), 1800));
  c.loginTimeoutSeconds = qMax(1, ini.readInteger(server, QStringLiteral("LoginTimeoutSeconds"), 10));
  if (c.requireTls && c.certificateFile.isEmpty())
    throw configError(QStringLiteral("[Server] RequireTls is set but no Certificate is named"));
  const QString logins = QStringLiteral("Logins");
  for (const QString &company : ini.readSection(logins))
    c.logins.insert(company.trimmed().toUpper(), ini.readString(logins, company));

  IniFile office(c.kivoIni);
  const QString setup = QStringLiteral("Setup");
  QString dataDir = folderOf(office, setup, QStringLiteral("DataDir"));
  if (IsUnsetFolder(dataDir) || dataDir.isEmpty())
    dataDir = DataRootFolder() + QStringLiteral("data/");
  c.picturesDir = folderOf(office, setup, QStringLiteral("PicturesDir"));
  c.mediaDir = folderOf(office, setup, QStringLiteral("MediaDir"));
  c.reportsDir = folderOf(office, setup, QStringLiteral("ReportsDir"));
  c.lettersDir = folderOf(office, setup, QStringLiteral("WPDir"));
  const QString dbs = QStringLiteral("Database");
  if (office.readString(dbs, QStringLiteral("Engine")).compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
    c.database =
        db::AliasConfig::postgres(office.readString(dbs, QStringLiteral("Host"), QStringLiteral("localhost")),
                                  office.readInteger(dbs, QStringLiteral("Port"), 5432),
                                  office.readString(dbs, QStringLiteral("Database"), QStringLiteral("kivo")),
                                  office.readString(dbs, QStringLiteral("User"), QStringLiteral("kivo")),
                                  ReadSettingsPassword(office.readString(dbs, QStringLiteral("Password"))).plain);
    c.database.schema = ini.readString(server, QStringLiteral("DatabaseSchema"));
    c.database.folder = dataDir;
  } else {
    c.database = db::AliasConfig::sqlite(dataDir + QStringLiteral("kivo.db"));
    c.database.folder = dataDir;
    if (!QFileInfo(c.database.sqliteFile).isFile())
      throw configError(QStringLiteral("The office's database %1 does not exist").arg(c.database.sqliteFile));
  }
  return c;
}

bool addServerLogin(const QString &configFile, const QString &companyName, const QString &password, QString *error) {
  const QString company = companyName.trimmed();
  if (company.isEmpty() || password.isEmpty()) {
    if (error)
      *error = QStringLiteral("A login needs a company name and a password");
    return false;
  }
  IniFile ini(configFile);
  // One key per company, whatever case it was written in before.
  const QString section = QStringLiteral("Logins");
  QString key = company;
  for (const QString &k : ini.readSection(section))
    if (k.trimmed().compare(company, Qt::CaseInsensitive) == 0)
      key = k;
  if (!ini.writeString(section, key, HashPassword(password.toUpper()))) {
    if (error)
      *error = ini.lastError();
    return false;
  }
  QFile::setPermissions(configFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

// Who may take a place, and how fast a login may be tried again: shared by the sessions' threads.
// Places: desks logged in up to maxClients; connections not logged in yet twice as many (32 at
// least), at most maxPendingPerAddress from one address, so anonymous connections never take a desk's place and
// one address cannot take them all. Refused logins are counted per address and per company over
// a quarter of an hour: past a few, the next login from that address, or to that company from an
// address that has not logged in to it before, is held back for a time that doubles with each
// refusal, up to five minutes.
class SessionAdmission {
public:
  explicit SessionAdmission(const SyncServerConfig &c)
      : m_maxDesks(c.maxClients),
        m_maxPending(qMax(32, 2 * c.maxClients)),
        m_pendingPerAddress(c.maxPendingPerAddress) {
    for (auto it = c.logins.begin(); it != c.logins.end(); ++it)
      m_companies.insert(it.key());
  }

  // At accept; false with the reason when too many connections have not logged in.
  bool accept(const QString &address, QString &why) {
    QMutexLocker lock(&m_mutex);
    if (m_pending.value(address) >= m_pendingPerAddress) {
      why = QStringLiteral("%1 connections from this address have not logged in").arg(m_pending.value(address));
      return false;
    }
    if (m_pendingAll >= m_maxPending) {
      why = QStringLiteral("%1 connections have not logged in").arg(m_pendingAll);
      return false;
    }
    ++m_pending[address];
    ++m_pendingAll;
    return true;
  }
  // At the greeting: false with the text for the desk when every desk's place is taken.
  bool greet(QString &busy) const {
    QMutexLocker lock(&m_mutex);
    if (m_desks < m_maxDesks)
      return true;
    busy = busyText();
    return false;
  }
  // A good login takes a desk's place; false with the text for the desk when none is left.
  bool loggedIn(const QString &address, const QString &company, QString &busy) {
    QMutexLocker lock(&m_mutex);
    m_failedFrom.remove(address);
    m_knownDesks.insert(address + QLatin1Char('|') + company);
    if (m_desks >= m_maxDesks) {
      busy = busyText();
      return false;
    }
    ++m_desks;
    leavePending(address);
    return true;
  }
  void ended(const QString &address, bool desk) {
    QMutexLocker lock(&m_mutex);
    if (desk)
      --m_desks;
    else
      leavePending(address);
  }

  // Before a password is checked: the seconds its login is held back (0: none), with the log line.
  int heldBack(const QString &address, const QString &company, QString &line) {
    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock.elapsed();
    auto secondsLeft = [now](const Failures &f) {
      return f.heldUntilMs > now ? int((f.heldUntilMs - now + 999) / 1000) : 0;
    };
    if (const int s = secondsLeft(m_failedFrom.value(address))) {
      line = QStringLiteral("%1 login held back for %2 s: %3 refused logins from this address")
                 .arg(address)
                 .arg(s)
                 .arg(m_failedFrom.value(address).count);
      return s;
    }
    if (!m_knownDesks.contains(address + QLatin1Char('|') + company))
      if (const int s = secondsLeft(m_failedTo.value(company))) {
        line = QStringLiteral("%1 login held back for %2 s: %3 refused logins to company %4")
                   .arg(address)
                   .arg(s)
                   .arg(m_failedTo.value(company).count)
                   .arg(loggedText(company, 64));
        return s;
      }
    return 0;
  }
  // A refused login; the log line when it starts holding logins back.
  QString refused(const QString &address, const QString &company) {
    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock.elapsed();
    if (m_failedFrom.size() > 10000)
      forgetOld(now);
    QString line;
    if (count(m_failedFrom[address], now, kFreeRefusalsPerAddress))
      line = QStringLiteral("%1 logins held back for %2 s after %3 refused logins from this address")
                 .arg(address)
                 .arg((m_failedFrom[address].heldUntilMs - now) / 1000)
                 .arg(m_failedFrom[address].count);
    // Companies the server does not know are refused whatever is tried: not counted.
    if (m_companies.contains(company) && count(m_failedTo[company], now, kFreeRefusalsPerCompany)) {
      if (!line.isEmpty())
        line += QStringLiteral("; ");
      line += QStringLiteral("logins to company %1 held back for %2 s after %3 refused logins")
                  .arg(loggedText(company, 64))
                  .arg((m_failedTo[company].heldUntilMs - now) / 1000)
                  .arg(m_failedTo[company].count);
    }
    return line;
  }

private:
  struct Failures {
    int count = 0;
    qint64 lastMs = 0;
    qint64 heldUntilMs = 0;
  };
  static constexpr int kFreeRefusalsPerAddress = 5;
  static constexpr int kFreeRefusalsPerCompany = 10;
  static constexpr qint64 kRememberMs = 15 * 60 * 1000;
  static constexpr qint64 kLongestHoldMs = 5 * 60 * 1000;

  QString busyText() const { return QStringLiteral("The server is busy with %1 desks; try again later").arg(m_desks); }
  void leavePending(const QString &address) {
    if (--m_pending[address] <= 0)
      m_pending.remove(address);
    --m_pendingAll;
  }
  // Counts a refusal; true when it holds the next logins back.
  static bool count(Failures &f, qint64 now, int free) {
    if (f.count > 0 && now - f.lastMs > kRememberMs)
      f = Failures();
    ++f.count;
    f.lastMs = now;
    if (f.count <= free)
      return false;
    const int doublings = qMin(f.count - free - 1, 20);
    f.heldUntilMs = now + qMin(kLongestHoldMs, qint64(1000) << doublings);
    return true;
  }
  void forgetOld(qint64 now) {
    for (auto *map : {&m_failedFrom, &m_failedTo})
      for (auto it = map->begin(); it != map->end();)
        it = now - it->lastMs > kRememberMs && it->heldUntilMs <= now ? map->erase(it) : std::next(it);
  }

  mutable QMutex m_mutex;
  QElapsedTimer m_clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  const int m_maxDesks;
  const int m_maxPending;
  const int m_pendingPerAddress;
  int m_desks = 0;
  int m_pendingAll = 0;
  QHash<QString, int> m_pending;
  QSet<QString> m_companies;
  QSet<QString> m_knownDesks;  // "address|COMPANY" of the logins that succeeded
  QHash<QString, Failures> m_failedFrom;
  QHash<QString, Failures> m_failedTo;
};

// The faults a test asked for, applied where a request can be made to go wrong: as the gate reads
// it, at the login, around the method, and as the answer goes out. A session has one only when
// the server was given faults.
class FaultHook {
public:
  explicit FaultHook(const SyncFaults &faults) : m_faults(faults) {}

  // A request as it is read: answered as unknown, else traced.
  void arrived(SyncCall &call) const {
    if (!call.refused && !m_faults.unknownMethod.isEmpty() && call.method == m_faults.unknownMethod)
      refuseAsUnknown(call);
    if (!call.refused && m_faults.traceCalls) {
      QMutexLocker lock(&g_logMutex);
      std::fprintf(stdout, "trace: %s(%s)\n", qPrintable(call.shownMethod), qPrintable(call.shownArgs));
      std::fflush(stdout);
    }
  }
  bool refusesLogin() const { return m_faults.refuseLogin; }
  // A logged-in desk's call: run after the wait, or failed; a packet without the dropped field.
  MethodResult run(const QString &method, const std::function<MethodResult()> &runMethod) const {
    if (m_faults.delayMs > 0)
      QThread::msleep(ulong(m_faults.delayMs));
    if (method == m_faults.failMethod)
      throw SyncError(SyncErrorKind::Failed, QStringLiteral("%1 failed on the server (test switch)").arg(method));
    MethodResult result = runMethod();
    if (result.kind == MethodResult::Kind::Packet && !m_faults.dropField.isEmpty())
      dropField(result);
    return result;
  }
  // Of `size` bytes more after `written`, how many go out before the connection is closed; -1:
  // all of them, the connection kept.
  qint64 cutAt(qint64 written, qint64 size) const {
    if (m_faults.closeAfterBytes < 0 || written + size <= m_faults.closeAfterBytes)
      return -1;
    return qMax<qint64>(0, m_faults.closeAfterBytes - written);
  }
  bool cutsConnections() const { return m_faults.closeAfterBytes >= 0; }
  qint64 closeAfterBytes() const { return m_faults.closeAfterBytes; }

private:
  void dropField(MethodResult &result) const {
    const int at = result.packet.fieldIndex(m_faults.dropField);
    if (at < 0)
      return;
    result.packet.fields.removeAt(at);
    result.packet.origins.removeAt(at);
    for (QVariantList &row : result.packet.rows)
      row.removeAt(at);
    if (result.nextRows)
      result.nextRows = [next = std::move(result.nextRows), at](std::vector<QVariantList> &rows, std::size_t count) {
        const std::size_t from = rows.size();
        next(rows, count);
        for (std::size_t r = from; r < rows.size(); ++r)
          rows[r].removeAt(at);
      };
  }

  const SyncFaults &m_faults;
};

// One client's conversation, in a thread of its own.
class SyncSession : public QObject {
  Q_OBJECT
public:
  SyncSession(qintptr handle, const SyncServerConfig &config, std::shared_ptr<SessionAdmission> admission,
              QString address)
      : m_handle(handle), m_config(config), m_admission(std::move(admission)), m_address(std::move(address)) {}
  ~SyncSession() override = default;

  void start();

Q_SIGNALS:
  void finished();

private:
  enum class Mode { Unknown, Plain, Tls };
  void onReadyRead();
  void process();
  LoginVerdict login(const QString &company, const QString &password);
  void handleCall(const SyncCall &call);
  void answer(qint64 id, const QString &method, MethodResult &result, QString &summary);
  void send(const QByteArray &frame);
  // A chunk frame of a file, written without a copy on a plain connection.
  void sendChunk(const QByteArray &frame);
  void sendError(qint64 id, SyncErrorKind kind, const QString &message);
  void end();
  // What end() leaves to the end of a call under way: the call's rows still read from the
  // database, the connection is closed once they are let go.
  void finishEnd();
  void restartDeadline();

  qintptr m_handle;
  const SyncServerConfig &m_config;
  std::shared_ptr<SessionAdmission> m_admission;
  QString m_address;
  QSslSocket *m_socket = nullptr;
  std::unique_ptr<SessionGate> m_gate;
  Mode m_mode = Mode::Unknown;
  bool m_desk = false;  // holds a desk's place
  bool m_ended = false;
  bool m_inCall = false;
  bool m_finished = false;
  qint64 m_written = 0;
  QString m_peer;
  QTimer *m_idle = nullptr;
  std::unique_ptr<FaultHook> m_faults;  // only under test
};

void SyncSession::start() {
  m_socket = new QSslSocket(this);
  if (!m_socket->setSocketDescriptor(m_handle)) {
    end();
    return;
  }
  // A frame goes out whole when it is written: without this the tail of a frame written while
  // the last is not yet acknowledged waits for the desk's delayed acknowledgement (tens of
  // milliseconds a frame of a packet).
  m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  m_peer = QStringLiteral("%1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
  SessionGate::Hooks hooks;
  hooks.send = [this](const QByteArray &frame) { send(frame); };
  hooks.close = [this] {
    m_socket->flush();
    m_socket->disconnectFromHost();
  };
  hooks.log = [](const QString &line) { serverLog(line); };
  hooks.admit = [this](QString &why) { return m_admission->greet(why); };
  hooks.login = [this](const QString &company, const QString &password) { return login(company, password); };
  hooks.call = [this](const SyncCall &call) { handleCall(call); };
  hooks.staged = [this] { restartDeadline(); };
  if (m_config.faults) {
    m_faults = std::make_unique<FaultHook>(*m_config.faults);
    hooks.arrived = [faults = m_faults.get()](SyncCall &call) { faults->arrived(call); };
  }
  m_gate = std::make_unique<SessionGate>(m_peer, std::move(hooks));
  connect(m_socket, &QSslSocket::readyRead, this, &SyncSession::onReadyRead);
  connect(m_socket, &QSslSocket::disconnected, this, &SyncSession::end);
  connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::RemoteHostClosedError)
      serverLog(QStringLiteral("%1 connection error: %2").arg(m_peer, m_socket->errorString()));
    end();
  });
  connect(m_socket, &QSslSocket::encrypted, this, [this] { process(); });
  m_idle = new QTimer(this);
  m_idle->setSingleShot(true);
  connect(m_idle, &QTimer::timeout, this, [this] {
    const bool deskIdle = m_gate->loggedIn();
    serverLog(
        deskIdle
            ? QStringLiteral("%1 closed: nothing received for %2 seconds").arg(m_peer).arg(m_config.idleTimeoutSeconds)
            : QStringLiteral("%1 closed: not %2 within %3 seconds")
                  .arg(m_peer, m_gate->greeted() ? QStringLiteral("logged in") : QStringLiteral("greeted"))
                  .arg(m_config.loginTimeoutSeconds));
    m_socket->abort();
    end();
  });
  restartDeadline();
}

void SyncSession::restartDeadline() {
  // Before the login each stage has a deadline of its own that data does not put off.
  m_idle->start((m_gate && m_gate->loggedIn() ? m_config.idleTimeoutSeconds : m_config.loginTimeoutSeconds) * 1000);
}

void SyncSession::onReadyRead() {
  if (m_ended)
    return;
  if (m_gate->loggedIn())
    restartDeadline();
  if (m_mode == Mode::Unknown) {
    char first = 0;
    if (m_socket->peek(&first, 1) != 1)
      return;
    if (first == kTlsHandshakeByte) {
      if (m_config.certificateFile.isEmpty()) {
        serverLog(QStringLiteral("%1 asked for an encrypted connection; this server has no certificate").arg(m_peer));
        m_socket->abort();
        end();
        return;
      }
      m_mode = Mode::Tls;
      QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
      tls.setProtocol(QSsl::TlsV1_2OrLater);
      tls.setPeerVerifyMode(QSslSocket::VerifyNone);
      const QList<QSslCertificate> chain = QSslCertificate::fromPath(m_config.certificateFile);
      QFile keyFile(m_config.keyFile.isEmpty() ? m_config.certificateFile : m_config.keyFile);
      keyFile.open(QIODevice::ReadOnly);
      const QSslKey key(&keyFile, QSsl::Rsa);
      if (!chain.isEmpty()) {
        tls.setLocalCertificate(chain.first());
        tls.setLocalCertificateChain(chain);
      }
      tls.setPrivateKey(key.isNull() ? QSslKey(&keyFile, QSsl::Ec) : key);
      m_socket->setSslConfiguration(tls);
      m_socket->startServerEncryption();
      return;
    }
    if (m_config.requireTls) {
      serverLog(
          QStringLiteral("%1 refused: a plain connection to a server that takes encrypted ones only").arg(m_peer));
      send(encodeFrame(errorReply(0, wireName(SyncErrorKind::Refused),
                                  QStringLiteral("This server takes encrypted (TLS) connections only: tick \"Use "
                                                 "Encryption\" in the server's options")),
                       Compression::Never));
      m_socket->disconnectFromHost();
      return;
    }
    m_mode = Mode::Plain;
  }
  if (m_mode == Mode::Tls && !m_socket->isEncrypted())
    return;
  process();
}

void SyncSession::process() {
  if (m_ended)
    return;
  try {
    m_gate->take(m_socket->readAll());
  } catch (const SyncError &e) {
    serverLog(QStringLiteral("%1 closed: %2").arg(m_peer, e.message()));
    m_socket->abort();
    end();
  } catch (const std::bad_alloc &) {
    // What a peer sends is bounded before it is read; should memory still run out, this
    // conversation ends and the others go on.
    serverLog(QStringLiteral("%1 closed: out of memory").arg(m_peer));
    m_socket->abort();
    end();
  }
}

LoginVerdict SyncSession::login(const QString &company, const QString &password) {
  // A connection that ended while its last frames were read takes no desk's place.
  if (m_ended)
    return {LoginVerdict::Kind::Refused, QStringLiteral("The connection has closed")};
  QString line;
  if (const int seconds = m_admission->heldBack(m_address, company, line)) {
    serverLog(line);
    return {LoginVerdict::Kind::HeldBack,
            QStringLiteral("Too many refused logins: try again in %1 seconds").arg(seconds)};
  }
  const QString hash = m_config.logins.value(company);
  const bool good =
      !(m_faults && m_faults->refusesLogin()) && !hash.isEmpty() && VerifyPasswordHash(hash, password.toUpper());
  if (!good) {
    QThread::msleep(kLoginRefusalPauseMs);  // each refusal costs a guesser a second
    const QString held = m_admission->refused(m_address, company);
    if (!held.isEmpty())
      serverLog(held);
    return {LoginVerdict::Kind::Refused, QStringLiteral("The login was refused: check the company name and password")};
  }
  if (m_desk)
    return {LoginVerdict::Kind::Accepted, QString()};
  QString busy;
  if (m_ended)  // it ended during the password's check
    return {LoginVerdict::Kind::Refused, QStringLiteral("The connection has closed")};
  if (!m_admission->loggedIn(m_address, company, busy))
    return {LoginVerdict::Kind::Busy, busy};
  m_desk = true;
  return {LoginVerdict::Kind::Accepted, QString()};
}

void SyncSession::handleCall(const SyncCall &call) {
  if (m_ended)
    return;
  QElapsedTimer clock;
  clock.start();
  const QString &method = call.method;
  const QVariantList &args = call.args;
  auto refuse = [&](SyncErrorKind kind, const QString &message) {
    m_gate->refuse(call, kind, message, clock.elapsed());
  };
  m_inCall = true;
  try {
    const auto runMethod = [&] { return runSyncMethod(m_config, method, args); };
    MethodResult result = m_faults ? m_faults->run(method, runMethod) : runMethod();
    QString summary;
    answer(call.id, method, result, summary);
    serverLog(m_gate->callLine(call, summary, clock.elapsed()));
  } catch (const SyncError &e) {
    refuse(e.kind(), e.message());
  } catch (const db::DbError &e) {
    refuse(SyncErrorKind::Failed, QStringLiteral("%1 failed on the server: %2").arg(method, e.message()));
  } catch (const std::bad_alloc &) {
    refuse(SyncErrorKind::Failed, QStringLiteral("%1 failed on the server: out of memory").arg(method));
  } catch (const std::exception &e) {
    refuse(SyncErrorKind::Failed,
           QStringLiteral("%1 failed on the server: %2").arg(method, QString::fromLocal8Bit(e.what())));
  }
  // The result, and the rows it read from the database, are let go by now.
  m_inCall = false;
  if (m_ended)
    finishEnd();
}

void SyncSession::answer(qint64 id, const QString &method, MethodResult &result, QString &summary) {
  QCborMap reply;
  reply.insert(QStringLiteral("id"), id);
  switch (result.kind) {
  case MethodResult::Kind::Null:
    reply.insert(QStringLiteral("kind"), QStringLiteral("null"));
    send(encodeFrame(reply));
    summary = QStringLiteral("nothing");
    return;
  case MethodResult::Kind::Text:
    reply.insert(QStringLiteral("kind"), QStringLiteral("text"));
    reply.insert(QStringLiteral("text"), result.text);
    send(encodeFrame(reply));
    summary = QStringLiteral("%1 lines").arg(result.text.isEmpty() ? 0 : result.text.count(QLatin1Char('\n')) + 1);
    return;
  case MethodResult::Kind::Packet: {
    if (result.nextRows) {
      // Rows read as they go out: a frame's rows are read while the desk takes the last frame's,
      // the frame after them read first so that each frame says whether more follow.
      std::vector<QVariantList> ahead;
      result.nextRows(ahead, kRowsPerFrame);
      std::size_t sent = 0;
      for (bool first = true; !m_ended; first = false) {
        result.packet.rows = std::move(ahead);
        ahead = {};
        if (result.packet.rows.size() == kRowsPerFrame)
          result.nextRows(ahead, kRowsPerFrame);
        const std::size_t rows = result.packet.rows.size();
        send(encodeCborFrame(packetReplyCbor(id, result.packet, 0, rows, first, !ahead.empty())));
        sent += rows;
        result.packet.rows.clear();
        if (ahead.empty())
          break;
      }
      summary = QStringLiteral("%1 rows").arg(sent);
      return;
    }
    const std::size_t rows = result.packet.rows.size();
    // The maps {"id", "kind": "packet", "fields", "rows", "more"}, then {"id", "rows", "more"},
    // written straight from the rows.
    std::size_t from = std::min(rows, kRowsPerFrame);
    send(encodeCborFrame(packetReplyCbor(id, result.packet, 0, from, true, from < rows)));
    while (from < rows && !m_ended) {
      const std::size_t to = std::min(rows, from + kRowsPerFrame);
      send(encodeCborFrame(packetReplyCbor(id, result.packet, from, to, false, to < rows)));
      from = to;
    }
    summary = QStringLiteral("%1 rows").arg(rows);
    return;
  }
  case MethodResult::Kind::File: {
    QFile file(result.file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
      throw SyncError(SyncErrorKind::Failed,
                      QStringLiteral("%1 could not read its file: %2").arg(method, file.errorString()));
    const qint64 size = file.size();
    reply.insert(QStringLiteral("kind"), QStringLiteral("bytes"));
    reply.insert(QStringLiteral("size"), size);
    if (size <= kChunkBytes) {
      reply.insert(QStringLiteral("data"), file.read(size));
      send(encodeFrame(reply));
    } else {
      send(encodeFrame(reply));
      // One frame's memory, refilled for each chunk.
      QByteArray frame;
      qint64 sent = 0;
      while (sent < size && !m_ended) {
        const qint64 read = encodeChunkFrame(frame, id, file, qMin(kChunkBytes, size - sent));
        if (read <= 0)
          break;  // the file shrank: the client sees the connection close short
        sendChunk(frame);
        sent += read;
      }
      if (sent < size && !m_ended) {
        m_socket->abort();
        end();
      }
    }
    summary = QStringLiteral("%1 bytes").arg(size);
    return;
  }
  }
}

void SyncSession::send(const QByteArray &frame) {
  if (m_ended)
    return;
  if (const qint64 cut = m_faults ? m_faults->cutAt(m_written, frame.size()) : -1; cut >= 0) {
    m_socket->write(frame.constData(), cut);
    m_socket->flush();
    m_socket->waitForBytesWritten(1000);
    serverLog(QStringLiteral("%1 closed after %2 bytes (test switch)").arg(m_peer).arg(m_faults->closeAfterBytes()));
    m_socket->disconnectFromHost();
    end();
    return;
  }
  m_written += frame.size();
  m_socket->write(frame);
  m_socket->flush();  // into the network at once, not when the event loop next runs
  // Large answers go out as they are made, so memory stays bounded.
  while (m_socket->bytesToWrite() > 4 * kChunkBytes && m_socket->state() == QAbstractSocket::ConnectedState)
    if (!m_socket->waitForBytesWritten(kSendWaitMs))
      break;
}

void SyncSession::sendChunk(const QByteArray &frame) {
  if (m_ended)
    return;
  if (m_mode != Mode::Plain || (m_faults && m_faults->cutsConnections())) {
    send(frame);
    return;
  }
  // A plain connection takes the chunk from the frame itself, without copying it into the
  // socket's buffer first: what the socket still holds goes before it, then the frame is written
  // to the descriptor, waiting while the network is full (the session answers one call at a time,
  // so nothing else writes meanwhile).
  auto broken = [this](const QString &why) {
    serverLog(QStringLiteral("%1 closed while sending a file: %2").arg(m_peer, why));
    m_socket->abort();
    end();
  };
  m_socket->flush();
  while (m_socket->bytesToWrite() > 0)
    if (m_socket->state() != QAbstractSocket::ConnectedState || !m_socket->waitForBytesWritten(kSendWaitMs))
      return broken(m_socket->errorString());
  const int fd = int(m_socket->socketDescriptor());
  const char *p = frame.constData();
  qint64 left = frame.size();
  while (left > 0) {
    const ssize_t n = ::send(fd, p, size_t(left), MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      left -= n;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      const int ready = ::poll(&out, 1, kSendWaitMs);
      if (ready > 0 && !(out.revents & (POLLERR | POLLHUP | POLLNVAL)))
        continue;
      if (ready < 0 && errno == EINTR)
        continue;
      return broken(ready == 0 ? QStringLiteral("the desk took nothing for %1 seconds").arg(kSendWaitMs / 1000)
                               : QStringLiteral("the connection broke"));
    }
    return broken(QString::fromLocal8Bit(std::strerror(errno)));
  }
  m_written += frame.size();
}

void SyncSession::sendError(qint64 id, SyncErrorKind kind, const QString &message) {
  send(encodeFrame(errorReply(id, wireName(kind), message)));
}

void SyncSession::end() {
  if (m_ended)
    return;
  m_ended = true;
  if (m_idle)
    m_idle->stop();
  if (!m_inCall)
    finishEnd();
}

void SyncSession::finishEnd() {
  if (m_finished)
    return;
  m_finished = true;
  m_admission->ended(m_address, m_desk);
  db::closeConnections();
  Q_EMIT finished();
}

SyncServer::SyncServer(SyncServerConfig config, QObject *parent)
    : QTcpServer(parent), m_config(std::move(config)), m_admission(std::make_shared<SessionAdmission>(m_config)) {}

SyncServer::~SyncServer() { close(); }

void SyncServer::start() {
  schema::registerTables();
  db::configureAlias(QStringLiteral("KIVO"), m_config.database);
  if (!m_config.certificateFile.isEmpty()) {
    if (QSslCertificate::fromPath(m_config.certificateFile).isEmpty())
      throw configError(QStringLiteral("The certificate %1 cannot be read").arg(m_config.certificateFile));
    if (!QSslSocket::supportsSsl())
      throw configError(QStringLiteral("This system's Qt has no TLS support"));
  }
  if (!listen(m_config.address, m_config.port))
    throw configError(QStringLiteral("Cannot listen on %1:%2: %3")
                          .arg(m_config.address.toString())
                          .arg(m_config.port)
                          .arg(errorString()));
  if (m_config.certificateFile.isEmpty())
    serverLog(
        QStringLiteral("No certificate is configured ([Server] Certificate): logins and passwords travel in "
                       "clear over the network (kivo-syncd --init makes one)"));
  else if (!m_config.requireTls)
    serverLog(QStringLiteral("[Server] RequireTls=0: desks may log in without encryption, their passwords in clear"));
}

void SyncServer::incomingConnection(qintptr handle) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const QString address = ::getpeername(int(handle), reinterpret_cast<sockaddr *>(&peer), &length) == 0
                              ? QHostAddress(reinterpret_cast<const sockaddr *>(&peer)).toString()
                              : QString();
  QString why;
  if (!m_admission->accept(address, why)) {
    // Nothing is written: the peer has not yet said whether it speaks TLS.
    serverLog(QStringLiteral("%1 refused: %2").arg(address, why));
    ::close(int(handle));
    return;
  }
  ++m_active;
  auto *thread = new QThread;
  auto *session = new SyncSession(handle, m_config, m_admission, address);
  session->moveToThread(thread);
  connect(thread, &QThread::started, session, &SyncSession::start);
  connect(session, &SyncSession::finished, thread, &QThread::quit);
  connect(thread, &QThread::finished, session, &QObject::deleteLater);
  connect(thread, &QThread::finished, this, [this, thread] {
    --m_active;
    thread->deleteLater();
  });
  thread->start();
}

}  // namespace kivo::sync

#include "SyncServer.moc"

#include "moc_SyncServer.cpp"
