// The letter writer's vertical ruler: the paper's height in centimetres from the top margin, the
// top and bottom margins shaded. It follows the zoom and the scrolling of the page. Dragging a
// margin's edge moves the page's top or bottom margin, one step of the editor's undo.
#pragma once

#include <QWidget>

#include <functional>

namespace kivo {

class TWPEditor;

class TWPVertRuler : public QWidget {
  Q_OBJECT
public:
  enum class Marker { None, TopMargin, BottomMargin };

  explicit TWPVertRuler(TWPEditor *editor, QWidget *parent = nullptr);

  // Called after a margin moved (the page was changed), so the form can mark the letter changed.
  std::function<void()> PageMarginChanged;

  // Where the paper's top edge and a margin's edge stand, in the ruler's pixels (the bottom margin
  // of the first page).
  int paperY() const;
  int markerY(Marker marker) const;
  Marker markerAt(const QPoint &pos) const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void apply(Marker marker, int y);

  TWPEditor *m_editor;
  Marker m_dragging = Marker::None;
  int m_dragY = 0;
  int m_dragPaper = 0;  // the paper's top when the drag began (moving the top margin moves the text)
};

}  // namespace kivo
