// The wrapping row layout: see FlowLayout.h.
#include "ui/FlowLayout.h"

#include <QWidget>

namespace kivo {

// Wraps items into rows with one routine, arrange, used both to measure and to place.
// heightForWidth runs it without applying and setGeometry runs it again to move the items, so the
// height reported for a width matches the rows laid out. The layout owns the items in m_items
// until takeAt hands one over.
TFlowLayout::TFlowLayout(QWidget *parent) : QLayout(parent) {}

TFlowLayout::~TFlowLayout() {
  // takeAt returns null once the list is empty, which ends the loop.
  while (QLayoutItem *item = takeAt(0))
    delete item;
}

void TFlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *TFlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size())
    return nullptr;
  return m_items.takeAt(index);
}

QSize TFlowLayout::minimumSize() const {
  // As narrow as the widest item: everything else wraps.
  QSize size;
  for (const QLayoutItem *item : m_items)
    if (!item->isEmpty())
      size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const {
  // One row.
  int width = 0, height = 0, shown = 0;
  for (const QLayoutItem *item : m_items) {
    if (item->isEmpty())
      continue;
    const QSize hint = item->sizeHint();
    width += hint.width();
    height = qMax(height, hint.height());
    ++shown;
  }
  const QMargins m = contentsMargins();
  return {width + qMax(shown - 1, 0) * qMax(spacing(), 0) + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TFlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int TFlowLayout::arrange(const QRect &rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  const int gap = qMax(spacing(), 0);
  int x = area.x(), y = area.y(), rowHeight = 0;
  for (QLayoutItem *item : m_items) {
    if (item->isEmpty())
      continue;
    const QSize hint = item->sizeHint();
    // The first item of a row stays there even when it is too wide, so no empty row is opened.
    // right() is one less than left plus width, hence the + 1: in an area 100 wide with a gap of
    // 5, items of 60 and 35 share a row (65 + 35 = 100).
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + gap;
      rowHeight = 0;
    }
    if (apply)
      item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap;
    rowHeight = qMax(rowHeight, hint.height());
  }
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace kivo
