// The contract form editor's page: one page of a contract form drawn in millimetres over its scan,
// zoomed, with a grid and object frames. In design mode objects are selected, moved, resized and
// drawn with the current tool; in form completion mode only input objects change: a click on a
// check mark checks or clears it (its group's others cleared), a click on a text field edits it in
// place. Several objects are selected by a rubber band or Shift/Ctrl clicks, and move, nudge and
// delete together. Every change goes through the undo stack as a snapshot of the page's objects;
// page steps (a page added, deleted or renamed, its scan set) as a snapshot of the pages.
#pragma once

#include "contractform/ContractForm.h"

#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <optional>

class QUndoStack;

namespace kivo {

namespace ContractPageView_ {
class PageItem;
class PagesCommand;
}  // namespace ContractPageView_

class TContractPageView;

// A ruler along the page view's top or left edge: millimetres of the page, a tick each millimetre,
// longer each 5, numbered each 10, following the view's zoom and scrolling.
class TContractRuler : public QWidget {
  Q_OBJECT
public:
  TContractRuler(TContractPageView *view, Qt::Orientation orientation, QWidget *parent = nullptr);
  // The page's millimetre at a position along the ruler.
  double MmAt(int position) const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  TContractPageView *m_view;
  Qt::Orientation m_orientation;
};

class TContractPageView : public QGraphicsView {
  Q_OBJECT
public:
  enum class Tool { Select, Text, FormattedText, CheckMark, Label, Line, Frame };

  TContractPageView(QUndoStack *undo, QWidget *parent = nullptr);
  ~TContractPageView() override;

  // The form shown; it stays the caller's and must outlive the view (or be replaced first).
  void SetForm(TWPForm *form);
  TWPForm *Form() const { return m_form; }
  // 0-based; clamped to the form's pages.
  void SetPage(int index);
  int Page() const { return m_page; }
  TWPFPage *CurrentPage() const;

  void SetCompletionMode(bool on);
  bool CompletionMode() const { return m_completion; }
  void SetTool(Tool tool) { m_tool = tool; }
  Tool CurrentTool() const { return m_tool; }

  void SetZoom(double zoom);  // 1 is the page's true size on the screen
  double Zoom() const { return m_zoom; }
  void ZoomToWidth();
  void SetGrid(bool on);
  bool Grid() const { return m_grid; }
  void SetFrames(bool on);
  bool Frames() const { return m_frames; }

  // The selected object of the current page (index into its objects), -1 for none: the one the
  // inspector shows, the last chosen of a multiple selection.
  int Selected() const { return m_selected; }
  // Selects that object alone (-1: nothing).
  void Select(int index);
  TWPFObject *SelectedObject() const;
  // Every selected object's index, in the order they were chosen (the first is what aligning
  // follows). Selected() is one of them.
  QList<int> Selection() const { return m_selection; }
  // Selects these objects; `current` (one of them, else the last) becomes Selected().
  void SetSelection(const QList<int> &indexes, int current = -1);
  bool IsSelected(int index) const { return m_selection.contains(index); }

  // Replaces the current page's objects as one undoable step named `what`.
  void ChangeObjects(const QList<TWPFObject> &objects, const QString &what);
  // The selected object changed as one undoable step.
  void ChangeSelected(const TWPFObject &object, const QString &what);
  // Every selected object changed by `change` as one undoable step.
  void ChangeSelection(const std::function<void(TWPFObject &)> &change, const QString &what);
  // Replaces the form's pages as one undoable step named `what`, showing page `page` after it.
  void ChangePages(const QList<TWPFPage> &pages, int page, const QString &what);
  void DeleteSelected();
  void DuplicateSelected();
  // Moves the selection by `mm` as one undoable step.
  void MoveSelection(const QPointF &mm);
  // A new object of the tool's kind at that rectangle (mm), selected; returns its index.
  int AddObject(Tool tool, const QRectF &rect);

  // Where a page point (mm) lies in the viewport, and back.
  QPoint ViewportPointOf(const QPointF &mm) const;
  QPointF PagePointOf(const QPoint &viewportPoint) const;
  // The object under a page point, topmost first; -1 for none.
  int ObjectAt(const QPointF &mm) const;
  // The objects lying wholly inside a page rectangle (mm), in layout order.
  QList<int> ObjectsIn(const QRectF &mm) const;
  // Opens the in-place editor of a text object (completion or design); its text is taken when it
  // loses the focus or on Ctrl+Return, and dropped on Escape.
  bool EditText(int index);
  QPlainTextEdit *TextEditor() const { return m_editor; }
  void CommitTextEdit();

  // The page drawn anew (after the form changed from outside).
  void Refresh();

signals:
  void viewMoved();         // zoomed or scrolled: the rulers follow
  void changed();           // the form changed (a user's edit, an undo or a redo)
  void selectionChanged();  // another object selected, or none
  void pageChanged(int index);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class ContractPageView_::PageItem;
  friend class ContractPageView_::PagesCommand;
  // After the pages were replaced: shows page `index`, nothing selected.
  void showPages(int index);
  enum class Drag { None, Move, Resize, Draw, Band };
  void applyZoom();
  double snap(double mm) const;
  bool onHandle(const QPointF &mm) const;
  void cancelTextEdit();

  QUndoStack *m_undo;
  TWPForm *m_form = nullptr;
  int m_page = 0;
  bool m_completion = false;
  Tool m_tool = Tool::Select;
  double m_zoom = 1;
  bool m_grid = false;
  bool m_frames = true;
  int m_selected = -1;
  QList<int> m_selection;  // chosen order; holds m_selected
  int m_pressed = -1;      // a selected object pressed without a modifier: chosen alone unless dragged
  ContractPageView_::PageItem *m_item = nullptr;
  Drag m_drag = Drag::None;
  QPointF m_dragStart;
  QRectF m_dragRect;      // the object's or the new object's rectangle (or the band) while dragging
  QPointF m_dragDelta;    // how far the selection moves
  QRectF m_startRect;     // before the drag
  QList<int> m_bandBase;  // the selection a rubber band with Shift or Ctrl adds to
  QPointer<QPlainTextEdit> m_editor;
  int m_editing = -1;
};

}  // namespace kivo
