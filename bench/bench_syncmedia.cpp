// A listing's media file fetched with GetMediaFile from kivo-syncd on 127.0.0.1 (plain, no TLS),
// against a raw socket copy of the same file over loopback: one thread reading the file into a
// socket, the other receiving into a 1 MiB block and writing what arrives into a new file, which
// it syncs to disk (fsync) before the clock stops, as GetMediaFile syncs its file before it
// renames it into place. Both therefore end with the file on disk, not only in the page cache.
//
// Target: GetMediaFile keeps at least half the raw copy's throughput (counter MBps; compare the
// pair of the same size), and neither end's peak memory grows with the file: the counters
// client_peak_MB and server_peak_MB (the rise of each process's resident peak during the
// fetch) stay about the same for 100 MB and 500 MB.
//
// PreLoginBombs: peers that never log in, 60 at a time from 20 addresses, each sending a
// greeting of 16 KB that inflates to 16 MiB of one-element arrays (a tree of 16 million values)
// or a length that announces a 16 MiB frame. Target: the server's resident peak (server_peak_MB,
// VmHWM, not a rise) stays under 100 MB, and its resident size after the attack
// (server_after_MB) near its idle figure (server_idle_MB).
#include "sync/SyncClient.h"

#include "common/LoginSecrets.h"
#include "common/schema/Tables.h"
#include "db/Connection.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace kivo;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const char *kMediaBenchCompany = "Harbour Realty";
const char *kMediaBenchPassword = "SECRET9";

