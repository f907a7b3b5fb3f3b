// A listing's map: flag positions, the rendered map with the large flag and "LastMap.bmp", web map
// addresses, the geocoder's replies (parsed strictly, fetched from a loopback server) and the KML.
#include "data/listings/ListingMapRules.h"

#include "TinyHttpServer.h"
#include "common/Dialogs.h"
#include "common/SettingsEnv.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace kivo;

namespace listingmaprulestest {

struct DropRow {
  std::string name;
  // In the map's own pixels, counted from its top left corner, not in the coordinates of the page
  // around it.
  QPoint drop;
  QSize map;
  int posX;
  int posY;
};

class FlagDrop : public testing::TestWithParam<DropRow> {};

// Positions are stored as thousandths of the map's width and height, so one stored value fits a
// map drawn at any size.
TEST_P(FlagDrop, StoresThousandthsDroppingTheFraction) {
  const FlagPosition p = FlagPositionFromDrop(GetParam().drop, GetParam().map);
  EXPECT_EQ(p.posX, GetParam().posX);
  EXPECT_EQ(p.posY, GetParam().posY);
}

// Both ends belong to the range: a drop on the far corner gives 1000, not 999. Fractions are cut,
// not rounded: 1 * 1000 / 7 is 142.86 and is stored as 142, where rounding would give 143.
INSTANTIATE_TEST_SUITE_P(Drops, FlagDrop,
                         testing::Values(DropRow{"Centre", {200, 150}, {400, 300}, 500, 500},
                                         DropRow{"TopLeft", {0, 0}, {400, 300}, 0, 0},
                                         DropRow{"BottomRight", {400, 300}, {400, 300}, 1000, 1000},
                                         DropRow{"FractionDropped", {1, 1}, {3, 7}, 333, 142}),
                         test::RowName());

// A drag counts as the flag only if its data has the flag's format and its source is either this
// page's flag or null. The cases below break one condition at a time.
TEST(FlagDrag, OnlyTheFlagsOwnDataFromItsOwnFlag) {
  QObject flag, otherFlag;
  // NewMapFlagMimeData returns a plain pointer which the test takes over. No QDrag is involved
  // here that would own and delete it.
  const std::unique_ptr<QMimeData> own(NewMapFlagMimeData());
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/MAP00001.jpg"))});
  QMimeData text;
  // The format's name as plain text must not pass: the data still has a text format, whatever its
  // words say.
  text.setText(QStringLiteral("application/x-kivo-map-flag"));
  QMimeData picture;
  picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
  // From this page's flag, or from outside the program (no source): the flag.
  EXPECT_TRUE(IsMapFlagDrag(own.get(), &flag, &flag));
  EXPECT_TRUE(IsMapFlagDrag(own.get(), nullptr, &flag));
  // Another page's flag, and anything else from anywhere.
  EXPECT_FALSE(IsMapFlagDrag(own.get(), &otherFlag, &flag));
  for (const QMimeData *foreign : {&file, &text, &picture}) {
    EXPECT_FALSE(IsMapFlagDrag(foreign, nullptr, &flag)) << foreign->formats().join(u',').toStdString();
    // The right source does not make up for the wrong data: foreign data is refused even when it
    // comes from this page's own flag.
    EXPECT_FALSE(IsMapFlagDrag(foreign, &flag, &flag)) << foreign->formats().join(u',').toStdString();
  }
  EXPECT_FALSE(IsMapFlagDrag(nullptr, &flag, &flag));
}

// The stored point turns into pixels first: 500 thousandths of 800 x 600 is (400, 300). The flag
// then goes 9 pixels left, and its top lies its height less 9 above the point: 300 - 32 + 9 = 277.
// The last argument is the flag's height.
TEST(FlagPlacement, LargeFlagOnARenderedMap) {
  EXPECT_EQ(LargeFlagTopLeft({500, 500}, {800, 600}, 32), QPoint(391, 309 - 32));
  // At the map's edge the result is not held inside the map: the left side lands at -9, and the
  // flag's lowest 9 rows fall below the picture.
  EXPECT_EQ(LargeFlagTopLeft({0, 1000}, {800, 600}, 20), QPoint(-9, 600 - 20 + 9));
}

// The small flag uses an inset of 5 where the large one uses 9, and adds the map's own place on
// the page: x is 10 + 200 - 5 = 205, y is 20 + 150 - 16 + 5 = 159.
TEST(FlagPlacement, SmallFlagTipLandsOnTheDropPoint) {
  const QRect map(10, 20, 400, 300);
  const QPoint drop(200, 150);
  const QPoint atDrop = SmallFlagTopLeftAtDrop(drop, map, 16);
  EXPECT_EQ(atDrop, QPoint(10 + 200 - 5, 20 + 150 - 16 + 5));
  // Redrawn from the stored position the flag stays where it was dropped.
  EXPECT_EQ(SmallFlagTopLeft(FlagPositionFromDrop(drop, map.size()), map, 16), atDrop);
}

class ListingMapFiles : public test::SettingsEnv {
protected:
  QString pics;
  QImage flag;

