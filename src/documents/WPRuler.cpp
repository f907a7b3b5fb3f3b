// The letter writer's horizontal ruler.
#include "documents/WPRuler.h"

#include "documents/WordProcessor.h"

#include "richtext/RichDocument.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

namespace kivo {

namespace WPRuler_ {

// With 5, a marker at x 100 is picked up from 95 to 105.
constexpr int kGrip = 5;  // pixels either side of a marker that pick it up
constexpr double kPointsPerCm = 72.0 / 2.54;

// Puts the stops in order of position, so that an index means the same stop in markerX, markerAt
// and apply. Stops at 144 and 72 become 72 and 144, and index 0 is the one at 72. Code that looks
// up a stop by index must sort this way first.
QList<QTextOption::Tab> sortedTabs(QList<QTextOption::Tab> tabs) {
  std::sort(tabs.begin(), tabs.end(),
            [](const QTextOption::Tab &a, const QTextOption::Tab &b) { return a.position < b.position; });
  return tabs;
}

}  // namespace WPRuler_

TWPRuler::TWPRuler(TWPEditor *editor, QWidget *parent) : QWidget(parent), m_editor(editor) {
  setObjectName(QStringLiteral("WPRuler1"));
  // Without tracking, move events come only while a button is held, and mouseMoveEvent could not
  // change the cursor shape over a marker.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setToolTip(QStringLiteral("Drag the margins, indents and tab stops; click to set a tab stop"));
  // The ruler keeps no copy of margins, indents or stops. It reads them from the editor at each
  // paint, so a repaint is enough after a change there.
  const auto refresh = [this] { update(); };
  connect(editor, &TWPEditor::layoutChanged, this, refresh);
  connect(editor, &QTextEdit::cursorPositionChanged, this, refresh);
  connect(editor, &QTextEdit::textChanged, this, refresh);
}

QSize TWPRuler::sizeHint() const { return {400, 24}; }

// Both left edges are mapped to the window they share and subtracted, since neither widget need be
// the other's parent. With the editor at window x 30 and the ruler at 10, the paper starts at
// ruler x 20.
int TWPRuler::paperX() const { return m_editor->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x(); }

// Works from the paper's edge to the margins, and from these to the indents of the paragraph
// holding the cursor. With the left margin at 100, a left indent of 40 pixels and a first-line
// indent of -20, LeftIndent stands at 140 and FirstIndent at 120. Painting, hit testing and apply
// share these positions, so a change here moves all three together.
int TWPRuler::markerX(Marker marker, int tab) const {
  const int left = paperX() + m_editor->marginLeftPixels();
  const int right = left + m_editor->textWidthPixels();
  const QTextBlockFormat f = m_editor->textCursor().blockFormat();
  switch (marker) {
  case Marker::LeftMargin: return left;
  case Marker::RightMargin: return right;
  case Marker::LeftIndent: return left + qRound(TWPEditor::indentToPixels(f.leftMargin()));
  // textIndent is relative to the left indent and negative for a hanging first line, so the two
  // are added before conversion.
  case Marker::FirstIndent: return left + qRound(TWPEditor::indentToPixels(f.leftMargin() + f.textIndent()));
  case Marker::RightIndent: return right - qRound(TWPEditor::indentToPixels(f.rightMargin()));
  case Marker::Tab: {
    const QList<QTextOption::Tab> tabs = WPRuler_::sortedTabs(f.tabPositions());
    if (tab < 0 || tab >= tabs.size())
      return -1;
    // A stop is measured from the start of the paragraph's first line.
    return markerX(Marker::FirstIndent) + qRound(m_editor->tabToPixels(tabs.at(tab).position));
  }
  case Marker::None: break;
  }
  return -1;
}

// The first match wins, in the order indents, tab stops, margins. The tab argument is written only
// when a stop is hit, so callers set it to -1 beforehand.
TWPRuler::Marker TWPRuler::markerAt(const QPoint &pos, int *tab) const {
  // The left and first-line markers often share an x, so the half of the ruler decides between
  // them: at height 24, y 0 to 11 picks the first-line indent and y 12 or more the left indent.
  const bool lower = pos.y() >= height() / 2;
  // Indents before margins: they often stand on them.
  const Marker indents[] = {lower ? Marker::LeftIndent : Marker::FirstIndent, Marker::RightIndent};
  for (Marker m : indents)
    if (std::abs(pos.x() - markerX(m)) <= WPRuler_::kGrip)
      return m;
  const int count = int(m_editor->textCursor().blockFormat().tabPositions().size());
  for (int i = 0; i < count; ++i)
    if (std::abs(pos.x() - markerX(Marker::Tab, i)) <= WPRuler_::kGrip) {
      if (tab)
        *tab = i;
      return Marker::Tab;
    }
  for (Marker m : {Marker::LeftMargin, Marker::RightMargin})
    if (std::abs(pos.x() - markerX(m)) <= WPRuler_::kGrip)
      return m;
  return Marker::None;
}

void TWPRuler::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const RichDocument *doc = m_editor->richDocument();
  if (!doc)
    return;
  const double scale = m_editor->pagePixelsPerPoint();
  const int paper = paperX();
  const int paperWidth = qRound(doc->page.paperSize().width() * scale);
  const int left = markerX(Marker::LeftMargin);
  const int right = markerX(Marker::RightMargin);
  const QRect band(paper, 3, paperWidth, height() - 6);
  p.fillRect(band, QColor(0xC8, 0xC8, 0xC8));
  p.fillRect(QRect(left, band.top(), right - left, band.height()), Qt::white);
  p.setPen(QColor(0x60, 0x60, 0x60));
  p.drawRect(band.adjusted(0, 0, -1, -1));
  // Centimetres from the left margin both ways, with quarter ticks.
  QFont small = font();
  // A font sized in pixels reports a point size of -1, and the floor of 6 covers that case too.
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
  p.setFont(small);
  const double quarter = WPRuler_::kPointsPerCm / 4 * scale;
  // Ticks closer than 2 pixels would run together, and a step of zero would never end the loop
  // below.
  if (quarter >= 2) {
    // i counts quarter centimetres from the left margin and starts negative to cover the margin
    // itself. At scale 1 a quarter is about 7.09 pixels, so a 72 pixel margin gives a start of
    // -10, just inside the paper. i = -8 is labelled 2, as labels drop the sign.
    for (int i = -int((left - paper) / quarter); left + i * quarter <= paper + paperWidth; ++i) {
      const int x = qRound(left + i * quarter);
      if (i % 4 == 0) {
        if (i != 0)
          p.drawText(QRect(x - 10, band.top(), 20, band.height()), Qt::AlignCenter, QString::number(std::abs(i / 4)));
      } else {
        // Half centimetres get the longer tick, the other quarters the shorter one.
        const int tick = i % 2 == 0 ? 4 : 2;
        p.drawLine(x, band.center().y() - tick / 2, x, band.center().y() + tick / 2);
      }
    }
  }
  // The paragraph's markers: first line at the top, left and right indents at the bottom.
  const QColor marker(0x30, 0x30, 0x30);
  p.setBrush(QColor(0xE8, 0xE8, 0xE8));
  p.setPen(marker);
  const int top = band.top();
  const int bottom = band.bottom();
  const auto down = [&](int x) { p.drawPolygon(QPolygon({{x - 4, top}, {x + 4, top}, {x, top + 6}})); };
  const auto up = [&](int x) { p.drawPolygon(QPolygon({{x - 4, bottom}, {x + 4, bottom}, {x, bottom - 6}})); };
  down(markerX(Marker::FirstIndent));
  up(markerX(Marker::LeftIndent));
  up(markerX(Marker::RightIndent));
  const int count = int(m_editor->textCursor().blockFormat().tabPositions().size());
  p.setPen(QPen(marker, 2));
  for (int i = 0; i < count; ++i) {
    const int x = markerX(Marker::Tab, i);
    p.drawLine(x, bottom - 7, x, bottom - 1);
    p.drawLine(x, bottom - 1, x + 5, bottom - 1);
  }
  // The document changes only on release, so during a drag the markers stay put and this line
  // shows where the marker would land. It disappears when letting go would remove the tab stop.
  if (m_dragging != Marker::None && !m_dragOff) {
    p.setPen(QPen(Qt::darkBlue, 1, Qt::DotLine));
    p.drawLine(m_dragX, 0, m_dragX, height());
  }
}

