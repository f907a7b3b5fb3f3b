// The "Map" page of Listing Enquiry on a fixture listing: dropping the flag stores its place,
// resetting and unlinking clear it, pasting over a map changes nothing, a map from the provider or
// a file is linked by name, the web map address and Google Earth's lookup over loopback.
#include "ListingEnquiryFixture.h"

#include "TinyHttpServer.h"
#include "data/listings/ListingActions.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "listings/ListingAdvertTabs.h"
#include "listings/ListingMap.h"
#include "ui/DBPic.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>

using namespace kivo;

namespace listingmaptest {

// Shows the enquiry form on its Map page with the URL opener replaced by a recorder, so a test can
// read which addresses were opened and no browser starts. Controls are reached by object name.
class ListingMapPage : public test::ListingEnquiryTest {
protected:
  QList<QUrl> opened;
  UrlOpener previousOpener;

  void SetUp() override {
    ListingEnquiryTest::SetUp();
    // setUrlOpener hands back the opener it replaces, which is kept so that TearDown can put it
    // back.
    previousOpener = setUrlOpener([this](const QUrl &url) {
      opened << url;
      return true;
    });
    // The form is shown and its events are handled before the test body runs, because several
    // tests compare widget positions, which need a finished layout.
    form().show();
    pages()->setCurrentWidget(widget("tsMap"));
    QApplication::processEvents();
  }
  void TearDown() override {
    // The recorder captures this fixture, so it has to be taken out before the fixture goes. The
    // clipboard is shared by the whole application, and an image left there would reach the next
    // test.
    setUrlOpener(previousOpener);
    QApplication::clipboard()->clear();
    ListingEnquiryTest::TearDown();
  }

  TListingMap &page() { return *form().MapPage(); }
  template <class W = QWidget>
  W *on(const char *name) {
    // A name that is not found is recorded as a failure and null is returned. Callers use the
    // result at once, so the message may be the last thing printed before a crash.
    W *found = page().findChild<W *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
  }
  QAction *item(const char *name) { return on<QAction>(name); }
  QAbstractButton *btn(const char *name) { return on<QAbstractButton>(name); }
  QString pics() const { return pictures.path() + u'/'; }
  // The stored value of the shown listing's property.
  QVariant prop(const char *field) {
    // Reads the saved row, so while an edit is still open it can differ from what
    // property().field() gives.
    return stored(QStringLiteral("PROPERTY"), dm().Prop.field(QStringLiteral("Code")).asInteger(),
                  QLatin1String(field));
  }
  QString ref() { return dm().Listings.field(QStringLiteral("Ref")).asString().trimmed(); }
  db::Dataset &property() { return dm().Prop; }

  // The Map field holds the bare name, without folder or extension. "MAP00001" therefore stands
  // for MAP00001.jpg in the pictures folder, which is the file written here.
  void writeMap(const QString &name, QSize size = {320, 240}) {
    QImage map(size, QImage::Format_RGB32);
    map.fill(Qt::white);
    SavePicture(map, pics() + name + QStringLiteral(".jpg"), JpegOptions{90, false});
  }

