// The player window for video guides.
#include "shell/TrainingFlashPlayer.h"

#include "common/Dialogs.h"
#include "ui/OnDemandModule.h"
#include "ui_TrainingFlashPlayer.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace trainingplayer {

namespace {
// The test rejects zero, negative, NaN and infinite rates, since a comparison with NaN is false.
// PositionOfFrame divides by the result, so it must stay above zero.
double rateOrDefault(double rate) { return rate > 0 && std::isfinite(rate) ? rate : kDefaultFrameRate; }
}  // namespace

// Rounds down, so a frame lasts until the next one starts: at 25 frames a second 39 ms is still
// frame 0 and 40 ms is frame 1. The tiny addition keeps a product that falls just short of a whole
// number through floating-point error from losing a frame.
int FrameAt(qint64 positionMs, double rate) {
  return positionMs <= 0 ? 0 : int(std::floor(double(positionMs) * rateOrDefault(rate) / 1000.0 + 1e-9));
}

// Rounds up so that FrameAt gives the same frame back. At 30 frames a second frame 1 starts at
// 33.33 ms: 34 ms reads back as frame 1, while 33 ms would read as frame 0. The tiny subtraction
// stops an exact start such as 40 ms from becoming 41.
qint64 PositionOfFrame(int frame, double rate) {
  return frame <= 0 ? 0 : qint64(std::ceil(double(frame) * 1000.0 / rateOrDefault(rate) - 1e-9));
}

// From frame 90 of 100 this gives 99, not 110. The outer max matters when the total is 0: the
// inner min is then -1, and the result is still 0.
int ForwardFrame(int frame, int totalFrames) { return std::max(0, std::min(frame + kFrameStep, totalFrames - 1)); }

int RewindFrame(int frame) { return std::max(0, frame - kFrameStep); }

// Works from its arguments alone. Play and Stop are never enabled together, and without a loaded
// clip the three seeking controls are off.
ControlState Controls(bool loaded, bool playing, int frame, int totalFrames) {
  ControlState s;
  s.frameText =
      loaded ? QStringLiteral("Frame %1 of %2").arg(frame).arg(totalFrames) : QStringLiteral("No File Loaded");
  s.play = !playing && loaded;
  s.stop = playing;
  // Frames count from 0, so the last of 100 is 99. At the very end of a clip the position can read
  // as frame 100, which also turns Forward off, as does a total of 0.
  s.forward = loaded && frame < totalFrames - 1;
  s.rewind = loaded && frame > 0;
  s.backToStart = s.rewind;
  return s;
}

}  // namespace trainingplayer

TfTrainingFlashPlayer::TfTrainingFlashPlayer(const QString &fileOrUrl, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfTrainingFlashPlayer>()) {
  ui->setupUi(this);
  // The window is deleted when it closes, so it must be created with new and not used after
  // closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  // Sound and video are loaded with the first player window, not with the program.
  m_engine = CreateVideoEngine(this, &m_problem);
  // Without an engine the window still opens and shows the reason where the video would be. The
  // other methods therefore check m_engine for null before using it.
  if (m_engine) {
    QWidget *video = m_engine->videoWidget();
    video->setObjectName(QStringLiteral("ShockwaveFlash1"));
    ui->layoutMovie->addWidget(video);
  } else {
    auto *why = new QLabel(QStringLiteral("Videos cannot be played on this computer.\n\n") + m_problem, this);
    why->setObjectName(QStringLiteral("lPlayerProblem"));
    why->setAlignment(Qt::AlignCenter);
    why->setWordWrap(true);
    ui->layoutMovie->addWidget(why);
  }

  // A button with a default action follows that action's enabled state, so UpdateControls only has
  // to switch the actions.
  ui->bbPlay->setDefaultAction(ui->aPlay);
  ui->bbStop->setDefaultAction(ui->aStop);
  ui->bbForward->setDefaultAction(ui->aForward);
  ui->bbRewind->setDefaultAction(ui->aRewind);
  ui->bbBackToStart->setDefaultAction(ui->aBackToStart);
  ui->bbLoad->setDefaultAction(ui->aLoad);
  connect(ui->aPlay, &QAction::triggered, this, &TfTrainingFlashPlayer::Play);
  connect(ui->aStop, &QAction::triggered, this, &TfTrainingFlashPlayer::Stop);
  connect(ui->aForward, &QAction::triggered, this, &TfTrainingFlashPlayer::Forward);
  connect(ui->aRewind, &QAction::triggered, this, &TfTrainingFlashPlayer::Rewind);
  connect(ui->aBackToStart, &QAction::triggered, this, &TfTrainingFlashPlayer::BackToStart);
  connect(ui->aLoad, &QAction::triggered, this, &TfTrainingFlashPlayer::Load);
  connect(ui->bbClose, &QPushButton::clicked, this, &QWidget::close);

  // The player's own signals cover most changes; the timer stands for the idle-time refresh.
  if (m_engine) {
    m_engine->onChanged = [this] { UpdateControls(); };
    // UpdateControls rewrites the label's text but not its tooltip, so the error text stays
    // readable there after the next refresh.
    m_engine->onError = [this](const QString &text) {
      ui->lFrame->setText(QStringLiteral("No File Loaded"));
      ui->lFrame->setToolTip(text);
    };
  }
  // Refreshes five times a second, which keeps the frame counter and gauge moving during playback
  // even when the engine reports no change.
  auto *idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &TfTrainingFlashPlayer::UpdateControls);
  idle->start(200);

  // Opened last, so that the callbacks are in place for whatever the engine reports about this
  // first clip.
  Open(fileOrUrl);
  UpdateControls();
}

