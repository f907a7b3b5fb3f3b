// Balloon hints: stem corner and point, layout and shape without a window, then the hint form
// turning tool tips into balloons on an offscreen form.
#include "ui/Balloon.h"
#include "ui/MagicHintForm.h"

#include "common/KivoINIFile.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using kivo::StemCorner;

// Checks balloon hints at two levels. The first tests call the geometry functions alone: a corner
// and stem point are chosen from a rectangle, BalloonParts with fixed sizes go in, and the
// returned BalloonLayout is compared with hand-computed pixels, with PlaceBalloon adding the
// change of corner at a screen edge. The fixture tests then send tool tip events to buttons on a
// shown form and look up the result through ShowingBalloon(), which is shared by the whole
// program, so each of them has to leave no balloon, help handler or setting behind.
struct CornerCase {
  const char *name;
  kivo::TBalloonHoriz h;
  kivo::TBalloonVert v;
  StemCorner corner;
  QPoint point;  // the stem's point on the rectangle (100, 50) 41 x 21
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const CornerCase &c, std::ostream *os) { *os << c.name; }

class BalloonCorner : public ::testing::TestWithParam<CornerCase> {};

// The right and bottom edges are expected at x + width and y + height, so 100 + 41 = 141 and 50 +
// 21 = 71. QRect::right() and bottom() would give 140 and 70, one pixel short.
TEST_P(BalloonCorner, FollowsTheHorizontalAndVerticalChoice) {
  const CornerCase &c = GetParam();
  EXPECT_EQ(kivo::BalloonStemCorner(c.h, c.v), c.corner);
  EXPECT_EQ(kivo::BalloonStemPoint(QRect(100, 50, 41, 21), c.h, c.v), c.point);
}

// Middles: 41 / 2 = 20.5 rounds to 20 (halves to even), 21 / 2 = 10.5 to 10.
INSTANTIATE_TEST_SUITE_P(
    Balloon, BalloonCorner,
    ::testing::Values(CornerCase{"LeftTop", kivo::blnLeft, kivo::blnTop, StemCorner::A, {100, 50}},
                      CornerCase{"MiddleTop", kivo::blnMiddle, kivo::blnTop, StemCorner::A, {120, 50}},
                      CornerCase{"RightTop", kivo::blnRight, kivo::blnTop, StemCorner::B, {141, 50}},
                      CornerCase{"RightCenter", kivo::blnRight, kivo::blnCenter, StemCorner::B, {141, 60}},
                      CornerCase{"LeftCenter", kivo::blnLeft, kivo::blnCenter, StemCorner::C, {100, 60}},
                      CornerCase{"LeftBottom", kivo::blnLeft, kivo::blnBottom, StemCorner::C, {100, 71}},
                      CornerCase{"MiddleCenter", kivo::blnMiddle, kivo::blnCenter, StemCorner::D, {120, 60}},
                      CornerCase{"MiddleBottom", kivo::blnMiddle, kivo::blnBottom, StemCorner::D, {120, 71}},
                      CornerCase{"RightBottom", kivo::blnRight, kivo::blnBottom, StemCorner::D, {141, 71}}),
    [](const ::testing::TestParamInfo<CornerCase> &row) { return std::string(row.param.name); });

// Builds the sizes a balloon is laid out from without measuring a font, so that expected pixels
// can be worked out by hand. Title, icon and link are fixed; a caller varies only the text size
// and whether the link shows.
kivo::BalloonParts parts(QSize text, bool link = false) {
  kivo::BalloonParts p;
  p.title = QSize(60, 14);
  p.text = text;
  // Models wrapping as whole lines of 14 pixels, rounding the line count up: a text 450 wide at
  // width 200 gives (450 + 199) / 200 = 3 lines, so 42. The lambda captures the size by value
  // because it is called after this function has returned.
  p.textHeightForWidth = [text](int width) { return 14 * ((text.width() + width - 1) / width); };
  p.icon = QSize(16, 16);
  p.link = QSize(110, 14);
  p.linkVisible = link;
  return p;
}

