// KivoUtil's main window.
#include "kivoutil/VDUtilities.h"

#include "ui_VDUtilities.h"
#include "ui_main.h"

#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "db/MaintenanceLock.h"
#include "kivoutil/About.h"
#include "kivoutil/main.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QScopeGuard>
#include <QUrl>

namespace kivo::kivoutil {

TfBaseUtilities::TfBaseUtilities(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TfBaseUtilities), m_switches(ParseSwitches(arguments)) {
  ui->setupUi(this);
  ui->gbAdvanced->hide();
  ui->FileMask->hide();
  ui->SPartDir->setText(DefaultProgramFolder());
  m_backupIni = std::make_unique<IniFile>(BackupSettingsFile());
  // The removable-media folder of the settings is where backups go unless told otherwise.
  ui->eBackupMedia->setText(m_backupIni->readString(QStringLiteral("DefaultLocations"), QStringLiteral("BackupMedia"),
                                                    kivoIni().GetMediaDir()));
  const QString newDat = ProgramFolder() + QStringLiteral("NewDat");
  if (!QDir().mkpath(newDat))
    showMessage(QStringLiteral("An Error occured while trying to create: ") + newDat);

  connect(ui->SPartDir, &QLineEdit::editingFinished, this,
          [this] { ui->SPartDir->setText(CheckAppendBackSlash(ui->SPartDir->text())); });
  connect(ui->Rebuild, &QPushButton::clicked, this, [this] { RebuildDataFiles(); });
  connect(ui->RebuildOptions, &QPushButton::clicked, this, &TfBaseUtilities::RebuildWithOptions);
  connect(ui->bbLock, &QPushButton::clicked, this, &TfBaseUtilities::DeleteLockFilesCommand);
  connect(ui->bbViewLog, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("indexlog.txt"))); });
  connect(ui->bbAdvanced, &QPushButton::clicked, this, [this] {
    ui->bbAdvanced->hide();
    ui->gbAdvanced->show();
  });
  connect(ui->bbAbout, &QPushButton::clicked, this, [this] { ShowAbout(this); });

  // Commands whose work comes with later versions: there, but not to be pressed yet.
  for (QWidget *w : {static_cast<QWidget *>(ui->bbBackup), static_cast<QWidget *>(ui->bbRestore),
                     static_cast<QWidget *>(ui->cbMultiVolume), static_cast<QWidget *>(ui->sbSetFloppy),
                     static_cast<QWidget *>(ui->sbSetLS120), static_cast<QWidget *>(ui->sbSetZip),
                     static_cast<QWidget *>(ui->eVolumeSize)})
    NotYetAvailable(w, QStringLiteral("Backup and restore to media"));
  NotYetAvailable(ui->bBackupReports, QStringLiteral("Backup Reports"));
  NotYetAvailable(ui->bBackupLetters, QStringLiteral("Backup Letters"));
  NotYetAvailable(ui->bbBackupInternet, QStringLiteral("Offsite Internet Backup"));
  NotYetAvailable(ui->bbBurnBackup, QStringLiteral("Backup to CD Wizard"));
  NotYetAvailable(ui->bRemoteControl, QStringLiteral("Allow Remote Control"));
  NotYetAvailable(ui->bbInstallTightVNC, QStringLiteral("Install Tight VNC"));
  NotYetAvailable(ui->bbVendaraUpdate, QStringLiteral("Update Vendara"));
  NotYetAvailable(ui->Reread, QStringLiteral("Reread Data Files"));
  NotYetAvailable(ui->bbRestoreBlankFile, QStringLiteral("Restore Blank Data File"));

  Timer1.setSingleShot(true);
  Timer1.setInterval(100);
  connect(&Timer1, &QTimer::timeout, this, [this] { QCoreApplication::exit(RunSwitchJobs()); });
  ResetStatus();
}

TfBaseUtilities::~TfBaseUtilities() {
  delete m_rebuildForm;
  delete ui;
}

void TfBaseUtilities::NotYetAvailable(QWidget *control, const QString &what) {
  control->setEnabled(false);
  control->setToolTip(QStringLiteral("%1 is not available in this version yet.").arg(what));
}

void TfBaseUtilities::FinishCreate() { ui->eDataLocation->setText(GetDataFolder()); }

QString TfBaseUtilities::ProgramFolder() const { return CheckAppendBackSlash(ui->SPartDir->text()); }

