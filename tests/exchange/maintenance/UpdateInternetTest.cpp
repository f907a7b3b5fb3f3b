// "Update By Internet" against a loopback update server the test starts: the hub's "Update", the
// franchise's branded set downloaded into the installer, the metafiles unpacked only inside
// their folder, and the handheld edition's Windows setup never offered.
#include "MinisignKeys.h"
#include "ScriptedDialogs.h"
#include "TinyHttpServer.h"
#include "WhenShown.h"
#include "data/ListDataFixture.h"

#include "common/KivoINIFile.h"
#include "common/UpdateServer.h"
#include "exchange/InstallBrandedReports.h"
#include "exchange/SysMaint.h"
#include "exchange/UpdateInternet.h"
#include "ui/MaintCodeData.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <zip.h>

namespace kivo::test {
namespace UpdateInternetTest {

// One file to put into a test archive. The name is raw bytes, so a row can hold a path that leads
// out of the target folder.
struct ZipEntry {
  QByteArray name;
  QByteArray data;
};

// A zip archive holding the entries under their names as given (escaping ones too).
QByteArray zipOf(const QList<ZipEntry> &entries) {
  // The archive is built on disk and read back into memory, because the temporary folder and the
  // zip in it are gone once the function returns.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.zip"));
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z)
    return QByteArray();
  for (const ZipEntry &e : entries) {
    // The final 0 tells libzip that it does not own the buffer. It reads the bytes only in
    // zip_close, so the entries must stay alive and unchanged until then; the caller's list sees
    // to that.
    zip_source_t *src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    // ZIP_FL_OVERWRITE makes a name given twice replace the earlier entry instead of failing.
    zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
  }
  // Nothing is written before this call. With no entries libzip leaves no file behind, so the open
  // below fails and the result is an empty array, the same as for an error.
  if (zip_close(z) != 0)
    return QByteArray();
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Paths are relative to the folder and hidden files count too, so a stray dot file would show up
// in a comparison. Empty folders are not listed, and a folder that does not exist gives an empty
// list.
QStringList filesUnder(const QString &folder) {
  QStringList out;
  const QDir root(folder);
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << root.relativeFilePath(it.next());
  // The iterator promises no order, so sorting is what lets tests compare whole lists. Expected
  // lists must therefore be written in sorted order.
  out.sort();
  return out;
}

// Each test gets its own loopback server and its own target folder for branded reports. The
// server's address is not written to the settings here: a test that wants downloads calls serve(),
// and the test without a server depends on it being left out.
class UpdateInternet : public ListDataTest {
protected:
  TinyHttpServer http;
  QTemporaryDir branded;

  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(branded.isValid());
    // Not there yet: a first install asks nothing.
    kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("ReportsDirFirst"), brandedFolder());
  }
  // The hub windows are reached through globals and would otherwise carry over into the next test.
  // Deleting a null pointer does nothing, so tests that never opened the hub pass through here as
  // well.
  void TearDown() override {
    delete SystemMaint.data();
    delete MaintainSuburbs.data();
    delete MaintOther.data();
    ListDataTest::TearDown();
  }
  // Points the program at the loopback server's root. Routes are looked up by the path below it,
  // such as /varsk/vendara/MetaFiles.zip.
  void serve() { kivoIni().writeString(QStringLiteral("Update"), QStringLiteral("BaseUrl"), http.url(QString())); }
  template <class W>
  static W *child(QWidget &form, const char *name) {
    auto *w = form.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A subfolder rather than the temporary folder itself, since QTemporaryDir has already created
  // its own path and the installer should meet a folder that does not exist.
  QString brandedFolder() const { return branded.filePath(QStringLiteral("branded/")); }
  QString metafiles() const { return kivoIni().GetPicturesDir() + QStringLiteral("metafiles/"); }
};

TEST_F(UpdateInternet, TheHubsUpdateOpensTheWindowWithItsFiveButtons) {
  CreateSystemMaintenance();
  auto *update = SystemMaint->findChild<QAbstractButton *>(QStringLiteral("bUpdate"));
  ASSERT_NE(update, nullptr);
  EXPECT_TRUE(update->isEnabled());
  QString caption, connection;
  QStringList buttons;
  // The handler has to be registered before the click. It runs while the click is still in
  // progress, copies what the checks below need and closes the window with reject().
  whenShown<TfUpdateInternet>([&](TfUpdateInternet *w) {
    caption = w->windowTitle();
    connection = w->findChild<QLabel *>(QStringLiteral("lConnection"))->text();
    // A button that is not found is skipped, which leaves the list one short and fails the
    // comparison below rather than dereferencing null inside the handler.
    for (const char *name : {"bVendara", "bBranding", "bHelpFile", "bPocketVendara", "bMetafiles"})
      if (auto *b = w->findChild<QAbstractButton *>(QLatin1String(name)))
        buttons << b->text();
    w->reject();
  });
  update->click();
  EXPECT_EQ(caption, QStringLiteral("Update By Internet"));
  // The connection shown depends on the machine running the test, so any of the four words is
  // accepted.
  EXPECT_TRUE(
      QStringList({QStringLiteral("None"), QStringLiteral("Modem"), QStringLiteral("Lan"), QStringLiteral("Proxy")})
          .contains(connection))
      << connection.toStdString();
  EXPECT_EQ(buttons, QStringList({QStringLiteral("Vendara"), QStringLiteral("Branding"), QStringLiteral("Help File"),
                                  QStringLiteral("Pocket-Vendara"), QStringLiteral("Metafiles")}));
}

TEST_F(UpdateInternet, WithoutAServerEveryButtonSaysSoAndFetchesNothing) {
  TfUpdateInternet form;
  ScriptedDialogs d;
  // One message for each of the three clicks below.
  d.expect(QStringLiteral("message"), QStringLiteral("No update server is set")).times(3);
  form.bBrandingClick();
  form.bHelpFileClick();
  form.bMetafilesClick();
  d.verify();
  // The server is running but not configured, so a count of zero shows that no button fell back to
  // some other way of reaching it.
  EXPECT_EQ(http.requests, 0);
}

TEST_F(UpdateInternet, TheFranchisesSetIsDownloadedIntoTheInstaller) {
  serve();
  // The trailing space is deliberate input: the route below is acmehomes.bnd, so the franchise
  // name is lowercased and loses its spaces before it becomes a file name.
  setSystemField(QStringLiteral("Franchise"), QStringLiteral("Acme Homes "));
  setSystemField(QStringLiteral("CompanyName"), QStringLiteral("Acme Realty"));
  // Two bitmaps compete to be the logo. The one named after the company, ACME REALTY, must win
  // over Branding.bmp although its case differs from the CompanyName field; the differing contents
  // show which was copied.
  http.routes["/varsk/vendara/branding/acmehomes.bnd"] = {
      200, zipOf({{"Listing.qr2", "report"}, {"ACME REALTY.BMP", "BM-logo"}, {"Branding.bmp", "BM-other"}}), {}};
  QString shownFile;
  // The branding click opens the installer itself once the download is there, so this handler must
  // be waiting beforehand to press Install.
  whenShown<TfInstallBrandedReports>([&](TfInstallBrandedReports *w) {
    shownFile = w->findChild<QLabel *>(QStringLiteral("lFileName"))->text();
    w->findChild<QAbstractButton *>(QStringLiteral("bInstall"))->click();
  });
  ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("This will check the internet to see if there is any branding"))
      .answer(Yes);
  d.expect(QStringLiteral("message"), QStringLiteral("Done"));
  TfUpdateInternet form;
  form.bBrandingClick();
  d.verify();
  // The download is stored under a fixed local name, not under the franchise's name.
  EXPECT_TRUE(shownFile.endsWith(QLatin1String("branding.bnd"))) << shownFile.toStdString();
  EXPECT_EQ(filesUnder(brandedFolder()), QStringList({QStringLiteral("ACME REALTY.BMP"), QStringLiteral("Branding.bmp"),
                                                      QStringLiteral("Listing.qr2")}));
  QFile logo(kivoIni().GetPicturesDir() + QStringLiteral("branding.BMP"));
  ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
  EXPECT_EQ(logo.readAll(), QByteArray("BM-logo"));
}

