/*
 * Runs the report designer dialog: bands stacked in a graphics scene, with a palette, a property
 * table, a field tree and an expression line around one TDesignerModel. An edit takes effect in
 * the model, and the scene is then cleared and drawn again from it, so scene items are short-lived
 * pictures that carry band and control indexes as data. The view reports clicks, drags and keys
 * through callbacks set in the constructor. A syncing flag mutes selection signals during a
 * rebuild, and work that would destroy items inside their own event waits for a zero timer.
 */
#include "documents/Designer.h"

#include "ui_Designer.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/documents/RptDS.h"
#include "db/Dataset.h"
#include "documents/CustomReportOptions.h"
#include "documents/DesignerPageSetup.h"
#include "documents/QRPrev.h"
#include "report/PreparedPages.h"
#include "report/ReportService.h"
#include "report/ReportXml.h"
#include "richtext/RichText2PlainText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace kivo {

using report::BandKind;
using report::ControlKind;

namespace Designer_ {

// A free function has no class context, so the class name is passed by hand; it has to match the
// dialog's own for both to find the same translations.
QString tr(const char *text) { return QCoreApplication::translate("kivo::TReportDesigner", text); }

// Scene units are tenths of a millimetre, as in the definition. Each band has a caption strip
// above its area, and bands are stacked with a small gap.
constexpr double kCaption = 50;
constexpr double kGap = 10;
// Keys for QGraphicsItem::data. A control's box carries its band and control indexes, the parts of
// a band the band index alone, a handle its number and the in-place editor a mark. Hit tests ask
// isValid and not for a value, since index 0 is a real one.
constexpr int kBandRole = 0;
constexpr int kControlRole = 1;
constexpr int kHandleRole = 2;
constexpr int kEditorRole = 3;
const QString kFilter = QStringLiteral("Reports|*.qr2");

// The kinds that show a dataset field; BindFieldClick refuses the others.
bool boundToField(ControlKind kind) {
  return kind == ControlKind::DBText || kind == ControlKind::DBRichText || kind == ControlKind::DBImage ||
         kind == ControlKind::Chart;
}

// The band editor's view: places a control where the user clicks with a palette kind chosen,
// reports how far the selected controls were dragged or a handle of one was pulled, opens the
// in-place editor on a double-click, hands the keyboard's edits over, and draws the grid.
class BandView final : public QGraphicsView {
public:
  using QGraphicsView::QGraphicsView;
  std::function<bool(QPointF scenePos)> clicked;  // true: handled (a control was placed)
  std::function<void(int dx, int dy)> dragged;
  // A handle of a control was pulled by (dx, dy).
  std::function<void(int band, int control, ResizeHandle handle, int dx, int dy)> handleDragged;
  std::function<bool(int band, int control)> doubleClicked;  // true: handled
  std::function<bool(QKeyEvent *event)> keyPressed;          // true: handled
  // The grid step in scene units; zero or less, or no function at all, draws no grid.
  std::function<int()> grid;
  // The scene's items are about to go: a press under way no longer points at any.
  void forgetItems() {
    // rebuildScene calls this before it clears the scene; otherwise the next move or release would
    // read a deleted item.
    m_handle = nullptr;
    m_frame = QRectF();
    m_pressed = nullptr;
  }

protected:
  // The order of the tests decides who gets the press: the in-place editor, then a resize handle,
  // then a palette placement away from controls, and last Qt's own selecting and dragging.
  void mousePressEvent(QMouseEvent *event) override {
    const QPointF at = mapToScene(event->pos());
    QGraphicsItem *item = itemAt(event->pos());
    if (item && item->data(kEditorRole).isValid()) {
      QGraphicsView::mousePressEvent(event);
      return;
    }
    if (event->button() == Qt::LeftButton && item && item->data(kHandleRole).isValid()) {
      m_handle = item;
      m_handleFrom = at;
      event->accept();
      return;
    }
    // A hit may land on the text or the clip rectangle inside a box, while the indexes sit on the
    // box, so climb to the top item. Handles are children of the box too, which is why they are
    // tested before this.
    while (item && item->parentItem())
      item = item->parentItem();
    const bool onControl = item && item->data(kControlRole).isValid();
    // When clicked returns false, no palette kind was chosen or the click missed the bands, and
    // the press goes on to the base class, which can start a rubber band.
    if (event->button() == Qt::LeftButton && !onControl && clicked && clicked(at)) {
      event->accept();
      return;
    }
    // One pressed item is enough to measure a drag, because Qt moves the selected movable items
    // together by the same distance.
    m_pressed = onControl ? item : nullptr;
    m_pressedAt = onControl ? item->pos() : QPointF();
    QGraphicsView::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (m_handle) {
      // The frame follows the pulled edges; the model decides where they land on release.
      auto *box = static_cast<QGraphicsRectItem *>(m_handle->parentItem());
      const QPointF d = mapToScene(event->pos()) - m_handleFrom;
      const auto handle = ResizeHandle(m_handle->data(kHandleRole).toInt());
      // The first move stores the starting rectangle and later moves measure from it, so the
      // distance is not added twice. The limits keep the frame at least one unit wide and high: in
      // a box 100 wide, a left edge at 0 pulled 120 to the right stops at 99.
      QRectF r = m_frame.isNull() ? (m_frame = box->rect()) : m_frame;
      if (handle == ResizeHandle::TopLeft || handle == ResizeHandle::Left || handle == ResizeHandle::BottomLeft)
        r.setLeft(std::min(r.left() + d.x(), r.right() - 1));
      if (handle == ResizeHandle::TopRight || handle == ResizeHandle::Right || handle == ResizeHandle::BottomRight)
        r.setRight(std::max(r.right() + d.x(), r.left() + 1));
      if (handle == ResizeHandle::TopLeft || handle == ResizeHandle::Top || handle == ResizeHandle::TopRight)
        r.setTop(std::min(r.top() + d.y(), r.bottom() - 1));
      if (handle == ResizeHandle::BottomLeft || handle == ResizeHandle::Bottom || handle == ResizeHandle::BottomRight)
        r.setBottom(std::max(r.bottom() + d.y(), r.top() + 1));
      box->setRect(r);
      event->accept();
      return;
    }
    QGraphicsView::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (m_handle) {
      // The handle is cleared before the callback, because handleDragged leads to a rebuild that
      // deletes the handle and its box. What the callback needs from them is passed by value.
      QGraphicsItem *handle = std::exchange(m_handle, nullptr);
      m_frame = QRectF();
      const QPointF d = mapToScene(event->pos()) - m_handleFrom;
      QGraphicsItem *box = handle->parentItem();
      if (handleDragged) {
        handleDragged(box->data(kBandRole).toInt(), box->data(kControlRole).toInt(),
                      ResizeHandle(handle->data(kHandleRole).toInt()), int(std::lround(d.x())),
                      int(std::lround(d.y())));
      }
      event->accept();
      return;
    }
    // The base class goes first, so that the drag is finished before the pressed item's shift is
    // measured.
    QGraphicsView::mouseReleaseEvent(event);
    if (m_pressed && dragged) {
      const QPointF moved = m_pressed->pos() - m_pressedAt;
      // Cleared before dragged is called, since that call rebuilds the scene and deletes the item.
      m_pressed = nullptr;
      const int dx = int(std::lround(moved.x()));
      const int dy = int(std::lround(moved.y()));
      // A plain click gives (0, 0) and must not reach the model as a move.
      if (dx != 0 || dy != 0)
        dragged(dx, dy);
    }
    m_pressed = nullptr;
  }
  void mouseDoubleClickEvent(QMouseEvent *event) override {
    QGraphicsItem *item = itemAt(event->pos());
    if (item && item->data(kEditorRole).isValid()) {
      QGraphicsView::mouseDoubleClickEvent(event);
      return;
    }
    while (item && item->parentItem())
      item = item->parentItem();
    // EditInPlace answers false for kinds it cannot edit, and the double-click then goes on to the
    // base class.
    if (event->button() == Qt::LeftButton && item && item->data(kControlRole).isValid() && doubleClicked &&
        doubleClicked(item->data(kBandRole).toInt(), item->data(kControlRole).toInt())) {
      event->accept();
      return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
  }
  void keyPressEvent(QKeyEvent *event) override {
    // While the in-place editor is open the keys are its own.
    const QGraphicsItem *focus = scene() ? scene()->focusItem() : nullptr;
    const bool editing = focus && focus->data(kEditorRole).isValid();
    if (!editing && keyPressed && keyPressed(event)) {
      event->accept();
      return;
    }
    QGraphicsView::keyPressEvent(event);
  }
  void drawBackground(QPainter *painter, const QRectF &rect) override {
    QGraphicsView::drawBackground(painter, rect);
    const int step = grid ? grid() : 0;
    // A grid finer than four pixels on screen is noise: draw every n-th line instead.
    if (step <= 0)
      return;
    // The spacing is doubled until the lines are at least four pixels apart. At the starting scale
    // of 0.5 a grid of 5 would be 2.5 pixels, so it becomes 10 units, which is 5 pixels, and every
    // second line is drawn.
    double shown = step;
    while (shown * transform().m11() < 4)
      shown *= 2;
    // A pen of width 0 is cosmetic: it stays one pixel wide at any zoom.
    painter->setPen(QPen(QColor(220, 220, 235), 0));
    // Starting from a multiple of the spacing keeps the lines at the same scene positions when
    // only a part of the view is repainted.
    for (double x = std::floor(rect.left() / shown) * shown; x < rect.right(); x += shown)
      painter->drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
    for (double y = std::floor(rect.top() / shown) * shown; y < rect.bottom(); y += shown)
      painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
  }

private:
  // Set from the press on a handle until its release; while it is set, mouse moves resize the
  // frame and do not reach the base class.
  QGraphicsItem *m_handle = nullptr;
  QPointF m_handleFrom;
  // The box's rectangle as it was when the pull began; null until the first move.
  QRectF m_frame;
  QGraphicsItem *m_pressed = nullptr;
  QPointF m_pressedAt;
};

// The in-place text editor over a control: Enter (Shift+Enter: a new line where the control
// holds lines) or leaving it keeps the text, Esc drops it; either ends it once.
class TextEditor final : public QGraphicsTextItem {
public:
  // `later`: it lost the focus in the middle of a scene event, which must end before the scene
  // changes.
  std::function<void(bool keep, bool later)> finished;
  bool multiLine = false;
  // m_done lets the end happen once. Enter or Esc comes here first, and the loss of focus that
  // follows would otherwise report a second end and keep text the user had dropped.
  void finish(bool keep, bool later = false) {
    if (std::exchange(m_done, true))
      return;
    if (finished)
      finished(keep, later);
  }
  // Ends it without a word to the designer (it is being taken down).
  void abandon() { m_done = true; }

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      finish(false);
      return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(multiLine && event->modifiers().testFlag(Qt::ShiftModifier))) {
      event->accept();
      finish(true);
      return;
    }
    QGraphicsTextItem::keyPressEvent(event);
  }
  void focusOutEvent(QFocusEvent *event) override {
    QGraphicsTextItem::focusOutEvent(event);
    // Losing the focus keeps the text but asks for the work to wait, as taking the item away here
    // would pull it out from under the scene's own focus handling.
    finish(true, true);
  }

private:
  bool m_done = false;
};

