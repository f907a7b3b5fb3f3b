// The client end of a connection to a synchronisation server: connects (plain or TLS), greets,
// and makes calls that wait for their answer in a local event loop.
//
//   SyncConnectOptions o; o.host = "office.example"; o.useTls = true; o.pinnedSha256 = saved;
//   SyncConnection c; c.open(o);                        // SyncError on any failure
//   SyncReply r = c.call("GetListings", {filter, category, cutoff});
//   c.call("GetMediaFile", {ref, name}, "/path/file");  // bytes straight into the file
//
// Waiting keeps the program's windows painted but takes no user input; a call made while
// another waits (from a timer, say) is refused with SyncError(Busy) instead of nesting.
#pragma once

#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSslSocket;
class QSaveFile;
class QTimer;
class QEventLoop;

namespace kivo::sync {

inline constexpr quint16 kDefaultPort = 212;

struct SyncConnectOptions {
  QString host;
  quint16 port = kDefaultPort;
  bool useTls = true;
  // SHA-256 of the certificate accepted before (hex, any case); empty when none was.
  QString pinnedSha256;
  // Asked when the certificate neither chains to a trusted authority for the host nor matches
  // the pinned fingerprint and none is pinned: true accepts it (its fingerprint then is
  // acceptedSha256()). Unset: none is accepted (runs without a person to ask).
  std::function<bool(const QString &sha256, const QString &subject)> acceptNewCertificate;
  // Authorities trusted beside the system's.
  QList<QSslCertificate> caCertificates;
  int connectTimeoutMs = 15000;
  int idleTimeoutMs = 60000;
  QString program = QStringLiteral("Kivo");
};

// Parses "host" or "host:port" (an IPv6 address in brackets), the port defaulting to 212. False
// for an empty host or a port that is not 1 to 65535.
bool parseServerAddress(const QString &address, QString &host, quint16 &port);

struct SyncReply {
  enum class Kind { Null, Text, Packet, Bytes };
  Kind kind = Kind::Null;
  QString text;
  SyncPacket packet;
  QByteArray bytes;  // when received into memory
  qint64 size = 0;   // bytes received
};

class SyncConnection : public QObject {
  Q_OBJECT
public:
  explicit SyncConnection(QObject *parent = nullptr);
  ~SyncConnection() override;

  // Connects, finishes the TLS handshake when asked and exchanges greetings within the connect
  // time-out. SyncError: Connection, Timeout, Certificate, Protocol, or Refused with the
  // server's reason (such as a server that takes encrypted connections only).
  void open(const SyncConnectOptions &options);
  void close();
  bool isOpen() const;
  bool isEncrypted() const;
  // The fingerprint of the server's certificate on an encrypted connection (lower-case hex).
  QString peerSha256() const;
  // The fingerprint accepted at this connection by acceptNewCertificate; empty otherwise.
  QString acceptedSha256() const { return m_accepted; }
  // The server's greeting (its program name under "program").
  const QCborMap &serverGreeting() const { return m_serverGreeting; }

  // Sends a request and waits for its reply. A bytes reply goes into `targetFile` when given
  // (written beside it and renamed over it only when complete), else into memory. A server
  // error is raised as SyncError of its kind with the server's message.
  SyncReply call(const QString &method, const QVariantList &args, const QString &targetFile = QString());

  // Largest bytes reply received into memory (without a target file).
  static constexpr qint64 kMaxMemoryBytes = 64 * 1024 * 1024;

private:
  enum class Stage { Closed, Connecting, Greeting, Ready, Calling };
  void onReadyRead();
  void onSslErrors(const QList<QSslError> &errors);
  void onDisconnected();
  void onSocketError();
  void handle(const QCborMap &message);
  void handleReply(const QCborMap &message);
  // Bytes of the answer under way, to its file or into memory; the call ends with the last.
  void takeBytes(QByteArrayView data);
  // Starts writing what the target file has taken to disk, once kWriteBackBytes gathered or `all`.
  void startWriteBack(bool all);
  void fail(const SyncError &error, bool closeConnection);
  void finish();
  void wait(int timeoutMs, bool restartOnData);
  void resetSocket();

  SyncConnectOptions m_options;
  std::unique_ptr<QSslSocket> m_socket;
  FrameReader m_reader;
  QByteArray m_rows;  // the encoded rows of the last message read, held apart from it
  Stage m_stage = Stage::Closed;
  QCborMap m_serverGreeting;
  QString m_accepted;
  std::optional<SyncError> m_error;
  bool m_done = false;
  bool m_waiting = false;
  bool m_closeOnError = false;
  bool m_restartOnData = false;
  QEventLoop *m_loop = nullptr;
  QTimer *m_timer = nullptr;
  int m_timeoutMs = 0;
  // The call under way.
  qint64 m_nextId = 1;
  qint64 m_callId = 0;
  QString m_method;
  SyncReply m_reply;
  bool m_inPacket = false;
  qint64 m_packetValues = 0;  // rows times fields taken of the packet under way
  qint64 m_bytesExpected = -1;
  std::unique_ptr<QSaveFile> m_file;
  qint64 m_writtenBack = 0;  // bytes of the file whose writing to disk has started
  static constexpr qint64 kWriteBackBytes = 8 * 1024 * 1024;
};

}  // namespace kivo::sync
