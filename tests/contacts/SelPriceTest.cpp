// The price range chooser by its widgets' names: thousands on leaving a box, the percentage and
// step buttons, clear, a bad number, and the range written on OK.
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "contacts/SelBuyPrice.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace SelPriceTest {

// Works the price form as a user would and checks both the text in its boxes and the range that
// ShowBuyerPrice writes back. run arranges the action before opening the form, and rejects the
// form if the action leaves it open. Typed text is adjusted on leaving a box, so typeAndLeave
// sends the key presses and then the loss of focus; the step button tests start from the numbers
// in the range instead.
class Price : public ::testing::Test {
protected:
  void TearDown() override { delete SelectBuyerPrice; }

  static bool run(TNumRange &range, const std::function<void(TSelectBuyerPrice *)> &act) {
    whenShown<TSelectBuyerPrice>([act](TSelectBuyerPrice *d) {
      act(d);
      if (d->isVisible())
        d->reject();
    });
    return ShowBuyerPrice(range, 0);
  }
  static QLineEdit *box(QWidget *d, const char *name) { return d->findChild<QLineEdit *>(name); }
  static void click(QWidget *d, const char *name) { d->findChild<QAbstractButton *>(name)->click(); }
  // Types into the box and leaves it, as Tab would.
  static void typeAndLeave(QWidget *d, const char *name, const QString &text) {
    QLineEdit *edit = box(d, name);
    edit->clear();
    QTest::keyClicks(edit, text);
    // The event is sent straight to the box, so the test does not depend on the window really
    // having the keyboard focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }
  kivo::test::ScriptedDialogs dialogs;
};

TEST_F(Price, FourHundredFiftyBecomesThousandsThenTwentyPercent) {
  TNumRange range{0, 0, 999999999, 1};
  QString leftFrom, afterPercent;
  ASSERT_TRUE(run(range, [&](TSelectBuyerPrice *d) {
    typeAndLeave(d, "edFrom", "450");
    leftFrom = box(d, "edFrom")->text();
    // btn20 fills edTo from edFrom: 450000 plus 20 percent is 540000.
    click(d, "btn20");
    afterPercent = box(d, "edTo")->text();
    click(d, "OKBtn");
  }));
  EXPECT_EQ(leftFrom, "450000");
  EXPECT_EQ(afterPercent, "540000");
  EXPECT_EQ(range.Active, 1);
  EXPECT_EQ(range.From, 450000);
  EXPECT_EQ(range.To, 540000);
  EXPECT_EQ(range.Mode, 1);
}

TEST_F(Price, ThousandsOnlyWithTheBoxTickedAndBelowTenThousand) {
  TNumRange range{0, 0, 999999999, 1};
  QString unticked, large;
  run(range, [&](TSelectBuyerPrice *d) {
    // 12000 is not below ten thousand, so it stays as typed even with cbAddThousands ticked.
    typeAndLeave(d, "edTo", "12000");
    large = box(d, "edTo")->text();
    d->findChild<QCheckBox *>("cbAddThousands")->setChecked(false);
    typeAndLeave(d, "edFrom", "450");
    unticked = box(d, "edFrom")->text();
  });
  EXPECT_EQ(large, "12000");
  EXPECT_EQ(unticked, "450");
}

TEST_F(Price, DecreasePastMeetingMeetsWhereToWas) {
  // Closing the gap from both ends would make the two prices cross, so both must end at the old
  // To, 102000.
  TNumRange range{1, 100000, 102000, 1};
  ASSERT_TRUE(run(range, [](TSelectBuyerPrice *d) {
    click(d, "btnDecrease");
    click(d, "OKBtn");
  }));
  EXPECT_EQ(range.From, 102000);
  EXPECT_EQ(range.To, 102000);
}

TEST_F(Price, IncreaseWidensBothSides) {
  TNumRange range{1, 1000, 200000, 1};
  ASSERT_TRUE(run(range, [](TSelectBuyerPrice *d) {
    click(d, "btnIncrease");
    click(d, "OKBtn");
  }));
  // To goes up by 2000; From would fall below zero by the same step and stops at 0.
  EXPECT_EQ(range.From, 0);
  EXPECT_EQ(range.To, 202000);
}

TEST_F(Price, TwentyFivePercentNearTheTopStopsAtTheHighestPrice) {
  TNumRange range{1, 900000000, 950000000, 1};
  QString to;
  ASSERT_TRUE(run(range, [&](TSelectBuyerPrice *d) {
    // 900000000 plus 25 percent is 1125000000, which is above the highest price and is cut to
    // 999999999.
    click(d, "btn25");
    to = box(d, "edTo")->text();
    click(d, "OKBtn");
  }));
  EXPECT_EQ(to, "999999999");
  EXPECT_EQ(range.To, 999999999);
  EXPECT_EQ(range.Active, 1);
}

TEST_F(Price, ClearMakesTheRangeInactive) {
  // Mode 3 ticks cbBelow100, and clearing resets the prices but keeps that mode.
  TNumRange range{1, 450000, 540000, 3};
  bool below100 = false;
  ASSERT_TRUE(run(range, [&](TSelectBuyerPrice *d) {
    below100 = d->findChild<QCheckBox *>("cbBelow100")->isChecked();
    click(d, "btnClear");
  }));
  EXPECT_TRUE(below100);
  EXPECT_EQ(range.Active, 0);
  EXPECT_EQ(range.From, 0);
  EXPECT_EQ(range.To, 999999999);
  EXPECT_EQ(range.Mode, 3);
}

TEST_F(Price, NotANumberIsRefusedAndTheRangeStays) {
  dialogs.expect("message", "'4x' is not a valid integer value").answer(Ok);
  TNumRange range{1, 1000, 2000, 1};
  bool stillOpen = false;
  EXPECT_FALSE(run(range, [&](TSelectBuyerPrice *d) {
    // setText puts the text in without leaving the box, so OK is the step that has to refuse it.
    box(d, "edFrom")->setText("4x");
    click(d, "OKBtn");
    stillOpen = d->isVisible();
    click(d, "CancelBtn");
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(range.From, 1000);
  EXPECT_EQ(range.To, 2000);
}

}  // namespace SelPriceTest
