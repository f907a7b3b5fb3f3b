// The listing read-ins by their widgets, reached from the hub: "Cordale Transfer" fetching its feed
// and photos from a loopback server, "Pennard Excel Readin" asking about its bad lines, and "Read
// In from ILS" keeping its options.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "TinyHttpServer.h"
#include "WhenShown.h"

#include "exchange/CordaleTransfer.h"
#include "exchange/CordaleTransferSelect.h"
#include "exchange/ReadIn.h"
#include "exchange/ReadInILS.h"
#include "exchange/TransferPennard.h"
#include "transfer/ListingTextFiles.h"
#include "transfer/ReadinDS.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"
#include "ui/DataSetShow.h"
#include "ui/webget.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// The hub is given this path twice, as its first argument and as the one entry of its list.
const QString kTransfersKivo = QStringLiteral("/opt/kivo/bin/kivo");

// Fixture for the listing read-ins: blank tables, a fixed clock and user, and a temporary settings
// folder that also holds the input files. Results are judged by the texts in the windows and by
// counting table rows afterwards.
class ListingTransfersTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
  }
  // Drops the objects shared by the process, so the next test does not inherit this one's user or
  // open tables.
  void TearDown() override {
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }
  // The file is closed and flushed when f goes out of scope at the return, so the path can be read
  // by the caller at once.
  QString file(const QString &name, const QByteArray &bytes) {
    const QString path = settings.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Opens the table anew on each call, so the count is of stored rows and not of what a window
  // still holds.
  static int rows(const QString &table) {
    db::Table t(table);
    t.open();
    return t.recordCount();
  }
  TempSettings settings;
};

// The same image is encoded on each call, so separate calls give equal bytes and can be compared
// with each other.
QByteArray smallJpeg() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

