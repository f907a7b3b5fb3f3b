// The "Photos" and "Photos 2" pages of Listing Enquiry on a fixture listing and pictures folder:
// the photos found by their calculated fields, the menu's enabling, swaps, sends, deletes,
// pastes, downloads, the media copy, the Image Manager hand-over and HasPhoto kept in step.
#include "ListingEnquiryFixture.h"

#include "common/KivoINIFile.h"
#include "data/listings/ListingMediaRules.h"
#include "data/listings/MediaDir.h"
#include "db/Query.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "listings/ListingPhotos.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace kivo;

namespace listingphotostest {

// Gives an empty array when the file cannot be opened, so a missing photo fails the caller's size
// check instead of stopping the test here.
QByteArray bytesOf(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The usual order in a test is: write the settings and photos, call page() to show the form,
// choose a photo with rightPress(), queue the expected dialogs on `script`, then trigger a menu
// item. Screens that would open elsewhere are replaced by hand-overs that record their arguments
// in the lists below.
class ListingPhotosPage : public test::ListingEnquiryTest {
protected:
  QTemporaryDir removable;
  QTemporaryDir other;
  QTemporaryDir media;
  // Null when the variable was not set at all, which TearDown tells apart from a variable set to
  // an empty value.
  QByteArray oldRemovable;
  // The arguments each recording hand-over received, in the order of the calls.
  QStringList shown, combined, online;
  // One pair for each call: the address asked for, then the target file.
  QList<QStringList> downloads;
  int mediaRefreshes = 0;

  void SetUp() override {
    ListingEnquiryTest::SetUp();
    ASSERT_TRUE(removable.isValid() && other.isValid() && media.isValid());
    oldRemovable = qgetenv("KIVO_REMOVABLE_DIR");
    // The environment belongs to the whole test process, so the old value is kept above and put
    // back in TearDown. This folder plays the removable drive.
    qputenv("KIVO_REMOVABLE_DIR", removable.path().toUtf8());
    kivoIni().writeString(QStringLiteral("setup"), QStringLiteral("MediaDir"), media.path() + u'/');
  }
  void TearDown() override {
    // The clipboard outlives the fixture; a picture left on it would turn Paste on in a later test
    // that expects it off.
    QApplication::clipboard()->clear();
    // isNull rather than isEmpty: a variable that was set to nothing is put back as such, not
    // removed.
    if (oldRemovable.isNull())
      qunsetenv("KIVO_REMOVABLE_DIR");
    else
      qputenv("KIVO_REMOVABLE_DIR", oldRemovable);
    ListingEnquiryTest::TearDown();
  }

  // The form shown on the "Photos" page, with recording hand-overs.
  TListingPhotos &page() {
    // The form is shown on the first call and later calls just return the same page. Settings the
    // page reads while opening must therefore be written before the first call.
    TListingPhotos &p = *form().PhotoPages();
    // item() comes through here each time. Without this guard it would put the recorders back over
    // a hand-over that a test has replaced with its own.
    if (!opened) {
      opened = true;
      p.handOvers().showLargePhoto = [this](const QString &file) { shown << file; };
      p.handOvers().imageCombiner = [this](const QString &file) { combined << file; };
      p.handOvers().photosOnline = [this](const QString &ref) { online << ref; };
      p.handOvers().download = [this](const QString &source, const QString &target) {
        // Reports success but writes no file. A test that needs the downloaded photo to exist has
        // to replace this hand-over.
        downloads << QStringList{source, target};
        return true;
      };
      p.handOvers().refreshMedia = [this] { ++mediaRefreshes; };
      form().show();
      pages()->setCurrentWidget(widget("tsPhotos"));
      // Lets the showing and the page change take effect before a test looks at the controls or
      // presses them.
      QApplication::processEvents();
    }
    return p;
  }
  bool opened = false;

  TListingPhotoPic *pic(int n) {
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid during the lookup.
    return widget<TListingPhotoPic>(QStringLiteral("dbpicPic%1").arg(n).toLatin1().constData());
  }
  // The photo menu's items (the map page has items of the same captions).
  QAction *item(const char *name) {
    // Searches under the photo page and not the whole form. A missing item is reported here and
    // returned as null, so the caller's use of it would crash right after the message.
    QAction *found = page().findChild<QAction *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << "no item " << name;
    return found;
  }
  // Trimmed because the value goes into file names, where padding from the field would give
  // another path.
  QString ref() { return dm().Listings.field(QStringLiteral("Ref")).asString().trimmed(); }
  QString pics() const { return pictures.path() + u'/'; }
  // Photo n of the shown listing written as a picture of that size and colour; `folder`
  // overrides the sub-folder's spelling.
  QString writePhoto(int n, QSize size, QColor colour = Qt::red, const char *ext = "jpg", QString folder = QString()) {
    // Photo 1 lies directly in the pictures folder and the others in a sub-folder of their own:
    // photo 3 becomes Pic3/<Ref>.jpg. A folder passed by the caller is used as spelt, even for
    // photo 1.
    if (folder.isEmpty() && n > 1)
      folder = QStringLiteral("Pic%1").arg(n);
    const QString dir = pics() + (folder.isEmpty() ? QString() : folder + u'/');
    EXPECT_TRUE(QDir().mkpath(dir));
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString file = dir + ref() + u'.' + QLatin1String(ext);
    // JPEG is lossy, so the colour read back is close to the one written but need not equal it.
    SavePicture(image, file, JpegOptions{90, false});
    return file;
  }
  // Reads the middle pixel, away from any border. Tests compare it with limits such as "red above
  // 200" because of the JPEG loss.
  static QRgb centre(const QString &file) {
    const QImage image = LoadPicture(file);
    return image.pixel(image.width() / 2, image.height() / 2);
  }
  // Makes photo n the one the menu items act on. It only presses; the items are triggered directly
  // afterwards, without the menu having to be open.
  void rightPress(int n) { QTest::mousePress(pic(n), Qt::RightButton, {}, QPoint(5, 5)); }
  // Reads the row in the table, not the dataset's current record, so a change that is still being
  // edited does not show here.
  QVariant storedListing(const char *field) {
    return stored(QStringLiteral("LISTINGS"), dm().Listings.field(QStringLiteral("Code")).asInteger(),
                  QLatin1String(field));
  }
};

TEST_F(ListingPhotosPage, PhotosFollowTheirFieldsAndFoldersInAnyCase) {
  writePhoto(1, {400, 300});
  // The calculated field says "PIC12/<Ref>"; the folder on disk is spelt another way.
  const QString twelve = writePhoto(12, {400, 300}, Qt::blue, "jpg", QStringLiteral("pic12"));
  writePhoto(3, {400, 300}, Qt::green);
  page();
  // Photo 1 hangs on Ref itself, while photos 2 to 19 each have a calculated field, such as
  // pic12file for photo 12.
  for (int n = 1; n <= 19; ++n) {
    ASSERT_NE(pic(n), nullptr);
    EXPECT_EQ(pic(n)->Number(), n);
    EXPECT_EQ(page().PictureControl(n), pic(n));
    EXPECT_EQ(pic(n)->DataField(), n == 1 ? QStringLiteral("Ref") : QStringLiteral("pic%1file").arg(n));
  }
  // The split between the pages falls after photo 9, so both sides of it are checked.
  EXPECT_TRUE(widget("tsPhotos")->isAncestorOf(pic(9)));
  EXPECT_TRUE(widget("tsPhotos2")->isAncestorOf(pic(10)));
  EXPECT_TRUE(widget("tsPhotos2")->isAncestorOf(pic(19)));
  // The path found carries the folder's spelling on disk, "pic12", not the field's.
  EXPECT_EQ(pic(12)->GetPictureFileName(), twelve);
  // The name is the bare Ref, without folder or extension.
  EXPECT_EQ(pic(3)->PictureName(), ref());
  EXPECT_TRUE(pic(2)->GetPictureFileName().isEmpty());
  EXPECT_EQ(widget<QLineEdit>("dbePic3")->toolTip(), QStringLiteral("Picture 3 Comment"));
  // Another listing shows its own (missing) photos.
  const QString first = ref();
  // Picks whichever of the two listings is not the current one, so that the record really moves.
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Ref"), first == QStringLiteral("L00101") ? "L00102" : "L00101"));
  QApplication::processEvents();
  EXPECT_NE(pic(12)->PictureName(), first);
  EXPECT_TRUE(pic(12)->GetPictureFileName().isEmpty());
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Ref"), first));
  QApplication::processEvents();
  // Coming back finds the photo again, so the empty result for the other listing was not left
  // standing in the control.
  EXPECT_EQ(pic(12)->GetPictureFileName(), twelve);

  const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
  // The pictures of both pages are saved just when the variable is set; an ordinary run skips
  // this.
  if (!dir.isEmpty()) {
    form().resize(1000, 760);
    QApplication::processEvents();
    EXPECT_TRUE(form().grab().save(dir + QStringLiteral("/i18-photos-page1.png")));
    pages()->setCurrentWidget(widget("tsPhotos2"));
    QApplication::processEvents();
    EXPECT_TRUE(form().grab().save(dir + QStringLiteral("/i18-photos-page2.png")));
  }
}

TEST_F(ListingPhotosPage, ClickShowsAnExistingPhotoLargeOnly) {
  const QString one = writePhoto(1, {400, 300});
  page();
  QTest::mouseClick(pic(1), Qt::LeftButton, {}, QPoint(10, 10));
  // Photo 2 has no file, so this click must add nothing to `shown`.
  QTest::mouseClick(pic(2), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(shown, QStringList{one});
}

TEST_F(ListingPhotosPage, RightPressMakesThePopupPhotoAndItsFolder) {
  page();
  // Checked first, so that the folder found below can only come from the press.
  ASSERT_FALSE(QFileInfo::exists(pics() + QStringLiteral("Pic7")));
  rightPress(7);
  EXPECT_EQ(page().PopupPhoto(), pic(7));
  EXPECT_TRUE(QFileInfo(pics() + QStringLiteral("Pic7")).isDir());
}

TEST_F(ListingPhotosPage, ContextMenuOpensOnThePressedPhotoWithItsEnabling) {
  // Photo 1 exists and photo 11 does not, so their menus differ in both items checked below.
  writePhoto(1, {400, 300});
  page();
  rightPress(1);
  // Leaves the menu in the state for photo 1, with the web download off. If opening it on photo 11
  // did not work the enabling out again, that old state would still show.
  page().UpdatePhotoMenu();
  ASSERT_FALSE(item("miPhotoGetFromWeb")->isEnabled());
  // A right press on photo 11, then the menu as the user opens it there.
  rightPress(11);
  // The press above does not bring the menu up by itself in the test, so the context event is sent
  // as well, with its global position taken from the control.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), pic(11)->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(pic(11), &menuEvent);
  QApplication::processEvents();
  EXPECT_TRUE(page().PhotoMenu()->isVisible());
  EXPECT_EQ(page().PopupPhoto(), pic(11));
  EXPECT_TRUE(item("miPhotoGetFromWeb")->isEnabled());
  EXPECT_FALSE(item("miPhotoDelete")->isEnabled());
  // Closed here so that the open popup does not reach into the next test.
  page().PhotoMenu()->hide();
}

TEST_F(ListingPhotosPage, StretchFollowsCorrectAspectImages) {
  // Written before page(), since the check box takes its starting state from it. A "0" here means
  // the aspect is not kept, so Stretch starts ticked.
  kivoIni().writeString(QStringLiteral("reports"), QStringLiteral("CorrectAspectImages"), QStringLiteral("0"));
  page();
  auto *stretch = widget<QCheckBox>("cbStretchPhotos");
  EXPECT_TRUE(stretch->isChecked());
  EXPECT_FALSE(pic(4)->MaintainAspect());
  stretch->setChecked(false);
  EXPECT_TRUE(pic(4)->MaintainAspect());
  // Photo 17 is on the second page: one check box governs both pages.
  EXPECT_TRUE(pic(17)->MaintainAspect());
}

TEST_F(ListingPhotosPage, WhiteBordersUnlessTurnedOff) {
  // With no setting written, borders are added.
  EXPECT_TRUE(AddWhiteBorders());
  kivoIni().writeString(QStringLiteral("reports"), QStringLiteral("AddWhiteBorders"), QStringLiteral("0"));
  EXPECT_FALSE(AddWhiteBorders());
  // The section is spelt "Reports" here and "reports" above, and the new value still wins, so
  // section names match in any case. The setting is also read afresh on each call.
  kivoIni().writeString(QStringLiteral("Reports"), QStringLiteral("AddWhiteBorders"), QStringLiteral("1"));
  EXPECT_TRUE(AddWhiteBorders());
}

// --- The menu's enabling ---

struct MenuRow {
  std::string name;
  QSize photo;            // invalid: photo 2 missing
  int clipboard;          // 0 nothing, 1 bitmap, 2 a copied ".JPG" file, 3 a copied ".png" file
  const char *otherDesc;  // [ListingEnquiry] SendMediaToDesc
  // `exists` stands for the items that need a photo, and its opposite for the web download.
  // `paste` and `other` have their own columns because they do not depend on the photo.
  bool exists, fixAspect, paste, other;
};

// The page fixture is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PhotoMenuOnPage : public ListingPhotosPage, public testing::WithParamInterface<MenuRow> {};

TEST_P(PhotoMenuOnPage, ItemsFollowThePhotoAndTheClipboard) {
  const MenuRow &row = GetParam();
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaToDesc"),
                        QLatin1String(row.otherDesc));
  page();
  // A row with `{}` has an invalid size and so leaves photo 2 unwritten.
  if (row.photo.isValid())
    writePhoto(2, row.photo);
  if (row.clipboard == 1) {
    QImage clip(20, 10, QImage::Format_RGB32);
    clip.fill(Qt::blue);
    QApplication::clipboard()->setImage(clip);
  } else if (row.clipboard > 1) {
    // The copied file is never created. The enabling goes by its name, and ".JPG" in capitals
    // counts as JPEG.
    const QString file = pics() + (row.clipboard == 2 ? QStringLiteral("copied.JPG") : QStringLiteral("copied.png"));
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
  }
  rightPress(2);
  // Comes after the clipboard is filled and the photo pressed, because the enabling is worked out
  // from both as they stand at this moment.
  page().UpdatePhotoMenu();
  for (const char *name : {"miPhotoCopy", "miPhotoView", "miPhotoAddToMedia", "miPhotoDelete"})
    EXPECT_EQ(item(name)->isEnabled(), row.exists) << name;
  EXPECT_EQ(item("miPhotoSendTo")->isEnabled(), row.exists);
  EXPECT_EQ(item("miPhotoGetFromWeb")->isEnabled(), !row.exists);
  EXPECT_EQ(item("miPhotoFixAspect")->isEnabled(), row.fixAspect);
  EXPECT_EQ(item("miPhotoPaste")->isEnabled(), row.paste);
  EXPECT_EQ(item("miPhotoSendToOther")->isEnabled(), row.other);
  // The caption is checked only when a description is set, as the item then takes it for its text.
  if (row.other) {
    EXPECT_EQ(item("miPhotoSendToOther")->text(), QLatin1String(row.otherDesc));
  }
}

INSTANTIATE_TEST_SUITE_P(Facts, PhotoMenuOnPage,
                         testing::Values(MenuRow{"Missing", {}, 0, "", false, false, false, false},
                                         MenuRow{"ExistsFourByThree", {400, 300}, 0, "", true, false, false, false},
                                         MenuRow{"ExistsTwoByOne", {400, 200}, 0, "", true, true, false, false},
                                         MenuRow{"MissingBitmapOnClipboard", {}, 1, "", false, false, true, false},
                                         MenuRow{"MissingJpegFileCopied", {}, 2, "", false, false, true, false},
                                         MenuRow{"MissingPngFileCopied", {}, 3, "", false, false, false, false},
                                         MenuRow{
                                             "OtherTargetNamed", {400, 300}, 0, "USB Stick", true, false, false, true}),
                         [](const auto &row) { return row.param.name; });

// --- Swapping ---

TEST_F(ListingPhotosPage, SwapOffersOtherExistingPhotosAndRefusesDifferentKinds) {
  // Three colours and two file kinds, so that the content of each file tells whether it was moved.
  const QString one = writePhoto(1, {400, 300}, Qt::red);
  const QString two = writePhoto(2, {400, 300}, Qt::blue);
  const QString three = writePhoto(3, {400, 300}, Qt::green, "bmp");
  page();
  rightPress(1);
  // Offers the places that hold a photo, without the pressed one: 2 and 3 show, 1 is the photo
  // itself and 4 is empty.
  page().UpdateSwapMenu();
  EXPECT_FALSE(item("miSwapPic1")->isVisible());
  EXPECT_TRUE(item("miSwapPic2")->isVisible());
  EXPECT_TRUE(item("miSwapPic3")->isVisible());
  EXPECT_FALSE(item("miSwapPic4")->isVisible());

  // The expected message is queued before the trigger because the dialog comes up, and must be
  // answered, inside that call.
  script->expect(QStringLiteral("message"), QStringLiteral("Sorry you can only swap files if they are the same type"));
  item("miSwapPic3")->trigger();
  // The refused swap leaves both files as they were and does not begin an edit of the listing.
  EXPECT_GT(qRed(centre(one)), 200);
  EXPECT_GT(qGreen(centre(three)), 100);
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);

  item("miSwapPic2")->trigger();
  // The contents change places while the paths stay: file one is now blue and file two red.
  EXPECT_GT(qBlue(centre(one)), 200);
  EXPECT_LT(qRed(centre(one)), 60);
  EXPECT_GT(qRed(centre(two)), 200);
  // A swap that went through leaves the listing in Edit, not yet posted, unlike the refusal above.
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Edit);
}

