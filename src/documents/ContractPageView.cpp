// The contract form editor's page: drawing through the contract renderer at the screen's own
// resolution, and the mouse and keyboard work of both modes.
#include "documents/ContractPageView.h"

#include "contractform/ContractRender.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace ContractPageView_ {

constexpr double kMmPerInch = 25.4;
// The marker is drawn as a square of this side centred on the selected object's bottom right
// corner, so it reaches 1.25 mm each way. onHandle() uses the same value as a radius, so a press
// up to 2.5 mm from the corner still grabs it.
constexpr double kHandleMm = 2.5;
constexpr double kGridMm = 5;

// One undoable change: the objects of one page before and after.
class ObjectsCommand : public QUndoCommand {
public:
  ObjectsCommand(TContractPageView *view, int page, QList<TWPFObject> before, QList<TWPFObject> after,
                 const QString &what)
      : QUndoCommand(what), m_view(view), m_page(page), m_before(std::move(before)), m_after(std::move(after)) {}
  // QUndoStack::push() calls redo() at once, so the first change to the form also runs through
  // put(). ChangeObjects() therefore only builds the two lists and does not write to the page
  // itself.
  void undo() override { put(m_before); }
  void redo() override { put(m_after); }

private:
  void put(const QList<TWPFObject> &objects) {
    if (!m_view || !m_view->Form() || m_page >= m_view->Form()->pages.size())
      return;
    // The list is written before the page is shown and the selection is cut, because both work
    // from the form's present objects. Selection indexes are checked against the new length:
    // duplicating objects 0 and 2 of three selects 3 and 4, and undoing that drops both.
    m_view->Form()->pages[m_page].objects = objects;
    if (m_view->Page() != m_page)
      m_view->SetPage(m_page);
    // Objects an undo took away leave the selection.
    QList<int> kept;
    for (int i : m_view->Selection())
      if (i < objects.size())
        kept << i;
    if (kept.size() != m_view->Selection().size())
      m_view->SetSelection(kept);
    m_view->Refresh();
    emit m_view->changed();
  }
  // The undo stack is handed to the view from outside and may outlive it. The QPointer turns null
  // when the view is destroyed, and put() then does nothing.
  QPointer<TContractPageView> m_view;
  int m_page;
  QList<TWPFObject> m_before, m_after;
};

// One undoable page step: the form's pages before and after (a page added, deleted or renamed, a
// scan set or cleared), with the page shown after each. Scans are shared, not copied.
class PagesCommand : public QUndoCommand {
public:
  PagesCommand(TContractPageView *view, QList<TWPFPage> before, int pageBefore, QList<TWPFPage> after, int pageAfter,
               const QString &what)
      : QUndoCommand(what),
        m_view(view),
        m_before(std::move(before)),
        m_after(std::move(after)),
        m_pageBefore(pageBefore),
        m_pageAfter(pageAfter) {}
  void undo() override { put(m_before, m_pageBefore); }
  void redo() override { put(m_after, m_pageAfter); }

private:
  // Goes through showPages() and not SetPage(): SetPage() would commit an open editor, pushing a
  // new step while this one is running, and would keep the old selection if the page number stayed
  // the same.
  void put(const QList<TWPFPage> &pages, int page) {
    if (!m_view || !m_view->Form())
      return;
    m_view->Form()->pages = pages;
    m_view->showPages(page);
    emit m_view->changed();
  }
  QPointer<TContractPageView> m_view;
  QList<TWPFPage> m_before, m_after;
  int m_pageBefore, m_pageAfter;
};

