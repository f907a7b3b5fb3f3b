// The pop-up date selector: placement, picking, cancelling, writing into a field; the date-time dialog.
#include "ui/ChangeDateTime.h"
#include "ui/DateSelector2.h"

#include "TestDatabase.h"
#include "WhenShown.h"

#include "db/Schema.h"
#include "db/Table.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using kivo::PlaceAtPosition;
using kivo::PlaceBesideAnchor;
using kivo::TfDateSelection2;
using kivo::test::whenShown;

// ---------------------------------------------------------------------------------------------
// Placement

struct AnchorCase {
  const char *name;
  QRect anchor;
  // The top-left corner the selector should get, in the same coordinates as the anchor.
  QPoint expected;
};
// GoogleTest finds this by the argument's type and prints the case name on failure, instead of the
// raw bytes of the struct. It has to stay in the same namespace as AnchorCase to be found.
void PrintTo(const AnchorCase &c, std::ostream *os) { *os << c.name; }

class SelectorPlacement : public ::testing::TestWithParam<AnchorCase> {};

// QRect::bottom() is top plus height minus 1, so this screen ends at 767, the figure used in the
// strip sum below.
const QRect kScreen(0, 0, 1024, 768);
const QSize kSelector(225, 183);

TEST_P(SelectorPlacement, BesideTheAnchor) {
  EXPECT_EQ(PlaceBesideAnchor(GetParam().anchor, kSelector, kScreen), GetParam().expected);
}

// Worked through: under the second edit the selector would end at 621 + 183 = 804, past 739, so
// its top goes to 413. In the third case 900 + 225 = 1125 passes 1024, so the left edge becomes
// 795. In the last, 760 + 183 does not fit below and the place above would be -187, which is
// brought back to 0.
INSTANTIATE_TEST_SUITE_P(
    Anchors, SelectorPlacement,
    ::testing::Values(
        // Below the bottom-left corner.
        AnchorCase{"BelowTheEdit", QRect(100, 100, 120, 21), QPoint(100, 121)},
        // 121 + 183 would reach into the bottom strip: above the edit instead (top - 4).
        AnchorCase{"AboveNearTheBottom", QRect(100, 600, 120, 21), QPoint(100, 621 - 183 - 21 - 4)},
        // Right edges line up when the selector would pass the screen's right edge.
        AnchorCase{"RightAlignedNearTheRightEdge", QRect(900, 100, 120, 21), QPoint(900 + 120 - 225, 121)},
        // Exactly touching the strip is still fine: 767 - 28 = 739 >= 556 + 183.
        AnchorCase{"JustClearOfTheStrip", QRect(10, 535, 50, 21), QPoint(10, 556)},
        // A tall anchor would push it off the top: kept on the screen.
        AnchorCase{"KeptOnScreen", QRect(10, 0, 50, 760), QPoint(10, 0)}),
    [](const auto &row) { return std::string(row.param.name); });

// Coordinates of -1 stand for the mouse position and -2 for centring on it, with halves rounded
// down: 225 / 2 = 112 and 183 / 2 = 91. A position too far right or down is pulled back until the
// whole selector fits, here from (1000, 700) to (799, 585).
TEST(SelectorPosition, GivenMouseAndCentredOnMouse) {
  const QPoint mouse(400, 300);
  EXPECT_EQ(PlaceAtPosition(50, 60, mouse, kSelector, kScreen), QPoint(50, 60));
  EXPECT_EQ(PlaceAtPosition(-1, -1, mouse, kSelector, kScreen), QPoint(400, 300));
  EXPECT_EQ(PlaceAtPosition(-2, -2, mouse, kSelector, kScreen), QPoint(400 - 112, 300 - 91));
  EXPECT_EQ(PlaceAtPosition(1000, 700, mouse, kSelector, kScreen), QPoint(1024 - 225, 768 - 183));
}

// ---------------------------------------------------------------------------------------------
// Picking

QTableView *dayGrid(TfDateSelection2 *s) {
  // Finds the day table by object name in two steps: "mc1" is the calendar inside the selector,
  // and the second name is the one Qt gives the inner view of QCalendarWidget. Renaming "mc1"
  // breaks all the key tests.
  return s->findChild<QCalendarWidget *>("mc1")->findChild<QTableView *>("qt_calendar_calendarview");
}

// Sends keys to the day table and not to the selector, because that is where QCalendarWidget
// handles the arrows, the page keys and Enter.
void press(TfDateSelection2 *s, Qt::Key key) { QTest::keyClick(dayGrid(s), key); }

// The same tests run in both modes, since a caller should get the same answer and the same date
// from either.
struct PopupMode {
  const char *name;
  bool modal;
};
void PrintTo(const PopupMode &m, std::ostream *os) { *os << m.name; }

class DatePopup : public ::testing::TestWithParam<PopupMode> {};