// A ruler in centimetres along the view's top or left edge, following its scrolling and zoom.
class Ruler final : public QWidget {
public:
  Ruler(Qt::Orientation orientation, QGraphicsView *view, QWidget *parent)
      : QWidget(parent), m_orientation(orientation), m_view(view) {
    if (orientation == Qt::Horizontal)
      setFixedHeight(20);
    else
      setFixedWidth(28);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().windowText().color());
    const bool across = m_orientation == Qt::Horizontal;
    // The viewport is not inside the ruler: go through the screen to line the ticks up with it.
    const QPoint origin = mapFromGlobal(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    // The scene point at the viewport's corner; a tick's place is its distance from there times
    // the zoom.
    const QPointF first = m_view->mapToScene(0, 0);
    const double scale = m_view->transform().m11();
    const int length = across ? width() : height();
    const double start = across ? first.x() : first.y();
    // Millimetre ticks (every 10 scene units), longer at 5 mm, numbered every centimetre.
    for (int mm = int(std::floor(start / 10)); (mm * 10 - start) * scale < length; ++mm) {
      // At scale 0.5, with the view starting at scene 0, tick 10 is 100 units in, so it lands 50
      // pixels from the origin and is numbered 1.
      const int at = int((mm * 10 - start) * scale) + (across ? origin.x() : origin.y());
      if (at < 0)
        continue;
      const int tick = mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3;
      // With less than three pixels to a millimetre the single ticks would run together, so only
      // every fifth is drawn.
      if (scale * 10 < 3 && mm % 5 != 0)
        continue;
      if (across) {
        p.drawLine(at, height() - tick, at, height());
        if (mm % 10 == 0)
          p.drawText(at + 2, 10, QString::number(mm / 10));
      } else {
        p.drawLine(width() - tick, at, width(), at);
        if (mm % 10 == 0)
          p.drawText(2, at + 10, QString::number(mm / 10));
      }
    }
  }

private:
  Qt::Orientation m_orientation;
  QGraphicsView *m_view;
};

// What a chart control shows on the design surface: a fixed sample of three categories, one series
// per value field bound (or one sample series), under the control's title.
report::ChartElement sampleChart(const report::Control &c) {
  report::ChartElement chart;
  chart.box = QRectF(0, 0, c.width, c.height);
  switch (c.chart) {
  case report::ChartKind::Bar: chart.kind = report::PreparedChart::Bar; break;
  case report::ChartKind::Line: chart.kind = report::PreparedChart::Line; break;
  case report::ChartKind::Area: chart.kind = report::PreparedChart::Area; break;
  case report::ChartKind::Pie: chart.kind = report::PreparedChart::Pie; break;
  }
  chart.title = c.text;
  chart.categories = {tr("A"), tr("B"), tr("C")};
  const QStringList names = c.valueFields.isEmpty() ? QStringList{tr("Sample")} : c.valueFields;
  // Each series takes these values shifted by one place and raised by its index, so that the
  // series do not cover each other: series 0 is 3, 5, 2 and series 1 is 6, 3, 4.
  const double base[] = {3, 5, 2};
  for (int i = 0; i < names.size() && i < report::kMaxChartSeries; ++i) {
    report::ChartSeries series{names.at(i), {}};
    for (int k = 0; k < 3; ++k)
      series.values.append(base[(k + i) % 3] + i);
    chart.series.append(series);
  }
  return chart;
}

// A chart control drawn as a chart of its kind over the sample, through the report's chart
// painter, dimmed and marked "sample" so nobody takes it for data. Frame, selection and handles
// are those of every control.
class ChartItem final : public QGraphicsRectItem {
public:
  explicit ChartItem(const report::Control &c) : QGraphicsRectItem(0, 0, c.width, c.height), m_chart(sampleChart(c)) {
    // Drawing a chart is slow: it is drawn again only when it changes or the zoom does.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
  }
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override {
    const QRectF r = rect();
    if (!r.isEmpty()) {
      // The item's rectangle changes while a handle is pulled, so the chart's box is taken from it
      // at each paint and not from the size the control had when the item was made.
      report::ChartElement chart = m_chart;
      chart.box = QRectF(QPointF(0, 0), r.size());
      painter->save();
      painter->setClipRect(r);
      report::drawChart(*painter, chart, r);
      // The white wash goes over the finished chart; with an alpha of 110 out of 255 somewhat more
      // than half of the chart's colour still shows through.
      painter->fillRect(r, QColor(255, 255, 255, 110));
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setPixelSize(std::clamp(int(r.height() / 8), 12, 30));
      font.setItalic(true);
      painter->setFont(font);
      painter->setPen(QColor(170, 60, 60));
      painter->drawText(r.adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop, tr("sample"));
      painter->restore();
    }
    // The frame is painted last, so the chart and the wash do not cover it.
    QGraphicsRectItem::paint(painter, option, widget);
  }

private:
  report::ChartElement m_chart;
};

// Turns a model value into the text of a property cell. Lists are joined with the same | that
// inspectorItemChanged splits at, so the two must change together. Colours are written with their
// alpha, which the plain colour name would lose.
QString propertyText(const QVariant &value) {
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QLatin1Char('|'));
  if (value.typeId() == QMetaType::QColor)
    return value.value<QColor>().name(QColor::HexArgb);
  return value.toString();
}

// The text drawn inside a control's box. A bound control reads as dataset and field, such as
// "Customers.Name"; an unbound one, like an empty rich text, shows the caption of its kind so that
// the box is not blank.
QString controlText(const report::Control &c) {
  switch (c.kind) {
  case ControlKind::Label:
  case ControlKind::Expression:
  case ControlKind::Memo: return c.text;
  case ControlKind::RichText: return c.text.isEmpty() ? controlKindCaption(c.kind) : RichTextToPlainText(c.text);
  case ControlKind::DBText:
  case ControlKind::DBRichText:
  case ControlKind::DBImage:
  case ControlKind::Chart:
    return c.field.isEmpty() ? controlKindCaption(c.kind) : c.dataset + QLatin1Char('.') + c.field;
  default: return controlKindCaption(c.kind);
  }
}

