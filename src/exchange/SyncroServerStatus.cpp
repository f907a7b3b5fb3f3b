/*
 * Keeps one status window behind a global guarded pointer and ties the application's wait cursor
 * to its life: the constructor pushes the cursor and the destructor pops it.
 */
#include "exchange/SyncroServerStatus.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

QPointer<TfSyncroServerStatus> fSyncroServerStatus;

TfSyncroServerStatus::TfSyncroServerStatus(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fSyncroServerStatus"));
  setWindowTitle(QStringLiteral("Syncro Server Status"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *layout = new QVBoxLayout(this);
  m_panel = new QLabel(this);
  m_panel->setObjectName(QStringLiteral("pStatus"));
  m_panel->setAlignment(Qt::AlignCenter);
  m_panel->setMinimumSize(360, 48);
  layout->addWidget(m_panel);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_cursorSet = true;
}

TfSyncroServerStatus::~TfSyncroServerStatus() {
  if (m_cursorSet)
    QApplication::restoreOverrideCursor();
}

void TfSyncroServerStatus::SetMessage(const QString &text) {
  m_panel->setText(text);
  // repaint() paints at once instead of waiting for the event loop, so the text appears even when
  // blocking work follows.
  repaint();
}

QString TfSyncroServerStatus::Message() const { return m_panel->text(); }

void ShowSyncroServerStatus(QWidget *parent) {
  if (!fSyncroServerStatus)
    fSyncroServerStatus = new TfSyncroServerStatus(parent);
  fSyncroServerStatus->show();
}

void CloseSyncroServerStatus() {
  if (fSyncroServerStatus) {
    fSyncroServerStatus->hide();
    // Deletion makes the QPointer null, so the next show creates a new window and a second close
    // does nothing.
    delete fSyncroServerStatus.data();
  }
}

}  // namespace kivo

#include "moc_SyncroServerStatus.cpp"