  // The base SetUp comes first because root() and config() are used right after it. The ini file
  // must be written before resetKivoIni(), so that settings read afterwards can find this
  // PicturesDir.
  void SetUp() override {
    SettingsEnv::SetUp();
    pics = root() + QStringLiteral("pics/");
    QDir().mkpath(pics);
    QDir().mkpath(config());
    writeFile(config() + QStringLiteral("kivo.ini"), (QStringLiteral("[Setup]\nPicturesDir=") + pics).toUtf8());
    resetKivoIni();
    // Its height of 20 enters the expected pixel positions below; changing it means changing them
    // too.
    flag = QImage(12, 20, QImage::Format_RGB32);
    flag.fill(Qt::red);
  }

  // JPEG is lossy even at quality 95, so tests should check the map's white with a bound such as
  // "above 200", not with an exact value.
  void writeMap(const QString &name, QSize size) {
    QImage map(size, QImage::Format_RGB32);
    map.fill(Qt::white);
    SavePicture(map, pics + name + QStringLiteral(".jpg"), JpegOptions{95, false});
  }
};

TEST_F(ListingMapFiles, RenderDrawsTheLargeFlagAtItsPlace) {
  writeMap(QStringLiteral("MAP00001"), {800, 600});
  QImage out;
  ASSERT_TRUE(RenderMapWithFlag(QStringLiteral("MAP00001"), FlagPosition{500, 500}, flag, out));
  EXPECT_EQ(out.size(), QSize(800, 600));
  // The flag's top left pixel: (400 - 9, 300 - 20 + 9) is (391, 289). Green tells red from white
  // here, because both have full red.
  const QPoint at(391, 309 - 20);
  EXPECT_EQ(QColor(out.pixel(at)).red(), 255);
  EXPECT_LT(QColor(out.pixel(at)).green(), 40);
  EXPECT_GT(QColor(out.pixel(at.x() - 2, at.y())).green(), 200);  // left of the flag: the map
  QImage plain;
  // Without a position the map is rendered alone, so the pixel that was flag before is now map.
  ASSERT_TRUE(RenderMapWithFlag(QStringLiteral("MAP00001"), std::nullopt, flag, plain));
  EXPECT_GT(QColor(plain.pixel(at)).green(), 200);
}

// A missing map still leaves a usable picture in out, 4 x 4 pixels, so callers must go by the
// return value and not by a null image. An empty map name fails in the same way.
TEST_F(ListingMapFiles, NoMapRendersFourByFourAndFalse) {
  QImage out;
  EXPECT_FALSE(RenderMapWithFlag(QStringLiteral("MAP00009"), FlagPosition{1, 1}, flag, out));
  EXPECT_EQ(out.size(), QSize(4, 4));
  EXPECT_FALSE(RenderMapWithFlag(QString(), std::nullopt, flag, out));
}

// The old file has to go even though nothing replaces it. Otherwise whoever reads LastMap.bmp next
// would get the map of an earlier listing.
TEST_F(ListingMapFiles, NoMapDeletesLastMapAndWritesNone) {
  WriteFileAtomically(pics + QStringLiteral("LastMap.bmp"), "old");
  EXPECT_FALSE(SaveMapWithFlag(QStringLiteral("MAP00009"), FlagPosition{500, 500}, flag));
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("LastMap.bmp")));
}

