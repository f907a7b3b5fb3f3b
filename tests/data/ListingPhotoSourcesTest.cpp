// Listing photo downloads: the eleven sites' addresses and local files, the sites each franchise is
// offered, and "Get Listing Photos" fetching from a loopback HTTP server.
#include "ListDataFixture.h"
#include "TinyHttpServer.h"

#include "data/listings/GalleryDS.h"
#include "data/listings/ListingPhotoDownload.h"
#include "data/listings/ListingPhotoSources.h"
#include "net/WebGetDownload.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

namespace kivo::test {
namespace ListingPhotoSourcesTest {

// Exercises the photo download code at two levels. The parameterised cases hand a filled-in
// context to PhotoDownloadsFor and compare the whole list of address and target pairs, without
// fetching anything. The later fixture adds listings to a database and lets GetListingPhotos drive
// the real downloader against a server inside the test. There the hooks answer for the site choice
// and the domain, and the download hook leaves its outcome in a fixture member for the test to
// read. Expected dialogs and their answers have to be scripted before the call that shows them.
QByteArray readFile(const QString &path) {
  QFile f(path);
  // A file that cannot be opened reads as an empty array, so comparing the result with a non-empty
  // photo also fails when the file is missing.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One photo expected: the path after the host and the file under the pictures root.
struct Expected {
  // Begins with a slash because it is joined straight to the host, and is already percent-encoded:
  // ref "A#1 x" is expected as "/images/A%231%20x.jpg".
  const char *path;
  // Relative to the pictures root and not encoded, so the same ref is expected on disk as "A#1
  // x.jpg".
  const char *target;
};

// The count is the number of photos asked for, not the number expected: RegionalAtMostThree asks
// for 5 and lists 3. An empty photo list means that the call must return nothing.
struct SourceCase {
  const char *name;
  int source;
  const char *ref;
  int count;
  bool custom;
  std::vector<Expected> photos;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SourceCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SourceCase &c, std::ostream *os) { *os << c.name; }

// The TEST_F cases below use this fixture without a parameter, so SetUp must not call GetParam().
class PhotoSourcesTest : public ::testing::TestWithParam<SourceCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(pictures.isValid());
    // The closing slash is part of the root, because targets are made by appending: root plus
    // "Pic2/A1.jpg".
    context.picturesRoot = pictures.path() + u'/';
    context.halventFolder = QStringLiteral("photos");
    context.recoAgency = QStringLiteral("AG7");
    context.propertyStuffId = QStringLiteral("99");
    context.realEnzSubLocation = QStringLiteral("ILS");
    // Knows a number for A1 alone. Any other ref gets an empty string, which for source 5 must
    // give no photos, as the row with B2 checks.
    context.portalNumber = [](const QString &ref) {
      return ref == QLatin1String("A1") ? QStringLiteral("4321") : QString();
    };
    // A host without a scheme, different for each source, so a lookup with the wrong source number
    // would show up in the address.
    context.domain = [](int source) { return QStringLiteral("site%1.test").arg(source); };
  }
  QTemporaryDir pictures;
  PhotoSourceContext context;
};

TEST_P(PhotoSourcesTest, AddressesAndLocalFiles) {
  const SourceCase &c = GetParam();
  context.customPhotos = c.custom;
  QList<PhotoDownload> expected;
  for (const Expected &e : c.photos)
    expected.append({QStringLiteral("http://site%1.test").arg(c.source) + QLatin1String(e.path),
                     context.picturesRoot + QLatin1String(e.target)});
  // The lists are compared in order, so a missing, extra or misplaced photo fails the row.
  EXPECT_EQ(PhotoDownloadsFor(c.source, QLatin1String(c.ref), c.count, context), expected);
}

// Photo 1 goes to the root and photo n to a PicN folder under the same file name; source 2 spells
// the folder in lower case. The address may be built from a changed ref while the file keeps the
// ref as typed: for source 9, "00123" gives /list_img/123/123_01.jpg but is stored as 00123.jpg.
// For source 2, KT12345 is looked up under KT/12, and the shorter KT123 under KT/other.
const SourceCase kSourceCases[] = {
    {"Maker", 0, "A1", 2, false, {{"/photos/A1.jpg", "A1.jpg"}, {"/photos/A1_2.jpg", "Pic2/A1.jpg"}}},
    {"Brackley",
     1,
     "A1",
     2,
     false,
     {{"/house_pics/A1_I.jpg", "A1.jpg"}, {"/HotPropertiesPhotos/A1_2.jpg", "Pic2/A1.jpg"}}},
    {"ThornellLongRef",
     2,
     "KT12345",
     2,
     false,
     {{"/KT/12/KT12345.jpg", "KT12345.jpg"}, {"/KT/12/KT12345_2.jpg", "pic2/KT12345.jpg"}}},
    {"ThornellShortRefCustom", 2, "KT123", 1, true, {{"/KT/other/KT123_custom.jpg", "KT123.jpg"}}},
    {"NationalPortal",
     3,
     "A1",
     2,
     false,
     {{"/listings/AG7/A1_1.jpg", "A1.jpg"}, {"/listings/AG7/A1_2.jpg", "Pic2/A1.jpg"}}},
    {"PropertyStuff", 4, "A1", 1, false, {{"/agency/99/main/A1_1.jpg", "A1.jpg"}}},
    {"RealEnzPortalNumber",
     5,
     "A1",
     2,
     false,
     {{"/edi/ILS/photos/4321-1.jpg", "A1.jpg"}, {"/edi/ILS/photos/4321-2.jpg", "Pic2/A1.jpg"}}},
    {"RealEnzNotFound", 5, "B2", 2, false, {}},
    {"RegionalAtMostThree",
     6,
     "A1",
     5,
     false,
     {{"/inc/pA1.jpg", "A1.jpg"}, {"/inc/pA1a.jpg", "Pic2/A1.jpg"}, {"/inc/pA1b.jpg", "Pic3/A1.jpg"}}},
    {"Agency", 7, "A1", 2, false, {{"/images/A1.jpg", "A1.jpg"}, {"/images/A1_2.jpg", "Pic2/A1.jpg"}}},
    {"AgencyRefEncoded", 7, "A#1 x", 1, false, {{"/images/A%231%20x.jpg", "A#1 x.jpg"}}},
    {"Dunmere",
     8,
     "A1",
     2,
     false,
     {{"/images/listing/400/A1-1.jpg", "A1.jpg"}, {"/images/listing/400/A1-2.jpg", "Pic2/A1.jpg"}}},
    {"PennardLeadingZeros",
     9,
     "00123",
     2,
     false,
     {{"/list_img/123/123_01.jpg", "00123.jpg"}, {"/list_img/123/123_02.jpg", "Pic2/00123.jpg"}}},
    {"PennardNotANumber", 9, "AB12", 1, false, {{"/list_img/AB12/AB12_01.jpg", "AB12.jpg"}}},
    {"Tessaly",
     10,
     "A1",
     3,
     false,
     {{"/images/prop/A1.jpg", "A1.jpg"},
      {"/images/prop/A1A.jpg", "Pic2/A1.jpg"},
      {"/images/prop/A1B.jpg", "Pic3/A1.jpg"}}},
    {"RefWithSlashRefused", 7, "A/1", 2, false, {}},
    {"RefWithDotsRefused", 7, "..", 1, false, {}},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sites, PhotoSourcesTest, ::testing::ValuesIn(kSourceCases),
                         [](const auto &row) { return std::string(row.param.name); });

// Source 2 would otherwise use "pic2". When the folder already exists as PIC2 the target must take
// that spelling, or a case-sensitive file system would end up with two folders for the same
// photos.
TEST_F(PhotoSourcesTest, AnExistingPictureFolderIsFoundInAnyCase) {
  ASSERT_TRUE(QDir().mkpath(pictures.path() + QStringLiteral("/PIC2")));
  const QList<PhotoDownload> d = PhotoDownloadsFor(2, QStringLiteral("KT12345"), 2, context);
  ASSERT_EQ(d.size(), 2);
  EXPECT_EQ(d[1].target, context.picturesRoot + QStringLiteral("PIC2/KT12345.jpg"));
  // Working out the targets must not create the lower-case folder either. The check relies on a
  // case-sensitive file system, since elsewhere PIC2 answers to this name too.
  EXPECT_FALSE(QDir(pictures.path() + QStringLiteral("/pic2")).exists());
}

// The second target ends in .bmp because that file is already there; with no bitmap, the Tessaly
// row above expects Pic2/A1.jpg for the same photo.
TEST_F(PhotoSourcesTest, TessalyKeepsAnExistingBitmap) {
  ASSERT_TRUE(QDir().mkpath(pictures.path() + QStringLiteral("/Pic2")));
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(pictures.path() + QStringLiteral("/Pic2/A1.bmp"), "BMP"));
  const QList<PhotoDownload> d = PhotoDownloadsFor(10, QStringLiteral("A1"), 2, context);
  ASSERT_EQ(d.size(), 2);
  EXPECT_EQ(d[1].target, context.picturesRoot + QStringLiteral("Pic2/A1.bmp"));
}