// Runs the whole transfer twice on the same feed. The second run must find both listings by their
// IDs and update them, and must not record the sale again.
TEST_F(ListingTransfersTest, CordaleFeedFromTheWebWithPhotosTheUserStartsAndASecondReadAddsNothing) {
  QTemporaryDir pictures;
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
  // Picture 2 of cx1 is there already; the feed's copy of it is missing on the server.
  QDir().mkpath(pictures.path() + QStringLiteral("/Pic2"));
  // Written and closed before the transfer, so that a failed download has something it could
  // wrongly destroy.
  QFile old(pictures.path() + QStringLiteral("/Pic2/cx1.jpg"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(smallJpeg());
  old.close();
  const QByteArray oldPicture = smallJpeg();

  TinyHttpServer server;
  // cx1 is current with two pictures, the first with a blank in its address. cx2 is sold, with
  // price and date but no pictures, and is the source of the one sale.
  const QByteArray feed =
      "<?xml version=\"1.0\"?>\n<listings>\n"
      "<residential status=\"Current\"><uniqueID>cx1</uniqueID><price>500000</price>"
      "<address><street>Bay Road</street><suburb>Orewa</suburb></address>"
      "<images><img url=\"" +
      server.url(QStringLiteral("/pics/cx1 front.jpg")).toUtf8() + "\"/><img url=\"" +
      server.url(QStringLiteral("/pics/gone.jpg")).toUtf8() +
      "\"/></images></residential>\n"
      "<residential status=\"Sold\"><uniqueID>cx2</uniqueID>"
      "<soldDetails><price>410000</price><date>2024-03-01</date></soldDetails></residential>\n"
      "</listings>\n";
  server.routes.insert("/feed.xml", {200, feed, {}});
  // The route is the encoded form of the address in the feed. gone.jpg has no route, so the server
  // answers it with a 404.
  server.routes.insert("/pics/cx1%20front.jpg", {200, smallJpeg(), {}});
  kivoIni().writeString(QStringLiteral("cordale"), QStringLiteral("FeedURL"), server.url(QStringLiteral("/feed.xml")));

  TReadinKivo hub(kTransfersKivo, {kTransfersKivo});
  auto *entry = hub.findChild<QAction *>(QStringLiteral("miCordale"));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isEnabled());
  // Run 0 expects 2 added and 1 sale, run 1 expects 2 updated and no sale. The row counts after
  // each run stay at 2 and 1.
  for (int run = 0; run < 2; ++run) {
    ScriptedDialogs dialogs;
    dialogs.expect(
        QStringLiteral("message"),
        QRegularExpression(
            run == 0
                ? QStringLiteral("^Complete\\nListings added 2, updated 0, skipped 0, errors 0; sales created 1")
                : QStringLiteral("^Complete\\nListings added 0, updated 2, skipped 0, errors 0; sales created 0")));
    // Stays -1 if the download window never appears, which the check after the run then catches.
    // Once it appears, the count is at least 1, for the feed itself.
    int photoRequestsBefore = -1;
    // The handlers are nested in the order the windows open: source, transfer, download. Each is
    // registered before the click that opens its window, since that click does not return until
    // the inner window is done.
    whenShown<TfCordaleTransferSelectSource>([&](TfCordaleTransferSelectSource *select) {
      EXPECT_EQ(select->windowTitle(), QStringLiteral("Select Source for Cordale Transfer"));
      EXPECT_EQ(select->findChild<QLineEdit *>(QStringLiteral("eWeb"))->text(),
                server.url(QStringLiteral("/feed.xml")));
      EXPECT_EQ(select->findChild<QPushButton *>(QStringLiteral("bBrowse"))->text(),
                QStringLiteral("Browse for a File"));
      whenShown<TfCordaleTransfer>([&](TfCordaleTransfer *transfer) {
        EXPECT_EQ(transfer->windowTitle(), QStringLiteral("Cordale Transfer"));
        ASSERT_NE(transfer->findChild<QCheckBox *>(QStringLiteral("cbNewPhotosOnly")), nullptr);
        EXPECT_EQ(transfer->findChild<QLabel *>(QStringLiteral("lTotal"))->text(), QStringLiteral("2"));
        whenShown<TfWebGet>([&](TfWebGet *get) {
          // Queued, not fetched, until the user starts the download.
          photoRequestsBefore = server.requests;
          EXPECT_TRUE(get->Results().isEmpty());
          get->findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
          get->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
        });
        transfer->findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
        // Read after the click has returned, when the listings are stored and the download window
        // is closed again.
        auto *sales = transfer->findChild<QLabel *>(QStringLiteral("lSales"));
        if (run == 0) {
          EXPECT_EQ(sales->text(), QStringLiteral("1"));
        } else {
          // isVisibleTo tells a label hidden on purpose from one unseen just because its window is
          // not on screen.
          EXPECT_FALSE(sales->isVisibleTo(transfer)) << "no sale recorded the second time";
        }
        transfer->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
      });
      select->findChild<QPushButton *>(QStringLiteral("bGo"))->click();
    });
    hub.RunCommand(QStringLiteral("miCordale"));
    dialogs.verify();
    EXPECT_GE(photoRequestsBefore, 1) << "the download window was shown";
    EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 2) << "run " << run;
    EXPECT_EQ(rows(QStringLiteral("sales")), 1) << "run " << run;
  }
  // Picture 1 lies in the picture folder itself, picture 2 in its Pic2 subfolder.
  QFile front(pictures.path() + QStringLiteral("/cx1.jpg"));
  ASSERT_TRUE(front.open(QIODevice::ReadOnly)) << "picture 1 fetched with its blank as %20";
  EXPECT_EQ(front.readAll(), smallJpeg());
  QFile kept(pictures.path() + QStringLiteral("/Pic2/cx1.jpg"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), oldPicture) << "a 404 keeps the old picture";
  // The fetched feed is kept in the workstation's own temporary folder, never the home's cache.
  EXPECT_EQ(CordaleFeedCacheFile(), kivoIni().GetUserTempDir() + QStringLiteral("cordale.xml"));
  QFile cached(CordaleFeedCacheFile());
  ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
  EXPECT_EQ(cached.readAll(), feed);
}

// Neither residential nor listings is closed, so the parser fails at the end of the text. The
// pattern accepts any line and column but insists on the file's name, and no listing may be stored
// from the part that was read.
TEST_F(ListingTransfersTest, ACordaleFeedThatCannotBeReadIsNamedAndChangesNothing) {
  const QString path = file(QStringLiteral("broken.xml"), "<listings>\n<residential><uniqueID>x</uniqueID>\n");
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, path);
  dialogs.expect(QStringLiteral("message"), QRegularExpression(QStringLiteral("^broken.xml, line \\d+, column \\d+")))
      .type(MsgType::Error);
  // The Browse button opens the file dialog, which the script answers with the broken file.
  whenShown<TfCordaleTransferSelectSource>(
      [](TfCordaleTransferSelectSource *select) { select->findChild<QPushButton *>("bBrowse")->click(); });
  ShowCordaleTransferSelectSource();
  dialogs.verify();
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 0);
}