bool mediaBenchWrite(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file of `size` bytes that does not compress (xorshift), written a MiB at a time.
void mediaBenchMakeFile(const QString &path, qint64 size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot write the media file");
  QByteArray block(kMiB, Qt::Uninitialized);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (qint64 written = 0; written < size;) {
    auto *words = reinterpret_cast<std::uint64_t *>(block.data());
    for (qsizetype i = 0; i < block.size() / 8; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      words[i] = x;
    }
    const qint64 n = qMin<qint64>(block.size(), size - written);
    if (f.write(block.constData(), n) != n)
      throw std::runtime_error("cannot write the media file");
    written += n;
  }
}

// The peak resident size of a process in kB (VmHWM), and its reset (clear_refs 5).
qint64 peakKb(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}
qint64 currentKb(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}
void resetPeak(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
}

// The office: an empty database, a media folder with the files, and kivo-syncd serving it.
class MediaBenchOffice {
public:
  MediaBenchOffice() {
    const QString root = m_dir.path();
    db::closeConnections();
    db::configureAlias(QStringLiteral("KIVO"), db::AliasConfig::sqlite(root + QStringLiteral("/data/kivo.db")));
    QDir().mkpath(root + QStringLiteral("/data"));
    schema::registerTables();
    db::createMissingTables(QStringLiteral("KIVO"));
    db::closeConnections();
    for (const char *folder : {"pics", "media", "reports", "letters", "got"})
      QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    mediaBenchWrite(root + QStringLiteral("/office.ini"),
                    QStringLiteral("[Setup]\nDataDir=%1/data/\nPicturesDir=%1/pics/\nMediaDir=%1/media/\n"
                                   "ReportsDir=%1/reports/\nWPDir=%1/letters/\n")
                        .arg(root)
                        .toUtf8());
    const PasswordHashLimits limits = setPasswordHashLimits(minimalPasswordHashLimits());
    mediaBenchWrite(
        root + QStringLiteral("/kivo-syncd.ini"),
        QStringLiteral("[Server]\nKivoIni=%1/office.ini\nAddress=127.0.0.1\nPort=0\nRequireTls=0\n"
                       "[Logins]\n%2=%3\n")
            .arg(root, QString::fromLatin1(kMediaBenchCompany), HashPassword(QString::fromLatin1(kMediaBenchPassword)))
            .toUtf8());
    setPasswordHashLimits(limits);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVO_CONFIG_DIR"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("KIVO_DATA_ROOT"), root + QStringLiteral("/root"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral(KIVO_SYNCD_PATH),
                   {QStringLiteral("--config"), root + QStringLiteral("/kivo-syncd.ini"), QStringLiteral("--listen"),
                    QStringLiteral("127.0.0.1:0")});
    static const QRegularExpression listening(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray seen;
    for (int i = 0; i < 100 && m_server.state() != QProcess::NotRunning; ++i) {
      m_server.waitForReadyRead(100);
      seen += m_server.readAllStandardOutput();
      const QRegularExpressionMatch m = listening.match(QString::fromUtf8(seen));
      if (m.hasMatch()) {
        port = quint16(m.captured(1).toInt());
        return;
      }
    }
    throw std::runtime_error("kivo-syncd did not start");
  }
  ~MediaBenchOffice() {
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
      m_server.kill();
  }
  // The media file of `megabytes` MB, made the first time it is asked for.
  QString mediaFile(int megabytes) {
    const QString name = QStringLiteral("big%1.bin").arg(megabytes);
    const QString path = m_dir.path() + QStringLiteral("/media/AB100/") + name;
    if (!QFileInfo::exists(path))
      mediaBenchMakeFile(path, qint64(megabytes) * 1000 * 1000);
    return path;
  }
  QString target(const QString &name) const { return m_dir.path() + QStringLiteral("/got/") + name; }
  qint64 serverPid() const { return m_server.processId(); }
  quint16 port = 0;

private:
  QTemporaryDir m_dir;
  QProcess m_server;
};

std::unique_ptr<MediaBenchOffice> g_mediaOffice;

MediaBenchOffice &office() {
  if (!g_mediaOffice)
    g_mediaOffice = std::make_unique<MediaBenchOffice>();
  return *g_mediaOffice;
}

void GetMediaFile(benchmark::State &state) {
  const int megabytes = int(state.range(0));
  MediaBenchOffice &o = office();
  const QString source = o.mediaFile(megabytes);
  const QString name = QFileInfo(source).fileName();
  const QString target = o.target(name);
  sync::SyncClient client;
  sync::SyncConnectOptions options;
  options.host = QStringLiteral("127.0.0.1");
  options.port = o.port;
  options.useTls = false;
  client.open(options);
  client.Login(QStringLiteral("Office"), QString::fromLatin1(kMediaBenchCompany),
               QString::fromLatin1(kMediaBenchPassword), QStringLiteral("*"));
  const qint64 self = QCoreApplication::applicationPid();
  qint64 clientRise = 0, serverRise = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(target);
    const qint64 clientBase = currentKb(self), serverBase = currentKb(o.serverPid());
    resetPeak(self);
    resetPeak(o.serverPid());
    state.ResumeTiming();
    if (!client.GetMediaFile(QStringLiteral("AB100"), name, target)) {
      state.SkipWithError("the server sent no file");
      break;
    }
    state.PauseTiming();
    clientRise = qMax(clientRise, peakKb(self) - clientBase);
    serverRise = qMax(serverRise, peakKb(o.serverPid()) - serverBase);
    if (QFileInfo(target).size() != QFileInfo(source).size()) {
      state.SkipWithError("the file arrived short");
      break;
    }
    state.ResumeTiming();
  }
  client.close();
  QFile::remove(target);
  const double bytes = double(QFileInfo(source).size());
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["MBps"] = benchmark::Counter(bytes / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["client_peak_MB"] = double(clientRise) / 1024.0;
  state.counters["server_peak_MB"] = double(serverRise) / 1024.0;
}

// The same file through a bare loopback socket into a file synced to disk: the floor GetMediaFile
// is held to.
void RawSocketCopy(benchmark::State &state) {
  const int megabytes = int(state.range(0));
  MediaBenchOffice &o = office();
  const QString source = o.mediaFile(megabytes);
  const QString target = o.target(QStringLiteral("raw.bin"));
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(target);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    state.ResumeTiming();
    std::thread sender([&] {
      const int peer = ::accept(listener, nullptr, nullptr);
      QFile in(source);
      in.open(QIODevice::ReadOnly);
      QByteArray block(kMiB, Qt::Uninitialized);
      for (qint64 n; (n = in.read(block.data(), block.size())) > 0;)
        for (qint64 sent = 0; sent < n;) {
          const ssize_t s = ::send(peer, block.constData() + sent, size_t(n - sent), 0);
          if (s <= 0)
            break;
          sent += s;
        }
      ::close(peer);
    });
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect on loopback");
    QFile out(target);
    out.open(QIODevice::WriteOnly);
    QByteArray block(kMiB, Qt::Uninitialized);
    for (ssize_t n; (n = ::recv(s, block.data(), size_t(block.size()), 0)) > 0;)
      out.write(block.constData(), n);
    if (!out.flush() || ::fsync(out.handle()) != 0)
      throw std::runtime_error("cannot sync the copy");
    out.close();
    ::close(s);
    sender.join();
    state.PauseTiming();
    ::close(listener);
    state.ResumeTiming();
  }
  QFile::remove(target);
  const double bytes = double(QFileInfo(source).size());
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["MBps"] = benchmark::Counter(bytes / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A greeting frame of `count` arrays [0], compressed: a few kilobytes that inflate to 2 x count
// bytes.
QByteArray greetingBomb(quint32 count) {
  QByteArray payload(5, Qt::Uninitialized);
  payload[0] = char(0x9a);  // an array of a 32-bit count
  qToBigEndian<quint32>(count, payload.data() + 1);
  payload.reserve(qsizetype(count) * 2 + 5);
  for (quint32 i = 0; i < count; ++i)
    payload.append("\x81\x00", 2);
  uLongf size = compressBound(uLong(payload.size()));
  QByteArray packed(qsizetype(size), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(payload.constData()),
            uLong(payload.size()), 9);
  packed.resize(qsizetype(size));
  QByteArray frame(4, Qt::Uninitialized);
  qToBigEndian<quint32>(quint32(packed.size() + 1), frame.data());
  return frame + char(1) + packed;
}

void PreLoginBombs(benchmark::State &state) {
  MediaBenchOffice &o = office();
  const QByteArray bomb = greetingBomb(8000000);
  QByteArray announced(4 + 1 + 65536, '\0');
  qToBigEndian<quint32>(quint32(16 * kMiB), announced.data());
  const qint64 idle = currentKb(o.serverPid());
  resetPeak(o.serverPid());
  auto attack = [&](int i) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000002u + quint32(i % 20));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(o.port);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
      ::close(s);
      return;
    }
    const QByteArray &bytes = i % 2 ? announced : bomb;
    ::send(s, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    char sink[256];
    timeval wait{5, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (::recv(s, sink, sizeof sink, 0) > 0) {
    }
    ::close(s);
  };
  for (auto _ : state) {
    std::vector<std::thread> peers;
    for (int i = 0; i < 60; ++i)
      peers.emplace_back(attack, i);
    for (std::thread &t : peers)
      t.join();
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  state.counters["server_idle_MB"] = double(idle) / 1024.0;
  state.counters["server_peak_MB"] = double(peakKb(o.serverPid())) / 1024.0;
  state.counters["server_after_MB"] = double(currentKb(o.serverPid())) / 1024.0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir config;
  qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
  for (const int megabytes : {100, 500}) {
    benchmark::RegisterBenchmark("GetMediaFile", &GetMediaFile)
        ->Arg(megabytes)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("RawSocketCopy", &RawSocketCopy)
        ->Arg(megabytes)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("PreLoginBombs", &PreLoginBombs)
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_mediaOffice.reset();
  return 0;
}
