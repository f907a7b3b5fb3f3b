// General helpers: version numbers, the debugger check, the network connection state and
// network shares.
#include "common/Useful.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkProxyFactory>
#include <QStorageInfo>
#include <QVersionNumber>

namespace kivo {

// Answers questions about the running system: the program's own version, whether a tracer is
// attached, how the machine is connected, and what file system a path lies on. For the connection,
// currentNetworkState gathers four flags, connectionType ranks them into one number, and
// InternetConnectionString gives that number a name. For shares, FileSystemTypeOf finds a type
// name and IsNetworkFileSystemType looks it up in fixed lists. Failures come back as false, 0 or
// an empty string, not as exceptions.
bool GetBuildInfo(quint16 &major, quint16 &minor, quint16 &release, quint16 &build, const QString &fileName) {
  major = minor = release = build = 0;
  // Executables here carry no version resource: the running program's version is the one the
  // application sets, else the one it was built as; other files have none.
  if (!fileName.isEmpty()) {
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // A missing file has an empty canonical path. Were `self` empty too, the two would compare
    // equal, hence the check on `self` first. Canonical paths also let a link to the program count
    // as the program.
    if (self.isEmpty() || QFileInfo(fileName).canonicalFilePath() != self)
      return false;
  }
  QString text = QCoreApplication::applicationVersion();
  if (text.isEmpty())
    text = QStringLiteral(KIVO_VERSION_STRING);
  const QVersionNumber v = QVersionNumber::fromString(text);
  if (v.isNull())
    return false;
  // segmentAt gives 0 for a segment that is absent, so "2.5" becomes 2.5.0.0. The clamp comes
  // before the narrowing, which would otherwise wrap: 70000 ends as 65535, not 4464.
  const auto part = [&v](int i) { return quint16(qBound(0, v.segmentAt(i), 0xFFFF)); };
  major = part(0);
  minor = part(1);
  release = part(2);
  build = part(3);
  return true;
}

QString GetBuildInfoString(const QString &fileName) {
  quint16 major, minor, release, build;
  GetBuildInfo(major, minor, release, build, fileName);
  return QString::asprintf("%d.%d.%d.%d", major, minor, release, build);
}

// All four parts are required. "1.2.3" leaves an empty fourth piece and fails, but major, minor
// and release are already written by then, so the outputs count only when the result is true.
bool BreakVersionString(const QString &text, int &major, int &minor, int &release, int &build) {
  // Three cuts at the first dots; the fourth part is the rest, so "1.2.3.4.5" fails on "4.5".
  QString rest = text;
  int *out[4] = {&major, &minor, &release, &build};
  for (int i = 0; i < 4; ++i) {
    QString piece;
    if (i < 3) {
      const qsizetype dot = rest.indexOf(QLatin1Char('.'));
      piece = dot < 0 ? rest : rest.left(dot);
      rest = dot < 0 ? QString() : rest.mid(dot + 1);
    } else {
      piece = rest;
    }
    bool ok = false;
    const int value = piece.trimmed().toInt(&ok);
    if (!ok)
      return false;
    *out[i] = value;
  }
  return true;
}

bool IsIDERunning() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
    return false;
  while (!status.atEnd()) {
    const QByteArray line = status.readLine();
    if (line.startsWith("TracerPid:"))
      return line.mid(10).trimmed().toLongLong() != 0;
  }
  return false;
}

