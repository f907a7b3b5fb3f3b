// The desk's data module against kivo-syncd: which pictures and media are wanted, how fetched
// pictures are stored, the names and bytes refused, the sales' short fields, the sales suburbs
// and the activity fallback.
#include "SyncdHarness.h"
#include "TempSettings.h"

#include "common/KivoINIFile.h"
#include "sync/SyncError.h"
#include "sync/SyncroServerData.h"

#include <QSet>

using namespace kivo::sync;
using kivo::sync::test::SyncdFixture;
using kivo::sync::test::writeFile;

namespace {

class SyncroServerDataTest : public SyncdFixture {
protected:
  void SetUp() override {
    SyncdFixture::SetUp();
    desk = settings.path() + QStringLiteral("/desk");
    kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"),
                                desk + QStringLiteral("/pics/"));
    kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), desk + QStringLiteral("/media/"));
    QDir().mkpath(desk + QStringLiteral("/pics"));
    QDir().mkpath(desk + QStringLiteral("/media"));
    cutoff = QDateTime::currentDateTime().addDays(-10);
  }

  void connect(T__dmSyncroServer &dm) {
    dm.Connect(options());
    dm.ServerLogin(QStringLiteral("Office"), QString::fromLatin1(kivo::sync::test::kOfficeCompany),
                   QString::fromLatin1(kivo::sync::test::kOfficePassword), QStringLiteral("*"));
  }

  // The rows of cdsPicsNotGot as "code/number".
  static QSet<QString> wantedPictures(T__dmSyncroServer &dm) {
    QSet<QString> rows;
    for (dm.cdsPicsNotGot.first(); !dm.cdsPicsNotGot.eof(); dm.cdsPicsNotGot.next())
      rows.insert(QStringLiteral("%1/%2").arg(dm.cdsPicsNotGot.field("Ref").asString(),
                                              dm.cdsPicsNotGot.field("PicNum").asString()));
    return rows;
  }

  static void setDate(const QString &file, const QDateTime &when) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }

  static QByteArray bytesOf(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  kivo::test::TempSettings settings;
  QString desk;
  QDateTime cutoff;
};

template <typename F>
SyncError syncroErrorOf(F &&f) {
  try {
    f();
  } catch (const SyncError &e) {
    return e;
  }
  ADD_FAILURE() << "no SyncError was raised";
  return SyncError(SyncErrorKind::Failed, QString());
}

}  // namespace

