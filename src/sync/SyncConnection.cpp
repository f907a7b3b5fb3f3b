/*
 * Turns an asynchronous socket into blocking calls. open() and call() set m_stage, start the
 * traffic and sit in wait(), whose local event loop lets the socket's signals run. onReadyRead()
 * cuts the stream into messages and hands them by stage to the greeting check or to handleReply(),
 * which builds m_reply across as many frames as the answer takes. finish() or fail() ends the
 * loop, and wait() then returns or throws what fail() recorded. The per-call fields must be reset
 * before a request is written, because the handlers decide by them what the next message means.
 */
#include "sync/SyncConnection.h"

#include "sync/SyncError.h"

#include <QCborArray>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace kivo::sync {

namespace {

// Brings a saved fingerprint to the form sha256Of() gives, so the two compare as plain strings:
// "AB:CD:12" becomes "abcd12".
QString normalisedFingerprint(QString text) {
  text.remove(QLatin1Char(':'));
  return text.trimmed().toLower();
}

// A null certificate gives an empty string, so it cannot equal a pinned fingerprint, which is
// compared only when not empty.
QString sha256Of(const QSslCertificate &cert) {
  return cert.isNull() ? QString() : QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex());
}

}  // namespace

// The outputs are written along the way, so host and port may have changed even when the result is
// false. "[::1]:8080" has its bracket at 4, which gives the host "::1" and leaves ":8080" for the
// port.
bool parseServerAddress(const QString &address, QString &host, quint16 &port) {
  const QString text = address.trimmed();
  port = kDefaultPort;
  QString portText;
  if (text.startsWith(QLatin1Char('['))) {
    const int close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
      return false;
    host = text.mid(1, close - 1);
    const QString rest = text.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(QLatin1Char(':')))
        return false;
      portText = rest.mid(1);
    }
  } else if (text.count(QLatin1Char(':')) == 1) {
    host = text.section(QLatin1Char(':'), 0, 0).trimmed();
    portText = text.section(QLatin1Char(':'), 1).trimmed();
  } else {
    // No colon, or several without brackets: the whole text is the host, so "fe80::1" keeps the
    // default port instead of losing its last group to it.
    host = text;
  }
  if (host.isEmpty())
    return false;
  // A trailing colon counts as a port begun: "office:" has an empty port text, which toInt()
  // refuses, so it fails rather than falling back to the default.
  if (!portText.isEmpty() || text.endsWith(QLatin1Char(':'))) {
    bool ok = false;
    const int p = portText.toInt(&ok);
    // The range is checked while the number is still an int; cast first, 65536 would turn into 0.
    if (!ok || p < 1 || p > 65535)
      return false;
    port = quint16(p);
  }
  return true;
}

SyncConnection::SyncConnection(QObject *parent) : QObject(parent) {}

SyncConnection::~SyncConnection() {
  if (m_loop)
    m_loop->quit();
  if (m_socket)
    m_socket->abort();
}

// A connected socket is not enough: until the greetings are exchanged the stage is Connecting or
// Greeting and no call may be sent.
bool SyncConnection::isOpen() const {
  return m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
         (m_stage == Stage::Ready || m_stage == Stage::Calling);
}

bool SyncConnection::isEncrypted() const { return m_socket && m_socket->isEncrypted(); }

QString SyncConnection::peerSha256() const { return m_socket ? sha256Of(m_socket->peerCertificate()) : QString(); }

// The signals are cut before abort(), whose disconnected signal would otherwise come back into
// onDisconnected(). deleteLater() keeps the socket alive for any of its own code still on the
// stack. A fresh reader drops half a frame left from the old connection, and a QSaveFile destroyed
// without commit leaves the target as it was.
void SyncConnection::resetSocket() {
  if (m_socket) {
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.release()->deleteLater();
  }
  m_reader = FrameReader();
  m_file.reset();
}

void SyncConnection::close() {
  if (m_waiting)
    throw SyncError(SyncErrorKind::Busy,
                    QStringLiteral("The connection cannot close while a call still waits for its answer"));
  if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
    // Closing in order lets bytes already written go out; after a second at most the socket is
    // dropped anyway.
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
      m_socket->waitForDisconnected(1000);
  }
  resetSocket();
  m_stage = Stage::Closed;
}