// Copied controls go on the clipboard in our own type, and as text for other programs.
void putOnClipboard(const QByteArray &fragment) {
  // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
  auto *mime = new QMimeData;
  mime->setData(kDesignerClipboardMime, fragment);
  mime->setText(QString::fromUtf8(fragment));
  QGuiApplication::clipboard()->setMimeData(mime);
}

// Lets the report service open the designer on a file. editReportFile blocks in exec until the
// dialog closes, and done then says that the designer was shown, not that the report was changed
// or saved.
class ServiceDesigner final : public report::ReportDesigner {
public:
  report::ReportServiceResult editReportFile(const QString &fileName) override {
    report::ReportServiceResult result;
    // When ReportDS gives nothing, the context stays empty and the designer still opens.
    const report::ReportDataContext data =
        ReportDS() ? report::reportDataContext(*ReportDS()) : report::ReportDataContext();
    TReportDesigner designer(data, QApplication::activeWindow());
    // A file that does not exist counts as opened, because OpenFile then starts a new report under
    // that name.
    if (!designer.OpenFile(fileName)) {
      result.message = tr("The report \"%1\" could not be opened.").arg(fileName);
      return result;
    }
    designer.exec();
    result.done = true;
    return result;
  }
};

}  // namespace Designer_

// Builds the view, the menu and the actions and wires them up. The model's signals are connected
// before NewReport is called at the end, since NewReport does not draw the scene itself. The help
// opener is a member, so that SetHelpOpener can put another function in place of the desktop call.
TReportDesigner::TReportDesigner(const report::ReportDataContext &reportData, QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TReportDesigner>()),
      m_data(reportData),
      m_openHelp([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
  using namespace Designer_;
  ui->setupUi(this);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

  m_scene = new QGraphicsScene(this);
  m_view = new BandView(m_scene, ui->wBandEditor);
  m_view->setObjectName(QStringLiteral("gvBands"));
  m_view->setDragMode(QGraphicsView::RubberBandDrag);
  m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Scene units are tenths of a millimetre, so at this scale a page 210 mm wide is 2100 units and
  // takes 1050 pixels.
  m_view->scale(0.5, 0.5);
  m_topRuler = new Ruler(Qt::Horizontal, m_view, ui->wBandEditor);
  m_topRuler->setObjectName(QStringLiteral("rulerTop"));
  m_leftRuler = new Ruler(Qt::Vertical, m_view, ui->wBandEditor);
  m_leftRuler->setObjectName(QStringLiteral("rulerLeft"));
  auto *grid = new QGridLayout(ui->wBandEditor);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(m_topRuler, 0, 1);
  grid->addWidget(m_leftRuler, 1, 0);
  grid->addWidget(m_view, 1, 1);
  // The rulers are widgets of their own and are not repainted when the view scrolls, so both are
  // redrawn whenever a scroll bar moves.
  for (QScrollBar *bar : {m_view->horizontalScrollBar(), m_view->verticalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, m_topRuler, qOverload<>(&QWidget::update));
    connect(bar, &QScrollBar::valueChanged, m_leftRuler, qOverload<>(&QWidget::update));
  }
  ui->spMain->setStretchFactor(1, 1);
  ui->spMain->setSizes({160, 800, 320});
  m_view->grid = [this] { return m_model.grid(); };
  m_view->clicked = [this](QPointF at) {
    const int band = bandAt(at.y());
    if (band >= 0 && band != m_currentBand) {
      // After the press is handled: the view may be starting a rubber band over the old items.
      QTimer::singleShot(0, this, [this, band] { SetCurrentBand(band); });
    }
    if (band < 0 || !ui->lbPalette->currentItem())
      return false;
    // Set at once, so that the delayed SetCurrentBand above finds the band already current and
    // does nothing.
    m_currentBand = band;
    placeAt(band, at);
    return true;
  };
  m_view->dragged = [this](int dx, int dy) { movedOnView(dx, dy); };
  m_view->handleDragged = [this](int band, int control, ResizeHandle handle, int dx, int dy) {
    const EditResult result = m_model.dragHandle({band, control}, handle, dx, dy);
    showStatus(result.ok ? QString() : result.reason);
    rebuildScene();  // refused: the frame goes back to the size the model keeps
  };
  m_view->doubleClicked = [this](int band, int control) { return EditInPlace({band, control}); };
  m_view->keyPressed = [this](QKeyEvent *event) { return keyOnView(event); };

  for (ControlKind kind : paletteKinds()) {
    auto *item = new QListWidgetItem(controlKindCaption(kind), ui->lbPalette);
    item->setData(Qt::UserRole, int(kind));
  }
  // No row may be current at the start, because a current palette row means that the next click on
  // a band places that kind.
  ui->lbPalette->setCurrentRow(-1);
  for (int k = int(BandKind::Title); k <= int(BandKind::Summary); ++k)
    ui->cbBandKind->addItem(bandKindCaption(BandKind(k)), k);
  // Uses the kind's number as the list index, which holds as long as the list starts with kind 0
  // and leaves no kind out.
  ui->cbBandKind->setCurrentIndex(int(BandKind::Detail));

  // The undo stack makes these two actions, so their text and enabled state follow it without
  // further code; the toolbar buttons share them.
  QAction *undo = m_model.undoStack()->createUndoAction(this, tr("Undo"));
  undo->setShortcut(QKeySequence::Undo);
  QAction *redo = m_model.undoStack()->createRedoAction(this, tr("Redo"));
  redo->setShortcut(QKeySequence::Redo);
  addAction(undo);
  addAction(redo);
  ui->btnUndo->setDefaultAction(undo);
  ui->btnRedo->setDefaultAction(redo);
  // The editing keys work while the band editor has the focus.
  const auto viewAction = [this](const QString &text, const QKeySequence &keys, void (TReportDesigner::*slot)()) {
    auto *action = new QAction(text, this);
    action->setShortcut(keys);
    // With this context the shortcut works only while the view or a child of it has the focus, so
    // pressing Delete in the property table or the expression line does not delete controls.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_view->addAction(action);
    connect(action, &QAction::triggered, this, slot);
    // Kept so that setEditActionsEnabled can switch these off while the in-place editor is open;
    // otherwise Delete, Copy and Paste would act on the controls and not on the text being typed.
    m_editActions.append(action);
    return action;
  };
  viewAction(tr("Delete"), QKeySequence::Delete, &TReportDesigner::DeleteClick);
  viewAction(tr("Cut"), QKeySequence::Cut, &TReportDesigner::CutClick);
  viewAction(tr("Copy"), QKeySequence::Copy, &TReportDesigner::CopyClick);
  viewAction(tr("Paste"), QKeySequence::Paste, &TReportDesigner::PasteClick);
  viewAction(tr("Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D), &TReportDesigner::DuplicateClick);

  // The File menu; its New is also the toolbar's first button.
  auto *menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("mbDesigner"));
  QMenu *fileMenu = menuBar->addMenu(tr("&File"));
  fileMenu->setObjectName(QStringLiteral("mnuFile"));
  const auto fileAction = [this, fileMenu](const QString &text, const char *name, const QKeySequence &keys,
                                           bool (TReportDesigner::*slot)()) {
    QAction *action = fileMenu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    // These slots return whether the step went through, which maybeSave and the callers need; a
    // menu has no use for it, so the lambda drops the result.
    connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return action;
  };
  ui->btnNew->setDefaultAction(fileAction(tr("&New"), "aNew", QKeySequence::New, &TReportDesigner::NewClick));
  fileAction(tr("&Open..."), "aOpen", QKeySequence::Open, &TReportDesigner::OpenClick);
  fileAction(tr("&Save"), "aSave", QKeySequence::Save, &TReportDesigner::SaveClick);
  fileAction(tr("Save &As..."), "aSaveAs", QKeySequence::SaveAs, &TReportDesigner::SaveAsClick);
  ui->vlMain->setMenuBar(menuBar);
  connect(ui->btnOpen, &QAbstractButton::clicked, this, [this] { OpenClick(); });
  connect(ui->btnSave, &QAbstractButton::clicked, this, [this] { SaveClick(); });
  connect(ui->btnSaveAs, &QAbstractButton::clicked, this, [this] { SaveAsClick(); });
  connect(ui->btnPreview, &QAbstractButton::clicked, this, &TReportDesigner::PreviewClick);
  connect(ui->btnHelp, &QAbstractButton::clicked, this, &TReportDesigner::HelpClick);
  connect(ui->btnDelete, &QAbstractButton::clicked, this, &TReportDesigner::DeleteClick);
  auto *pageSetup = new QAction(tr("Page Setup..."), this);
  pageSetup->setObjectName(QStringLiteral("aPageSetup"));
  connect(pageSetup, &QAction::triggered, this, &TReportDesigner::PageSetupClick);
  ui->btnPageSetup->setDefaultAction(pageSetup);
  fileMenu->addSeparator();
  fileMenu->addAction(pageSetup);
  fileMenu->addSeparator();
  QAction *close = fileMenu->addAction(tr("&Close"));
  close->setObjectName(QStringLiteral("aClose"));
  connect(close, &QAction::triggered, this, &TReportDesigner::reject);
  connect(ui->btnCut, &QAbstractButton::clicked, this, &TReportDesigner::CutClick);
  connect(ui->btnCopy, &QAbstractButton::clicked, this, &TReportDesigner::CopyClick);
  connect(ui->btnPaste, &QAbstractButton::clicked, this, &TReportDesigner::PasteClick);
  connect(ui->btnDuplicate, &QAbstractButton::clicked, this, &TReportDesigner::DuplicateClick);
  connect(ui->btnAddBand, &QAbstractButton::clicked, this, &TReportDesigner::AddBandClick);
  connect(ui->btnDeleteBand, &QAbstractButton::clicked, this, &TReportDesigner::DeleteBandClick);
  connect(ui->btnBindField, &QAbstractButton::clicked, this, &TReportDesigner::BindFieldClick);
  connect(ui->btnApplyExpression, &QAbstractButton::clicked, this, &TReportDesigner::ApplyExpressionClick);
  connect(ui->edExpression, &QLineEdit::returnPressed, this, &TReportDesigner::ApplyExpressionClick);
  connect(ui->edExpression, &QLineEdit::textEdited, this, &TReportDesigner::expressionEdited);
  connect(ui->twFields, &QTreeWidget::itemDoubleClicked, this, [this] { BindFieldClick(); });
  connect(ui->chkSnap, &QCheckBox::toggled, this, [this](bool on) { m_model.setSnapToGrid(on); });
  connect(ui->spnGrid, &QSpinBox::valueChanged, this, [this](int step) {
    m_model.setGrid(step);
    // The view reads the step from the model only while painting, so it has to be repainted by
    // hand.
    m_view->viewport()->update();
  });
  connect(ui->twProperties, &QTableWidget::cellChanged, this, &TReportDesigner::inspectorItemChanged);
  ui->twProperties->horizontalHeader()->setStretchLastSection(true);
  ui->twProperties->verticalHeader()->hide();
  connect(m_scene, &QGraphicsScene::selectionChanged, this, &TReportDesigner::sceneSelectionChanged);
  // The scene is rebuilt at once, since its items carry indexes into the definition that has just
  // changed.
  connect(&m_model, &TDesignerModel::definitionChanged, this, [this] {
    rebuildScene();
    // The inspector may be the sender's caller (a cell just edited): refresh it afterwards.
    QTimer::singleShot(0, this, [this] {
      refreshInspector();
      refreshExpressionEditor();
    });
  });
  connect(&m_model, &TDesignerModel::selectionChanged, this, [this] {
    refreshInspector();
    refreshExpressionEditor();
  });
  // valueChanged does not fire for the value the form started with, so the model is given it here.
  m_model.setGrid(ui->spnGrid->value());
  NewReport();
}

TReportDesigner::~TReportDesigner() {
  // The scene announces its last selection change while it dies; by the time QObject deletes the
  // children the model is gone, so take the scene and the view down while everything is whole.
  disconnect(m_scene, nullptr, this, nullptr);
  m_syncing = true;
  // The editor loses its focus while the scene is taken down; once abandoned, it no longer calls
  // back into this dialog.
  if (m_editor)
    m_editor->abandon();
  delete m_view;
  delete m_scene;
}

QGraphicsView *TReportDesigner::View() const { return m_view; }

// Starts a report with a single Detail band, 200 units or 20 mm high, and with the dataset names
// the data context knows. A file name given here goes to the model, where SaveClick later looks
// for its target.
void TReportDesigner::NewReport(const QString &fileName) {
  report::ReportDefinition definition;
  definition.datasets = m_data.names();
  report::Band detail;
  detail.kind = BandKind::Detail;
  detail.name = QStringLiteral("Detail1");
  detail.height = 200;
  definition.bands.append(detail);
  m_model.setDefinition(definition, fileName);
  m_currentBand = 0;
  fillFields();
  setWindowTitle(
      tr("Report Designer - %1").arg(fileName.isEmpty() ? tr("New Report") : QFileInfo(fileName).fileName()));
}

// False only when an existing file cannot be loaded. The reason has then been shown, and the
// title, the field tree and the current band stay as they were.
bool TReportDesigner::OpenFile(const QString &fileName) {
  if (!QFileInfo::exists(fileName)) {
    NewReport(fileName);
    return true;
  }
  QString error;
  if (!m_model.load(fileName, &error)) {
    showMessage(error, tr("Report Designer"));
    return false;
  }
  // -1 stands for no current band and is used when the report has none.
  m_currentBand = m_model.definition().bands.isEmpty() ? -1 : 0;
  fillFields();
  setWindowTitle(tr("Report Designer - %1").arg(QFileInfo(fileName).fileName()));
  return true;
}

// The scene y of a band's caption strip. Each band above adds 50 for its caption, its own height
// and a gap of 10, so below a first band of 200 the second starts at 260. An index equal to the
// number of bands gives the end of the stack, which rebuildScene uses for the scene's height.
double TReportDesigner::bandTop(int band) const {
  double y = 0;
  const auto &bands = m_model.definition().bands;
  for (int i = 0; i < band && i < bands.size(); ++i)
    y += Designer_::kCaption + bands.at(i).height + Designer_::kGap;
  return y;
}

// The gap between bands belongs to neither: with a first band of 200 and another below it, y 249
// is band 0, y 255 gives -1 and y 260 is band 1.
int TReportDesigner::bandAt(double sceneY) const {
  const auto &bands = m_model.definition().bands;
  for (int i = 0; i < bands.size(); ++i) {
    const double top = bandTop(i);
    if (sceneY >= top && sceneY < top + Designer_::kCaption + bands.at(i).height)
      return i;
  }
  return -1;
}

// Turns a place inside a band into scene units: left 30 and top 20 in band 0 become (30, 70), past
// the caption strip. placeAt does the reverse for a click.
QPointF TReportDesigner::BandToScene(int band, int left, int top) const {
  return {double(left), bandTop(band) + Designer_::kCaption + top};
}

// Draws the whole scene again from the model. The editor is dropped and the view forgets its items
// before clear deletes them. The syncing flag covers the rebuild, because items that go and come
// change the scene's selection, and sceneSelectionChanged would otherwise write that half-built
// selection into the model.
void TReportDesigner::rebuildScene() {
  using namespace Designer_;
  dropInPlaceEditor();
  m_view->forgetItems();
  m_syncing = true;
  m_scene->clear();
  const report::ReportDefinition &d = m_model.definition();
  const QSizeF page = report::printedPageSize(d.page);
  // The bands are as wide as the page between its margins, but at least 500 units, so that wide
  // margins still leave room to work.
  const double width = std::max(500.0, page.width() - d.page.leftMargin - d.page.rightMargin);
  // The model's selection outlasts the clearing and is put back on the new boxes below.
  const QList<ControlRef> selected = m_model.selection();
  for (int b = 0; b < d.bands.size(); ++b) {
    const report::Band &band = d.bands.at(b);
    const double top = bandTop(b);
    auto *caption = m_scene->addRect(0, top, width, kCaption, QPen(Qt::NoPen),
                                     QBrush(b == m_currentBand ? QColor(200, 215, 240) : QColor(225, 225, 225)));
    caption->setData(kBandRole, b);
    auto *title = m_scene->addSimpleText(QStringLiteral("%1 (%2)").arg(band.name, bandKindCaption(band.kind)));
    QFont f = title->font();
    f.setPixelSize(30);
    title->setFont(f);
    title->setPos(5, top + 8);
    auto *area = m_scene->addRect(0, top + kCaption, width, band.height, QPen(QColor(160, 160, 160), 0), QBrush());
    area->setData(kBandRole, b);
    // Behind the controls, so that a click on a control hits the control and not the band.
    area->setZValue(-1);
    // Labels and cards: where each column of the detail bands ends.
    const int columns = d.page.columns;
    if (columns > 1 && (band.kind == BandKind::Detail || band.kind == BandKind::SubDetail)) {
      // The gaps come off first and the rest is shared out: a width of 1900 with 3 columns and
      // gaps of 50 gives columns of 600, whose right edges are drawn at 600 and 1250.
      const double column = (width - (columns - 1) * d.page.columnSpace) / columns;
      for (int k = 1; k < columns; ++k) {
        const double x = k * column + (k - 1) * d.page.columnSpace;
        auto *edge = m_scene->addLine(x, top + kCaption, x, top + kCaption + band.height,
                                      QPen(QColor(120, 160, 120), 0, Qt::DotLine));
        edge->setZValue(-1);
        edge->setData(kBandRole, b);
      }
    }
    for (int c = 0; c < band.controls.size(); ++c) {
      const report::Control &control = band.controls.at(c);
      // A chart shows a sample chart where a chart painter is at hand, else a box like the others.
      const bool chart = control.kind == ControlKind::Chart && report::hasChartPainter();
      QGraphicsRectItem *item =
          chart ? new ChartItem(control) : new QGraphicsRectItem(0, 0, control.width, control.height);
      // The box's rectangle starts at (0, 0) and its position carries the place, so a drag changes
      // only pos, which is what the view compares on release.
      item->setPos(control.left, top + kCaption + control.top);
      // Red marks a control whose move is locked. The item can still be dragged on screen; the
      // model decides on release, and the rebuild puts the box back if it refuses.
      item->setPen(QPen(control.locks.blockMove ? QColor(180, 60, 60) : QColor(60, 90, 160), 0, Qt::DashLine));
      if (chart)
        item->setBrush(Qt::NoBrush);
      else
        item->setBrush(control.transparent ? QBrush(QColor(255, 255, 255, 120)) : QBrush(control.background));
      item->setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable);
      item->setData(kBandRole, b);
      item->setData(kControlRole, c);
      // The sample chart does not tell what it is bound to, so the tooltip adds the dataset and
      // field.
      item->setToolTip(chart && !control.field.isEmpty()
                           ? QStringLiteral("%1 (%2)").arg(control.name, controlText(control))
                           : control.name);
      if (!chart) {
        // A text longer than its control is cut at the control's edge, so that the controls beside
        // it stay readable; the handles, also the box's children, are not cut.
        auto *clip = new QGraphicsRectItem(0, 0, control.width, control.height, item);
        clip->setPen(Qt::NoPen);
        clip->setBrush(Qt::NoBrush);
        clip->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
        // The clip rectangle takes no mouse buttons, so a press on the text goes through to the
        // box, which is what gets selected and dragged.
        clip->setAcceptedMouseButtons(Qt::NoButton);
        auto *text = new QGraphicsSimpleTextItem(controlText(control), clip);
        QFont font(control.font.family);
        // setPixelSize needs a value above 0, so a tiny font is raised to 1. EditInPlace converts
        // the size in the same way, which keeps the letters the same size when the editor opens.
        font.setPixelSize(std::max(1, int(std::lround(control.font.size * 0.3528))));
        font.setBold(control.font.bold);
        font.setItalic(control.font.italic);
        text->setFont(font);
        text->setBrush(control.font.color);
        text->setPos(2, 0);
      }
      m_scene->addItem(item);
      item->setSelected(selected.contains(ControlRef{b, c}));
    }
  }
  m_scene->setSceneRect(-20, -20, width + 40, bandTop(int(d.bands.size())) + 40);
  // Called once the boxes stand, because the handles are children of the selected box, and while
  // the flag is still set.
  addHandles();
  m_syncing = false;
  m_topRuler->update();
  m_leftRuler->update();
}

// Carries a selection the user makes in the scene over to the model. The references are sorted,
// because selectedItems comes in no particular order and the first reference decides the current
// band.
void TReportDesigner::sceneSelectionChanged() {
  if (m_syncing)
    return;
  QList<ControlRef> refs;
  for (QGraphicsItem *item : m_scene->selectedItems()) {
    if (item->data(Designer_::kControlRole).isValid())
      refs.append({item->data(Designer_::kBandRole).toInt(), item->data(Designer_::kControlRole).toInt()});
  }
  std::sort(refs.begin(), refs.end());
  m_model.clearSelection();
  for (const ControlRef &ref : refs)
    m_model.select(ref, true);
  if (!refs.isEmpty())
    m_currentBand = refs.first().band;
  // Only the handles are renewed here; a full rebuild would delete the items that Qt is still
  // selecting or dragging.
  addHandles();
}

// Removes the old handles and puts eight on the selected control; with none or several selected
// there are no handles. Each handle carries its number, which the view casts to ResizeHandle, so
// the points and cursors below must follow the order of that enum. They run clockwise from the top
// left corner.
void TReportDesigner::addHandles() {
  using namespace Designer_;
  // items() returns a copy of the list, so deleting a handle does not upset the loop.
  for (QGraphicsItem *item : m_scene->items()) {
    if (item->data(kHandleRole).isValid())
      delete item;
  }
  const auto ref = singleSelection();
  if (!ref)
    return;
  QGraphicsRectItem *box = nullptr;
  // No pointers to boxes are kept from one rebuild to the next, so the box is looked up by its
  // indexes.
  for (QGraphicsItem *item : m_scene->items()) {
    if (item->data(kControlRole).isValid() && item->data(kBandRole).toInt() == ref->band &&
        item->data(kControlRole).toInt() == ref->control)
      box = static_cast<QGraphicsRectItem *>(item);
  }
  if (!box)
    return;
  const QRectF r = box->rect();
  const QPointF at[] = {r.topLeft(),     {r.center().x(), r.top()},    r.topRight(),   {r.right(), r.center().y()},
                        r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
  const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
  // Handles of a control locked against resizing are grey but still there; pulling one goes to the
  // model, whose refusal shows as status text.
  const bool locked = m_model.control(*ref).locks.blockResize;
  for (int h = 0; h < 8; ++h) {
    // Eight pixels on screen whatever the zoom.
    auto *handle = new QGraphicsRectItem(-4, -4, 8, 8, box);
    handle->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    handle->setPos(at[h]);
    handle->setPen(QPen(QColor(40, 40, 40), 0));
    handle->setBrush(locked ? QColor(200, 200, 200) : QColor(255, 255, 255));
    handle->setCursor(shapes[h]);
    handle->setData(kHandleRole, h);
    handle->setZValue(10);
  }
}

// Empty unless exactly one control is selected. It does not check that the control still exists;
// refreshInspector and refreshExpressionEditor ask the model's contains for that.
std::optional<ControlRef> TReportDesigner::singleSelection() const {
  const QList<ControlRef> selected = m_model.selection();
  if (selected.size() != 1)
    return std::nullopt;
  return selected.first();
}

// Places a control of the chosen palette kind where the user clicked. The caller must have checked
// that a palette row is current, since it is read here without a test. A click on the caption
// strip, say at y 30 in band 0, would give a top of -20 and is raised to 0.
void TReportDesigner::placeAt(int band, QPointF scenePos) {
  const auto kind = ControlKind(ui->lbPalette->currentItem()->data(Qt::UserRole).toInt());
  report::Control control;
  control.kind = kind;
  control.left = int(std::lround(scenePos.x()));
  control.top = std::max(0, int(std::lround(scenePos.y() - bandTop(band) - Designer_::kCaption)));
  if (kind == ControlKind::Label)
    control.text = controlKindCaption(kind);
  ControlRef placed;
  const EditResult result = m_model.placeControl(band, control, &placed);
  // The palette choice is dropped even when the model refuses, so one choice places at most one
  // control.
  ui->lbPalette->setCurrentRow(-1);
  ui->lbPalette->clearSelection();
  if (!result.ok) {
    showStatus(result.reason);
    return;
  }
  m_model.select(placed);
  rebuildScene();
  showStatus(tr("Placed %1.").arg(m_model.control(placed).name));
}

// Qt has already moved the boxes on screen when this runs, while the model still holds the old
// places and decides about the move.
void TReportDesigner::movedOnView(int dx, int dy) {
  const EditResult result = m_model.moveControls(m_model.selection(), dx, dy);
  if (!result.ok)
    showStatus(result.reason);
  // Refused or snapped: the scene shows where the model put things.
  rebuildScene();
}

void TReportDesigner::showStatus(const QString &text) { ui->lblStatus->setText(text); }

// An index past the end becomes -1, as the call can come from a zero timer after the report has
// changed. The band already current is left alone, which saves a rebuild.
void TReportDesigner::SetCurrentBand(int band) {
  if (band >= m_model.definition().bands.size())
    band = -1;
  if (band == m_currentBand)
    return;
  m_currentBand = band;
  rebuildScene();
  refreshInspector();
}

// Fills the property table for the one selected control, or for the current band when nothing is
// selected; with several controls selected the table stays empty. The signal blocker keeps the
// filling from being taken for the user's edits by inspectorItemChanged.
void TReportDesigner::refreshInspector() {
  QTableWidget *table = ui->twProperties;
  const QSignalBlocker block(table);
  table->setRowCount(0);
  const auto ref = singleSelection();
  const bool onControl = ref && m_model.contains(*ref);
  const bool onBand = !onControl && m_model.selection().isEmpty() && m_currentBand >= 0 &&
                      m_currentBand < m_model.definition().bands.size();
  // Remembers which band the rows describe, so that an edited cell goes to that band and not to
  // whichever is current by then.
  m_inspectedBand = onBand ? m_currentBand : -1;
  ui->lblProperties->setText(onBand ? tr("Band %1").arg(m_model.definition().bands.at(m_currentBand).name)
                                    : tr("Properties"));
  if (!onControl && !onBand)
    return;
  const QList<DesignProperty> properties =
      onControl ? designPropertiesFor(m_model.control(*ref).kind)
                : designBandPropertiesFor(m_model.definition().bands.at(m_currentBand).kind);
  table->setRowCount(int(properties.size()));
  for (int row = 0; row < properties.size(); ++row) {
    const DesignProperty &p = properties.at(row);
    auto *name = new QTableWidgetItem(p.name);
    // Without the editable flag the name cannot be typed over; inspectorItemChanged finds the
    // property by this text.
    name->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, 0, name);
    const QVariant value = onControl ? m_model.property(*ref, p.name) : m_model.bandProperty(m_currentBand, p.name);
    auto *cell = new QTableWidgetItem;
    // A yes-or-no value is a check box with no editable flag, so a click toggles it and no text
    // can be typed.
    if (p.type == DesignPropertyType::Boolean) {
      cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      cell->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
    } else {
      cell->setText(Designer_::propertyText(value));
      if (p.type == DesignPropertyType::Choice)
        cell->setToolTip(p.choices.join(QStringLiteral(", ")));
      else if (p.type == DesignPropertyType::Lines)
        cell->setToolTip(tr("Lines separated by |"));
    }
    table->setItem(row, 1, cell);
  }
}

// Takes one edited cell to the model. The property's type decides how the cell is read: the check
// mark for yes or no, a list split at | for lines, and plain text for the rest, which the model
// has to accept or refuse.
void TReportDesigner::inspectorItemChanged(int row, int column) {
  const auto ref = singleSelection();
  const int band = m_inspectedBand;
  if (column != 1 || (!ref && band < 0))
    return;
  const QString name = ui->twProperties->item(row, 0)->text();
  QTableWidgetItem *cell = ui->twProperties->item(row, 1);
  const QList<DesignProperty> properties = band >= 0 ? designBandPropertiesFor(m_model.definition().bands.at(band).kind)
                                                     : designPropertiesFor(m_model.control(*ref).kind);
  const auto it =
      std::find_if(properties.begin(), properties.end(), [&](const DesignProperty &p) { return p.name == name; });
  if (it == properties.end())
    return;
  // An empty cell must give an empty list for lines; splitting an empty text would give a list
  // with one empty line in it.
  QVariant value;
  if (it->type == DesignPropertyType::Boolean)
    value = cell->checkState() == Qt::Checked;
  else if (it->type == DesignPropertyType::Lines)
    value = cell->text().isEmpty() ? QStringList() : cell->text().split(QLatin1Char('|'));
  else
    value = cell->text();
  const EditResult result =
      band >= 0 ? m_model.setBandProperty(band, name, value) : m_model.setProperty(*ref, name, value);
  // A refused value is still in the cell, so the table is filled again from the model. That waits
  // until this signal is over, because the refill deletes the cell that sent it.
  showStatus(result.ok ? QString() : result.reason);
  if (!result.ok)
    QTimer::singleShot(0, this, [this] { refreshInspector(); });
}

// Lists the datasets of the data context first, then those that only the report names. Names are
// compared without case, so one dataset does not appear twice, and a dataset that cannot be found
// is shown without fields.
void TReportDesigner::fillFields() {
  QTreeWidget *tree = ui->twFields;
  tree->clear();
  QStringList names = m_data.names();
  for (const QString &name : m_model.definition().datasets) {
    if (!names.contains(name, Qt::CaseInsensitive))
      names.append(name);
  }
  for (const QString &name : names) {
    auto *top = new QTreeWidgetItem(tree, {name});
    top->setFlags(Qt::ItemIsEnabled);
    if (db::Dataset *dataset = m_data.dataset(name)) {
      for (const auto &field : dataset->fieldDefs())
        new QTreeWidgetItem(top, {field.name});
    }
  }
}

void TReportDesigner::BindFieldClick() {
  QTreeWidgetItem *item = ui->twFields->currentItem();
  // An item without a parent is a dataset heading and not a field.
  if (!item || !item->parent()) {
    showStatus(tr("Choose a field to bind."));
    return;
  }
  const auto ref = singleSelection();
  if (!ref || !Designer_::boundToField(m_model.control(*ref).kind)) {
    showStatus(tr("Select one DB text, DB rich text, DB image or chart to bind a field to."));
    return;
  }
  const QString dataset = item->parent()->text(0);
  const QString field = item->text(0);
  QUndoStack *stack = m_model.undoStack();
  // The macro joins the two property changes into one undo step. It is closed even when the first
  // change is refused, since an open macro would swallow the edits that follow.
  stack->beginMacro(tr("Bind %1.%2").arg(dataset, field));
  EditResult result = m_model.setProperty(*ref, QStringLiteral("Dataset"), dataset);
  if (result.ok)
    result = m_model.setProperty(*ref, QStringLiteral("Field"), field);
  stack->endMacro();
  showStatus(result.ok ? tr("%1 shows %2.%3").arg(m_model.control(*ref).name, dataset, field) : result.reason);
}

// Labels and expressions share this line, but only expressions are checked. setText does not emit
// textEdited, so the check is called by hand to show or clear the error for the new text.
void TReportDesigner::refreshExpressionEditor() {
  const auto ref = singleSelection();
  const bool editable =
      ref && m_model.contains(*ref) &&
      (m_model.control(*ref).kind == ControlKind::Expression || m_model.control(*ref).kind == ControlKind::Label);
  ui->edExpression->setEnabled(editable);
  ui->btnApplyExpression->setEnabled(editable);
  ui->edExpression->setText(editable ? m_model.control(*ref).text : QString());
  expressionEdited(ui->edExpression->text());
}

void TReportDesigner::expressionEdited(const QString &text) {
  const auto ref = singleSelection();
  const bool expression = ref && m_model.contains(*ref) && m_model.control(*ref).kind == ControlKind::Expression;
  if (!expression) {
    ui->lblExpressionError->clear();
    ui->edExpression->setStyleSheet(QString());
    return;
  }
  const ExpressionCheck check = checkReportExpression(text);
  if (check.ok) {
    ui->lblExpressionError->clear();
    ui->edExpression->setStyleSheet(QString());
  } else {
    ui->lblExpressionError->setText(tr("At position %1: %2").arg(check.position).arg(check.message));
    ui->edExpression->setStyleSheet(QStringLiteral("background: #ffe0e0"));
  }
  // Reached only for an expression; for a label the button stays as refreshExpressionEditor set
  // it.
  ui->btnApplyExpression->setEnabled(check.ok);
}

void TReportDesigner::ApplyExpressionClick() {
  const auto ref = singleSelection();
  if (!ref)
    return;
  const EditResult result = m_model.setProperty(*ref, QStringLiteral("Text"), ui->edExpression->text());
  showStatus(result.ok ? QString() : result.reason);
}

void TReportDesigner::DeleteClick() {
  const EditResult result = m_model.deleteControls(m_model.selection());
  showStatus(result.ok ? QString() : result.reason);
}

// The new band is asked for right after the current one; with no current band, -1 is passed in
// place of an index.
void TReportDesigner::AddBandClick() {
  const auto kind = BandKind(ui->cbBandKind->currentData().toInt());
  int added = -1;
  const int at = m_currentBand >= 0 ? m_currentBand + 1 : -1;
  const EditResult result = m_model.addBand(kind, at, &added);
  if (result.ok)
    m_currentBand = added;
  showStatus(result.ok ? QString() : result.reason);
  // The model's signal may have drawn the scene while the old band was still current, so it is
  // drawn again with the new one marked.
  rebuildScene();
}

void TReportDesigner::DeleteBandClick() {
  if (m_currentBand < 0) {
    showStatus(tr("Click on a band first."));
    return;
  }
  // When the last band in the list goes, the one above it becomes current: with three bands and
  // the third deleted, min(2, 1) gives 1. With no bands left the result is -1.
  const EditResult result = m_model.deleteBand(m_currentBand);
  if (result.ok)
    m_currentBand = std::min(m_currentBand, int(m_model.definition().bands.size()) - 1);
  showStatus(result.ok ? QString() : result.reason);
  rebuildScene();
}

// False after a failed write, with the reason already shown; maybeSave relies on this to keep the
// unsaved report open.
bool TReportDesigner::saveTo(const QString &fileName) {
  QString error;
  if (!m_model.save(fileName, &error)) {
    showMessage(error, tr("Report Designer"));
    return false;
  }
  setWindowTitle(tr("Report Designer - %1").arg(QFileInfo(m_model.fileName()).fileName()));
  showStatus(tr("Saved %1.").arg(m_model.fileName()));
  return true;
}

bool TReportDesigner::SaveClick() {
  if (m_model.fileName().isEmpty())
    return SaveAsClick();
  return saveTo(m_model.fileName());
}

// False covers a cancelled dialog as well as a refused name or a failed save, so a caller such as
// maybeSave holds back in each case.
bool TReportDesigner::SaveAsClick() {
  const QString folder = kivoIni().GetReportsDir();
  QString file = m_model.fileName().isEmpty() ? folder : m_model.fileName();
  if (!saveFileName(tr("Save Report As"), Designer_::kFilter, file))
    return false;
  file = file.trimmed();
  // A bare name goes into the report folder; a name that climbs out of its folder is refused.
  const QString path = QDir::fromNativeSeparators(file);
  // Bare means not absolute, so "sub/x.qr2" counts as bare too, and IsSafeCustomReportName then
  // refuses it for its separator.
  const bool bare = !QFileInfo(path).isAbsolute();
  const bool climbs = path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
  if (file.isEmpty() || (bare && !IsSafeCustomReportName(file)) || climbs || QFileInfo(path).fileName().isEmpty()) {
    showMessage(UnsafeReportNameMessage(file), tr("Report Designer"));
    return false;
  }
  QString target = bare ? QDir(folder).filePath(file) : path;
  if (!completeSaveName(target, QStringLiteral(".qr2"), tr("Report Designer")))
    return false;
  return saveTo(target);
}

// True means that the caller may go on to replace or close the report. Yes counts only when the
// save went through, so cancelling the Save As dialog also stops New, Open or Close.
bool TReportDesigner::maybeSave() {
  if (!m_model.isModified())
    return true;
  const QString name = m_model.fileName().isEmpty() ? tr("the new report") : QFileInfo(m_model.fileName()).fileName();
  switch (messageDlg(tr("Save the changes to %1?").arg(name), MsgType::Confirmation, YesNoCancel)) {
  case Yes: return SaveClick();
  case No: return true;
  default: return false;
  }
}

bool TReportDesigner::NewClick() {
  if (!maybeSave())
    return false;
  if (m_preview)
    m_preview->close();
  // Set before setDefinition, so that a redraw started by the model's signal already marks the
  // right band. The number relies on the detail band being second in blankReportDefinition.
  m_currentBand = 1;  // the detail band
  m_model.setDefinition(blankReportDefinition());
  fillFields();
  setWindowTitle(tr("Report Designer - %1").arg(tr("New Report")));
  showStatus(tr("A new report: Save asks for its name."));
  return true;
}

bool TReportDesigner::OpenClick() {
  if (!maybeSave())
    return false;
  // The file dialog starts at the current file, or in the report folder while the report has no
  // name.
  QString file = m_model.fileName().isEmpty() ? kivoIni().GetReportsDir() : m_model.fileName();
  if (!openFileName(tr("Open Report"), Designer_::kFilter, file))
    return false;
  return OpenFile(file);
}

// Prepares the pages from the definition in memory, so unsaved edits show up and no file has to be
// written first. A preview already open is closed only after the new pages are ready, so a failed,
// empty or cancelled run leaves it standing.
void TReportDesigner::PreviewClick() {
  report::PrepareOptions options;
  options.picturesFolder = kivoIni().GetPicturesDir();
  options.pictures = report::PrintBitmapSettings::fromSettingsFile();
  const report::ReportDefinition &definition = m_model.definition();
  const report::PrepareResult prepared = report::prepareReport(definition, m_data, options);
  const QString name = m_model.fileName().isEmpty() ? tr("New Report") : m_model.fileName();
  switch (prepared.status) {
  case report::PrepareResult::Status::Failed:
    showMessage(tr("The report \"%1\" could not be prepared: %2").arg(name, prepared.error), tr("Report Designer"));
    return;
  case report::PrepareResult::Status::Empty:
    showMessage(tr("The report \"%1\" has nothing to print.").arg(name), tr("Report Designer"));
    return;
  case report::PrepareResult::Status::Cancelled: return;
  case report::PrepareResult::Status::Done: break;
  }
  auto shared = std::make_shared<PreviewReport>();
  shared->setup = definition.page;
  shared->prepared.title = definition.page.title;
  if (m_preview)
    m_preview->close();
  auto *preview = new TQRStandardPreview(shared, this);
  // The window is shown without blocking and deletes itself when closed, so it is not freed here.
  preview->setAttribute(Qt::WA_DeleteOnClose);
  preview->SetFinished(prepared.report);
  m_preview = preview;
  preview->show();
}

// Empty when the folder is not set, so that HelpClick can tell a missing setting from a missing
// page. The page name is simply joined on, which counts on the folder ending in a separator.
QString TReportDesigner::HelpPageFileName() {
  const QString folder = kivoIni().ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("helpDir"));
  return IsUnsetFolder(folder) ? QString() : folder + QStringLiteral("ReportDesigner.html");
}

