#include "exchange/SyncroServerProgress.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

QPointer<TfSyncroServerProgress> fSyncroServerProgress;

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
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("bCancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
  layout->addWidget(cancel, 0, Qt::AlignRight);
  resize(460, sizeHint().height());
}

void TfSyncroServerProgress::Setup(const QString &serverName, const QList<int> &counts) {
  m_server->setText(serverName);
  for (int i = 0; i < m_panels.size(); ++i) {
    const int n = counts.value(i, -1);
    m_panels[i].gauge->setRange(0, qMax(1, n));
    m_panels[i].gauge->setValue(0);
    m_panels[i].label->setText(n < 0 ? QStringLiteral("Skipping") : QStringLiteral("0 of %1").arg(n));
  }
}

void TfSyncroServerProgress::SetPanel(int panel) { m_current = qBound(0, panel, int(m_panels.size()) - 1); }

void TfSyncroServerProgress::Begin(int count) {
  m_panels[m_current].gauge->setRange(0, count);
  m_panels[m_current].gauge->setValue(0);
}

void TfSyncroServerProgress::Step() {
  Panel &p = m_panels[m_current];
  p.gauge->setValue(p.gauge->value() + 1);
  p.label->setText(p.gauge->value() >= p.gauge->maximum()
                       ? QStringLiteral("Task Complete")
                       : QStringLiteral("%1 of %2").arg(p.gauge->value()).arg(p.gauge->maximum()));
  QApplication::processEvents();
}

void TfSyncroServerProgress::SetMediaInfo(const QString &text) {
  m_media->setText(text);
  m_media->show();
  QApplication::processEvents();
}

void TfSyncroServerProgress::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    m_cancelled = true;
    return;
  }
  QDialog::keyPressEvent(event);
}

// The window is closed by the read-in, not by the user: closing it asks to cancel.
void TfSyncroServerProgress::reject() { m_cancelled = true; }

void SyncroServerProgressStart(QWidget *parent) {
  SyncroServerProgressStop();
  fSyncroServerProgress = new TfSyncroServerProgress(parent);
  fSyncroServerProgress->setWindowModality(Qt::ApplicationModal);
  fSyncroServerProgress->show();
  QApplication::processEvents();
}

void SyncroServerProgressStop() {
  if (fSyncroServerProgress) {
    fSyncroServerProgress->hide();
    delete fSyncroServerProgress.data();
  }
}

}  // namespace kivo

#include "moc_SyncroServerProgress.cpp"
