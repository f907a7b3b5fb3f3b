// The simple please-wait progress window.
#include "ui/plsWait.h"

#include "ui_plsWait.h"

#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <limits>

namespace kivo {

// Keeps one shared progress window, created on the first call of CreatePleaseWait. A job calls
// Start, then Step for each unit or ShowReport with totals, and at the end Finish, which only
// closes the window so that it can be started again.
TPleaseWait *PleaseWait = nullptr;

TPleaseWait *CreatePleaseWait() {
  if (!PleaseWait)
    PleaseWait = new TPleaseWait();
  return PleaseWait;
}

TPleaseWait::TPleaseWait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(new Ui::TPleaseWait) {
  ui->setupUi(this);
  setFixedSize(311, 15);
}

TPleaseWait::~TPleaseWait() {
  // Covers a window destroyed between Start and Finish, whose wait cursor would otherwise stay.
  if (cursorSet_)
    QApplication::restoreOverrideCursor();
  if (PleaseWait == this)
    PleaseWait = nullptr;
}

void TPleaseWait::Start(int maximum, const QString &caption) {
  if (!cursorSet_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
  }
  setWindowTitle(caption.isEmpty() ? QStringLiteral("Please Wait . . . ") : caption);
  show();
  // A range of 0 to 0 would make Qt show a busy bar, hence at least 1.
  ui->ProgressBar1->setRange(0, maximum > 0 ? maximum : 1);
  ui->ProgressBar1->setValue(0);
}

void TPleaseWait::Step() {
  if (ui->ProgressBar1->value() < ui->ProgressBar1->maximum())
    ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
  repaint();
}

void TPleaseWait::Finish() {
  if (cursorSet_) {
    QApplication::restoreOverrideCursor();
    cursorSet_ = false;
  }
  close();
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget *w : windows) {
    if (qobject_cast<QMainWindow *>(w) && w->isVisible()) {
      w->raise();
      w->activateWindow();
      break;
    }
  }
}

void TPleaseWait::ShowReport(qint64 done, qint64 total) {
  // The bar counts in int, so larger totals are scaled down: 5000000000 gives scale 3 and a
  // maximum of 1666666666.
  const qint64 scale = total > std::numeric_limits<int>::max() ? total / std::numeric_limits<int>::max() + 1 : 1;
  ui->ProgressBar1->setRange(0, total > 0 ? static_cast<int>(total / scale) : 1);
  ui->ProgressBar1->setValue(total > 0 ? static_cast<int>(std::clamp(done, qint64(0), total) / scale) : 0);
}

int TPleaseWait::Position() const { return ui->ProgressBar1->value(); }

int TPleaseWait::Maximum() const { return ui->ProgressBar1->maximum(); }

}  // namespace kivo

#include "moc_plsWait.cpp"