TEST_F(ListingMapFiles, SaveWritesABitmapOfTheMap) {
  writeMap(QStringLiteral("MAP00002"), {320, 240});
  WriteFileAtomically(pics + QStringLiteral("LastMap.bmp"), "old");
  ASSERT_TRUE(SaveMapWithFlag(QStringLiteral("MAP00002"), FlagPosition{500, 500}, flag));
  // Naming the format makes the load fail if the file holds a JPEG under a .bmp name.
  const QImage written(pics + QStringLiteral("LastMap.bmp"), "BMP");
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(320, 240));
  // The middle of 320 x 240 is (160, 120), so the flag's top left pixel is (151, 109).
  EXPECT_EQ(QColor(written.pixel(160 - 9, 120 - 20 + 9)).red(), 255);
}

struct UrlRow {
  std::string name;
  QString address;
  QString search;   // after the host
  QString geocode;  // after the host, without the key
};

class WebMapAddress : public testing::TestWithParam<UrlRow> {};

TEST_P(WebMapAddress, BlanksArePlusAndTheRestEncoded) {
  // The key holds an "&" on purpose: unencoded it would end the key parameter early, so the
  // request has to carry %26.
  const MapServiceSettings s{QStringLiteral("https://maps.example"), {}, {}, {}, QStringLiteral("k&y")};
  EXPECT_EQ(WebMapSearchUrl(s, GetParam().address), s.webMapHost + GetParam().search);
  // With false the address comes without the key, for showing or copying; with true it differs
  // only by the key at its end.
  EXPECT_EQ(GeocodeRequestUrl(s, GoogleEarthAddressText(GetParam().address), false), s.webMapHost + GetParam().geocode);
  EXPECT_EQ(GeocodeRequestUrl(s, GoogleEarthAddressText(GetParam().address), true),
            s.webMapHost + GetParam().geocode + QStringLiteral("&key=k%26y"));
}

// The search adds " NZ" to the address, while the geocoder's text adds ", New Zealand". In the raw
// address "&" would start a new parameter and "#" would cut off the rest, so they become %26 and
// %23. The letter a with macron is two UTF-8 bytes, C4 81, hence %C4%81.
INSTANTIATE_TEST_SUITE_P(Addresses, WebMapAddress,
                         testing::Values(UrlRow{"Blanks", "12 Queen Street", "/maps?f=q&hl=en&q=12+Queen+Street+NZ",
                                                "/maps/geo?q=12+Queen+Street%2C+New+Zealand&output=csv"},
                                         UrlRow{"AmpersandAndHash", "1&2 #B Rd", "/maps?f=q&hl=en&q=1%262+%23B+Rd+NZ",
                                                "/maps/geo?q=1%262+%23B+Rd%2C+New+Zealand&output=csv"},
                                         UrlRow{"Macron", QString::fromUtf8("3 M\u0101ori Way"),
                                                "/maps?f=q&hl=en&q=3+M%C4%81ori+Way+NZ",
                                                "/maps/geo?q=3+M%C4%81ori+Way%2C+New+Zealand&output=csv"}),
                         test::RowName());

struct ReplyRow {
  std::string name;
  QByteArray reply;
  bool ok;
};

class GeocodeReply : public testing::TestWithParam<ReplyRow> {};