// Records what was grabbed and changes nothing in the document. When no marker is hit, m_dragging
// stays None and the release is taken as a click for a new tab stop.
void TWPRuler::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  int tab = -1;
  m_dragging = markerAt(event->position().toPoint(), &tab);
  m_dragTab = tab;
  m_dragX = event->position().toPoint().x();
  m_dragOff = false;
  update();
}

void TWPRuler::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (m_dragging == Marker::None) {
    setCursor(markerAt(pos) == Marker::None ? Qt::ArrowCursor : Qt::SizeHorCursor);
    return;
  }
  m_dragX = pos.x();
  // Qt keeps sending moves to the pressed widget when the pointer is outside it. The 8 pixels of
  // slack keep a slightly unsteady drag from dropping the stop: at height 24 it counts as off
  // above -8 or below 32.
  m_dragOff = m_dragging == Marker::Tab && (pos.y() < -8 || pos.y() > height() + 8);
  update();
}

void TWPRuler::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint pos = event->position().toPoint();
  const Marker dragged = m_dragging;
  // Cleared before apply, so that whatever the change sets off, such as a repaint or
  // PageMarginChanged, no longer sees a drag in progress.
  m_dragging = Marker::None;
  if (dragged == Marker::None) {
    // A click between the margins sets a left tab stop there.
    if (pos.x() > markerX(Marker::FirstIndent) && pos.x() < markerX(Marker::RightIndent))
      apply(Marker::Tab, -1, pos.x(), false);
  } else {
    const bool off = dragged == Marker::Tab && (pos.y() < -8 || pos.y() > height() + 8);
    apply(dragged, m_dragTab, pos.x(), off);
  }
  update();
}

