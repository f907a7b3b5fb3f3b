// "Read In KPX Data", "KPX Record" and "KPX Helper" by their widgets: the options kept in the
// settings, the record window's rows, and the helper's two steps and photo download run against a
// loopback web server, reached from the main menu's entry and the Read in Data hub.
#include "DesktopUrlCatcher.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "TinyHttpServer.h"
#include "WhenShown.h"

#include "exchange/ExchangeInstall.h"
#include "exchange/KPXHelper.h"
#include "exchange/KPXReadIn.h"
#include "exchange/KPXRecord.h"
#include "exchange/ReadIn.h"
#include "services/ExchangeServices.h"
#include "transfer/ReadinDS.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"
#include "ui/webget.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Fixture for the KPX windows: fresh tables, a fixed clock and user, and a picture folder of its
// own under a temporary directory. The tests drive real widgets, and handlers given to whenShown
// act on each window once it appears.
class KPXHelperTest : public ::testing::Test {
protected:
  // The order matters: the tables must exist before SYSTEM is opened, and the picture folder is
  // set before a test can look for a photo.
  void SetUp() override {
    freshDataTables();
    // The clock stands at 15 March 2024, 10:30, so the age of an export is the same on whatever
    // day the tests run.
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    sys.first();
    // A blank SYSTEM has no row to edit, so one is appended; otherwise the first row is changed in
    // place.
    ASSERT_TRUE(sys.eof() ? sys.append() : sys.edit());
    sys.field("Sper").setAsString(QStringLiteral("AB"));
    sys.field("Franchise").setAsString(QStringLiteral("Thornell"));
    ASSERT_TRUE(sys.post());
    ASSERT_TRUE(work.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"),
                          work.path() + QStringLiteral("/pics/"));
    QDir().mkpath(work.path() + QStringLiteral("/pics"));
  }
  // These objects are shared by the whole process. Freeing them keeps one test's user, clock and
  // open tables out of the next.
  void TearDown() override {
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }
  // Writes the export and then dates it. The time is set on a second opening, after the written
  // bytes are flushed by close, because a later write would put the modification time back to now.
  // It returns the path to hand to the form or the file dialog.
  QString kpxFile(const QByteArray &bytes, const QDateTime &made) {
    const QString path = work.filePath(QStringLiteral("mergedata.txt"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.setFileTime(made, QFileDevice::FileModificationTime));
    f.close();
    return path;
  }

  TempSettings settings;
  QTemporaryDir work;
};

// The first form lives in a block of its own, so it is gone before the settings are read, and a
// second form then has to find the choices there.
TEST_F(KPXHelperTest, TheReadInOptionsAreKeptInTheSettings) {
  {
    TfKPXReadIn form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Read In KPX Data"));
    EXPECT_TRUE(form.findChild<QCheckBox *>(QStringLiteral("cbUseAgentCodes"))->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox *>(QStringLiteral("cbVendor"))->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox *>(QStringLiteral("cbAddressCase"))->isChecked());
    EXPECT_FALSE(form.findChild<QCheckBox *>(QStringLiteral("cbDontOverwriteAdverts"))->isChecked());
    EXPECT_EQ(form.Options().overwrite, 1) << "\"Don't Overwrite My Listings\"";
    // The form is not shown here, so isVisible would be false for every label. isVisibleTo asks
    // whether the label would show if the form did.
    for (const char *name : {"lTime", "lTimePerListing", "lListingsTransfered", "lLastTime"})
      EXPECT_FALSE(form.findChild<QLabel *>(QLatin1String(name))->isVisibleTo(&form)) << name;
    form.findChild<QCheckBox *>(QStringLiteral("cbVendor"))->setChecked(false);
    form.findChild<QCheckBox *>(QStringLiteral("cbDontOverwriteAdverts"))->setChecked(true);
    form.findChild<QRadioButton *>(QStringLiteral("rgOverwrite2"))->setChecked(true);
  }
  // The fallback given is true, so false can come only from a stored value. The next line does the
  // same with a fallback of 1 against a stored 2.
  EXPECT_FALSE(kivoIni().readBool(QStringLiteral("Transfers"), QStringLiteral("KPX_NoOverwriteVendor"), true));
  EXPECT_EQ(kivoIni().readInteger(QStringLiteral("Transfers"), QStringLiteral("KPX_OverwriteListing"), 1), 2);
  TfKPXReadIn again;
  EXPECT_FALSE(again.findChild<QCheckBox *>(QStringLiteral("cbVendor"))->isChecked());
  EXPECT_TRUE(again.findChild<QCheckBox *>(QStringLiteral("cbDontOverwriteAdverts"))->isChecked());
  EXPECT_TRUE(again.findChild<QRadioButton *>(QStringLiteral("rgOverwrite2"))->isChecked());
  EXPECT_EQ(again.Options().overwrite, 2);
}

// The form paints and hears its Cancel while the export is read: a click made while the first
// listing is written stops the read before the second, that listing kept whole.
TEST_F(KPXHelperTest, TheReadHearsItsCancelBetweenListings) {
  // Three listings, so that a stop after the first can be told both from a full read and from a
  // read that stored nothing.
  const QString file = kpxFile(
      "ListingNo,Status,Price,Suburb,StNo,Street,Pool,Bar,Access,Key\r\n"
      "kp10001,Available,$500 000,Belmont,1,A St,Y,,,\r\n"
      "kp10002,Available,$400 000,Belmont,2,A St,,,,\r\n"
      "kp10003,Available,$300 000,Belmont,3,A St,,,,\r\n",
      QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
  T__dmRead &dm = Create_dmRead();
  TfKPXReadIn form;
  form.SetFileName(file);
  form.SetInteractive(false);
  // The click is posted, as a user's is, while the first listing is being written; only the
  // window's events let through during the read can deliver it.
  int posts = 0;
  // The table's own handler is kept and called from the replacement, so its rules still run on
  // each post. The guard puts it back even when an ASSERT leaves the test early, as the
  // replacement refers to locals that die with the test.
  const db::Dataset::Event rules = dm.Listings.beforePost;
  dm.Listings.beforePost = [&](db::Dataset &ds) {
    // The count rises on each post but only the first one queues a click. A zero timer fires when
    // events are next processed, so the click arrives after this handler has returned, not in the
    // middle of it.
    if (posts++ == 0)
      QTimer::singleShot(0, form.bbCancel, [&form] { QTest::mouseClick(form.bbCancel, Qt::LeftButton); });
    if (rules)
      rules(ds);
  };
  const auto putBack = qScopeGuard([&] { dm.Listings.beforePost = rules; });
  form.bbOKClick();
  // One added of three: the click came during the first post, that post was completed, and the
  // second listing was not begun.
  EXPECT_TRUE(form.Result().cancelled);
  EXPECT_EQ(form.Result().added, 1);
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  EXPECT_EQ(listings.recordCount(), 1);
  ASSERT_TRUE(listings.locate(QStringLiteral("Ref"), QStringLiteral("KP10001")));
  EXPECT_FALSE(form.Running());
}

// Two header names meet three values, as when a comma inside a value splits it. The grid takes the
// longer count, 3, and leaves the name of row 2 empty.
TEST_F(KPXHelperTest, TheRecordWindowShowsEveryPositionOfTheLongerList) {
  // The checks sit in a handler that runs only if the window appears. Without this flag a window
  // that never opened would pass unnoticed.
  bool seen = false;
  whenShown<TfKPXRecord>([&](TfKPXRecord *w) {
    seen = true;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KPX Record"));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lErrorMessage"))->text(),
              QStringLiteral("3 in this record, there should be 2"));
    auto *grid = w->findChild<QTableWidget *>(QStringLiteral("vleKPX"));
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Status"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("with"));
    EXPECT_EQ(grid->item(2, 0)->text(), QString()) << "no name beyond the header";
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral(" a comma"));
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  ShowKPXRecord({QStringLiteral("ListingNo"), QStringLiteral("Status")},
                {QStringLiteral("kp1"), QStringLiteral("with"), QStringLiteral(" a comma")},
                QStringLiteral("3 in this record, there should be 2"));
  EXPECT_TRUE(seen);
}