// The result and the problem text exclude each other: a value comes with an empty problem, and a
// failure always explains itself.
TEST_P(GeocodeReply, NeedsFourValuesWithCoordinates) {
  QString problem;
  const std::optional<GeocodeResult> r = ParseGeocodeReply(GetParam().reply, &problem);
  EXPECT_EQ(r.has_value(), GetParam().ok) << problem.toStdString();
  EXPECT_EQ(problem.isEmpty(), GetParam().ok);
}

// Counting commas is not enough: the HTML row splits into four parts as well, but its parts are
// not coordinates. Latitude ends at 90, so 91 is refused although it is a number.
INSTANTIATE_TEST_SUITE_P(Replies, GeocodeReply,
                         testing::Values(ReplyRow{"Found", "200,8,-36.85,174.76", true},
                                         ReplyRow{"FoundWithLineEnd", "200,8,-36.85,174.76\r\n", true},
                                         ReplyRow{"NotFound", "602,0", false}, ReplyRow{"Empty", "", false},
                                         ReplyRow{"Html", "<html><body>a,b,c,d</body></html>", false},
                                         ReplyRow{"LatitudeOutOfRange", "200,8,91,10", false},
                                         ReplyRow{"Words", "200,8,north,east", false}),
                         test::RowName());

// Coordinates stay text. Blanks around them are trimmed, but "-36.850" keeps its last zero, which
// a trip through a number would lose.
TEST(GeocodeReply, CoordinatesKeptAsReceived) {
  const std::optional<GeocodeResult> r = ParseGeocodeReply(" 200,8, -36.850 ,174.76\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->latitude, QStringLiteral("-36.850"));
  EXPECT_EQ(r->longitude, QStringLiteral("174.76"));
}

// Climbs from the working folder until the golden file is found, so the test runs from any folder
// beneath the source tree. At the root cdUp() fails and the result is empty, which the caller
// reports.
QString kmlGolden() {
  for (QDir d = QDir::current();;) {
    if (QFileInfo::exists(d.filePath(QStringLiteral("tests/data/logic/data/maps/Listing.kml"))))
      return d.filePath(QStringLiteral("tests/data/logic/data/maps/Listing.kml"));
    if (!d.cdUp())
      return QString();
  }
}

TEST_F(ListingMapFiles, KmlMatchesTheGoldenFileWithEscapedText) {
  const QString file = tmp.filePath(QStringLiteral("Vendara.kml"));
  ASSERT_TRUE(WriteListingKml(file, QStringLiteral("L&12 <A>"), {QStringLiteral("-36.85"), QStringLiteral("174.76")},
                              GoogleEarthAddressText(QStringLiteral("12 Queen & King Street #3"))));
  const QString golden = kmlGolden();
  ASSERT_FALSE(golden.isEmpty()) << "tests/data/logic/data/maps/Listing.kml not found from the working folder";
  EXPECT_EQ(readFile(file), readFile(golden));
  // Pins the number of lines as well, so two files that were empty or cut short in the same way
  // could not pass as equal.
  EXPECT_EQ(readFile(file).count('\n'), 18);
  EXPECT_TRUE(ListingKmlFileName().endsWith(QStringLiteral("/Vendara.kml")));
}

// The geocoder over loopback: the route is the exact query expected, so a wrongly encoded
// address or a missing key answers 404.
class GeocodeOverHttp : public ListingMapFiles {
protected:
  test::TinyHttpServer http;
  // Declared after the server and therefore destroyed before it, as members go in reverse order.
  GeocodeLookup lookup;
  MapServiceSettings settings() const { return {http.url(QString()), {}, {}, {}, QStringLiteral("Tm4Rq8_k")}; }
  QString request(const QString &address) const {
    return GeocodeRequestUrl(settings(), GoogleEarthAddressText(address), true);
  }
};

TEST_F(GeocodeOverHttp, FoundAddressGivesTheCoordinates) {
  http.routes["/maps/geo?q=1%262+%23B+Rd%2C+New+Zealand&output=csv&key=Tm4Rq8_k"] = {200, "200,8,-36.85,174.76", {}};
  QString problem;
  const std::optional<GeocodeResult> r = lookup.run(request(QStringLiteral("1&2 #B Rd")), &problem);
  ASSERT_TRUE(r) << problem.toStdString();
  EXPECT_EQ(r->latitude, QStringLiteral("-36.85"));
  EXPECT_EQ(r->longitude, QStringLiteral("174.76"));
  // One lookup may cost one request only; a repeat or a second attempt would show here.
  EXPECT_EQ(http.requests, 1);
  // What is shown or copied has no key in it.
  EXPECT_FALSE(GeocodeRequestUrl(settings(), QStringLiteral("x"), false).contains(QStringLiteral("Tm4Rq8_k")));
}

// Both routes answer with status 200, so the failure has to come from reading the body. For a
// refused address the problem quotes the geocoder's reply, which gives the user its code.
TEST_F(GeocodeOverHttp, NotFoundAndHtmlAreErrors) {
  http.routes["/maps/geo?q=Nowhere%2C+New+Zealand&output=csv&key=Tm4Rq8_k"] = {200, "602,0", {}};
  http.routes["/maps/geo?q=Page%2C+New+Zealand&output=csv&key=Tm4Rq8_k"] = {200, "<html>x,y,z,w</html>", {}};
  QString problem;
  EXPECT_FALSE(lookup.run(request(QStringLiteral("Nowhere")), &problem));
  EXPECT_TRUE(problem.contains(QStringLiteral("602,0"))) << problem.toStdString();
  EXPECT_FALSE(lookup.run(request(QStringLiteral("Page")), &problem));
  EXPECT_FALSE(problem.isEmpty());
}

TEST_F(GeocodeOverHttp, RefusedConnectionIsAnErrorWithoutTheKey) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // Port 0 lets the system pick a free port. Its number must be read before close(), because a
  // server that is not listening reports 0. Nobody listens there afterwards, so the connection is
  // refused.
  const quint16 port = closed.serverPort();
  closed.close();
  QString problem;
  const MapServiceSettings s{QStringLiteral("http://127.0.0.1:%1").arg(port), {}, {}, {}, QStringLiteral("SECRETKEY")};
  EXPECT_FALSE(lookup.run(GeocodeRequestUrl(s, QStringLiteral("a"), true), &problem));
  EXPECT_FALSE(problem.isEmpty());
  // The key is part of the requested address, so an error text that quoted the address would show
  // it to the user.
  EXPECT_FALSE(problem.contains(QStringLiteral("SECRETKEY"))) << problem.toStdString();
}