// The page: its drawing as the renderer makes it at the zoom's resolution, with the editor's marks
// on top, in millimetres.
class PageItem : public QGraphicsItem {
public:
  explicit PageItem(TContractPageView *view) : m_view(view) {}
  QRectF boundingRect() const override {
    // The page is looked up again on each call, so the item holds no pointer that a page change
    // could leave dangling. Without a page it takes the size of an upright A4 sheet, which keeps
    // the scene from collapsing.
    const TWPFPage *page = m_view->CurrentPage();
    return page ? QRectF(QPointF(0, 0), page->size) : QRectF(0, 0, 210, 297);
  }
  void geometryChanging() { prepareGeometryChange(); }
  // Needed when the page's content or the zoom changes. When only marks change (selection, grid,
  // frames, a drag in progress), callers use update() alone, which paints the cached image again
  // and spares a full rendering at each mouse move.
  void invalidate() {
    m_cache = QImage();
    update();
  }
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget) override {
    const TWPFPage *page = m_view->CurrentPage();
    const QRectF bounds = boundingRect();
    if (!page) {
      painter->fillRect(bounds, Qt::white);
      return;
    }
    // The scene is in millimetres, so the transform's horizontal scale is pixels per millimetre,
    // multiplied by the screen's pixel ratio for sharp output. At zoom 1 and 96 dpi that is about
    // 3.78, or 7.56 with a ratio of 2; times 25.4 the renderer gets 96 or 192 dpi.
    const double pixelsPerMm = painter->worldTransform().m11() * (widget ? widget->devicePixelRatioF() : 1.0);
    // The scale is compared as well as the image, so a view moved to a screen with another pixel
    // ratio gets a new rendering although nothing called invalidate().
    if (m_cache.isNull() || !qFuzzyCompare(m_cacheScale, pixelsPerMm)) {
      ContractRenderOptions options;
      options.markOverflow = true;
      m_cache = RenderContractPageImage(*page, pixelsPerMm * kMmPerInch, options);
      m_cacheScale = pixelsPerMm;
    }
    painter->drawImage(bounds, m_cache);
    QPen pen;
    // A cosmetic pen keeps its width in device pixels. Otherwise a width of 1 would mean one
    // millimetre and grow with the zoom.
    pen.setCosmetic(true);
    if (m_view->Grid()) {
      pen.setColor(QColor(120, 160, 220, 90));
      painter->setPen(pen);
      for (double x = kGridMm; x < bounds.width(); x += kGridMm)
        painter->drawLine(QPointF(x, 0), QPointF(x, bounds.height()));
      for (double y = kGridMm; y < bounds.height(); y += kGridMm)
        painter->drawLine(QPointF(0, y), QPointF(bounds.width(), y));
    }
    const bool completion = m_view->CompletionMode();
    for (int i = 0; i < page->objects.size(); ++i) {
      const TWPFObject &o = page->objects.at(i);
      if (completion) {
        // In completion mode a yellow tint shows which fields can be filled in. Labels, lines and
        // frames stay untinted even when their input flag is set.
        if (o.input && o.kind != TWPFObjectKind::Label && o.kind != TWPFObjectKind::Line &&
            o.kind != TWPFObjectKind::Frame)
          painter->fillRect(o.rect, QColor(255, 230, 80, 45));
      }
      if (m_view->Frames() && !completion) {
        pen.setColor(o.IsNeverPrinted() ? QColor(200, 120, 0) : QColor(0, 110, 200));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(o.rect);
      }
    }
    using Drag = TContractPageView::Drag;
    const Drag drag = m_view->m_drag;
    painter->setBrush(Qt::NoBrush);
    pen.setColor(QColor(0, 90, 220));
    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    if (drag == Drag::Draw || drag == Drag::Resize || drag == Drag::Band)
      painter->drawRect(m_view->m_dragRect);
    // The selection: where it goes while it moves, else where it is; the current object darker.
    const QPointF shift = drag == Drag::Move ? m_view->m_dragDelta : QPointF();
    for (int i : m_view->m_selection) {
      // Indexes past the end are skipped, as a repaint may come while the selection still belongs
      // to a longer list. The object being resized is left out because its new outline is already
      // drawn from m_dragRect.
      if (i >= page->objects.size() || (drag == Drag::Resize && i == m_view->m_selected))
        continue;
      pen.setStyle(drag == Drag::Move ? Qt::DashLine : Qt::SolidLine);
      pen.setColor(i == m_view->m_selected ? QColor(0, 90, 220) : QColor(90, 150, 240));
      painter->setPen(pen);
      painter->drawRect(page->objects.at(i).rect.translated(shift));
    }
    if (const TWPFObject *selected = m_view->SelectedObject(); selected && !completion && drag == Drag::None)
      painter->fillRect(
          QRectF(selected->rect.bottomRight() - QPointF(kHandleMm / 2, kHandleMm / 2), QSizeF(kHandleMm, kHandleMm)),
          QColor(0, 90, 220));
  }

private:
  TContractPageView *m_view;
  QImage m_cache;
  double m_cacheScale = 0;
};

// Formatted text without its formatting yet (clauses not written) is typed as plain text.
bool editsInPlace(const TWPFObject &o) {
  return o.kind == TWPFObjectKind::Text || o.kind == TWPFObjectKind::Label ||
         (o.kind == TWPFObjectKind::FormattedText && o.formattedText.isEmpty());
}