void SyncConnection::open(const SyncConnectOptions &options) {
  if (m_waiting)
    throw SyncError(SyncErrorKind::Busy, QStringLiteral("A call to the synchronisation server is still waiting"));
  close();
  m_options = options;
  m_accepted.clear();
  m_serverGreeting = QCborMap();
  m_socket = std::make_unique<QSslSocket>();
  QSslSocket *s = m_socket.get();
  // A server faster than the disk: what is not read yet waits in the network, not in memory.
  s->setReadBufferSize(4 * kChunkBytes);
  connect(s, &QSslSocket::readyRead, this, &SyncConnection::onReadyRead);
  connect(s, &QSslSocket::disconnected, this, &SyncConnection::onDisconnected);
  connect(s, &QSslSocket::errorOccurred, this, &SyncConnection::onSocketError);
  connect(s, &QSslSocket::sslErrors, this, &SyncConnection::onSslErrors);
  // Runs on connected for a plain connection but on encrypted for TLS, so the greeting does not go
  // out before the handshake is done. The move to Greeting also tells handle() to read the next
  // message as the server's greeting.
  auto sendGreeting = [this] {
    if (m_stage != Stage::Connecting)
      return;
    m_stage = Stage::Greeting;
    m_socket->write(encodeFrame(greeting(m_options.program), Compression::Never));
  };
  // Set before connecting, because sendGreeting and the error texts go by the stage.
  m_stage = Stage::Connecting;
  if (options.useTls) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!options.caCertificates.isEmpty())
      config.addCaCertificates(options.caCertificates);
    s->setSslConfiguration(config);
    s->setPeerVerifyName(options.host);
    connect(s, &QSslSocket::encrypted, this, sendGreeting);
    s->connectToHostEncrypted(options.host, options.port);
  } else {
    connect(s, &QSslSocket::connected, this, sendGreeting);
    s->connectToHost(options.host, options.port);
  }
  // One deadline covers the connection, the handshake and the greeting together, since arriving
  // data does not restart it here.
  wait(options.connectTimeoutMs, false);
}