// Pictures 1 to 5 for a packet without HasPic9, 1 to 9 with it, each packet by its own fields;
// dates decide when the packet carries them; maps fetched unless present; sales walked from their
// first row.
TEST_F(SyncroServerDataTest, PicturesWantedByEachPacketsOwnFieldsAndDates) {
  const QDateTime serverTime(QDate::currentDate().addDays(-1), QTime(10, 0, 0));
  ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/Pic7/AB100.jpg"), "\xFF\xD8seven"));
  ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/Pic7/S55.jpg"), "\xFF\xD8sale-seven"));
  ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/S77.jpg"), "\xFF\xD8sale-77"));
  ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/M10.jpg"), "\xFF\xD8map"));
  for (const char *f : {"/pics/AB100.jpg", "/pics/Pic2/AB100.bmp"})
    setDate(root + QLatin1String(f), serverTime);
  kivo::sync::test::insertRow(QStringLiteral("SALES"), {{"Code", 7},
                                                        {"Ref", "RE77"},
                                                        {"Property", 11},
                                                        {"Picture", "S77"},
                                                        {"SaleDate", QDate::currentDate().addDays(-2)},
                                                        {"ChangeDate", QDate::currentDate()}});
  // Picture 1 of AB100 as new as the server's, picture 2 older.
  ASSERT_TRUE(writeFile(desk + QStringLiteral("/pics/AB100.jpg"), "\xFF\xD8local"));
  setDate(desk + QStringLiteral("/pics/AB100.jpg"), serverTime);
  ASSERT_TRUE(writeFile(desk + QStringLiteral("/pics/Pic2/AB100.jpg"), "\xFF\xD8old"));
  setDate(desk + QStringLiteral("/pics/Pic2/AB100.jpg"), serverTime.addSecs(-3600));

  T__dmSyncroServer dm;
  // Listings from a server whose packets lack HasPic9 ...
  ASSERT_TRUE(startServer({QStringLiteral("--drop-field"), QStringLiteral("HasPic9")}));
  connect(dm);
  dm.GetListingsPacket(cutoff, QStringLiteral("AB"), QString());
  ASSERT_FALSE(dm.cdsMain.hasField(QStringLiteral("HasPic9")));
  dm.Disconnect();
  stopServer();
  // ... sales from one whose packets have it; the packets stay after the connection.
  ASSERT_TRUE(startServer());
  connect(dm);
  dm.GetSalesPacket(cutoff, QStringLiteral("RE"));
  ASSERT_EQ(dm.cdsSales.recordCount(), 3);
  dm.cdsSales.last();  // where a read-in may have left it
  dm.SelectPhotosToDownload(false, true);
  EXPECT_EQ(wantedPictures(dm),
            (QSet<QString>{QStringLiteral("AB100/2"), QStringLiteral("M10/1"), QStringLiteral("S55/1"),
                           QStringLiteral("S55/7"), QStringLiteral("S77/1")}))
      << "AB100/1 has the server's date, AB100/7 lies beyond the listing packet's five";
  EXPECT_TRUE(dm.Errors().isEmpty()) << dm.Errors().join(QLatin1Char('\n')).toStdString();

  // With the listing packet's own HasPic9, picture 7 of the listing too; a map present locally
  // as ".bmp" is not fetched; without maps none is.
  dm.GetListingsPacket(cutoff, QStringLiteral("AB"), QString());
  ASSERT_TRUE(writeFile(desk + QStringLiteral("/pics/M10.bmp"), "BMmap"));
  dm.SelectPhotosToDownload(false, true);
  QSet<QString> got = wantedPictures(dm);
  EXPECT_TRUE(got.contains(QStringLiteral("AB100/7")));
  EXPECT_FALSE(got.contains(QStringLiteral("M10/1")));
  QFile::remove(desk + QStringLiteral("/pics/M10.bmp"));
  dm.SelectPhotosToDownload(false, false);
  EXPECT_FALSE(wantedPictures(dm).contains(QStringLiteral("M10/1")));

  // Once fetched, a picture is newer than the server's and is not wanted again.
  dm.SelectPhotosToDownload(false, false);
  for (dm.cdsPicsNotGot.first(); !dm.cdsPicsNotGot.eof(); dm.cdsPicsNotGot.next())
    EXPECT_TRUE(dm.DownloadCurrentPicture()) << dm.cdsPicsNotGot.field("Ref").asString().toStdString();
  dm.SelectPhotosToDownload(false, false);
  EXPECT_EQ(dm.cdsPicsNotGot.recordCount(), 0) << QStringList(wantedPictures(dm).values()).join(' ').toStdString();
  EXPECT_EQ(bytesOf(desk + QStringLiteral("/pics/Pic7/S55.jpg")), QByteArray("\xFF\xD8sale-seven"));
}