// Text and Select both fall to the default, so a caller that adds an object with the Select tool
// gets a text object.
TWPFObjectKind kindOf(TContractPageView::Tool tool) {
  switch (tool) {
  case TContractPageView::Tool::FormattedText: return TWPFObjectKind::FormattedText;
  case TContractPageView::Tool::CheckMark: return TWPFObjectKind::CheckMark;
  case TContractPageView::Tool::Label: return TWPFObjectKind::Label;
  case TContractPageView::Tool::Line: return TWPFObjectKind::Line;
  case TContractPageView::Tool::Frame: return TWPFObjectKind::Frame;
  default: return TWPFObjectKind::Text;
  }
}

}  // namespace ContractPageView_

TContractRuler::TContractRuler(TContractPageView *view, Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_view(view), m_orientation(orientation) {
  setObjectName(orientation == Qt::Horizontal ? QStringLiteral("rulerTop") : QStringLiteral("rulerLeft"));
  if (orientation == Qt::Horizontal)
    setFixedHeight(20);
  else
    setFixedWidth(24);
  // viewMoved comes from both scroll bars, from zooming and from resizing, so the ruler needs no
  // state of its own and works out its range again in each paint.
  connect(view, &TContractPageView::viewMoved, this, qOverload<>(&QWidget::update));
}

// Goes through global coordinates because ruler and viewport are different widgets whose origins
// need not match. The other coordinate can be 0: the view only scales and scrolls, so x does not
// depend on y.
double TContractRuler::MmAt(int position) const {
  // The ruler lies beside the view's viewport, edge to edge with it.
  const QPoint inViewport = m_view->viewport()->mapFromGlobal(
      mapToGlobal(m_orientation == Qt::Horizontal ? QPoint(position, 0) : QPoint(0, position)));
  const QPointF mm =
      m_view->PagePointOf(m_orientation == Qt::Horizontal ? QPoint(inViewport.x(), 0) : QPoint(0, inViewport.y()));
  return m_orientation == Qt::Horizontal ? mm.x() : mm.y();
}

void TContractRuler::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().color(QPalette::WindowText));
  const bool across = m_orientation == Qt::Horizontal;
  const int length = across ? width() : height();
  const int depth = across ? height() : width();
  const double first = MmAt(0);
  const double last = MmAt(length);
  // The lower bound avoids a division by zero when the ruler has no length yet.
  const double pxPerMm = length / std::max(last - first, 1e-6);
  QFont small = font();
  small.setPointSizeF(7);
  p.setFont(small);
  for (int mm = int(std::floor(first)); mm <= int(std::ceil(last)); ++mm) {
    const double at = (mm - first) * pxPerMm;
    // Tick lengths are fractions of the ruler's depth: 10, 6 and 3 pixels for the top ruler's 20.
    // Single millimetres need at least 3 pixels each. At 96 dpi and zoom 0.5 a millimetre is about
    // 1.9 pixels, so only the 5 and 10 mm ticks remain.
    const int tick = mm % 10 == 0 ? depth / 2 : mm % 5 == 0 ? depth / 3 : pxPerMm >= 3 ? depth / 6 : 0;
    if (tick == 0)
      continue;
    if (across)
      p.drawLine(QPointF(at, depth), QPointF(at, depth - tick));
    else
      p.drawLine(QPointF(depth, at), QPointF(depth - tick, at));
    // Numbers need 18 pixels for each 10 mm. At 96 dpi, zoom 0.5 gives about 18.9 and shows them;
    // zoom 0.25 gives about 9.4 and leaves them out.
    if (mm % 10 == 0 && pxPerMm * 10 >= 18) {
      const QString label = QString::number(mm);
      if (across)
        p.drawText(QPointF(at + 2, depth / 2.0), label);
      else
        p.drawText(QRectF(0, at + 1, depth - 2, 12), Qt::AlignRight | Qt::AlignTop, label);
    }
  }
}

TContractPageView::TContractPageView(QUndoStack *undo, QWidget *parent) : QGraphicsView(parent), m_undo(undo) {
  setObjectName(QStringLiteral("FD"));
  auto *scene = new QGraphicsScene(this);
  // The item must exist before applyZoom() at the end, which invalidates it. The scene takes
  // ownership of the item, and the view owns the scene.
  m_item = new ContractPageView_::PageItem(this);
  scene->addItem(m_item);
  setScene(scene);
  setBackgroundBrush(QColor(128, 128, 128));
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TContractPageView::viewMoved);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TContractPageView::viewMoved);
  applyZoom();
}

TContractPageView::~TContractPageView() = default;

