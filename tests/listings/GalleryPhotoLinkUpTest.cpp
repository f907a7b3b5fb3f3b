// "Get Listing Photos" from the Gallery's own hooks: "Link up Listings/Photos now?" Yes runs the
// listing photo check (HasPhoto follows the pictures folder), No leaves the listings alone.
#include "ScriptedDialogs.h"
#include "data/ListDataFixture.h"

#include "data/listings/GalleryDS.h"
#include "db/BDESupport.h"
#include "listings/GalleryPhotos.h"

#include <QFile>
#include <QImage>

namespace kivo::test {
namespace GalleryPhotoLinkUpTest {

struct LinkUpCase {
  const char *name;
  DlgButton answer;
  bool hasPhoto1;  // A0001, whose photo is in the folder
  bool hasPhoto2;  // A0002, whose photo is not
};

class GalleryPhotoLinkUp : public ListDataTest, public ::testing::WithParamInterface<LinkUpCase> {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    if (HasFatalFailure())
      return;
    for (int code = 1; code <= 2; ++code) {
      addRow("PROPERTY", {{"Code", 100 + code}, {"Street", "Main Street"}});
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", "Vendor"}});
      // Both marked the wrong way round, as before the photos arrived.
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", QStringLiteral("A000%1").arg(code)},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", "A"},
                          {"ListType", "SOL"},
                          {"ListBy", "KH"},
                          {"HasPhoto", code == 2}});
    }
    Create_ReportDS();
    gallery = std::make_unique<T__dmGallery>();
    gallery->ResetGallerySelection();
    gallery->OpenListings();
  }
  void TearDown() override {
    gallery.reset();
    ListDataTest::TearDown();
  }
  static QVariant hasPhoto(int code) {
    return db::OpenQueryField(QStringLiteral("SELECT HasPhoto FROM LISTINGS WHERE Code = ?"), QStringLiteral("KIVO"),
                              {code});
  }

  std::unique_ptr<T__dmGallery> gallery;
};

TEST_P(GalleryPhotoLinkUp, TheAnswerDecidesWhetherTheListingPhotoCheckRuns) {
  TGetPhotosHooks hooks = GalleryPhotoHooks(nullptr);
  ASSERT_TRUE(hooks.linkUpPhotos);
  // The site choice and the download window stand aside: the photo "arrives" in the download.
  hooks.chooseSource = [](int &count) {
    count = 1;
    return 7;
  };
  hooks.domain = [](int) { return QStringLiteral("photos.example.test"); };
  QStringList fetched;
  hooks.download = [&fetched](const QStringList &sources, const QStringList &targets) {
    fetched = sources;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(targets.value(0), "JPG"));
  };
  ScriptedDialogs d;
  d.expect("message", "Link up Listings/Photos now?").answer(GetParam().answer);
  const TGetPhotosResult r = GetListingPhotos(*gallery, {{1}, {}}, hooks);
  EXPECT_TRUE(r.downloaded);
  EXPECT_EQ(fetched.size(), 1);
  EXPECT_TRUE(QFile::exists(pictures.filePath(QStringLiteral("A0001.jpg"))));
  EXPECT_FALSE(d.saw("message", "not available"));
  EXPECT_EQ(hasPhoto(1).toBool(), GetParam().hasPhoto1);
  EXPECT_EQ(hasPhoto(2).toBool(), GetParam().hasPhoto2);
}

INSTANTIATE_TEST_SUITE_P(Answers, GalleryPhotoLinkUp,
                         ::testing::Values(LinkUpCase{"Yes", Yes, true, false}, LinkUpCase{"No", No, false, true}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace GalleryPhotoLinkUpTest
}  // namespace kivo::test
