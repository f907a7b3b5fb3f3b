// "Add On Images", "Create Email Image" and "Select Resolution" offscreen, by their widgets'
// names, over generated pictures in a throwaway pictures folder: an overlay dragged by its corner,
// the save order after "Bring to Front", the e-mail copies of pictures 1 and 3, a failing copy not
// counted, and the size chosen.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/KivoINIFile.h"
#include "listings/BorderImage.h"
#include "listings/CreateEmailImage.h"
#include "listings/ImageCombiner.h"
#include "listings/selectResolution.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace ImageCombinerTest {

// One flat colour per picture lets a single pixel tell which picture was painted there.
QImage filled(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The button is looked up by object name, and a missing one is reported with that name. A click
// that opens a dialog comes back after the dialog has closed.
void click(QWidget *w, const char *name) {
  auto *button = w->findChild<QAbstractButton *>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// A mouse event at `local` on the overlay, its global position in step with it.
void mouse(QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
  // The global position is worked out from where the widget is now, so it has to be computed anew
  // for each event.
  const QPointF global = target->mapToGlobal(QPointF(local));
  // Qt reports no causing button for a move; the buttons held down go in `held`. For a release,
  // `held` is the state afterwards, hence NoButton in `drag`.
  QMouseEvent event(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                    Qt::NoModifier);
  // sendEvent delivers at once and takes no ownership, so an event on the stack is fine here.
  QApplication::sendEvent(target, &event);
}

// With KIVO_SHOT_DIR set, the window is saved there as i18-photos-<name>.png (hands-on tries).
void shot(QWidget *w, const char *name) {
  const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
  // An unset variable reads as an empty string, so ordinary runs write no picture.
  if (!dir.isEmpty())
    w->grab().save(dir + "/i18-photos-" + name + ".png");
}

// Drags from `from` (overlay coordinates) through each step; the overlay moves under the mouse,
// so every step is given from the press point.
void drag(TBorderImage *overlay, QPoint from, std::initializer_list<QPoint> steps) {
  // The steps are total offsets from the press point, not increments: (-5, -5) followed by (-14,
  // -14) ends 14 pixels away, not 19. At least one step is needed, because the release reuses the
  // last one.
  mouse(overlay, QEvent::MouseButtonPress, from, Qt::LeftButton);
  // The press point is fixed in screen coordinates before the first move. Each step is then mapped
  // back into the overlay, whose local coordinates shift whenever it moves.
  const QPoint origin = overlay->mapToGlobal(from);
  for (QPoint step : steps)
    mouse(overlay, QEvent::MouseMove, overlay->mapFromGlobal(origin + step), Qt::LeftButton);
  mouse(overlay, QEvent::MouseButtonRelease, overlay->mapFromGlobal(origin + *(steps.end() - 1)), Qt::NoButton);
}

// Points the program's pictures folder at a fresh temporary directory for each test. The tests arm
// a callback, open the dialog through its public function, and check what was captured or written
// once that returns.
class ImageCombining : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    ASSERT_TRUE(pics.isValid());
    root = pics.path() + "/";
    // The e-mail tests pass record fields and no path, so the folder reaches that dialog through
    // this setting. It must be written before a form opens.
    kivoIni().writeString("Setup", "PicturesDir", root);
  }
  // Runs even when a failed ASSERT ended the test body early.
  void TearDown() override { dialogs.verify(); }

  kivo::test::TempSettings settings;
  kivo::test::ScriptedDialogs dialogs;
  QTemporaryDir pics;
  QString root;
};

TEST_F(ImageCombining, CornerDragBelowSevenPixelsKeepsTheLastSize) {
  ASSERT_TRUE(filled(120, 90, qRgb(20, 20, 20)).save(root + "A1.bmp", "BMP"));
  // Results are copied out of the callback because the checks run after ShowImageCombiner has
  // returned and the form is closed.
  QRect afterShrink, afterGrow;
  QString status;
  whenShown<TfImageCombiner>([&](TfImageCombiner *f) {
    TBorderImage *overlay = f->AddOverlay(filled(20, 20, qRgb(250, 0, 0)), "red");
    overlay->move(10, 10);
    // (19, 19) is the bottom right pixel of the 20x20 overlay, so the drag resizes it instead of
    // moving it. The second step would make it too small and must be ignored.
    drag(overlay, QPoint(19, 19), {QPoint(-5, -5), QPoint(-14, -14)});
    afterShrink = overlay->geometry();
    // The corner is computed again from the size left by the first drag: at 15x15 it is (14, 14).
    // Dragging by (10, 5) then gives 25x20 with the top left still at (10, 10).
    drag(overlay, QPoint(afterShrink.width() - 1, afterShrink.height() - 1), {QPoint(10, 5)});
    afterGrow = overlay->geometry();
    status = f->findChild<QStatusBar *>("StatusBar1")->currentMessage();
    // The form does not close by itself here, and ShowImageCombiner returns when it has closed.
    f->reject();
  });
  ShowImageCombiner(root + "A1.bmp");
  // 20 - 5 = 15 taken; 20 - 14 = 6 is not wider than 6, so 15 stays.
  EXPECT_EQ(afterShrink, QRect(10, 10, 15, 15));
  EXPECT_EQ(afterGrow, QRect(10, 10, 25, 20));
  EXPECT_EQ(status, "X=10, Y=10, Width=25, Height=20");
}