// --- Sending ---

TEST_F(ListingPhotosPage, FloppyGetsPhotoFiveWithItsNumberAndPhotoOneByItsName) {
  const QString five = writePhoto(5, {400, 300}, Qt::blue);
  const QString one = writePhoto(1, {400, 300});
  page();
  rightPress(5);
  item("miPhotoSendToFloppy")->trigger();
  // Photo 5 gets "_5" after the Ref, since its own file name is the same as photo 1's.
  const QString sent5 = removable.path() + u'/' + ref() + QStringLiteral("_5.jpg");
  ASSERT_TRUE(QFileInfo::exists(sent5));
  EXPECT_EQ(QFileInfo(sent5).size(), QFileInfo(five).size());
  rightPress(1);
  item("miPhotoSendToFloppy")->trigger();
  EXPECT_TRUE(QFileInfo::exists(removable.path() + u'/' + ref() + QStringLiteral(".jpg")));
  EXPECT_FALSE(QFileInfo::exists(removable.path() + u'/' + ref() + QStringLiteral("_1.jpg")));
  // Counting the files catches an extra copy under some other name, which the checks by name would
  // miss.
  EXPECT_EQ(QDir(removable.path()).entryList(QDir::Files).size(), 2);
  // The original is still there: sending copies and does not move.
  EXPECT_TRUE(QFileInfo::exists(one));
}