void TReportDesigner::HelpClick() {
  const QString page = HelpPageFileName();
  if (page.isEmpty() || !QFileInfo::exists(page)) {
    showMessage(page.isEmpty() ? tr("The help folder is not set ([Setup] helpDir), so the designer's help page "
                                    "cannot be shown.")
                               : tr("The help page \"%1\" is missing.").arg(page),
                tr("Report Designer"));
    return;
  }
  // An opener that is not set is treated like one that failed, so the user gets the message in
  // both cases.
  if (!m_openHelp || !m_openHelp(QUrl::fromLocalFile(page)))
    showMessage(tr("The help page \"%1\" could not be opened: the desktop has no program to show it.").arg(page),
                tr("Report Designer"));
}

void TReportDesigner::SetHelpOpener(UrlOpener opener) { m_openHelp = std::move(opener); }

// Esc, the window's close button and the menu's Close arrive here, so the question about unsaved
// changes is asked in one place.
void TReportDesigner::reject() {
  if (maybeSave())
    QDialog::reject();
}

// The dialog is filled from the model's page and handed back as one change after OK, so Cancel
// leaves the report as it was.
void TReportDesigner::PageSetupClick() {
  TDesignerPageSetup dialog(this);
  dialog.SetPageSetup(m_model.definition().page);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const EditResult result = m_model.setPageSetup(dialog.PageSetup());
  showStatus(result.ok ? QString() : result.reason);
}