// A fetched picture is stored under the extension of what it is and the other file of that code
// and number goes; anything but JPEG or BMP is refused and stores nothing.
TEST_F(SyncroServerDataTest, PicturesAreStoredByTheirContentAndOtherBytesRefused) {
  ASSERT_TRUE(writeFile(root + QStringLiteral("/pics/Pic3/AB100.jpg"), "\x89PNG\r\n\x1a\nnot-a-jpeg"));
  ASSERT_TRUE(writeFile(desk + QStringLiteral("/pics/AB100.bmp"), "BMold-one"));
  ASSERT_TRUE(writeFile(desk + QStringLiteral("/pics/PIC2/AB100.jpg"), "\xFF\xD8old-two"));
  ASSERT_TRUE(startServer());
  T__dmSyncroServer dm;
  connect(dm);
  dm.ListNewPhotosToDownload(1, QStringLiteral("AB"));
  ASSERT_EQ(wantedPictures(dm),
            (QSet<QString>{QStringLiteral("AB100/1"), QStringLiteral("AB100/2"), QStringLiteral("AB100/3")}));
  // Picture 1: the row names the existing ".bmp" as before; JPEG bytes go to ".jpg".
  ASSERT_TRUE(dm.cdsPicsNotGot.locate(QStringLiteral("PicNum"), 1));
  EXPECT_EQ(QFileInfo(dm.cdsPicsNotGot.field("FileName").asString()).fileName(), QStringLiteral("AB100.bmp"));
  EXPECT_TRUE(dm.DownloadCurrentPicture());
  EXPECT_EQ(bytesOf(desk + QStringLiteral("/pics/AB100.jpg")), QByteArray("\xFF\xD8jpeg-one"));
  EXPECT_FALSE(QFileInfo::exists(desk + QStringLiteral("/pics/AB100.bmp")));
  // Picture 2: BMP bytes replace the ".jpg" in the folder as it is spelt.
  EXPECT_TRUE(dm.DownloadPicture(QStringLiteral("AB100"), 2));
  EXPECT_EQ(bytesOf(desk + QStringLiteral("/pics/PIC2/AB100.bmp")), QByteArray("BMpicture-two"));
  EXPECT_FALSE(QFileInfo::exists(desk + QStringLiteral("/pics/PIC2/AB100.jpg")));
  // Picture 3: PNG bytes.
  ASSERT_TRUE(dm.cdsPicsNotGot.locate(QStringLiteral("PicNum"), 3));
  const SyncError png = syncroErrorOf([&] { dm.DownloadCurrentPicture(); });
  EXPECT_TRUE(png.message().startsWith(QLatin1String("Could not save photo "))) << png.message().toStdString();
  EXPECT_TRUE(png.message().contains(QLatin1String("JPEG or BMP"))) << png.message().toStdString();
  EXPECT_FALSE(dm.DownloadPicture(QStringLiteral("AB100"), 3));
  EXPECT_EQ(dm.Errors().size(), 1);
  EXPECT_TRUE(QDir(desk + QStringLiteral("/pics/Pic3")).entryList(QDir::Files).isEmpty());
  // Nothing on the server: nothing written, no error.
  dm.ClearErrors();
  EXPECT_FALSE(dm.DownloadPicture(QStringLiteral("AB100"), 4));
  EXPECT_TRUE(dm.Errors().isEmpty());
}

// Names from the server that are not one plain name are listed as errors; the rest go on.
TEST_F(SyncroServerDataTest, BadNamesFromTheServerAreListedAndTheRestGoOn) {
  const struct {
    int code;
    const char *map;
  } maps[] = {{40, "../x"}, {41, "/etc/pas"}, {42, "a\\b"}, {43, "m\x01p"}};  // Map holds 8 characters
  for (const auto &m : maps) {
    kivo::sync::test::insertRow(QStringLiteral("PROPERTY"), {{"Code", m.code}, {"Map", QString::fromLatin1(m.map)}});
    kivo::sync::test::insertRow(QStringLiteral("LISTINGS"), {{"Code", m.code},
                                                             {"Ref", QStringLiteral("AB%1").arg(m.code)},
                                                             {"Property", m.code},
                                                             {"ChangeDate", QDate::currentDate()}});
  }
  // Media names a Linux folder can hold but a desk must not use.
  ASSERT_TRUE(writeFile(root + QStringLiteral("/media/AB100/a\\b"), "x"));
  ASSERT_TRUE(writeFile(root + QStringLiteral("/media/AB100/c\x01.txt"), "x"));
  ASSERT_TRUE(startServer());
  T__dmSyncroServer dm;
  connect(dm);
  dm.GetListingsPacket(cutoff, QStringLiteral("AB"), QString());
  dm.SelectPhotosToDownload(true, true);
  const QString errors = dm.Errors().join(QLatin1Char('\n'));
  EXPECT_EQ(dm.Errors().size(), 6) << errors.toStdString();
  for (const char *shown : {"../x", "/etc/pas", "a\\b", "m?p", "c?.txt"})
    EXPECT_TRUE(errors.contains(QLatin1String(shown))) << shown << "\n" << errors.toStdString();
  // The good listing still has its map, pictures and media.
  EXPECT_TRUE(wantedPictures(dm).contains(QStringLiteral("M10/1")));
  EXPECT_TRUE(wantedPictures(dm).contains(QStringLiteral("AB100/1")));
  ASSERT_TRUE(dm.cdsMedia.locate(QStringLiteral("Ref"), QStringLiteral("AB100")));
  EXPECT_EQ(dm.cdsMedia.field("Files").asString(), QStringLiteral("plan.pdf\r\ntour.mp4"));
  // Refused before any call, nothing created.
  dm.ClearErrors();
  for (const char *bad : {"../x", "/etc/passwd", "a\\b", "x\ty"})
    EXPECT_FALSE(dm.DownloadPicture(QString::fromLatin1(bad), 1)) << bad;
  EXPECT_FALSE(dm.DownloadMediaFile(QStringLiteral("AB100"), QStringLiteral("../x"),
                                    desk + QStringLiteral("/media/AB100/../x")));
  EXPECT_FALSE(
      dm.DownloadMediaFile(QStringLiteral("AB100"), QStringLiteral("/etc/passwd"), QStringLiteral("/etc/passwd")));
  EXPECT_EQ(dm.Errors().size(), 6) << dm.Errors().join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(QFileInfo::exists(desk + QStringLiteral("/x")));
  EXPECT_FALSE(QFileInfo::exists(desk + QStringLiteral("/media/x")));
}

