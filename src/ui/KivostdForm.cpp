// The standard form base: "Screen.ini" geometry and the form's own tables.
#include "ui/KivostdForm.h"

#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "db/Table.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace kivo {

namespace {

const QString kSection = QStringLiteral("Forms");

bool isNormalState(const QWidget *w) {
  return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// How long a shown window waits for the window manager's frame before it is placed without one.
constexpr int kPlacingIntervalMs = 25;
constexpr int kPlacingTicks = 80;

QList<QRect> availableAreas() {
  QList<QRect> areas;
  for (const QScreen *screen : QGuiApplication::screens())
    areas << screen->availableGeometry();
  return areas;
}

QList<db::Table *> ownTables(QWidget *form) { return form->findChildren<db::Table *>(Qt::FindDirectChildrenOnly); }

// Runs one of the form's table steps from an event handler, where nothing may be thrown:
// an engine error is shown to the user and reported as a failure.
template <typename F>
bool reportingDbErrors(F &&step) {
  try {
    return step();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const db::Abort &) {
  }
  return false;
}

}  // namespace

QRect FitFrameOnScreens(const QRect &frame, const QList<QRect> &available) {
  if (available.isEmpty())
    return frame;
  // The screen the frame overlaps most; with no overlap, the one whose area is nearest.
  const QRect *best = nullptr;
  qint64 bestOverlap = 0;
  for (const QRect &area : available) {
    const QRect common = area.intersected(frame);
    const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = &area;
    }
  }
  if (!best) {
    qint64 nearest = -1;
    for (const QRect &area : available) {
      const qint64 dx = std::max({0, area.left() - frame.right(), frame.left() - area.right()});
      const qint64 dy = std::max({0, area.top() - frame.bottom(), frame.top() - area.bottom()});
      if (nearest < 0 || dx * dx + dy * dy < nearest) {
        nearest = dx * dx + dy * dy;
        best = &area;
      }
    }
  }
  const QRect &area = *best;
  QRect fitted(frame.topLeft(), QSize(std::min(frame.width(), area.width()), std::min(frame.height(), area.height())));
  fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
  fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
  return fitted;
}

StdFormCore::StdFormCore(QWidget *window) : window_(window) {}

StdFormCore::~StdFormCore() = default;

void StdFormCore::FormCreate() {
  if (created_)
    return;
  created_ = true;
  const QString file = ScreenIniFileName();
  QDir().mkpath(QFileInfo(file).absolutePath());
  ini_ = std::make_unique<IniFile>(file);
  LoadGeometry();
}

void StdFormCore::FormDestroy() {
  if (!created_ || destroyed_)
    return;
  destroyed_ = true;
  SaveGeometry();
  ini_.reset();
}

void StdFormCore::FormShow() {
  for (db::Table *t : ownTables(window_))
    if (!t->isActive())
      t->open();
}

bool StdFormCore::FormClose() {
  const QList<db::Table *> tables = ownTables(window_);
  for (db::Table *t : tables)
    if (t->state() == db::DatasetState::Edit || t->state() == db::DatasetState::Insert)
      if (!t->post())
        return false;
  for (db::Table *t : tables)
    t->close();
  return true;
}

void StdFormCore::LoadGeometry() {
  if (!ini_)
    return;
  const QString caption = window_->windowTitle();
  // Each value is applied as it is read, so a missing key keeps the design-time value.
  window_->resize(window_->width(), ini_->readInteger(kSection, caption + QStringLiteral("Height"), window_->height()));
  window_->resize(ini_->readInteger(kSection, caption + QStringLiteral("Width"), window_->width()), window_->height());
  const QString top = caption + QStringLiteral("Top");
  const QString left = caption + QStringLiteral("Left");
  if (!ini_->valueExists(kSection, top) && !ini_->valueExists(kSection, left)) {
    // No place stored yet: where the form was designed to be, or where the window manager puts it.
    storedCorner_.reset();
    return;
  }
  const QRect frame = window_->frameGeometry();
  storedCorner_ = QPoint(ini_->readInteger(kSection, left, frame.x()), ini_->readInteger(kSection, top, frame.y()));
  placeFrame(QRect(*storedCorner_, frame.size()));
  if (window_->isVisible())
    placeAfterShow();
}