TEST_P(DatePopup, KeysMoveTheDateAndEnterConfirmsIt) {
  QDate date(2026, 3, 5);
  // Must be set up before the selector is opened: the call below returns only when the selector
  // has closed, so the keys have to be pressed from this callback while it is up.
  whenShown<TfDateSelection2>([](TfDateSelection2 *s) {
    EXPECT_EQ(s->date(), QDate(2026, 3, 5));
    press(s, Qt::Key_Right);     // 6 March
    press(s, Qt::Key_Down);      // 13 March
    press(s, Qt::Key_PageDown);  // 13 April
    press(s, Qt::Key_Left);      // 12 April
    press(s, Qt::Key_Return);
  });
  // True means the date was confirmed, and only then is the chosen day written back through the
  // reference.
  EXPECT_TRUE(kivo::SelectDatePopup2(date, true, 10, 10, GetParam().modal));
  EXPECT_EQ(date, QDate(2026, 4, 12));
}

TEST_P(DatePopup, EscapeLeavesTheDateUnchanged) {
  QDate date(2026, 3, 5);
  whenShown<TfDateSelection2>([](TfDateSelection2 *s) {
    // The highlight moves to 6 March first, so getting 5 March back shows that moving alone
    // changes nothing for the caller.
    press(s, Qt::Key_Right);
    QTest::keyClick(s, Qt::Key_Escape);
  });
  EXPECT_FALSE(kivo::SelectDatePopup2(date, true, 10, 10, GetParam().modal));
  EXPECT_EQ(date, QDate(2026, 3, 5));
}