void TContractPageView::SetForm(TWPForm *form) {
  // Text still being typed is dropped and not committed: it belongs to the form being replaced,
  // and committing it would push a step for that form.
  cancelTextEdit();
  m_form = form;
  m_page = 0;
  m_selected = -1;
  m_selection.clear();
  Refresh();
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
  emit selectionChanged();
  emit pageChanged(m_page);
}

TWPFPage *TContractPageView::CurrentPage() const {
  if (!m_form || m_page < 0 || m_page >= m_form->pages.size())
    return nullptr;
  return &m_form->pages[m_page];
}

void TContractPageView::SetPage(int index) {
  // Must come before m_page changes, since the commit writes to the current page under the index
  // the editor was opened with.
  CommitTextEdit();
  const int count = m_form ? int(m_form->pages.size()) : 0;
  index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
  // Asking for the page already shown only redraws it: selection and scroll position stay, and no
  // signal is sent.
  if (index == m_page && m_item)
    return Refresh();
  m_page = index;
  m_selected = -1;
  m_selection.clear();
  Refresh();
  // A page starts at its top.
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
  emit selectionChanged();
  emit pageChanged(m_page);
}

void TContractPageView::SetCompletionMode(bool on) {
  CommitTextEdit();
  m_completion = on;
  if (on) {
    m_tool = Tool::Select;
    // Completion mode works on one object at a time, so a multiple selection shrinks to its
    // current object. The Select tool set here stays when the mode is switched off again.
    if (m_selection.size() > 1)
      Select(m_selected);
  }
  m_item->update();
}

void TContractPageView::SetZoom(double zoom) {
  m_zoom = std::clamp(zoom, 0.25, 8.0);
  applyZoom();
}

void TContractPageView::ZoomToWidth() {
  const TWPFPage *page = CurrentPage();
  const double widthMm = page ? page->size.width() : 210;
  const double screenPxPerMm = logicalDpiX() / ContractPageView_::kMmPerInch;
  // Leaves 24 pixels of the viewport free beside the page. For a page 210 mm wide at 96 dpi, about
  // 794 pixels at zoom 1, a viewport of 818 pixels gives a zoom of about 1. SetZoom() limits the
  // result to 0.25 to 8.
  SetZoom((viewport()->width() - 24) / (widthMm * screenPxPerMm));
}

void TContractPageView::applyZoom() {
  // The in-place editor is a plain widget placed in viewport pixels and would not follow the new
  // scale, so it is closed and its text kept. resizeEvent() does the same.
  CommitTextEdit();
  const double scale = m_zoom * logicalDpiX() / ContractPageView_::kMmPerInch;
  setTransform(QTransform::fromScale(scale, scale));
  m_item->invalidate();
  emit viewMoved();
}

void TContractPageView::SetGrid(bool on) {
  m_grid = on;
  m_item->update();
}

void TContractPageView::SetFrames(bool on) {
  m_frames = on;
  m_item->update();
}

void TContractPageView::Refresh() {
  m_item->geometryChanging();
  m_item->invalidate();
  // Leaves a 5 mm border around the page: 210 by 297 mm gives a scene of 220 by 307 mm starting at
  // -5, -5.
  scene()->setSceneRect(m_item->boundingRect().adjusted(-5, -5, 5, 5));
}

void TContractPageView::Select(int index) { SetSelection(index < 0 ? QList<int>() : QList<int>{index}); }

// Indexes outside the page and repeats are dropped, the order is kept: {2, 2, 9} on a page of five
// objects becomes {2}. If nothing changes in the end, selectionChanged is not sent. Since indexes
// are checked against the page as it is now, new objects must be in the form before they are
// selected.
void TContractPageView::SetSelection(const QList<int> &indexes, int current) {
  const TWPFPage *page = CurrentPage();
  QList<int> selection;
  for (int i : indexes)
    if (page && i >= 0 && i < page->objects.size() && !selection.contains(i))
      selection << i;
  const int selected = selection.contains(current) ? current : selection.isEmpty() ? -1 : selection.last();
  if (selection == m_selection && selected == m_selected)
    return;
  m_selection = selection;
  m_selected = selected;
  m_item->update();
  emit selectionChanged();
}

// Unlike SetPage(), drops an open editor's text, clears the selection and sends both signals even
// when the page number is unchanged, because the objects behind that number may be different ones.
void TContractPageView::showPages(int index) {
  cancelTextEdit();
  const int count = m_form ? int(m_form->pages.size()) : 0;
  m_page = count == 0 ? 0 : std::clamp(index, 0, count - 1);
  m_selected = -1;
  m_selection.clear();
  Refresh();
  emit selectionChanged();
  emit pageChanged(m_page);
}

