// The self-update against a loopback update server: the download window's progress and Cancel,
// and the update kept only when its signature by the maker's key (made by minisign in the test)
// verifies; otherwise nothing is kept. Nothing downloaded ever runs, and the program stays open.
#include "ui/HTTPUpdater.h"
#include "ui/UpdateVendara.h"

#include "MinisignKeys.h"
#include "RowPrinting.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TinyHttpServer.h"
#include "WhenShown.h"
#include "common/KivoINIFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kivo;

namespace {

using test::TinyHttpServer;

// The download window's parts, by their names.
QLabel *updaterStatus(TfHTTPUpdater *w) { return w->findChild<QLabel *>(QStringLiteral("lStatus")); }
// The bar is found by its object name. findChild gives null when no child has that name, and the
// helpers here dereference the result at once, so renaming a part of the window means changing
// these lookups too.
QProgressBar *updaterBar(TfHTTPUpdater *w) { return w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1")); }
void clickUpdaterCancel(TfHTTPUpdater *w) { w->findChild<QPushButton *>(QStringLiteral("bCancel"))->click(); }
// The package's download from "/slow" (1,000,000 bytes announced) has begun: the version text
// fetched before it shows the same window, and on a busy machine long enough to be seen.
bool slowDownloadUnderWay(TfHTTPUpdater *w) {
  return updaterBar(w)->maximum() == 1000000 && updaterBar(w)->value() > 0;
}

// Download does not return until the transfer ends, so the Cancel click has to come from a
// callback set up beforehand. A cancelled download comes back empty with Cancelled() set, its
// window hidden and no file in the folder.
TEST(HTTPUpdater, ShowsProgressAndCancelLeavesNoFile) {
  TinyHttpServer http;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("VendaraUpdate.exe"));
  TfHTTPUpdater updater;
  QString seen;
  bool modal = false;
  // The condition in the last argument holds the callback back until the first bytes are counted.
  // Without it Cancel could be pressed before there is any progress text to read.
  test::whenShown<TfHTTPUpdater>(
      [&](TfHTTPUpdater *w) {
        // Text and modality are copied out before the click, because Cancel ends the download and
        // with it the state the test wants to see.
        seen = updaterStatus(w)->text();
        modal = w->windowModality() == Qt::ApplicationModal;
        clickUpdaterCancel(w);
      },
      10000, [](TfHTTPUpdater *w) { return updaterBar(w)->value() > 0; });
  EXPECT_TRUE(updater.Download(http.url(QStringLiteral("/slow")), file).isEmpty());
  EXPECT_TRUE(updater.Cancelled());
  // How many bytes have arrived by then depends on timing, so only the end of the text is
  // compared.
  EXPECT_TRUE(seen.endsWith(QLatin1String(" of 1000000 downloaded"))) << seen.toStdString();
  EXPECT_TRUE(modal);
  EXPECT_FALSE(updater.isVisible());
  // Hidden files are listed too, so a partial download under a dotted name would also fail the
  // test.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_EQ(updater.windowTitle(), QStringLiteral("Downloading...."));
  EXPECT_EQ(TfHTTPUpdater::ProgressText(512, 2048), QStringLiteral("512 of 2048 downloaded"));
}

// A served text comes back as its exact bytes. An address without a route has to raise THTTPError,
// and the status, 404, has to be readable from LastError() afterwards.
TEST(HTTPUpdater, GetTextRaisesOnFailure) {
  TinyHttpServer http;
  http.routes["/VendaraVersion.txt"] = {200, "3.1.10.0", {}};
  TfHTTPUpdater updater;
  EXPECT_EQ(updater.GetText(http.url(QStringLiteral("/VendaraVersion.txt"))), QByteArray("3.1.10.0"));
  EXPECT_THROW(updater.GetText(http.url(QStringLiteral("/missing"))), THTTPError);
  EXPECT_TRUE(updater.LastError().contains(QLatin1String("404"))) << updater.LastError().toStdString();
}

// Each kind other than Good changes one condition of an otherwise good update: the bytes served,
// the signing key, a setting, a route, or the user's answer in the download window.
enum class UpdateCase { Good, Tampered, WrongKey, NoSignature, NoKey, CutShort, Cancelled, NoServer, Offline };

struct UpdateRow {
  const char *name;
  UpdateCase kind;
  // An empty string means that no message may follow the questions, as in the Cancelled row.
  const char *messageHas;  // the last message shown
};

// Gives each row its own settings, server and empty folder. The application's version is fixed for
// the length of the test, because the update compares it with the version the server offers.
class UpdateVendara : public testing::TestWithParam<UpdateRow> {
protected:
  test::TempSettings settings;
  TinyHttpServer http;
  QTemporaryDir folder;
  // The path the served script would write to if it were started. It lies in the download folder,
  // so the final listing of that folder would show it as well.
  QString marker;
  QString oldVersion;

  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    marker = folder.filePath(QStringLiteral("ran.txt"));
    oldVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.2.15"));
  }
  // The version belongs to the whole process, so it is put back for the tests that run after this
  // one.
  void TearDown() override { QCoreApplication::setApplicationVersion(oldVersion); }
  // Writes one key of the Update section. Keys a case leaves out stay unset, and the cases rely on
  // that: without BaseUrl the update reports that no server is set, and without PackageName the
  // default file name applies.
  void set(const char *key, const QString &value) {
    kivoIni().writeString(QStringLiteral("Update"), QLatin1String(key), value);
  }
};

