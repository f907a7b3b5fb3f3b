// The synchronisation server (run by kivo-syncd): serves the office's listings, sales, adverts,
// activities, pictures, media, letters, reports, task templates, contacts and code lists,
// read-only, to desks that log in with the office's company name and password.
//
//   SyncServerConfig c = loadServerConfig("/etc/kivo/kivo-syncd.ini");   // SyncError(Failed)
//   SyncServer server(c);
//   server.start();                    // listens; each client gets a thread and a connection
//
// One thread per client, each with its own database connection; Login comes first; a refused
// login is answered after a second and the third closes the connection; every name a client
// sends must resolve inside the server's folders. Each call is logged (stderr) without the
// password.
#pragma once

#include "db/Connection.h"
#include "sync/SyncMessages.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>

#include <atomic>
#include <functional>

namespace kivo::sync {

inline constexpr int kGreetingSeconds = 30;

struct SyncServerConfig {
  QString configFile;
  QString kivoIni;  // the office's "kivo.ini"
  QHostAddress address = QHostAddress::Any;
  quint16 port = 212;
  QString certificateFile;
  QString keyFile;
  bool requireTls = false;
  int maxClients = 20;
  // A desk that sends nothing for this long is disconnected, so idle connections cannot hold
  // every place; the greeting must come within kGreetingSeconds.
  int idleTimeoutSeconds = 1800;
  // Upper-cased company name -> libsodium hash of the upper-cased password.
  QHash<QString, QString> logins;

  // From the office's "kivo.ini".
  db::AliasConfig database;
  QString picturesDir;  // each with a trailing "/"
  QString mediaDir;
  QString reportsDir;
  QString lettersDir;

  // Test switches (loopback only).
  bool refuseLogin = false;
  QString failMethod;
  QString unknownMethod;
  QString dropField;
  int delayMs = 0;
  qint64 closeAfterBytes = -1;
  bool traceCalls = false;

  bool hasTestSwitches() const {
    return refuseLogin || !failMethod.isEmpty() || !unknownMethod.isEmpty() || !dropField.isEmpty() || delayMs > 0 ||
           closeAfterBytes >= 0 || traceCalls;
  }
};

// Reads "kivo-syncd.ini" and the office's "kivo.ini" it names. SyncError(Failed) saying what is
// missing.
SyncServerConfig loadServerConfig(const QString &configFile);
// Adds or replaces the login of a company (its name any case): the hash of the upper-cased
// password. False with the reason when the file cannot be written.
bool addServerLogin(const QString &configFile, const QString &companyName, const QString &password, QString *error);

// The methods clients may call, with their argument types, in the order the desks know them.
struct SyncMethod {
  const char *name;
  QList<ArgType> args;
};
const QList<SyncMethod> &syncMethods();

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
};

void serverLog(const QString &line);

}  // namespace kivo::sync
