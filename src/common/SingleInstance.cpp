// The single-instance server and the lock that makes its claim atomic.
#include "common/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo {

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;
constexpr int kLockWaitMs = 15000;

QString runtimeFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty())
    dir = QDir::tempPath();
  QDir().mkpath(dir);
  return dir;
}

// Held while a copy claims the name, so two copies started at once cannot both find no server
// and both listen. An advisory lock on a file of its own: the system lets it go when its holder
// ends, however it ends, so no lock is ever left to take over, and nothing is written to the file
// (a lock file holding its owner's details is synced to disk at each start where the runtime
// folder is on a disk rather than in memory). The holder removes the file as it lets go; a copy
// that was waiting on the removed file sees that and tries again on the file now there.
class ClaimLock {
public:
  explicit ClaimLock(QString path) : m_path(QFile::encodeName(path)) {}
  ~ClaimLock() {
    if (m_fd >= 0) {
      ::unlink(m_path.constData());
      ::close(m_fd);  // which lets the lock go
    }
  }
  ClaimLock(const ClaimLock &) = delete;
  ClaimLock &operator=(const ClaimLock &) = delete;

  bool tryLock(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
      const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0)
        return false;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(m_path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
          m_fd = fd;
          return true;
        }
        ::close(fd);  // removed by the holder before us: the next file is the one to lock
        continue;
      }
      const int error = errno;
      ::close(fd);
      if ((error != EWOULDBLOCK && error != EINTR) || deadline.hasExpired())
        return false;
      QThread::msleep(5);
    }
  }

private:
  QByteArray m_path;
  int m_fd = -1;
};

}  // namespace

QString SingleInstance::ServerName(const QString &dataFolder) {
  const QFileInfo info(dataFolder);
  QString folder = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
  // The user goes in too: a shared runtime folder (the temp fallback) must not mix users.
  const QByteArray key = QByteArray::number(static_cast<qulonglong>(getuid())) + '\n' + folder.toUtf8();
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
  return runtimeFolder() + QStringLiteral("/kivo-") + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_name(ServerName(dataFolder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::askRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(m_name);
  if (!socket.waitForConnected(kConnectMs))
    return false;
  socket.write(kRaise);
  socket.waitForBytesWritten(kConnectMs);
  // The running copy answers once it has acted; a busy one (a modal dialog, still starting) may
  // answer late, and it still runs: this copy ends either way.
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerMs))
    answer += socket.readAll();
  m_raiseAnswered = answer.startsWith(kDone);
  return true;
}

bool SingleInstance::Claim() {
  if (m_server)
    return true;
  const QString lockName = m_name + QStringLiteral(".lock");
  ClaimLock lock(lockName);
  // One held longer than the wait means a copy hangs while claiming, and refusing to start would
  // help nobody.
  if (!lock.tryLock(kLockWaitMs))
    qWarning("Single-instance lock %s not taken; going on", qPrintable(lockName));

  if (askRunningCopy())
    return false;

  // Nobody answered: a socket left there is a crashed copy's.
  QLocalServer::removeServer(m_name);
  auto *server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(m_name)) {
    qWarning("Single-instance server %s: %s", qPrintable(m_name), qPrintable(server->errorString()));
    delete server;
    // Still the only copy as far as anyone can tell: go on without the server.
    return true;
  }
  connect(server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  m_server = server;
  return true;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket *socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine())
        return;
      const QByteArray line = socket->readLine();
      if (line == kRaise)
        Q_EMIT raiseRequested();
      socket->write(kDone);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

bool IsKivoRunning(const QString &dataFolder) {
  QLocalSocket socket;
  socket.connectToServer(SingleInstance::ServerName(dataFolder));
  const bool running = socket.waitForConnected(kConnectMs);
  socket.abort();
  return running;
}

bool DebuggerAttached() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return false;
  const QList<QByteArray> lines = status.readAll().split('\n');
  for (const QByteArray &line : lines)
    if (line.startsWith("TracerPid:"))
      return line.mid(10).trimmed().toInt() != 0;
  return false;
}

}  // namespace kivo

#include "moc_SingleInstance.cpp"
