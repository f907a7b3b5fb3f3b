// The map provider's page rules: the filled street fields, the map path taken from the page and
// refused when it leaves the provider's folder, and taking the map (JPEG, PNG converted, 404).
#include "data/listings/MapZoneRules.h"

#include "TinyHttpServer.h"
#include "common/Permissions.h"
#include "common/SettingsEnv.h"
#include "imaging/JpegCodec.h"
#include "net/WebGetDownload.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QScopeGuard>

using namespace kivo;

namespace mapzonerulestest {

// The expected text is what is left of the street once it has been lowercased and cut at the
// listed word.
struct StreetRow {
  std::string name;
  QString street;
  QString expected;
};

// This fixture has the same name as the function under test and hides it inside the namespace, so
// the test body has to call it with the kivo:: prefix.
class MapZoneStreetName : public testing::TestWithParam<StreetRow> {};

TEST_P(MapZoneStreetName, CutsAtTheFirstListedWord) {
  EXPECT_EQ(kivo::MapZoneStreetName(GetParam().street), GetParam().expected);
}

// The order of the words matters: "Oak Grove Road" gives "oak grove" because Road is tried before
// Grove, where the first match by position would leave "oak". The search also matches inside a
// word, so "Pineroad Lane" is cut to "pineroad", and all text after the cut is dropped, as with
// East in the last row.
INSTANTIATE_TEST_SUITE_P(Words, MapZoneStreetName,
                         testing::Values(StreetRow{"OneWordThenStreet", "Queen Street", "queen"},
                                         StreetRow{"RoadTriedBeforeGrove", "Oak Grove Road", "oak grove"},
                                         StreetRow{"NoListedWord", "The Strand", "the strand"},
                                         StreetRow{"WordInsideAnotherNameCuts", "Pineroad Lane", "pineroad"},
                                         StreetRow{"GroveAlone", "Elm Grove", "elm"},
                                         StreetRow{"CutAnywhereNotOnlyAtTheEnd", "Great South Road East",
                                                   "great south"}),
                         test::RowName());

TEST(MapZoneStreetNumber, KeepsOnlyDigits) {
  EXPECT_EQ(MapZoneStreetNumber(QStringLiteral("12a")), QStringLiteral("12"));
  // The digits on both sides of the slash are joined, so "3/147B" becomes 3147 and not 147.
  EXPECT_EQ(MapZoneStreetNumber(QStringLiteral("3/147B")), QStringLiteral("3147"));
  EXPECT_EQ(MapZoneStreetNumber(QStringLiteral("Lot")), QString());
}

struct PathRow {
  std::string name;
  QString body;
  QString expected;  // empty: refused
};

// As with the street fixture, the class hides the function of the same name, hence the qualified
// call below.
class MapZoneImagePath : public testing::TestWithParam<PathRow> {};

TEST_P(MapZoneImagePath, TakesOnlyAPlainPathUnderTheMapFolder) {
  QString problem;
  EXPECT_EQ(kivo::MapZoneImagePath(GetParam().body, &problem), GetParam().expected);
  // The path and the problem text exclude each other: a refusal must give a reason, and an
  // accepted path must leave the text empty.
  EXPECT_EQ(problem.isEmpty(), !GetParam().expected.isEmpty()) << problem.toStdString();
}

// The path is taken from "maps/tmp/" up to the closing quote, or to the end of the text where no
// quote follows, and it keeps its case. A host in front of it is dropped. A parent folder, a
// query, a double slash, a blank or a missing file name refuses the whole path instead of
// shortening it.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MapZoneImagePath,
    testing::Values(
        PathRow{"ImageTag", "<p>x</p><img src=\"http://h/maps/tmp/ab12.jpg\" alt=\"map\">", "maps/tmp/ab12.jpg"},
        PathRow{"SubFolderAndUpperCase", "<img src=\"maps/tmp/2024/Map_7.PNG\">", "maps/tmp/2024/Map_7.PNG"},
        PathRow{"NoQuoteRunsToTheEnd", "see maps/tmp/x.jpg", "maps/tmp/x.jpg"},
        PathRow{"NoMap", "<html><body>Type an address</body></html>", ""},
        PathRow{"ParentFolder", "<img src=\"maps/tmp/../../etc/passwd\">", ""},
        PathRow{"OtherHostInQuery", "<img src=\"maps/tmp/x.jpg?u=http://evil\">", ""},
        PathRow{"DoubleSlash", "<img src=\"maps/tmp//evil.example/x.jpg\">", ""},
        PathRow{"FolderOnly", "<img src=\"maps/tmp/\">", ""}, PathRow{"Blank", "<img src=\"maps/tmp/a b.jpg\">", ""}),
    test::RowName());