TEST_F(GeocodeOverHttp, StallIsCancelledAndTimesOut) {
  // A server that accepts and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  const QString url = QStringLiteral("http://127.0.0.1:%1/maps/geo?q=a&output=csv").arg(silent.serverPort());
  QString problem;
  // run() does not return until the lookup ends, yet the timer still fires, so events are handled
  // while it waits. The lookup's own limit has to be longer than these 100 ms, or the problem
  // would name the timeout instead.
  QTimer::singleShot(100, &lookup, [this] { lookup.cancel(); });
  EXPECT_FALSE(lookup.run(url, &problem));
  EXPECT_TRUE(problem.contains(QStringLiteral("cancelled"))) << problem.toStdString();
  // The cancelled lookup must be finished completely, since the same object is used again for the
  // timeout.
  EXPECT_FALSE(lookup.isRunning());
  lookup.setTimeout(200);
  EXPECT_FALSE(lookup.run(url, &problem));
  EXPECT_TRUE(problem.contains(QStringLiteral("in time"))) << problem.toStdString();
}

// A local file is refused with a problem text, although Qt's network access could read file
// addresses.
TEST_F(GeocodeOverHttp, OnlyWebAddressesAreFetched) {
  QString problem;
  EXPECT_FALSE(lookup.run(QStringLiteral("file:///etc/passwd"), &problem));
  EXPECT_FALSE(problem.isEmpty());
}

}  // namespace listingmaprulestest