TEST(PhotoSourceDomains, SchemeAndPortFromTheSetting) {
  PhotoSourceContext c;
  QTemporaryDir root;
  c.picturesRoot = root.path() + u'/';
  c.domain = [](int source) {
    return source == 7 ? QStringLiteral("127.0.0.1:8080") : QStringLiteral("https://photos.example/");
  };
  // value(0) gives a default entry when the list is empty, so a refusal shows as a wrong address
  // instead of an index past the end.
  EXPECT_EQ(PhotoDownloadsFor(7, QStringLiteral("A1"), 1, c).value(0).url,
            QStringLiteral("http://127.0.0.1:8080/images/A1.jpg"));
  EXPECT_EQ(PhotoDownloadsFor(8, QStringLiteral("A1"), 1, c).value(0).url,
            QStringLiteral("https://photos.example/images/listing/400/A1-1.jpg"));
}

struct OfferCase {
  const char *name;
  const char *franchise;
  QList<int> offered;
};

class OfferedSourcesTest : public ::testing::TestWithParam<OfferCase> {};

TEST_P(OfferedSourcesTest, ByFranchise) {
  EXPECT_EQ(OfferedPhotoSources(QLatin1String(GetParam().franchise)), GetParam().offered);
}

// The lists are compared whole, so the order of the offer counts as well: Brackley's own site 1
// comes before 5, while Ostwick's 6 comes after it. "THORNELL" and "ostwick" check that the case
// of the name does not matter. An empty franchise is offered all eleven sites, an unknown one just
// the common 0, 3, 4 and 5.
INSTANTIATE_TEST_SUITE_P(Franchises, OfferedSourcesTest,
                         ::testing::Values(OfferCase{"None", "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                           OfferCase{"Brackley", "Brackley", {0, 3, 4, 1, 5}},
                                           OfferCase{"Thornell", "THORNELL", {0, 3, 4, 2, 5}},
                                           OfferCase{"Ostwick", "ostwick", {0, 3, 4, 5, 6}},
                                           OfferCase{"Merrow", "Merrow", {0, 3, 4, 5, 7}},
                                           OfferCase{"Pennard", "Pennard", {0, 3, 4, 5, 9}},
                                           OfferCase{"Tessaly", "Tessaly", {0, 3, 4, 5, 10}},
                                           OfferCase{"Other", "Harbour", {0, 3, 4, 5}}),
                         [](const auto &row) { return std::string(row.param.name); });

// "Get Listing Photos" over the Gallery module, downloading from a loopback server.
class GetListingPhotosTest : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    // Listing 2 gets the ref with a slash, so ticking 3, 2, 1 puts the refused listing between two
    // that are fetched.
    const char *refs[] = {"A0001", "A/9", "A0003"};
    for (int code = 1; code <= 3; ++code) {
      addRow("PROPERTY", {{"Code", 100 + code}, {"Street", "Main Street"}});
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", "Vendor"}});
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", refs[code - 1]},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", "A"},
                          {"ListType", "SOL"},
                          {"ListBy", "KH"}});
    }
    Create_ReportDS();
    gallery = std::make_unique<T__dmGallery>();
    gallery->ResetGallerySelection();
    gallery->OpenListings();
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The same encoded bytes are served and later compared with the saved file, so the download
    // has to store them unchanged.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
  }
  void TearDown() override {
    // The module is released before the base fixture takes down what it set up.
    gallery.reset();
    ListDataTest::TearDown();
  }

  // Site 7 on the loopback server; the download is the real downloader.
  TGetPhotosHooks hooks(int source, int count) {
    TGetPhotosHooks h;
    // The source is the return value and the number of photos goes out through the reference. A
    // source of -1 stands for a cancelled choice.
    h.chooseSource = [source, count](int &n) {
      n = count;
      return source;
    };
    // Gives the loopback address whatever site is asked for, so the path alone tells the sites
    // apart.
    h.domain = [this](int) { return server.url(QString()); };
    h.download = [this](const QStringList &sources, const QStringList &targets) {
      WebGetDownloader downloader;
      downloader.setFollowRedirects(false);
      results = downloader.run(sources, targets);
    };
    return h;
  }

  TinyHttpServer server;
  QByteArray jpeg;
  // Stays empty when the download hook is not called, so a test has to check the size before it
  // indexes.
  QList<WebGetResult> results;
  std::unique_ptr<T__dmGallery> gallery;
};