TEST(MapZoneGauge, HiddenOnlyForMinusOneAndZero) {
  EXPECT_FALSE(MapZoneGaugeShown(-1));
  EXPECT_FALSE(MapZoneGaugeShown(0));
  EXPECT_TRUE(MapZoneGaugeShown(1));
  EXPECT_TRUE(MapZoneGaugeShown(100));
  // Minus two is shown, so the rule names two hidden values and is not a test for positive
  // numbers.
  EXPECT_TRUE(MapZoneGaugeShown(-2));
}

TEST(MapZonePng, ByExtensionInAnyCase) {
  EXPECT_TRUE(MapZoneIsPng(QStringLiteral("https://h/maps/tmp/a.PNG")));
  EXPECT_TRUE(MapZoneIsPng(QStringLiteral("https://h/maps/tmp/a.png")));
  EXPECT_FALSE(MapZoneIsPng(QStringLiteral("https://h/maps/tmp/a.jpg")));
  // A file merely called "png" has no extension, so the dot has to be part of the match.
  EXPECT_FALSE(MapZoneIsPng(QStringLiteral("https://h/maps/tmp/png")));
}

class MapZoneSettingsTest : public test::SettingsEnv {
protected:
  // Replaces the whole kivo.ini, so keys from an earlier call are gone. The reset comes after the
  // write so that the next read starts from the new text.
  void setIni(const QByteArray &text) {
    QDir().mkpath(config());
    writeFile(config() + QStringLiteral("kivo.ini"), text);
    resetKivoIni();
  }
};

// The host is missing from kivo.ini and comes from defaults.ini, while the organisation is in both
// files and the kivo.ini value wins. The two files spell section and key in different case, so the
// match must ignore it.
TEST_F(MapZoneSettingsTest, WorkstationOverridesTheInstallationDefaults) {
  writeFile(tmp.filePath(QStringLiteral("defaults.ini")),
            "[Maps]\nMapZoneHost=https://maps.example/\nMapZoneOrganisation=1234567\n");
  setIni("[maps]\nmapzoneorganisation=7654321\n");
  const MapZoneSettings s = ReadMapZoneSettings();
  // The slash at the end of the configured host is dropped, which keeps the page address below
  // from getting two in a row.
  EXPECT_EQ(s.host, QStringLiteral("https://maps.example"));
  EXPECT_EQ(s.organisation, QStringLiteral("7654321"));
  EXPECT_EQ(MapZoneGeocodePage(s), QStringLiteral("https://maps.example/manual2geocodesp?organisation=7654321"));
}

TEST_F(MapZoneSettingsTest, NoPageForAnUnusableHostOrNumber) {
  // An organisation of "12&x=1" would add a parameter of its own to the query, so a value that is
  // not a plain number gives no page at all.
  EXPECT_EQ(MapZoneGeocodePage({QStringLiteral("https://maps.example"), QStringLiteral("12&x=1")}), QString());
  EXPECT_EQ(MapZoneGeocodePage({QStringLiteral("file:///etc"), QStringLiteral("1234567")}), QString());
  EXPECT_EQ(MapZoneGeocodePage({QString(), QStringLiteral("1234567")}), QString());
}

// A map found through the provider goes to the next free "MAP" name of the pictures folder, or
// "MAP_" on an office install, so an office's maps never take a workstation's names.
TEST_F(MapZoneSettingsTest, NewMapTargetIsTheNextFreeNameOfItsInstall) {
  const QString pics = root() + QStringLiteral("pics/");
  QDir().mkpath(pics);
  setIni(QStringLiteral("[Setup]\nPicturesDir=%1\n").arg(pics).toUtf8());
  // Takes the first number, so the next free name has to be 2.
  SavePicture(QImage(8, 6, QImage::Format_RGB32), pics + QStringLiteral("MAP00001.jpg"), JpegOptions{});
  EXPECT_EQ(NewMapZoneTarget(), pics + QStringLiteral("MAP00002.jpg"));  // no user yet: a workstation
  CreateUserPermission();
  // The permission object is shared by the whole process. The guard frees it however the test
  // ends, so that a later test starts without a user again.
  const auto freeUser = qScopeGuard([] { FreeUserPermission(); });
  EXPECT_EQ(NewMapZoneTarget(), pics + QStringLiteral("MAP00002.jpg"));
  UserPermission()->OfficeInstall = true;
  // The office prefix has its own count: MAP00001.jpg exists, yet the number starts at 1. It has
  // four digits here instead of five, so both kinds of name are eight characters long.
  EXPECT_EQ(NewMapZoneTarget(), pics + QStringLiteral("MAP_0001.jpg"));
  setIni("[Setup]\nPicturesDir=\n");
  EXPECT_EQ(NewMapZoneTarget(), QString());  // no pictures folder
}

