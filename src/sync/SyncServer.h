// The synchronisation server (run by kivo-syncd): serves the office's listings, sales, adverts,
// activities, pictures, media, letters, reports, task templates, contacts and code lists,
// read-only, to desks that log in with the office's company name and password.
//
//   SyncServerConfig c = loadServerConfig("/etc/kivo/kivo-syncd.ini");   // SyncError(Failed)
//   SyncServer server(c);
//   server.start();                    // listens; each client gets a thread and a connection
//
// One thread per client, each with its own database connection; the greeting and Login come
// first, within LoginTimeoutSeconds each (SessionGate: what a peer may send before it has logged
// in is bounded); a refused login is answered after a second and the third closes the
// connection; refused logins from one address, or to one company, hold its next logins back for
// a growing time; connections not logged in are limited per address and in all, apart from the
// places of the desks logged in; every name a client sends must resolve inside the server's
// folders. Each call is logged (stderr), escaped and cut short, without the password.
#pragma once

#include "db/Connection.h"
#include "sync/SyncMessages.h"
#include "sync/SyncSessionGate.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kivo::sync {

class SessionAdmission;

// Faults a test asks of the server (kivo-syncd's test switches, taken on a loopback address only).
struct SyncFaults {
  bool refuseLogin = false;     // every login refused
  QString failMethod;           // this method fails on the server
  QString unknownMethod;        // this method answered as unknown
  QString dropField;            // this field left out of packets
  int delayMs = 0;              // a wait before each answer
  qint64 closeAfterBytes = -1;  // the connection closed after this many bytes are sent
  bool traceCalls = false;      // each call's arguments printed on stdout
};

struct SyncServerConfig {
  QString configFile;
  QString kivoIni;  // the office's "kivo.ini"
  QHostAddress address = QHostAddress::Any;
  quint16 port = 212;
  QString certificateFile;
  QString keyFile;
  // Logins only over TLS: the default when a certificate is named.
  bool requireTls = false;
  // Desks logged in at once; connections not logged in yet are twice as many at most (32 at
  // least), and maxPendingPerAddress of them from one address.
  int maxClients = 20;
  int maxPendingPerAddress = 4;
  // A desk that sends nothing for this long is disconnected, so idle connections cannot hold
  // every place; the greeting must come within loginTimeoutSeconds of connecting and the login
  // within as long after the greeting.
  int idleTimeoutSeconds = 1800;
  int loginTimeoutSeconds = 10;
  // Upper-cased company name -> libsodium hash of the upper-cased password.
  QHash<QString, QString> logins;

  // From the office's "kivo.ini".
  db::AliasConfig database;
  QString picturesDir;  // each with a trailing "/"
  QString mediaDir;
  QString reportsDir;
  QString lettersDir;

  // What a test asks of the server; absent in production.
  std::optional<SyncFaults> faults;
};

// Reads "kivo-syncd.ini" and the office's "kivo.ini" it names. SyncError(Failed) saying what is
// missing.
SyncServerConfig loadServerConfig(const QString &configFile);
// Adds or replaces the login of a company (its name any case): the hash of the upper-cased
// password. False with the reason when the file cannot be written.
bool addServerLogin(const QString &configFile, const QString &companyName, const QString &password, QString *error);

// A name a client sent, checked and resolved inside `folder` (parts matched without regard to
// case). Refused with SyncError(Refused) when a part is empty (unless `optionalFirst` and it is
// the first), ".", "..", holds "/" or "\", a ":" or a control character, or the resolved path
// lies outside the folder. `lastIsFolder`: the last part names a folder.
QString resolveInside(const QString &folder, const QStringList &parts, bool optionalFirst = false,
                      bool lastIsFolder = false);

class SyncServer : public QTcpServer {
  Q_OBJECT
public:
  explicit SyncServer(SyncServerConfig config, QObject *parent = nullptr);
  ~SyncServer() override;

  // SyncError(Failed) when the address cannot be listened on or the certificate cannot be read.
  void start();
  int activeClients() const { return m_active.load(); }
  // Where log lines go (stderr by default).
  static void setLogSink(std::function<void(const QString &)> sink);

protected:
  void incomingConnection(qintptr handle) override;

private:
  SyncServerConfig m_config;
  std::atomic<int> m_active{0};
  std::shared_ptr<SessionAdmission> m_admission;
};

void serverLog(const QString &line);

}  // namespace kivo::sync