void TReportDesigner::CopyClick() {
  const QByteArray fragment = m_model.copyControls(m_model.selection());
  if (fragment.isEmpty()) {
    showStatus(tr("Select the controls to copy first."));
    return;
  }
  Designer_::putOnClipboard(fragment);
  showStatus(tr("Copied."));
}

void TReportDesigner::CutClick() {
  QByteArray fragment;
  const EditResult result = m_model.cutControls(m_model.selection(), &fragment);
  if (!result.ok) {
    showStatus(result.reason);
    return;
  }
  // Filled only after the model agreed to the cut, so a refused one leaves the clipboard as it
  // was.
  Designer_::putOnClipboard(fragment);
  showStatus(tr("Cut."));
}

void TReportDesigner::PasteClick() {
  const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
  // Our own type first; text pasted from elsewhere is read as strictly as a report file.
  const QByteArray fragment = !mime                                     ? QByteArray()
                              : mime->hasFormat(kDesignerClipboardMime) ? mime->data(kDesignerClipboardMime)
                                                                        : mime->text().toUtf8();
  // The target is the band of the first selected control, else the current band, else the first
  // band. In a report without bands -1 goes to the model.
  int band = m_currentBand;
  if (const QList<ControlRef> selected = m_model.selection(); !selected.isEmpty())
    band = selected.first().band;
  if (band < 0 && !m_model.definition().bands.isEmpty())
    band = 0;
  const EditResult result = m_model.pasteControls(band, fragment);
  showStatus(result.ok ? tr("Pasted.") : result.reason);
  rebuildScene();
}

