// Balloon hints: geometry, the balloon window and the component that shows one.
#include "ui/Balloon.h"

#include <QAction>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// Works out where a balloon goes, shows it and takes it down again. TBalloonControl::Show closes
// the balloon held in this pointer and makes a new one; ShowForControl turns the control's
// rectangle into a stem point and corner, and ShowAt measures the labels, has PlaceBalloon fit
// them on the screen and starts the timer. The timer, a click or the help link all end in Close,
// which clears this pointer and schedules the deletion.
QPointer<TBalloon> g_showing;

// A function-local static is built on first use, so setting a handler does not depend on the order
// in which globals are initialised.
std::function<void(int)> &helpHandler() {
  static std::function<void(int)> handler;
  return handler;
}

// Halves round to the even neighbour, as the old rounding did.
int half(int extent) { return static_cast<int>(std::nearbyint(extent / 2.0)); }

// One past the last row, unlike QRect::bottom(): top 10 and height 20 give 30, not 29. The layout
// sums rely on this.
int bottomOf(const QRect &r) { return r.top() + r.height(); }
int rightOf(const QRect &r) { return r.left() + r.width(); }

bool stemAtTop(StemCorner corner) { return corner == StemCorner::C || corner == StemCorner::D; }

QPainterPath triangle(QPoint a, QPoint b, QPoint c) {
  QPainterPath p;
  p.addPolygon(QPolygonF(QPolygon{a, b, c, a}));
  return p;
}

}  // namespace

// For a control at (100, 50) of size 80 by 25, blnMiddle with blnBottom gives (140, 75). With
// blnCenter the half height 12.5 rounds to the even 12, so y is 62.
QPoint BalloonStemPoint(const QRect &rect, TBalloonHoriz horizontal, TBalloonVert vertical) {
  const int left = rect.left(), top = rect.top(), right = rightOf(rect), bottom = bottomOf(rect);
  const int y = vertical == blnTop ? top : vertical == blnCenter ? top + half(bottom - top) : bottom;
  const int x = horizontal == blnLeft ? left : horizontal == blnMiddle ? left + half(right - left) : right;
  return {x, y};
}

// The first three tests cover six of the nine combinations. Middle-centre, middle-bottom and
// right-bottom fall through to D.
StemCorner BalloonStemCorner(TBalloonHoriz horizontal, TBalloonVert vertical) {
  if (vertical == blnTop && (horizontal == blnLeft || horizontal == blnMiddle))
    return StemCorner::A;
  if (horizontal == blnRight && (vertical == blnTop || vertical == blnCenter))
    return StemCorner::B;
  if (horizontal == blnLeft && (vertical == blnCenter || vertical == blnBottom))
    return StemCorner::C;
  return StemCorner::D;
}