// Turns a ruler position into a document change. Margins belong to the page and return early;
// indents and tab stops go into the format of the selected paragraphs. A tab of -1 adds a stop, a
// valid index moves that stop, and remove only takes it out.
void TWPRuler::apply(Marker marker, int tab, int x, bool remove) {
  RichDocument *doc = m_editor->richDocument();
  if (!doc)
    return;
  const double scale = m_editor->pagePixelsPerPoint();
  const int paper = paperX();
  const int left = markerX(Marker::LeftMargin);
  const int right = markerX(Marker::RightMargin);
  constexpr int kMinText = 40;  // pixels of text the margins always leave
  if (marker == Marker::LeftMargin || marker == Marker::RightMargin) {
    const PageModel &page = doc->page;
    const int paperWidth = qRound(page.paperSize().width() * scale);
    int marginLeft = page.marginLeft;
    int marginRight = page.marginRight;
    if (marker == Marker::LeftMargin) {
      const int to = std::clamp(x, paper, right - kMinText);
      // Pixels become points, then twips. At 1.5 pixels per point, a drop 150 pixels from the
      // paper's edge is 100 points, or 2000 twips.
      marginLeft = qRound((to - paper) / scale * PageModel::kTwipsPerPoint);
    } else {
      const int to = std::clamp(x, left + kMinText, paper + paperWidth);
      marginRight = qRound((paper + paperWidth - to) / scale * PageModel::kTwipsPerPoint);
    }
    // A drop that rounds to the margins already set changes nothing, and PageMarginChanged is not
    // called.
    if (marginLeft == page.marginLeft && marginRight == page.marginRight)
      return;
    m_editor->setPageMargins(marginLeft, marginRight, page.marginTop, page.marginBottom);
    if (PageMarginChanged)
      PageMarginChanged();
    return;
  }
  QTextCursor cursor = m_editor->textCursor();
  QTextBlockFormat f = cursor.blockFormat();
  const int clamped = std::clamp(x, left, right);
  switch (marker) {
  // The first-line indent is stored relative to the left indent. With a left indent of 40, a drop
  // at 10 gives -30, a hanging first line.
  case Marker::FirstIndent: f.setTextIndent(TWPEditor::pixelsToIndent(clamped - left) - f.leftMargin()); break;
  case Marker::LeftIndent: {
    // The first line stays where it is.
    const double first = f.leftMargin() + f.textIndent();
    // The marker stops at the right indent, so the two cannot cross. Because the first line is
    // stored relative to this value, it is recomputed next: with the first line at 10, a left
    // indent going from 40 to 60 takes textIndent from -30 to -50.
    f.setLeftMargin(std::max(0.0, TWPEditor::pixelsToIndent(std::min(clamped, markerX(Marker::RightIndent)) - left)));
    f.setTextIndent(first - f.leftMargin());
    break;
  }
  case Marker::RightIndent:
    f.setRightMargin(std::max(0.0, TWPEditor::pixelsToIndent(right - std::max(clamped, markerX(Marker::LeftIndent)))));
    break;
  case Marker::Tab: {
    // The index came from the sorted list, so the stops are sorted again before one is removed by
    // it. A move is a removal followed by an append.
    QList<QTextOption::Tab> tabs = WPRuler_::sortedTabs(f.tabPositions());
    if (tab >= 0 && tab < tabs.size())
      tabs.removeAt(tab);
    if (!remove) {
      // Stops count from the first line's start, as in markerX, so a drop to the left of that
      // start becomes 0.
      const double position = m_editor->pixelsToTab(std::max(0, clamped - markerX(Marker::FirstIndent)));
      tabs.append(QTextOption::Tab(position, QTextOption::LeftTab));
    }
    f.setTabPositions(WPRuler_::sortedTabs(tabs));
    break;
  }
  default: return;
  }
  // The selected paragraphs take the change, as one step to undo.
  QTextBlockFormat change;
  if (marker == Marker::Tab)
    change.setTabPositions(f.tabPositions());
  if (marker == Marker::FirstIndent || marker == Marker::LeftIndent)
    change.setTextIndent(f.textIndent());
  if (marker == Marker::LeftIndent)
    change.setLeftMargin(f.leftMargin());
  if (marker == Marker::RightIndent)
    change.setRightMargin(f.rightMargin());
  cursor.mergeBlockFormat(change);
}

}  // namespace kivo

#include "moc_WPRuler.cpp"
