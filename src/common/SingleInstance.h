// One running Kivo per user and data folder: the first copy listens on a local server, a later
// copy asks it to come to the front and ends.
//
//   kivo::SingleInstance instance(dataFolder);
//   if (!instance.Claim()) return 0;          // the running copy has been told to come forward
//   connect(&instance, &SingleInstance::raiseRequested, ...);
//
// The check is atomic: the lock file is taken before connecting, and released only once this
// copy listens, so of two copies started at the same instant exactly one becomes the running
// copy. A server socket or lock file left by a crashed copy is recovered (the lock by its dead
// owner, the socket because nobody answers on it). Both live in the user's private runtime folder.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace kivo {

class SingleInstance : public QObject {
  Q_OBJECT
public:
  explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
  ~SingleInstance() override;

  // The server's full name for this user and data folder (the folder made canonical first).
  static QString ServerName(const QString &dataFolder);

  // True when this process is the running copy from now on; false when another copy runs and has
  // been asked to come to the front (this process should then end with exit code 0).
  bool Claim();
  bool IsPrimary() const { return m_server != nullptr; }
  // After a false Claim(): whether the running copy confirmed it handled the request.
  bool RaiseAnswered() const { return m_raiseAnswered; }

Q_SIGNALS:
  // Another start asked this copy to come to the front.
  void raiseRequested();

private:
  void onNewConnection();
  bool askRunningCopy();

  QString m_name;
  QLocalServer *m_server = nullptr;
  bool m_raiseAnswered = false;
};

// True while a Kivo runs on this data folder for this user (KivoUtil refuses some work then).
// Both programs ask it: Kivo through its own claim, KivoUtil before it touches the data.
bool IsKivoRunning(const QString &dataFolder);
// True when a debugger traces this process; a second copy is then allowed to start.
bool DebuggerAttached();

}  // namespace kivo
