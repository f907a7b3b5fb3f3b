// The record keys of a grid around the grid's own life: a grid without data keeps its keys, and a
// grid that goes while shown takes its keys with it (the view still sends events as it goes).
#include "ui/GridEditKeys.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Counts the key presses that reach the view past its filters.
class KeyCountingView : public QTableView {
public:
  int presses = 0;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    ++presses;
    QTableView::keyPressEvent(event);
  }
};

TEST(GridEditKeysLife, WithoutDataTheGridKeepsItsKeys) {
  KeyCountingView view;
  QStandardItemModel items(2, 2);
  view.setModel(&items);
  new kivo::GridEditKeys(&view, nullptr);
  view.show();
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Insert, Qt::NoModifier},
                                                            {Qt::Key_Escape, Qt::NoModifier},
                                                            {Qt::Key_Down, Qt::NoModifier},
                                                            {Qt::Key_Delete, Qt::ControlModifier}};
  for (const auto &[key, modifiers] : keys) {
    const int before = view.presses;
    QTest::keyClick(&view, key, modifiers);
    EXPECT_GT(view.presses, before) << "key " << key << " was taken";
  }
}

TEST(GridEditKeysLife, AShownGridGoesWithItsKeys) {
  auto view = std::make_unique<QTableView>();
  QStandardItemModel items(2, 2);
  view->setModel(&items);
  QPointer<kivo::GridEditKeys> keys = new kivo::GridEditKeys(view.get(), nullptr);
  view->show();
  view->setFocus();
  view.reset();  // hide, focus-out and child events reach the filter while the view is destroyed
  EXPECT_TRUE(keys.isNull());
}

}  // namespace
