/*
 * Draws the Gallery's grid cells, row header ticks and photo wall panels, asking callbacks for
 * each row's ticks, colours, marks, photo file and texts. An unset callback switches its feature
 * off. Grid cells get their state from initStyleOption, which both paint paths go through. The
 * wall paints from a thumbnail cache: a missing file is queued, decoded from the event loop, and
 * thumbnailsReady then tells the listener to repaint.
 */
#include "listings/GalleryDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QTimer>

namespace kivo {

void TGalleryDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const int row = index.row();
  // Ticks alone draw as selected: the view's own selection follows the current row.
  if (Ticked) {
    // Clearing the flag first matters: otherwise the current row would look ticked. Without a
    // Ticked callback the view's own selection stays.
    option->state &= ~QStyle::State_Selected;
    if (Ticked(row))
      option->state |= QStyle::State_Selected;
  }
  if (option->state & (QStyle::State_Selected | QStyle::State_HasFocus))
    return;
  if (Colour) {
    const QColor c = Colour(row);
    if (c.isValid())
      option->backgroundBrush = QBrush(c, Qt::SolidPattern);
  }
}

void TGalleryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const TGalleryPictureMark mark =
      index.column() == 0 && PictureMark ? PictureMark(index.row()) : TGalleryPictureMark{};
  // A default mark means nothing extra to draw, so the standard painting serves; it calls
  // initStyleOption itself, while the path below must call it explicitly.
  if (mark == TGalleryPictureMark{}) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem cellOption = option;
  initStyleOption(&cellOption, index);
  const QString cellText = mark.ShowCellText ? cellOption.text : QString();
  // The text is copied out and cleared so that the style draws only background, selection and
  // focus; left in, it would be painted a second time under the mark.
  cellOption.text.clear();
  const QWidget *widget = cellOption.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cellOption, painter, widget);
  painter->save();
  const QRect cellRect = cellOption.rect;
  const QFontMetrics metrics(cellOption.font);
  // The mark in a strip at the left; the cell's text beside it.
  int strip = 0;
  if (mark.Icon != GalleryPictureIcon::None) {
    // Indexed by the enum's numeric value, so the order here must follow GalleryPictureIcon.
    static const char *const themeNames[] = {"image-x-generic", "image-bmp", "image-jpeg"};
    const QIcon icon = QIcon::fromTheme(QLatin1String(themeNames[int(mark.Icon)]),
                                        style->standardIcon(QStyle::SP_FileIcon, nullptr, widget));
    // In a cell 20 pixels high the icon is 18 square and the strip 22, so the cell's text starts
    // 24 pixels from the left edge.
    const int side = qMax(cellRect.height() - 2, 1);
    painter->drawPixmap(QRect(cellRect.left() + 1, cellRect.top() + 1, side, side), icon.pixmap(side, side));
    strip = side + 4;
  }
  const QPalette::ColorRole role =
      cellOption.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
  painter->setPen(cellOption.palette.color(role));
  painter->setFont(cellOption.font);
  if (!mark.Text.isEmpty()) {
    painter->drawText(cellRect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, mark.Text);
    strip = 3 + metrics.horizontalAdvance(mark.Text) + 4;
  }
  if (!cellText.isEmpty()) {
    const QRect textRect = cellRect.adjusted(strip + 2, 0, -2, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(cellText, Qt::ElideRight, textRect.width()));
  }
  painter->restore();
}

void TGalleryTickHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (!Ticked || !Ticked(logicalIndex))
    return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(QPen(QColor(0, 150, 0), 2.5));
  // The tick shrinks with low rows and stops at 14 pixels: a 20 pixel row gives 14, a 12 pixel row
  // gives 8.
  const int h = qMin(rect.height() - 4, 14);
  const QPoint o(rect.left() + 4, rect.center().y() - h / 2);
  painter->drawLine(o + QPoint(0, h / 2), o + QPoint(h / 3, h));
  painter->drawLine(o + QPoint(h / 3, h), o + QPoint(h, 0));
  painter->restore();
}