namespace detail {

// The order of the tests is the ranking, since several flags can be set at once: connected with
// both `lan` and `proxy` gives 3. `connected` comes first because currentNetworkState may set
// `modem` without a connection.
int connectionType(const NetworkState &state) {
  if (!state.connected)
    return 0;
  if (state.proxy)
    return 3;
  if (state.lan)
    return 2;
  if (state.modem)
    return 1;
  return 0;
}

NetworkState currentNetworkState() {
  NetworkState s;
  QNetworkInformation *info = nullptr;
  // Without an application object the backend is not tried and the interfaces decide below. As the
  // static sits inside this test, such an early call does not fix the load result for later ones.
  if (QCoreApplication::instance()) {
    // The backend (NetworkManager on most desktops) is loaded once for the process.
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    if (loaded)
      info = QNetworkInformation::instance();
  }
  using R = QNetworkInformation::Reachability;
  if (info && info->supports(QNetworkInformation::Feature::Reachability) && info->reachability() != R::Unknown) {
    // Site, a reachable local network without the internet, counts as connected too; Local and
    // Disconnected do not.
    s.connected = info->reachability() == R::Online || info->reachability() == R::Site;
    const auto medium = info->supports(QNetworkInformation::Feature::TransportMedium)
                            ? info->transportMedium()
                            : QNetworkInformation::TransportMedium::Unknown;
    s.modem = medium == QNetworkInformation::TransportMedium::Cellular ||
              medium == QNetworkInformation::TransportMedium::Bluetooth;
    // Whatever is not cellular or Bluetooth counts as the local network, including Wi-Fi and a
    // medium the backend cannot tell.
    s.lan = s.connected && !s.modem;
  } else {
    // No backend answers (a bare system): an interface that is up with a routable address
    // counts as a local-network connection.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
      const auto flags = iface.flags();
      if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
          (flags & QNetworkInterface::IsLoopBack))
        continue;
      for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
        const QHostAddress ip = entry.ip();
        // One suitable address on one interface is enough. Link-local addresses are passed over
        // because an interface can assign them to itself with no network behind it.
        if (!ip.isLoopback() && !ip.isLinkLocal() && !ip.isNull())
          s.connected = s.lan = true;
      }
    }
  }
  if (s.connected) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://"))));
    // Only the first entry, the preferred one, decides: a list that starts with a direct
    // connection and names a proxy as its fallback counts as no proxy.
    s.proxy = !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy &&
              proxies.first().type() != QNetworkProxy::DefaultProxy;
  }
  return s;
}

}  // namespace detail

bool InternetConnectionPresent() { return detail::currentNetworkState().connected; }

int Internet_Connection_Type() { return detail::connectionType(detail::currentNetworkState()); }

QString InternetConnectionString(int type) {
  switch (type) {
  case 1: return QStringLiteral("Modem");
  case 2: return QStringLiteral("Lan");
  case 3: return QStringLiteral("Proxy");
  default: return QStringLiteral("None");
  }
}

QString InternetConnectionString() { return InternetConnectionString(Internet_Connection_Type()); }

QString FileSystemTypeOf(const QString &path) {
  // A folder still to be made lies on the file system of the nearest one that exists.
  QFileInfo at(path);
  // With only /mnt/a present, /mnt/a/b/c is tried as c, then b, then a. The walk ends without a
  // type when a path is its own parent, as the root is.
  while (!at.exists()) {
    const QString up = at.absolutePath();
    if (up == at.absoluteFilePath())
      return QString();
    at = QFileInfo(up);
  }
  const QStorageInfo storage(at.absoluteFilePath());
  return storage.isValid() ? QString::fromUtf8(storage.fileSystemType()) : QString();
}

bool IsNetworkFileSystemType(const QString &type) {
  // The kernel's own network file systems, and those in user space (FUSE reports "fuse.<name>").
  static const QStringList kernel = {QStringLiteral("nfs"),   QStringLiteral("nfs4"),   QStringLiteral("cifs"),
                                     QStringLiteral("smb3"),  QStringLiteral("smbfs"),  QStringLiteral("smb2"),
                                     QStringLiteral("ncpfs"), QStringLiteral("afs"),    QStringLiteral("coda"),
                                     QStringLiteral("ceph"),  QStringLiteral("lustre"), QStringLiteral("glusterfs"),
                                     QStringLiteral("davfs"), QStringLiteral("sshfs"),  QStringLiteral("9p")};
  static const QStringList userSpace = {
      QStringLiteral("sshfs"),  QStringLiteral("glusterfs"), QStringLiteral("davfs2"),
      QStringLiteral("davfs"),  QStringLiteral("ceph"),      QStringLiteral("cephfs"),
      QStringLiteral("rclone"), QStringLiteral("s3fs"),      QStringLiteral("curlftpfs"),
      QStringLiteral("afpfs"),  QStringLiteral("smbnetfs"),  QStringLiteral("gvfsd-fuse")};
  const QString t = type.trimmed().toLower();
  // "fuse.sshfs" is looked up as "sshfs" in the user-space list alone. A bare "fuse", an empty
  // type or a local disk's type is in neither list and gives false.
  if (t.startsWith(QLatin1String("fuse.")))
    return userSpace.contains(t.mid(5));
  return kernel.contains(t);
}

bool IsOnNetworkShare(const QString &path) {
  // Two leading backslashes mark a Windows share path. It has to be caught before the file system
  // is asked, where backslashes are ordinary characters and the path would pass for a relative
  // name.
  if (path.startsWith(QLatin1String("\\\\")))
    return true;
  return IsNetworkFileSystemType(FileSystemTypeOf(path));
}

}  // namespace kivo