// The question comes first and the franchise is checked only after a Yes. An empty franchise ends
// there without a request, while an unknown one fails at the download.
TEST_F(UpdateInternet, BrandingNeedsAFranchiseAndSaysWhenItCannotDownload) {
  serve();
  TfUpdateInternet form;
  {
    ScriptedDialogs d;
    d.expect(QStringLiteral("message"), QStringLiteral("any branding available")).answer(Yes);
    d.expect(QStringLiteral("message"), QStringLiteral("You need to have your franchise correctly set"));
    form.bBrandingClick();
  }
  EXPECT_EQ(http.requests, 0);
  // No route exists for this franchise, so the server has nothing to hand out.
  setSystemField(QStringLiteral("Franchise"), QStringLiteral("Nobody Here"));
  {
    ScriptedDialogs d;
    d.expect(QStringLiteral("message"), QStringLiteral("any branding available")).answer(Yes);
    d.expect(QStringLiteral("message"), QStringLiteral("Vendara was unable to download branding"));
    form.bBrandingClick();
  }
  EXPECT_FALSE(QFileInfo::exists(kivoIni().GetUserTempDir() + QStringLiteral("branding.bnd")));
}

// One archive and what should come of it. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores; messageHas is just a part of the closing message.
struct MetafileRow {
  const char *name;
  QList<ZipEntry> entries;
  QStringList expected;  // under the metafiles folder
  const char *messageHas;
};

class Metafiles : public UpdateInternet, public testing::WithParamInterface<MetafileRow> {};