QSize TGalleryTickHeader::sectionSizeFromContents(int logicalIndex) const {
  // Room for the tick beside the row's number.
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  // The 18 pixels are the tick's left offset of 4 plus its greatest width of 14 in paintSection;
  // change them together.
  size.setWidth(size.width() + 18);
  return size;
}

TGalleryWallDelegate::TGalleryWallDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize TGalleryWallDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
  // Height is reserved for four text lines, but paint draws every line Texts returns, so the
  // callback should keep to four.
  return {kPanelWidth, kPhotoHeight + 4 * option.fontMetrics.height() + 12};
}

void TGalleryWallDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
  const int row = index.row();
  const bool ticked = Ticked && Ticked(row);
  painter->save();
  const QRect r = option.rect.adjusted(3, 3, -3, -3);
  painter->fillRect(r, ticked ? option.palette.highlight() : option.palette.base());
  painter->setPen(option.palette.mid().color());
  painter->drawRect(r);
  const QRect photo(r.left() + 4, r.top() + 4, r.width() - 8, kPhotoHeight);
  const QString file = PhotoFile ? PhotoFile(row) : QString();
  if (!file.isEmpty()) {
    const auto found = m_thumbs.constFind(file);
    if (found == m_thumbs.constEnd()) {
      // Never decoded while painting: the panel shows empty now and again once it is ready.
      m_pending.insert(file);
      // One timer serves all panels painted before it fires, and the set holds a file shared by
      // several rows once. The cast is needed because paint is const and decoding is not.
      if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, const_cast<TGalleryWallDelegate *>(this), &TGalleryWallDelegate::decodePending);
      }
    } else if (!found->isNull()) {
      const QPixmap &p = *found;
      painter->drawPixmap(photo.left() + (photo.width() - p.width()) / 2,
                          photo.top() + (photo.height() - p.height()) / 2, p);
    }
  }
  painter->setPen(ticked ? option.palette.highlightedText().color() : option.palette.text().color());
  int y = photo.bottom() + 4;
  const int lineHeight = option.fontMetrics.height();
  for (const QString &line : Texts ? Texts(row) : QStringList()) {
    painter->drawText(QRect(r.left() + 4, y, r.width() - 8, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(line, Qt::ElideRight, r.width() - 8));
    y += lineHeight;
  }
  if (ticked) {
    // The tick mark in the photo's corner.
    painter->setPen(QPen(Qt::green, 3));
    const QPoint c(photo.right() - 16, photo.top() + 14);
    painter->drawLine(c + QPoint(-8, 0), c + QPoint(-2, 6));
    painter->drawLine(c + QPoint(-2, 6), c + QPoint(10, -8));
  }
  painter->restore();
}

// Runs from the event loop in the delegate's own thread, as QPixmap requires. The queue is swapped
// out first, so files asked for later start a fresh round.
void TGalleryWallDelegate::decodePending() {
  m_scheduled = false;
  const QSet<QString> files = std::exchange(m_pending, {});
  for (const QString &file : files) {
    if (m_thumbs.contains(file))
      continue;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scaling while reading avoids holding the full picture. The 146 by 110 box is the photo area
    // inside a panel's margins: a 3000 by 1000 photo becomes 146 by 48.
    if (full.isValid())
      reader.setScaledSize(full.scaled(kPanelWidth - 14, kPhotoHeight, Qt::KeepAspectRatio));
    // A failed read stores a null pixmap, so the file counts as known and is not queued again at
    // each repaint.
    m_thumbs.insert(file, QPixmap::fromImage(reader.read()));
    ++m_decoded;
  }
  if (!files.isEmpty())
    Q_EMIT thumbnailsReady();
}

// The cache is keyed by name alone, so a photo replaced under the same name shows only after this
// call. A timer already running stays scheduled; if nothing new is queued by then, it emits no
// signal.
void TGalleryWallDelegate::forgetThumbnails() {
  m_thumbs.clear();
  m_pending.clear();
}

}  // namespace kivo

#include "moc_GalleryDelegate.cpp"
