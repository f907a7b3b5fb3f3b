// Mailing 1,000 merged letters with a picture each to a loopback SMTP server (aiosmtpd): the
// mail layer alone (SendEmail_2 on messages built beforehand) and the whole path (the letter's
// codes merged, the message built with its picture, then sent), against a bare libcurl loop
// sending the same built messages, one connection per message as the mail layer uses. Targets:
// the mail layer keeps at least 90% of the bare loop's throughput, the whole path at least 50%,
// and the memory after a round stays where the round before left it.
//
// The mail layer is measured through the headless log and also with a sender window installed,
// as the program's Email Sender form is.
#include "../tests/support/LoopbackSmtpServer.h"
#include "BenchDb.h"

#include "common/EmailMetaData.h"
#include "common/KivoINIFile.h"
#include "imaging/JpegCodec.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"
#include "report/LetterMerge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using namespace kivo;
using kivo::test::LoopbackSmtpServer;

namespace {

constexpr int kLetters = 1000;
const char kTemplate[] =
    "Dear <BUY_GREET>,\r\n\r\nThank you for coming to the open home at <ADDRESS>.\r\n"
    "The photo is attached.\r\n\r\nKind regards\r\nThe office\r\n";

struct World {
  QTemporaryDir config;
  LoopbackSmtpServer server;
  QString picture;
  std::vector<MimeMessage> built;  // the letters as the mail layer gets them
  std::vector<QByteArray> bytes;   // the same, as the bare loop sends them
  qint64 total = 0;
  bool ok = false;

  World() {
    qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
    kivoIni().writeString(QStringLiteral("Email"), QStringLiteral("Security"), QStringLiteral("None"));
    if (!config.isValid() || !server.start({QStringLiteral("--security"), QStringLiteral("none")})) {
      std::fprintf(stderr, "no loopback SMTP server: %s\n", qPrintable(server.problem()));
      return;
    }
    QImage img(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x ^ y) & 255));
    picture = config.path() + QStringLiteral("/house.jpg");
    QFile f(picture);
    const QByteArray jpeg = EncodeJpeg(img, JpegOptions{80, false});
    if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
      return;
    f.close();
    for (int i = 0; i < kLetters; ++i) {
      built.push_back(letter(i));
      bytes.push_back(built.back().ToBytes(BccHeader::Hidden));
      total += bytes.back().size();
    }
    ok = true;
  }

  // Letter i merged and built with its picture.
  MimeMessage letter(int i) const {
    QString text = QString::fromLatin1(kTemplate);
    report::ReplaceLetterCode(QStringLiteral("<BUY_GREET>"), text, false, QStringLiteral("Buyer %1").arg(i));
    report::ReplaceLetterCode(QStringLiteral("<ADDRESS>"), text, false, QStringLiteral("%1 Main Street").arg(i));
    TEmailMetaData record;
    record.FromAddress = QStringLiteral("office@agency.example");
    record.Subject = QStringLiteral("Thank you");
    record.Body = text.split(QStringLiteral("\r\n"));
    record.Attachments << picture;
    record.ToList << QStringLiteral("buyer%1@example.com").arg(i);
    return mail::BuildMessage(record);
  }
};

World &world() {
  static World w;
  return w;
}

double g_layer = 0, g_whole = 0, g_bare = 0, g_windowed = 0;  // best seconds of one round of all the letters

void keepBest(double &best, double seconds) {
  if (best == 0 || seconds < best)
    best = seconds;
}

