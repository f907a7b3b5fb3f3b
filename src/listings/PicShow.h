// The picture-show component of the rolling picture show: one picture shown after another with an
// animated transition, one transition at a time.
//
//   show->setPicture(image);        // what the next transition shows
//   show->Execute();                // frames every Delay ms, Step percent each, then Complete
//   show->Stop();                   // ends a running transition where it stands
//
// Frames come from a timer on the GUI thread (a transition frame is a couple of image draws on
// pictures already laid out at the window's size). With automatic frames off, as tests and
// manual progress use it, only stepFrame() and setProgress() move a transition on.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kivo {

class TPicShow : public QWidget {
  Q_OBJECT
public:
  explicit TPicShow(QWidget *parent = nullptr);

  void setPicture(const QImage &picture) { m_picture = picture; }
  const QImage &picture() const { return m_picture; }
  void setBackground(const QImage &background);
  const QImage &background() const { return m_background; }

  int Style() const { return m_style; }
  void setStyle(int style) { m_style = style; }
  int Step() const { return m_step; }
  void setStep(int step) { m_step = qMax(1, step); }
  int Delay() const { return m_delay; }
  void setDelay(int delay);
  bool Manual() const { return m_manual; }
  void setManual(bool manual);
  bool Stretch() const { return m_stretch; }
  void setStretch(bool stretch) { m_stretch = stretch; }
  bool StretchFine() const { return m_fine; }
  void setStretchFine(bool fine) { m_fine = fine; }

  // Starts a transition from what is shown to the picture; a running one is stopped first.
  void Execute();
  // Ends a running transition where it stands (no Complete).
  void Stop();
  // Shows the background alone.
  void Clear();
  bool Busy() const { return m_busy; }
  int Progress() const { return m_progress; }
  // Moves a running transition to `progress` (ends it at 100).
  void setProgress(int progress);
  // One frame on: Step percent more.
  void stepFrame();
  // Frames by the component's own timer (on, the default) or only by stepFrame/setProgress.
  void setAutoFrames(bool on);

  // Style 0: the caller draws each frame (the painter is on the window, progress 0..100).
  std::function<void(QPainter &, int)> onCustomDraw;

signals:
  void Complete();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void finish();

  QImage m_picture, m_background;
  QImage m_shown;       // the picture of the last transition, shown once it ends
  QImage m_from, m_to;  // laid out at the window's size
  int m_style = 0, m_step = 5, m_delay = 1, m_progress = 100;
  bool m_manual = false, m_stretch = true, m_fine = true, m_busy = false, m_autoFrames = true;
  QTimer m_frames;
};

}  // namespace kivo