// The engine's callbacks use this window and its label. The destructor body runs before ui and the
// child widgets are destroyed, so the engine goes first.
TfTrainingFlashPlayer::~TfTrainingFlashPlayer() {
  delete m_engine;  // the player stops before the controls it reports to go
}

QMediaPlayer *TfTrainingFlashPlayer::player() const { return m_engine ? m_engine->mediaPlayer() : nullptr; }

bool TfTrainingFlashPlayer::Loaded() const { return m_engine && m_engine->loaded(); }

bool TfTrainingFlashPlayer::Playing() const { return m_engine && m_engine->playing(); }

double TfTrainingFlashPlayer::FrameRate() const {
  const double rate = m_engine ? m_engine->frameRate() : 0.0;
  return rate > 0 ? rate : trainingplayer::kDefaultFrameRate;
}

int TfTrainingFlashPlayer::CurrentFrame() const {
  return m_engine ? trainingplayer::FrameAt(m_engine->position(), FrameRate()) : 0;
}

// This is a count, not an index: 10 seconds at 25 frames a second give 250, with frames 0 to 249.
int TfTrainingFlashPlayer::TotalFrames() const {
  return m_engine ? std::max(0, trainingplayer::FrameAt(m_engine->duration(), FrameRate())) : 0;
}

void TfTrainingFlashPlayer::UpdateControls() {
  const bool loaded = Loaded();
  const int frame = CurrentFrame();
  const int total = TotalFrames();
  const trainingplayer::ControlState s = trainingplayer::Controls(loaded, Playing(), frame, total);
  ui->lFrame->setText(s.frameText);
  // Kept at 1 or more because a Qt progress bar whose range is 0 to 0 shows a busy display instead
  // of a value.
  ui->pbFrame->setMaximum(std::max(total, 1));
  ui->pbFrame->setValue(loaded ? std::min(frame, total) : 0);
  ui->aPlay->setEnabled(s.play);
  ui->aStop->setEnabled(s.stop);
  ui->aForward->setEnabled(s.forward);
  ui->aRewind->setEnabled(s.rewind);
  ui->aBackToStart->setEnabled(s.backToStart);
}

void TfTrainingFlashPlayer::goToFrame(int frame) {
  if (!m_engine)
    return;
  // Read before the seek, so that a clip that was playing is told to play on from the new place
  // even if seeking interrupts it.
  const bool wasPlaying = Playing();
  m_engine->setPosition(trainingplayer::PositionOfFrame(frame, FrameRate()));
  if (wasPlaying)
    m_engine->play();
  UpdateControls();
}

void TfTrainingFlashPlayer::Play() {
  if (m_engine)
    m_engine->play();
  UpdateControls();
}

// Asks the engine only to pause; returning to frame 0 is left to BackToStart.
void TfTrainingFlashPlayer::Stop() {
  if (m_engine)
    m_engine->pause();
  UpdateControls();
}

void TfTrainingFlashPlayer::Forward() { goToFrame(trainingplayer::ForwardFrame(CurrentFrame(), TotalFrames())); }

void TfTrainingFlashPlayer::Rewind() { goToFrame(trainingplayer::RewindFrame(CurrentFrame())); }

void TfTrainingFlashPlayer::BackToStart() { goToFrame(0); }

void TfTrainingFlashPlayer::Load() {
  QString file;
  if (openFileName(QStringLiteral("Load"), QStringLiteral("Training Videos (*.mp4 *.webm *.ogv)"), file))
    Open(file);
}

void TfTrainingFlashPlayer::Open(const QString &fileOrUrl) {
  // An existing path, relative or absolute, becomes an absolute file URL. Everything else is
  // parsed as a URL, including the path of a file that does not exist.
  const QUrl url =
      QFileInfo::exists(fileOrUrl) ? QUrl::fromLocalFile(QFileInfo(fileOrUrl).absoluteFilePath()) : QUrl(fileOrUrl);
  if (m_engine)
    m_engine->setSource(url);
  setWindowFilePath(fileOrUrl);
  UpdateControls();
}

}  // namespace kivo

#include "moc_TrainingFlashPlayer.cpp"