void BM_MailLayer(benchmark::State &state) {
  World &w = world();
  if (!w.ok) {
    state.SkipWithError("no server or letters");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (MimeMessage &m : w.built) {
      QString error;
      if (!SendEmail_2(m, w.server.hostAndPort(), QString(), QString(), error)) {
        state.SkipWithError(qPrintable(error));
        return;
      }
    }
    keepBest(g_layer, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rss_kb"] = double(bench::residentKb());
  state.SetBytesProcessed(state.iterations() * w.total);
}

// A sender window as the form is to the mail layer: it keeps the log and the gauge.
class RecordingWindow final : public SenderWindow {
public:
  void Open() override { log.clear(); }
  void AddLog(const QString &line) override { log << line; }
  void SetGaugeVisible(bool) override {}
  void SetGaugeMax(qint64) override {}
  void SetGaugePosition(qint64 bytes) override { position = bytes; }
  void Close() override {}
  void ShowErrors(const QString &) override {}
  QStringList log;
  qint64 position = 0;
};

void BM_MailLayerWithWindow(benchmark::State &state) {
  World &w = world();
  if (!w.ok) {
    state.SkipWithError("no server or letters");
    return;
  }
  SetSenderWindowFactory([] { return std::make_unique<RecordingWindow>(); });
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (MimeMessage &m : w.built) {
      QString error;
      if (!SendEmail_2(m, w.server.hostAndPort(), QString(), QString(), error)) {
        SetSenderWindowFactory({});
        state.SkipWithError(qPrintable(error));
        return;
      }
    }
    keepBest(g_windowed, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  SetSenderWindowFactory({});
  state.counters["rss_kb"] = double(bench::residentKb());
  state.SetBytesProcessed(state.iterations() * w.total);
}

void BM_WholePath(benchmark::State &state) {
  World &w = world();
  if (!w.ok) {
    state.SkipWithError("no server or letters");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLetters; ++i) {
      MimeMessage m = w.letter(i);
      QString error;
      if (!SendEmail_2(m, w.server.hostAndPort(), QString(), QString(), error)) {
        state.SkipWithError(qPrintable(error));
        return;
      }
    }
    keepBest(g_whole, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rss_kb"] = double(bench::residentKb());
  state.SetBytesProcessed(state.iterations() * w.total);
}

struct Upload {
  const QByteArray *data;
  qint64 at = 0;
};

size_t readUpload(char *buffer, size_t size, size_t count, void *user) {
  auto *u = static_cast<Upload *>(user);
  const qint64 n = qMin<qint64>(qint64(size * count), u->data->size() - u->at);
  std::memcpy(buffer, u->data->constData() + u->at, size_t(n));
  u->at += n;
  return size_t(n);
}

void BM_BareLibcurlLoop(benchmark::State &state) {
  World &w = world();
  if (!w.ok) {
    state.SkipWithError("no server or letters");
    return;
  }
  const QByteArray url = "smtp://" + w.server.hostAndPort().toLatin1();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLetters; ++i) {
      CURL *curl = curl_easy_init();
      curl_slist *rcpt =
          curl_slist_append(nullptr, QStringLiteral("<buyer%1@example.com>").arg(i).toLatin1().constData());
      Upload upload{&w.bytes[size_t(i)]};
      curl_easy_setopt(curl, CURLOPT_URL, url.constData());
      curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<office@agency.example>");
      curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
      curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
      curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
      const CURLcode rc = curl_easy_perform(curl);
      curl_slist_free_all(rcpt);
      curl_easy_cleanup(curl);
      if (rc != CURLE_OK) {
        state.SkipWithError(curl_easy_strerror(rc));
        return;
      }
    }
    keepBest(g_bare, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * w.total);
}

// Round by round, each way once per round, so that the shared machine's load falls on each alike;
// the best round of each is compared.
constexpr int kRounds = 3;

void registerRounds() {
  const std::pair<const char *, void (*)(benchmark::State &)> ways[] = {
      {"BM_BareLibcurlLoop", &BM_BareLibcurlLoop},
      {"BM_MailLayer", &BM_MailLayer},
      {"BM_WholePath", &BM_WholePath},
      {"BM_MailLayerWithWindow", &BM_MailLayerWithWindow}};
  for (int round = 1; round <= kRounds; ++round)
    for (const auto &[name, fn] : ways)
      benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round)).c_str(), fn)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  registerRounds();
  benchmark::Initialize(&argc, argv);
  world();  // start the server and build the letters before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const World &w = world();
  std::printf("%d letters, %.1f MB, to a loopback SMTP server:\n", kLetters, w.total / 1e6);
  if (g_bare > 0 && g_layer > 0)
    std::printf("  mail layer  %.0f%% of the bare loop (target at least 90%%)\n", 100.0 * g_bare / g_layer);
  if (g_bare > 0 && g_whole > 0)
    std::printf("  whole path  %.0f%% of the bare loop (target at least 50%%)\n", 100.0 * g_bare / g_whole);
  if (g_bare > 0 && g_windowed > 0)
    std::printf("  mail layer with a sender window  %.0f%% of the bare loop\n", 100.0 * g_bare / g_windowed);
  curl_global_cleanup();
  return 0;
}