// One row per stem corner for the same 104 x 78 balloon. With the stem at the bottom the tip lies
// on the lower edge (y = 78), with the stem at the top it lies 2 pixels below the upper edge.
struct PlaceCase {
  const char *name;
  StemCorner corner;
  QPoint windowOffset;  // the stem tip relative to the window's top left
  QPoint stemInside;    // a point of the stem triangle, in window coordinates
};
void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class BalloonPlace : public ::testing::TestWithParam<PlaceCase> {};

// Title 60 x 14 and text 80 x 14: W = max(34 + 60, 10 + 80) + 10 = 104. Stem at the bottom
// (A, B): H = 12 + 14 + 8 + 14 + 30 = 78; at the top (C, D) everything moves down 20 and
// H = 32 + 14 + 8 + 14 + 10 = 78.
TEST_P(BalloonPlace, PutsTheStemTipOnThePoint) {
  // For corner A the tip is at (84, 78) inside the window, so a stem at (500, 400) puts the
  // window's top left at (416, 322). For D the offset (20, 2) gives (480, 398).
  const PlaceCase &c = GetParam();
  const QPoint stem(500, 400);
  const kivo::BalloonLayout l = kivo::LayoutBalloon(stem, c.corner, parts(QSize(80, 14)));
  EXPECT_EQ(l.window.size(), QSize(104, 78));
  EXPECT_EQ(l.window.topLeft(), stem - c.windowOffset);
  // The shape is in window coordinates, not screen coordinates. Probing a point in the stem and
  // one in the body shows that both belong to the one outline.
  EXPECT_TRUE(l.shape.contains(QPointF(c.stemInside))) << "stem";
  EXPECT_TRUE(l.shape.contains(QPointF(52, 40))) << "body";
  // C and D have the stem above the body, which pushes title, icon and text down by 20. The text
  // top follows from the title: 12 + 14 + 8 = 34, or 32 + 14 + 8 = 54.
  const bool top = c.corner == StemCorner::C || c.corner == StemCorner::D;
  EXPECT_EQ(l.title, QRect(34, top ? 32 : 12, 60, 14));
  EXPECT_EQ(l.icon.topLeft(), QPoint(10, top ? 30 : 10));
  EXPECT_EQ(l.text, QRect(10, l.title.top() + 14 + 8, 80, 14));
}

// The stem points lie 4 pixels above the lower edge for A and B (78 - 4 = 74), and at y = 18 for C
// and D, just above where the body's contents start.
INSTANTIATE_TEST_SUITE_P(Balloon, BalloonPlace,
                         ::testing::Values(PlaceCase{"A", StemCorner::A, {104 - 20, 78}, {82, 74}},
                                           PlaceCase{"B", StemCorner::B, {20, 78}, {22, 74}},
                                           PlaceCase{"C", StemCorner::C, {104 - 20, 2}, {82, 18}},
                                           PlaceCase{"D", StemCorner::D, {20, 2}, {22, 18}}),
                         [](const ::testing::TestParamInfo<PlaceCase> &row) { return std::string(row.param.name); });

// A balloon 104 x 78 near the edges of a screen area (0, 0) 800 x 600.
struct ScreenEdgeCase {
  // The asked corner is kept if the balloon fits. Otherwise the side without room is swapped: A
  // and B trade left for right, as do C and D, while A and C, or B and D, trade above for below.
  const char *name;
  QPoint stem;
  StemCorner asked;
  StemCorner used;  // the corner whose layout is placed
};
void PrintTo(const ScreenEdgeCase &c, std::ostream *os) { *os << c.name; }

class BalloonOnScreen : public ::testing::TestWithParam<ScreenEdgeCase> {};

// Comparing with LayoutBalloon for the expected corner proves that the balloon was turned and not
// merely shifted, which would take the stem tip off the point.
TEST_P(BalloonOnScreen, StaysOnTheScreenPointingFromTheSideWithRoom) {
  const ScreenEdgeCase &c = GetParam();
  const QRect area(0, 0, 800, 600);
  const kivo::BalloonLayout placed = kivo::PlaceBalloon(c.stem, c.asked, parts(QSize(80, 14)), area);
  // QRect::contains accepts shared edges. In the right edge row corner C gives x = 780 - 84 = 696
  // and 696 + 104 = 800, which exactly fills the area and still counts as inside.
  EXPECT_TRUE(area.contains(placed.window)) << placed.window.x() << "," << placed.window.y();
  const kivo::BalloonLayout expected = kivo::LayoutBalloon(c.stem, c.used, parts(QSize(80, 14)));
  EXPECT_EQ(placed.window, expected.window);
  EXPECT_EQ(placed.title, expected.title);
}