// The update is a script that would leave a marker with its arguments if it ran. The update runs
// inside an event loop of the test's own: a request to close the program would leave that loop
// with the application's exit code instead of the test's.
TEST_P(UpdateVendara, KeepsOnlyAVerifiedUpdateAndRunsNothing) {
  const UpdateRow &r = GetParam();
  // The public key of the first pair goes into the settings. The second pair makes a signature
  // that is valid in itself but does not belong to that key.
  test::MinisignKeys maker, other;
  ASSERT_TRUE(maker.isValid() && other.isValid()) << "minisign is needed to make the test keys";
  const QByteArray script = "#!/bin/sh\necho \"$1\" > '" + marker.toUtf8() + "'\n";
  // The signature below is made over the plain script in each case. For Tampered one more line is
  // served, so the bytes that arrive are not the bytes that were signed.
  const QByteArray served = r.kind == UpdateCase::Tampered ? script + "echo more\n" : script;
  const QByteArray signature = (r.kind == UpdateCase::WrongKey ? other : maker).sign(script);
  ASSERT_FALSE(signature.isEmpty());
  if (r.kind != UpdateCase::NoServer)
    set("BaseUrl", http.url(QString()));
  if (r.kind != UpdateCase::NoKey)
    set("PublicKey", maker.publicKey());
  if (r.kind != UpdateCase::Offline)
    http.routes["/varsk/vendara/VendaraVersion.txt"] = {200, "3.1.10.0\r\n", {}};
  // The script is far shorter than 100000 bytes. For CutShort that figure is given as the length,
  // so the transfer ends before the announced bytes have come.
  http.routes["/varsk/vendara/VendaraUpdate.exe"] = {200, served, {}, r.kind == UpdateCase::CutShort ? 100000 : -1};
  if (r.kind != UpdateCase::NoSignature)
    http.routes["/varsk/vendara/VendaraUpdate.exe.minisig"] = {200, signature, {}};
  if (r.kind == UpdateCase::Cancelled) {
    set("PackageName", QStringLiteral("slow"));
    set("UpdatePath", QStringLiteral("/"));
    // With the package named "slow" and the path set to "/", the version text is looked for at the
    // server's root, so it needs a route there as well.
    http.routes["/VendaraVersion.txt"] = {200, "3.1.10.0", {}};
    // Waiting for the package's own progress makes Cancel land on that download and not on the
    // version text, which is fetched first in the same kind of window.
    test::whenShown<TfHTTPUpdater>([](TfHTTPUpdater *w) { clickUpdaterCancel(w); }, 10000, slowDownloadUnderWay);
  }

  // The name is read back from the settings, so it is "slow" in the Cancelled case and the default
  // VendaraUpdate.exe in the others.
  const QString file =
      folder.filePath(QFileInfo(kivoIni().readString(QStringLiteral("Update"), QStringLiteral("PackageName"),
                                                     QStringLiteral("VendaraUpdate.exe")))
                          .fileName());
  test::ScriptedDialogs d;
  // Without a server the update stops before its first question, so only the final message is
  // expected. Offline gets the first question but not the second, as no version could be read.
  if (r.kind != UpdateCase::NoServer) {
    d.expect(QStringLiteral("message"), QStringLiteral("Do you want to check for the latest update")).answer(Yes);
    if (r.kind != UpdateCase::Offline)
      d.expect(QStringLiteral("message"),
               QStringLiteral("the version available on the internet is 3.1.10.0\nDo you want to upgrade? (Yes "
                              "recommended)"))
          .answer(Yes);
  }
  // The path is escaped because its dots and backslashes mean something else in a pattern. The
  // group with \n lets the text between path and ending run over several lines, which a plain dot
  // would not match.
  if (r.kind == UpdateCase::Good)  // where the update is kept, and that it is not started
    d.expect(QStringLiteral("message"),
             QRegularExpression(QRegularExpression::escape(QDir::toNativeSeparators(file)) +
                                QStringLiteral("(.|\\n)*") + QRegularExpression::escape(QLatin1String(r.messageHas))))
        .answer(Ok);
  else if (*r.messageHas)
    d.expect(QStringLiteral("message"), QLatin1String(r.messageHas)).answer(Ok);

  // A request to quit ends the loop with the application's exit code, normally 0, so 42 can only
  // come from the call below.
  constexpr int kReturned = 42;
  QEventLoop loop;
  // The timer fires once loop.exec() is running, so the whole update happens inside this loop.
  QTimer::singleShot(0, &loop, [&] {
    UpdateVendaraViaInternet(folder.path());
    loop.exit(kReturned);
  });
  EXPECT_EQ(loop.exec(), kReturned) << "the update asked the program to close";
  d.verify();

  // A started script would run as a separate process. The wait gives it time to write the marker,
  // since a check made at once could pass too early.
  QTest::qWait(300);
  EXPECT_FALSE(QFileInfo::exists(marker)) << "a downloaded update ran";
  if (r.kind == UpdateCase::Good) {
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), script);
    // The file is kept without any execute permission, for owner, group or others.
    EXPECT_FALSE(kept.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("VendaraUpdate.exe"), QStringLiteral("VendaraUpdate.exe.minisig")}));
    return;
  }
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".minisig")));
  // The whole folder is listed, not just the two known names, so a temporary file left under
  // another name fails the test too.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    UpdateVendara, UpdateVendara,
    testing::Values(UpdateRow{"Good", UpdateCase::Good, "Kivo does not start downloaded files"},
                    UpdateRow{"Tampered", UpdateCase::Tampered, "does not match its signature"},
                    UpdateRow{"WrongKey", UpdateCase::WrongKey, "signed with another key"},
                    UpdateRow{"NoSignature", UpdateCase::NoSignature, "came without its signature"},
                    UpdateRow{"NoKey", UpdateCase::NoKey, "no public key of the maker is set"},
                    UpdateRow{"CutShort", UpdateCase::CutShort, "The update was not saved"},
                    UpdateRow{"Cancelled", UpdateCase::Cancelled, ""},
                    UpdateRow{"NoServer", UpdateCase::NoServer, "No update server is set"},
                    UpdateRow{"Offline", UpdateCase::Offline,
                              "Unable to connect to server, make sure your internet conection is active"}),
    [](const auto &row) { return std::string(row.param.name); });

