// The picture controls offscreen: which file TDBPic shows, decoding once, decode scale, drawing
// without a picture, refused names, clipboard copy and paste; the yes/no indicator; the viewer.
#include "ui/DBPic.h"
#include "ui/ViewLarPhoto.h"

#include "ScriptedDialogs.h"
#include "common/KivoINIFile.h"
#include "imaging/IProcessing.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Drives the picture controls without a visible window, on images written to a temporary folder. A
// typical test saves files, sets the stored name with setText() and grabs the control, which makes
// it paint; only then are the chosen file, the decoded size and the decode count asked for. Pixels
// of the grabbed image show what was drawn. The paste and copy tests go through the application's
// clipboard, and the last two tests cover the yes/no indicator and the large photo viewer.
QImage filled(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

class DBPicFixture : public testing::Test {
protected:
  QTemporaryDir dir;
  QString pics;
  TDBPic pic;

  // Points the settings at a folder inside the temporary one before resetting them, and gives the
  // control a fixed 280 x 200 size, on which the decode scale and the pixel positions in the tests
  // depend.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    hadConfig = qEnvironmentVariableIsSet("KIVO_CONFIG_DIR");
    oldConfig = qgetenv("KIVO_CONFIG_DIR");
    qputenv("KIVO_CONFIG_DIR", dir.filePath(QStringLiteral("config")).toUtf8());
    resetKivoIni();
    // The trailing slash is part of the value, since expected paths are formed by simply appending
    // a file name.
    pics = dir.filePath(QStringLiteral("pics")) + u'/';
    QDir().mkpath(pics);
    pic.SetPicDir(pics);
    pic.resize(280, 200);
  }
  void TearDown() override {
    if (hadConfig)
      qputenv("KIVO_CONFIG_DIR", oldConfig);
    else
      qunsetenv("KIVO_CONFIG_DIR");
    resetKivoIni();
  }

  // QImage::save() normally takes the format from the extension, and ".ThumbNail" names none, so
  // "BMP" has to be given.
  void save(const QString &name, const QImage &image) {
    const QString file = pics + name;
    if (IsJpg(name) || IsBmp(name)) {
      SavePicture(image, file, JpegOptions{85, false});
    } else {  // ".ThumbNail": a bitmap under its own extension
      ASSERT_TRUE(image.save(file, "BMP"));
    }
  }

  // grab() runs the control's painting at once, even though it was not shown. Each call is one
  // paint, which is what the decode counts below are measured against.
  QImage paint() { return pic.grab().toImage(); }

private:
  bool hadConfig = false;
  QByteArray oldConfig;
};

}  // namespace