INSTANTIATE_TEST_SUITE_P(Modes, DatePopup, ::testing::Values(PopupMode{"Modal", true}, PopupMode{"Modeless", false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DatePopupUse, AClickOutsideClosesWithoutAChoice) {
  QDate date(2026, 3, 5);
  // A click outside a pop-up makes the platform close it.
  whenShown<TfDateSelection2>([](TfDateSelection2 *s) { s->close(); });
  // Closing counts as cancelling: the result is false and the caller's date is kept.
  EXPECT_FALSE(kivo::SelectDatePopup2(date, true, -1, -1, false));
  EXPECT_EQ(date, QDate(2026, 3, 5));
}

TEST(DatePopupUse, MonthArrowChangesTheMonthAndStaysOpen) {
  QDate date(2026, 3, 5);
  whenShown<TfDateSelection2>([](TfDateSelection2 *s) {
    auto *next = s->findChild<QToolButton *>("qt_calendar_nextmonth");
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_FALSE(s->Closed());
    EXPECT_EQ(s->calendar()->monthShown(), 4);
    // The arrow turned the page to April; the day is then set directly and confirmed with
    // Key_Enter, the keypad key, where the other tests press Key_Return.
    s->calendar()->setSelectedDate(QDate(2026, 4, 20));
    press(s, Qt::Key_Enter);
  });
  EXPECT_TRUE(kivo::SelectDatePopup2(date, true, -2, -2, true));
  EXPECT_EQ(date, QDate(2026, 4, 20));
}

TEST(DatePopupUse, WithoutTheGivenDateOpensOnToday) {
  QDate date(2001, 1, 1);
  whenShown<TfDateSelection2>([](TfDateSelection2 *s) {
    // The false passed below makes the selector ignore the date it is given, so 2001 must not
    // show. Confirming then replaces it with today.
    EXPECT_EQ(s->date(), QDate::currentDate());
    press(s, Qt::Key_Return);
  });
  EXPECT_TRUE(kivo::SelectDatePopup2(date, false, 0, 0, true));
  EXPECT_EQ(date, QDate::currentDate());
}

TEST(DatePopupUse, OpensUnderItsEdit) {
  QWidget host;
  host.setGeometry(50, 50, 300, 100);
  auto *edit = new QLineEdit(&host);
  edit->setGeometry(10, 10, 120, 21);
  host.show();
  QDate date(2026, 3, 5);
  QPoint at;
  whenShown<TfDateSelection2>([&at](TfDateSelection2 *s) {
    // The position is taken while the selector is on screen and compared after the call returns.
    at = s->pos();
    press(s, Qt::Key_Return);
  });
  EXPECT_TRUE(kivo::SelectDatePopupControl(date, true, edit, true));
  // The selector's top-left corner meets the edit's bottom-left corner: the edit is 21 high, so
  // the point is (0, 21) in the edit, turned into screen coordinates.
  EXPECT_EQ(at, edit->mapToGlobal(QPoint(0, edit->height())));
}

// ---------------------------------------------------------------------------------------------
// Writing into a field

class DatePopupField : public ::testing::Test {
protected:
  // Builds one posted record, code 1 due on 1 May 2026, so each test starts in Browse. The order
  // matters: the databases are reset first, and the definition is registered before the missing
  // tables are created and the table is opened by name.
  void SetUp() override {
    kivo::test::freshDatabases();
    kivo::db::TableDef t("DUEDATES");
    t.field("Code", kivo::db::FieldType::Long, 0, true).field("Due", kivo::db::FieldType::Date).primaryKey({"Code"});
    kivo::db::registry().add(t);
    kivo::db::createMissingTables("KIVO");
    owned = std::make_unique<kivo::db::Table>("DUEDATES");
    owned->open();
    table().append();
    table().field("Code").setAsInteger(1);
    table().field("Due").setAsDate(QDate(2026, 5, 1));
    table().post();
  }
  // The selector outlives the call that showed it. It is deleted here so that the next test starts
  // without it, and while the table it was writing to still exists, since the fixture's members
  // are destroyed after TearDown().
  void TearDown() override {
    if (kivo::fDateSelection2)
      delete kivo::fDateSelection2.data();
  }
  // Held by pointer because the table can only be made in SetUp(), after its definition is
  // registered.
  std::unique_ptr<kivo::db::Table> owned;
  kivo::db::Table &table() { return *owned; }
};

TEST_F(DatePopupField, AChosenDatePutsTheRecordIntoEditWithoutPosting) {
  QLineEdit anchor;
  anchor.show();
  // This call does not wait, so the keys can be pressed directly afterwards, without whenShown().
  // The field name is matched without regard to case.
  kivo::dbSelectDatePopup2(&table(), "due", &anchor);
  TfDateSelection2 *s = kivo::fDateSelection2;
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->isVisible());  // returned without waiting
  EXPECT_EQ(s->date(), QDate(2026, 5, 1));
  press(s, Qt::Key_Right);
  press(s, Qt::Key_Return);
  // The choice reaches the record's edit buffer only: the field reads 2 May until cancel() puts 1
  // May back. Posting is left to the caller.
  EXPECT_EQ(table().state(), kivo::db::DatasetState::Edit);
  EXPECT_EQ(table().field("Due").asDate(), QDate(2026, 5, 2));
  table().cancel();
  EXPECT_EQ(table().field("Due").asDate(), QDate(2026, 5, 1));  // nothing was posted

  // The kept selector, used by a waiting call, writes into no field.
  QDate date(2026, 1, 1);
  // The selector last served a field, and that tie must be gone when a waiting call uses it.
  // Confirming 1 January must therefore leave the table in Browse and its date at 1 May.
  whenShown<TfDateSelection2>([](TfDateSelection2 *w) { press(w, Qt::Key_Return); });
  EXPECT_TRUE(kivo::SelectDatePopup2(date, true, 5, 5, true));
  EXPECT_EQ(table().state(), kivo::db::DatasetState::Browse);
  EXPECT_EQ(table().field("Due").asDate(), QDate(2026, 5, 1));
}

TEST_F(DatePopupField, EscapeWritesNothing) {
  // Works without an anchor too. The highlight goes to 2 May, but Escape drops it before the table
  // is put into Edit.
  kivo::dbSelectDatePopup2(&table(), "Due", nullptr);
  press(kivo::fDateSelection2, Qt::Key_Right);
  QTest::keyClick(kivo::fDateSelection2, Qt::Key_Escape);
  EXPECT_EQ(table().state(), kivo::db::DatasetState::Browse);
  EXPECT_EQ(table().field("Due").asDate(), QDate(2026, 5, 1));
}

TEST_F(DatePopupField, NoDatasetShowsNothing) {
  kivo::dbSelectDatePopup2(nullptr, "Due", nullptr);
  // Either outcome is accepted: no selector was ever made, or one exists but is hidden.
  EXPECT_TRUE(kivo::fDateSelection2.isNull() || !kivo::fDateSelection2->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Date and time together

TEST(ChangeDateAndTime, OnlyTheTimeChanged) {
  QDateTime value(QDate(2026, 3, 5), QTime(10, 30));
  kivo::test::whenShown<kivo::TfChangeDateAndTime>([](kivo::TfChangeDateAndTime *f) {
    EXPECT_EQ(f->findChild<QDateEdit *>("dtpDate")->date(), QDate(2026, 3, 5));
    f->findChild<QTimeEdit *>("dtpTime")->setTime(QTime(14, 15));
    // OK joins the two controls into one value: the date stays at 5 March because dtpDate was not
    // touched, and the time becomes 14:15.
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_TRUE(kivo::ChangeDateAndTime(value));
  EXPECT_EQ(value, QDateTime(QDate(2026, 3, 5), QTime(14, 15)));
}

TEST(ChangeDateAndTime, CancelKeepsTheValue) {
  QDateTime value(QDate(2026, 3, 5), QTime(10, 30));
  kivo::test::whenShown<kivo::TfChangeDateAndTime>([](kivo::TfChangeDateAndTime *f) {
    // A different date is entered first, so the unchanged value shows that Cancel throws away what
    // the controls hold.
    f->findChild<QDateEdit *>("dtpDate")->setDate(QDate(2027, 1, 1));
    QTest::mouseClick(f->findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(kivo::ChangeDateAndTime(value));
  EXPECT_EQ(value, QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
}

}  // namespace