TWPFObject *TContractPageView::SelectedObject() const {
  TWPFPage *page = CurrentPage();
  if (!page || m_selected < 0 || m_selected >= page->objects.size())
    return nullptr;
  // The pointer goes into the page's own list, so it is good only until the objects or pages are
  // next replaced, which each undoable step does.
  return &page->objects[m_selected];
}

void TContractPageView::ChangeObjects(const QList<TWPFObject> &objects, const QString &what) {
  TWPFPage *page = CurrentPage();
  // An unchanged list pushes nothing, so clicks or inputs without effect leave no empty step in
  // the undo history.
  if (!page || page->objects == objects)
    return;
  m_undo->push(new ContractPageView_::ObjectsCommand(this, m_page, page->objects, objects, what));
}

void TContractPageView::ChangeSelected(const TWPFObject &object, const QString &what) {
  TWPFPage *page = CurrentPage();
  if (!page || m_selected < 0)
    return;
  QList<TWPFObject> objects = page->objects;
  objects[m_selected] = object;
  ChangeObjects(objects, what);
}

// The function runs on copies in the order of selection, and the finished list goes in as one
// step. Calling it must not depend on the live page changing meanwhile. The selected indexes are
// used unchecked and must be valid for the page.
void TContractPageView::ChangeSelection(const std::function<void(TWPFObject &)> &change, const QString &what) {
  TWPFPage *page = CurrentPage();
  if (!page || m_selection.isEmpty())
    return;
  QList<TWPFObject> objects = page->objects;
  for (int i : std::as_const(m_selection))
    change(objects[i]);
  ChangeObjects(objects, what);
}

void TContractPageView::ChangePages(const QList<TWPFPage> &pages, int page, const QString &what) {
  if (!m_form)
    return;
  // Runs before the form's pages are copied, so text still being typed becomes a step of its own
  // and is part of the "before" list. There is no test for equal pages here: each call with a form
  // pushes a step.
  CommitTextEdit();
  m_undo->push(new ContractPageView_::PagesCommand(this, m_form->pages, m_page, pages, page, what));
}

void TContractPageView::MoveSelection(const QPointF &mm) {
  if (m_completion || mm.isNull())
    return;
  ChangeSelection([mm](TWPFObject &o) { o.rect.translate(mm); }, tr("Move"));
}

void TContractPageView::DeleteSelected() {
  TWPFPage *page = CurrentPage();
  if (!page || m_selection.isEmpty() || m_completion)
    return;
  QList<int> doomed = m_selection;
  // Removing from the highest index down keeps the remaining indexes right. With 1 and 3 selected,
  // removing 1 first would shift object 3 to place 2.
  std::sort(doomed.begin(), doomed.end(), std::greater<>());
  QList<TWPFObject> objects = page->objects;
  for (int i : std::as_const(doomed))
    objects.removeAt(i);
  // Cleared while the old list is still in place, so no index ends up on an object that has slid
  // into a deleted one's position.
  Select(-1);
  ChangeObjects(objects, tr("Delete"));
}

void TContractPageView::DuplicateSelected() {
  TWPFPage *page = CurrentPage();
  if (!page || m_selection.isEmpty() || m_completion)
    return;
  QList<TWPFObject> objects = page->objects;
  QList<int> copies;
  for (int i : std::as_const(m_selection)) {
    TWPFObject copy = objects.at(i);
    copy.rect.translate(5, 5);
    // The index is taken before appending, so it is the place the copy will get. Copies go to the
    // end of the list, where ObjectAt() finds them first, and are selected only after
    // ChangeObjects() has put them on the page.
    copies << int(objects.size());
    objects << copy;
  }
  ChangeObjects(objects, tr("Duplicate"));
  SetSelection(copies);
}

int TContractPageView::AddObject(Tool tool, const QRectF &rect) {
  TWPFPage *page = CurrentPage();
  if (!page)
    return -1;
  TWPFObject o;
  o.kind = ContractPageView_::kindOf(tool);
  // Drawing can go in any direction, so the rectangle may arrive with negative width or height and
  // is turned upright here.
  o.rect = rect.normalized();
  o.input =
      o.kind == TWPFObjectKind::Text || o.kind == TWPFObjectKind::FormattedText || o.kind == TWPFObjectKind::CheckMark;
  if (o.kind == TWPFObjectKind::Label)
    o.text = tr("Label");
  QList<TWPFObject> objects = page->objects;
  objects << o;
  ChangeObjects(objects, tr("New object"));
  Select(int(objects.size()) - 1);
  return m_selected;
}

