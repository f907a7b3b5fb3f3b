// The two-list chooser by its widgets' names: moving selected items and all items across, the
// values travelling with them, the selection and buttons afterwards.
#include "ui/DualList.h"

#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;

namespace SelDualListTest {

QStringList texts(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    out << list->item(i)->text();
  return out;
}

QStringList selectedTexts(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      out << list->item(i)->text();
  return out;
}

void select(QListWidget *list, const QStringList &which) {
  list->clearSelection();
  for (const QString &text : which)
    list->findItems(text, Qt::MatchExactly).first()->setSelected(true);
}

bool enabled(const TDualListDlg &dlg, const char *name) { return dlg.findChild<QToolButton *>(name)->isEnabled(); }

class DualList : public ::testing::Test {
protected:
  void SetUp() override {
    // Added out of order and in mixed case: the source keeps them sorted without regard to case.
    dlg.addSource("pear", 3);
    dlg.addSource("Apple", 1);
    dlg.addSource("Fig", 2);
    dlg.addSource("quince", 4);
    dlg.SetButtons();
    src = dlg.findChild<QListWidget *>("SrcList");
    dst = dlg.findChild<QListWidget *>("DstList");
  }
  TDualListDlg dlg;
  QListWidget *src = nullptr;
  QListWidget *dst = nullptr;
};

TEST_F(DualList, FormAsTheUserSeesIt) {
  EXPECT_EQ(dlg.windowTitle(), "Choices Dialog");
  EXPECT_EQ(texts(src), QStringList({"Apple", "Fig", "pear", "quince"}));
  EXPECT_TRUE(enabled(dlg, "IncludeBtn"));
  EXPECT_TRUE(enabled(dlg, "IncAllBtn"));
  EXPECT_FALSE(enabled(dlg, "ExcludeBtn"));
  EXPECT_FALSE(enabled(dlg, "ExAllBtn"));
  EXPECT_EQ(dlg.findChild<QToolButton *>("IncludeBtn")->toolTip(), "Select");
  EXPECT_EQ(dlg.findChild<QToolButton *>("ExAllBtn")->toolTip(), "Deselect All");
}

TEST_F(DualList, SelectMovesTheSelectedItemsLastFirstWithTheirValues) {
  select(src, {"Fig", "quince"});
  dlg.findChild<QToolButton *>("IncludeBtn")->click();
  EXPECT_EQ(texts(src), QStringList({"Apple", "pear"}));
  // Walked from the last item: quince arrives first.
  EXPECT_EQ(texts(dst), QStringList({"quince", "Fig"}));
  EXPECT_EQ(dlg.destinationObjects(), QList<QVariant>({4, 2}));
  // The first moved item was at row 1: the item now there is selected.
  EXPECT_EQ(selectedTexts(src), QStringList({"pear"}));
  EXPECT_TRUE(enabled(dlg, "ExcludeBtn"));
}

TEST_F(DualList, SelectionPastTheEndFallsOnTheLastItem) {
  select(src, {"quince"});
  dlg.IncludeBtnClick();
  EXPECT_EQ(selectedTexts(src), QStringList({"pear"}));
}

TEST_F(DualList, DeselectGoesBackIntoTheSortedSource) {
  dlg.addDestination("Banana", 9);
  dlg.SetButtons();
  select(dst, {"Banana"});
  dlg.findChild<QToolButton *>("ExcludeBtn")->click();
  EXPECT_EQ(texts(src), QStringList({"Apple", "Banana", "Fig", "pear", "quince"}));
  EXPECT_TRUE(texts(dst).isEmpty());
  EXPECT_FALSE(enabled(dlg, "ExcludeBtn"));
  EXPECT_FALSE(enabled(dlg, "ExAllBtn"));
}

TEST_F(DualList, DoubleClicksMoveAcross) {
  // As the list reports a double click on an item it has just selected.
  QListWidgetItem *fig = src->findItems("Fig", Qt::MatchExactly).first();
  select(src, {"Fig"});
  emit src->itemDoubleClicked(fig);
  ASSERT_EQ(texts(dst), QStringList({"Fig"}));
  select(dst, {"Fig"});
  emit dst->itemDoubleClicked(dst->item(0));
  EXPECT_TRUE(texts(dst).isEmpty());
  EXPECT_EQ(texts(src).size(), 4);
}

TEST_F(DualList, SelectAllAndDeselectAllRoundTrip) {
  dlg.findChild<QToolButton *>("IncAllBtn")->click();
  EXPECT_TRUE(texts(src).isEmpty());
  EXPECT_EQ(texts(dst), QStringList({"Apple", "Fig", "pear", "quince"}));
  EXPECT_EQ(dlg.destinationObjects(), QList<QVariant>({1, 2, 3, 4}));
  EXPECT_FALSE(enabled(dlg, "IncludeBtn"));
  EXPECT_FALSE(enabled(dlg, "IncAllBtn"));
  EXPECT_TRUE(enabled(dlg, "ExAllBtn"));

  dlg.findChild<QToolButton *>("ExAllBtn")->click();
  EXPECT_TRUE(texts(dst).isEmpty());
  EXPECT_EQ(texts(src), QStringList({"Apple", "Fig", "pear", "quince"}));
  EXPECT_TRUE(enabled(dlg, "IncludeBtn"));
  EXPECT_FALSE(enabled(dlg, "ExAllBtn"));
}

}  // namespace SelDualListTest
