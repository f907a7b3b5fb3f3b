// The tip of the day window over TOTD.
#include "ui/TipWin.h"

#include "TestDatabase.h"

#include "db/Schema.h"
#include "db/Table.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Works the tip window through its buttons over a fresh TOTD table and compares the number label
// with the tip's text. Tests that need tips add them before building the window. Tip texts carry
// their own position, so a number and a text that disagree show up at once. Where a fixed tip is
// needed, the random source is replaced.
class TipWindow : public ::testing::Test {
protected:
  void SetUp() override {
    kivo::test::freshDatabases();
    kivo::db::TableDef t("TOTD");
    t.field("tip", kivo::db::FieldType::Memo);
    kivo::db::registry().add(t);
    kivo::db::createMissingTables("KIVO");
  }
  // Appends "Tip 1" to "Tip n" in order, posting each row before the next is begun.
  static void addTips(int n) {
    kivo::db::Table t("TOTD");
    t.open();
    for (int i = 1; i <= n; ++i) {
      t.append();
      t.field("tip").setAsString(QStringLiteral("Tip %1").arg(i));
      t.post();
    }
  }
  static QString number(kivo::TTipWindow &w) { return w.findChild<QLabel *>("lTipNo")->text(); }
  static void click(kivo::TTipWindow &w, const char *name) {
    QTest::mouseClick(w.findChild<QPushButton *>(name), Qt::LeftButton);
  }
};

TEST_F(TipWindow, NextAndPreviousStopAtTheEnds) {
  addTips(3);
  kivo::TTipWindow w;
  // The source yields an index from zero while the label counts from one: 2 gives tip 3, the last
  // of three.
  w.SetRandomSource([](int) { return 2; });
  click(w, "bbRandom");
  EXPECT_EQ(number(w), "3");
  EXPECT_EQ(w.TipText(), "Tip 3");
  click(w, "bbNext");  // the last tip: unchanged
  EXPECT_EQ(number(w), "3");
  click(w, "bbPrevious");
  click(w, "bbPrevious");
  EXPECT_EQ(w.TipText(), "Tip 1");
  click(w, "bbPrevious");  // the first tip: unchanged
  EXPECT_EQ(number(w), "1");
}

TEST_F(TipWindow, RandomTipIsAmongTheTips) {
  addTips(5);
  kivo::TTipWindow w;
  for (int i = 0; i < 20; ++i) {
    click(w, "bbRandom");
    const int n = number(w).toInt();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 5);
    // Number and text must come from the same row, whichever one was drawn.
    EXPECT_EQ(w.TipText(), QStringLiteral("Tip %1").arg(n));
  }
}

TEST_F(TipWindow, EmptyTableShowsAnEmptyTipNumberedOne) {
  kivo::TTipWindow w;
  EXPECT_EQ(w.TipText(), "");
  EXPECT_EQ(number(w), "1");
  // With no rows there is nothing to step to, and the number stays at 1.
  click(w, "bbNext");
  EXPECT_EQ(number(w), "1");
}

// The number and its shadow are one figure: the shadow lies just behind the number, never beside it
// (which read "3 3", and "1 1" with no tips).
TEST_F(TipWindow, TheNumberShowsOnceWithItsShadowBehindIt) {
  addTips(3);
  kivo::TTipWindow w;
  w.SetRandomSource([](int) { return 2; });
  click(w, "bbRandom");
  w.show();
  // Label positions are settled only once the window has been laid out and shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const auto *number = w.findChild<QLabel *>("lTipNo");
  const auto *shadow = w.findChild<QLabel *>("lTipNoShadow");
  ASSERT_TRUE(number && shadow);
  EXPECT_EQ(number->text(), "3");
  EXPECT_EQ(shadow->text(), "3");
  // geometry() is relative to the parent, so the two rectangles can be compared only if both
  // labels share one.
  ASSERT_EQ(number->parentWidget(), shadow->parentWidget());
  const QRect n = number->geometry();
  const QRect s = shadow->geometry();
  EXPECT_EQ(s, n.translated(2, 2)) << "the shadow is offset behind the number, not laid out beside it";
  const QObjectList siblings = number->parentWidget()->children();
  // Qt paints siblings in child order, so the earlier child lies underneath.
  EXPECT_LT(siblings.indexOf(shadow), siblings.indexOf(number)) << "the shadow is drawn first";
  EXPECT_NE(shadow->palette().color(QPalette::WindowText), number->palette().color(QPalette::WindowText));
  // Wide enough for the number: nothing of it is cut.
  EXPECT_GE(n.width(), number->fontMetrics().horizontalAdvance(QStringLiteral("9999")));
}

}  // namespace