// Page millimetres serve directly as scene coordinates because the page item sits at the scene's
// origin without a transform of its own. The result is rounded to whole pixels, so converting
// there and back can differ slightly.
QPoint TContractPageView::ViewportPointOf(const QPointF &mm) const { return mapFromScene(mm); }

QPointF TContractPageView::PagePointOf(const QPoint &viewportPoint) const { return mapToScene(viewportPoint); }

// Searches from the end of the list, as later objects lie on top. In completion mode objects that
// take no input are passed over, so a field beneath a label or frame can still be clicked.
int TContractPageView::ObjectAt(const QPointF &mm) const {
  const TWPFPage *page = CurrentPage();
  if (!page)
    return -1;
  // Lines are thin: they answer within a millimetre of their box.
  for (int i = int(page->objects.size()) - 1; i >= 0; --i) {
    const TWPFObject &o = page->objects.at(i);
    if (o.rect.normalized().adjusted(-1, -1, 1, 1).contains(mm))
      if (!m_completion || o.input)
        return i;
  }
  return -1;
}

QList<int> TContractPageView::ObjectsIn(const QRectF &mm) const {
  QList<int> inside;
  const TWPFPage *page = CurrentPage();
  if (!page)
    return inside;
  // A band without width or height contains no point in Qt, so a plain click on the paper picks up
  // nothing.
  const QRectF band = mm.normalized();
  for (int i = 0; i < page->objects.size(); ++i) {
    const QRectF r = page->objects.at(i).rect.normalized();
    // A line without height or width lies inside when its ends do.
    if (band.contains(r.topLeft()) && band.contains(r.bottomRight()))
      inside << i;
  }
  return inside;
}

bool TContractPageView::onHandle(const QPointF &mm) const {
  const TWPFObject *o = SelectedObject();
  return o && !m_completion && QLineF(o->rect.bottomRight(), mm).length() <= ContractPageView_::kHandleMm;
}

// With the grid on, positions go to whole millimetres, not to the 5 mm lines drawn; otherwise to
// tenths. 12.34 becomes 12 or 12.3.
double TContractPageView::snap(double mm) const { return m_grid ? std::round(mm) : std::round(mm * 10) / 10; }

void TContractPageView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !CurrentPage())
    return QGraphicsView::mousePressEvent(event);
  // Comes before any hit test, since committing may replace the page's objects.
  CommitTextEdit();
  setFocus();
  const QPointF mm = PagePointOf(event->position().toPoint());
  if (m_completion) {
    const int hit = ObjectAt(mm);
    Select(hit);
    if (hit < 0)
      return;
    TWPFObject o = CurrentPage()->objects.at(hit);
    if (o.kind == TWPFObjectKind::CheckMark) {
      // The whole group changes in one step, as checking one unchecks its others.
      TWPForm copy;
      // The toggle is worked out on a copy holding just this page, so the live form stays
      // untouched until ChangeObjects() compares the lists and pushes the step. Marks on other
      // pages are not affected.
      copy.pages << *CurrentPage();
      copy.SetChecked(copy.pages[0].objects[hit], !o.checked);
      ChangeObjects(copy.pages[0].objects, o.checked ? tr("Clear mark") : tr("Check mark"));
    } else if (ContractPageView_::editsInPlace(o)) {
      EditText(hit);
    }
    return;
  }
  m_dragStart = mm;
  m_dragDelta = QPointF();
  m_pressed = -1;
  if (m_tool != Tool::Select) {
    m_drag = Drag::Draw;
    m_dragRect = QRectF(QPointF(snap(mm.x()), snap(mm.y())), QSizeF(0, 0));
    return;
  }
  const bool adding = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  const int hit = ObjectAt(mm);
  if (adding) {
    // Shift or Ctrl: a click takes an object into the selection or out of it; on the paper it
    // starts a rubber band that adds to the selection.
    if (hit >= 0) {
      QList<int> selection = m_selection;
      if (selection.contains(hit))
        selection.removeAll(hit);
      else
        selection << hit;
      // If the click took the object out, it is no longer in the list, and SetSelection() makes
      // the last remaining one current.
      SetSelection(selection, hit);
      return;
    }
    m_bandBase = m_selection;
    m_drag = Drag::Band;
    m_dragRect = QRectF(mm, QSizeF(0, 0));
    return;
  }
  // Tested before the object under the mouse, so the corner marker wins over objects lying on top
  // of it, and its outer part does not count as bare paper.
  if (onHandle(mm)) {
    m_drag = Drag::Resize;
  } else if (hit < 0) {
    Select(-1);
    m_bandBase.clear();
    m_drag = Drag::Band;
    m_dragRect = QRectF(mm, QSizeF(0, 0));
    m_item->update();
    return;
  } else {
    // A selected object drags the whole selection along; another is chosen alone.
    if (IsSelected(hit)) {
      // Keeps the whole selection but makes the pressed object current, so that m_startRect below
      // is taken from it and it is the one that snaps.
      SetSelection(m_selection, hit);
      m_pressed = hit;
    } else {
      Select(hit);
    }
    m_drag = Drag::Move;
  }
  // An object is surely selected here: the handle exists only with one, and the move branch has
  // just chosen one. Starting m_dragRect equal to m_startRect lets a release without movement be
  // recognised as no resize.
  m_startRect = SelectedObject()->rect;
  m_dragRect = m_startRect;
}

