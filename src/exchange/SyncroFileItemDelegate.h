// How the server's file lists of the synchronisation screens show a name: on pale yellow when
// this computer has the file already (yellow when selected), on pink when it has not (red when
// selected), the text black. The item says which with SyncroFileExistsRole.
#pragma once

#include <QPainter>
#include <QStyledItemDelegate>

namespace kivo {

inline constexpr int SyncroFileExistsRole = Qt::UserRole + 1;

class SyncroFileItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const bool exists = index.data(SyncroFileExistsRole).toBool();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor back = exists ? (selected ? QColor(Qt::yellow) : QColor(0xFF, 0xFF, 0xA4))
                               : (selected ? QColor(Qt::red) : QColor(0xFF, 0xA4, 0xFF));
    painter->fillRect(option.rect, back);
    painter->setPen(Qt::black);
    painter->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(Qt::DisplayRole).toString());
  }
};

}  // namespace kivo