void SyncConnection::wait(int timeoutMs, bool restartOnData) {
  // Clears m_waiting on the throw below as well as on return; otherwise one failed call would make
  // all later ones Busy.
  struct Guard {
    bool &flag;
    explicit Guard(bool &f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(m_waiting);
  m_done = false;
  m_error.reset();
  m_closeOnError = false;
  // For a call the limit is on silence, not on the whole answer: with 60000 ms a ten-minute
  // download passes as long as bytes keep coming within a minute of each other.
  m_restartOnData = restartOnData;
  m_timeoutMs = timeoutMs;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, this, [this] {
    const QString where = QStringLiteral("%1:%2").arg(m_options.host).arg(m_options.port);
    const QString text =
        m_stage == Stage::Calling
            ? QStringLiteral("The server %1 sent nothing for %2 seconds while answering %3: the call timed out")
                  .arg(where)
                  .arg(m_timeoutMs / 1000.0)
                  .arg(m_method)
            : QStringLiteral("No answer from the server %1 within %2 seconds of connecting: the connection timed out")
                  .arg(where)
                  .arg(m_timeoutMs / 1000.0);
    // The connection goes too, since a late answer would otherwise arrive during the next call and
    // carry the wrong id.
    fail(SyncError(SyncErrorKind::Timeout, text), true);
  });
  m_loop = &loop;
  m_timer = &timer;
  timer.start(timeoutMs);
  // Whatever arrived before the loop started.
  if (m_socket && m_socket->bytesAvailable() > 0)
    QTimer::singleShot(0, this, &SyncConnection::onReadyRead);
  if (!m_done)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  // Both point at locals of this function, so they are cleared before it returns or throws; the
  // handlers take a null m_loop to mean that nobody waits.
  m_loop = nullptr;
  m_timer = nullptr;
  if (m_error) {
    const SyncError error = *m_error;
    m_error.reset();
    // The socket is dropped here and not in fail(), which may run in the middle of onReadyRead()
    // while the socket and reader are in use. An error that keeps the connection, such as the
    // server's refusal of one call, puts the stage back to Ready so the next call can go.
    if (m_closeOnError) {
      resetSocket();
      m_stage = Stage::Closed;
    } else if (m_stage == Stage::Calling) {
      m_stage = Stage::Ready;
    }
    throw error;
  }
}

// The first outcome stands. A certificate failure, for instance, is followed by the socket's own
// errors, and those must not replace the clearer message. A half-written file is cancelled, so the
// target keeps its old content.
void SyncConnection::fail(const SyncError &error, bool closeConnection) {
  if (m_done)
    return;
  m_error = error;
  m_closeOnError = closeConnection;
  if (m_file) {
    m_file->cancelWriting();
    m_file.reset();
  }
  finish();
}

// quit() does not stop the handler that is running, which goes on to its end; m_done is what tells
// it and later handlers that the call is over.
void SyncConnection::finish() {
  m_done = true;
  if (m_loop)
    m_loop->quit();
}

// Runs when the ordinary check of chain and host name has found errors, so the pinned fingerprint
// is consulted then and not for a certificate that passes. Returning without ignoreSslErrors()
// leaves the handshake to fail.
void SyncConnection::onSslErrors(const QList<QSslError> &errors) {
  const QSslCertificate cert = m_socket->peerCertificate();
  const QString sha = sha256Of(cert);
  const QString pinned = normalisedFingerprint(m_options.pinnedSha256);
  if (!pinned.isEmpty()) {
    if (pinned == sha) {
      m_socket->ignoreSslErrors(errors);
      return;
    }
    // With a fingerprint pinned, acceptNewCertificate is not asked: a changed certificate ends the
    // attempt until the saved one is cleared.
    fail(SyncError(SyncErrorKind::Certificate,
                   QStringLiteral("The server's certificate has changed: its SHA-256 fingerprint is now %1, not the "
                                  "%2 accepted before, so it is not accepted. If the office has replaced its "
                                  "certificate, check the new fingerprint with them and clear the saved one.")
                       .arg(sha, pinned)),
         true);
    return;
  }
  QStringList why;
  for (const QSslError &e : errors)
    why << e.errorString();
  const QString subject = cert.subjectInfo(QSslCertificate::CommonName).join(QLatin1String(", "));
  if (m_options.acceptNewCertificate && m_options.acceptNewCertificate(sha, subject)) {
    m_accepted = sha;
    m_socket->ignoreSslErrors(errors);
    return;
  }
  fail(SyncError(SyncErrorKind::Certificate,
                 QStringLiteral("The server's certificate is not trusted (%1); its SHA-256 fingerprint is %2")
                     .arg(why.join(QLatin1String("; ")), sha)),
       true);
}

// The stage picks the wording: the same closed connection reads as a likely lack of TLS during the
// handshake, as a failure to connect on a plain connection, and as the server hanging up later on.
void SyncConnection::onSocketError() {
  if (!m_socket)
    return;
  const QString where = QStringLiteral("%1:%2").arg(m_options.host).arg(m_options.port);
  const auto err = m_socket->error();
  QString text;
  if (m_stage == Stage::Connecting && m_options.useTls &&
      (err == QAbstractSocket::RemoteHostClosedError || err == QAbstractSocket::SslHandshakeFailedError ||
       err == QAbstractSocket::SslInternalError || err == QAbstractSocket::SslInvalidUserDataError))
    text = QStringLiteral(
               "The encrypted (TLS) connection to %1 failed (%2): the server may not offer encrypted "
               "connections")
               .arg(where, m_socket->errorString());
  else if (m_stage == Stage::Connecting)
    text = QStringLiteral("Cannot connect to the server %1: %2").arg(where, m_socket->errorString());
  else if (err == QAbstractSocket::RemoteHostClosedError)
    text = QStringLiteral("The server %1 closed the connection").arg(where);
  else
    text = QStringLiteral("The connection to the server %1 failed: %2").arg(where, m_socket->errorString());
  fail(SyncError(SyncErrorKind::Connection, text), true);
}

void SyncConnection::onDisconnected() {
  if (m_stage == Stage::Closed)
    return;
  // Read what came before the close: a refusal often does.
  onReadyRead();
  // With nobody waiting there is no one to raise the error to; the next call() finds isOpen()
  // false and reports it.
  if (!m_done && m_loop)
    fail(SyncError(SyncErrorKind::Connection,
                   QStringLiteral("The server %1:%2 closed the connection").arg(m_options.host).arg(m_options.port)),
         true);
}

void SyncConnection::onReadyRead() {
  if (!m_socket)
    return;
  try {
    // The reader takes one frame at a time, so this reads and handles frames in turn until the
    // socket holds no more or the call is answered.
    for (;;) {
      // The timer restarts on bytes, not on whole messages, so a large frame arriving slowly does
      // not time out.
      if (m_reader.readFrom(*m_socket) > 0 && m_restartOnData && m_timer && m_timer->isActive())
        m_timer->start(m_timeoutMs);
      bool took = false;
      // Once the call is answered, frames behind it are left in the reader instead of being
      // handled as part of it.
      while (!m_done || !m_loop) {
        // The chunks of a large answer go from the reader to the file as they lie.
        if (m_stage == Stage::Calling && !m_done && !m_inPacket && m_bytesExpected >= 0) {
          if (const std::optional<QByteArrayView> chunk = m_reader.nextChunk(m_callId, kChunkBytes)) {
            // The chunk is a view and owns nothing, so it is used up before the reader is touched
            // again.
            takeBytes(*chunk);
            took = true;
            continue;
          }
        }
        // The rows of this message land in m_rows and the next read may replace them, so handle()
        // must finish with them first.
        std::optional<QCborMap> message = m_reader.next(&m_rows);
        if (!message)
          break;
        took = true;
        handle(*message);
      }
      if ((m_done && m_loop) || !took || !m_socket || m_socket->bytesAvailable() <= 0)
        break;
    }
  } catch (const SyncError &e) {
    // Exceptions must not pass through Qt's signal delivery, so they are caught here and thrown
    // again from wait(). The connection closes because after a broken message the place in the
    // stream cannot be relied on.
    fail(e, true);
  }
}

void SyncConnection::handle(const QCborMap &message) {
  const QString kind = message.value(QStringLiteral("kind")).toString();
  if (m_stage == Stage::Greeting) {
    // Thrown to onReadyRead(), which closes the connection, so open() raises the server's own
    // reason.
    if (kind == QLatin1String("error"))
      throw SyncError(kindFromWireName(message.value(QStringLiteral("error")).toString()),
                      message.value(QStringLiteral("message")).toString());
    checkGreeting(message);
    m_serverGreeting = message;
    m_stage = Stage::Ready;
    finish();
    return;
  }
  if (m_stage != Stage::Calling || m_done)
    throw SyncError(SyncErrorKind::Protocol, QStringLiteral("The server sent a message nobody asked for"));
  handleReply(message);
}

// The size is checked before anything is stored: with 100 bytes announced and 90 taken, a chunk of
// 20 makes 110 and is refused. An announced size of 0 is complete at once with empty data, which
// commits an empty file.
void SyncConnection::takeBytes(QByteArrayView data) {
  if (m_reply.size + data.size() > m_bytesExpected)
    throw SyncError(SyncErrorKind::Protocol,
                    QStringLiteral("The server sent more bytes than it announced for %1").arg(m_method));
  m_reply.size += data.size();
  if (m_file) {
    m_file->write(data.data(), data.size());  // a failed write fails the commit below
    startWriteBack(false);
  } else {
    m_reply.bytes.append(data);
  }
  if (m_reply.size == m_bytesExpected) {
    // Back to -1 so that onReadyRead() and handleReply() stop expecting chunks.
    m_bytesExpected = -1;
    if (m_file)
      startWriteBack(true);
    if (m_file && !m_file->commit()) {
      const QString name = m_file->fileName();
      const QString why = m_file->errorString();
      m_file.reset();
      // The whole answer has been read, so a disk failure leaves the connection in step and it
      // stays open.
      fail(SyncError(SyncErrorKind::Failed, QStringLiteral("Cannot write %1: %2").arg(name, why)), false);
      return;
    }
    m_file.reset();
    finish();
  }
}

void SyncConnection::startWriteBack(bool all) {
  // The file is synced to disk before it is renamed into place (QSaveFile::commit). A large file
  // starts going to disk while the rest still arrives, so the sync at the end waits for little.
  const qint64 pending = m_reply.size - m_writtenBack;
  // flush() must come first, since the system can only start writing bytes it has been given. If
  // it fails, m_writtenBack stays put and the commit reports the error. With 8 MiB started and 12
  // MiB taken, the pending 4 MiB wait until 16 MiB or the end.
  if (pending <= 0 || (!all && pending < kWriteBackBytes) || !m_file->flush())
    return;
#ifdef Q_OS_LINUX
  ::sync_file_range(m_file->handle(), m_writtenBack, pending, SYNC_FILE_RANGE_WRITE);
#endif
  m_writtenBack = m_reply.size;
}

// A reply may span frames, so what is under way is tested before the kind: m_inPacket means more
// rows, m_bytesExpected of 0 or more means another chunk, and otherwise this is the first frame.
void SyncConnection::handleReply(const QCborMap &message) {
  auto protocol = [](const QString &text) { return SyncError(SyncErrorKind::Protocol, text); };
  // Ids count up from 1, so the -1 used for a missing id matches no call.
  if (cborInteger(message.value(QStringLiteral("id")), -1) != m_callId)
    throw protocol(QStringLiteral("The server answered another call than %1").arg(m_method));
  const QString kind = message.value(QStringLiteral("kind")).toString();
  // Tested before the continuations, so the server can also break off a packet or file midway. The
  // connection stays open for the next call.
  if (kind == QLatin1String("error")) {
    fail(SyncError(kindFromWireName(message.value(QStringLiteral("error")).toString()),
                   message.value(QStringLiteral("message")).toString()),
         false);
    return;
  }
  // The rows of a packet are read from their bytes, held apart from the message by the reader.
  // As many rows a frame as the server sends, and no more values in all than a desk can hold.
  const auto takeRows = [&] {
    const std::size_t before = m_reply.packet.rows.size();
    if (m_rows.isEmpty()) {
      const QCborArray rows = message.value(QStringLiteral("rows")).toArray();
      if (std::size_t(rows.size()) > kRowsPerFrame)
        throw protocol(QStringLiteral("The server sent %1 rows of %2 in one frame; at most %3 are taken")
                           .arg(rows.size())
                           .arg(m_method)
                           .arg(kRowsPerFrame));
      decodeRows(rows, m_reply.packet);
    } else {
      decodeRows(QByteArrayView(m_rows), m_reply.packet, kRowsPerFrame);
    }
    // The total runs across the frames of one call: 1000 rows of 20 fields add 20000. A packet
    // without fields counts one value a row, so its rows are limited too. The check follows
    // decoding, which the limit on rows per frame keeps bounded.
    m_packetValues += qint64(m_reply.packet.rows.size() - before) * qMax<qint64>(1, m_reply.packet.fields.size());
    if (m_packetValues > kMaxPacketValues)
      throw protocol(QStringLiteral("The server's answer to %1 holds more than %2 values: it is not taken")
                         .arg(m_method)
                         .arg(kMaxPacketValues));
  };
  if (m_inPacket) {
    takeRows();
    // A frame without "more" reads as false and ends the packet.
    m_inPacket = message.value(QStringLiteral("more")).toBool();
    if (!m_inPacket)
      finish();
    return;
  }
  if (m_bytesExpected >= 0) {
    const QCborValue chunk = message.value(QStringLiteral("chunk"));
    const QByteArray bytes = chunk.isByteArray() ? chunk.toByteArray() : QByteArray();
    // An empty chunk is refused because it would bring the answer no nearer its announced size.
    if (bytes.isEmpty() || bytes.size() > kChunkBytes)
      throw protocol(QStringLiteral("The server sent a damaged chunk of %1").arg(m_method));
    takeBytes(bytes);
    return;
  }
  if (kind == QLatin1String("null")) {
    m_reply.kind = SyncReply::Kind::Null;
    // Cancelled rather than committed, so a server that has nothing does not replace an existing
    // file with an empty one.
    if (m_file) {
      m_file->cancelWriting();
      m_file.reset();
    }
    finish();
  } else if (kind == QLatin1String("text")) {
    const QCborValue text = message.value(QStringLiteral("text"));
    if (!text.isString())
      throw protocol(QStringLiteral("The server's text answer to %1 is not text").arg(m_method));
    m_reply.kind = SyncReply::Kind::Text;
    m_reply.text = text.toString();
    finish();
  } else if (kind == QLatin1String("packet")) {
    m_reply.kind = SyncReply::Kind::Packet;
    const QCborArray fields = message.value(QStringLiteral("fields")).toArray();
    if (fields.size() > kMaxPacketFields)
      throw protocol(QStringLiteral("The server's answer to %1 has %2 fields; at most %3 are taken")
                         .arg(m_method)
                         .arg(fields.size())
                         .arg(kMaxPacketFields));
    // The fields must be in the packet before takeRows(), which counts values by them; later
    // frames bring rows alone.
    decodeFields(fields, m_reply.packet);
    takeRows();
    m_inPacket = message.value(QStringLiteral("more")).toBool();
    if (!m_inPacket)
      finish();
  } else if (kind == QLatin1String("bytes")) {
    const QCborValue size = message.value(QStringLiteral("size"));
    if (!size.isInteger() || size.toInteger() < 0)
      throw protocol(QStringLiteral("The server's bytes answer to %1 has no size").arg(m_method));
    // The limit applies to memory only; an answer going to a file may be larger.
    if (!m_file && size.toInteger() > kMaxMemoryBytes)
      throw protocol(QStringLiteral("The server's answer to %1 is too large to hold in memory").arg(m_method));
    m_reply.kind = SyncReply::Kind::Bytes;
    m_bytesExpected = size.toInteger();
    // Data in this first frame must be the whole answer. Without it, a size from 1 to kChunkBytes
    // is an error, while a larger one leaves m_bytesExpected set and the chunks follow in frames
    // of their own.
    const QCborValue data = message.value(QStringLiteral("data"));
    if (data.isByteArray()) {
      if (data.toByteArray().size() != m_bytesExpected)
        throw protocol(QStringLiteral("The server's bytes answer to %1 does not match its size").arg(m_method));
    } else if (m_bytesExpected <= kChunkBytes && m_bytesExpected > 0) {
      throw protocol(QStringLiteral("The server's bytes answer to %1 lacks its data").arg(m_method));
    }
    // A size of 0 may come without data; takeBytes() is still called, as it is what ends the call.
    if (m_bytesExpected == 0 || data.isByteArray())
      takeBytes(data.toByteArray());
  } else {
    throw protocol(QStringLiteral("The server answered %1 with an unknown kind of reply \"%2\"").arg(m_method, kind));
  }
}

SyncReply SyncConnection::call(const QString &method, const QVariantList &args, const QString &targetFile) {
  if (m_waiting)
    throw SyncError(SyncErrorKind::Busy, QStringLiteral("A call to the synchronisation server is still waiting for "
                                                        "its answer; %1 was not sent")
                                             .arg(method));
  if (!isOpen())
    throw SyncError(SyncErrorKind::Connection, QStringLiteral("Not connected to the synchronisation server"));
  // The file is opened before the request is sent, so a target that cannot be written costs no
  // traffic and leaves the connection ready.
  m_file.reset();
  if (!targetFile.isEmpty()) {
    m_file = std::make_unique<QSaveFile>(targetFile);
    if (!m_file->open(QIODevice::WriteOnly)) {
      const QString why = m_file->errorString();
      m_file.reset();
      throw SyncError(SyncErrorKind::Failed, QStringLiteral("Cannot write %1: %2").arg(targetFile, why));
    }
  }
  // A new id for each request sent, and everything the last answer left behind is reset before the
  // write.
  m_callId = m_nextId++;
  m_method = method;
  m_reply = SyncReply();
  m_inPacket = false;
  m_packetValues = 0;
  m_bytesExpected = -1;
  m_writtenBack = 0;
  m_stage = Stage::Calling;
  m_socket->write(encodeFrame(request(m_callId, method, args)));
  // Throws on failure, having set the stage itself, so the lines below run for an answered call.
  wait(m_options.idleTimeoutMs, true);
  m_stage = Stage::Ready;
  if (m_file) {  // an answer that was not bytes
    m_file->cancelWriting();
    m_file.reset();
  }
  // m_reply is a member, so without the move a large packet or byte array would be returned as a
  // copy of the struct; the next call starts it afresh.
  return std::move(m_reply);
}

}  // namespace kivo::sync

#include "moc_SyncConnection.cpp"