void TReportDesigner::DuplicateClick() {
  const EditResult result = m_model.duplicateControls(m_model.selection());
  showStatus(result.ok ? QString() : result.reason);
  rebuildScene();
}

bool TReportDesigner::keyOnView(QKeyEvent *event) {
  // The editing keys as a fallback for when the view's shortcuts are not delivered.
  if (event->matches(QKeySequence::Delete)) {
    DeleteClick();
    return true;
  }
  int dx = 0;
  int dy = 0;
  switch (event->key()) {
  case Qt::Key_Left: dx = -1; break;
  case Qt::Key_Right: dx = 1; break;
  case Qt::Key_Up: dy = -1; break;
  case Qt::Key_Down: dy = 1; break;
  default: return false;
  }
  const QList<ControlRef> selected = m_model.selection();
  // False hands the key back to the view, so with nothing selected the arrows can still scroll.
  if (selected.isEmpty())
    return false;
  // A grid step, or with Ctrl a tenth of a millimetre; with Shift the size changes instead.
  const bool fine = event->modifiers().testFlag(Qt::ControlModifier);
  // With a grid of 10, Right asks for a move by 10, Ctrl+Right by 1, and Shift+Right for 10 more
  // in width. The last argument of the calls below tells the model whether this is a grid step or
  // a fine one.
  const int step = fine ? 1 : m_model.grid();
  const EditResult result = event->modifiers().testFlag(Qt::ShiftModifier)
                                ? m_model.resizeControlsBy(selected, dx * step, dy * step, !fine)
                                : m_model.moveControls(selected, dx * step, dy * step, !fine);
  showStatus(result.ok ? QString() : result.reason);
  return true;
}