TEST_F(GetListingPhotosTest, FetchesTheTickedListingsAndRefusesASlash) {
  server.routes["/images/A0003.jpg"] = {200, jpeg, {}};
  server.routes["/images/A0001.jpg"] = {200, jpeg, {}};
  // /images/A0001_2.jpg is not there: 404.
  QFile old(pictures.filePath(QStringLiteral("A0001.jpg")));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  ScriptedDialogs d;
  d.expect("message", "A/9");
  d.expect("message", "Link up Listings/Photos now?").answer(No);
  // Two photos for each of the two accepted refs make four addresses, in tick order: both of
  // A0003, then both of A0001.
  const TGetPhotosResult r = GetListingPhotos(*gallery, {{3, 2, 1}, {}}, hooks(7, 2));
  EXPECT_EQ(r.refused, QStringList{"A/9"});
  EXPECT_EQ(r.sources, (QStringList{server.url("/images/A0003.jpg"), server.url("/images/A0003_2.jpg"),
                                    server.url("/images/A0001.jpg"), server.url("/images/A0001_2.jpg")}));
  ASSERT_EQ(results.size(), 4);
  EXPECT_TRUE(results[0].ok);
  EXPECT_FALSE(results[1].ok) << "404";
  EXPECT_TRUE(results[2].ok);
  // The two 404 answers count as requests too; the refused ref must not add a fifth.
  EXPECT_EQ(server.requests, 4);
  EXPECT_EQ(readFile(pictures.filePath(QStringLiteral("A0001.jpg"))), jpeg) << "an arriving photo replaces the file";
  EXPECT_EQ(readFile(pictures.filePath(QStringLiteral("A0003.jpg"))), jpeg);
  // A photo that was not found leaves no file behind, not even one holding the server's error
  // answer.
  EXPECT_FALSE(QFile::exists(pictures.filePath(QStringLiteral("Pic2/A0001.jpg"))));
}

