// The wizard base form: Back / Next / Finish over available pages, navigation switch, finishing.
#include "ui/WizardBaseClass.h"

#include "WhenShown.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A wizard of `pages` pages whose availability a test switches page by page (1-based numbers).
class TestWizard : public kivo::TfWizardBaseClass {
public:
  explicit TestWizard(int pages) {
    for (int i = 1; i <= pages; ++i) {
      auto *page = new QLabel(QStringLiteral("Page %1").arg(i));
      // Only the QLabel pages get these names; tests identify a page by its position in the stack.
      page->setObjectName(QStringLiteral("page%1").arg(i));
      AddPage(page);
    }
  }
  // indexOf is zero-based, so adding 1 gives the page number: with unavailable = {2}, the widget
  // at index 1 yields 2 and is refused.
  bool PageAvailable(QWidget *page) override { return !unavailable.contains(pcWizard()->indexOf(page) + 1); }
  int pageNumber() const { return pcWizard()->currentIndex() + 1; }
  void click(const char *button) {
    // Button states are refreshed first, so the click meets the state that fits the current page
    // and `unavailable`; a disabled button ignores the click.
    UpdateActions();
    QTest::mouseClick(findChild<QPushButton *>(button), Qt::LeftButton);
  }
  // `button` must be the exact object name of a push button inside the wizard, as findChild
  // returns null for an unknown name.
  bool enabled(const char *button) {
    UpdateActions();
    return findChild<QPushButton *>(button)->isEnabled();
  }
  // Holds 1-based page numbers and is read afresh on each PageAvailable call, so a test can change
  // it at any time.
  QSet<int> unavailable;
};

TEST(Wizard, StartsOnTheFirstPageAndWalksThePages) {
  TestWizard w(3);
  w.show();
  EXPECT_EQ(w.pageNumber(), 1);
  EXPECT_FALSE(w.enabled("bbBack"));
  EXPECT_TRUE(w.enabled("bbNext"));
  EXPECT_FALSE(w.enabled("bbFinish"));
  w.click("bbNext");
  w.click("bbNext");
  EXPECT_EQ(w.pageNumber(), 3);
  EXPECT_FALSE(w.enabled("bbNext"));
  EXPECT_TRUE(w.enabled("bbFinish"));
  w.click("bbNext");  // disabled: nothing happens
  EXPECT_EQ(w.pageNumber(), 3);
  w.click("bbBack");
  EXPECT_EQ(w.pageNumber(), 2);
}

TEST(Wizard, OnePageOnlyFinishes) {
  TestWizard w(1);
  w.show();
  EXPECT_FALSE(w.enabled("bbBack"));
  EXPECT_FALSE(w.enabled("bbNext"));
  EXPECT_TRUE(w.enabled("bbFinish"));
}

TEST(Wizard, UnavailablePagesAreSkippedBothWays) {
  TestWizard w(3);
  w.unavailable = {2};
  w.show();
  w.click("bbNext");
  EXPECT_EQ(w.pageNumber(), 3);
  w.click("bbBack");
  EXPECT_EQ(w.pageNumber(), 1);
}

TEST(Wizard, NothingLaterAvailableDisablesNextAndFinish) {
  TestWizard w(3);
  // Finish stays disabled on page 1 even though no later page can be reached: running out of
  // available pages does not make the current one the last.
  w.unavailable = {2, 3};
  w.show();
  EXPECT_FALSE(w.enabled("bbNext"));
  EXPECT_FALSE(w.enabled("bbFinish"));
  w.click("bbNext");
  EXPECT_EQ(w.pageNumber(), 1);
}

TEST(Wizard, NavigationSwitchedOffDisablesEveryButtonOnEveryPage) {
  TestWizard w(3);
  w.show();
  for (int page = 0; page < 3; ++page) {
    // Jumps straight to the page, since Next and Back are disabled from the first pass on.
    w.pcWizard()->setCurrentIndex(page);
    w.SetNavigationEnabled(false);
    // No UpdateActions from the test: switching must take effect at once.
    EXPECT_FALSE(w.bbBack()->isEnabled());
    EXPECT_FALSE(w.bbNext()->isEnabled());
    EXPECT_FALSE(w.bbFinish()->isEnabled());
  }
  // The loop left the wizard on page 3 of 3, where Back and Finish apply.
  w.SetNavigationEnabled(true);
  EXPECT_TRUE(w.bbBack()->isEnabled());
  EXPECT_TRUE(w.bbFinish()->isEnabled());
}

TEST(Wizard, ClickNextMovesOnAfterTheCurrentHandler) {
  TestWizard w(2);
  w.show();
  w.ClickNext();
  EXPECT_EQ(w.pageNumber(), 1);  // not yet: it goes through the event queue
  // qWaitFor runs the event loop while polling, which lets the queued step happen; it gives up
  // after 2000 ms.
  EXPECT_TRUE(QTest::qWaitFor([&w] { return w.pageNumber() == 2; }, 2000));
}

TEST(Wizard, FinishOnAModalWizardReturnsOk) {
  TestWizard w(2);
  // Must be set up before exec(), which blocks until the dialog is finished from inside its own
  // event loop.
  kivo::test::whenShown<TestWizard>([](TestWizard *shown) {
    shown->click("bbNext");
    shown->click("bbFinish");
  });
  EXPECT_EQ(w.exec(), QDialog::Accepted);
}

TEST(Wizard, FinishOnAModelessWizardClosesIt) {
  TestWizard w(1);
  w.show();
  w.click("bbFinish");
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
