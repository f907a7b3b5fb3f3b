// The window of a media backup or restore.
#include "kivoutil/BackupProgress.h"

#include "ui_BackupProgress.h"

#include "common/Dialogs.h"
#include "maintenance/DeleteFiles.h"
#include "ui/JobRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace kivo::kivoutil {

TfBackupProgress::TfBackupProgress(QWidget *parent) : QDialog(parent), ui(new Ui::TfBackupProgress) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_backupFile.setBackupTitle(QStringLiteral("Vendara"));
  m_backupFile.setBackupMode(bmAll);
  m_backupFile.setCompressionLevel(clMax);
  m_backupFile.setRestoreMode(rmAll);
  m_backupFile.setMaxSize(0);
  m_backupFile.setSetArchiveFlag(false);
  m_backupFile.setRestoreFullPath(false);
  m_backupFile.setSaveFileID(false);
  m_backupFile.OnNeedDisk = [this](TBackupFile &, quint16 diskId, bool &cont) {
    cont = messageDlg(QStringLiteral("Please insert disk %1 and click OK to continue").arg(diskId),
                      MsgType::Information, OkCancel) == Ok;
    if (!cont || m_mode != Mode::Backup)
      return;
    // The volumes this backup wrote stay when the "disk" is the same folder.
    const QFileInfo archive(m_archive);
    QStringList keep{archive.fileName()};
    for (int volume = 2; volume < diskId; ++volume)
      keep << archive.completeBaseName() + QStringLiteral(".%1").arg(volume, 3, 10, QLatin1Char('0'));
    cont = DoDeleteFiles(m_destination, m_backupFile.MaxSize(), keep);
  };
  m_backupFile.OnError = [this](TBackupFile &, int, const QString &errString) {
    m_lastError = errString;
    showMessage(errString);
  };
  Timer1.setSingleShot(true);
  Timer1.setInterval(300);
  connect(&Timer1, &QTimer::timeout, this, &TfBackupProgress::Run);
  connect(ui->bbCancel, &QPushButton::clicked, this, &TfBackupProgress::CancelClick);
}

TfBackupProgress::~TfBackupProgress() { delete ui; }

bool TfBackupProgress::BackupToMedia(const QStringList &files, const QString &archivePath, qint64 volumeSize) {
  m_mode = Mode::Backup;
  setWindowTitle(QStringLiteral("Backing Up Data"));
  m_destination = QFileInfo(archivePath).absolutePath();
  m_backupFile.setMaxSize(qint32(volumeSize));
  m_files = files;
  m_archive = archivePath;
  if (!DoDeleteFiles(m_destination, volumeSize))
    return false;
  return exec() == Yes;
}

bool TfBackupProgress::RestoreFromMedia(const QString &archivePath, const QString &folder, const QString &caption) {
  m_mode = Mode::Restore;
  setWindowTitle(caption.isEmpty() ? QStringLiteral("Restoring Data") : caption);
  m_archive = archivePath;
  m_restoreFolder = folder;
  return exec() == Yes;
}

void TfBackupProgress::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  m_cancel = false;
  m_lastError.clear();
  ui->ProgressBar1->setValue(0);
  ui->ProgressBar1->setVisible(true);
  ui->lbPleaseWait->setText(QStringLiteral("Please Wait...."));
  ui->bbCancel->setEnabled(true);
  Timer1.start();
}

namespace {

// The runner's sink, cancelled also once the user confirmed the window's Cancel.
class ConfirmedCancel final : public ProgressSink {
public:
  ConfirmedCancel(ProgressSink &shown, const bool &confirmed) : m_shown(shown), m_confirmed(confirmed) {}
  void report(qint64 done, qint64 total, const QString &text) override { m_shown.report(done, total, text); }
  void setText(const QString &text) override { m_shown.setText(text); }
  bool cancelled() const override { return m_confirmed || m_shown.cancelled(); }

private:
  ProgressSink &m_shown;
  const bool &m_confirmed;
};

}  // namespace

void TfBackupProgress::ShowProgress(int percent, const QString &filename) {
  ui->ProgressBar1->setVisible(percent < 100);
  ui->ProgressBar1->setValue(qBound(0, percent, 100));
  ui->lbPleaseWait->setText(percent < 100 ? QFileInfo(filename).fileName() : QString());
  Q_EMIT progressShown(percent);
}

void TfBackupProgress::Run() {
  Timer1.stop();
  if (m_backupFile.Busy())
    return;
  // On this thread: the archive asks for each next volume (and for room on it) and shows its
  // errors while it works. The window is this modal dialog, whose Cancel asks first.
  JobView view;
  view.window = this;
  view.windowCancelsItself = true;
  view.show = [this](const ProgressState::Snapshot &s) { ShowProgress(int(s.done), s.text); };
  bool ok = false;
  runJobHere(view, [this, &ok](ProgressSink &progress) {
    ConfirmedCancel sink(progress, m_cancel);
    ok = m_mode == Mode::Backup ? m_backupFile.Backup(m_files, m_archive, sink)
                                : m_backupFile.Restore(m_archive, m_restoreFolder, sink);
  });
  done(ok && !m_cancel ? Yes : No);
}

void TfBackupProgress::CancelClick() {
  if (!m_backupFile.Busy()) {
    m_cancel = true;
    Timer1.stop();
    done(No);
    return;
  }
  if (confirm(QStringLiteral("Are you sure you wish to cancel"))) {
    // The work stops at its next block and the window closes with its answer.
    m_cancel = true;
    ui->bbCancel->setEnabled(false);
  }
}

void TfBackupProgress::reject() {
  // Escape and the title bar ask like Cancel; the window closes when the work has stopped.
  CancelClick();
}

}  // namespace kivo::kivoutil

#include "moc_BackupProgress.cpp"
