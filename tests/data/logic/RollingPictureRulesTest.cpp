// The rolling picture show's rules without widgets: the settings file (defaults when missing, the
// exact keys written), the picture order, the style choice, when the change timer runs, and the
// transition frames of every family drawn pixel-exact at their ends and part-way.
#include "common/IniFile.h"
#include "data/listings/RollingPictureRules.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace RollingPictureRulesTest {

// Serves every row type that has a name member; gtest needs a std::string that is unique within
// the suite.
template <class P>
std::string rowName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

TEST(RollingPictureRules, MissingFileGivesTheDefaults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The file is not created beforehand, so each value checked below is a default.
  const IniFile ini(dir.filePath("RollingPictures.ini"));
  const RollingPictureSettings s = LoadRollingPictureSettings(ini, "MainMenu");
  EXPECT_EQ(s.background, "");
  EXPECT_EQ(s.showPause, 2);
  EXPECT_EQ(s.step, 5);
  EXPECT_EQ(s.delay, 1);
  EXPECT_FALSE(s.clearPreviousImage);
  EXPECT_TRUE(s.quickEffectsOnly);
  EXPECT_TRUE(s.autoChangeImage);
  EXPECT_TRUE(s.stretchImage);
  EXPECT_TRUE(s.fineStretch);
}

TEST(RollingPictureRules, SaveWritesTheKeysAsSpeltAndReadsBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("RollingPictures.ini");
  {
    // The inner scope closes the file, which flushes it before IniFile opens the same path.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[MainMenu]\r\nBackground=back.bmp\r\n");
  }
  IniFile ini(file);
  RollingPictureSettings s;
  s.showPause = 7;
  s.step = 12;
  s.delay = 30;
  s.clearPreviousImage = true;
  s.quickEffectsOnly = false;
  s.autoChangeImage = false;
  s.stretchImage = false;
  s.fineStretch = true;
  // Differs from the back.bmp already in the file, so the check on Background further down would
  // notice if a save overwrote it.
  s.background = "other.bmp";  // never written
  ASSERT_TRUE(SaveRollingPictureSettings(ini, "MainMenu", s));
  // The existing key keeps its place and the new ones follow in the order written. StrethImage and
  // FineStreth are the exact spellings in the file; a save under another spelling fails here.
  EXPECT_EQ(ini.readSection("MainMenu"),
            (QStringList{"Background", "ShowPause", "Step", "Delay", "ClearPreviousImage", "QuickEffectsOnly",
                         "AutoChangeImage", "StrethImage", "FineStreth"}));
  EXPECT_EQ(ini.readString("MainMenu", "Background"), "back.bmp");
  // A new IniFile on the same path shows that the values reached the disk. The section is found
  // although its case differs.
  const RollingPictureSettings back = LoadRollingPictureSettings(IniFile(file), "mainmenu");
  EXPECT_EQ(back.showPause, 7);
  EXPECT_EQ(back.step, 12);
  EXPECT_EQ(back.delay, 30);
  EXPECT_TRUE(back.clearPreviousImage);
  EXPECT_FALSE(back.quickEffectsOnly);
  EXPECT_FALSE(back.autoChangeImage);
  EXPECT_FALSE(back.stretchImage);
  EXPECT_TRUE(back.fineStretch);
  // A section that was not saved gives the default 2, not the 7 stored under MainMenu.
  EXPECT_EQ(LoadRollingPictureSettings(IniFile(file), "RollingPictures").showPause, 2);
}

// The index advances before a picture is shown, so starting from 0 the second file comes first and
// the first file returns after the last. A single picture stays at 0, and a count of 0 leaves the
// index as it was, which avoids a division by zero.
TEST(RollingPictureRules, ThreeFilesShowSecondThirdFirstSecond) {
  int current = 0;
  QList<int> shown;
  for (int i = 0; i < 4; ++i) {
    current = NextPictureIndex(current, 3);
    shown << current;
  }
  EXPECT_EQ(shown, (QList<int>{1, 2, 0, 1}));
  EXPECT_EQ(NextPictureIndex(0, 1), 0);
  EXPECT_EQ(NextPictureIndex(4, 0), 4);
}