// Media: a missing folder wants every server file, a full one none, a partial one the rest.
TEST_F(SyncroServerDataTest, MediaWantedByWhatTheLocalFolderLacks) {
  ASSERT_TRUE(startServer());
  T__dmSyncroServer dm;
  connect(dm);
  dm.GetListingsPacket(cutoff, QStringLiteral("AB1"), QString());
  dm.SelectPhotosToDownload(true, false);
  ASSERT_EQ(dm.cdsMedia.recordCount(), 1);
  EXPECT_EQ(dm.cdsMedia.field("Files").asString(), QStringLiteral("plan.pdf\r\ntour.mp4"));
  EXPECT_FALSE(QFileInfo::exists(desk + QStringLiteral("/media/AB100"))) << "looking creates no folder";
  // A folder named by the reference and the address, holding one file in another case.
  const QString folder = desk + QStringLiteral("/media/AB100 12 Kauri Road/");
  ASSERT_TRUE(writeFile(folder + QStringLiteral("TOUR.MP4"), "video"));
  EXPECT_EQ(dm.GetMissingMediaFiles(QStringLiteral("AB100")), QStringLiteral("plan.pdf"));
  ASSERT_TRUE(
      dm.DownloadMediaFile(QStringLiteral("AB100"), QStringLiteral("plan.pdf"), folder + QStringLiteral("plan.pdf")));
  EXPECT_TRUE(bytesOf(folder + QStringLiteral("plan.pdf")) == bigMedia);
  dm.SelectPhotosToDownload(true, false);
  EXPECT_EQ(dm.cdsMedia.recordCount(), 0);
}