// Opens the text editor over a label, memo or rich text. True means that the double-click was
// dealt with, even if the model refused and only its reason was shown; false leaves the event to
// the view.
bool TReportDesigner::EditInPlace(ControlRef ref) {
  // An editor still open, or one that just lost the focus, keeps its text first.
  if (m_editor)
    m_editor->finish(true);
  // Text still waiting from an editor that lost the focus is set before the control is looked up,
  // since that change goes into the same definition that c refers to below.
  applyPendingText();
  if (!m_model.contains(ref))
    return false;
  const report::Control &c = m_model.control(ref);
  if (c.kind != ControlKind::Label && c.kind != ControlKind::Memo && c.kind != ControlKind::RichText)
    return false;
  const EditResult allowed = m_model.canChange(ref, QStringLiteral("Text"));
  if (!allowed.ok) {
    showStatus(allowed.reason);
    return true;
  }
  if (m_model.selection() != QList<ControlRef>{ref}) {
    m_model.select(ref);
    rebuildScene();
  }
  // rebuildScene drops an old editor too, but it runs only when the selection had to change, so
  // this covers the other case.
  dropInPlaceEditor();
  auto *editor = new Designer_::TextEditor;
  editor->setData(Designer_::kEditorRole, true);
  editor->multiLine = c.kind != ControlKind::Label;
  // The editor works on plain text. For rich text, applyInPlaceText compares the result with this
  // same conversion to see whether anything was changed.
  editor->setPlainText(c.kind == ControlKind::RichText ? RichTextToPlainText(c.text) : c.text);
  QFont font(c.font.family);
  font.setPixelSize(std::max(1, int(std::lround(c.font.size * 0.3528))));
  editor->setFont(font);
  // At least 200 units, or 20 mm, so that a narrow control still leaves room to type.
  editor->setTextWidth(std::max(c.width, 200));
  editor->setPos(BandToScene(ref.band, c.left, c.top));
  editor->setZValue(100);
  editor->setTextInteractionFlags(Qt::TextEditorInteraction);
  editor->finished = [this](bool keep, bool later) { finishInPlaceEdit(keep, later); };
  m_scene->addItem(editor);
  m_editor = editor;
  m_editorRef = ref;
  setEditActionsEnabled(false);
  // The view takes the widget focus first; without it the item's own focus would bring no keys.
  m_view->setFocus();
  editor->setFocus();
  // The whole text starts out selected, so typing replaces it.
  QTextCursor all(editor->document());
  all.select(QTextCursor::Document);
  editor->setTextCursor(all);
  return true;
}

