// The Image Manager and its side dialogs by their widgets' names, on a generated photo in a
// throwaway pictures folder: what "Save" and "Save As" write and answer, the JPEG quality kept,
// the converter's colour count, Keep Aspect Ratio, the adjuster's Cancel, and a file that loads
// nothing.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/Global.h"
#include "imaging/ImageDepth.h"
#include "listings/Adjuster.h"
#include "listings/Converts.h"
#include "listings/IMan.h"
#include "listings/IManSave.h"
#include "listings/JPEGOpts.h"
#include "listings/frmResize.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace IManTest {

// Names each parameterized row after its own `name` field, so the row struct must have one.
// GoogleTest takes letters, digits and underscores here, and the names must differ within a suite.
template <class P>
std::string rowName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

// Builds a picture with many colours: red rises with x, green with y, and blue switches between 90
// and 150 in 8-pixel squares. That leaves the 16-colour conversion something real to reduce.
QImage photo(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // Since x < w and y < h, the channels stay in range: at 64x48 the last pixel has red 40 + 63 *
  // 200 / 64 = 236 and green 30 + 47 * 180 / 48 = 206.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(40 + x * 200 / w, 30 + y * 180 / h, 90 + ((x / 8 + y / 8) % 2) * 60));
  return image;
}

// A file that cannot be opened gives an empty array, so a missing file and an empty one compare
// equal.
QByteArray bytesOf(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Finds the button by object name at any depth below `w`. A failed ASSERT leaves this helper but
// not the calling test, and Qt ignores click() on a disabled button.
void click(QWidget *w, const char *name) {
  auto *button = w->findChild<QAbstractButton *>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// Gives each test its own folder holding a 64x48 ABC123.jpg. `run` opens the manager, and the test
// then checks the returned answer, the files in `folder` and the `name` handed back.
class ImageManager : public ::testing::Test {
protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without its folder
  // and picture. `folder` ends in a slash because the tests append bare file names to it.
  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    ASSERT_TRUE(pics.isValid());
    folder = pics.path() + "/";
    ASSERT_TRUE(photo(64, 48).save(folder + "ABC123.jpg", "JPG", 90));
  }
  // The forms are reached through globals, so they are deleted here, before the fixture's settings
  // and folder are destroyed. Deleting a null entry does nothing.
  void TearDown() override {
    for (QWidget *form : std::initializer_list<QWidget *>{IMan, IManSave, JPEGOpts, Converts, frmResize, Adjuster})
      delete form;
    dialogs.verify();
  }

  // Opens the Image Manager on `file`, runs `act` on it once shown, then closes it.
  bool run(const QString &file, const std::function<void(TIMan *)> &act) {
    // The callback is armed before the manager opens, because ShowImageManager returns after the
    // window has closed. `act` may have closed the window itself, hence the visibility test before
    // reject().
    whenShown<TIMan>([act](TIMan *m) {
      act(m);
      if (m->isVisible())
        m->reject();
    });
    // The result is the manager's own answer on whether something was saved. `name` can come back
    // changed, which the Save As tests check.
    return ShowImageManager(file, name, folder);
  }

  kivo::test::TempSettings settings;
  kivo::test::ScriptedDialogs dialogs;
  QTemporaryDir pics;
  QString folder;
  QString name = "ABC123";
};

// ---- "Save"

struct SaveCase {
  const char *name;
  bool bitmap;
  bool overwrite;  // the answer to "File Exists, Overwrite?" (asked only for the JPEG)
  // Expected both as the manager's answer and as the effect on disk.
  bool written;
};
class ImageManagerSave : public ImageManager, public ::testing::WithParamInterface<SaveCase> {};

// SetUp has already written ABC123.jpg, so choosing JPEG meets an existing file and raises the
// question, while ABC123.bmp is new and raises none.
TEST_P(ImageManagerSave, AnswersTrueOnlyWhenAFileWasWritten) {
  const SaveCase &c = GetParam();
  const QByteArray before = bytesOf(folder + "ABC123.jpg");
  if (!c.bitmap)
    dialogs.expect("message", "File Exists, Overwrite?").answer(c.overwrite ? Yes : No);
  const bool saved = run(folder + "ABC123.jpg", [&](TIMan *m) {
    // The save-type dialog opens inside the click on "bbSave", so its callback has to be armed
    // first. The references it captures stay valid because `run` returns after both windows are
    // done.
    whenShown<TIManSave>([&](TIManSave *s) {
      s->findChild<QRadioButton *>(c.bitmap ? "rbBmp" : "rbJpeg")->setChecked(true);
      click(s, "OKBtn");
    });
    click(m, "bbSave");
  });
  EXPECT_EQ(saved, c.written);
  const QString target = folder + (c.bitmap ? "ABC123.bmp" : "ABC123.jpg");
  // The bitmap did not exist before, so loading it at 64x48 proves the write. The JPEG exists in
  // either case, so its bytes are compared with those read at the start.
  if (c.bitmap) {
    EXPECT_EQ(QImage(target).size(), QSize(64, 48));
  } else {
    EXPECT_EQ(bytesOf(target) != before, c.overwrite);
  }
  // A plain save leaves the record name alone, unlike a successful Save As.
  EXPECT_EQ(name, "ABC123");
}

// The `overwrite` value in the newBitmap row is not read, since both uses of it are limited to the
// JPEG rows.
INSTANTIATE_TEST_SUITE_P(Rows, ImageManagerSave,
                         ::testing::Values(SaveCase{"overwriteAnsweredNo", false, false, false},
                                           SaveCase{"overwriteAnsweredYes", false, true, true},
                                           SaveCase{"newBitmap", true, false, true}),
                         rowName<SaveCase>);

TEST_F(ImageManager, SaveTypeCancelledWritesNothing) {
  const bool saved = run(folder + "ABC123.jpg", [&](TIMan *m) {
    whenShown<TIManSave>([](TIManSave *s) { click(s, "CancelBtn"); });
    click(m, "bbSave");
  });
  EXPECT_FALSE(saved);
  EXPECT_FALSE(QFile::exists(folder + "ABC123.bmp"));
}

// ---- "Save As"

TEST_F(ImageManager, SaveAsPngIsRefusedWithAMessage) {
  // Both answers are scripted before `run`, because the file dialog and the refusal open while it
  // is still executing.
  dialogs.expect("saveFile").answer(Ok, folder + "copy.png");
  dialogs.expect("message", "JPEG (.jpg) or bitmap (.bmp)").answer(Ok);
  const bool saved = run(folder + "ABC123.jpg", [](TIMan *m) { click(m, "bbSaveAs"); });
  EXPECT_FALSE(saved);
  EXPECT_FALSE(QFile::exists(folder + "copy.png"));
  EXPECT_EQ(name, "ABC123");
}

// Covers the accepted path: the chosen base name replaces `name` with its case kept, while the
// path label shows it in lower case.
TEST_F(ImageManager, SaveAsBitmapWritesItAndHandsBackTheNewName) {
  dialogs.expect("saveFile").answer(Ok, folder + "Copy2.bmp");
  const bool saved = run(folder + "ABC123.jpg", [](TIMan *m) {
    // The checks after this click read the manager while the callback is still running, before
    // `run` returns. The count is 1 because Copy2.bmp is the one file with the new base name.
    click(m, "bbSaveAs");
    // The file list now shows the new name's files.
    EXPECT_EQ(m->findChild<QListWidget *>("flbFiles")->count(), 1);
    EXPECT_TRUE(m->findChild<QLabel *>("lPath")->text().endsWith("copy2.*"));
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(name, "Copy2");
  EXPECT_EQ(QImage(folder + "Copy2.bmp").size(), QSize(64, 48));
}

// A name without an extension is taken as a JPEG: choosing "ABC123" leads to the question about
// the existing ABC123.jpg. Answering No must leave that file byte for byte as it was.
TEST_F(ImageManager, SaveAsWithoutExtensionAsksBeforeReplacingTheJpeg) {
  const QByteArray before = bytesOf(folder + "ABC123.jpg");
  dialogs.expect("saveFile").answer(Ok, folder + "ABC123");
  dialogs.expect("message", "File Exists, Overwrite?").answer(No);
  EXPECT_FALSE(run(folder + "ABC123.jpg", [](TIMan *m) { click(m, "bbSaveAs"); }));
  EXPECT_EQ(bytesOf(folder + "ABC123.jpg"), before);
}

// ---- Loading

TEST_F(ImageManager, AFileThatLoadsNothingSaysSoAndCannotBeSaved) {
  QFile notes(folder + "ABC123.txt");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a picture");
  // Closing flushes the text to disk before the manager tries to load it.
  notes.close();
  dialogs.expect("message", "ABC123.txt").answer(Ok);
  // The window still opens after the message, with a size of 0 x 0 and the save and undo buttons
  // disabled.
  run(folder + "ABC123.txt", [](TIMan *m) {
    EXPECT_EQ(m->findChild<QLabel *>("lRes")->text(), "0 x 0");
    EXPECT_FALSE(m->findChild<QAbstractButton *>("bbSave")->isEnabled());
    EXPECT_FALSE(m->findChild<QAbstractButton *>("bbSaveAs")->isEnabled());
    EXPECT_FALSE(m->findChild<QAbstractButton *>("BUndo")->isEnabled());
  });
}

TEST_F(ImageManager, ShowsThePictureItsDepthAndTheRecordsFiles) {
  // Replaces the 64x48 picture from SetUp under the same name, so the size label and the pixmap
  // must both show 480 x 300.
  ASSERT_TRUE(photo(480, 300).save(folder + "ABC123.jpg", "JPG", 90));
  run(folder + "ABC123.jpg", [&](TIMan *m) {
    EXPECT_EQ(m->windowTitle(), "Image Manager");
    EXPECT_EQ(m->findChild<QLabel *>("lRes")->text(), "480 x 300");
    EXPECT_EQ(m->findChild<QLabel *>("lBitDepth")->text(), "24");
    // The label is lower case throughout, so the folder part of the expected text has to be
    // lowered as well.
    EXPECT_EQ(m->findChild<QLabel *>("lPath")->text(), (folder + "abc123.*").toLower());
    EXPECT_EQ(m->findChild<QListWidget *>("flbFiles")->item(0)->text(), "ABC123.jpg");
    EXPECT_EQ(m->findChild<QLabel *>("FastIMG1")->pixmap().size(), QSize(480, 300));
    // With KIVO_SCREENSHOT set, the window is also saved to that path; the checks above do not
    // depend on it.
    const QString shots = qEnvironmentVariable("KIVO_SCREENSHOT");
    if (!shots.isEmpty())
      m->grab().save(shots);
  });
}

// ---- JPEG options

TEST_F(ImageManager, JpegQualityFiveIsNotStored) {
  // Starting at 70 means that a stored 10 at the end must have come from the dialog.
  ASSERT_TRUE(SetJPGQuality(70));
  whenShown<TJPEGOpts>([](TJPEGOpts *o) {
    auto *bar = o->findChild<QSlider *>("TrackBar1");
    EXPECT_EQ(bar->value(), 70);
    EXPECT_EQ(o->findChild<QLabel *>("Label2")->text(), "70");
    bar->setValue(5);
    EXPECT_EQ(bar->value(), 10);  // the bar starts at the lowest quality kept
    EXPECT_EQ(o->findChild<QLabel *>("Label2")->text(), "10");
    click(o, "OKBtn");
  });
  EXPECT_TRUE(ShowJPEGOpts());
  EXPECT_EQ(GetJPGQuality(), 10);
  // The setter refuses low values on its own, apart from the slider's limit: 5 is answered with
  // false and the stored 10 stays.
  EXPECT_FALSE(SetJPGQuality(5));
  EXPECT_EQ(GetJPGQuality(), 10);
}

TEST_F(ImageManager, JpegOptionsCancelKeepsTheSetting) {
  ASSERT_TRUE(SetJPGQuality(70));
  whenShown<TJPEGOpts>([](TJPEGOpts *o) {
    // 30 is a quality the bar accepts, so the setting staying at 70 is due to Cancel and not to a
    // limit.
    o->findChild<QSlider *>("TrackBar1")->setValue(30);
    click(o, "CancelBtn");
  });
  EXPECT_FALSE(ShowJPEGOpts());
  EXPECT_EQ(GetJPGQuality(), 70);
}

// ---- "# of Colours"

TEST_F(ImageManager, ConverterToSixteenColoursGivesAtMostSixteen) {
  run(folder + "ABC123.jpg", [](TIMan *m) {
    whenShown<TConverts>([](TConverts *c) {
      EXPECT_EQ(c->findChild<QComboBox *>("FormatBox")->currentText(), "DIB 8bpp");
      EXPECT_EQ(c->findChild<QLabel *>("Label2")->text(), "Colors: 256");
      // The second entry is the 4-bit format. Selecting it updates the colour label and the upper
      // limit of "btnColors" at once, before OK.
      c->findChild<QComboBox *>("FormatBox")->setCurrentIndex(1);
      EXPECT_EQ(c->findChild<QLabel *>("Label2")->text(), "Colors: 16");
      EXPECT_EQ(c->findChild<QScrollBar *>("btnColors")->maximum(), 16);
      click(c, "OKBtn");
    });
    click(m, "bbNColours");
    const DepthImage &p = m->picture();
    EXPECT_EQ(p.layout, PixelLayout::Indexed4);
    EXPECT_LE(p.image.colorCount(), 16);
    // The palette size alone does not tell which colours the pixels use, so distinct pixel values
    // are counted too. More than 2 rules out a picture reduced to plain black and white.
    QSet<QRgb> colours;
    const QImage rgb = p.image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x)
        colours.insert(rgb.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
    EXPECT_GT(colours.size(), 2);
    EXPECT_EQ(m->findChild<QLabel *>("lBitDepth")->text(), "4");
  });
}

TEST_F(ImageManager, RotateAndRescaleRefuseFourBitPictures) {
  dialogs.expect("message", "Rotate90 only works with Bpp > 4").answer(Ok);
  dialogs.expect("message", "Resize only works with Bpp > 4").answer(Ok);
  // The picture is first converted to 4 bits, which makes both later commands answer with their
  // message. The image must then equal the one taken just before them.
  run(folder + "ABC123.jpg", [](TIMan *m) {
    whenShown<TConverts>([](TConverts *c) {
      c->findChild<QComboBox *>("FormatBox")->setCurrentIndex(1);
      click(c, "OKBtn");
    });
    click(m, "bbNColours");
    const QImage before = m->picture().image;
    click(m, "bbRotate");
    click(m, "BRescale");
    EXPECT_EQ(m->picture().image, before);
  });
}

TEST_F(ImageManager, RotateTurnsAQuarterClockwise) {
  run(folder + "ABC123.jpg", [](TIMan *m) {
    const QImage before = m->picture().image;
    click(m, "bbRotate");
    EXPECT_EQ(m->findChild<QLabel *>("lRes")->text(), "48 x 64");
    // In a clockwise quarter turn, pixel (x, y) moves to (height - 1 - y, x). With a height of 48,
    // the top left pixel (0, 0) lands at (47, 0), the top right corner.
    EXPECT_EQ(m->picture().image.pixel(47, 0), before.pixel(0, 0));
  });
}

// ---- "Rescale"

struct ResizeCase {
  const char *name;
  bool keepAspect;
  const char *edit;  // eWidth or eHeight
  QString value;
  QSize expected;
};
class ImageManagerResize : public ImageManager, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ImageManagerResize, KeepsTheAspectWhenAsked) {
  const ResizeCase &c = GetParam();
  // 1024x768 has a 4:3 ratio that gives whole numbers for the sizes in the rows.
  ASSERT_TRUE(photo(1024, 768).save(folder + "BIG.bmp", "BMP"));
  run(folder + "BIG.bmp", [&](TIMan *m) {
    whenShown<TfrmResize>([&](TfrmResize *r) {
      EXPECT_EQ(r->findChild<QLabel *>("lPercent")->text(), "100%");
      EXPECT_EQ(r->findChild<QLineEdit *>("eWidth")->text(), "1024");
      // The aspect choice is set before the edit, so the new value is entered with that choice in
      // force.
      r->findChild<QCheckBox *>("btnKAR")->setChecked(c.keepAspect);
      r->findChild<QLineEdit *>(c.edit)->setText(c.value);
      click(r, "OKBtn");
    });
    click(m, "BRescale");
    EXPECT_EQ(m->picture().image.size(), c.expected);
    EXPECT_EQ(m->picture().bitsPerPixel(), 24);
  });
}

// With the ratio kept, 512 * 768 / 1024 = 384 and 192 * 1024 / 768 = 256. Without it the other
// side stays as it was, and text that is no number gives a side of 1.
INSTANTIATE_TEST_SUITE_P(Rows, ImageManagerResize,
                         ::testing::Values(ResizeCase{"widthKept", true, "eWidth", "512", {512, 384}},
                                           ResizeCase{"heightKept", true, "eHeight", "192", {256, 192}},
                                           ResizeCase{"widthFree", false, "eWidth", "100", {100, 768}},
                                           ResizeCase{"notANumber", false, "eHeight", "tall", {1024, 1}}),
                         rowName<ResizeCase>);

TEST_F(ImageManager, TheTrackBarScalesBothSides) {
  ASSERT_TRUE(photo(1024, 768).save(folder + "BIG.bmp", "BMP"));
  run(folder + "BIG.bmp", [&](TIMan *m) {
    whenShown<TfrmResize>([&](TfrmResize *r) {
      // The bar counts tenths of a percent: 250 is 25.0%, so 1024 becomes 256 and 768 becomes 192.
      r->findChild<QSlider *>("TrackBar1")->setValue(250);
      EXPECT_EQ(r->findChild<QLabel *>("lPercent")->text(), "25.0%");
      EXPECT_EQ(r->findChild<QLineEdit *>("eWidth")->text(), "256");
      EXPECT_EQ(r->findChild<QLineEdit *>("eHeight")->text(), "192");
      click(r, "OKBtn");
    });
    click(m, "BRescale");
    EXPECT_EQ(m->picture().image.size(), QSize(256, 192));
  });
}

// ---- "Colour"

struct AdjustCase {
  const char *name;
  const char *closeWith;
  bool keepsChange;
};
class ImageManagerAdjust : public ImageManager, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(ImageManagerAdjust, CancelRestoresThePictureOkKeepsTheChange) {
  const AdjustCase &c = GetParam();
  run(folder + "ABC123.jpg", [&](TIMan *m) {
    // copy() gives `before` pixels of its own, since the adjuster changes the manager's picture
    // while it is still open.
    const QImage before = m->picture().image.copy();
    whenShown<TAdjuster>([&](TAdjuster *a) {
      a->findChild<QScrollBar *>("rLightness")->setValue(120);
      EXPECT_EQ(a->findChild<QScrollBar *>("bLightness")->value(), 120);  // Lock RGB
      EXPECT_NE(m->picture().image, before);                              // shown live
      // Pixel (3, 3) lies in the first 8-pixel square, where the generated blue is 90, so there is
      // room below 255 for it to get lighter.
      const QRgb lighter = m->picture().image.pixel(3, 3);
      EXPECT_GT(qBlue(lighter), qBlue(before.pixel(3, 3)));
      click(a, c.closeWith);
    });
    click(m, "bbColour");
    // Read after the adjuster has closed: Cancel must have undone the live change, and OK must
    // have left it in place.
    EXPECT_EQ(m->picture().image != before, c.keepsChange);
  });
}

INSTANTIATE_TEST_SUITE_P(Rows, ImageManagerAdjust,
                         ::testing::Values(AdjustCase{"cancel", "CancelBtn", false}, AdjustCase{"ok", "OKBtn", true}),
                         rowName<AdjustCase>);

TEST_F(ImageManager, ZeroPutsThePictureBack) {
  run(folder + "ABC123.jpg", [&](TIMan *m) {
    const QImage before = m->picture().image.copy();
    whenShown<TAdjuster>([&](TAdjuster *a) {
      a->findChild<QScrollBar *>("aSaturation")->setValue(0);
      EXPECT_NE(m->picture().image, before);
      click(a, "btnReset");
      EXPECT_EQ(m->picture().image, before);
      // The neutral saturation is 256, not 0, so "btnReset" moves this bar up from the 0 set
      // above.
      EXPECT_EQ(a->findChild<QScrollBar *>("aSaturation")->value(), 256);
      // Closing with OK shows that the reset itself restored the picture, as Cancel would have put
      // it back anyway.
      click(a, "OKBtn");
    });
    click(m, "bbColour");
    EXPECT_EQ(m->picture().image, before);
  });
}

}  // namespace IManTest