TEST_F(ListingPhotosPage, OtherTargetUnsetDoesNothingMissingSaysCouldNotFind) {
  writePhoto(4, {400, 300});
  page();
  rightPress(4);
  item("miPhotoSendToOther")->trigger();  // unset: nothing, no question
  // No dialog came up at all, so an unset target is passed over in silence.
  EXPECT_TRUE(script->seen().isEmpty());
  const QString gone = other.path() + QStringLiteral("/nowhere");
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaTo"), gone);
  script->expect(QStringLiteral("message"), QStringLiteral("Could Not Find ") + gone);
  item("miPhotoSendToOther")->trigger();
  // The missing target is reported, not created.
  EXPECT_FALSE(QFileInfo::exists(gone));
  // The page is not opened again after this change, so the target is read from the settings at
  // each trigger.
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaTo"), other.path());
  item("miPhotoSendToOther")->trigger();
  EXPECT_TRUE(QFileInfo::exists(other.path() + u'/' + ref() + QStringLiteral("_4.jpg")));
}

// --- Deleting ---

struct DeleteRow {
  std::string name;
  DlgButton answer;
  // Whether the file must still be there after the answer.
  bool kept;
};

class PhotoDelete : public ListingPhotosPage, public testing::WithParamInterface<DeleteRow> {};

