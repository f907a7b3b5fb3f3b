// A new user's afternoon with a listing's pictures, on the real forms: a photo pasted into the
// media folder, made photo 1, edited in the Image Manager into photo 2, the media shown as a
// rolling picture show, and the flag placed on the map. With KIVO_SHOT_DIR set, each step's
// window is saved there as a PNG.
#include "ListingEnquiryFixture.h"

#include "WhenShown.h"
#include "common/KivoINIFile.h"
#include "data/listings/ListingActions.h"
#include "data/listings/MediaDir.h"
#include "imaging/JpegCodec.h"
#include "listings/IMan.h"
#include "listings/IManSave.h"
#include "listings/ListingMap.h"
#include "listings/ListingMedia.h"
#include "listings/RollingPictureShow.h"
#include "speech/SpeechSynth.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

using namespace kivo;
using kivo::test::whenShown;

namespace listingmediatrytest {

// A photo with something to see: a sky, a lawn and a red house.
QImage housePhoto(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y,
                     y < size.height() * 3 / 5 ? qRgb(120, 170, 230 - y * 60 / size.height())
                                               : qRgb(60, 150 + x * 40 / size.width(), 60));
  for (int y = size.height() * 2 / 5; y < size.height() * 3 / 4; ++y)
    for (int x = size.width() / 3; x < size.width() * 2 / 3; ++x)
      image.setPixel(x, y, qRgb(190, 40, 30));
  return image;
}

class ListingMediaTry : public test::ListingEnquiryTest {
protected:
  QTemporaryDir mediaRoot;
  QString shots = qEnvironmentVariable("KIVO_SHOT_DIR");