  // Positions are thousandths of the map's width and height, so 500 is the middle at whatever size
  // the map is shown. A failed post ends this helper but not the test that called it.
  void linkMap(const QString &name, int posX, int posY) {
    property().edit();
    property().field(QStringLiteral("Map")).setValue(name);
    property().field(QStringLiteral("PosX")).setAsInteger(posX);
    property().field(QStringLiteral("PosY")).setAsInteger(posY);
    ASSERT_TRUE(property().post());
  }
};

TEST_F(ListingMapPage, FlagDroppedAtTheCentreStoresFiveHundredEach) {
  writeMap(QStringLiteral("MAP00001"));
  linkMap(QStringLiteral("MAP00001"), 0, 0);
  // A fixed size makes the expected numbers certain: 200 of 400 across and 150 of 300 down are
  // both one half, stored as 500. The events must run before the drop so that the layout has taken
  // the new size.
  on("Map")->setFixedSize(400, 300);
  QApplication::processEvents();
  // What the map's drop handler does at the drop point (a synthetic drop event is not delivered
  // without a drag in progress).
  page().MapDragDrop({200, 150});
  // The drop has to post by itself: the dataset is back in Browse and the values are then read
  // from the saved row.
  EXPECT_EQ(property().state(), db::DatasetState::Browse);
  EXPECT_EQ(prop("PosX").toInt(), 500);
  EXPECT_EQ(prop("PosY").toInt(), 500);
  // The flag's left edge lies 5 pixels left of the drop point and its bottom edge 5 pixels below
  // it, whatever the height of the flag's picture.
  const QRect map = on("Map")->geometry();
  EXPECT_EQ(page().HousePos()->pos(), QPoint(map.left() + 200 - 5, map.top() + 150 - page().HousePos()->height() + 5));
}

TEST_F(ListingMapPage, ResetAndUnlinkClearThePositionAndParkTheFlag) {
  writeMap(QStringLiteral("MAP00001"));
  linkMap(QStringLiteral("MAP00001"), 250, 750);
  item("miResetFlag")->trigger();
  // Null means that no place was chosen. Zero would not do, because it is a valid position on the
  // map's left or top edge.
  EXPECT_TRUE(property().field(QStringLiteral("PosX")).isNull());
  EXPECT_TRUE(property().field(QStringLiteral("PosY")).isNull());
  // The label's corner is converted to page coordinates before it is compared with the flag's.
  // Parked, the flag stands directly on top of the label, with its bottom edge at the label's top.
  const QPoint label = on("lMoveTheFlag")->mapTo(&page(), QPoint(0, 0));
  EXPECT_EQ(page().HousePos()->pos(), QPoint(label.x(), label.y() - page().HousePos()->height()));
  // Parked, the flag lies whole on the page, where the user can take hold of it again.
  EXPECT_TRUE(page().rect().contains(page().HousePos()->geometry()))
      << "flag at " << page().HousePos()->geometry().top() << ", page from " << page().rect().top();
  item("miUnlinkMap")->trigger();
  // Up to here the fields are read from the dataset. The saved row is checked after the post
  // below.
  EXPECT_EQ(property().field(QStringLiteral("Map")).asString(), QString());
  ASSERT_TRUE(property().post());
  EXPECT_TRUE(prop("PosX").isNull());
  EXPECT_EQ(prop("Map").toString(), QString());
}

TEST_F(ListingMapPage, PasteOverAnExistingMapChangesNothing) {
  writeMap(QStringLiteral("MAP00001"));
  linkMap(QStringLiteral("MAP00001"), 100, 100);
  QImage clip(80, 60, QImage::Format_RGB32);
  clip.fill(Qt::blue);
  QApplication::clipboard()->setImage(clip);
  // The expected dialog and its answer are queued before the action is triggered, because the
  // dialog comes up while trigger() is still running.
  script->expect(QStringLiteral("message"), QStringLiteral("A map already exists, unlink it first"));
  item("miPasteMap")->trigger();
  EXPECT_EQ(prop("Map").toString(), QStringLiteral("MAP00001"));
  // MAP00002 would be the next number after the linked map, so its absence shows that the
  // clipboard image was not saved under a new name either.
  EXPECT_FALSE(QFileInfo::exists(pics() + QStringLiteral("MAP00002.jpg")));
}

TEST_F(ListingMapPage, PasteWithoutAMapSavesANewMapAndLinksIt) {
  QImage clip(80, 60, QImage::Format_RGB32);
  clip.fill(Qt::blue);
  QApplication::clipboard()->setImage(clip);
  // Nobody opens the menu in a test, so its enabled states are worked out by this call, after the
  // clipboard has been filled.
  page().UpdateMapMenu();
  EXPECT_TRUE(item("miPasteMap")->isEnabled());
  EXPECT_FALSE(item("miCopyMap")->isEnabled());
  item("miPasteMap")->trigger();
  // With no map files in the folder numbering starts at 1, and the paste posts the link itself.
  // The picture keeps the clipboard image's 80x60.
  EXPECT_EQ(prop("Map").toString(), QStringLiteral("MAP00001"));
  EXPECT_EQ(QImage(pics() + QStringLiteral("MAP00001.jpg")).size(), QSize(80, 60));
  page().UpdateMapMenu();
  EXPECT_TRUE(item("miCopyMap")->isEnabled());
}

TEST_F(ListingMapPage, PrintingWithoutAMapDeletesLastMap) {
  // A file left by an earlier print is planted first. If it stayed when the listing has no map,
  // the advert could show another property's map.
  WriteFileAtomically(pics() + QStringLiteral("LastMap.bmp"), "old");
  ASSERT_TRUE(form().AdvertTabs()->actions().saveMapWithFlag);
  form().AdvertTabs()->actions().saveMapWithFlag();
  EXPECT_FALSE(QFileInfo::exists(pics() + QStringLiteral("LastMap.bmp")));
  writeMap(QStringLiteral("MAP00003"), {800, 600});
  linkMap(QStringLiteral("MAP00003"), 500, 500);
  form().AdvertTabs()->actions().saveMapWithFlag();
  const QImage written(pics() + QStringLiteral("LastMap.bmp"), "BMP");
  ASSERT_EQ(written.size(), QSize(800, 600));
  // Position 500 on an 800x600 map is the point (400, 300). The large flag's picture starts 9
  // pixels left of it and ends 9 below it, which gives 391 and 309.
  const QPoint tipCorner(391, 309 - page().LargeFlag().height());
  // Inside the large flag's pennant, and on its pole.
  EXPECT_GT(qRed(written.pixel(tipCorner + QPoint(12, 6))), 180);
  EXPECT_LT(qGreen(written.pixel(tipCorner + QPoint(12, 6))), 90);
  EXPECT_LT(qGray(written.pixel(tipCorner + QPoint(9, 20))), 90);
}

TEST_F(ListingMapPage, GetAMapLinksTheProvidersMapUnposted) {
  QStringList call;
  // Stands in for the map provider: it notes what it was asked for and writes a picture to the
  // target, as a successful provider would.
  page().handOvers().showMapZone = [&](const QString &target, const QString &caption, const QString &number,
                                       const QString &street) {
    call = {target, caption, number, street};
    QImage map(40, 30, QImage::Format_RGB32);
    map.fill(Qt::gray);
    SavePicture(map, target, JpegOptions{80, false});
    return true;
  };
  btn("bbGetAMap")->click();
  // Stops the test here if the provider was not called, since the list would then be empty and
  // indexing it would be invalid.
  ASSERT_EQ(call.size(), 4);
  EXPECT_EQ(call[0], pics() + QStringLiteral("MAP00001.jpg"));
  EXPECT_EQ(call[1], QStringLiteral("Finding Map For: ") + property().field(QStringLiteral("Address")).asString());
  EXPECT_EQ(call[2], property().field(QStringLiteral("St_No")).asString());
  EXPECT_EQ(call[3], QStringLiteral("Main Street"));
  // The link is in the dataset's open edit, while the saved row still has no map.
  EXPECT_EQ(property().field(QStringLiteral("Map")).asString(), QStringLiteral("MAP00001"));
  EXPECT_EQ(prop("Map").toString(), QString());  // not posted
}

TEST_F(ListingMapPage, LoadMapFromFileTakesOnlyShortNamesInThePicturesFolder) {
  writeMap(QStringLiteral("Map12"));
  writeMap(QStringLiteral("Mapfarlong"));
  QTemporaryDir elsewhere;
  // Map9 is short enough, so its folder is the one reason to refuse it. Mapfarlong lies in the
  // right folder but has ten characters, so there the length decides.
  SavePicture(QImage(8, 8, QImage::Format_RGB32), elsewhere.filePath(QStringLiteral("Map9.jpg")), JpegOptions{});
  script->expect(QStringLiteral("openFile")).answer(Ok, elsewhere.filePath(QStringLiteral("Map9.jpg")));
  script->expect(QStringLiteral("message"), QStringLiteral("pictures folder"));
  btn("bbLoadMapFromFile")->click();
  script->expect(QStringLiteral("openFile")).answer(Ok, pics() + QStringLiteral("Mapfarlong.jpg"));
  script->expect(QStringLiteral("message"), QStringLiteral("at most 8 characters"));
  btn("bbLoadMapFromFile")->click();
  EXPECT_EQ(prop("Map").toString(), QString());
  script->expect(QStringLiteral("openFile")).answer(Ok, pics() + QStringLiteral("Map12.jpg"));
  btn("bbLoadMapFromFile")->click();
  // The name is stored in upper case although the file is called Map12.jpg, and it is posted at
  // once.
  EXPECT_EQ(prop("Map").toString(), QStringLiteral("MAP12"));
}

TEST_F(ListingMapPage, GoogleMapsOpensTheEncodedAddress) {
  kivoIni().writeString(QStringLiteral("Maps"), QStringLiteral("WebMapHost"), QStringLiteral("https://maps.example"));
  btn("bbGoogleMaps")->click();
  ASSERT_EQ(opened.size(), 1);
  const QString address = property().field(QStringLiteral("Address")).asString() + QStringLiteral(" NZ");
  // Spaces become plus signs and commas %2C, so "1 Main Street, Town NZ" is sent as
  // "1+Main+Street%2C+Town+NZ".
  const QString expected = QStringLiteral("https://maps.example/maps?f=q&hl=en&q=") +
                           QString(address).replace(u' ', u'+').replace(u',', QStringLiteral("%2C"));
  // The fully encoded form is compared because other forms may decode escapes, which would hide a
  // wrong encoding.
  EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded).toStdString(), expected.toStdString());
}