TEST_P(PhotoDelete, OnlyYesDeletes) {
  const QString six = writePhoto(6, {400, 300});
  page();
  rightPress(6);
  // The question carries the full path, so the test also proves that the pressed photo is the one
  // about to go.
  script->expect(QStringLiteral("message"), QStringLiteral("Delete the picture ") + six + u'?')
      .answer(GetParam().answer);
  item("miPhotoDelete")->trigger();
  EXPECT_EQ(QFileInfo::exists(six), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Answers, PhotoDelete, testing::Values(DeleteRow{"No", No, true}, DeleteRow{"Yes", Yes, false}),
                         [](const auto &row) { return row.param.name; });

// A sale of the listing takes its Ref as the sale's Picture and shows the listing's photo files:
// those stay when the listing's photo is deleted, whatever the spelling of the sale's Picture. A
// sale showing another picture does not hold the listing's files.
TEST_F(ListingPhotosPage, DeletingAPhotoASaleShowsKeepsTheFile) {
  const QString one = writePhoto(1, {400, 300});
  const QString three = writePhoto(3, {400, 300});
  page();
  // Stores HasPhoto as true beforehand, so that the check after the loop shows it was kept.
  page().UpdateHasPhoto();
  // The sale's Picture is the Ref in small letters with a blank behind it, for instance "l00101 ",
  // and must still match.
  addRow("SALES",
         {{"Code", 900}, {"Ref", QVariant(ref())}, {"Picture", QVariant(ref().toLower() + u' ')}, {"Property", 200}});
  // Photo 3 is tried as well as photo 1: a sale holds the listing's other photos too, although its
  // Picture names just the Ref.
  for (int n : {1, 3}) {
    const QString file = n == 1 ? one : three;
    SCOPED_TRACE(n);
    rightPress(n);
    script->expect(QStringLiteral("message"), QStringLiteral("Delete the picture ") + file + u'?').answer(Yes);
    // This second message follows the Yes: the user is told why the file stays.
    script->expect(QStringLiteral("message"), QStringLiteral("is a sale's too")).answer(Ok);
    item("miPhotoDelete")->trigger();
    EXPECT_TRUE(QFileInfo::exists(file));
  }
  EXPECT_TRUE(storedListing("HasPhoto").toBool());

  // Points the sale at another picture directly in the table. The next delete has to look the sale
  // up anew to see it.
  db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE SALES SET Picture = :p WHERE Code = :code"),
                     {{QStringLiteral("p"), QStringLiteral("RS900")}, {QStringLiteral("code"), 900}});
  rightPress(3);
  script->expect(QStringLiteral("message"), QStringLiteral("Delete the picture ") + three + u'?').answer(Yes);
  item("miPhotoDelete")->trigger();
  // With the sale no longer on this Ref, the same photo that was kept in the loop is now deleted.
  EXPECT_FALSE(QFileInfo::exists(three));
}