// Stacks title, text and link downwards, sizes the window around them, then places it so that the
// stem tip lands on the stem point. With a 100 by 15 title alone and corner A, the title ends at x
// 134 and y 27, so w is 144 and h is 57.
BalloonLayout LayoutBalloon(const QPoint &stem, StemCorner corner, const BalloonParts &parts) {
  BalloonLayout l;
  // A stem at the top takes up the first rows, so the title and icon start 20 lower, and the text
  // and link follow the title.
  const int down = stemAtTop(corner) ? kBalloonStemWidth : 0;
  l.title = QRect(QPoint(34, 12 + down), parts.title);
  l.icon = QRect(QPoint(10, 10 + down), parts.icon);
  l.textVisible = !parts.text.isEmpty();
  QSize text = l.textVisible ? parts.text : QSize(0, 0);
  if (text.width() > kBalloonTextWrapWidth) {
    l.textWrapped = true;
    // Without a callback the unwrapped height is kept, although the width is cut to 200.
    text = QSize(kBalloonTextWrapWidth,
                 parts.textHeightForWidth ? parts.textHeightForWidth(kBalloonTextWrapWidth) : text.height());
  }
  l.text = QRect(QPoint(10, bottomOf(l.title) + 8), text);
  // Without text the link moves up into the text's place; the empty text rectangle still has a
  // valid top for this.
  l.link = QRect(QPoint(10, l.textVisible ? bottomOf(l.text) + 8 : l.text.top()), parts.link);

  const QRect &last = parts.linkVisible ? l.link : l.textVisible ? l.text : l.title;
  // With the stem below, the body ends at h - 18, so 30 leaves 12 under the content. With the stem
  // on top, the body reaches h and 10 is the whole margin.
  const int h = bottomOf(last) + (stemAtTop(corner) ? 10 : 30);
  int right = std::max(rightOf(l.title), rightOf(l.text));
  if (parts.linkVisible)  // the link must not be cut off by a short title and text
    right = std::max(right, rightOf(l.link));
  const int w = right + 10;

  const int s = kBalloonStemWidth;
  QPoint topLeft;
  QPainterPath body;
  QPainterPath stemShape;
  switch (corner) {
  case StemCorner::A:
    // The tip drawn below is at (w - 20, h) in the window, so this origin puts it exactly on stem.
    // Whoever changes a triangle's tip must change the matching offset; C and D use 2 because
    // their tip is at y 2.
    topLeft = {stem.x() - w + s, stem.y() - h};
    body.addRoundedRect(QRectF(0, 0, w, h - 18), 7, 7);
    // The base lies at h - 20, two above the body's lower edge, so the two shapes overlap and
    // unite into one outline.
    stemShape = triangle({w - 40, h - 20}, {w - 20, h}, {w - 20, h - 20});
    break;
  case StemCorner::B:
    topLeft = {stem.x() - s, stem.y() - h};
    body.addRoundedRect(QRectF(0, 0, w, h - 18), 7, 7);
    stemShape = triangle({20, h - 20}, {20, h}, {40, h - 20});
    break;
  case StemCorner::C:
    topLeft = {stem.x() - w + s, stem.y() - 2};
    body.addRoundedRect(QRectF(0, 22, w, h - 22), 7, 7);
    stemShape = triangle({w - 20, 2}, {w - 20, 22}, {w - 40, 22});
    break;
  case StemCorner::D:
    topLeft = {stem.x() - s, stem.y() - 2};
    body.addRoundedRect(QRectF(0, 22, w, h - 22), 7, 7);
    stemShape = triangle({20, 2}, {20, 22}, {40, 22});
    break;
  }
  l.window = QRect(topLeft, QSize(w, h));
  l.shape = body.united(stemShape);
  return l;
}

namespace {
// Swaps A with B and C with D, so the stem changes ends but stays at the top or bottom.
StemCorner mirroredLeftRight(StemCorner c) {
  switch (c) {
  case StemCorner::A: return StemCorner::B;
  case StemCorner::B: return StemCorner::A;
  case StemCorner::C: return StemCorner::D;
  case StemCorner::D: break;
  }
  return StemCorner::C;
}
StemCorner mirroredUpDown(StemCorner c) {
  switch (c) {
  case StemCorner::A: return StemCorner::C;
  case StemCorner::B: return StemCorner::D;
  case StemCorner::C: return StemCorner::A;
  case StemCorner::D: break;
  }
  return StemCorner::B;
}
}  // namespace