void TContractPageView::mouseMoveEvent(QMouseEvent *event) {
  const QPointF mm = PagePointOf(event->position().toPoint());
  if (m_drag == Drag::None) {
    viewport()->setCursor(onHandle(mm)                               ? Qt::SizeFDiagCursor
                          : (m_completion || m_tool == Tool::Select) ? Qt::ArrowCursor
                                                                     : Qt::CrossCursor);
    return QGraphicsView::mouseMoveEvent(event);
  }
  const QPointF delta = mm - m_dragStart;
  switch (m_drag) {
  case Drag::Move:
    // The object pressed snaps; the rest of the selection keeps its distance from it.
    m_dragRect =
        QRectF(QPointF(snap(m_startRect.x() + delta.x()), snap(m_startRect.y() + delta.y())), m_startRect.size());
    // The shift is measured after snapping. An object at x 10.04 dragged by 3.33 mm lands on 13.4
    // without the grid, so the whole selection moves by 3.36.
    m_dragDelta = m_dragRect.topLeft() - m_startRect.topLeft();
    break;
  case Drag::Band: m_dragRect = QRectF(m_dragStart, mm); break;
  case Drag::Resize:
    // Built from the starting rectangle each time, so the top left corner stays fixed and dragging
    // past it simply turns the rectangle over.
    m_dragRect = QRectF(m_startRect.topLeft(),
                        QPointF(snap(m_startRect.right() + delta.x()), snap(m_startRect.bottom() + delta.y())))
                     .normalized();
    break;
  // Left unnormalized until release: the corner first pressed must remain the top left for the
  // next move to work from.
  case Drag::Draw: m_dragRect.setBottomRight(QPointF(snap(mm.x()), snap(mm.y()))); break;
  case Drag::None: break;
  }
  m_item->update();
}

void TContractPageView::mouseReleaseEvent(QMouseEvent *event) {
  if (m_drag == Drag::None || event->button() != Qt::LeftButton)
    return QGraphicsView::mouseReleaseEvent(event);
  const Drag drag = m_drag;
  // Reset before the change is applied, so repaints that follow show the ordinary selection and no
  // longer the drag's outline.
  m_drag = Drag::None;
  const QRectF rect = m_dragRect;
  if (drag == Drag::Draw) {
    // Both sides must be under 1 mm to count as a click. A level line of 40 by 0 mm keeps the size
    // drawn.
    QRectF r = rect.normalized();
    // A click without a drag places an object of a usual size.
    if (r.width() < 1 && r.height() < 1)
      r = QRectF(r.topLeft(), m_tool == Tool::CheckMark ? QSizeF(5, 5) : QSizeF(50, 6));
    AddObject(m_tool, r);
    return;
  }
  if (drag == Drag::Band) {
    QList<int> selection = m_bandBase;
    for (int i : ObjectsIn(rect))
      if (!selection.contains(i))
        selection << i;
    m_bandBase.clear();
    SetSelection(selection);
    m_item->update();
    return;
  }
  if (drag == Drag::Move) {
    const QPointF delta = m_dragDelta;
    m_dragDelta = QPointF();
    if (!delta.isNull())
      MoveSelection(delta);
    else if (m_pressed >= 0)
      Select(m_pressed);  // a click on one of several selected chooses it alone
    m_pressed = -1;
  } else if (TWPFObject *o = SelectedObject(); o && rect != m_startRect) {
    // The new rectangle goes into a copy. Writing to the live object would make ChangeObjects()
    // find no difference and lose the undo step.
    TWPFObject changed = *o;
    changed.rect = rect;
    ChangeSelected(changed, tr("Resize"));
  }
  m_item->update();
}