// Stacking on screen and painting order in the saved file are separate: "Bring to Front" changes
// the list and the widgets, while saving still paints the overlays in the order they were added.
TEST_F(ImageCombining, SavesOverlaysInAddOrderAfterBringToFront) {
  ASSERT_TRUE(filled(120, 90, qRgb(20, 20, 20)).save(root + "A2.jpg", "JPG", 95));
  const QString red = root + "metafiles/red.bmp";
  ASSERT_TRUE(QDir().mkpath(root + "metafiles"));
  ASSERT_TRUE(filled(30, 30, qRgb(250, 0, 0)).save(red, "BMP"));
  // This answer serves the click on "bbNew", which takes the overlay's list name, red.bmp, from
  // the chosen file. The message scripted next belongs to "bbSave".
  dialogs.expect("openFile").answer(Ok, red);
  dialogs.expect("message", "Warning: Saving Jpeg image will result in quality loss\nThis will overwrite").answer(Yes);
  QStringList listed;
  bool redInFront = false;
  whenShown<TfImageCombiner>([&](TfImageCombiner *f) {
    click(f, "bbNew");
    ASSERT_EQ(f->overlays().size(), 1u);
    TBorderImage *first = f->overlays()[0];
    TBorderImage *second = f->AddOverlay(filled(30, 30, qRgb(0, 0, 250)), "blue");
    first->move(10, 10);
    second->move(25, 25);  // shares 25..39 with the first
    auto *list = f->findChild<QListWidget *>("lbPictures");
    // The list runs from front to back, so the newer blue overlay is in row 0 and the red one in
    // row 1.
    list->setCurrentRow(1);  // the first added, now below the second
    click(f, "bbBringToFront");
    for (int row = 0; row < list->count(); ++row)
      listed << list->item(row)->text();
    // Qt draws later siblings above earlier ones, so a higher index among the parent's children
    // means nearer the front.
    const QList<QObject *> stacking = first->parentWidget()->children();
    redInFront = stacking.indexOf(first) > stacking.indexOf(second);
    f->resize(520, 420);
    shot(f, "combiner");
    click(f, "bbSave");
  });
  ShowImageCombiner(root + "A2.jpg");
  EXPECT_EQ(listed, (QStringList{"red.bmp", "blue"}));
  EXPECT_TRUE(redInFront);
  const QImage saved(root + "A2.jpg", "JPG");
  ASSERT_EQ(saved.size(), QSize(120, 90));
  // JPEG changes pixel values slightly, so each channel may be off by up to 39. The three colours
  // differ by at least 230 in some channel and cannot be mistaken for each other.
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
  };
  // The samples cover three areas: (15, 15) is inside the red overlay alone, (32, 32) is in the
  // shared square, and (100, 80) is bare background.
  EXPECT_TRUE(near(saved.pixel(15, 15), qRgb(250, 0, 0)));
  EXPECT_TRUE(near(saved.pixel(32, 32), qRgb(0, 0, 250)));  // shared: the later added wins
  EXPECT_TRUE(near(saved.pixel(100, 80), qRgb(20, 20, 20)));
}