// Tries the wanted corner, then the mirrored one, and only then shifts the window. A 144 by 57
// balloon at corner A with its stem at (50, 10) would start at (-74, -47); on an area starting at
// (0, 0) both directions fail, A turns into B and then D, and the window starts at (30, 8).
BalloonLayout PlaceBalloon(const QPoint &stem, StemCorner corner, const BalloonParts &parts, const QRect &area) {
  BalloonLayout l = LayoutBalloon(stem, corner, parts);
  if (!area.isValid() || area.contains(l.window))
    return l;
  const bool leftRight = l.window.left() < area.left() || l.window.right() > area.right();
  const bool upDown = l.window.top() < area.top() || l.window.bottom() > area.bottom();
  StemCorner turned = corner;
  if (leftRight)
    turned = mirroredLeftRight(turned);
  if (upDown)
    turned = mirroredUpDown(turned);
  l = LayoutBalloon(stem, turned, parts);
  if (area.contains(l.window))
    return l;
  // Larger than the room on either side: moved in whole, the stem then short of its point.
  QPoint topLeft = l.window.topLeft();
  // std::clamp needs its upper bound no lower than the lower one, which the inner max ensures. A
  // balloon wider than the area is therefore aligned with its left edge. The + 1 makes up for
  // QRect::right() being the last column inside.
  topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - l.window.width())));
  topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - l.window.height())));
  l.window.moveTopLeft(topLeft);
  return l;
}

QPoint OriginOwner(const QWidget *control) {
  const QPoint centre(control->width() / 2, control->height() / 2);
  if (control->isWindow())
    return control->mapToGlobal(centre);
  return control->mapTo(control->window(), centre);
}

int HelpContextOf(const QWidget *control) {
  if (!control)
    return 0;
  const int own = control->property("helpContext").toInt();
  // An unset property converts to 0, so the search goes on to the tool button's action.
  if (own > 0)
    return own;
  if (const auto *button = qobject_cast<const QToolButton *>(control))
    if (const QAction *action = button->defaultAction())
      return std::max(0, action->property("helpContext").toInt());
  return 0;
}

void setBalloonHelpHandler(std::function<void(int)> handler) { helpHandler() = std::move(handler); }

TBalloon *ShowingBalloon() { return g_showing.data(); }

// --- TBalloon ---

TBalloon::TBalloon(QWidget *owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TBalloon"));
  // Together with NoFocus this leaves the keyboard with the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setPalette(QToolTip::palette());
  setAutoFillBackground(true);
  setFont(QToolTip::font());

  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("lTitle"));
  QFont bold = font();
  bold.setBold(true);
  m_title->setFont(bold);
  m_text = new QLabel(this);
  m_text->setObjectName(QStringLiteral("lText"));
  m_icon = new QLabel(this);
  m_icon->setObjectName(QStringLiteral("iIcon"));
  m_link = new QLabel(QStringLiteral("Click Here for More"), this);
  m_link->setObjectName(QStringLiteral("lMoreHelp"));
  QFont underlined = font();
  underlined.setUnderline(true);
  m_link->setFont(underlined);
  QPalette blue = m_link->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  m_link->setPalette(blue);
  m_link->setCursor(Qt::PointingHandCursor);
  m_link->installEventFilter(this);
  m_link->hide();

  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &TBalloon::Close);
}

// Covers a balloon deleted along with its owner without passing through Close.
TBalloon::~TBalloon() {
  if (g_showing == this)
    g_showing = nullptr;
}

void TBalloon::ShowForControl(QWidget *control, TBalloonHoriz horizontal, int duration, TBalloonType type,
                              const QString &text, const QString &title, TBalloonVert vertical) {
  m_helpContext = HelpContextOf(control);
  // Must be settled before ShowAt, which makes room for the link according to this state.
  m_link->setVisible(m_helpContext > 0);
  const QRect rect(control->mapToGlobal(QPoint(0, 0)), control->size());
  const QPoint stem = BalloonStemPoint(rect, horizontal, vertical);
  // The screen that holds the control, not the one the balloon's own corner would fall on.
  if (const QScreen *screen = control->screen())
    m_area = screen->availableGeometry();
  ShowAt(stem.x(), stem.y(), BalloonStemCorner(horizontal, vertical), duration, type, text, title);
}