TEST_P(Metafiles, UnpackOnlyInsideTheirFolder) {
  const MetafileRow &r = GetParam();
  serve();
  // The header text carries its own line ending. The date itself is not checked, as the expected
  // prompt stops just before it.
  http.routes["/varsk/vendara/MetaFiles.zip"] = {200, zipOf(r.entries),
                                                 "Last-Modified: Wed, 21 Oct 2026 07:28:00 GMT\r\n"};
  ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("Metafiles were last Modified ")).answer(Yes);
  d.expect(QStringLiteral("message"), QLatin1String(r.messageHas));
  TfUpdateInternet form;
  form.bMetafilesClick();
  d.verify();
  // In the escaping row the harmless sold.png comes first in the archive, so an empty folder here
  // proves that one bad entry refuses the whole archive and not just itself.
  EXPECT_EQ(filesUnder(metafiles()), r.expected);
  // Nothing lands beside the folder, and the download is not kept.
  EXPECT_EQ(filesUnder(kivoIni().GetPicturesDir()).filter(QStringLiteral("evil")), QStringList());
  EXPECT_FALSE(QFileInfo::exists(kivoIni().GetUserTempDir() + QStringLiteral("metafiles.zip")));
}

INSTANTIATE_TEST_SUITE_P(
    UpdateInternet, Metafiles,
    testing::Values(MetafileRow{"Good",
                                {{"clip/house.wmf", "wmf"}, {"sold.png", "png"}},
                                {QStringLiteral("clip/house.wmf"), QStringLiteral("sold.png")},
                                "Windows metafiles (.wmf, .emf) among them"},
                    MetafileRow{"EscapingEntryRefusesTheArchive",
                                {{"sold.png", "png"}, {"../evil.wmf", "evil"}},
                                {},
                                "../evil.wmf"},
                    MetafileRow{"AbsoluteEntryRefusesTheArchive", {{"/tmp/evil.wmf", "evil"}}, {}, "evil.wmf"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(UpdateInternet, TheHandheldSetupButtonStaysDisabledWithItsHint) {
  // Disabled whatever is on disk: even with the old transfer utility and a signed setup on the
  // server, nothing is fetched or started.
  QTemporaryDir root;
  // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
  // set is remembered separately.
  const QByteArray oldRoot = qgetenv("KIVO_DATA_ROOT");
  const bool rootWasSet = qEnvironmentVariableIsSet("KIVO_DATA_ROOT");
  qputenv("KIVO_DATA_ROOT", root.path().toUtf8());
  // A failed ASSERT returns from the test early; the guard still puts the variable back, so later
  // tests in this process do not see the temporary root.
  const auto restoreRoot = qScopeGuard([&] {
    if (rootWasSet)
      qputenv("KIVO_DATA_ROOT", oldRoot);
    else
      qunsetenv("KIVO_DATA_ROOT");
  });
  const QString utility = MapWindowsPath(QStringLiteral("c:\\vendra\\PocketVendaraTransferUtility.exe"));
  // Checked before anything is created, so that the mapped path is known to lie in the temporary
  // root and not in a real data folder.
  ASSERT_TRUE(utility.startsWith(root.path()));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(utility).absolutePath()));
  QFile u(utility);
  ASSERT_TRUE(u.open(QIODevice::WriteOnly));
  u.close();
  MinisignKeys maker;
  ASSERT_TRUE(maker.isValid()) << "minisign is needed to make the test keys";
  serve();
  // Key, setup and signature all match, so a missing or bad signature cannot be the reason that
  // nothing is fetched.
  kivoIni().writeString(QStringLiteral("Update"), QStringLiteral("PublicKey"), maker.publicKey());
  const QByteArray setup = "setup program";
  http.routes["/varsk/PocketVendaraSetup.exe"] = {200, setup, {}};
  http.routes["/varsk/PocketVendaraSetup.exe.minisig"] = {200, maker.sign(setup), {}};

  ScriptedDialogs d;  // any prompt fails the test
  TfUpdateInternet form;
  auto *pocket = child<QAbstractButton>(form, "bPocketVendara");
  ASSERT_NE(pocket, nullptr);
  EXPECT_FALSE(pocket->isEnabled());
  EXPECT_EQ(pocket->toolTip(), PocketVendaraHint());
  EXPECT_EQ(pocket->statusTip(), PocketVendaraHint());
  EXPECT_TRUE(PocketVendaraHint().contains(QLatin1String("Windows program"))) << PocketVendaraHint().toStdString();
  // Qt ignores click() on a disabled button, so the slot does not run.
  pocket->click();
  d.verify();
  EXPECT_EQ(http.requests, 0);
  EXPECT_FALSE(QFileInfo::exists(kivoIni().GetUserTempDir() + QStringLiteral("PocketVendaraSetup.exe")));
}

}  // namespace UpdateInternetTest
}  // namespace kivo::test