// An update kept by an earlier good download stays as it was, with its signature, when a later
// download of the same package fails or is cancelled; a later good one takes its place.
class UpdateVendaraKept : public UpdateVendara {};

// Puts a signed update in the folder first and then runs the download over it. Only the Good row
// may change the pair; in the others both file and signature must still hold their old bytes.
TEST_P(UpdateVendaraKept, AFailedDownloadLeavesTheKeptUpdate) {
  const UpdateRow &r = GetParam();
  test::MinisignKeys maker, other;
  ASSERT_TRUE(maker.isValid() && other.isValid()) << "minisign is needed to make the test keys";
  const QByteArray kept = "#!/bin/sh\necho kept\n";
  const QByteArray keptSignature = maker.sign(kept);
  const QByteArray fresh = "#!/bin/sh\necho fresh\n";
  // The kept update is signed by the maker in each row. Only the new one gets the other key for
  // WrongKey, so the old pair stays valid throughout.
  const QByteArray freshSignature = (r.kind == UpdateCase::WrongKey ? other : maker).sign(fresh);
  ASSERT_FALSE(keptSignature.isEmpty() || freshSignature.isEmpty());
  set("BaseUrl", http.url(QString()));
  set("PublicKey", maker.publicKey());
  QString name = QStringLiteral("VendaraUpdate.exe");
  QByteArray path = "/varsk/vendara/VendaraUpdate.exe";
  if (r.kind == UpdateCase::Cancelled) {  // the test server dribbles "/slow"
    name = QStringLiteral("slow");
    path = "/slow";
    set("PackageName", name);
    set("UpdatePath", QStringLiteral("/"));
    test::whenShown<TfHTTPUpdater>([](TfHTTPUpdater *w) { clickUpdaterCancel(w); }, 10000, slowDownloadUnderWay);
  }
  // Cuts the path after its last slash: "/varsk/vendara/VendaraUpdate.exe" gives
  // "/varsk/vendara/", and "/slow" gives "/". The version text is served from that folder.
  const QByteArray folderUrl = path.left(path.lastIndexOf('/') + 1);
  http.routes[folderUrl + "VendaraVersion.txt"] = {200, "3.1.10.0", {}};
  if (r.kind != UpdateCase::Cancelled)
    http.routes[path] = {200,
                         r.kind == UpdateCase::Tampered ? fresh + "echo more\n" : fresh,
                         {},
                         r.kind == UpdateCase::CutShort ? 100000 : -1};
  if (r.kind != UpdateCase::NoSignature)
    http.routes[path + ".minisig"] = {200, freshSignature, {}};

  const QString file = folder.filePath(name);
  const QString signature = file + QStringLiteral(".minisig");
  // Counts a short write as a failure, so the test does not go on with a kept file that is
  // incomplete.
  const auto write = [](const QString &f, const QByteArray &bytes) {
    QFile out(f);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
  };
  ASSERT_TRUE(write(file, kept) && write(signature, keptSignature));
  // What a download that failed half-way in an older version may have left beside them.
  ASSERT_TRUE(write(file + QStringLiteral(".download.minisig"), freshSignature));

  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("Do you want to check for the latest update")).answer(Yes);
  d.expect(QStringLiteral("message"), QStringLiteral("Do you want to upgrade?")).answer(Yes);
  if (*r.messageHas)
    d.expect(QStringLiteral("message"), QLatin1String(r.messageHas)).answer(Ok);
  UpdateVendaraViaInternet(folder.path());
  d.verify();

  // A missing file reads as "(missing)", which equals none of the contents used here and shows
  // plainly in a failure.
  const auto read = [](const QString &f) {
    QFile in(f);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
  };
  const bool replaced = r.kind == UpdateCase::Good;
  EXPECT_EQ(read(file), replaced ? fresh : kept);
  EXPECT_EQ(read(signature), replaced ? freshSignature : keptSignature);
  // Exactly two files may remain, so the .download.minisig placed beforehand has to be gone after
  // a failed or cancelled download as well as after a good one.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({name, name + ".minisig"}));
}