// --- Pasting ---

TEST_F(ListingPhotosPage, PasteOverAnExistingPhotoIsRefused) {
  // The photo is red and the clipboard picture blue, so an overwrite would show in the colour even
  // if the file size happened to match.
  const QString one = writePhoto(1, {400, 300}, Qt::red);
  const qint64 size = QFileInfo(one).size();
  QImage clip(1000, 500, QImage::Format_RGB32);
  clip.fill(Qt::blue);
  QApplication::clipboard()->setImage(clip);
  page();
  rightPress(1);
  script->expect(QStringLiteral("message"),
                 QStringLiteral("You need to delete the existing picture if you want to paste from clipboard"));
  item("miPhotoPaste")->trigger();
  EXPECT_EQ(QFileInfo(one).size(), size);
  EXPECT_GT(qRed(centre(one)), 200);
}

struct PasteRow {
  std::string name;
  const char *resolution;  // [ListingEnquiry] QuickConvertResolution
  QSize clip;
  // The size expected in the file, after the clipboard picture has been fitted into the box.
  QSize written;
};

class PhotoPaste : public ListingPhotosPage, public testing::WithParamInterface<PasteRow> {};

TEST_P(PhotoPaste, BitmapScaledIntoTheQuickConvertBox) {
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("QuickConvertResolution"),
                        QLatin1String(GetParam().resolution));
  QImage clip(GetParam().clip, QImage::Format_RGB32);
  clip.fill(Qt::blue);
  QApplication::clipboard()->setImage(clip);
  page();
  rightPress(4);
  item("miPhotoPaste")->trigger();
  // Asked after the paste: the control itself must find the new file, not just the disk hold it.
  const QString four = pic(4)->GetPictureFileName();
  ASSERT_FALSE(four.isEmpty());
  EXPECT_EQ(QFileInfo(four).fileName(), ref() + QStringLiteral(".jpg"));
  QSize size;
  // Takes the size from the written JPEG's own bytes, so it tests the file and not what the
  // control shows.
  ASSERT_TRUE(ReadJpegSize(bytesOf(four), size));
  EXPECT_EQ(size, GetParam().written);
}

