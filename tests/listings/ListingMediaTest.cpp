// The "Multi-Media" page of Listing Enquiry on a fixture listing, driven by widget names: the
// list and the thumbnail grid, quick conversion into a photo, renames, double clicks, sending,
// deleting, downsampling and the Open2View downloads from a loopback server.
#include "CancelOnShow.h"
#include "ListingEnquiryFixture.h"

#include "TinyHttpServer.h"
#include "common/KivoINIFile.h"
#include "data/listings/ListingActions.h"
#include "data/listings/MediaDir.h"
#include "imaging/JpegCodec.h"
#include "imaging/uJPEGComment.h"
#include "listings/ListingMedia.h"
#include "net/WebGetDownload.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace kivo;

namespace listingmediatest {

// Runs the Multi-Media page on a temporary media folder. Large photos and opened URLs are
// recorded, while a download or a resolution chooser counts as a failure unless the test installs
// its own function.
class ListingMediaPage : public test::ListingEnquiryTest {
protected:
  QTemporaryDir mediaRoot;
  QList<QUrl> opened;
  QStringList largePhotos;
  UrlOpener previousOpener;

  void SetUp() override {
    ListingEnquiryTest::SetUp();
    ASSERT_TRUE(mediaRoot.isValid());
    // Set before the form is shown, so that the page reads the temporary folder and not a real
    // media folder from the first time it appears.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), mediaRoot.path() + u'/');
    previousOpener = setUrlOpener([this](const QUrl &url) {
      opened << url;
      return true;
    });
    // A fixed, generous size keeps the list and grid cells in view, because some tests click at
    // their coordinates.
    form().resize(900, 700);
    form().show();
    page().handOvers().showLargePhoto = [this](const QString &file) { largePhotos << file; };
    // These two defaults catch an action that goes further than the test allows. Tests that do
    // expect the call assign their own function over them.
    page().handOvers().download = [](const QStringList &, const QStringList &) { ADD_FAILURE() << "no download"; };
    page().handOvers().selectResolution = [](int &, int &) {
      ADD_FAILURE() << "no resolution chooser expected";
      return false;
    };
    pages()->setCurrentWidget(widget("tsMultiMedia"));
    QApplication::processEvents();
  }
  void TearDown() override {
    // As the recorder captures this fixture, it is removed first; the clipboard is emptied for the
    // next test.
    setUrlOpener(previousOpener);
    QApplication::clipboard()->clear();
    ListingEnquiryTest::TearDown();
  }

  TListingMedia &page() { return *form().MediaPage(); }
  // Searches below the page. Items of the media menu are looked up through menuItem, which starts
  // from the menu itself.
  template <class W = QWidget>
  W *on(const char *name) {
    W *found = page().findChild<W *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
  }
  QAbstractButton *btn(const char *name) { return on<QAbstractButton>(name); }
  QTreeWidget *list() { return on<QTreeWidget>("lvMedia"); }
  QTableWidget *grid() { return on<QTableWidget>("dgMediaThumbs"); }
  QTabWidget *mediaPages() { return on<QTabWidget>("pcMedia"); }
  QString ref() { return dm().Listings.field(QStringLiteral("Ref")).asString().trimmed(); }
  // With true the folder is made when it is missing, which the tests rely on when they write files
  // straight into it. The path ends with a slash, so file names are simply appended.
  QString folder() { return GetMediaDir(ref(), true); }
  QString pics() const { return pictures.path() + u'/'; }