struct ShowRow {
  const char *name;
  const char *files;  // ";"-separated, each a different colour
  const char *shown;  // file name expected, "" for none
  bool jpeg;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DBPicShows : public DBPicFixture, public testing::WithParamInterface<ShowRow> {};

TEST_P(DBPicShows, FirstOfBmpJpgThumbNail) {
  // Skipping empty parts lets the row with no files create nothing, where otherwise a file with an
  // empty name would be saved.
  for (const QString &f : QString::fromLatin1(GetParam().files).split(u';', Qt::SkipEmptyParts))
    save(f, filled(64, 48, qRgb(0, 200, 0)));
  pic.setText(QStringLiteral(" A1 "));  // blanks around the stored name do not matter
  paint();
  const QString expected = *GetParam().shown ? pics + QLatin1String(GetParam().shown) : QString();
  // FileName() gives the name as spelled on disk: the row with "a1.JPG" expects that spelling
  // although the stored name is "A1".
  EXPECT_EQ(pic.FileName(), expected);
  EXPECT_EQ(pic.IsJpeg(), GetParam().jpeg);
  EXPECT_EQ(pic.SizeText(), expected.isEmpty() ? QStringLiteral("0 x 0") : QStringLiteral("64 x 48"));
}

INSTANTIATE_TEST_SUITE_P(Order, DBPicShows,
                         testing::Values(ShowRow{"BmpFirst", "A1.bmp;A1.jpg;A1.ThumbNail", "A1.bmp", false},
                                         ShowRow{"JpgSecond", "A1.jpg;A1.ThumbNail", "A1.jpg", true},
                                         ShowRow{"ThumbNailOnly", "A1.ThumbNail", "A1.ThumbNail", false},
                                         ShowRow{"FileNameInAnotherCase", "a1.JPG", "a1.JPG", true},
                                         ShowRow{"Nothing", "", "", false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(DBPicFixture, DecodesOnceNotOnEveryPaint) {
  save(QStringLiteral("B1.jpg"), filled(300, 200, qRgb(200, 0, 0)));
  pic.setText(QStringLiteral("B1"));
  for (int i = 0; i < 5; ++i)
    paint();
  EXPECT_EQ(pic.decodeCount(), 1);
  const QRgb centre = paint().pixel(140, 100);
  // JPEG is lossy, so the red of 200 is only required to stay clearly above 150, not to match
  // exactly.
  EXPECT_GT(qRed(centre), 150);
  // Another record with the same picture costs nothing; a changed file is read again.
  pic.setText(QStringLiteral("B1 "));
  paint();
  EXPECT_EQ(pic.decodeCount(), 1);
  // Gives the rewritten file a later modification time. It is also wider, 310 against 300, so the
  // new size proves that the new contents were read.
  QThread::msleep(20);
  save(QStringLiteral("B1.jpg"), filled(310, 200, qRgb(0, 0, 200)));
  paint();
  EXPECT_EQ(pic.decodeCount(), 2);
  EXPECT_EQ(pic.SizeText(), QStringLiteral("310 x 200"));
}

TEST_F(DBPicFixture, LargeJpegDecodedAtAFraction) {
  save(QStringLiteral("W.jpg"), filled(4000, 160, qRgb(10, 10, 10)));
  save(QStringLiteral("N.jpg"), filled(500, 160, qRgb(10, 10, 10)));
  pic.setText(QStringLiteral("W"));
  paint();
  // At 280 pixels wide the ratio is 4000 / 280, about 14.3, and the file is decoded at one eighth:
  // 4000 / 8 = 500 and 160 / 8 = 20. SizeText() still gives the size of the file. The narrower
  // file, 500 / 280, about 1.8, is decoded in full.
  EXPECT_EQ(pic.decodedSize(), QSize(500, 20));
  EXPECT_EQ(pic.SizeText(), QStringLiteral("4000 x 160"));
  pic.setText(QStringLiteral("N"));
  paint();
  EXPECT_EQ(pic.decodedSize(), QSize(500, 160));
  // Widening the control far enough asks for a finer decode of the same file.
  pic.setText(QStringLiteral("W"));
  paint();
  // The count runs on over all the pictures loaded so far, so only the difference made by the
  // resize is checked.
  const int before = pic.decodeCount();
  pic.resize(1000, 200);  // 4000 / 1000 = 4: one half
  paint();
  EXPECT_EQ(pic.decodeCount(), before + 1);
  EXPECT_EQ(pic.decodedSize(), QSize(2000, 80));
}

TEST_F(DBPicFixture, NoPictureDrawsDiagonalsAndSaysHow) {
  pic.setText(QStringLiteral("none"));
  const QImage shot = paint();
  const QRgb face = pic.palette().button().color().rgb();
  // On the 280 x 200 control the diagonals pass y = 30 at x = 42 and x = 238, so (140, 30) lies on
  // plain background.
  EXPECT_EQ(shot.pixel(140, 30), face);
  EXPECT_NE(shot.pixel(140, 100), face);  // the diagonals cross in the middle
  EXPECT_EQ(pic.toolTip(), QStringLiteral("Right Click on Photo for Operations"));
  EXPECT_TRUE(pic.FileName().isEmpty());
}

// The file in the subfolder really exists, so an empty FileName() comes from refusing the name and
// not from a failed search. The file of the same name in the picture folder would show up if the
// folder part were just cut off.
TEST_F(DBPicFixture, RefusedNameShowsNothingAndSaysWhy) {
  save(QStringLiteral("inside.jpg"), filled(20, 20, qRgb(1, 2, 3)));
  QDir().mkpath(pics + QStringLiteral("sub"));
  save(QStringLiteral("sub/inside.jpg"), filled(20, 20, qRgb(1, 2, 3)));
  pic.setText(QStringLiteral("sub/inside"));
  paint();
  EXPECT_TRUE(pic.FileName().isEmpty());
  EXPECT_TRUE(pic.toolTip().contains(QStringLiteral("cannot be used as a file name")));
  EXPECT_TRUE(pic.GetPasteFileName().isEmpty());
}

// The file is found by name but cannot be decoded. FileName() still reports it, and the second
// paint must not try again, so the failure has to be remembered like a decoded picture.
TEST_F(DBPicFixture, UnreadableFileShowsTheErrorInsideAndIsNotReadAgain) {
  QFile bad(pics + QStringLiteral("E1.jpg"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("<html>this is no photo</html>");
  bad.close();
  pic.setText(QStringLiteral("E1"));
  const QImage shot = paint();
  paint();
  EXPECT_EQ(pic.FileName(), pics + QStringLiteral("E1.jpg"));
  EXPECT_EQ(pic.decodeCount(), 1);
  bool red = false;
  // Looks for a single pure red pixel in the top-left area, because the exact shape of the message
  // depends on the font and its smoothed edges have mixed colours.
  for (int y = 0; y < 60 && !red; ++y)
    for (int x = 0; x < 200 && !red; ++x)
      red = shot.pixel(x, y) == qRgb(255, 0, 0);
  EXPECT_TRUE(red);
}

// A 50 x 100 picture in a 200 x 100 control keeps its size and is centred, covering x from 75 to
// 125. So x = 100 is inside it and x = 60 in the margin.
TEST_F(DBPicFixture, MaintainAspectLeavesPlainMarginsBesideThePicture) {
  save(QStringLiteral("P.bmp"), filled(50, 100, qRgb(0, 0, 255)));
  pic.resize(200, 100);
  pic.SetMaintainAspect(true);
  pic.setText(QStringLiteral("P"));
  const QImage shot = paint();
  EXPECT_EQ(shot.pixel(100, 50), qRgb(0, 0, 255));  // the picture, centred
  EXPECT_NE(shot.pixel(60, 50), qRgb(0, 0, 255));   // a margin
  const QRgb line = pic.palette().color(QPalette::WindowText).rgb();
  bool onDiagonal = false;
  // A diagonal of the 200 x 100 control would pass x = 20 at y = 10; two pixels on either side
  // allow for rounding.
  for (int y = 8; y <= 12; ++y)
    onDiagonal = onDiagonal || shot.pixel(20, y) == line;
  EXPECT_FALSE(onDiagonal);  // the empty slot's cross is drawn only where there is no picture
}

struct PasteRow {
  const char *name;
  QSize picture;
  QSize saved;
};

class DBPicPaste : public DBPicFixture, public testing::WithParamInterface<PasteRow> {};

// 800 x 600 is reduced by 0.8 to reach 640 x 480, while 320 x 240 lies within the limits and must
// not be enlarged. The size is read back from the saved file, whose name comes from the control's
// text.
TEST_P(DBPicPaste, SavesTheClipboardPictureFittedToTheLimits) {
  QApplication::clipboard()->setImage(filled(GetParam().picture.width(), GetParam().picture.height(), qRgb(9, 9, 9)));
  ASSERT_TRUE(TDBPic::CanPaste());
  pic.setText(QStringLiteral("NEW1"));
  ASSERT_TRUE(pic.PasteFromClipboard(640, 480));
  int w = 0, h = 0;
  GetGraphicResolution(pics + QStringLiteral("NEW1.jpg"), w, h);
  EXPECT_EQ(QSize(w, h), GetParam().saved);
  paint();
  EXPECT_EQ(pic.FileName(), pics + QStringLiteral("NEW1.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Limits, DBPicPaste,
                         testing::Values(PasteRow{"LargerIsScaled", {800, 600}, {640, 480}},
                                         PasteRow{"SmallerIsKept", {320, 240}, {320, 240}}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(DBPicFixture, PasteRefusesABadNameThroughTheDialogs) {
  QApplication::clipboard()->setImage(filled(10, 10, qRgb(9, 9, 9)));
  test::ScriptedDialogs dialogs;
  // The expected message is registered before the paste, which reports the refusal while it runs.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("cannot be used as a file name"));
  pic.setText(QStringLiteral("../NEW1"));
  EXPECT_FALSE(pic.PasteFromClipboard(0, 0));
  // From the pics folder "../NEW1" leads one level up, to this path, so this is where a picture
  // saved in spite of the refusal would be.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("NEW1.jpg"))));
}

TEST_F(DBPicFixture, CopyPutsTheShownPictureOnTheClipboard) {
  pic.setText(QStringLiteral("C1"));
  paint();
  // Nothing is shown yet, so there is nothing to copy. After the file appears, another paint finds
  // it although the text has not changed.
  EXPECT_FALSE(pic.CopyToClipboard());
  save(QStringLiteral("C1.jpg"), filled(70, 50, qRgb(0, 120, 0)));
  paint();
  ASSERT_TRUE(pic.CopyToClipboard());
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(70, 50));
}

// The indicator takes a text such as "Y" as well as a boolean. An empty QVariant counts as not
// set.
TEST(DBvImage, BlueWhenTrue) {
  tdbvImage indicator;
  indicator.resize(20, 20);
  indicator.setValue(QStringLiteral("Y"));
  EXPECT_EQ(indicator.grab().toImage().pixel(10, 10), qRgb(0, 0, 255));
  indicator.setValue(QVariant(false));
  EXPECT_NE(indicator.grab().toImage().pixel(10, 10), qRgb(0, 0, 255));
  indicator.setValue(QVariant());
  EXPECT_FALSE(indicator.isSet());
}

TEST_F(DBPicFixture, LargePhotoViewerFitsOrShowsNaturalSize) {
  save(QStringLiteral("L.bmp"), filled(400, 200, qRgb(5, 5, 5)));
  TViewLargePhoto viewer;
  viewer.resize(607, 414);
  ASSERT_TRUE(viewer.LoadPhoto(pics + QStringLiteral("L.bmp")));
  EXPECT_EQ(viewer.findChild<QLabel *>(QStringLiteral("PictureResolution"))->text(), QStringLiteral("400 x 200"));
  viewer.show();
  // Taken after show(), when the layout has given the scroll area its final size.
  const QSize client = viewer.findChild<QScrollArea *>(QStringLiteral("ScrollBox1"))->viewport()->size();
  const QLabel *photo = viewer.findChild<QLabel *>(QStringLiteral("Photo"));
  EXPECT_EQ(photo->width(), client.width());
  // The 400 x 200 picture is twice as wide as high, so the width is what limits it and the height
  // is half of that. One pixel is allowed for rounding.
  EXPECT_NEAR(photo->height(), client.width() / 2.0, 1.0);
  viewer.findChild<QPushButton *>(QStringLiteral("Button2"))->click();
  EXPECT_EQ(photo->size(), QSize(400, 200));
  EXPECT_FALSE(viewer.LoadPhoto(pics + QStringLiteral("missing.bmp")));
  viewer.hide();
  // A missing file shows nothing (and so does not wait for the user).
  ShowLargePhoto(pics + QStringLiteral("missing.bmp"));
}