// Setting "2" gives a box 640 wide: 1000x500 times 0.64 is 640x320. Setting "0" gives 480: times
// 0.48 is 480x240. Text that is no number falls back to the same result as "2", and a 300x200
// picture is not enlarged.
INSTANTIATE_TEST_SUITE_P(Boxes, PhotoPaste,
                         testing::Values(PasteRow{"DefaultBox", "2", {1000, 500}, {640, 320}},
                                         PasteRow{"SmallestBox", "0", {1000, 500}, {480, 240}},
                                         PasteRow{"NotANumber", "x", {1000, 500}, {640, 320}},
                                         PasteRow{"SmallerKept", "2", {300, 200}, {300, 200}}),
                         [](const auto &row) { return row.param.name; });

// --- HasPhoto ---

TEST_F(ListingPhotosPage, UpdateHasPhotoFollowsPhotoOneAndPostsOnlyFromBrowse) {
  page();
  // The field starts as null, so the false found below was really written and is not just an empty
  // field read as false.
  ASSERT_TRUE(storedListing("HasPhoto").isNull());
  page().UpdateHasPhoto();
  // Back in Browse: the update opened and posted its own edit.
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  ASSERT_FALSE(storedListing("HasPhoto").isNull());
  EXPECT_FALSE(storedListing("HasPhoto").toBool());

  writePhoto(1, {400, 300});
  page().UpdateHasPhoto();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  EXPECT_TRUE(storedListing("HasPhoto").toBool());

  // Already editing: set, left for the user's post.
  QFile::remove(pic(1)->GetPictureFileName());
  // From here the edit is the user's, and the update must not post it along with whatever else
  // they have changed.
  dm().EditListing();
  page().UpdateHasPhoto();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Edit);
  // The open record says false while the table, on the line after next, still says true until the
  // user posts.
  EXPECT_FALSE(dm().Listings.field(QStringLiteral("HasPhoto")).asBoolean());
  EXPECT_TRUE(storedListing("HasPhoto").toBool());
}