// The hook would have answered 7, so a source of -1 shows that the action ended without taking a
// site from it.
TEST_F(GetListingPhotosTest, NothingTickedAsksForAListing) {
  ScriptedDialogs d;
  d.expect("message", "You need to select atleast one listing");
  const TGetPhotosResult r = GetListingPhotos(*gallery, {}, hooks(7, 2));
  EXPECT_EQ(r.source, -1);
  EXPECT_EQ(server.requests, 0);
}

TEST_F(GetListingPhotosTest, CancelledChoiceFetchesNothing) {
  ScriptedDialogs d;
  const TGetPhotosResult r = GetListingPhotos(*gallery, {{1}, {}}, hooks(-1, 2));
  EXPECT_TRUE(r.sources.isEmpty());
  EXPECT_EQ(server.requests, 0);
}

// The domain hook would answer for site 3 as well, so it is the unset setting named in the message
// that stops the action, before any request.
TEST_F(GetListingPhotosTest, UnsetSiteSettingEndsTheAction) {
  ScriptedDialogs d;
  d.expect("message", "RECOPhotoGet is not Set in IniSettings in System Maintence under Web");
  const TGetPhotosResult r = GetListingPhotos(*gallery, {{1}, {}}, hooks(3, 2));
  EXPECT_TRUE(r.sources.isEmpty());
  EXPECT_EQ(server.requests, 0);
}

// PhotoDownloadsFor returns nothing for source 5 without a portal number, as the table shows, but
// the whole action falls back to the listing's ref: A0001 is fetched as A0001-1.jpg. The reminder
// comes first, and answering Yes to the link question leads to the third message.
TEST_F(GetListingPhotosTest, RealEnzRemindsAndUsesTheRefWithoutANumber) {
  server.routes["/edi/ILS/photos/A0001-1.jpg"] = {200, jpeg, {}};
  ScriptedDialogs d;
  d.expect("message", "you need to specify the RealENZ internet listing number in Listing Enquiry");
  d.expect("message", "Link up Listings/Photos now?").answer(Yes);
  d.expect("message", "Check / Update Listing Photos is not available");
  const TGetPhotosResult r = GetListingPhotos(*gallery, {{1}, {}}, hooks(5, 1));
  EXPECT_EQ(r.sources, QStringList{server.url("/edi/ILS/photos/A0001-1.jpg")});
  EXPECT_EQ(readFile(pictures.filePath(QStringLiteral("A0001.jpg"))), jpeg);
}

}  // namespace ListingPhotoSourcesTest
}  // namespace kivo::test