void TfBaseUtilities::ResetStatus() {
  ui->mess->setText(QStringLiteral("Ready"));
  for (QProgressBar *bar : {ui->ProgressBar1, ui->ProgressBar2}) {
    bar->setRange(1, 10001);
    bar->setValue(1);
  }
}

void TfBaseUtilities::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (!m_shownOnce && (m_switches.upgrade || m_switches.reindex))
    Timer1.start();
  m_shownOnce = true;
}

bool TfBaseUtilities::RefuseWhileKivoRuns(const QString &refusal) {
  if (IsMainProgramRunning(GetDataFolder(), m_lock)) {
    showMessage(refusal);
    return true;
  }
  return false;
}

void TfBaseUtilities::ReleaseData() { m_lock.reset(); }

bool TfBaseUtilities::RebuildDataFiles() {
  // The rebuild rewrites every table: never under a running Kivo.
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return false;
  const auto release = qScopeGuard([this] { ReleaseData(); });
  if (!DeleteCounterFiles(GetAliasName()))
    showMessage(QStringLiteral("The Deletion of the Internal Counters for the datafiles failed"));
  DeleteWorkFiles(GetDataFolder());
  if (!m_rebuildForm)
    m_rebuildForm = new TMainForm(this);
  m_rebuildForm->show();
  m_rebuildForm->FillAliases({GetAliasName()});
  m_rebuildForm->ChooseAlias(GetAliasName());
  ui->mess->setText(QStringLiteral("Rebuilding the data files"));
  const bool ok = m_rebuildForm->RebuildAllFiles();
  const QStringList log = m_rebuildForm->LogLines();
  m_rebuildForm->close();
  if (!SaveLog(ProgramFolder() + QStringLiteral("indexlog.txt"), log))
    showMessage(
        QStringLiteral("The log could not be written to %1").arg(ProgramFolder() + QStringLiteral("indexlog.txt")));
  ResetStatus();
  return ok;
}

void TfBaseUtilities::RebuildWithOptions() {
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return;
  if (!m_rebuildForm) {
    m_rebuildForm = new TMainForm(this);
    // The data stays held while the window is open.
    connect(m_rebuildForm, &QDialog::finished, this, [this] { ReleaseData(); });
  }
  m_rebuildForm->FillAliases();
  m_rebuildForm->show();
  if (m_rebuildForm->ui->AliasCombo->count() > 0)
    m_rebuildForm->ChooseAlias(m_rebuildForm->ui->AliasCombo->itemText(0));
}

void TfBaseUtilities::DeleteLockFilesCommand() {
  if (!confirm(QStringLiteral("Are you sure you want to delete the Lock Files\nWarning: this could be dangerous - "
                              "particularly on a network!")))
    return;
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return;
  const auto release = qScopeGuard([this] { ReleaseData(); });
  for (const QString &file : DeleteLockFiles(db::GetBDEAliasPath(GetAliasName())))
    showMessage(QStringLiteral("Failed to delete\n") + file);
  for (const char *sub : {"priv", "priv2"}) {
    const QString folder = ProgramFolder() + QLatin1String(sub);
    if (QDir(folder).exists())
      DeleteAllFilesInDirectory(folder);
  }
}

int TfBaseUtilities::RunSwitchJobs() {
  Timer1.stop();
  int code = 0;
  if (m_switches.upgrade) {
    // The table-format upgrade comes with a later version: say so rather than report it done.
    showMessage(QStringLiteral("Reread Data Files is not available in this version yet."));
    code = 1;
  }
  if (m_switches.reindex) {
    if (RebuildDataFiles())
      showMessage(QStringLiteral("ReIndex Done"));
    else
      code = 1;
  }
  return code;
}

TfVendaraUtilities::TfVendaraUtilities(const QStringList &arguments, QWidget *parent)
    : TfBaseUtilities(arguments, parent) {
  m_archiveName = QStringLiteral("VendaraBackup.Bck");
  setWindowTitle(QStringLiteral("Vendara Datafile Utilities"));
  FinishCreate();
  const QString media = kivoIni().GetMediaDir();
  if (!media.isEmpty())
    QDir().mkpath(media);
}

QString TfVendaraUtilities::GetDataFolder() { return db::GetBDEAliasPath(QStringLiteral("Kivo")); }

}  // namespace kivo::kivoutil
