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

namespace kivo::sync {

namespace {

QMutex g_logMutex;
std::function<void(const QString &)> g_logSink;

constexpr int kLoginRefusalPauseMs = 1000;
constexpr int kLoginRefusalsToClose = 3;
// Rows a packet frame: the desk takes a frame while the next is read and written, so small frames
// keep both ends busy; the first frame waits for two frames' rows and the desk's last frame is
// read after the server is done.
constexpr std::size_t kRowsPerFrame = 100;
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

const QList<SyncMethod> &syncMethods() {
  using A = ArgType;
  static const QList<SyncMethod> methods = {
      {"Login", {A::Text, A::Text, A::Text, A::Text}},
      {"GetListings", {A::Text, A::Text, A::Text}},
      {"GetSalesRefSuburb", {A::Text, A::Text, A::Text}},
      {"GetSalesRef", {A::Text, A::Text}},
      {"GetAdvertising", {A::Text, A::Text}},
      {"GetActivityRef", {A::Date, A::Integer, A::Text}},
      {"GetActivity", {A::Text, A::Integer}},
      {"GetPicture", {A::Text, A::Integer}},
      {"GetNewPhotos", {A::Integer, A::Text, A::Integer}},
      {"GetMediaList", {A::Text}},
      {"GetMediaFile", {A::Text, A::Text}},
      {"GetLetters", {A::Text, A::Text}},
      {"GetThisLetter", {A::Text, A::Text}},
      {"GetReportList", {}},
      {"GetReport", {A::Text}},
      {"GetTaskTemplateList", {}},
      {"GetTaskTemplate", {A::Text}},
      {"GetContacts", {A::Text, A::Text}},
      {"GetCodeData", {A::Text}},
  };
  return methods;
}

QString resolveInside(const QString &folder, const QStringList &parts, bool optionalFirst, bool lastIsFolder) {
  auto refuse = [](const QString &name, const QString &why) {
    return SyncError(SyncErrorKind::Refused, QStringLiteral("The name \"%1\" is refused: %2").arg(name, why));
  };
  QStringList kept;
  for (int i = 0; i < parts.size(); ++i) {
    const QString &p = parts.at(i);
    QString shown = p;
    for (QChar &ch : shown)
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
        ch = QLatin1Char('?');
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
    throw refuse(kept.join(QLatin1Char('/')), QStringLiteral("it leads outside the server's folders"));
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
  c.requireTls = ini.readBool(server, QStringLiteral("RequireTls"), false);
  c.maxClients = qMax(1, ini.readInteger(server, QStringLiteral("MaxClients"), 20));
  c.idleTimeoutSeconds = qMax(1, ini.readInteger(server, QStringLiteral("IdleTimeoutSeconds"), 1800));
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

// One client's conversation, in a thread of its own.
class SyncSession : public QObject {
  Q_OBJECT
public:
  SyncSession(qintptr handle, const SyncServerConfig &config) : m_handle(handle), m_config(config) {}
  ~SyncSession() override = default;

  void start();

Q_SIGNALS:
  void finished();

private:
  enum class Mode { Unknown, Plain, Tls };
  void onReadyRead();
  void process();
  void handleRequest(const QCborMap &request);
  void answer(qint64 id, const QString &method, MethodResult &result, QString &summary);
  void send(const QByteArray &frame);
  // A chunk frame of a file, written without a copy on a plain connection.
  void sendChunk(const QByteArray &frame);
  void sendError(qint64 id, SyncErrorKind kind, const QString &message);
  void end();

  qintptr m_handle;
  const SyncServerConfig &m_config;
  QSslSocket *m_socket = nullptr;
  FrameReader m_reader;
  Mode m_mode = Mode::Unknown;
  bool m_greeted = false;
  bool m_loggedIn = false;
  bool m_ended = false;
  int m_refusals = 0;
  qint64 m_written = 0;
  QString m_peer;
  QString m_company;
  QTimer *m_idle = nullptr;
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
    serverLog(QStringLiteral("%1 closed: nothing received for %2 seconds")
                  .arg(m_peer)
                  .arg((m_greeted ? m_config.idleTimeoutSeconds : kGreetingSeconds)));
    m_socket->abort();
    end();
  });
  m_idle->start(kGreetingSeconds * 1000);
}

void SyncSession::onReadyRead() {
  if (m_ended)
    return;
  if (m_greeted)
    m_idle->start(m_config.idleTimeoutSeconds * 1000);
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
  m_reader.append(m_socket->readAll());
  try {
    while (!m_ended) {
      std::optional<QCborMap> message = m_reader.next();
      if (!message)
        break;
      if (!m_greeted) {
        try {
          checkGreeting(*message);
        } catch (const SyncError &e) {
          serverLog(QStringLiteral("%1 refused: %2").arg(m_peer, e.message()));
          send(encodeFrame(errorReply(0, wireName(SyncErrorKind::Refused), e.message()), Compression::Never));
          m_socket->disconnectFromHost();
          return;
        }
        m_greeted = true;
        m_idle->start(m_config.idleTimeoutSeconds * 1000);
        send(encodeFrame(greeting(QStringLiteral("kivo-syncd")), Compression::Never));
        continue;
      }
      handleRequest(*message);
    }
  } catch (const SyncError &e) {
    serverLog(QStringLiteral("%1 closed: %2").arg(m_peer, e.message()));
    m_socket->abort();
    end();
  }
}

void SyncSession::handleRequest(const QCborMap &request) {
  QElapsedTimer clock;
  clock.start();
  const qint64 id = request.value(QStringLiteral("id")).toInteger(0);
  const QString method = request.value(QStringLiteral("method")).toString();
  const QCborArray rawArgs = request.value(QStringLiteral("args")).toArray();
  const SyncMethod *known = nullptr;
  for (const SyncMethod &m : syncMethods())
    if (method == QLatin1String(m.name))
      known = &m;
  QVariantList args;
  QString shownArgs;
  auto logLine = [&](const QString &outcome) {
    serverLog(QStringLiteral("%1 %2 %3(%4) -> %5 (%6 ms)")
                  .arg(m_peer, m_company.isEmpty() ? QStringLiteral("-") : m_company, method, shownArgs, outcome)
                  .arg(clock.elapsed()));
  };
  auto refuse = [&](SyncErrorKind kind, const QString &message) {
    logLine(wireName(kind) + QStringLiteral(": ") + message);
    sendError(id, kind, message);
  };
  if (!known || method == m_config.unknownMethod) {
    shownArgs = QStringLiteral("...");
    refuse(SyncErrorKind::UnknownMethod, QStringLiteral("The server has no method %1").arg(method));
    return;
  }
  // Arguments: their number and types, as the method takes them.
  QStringList shown;
  for (int i = 0; i < rawArgs.size(); ++i) {
    const ArgType type = i < known->args.size() ? known->args.at(i) : ArgType::Text;
    const QVariant v = decodeArg(rawArgs.at(i), type);
    args.append(v);
    const bool password = method == QLatin1String("Login") && i == 2;
    shown << (password ? QStringLiteral("<password>") : v.isValid() ? describeArg(v) : QStringLiteral("?"));
  }
  shownArgs = shown.join(QLatin1String(", "));
  if (rawArgs.size() != known->args.size()) {
    refuse(SyncErrorKind::BadArguments,
           QStringLiteral("%1 takes %2 arguments, not %3").arg(method).arg(known->args.size()).arg(rawArgs.size()));
    return;
  }
  for (int i = 0; i < args.size(); ++i)
    if (!args.at(i).isValid()) {
      refuse(SyncErrorKind::BadArguments,
             QStringLiteral("Argument %1 of %2 must be %3").arg(i + 1).arg(method, argTypeName(known->args.at(i))));
      return;
    }
  if (m_config.traceCalls) {
    QMutexLocker lock(&g_logMutex);
    std::fprintf(stdout, "trace: %s(%s)\n", qPrintable(method), qPrintable(shownArgs));
    std::fflush(stdout);
  }
  if (method == QLatin1String("Login")) {
    const QString company = args.at(1).toString().trimmed().toUpper();
    const QString hash = m_config.logins.value(company);
    const bool good =
        !m_config.refuseLogin && !hash.isEmpty() && VerifyPasswordHash(hash, args.at(2).toString().toUpper());
    if (!good) {
      ++m_refusals;
      QThread::msleep(kLoginRefusalPauseMs);  // each refusal costs a guesser a second
      refuse(SyncErrorKind::Refused, QStringLiteral("The login was refused: check the company name and password"));
      if (m_refusals >= kLoginRefusalsToClose) {
        serverLog(QStringLiteral("%1 closed after %2 refused logins").arg(m_peer).arg(m_refusals));
        m_socket->disconnectFromHost();
      }
      return;
    }
    m_loggedIn = true;
    m_company = company;
    logLine(QStringLiteral("logged in"));
    QCborMap ok;
    ok.insert(QStringLiteral("id"), id);
    ok.insert(QStringLiteral("kind"), QStringLiteral("null"));
    send(encodeFrame(ok));
    return;
  }
  if (!m_loggedIn) {
    refuse(SyncErrorKind::NotLoggedIn, QStringLiteral("Log in before calling %1").arg(method));
    return;
  }
  if (m_config.delayMs > 0)
    QThread::msleep(ulong(m_config.delayMs));
  if (method == m_config.failMethod) {
    refuse(SyncErrorKind::Failed, QStringLiteral("%1 failed on the server (test switch)").arg(method));
    return;
  }
  try {
    MethodResult result = runSyncMethod(m_config, method, args);
    if (result.kind == MethodResult::Kind::Packet && !m_config.dropField.isEmpty()) {
      const int at = result.packet.fieldIndex(m_config.dropField);
      if (at >= 0) {
        result.packet.fields.removeAt(at);
        result.packet.origins.removeAt(at);
        for (QVariantList &row : result.packet.rows)
          row.removeAt(at);
        if (result.nextRows)
          result.nextRows = [next = std::move(result.nextRows), at](std::vector<QVariantList> &rows,
                                                                    std::size_t count) {
            const std::size_t from = rows.size();
            next(rows, count);
            for (std::size_t r = from; r < rows.size(); ++r)
              rows[r].removeAt(at);
          };
      }
    }
    QString summary;
    answer(id, method, result, summary);
    logLine(summary);
  } catch (const SyncError &e) {
    refuse(e.kind(), e.message());
  } catch (const db::DbError &e) {
    refuse(SyncErrorKind::Failed, QStringLiteral("%1 failed on the server: %2").arg(method, e.message()));
  } catch (const std::exception &e) {
    refuse(SyncErrorKind::Failed,
           QStringLiteral("%1 failed on the server: %2").arg(method, QString::fromLocal8Bit(e.what())));
  }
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
  QByteArray out = frame;
  if (m_config.closeAfterBytes >= 0 && m_written + out.size() > m_config.closeAfterBytes) {
    out.truncate(qsizetype(qMax<qint64>(0, m_config.closeAfterBytes - m_written)));
    m_socket->write(out);
    m_socket->flush();
    m_socket->waitForBytesWritten(1000);
    serverLog(QStringLiteral("%1 closed after %2 bytes (test switch)").arg(m_peer).arg(m_config.closeAfterBytes));
    m_socket->disconnectFromHost();
    end();
    return;
  }
  m_written += out.size();
  m_socket->write(out);
  m_socket->flush();  // into the network at once, not when the event loop next runs
  // Large answers go out as they are made, so memory stays bounded.
  while (m_socket->bytesToWrite() > 4 * kChunkBytes && m_socket->state() == QAbstractSocket::ConnectedState)
    if (!m_socket->waitForBytesWritten(kSendWaitMs))
      break;
}

void SyncSession::sendChunk(const QByteArray &frame) {
  if (m_ended)
    return;
  if (m_mode != Mode::Plain || m_config.closeAfterBytes >= 0) {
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
  db::closeConnections();
  Q_EMIT finished();
}

SyncServer::SyncServer(SyncServerConfig config, QObject *parent) : QTcpServer(parent), m_config(std::move(config)) {}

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
}

void SyncServer::incomingConnection(qintptr handle) {
  if (m_active.load() >= m_config.maxClients) {
    QTcpSocket busy;
    busy.setSocketDescriptor(handle);
    serverLog(QStringLiteral("%1 refused: %2 clients already").arg(busy.peerAddress().toString()).arg(m_active.load()));
    busy.write(encodeFrame(
        errorReply(0, wireName(SyncErrorKind::Refused),
                   QStringLiteral("The server is busy with %1 desks; try again later").arg(m_active.load())),
        Compression::Never));
    busy.waitForBytesWritten(1000);
    busy.disconnectFromHost();
    return;
  }
  ++m_active;
  auto *thread = new QThread;
  auto *session = new SyncSession(handle, m_config);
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