QGraphicsTextItem *TReportDesigner::InPlaceEditor() const { return m_editor; }

// m_editor is cleared before anything else, so a call that comes back here during the removal
// finds nothing to drop. The typed text is not kept by this function; finishInPlaceEdit reads it
// first.
void TReportDesigner::dropInPlaceEditor() {
  Designer_::TextEditor *editor = m_editor;
  m_editor = nullptr;
  if (!editor)
    return;
  // Taken out of the scene first (its focus leaving must not end it a second time), deleted once
  // the event that ended it is over.
  editor->abandon();
  if (editor->scene())
    editor->scene()->removeItem(editor);
  editor->deleteLater();
  setEditActionsEnabled(true);
}

// Called by the editor when it ends. The text and the reference are copied out first, because the
// editor is about to go. Without later the text goes to the model at once; with later it waits in
// m_pendingText until the running event is over.
void TReportDesigner::finishInPlaceEdit(bool keep, bool later) {
  if (!m_editor)
    return;
  const QString typed = m_editor->toPlainText();
  const ControlRef ref = m_editorRef;
  if (later) {
    // Kept until the scene's event is over, or until another editor opens, whichever is first.
    m_pendingText = PendingText{typed, ref, keep};
    // The editor is compared with m_editor because another may have been opened in the meantime
    // and must not be dropped. If EditInPlace has already applied the waiting text, the last call
    // finds none and does nothing.
    QTimer::singleShot(0, this, [this, editor = m_editor] {
      if (editor && editor == m_editor)
        dropInPlaceEditor();
      applyPendingText();
    });
    return;
  }
  dropInPlaceEditor();
  m_view->setFocus();
  applyInPlaceText(keep, typed, ref);
}

void TReportDesigner::applyPendingText() {
  if (!m_pendingText)
    return;
  // The waiting text is taken out before it is used, so a second call made during the change finds
  // nothing and the text is set once.
  const PendingText pending = *std::exchange(m_pendingText, std::nullopt);
  applyInPlaceText(pending.keep, pending.typed, pending.ref);
}

void TReportDesigner::applyInPlaceText(bool keep, const QString &typed, ControlRef ref) {
  if (!keep || !m_model.contains(ref)) {
    rebuildScene();
    return;
  }
  const report::Control &c = m_model.control(ref);
  // Each kind takes its text differently: a label turns a typed line break into a space, a memo
  // gets a list of lines, and rich text that was changed is built anew from the plain text.
  QVariant value = typed;
  if (c.kind == ControlKind::Label) {
    value = QString(typed).replace(QLatin1Char('\n'), QLatin1Char(' '));
  } else if (c.kind == ControlKind::Memo) {
    value = typed.split(QLatin1Char('\n'));
  } else if (c.kind == ControlKind::RichText) {
    // Untouched text keeps its formatting.
    value = typed == RichTextToPlainText(c.text) ? c.text : plainTextToRichText(typed);
  }
  const EditResult result = m_model.setProperty(ref, QStringLiteral("Text"), value);
  showStatus(result.ok ? QString() : result.reason);
  // Rebuilt after a refusal as well, so the box shows the text the model holds.
  rebuildScene();
}

void TReportDesigner::setEditActionsEnabled(bool enabled) {
  for (QAction *action : m_editActions)
    action->setEnabled(enabled);
}

// The report service is handed a pointer, so the object is static and stays valid after this
// function returns; a second call passes the same one.
void installReportDesigner() {
  static Designer_::ServiceDesigner designer;
  report::setReportDesigner(&designer);
}

}  // namespace kivo

#include "moc_Designer.cpp"
