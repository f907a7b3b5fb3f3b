// The Gallery's price dialog by its widgets' names: thousands on leaving a box, the percentage
// buttons of each group, clear, cancel, and the form kept with what was last entered.
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "listings/PriceSel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace SelPriceSelectTest {

// Works the price dialog through the global PriceSelect, which keeps its entries between uses.
// Deleting it after each test stops one test's prices from showing up in the next; without a form
// the delete does nothing.
class GalleryPrice : public ::testing::Test {
protected:
  void TearDown() override { delete PriceSelect; }

  // A dialog left open by act is rejected, so true means that act itself closed it with OK or
  // Clear.
  static bool run(TNumRange &listed, TNumRange &sold, const std::function<void(TPriceSelect *)> &act) {
    whenShown<TPriceSelect>([act](TPriceSelect *d) {
      act(d);
      if (d->isVisible())
        d->reject();
    });
    return ShowPriceSelect(listed, 0, sold, 0);
  }
  static QLineEdit *box(QWidget *d, const char *name) { return d->findChild<QLineEdit *>(name); }
  static void click(QWidget *d, const char *name) { d->findChild<QAbstractButton *>(name)->click(); }
  // The old text is cleared so that the typing replaces it. The focus-out event is sent directly,
  // so the conversion to thousands doesn't depend on the window really having the focus.
  static void typeAndLeave(QWidget *d, const char *name, const QString &text) {
    QLineEdit *edit = box(d, name);
    edit->clear();
    QTest::keyClicks(edit, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }
  kivo::test::ScriptedDialogs dialogs;
};

TEST_F(GalleryPrice, ThreeHundredFiftyBecomesThousandsAndTwelveThousandStays) {
  // The values are Active, From, To and Mode, with 999999999 as the open upper end.
  TNumRange listed{0, 0, 999999999, 1}, sold{0, 0, 999999999, 1};
  QString from, to, saleTo;
  ASSERT_TRUE(run(listed, sold, [&](TPriceSelect *d) {
    typeAndLeave(d, "LPriceFrom", "350");
    from = box(d, "LPriceFrom")->text();
    typeAndLeave(d, "SPriceFrom", "12000");
    click(d, "btnL20");
    to = box(d, "LPriceTo")->text();
    click(d, "btnS25");
    saleTo = box(d, "SPriceTo")->text();
    d->findChild<QCheckBox *>("cbBelow100")->setChecked(true);
    click(d, "OKBtn");
  }));
  EXPECT_EQ(from, "350000");
  // 350000 plus 20 percent. The sale box works the same way: 12000 plus 25 percent is 15000.
  EXPECT_EQ(to, "420000");
  EXPECT_EQ(saleTo, "15000");
  EXPECT_EQ(listed.Active, 1);
  EXPECT_EQ(listed.From, 350000);
  EXPECT_EQ(listed.To, 420000);
  // Ticking cbBelow100 turns mode 1 into 3 for the listed range and leaves the sold range at 1.
  EXPECT_EQ(listed.Mode, 3);
  EXPECT_EQ(sold.Active, 1);
  EXPECT_EQ(sold.From, 12000);
  EXPECT_EQ(sold.To, 15000);
  EXPECT_EQ(sold.Mode, 1);
}

TEST_F(GalleryPrice, KeptFormShowsWhatWasLastEnteredNotTheRanges) {
  TNumRange listed{1, 5, 6, 1}, sold{0, 0, 999999999, 1};
  run(listed, sold, [&](TPriceSelect *d) {
    typeAndLeave(d, "LPriceFrom", "400");
    click(d, "OKBtn");
  });
  TPriceSelect *first = PriceSelect;
  // Passed as 1 to 2, but the box is expected to show the 400000 from the first use.
  TNumRange other{1, 1, 2, 1};
  QString shown;
  EXPECT_FALSE(run(other, sold, [&](TPriceSelect *d) { shown = box(d, "LPriceFrom")->text(); }));
  EXPECT_EQ(PriceSelect, first);
  EXPECT_EQ(shown, "400000");
  // Cancel left the range alone.
  EXPECT_EQ(other.From, 1);
  EXPECT_EQ(other.To, 2);
}

TEST_F(GalleryPrice, ClearMakesBothRangesInactive) {
  TNumRange listed{1, 5, 6, 3}, sold{1, 7, 8, 1};
  ASSERT_TRUE(run(listed, sold, [&](TPriceSelect *d) {
    // Entered to show that Clear discards it.
    typeAndLeave(d, "LPriceFrom", "400");
    click(d, "btnClear");
  }));
  EXPECT_EQ(listed.Active, 0);
  EXPECT_EQ(listed.From, 0);
  EXPECT_EQ(listed.To, 999999999);
  EXPECT_EQ(sold.Active, 0);
}

TEST_F(GalleryPrice, TextThatIsNoNumberKeepsTheDialogOpen) {
  // The number of messages is left open; what counts is that the dialog stays.
  dialogs.expect("message", "is not a valid").anyNumberOfTimes().answer(kivo::Ok);
  TNumRange listed{1, 5, 6, 1}, sold{0, 0, 999999999, 1};
  bool stillOpen = false;
  EXPECT_FALSE(run(listed, sold, [&](TPriceSelect *d) {
    // No focus-out is sent here, so the bad text is still in the box when OK is clicked.
    box(d, "SPriceTo")->setText("lots");
    click(d, "OKBtn");
    stillOpen = d->isVisible();
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(listed.From, 5);
}

}  // namespace SelPriceSelectTest
