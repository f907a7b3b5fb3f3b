// The letter writer's vertical ruler.
#include "documents/WPVertRuler.h"

#include "documents/WordProcessor.h"

#include "richtext/RichDocument.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kivo {

namespace WPVertRuler_ {

// Draws the page's height as a strip beside the editor and turns a drag of a margin edge into a
// margin change. Positions are not stored: paperY() derives the paper's top from the editor's
// viewport, scroll bar and zoom, markerY() adds the margins, and painting and hit testing both use
// these. During a drag, press notes the marker and the paper's position, moves just shift a dotted
// line, and release hands the final position to apply(), which changes the page through the
// editor.
constexpr int kGrip = 5;  // pixels either side of a margin's edge that pick it up
constexpr double kPointsPerCm = 72.0 / 2.54;

}  // namespace WPVertRuler_

TWPVertRuler::TWPVertRuler(TWPEditor *editor, QWidget *parent) : QWidget(parent), m_editor(editor) {
  setObjectName(QStringLiteral("WPVertRuler1"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setToolTip(QStringLiteral("Drag the top and bottom margins"));
  const auto refresh = [this] { update(); };
  connect(editor, &TWPEditor::layoutChanged, this, refresh);
  connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, refresh);
  connect(editor->verticalScrollBar(), &QScrollBar::rangeChanged, this, refresh);
}

QSize TWPVertRuler::sizeHint() const { return {24, 400}; }

int TWPVertRuler::paperY() const {
  const RichDocument *doc = m_editor->richDocument();
  if (!doc)
    return 0;
  // The text's first line stands at the top margin; the editor shows the paper scrolled.
  const int textTop = m_editor->viewport()->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y() -
                      m_editor->verticalScrollBar()->value();
  // textTop is the document's first line in ruler pixels, negative once it is scrolled out above.
  // Stepping back by the top margin gives the paper's edge: textTop 106 with a 72 point margin at
  // 100% zoom gives 106 - 96 = 10.
  return textTop - qRound(PageModel::points(doc->page.marginTop) * m_editor->pagePixelsPerPoint());
}

int TWPVertRuler::markerY(Marker marker) const {
  const RichDocument *doc = m_editor->richDocument();
  if (!doc)
    return -1;
  const double scale = m_editor->pagePixelsPerPoint();
  switch (marker) {
  case Marker::TopMargin: return paperY() + qRound(PageModel::points(doc->page.marginTop) * scale);
  case Marker::BottomMargin:
    return paperY() + qRound(PageModel::points(doc->page.paperHeight - doc->page.marginBottom) * scale);
  case Marker::None: break;
  }
  return -1;
}

TWPVertRuler::Marker TWPVertRuler::markerAt(const QPoint &pos) const {
  // The top margin is tested first, so it wins where both edges lie within reach of the same
  // position.
  for (Marker m : {Marker::TopMargin, Marker::BottomMargin})
    if (std::abs(pos.y() - markerY(m)) <= WPVertRuler_::kGrip)
      return m;
  return Marker::None;
}

void TWPVertRuler::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const RichDocument *doc = m_editor->richDocument();
  if (!doc)
    return;
  const double scale = m_editor->pagePixelsPerPoint();
  const int paper = paperY();
  const int paperHeight = qRound(doc->page.paperSize().height() * scale);
  const int top = markerY(Marker::TopMargin);
  const int bottom = markerY(Marker::BottomMargin);
  const QRect band(3, paper, width() - 6, paperHeight);
  p.fillRect(band, QColor(0xC8, 0xC8, 0xC8));
  p.fillRect(QRect(band.left(), top, band.width(), bottom - top), Qt::white);
  p.setPen(QColor(0x60, 0x60, 0x60));
  p.drawRect(band.adjusted(0, 0, -1, -1));
  // Centimetres from the top margin both ways, with quarter ticks; only what can be seen.
  QFont small = font();
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
  p.setFont(small);
  const double quarter = WPVertRuler_::kPointsPerCm / 4 * scale;
  // Ticks closer than two pixels would run together. At 100% zoom a quarter centimetre is 28.35 /
  // 4 * 1.333 = 9.4 pixels; at 10% it is 0.9 and no ticks are drawn.
  if (quarter >= 2) {
    // i counts quarters from the top margin, negative above it. A margin 96 pixels deep at 100%
    // starts at -10; when top has scrolled to -500, the second term skips ahead to 52.
    const int first = std::max(-int((top - paper) / quarter), int(std::floor((0 - top) / quarter)));
    for (int i = first; top + i * quarter <= std::min(paper + paperHeight, height()); ++i) {
      const int y = qRound(top + i * quarter);
      if (i % 4 == 0) {
        if (i != 0)
          p.drawText(QRect(band.left(), y - 8, band.width(), 16), Qt::AlignCenter, QString::number(std::abs(i / 4)));
      } else {
        const int tick = i % 2 == 0 ? 4 : 2;
        p.drawLine(band.center().x() - tick / 2, y, band.center().x() + tick / 2, y);
      }
    }
  }
  // The margins' edges.
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  p.drawLine(band.left(), top, band.right(), top);
  p.drawLine(band.left(), bottom, band.right(), bottom);
  if (m_dragging != Marker::None) {
    p.setPen(QPen(Qt::darkBlue, 1, Qt::DotLine));
    p.drawLine(0, m_dragY, width(), m_dragY);
  }
}

void TWPVertRuler::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  m_dragging = markerAt(event->position().toPoint());
  m_dragY = event->position().toPoint().y();
  // apply() measures against this value and not a fresh paperY(), so the release is read in the
  // coordinates of the press.
  m_dragPaper = paperY();
  update();
}

void TWPVertRuler::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (m_dragging == Marker::None) {
    setCursor(markerAt(pos) == Marker::None ? Qt::ArrowCursor : Qt::SizeVerCursor);
    return;
  }
  m_dragY = pos.y();
  update();
}

void TWPVertRuler::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  const Marker dragged = m_dragging;
  m_dragging = Marker::None;
  if (dragged != Marker::None)
    apply(dragged, event->position().toPoint().y());
  update();
}

void TWPVertRuler::apply(Marker marker, int y) {
  RichDocument *doc = m_editor->richDocument();
  if (!doc)
    return;
  const double scale = m_editor->pagePixelsPerPoint();
  const PageModel &page = doc->page;
  constexpr double kMinText = 72;  // points of text the margins always leave
  const double paperPoints = page.paperSize().height();
  // Pixels become points from the paper's top: a release 96 pixels below it at 100% zoom is 72
  // points, stored as 1440 twips. The clamps stop a margin at zero and at kMinText from the other
  // one.
  const double at = (y - m_dragPaper) / scale;
  int top = page.marginTop;
  int bottom = page.marginBottom;
  if (marker == Marker::TopMargin)
    top = qRound(std::clamp(at, 0.0, paperPoints - PageModel::points(bottom) - kMinText) * PageModel::kTwipsPerPoint);
  else
    bottom = qRound(std::clamp(paperPoints - at, 0.0, paperPoints - PageModel::points(top) - kMinText) *
                    PageModel::kTwipsPerPoint);
  if (top == page.marginTop && bottom == page.marginBottom)
    return;
  // The callback comes after the margins are applied, so its listener finds the page already
  // changed.
  m_editor->setPageMargins(page.marginLeft, page.marginRight, top, bottom);
  if (PageMarginChanged)
    PageMarginChanged();
}

}  // namespace kivo

#include "moc_WPVertRuler.cpp"
