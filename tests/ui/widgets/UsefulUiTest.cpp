// The on-demand form factory: one form per variable, hourglass while building, nothing half-made.
#include "ui/UsefulUi.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include <stdexcept>

using namespace kivo;

namespace {

class CountedForm : public QDialog {
public:
  static inline int built = 0;
  static inline Qt::CursorShape cursorWhileBuilding = Qt::ArrowCursor;
  explicit CountedForm(const QString &caption = QString()) {
    ++built;
    const QCursor *c = QApplication::overrideCursor();
    cursorWhileBuilding = c ? c->shape() : Qt::ArrowCursor;
    setWindowTitle(caption);
  }
};

class FailingForm : public QDialog {
public:
  FailingForm() { throw std::runtime_error("table missing"); }
};

QPointer<CountedForm> gCounted;
QPointer<FailingForm> gFailing;

class CheckAndCreateFormTest : public testing::Test {
protected:
  void SetUp() override { CountedForm::built = 0; }
  void TearDown() override { delete gCounted.data(); }
};

TEST_F(CheckAndCreateFormTest, SecondCallReusesTheForm) {
  CountedForm *first = CheckAndCreateForm(gCounted, QStringLiteral("Contact Lookup"));
  first->setProperty("lastSearch", QStringLiteral("Smith"));
  CountedForm *second = CheckAndCreateForm(gCounted, QStringLiteral("ignored"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(gCounted.data(), first);
  EXPECT_EQ(CountedForm::built, 1);
  EXPECT_EQ(second->windowTitle(), QStringLiteral("Contact Lookup"));
  EXPECT_EQ(second->property("lastSearch").toString(), QStringLiteral("Smith"));
}

TEST_F(CheckAndCreateFormTest, FreedFormIsBuiltAgain) {
  CheckAndCreateForm(gCounted);
  delete gCounted.data();  // a caller that does not keep its form
  EXPECT_TRUE(gCounted.isNull());
  CheckAndCreateForm(gCounted);
  EXPECT_FALSE(gCounted.isNull());
  EXPECT_EQ(CountedForm::built, 2);
}

TEST_F(CheckAndCreateFormTest, HourglassWhileBuildingAndRestoredAfter) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  CheckAndCreateForm(gCounted);
  EXPECT_EQ(CountedForm::cursorWhileBuilding, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CheckAndCreateFormTest, FailedBuildLeavesTheVariableEmptyAndTheCursorRestored) {
  EXPECT_THROW(CheckAndCreateForm(gFailing), std::runtime_error);
  EXPECT_TRUE(gFailing.isNull());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CheckAndCreateFormTest, TheApplicationFreesItsFormsWhenItQuits) {
  CheckAndCreateForm(gCounted);
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QApplication::exec();
  EXPECT_TRUE(gCounted.isNull());
}

TEST(ScopedWaitCursor, NestsAndRestoresTheOuterCursor) {
  QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  {
    ScopedWaitCursor wait;
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  QApplication::restoreOverrideCursor();
}

}  // namespace
