// The guide player: frames from positions, the controls' rules as a table, and the window on a
// clip that ffmpeg makes for the test.
#include "shell/TrainingFlashPlayer.h"

#include <QAction>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::trainingplayer;

namespace trainingPlayerTest {

// A position in milliseconds, a rate in frames per second and the frame that must be on show then,
// counted from 0.
struct FrameCase {
  const char *name;
  qint64 positionMs;
  double rate;
  int frame;
};
void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

class TrainingPlayerFrames : public ::testing::TestWithParam<FrameCase> {};

// The frame is rounded down: at 25 frames a second 39 ms gives 0.975, still frame 0, and 40 ms
// gives exactly 1. A rate of 0 counts as 25, and a negative position as the start.
TEST_P(TrainingPlayerFrames, FrameIsPositionTimesRate) {
  const FrameCase &c = GetParam();
  EXPECT_EQ(FrameAt(c.positionMs, c.rate), c.frame);
  // The start of that frame lies at or before the position and maps back to the frame.
  const qint64 start = PositionOfFrame(c.frame, c.rate);
  // The start has to be rounded up to a whole millisecond. Frame 30 at 29.97 begins at about
  // 1001.001 ms; 1001 would map back to frame 29, so 1002 is the answer that passes both checks.
  EXPECT_LE(start, std::max<qint64>(c.positionMs, 0));
  EXPECT_EQ(FrameAt(start, c.rate), c.frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrainingPlayerFrames,
                         ::testing::Values(FrameCase{"Start", 0, 25, 0}, FrameCase{"OneSecondAt25", 1000, 25, 25},
                                           FrameCase{"JustBeforeFrame1", 39, 25, 0}, FrameCase{"Frame1At25", 40, 25, 1},
                                           FrameCase{"NtscRate", 1002, 29.97, 30},
                                           FrameCase{"JustBeforeNtscFrame30", 1001, 29.97, 29},
                                           FrameCase{"UnknownRateIs25", 2000, 0, 50},
                                           FrameCase{"NegativePosition", -5, 25, 0}),
                         [](const auto &row) { return std::string(row.param.name); });

// The inputs come first, then the text, the buttons' states and the frames that one step forward
// or back leads to.
struct ControlCase {
  const char *name;
  bool loaded, playing;
  int frame, total;
  const char *text;
  bool play, stop, forward, rewind;
  int forwardTo, rewindTo;
};
void PrintTo(const ControlCase &c, std::ostream *os) { *os << c.name; }

class TrainingPlayerControls : public ::testing::TestWithParam<ControlCase> {};

// A step is 20 frames, held within the clip: from 90 of 100 forward stops at 99, the last frame,
// and from 7 back stops at 0. With no frames at all forward gives 0, not -1.
TEST_P(TrainingPlayerControls, EnablingFollowsLoadPlayAndFrame) {
  const ControlCase &c = GetParam();
  const ControlState s = Controls(c.loaded, c.playing, c.frame, c.total);
  EXPECT_EQ(s.frameText, QString::fromLatin1(c.text));
  EXPECT_EQ(s.play, c.play);
  EXPECT_EQ(s.stop, c.stop);
  EXPECT_EQ(s.forward, c.forward);
  EXPECT_EQ(s.rewind, c.rewind);
  // Has no column of its own in the table, as it must be enabled exactly when Rewind is.
  EXPECT_EQ(s.backToStart, c.rewind);
  EXPECT_EQ(ForwardFrame(c.frame, c.total), c.forwardTo);
  EXPECT_EQ(RewindFrame(c.frame), c.rewindTo);
}

// Frames count from 0, so 99 of 100 is the end, where Forward is off, just as Rewind is off at
// frame 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrainingPlayerControls,
    ::testing::Values(
        ControlCase{"NothingLoaded", false, false, 0, 0, "No File Loaded", false, false, false, false, 0, 0},
        ControlCase{"LoadedAtStart", true, false, 0, 100, "Frame 0 of 100", true, false, true, false, 20, 0},
        ControlCase{"PlayingInTheMiddle", true, true, 50, 100, "Frame 50 of 100", false, true, true, true, 70, 30},
        ControlCase{"NearTheEnd", true, false, 90, 100, "Frame 90 of 100", true, false, true, true, 99, 70},
        ControlCase{"AtTheLastFrame", true, false, 99, 100, "Frame 99 of 100", true, false, false, true, 99, 79},
        ControlCase{"NearTheStart", true, false, 7, 100, "Frame 7 of 100", true, false, true, true, 27, 0}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TrainingPlayerWindow, AMissingFileShowsNoFileLoaded) {
  TfTrainingFlashPlayer player(QStringLiteral("/nonexistent/guide.mp4"));
  // The player is a local variable here, so it must not delete itself when it is closed.
  player.setAttribute(Qt::WA_DeleteOnClose, false);
  player.show();
  // The media player reports a bad source through the event loop, so it gets some time before the
  // controls are read.
  QTest::qWait(300);
  EXPECT_EQ(player.windowTitle(), QStringLiteral("Training"));
  EXPECT_EQ(player.findChild<QLabel *>("lFrame")->text(), QStringLiteral("No File Loaded"));
  for (const char *name : {"aPlay", "aStop", "aForward", "aRewind", "aBackToStart"})
    EXPECT_FALSE(player.findChild<QAction *>(name)->isEnabled()) << name;
  // Loading stays possible, so the user can still choose another file.
  EXPECT_TRUE(player.findChild<QAction *>("aLoad")->isEnabled());
}

TEST(TrainingPlayerWindow, AClipLoadsAndForwardMovesTwentyFrames) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty())
    GTEST_SKIP() << "ffmpeg is not installed (scripts/packages.txt installs it)";
  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("guide.webm"));
  QProcess make;
  // Four seconds at 25 frames a second make 100 frames, the number checked below with a margin of
  // 2 for how the container reports its length.
  make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=25", "-c:v", "libvpx",
                      "-b:v", "200k", clip});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  TfTrainingFlashPlayer player(clip);
  player.setAttribute(Qt::WA_DeleteOnClose, false);
  player.show();
  // Loading is asynchronous; this waits at most about 5 seconds and stops as soon as the clip is
  // ready.
  for (int i = 0; i < 100 && !player.Loaded(); ++i)
    QTest::qWait(50);
  // Skips only when the player reports an error. A clip that fails to load without one still fails
  // the test on the check that follows.
  if (!player.Loaded() && player.player()->error() != QMediaPlayer::NoError)
    GTEST_SKIP() << "no media back end can decode here: " << player.player()->errorString().toStdString();
  ASSERT_TRUE(player.Loaded());
  EXPECT_NEAR(player.TotalFrames(), 100, 2);
  // Brings the label and the buttons up to date now, so the checks do not depend on when the
  // window would do it by itself.
  player.UpdateControls();
  EXPECT_EQ(player.findChild<QLabel *>("lFrame")->text(), QStringLiteral("Frame 0 of %1").arg(player.TotalFrames()));
  EXPECT_TRUE(player.findChild<QAction *>("aForward")->isEnabled());
  EXPECT_FALSE(player.findChild<QAction *>("aRewind")->isEnabled());
  player.Forward();
  // A seek takes effect later, so the position is polled for up to about 2 seconds. Frame 20 lies
  // at 800 ms in this clip.
  for (int i = 0; i < 40 && player.CurrentFrame() != 20; ++i)
    QTest::qWait(50);
  EXPECT_EQ(player.CurrentFrame(), 20);
  player.UpdateControls();
  EXPECT_TRUE(player.findChild<QAction *>("aRewind")->isEnabled());
  player.BackToStart();
  for (int i = 0; i < 40 && player.CurrentFrame() != 0; ++i)
    QTest::qWait(50);
  EXPECT_EQ(player.CurrentFrame(), 0);
}

}  // namespace trainingPlayerTest