TEST_F(ListingMapPage, GoogleMapsSaysSoWhenTheDesktopCannotOpenTheMap) {
  kivoIni().writeString(QStringLiteral("Maps"), QStringLiteral("WebMapHost"), QStringLiteral("https://maps.example"));
  // Replaces the recorder from SetUp. The returned opener is not kept, so previousOpener still
  // holds the one that TearDown must restore.
  setUrlOpener([this](const QUrl &url) {
    opened << url;
    return false;
  });
  script->expect(QStringLiteral("message"), QStringLiteral("Could not open https://maps.example/maps"));
  btn("bbGoogleMaps")->click();
  script->verify();
  EXPECT_EQ(opened.size(), 1);
}

TEST_F(ListingMapPage, GetFromWebTakesOnlyWebAddresses) {
  // The address has to be refused before the download starts, so reaching this function is itself
  // a failure.
  page().handOvers().download = [](const QString &, const QString &) {
    ADD_FAILURE() << "nothing may be fetched";
    return false;
  };
  script->expect(QStringLiteral("input"), QStringLiteral("Enter URL")).answer(Ok, QStringLiteral("file:///etc/passwd"));
  script->expect(QStringLiteral("message"), QStringLiteral("Only http and https"));
  item("miGetFromWeb")->trigger();
  EXPECT_EQ(prop("Map").toString(), QString());
}

