// Downloads against a small HTTP server on loopback started by the test: success, HTTP errors,
// empty bodies, JPEG checks and white borders, redirects, refused addresses, cancel mid-transfer.
#include "net/WebGetDownload.h"

#include "TinyHttpServer.h"
#include "common/SettingsEnv.h"
#include "imaging/IProcessing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kivo;

namespace {

// A picture of one flat colour: the tests need only its size and that its bytes are a real JPEG.
QByteArray jpegOf(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(qRgb(30, 90, 150));
  return EncodeJpeg(image, JpegOptions{80, false});
}

using test::TinyHttpServer;

// The log list follows the downloader's signals, adding and removing lines, so it ends up holding
// the lines that remain after a run.
class WebGet : public testing::Test {
protected:
  QTemporaryDir dir;
  TinyHttpServer http;
  WebGetDownloader downloader;
  QStringList log;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    downloader.setTransferTimeout(10000);
    QObject::connect(&downloader, &WebGetDownloader::logLine,
                     [this](const QString &text, WebGetColour) { log << text; });
    // Lines can be withdrawn, so a line shown during a transfer does not count in the final log.
    // The check is needed because removeLast must not be called on an empty list.
    QObject::connect(&downloader, &WebGetDownloader::removeLastLogLine, [this] {
      if (!log.isEmpty())
        log.removeLast();
    });
  }

  QString target(const QString &name) const { return dir.filePath(name); }

  // The marker text tells a missing file from an empty one, which would read as an empty array.
  static QByteArray read(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  // Addresses and targets are two lists paired by position. value(0) yields a default result if
  // run returns nothing, so the test fails on its checks instead of reading past the end.
  WebGetResult fetch(const QString &path, const QString &file) {
    const QList<WebGetResult> results = downloader.run({http.url(path)}, {target(file)});
    return results.value(0);
  }
};

}  // namespace

TEST_F(WebGet, SuccessWritesTheBytesAndLogsGreen) {
  http.routes["/list.txt"] = {200, "first line\nsecond line\n"};
  WebGetColour colour = WebGetColour::Black;
  // This keeps the colour of the latest line. It starts as Black, so the Green check fails if no
  // line is logged at all.
  QObject::connect(&downloader, &WebGetDownloader::logLine, [&colour](const QString &, WebGetColour c) { colour = c; });
  const WebGetResult r = fetch(QStringLiteral("/list.txt"), QStringLiteral("list.txt"));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.message.isEmpty());
  // 11 bytes for the first line and 12 for the second, line feeds included.
  EXPECT_EQ(r.bytes, 23);
  EXPECT_EQ(read(target(QStringLiteral("list.txt"))), QByteArray("first line\nsecond line\n"));
  EXPECT_EQ(log, QStringList{QStringLiteral("[Success] ") + http.url(QStringLiteral("/list.txt"))});
  EXPECT_EQ(colour, WebGetColour::Green);
}

TEST_F(WebGet, NotFoundIsAFailureAndKeepsTheOldFile) {
  WriteFileAtomically(target(QStringLiteral("old.txt")), "keep me");
  const WebGetResult r = fetch(QStringLiteral("/nothing-here"), QStringLiteral("old.txt"));
  // tried separates a file that was attempted and failed from one the run never reached, as in the
  // cancel test below.
  EXPECT_TRUE(r.tried);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.isEmpty());
  EXPECT_EQ(read(target(QStringLiteral("old.txt"))), QByteArray("keep me"));
  ASSERT_EQ(log.size(), 1);
  // Only the start is fixed, because the text after the dash is the error's own wording.
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("[Failure] ") + http.url(QStringLiteral("/nothing-here")) +
                                QStringLiteral(" - ")));
}

// The target's file name decides which reason is logged for an empty body: the image wording for a
// JPEG name, the general one otherwise.
struct EmptyRow {
  const char *name;
  const char *file;
  const char *reason;
};

class WebGetEmpty : public WebGet, public testing::WithParamInterface<EmptyRow> {};