// Builds one tab-separated line with the values in the order of the field names. A field not given
// is left empty, so each line has the full number of columns; a key that is no field name is
// dropped without notice.
QByteArray pennardFileLine(const QMap<QString, QString> &values) {
  QStringList fields;
  for (const QString &name : PennardFieldNames())
    fields << values.value(name);
  return fields.join(QLatin1Char('\t')).toUtf8() + "\r\n";
}

// The same file is read twice: declined first, which must store nothing, then accepted, which
// stores the readable lines.
TEST_F(ListingTransfersTest, PennardListsItsBadLinesAndReadsNothingUnlessTheRestIsAccepted) {
  const QByteArray head = "Pennard\r\n\r\n" + PennardFieldNames().join(QLatin1Char('\t')).toUtf8() + "\r\n";
  const QString path =
      file(QStringLiteral("pennard.txt"), head + pennardFileLine({{"Reference", "P1"}}) +
                                              pennardFileLine({{"Reference", "P2"}, {"Bedrooms", "x"}}) +
                                              pennardFileLine({{"Reference", "P3"}}));
  TReadinKivo hub(kTransfersKivo, {kTransfersKivo});
  EXPECT_TRUE(hub.findChild<QAction *>(QStringLiteral("miPennardExcel"))->isEnabled());
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, path);
    // The answer No belongs to the message that lists the bad line, so the refusal comes before
    // any listing is written.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("line 5, Bedrooms \"x\": not a whole number")).answer(No);
    hub.RunCommand(QStringLiteral("miPennardExcel"));
    dialogs.verify();
    EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 0) << "declined: nothing read in";
  }
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, path);
  // Three listings less the one bad line leave 2, the number offered here and reported as added
  // below.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read in the 2 listings that can be read?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Listings added 2, updated 0"));
  whenShown<TfTransferPennardExcel>([](TfTransferPennardExcel *w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pennard Excel Readin"));
    w->findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  hub.RunCommand(QStringLiteral("miPennardExcel"));
  dialogs.verify();
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 2);
}

// Choices made in one form are found by the next, which then reads the same file twice and shows
// it for examination.
TEST_F(ListingTransfersTest, IlsKeepsItsOptionsReadsTwiceAddingNothingAndExaminesTheFile) {
  // The first remark has a line break inside its quotes, so that record covers two lines of the
  // file. The file holds two records, not three.
  const QString path = file(QStringLiteral("ils.csv"),
                            "\"MLSnumber\",\"ListingStatusCode\",\"PublicRemarks\"\r\n"
                            "0042,1,\"Two\nlines\"\r\n43,6,Plain\r\n");
  {
    // In a block so that this form is gone before the next one is built and looks for the kept
    // choices.
    TfReadInILS form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Read In from ILS"));
    EXPECT_TRUE(form.rbOverwrite->isChecked()) << "Overwrite by default";
    form.rbIgnore->setChecked(true);
    form.cbDontChangeAdverts->setChecked(true);
  }
  TfReadInILS form;
  EXPECT_TRUE(form.rbIgnore->isChecked());
  EXPECT_TRUE(form.cbDontChangeAdverts->isChecked());
  form.SetFile(path);
  // The first pass adds both listings. In the second they exist already and Ignore is chosen, so
  // the count stays at 2 and the log says they are present.
  for (int run = 0; run < 2; ++run) {
    form.findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
    EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 2) << form.LogText().toStdString();
  }
  EXPECT_TRUE(form.LogText().contains(QStringLiteral("is present already"))) << form.LogText().toStdString();
  // Stays -1 if the window is not shown, so the final check fails for a missing window as well as
  // for an empty one.
  int examined = -1;
  whenShown<TfDataSetShow>([&](TfDataSetShow *show) {
    examined = show->findChildren<QObject *>().size();
    // The window has to be closed here for the call below to return.
    show->close();
  });
  EXPECT_TRUE(form.bExamineDataClick());
  EXPECT_GT(examined, 0);
}

}  // namespace
}  // namespace kivo::test
