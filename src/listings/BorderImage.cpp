// The overlay picture of "Add On Images": see BorderImage.h.
#include "listings/BorderImage.h"

#include "data/listings/ImageCombinerRules.h"

#include <QMouseEvent>
#include <QPainter>

namespace kivo {

TBorderImage::TBorderImage(const QImage &picture, QWidget *parent) : QWidget(parent), m_picture(picture) {
  // Without tracking, Qt sends move events only while a button is held, and the cursor could not
  // show the grab zone on hover.
  setMouseTracking(true);
  resize(picture.size());
}

void TBorderImage::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), m_picture);
  if (m_mouseOver) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel pen draws at the rectangle's far edge: at width 100 the unadjusted line would
    // fall on column 100, outside the widget; adjusted, it falls on 99.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TBorderImage::enterEvent(QEnterEvent *) {
  m_mouseOver = true;
  update();
}

void TBorderImage::leaveEvent(QEvent *) {
  m_mouseOver = false;
  update();
}

void TBorderImage::mousePressEvent(QMouseEvent *event) {
  emit pressed(this);
  // Only the left button alone, with no key held, starts a drag.
  if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
    return;
  const int kind = DragKindAt(size(), event->position().toPoint());
  if (kind == dkNone)
    return;
  m_dragKind = kind;
  // Global, because the widget moves under the mouse and local positions would shift with it.
  m_last = event->globalPosition().toPoint();
  grabMouse();
  emit dragged(this);
}

void TBorderImage::mouseMoveEvent(QMouseEvent *event) {
  if (m_dragKind == dkNone) {
    setCursor(DragCursor(DragKindAt(size(), event->position().toPoint())));
    return;
  }
  const QPoint now = event->globalPosition().toPoint();
  // Applies the step since the last event: from (100,50) to (103,50) passes (3,0). m_last must
  // then advance, or the step would be added again.
  setGeometry(DraggedBounds(geometry(), m_dragKind, now - m_last));
  m_last = now;
  emit dragged(this);
}

void TBorderImage::mouseReleaseEvent(QMouseEvent *) {
  if (m_dragKind == dkNone)
    return;
  m_dragKind = dkNone;
  releaseMouse();
}

}  // namespace kivo

#include "moc_BorderImage.cpp"