TEST_P(WebGetEmpty, EmptyBodyIsNeverASuccess) {
  http.routes["/empty"] = {200, QByteArray()};
  const QString file = QString::fromLatin1(GetParam().file);
  const WebGetResult r = fetch(QStringLiteral("/empty"), file);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFileInfo::exists(target(file)));
  // Exactly one line may remain, so the failure replaces whatever was shown during the transfer.
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0], QStringLiteral("[Failure] ") + http.url(QStringLiteral("/empty")) + QStringLiteral(" (") +
                        QLatin1String(GetParam().reason) + u')');
}

// The upper-case extension in the first row checks that JPEG names are recognised regardless of
// case.
INSTANTIATE_TEST_SUITE_P(Targets, WebGetEmpty,
                         testing::Values(EmptyRow{"Jpeg", "photo.JPG", "image contains no data"},
                                         EmptyRow{"Bitmap", "photo.bmp", "download contains no data"}),
                         [](const auto &row) { return std::string(row.param.name); });

// The server answers 200, so the status gives no warning. The address has no extension either; it
// is the target's .jpg name that calls for a JPEG, and the HTML body is not one.
TEST_F(WebGet, ErrorPageForAJpegIsNotSaved) {
  http.routes["/photo"] = {200, "<html><body>Sorry, this photo has moved</body></html>"};
  const WebGetResult r = fetch(QStringLiteral("/photo"), QStringLiteral("p.jpg"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("p.jpg"))));
  EXPECT_EQ(log.value(0), QStringLiteral("[Failure] ") + http.url(QStringLiteral("/photo")) +
                              QStringLiteral(" (image not a valid jpg)"));
}

// Padding brings a picture to 4:3. The wide one keeps its width of 1000 and grows from 500 to 1000
// * 3 / 4 = 750 in height. The one called square is 800 by 600, already 4:3, and must be left
// alone.
TEST_F(WebGet, WhiteBordersPadOnlyWhatIsNotFourThree) {
  http.routes["/wide.jpg"] = {200, jpegOf(1000, 500)};
  http.routes["/square.jpg"] = {200, jpegOf(800, 600)};
  downloader.setAddWhiteBorders(true);
  const QList<WebGetResult> results =
      downloader.run({http.url(QStringLiteral("/wide.jpg")), http.url(QStringLiteral("/square.jpg"))},
                     {target(QStringLiteral("wide.jpg")), target(QStringLiteral("square.jpg"))});
  ASSERT_EQ(results.size(), 2);
  EXPECT_TRUE(results[0].ok && results[0].resized);
  int w = 0, h = 0;
  GetGraphicResolution(target(QStringLiteral("wide.jpg")), w, h);
  EXPECT_EQ(QSize(w, h), QSize(1000, 750));
  EXPECT_TRUE(results[1].ok);
  EXPECT_FALSE(results[1].resized);
  // Equal bytes show that the picture was not even encoded again, which a check of its size would
  // miss.
  EXPECT_EQ(read(target(QStringLiteral("square.jpg"))), http.routes["/square.jpg"].body);
  EXPECT_EQ(log, (QStringList{QStringLiteral("[Success] ") + http.url(QStringLiteral("/wide.jpg")) +
                                  QStringLiteral(" (image resized)"),
                              QStringLiteral("[Success] ") + http.url(QStringLiteral("/square.jpg"))}));
}

// The borders setting is left at its default here, so the same 1000 by 500 picture that is padded
// above must reach the disk byte for byte.
TEST_F(WebGet, WithoutBordersAJpegIsSavedAsDownloaded) {
  http.routes["/wide.jpg"] = {200, jpegOf(1000, 500)};
  const WebGetResult r = fetch(QStringLiteral("/wide.jpg"), QStringLiteral("wide.jpg"));
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.resized);
  EXPECT_EQ(read(target(QStringLiteral("wide.jpg"))), http.routes["/wide.jpg"].body);
}

// Both fetches use the same downloader and target, so the setting must take effect from one run to
// the next. When not followed, the 302 counts as a failure and leaves no file. The Location is a
// bare path, to be resolved against the server's address.
TEST_F(WebGet, RedirectsFollowedOnlyWhenAsked) {
  http.routes["/moved"] = {302, "", "Location: /list.txt\r\n"};
  http.routes["/list.txt"] = {200, "data"};
  downloader.setFollowRedirects(false);
  EXPECT_FALSE(fetch(QStringLiteral("/moved"), QStringLiteral("a.txt")).ok);
  EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("a.txt"))));
  downloader.setFollowRedirects(true);
  EXPECT_TRUE(fetch(QStringLiteral("/moved"), QStringLiteral("a.txt")).ok);
  EXPECT_EQ(read(target(QStringLiteral("a.txt"))), QByteArray("data"));
}

