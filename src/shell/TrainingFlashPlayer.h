// "Training": the player window for video guides, with the frame counter, a gauge and the
// Play / Stop / Forward / Rewind / Back to Start / Load controls.
//
//   auto *player = new TfTrainingFlashPlayer(file);   // deletes itself when closed
//   player->showMaximized();
//
// Frames are counted from the position: position times the clip's frame rate (25 when the clip
// does not say). The controls' rules are plain functions, so they are tested without a clip.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QMediaPlayer;

namespace Ui {
class TfTrainingFlashPlayer;
}

namespace kivo {

class VideoEngine;

namespace trainingplayer {

inline constexpr double kDefaultFrameRate = 25.0;
inline constexpr int kFrameStep = 20;

// The frame shown at `positionMs` (rate <= 0: the default rate).
int FrameAt(qint64 positionMs, double rate);
// The position of the start of `frame`.
qint64 PositionOfFrame(int frame, double rate);
// Where "Forward" and "Rewind" go from `frame`: 20 frames on (at most the last frame, total - 1)
// or 20 back (not below 0).
int ForwardFrame(int frame, int totalFrames);
int RewindFrame(int frame);

// What the controls show for a state of the player.
struct ControlState {
  QString frameText;  // "Frame %d of %d" when loaded, else "No File Loaded"
  bool play, stop, forward, rewind, backToStart;
};
ControlState Controls(bool loaded, bool playing, int frame, int totalFrames);

}  // namespace trainingplayer

class TfTrainingFlashPlayer : public QDialog {
  Q_OBJECT
public:
  explicit TfTrainingFlashPlayer(const QString &fileOrUrl, QWidget *parent = nullptr);
  ~TfTrainingFlashPlayer() override;

  // nullptr when sound and video cannot be loaded on this computer (the window says why).
  QMediaPlayer *player() const;
  bool Loaded() const;
  bool Playing() const;
  int CurrentFrame() const;
  int TotalFrames() const;
  double FrameRate() const;

  void Play();
  void Stop();
  void Forward();
  void Rewind();
  void BackToStart();
  void Load();
  void Open(const QString &fileOrUrl);

  // The labels and buttons brought up to date with the player (what idle time does).
  void UpdateControls();

private:
  void goToFrame(int frame);

  std::unique_ptr<Ui::TfTrainingFlashPlayer> ui;
  VideoEngine *m_engine = nullptr;  // owned by the window; loaded with it
  QString m_problem;
};

}  // namespace kivo
