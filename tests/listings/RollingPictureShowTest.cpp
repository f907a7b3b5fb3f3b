// "Rolling Pictures" offscreen by its widgets' names, its frames stepped by hand (no waiting on
// timers): the order of the pictures, the styles chosen, when the change timer runs, the settings
// file, an empty folder, Esc and Space.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "data/listings/RollingPictureRules.h"
#include "listings/PicShow.h"
#include "listings/RollingPictureShow.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace RollingPictureShowTest {

// One plain colour for each file, in file order, so a single pixel tells which picture is loaded.
// BMP keeps the values exactly, which lets the tests compare them for equality.
const QRgb kColours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};

class RollingPictures : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    ASSERT_TRUE(pics.isValid());
    // Already in alphabetical order, the order in which the form is expected to list them. Index i
    // therefore means the same in the names, the colours and the form's rows.
    const char *names[] = {"a.bmp", "b.bmp", "c.bmp"};
    for (int i = 0; i < 3; ++i) {
      QImage image(32, 24, QImage::Format_RGB32);
      image.fill(kColours[i]);
      ASSERT_TRUE(image.save(pics.filePath(names[i]), "BMP"));
    }
  }
  // Done here so that every test of the fixture has its scripted dialogs checked at its end.
  void TearDown() override { dialogs.verify(); }

  // The form as PictureShowFromDirectory makes it, not shown modally, its frames stepped by hand.
  std::unique_ptr<TfRollingPictures> open(const QString &section = "RollingPictures") {
    auto form = std::make_unique<TfRollingPictures>(section);
    form->resize(160, 120);
    // Turned off before anything is loaded, so that no transition moves by itself between two
    // checks.
    form->picShow()->setAutoFrames(false);
    form->LoadFolder(pics.path());
    // This moves on from the first file, so b.bmp is the picture waiting after open(), and the
    // first change shows it over black. The timer is armed last, once there is a picture to change
    // to.
    form->LoadNextPicture();
    form->ArmTimer();
    return form;
  }
  template <class W>
  W *child(QWidget *form, const char *name) {
    W *w = form->findChild<W *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Gives each test its own settings, so one that saves cannot change the defaults another
  // expects.
  kivo::test::TempSettings settings;
  kivo::test::ScriptedDialogs dialogs;
  QTemporaryDir pics;
};

