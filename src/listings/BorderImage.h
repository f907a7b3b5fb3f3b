// An overlaid picture of "Add On Images": drawn stretched to its own area, framed by a one-pixel
// line while the mouse is over it, and moved or resized with the left mouse button by where it
// was grabbed (corners and edges resize, the inside moves; see DragKindAt).
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace kivo {

class TBorderImage : public QWidget {
  Q_OBJECT
public:
  TBorderImage(const QImage &picture, QWidget *parent);

  const QImage &picture() const { return m_picture; }
  bool mouseOver() const { return m_mouseOver; }
  int dragKind() const { return m_dragKind; }

signals:
  // Any press (the combiner selects the overlay's entry).
  void pressed(TBorderImage *overlay);
  // A drag started or moved the overlay; its new geometry is already applied.
  void dragged(TBorderImage *overlay);

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QImage m_picture;
  bool m_mouseOver = false;
  int m_dragKind = 0;
  QPoint m_last;  // global position at the last step of the drag
};

}  // namespace kivo
