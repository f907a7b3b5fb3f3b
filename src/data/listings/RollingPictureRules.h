// The rolling picture show without widgets: its settings file, the order of the pictures, the
// choice of transition style, when the change timer runs, and the drawing of one transition
// frame.
//
//   IniFile ini(RollingPicturesIniFileName());
//   RollingPictureSettings s = LoadRollingPictureSettings(ini, "MainMenu");   // defaults when missing
//   current = NextPictureIndex(current, files.size());                         // 1, 2, 0, 1, ... from 0
//   DrawTransitionFrame(painter, area, from, to, style, progress);            // one frame, 0..100
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QPainter;

namespace kivo {

class IniFile;

// One section of "RollingPictures.ini" (the keys keep their historic spelling: StrethImage,
// FineStreth).
struct RollingPictureSettings {
  QString background;  // relative to the settings file's folder; used only when the file exists
  int showPause = 2;   // seconds between automatic changes
  int step = 5;        // percent a frame
  int delay = 1;       // milliseconds between frames
  bool clearPreviousImage = false;
  bool quickEffectsOnly = true;
  bool autoChangeImage = true;
  bool stretchImage = true;
  bool fineStretch = true;
};

// The settings file in the user's config folder.
QString RollingPicturesIniFileName();
RollingPictureSettings LoadRollingPictureSettings(const IniFile &ini, const QString &section);
// Writes every key but Background (which only an administrator sets). False when the file could
// not be written.
bool SaveRollingPictureSettings(IniFile &ini, const QString &section, const RollingPictureSettings &settings);

// The picture files of a folder the show can load, by name in any case, sorted as the folder
// lists them by name.
QStringList RollingPictureFiles(const QString &folder);
// The position after `current` in a list of `count`, wrapping; `current` when the list is empty.
int NextPictureIndex(int current, int count);

constexpr int kMaxTransitionStyle = 150;
// The quick styles a random quick choice is drawn from.
constexpr std::array<int, 30> kQuickTransitionStyles{5,  6,  11, 12, 22, 23, 28, 29, 43, 44, 45,  46,  53,  54,  55,
                                                     58, 59, 69, 70, 80, 81, 82, 83, 84, 85, 110, 111, 112, 113, 114};
bool IsQuickTransitionStyle(int style);

enum class StyleMode { Manual, Turn, Random };
// The style for the next transition. `random(n)` answers 0..n-1.
int ChooseTransitionStyle(StyleMode mode, int current, bool quickOnly, const std::function<int(int)> &random);

// Whether the change timer should run.
bool ChangeTimerShouldRun(bool transitionRunning, bool autoChange, StyleMode mode, int pictureCount);

// --- Transitions

// Styles 1..150 spread over five families, each in four directions (left, right, top, bottom for
// wipes and slides; horizontal and vertical blinds, narrow and wide; fades with and without a
// dip; zooms from the centre and from each corner), in turn: 1 wipe, 2 slide, 3 blinds, 4 fade,
// 5 zoom, 6 wipe, ...
enum class TransitionFamily { Custom, Wipe, Slide, Blinds, Fade, Zoom };
TransitionFamily TransitionFamilyOf(int style);
int TransitionVariant(int style);  // 0..3

// Draws the frame at `progress` (0: all `from`, 100: all `to`) into `area`. `from` and `to` are
// already laid out at the area's size (see LayOutPicture), so a frame is at most two image draws.
// Style 0 draws `to` alone: custom drawing is the caller's.
void DrawTransitionFrame(QPainter &painter, const QRect &area, const QImage &from, const QImage &to, int style,
                         int progress);

// The picture laid out on a canvas of `size`: on the background (centred) or black, the picture
// centred, or stretched keeping its proportions when `stretch` (smoothed when `fine`).
QImage LayOutPicture(const QImage &picture, const QImage &background, const QSize &size, bool stretch, bool fine);

}  // namespace kivo