// With the stem at (30, 300), corner A would start at x = 30 - 84 = -54, while B starts at 30 - 20
// = 10 and fits. At (25, 10) both directions fail, with x = -59 and y = -68, so A turns into D,
// the opposite corner.
INSTANTIATE_TEST_SUITE_P(
    Balloon, BalloonOnScreen,
    ::testing::Values(ScreenEdgeCase{"Fits", {400, 300}, StemCorner::A, StemCorner::A},
                      ScreenEdgeCase{"LeftEdgeTurnsRight", {30, 300}, StemCorner::A, StemCorner::B},
                      ScreenEdgeCase{"LeftEdgeBelowTurnsRight", {30, 300}, StemCorner::C, StemCorner::D},
                      ScreenEdgeCase{"RightEdgeTurnsLeft", {780, 300}, StemCorner::D, StemCorner::C},
                      ScreenEdgeCase{"TopEdgeGoesBelow", {400, 20}, StemCorner::A, StemCorner::C},
                      ScreenEdgeCase{"BottomEdgeGoesAbove", {400, 580}, StemCorner::D, StemCorner::B},
                      ScreenEdgeCase{"TopLeftCorner", {25, 10}, StemCorner::A, StemCorner::D}),
    [](const ::testing::TestParamInfo<ScreenEdgeCase> &row) { return std::string(row.param.name); });

TEST(BalloonLayout, ABalloonWiderThanTheRoomOnEitherSideIsMovedOntoTheScreen) {
  // 104 wide on a screen 150 wide with the point in the middle: no side has room.
  const QRect area(1920, 0, 150, 600);  // a second screen, right of the first
  // Corner A would start at 1995 - 84 = 1911, left of 1920, and corner B would end at 1975 + 104 =
  // 2079, past 2070. Only containment and size are checked, since the stem can no longer keep its
  // usual place. The area does not start at 0, so limits must be taken from its own left edge.
  const kivo::BalloonLayout placed = kivo::PlaceBalloon({1995, 300}, StemCorner::A, parts(QSize(80, 14)), area);
  EXPECT_TRUE(area.contains(placed.window));
  EXPECT_EQ(placed.window.size(), QSize(104, 78));
}

TEST(BalloonLayout, AnExplanationWiderThan200PixelsWrapsAndTheBalloonGrows) {
  // 190 is below the wrap limit and stays on one line. It serves as the baseline for the height
  // comparison below.
  const kivo::BalloonLayout narrow = kivo::LayoutBalloon({0, 0}, StemCorner::D, parts(QSize(190, 14)));
  EXPECT_FALSE(narrow.textWrapped);
  const kivo::BalloonLayout wide = kivo::LayoutBalloon({0, 0}, StemCorner::D, parts(QSize(450, 14)));
  EXPECT_TRUE(wide.textWrapped);
  EXPECT_EQ(wide.text.width(), kivo::kBalloonTextWrapWidth);
  // Three lines of 14. The window grows only by the two added lines, 42 - 14 = 28, as the margins
  // and the stem's room do not depend on the text.
  EXPECT_EQ(wide.text.height(), 42);
  EXPECT_EQ(wide.window.width(), 10 + 200 + 10);
  EXPECT_EQ(wide.window.height(), narrow.window.height() + 28);
}

TEST(BalloonLayout, TitleOnlyAndTheLinkDecideTheLastLine) {
  // A default QSize is -1 x -1, that is, invalid, and stands for no explanation. The 8 pixel gap
  // before the text goes with it, leaving 12 + 14 + 30 = 56.
  const kivo::BalloonLayout titleOnly = kivo::LayoutBalloon({0, 0}, StemCorner::A, parts(QSize()));
  EXPECT_FALSE(titleOnly.textVisible);
  EXPECT_EQ(titleOnly.window.height(), 12 + 14 + 30);
  const kivo::BalloonLayout withLink = kivo::LayoutBalloon({0, 0}, StemCorner::A, parts(QSize(), true));
  EXPECT_EQ(withLink.link.top(), withLink.text.top()) << "no text: the link takes its place";
  EXPECT_EQ(withLink.window.height(), withLink.link.top() + 14 + 30);
  // The title alone needs 34 + 60 + 10 = 104 pixels, less than the link's 130, so this fails if
  // the link is left out of the width calculation.
  EXPECT_GE(withLink.window.width(), 10 + 110 + 10) << "the link is never cut off";
}