TEST_F(ListingMapPage, GoogleEarthGeocodesWritesTheKmlAndKeepsTheKeyOffTheClipboard) {
  test::TinyHttpServer http;
  kivoIni().writeString(QStringLiteral("Maps"), QStringLiteral("WebMapHost"), http.url(QString()));
  kivoIni().writeString(QStringLiteral("Maps"), QStringLiteral("GeocodeKey"), QStringLiteral("K3y_x"));
  const QString address = property().field(QStringLiteral("Address")).asString() + QStringLiteral(", New Zealand");
  // The route is keyed by the complete path and query, so the lookup has to encode the address and
  // pass the key exactly like this to get the coordinates.
  const QString query = QStringLiteral("/maps/geo?q=") +
                        QString(address).replace(u' ', u'+').replace(u',', QStringLiteral("%2C")) +
                        QStringLiteral("&output=csv&key=K3y_x");
  http.routes[query.toUtf8()] = {200, "200,8,-36.85,174.76", {}};
  // Acts as a search that finds no installed program. The page then asks whether to go on, and
  // after Yes the file is handed to the URL opener.
  page().handOvers().googleEarthProgram = [] { return QString(); };
  script->expect(QStringLiteral("message"), QStringLiteral("try to load anyway")).answer(Yes);
  script->expect(QStringLiteral("message"), QStringLiteral("Google Earth Pro License")).answer(Ok);
  item("aGoogleEarth")->trigger();
  ASSERT_EQ(opened.size(), 1) << query.toStdString();
  const QString kml = opened[0].toLocalFile();
  EXPECT_TRUE(kml.endsWith(QStringLiteral("/Vendara.kml")));
  QFile f(kml);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // The third value of the server's answer has to arrive unchanged as the latitude.
  EXPECT_TRUE(text.contains("<latitude>-36.85</latitude>"));
  const QByteArray name = QByteArray("<name>").append(ref().toUtf8()).append("</name>");
  EXPECT_TRUE(text.contains(name)) << text.toStdString();
  const QString clip = QApplication::clipboard()->text();
  // The lookup address is put on the clipboard without its key, since the user may paste that text
  // anywhere.
  EXPECT_TRUE(clip.contains(QStringLiteral("/maps/geo?q="))) << clip.toStdString();
  EXPECT_FALSE(clip.contains(QStringLiteral("K3y_x")));
}

TEST_F(ListingMapPage, GoogleEarthNotFoundAnsweredNoStops) {
  page().handOvers().googleEarthProgram = [] { return QString(); };
  // After No the page must stop before it opens anything, so no server or licence answer is
  // prepared here.
  script->expect(QStringLiteral("message"), QStringLiteral("try to load anyway")).answer(No);
  item("aGoogleEarth")->trigger();
  EXPECT_TRUE(opened.isEmpty());
}

}  // namespace listingmaptest