// Encodes a tiny picture in memory. The same bytes are served by the web server and later compared
// with the file on disk.
QByteArray kpxHelperJpeg() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkBlue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

// Walks the helper from start to end inside one handler, since each step enables the next: the
// intranet page, the export, then the photos of what was read in.
TEST_F(KPXHelperTest, TheHelpersStepsReadTheExportAndFetchThePhotosOfNewListings) {
  // Fills the services table through which the helper is opened at the end of the test.
  exchange::install();
  TinyHttpServer server;
  const QByteArray jpeg = kpxHelperJpeg();
  // Two addresses are answered, the first picture without a number and the second with _2. The
  // helper asks for five, so the other three fail.
  server.routes.insert("/KP/10/KP10001_custom.jpg", {200, jpeg, {}});
  server.routes.insert("/KP/10/KP10001_2_custom.jpg", {200, jpeg, {}});
  // Points the photo site at the loopback server, so no request leaves the machine.
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("PhotoSiteDomain2"), server.url(QString()));
  // One listing is available and one sold. Both are to be stored, but just the available one
  // should be offered for photos.
  const QString file = kpxFile(
      "ListingNo,Status,Price,Suburb,StNo,Street,Pool,Bar,Access,Key\r\n"
      "kp10001,Available,$500 000,Belmont,1,A St,Y,,,\r\n"
      "kp20002,Sold,$400 000,Belmont,2,A St,,,,\r\n",
      QDateTime(QDate(2024, 3, 12), QTime(10, 0)));

  bool helperSeen = false;
  whenShown<TfKPXHelper>([&](TfKPXHelper *helper) {
    helperSeen = true;
    EXPECT_EQ(helper->windowTitle(), QStringLiteral("KPX Helper"));
    auto *download = helper->findChild<QAction *>(QStringLiteral("aDownloadPhotos"));
    auto *getPhotos = helper->findChild<QPushButton *>(QStringLiteral("bbGetPhotos"));
    EXPECT_FALSE(download->isEnabled()) << "no listing read yet";
    EXPECT_FALSE(getPhotos->isEnabled());

    // Step 1: the intranet page, once its host is set.
    {
      // Catches http addresses handed to the desktop, so no browser opens and the address can be
      // compared.
      DesktopUrlCatcher browser(QStringLiteral("http"));
      ScriptedDialogs dialogs;
      // One message for two clicks: the first click has no host and names the missing setting, the
      // second finds it and opens the page.
      dialogs.expect(QStringLiteral("message"), QStringLiteral("KPXIntranetHost"));
      helper->findChild<QPushButton *>(QStringLiteral("bbCustomReporting"))->click();
      kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("KPXIntranetHost"),
                            QStringLiteral("intranet.example"));
      helper->findChild<QPushButton *>(QStringLiteral("bbCustomReporting"))->click();
      EXPECT_EQ(browser.urls,
                QList<QUrl>({QUrl(QStringLiteral("http://intranet.example/script/residential/custom_report.asp"))}));
    }

    // Step 2: the export read in; the current listing without a photo is listed.
    {
      ScriptedDialogs dialogs;
      // The file is dated 12 March 10:00 and the clock says 15 March 10:30, hence 3 days. Then
      // both listings are reported as added.
      dialogs.expect(QStringLiteral("openFile"), QStringLiteral("Read In KPX Data")).answer(Ok, file);
      dialogs.expect(QStringLiteral("message"), QStringLiteral("This transfer is 3 days old"));
      dialogs.expect(QStringLiteral("message"), QStringLiteral("Listings added 2"));
      // Registered before the click below, because the read-in form is opened and finished within
      // that click.
      whenShown<TfKPXReadIn>([](TfKPXReadIn *form) { form->bbOK->click(); });
      helper->findChild<QPushButton *>(QStringLiteral("bbLoadKPXFile"))->click();
    }
    // The reference appears in capitals though the file has kp10001, and the sold KP20002 is left
    // out.
    EXPECT_EQ(helper->PhotoList(), QStringList({"KP10001"}));
    EXPECT_TRUE(download->isEnabled());
    EXPECT_TRUE(getPhotos->isEnabled());

    // The photos: the custom ones, fetched in the download window. Picture 2 is there already as
    // a bitmap, which the new JPEG replaces.
    ASSERT_TRUE(QDir().mkpath(work.path() + QStringLiteral("/pics/Pic2")));
    const QString oldBitmap = work.path() + QStringLiteral("/pics/Pic2/KP10001.BMP");
    {
      // The block closes the file before the download starts, so its bytes are on disk and no open
      // handle stands in the way of its removal.
      QFile bmp(oldBitmap);
      ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
      bmp.write("BM old picture");
    }
    QList<WebGetResult> results;
    {
      ScriptedDialogs dialogs;
      dialogs.expect(QStringLiteral("message"), QStringLiteral("Get Custom Photos")).answer(Yes);
      whenShown<TfWebGet>([&](TfWebGet *w) {
        w->BeginDownload();
        // Copied out before the window closes, so the results can be checked once it is gone.
        results = w->Results();
        w->close();
      });
      getPhotos->click();
    }
    // An assertion, not an expectation, because the lines below index into the list.
    ASSERT_EQ(results.size(), 5);
    EXPECT_TRUE(results[0].ok) << results[0].message.toStdString();
    EXPECT_EQ(results[0].source, server.url(QStringLiteral("/KP/10/KP10001_custom.jpg")));
    EXPECT_TRUE(results[1].ok) << results[1].message.toStdString();
    EXPECT_FALSE(results[2].ok) << "the host has no picture 3";
    EXPECT_FALSE(QFile::exists(oldBitmap)) << "the old bitmap would stay the picture";
    // Looks picture 2 up the way the program does, to show that the new JPEG is what is found now
    // that the bitmap is gone.
    EXPECT_EQ(QFileInfo(CheckForPicIn(QStringLiteral("KP10001"), work.path() + QStringLiteral("/pics/"), 2, npNone))
                  .fileName(),
              QStringLiteral("KP10001.jpg"));
    QFile photo(work.path() + QStringLiteral("/pics/KP10001.jpg"));
    EXPECT_TRUE(photo.open(QIODevice::ReadOnly));
    // Equal byte for byte, so the photo is stored as it was received and not encoded again.
    EXPECT_EQ(photo.readAll(), jpeg);
    // Ends the helper, which lets ShowKPXHelper below return.
    helper->reject();
  });
  exchangeServices().ShowKPXHelper();
  EXPECT_TRUE(helperSeen);
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  EXPECT_EQ(listings.recordCount(), 2);
}

// Cancelling the file dialog ends the entry there, so no handler for a read-in form is needed.
TEST_F(KPXHelperTest, TheHubsThornellKPXEntryAsksForTheExport) {
  TReadinKivo hub(QStringLiteral("/opt/kivo/bin/kivo"), {QStringLiteral("/opt/kivo/bin/kivo")});
  auto *entry = hub.findChild<QAction *>(QStringLiteral("miThornellKPX"));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isEnabled());
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("openFile"), QStringLiteral("Read In KPX Data")).answer(Cancel);
  entry->trigger();
  dialogs.verify();
}

}  // namespace
}  // namespace kivo::test