TEST_F(WebGet, OnlyHttpAddressesAreFetched) {
  const QString local = target(QStringLiteral("secret.txt"));
  // The local file really exists, so the first address fails because of its scheme and not because
  // there is nothing to read.
  WriteFileAtomically(local, "local secret");
  const QList<WebGetResult> results =
      downloader.run({QStringLiteral("file://") + local, QStringLiteral("not a url at all")},
                     {target(QStringLiteral("copy.txt")), target(QStringLiteral("copy2.txt"))});
  ASSERT_EQ(results.size(), 2);
  EXPECT_FALSE(results[0].ok);
  EXPECT_FALSE(results[1].ok);
  EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("copy.txt"))));
  EXPECT_EQ(http.requests, 0);
}

TEST_F(WebGet, CancelFailsTheFileInTransferAndStopsTheList) {
  http.routes["/a.txt"] = {200, "a"};
  http.routes["/c.txt"] = {200, "c"};
  QObject::connect(&downloader, &WebGetDownloader::progress, [this](qint64 received, qint64) {
    // Progress also arrives for a.txt, so the last log line, which names the address in transfer,
    // tells when /slow is running. With an empty log, value(-1) gives an empty string and nothing
    // is cancelled.
    if (received > 0 && downloader.isRunning() && log.value(log.size() - 1).contains(QStringLiteral("/slow")))
      downloader.cancel();
  });
  const QList<WebGetResult> results = downloader.run(
      {http.url(QStringLiteral("/a.txt")), http.url(QStringLiteral("/slow")), http.url(QStringLiteral("/c.txt"))},
      {target(QStringLiteral("a.txt")), target(QStringLiteral("b.txt")), target(QStringLiteral("c.txt"))});
  // Every address gets a result, even the one after the cancel; that one is marked as not tried.
  ASSERT_EQ(results.size(), 3);
  EXPECT_TRUE(results[0].ok);
  EXPECT_TRUE(results[1].tried);
  EXPECT_FALSE(results[1].ok);
  EXPECT_EQ(results[1].message, QStringLiteral("Operation cancelled"));
  EXPECT_FALSE(results[2].tried);
  EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("b.txt"))));
  EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("c.txt"))));
  EXPECT_TRUE(downloader.isCancelled());
  // One line for a.txt and one for /slow: the file that was never started leaves no trace in the
  // log.
  EXPECT_EQ(log.size(), 2);
  EXPECT_TRUE(log.value(1).startsWith(QStringLiteral("[Failure] ") + http.url(QStringLiteral("/slow"))));
}

// A total of -1 stands for an unknown size, and the text then leaves out the "of" part.
TEST(WebGetText, ProgressWithAndWithoutSize) {
  EXPECT_EQ(WebGetProgressText(500, -1), QStringLiteral("500 bytes."));
  EXPECT_EQ(WebGetProgressText(500, 2000), QStringLiteral("500 bytes of 2000 bytes."));
}

class WebGetSettings : public test::SettingsEnv {};

TEST_F(WebGetSettings, BordersOnlyForExactlyOne) {
  QDir().mkpath(config());
  // Asked before this test has written an ini file, the answer must be no.
  EXPECT_FALSE(WebGetBordersWanted());
  for (const auto &[value, wanted] : {std::pair{"1", true}, std::pair{"0", false}, std::pair{"yes", false}}) {
    // The file name is appended directly, so config() has to end with a slash for the file to land
    // in the folder made above.
    writeFile(config() + QStringLiteral("kivo.ini"), QByteArray("[reports]\nAddWhiteBorders=") + value + "\n");
    // The reset comes after the write and before the question, so that each round is answered from
    // the value just written and not from the previous one.
    resetKivoIni();
    EXPECT_EQ(WebGetBordersWanted(), wanted) << value;
  }
}
