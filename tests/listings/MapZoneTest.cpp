// "Map Zone" offscreen on a fake provider served from loopback: the street fields filled into the
// page, "Use This Map" enabled only for a page showing a map, a ".PNG" map taken as ".jpg", a
// missing map and a path leaving the provider's map folder refused.
#include "listings/MapZone.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TinyHttpServer.h"

#include "net/WebGetDownload.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImageReader>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace kivo;

namespace mapzonetest {

// Drives the map form through pages of a loopback server and checks the fields it fills and the
// file it leaves behind. Each test first calls load, which waits for bodyRead, because the state
// of "Use This Map" depends on the page just read. After that js reads values back out of the
// page, or the action is triggered and Result and the picture folder tell the outcome. A
// replacement fetch or an expected dialog has to be in place before the trigger. This page puts an
// unrelated field first, so filling by position would show up.
const QByteArray kSearchPage =
    "<html><body><form name=\"f\"><input name=\"other\" value=\"x\">"
    "<input name=\"stNumber\"><input name=\"nameOfSt\"></form></body></html>";

// Encodes a plain 60 x 45 picture in memory; the same size is looked for after the map has been
// taken as JPEG.
QByteArray pngBytes() {
  QImage image(60, 45, QImage::Format_RGB32);
  image.fill(qRgb(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class MapZoneForm : public testing::Test {
protected:
  test::TempSettings settings;
  test::TinyHttpServer http;
  QTemporaryDir pics;
  std::unique_ptr<TfMapZone> form;

  // Runs once, before the first form of the suite exists, since the engine reads the variable when
  // it starts. A value set from outside is kept.
  static void SetUpTestSuite() {
    // Chromium's sandbox cannot start as root in a container; the pages here are our own.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }

  void SetUp() override {
    ASSERT_TRUE(pics.isValid());
    http.routes["/manual2geocodesp?organisation=1234567"] = {200, kSearchPage, "Content-Type: text/html\r\n"};
    http.routes["/result-png"] = {200, "<html><body><img src=\"maps/tmp/M2.PNG\" alt=\"map\"></body></html>",
                                  "Content-Type: text/html\r\n"};
    http.routes["/maps/tmp/M2.PNG"] = {200, pngBytes(), "Content-Type: image/png\r\n"};
    // The page names a map that has no route, so the form sees a map while fetching it fails.
    http.routes["/result-missing"] = {200, "<html><body><img src=\"maps/tmp/gone.jpg\"></body></html>",
                                      "Content-Type: text/html\r\n"};
    // The path begins with maps/tmp/ but its two steps up lead to /secret.jpg. It is a link and
    // not an image, so the browser does not request it while loading, which keeps the request
    // count below meaningful.
    http.routes["/result-escape"] = {200, "<html><body><a href=\"maps/tmp/../../secret.jpg\">x</a></body></html>",
                                     "Content-Type: text/html\r\n"};
    form = std::make_unique<TfMapZone>();
    form->SetSettings({http.url(QString()), QStringLiteral("1234567")});
    form->SetCallData(target(), QStringLiteral("12a"), QStringLiteral("Oak Grove Road"));
  }

  QWebEngineView *view() const { return form->findChild<QWebEngineView *>(QStringLiteral("WebBrowser1")); }
  QAction *useThisMap() const { return form->findChild<QAction *>(QStringLiteral("aUseThisMap")); }
  QString target() const { return pics.filePath(QStringLiteral("MAP00001.jpg")); }

  // Loads an address (empty: "New Search") and waits until the page's body was read.
  bool load(const QString &path = QString()) {
    // The spy must exist before loading starts, and its wait sees only signals that arrive during
    // the wait. False means no body was read within 30 seconds.
    QSignalSpy read(form.get(), &TfMapZone::bodyRead);
    if (path.isEmpty())
      form->NewSearch();
    else
      view()->setUrl(QUrl(http.url(path)));
    return read.wait(30000);
  }

  // runJavaScript answers later through a callback, so a local event loop holds the call until the
  // value arrives. An empty string comes back both for an empty value and when 10 seconds pass
  // without an answer.
  QString js(const QString &script) {
    QString out;
    QEventLoop loop;
    view()->page()->runJavaScript(script, [&](const QVariant &v) {
      out = v.toString();
      loop.quit();
    });
    // The loop is the timer's receiver, so a timer still pending when this function returns is
    // dropped along with it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return out;
  }
};

TEST_F(MapZoneForm, SearchPageGetsDigitsAndTheCutStreetName) {
  ASSERT_TRUE(load());
  // The call data says "12a"; the letter is dropped and 12 is filled in.
  EXPECT_EQ(js(QStringLiteral("document.forms[0].stNumber.value")), QStringLiteral("12"));
  // "Oak Grove Road" arrives in lower case and without its last word.
  EXPECT_EQ(js(QStringLiteral("document.forms[0].nameOfSt.value")), QStringLiteral("oak grove"));
  EXPECT_EQ(js(QStringLiteral("document.forms[0].other.value")), QStringLiteral("x"));
  EXPECT_FALSE(useThisMap()->isEnabled());
  EXPECT_FALSE(form->findChild<QProgressBar *>(QStringLiteral("Gauge"))->isVisible());
}

TEST_F(MapZoneForm, OtherPagesAreNotFilled) {
  // The same form fields under another address: what decides about filling is the address, not the
  // presence of the fields.
  http.routes["/elsewhere"] = {200, kSearchPage, "Content-Type: text/html\r\n"};
  ASSERT_TRUE(load(QStringLiteral("/elsewhere")));
  EXPECT_EQ(js(QStringLiteral("document.forms[0].stNumber.value")), QString());
}

TEST_F(MapZoneForm, PngMapIsTakenAsJpeg) {
  ASSERT_TRUE(load(QStringLiteral("/result-png")));
  ASSERT_TRUE(useThisMap()->isEnabled());
  // Replaces the form's fetch with one that downloads straight to the given file. value(0) yields
  // a default result if the list comes back empty, where indexing would go out of range.
  form->SetFetch([](const QString &source, const QString &file, QString *message) {
    WebGetDownloader downloader;
    const WebGetResult r = downloader.run({source}, {file}).value(0);
    *message = r.message;
    return r.ok;
  });
  useThisMap()->trigger();
  EXPECT_TRUE(form->Result());
  // Exactly one file may remain, so a leftover PNG or temporary file fails here.
  EXPECT_EQ(QDir(pics.path()).entryList(QDir::Files), QStringList{QStringLiteral("MAP00001.jpg")});
  QImageReader reader(target());
  // The format is confirmed from the file's bytes, so a PNG merely renamed to .jpg would not pass.
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  EXPECT_EQ(reader.size(), QSize(60, 45));
}

TEST_F(MapZoneForm, MissingMapIsNoResult) {
  ASSERT_TRUE(load(QStringLiteral("/result-missing")));
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("The map could not be taken"));
  // A disabled action ignores trigger, so the message can appear only if the page was accepted as
  // showing a map.
  useThisMap()->trigger();
  EXPECT_FALSE(form->Result());
  EXPECT_TRUE(QDir(pics.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(MapZoneForm, PathLeavingTheMapFolderIsRefused) {
  ASSERT_TRUE(load(QStringLiteral("/result-escape")));
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("unexpected way"));
  // Counted after the page has loaded, so an unchanged number means the refusal came before
  // anything was requested from the server.
  const int before = http.requests;
  useThisMap()->trigger();
  EXPECT_FALSE(form->Result());
  EXPECT_EQ(http.requests, before);
}

}  // namespace mapzonetest
