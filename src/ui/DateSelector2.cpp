// The pop-up date selector, its placement beside an anchor and the three entry functions.
#include "ui/DateSelector2.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "ui/UsefulUi.h"

#include "ui_DateSelector2.h"

#include <QCalendarWidget>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace kivo {

// Shows a pop-up calendar beside a widget or at a screen position and delivers the day picked in
// one of two ways. The waiting functions build a selector of their own, run a local event loop
// until selectorClosed() and read the date from it. dbSelectDatePopup2 reuses the selector kept
// here, returns at once and leaves the writing to done(). Each opening goes through Prepare(),
// setDate() and Popup(), and ends in done(), where closed_ and chosen_ tell a confirmed date from
// a dismissal.
QPointer<TfDateSelection2> fDateSelection2;

namespace {

// The taskbar strip the selector keeps clear of at the bottom of the screen.
constexpr int BottomStrip = 28;

// The inner max() keeps the upper bound from falling below the lower one, which std::clamp
// requires; a selector larger than the screen then sits at its top-left corner.
QPoint keepOnScreen(QPoint p, const QSize &size, const QRect &screen) {
  p.setX(std::clamp(p.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
  p.setY(std::clamp(p.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
  return p;
}

QRect screenAround(const QPoint &p) {
  const QScreen *s = QGuiApplication::screenAt(p);
  if (!s)
    s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// With a screen 768 high, an anchor at y 700 of height 24 and a selector 200 high, y starts at
// 724; 924 passes 740, so y becomes 724 - 200 - 24 - 4 = 496, which leaves a gap of 4 pixels above
// the anchor.
QPoint PlaceBesideAnchor(const QRect &anchor, const QSize &selector, const QRect &screen) {
  QPoint p(anchor.left(), anchor.bottom() + 1);
  if (p.y() + selector.height() > screen.bottom() + 1 - BottomStrip)
    p.setY(p.y() - selector.height() - anchor.height() - 4);
  if (p.x() + selector.width() > screen.right() + 1)
    p.setX(p.x() + anchor.width() - selector.width());
  return keepOnScreen(p, selector, screen);
}

// Each axis is resolved on its own, so x may be a fixed place while y follows the mouse. Since -1
// and -2 are markers, they cannot serve as real coordinates.
QPoint PlaceAtPosition(int x, int y, const QPoint &mouse, const QSize &selector, const QRect &screen) {
  auto axis = [](int given, int mousePos, int extent) {
    if (given == -1)
      return mousePos;
    if (given == -2)
      return mousePos - extent / 2;
    return given;
  };
  const QPoint p(axis(x, mouse.x(), selector.width()), axis(y, mouse.y(), selector.height()));
  return keepOnScreen(p, selector, screen);
}

TfDateSelection2::TfDateSelection2(QWidget *parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), ui(new Ui::TfDateSelection2) {
  ui->setupUi(this);
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
  // Measured only after the font is set, since the calendar's size hint depends on it.
  adjustSize();
  setFixedSize(sizeHint());
  // A click on a day and Enter (or a double click) confirm; the title bar's arrows and month
  // menu only change what the calendar shows, so they never close it.
  connect(ui->mc1, &QCalendarWidget::clicked, this, [this] { choose(); });
  connect(ui->mc1, &QCalendarWidget::activated, this, [this] { choose(); });
}

TfDateSelection2::~TfDateSelection2() = default;

QCalendarWidget *TfDateSelection2::calendar() const { return ui->mc1; }

QDate TfDateSelection2::date() const { return ui->mc1->selectedDate(); }

void TfDateSelection2::setDate(const QDate &date) {
  ui->mc1->setSelectedDate(date);
  // The page shown is separate from the selected date, so a reused selector left on another month
  // has to be turned back.
  ui->mc1->setCurrentPage(date.year(), date.month());
}

void TfDateSelection2::Prepare(QWidget *anchor, int x, int y) {
  anchor_ = anchor;
  x_ = x;
  y_ = y;
  // Dropping the target here means SetTargetField() must come after Prepare(), never before it.
  target_ = nullptr;
  targetField_ = -1;
}

void TfDateSelection2::SetTargetField(db::Dataset *dataset, int fieldIndex) {
  target_ = dataset;
  targetField_ = fieldIndex;
}

void TfDateSelection2::Popup(bool modal) {
  const QSize size = frameGeometry().size().expandedTo(sizeHint());
  QPoint at;
  if (anchor_) {
    const QRect r(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    at = PlaceBesideAnchor(r, size, screenAround(r.center()));
  } else {
    const QPoint mouse = QCursor::pos();
    // The mouse's screen is used unless both coordinates are zero or more, as the markers name no
    // point to look up.
    at = PlaceAtPosition(x_, y_, mouse, size, screenAround(x_ >= 0 && y_ >= 0 ? QPoint(x_, y_) : mouse));
  }
  move(at);
  // Reset before show(), so that a close arriving from then on counts as the end of this opening.
  closed_ = false;
  chosen_ = false;
  setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  show();
  raise();
  activateWindow();
  ui->mc1->setFocus();
}

void TfDateSelection2::choose() {
  // A second signal from the same gesture finds the selector closed and is ignored.
  if (closed_)
    return;
  chosen_ = true;
  done(QDialog::Accepted);
}

void TfDateSelection2::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    choose();
    return;
  }
  QDialog::keyPressEvent(event);  // Esc rejects
}

void TfDateSelection2::done(int result) {
  const bool wasOpen = !closed_;
  // Set before the base call, so a nested or repeated done() neither writes the field nor emits
  // selectorClosed() again.
  closed_ = true;
  QDialog::done(result);
  if (!wasOpen)
    return;
  if (chosen_)
    writeTargetField();
  Q_EMIT selectorClosed();
}

void TfDateSelection2::writeTargetField() {
  db::Dataset *ds = target_.data();
  const int index = targetField_;
  // The target is forgotten before anything can fail, so one opening writes at most once.
  target_ = nullptr;
  targetField_ = -1;
  if (!ds || index < 0 || !ds->isActive())
    return;
  // Called from a click or a key: nothing may escape into the event loop.
  try {
    const db::DatasetState s = ds->state();
    // When edit() returns false the chosen date is dropped and the field stays as it was.
    if (s != db::DatasetState::Edit && s != db::DatasetState::Insert && !ds->edit())
      return;
    ds->fieldAt(index).setAsDate(date());
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
}

namespace {

bool waitForDate(QDate &date, bool useGivenDate, QWidget *anchor, int x, int y, bool modal) {
  std::unique_ptr<TfDateSelection2> selector(new TfDateSelection2);
  // The unique_ptr owns the selector; deletion on close would free it twice and lose the date read
  // below.
  selector->setAttribute(Qt::WA_DeleteOnClose, false);
  selector->Prepare(anchor, x, y);
  selector->setDate(useGivenDate && date.isValid() ? date : QDate::currentDate());
  QEventLoop loop;
  QObject::connect(selector.get(), &TfDateSelection2::selectorClosed, &loop, &QEventLoop::quit);
  selector->Popup(modal);
  // A quit() sent before exec() has no effect, so entering the loop after an early close would
  // wait forever.
  if (!selector->Closed())
    loop.exec();
  if (!selector->Chosen())
    return false;
  date = selector->date();
  return true;
}

}  // namespace

bool SelectDatePopup2(QDate &date, bool useGivenDate, int x, int y, bool modal) {
  return waitForDate(date, useGivenDate, nullptr, x, y, modal);
}

bool SelectDatePopupControl(QDate &date, bool useGivenDate, QWidget *edit, bool modal) {
  return waitForDate(date, useGivenDate, edit, -1, -1, modal);
}

void dbSelectDatePopup2(db::Dataset *dataset, const QString &fieldName, QWidget *anchor) {
  if (!dataset)
    return;
  db::Field f = dataset->field(fieldName);
  TfDateSelection2 *selector = CheckAndCreateForm(fDateSelection2);
  // An opening still on screen is ended before Prepare() replaces its target; nothing was chosen
  // in it, so its field is not written.
  if (selector->isVisible())
    selector->done(QDialog::Rejected);
  selector->Prepare(anchor, -1, -1);
  selector->SetTargetField(dataset, f.index());
  const QDate current = f.isNull() ? QDate() : f.asDate();
  selector->setDate(current.isValid() ? current : QDate::currentDate());
  selector->Popup(false);
}

}  // namespace kivo

#include "moc_DateSelector2.cpp"
