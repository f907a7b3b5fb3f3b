// The on-demand form factory: one form per variable, hourglass while building, nothing half-made.
#include "ui/UsefulUi.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace kivo;

namespace {

// Checks that forms are built on demand and that windows are freed in the right order.
// CheckAndCreateForm fills a QPointer, so a deleted form empties its variable by itself and the
// next call builds a new one. This form records in static fields how often it was built and which
// cursor was showing, and the fixture resets the count and frees the form around each test. Later
// tests use windows that report from their destructors what still existed, or which slots still
// ran, as they went.
class CountedForm : public QDialog {
public:
  static inline int built = 0;
  static inline Qt::CursorShape cursorWhileBuilding = Qt::ArrowCursor;
  explicit CountedForm(const QString &caption = QString()) {
    ++built;
    // overrideCursor() is null when no override is set, which is recorded here as the arrow.
    const QCursor *c = QApplication::overrideCursor();
    cursorWhileBuilding = c ? c->shape() : Qt::ArrowCursor;
    setWindowTitle(caption);
  }
};

class FailingForm : public QDialog {
public:
  // Throws before the form is complete, so the factory has no object to store.
  FailingForm() { throw std::runtime_error("table missing"); }
};

QPointer<CountedForm> gCounted;
QPointer<FailingForm> gFailing;

class CheckAndCreateFormTest : public testing::Test {
protected:
  void SetUp() override { CountedForm::built = 0; }
  // The variable is global and outlives the test. Deleting the form empties it, and deleting null
  // does nothing when a test has already freed it.
  void TearDown() override { delete gCounted.data(); }
};

TEST_F(CheckAndCreateFormTest, SecondCallReusesTheForm) {
  CountedForm *first = CheckAndCreateForm(gCounted, QStringLiteral("Contact Lookup"));
  // The property lives on the object itself, so it can only be found again if the second call
  // returns the same form.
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
  // The quit is queued and runs once exec() has started, so the forms have to be freed as the
  // event loop ends.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QApplication::exec();
  EXPECT_TRUE(gCounted.isNull());
}

// Qt keeps override cursors on a stack. The scope has to take off only the one it pushed, so the
// cross set before it shows again.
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

namespace {

// A window that, as it goes, looks at whether the data it shows still exists.
class WindowOverData : public QWidget {
public:
  // Both pointers refer to variables of the test, which must outlive the window because its
  // destructor uses them.
  WindowOverData(const bool *dataAlive, bool *aliveWhenFreed)
      : m_dataAlive(dataAlive), m_aliveWhenFreed(aliveWhenFreed) {}
  ~WindowOverData() override { *m_aliveWhenFreed = *m_dataAlive; }

private:
  const bool *m_dataAlive;
  bool *m_aliveWhenFreed;
};

}  // namespace

// Fixes the order of the shutdown: open windows are deleted first, then the callback releases the
// modules, then widgets created during that release are deleted too. Were the modules released
// first, the window would record false as it went.
TEST(EndProgramRun, TheWindowsGoWhileTheModulesTheyShowStillLiveAndWhatTheReleaseLeftGoesToo) {
  bool modulesAlive = true;
  bool aliveWhenWindowWent = false;
  QPointer<QWidget> window = new WindowOverData(&modulesAlive, &aliveWhenWindowWent);
  window->show();
  QPointer<QWidget> leftByRelease;
  EndProgramRun([&] {
    EXPECT_TRUE(window.isNull()) << "the window still open while the modules go";
    modulesAlive = false;
    leftByRelease = new QWidget();
  });
  EXPECT_TRUE(aliveWhenWindowWent);
  EXPECT_TRUE(leftByRelease.isNull());
}

namespace {

// A window with a line edit whose end of editing the window itself handles.
class FormWithEdit : public QWidget {
public:
  static inline int slotCalls = 0;
  explicit FormWithEdit(bool disconnectFirst) : m_disconnectFirst(disconnectFirst), m_edit(new QLineEdit(this)) {
    connect(m_edit, &QLineEdit::editingFinished, this, [] { ++slotCalls; });
  }
  // The disconnecting has to happen in this destructor. Once the base destructor runs, the edit
  // loses its focus and emits editingFinished while the connection still exists.
  ~FormWithEdit() override {
    if (m_disconnectFirst)
      disconnectChildrenFrom(this);
  }
  QLineEdit *edit() const { return m_edit; }

private:
  bool m_disconnectFirst;
  QLineEdit *m_edit;
};

}  // namespace

TEST(DisconnectChildrenFrom, AWindowFreedWhileItsEditHasTheFocusRunsNoSlotOfItsOwn) {
  // Without it, the edit's end of editing reaches the window as the window goes: the case is real.
  for (const bool disconnectFirst : {false, true}) {
    FormWithEdit::slotCalls = 0;
    auto *form = new FormWithEdit(disconnectFirst);
    form->show();
    form->activateWindow();
    form->edit()->setFocus();
    // An edit in a window that is not active has no keyboard focus to lose, and the test would
    // then prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_TRUE(form->edit()->hasFocus());
    QTest::keyClicks(form->edit(), QStringLiteral("C:/Kivo"));
    delete form;
    EXPECT_EQ(FormWithEdit::slotCalls, disconnectFirst ? 0 : 1) << "disconnected first: " << disconnectFirst;
  }
}
