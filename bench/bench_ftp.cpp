// Publishing 300 generated JPEGs to a loopback FTP server (pyftpdlib) through the publisher
// (protocol trace, status lines, listing, one connection for the run), against a bare libcurl
// loop storing the same files on one connection. Target: the publisher keeps at least 80% of the
// bare loop's throughput. Both run twice: in passive mode (the default), where libcurl's blocking
// call stalls up to a second on some data connections (the publisher polls and does not), and in
// active mode, where the bare loop does not stall, so that pair shows the publisher's own cost.
#include "../tests/support/LoopbackFtpServer.h"

#include "data/publishing/FtpPublish.h"
#include "imaging/JpegCodec.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>

using namespace kivo;
using kivo::test::LoopbackFtpServer;

namespace {

constexpr int kPictures = 300;

struct World {
  LoopbackFtpServer server;
  QTemporaryDir local;
  QStringList names;
  qint64 bytes = 0;
  bool ok = false;
  World() {
    if (!local.isValid() || !server.start()) {
      std::fprintf(stderr, "no loopback FTP server: %s\n", qPrintable(server.problem()));
      return;
    }
    // 320 x 240 pictures of differing content, as a portal's photo set.
    for (int i = 0; i < kPictures; ++i) {
      QImage img(320, 240, QImage::Format_RGB32);
      for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
          line[x] = qRgb((x * 7 + i * 13) & 255, (y * 5 + i * 3) & 255, ((x ^ y) + i) & 255);
      }
      const QString name = QStringLiteral("L%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
      const QByteArray jpeg = EncodeJpeg(img, JpegOptions{80, false});
      QFile f(local.path() + u'/' + name);
      if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
        return;
      names << name;
      bytes += jpeg.size();
    }
    ok = true;
  }
};

World &world() {
  static World w;
  return w;
}

double g_publish[2] = {}, g_bare[2] = {};  // best seconds of one whole folder: [passive, active]

size_t readFromFile(char *buffer, size_t size, size_t count, void *file) {
  const qint64 got = static_cast<QFile *>(file)->read(buffer, static_cast<qint64>(size * count));
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

void BM_PublishFolder(benchmark::State &state) {
  const int active = static_cast<int>(state.range(0));
  World &w = world();
  if (!w.ok) {
    state.SkipWithError("no server or pictures");
    return;
  }
  FtpPublishOptions o;
  o.host = w.server.hostAndPort();
  o.userName = LoopbackFtpServer::writerName();
  o.password = LoopbackFtpServer::writerPassword();
  o.folder = w.local.path();
  o.forceUpload = true;
  o.passive = active == 0;  // every round sends every picture, as the bare loop does
  for (auto _ : state) {
    TFtpPublisher pub(o);
    int lines = 0;
    QObject::connect(&pub, &TFtpPublisher::status, [&lines](const QString &) { ++lines; });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = pub.run();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      state.SkipWithError("the publish failed");
      return;
    }
    if (g_publish[active] == 0 || s < g_publish[active])
      g_publish[active] = s;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * w.bytes);
}

void BM_BareLibcurlLoop(benchmark::State &state) {
  const int active = static_cast<int>(state.range(0));
  World &w = world();
  if (!w.ok) {
    state.SkipWithError("no server or pictures");
    return;
  }
  const QByteArray base = "ftp://" + w.server.hostAndPort().toLatin1() + "/";
  const QByteArray user = LoopbackFtpServer::writerName().toUtf8();
  const QByteArray pass = LoopbackFtpServer::writerPassword().toUtf8();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readFromFile);
    if (active)
      curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    bool ok = true;
    for (const QString &name : w.names) {
      QFile f(w.local.path() + u'/' + name);
      if (!f.open(QIODevice::ReadOnly)) {
        ok = false;
        break;
      }
      const QByteArray url = base + QUrl::toPercentEncoding(name);
      curl_easy_setopt(curl, CURLOPT_URL, url.constData());
      curl_easy_setopt(curl, CURLOPT_READDATA, &f);
      curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(f.size()));
      if (curl_easy_perform(curl) != CURLE_OK) {
        ok = false;
        break;
      }
    }
    curl_easy_cleanup(curl);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      state.SkipWithError("the bare loop failed");
      return;
    }
    if (g_bare[active] == 0 || s < g_bare[active])
      g_bare[active] = s;
  }
  state.SetBytesProcessed(state.iterations() * w.bytes);
}

// Argument: 0 passive, 1 active.
BENCHMARK(BM_PublishFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareLibcurlLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  world();  // start the server and make the pictures before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const World &w = world();
  std::printf("%d JPEGs, %.1f MB, to a loopback FTP server:\n", int(w.names.size()), w.bytes / 1e6);
  for (int active = 0; active < 2; ++active) {
    if (g_publish[active] > 0 && g_bare[active] > 0)
      std::printf(
          "  %s: publisher %.0f ms (%.1f MB/s), bare libcurl loop %.0f ms (%.1f MB/s): %.0f%% of its "
          "throughput (target >= 80%%)\n",
          active ? "active mode " : "passive mode", g_publish[active] * 1000, w.bytes / 1e6 / g_publish[active],
          g_bare[active] * 1000, w.bytes / 1e6 / g_bare[active], 100.0 * g_bare[active] / g_publish[active]);
  }
  curl_global_cleanup();
  return 0;
}