TEST(RollingPictureRules, PictureFilesOfAFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Created out of order, so the sorted result is not due to chance. The extension matches in
  // either case; the text file and the one without an extension are skipped.
  for (const char *name : {"b.JPG", "a.bmp", "c.png", "notes.txt", "d"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // A folder with a picture's extension must not be listed as a file.
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub.jpg"));
  EXPECT_EQ(RollingPictureFiles(dir.path()), (QStringList{"a.bmp", "b.JPG", "c.png"}));
  EXPECT_TRUE(RollingPictureFiles(dir.filePath("missing")).isEmpty());
}

TEST(RollingPictureRules, RandomQuickStylesAlwaysFromTheQuickSet) {
  QSet<int> seen;
  for (int draw = 0; draw < 30; ++draw) {
    // The random source is passed in and returns the draw itself as long as n exceeds it. Thirty
    // draws giving 30 different styles show that the quick set has at least 30 entries without
    // repeats.
    const int style = ChooseTransitionStyle(StyleMode::Random, 0, true, [draw](int n) { return draw % n; });
    EXPECT_TRUE(IsQuickTransitionStyle(style)) << style;
    seen << style;
  }
  EXPECT_EQ(seen.size(), 30);
  // The largest and smallest draws give 150 and 1, the limits of the full range; 0, the custom
  // style, is not drawn.
  EXPECT_EQ(ChooseTransitionStyle(StyleMode::Random, 0, false, [](int n) { return n - 1; }), 150);
  EXPECT_EQ(ChooseTransitionStyle(StyleMode::Random, 0, false, [](int) { return 0; }), 1);
}

struct StyleCase {
  const char *name;
  StyleMode mode;
  int current;
  int next;
};
class StyleChoice : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleChoice, NextStyle) {
  const StyleCase &c = GetParam();
  // The random source is fixed at 0, so a result can be predicted for each row.
  EXPECT_EQ(ChooseTransitionStyle(c.mode, c.current, true, [](int) { return 0; }), c.next);
}

// Turn adds one and wraps from 150 to 1, passing over 0. Manual keeps the current style, even 0.
INSTANTIATE_TEST_SUITE_P(Rows, StyleChoice,
                         ::testing::Values(StyleCase{"TurnOnward", StyleMode::Turn, 7, 8},
                                           StyleCase{"TurnFromCustom", StyleMode::Turn, 0, 1},
                                           StyleCase{"Turn150To1", StyleMode::Turn, 150, 1},
                                           StyleCase{"ManualStays", StyleMode::Manual, 42, 42},
                                           StyleCase{"ManualCustomStays", StyleMode::Manual, 0, 0}),
                         rowName<StyleCase>);

struct TimerCase {
  const char *name;
  bool running;
  bool autoChange;
  StyleMode mode;
  int count;
  bool timer;
};
class ChangeTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(ChangeTimer, RunsExactlyWhenNothingHoldsItBack) {
  const TimerCase &c = GetParam();
  EXPECT_EQ(ChangeTimerShouldRun(c.running, c.autoChange, c.mode, c.count), c.timer);
}

// Each row expecting false differs from one of the first two in a single input, so it shows that
// this input alone stops the timer. One picture is enough to keep it running.
INSTANTIATE_TEST_SUITE_P(Rows, ChangeTimer,
                         ::testing::Values(TimerCase{"IdleAutoRandom", false, true, StyleMode::Random, 3, true},
                                           TimerCase{"IdleAutoTurn", false, true, StyleMode::Turn, 1, true},
                                           TimerCase{"TransitionRunning", true, true, StyleMode::Random, 3, false},
                                           TimerCase{"AutoOff", false, false, StyleMode::Random, 3, false},
                                           TimerCase{"Manual", false, true, StyleMode::Manual, 3, false},
                                           TimerCase{"NoPictures", false, true, StyleMode::Turn, 0, false}),
                         rowName<TimerCase>);

// ---- Transition frames on 40 x 20: `from` red, `to` blue

QImage plain(QRgb colour) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QImage frame(int style, int progress) {
  QImage out(40, 20, QImage::Format_RGB32);
  // Green occurs in neither picture, so a green pixel left in the result is one the transition did
  // not paint.
  out.fill(Qt::green);
  QPainter painter(&out);
  DrawTransitionFrame(painter, out.rect(), plain(qRgb(255, 0, 0)), plain(qRgb(0, 0, 255)), style, progress);
  return out;
}

// Counts exact matches, so a blended pixel does not count. The full canvas is 40 x 20 = 800.
int bluePixels(const QImage &image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += image.pixel(x, y) == qRgb(0, 0, 255);
  return count;
}

struct FrameCase {
  const char *name;
  int style;
  TransitionFamily family;
  int halfwayBlue;  // blue pixels at 50%, -1 for a blend
  // Chosen to tell directions apart: half of the canvas is 400 pixels from either side, but {0, 5}
  // is blue just for a wipe from the left and {39, 5} for one from the right.
  QPoint blueAtHalf;
};
class TransitionFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(TransitionFrames, StartFromHalfwayAndEnd) {
  const FrameCase &c = GetParam();
  EXPECT_EQ(TransitionFamilyOf(c.style), c.family);
  EXPECT_EQ(bluePixels(frame(c.style, 0)), 0);
  EXPECT_EQ(bluePixels(frame(c.style, 100)), 800);
  const QImage half = frame(c.style, 50);
  if (c.halfwayBlue >= 0) {
    EXPECT_EQ(bluePixels(half), c.halfwayBlue);
    EXPECT_EQ(half.pixel(c.blueAtHalf), qRgb(0, 0, 255));
  } else {
    // An even blend of 0 and 255 lies near 127; the wide limits allow for rounding while excluding
    // both unblended pictures.
    const QRgb blended = half.pixel(20, 10);
    EXPECT_GT(qBlue(blended), 60);
    EXPECT_LT(qBlue(blended), 200);
  }
  // Nothing of the canvas under it shows at any point.
  for (int progress : {0, 25, 50, 75, 100}) {
    const QImage f = frame(c.style, progress);
    for (int y = 0; y < f.height(); ++y)
      for (int x = 0; x < f.width(); ++x)
        ASSERT_NE(f.pixel(x, y), qRgb(0, 255, 0)) << progress << " at " << x << "," << y;
  }
}

// Wipes and slides cover half the canvas at 50%. A zoom halves both sides, giving 20 x 10 = 200.
// The slide from the left has its edge at x = 19, the last of 20 blue columns.
INSTANTIATE_TEST_SUITE_P(Rows, TransitionFrames,
                         ::testing::Values(FrameCase{"WipeFromLeft", 1, TransitionFamily::Wipe, 400, {0, 5}},
                                           FrameCase{"WipeFromRight", 6, TransitionFamily::Wipe, 400, {39, 5}},
                                           FrameCase{"WipeFromBottom", 16, TransitionFamily::Wipe, 400, {5, 19}},
                                           FrameCase{"SlideFromLeft", 2, TransitionFamily::Slide, 400, {19, 0}},
                                           FrameCase{"SlideFromTop", 12, TransitionFamily::Slide, 400, {0, 9}},
                                           FrameCase{"BlindsHorizontal", 3, TransitionFamily::Blinds, 160, {0, 3}},
                                           FrameCase{"BlindsVertical", 8, TransitionFamily::Blinds, 320, {0, 0}},
                                           FrameCase{"Fade", 4, TransitionFamily::Fade, -1, {}},
                                           FrameCase{"ZoomFromCentre", 5, TransitionFamily::Zoom, 200, {20, 10}},
                                           FrameCase{"ZoomFromTopLeft", 10, TransitionFamily::Zoom, 200, {0, 0}},
                                           FrameCase{"LastStyle", 150, TransitionFamily::Zoom, 200, {0, 0}}),
                         rowName<FrameCase>);

TEST(RollingPictureRules, StyleZeroAndOutOfRangeAreCustom) {
  EXPECT_EQ(TransitionFamilyOf(0), TransitionFamily::Custom);
  EXPECT_EQ(TransitionFamilyOf(151), TransitionFamily::Custom);
  // A custom style has no frames of its own: already at 10% the new picture fills all 800 pixels.
  EXPECT_EQ(bluePixels(frame(0, 10)), 800);
}

TEST(RollingPictureRules, LayOutCentresOrStretchesKeepingProportions) {
  QImage picture(10, 10, QImage::Format_RGB32);
  picture.fill(Qt::white);
  // Unstretched, the 10 x 10 picture starts at x = (40 - 10) / 2 = 15 and y = (20 - 10) / 2 = 5,
  // so x = 14 is outside. Without a background picture the rest is black.
  const QImage centred = LayOutPicture(picture, QImage(), QSize(40, 20), false, false);
  EXPECT_EQ(centred.pixel(15, 5), qRgb(255, 255, 255));
  EXPECT_EQ(centred.pixel(14, 5), qRgb(0, 0, 0));
  // The height limits the scale to 20 / 10 = 2. The picture becomes 20 x 20 and covers x = 10 to
  // 29, leaving black bars from 9 leftwards and from 30 rightwards.
  const QImage stretched = LayOutPicture(picture, QImage(), QSize(40, 20), true, false);
  EXPECT_EQ(stretched.pixel(10, 0), qRgb(255, 255, 255));
  EXPECT_EQ(stretched.pixel(29, 19), qRgb(255, 255, 255));
  EXPECT_EQ(stretched.pixel(9, 10), qRgb(0, 0, 0));
  EXPECT_EQ(stretched.pixel(30, 10), qRgb(0, 0, 0));
}

}  // namespace RollingPictureRulesTest