// --- On a form ---

class BalloonHints : public ::testing::Test {
protected:
  // The configuration folder has to be in the environment before resetKivoIni(), so that settings
  // read afterwards come from the temporary folder. On the 400 x 300 form one button lies in the
  // upper left quarter and the other in the lower right, the positions that decide the stem
  // corner.
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
    kivo::resetKivoIni();
    form.resize(400, 300);
    upperLeft = new QPushButton(QStringLiteral("A"), &form);
    upperLeft->setGeometry(20, 20, 80, 24);
    upperLeft->setToolTip(QStringLiteral("Save|Writes the listing to the database"));
    lowerRight = new QPushButton(QStringLiteral("B"), &form);
    lowerRight->setGeometry(300, 250, 80, 24);
    lowerRight->setToolTip(QStringLiteral("Close"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // ShowingBalloon(), the tool tip, the help handler and the settings outlive the fixture object,
  // so they are reset here for the next test. Clearing the handler also matters because one test
  // installs a lambda that refers to a local variable.
  void TearDown() override {
    if (kivo::TBalloon *b = kivo::ShowingBalloon())
      b->Close();
    QToolTip::hideText();
    kivo::setBalloonHelpHandler({});
    kivo::resetKivoIni();
    qunsetenv("KIVO_CONFIG_DIR");
  }

  // Sends the tool tip event directly instead of moving the mouse and waiting for Qt's hover
  // delay. sendEvent delivers before it returns, so callers can ask for ShowingBalloon() on the
  // next line.
  static void hover(QWidget *w) {
    const QPoint local(w->width() / 2, w->height() / 2);
    QHelpEvent e(QEvent::ToolTip, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
  }
  // Callers add width() and height() to the origin for the far edges, because QRect::right() and
  // bottom() are one pixel less than that sum.
  static QRect screenRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
  static QString labelText(const QWidget *balloon, const char *name) {
    const auto *l = balloon->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
  }

  // Members are destroyed in reverse order, so hints goes before the form and the temporary folder
  // is removed last.
  QTemporaryDir config;
  QWidget form;
  // Owned by the form as its parent, which deletes both buttons. These pointers are only for
  // access.
  QPushButton *upperLeft = nullptr;
  QPushButton *lowerRight = nullptr;
  kivo::TfMagicHintForm hints;
};

// The offsets 20 and 2 are those of corner D in the layout tests. The button's bottom-right corner
// is at (100, 44) on the form, so the balloon starts at (80, 42) in form coordinates.
TEST_F(BalloonHints, AControlInTheUpperLeftGetsABalloonBelowRightOfItsBottomRight) {
  hover(upperLeft);
  kivo::TBalloon *b = kivo::ShowingBalloon();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(labelText(b, "lTitle"), QStringLiteral("Save"));
  EXPECT_EQ(labelText(b, "lText"), QStringLiteral("Writes the listing to the database"));
  const QRect control = screenRect(upperLeft);
  // Corner D: the stem tip on the control's bottom-right corner, the balloon below and right.
  EXPECT_EQ(b->geometry().topLeft(),
            QPoint(control.left() + control.width() - 20, control.top() + control.height() - 2));
  // The interval is in milliseconds. The timer must already be running when the balloon appears,
  // not merely have its interval set.
  EXPECT_EQ(b->Timer()->interval(), 4000);
  EXPECT_TRUE(b->Timer()->isActive());
  EXPECT_FALSE(QToolTip::isVisible());
}

// The button starts at (300, 250) on the form, so the balloon's lower edge lies at 250 and its
// right edge at 320, with the stem tip 20 pixels in from the right.
TEST_F(BalloonHints, AControlInTheLowerRightGetsABalloonAboveLeftOfItsTopLeft) {
  hover(lowerRight);
  kivo::TBalloon *b = kivo::ShowingBalloon();
  ASSERT_NE(b, nullptr);
  const QRect control = screenRect(lowerRight);
  const QRect g = b->geometry();
  // Corner A: the stem tip on the control's top-left corner, the balloon above and left.
  EXPECT_EQ(g.top() + g.height(), control.top());
  EXPECT_EQ(g.left() + g.width() - 20, control.left());
  // A hint without "|" is a title alone.
  EXPECT_EQ(labelText(b, "lTitle"), QStringLiteral("Close"));
  // isHidden() reports the label's own state. isVisible() would also be false if only a parent
  // were hidden, and so would prove less.
  EXPECT_TRUE(b->findChild<QLabel *>(QStringLiteral("lText"))->isHidden());
}

// A form at the screen's left edge: a control in its lower right quarter but near the screen's
// edge gets its balloon to the right, on the screen, the stem still on the control's corner.
TEST_F(BalloonHints, AControlNearTheScreensLeftEdgeKeepsItsBalloonOnTheScreen) {
  const QRect screen = form.screen()->availableGeometry();
  form.move(screen.topLeft());
  // Lets the event loop handle the move, so that the global positions taken from here on match the
  // form's new place.
  QTest::qWait(10);
  lowerRight->setToolTip(QStringLiteral("Listing Enquiry|") +
                         QStringLiteral("Allows you to edit listings ").repeated(4));
  // On the 240 x 300 form the button's centre is (190, 262), past the middle (120, 150) in both
  // directions. That asks for corner A, and only the nearby screen edge turns it into B.
  lowerRight->setGeometry(150, 250, 80, 24);
  form.resize(240, 300);
  hover(lowerRight);
  kivo::TBalloon *b = kivo::ShowingBalloon();
  ASSERT_NE(b, nullptr);
  const QRect g = b->geometry();
  const QRect control = screenRect(lowerRight);
  // Guards the premise. Corner A puts the window at control.left() + 20 - width; with the control
  // 150 pixels from the screen edge, a width over 170 is needed to cross it. Without this, a font
  // with narrow letters could leave nothing to turn.
  ASSERT_GT(g.width(), control.left() - screen.left() + 20) << "the balloon must be wider than the room on the left";
  EXPECT_TRUE(screen.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
  // Corner B: the stem tip still on the control's top-left corner, the balloon above and right.
  EXPECT_EQ(g.top() + g.height(), control.top());
  EXPECT_EQ(g.left() + 20, control.left());
}

TEST_F(BalloonHints, ALongExplanationWrapsAt200Pixels) {
  upperLeft->setToolTip(QStringLiteral("Save|") + QStringLiteral("a rather long explanation ").repeated(6));
  hover(upperLeft);
  kivo::TBalloon *b = kivo::ShowingBalloon();
  ASSERT_NE(b, nullptr);
  auto *text = b->findChild<QLabel *>(QStringLiteral("lText"));
  EXPECT_TRUE(b->Layout().textWrapped);
  EXPECT_TRUE(text->wordWrap());
  EXPECT_EQ(text->width(), 200);
  // Line breaks depend on the font in use, so the height is only bounded: more than two line
  // heights means the text takes at least three lines.
  EXPECT_GT(text->height(), 2 * text->fontMetrics().height());
}

// The QPointer turns null when the balloon is deleted, so the first one can be asked about safely
// after it was replaced. Either deletion at once or hiding with a later delete is accepted.
TEST_F(BalloonHints, ASecondHintReplacesTheFirstAtOnce) {
  hover(upperLeft);
  QPointer<kivo::TBalloon> first = kivo::ShowingBalloon();
  ASSERT_FALSE(first.isNull());
  hover(lowerRight);
  kivo::TBalloon *second = kivo::ShowingBalloon();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first.data());
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  // No event loop runs between these statements, so a deleteLater() would stay pending. This
  // carries out the waiting deletions before the pointer and the form's children are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "the first balloon is freed";
  EXPECT_EQ(form.findChildren<kivo::TBalloon *>().size(), 1);
}

// With balloons off the same event has to end in Qt's own tool tip, showing only the part before
// the bar and not the raw "Save|Writes..." string.
TEST_F(BalloonHints, SwitchedOffThePlainHintShowsTheShortPart) {
  hints.SetBalloonsOn(false);
  hover(upperLeft);
  EXPECT_EQ(kivo::ShowingBalloon(), nullptr);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Save"));
}

// The setting is read when the object is created, so it is written first. Deleting the object
// before the second half is necessary, as a further call would otherwise return the existing
// instance with its old switch.
TEST_F(BalloonHints, TheSwitchFollowsTheSettingAtCreation) {
  ASSERT_TRUE(kivo::kivoIni().SetShowHelpBalloons(false));
  kivo::TfMagicHintForm *created = kivo::CreateMagicHintForm();
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(created->BalloonsOn());
  EXPECT_EQ(kivo::CreateMagicHintForm(), created) << "one instance";
  delete created;
  ASSERT_TRUE(kivo::kivoIni().SetShowHelpBalloons(true));
  created = kivo::CreateMagicHintForm();
  EXPECT_TRUE(created->BalloonsOn());
  delete created;
}

// Covers both states on one button: without the helpContext property the link stays hidden, and
// after setting it a new hover is needed, because the balloon already showing was built without
// it.
TEST_F(BalloonHints, ClickHereForMoreOnlyWithAHelpContextAndItOpensThatTopic) {
  hover(upperLeft);
  ASSERT_NE(kivo::ShowingBalloon(), nullptr);
  EXPECT_TRUE(kivo::ShowingBalloon()->findChild<QLabel *>(QStringLiteral("lMoreHelp"))->isHidden());

  upperLeft->setProperty("helpContext", 63);
  hover(upperLeft);
  QPointer<kivo::TBalloon> b = kivo::ShowingBalloon();
  ASSERT_FALSE(b.isNull());
  auto *link = b->findChild<QLabel *>(QStringLiteral("lMoreHelp"));
  ASSERT_FALSE(link->isHidden());
  EXPECT_EQ(link->text(), QStringLiteral("Click Here for More"));
  int opened = 0;
  // The handler replaces the real help display and records the topic number. The click has to do
  // two things, pass on 63 and close the balloon.
  kivo::setBalloonHelpHandler([&opened](int context) { opened = context; });
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(opened, 63);
  EXPECT_EQ(kivo::ShowingBalloon(), nullptr);
}

TEST_F(BalloonHints, AToolButtonTakesItsActionsHelpContextAndAClickClosesTheBalloon) {
  QAction action(QStringLiteral("Print"));
  // setDefaultAction() takes over the action's tool tip, so the button gets its hint without one
  // of its own. The helpContext property is set on the action alone, and HelpContextOf() has to
  // look there.
  action.setToolTip(QStringLiteral("Print|Prints the list"));
  action.setProperty("helpContext", 1300);
  auto *button = new QToolButton(&form);
  button->setDefaultAction(&action);
  button->setGeometry(150, 150, 30, 30);
  // A child added to a form that is already visible stays hidden until it is shown explicitly.
  button->show();
  EXPECT_EQ(kivo::HelpContextOf(button), 1300);
  hover(button);
  kivo::TBalloon *b = kivo::ShowingBalloon();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->HelpContext(), 1300);
  // Clicks the title and not the link, so closing on a click does not depend on where in the
  // balloon the user hits.
  QTest::mouseClick(b->findChild<QLabel *>(QStringLiteral("lTitle")), Qt::LeftButton);
  EXPECT_EQ(kivo::ShowingBalloon(), nullptr);
}

// The split is at the first bar only, so later bars stay in the long part. Without a bar both
// functions return the whole text, which is why equal parts must not be read as an explanation:
// the "Close" hint above shows a title alone.
TEST(BalloonHintText, ShortAndLongParts) {
  EXPECT_EQ(kivo::ShortHint(QStringLiteral("Title|Long|more")), QStringLiteral("Title"));
  EXPECT_EQ(kivo::LongHint(QStringLiteral("Title|Long|more")), QStringLiteral("Long|more"));
  EXPECT_EQ(kivo::ShortHint(QStringLiteral("Plain")), QStringLiteral("Plain"));
  EXPECT_EQ(kivo::LongHint(QStringLiteral("Plain")), QStringLiteral("Plain"));
}

}  // namespace
