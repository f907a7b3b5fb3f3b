// TFlowLayout: lays its items out in rows, left to right, starting a new row where the next item
// would pass the right edge, so a strip of buttons stays whole on a narrow window instead of being
// cut or scrolled.
//
//   auto *flow = new TFlowLayout(panel);
//   for (QWidget *button : buttons)
//     flow->addWidget(button);
#pragma once

#include <QLayout>
#include <QList>

namespace kivo {

class TFlowLayout : public QLayout {
public:
  explicit TFlowLayout(QWidget *parent = nullptr);
  ~TFlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
  QLayoutItem *takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;

private:
  // Places the items in `rect` (when `apply`) and returns the height the rows take.
  int arrange(const QRect &rect, bool apply) const;

  QList<QLayoutItem *> m_items;
};

}  // namespace kivo