// The short address fields as the local sales table fills them; the sales suburbs sent when
// SalesSuburbs is 3, an empty text when there are none.
TEST_F(SyncroServerDataTest, SalesShortFieldsAndSuburbs) {
  const struct {
    int code;
    const char *stNo;
    const char *stNoShort;  // SALES.StNoShort holds 10 characters, here as in the local table
  } cases[] = {{50, "12", "       12"},
               {51, "12A", "       12A"},
               {52, "12345678901", "1234567890"},
               {53, "12345678A01", " 12345678A"}};
  for (const auto &c : cases) {
    kivo::sync::test::insertRow(
        QStringLiteral("PROPERTY"),
        {{"Code", c.code}, {"St_No", QString::fromLatin1(c.stNo)}, {"Street", "Tui Lane"}, {"Suburb", "Mt Eden"}});
    kivo::sync::test::insertRow(QStringLiteral("SALES"), {{"Code", c.code},
                                                          {"Ref", QStringLiteral("ST%1").arg(c.code)},
                                                          {"Property", c.code},
                                                          {"SaleDate", QDate::currentDate()},
                                                          {"ChangeDate", QDate::currentDate()}});
  }
  ASSERT_TRUE(startServer({QStringLiteral("--trace-calls")}));
  T__dmSyncroServer dm;
  connect(dm);
  dm.GetSalesPacket(cutoff, QStringLiteral("ST"));
  ASSERT_EQ(dm.cdsSales.recordCount(), 4);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stNo);
    ASSERT_TRUE(dm.cdsSales.locate(QStringLiteral("Ref"), QStringLiteral("ST%1").arg(c.code)));
    dm.PostCurrentSale();
    EXPECT_EQ(dm.cdsSales.field("StNoShort").asString(), QString::fromLatin1(c.stNoShort));
    EXPECT_EQ(dm.cdsSales.field("StreetShort").asString(), QStringLiteral("Tui Lane"));
    EXPECT_EQ(dm.cdsSales.field("SuburbShort").asString(), QStringLiteral("Mt Eden"));
  }
  // SalesSuburbs 3: by the suburbs whose sales are read; none gives an empty text.
  kivo::kivoIni().writeInteger(QStringLiteral("SyncroServer"), QStringLiteral("SalesSuburbs"), 3);
  dm.GetSalesPacket(cutoff, QStringLiteral("ST"));
  EXPECT_EQ(dm.cdsSales.recordCount(), 0);
  kivo::sync::test::insertRow(QStringLiteral("SUBURBS"), {{"Suburb", "Mt Eden"}, {"FromREINZ", "y"}});
  kivo::sync::test::insertRow(QStringLiteral("SUBURBS"), {{"Suburb", "Avondale"}, {"FromREINZ", "N"}});
  kivo::sync::test::insertRow(QStringLiteral("SUBURBS"), {{"Suburb", "Ponsonby"}, {"FromREINZ", "Y"}});
  EXPECT_EQ(T__dmSyncroServer::SalesSuburbList(), QStringLiteral("\"Mt Eden\",Ponsonby"));
  dm.GetSalesPacket(cutoff, QStringLiteral("ST"));
  EXPECT_EQ(dm.cdsSales.recordCount(), 4);
  dm.Disconnect();
  const QString cutoffText = cutoffDateTimeText(cutoff);
  QString trace;
  for (int i = 0; i < 50 && !trace.contains(QLatin1String("Ponsonby")); ++i)
    trace = serverOutput();
  EXPECT_TRUE(trace.contains(QStringLiteral("GetSalesRef(\"ST\", \"%1\")").arg(cutoffText))) << trace.toStdString();
  EXPECT_TRUE(trace.contains(QStringLiteral("GetSalesRefSuburb(\"ST\", \"%1\", \"\")").arg(cutoffText)));
  EXPECT_TRUE(
      trace.contains(QStringLiteral("GetSalesRefSuburb(\"ST\", \"%1\", \"\\\"Mt Eden\\\",Ponsonby\")").arg(cutoffText)))
      << trace.toStdString();
}

// The older activity method only when the server does not know the newer one; any other
// failure is raised, not answered with every activity of the office.
TEST_F(SyncroServerDataTest, ActivityFallsBackOnlyOnUnknownMethod) {
  kivo::sync::test::insertRow(QStringLiteral("SYSTEM"), {{"Sys_No", 1}, {"CompanyName", "Harbour Realty"}});
  const QDateTime since(QDate::currentDate().addDays(-1), QTime(8, 0));
  ASSERT_TRUE(startServer(
      {QStringLiteral("--trace-calls"), QStringLiteral("--unknown-method"), QStringLiteral("GetActivityRef")}));
  T__dmSyncroServer dm;
  connect(dm);
  dm.GetActivityPacket(QStringLiteral("AB1"), since);
  ASSERT_TRUE(dm.cdsActivity.isActive());
  EXPECT_EQ(dm.cdsActivity.recordCount(), 1);
  dm.Disconnect();
  QString trace;
  for (int i = 0; i < 50 && !trace.contains(QLatin1String("GetActivity(")); ++i)
    trace = serverOutput();
  EXPECT_TRUE(trace.contains(QStringLiteral("GetActivity(\"%1\", 1)").arg(cutoffDateText(since.date()))))
      << trace.toStdString();
  stopServer();

  ASSERT_TRUE(startServer(
      {QStringLiteral("--trace-calls"), QStringLiteral("--fail-method"), QStringLiteral("GetActivityRef")}));
  connect(dm);
  EXPECT_EQ(syncroErrorOf([&] { dm.GetActivityPacket(QStringLiteral("AB1"), since); }).kind(), SyncErrorKind::Failed);
  EXPECT_EQ(dm.cdsActivity.recordCount(), 1) << "the last packet stays";
  EXPECT_EQ(dm.GetReportNames(), QStringLiteral("listings.qr2"));
  dm.Disconnect();
  const QString after = serverOutput();
  EXPECT_TRUE(after.contains(QLatin1String("GetReportList()"))) << after.toStdString();
  EXPECT_FALSE(after.contains(QLatin1String("GetActivity("))) << after.toStdString();
}