TEST_F(ImageCombining, TextOverlaySendToBackAndDelete) {
  ASSERT_TRUE(filled(200, 100, qRgb(20, 20, 20)).save(root + "A4.bmp", "BMP"));
  QStringList afterAdd, afterBack, afterDelete;
  bool addEnabledEmpty = true, addEnabledTyped = false, buttonsWithoutSelection = true;
  QImage text;
  std::vector<TBorderImage *> left;
  whenShown<TfImageCombiner>([&](TfImageCombiner *f) {
    auto *list = f->findChild<QListWidget *>("lbPictures");
    // Reads the list from top to bottom, which is the overlays' order from front to back.
    auto names = [list] {
      QStringList out;
      for (int row = 0; row < list->count(); ++row)
        out << list->item(row)->text();
      return out;
    };
    auto *add = f->findChild<QAbstractButton *>("bbAddText");
    addEnabledEmpty = add->isEnabled();
    f->findChild<QLineEdit *>("eText")->setText("Sold!");
    addEnabledTyped = add->isEnabled();
    // Adding an overlay from code selects no row, so "bbDelete" must still be disabled when it is
    // read next.
    f->AddOverlay(filled(10, 10, qRgb(0, 250, 0)), "green");
    buttonsWithoutSelection = f->findChild<QAbstractButton *>("bbDelete")->isEnabled();
    click(f, "bbAddText");
    afterAdd = names();
    // overlays() is in the order of adding, so the text just added is the last entry. Its picture
    // is kept in a QImage for the checks after the overlay has been deleted.
    text = f->overlays().back()->picture();
    list->setCurrentRow(0);  // the text, in front
    click(f, "bbSendToBack");
    afterBack = names();
    // The selection follows the text to its new row, so the delete that follows removes the text
    // and not the green overlay.
    EXPECT_EQ(list->currentRow(), 1);
    click(f, "bbDelete");  // the text again, now at the back
    afterDelete = names();
    // After the form closes, the checks use the number of entries and do not follow the pointers.
    left = f->overlays();
    f->reject();
  });
  ShowImageCombiner(root + "A4.bmp");
  EXPECT_FALSE(addEnabledEmpty);
  EXPECT_TRUE(addEnabledTyped);
  EXPECT_FALSE(buttonsWithoutSelection);
  EXPECT_EQ(afterAdd, (QStringList{"text", "green"}));
  EXPECT_EQ(afterBack, (QStringList{"green", "text"}));
  EXPECT_EQ(afterDelete, (QStringList{"green"}));
  ASSERT_EQ(left.size(), 1u);
  // The text picture: black letters on a clear ground, as wide as the text.
  ASSERT_FALSE(text.isNull());
  EXPECT_GT(text.width(), text.height());
  EXPECT_EQ(qAlpha(text.pixel(0, 0)), 0);
  // Counts pixels that are more than half opaque. More than 10 of them show that letters were
  // drawn and not just a clear picture of the right shape.
  int inked = 0;
  for (int y = 0; y < text.height(); ++y)
    for (int x = 0; x < text.width(); ++x)
      inked += qAlpha(text.pixel(x, y)) > 128;
  EXPECT_GT(inked, 10);
}

