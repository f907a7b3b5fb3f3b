// The Gallery's painting: the listing grid's rows tinted by how well each suits the "For"
// contact, ticked rows drawn as selected in both grids, and the photo wall's panels.
//
//   auto *d = new TGalleryDelegate(grid);
//   d->Ticked = [this](int row) { return isRowTicked(0, row); };
//   d->Colour = [this](int row) { return rowColour(row); };       // invalid: no tint
//   grid->setItemDelegate(d);
//
// A tint never replaces the selection or focus colours: a ticked or focused cell keeps them.
#pragma once

#include "data/listings/GalleryPictureMark.h"

#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

namespace kivo {

class TGalleryDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TGalleryDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

  std::function<bool(int row)> Ticked;
  std::function<QColor(int row)> Colour;
  // The picture mark of a row, drawn in the first column.
  std::function<TGalleryPictureMark(int row)> PictureMark;

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  // The option a cell is drawn with: exposed so the rule can be checked without a screen.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The grid's row indicators: a tick on every ticked row (a click on it ticks or unticks the row).
class TGalleryTickHeader : public QHeaderView {
  Q_OBJECT
public:
  explicit TGalleryTickHeader(QWidget *parent = nullptr) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(true);
  }
  std::function<bool(int row)> Ticked;

protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;
};

// One panel of the photo wall: the row's photo (decoded once, at panel size, outside painting),
// its texts under it and a tick mark when the row is ticked.
class TGalleryWallDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TGalleryWallDelegate(QObject *parent = nullptr);

  std::function<bool(int row)> Ticked;
  // The photo file of a row (empty: none) and the lines of text under it.
  std::function<QString(int row)> PhotoFile;
  std::function<QStringList(int row)> Texts;

  static constexpr int kPanelWidth = 160;
  static constexpr int kPhotoHeight = 110;

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  // Thumbnails are kept per file name until the queries are rebuilt.
  void forgetThumbnails();
  int decodedCount() const { return m_decoded; }

Q_SIGNALS:
  void thumbnailsReady();

private:
  void decodePending();

  mutable QHash<QString, QPixmap> m_thumbs;  // null pixmap: no picture could be read
  mutable QSet<QString> m_pending;
  mutable bool m_scheduled = false;
  int m_decoded = 0;
};

}  // namespace kivo