TEST_F(RollingPictures, ShowsSecondThirdFirstSecond) {
  auto form = open();
  auto *list = child<QListWidget>(form.get(), "lbShowFiles");
  EXPECT_EQ(form->files(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
  EXPECT_EQ(form->Folder(), pics.path() + "/");
  EXPECT_TRUE(form->timer()->isActive());
  // The default pause of 2 seconds, in milliseconds.
  EXPECT_EQ(form->timer()->interval(), 2000);
  QList<int> rows;
  QList<QRgb> pictures;
  for (int change = 0; change < 4; ++change) {
    // Read before the change: this is the picture loaded and waiting. ShowNextPicture then starts
    // it and moves the list to its row, so both lists run b, c, a, b.
    pictures << form->picShow()->picture().pixel(0, 0);
    form->ShowNextPicture();
    rows << list->currentRow();
    EXPECT_TRUE(form->picShow()->Busy());
    EXPECT_FALSE(form->timer()->isActive()) << "no change while a transition runs";
    // Reaching 100 ends the transition. The form then loads the following picture and arms the
    // timer again, so the next round finds both ready.
    form->picShow()->setProgress(100);
    EXPECT_FALSE(form->picShow()->Busy());
    EXPECT_TRUE(form->timer()->isActive());
  }
  EXPECT_EQ(rows, (QList<int>{1, 2, 0, 1}));
  EXPECT_EQ(pictures, (QList<QRgb>{kColours[1], kColours[2], kColours[0], kColours[1]}));
}

TEST_F(RollingPictures, HalfWayThroughBlindsWithTheOptionsShown) {
  auto form = open();
  form->resize(720, 480);
  // isVisible is false for children of a window that is not shown, so the checks of the panels
  // need this.
  form->show();
  child<QRadioButton>(form.get(), "TurnStyle")->setChecked(true);
  child<QSpinBox>(form.get(), "Style")->setValue(2);  // the next is 3, horizontal blinds
  for (const char *name : {"miViewOptions", "miShowFiles"})
    form->popupMenu()->findChild<QAction *>(name)->trigger();
  EXPECT_TRUE(child<QWidget>(form.get(), "Panel1")->isVisible());
  EXPECT_TRUE(child<QWidget>(form.get(), "Panel4")->isVisible());
  EXPECT_TRUE(child<QWidget>(form.get(), "lbShowFiles")->isVisible());
  form->ShowNextPicture();
  form->picShow()->setProgress(50);
  const QImage frame = form->picShow()->grab().toImage();
  // Half of each slat shows the new picture (green b.bmp stretched over the old black).
  const int x = frame.width() / 2;
  int green = 0;
  // The new picture has green 200 and the old black 0, so 150 separates them clearly. Each
  // comparison adds 1 or 0.
  for (int y = 0; y < frame.height(); ++y)
    green += qGreen(frame.pixel(x, y)) > 150;
  // Half the rows are expected. The bounds of a quarter and three quarters leave room for slats
  // that do not divide the height evenly.
  EXPECT_GT(green, frame.height() / 4);
  EXPECT_LT(green, frame.height() * 3 / 4);
  const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
  if (!dir.isEmpty())
    form->grab().save(dir + "/i18-photos-rolling.png");
}

TEST_F(RollingPictures, FramesStepTheTransitionToItsEnd) {
  auto form = open();
  child<QSpinBox>(form.get(), "Step")->setValue(30);
  form->ShowNextPicture();
  int frames = 0;
  // The limit of 10 keeps a transition that never ends from hanging the test.
  while (form->picShow()->Busy() && frames < 10) {
    form->picShow()->stepFrame();
    ++frames;
  }
  EXPECT_EQ(frames, 4);  // 30, 60, 90, 100
  // The end of b's transition has already loaded c, so the index stands one past the picture on
  // show.
  EXPECT_EQ(form->Current(), 2);
}

TEST_F(RollingPictures, ANextChangeDuringATransitionEndsItFirst) {
  auto form = open();
  form->ShowNextPicture();  // to b
  // Moves the transition off zero, so that the progress of 0 at the end must come from a new
  // start.
  form->picShow()->stepFrame();
  ASSERT_TRUE(form->picShow()->Busy());
  form->ShowNextPicture();  // b treated as shown, c loaded and started
  EXPECT_EQ(child<QListWidget>(form.get(), "lbShowFiles")->currentRow(), 2);
  EXPECT_EQ(form->picShow()->Progress(), 0);
}

TEST_F(RollingPictures, TurnFollows150With1) {
  auto form = open();
  child<QRadioButton>(form.get(), "TurnStyle")->setChecked(true);
  child<QSpinBox>(form.get(), "Style")->setValue(150);
  form->ShowNextPicture();
  // Styles run from 1 to 150 and turn back to 1. The spin box follows the style in use, and the
  // next change counts on from there to 2.
  EXPECT_EQ(child<QSpinBox>(form.get(), "Style")->value(), 1);
  EXPECT_EQ(form->picShow()->Style(), 1);
  form->picShow()->setProgress(100);
  form->ShowNextPicture();
  EXPECT_EQ(form->picShow()->Style(), 2);
}

TEST_F(RollingPictures, RandomQuickStylesStayInTheQuickSet) {
  auto form = open();
  // Both are the form's defaults, and the loop below means nothing without them.
  ASSERT_TRUE(child<QRadioButton>(form.get(), "RandomStyle")->isChecked());
  ASSERT_TRUE(child<QCheckBox>(form.get(), "cbQuick")->isChecked());
  // No transition is run to its end here: each change cuts off the one before it. Sixty draws give
  // a style outside the set a fair chance to show up.
  for (int change = 0; change < 60; ++change) {
    form->ShowNextPicture();
    ASSERT_TRUE(IsQuickTransitionStyle(form->picShow()->Style())) << form->picShow()->Style();
  }
  child<QCheckBox>(form.get(), "cbQuick")->setChecked(false);
  // Replaces the random source by one that returns the highest value it may. The draw counts from
  // 0 and the styles from 1, so the top draw gives 150, which is reachable once the quick set is
  // off.
  form->setRandom([](int n) { return n - 1; });
  form->ShowNextPicture();
  EXPECT_EQ(form->picShow()->Style(), 150);
}

TEST_F(RollingPictures, ManualStopsTheTimerAndStartsATransition) {
  auto form = open();
  ASSERT_TRUE(form->timer()->isActive());
  // Choosing manual starts the waiting picture b at once, so Current is 1 while the bar is moved.
  child<QRadioButton>(form.get(), "ManualStyle")->setChecked(true);
  EXPECT_TRUE(form->picShow()->Manual());
  EXPECT_TRUE(form->picShow()->Busy());
  EXPECT_FALSE(form->timer()->isActive());
  // Only the bar moves a manual transition; its end loads the next picture and starts no timer.
  auto *bar = child<QScrollBar>(form.get(), "sbProgress");
  EXPECT_TRUE(bar->isEnabled());
  form->picShow()->stepFrame();
  EXPECT_EQ(form->picShow()->Progress(), 5);
  bar->setValue(60);
  EXPECT_EQ(form->picShow()->Progress(), 60);
  EXPECT_EQ(form->Current(), 1);
  bar->setValue(100);
  EXPECT_FALSE(form->picShow()->Busy());
  EXPECT_EQ(form->Current(), 2);
  EXPECT_FALSE(form->timer()->isActive());
  // Leaving manual gives the change back to the timer, and clearing Auto takes it away again. The
  // timer runs only with Auto on, manual off and no transition under way.
  child<QRadioButton>(form.get(), "RandomStyle")->setChecked(true);
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_TRUE(form->timer()->isActive());
  child<QCheckBox>(form.get(), "Auto")->setChecked(false);
  EXPECT_FALSE(form->timer()->isActive());
}

TEST_F(RollingPictures, MissingSettingsGiveDefaultsAndSaveWritesTheEditedPause) {
  const QString file = RollingPicturesIniFileName();
  // The defaults below say something only if there is no file to read them from.
  ASSERT_FALSE(QFileInfo::exists(file));
  auto form = open("MainMenu");
  EXPECT_EQ(child<QSpinBox>(form.get(), "ShowPause")->value(), 2);
  EXPECT_EQ(form->picShow()->Step(), 5);
  EXPECT_EQ(form->picShow()->Delay(), 1);
  EXPECT_FALSE(child<QCheckBox>(form.get(), "ClearOldImage")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(form.get(), "cbQuick")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(form.get(), "Auto")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(form.get(), "cbStretch")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(form.get(), "cbFineStretch")->isChecked());

  child<QSpinBox>(form.get(), "ShowPause")->setValue(9);
  // An edited pause is not applied to the form that is open. It goes to the file and takes effect
  // in the next one.
  EXPECT_EQ(form->timer()->interval(), 2000) << "the running timer keeps its pause";
  child<QSpinBox>(form.get(), "Step")->setValue(20);
  child<QCheckBox>(form.get(), "cbFineStretch")->setChecked(false);
  child<QAbstractButton>(form.get(), "bbSave")->click();

  const IniFile ini(file);
  // The keys are compared in their order and spelling, StrethImage and FineStreth included. A key
  // spelled otherwise would not match settings already saved.
  EXPECT_EQ(ini.readSection("MainMenu"),
            (QStringList{"ShowPause", "Step", "Delay", "ClearPreviousImage", "QuickEffectsOnly", "AutoChangeImage",
                         "StrethImage", "FineStreth"}));
  EXPECT_EQ(ini.readString("MainMenu", "ShowPause"), "9");
  EXPECT_EQ(ini.readString("MainMenu", "Step"), "20");
  EXPECT_EQ(ini.readString("MainMenu", "FineStreth"), "0");
  EXPECT_EQ(ini.readString("MainMenu", "StrethImage"), "1");

  // The next show of that group starts with them; the other group keeps its defaults.
  auto again = open("MainMenu");
  // The saved 9 seconds in milliseconds.
  EXPECT_EQ(again->timer()->interval(), 9000);
  EXPECT_EQ(again->picShow()->Step(), 20);
  // This section is not in the file, so its pause is still the default. The temporary form lives
  // to the end of the statement, long enough for its timer to be read.
  EXPECT_EQ(open("RollingPictures")->timer()->interval(), 2000);
}

TEST_F(RollingPictures, EmptyFolderWarnsThenEscCloses) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  dialogs.expect("message", QString("%1\n\rdoes not contain any supported image file").arg(empty.path()));
  // Starts as true, so the check for false also fails when the handler never ran.
  bool timerRan = true;
  whenShown<TfRollingPictures>([&](TfRollingPictures *f) {
    timerRan = f->timer()->isActive();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so an event on the stack is enough. Esc closes
    // the form, which lets PictureShowFromDirectory return.
    QApplication::sendEvent(f, &esc);
  });
  PictureShowFromDirectory(empty.path(), "MainMenu");
  EXPECT_FALSE(timerRan);
  // The form is freed when the show ends, which is why the handler has to record what the test
  // wants to know.
  EXPECT_TRUE(fRollingPictures.isNull());
}

TEST_F(RollingPictures, SpaceShowsTheNextPicture) {
  // No row is ever -1 after a change, so a handler that did not run shows up as a failure.
  int row = -1;
  whenShown<TfRollingPictures>([&](TfRollingPictures *f) {
    f->picShow()->setAutoFrames(false);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(f, &space);
    row = f->findChild<QListWidget *>("lbShowFiles")->currentRow();
    // Space leaves the form open, so it has to be closed here for the call below to return. The
    // row is read before that.
    f->reject();
  });
  PictureShowFromDirectory(pics.path(), "RollingPictures");
  // Row 1 is b.bmp, the picture that was waiting when the show opened.
  EXPECT_EQ(row, 1);
}

}  // namespace RollingPictureShowTest