TEST_F(ImageCombining, SaveAnsweredNoLeavesThePhotoAlone) {
  ASSERT_TRUE(filled(40, 30, qRgb(20, 20, 20)).save(root + "A3.bmp", "BMP"));
  QFile file(root + "A3.bmp");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  // The pattern is anchored at the start, so the message for a bitmap must not begin with the JPEG
  // quality warning seen when saving a .jpg.
  dialogs.expect("message", QRegularExpression("^This will overwrite your existing Image")).answer(No);
  bool stillOpen = false;
  whenShown<TfImageCombiner>([&](TfImageCombiner *f) {
    f->AddOverlay(filled(10, 10, qRgb(0, 250, 0)), "green");
    // Answering No keeps the combiner open with its overlay, so the callback has to close it with
    // reject().
    click(f, "bbSave");
    stillOpen = f->isVisible();
    f->reject();
  });
  ShowImageCombiner(root + "A3.bmp");
  EXPECT_TRUE(stillOpen);
  // The file was closed after the first read. Opening it again starts at the beginning and reads
  // what is on disk now.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

TEST_F(ImageCombining, EmailImagesOfPicturesOneAndThree) {
  ASSERT_TRUE(filled(40, 30, qRgb(1, 2, 3)).save(root + "REF.jpg", "JPG"));
  // Picture 1 lies directly in the pictures folder, while picture 3 has the same reference name in
  // the subfolder Pic3.
  ASSERT_TRUE(QDir().mkpath(root + "Pic3"));
  ASSERT_TRUE(filled(40, 30, qRgb(90, 80, 70)).save(root + "Pic3/REF.bmp", "BMP"));
  dialogs.expect("message",
                 "REF\n$450,000\nSunny home\nThree rooms\n\nThe Above text has been copied to the clipboard");
  dialogs.expect("message", QString("2 image(s) have been copied to the directory %1email/").arg(root));
  QList<bool> checked, enabled;
  whenShown<TfCreateEmailImage>([&](TfCreateEmailImage *f) {
    // Boxes 1 and 3 have a file behind them, so these two must start ticked and enabled and the
    // other three neither.
    for (int n = 1; n <= 5; ++n) {
      auto *box = f->findChild<QCheckBox *>(QString("cbPic%1").arg(n));
      checked << box->isChecked();
      enabled << box->isEnabled();
    }
    click(f, "OKBtn");
  });
  EXPECT_TRUE(ShowCreateEmailImageFor({"REF", "$450,000", "Sunny home", "Three rooms"}));
  EXPECT_EQ(checked, (QList<bool>{true, false, true, false, false}));
  EXPECT_EQ(enabled, checked);
  // The first copy keeps the plain reference name and the third gets the suffix _3. The bitmap
  // source also comes out with a .jpg name.
  EXPECT_EQ(QDir(root + "email").entryList(QDir::Files), (QStringList{"REF.jpg", "REF_3.jpg"}));
  EXPECT_EQ(QImage(root + "email/REF_3.jpg", "JPG").size(), QSize(40, 30));
  EXPECT_EQ(QApplication::clipboard()->text(), "REF\n$450,000\nSunny home\nThree rooms");
}

TEST_F(ImageCombining, EmailImageFailingCopyIsNamedNotCounted) {
  ASSERT_TRUE(filled(40, 30, qRgb(1, 2, 3)).save(root + "REF.jpg", "JPG"));
  ASSERT_TRUE(QDir().mkpath(root + "Pic2"));
  QFile broken(root + "Pic2/REF.bmp");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The file exists, so picture 2 is offered, but there is no image after the first letters and
  // making its copy must fail.
  broken.write("BM but nothing more");
  broken.close();
  dialogs.expect("message", "The Above text has been copied");
  // The dot does not match a line break, so the list of failures must follow the first line after
  // exactly one blank line. The count is 1 because the failed picture is left out.
  dialogs.expect("message", QRegularExpression("^1 image\\(s\\) have been copied.*\n\nNot copied:\nREF_2.jpg: "));
  whenShown<TfCreateEmailImage>([&](TfCreateEmailImage *f) { click(f, "OKBtn"); });
  // The answer is still true when one copy fails, and empty record fields do not stop the copying.
  EXPECT_TRUE(ShowCreateEmailImageFor({"REF", "", "", ""}));
  EXPECT_TRUE(QFileInfo::exists(root + "email/REF.jpg"));
  EXPECT_FALSE(QFileInfo::exists(root + "email/REF_2.jpg"));
}

// No messages are scripted, as Cancel should raise none. The e-mail folder must not exist either,
// so it may not be created before OK.
TEST_F(ImageCombining, EmailImageCancelCopiesNothing) {
  ASSERT_TRUE(filled(40, 30, qRgb(1, 2, 3)).save(root + "REF.jpg", "JPG"));
  whenShown<TfCreateEmailImage>([&](TfCreateEmailImage *f) { click(f, "CancelBtn"); });
  EXPECT_FALSE(ShowCreateEmailImageFor({"REF", "", "", ""}));
  EXPECT_FALSE(QFileInfo::exists(root + "email"));
}

// One row per choice: which radio button to set, how to close the dialog, and the size expected in
// the caller's variables.
struct ResolutionCase {
  const char *name;
  int row;  // -1: leave the first choice
  bool ok;
  // For a cancelled dialog these are the caller's starting values, not a resolution.
  int width, height;
};
class SelectResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(SelectResolution, AnswersTheChosenRow) {
  const ResolutionCase &c = GetParam();
  QString caption;
  whenShown<TfSelectResolution>([&](TfSelectResolution *f) {
    if (c.row >= 0)
      f->findChild<QRadioButton *>(QString("rgResolution%1").arg(c.row))->setChecked(true);
    // Without a choice the caption is read from row 4, which the dialog selects at the start:
    // 1024x768.
    caption = f->findChild<QRadioButton *>(QString("rgResolution%1").arg(c.row < 0 ? 4 : c.row))->text();
    click(f, c.ok ? "OKBtn" : "CancelBtn");
  });
  // -1 cannot be a chosen size, so finding it again after Cancel proves that the outputs were not
  // written.
  int width = -1, height = -1;
  EXPECT_EQ(TfSelectResolution::SelectResolution(width, height), c.ok);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  // The caption follows the selected row however the dialog closes, so the cancelled row 7 still
  // expects 2048x1536.
  EXPECT_EQ(caption, c.row == 0 ? "320x240" : c.row == 7 ? "2048x1536" : "1024x768");
}

// The cancelled row picks 7 on purpose: a changed selection must not reach the caller unless OK is
// clicked.
INSTANTIATE_TEST_SUITE_P(Rows, SelectResolution,
                         ::testing::Values(ResolutionCase{"FirstChoiceIs1024", -1, true, 1024, 768},
                                           ResolutionCase{"Smallest", 0, true, 320, 240},
                                           ResolutionCase{"Largest", 7, true, 2048, 1536},
                                           ResolutionCase{"CancelLeavesTheSize", 7, false, -1, -1}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace ImageCombinerTest