// Deleting or pasting photo 1 outside the Image Manager changes whether the listing has a photo:
// the Gallery's photo choice reads HasPhoto, so it follows at once. Other photos leave it alone.
TEST_F(ListingPhotosPage, DeletingAndPastingPhotoOneKeepHasPhotoInStep) {
  const QString one = writePhoto(1, {400, 300});
  const QString six = writePhoto(6, {400, 300});
  page();
  page().UpdateHasPhoto();
  ASSERT_TRUE(storedListing("HasPhoto").toBool());

  // Photo 6 goes first, while photo 1 is still there: the flag must follow photo 1 alone.
  rightPress(6);
  script->expect(QStringLiteral("message"), QStringLiteral("Delete the picture ") + six + u'?').answer(Yes);
  item("miPhotoDelete")->trigger();
  EXPECT_TRUE(storedListing("HasPhoto").toBool());

  rightPress(1);
  script->expect(QStringLiteral("message"), QStringLiteral("Delete the picture ") + one + u'?').answer(Yes);
  item("miPhotoDelete")->trigger();
  ASSERT_FALSE(QFileInfo::exists(one));
  // Read from the table, so the deletion has also posted the change and not merely set it.
  EXPECT_FALSE(storedListing("HasPhoto").toBool());
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);

  QImage clip(800, 600, QImage::Format_RGB32);
  clip.fill(Qt::blue);
  QApplication::clipboard()->setImage(clip);
  rightPress(1);
  item("miPhotoPaste")->trigger();
  ASSERT_FALSE(pic(1)->GetPictureFileName().isEmpty());
  EXPECT_TRUE(storedListing("HasPhoto").toBool());
}

// A photo 1 fetched from the web gives the listing a photo at once, as a pasted one does.
TEST_F(ListingPhotosPage, FetchingPhotoOneFromTheWebMarksTheListingAsHavingAPhoto) {
  page();
  page().UpdateHasPhoto();
  ASSERT_FALSE(storedListing("HasPhoto").toBool());
  // Replaces the recorder with one that writes a real picture, as the flag is taken from whether
  // photo 1's file is there afterwards.
  page().handOvers().download = [](const QString &, const QString &target) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    SavePicture(image, target, JpegOptions{90, false});
    return true;
  };
  rightPress(1);
  // The answer brings its own address, so this test does not depend on what the clipboard holds.
  script->expect(QStringLiteral("input"), QStringLiteral("Enter URL"))
      .answer(Ok, QStringLiteral("https://photos.example.com/front.jpg"));
  item("miPhotoGetFromWeb")->trigger();
  ASSERT_FALSE(pic(1)->GetPictureFileName().isEmpty());
  EXPECT_TRUE(storedListing("HasPhoto").toBool());
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
}

// --- Media, web and the Image Manager ---

TEST_F(ListingPhotosPage, AddToMediaCopiesAsPictureAndItsNumber) {
  const QString five = writePhoto(5, {400, 300});
  page();
  rightPress(5);
  item("miPhotoAddToMedia")->trigger();
  const QString folder = GetMediaDir(ref(), false);
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Picture5.jpg")));
  // Equal sizes show a straight copy of the file, not a picture saved again.
  EXPECT_EQ(QFileInfo(folder + QStringLiteral("Picture5.jpg")).size(), QFileInfo(five).size());
  // The media page is told once, after the one copy, so that its list can show the new file.
  EXPECT_EQ(mediaRefreshes, 1);
}

TEST_F(ListingPhotosPage, GetFromWebTakesHttpIntoThePhotosFolder) {
  page();
  rightPress(7);
  // No answer is given to the input below, yet this address arrives at the download: the
  // clipboard's address is the dialog's starting value.
  QApplication::clipboard()->setText(QStringLiteral("https://photos.example.com/a.jpg"));
  script->expect(QStringLiteral("input"), QStringLiteral("Enter URL"));
  item("miPhotoGetFromWeb")->trigger();
  ASSERT_EQ(downloads.size(), 1);
  EXPECT_EQ(downloads[0][0], QStringLiteral("https://photos.example.com/a.jpg"));
  // The target is where photo 7 is looked for, folder Pic7 with the Ref as name, whatever the file
  // is called in the address.
  EXPECT_EQ(QFileInfo(downloads[0][1]).fileName(), ref() + QStringLiteral(".jpg"));
  EXPECT_EQ(QFileInfo(downloads[0][1]).dir().dirName(), QStringLiteral("Pic7"));

  script->expect(QStringLiteral("input"), QStringLiteral("Enter URL")).answer(Ok, QStringLiteral("file:///etc/passwd"));
  script->expect(QStringLiteral("message"), QStringLiteral("Only http and https"));
  item("miPhotoGetFromWeb")->trigger();
  // Still the one download from before: an address of another scheme is turned away before the
  // hand-over is called.
  EXPECT_EQ(downloads.size(), 1);
}

