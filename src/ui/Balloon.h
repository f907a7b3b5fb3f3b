// Balloon hints: the balloon window `TBalloon`, the component `TBalloonControl` that shows one, and
// the pure geometry behind them.
//
//   TBalloonControl b;
//   b.Control = someButton; b.Title = "Save"; b.Text = {"Writes the listing"}; b.Duration = 4;
//   b.Horizontal = blnLeft; b.Vertical = blnTop;
//   b.Show();                 // replaces any balloon that is showing
//
// A balloon is a borderless, non-activating tool-tip window in the tool-tip colours, shaped as a
// rounded rectangle with a triangular stem whose tip is the point it describes. At most one
// exists at a time (ShowingBalloon()). A click anywhere on it closes it; so does its timer.
//
// Help topics: a widget carries its help context as the dynamic property "helpContext" (an int
// greater than 0; an action may carry it too, and a tool button bound to that action takes it).
// The balloon of such a widget shows the link "Click Here for More", which hands the context to
// the handler set with setBalloonHelpHandler() (the help viewer).
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace kivo {

enum TBalloonHoriz { blnLeft, blnMiddle, blnRight };
enum TBalloonVert { blnTop, blnCenter, blnBottom };
enum TBalloonPosition { blnArrowTopLeft, blnArrowTopRight, blnArrowBottomLeft, blnArrowBottomRight };
enum TBalloonType { blnInfo, blnError, blnWarning };

// Where the stem sits: A and B at the bottom (the balloon above its point), C and D at the top
// (below it); A and C at the right end (the balloon to the left), B and D at the left end.
enum class StemCorner { A, B, C, D };

inline constexpr int kBalloonStemWidth = 20;
inline constexpr int kBalloonTextWrapWidth = 200;

// --- Geometry, free of any window ---

// The point of `rect` (a control's screen rectangle) the stem points at.
QPoint BalloonStemPoint(const QRect &rect, TBalloonHoriz horizontal, TBalloonVert vertical);
StemCorner BalloonStemCorner(TBalloonHoriz horizontal, TBalloonVert vertical);

// The natural sizes of what a balloon holds.
struct BalloonParts {
  QSize title;
  QSize text;                                        // unwrapped; empty when there is no text
  std::function<int(int width)> textHeightForWidth;  // the text's height wrapped at a width
  QSize icon;
  QSize link;
  bool linkVisible = false;
};

struct BalloonLayout {
  QRect title, text, icon, link;  // in the balloon's own coordinates
  bool textVisible = false;
  bool textWrapped = false;
  QRect window;        // on the screen
  QPainterPath shape;  // in the balloon's own coordinates
};

// Lays out a balloon whose stem tip is `stem` (screen coordinates) at `corner`.
BalloonLayout LayoutBalloon(const QPoint &stem, StemCorner corner, const BalloonParts &parts);

// LayoutBalloon kept on `area` (the available geometry of the screen holding the control; an
// invalid area: as laid out). A balloon that would leave the area takes the stem corner mirrored
// left-right and/or up-down, so it still points at its point from the side where there is room;
// one too large for that is moved in whole.
BalloonLayout PlaceBalloon(const QPoint &stem, StemCorner corner, const BalloonParts &parts, const QRect &area);
// The centre of `control` in its window's coordinates; the screen point when it is a window.
QPoint OriginOwner(const QWidget *control);
// The control's help context: its "helpContext" property, else that of the action a tool button
// is bound to; 0 when none.
int HelpContextOf(const QWidget *control);

// Receives the help context when a balloon's "Click Here for More" is used.
void setBalloonHelpHandler(std::function<void(int helpContext)> handler);

// --- The balloon window ---

class TBalloon : public QWidget {
  Q_OBJECT
public:
  explicit TBalloon(QWidget *owner = nullptr);
  ~TBalloon() override;

  void ShowForControl(QWidget *control, TBalloonHoriz horizontal, int duration, TBalloonType type, const QString &text,
                      const QString &title, TBalloonVert vertical);
  void ShowAt(int x, int y, StemCorner corner, int duration, TBalloonType type, const QString &text,
              const QString &title);
  // Releases the balloon (deleted later) and clears the showing-balloon reference.
  void Close();

  const BalloonLayout &Layout() const { return m_layout; }
  QTimer *Timer() const { return m_timer; }
  int HelpContext() const { return m_helpContext; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void moreHelp();

  QLabel *m_title = nullptr;
  QLabel *m_text = nullptr;
  QLabel *m_icon = nullptr;
  QLabel *m_link = nullptr;
  QTimer *m_timer = nullptr;
  int m_helpContext = 0;
  QRect m_area;  // where the balloon must stay: its control's screen (ShowForControl)
  BalloonLayout m_layout;
};

// The balloon showing now, or nullptr.
TBalloon *ShowingBalloon();

// --- The component ---

class TBalloonControl : public QObject {
  Q_OBJECT
public:
  explicit TBalloonControl(QObject *parent = nullptr);

  QStringList Text;
  QString Title;
  int Duration = 4;
  TBalloonHoriz Horizontal = blnLeft;
  TBalloonVert Vertical = blnTop;
  TBalloonPosition Position = blnArrowBottomRight;  // kept, not used when showing
  QPointer<QWidget> Control;
  int PixelCoordinateX = 0;  // kept, not used when showing
  int PixelCoordinateY = 0;
  TBalloonType BalloonType = blnInfo;
  std::function<void()> OnMoreHelp;  // kept, not used when showing

  // Replaces the balloon showing (if any) by one for Control.
  void Show();
};

}  // namespace kivo