  static void writeJpeg(const QString &file, QSize size, QColor colour = Qt::darkGreen) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    SavePicture(picture, file, JpegOptions{90, false});
  }
  // A file that cannot be opened ends this helper alone; the calling test goes on with the failure
  // recorded.
  static void writeFile(const QString &file, const QByteArray &bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A missing or unreadable picture gives a size of 0x0, so the comparison fails with a readable
  // message instead of stopping the run.
  static QSize sizeOf(const QString &file) { return QImage(file).size(); }
  // Used where the size is not enough: a picture that was saved again can keep its size and still
  // have different bytes.
  static QByteArray contents(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  void refresh() { btn("bbRefreshMedia")->click(); }
  int items() { return list()->topLevelItemCount(); }
  // Names come in the order the list shows them, so comparing the result also checks the sorting.
  QStringList names() {
    QStringList n;
    for (int i = 0; i < items(); ++i)
      n << list()->topLevelItem(i)->text(0);
    return n;
  }
  // Takes bare file names, whereas SelectedFiles() gives full paths back.
  void select(const QStringList &files) { page().SelectFiles(files); }
  // Finding an item says nothing about its state. Tests call UpdateMediaMenu() first, as enabled
  // states and captions are worked out there.
  QAction *menuItem(const char *name) {
    auto *a = page().MediaMenu()->findChild<QAction *>(QLatin1String(name));
    EXPECT_NE(a, nullptr) << "no menu item " << name;
    return a;
  }
  // The events are handled so that the grid is built and laid out before a test counts its cells
  // or asks where they are.
  void showThumbs() {
    mediaPages()->setCurrentWidget(on("tsMediaThumbs"));
    QApplication::processEvents();
  }
  // The item row of a file in the list, by name.
  QTreeWidgetItem *itemNamed(const QString &name) {
    // Compares the whole text of the first column, the name. Null is returned when there is no
    // such row, so callers can assert on it.
    const QList<QTreeWidgetItem *> found = list()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }
};

TEST_F(ListingMediaPage, TenJpegsAndAPdfGiveElevenItemsTenThumbnailsAndTheZoomLimits) {
  // Widths run from 65 to 74, one for each file, so the resolution shown in a row proves that it
  // belongs to that file: photo02 has to read 66x48.
  for (int i = 1; i <= 10; ++i)
    writeJpeg(folder() + QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')), {64 + i, 48});
  // The name sorts between photo03 and photo04, which puts a file without a thumbnail in the
  // middle of the list. Its resolution stays empty.
  writeFile(folder() + QStringLiteral("photo03b.pdf"), "%PDF-1.4\n");
  refresh();
  ASSERT_EQ(items(), 11);
  ASSERT_NE(itemNamed(QStringLiteral("photo02.jpg")), nullptr);
  EXPECT_EQ(itemNamed(QStringLiteral("photo02.jpg"))->text(3), QStringLiteral("66x48"));
  EXPECT_EQ(itemNamed(QStringLiteral("photo03b.pdf"))->text(3), QString());
  EXPECT_EQ(list()->headerItem()->text(0), QStringLiteral("Name"));
  EXPECT_EQ(list()->headerItem()->text(3), QStringLiteral("Resolution"));
  // The grid is built only once its page shows.
  EXPECT_TRUE(page().ThumbFiles().isEmpty());
  EXPECT_FALSE(btn("sbZoomIn")->isVisible());

  showThumbs();
  EXPECT_EQ(page().ThumbFiles().size(), 10);
  // Ten thumbnails in the starting five columns fill two rows; the PDF takes no cell.
  EXPECT_EQ(grid()->columnCount(), 5);
  EXPECT_EQ(grid()->rowCount(), 2);
  EXPECT_TRUE(btn("sbZoomIn")->isVisible());
  EXPECT_TRUE(btn("sbZoomOut")->isVisible());
  // Three clicks from five columns move only two, to three, which is the lower limit. Ten
  // thumbnails then need four rows, the last holding one.
  for (int i = 0; i < 3; ++i)
    btn("sbZoomIn")->click();
  EXPECT_EQ(page().ThumbColumns(), 3);
  EXPECT_EQ(grid()->rowCount(), 4);
  // Nine clicks from three columns move only seven, to ten, the upper limit, and all thumbnails
  // fit in one row.
  for (int i = 0; i < 9; ++i)
    btn("sbZoomOut")->click();
  EXPECT_EQ(page().ThumbColumns(), 10);
  EXPECT_EQ(grid()->rowCount(), 1);
  // The zoom buttons belong to the grid and have to disappear again with it.
  mediaPages()->setCurrentWidget(on("tsMediaList"));
  EXPECT_FALSE(btn("sbZoomIn")->isVisible());
  EXPECT_FALSE(btn("sbZoomOut")->isVisible());
}

TEST_F(ListingMediaPage, AThumbnailSelectsTheFileItStandsForPastAPdf) {
  writeJpeg(folder() + QStringLiteral("a.jpg"), {80, 60});
  writeFile(folder() + QStringLiteral("b.pdf"), "%PDF-1.4\n");
  writeJpeg(folder() + QStringLiteral("c.jpg"), {80, 60});
  writeJpeg(folder() + QStringLiteral("d.jpg"), {80, 60});
  refresh();
  showThumbs();
  ASSERT_EQ(page().ThumbFiles().size(), 3);
  // The list holds a, b.pdf, c and d, but the grid only a, c and d. Cell 1 is therefore c.jpg
  // while row 1 of the list is b.pdf, so a cell number must not be used as a list row.
  const QRect cell = grid()->visualRect(grid()->model()->index(0, 1));
  // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
  // grid itself.
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(page().SelectedFiles(), QStringList{folder() + QStringLiteral("c.jpg")});
  QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
  // Comparing the whole list shows that the earlier single click selected the file without showing
  // it large.
  EXPECT_EQ(largePhotos, QStringList{folder() + QStringLiteral("c.jpg")});
}

TEST_F(ListingMediaPage, TheListIsNotReadWhileAnotherPageShows) {
  writeJpeg(folder() + QStringLiteral("one.jpg"), {40, 30});
  refresh();
  ASSERT_EQ(items(), 1);
  pages()->setCurrentWidget(widget("tsMap"));
  writeJpeg(folder() + QStringLiteral("two.jpg"), {40, 30});
  // Called directly while the Map page is in front, the refresh must return without reading the
  // folder, so the second file stays unseen.
  page().RefreshMediaList();
  EXPECT_EQ(items(), 1);
  pages()->setCurrentWidget(widget("tsMultiMedia"));
  QApplication::processEvents();
  EXPECT_EQ(items(), 2) << "showing the page refreshes it";
}

// The answer to "Overwrite existing image?" and whether photo 1 was replaced.
struct OverwriteCase {
  // Becomes the last part of the generated test's name, so it must be unique and made of letters
  // and digits.
  const char *name;
  DlgButton answer;
  bool replaced;
};

// Combines the page fixture with a parameter, so each answer runs on a freshly set up form and
// folder.
class QuickConvertOverwrite : public ListingMediaPage, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(QuickConvertOverwrite, OnlyYesReplacesTheExistingPhoto) {
  // At 1000x500 the picture is twice as wide as high. Fitted into 640x480 it becomes 640x320, and
  // the missing 160 rows are padding.
  writeJpeg(folder() + QStringLiteral("wide.jpg"), {1000, 500});
  const QString photo = pics() + ref() + QStringLiteral(".jpg");
  // The old photo's 100x75 cannot be confused with a converted 640x480, so the size alone tells
  // whether it was replaced.
  writeJpeg(photo, {100, 75}, Qt::red);
  refresh();
  select({QStringLiteral("wide.jpg")});
  // The spy has to exist before the action runs, because signals sent earlier are not counted.
  QSignalSpy repaint(&page(), &TListingMedia::picturesChanged);
  script->expect(QStringLiteral("message"), QStringLiteral("Overwrite existing image?")).answer(GetParam().answer);
  page().UpdateMediaMenu();
  QAction *pic1 = menuItem("miQuickPic1");
  ASSERT_TRUE(pic1->isEnabled());
  pic1->trigger();
  if (GetParam().replaced) {
    EXPECT_EQ(sizeOf(photo), QSize(640, 480)) << "640x320 padded to 4:3";
    EXPECT_EQ(repaint.count(), 1);
    // A replaced photo also puts the listing into edit.
    EXPECT_EQ(dm().Listings.state(), db::DatasetState::Edit);
  } else {
    EXPECT_EQ(sizeOf(photo), QSize(100, 75));
    // No repaint may be signalled when the file stayed as it was.
    EXPECT_EQ(repaint.count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, QuickConvertOverwrite,
                         ::testing::Values(OverwriteCase{"Yes", Yes, true}, OverwriteCase{"No", No, false},
                                           OverwriteCase{"Cancel", Cancel, false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingMediaPage, QuickConvertIntoANewPhotoNumberMakesItsFolder) {
  writeJpeg(folder() + QStringLiteral("small.jpg"), {400, 300});
  refresh();
  select({QStringLiteral("small.jpg")});
  page().UpdateMediaMenu();
  menuItem("miQuickPic7")->trigger();
  // Photo 7 goes into a Pic7 folder of its own, while photo 1 lies directly in the pictures
  // folder. At 400x300 the picture is already 4:3 and within 640x480, so it is neither enlarged
  // nor padded.
  EXPECT_EQ(sizeOf(pics() + QStringLiteral("Pic7/") + ref() + QStringLiteral(".jpg")), QSize(400, 300));
}

TEST_F(ListingMediaPage, QuickConvertIntoPhotoOneMarksTheListingAsHavingAPhoto) {
  writeJpeg(folder() + QStringLiteral("front.jpg"), {400, 300});
  refresh();
  select({QStringLiteral("front.jpg")});
  const int code = dm().Listings.field(QStringLiteral("Code")).asInteger();
  // The flag has to start out false, otherwise finding it true at the end would prove nothing.
  ASSERT_FALSE(stored(QStringLiteral("LISTINGS"), code, QStringLiteral("HasPhoto")).toBool());
  page().UpdateMediaMenu();
  menuItem("miQuickPic1")->trigger();
  ASSERT_TRUE(QFileInfo::exists(pics() + ref() + QStringLiteral(".jpg")));
  // Read from the saved row although the test has posted nothing, so the conversion itself must
  // have stored the flag.
  EXPECT_TRUE(stored(QStringLiteral("LISTINGS"), code, QStringLiteral("HasPhoto")).toBool())
      << "the Gallery's photo choice reads it";
}

// Saving the listing shows it again, which re-reads the media folder: the files picked before
// stay picked, so the next menu item still acts on them.
TEST_F(ListingMediaPage, SavingTheListingKeepsTheFilesPicked) {
  writeJpeg(folder() + QStringLiteral("front.jpg"), {400, 300});
  writeJpeg(folder() + QStringLiteral("garden.jpg"), {400, 300});
  writeJpeg(folder() + QStringLiteral("lounge.jpg"), {400, 300});
  refresh();
  // Two of the three files are picked, so neither a lost selection nor one that grew to the whole
  // list can pass.
  select({QStringLiteral("garden.jpg"), QStringLiteral("lounge.jpg")});
  // NoUpdate moves the current row without touching the selection, so that both can be checked
  // separately after the save.
  list()->setCurrentItem(itemNamed(QStringLiteral("lounge.jpg")), 0, QItemSelectionModel::NoUpdate);
  dm().EditListing();
  dm().Listings.field(QStringLiteral("KeyDetails")).setAsString(QStringLiteral("Under the mat"));
  ASSERT_TRUE(dm().Listings.post());
  // Paths are compared, and the current row is looked up again by name, because reading the folder
  // anew may replace the row objects.
  EXPECT_EQ(page().SelectedFiles(),
            QStringList({folder() + QStringLiteral("garden.jpg"), folder() + QStringLiteral("lounge.jpg")}));
  EXPECT_EQ(list()->currentItem(), itemNamed(QStringLiteral("lounge.jpg")));
}

TEST_F(ListingMediaPage, ConvertToAPhotoOpensTheImageManagerInThatPhotosNewFolder) {
  writeJpeg(folder() + QStringLiteral("front.jpg"), {400, 300});
  refresh();
  select({QStringLiteral("front.jpg")});
  QStringList asked;
  bool folderThere = false;
  page().handOvers().imageManager = [&](const QString &file, const QString &name, const QString &photoFolder) {
    asked = {file, name, photoFolder};
    // Noted while the manager is being called, because a check afterwards could not tell whether
    // the folder was there in time.
    folderThere = QFileInfo(photoFolder).isDir();
    return true;
  };
  QSignalSpy repaint(&page(), &TListingMedia::picturesChanged);
  page().UpdateMediaMenu();
  menuItem("miConvertPic3")->trigger();
  // The manager gets the source file, the listing's reference as the name to save under and the
  // folder of the chosen photo number.
  EXPECT_EQ(asked, (QStringList{folder() + QStringLiteral("front.jpg"), ref(), pics() + QStringLiteral("Pic3/")}));
  EXPECT_TRUE(folderThere);
  // The manager reported success, so the page has to announce the changed picture once.
  EXPECT_EQ(repaint.count(), 1);
}

struct RenameCase {
  const char *name;
  // Typed without an extension. The page keeps the old one, so "front" turns plan.jpg into
  // front.jpg.
  const char *typed;
  bool done;
  const char *result;  // the file's name afterwards
};

class MediaRename : public ListingMediaPage, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(MediaRename, RefusedNamesLeaveTheFile) {
  writeJpeg(folder() + QStringLiteral("plan.jpg"), {40, 30});
  // The "other" case differs from this file in capitals alone. It has to be refused even where the
  // file system would allow both names side by side.
  writeJpeg(folder() + QStringLiteral("Other.jpg"), {40, 30}, Qt::blue);
  refresh();
  select({QStringLiteral("plan.jpg")});
  script->expect(QStringLiteral("input"), QStringLiteral("Enter new file name"))
      .answer(Ok, QString::fromUtf8(GetParam().typed));
  // A message follows the name in every case, and its text is the first sign of which way the
  // rename went.
  script->expect(QStringLiteral("message"), QLatin1String(GetParam().done ? "Success" : "Failure"));
  page().UpdateMediaMenu();
  menuItem("miRename")->trigger();
  const QString result = QString::fromLatin1(GetParam().result);
  EXPECT_TRUE(QFileInfo::exists(folder() + result));
  // The old name may be listed only if the rename was refused. The count of two below shows that
  // no file was lost or added.
  EXPECT_EQ(names().contains(QStringLiteral("plan.jpg")), !GetParam().done);
  EXPECT_EQ(sizeOf(folder() + QStringLiteral("Other.jpg")), QSize(40, 30));
  EXPECT_EQ(items(), 2);
}

// Four of the five names must fail: two contain a slash, "..plan" is refused for its dots even
// without one, and "other" is taken.
INSTANTIATE_TEST_SUITE_P(Names, MediaRename,
                         ::testing::Values(RenameCase{"Slash", "sub/plan", false, "plan.jpg"},
                                           RenameCase{"DotDot", "..plan", false, "plan.jpg"},
                                           RenameCase{"Parent", "../plan", false, "plan.jpg"},
                                           RenameCase{"ExistingOtherCase", "other", false, "plan.jpg"},
                                           RenameCase{"Plain", "front", true, "front.jpg"}),
                         [](const auto &row) { return std::string(row.param.name); });

struct OpenCase {
  const char *name;
  const char *file;
  // Used for files that do not end in .jpg; those get a real picture instead.
  QByteArray bytes;
  // Sets the owner's execute permission, which must count for more than a harmless file extension.
  bool executable;
  const char *outcome;  // "photo", "desktop" or "refused"
};

class MediaDoubleClick : public ListingMediaPage, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(MediaDoubleClick, PicturesShowLargeDocumentsOpenProgramsNever) {
  const OpenCase &c = GetParam();
  const QString file = folder() + QLatin1String(c.file);
  if (QLatin1String(c.file).endsWith(QLatin1String(".jpg")))
    writeJpeg(file, {40, 30});
  else
    writeFile(file, c.bytes);
  // Adds to the present permissions, so the file stays readable.
  if (c.executable)
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
  refresh();
  QTreeWidgetItem *item = itemNamed(QLatin1String(c.file));
  ASSERT_NE(item, nullptr);
  const QString outcome = QLatin1String(c.outcome);
  // The message is announced for refused files alone, so for the other cases no dialog is
  // prepared.
  if (outcome == QLatin1String("refused"))
    script->expect(QStringLiteral("message"), QStringLiteral("is not opened"));
  const QRect at = list()->visualItemRect(item);
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at.center());
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at.center());
  // Both recorders are compared in full, so each case also shows that the file did not take the
  // other way as well.
  EXPECT_EQ(largePhotos, outcome == QLatin1String("photo") ? QStringList{file} : QStringList{});
  EXPECT_EQ(opened, outcome == QLatin1String("desktop") ? QList<QUrl>{QUrl::fromLocalFile(file)} : QList<QUrl>{});
}

// The refusals cover different signs of a program: the execute permission, even on a .pdf name, a
// first line starting with #!, and a desktop entry. The ELF text is split after \x7f because the
// compiler would otherwise read the E as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Files, MediaDoubleClick,
    ::testing::Values(OpenCase{"Jpeg", "front.jpg", {}, false, "photo"},
                      OpenCase{"Pdf", "plan.pdf", "%PDF-1.4\n", false, "desktop"},
                      OpenCase{"ExecutableFile", "plan.pdf.bin",
                               "\x7f"
                               "ELF",
                               true, "refused"},
                      OpenCase{"ExecutablePdfName", "contract.pdf", "%PDF-1.4\n", true, "refused"},
                      OpenCase{"ScriptByItsFirstLine", "notes.txt", "#!/bin/sh\nrm -rf ~\n", false, "refused"},
                      OpenCase{"DesktopEntry", "open.desktop", "[Desktop Entry]\nExec=xterm\n", false, "refused"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingMediaPage, SendToOtherNeedsItsFolder) {
  writeJpeg(folder() + QStringLiteral("a.jpg"), {40, 30});
  writeJpeg(folder() + QStringLiteral("b.jpg"), {40, 30});
  refresh();
  select({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
  // No caption: the target is not offered.
  page().UpdateMediaMenu();
  // Without a caption the extra target is disabled, while the removable one does not depend on
  // that setting.
  EXPECT_FALSE(menuItem("miSendOther")->isEnabled());
  EXPECT_TRUE(menuItem("miSendFloppy")->isEnabled());

  QTemporaryDir outside;
  // A path inside a temporary folder that has not been made yet, so the first attempt meets a
  // missing target.
  const QString missing = outside.path() + QStringLiteral("/stick");
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaTo"), missing);
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaToDesc"), QStringLiteral("Stick"));
  // The settings are read when the menu is updated, so this has to follow both writes.
  page().UpdateMediaMenu();
  ASSERT_TRUE(menuItem("miSendOther")->isEnabled());
  EXPECT_EQ(menuItem("miSendOther")->text(), QStringLiteral("Stick"));
  script->expect(QStringLiteral("message"), QStringLiteral("Could Not Find ") + missing);
  menuItem("miSendOther")->trigger();
  // A missing target is reported and must not be created, since it may simply be a medium that is
  // not plugged in.
  EXPECT_FALSE(QFileInfo::exists(missing));

  ASSERT_TRUE(QDir().mkpath(missing));
  // Once the folder exists, the question names the number of files. The same action then runs
  // twice, first with No and then with Yes.
  script->expect(QStringLiteral("message"), QStringLiteral("copy 2 selected file(s) to")).answer(No);
  menuItem("miSendOther")->trigger();
  EXPECT_TRUE(QDir(missing).isEmpty());
  script->expect(QStringLiteral("message"), QStringLiteral("copy 2 selected file(s) to")).answer(Yes);
  menuItem("miSendOther")->trigger();
  // entryList sorts by name, so the result can be compared with a fixed order.
  EXPECT_EQ(QDir(missing).entryList(QDir::Files), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
}

TEST_F(ListingMediaPage, SendToFloppyMeansTheRemovableMediaFolder) {
  writeJpeg(folder() + QStringLiteral("a.jpg"), {40, 30});
  refresh();
  select({QStringLiteral("a.jpg")});
  // The target is a real folder of the machine, so the test reads it from the question and answers
  // No to keep anything from being copied there.
  script->expect(QStringLiteral("message"), QStringLiteral("copy 1 selected file(s) to ") + RemovableMediaFolder())
      .answer(No);
  page().UpdateMediaMenu();
  menuItem("miSendFloppy")->trigger();
}

TEST_F(ListingMediaPage, DeleteAsksAndOnlyYesDeletes) {
  writeJpeg(folder() + QStringLiteral("a.jpg"), {40, 30});
  writeFile(folder() + QStringLiteral("b.pdf"), "%PDF");
  refresh();
  // The button follows the selection by itself; unlike the menu items it needs no update call.
  EXPECT_FALSE(btn("bbDeleteMedia")->isEnabled());
  select({QStringLiteral("b.pdf")});
  ASSERT_TRUE(btn("bbDeleteMedia")->isEnabled());
  script->expect(QStringLiteral("message"), QStringLiteral("Delete b.pdf")).answer(No);
  btn("bbDeleteMedia")->click();
  // After No both the file and its row have to be there still. After Yes the row must go together
  // with the file.
  EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("b.pdf")));
  EXPECT_EQ(items(), 2);
  script->expect(QStringLiteral("message"), QStringLiteral("Delete b.pdf")).answer(Yes);
  btn("bbDeleteMedia")->click();
  EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("b.pdf")));
  EXPECT_EQ(names(), QStringList{QStringLiteral("a.jpg")});
}

TEST_F(ListingMediaPage, DownsampleShrinksOnlyLargerJpegs) {
  writeJpeg(folder() + QStringLiteral("big.jpg"), {1000, 750});
  // Fitting 600x900 into 640x480 is limited by the height: 480/900 of 600 is 320. The result stays
  // 320x480, without the padding that quick conversion adds.
  writeJpeg(folder() + QStringLiteral("tall.jpg"), {600, 900});
  writeJpeg(folder() + QStringLiteral("same.jpg"), {640, 480});
  writeJpeg(folder() + QStringLiteral("small.jpg"), {300, 200});
  writeFile(folder() + QStringLiteral("plan.pdf"), "%PDF");
  // The bytes are kept because saving a JPEG again would change them even at the same size. Equal
  // bytes show that pictures within the limit were not touched.
  const QByteArray same = contents(folder() + QStringLiteral("same.jpg"));
  const QByteArray small = contents(folder() + QStringLiteral("small.jpg"));
  refresh();
  int asked = 0;
  // The chosen size is returned through the two references, and true means that the user confirmed
  // it.
  page().handOvers().selectResolution = [&asked](int &width, int &height) {
    ++asked;
    width = 640;
    height = 480;
    return true;
  };
  const QString question = QStringLiteral("reduce the resolution of all images");
  script->expect(QStringLiteral("message"), question).answer(No);
  btn("bbDownsample")->click();
  // The chooser comes after the question, so a No must end the job before it appears.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(sizeOf(folder() + QStringLiteral("big.jpg")), QSize(1000, 750));

  script->expect(QStringLiteral("message"), question).answer(Yes);
  btn("bbDownsample")->click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(sizeOf(folder() + QStringLiteral("big.jpg")), QSize(640, 480));
  EXPECT_EQ(sizeOf(folder() + QStringLiteral("tall.jpg")), QSize(320, 480));
  EXPECT_EQ(contents(folder() + QStringLiteral("same.jpg")), same);
  EXPECT_EQ(contents(folder() + QStringLiteral("small.jpg")), small);
  // The list has to be read again after the job, or it would still show 1000x750.
  EXPECT_EQ(itemNamed(QStringLiteral("big.jpg"))->text(3), QStringLiteral("640x480"));
}

// Resizing runs as a job under "Resizing Images": a Cancel is heard after the picture in hand, the
// others stay as they were.
TEST_F(ListingMediaPage, DownsampleCancelledStopsAfterThePictureInHand) {
  const QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")};
  // All three exceed the chosen size, so without the cancel each of them would be resized.
  for (const QString &name : names)
    writeJpeg(folder() + name, {1000, 750});
  refresh();
  page().handOvers().selectResolution = [](int &width, int &height) {
    width = 640;
    height = 480;
    return true;
  };
  script->expect(QStringLiteral("message"), QStringLiteral("reduce the resolution of all images")).answer(Yes);
  {
    // Lives for this block only, so that nothing after the click is cancelled. Seen shows that the
    // progress window did appear, under the expected title.
    kivo::test::CancelOnShow cancel;
    btn("bbDownsample")->click();
    EXPECT_EQ(cancel.Seen, QStringList{QStringLiteral("Resizing Images")});
  }
  // The pictures are counted by size, so the test does not depend on which one comes first. One
  // and two make three, which also rules out a half-written file.
  int resized = 0, whole = 0;
  for (const QString &name : names) {
    const QSize size = sizeOf(folder() + name);
    resized += size == QSize(640, 480);
    whole += size == QSize(1000, 750);
  }
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(whole, 2);
}

TEST_F(ListingMediaPage, EmailMediaAttachesTheSelectionWithTheRef) {
  writeJpeg(folder() + QStringLiteral("a.jpg"), {40, 30});
  writeFile(folder() + QStringLiteral("b.pdf"), "%PDF");
  writeFile(folder() + QStringLiteral("c.txt"), "c");
  refresh();
  QList<TEmailMetaData> sent;
  page().handOvers().emailClient = [&sent](TEmailMetaData &m) {
    sent << m;
    return true;
  };
  // With nothing selected there is nothing to attach, so the button has to be disabled.
  EXPECT_FALSE(btn("bbEmailMedia")->isEnabled());
  select({QStringLiteral("a.jpg"), QStringLiteral("c.txt")});
  btn("bbEmailMedia")->click();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().Subject, QStringLiteral("RE: ") + ref());
  // Attachments are full paths of the selected files; b.pdf lies in the same folder and must be
  // left out.
  EXPECT_EQ(sent.first().Attachments,
            (QStringList{folder() + QStringLiteral("a.jpg"), folder() + QStringLiteral("c.txt")}));
}

TEST_F(ListingMediaPage, PasteNamesAreCheckedAndNeverOverwrite) {
  QImage clip(80, 60, QImage::Format_RGB32);
  clip.fill(Qt::blue);
  QApplication::clipboard()->setImage(clip);
  // Paste depends on what the clipboard holds, so the menu is updated after the image has been put
  // there.
  page().UpdateMediaMenu();
  ASSERT_TRUE(menuItem("miPaste")->isEnabled());
  script->expect(QStringLiteral("input"), QStringLiteral("Enter FileName:")).answer(Ok, QStringLiteral("front"));
  menuItem("miPaste")->trigger();
  EXPECT_EQ(sizeOf(folder() + QStringLiteral("front.jpg")), QSize(80, 60));
  EXPECT_EQ(names(), QStringList{QStringLiteral("front.jpg")});

  const QByteArray first = contents(folder() + QStringLiteral("front.jpg"));
  // Another colour makes sure that an overwrite would change the file's bytes.
  clip.fill(Qt::red);
  QApplication::clipboard()->setImage(clip);
  // Differs from front.jpg in capitals alone and has to count as the same name on every file
  // system.
  script->expect(QStringLiteral("input"), QStringLiteral("Enter FileName:")).answer(Ok, QStringLiteral("FRONT"));
  script->expect(QStringLiteral("message"), QStringLiteral("File already exists"));
  menuItem("miPaste")->trigger();
  EXPECT_EQ(contents(folder() + QStringLiteral("front.jpg")), first);
  script->expect(QStringLiteral("input"), QStringLiteral("Enter FileName:")).answer(Ok, QStringLiteral("../up"));
  script->expect(QStringLiteral("message"), QStringLiteral("cannot be a file name"));
  menuItem("miPaste")->trigger();
  // The typed name points out of the listing's folder, so the media root is where a stray file is
  // looked for.
  EXPECT_FALSE(QFileInfo::exists(mediaRoot.path() + QStringLiteral("/up.jpg")));
}

TEST_F(ListingMediaPage, PastedFileListCopiesTheFilesThatExist) {
  QTemporaryDir outside;
  writeJpeg(outside.path() + QStringLiteral("/x.jpg"), {40, 30});
  // setMimeData passes ownership to the clipboard, so the object must not be deleted here.
  auto *mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(outside.path() + QStringLiteral("/x.jpg")),
                 QUrl::fromLocalFile(outside.path() + QStringLiteral("/gone.jpg"))});
  QApplication::clipboard()->setMimeData(mime);
  // The question counts both entries of the clipboard, although gone.jpg does not exist and is
  // left out when copying.
  script->expect(QStringLiteral("message"), QStringLiteral("Copy 2 File(s) to the media directory")).answer(Yes);
  page().UpdateMediaMenu();
  menuItem("miPaste")->trigger();
  EXPECT_EQ(names(), QStringList{QStringLiteral("x.jpg")});
}

TEST_F(ListingMediaPage, Open2ViewFetchesNumberedPhotosThatExist) {
  test::TinyHttpServer server;
  QByteArray jpeg;
  {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    // The buffer writes into jpeg and is closed at the end of this block, before the bytes are
    // handed to the server.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
  }
  // Numbers 3 and 5 are left out, so there is a gap in the middle as well as one at the end.
  for (const char *present : {"/4711/1", "/4711/2", "/4711/4"})
    server.routes.insert(present, {200, jpeg, "Content-Type: image/jpeg\r\n"});
  kivoIni().writeString(QStringLiteral("Internet"), QStringLiteral("Open2ViewImageHost"), server.url(QString()));
  QStringList asked;
  // Notes the targets and then runs the real downloader, so the server's missing photos are
  // handled as they would be in use.
  page().handOvers().download = [&asked](const QStringList &sources, const QStringList &targets) {
    asked = targets;
    WebGetDownloader downloader;
    downloader.run(sources, targets);
  };
  // The listing has no Open2View number yet, so there is nothing to fetch and the action is
  // disabled.
  EXPECT_FALSE(page().findChild<QAction *>(QStringLiteral("aGetOpen2ViewPhotos"))->isEnabled());
  dm().Listings.edit();
  dm().Listings.field(QStringLiteral("Open2ViewNumber")).setAsInteger(4711);
  ASSERT_TRUE(dm().Listings.post());
  // Posting the number is followed by this call, which works out the action's state anew.
  page().UpdateOpen2View();
  QAction *get = page().findChild<QAction *>(QStringLiteral("aGetOpen2ViewPhotos"));
  ASSERT_TRUE(get->isEnabled());

  // A count that is not a whole number 1..99 fetches nothing.
  script->expect(QStringLiteral("message"), QStringLiteral("download photos from Open2View")).answer(Yes);
  // Begins with a valid number, so reading just the leading digits would wrongly accept it as 5.
  script->expect(QStringLiteral("input"), QStringLiteral("How many photos")).answer(Ok, QStringLiteral("5x"));
  script->expect(QStringLiteral("message"), QStringLiteral("not a number"));
  get->trigger();
  EXPECT_TRUE(asked.isEmpty());

  // Leaves the media page on purpose: after the download the page has to be brought back to the
  // front.
  pages()->setCurrentWidget(widget("tsMap"));
  script->expect(QStringLiteral("message"), QStringLiteral("download photos from Open2View")).answer(Yes);
  script->expect(QStringLiteral("input"), QStringLiteral("How many photos")).answer(Ok, QStringLiteral("5"));
  get->trigger();
  // All five numbers are asked for, since which photos exist is known only once the server has
  // answered.
  ASSERT_EQ(asked.size(), 5);
  EXPECT_EQ(QFileInfo(asked.first()).fileName(), QStringLiteral("Open2View_01.jpg"));
  EXPECT_EQ(pages()->currentWidget(), widget("tsMultiMedia"));
  // The photo numbered 4 keeps its number although 3 is missing, and no empty files are left for 3
  // and 5. Two digits keep the names in numerical order.
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Open2View_01.jpg"), QStringLiteral("Open2View_02.jpg"),
                                  QStringLiteral("Open2View_04.jpg")}));
  EXPECT_EQ(itemNamed(QStringLiteral("Open2View_04.jpg"))->text(3), QStringLiteral("64x48"));
}

