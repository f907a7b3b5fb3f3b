/*
 * Draws one prepared page on a grey background, scaled to the chosen zoom and scrolled when it is
 * larger than the view. The page is not stored: the source function is asked for it at each
 * measuring and painting. A new source or zoom goes through pageChanged, which sets the scroll
 * ranges and then repaints. The owner must call it too when the source starts to return another
 * page.
 */
#include "documents/PreviewPageView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace PreviewPageView_ {

// The grey margin around the page, in pixels.
constexpr int kMargin = 8;

}  // namespace PreviewPageView_

PreviewPageView::PreviewPageView(QWidget *parent) : QAbstractScrollArea(parent) {
  // The form handles the navigation keys itself.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, Qt::darkGray);
  viewport()->setPalette(palette);
  // The page follows the thumb while it is dragged.
  horizontalScrollBar()->setTracking(true);
  verticalScrollBar()->setTracking(true);
}

void PreviewPageView::setPageSource(std::function<const report::PreparedPage *()> source) {
  m_source = std::move(source);
  pageChanged();
}

void PreviewPageView::setZoom(Zoom zoom) {
  m_zoom = zoom;
  pageChanged();
}

// Turns the page size, in tenths of a millimetre, into pixels. At 96 dpi Full gives 96 / 254 =
// 0.378 pixels a tenth, so an A4 page of 2100 x 2970 becomes 794 x 1123. An empty size means there
// is nothing to measure.
QSize PreviewPageView::pageSizeOnScreen() const {
  using PreviewPageView_::kMargin;
  const report::PreparedPage *page = m_source ? m_source() : nullptr;
  if (!page || page->size.isEmpty()) {
    return {};
  }
  const QSizeF tenths = page->size;
  const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
  double scale = 0;  // pixels per tenth of a millimetre
  switch (m_zoom) {
  case Zoom::Full: scale = logicalDpiX() / 254.0; break;
  case Zoom::Width: scale = std::max(1, room.width()) / tenths.width(); break;
  case Zoom::Fit:
    // The smaller scale wins, so that both sides fit. The floor of 1 keeps the scale positive when
    // the view is smaller than the margins.
    scale = std::min(std::max(1, room.width()) / tenths.width(), std::max(1, room.height()) / tenths.height());
    break;
  }
  return {std::max(1, int(std::lround(tenths.width() * scale))),
          std::max(1, int(std::lround(tenths.height() * scale)))};
}

void PreviewPageView::pageChanged() {
  updateScrollBars();
  viewport()->update();
}

void PreviewPageView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // The ranges depend on the view's size, and for Width and Fit so does the page's.
  updateScrollBars();
}

void PreviewPageView::updateScrollBars() {
  using PreviewPageView_::kMargin;
  const QSize size = pageSizeOnScreen() + QSize(2 * kMargin, 2 * kMargin);
  const QSize view = viewport()->size();
  // The range is 0 when page and margins fit, which leaves nothing to scroll.
  horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
  verticalScrollBar()->setPageStep(view.height());
}

void PreviewPageView::paintEvent(QPaintEvent *) {
  using PreviewPageView_::kMargin;
  const report::PreparedPage *page = m_source ? m_source() : nullptr;
  if (!page) {
    return;
  }
  const QSize size = pageSizeOnScreen();
  // Centred when there is room: a 794 pixel page in a 1000 pixel view starts at 103. A wider page
  // starts at the margin, less the distance scrolled.
  const int left = std::max(kMargin, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
  const int top = kMargin - verticalScrollBar()->value();
  const QRectF target(left, top, size.width(), size.height());
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(target, Qt::white);
  ++m_drawCount;
  report::drawPreparedPage(*page, painter, target);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  // One pixel less, because the outline would otherwise fall just outside the white page on the
  // right and at the bottom.
  painter.drawRect(target.adjusted(0, 0, -1, -1));
}

}  // namespace kivo

#include "moc_PreviewPageView.cpp"