void TBalloon::ShowAt(int x, int y, StemCorner corner, int duration, TBalloonType type, const QString &text,
                      const QString &title) {
  m_title->setText(title);
  m_text->setText(text);
  // Wrapping may still be on from an earlier call, and the size hint taken below must be the
  // unwrapped one.
  m_text->setWordWrap(false);
  QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
  if (type == blnError)
    icon = QStyle::SP_MessageBoxCritical;
  else if (type == blnWarning)
    icon = QStyle::SP_MessageBoxWarning;
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
  m_icon->setPixmap(style()->standardIcon(icon).pixmap(iconSize, iconSize));

  BalloonParts parts;
  parts.title = m_title->sizeHint();
  parts.text = text.isEmpty() ? QSize() : m_text->sizeHint();
  // Wrapping must be on for heightForWidth to give a height. This leaves the label changed, so the
  // final setting is applied again after the layout is chosen.
  parts.textHeightForWidth = [this](int width) {
    m_text->setWordWrap(true);
    return m_text->heightForWidth(width);
  };
  parts.icon = QSize(iconSize, iconSize);
  parts.link = m_link->sizeHint();
  // Not isVisible(), which is false for a child as long as its window has not been shown.
  parts.linkVisible = !m_link->isHidden();
  QRect area = m_area;
  // Without ShowForControl no area has been set, so the screen under the stem point is used, or
  // the primary one if the point is on none.
  if (!area.isValid()) {
    const QScreen *screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
      screen = QGuiApplication::primaryScreen();
    if (screen)
      area = screen->availableGeometry();
  }
  m_layout = PlaceBalloon(QPoint(x, y), corner, parts, area);

  m_title->setGeometry(m_layout.title);
  m_icon->setGeometry(m_layout.icon);
  m_text->setWordWrap(m_layout.textWrapped);
  m_text->setGeometry(m_layout.text);
  m_text->setVisible(m_layout.textVisible);
  m_link->setGeometry(m_layout.link);
  setGeometry(m_layout.window);
  setMask(QRegion(m_layout.shape.toFillPolygon().toPolygon()));

  g_showing = this;
  show();
  // Seconds to milliseconds: 4 gives 4000. Zero or less closes the balloon as soon as the event
  // loop runs again.
  m_timer->start(std::max(0, duration) * 1000);
}

void TBalloon::Close() {
  m_timer->stop();
  if (g_showing == this)
    g_showing = nullptr;
  hide();
  // Close is called from the balloon's own mouse handlers and timer signal, so the object must
  // outlive the current call.
  deleteLater();
}

void TBalloon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(m_layout.shape, palette().color(QPalette::ToolTipBase));
  p.setPen(QPen(Qt::black, 1));
  p.drawPath(m_layout.shape);
}

void TBalloon::mousePressEvent(QMouseEvent *event) {
  event->accept();
  Close();
}

bool TBalloon::eventFilter(QObject *watched, QEvent *event) {
  // Caught before the label sees it; otherwise the press would pass on to the balloon and merely
  // close it.
  if (watched == m_link && event->type() == QEvent::MouseButtonPress) {
    moreHelp();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TBalloon::moreHelp() {
  m_timer->stop();
  const int context = m_helpContext;
  // The balloon is hidden before the handler runs, so it does not stay over whatever the handler
  // opens.
  Close();
  if (helpHandler())
    helpHandler()(context);
  else
    qWarning() << "No help viewer for help context" << context;
}

// --- TBalloonControl ---

TBalloonControl::TBalloonControl(QObject *parent) : QObject(parent) {}

void TBalloonControl::Show() {
  // Comes before the test of Control, so a call without one still takes down the showing balloon.
  if (TBalloon *old = ShowingBalloon())
    old->Close();
  if (!Control)
    return;
  auto *balloon = new TBalloon(Control->window());
  // Lines that are all blank trim to an empty string, which ShowAt lays out as no text at all.
  balloon->ShowForControl(Control, Horizontal, Duration, BalloonType, Text.join(QLatin1Char('\n')).trimmed(), Title,
                          Vertical);
}

}  // namespace kivo

#include "moc_Balloon.cpp"