TEST_F(ListingMediaPage, ExplorerGetMediaAndTheShowUseTheListingsFolder) {
  // With false the path is worked out without making the folder. folder() must not be called
  // before the click, because it would create what the button is meant to create.
  const QString media = GetMediaDir(ref(), false);
  ASSERT_FALSE(QFileInfo::exists(media));
  btn("bbWindowsExplorer")->click();
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(media)});
  EXPECT_TRUE(QFileInfo(media).isDir()) << "made when missing";

  // Get Media From Pics1 starts in the pictures folder and copies what was chosen.
  writeJpeg(pics() + QStringLiteral("chosen.jpg"), {40, 30});
  script->expect(QStringLiteral("openFiles")).answerFiles({pics() + QStringLiteral("chosen.jpg")});
  btn("bbGetMediaPics1")->click();
  ASSERT_FALSE(script->seen().isEmpty());
  // The value noted for the file dialog is the folder it started in.
  EXPECT_EQ(script->seen().last().value, pics());
  EXPECT_EQ(names(), QStringList{QStringLiteral("chosen.jpg")});

  QStringList shows;
  page().handOvers().pictureShow = [&shows](const QString &f, const QString &section) { shows << f << section; };
  btn("bbRollingPictureShow")->click();
  // The show gets the listing's folder and the name of its settings section.
  EXPECT_EQ(shows, (QStringList{media, QStringLiteral("RollingPictures")}));
}