// Puts the frame at `frame`'s corner, within a screen. Before the window manager has framed the
// window its frame is taken as the window itself; placeAfterShow puts it right once it is framed.
void StdFormCore::placeFrame(QRect frame) {
  const QRect fitted = FitFrameOnScreens(frame, availableAreas());
  const QSize smaller = frame.size() - fitted.size();
  if (!smaller.isNull())
    window_->resize(window_->size() - smaller);
  if (window_->frameGeometry().topLeft() != fitted.topLeft())
    window_->move(fitted.topLeft());
}

void StdFormCore::placeAfterShow() {
  if (!placing_) {
    placing_ = std::make_unique<QTimer>();
    placing_->setInterval(kPlacingIntervalMs);
    QObject::connect(placing_.get(), &QTimer::timeout, window_, [this] { placeFramed(); });
  }
  placingTicks_ = 0;
  placing_->start();
}

void StdFormCore::placeFramed() {
  // A window manager frames a window a moment after it is shown; without one there is no frame.
  const bool framed = window_->frameGeometry() != window_->geometry();
  if (!framed && ++placingTicks_ < kPlacingTicks)
    return;
  placing_->stop();
  if (!isNormalState(window_) || !window_->isVisible())
    return;
  const QRect frame = window_->frameGeometry();
  placeFrame(storedCorner_ ? QRect(*storedCorner_, frame.size()) : frame);
}

void StdFormCore::rememberPlace() {
  if (!created_ || destroyed_ || !isNormalState(window_))
    return;
  if (placing_)
    placing_->stop();
  storedCorner_ = window_->frameGeometry().topLeft();
  SaveGeometry();
}

void StdFormCore::SaveGeometry() {
  if (!ini_ || !isNormalState(window_))
    return;
  const QString caption = window_->windowTitle();
  // A failed write (read-only folder, full disk) only loses the remembered size.
  ini_->writeInteger(kSection, caption + QStringLiteral("Height"), window_->height());
  ini_->writeInteger(kSection, caption + QStringLiteral("Width"), window_->width());
  const QPoint corner = window_->frameGeometry().topLeft();
  ini_->writeInteger(kSection, caption + QStringLiteral("Top"), corner.y());
  ini_->writeInteger(kSection, caption + QStringLiteral("Left"), corner.x());
}

bool StdFormCore::showing() {
  return reportingDbErrors([this] {
    FormShow();
    return true;
  });
}

bool StdFormCore::closing() {
  return reportingDbErrors([this] { return FormClose(); });
}

TStdForm::TStdForm(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f), StdFormCore(this) {}

TStdForm::~TStdForm() { FormDestroy(); }

void TStdForm::showEvent(QShowEvent *event) {
  FormCreate();
  QDialog::showEvent(event);
  if (!event->spontaneous())
    placeAfterShow();
  if (!showing())
    QMetaObject::invokeMethod(
        this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

void TStdForm::hideEvent(QHideEvent *event) {
  if (!event->spontaneous())
    rememberPlace();
  QDialog::hideEvent(event);
}

void TStdForm::done(int result) {
  // Accept, reject, Escape and the close button all end here.
  if (closing())
    QDialog::done(result);
}

TStdMainForm::TStdMainForm(QWidget *parent, Qt::WindowFlags f) : QMainWindow(parent, f), StdFormCore(this) {}

TStdMainForm::~TStdMainForm() { FormDestroy(); }

void TStdMainForm::showEvent(QShowEvent *event) {
  FormCreate();
  QMainWindow::showEvent(event);
  if (!event->spontaneous())
    placeAfterShow();
  if (!showing())
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TStdMainForm::hideEvent(QHideEvent *event) {
  if (!event->spontaneous())
    rememberPlace();
  QMainWindow::hideEvent(event);
}

void TStdMainForm::closeEvent(QCloseEvent *event) {
  if (closing())
    QMainWindow::closeEvent(event);
  else
    event->ignore();
}

}  // namespace kivo

#include "moc_KivostdForm.cpp"
