// The letter writer's horizontal ruler: the paper in centimetres from the left margin, the margins
// shaded, and the current paragraph's first-line, left and right indents and its tab stops.
// Dragging a margin's edge moves the page's margin; dragging an indent marker moves the indent
// of the selected paragraphs; a click between the margins sets a left tab stop there, and a tab
// stop dragged off the ruler is removed. Every change is one step of the editor's undo.
#pragma once

#include <QWidget>

#include <functional>

namespace kivo {

class TWPEditor;

class TWPRuler : public QWidget {
  Q_OBJECT
public:
  // What can be dragged.
  enum class Marker { None, LeftMargin, RightMargin, FirstIndent, LeftIndent, RightIndent, Tab };

  explicit TWPRuler(TWPEditor *editor, QWidget *parent = nullptr);

  // Called after a margin moved (the page was changed), so the form can mark the letter changed.
  std::function<void()> PageMarginChanged;

  // Where a marker stands, in the ruler's pixels (the tab by its index in the paragraph's stops);
  // -1 when the marker is not shown.
  int markerX(Marker marker, int tab = 0) const;
  // The marker under a point, and for a tab its index.
  Marker markerAt(const QPoint &pos, int *tab = nullptr) const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  // The ruler's x of the paper's left edge.
  int paperX() const;
  void apply(Marker marker, int tab, int x, bool remove);

  TWPEditor *m_editor;
  Marker m_dragging = Marker::None;
  int m_dragTab = -1;
  int m_dragX = 0;
  bool m_dragOff = false;
};

}  // namespace kivo
