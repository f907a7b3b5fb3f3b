/*
 * Turns the progress reports of a read-in into six gauges and a media line. The state object sorts
 * each report by its text under a mutex and passes it on to the next sink; the window paints from
 * a copy of that state. One global pointer holds the window: starting replaces an earlier one,
 * Setup resets the panels and so belongs before the first Show, and stopping deletes it.
 */
#include "exchange/SyncroServerProgress.h"

#include "transfer/SyncReadIn.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

QPointer<TfSyncroServerProgress> fSyncroServerProgress;

// The six entries are made up front because report writes to a step by its index and does not grow
// the list. Their order has to match the window's six panels.
TSyncroServerProgressState::TSyncroServerProgressState(ProgressSink &next) : m_next(next) { m_steps.steps.resize(6); }

void TSyncroServerProgressState::report(qint64 done, qint64 total, const QString &text) {
  // A null text matches neither branch below unless it is a step's caption, so such a report
  // changes nothing here and is only passed on.
  const int step = SyncReadIn::StepOf(text);
  {
    QMutexLocker lock(&m_mutex);
    if (step >= 0)
      m_steps.steps[step] = {true, done, total};
    else if (!text.isNull())
      m_steps.mediaInfo = text;
  }
  // Called once the lock is released, so a slow sink does not hold up a thread waiting in
  // Snapshot, and a sink that calls back into this object does not deadlock.
  m_next.report(done, total, text);
}

void TSyncroServerProgressState::setText(const QString &text) {
  {
    QMutexLocker lock(&m_mutex);
    m_steps.mediaInfo = text;
  }
  m_next.setText(text);
}

// Returns a copy taken under the lock, so the caller can paint from it while further reports
// arrive.
TSyncroServerProgressState::Steps TSyncroServerProgressState::Snapshot() const {
  QMutexLocker lock(&m_mutex);
  return m_steps;
}

TfSyncroServerProgress::TfSyncroServerProgress(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fSyncroServerProgress"));
  setWindowTitle(QStringLiteral("Syncro Server Read in Progress"));
  auto *layout = new QVBoxLayout(this);
  m_server = new QLabel(this);
  m_server->setObjectName(QStringLiteral("lServerName"));
  QFont bold = m_server->font();
  bold.setBold(true);
  m_server->setFont(bold);
  layout->addWidget(m_server);
  auto *grid = new QGridLayout;
  const char *names[] = {"Listings", "Adverts", "Sales", "Photos", "Media", "Activity"};
  for (int i = 0; i < 6; ++i) {
    const QString name = QString::fromLatin1(names[i]);
    auto *caption = new QLabel(name, this);
    auto *gauge = new QProgressBar(this);
    gauge->setObjectName(QStringLiteral("gg") + name);
    gauge->setTextVisible(false);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("l") + name);
    label->setMinimumWidth(110);
    grid->addWidget(caption, i, 0);
    grid->addWidget(gauge, i, 1);
    grid->addWidget(label, i, 2);
    m_panels.append({gauge, label});
  }
  layout->addLayout(grid);
  m_media = new QLabel(this);
  m_media->setObjectName(QStringLiteral("lMediaExtraInfo"));
  m_media->hide();
  layout->addWidget(m_media);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("bCancel"));
  layout->addWidget(m_cancel, 0, Qt::AlignRight);
  resize(460, sizeHint().height());
}

void TfSyncroServerProgress::Setup(const QString &serverName, const QList<int> &counts) {
  m_server->setText(serverName);
  for (int i = 0; i < m_panels.size(); ++i) {
    // A list shorter than the panels counts as -1, "Skipping". The range below ends at 1 at least,
    // because a QProgressBar whose range is 0 to 0 shows a moving busy bar.
    const int n = counts.value(i, -1);
    m_panels[i].gauge->setRange(0, qMax(1, n));
    m_panels[i].gauge->setValue(0);
    m_panels[i].label->setText(n < 0 ? QStringLiteral("Skipping") : QStringLiteral("0 of %1").arg(n));
  }
}

void TfSyncroServerProgress::Show(const TSyncroServerProgressState::Steps &steps) {
  for (int i = 0; i < m_panels.size() && i < steps.steps.size(); ++i) {
    const TSyncroServerProgressState::Step &s = steps.steps.at(i);
    // A step not yet reported has a total of 0; skipping it keeps the range and label that Setup
    // gave the panel.
    if (!s.begun)
      continue;
    Panel &p = m_panels[i];
    p.gauge->setRange(0, int(s.total));
    p.gauge->setValue(int(s.done));
    if (s.done > 0)
      p.label->setText(s.done >= s.total ? QStringLiteral("Task Complete")
                                         : QStringLiteral("%1 of %2").arg(s.done).arg(s.total));
  }
  if (!steps.mediaInfo.isEmpty()) {
    m_media->setText(steps.mediaInfo);
    m_media->show();
  }
}

// The window is closed by the read-in, not by the user: closing it, or Escape, asks to cancel
// while the read-in runs.
void TfSyncroServerProgress::reject() {}

void SyncroServerProgressStart(QWidget *parent) {
  SyncroServerProgressStop();
  fSyncroServerProgress = new TfSyncroServerProgress(parent);
}

void SyncroServerProgressStop() {
  // Deleting the window clears the QPointer, so stopping twice, or with no window made, does
  // nothing.
  if (fSyncroServerProgress) {
    fSyncroServerProgress->hide();
    delete fSyncroServerProgress.data();
  }
}

}  // namespace kivo

#include "moc_SyncroServerProgress.cpp"
