// The picture-show component: see PicShow.h; the frames are common/RollingPictureRules'.
#include "listings/PicShow.h"

#include "data/listings/RollingPictureRules.h"

#include <QPainter>

namespace kivo {

TPicShow::TPicShow(QWidget *parent) : QWidget(parent) {
  // Qt does not clear the background first, so paintEvent must cover the whole widget; this is why
  // the custom-draw branch fills it with black.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_frames.setInterval(m_delay);
  connect(&m_frames, &QTimer::timeout, this, &TPicShow::stepFrame);
}

void TPicShow::setBackground(const QImage &background) {
  m_background = background;
  // A running transition keeps the target already laid out; the new background shows from the next
  // layout.
  if (!m_busy)
    m_to = LayOutPicture(m_shown, m_background, size(), m_stretch, m_fine);
  update();
}

void TPicShow::setDelay(int delay) {
  m_delay = qMax(0, delay);
  m_frames.setInterval(m_delay);
}

void TPicShow::setManual(bool manual) {
  m_manual = manual;
  // The timer runs only while a transition is busy, automatic frames are on and manual is off;
  // setAutoFrames and Execute keep the same rule.
  if (m_busy && m_autoFrames && !m_manual)
    m_frames.start();
  else
    m_frames.stop();
}

void TPicShow::setAutoFrames(bool on) {
  m_autoFrames = on;
  if (!on)
    m_frames.stop();
  else if (m_busy && !m_manual)
    m_frames.start();
}

void TPicShow::Execute() {
  if (m_busy)
    Stop();
  if (m_to.size() != size())
    m_to = LayOutPicture(m_shown, m_background, size(), m_stretch, m_fine);
  // The old target becomes the start before m_shown changes. After a transition stopped halfway,
  // the next one therefore starts from its full target picture, not from the mixed frame.
  m_from = m_to;
  m_shown = m_picture;
  m_to = LayOutPicture(m_shown, m_background, size(), m_stretch, m_fine);
  m_progress = 0;
  m_busy = true;
  if (m_autoFrames && !m_manual)
    m_frames.start();
  update();
}

void TPicShow::Stop() {
  m_frames.stop();
  m_busy = false;
  update();
}

void TPicShow::Clear() {
  Stop();
  m_shown = QImage();
  m_from = m_to = LayOutPicture(QImage(), m_background, size(), m_stretch, m_fine);
  m_progress = 100;
  update();
}

void TPicShow::setProgress(int progress) {
  if (!m_busy)
    return;
  // With a step of 30 the frames are 30, 60, 90 and then 120, cut to 100, which ends the
  // transition.
  m_progress = qBound(0, progress, 100);
  update();
  if (m_progress >= 100)
    finish();
}

void TPicShow::stepFrame() { setProgress(m_progress + m_step); }

void TPicShow::finish() {
  m_frames.stop();
  // Cleared before Complete is sent, so a connected slot can call Execute at once for the next
  // picture.
  m_busy = false;
  emit Complete();
}

void TPicShow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (m_to.size() != size())
    m_to = LayOutPicture(m_shown, m_background, size(), m_stretch, m_fine);
  if (m_style == 0 && onCustomDraw) {
    painter.fillRect(rect(), Qt::black);
    onCustomDraw(painter, m_progress);
    return;
  }
  // After a resize the start picture cannot be laid out again, as only the target's source is
  // kept, so the target stands in for it.
  if (m_from.size() != size())
    m_from = m_to;
  DrawTransitionFrame(painter, rect(), m_from, m_to, m_busy ? m_style : 0, m_busy ? m_progress : 100);
}

void TPicShow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Laid out again at the new size on the next paint.
  m_from = QImage();
  m_to = QImage();
}

}  // namespace kivo

#include "moc_PicShow.cpp"