// Taking the map through the real downloader from a loopback server.
class MapZoneTake : public test::SettingsEnv {
protected:
  test::TinyHttpServer http;
  // Ends in a slash, so the tests can append a file name directly.
  QString folder;

  void SetUp() override {
    SettingsEnv::SetUp();
    folder = root() + QStringLiteral("pics/");
    QDir().mkpath(folder);
  }

  // Builds the picture in memory, so no source file lies in the folder whose contents the tests
  // compare. The 40 by 30 size is checked again after the PNG conversion.
  static QByteArray encoded(const char *format) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
  }

  // Adapts the downloader, which takes lists of sources and targets, to the one-file function that
  // TakeMapZoneImage expects. Each call uses a new downloader, so no state passes from one fetch
  // to the next.
  static MapZoneFetch fetcher() {
    return [](const QString &source, const QString &target, QString *message) {
      WebGetDownloader downloader;
      downloader.setTransferTimeout(10000);
      const WebGetResult r = downloader.run({source}, {target}).value(0);
      // The caller may pass no message pointer, so it is checked before the text is handed over.
      if (message)
        *message = r.message;
      return r.ok;
    };
  }

  QStringList files() const { return QDir(folder).entryList(QDir::Files); }
};

TEST_F(MapZoneTake, JpegIsSavedUnderTheTarget) {
  http.routes["/maps/tmp/m1.jpg"] = {200, encoded("JPG"), {}};
  QString message;
  EXPECT_TRUE(TakeMapZoneImage(http.url(QStringLiteral("/maps/tmp/m1.jpg")), folder + QStringLiteral("MAP00001.jpg"),
                               fetcher(), &message))
      << message.toStdString();
  // Comparing the whole list also shows that no second file was left beside the target.
  EXPECT_EQ(files(), QStringList{QStringLiteral("MAP00001.jpg")});
}

TEST_F(MapZoneTake, UpperCasePngIsConvertedToJpegAndNothingElseStays) {
  http.routes["/maps/tmp/M2.PNG"] = {200, encoded("PNG"), {}};
  QString message;
  // Stops the test on failure, since the checks below need the converted file.
  ASSERT_TRUE(TakeMapZoneImage(http.url(QStringLiteral("/maps/tmp/M2.PNG")), folder + QStringLiteral("MAP00002.jpg"),
                               fetcher(), &message))
      << message.toStdString();
  EXPECT_EQ(files(), QStringList{QStringLiteral("MAP00002.jpg")});
  QImageReader reader(folder + QStringLiteral("MAP00002.jpg"));
  // The reader looks at the content, so a PNG that was only renamed to .jpg would answer "png"
  // here.
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  EXPECT_EQ(reader.size(), QSize(40, 30));
}

// Neither address has a route on the server. Both extensions are tried because a PNG needs a
// conversion step that a JPEG does not.
TEST_F(MapZoneTake, NotFoundIsFalseAndLeavesNoFile) {
  QString message;
  EXPECT_FALSE(TakeMapZoneImage(http.url(QStringLiteral("/maps/tmp/gone.png")), folder + QStringLiteral("MAP3.jpg"),
                                fetcher(), &message));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
  // The message still holds the text of the first call, so it is not checked again here.
  EXPECT_FALSE(TakeMapZoneImage(http.url(QStringLiteral("/maps/tmp/gone.jpg")), folder + QStringLiteral("MAP3.jpg"),
                                fetcher(), &message));
  EXPECT_TRUE(files().isEmpty());
}

// The download itself succeeds with status 200 and only the decoding can fail. The fetched file
// must be gone then as well, not just the target.
TEST_F(MapZoneTake, PngThatIsNoPictureIsFalse) {
  http.routes["/maps/tmp/bad.png"] = {200, "<html>oops</html>", {}};
  EXPECT_FALSE(
      TakeMapZoneImage(http.url(QStringLiteral("/maps/tmp/bad.png")), folder + QStringLiteral("MAP4.jpg"), fetcher()));
  EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
}

}  // namespace mapzonerulestest