TEST_F(ListingMediaPage, TheMenuFollowsTheSelection) {
  writeJpeg(folder() + QStringLiteral("a.jpg"), {40, 30});
  writeFile(folder() + QStringLiteral("b.pdf"), "%PDF");
  refresh();
  page().UpdateMediaMenu();
  // Without a selection these items have no file to work on.
  for (const char *name : {"miDeleteMedia", "miRename", "miDownSample", "miAddExtraImages"})
    EXPECT_FALSE(menuItem(name)->isEnabled()) << name;
  select({QStringLiteral("b.pdf")});
  page().UpdateMediaMenu();
  EXPECT_TRUE(menuItem("miDeleteMedia")->isEnabled());
  EXPECT_TRUE(menuItem("miRename")->isEnabled());
  // A PDF can be deleted and renamed, but the items that need a picture stay disabled.
  EXPECT_FALSE(menuItem("miDownSample")->isEnabled());
  EXPECT_FALSE(menuItem("miAddExtraImages")->isEnabled());
  // Quick convert is a submenu, so it is found as a QMenu, and its state is held by the menu's own
  // action.
  EXPECT_FALSE(page().MediaMenu()->findChild<QMenu *>(QStringLiteral("miQuickConvert"))->menuAction()->isEnabled());
  select({QStringLiteral("a.jpg")});
  page().UpdateMediaMenu();
  // With a JPEG selected the picture items become available, which shows that they follow the kind
  // of file and not merely that one is selected.
  EXPECT_TRUE(menuItem("miDownSample")->isEnabled());
  EXPECT_TRUE(menuItem("miAddExtraImages")->isEnabled());
}

}  // namespace listingmediatest