void TContractPageView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (m_completion || event->button() != Qt::LeftButton)
    return QGraphicsView::mouseDoubleClickEvent(event);
  // A hit also proves that a page exists, as ObjectAt() returns -1 without one.
  const int hit = ObjectAt(PagePointOf(event->position().toPoint()));
  if (hit >= 0 && ContractPageView_::editsInPlace(CurrentPage()->objects.at(hit)))
    EditText(hit);
}

void TContractPageView::keyPressEvent(QKeyEvent *event) {
  if (!m_completion && m_selected >= 0) {
    if (event->key() == Qt::Key_Delete) {
      DeleteSelected();
      return;
    }
    if (event->key() == Qt::Key_Escape) {
      Select(-1);
      return;
    }
    QPointF step;
    // Arrow keys move by 0.1 mm, or 1 mm with Shift, without snapping, and each key event is its
    // own undo step. With nothing selected, or in completion mode, the keys go on to the base
    // class.
    const double by = event->modifiers() & Qt::ShiftModifier ? 1.0 : 0.1;
    switch (event->key()) {
    case Qt::Key_Left: step = {-by, 0}; break;
    case Qt::Key_Right: step = {by, 0}; break;
    case Qt::Key_Up: step = {0, -by}; break;
    case Qt::Key_Down: step = {0, by}; break;
    default: break;
    }
    if (!step.isNull()) {
      MoveSelection(step);
      return;
    }
  }
  QGraphicsView::keyPressEvent(event);
}

void TContractPageView::resizeEvent(QResizeEvent *event) {
  CommitTextEdit();
  QGraphicsView::resizeEvent(event);
  emit viewMoved();
}

bool TContractPageView::EditText(int index) {
  TWPFPage *page = CurrentPage();
  if (!page || index < 0 || index >= page->objects.size())
    return false;
  const TWPFObject &o = page->objects.at(index);
  if (!ContractPageView_::editsInPlace(o) || (m_completion && !o.input))
    return false;
  CommitTextEdit();
  Select(index);
  m_editing = index;
  m_editor = new QPlainTextEdit(viewport());
  m_editor->setObjectName(QStringLiteral("ContractTextEditor"));
  const QRect box = QRect(ViewportPointOf(o.rect.topLeft()), ViewportPointOf(o.rect.bottomRight()));
  // Small fields get a usable editor. One of 30 by 5 mm at zoom 1 and 96 dpi is about 113 by 19
  // pixels, and the editor becomes about 162 by 30.
  m_editor->setGeometry(box.adjusted(-2, -2, 2, 2).united(QRect(box.topLeft(), QSize(160, 28))));
  m_editor->setPlainText(o.text);
  m_editor->setToolTip(tr("Ctrl+Return or leaving the field keeps the text; Escape drops it"));
  m_editor->installEventFilter(this);
  m_editor->show();
  m_editor->setFocus();
  m_editor->selectAll();
  return true;
}

bool TContractPageView::eventFilter(QObject *watched, QEvent *event) {
  // Returning true keeps Escape and Ctrl+Return from reaching the editor. The loss of focus is
  // passed on, so the editor still handles it itself.
  if (watched == m_editor) {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Escape) {
        cancelTextEdit();
        return true;
      }
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
        CommitTextEdit();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      CommitTextEdit();
    }
  }
  return QGraphicsView::eventFilter(watched, event);
}

void TContractPageView::CommitTextEdit() {
  if (!m_editor)
    return;
  // Text and index are read first because cancelTextEdit() clears both. The editor is closed
  // before the change is pushed, so a CommitTextEdit() called while the step runs finds no editor
  // and returns.
  const QString text = m_editor->toPlainText();
  const int index = m_editing;
  cancelTextEdit();
  TWPFPage *page = CurrentPage();
  if (!page || index < 0 || index >= page->objects.size() || page->objects.at(index).text == text)
    return;
  QList<TWPFObject> objects = page->objects;
  objects[index].text = text;
  ChangeObjects(objects, tr("Typing"));
}

void TContractPageView::cancelTextEdit() {
  if (!m_editor)
    return;
  QPlainTextEdit *editor = m_editor;
  // Forgotten and unfiltered before hiding, because hiding takes the focus away and the FocusOut
  // would otherwise commit text that is being dropped.
  m_editor = nullptr;
  m_editing = -1;
  editor->removeEventFilter(this);
  editor->hide();
  // Deletion waits for the event loop, as this can run inside the editor's own key or focus event.
  editor->deleteLater();
  setFocus();
}

}  // namespace kivo

#include "moc_ContractPageView.cpp"