// There are no rows for NoKey, NoServer or Offline, because the test body sets the key, the server
// and the version route in each run.
INSTANTIATE_TEST_SUITE_P(
    UpdateVendaraKept, UpdateVendaraKept,
    testing::Values(UpdateRow{"GoodReplacesIt", UpdateCase::Good, "Kivo does not start downloaded files"},
                    UpdateRow{"Tampered", UpdateCase::Tampered, "does not match its signature"},
                    UpdateRow{"WrongKey", UpdateCase::WrongKey, "signed with another key"},
                    UpdateRow{"NoSignature", UpdateCase::NoSignature, "came without its signature"},
                    UpdateRow{"CutShort", UpdateCase::CutShort, "The update was not saved"},
                    UpdateRow{"Cancelled", UpdateCase::Cancelled, ""}),
    [](const auto &row) { return std::string(row.param.name); });

// Counts requests to show how far each answer lets the update go. No to the first question leaves
// the count at 0; Yes and then No raises it to 1, for the version text alone.
TEST(UpdateVendaraAnswers, NoStopsBeforeAnythingIsFetched) {
  test::TempSettings settings;
  TinyHttpServer http;
  QTemporaryDir folder;
  kivoIni().writeString(QStringLiteral("Update"), QStringLiteral("BaseUrl"), http.url(QString()));
  http.routes["/varsk/vendara/VendaraVersion.txt"] = {200, "9.0.0.0", {}};
  {
    // The block ends this script of answers before the next one is set up.
    test::ScriptedDialogs d;
    d.expect(QStringLiteral("message"), QStringLiteral("Do you want to check for the latest update")).answer(No);
    UpdateVendaraViaInternet(folder.path());
  }
  EXPECT_EQ(http.requests, 0);
  {
    test::ScriptedDialogs d;
    d.expect(QStringLiteral("message"), QStringLiteral("Do you want to check for the latest update")).answer(Yes);
    d.expect(QStringLiteral("message"), QStringLiteral("Do you want to upgrade?")).answer(No);
    UpdateVendaraViaInternet(folder.path());
  }
  EXPECT_EQ(http.requests, 1);
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