  void SetUp() override {
    ListingEnquiryTest::SetUp();
    ASSERT_TRUE(mediaRoot.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), mediaRoot.path() + u'/');
    form().resize(1100, 760);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
  }
  void TearDown() override {
    QApplication::clipboard()->clear();
    delete IMan;
    delete IManSave;
    ListingEnquiryTest::TearDown();
  }
  void shot(QWidget *w, const char *name) {
    QApplication::processEvents();
    if (!shots.isEmpty()) {
      EXPECT_TRUE(w->grab().save(shots + QStringLiteral("/i18-media-%1.png").arg(QLatin1String(name))));
    }
  }
  TListingMedia &media() { return *form().MediaPage(); }
  QAction *menuItem(const char *name) {
    media().UpdateMediaMenu();
    auto *a = media().MediaMenu()->findChild<QAction *>(QLatin1String(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  QString ref() { return dm().Listings.field(QStringLiteral("Ref")).asString().trimmed(); }
  QString pics() const { return pictures.path() + u'/'; }
  void paste(const QImage &picture, const QString &name) {
    QApplication::clipboard()->setImage(picture);
    script->expect(QStringLiteral("input"), QStringLiteral("Enter FileName:")).answer(Ok, name);
    menuItem("miPaste")->trigger();
  }
};

TEST_F(ListingMediaTry, PastePhotoEditItShowTheMediaAndPlaceTheFlag) {
  pages()->setCurrentWidget(widget("tsMultiMedia"));
  auto *list = media().findChild<QTreeWidget *>(QStringLiteral("lvMedia"));
  ASSERT_NE(list, nullptr);

  // Two photos copied from elsewhere and pasted into the media folder.
  paste(housePhoto({1200, 800}), QStringLiteral("front"));
  paste(housePhoto({900, 900}).mirrored(true, false), QStringLiteral("garden"));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("1200x800"));
  shot(&form(), "1-pasted");
  auto *mediaPages = media().findChild<QTabWidget *>(QStringLiteral("pcMedia"));
  mediaPages->setCurrentIndex(1);
  EXPECT_EQ(media().ThumbFiles().size(), 2);
  shot(&form(), "2-thumbnails");
  mediaPages->setCurrentIndex(0);

  // "front" becomes photo 1 at the quick-conversion size, padded to 4:3.
  QSignalSpy repaints(&media(), &TListingMedia::picturesChanged);
  media().SelectFiles({QStringLiteral("front.jpg")});
  menuItem("miQuickPic1")->trigger();
  EXPECT_EQ(QImage(pics() + ref() + QStringLiteral(".jpg")).size(), QSize(640, 480));

  // "front" rotated in the Image Manager and saved as photo 2.
  whenShown<TIMan>([this](TIMan *manager) {
    manager->findChild<QAbstractButton *>(QStringLiteral("bbRotate"))->click();
    shot(manager, "3-image-manager");
    whenShown<TIManSave>([](TIManSave *save) {
      save->findChild<QRadioButton *>(QStringLiteral("rbJpeg"))->setChecked(true);
      save->findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    manager->findChild<QAbstractButton *>(QStringLiteral("bbSave"))->click();
    manager->reject();
  });
  menuItem("miConvertPic2")->trigger();
  EXPECT_EQ(QImage(pics() + QStringLiteral("Pic2/") + ref() + QStringLiteral(".jpg")).size(), QSize(800, 1200));
  EXPECT_EQ(repaints.count(), 2);

  // The rolling picture show over the media folder, closed with Esc.
  int shownFrom = -1;
  whenShown<TfRollingPictures>([this, &shownFrom](TfRollingPictures *show) {
    QTest::qWait(300);
    shownFrom = show->Current();
    shot(show, "4-rolling-show");
    QTest::keyClick(show, Qt::Key_Escape);
  });
  media().findChild<QAbstractButton *>(QStringLiteral("bbRollingPictureShow"))->click();
  EXPECT_GE(shownFrom, 0) << "the show never came up";

  // The flag dragged onto the map's centre.
  QImage mapPicture = housePhoto({800, 600});
  SavePicture(mapPicture, pics() + QStringLiteral("MAP00001.jpg"), JpegOptions{90, false});
  dm().Prop.edit();
  dm().Prop.field(QStringLiteral("Map")).setValue(QStringLiteral("MAP00001"));
  ASSERT_TRUE(dm().Prop.post());
  pages()->setCurrentWidget(widget("tsMap"));
  QApplication::processEvents();
  TListingMap &mapPage = *form().MapPage();
  QWidget *map = mapPage.findChild<QWidget *>(QStringLiteral("Map"));
  QWidget *flag = mapPage.HousePos();
  QWindow *window = form().windowHandle();
  const QPoint grab = flag->mapTo(&form(), QPoint(5, flag->height() - 5));
  // Offscreen the gesture starts the drag and returns at once; on a real window system the drag
  // would wait for the pointer the window system holds, which these synthetic events do not move.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    QTest::mouseMove(window, grab + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab);
  }
  QMimeData carried;
  carried.setData(QStringLiteral("application/x-kivo-map-flag"), "flag");
  const QPoint centre(map->width() / 2, map->height() / 2);
  QDragEnterEvent enter(centre, Qt::MoveAction, &carried, Qt::LeftButton, {});
  QApplication::sendEvent(map, &enter);
  QDropEvent drop(QPointF(centre), Qt::MoveAction, &carried, Qt::LeftButton, {});
  QApplication::sendEvent(map, &drop);
  EXPECT_NEAR(dm().Prop.field(QStringLiteral("PosX")).asInteger(), 500, 2);
  EXPECT_NEAR(dm().Prop.field(QStringLiteral("PosY")).asInteger(), 500, 2);
  shot(&form(), "5-flag-placed");
}

// An advert read aloud into a WAV file (kept in KIVO_SHOT_DIR when set, to be measured there).
TEST(ListingAdvertSpoken, AnAdvertBecomesAWavOfItsLength) {
  const QString advert = QStringLiteral(
      "Sunny family home in Main Street. Three bedrooms, two bathrooms and a "
      "double garage. Open home Sunday at two.");
  const SpeechResult spoken = SpeechSynth().synthesize(advert, {});
  ASSERT_TRUE(spoken.error.isEmpty()) << spoken.error.toStdString();
  ASSERT_GT(spoken.sampleRate, 0);
  const double seconds = double(spoken.pcm.size() / 2) / spoken.sampleRate;
  // About 20 words at espeak-ng's normal 175 a minute, with pauses at the full stops.
  EXPECT_GT(seconds, 4.0);
  EXPECT_LT(seconds, 20.0);
  EXPECT_GT(SpeechLevel(spoken.pcm, 0, spoken.pcm.size() / 2), 10);
  int sentences = 0;
  for (const SpeechEvent &e : spoken.events)
    sentences += e.kind == SpeechEvent::Sentence;
  EXPECT_EQ(sentences, 3);
  const QString shots = qEnvironmentVariable("KIVO_SHOT_DIR");
  QTemporaryDir scratch;
  const QString file = (shots.isEmpty() ? scratch.path() : shots) + QStringLiteral("/i18-media-advert.wav");
  QFile wav(file);
  ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
  wav.write(WavBytes(spoken.pcm, spoken.sampleRate));
  wav.close();
  EXPECT_EQ(QFileInfo(file).size(), 44 + spoken.pcm.size());
}

}  // namespace listingmediatrytest