TEST_F(ListingPhotosPage, EditHandsThePhotoToTheImageManagerThenLinksThePropertyPicture) {
  page();
  QStringList asked;
  // The hand-over gets the existing file, the name to save under and the folder. The folder must
  // end in a separator, because the name is simply put behind it.
  page().handOvers().imageManager = [&](const QString &file, QString &name, const QString &folder) {
    asked << file << name << folder;
    // The manager writes photo 1 as a new file.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::gray);
    SavePicture(image, folder + name + QStringLiteral(".jpg"), JpegOptions{90, false});
    return true;
  };
  // The property has no picture at the start, so the link found below comes from this edit.
  ASSERT_TRUE(dm().Prop.field(QStringLiteral("Picture")).asString().trimmed().isEmpty());
  rightPress(1);
  item("miPhotoEdit")->trigger();
  ASSERT_EQ(asked.size(), 3);
  // There was no photo 1 yet, so no file is handed over, just the name and the place for a new
  // one.
  EXPECT_EQ(asked[0], QString());
  EXPECT_EQ(asked[1], ref());
  // Canonical paths make a trailing slash or a symbolic link in the temporary folder's path
  // irrelevant.
  EXPECT_EQ(QDir(asked[2]).canonicalPath(), QDir(pics()).canonicalPath());
  // The property takes the Ref as its picture, and the listing's HasPhoto follows, once the
  // manager has returned true with the file in place.
  EXPECT_EQ(dm().Prop.field(QStringLiteral("Picture")).asString().trimmed(), ref());
  EXPECT_TRUE(dm().Listings.field(QStringLiteral("HasPhoto")).asBoolean());
}

TEST_F(ListingPhotosPage, ViewAddExtraImagesAndPhotosOnlineGoToTheirScreens) {
  const QString eight = writePhoto(8, {400, 300});
  page();
  rightPress(8);
  item("miPhotoView")->trigger();
  item("miPhotoAddExtraImages")->trigger();
  button("bbPhotosOnline")->click();
  // The menu's View goes through the same hand-over as a left click on the photo.
  EXPECT_EQ(shown, QStringList{eight});
  EXPECT_EQ(combined, QStringList{eight});
  // This screen gets the listing's Ref, not a photo's path.
  EXPECT_EQ(online, QStringList{ref()});
}

TEST_F(ListingPhotosPage, AddExtraImagesOnAnEmptyPlaceSaysWhy) {
  page();
  rightPress(4);
  script->expect(QStringLiteral("message"), QStringLiteral("There is no photo here to add images to"));
  item("miPhotoAddExtraImages")->trigger();
  // Checks now that the message really came. The empty list below would also pass if the item did
  // nothing at all.
  script->verify();
  EXPECT_TRUE(combined.isEmpty());
}

TEST_F(ListingPhotosPage, CopyPutsThePhotoOnTheClipboard) {
  writePhoto(9, {64, 48}, Qt::blue);
  page();
  rightPress(9);
  item("miPhotoCopy")->trigger();
  const QImage clip = QApplication::clipboard()->image();
  // The picture arrives at its own 64x48 and is not reduced to the size shown on the page.
  ASSERT_EQ(clip.size(), QSize(64, 48));
  EXPECT_GT(qBlue(clip.pixel(32, 24)), 200);
}

TEST_F(ListingPhotosPage, FixAspectPadsToFourByThreeOnYes) {
  const QString two = writePhoto(2, {400, 200});
  page();
  rightPress(2);
  script->expect(QStringLiteral("message"), QStringLiteral("Do you want to fix the the aspect ratio of\n") + two)
      .answer(Yes);
  item("miPhotoFixAspect")->trigger();
  QSize size;
  ASSERT_TRUE(ReadJpegSize(bytesOf(two), size));
  // The width stays and the height grows to 400 * 3/4 = 300. The file is rewritten under its old
  // name.
  EXPECT_EQ(size, QSize(400, 300));
}

}  // namespace listingphotostest
