// KivoUtil's main window.
#include "kivoutil/VDUtilities.h"

#include "kivoutil/NewRemoteControl.h"

#include "ui_VDUtilities.h"
#include "ui_main.h"

#include "archive/RestoreJournal.h"
#include "common/BlankTables.h"
#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/ShippedFiles.h"
#include "common/SingleInstance.h"
#include "common/Useful.h"
#include "common/schema/Tables.h"
#include "data/core/StarterCodeLists.h"
#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/MaintenanceLock.h"
#include "kivoutil/About.h"
#include "kivoutil/BackupProgress.h"
#include "kivoutil/BurnBackup.h"
#include "kivoutil/RestoreBlankDataFile.h"
#include "kivoutil/main.h"
#include "ui/JobRunner.h"
#include "ui/UpdateVendara.h"
#include "ui/UsefulUi.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace kivo::kivoutil {

// Drives the main window of the utilities. The rebuild, upgrade, lock-file and blank-table
// commands first call RefuseWhileKivoRuns, which either refuses or lets them go on with the
// maintenance lock in m_lock, and ReleaseData gives it up afterwards unless the window for single
// tables is still open. When switches were given, the first show event starts Timer1, and
// RunSwitchJobs then runs the same commands and ends the program with an exit code. The base class
// leaves the data folder and the code rows to TfVendaraUtilities.
TfBaseUtilities::TfBaseUtilities(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TfBaseUtilities), m_switches(ParseSwitches(arguments)) {
  ui->setupUi(this);
  ui->gbAdvanced->hide();
  ui->FileMask->hide();
  ui->SPartDir->setText(DefaultProgramFolder());
  m_backupIni = std::make_unique<IniFile>(BackupSettingsFile());
  // The removable-media folder is where backups go unless told otherwise (never the multimedia
  // folder, which holds the office's own files).
  ui->eBackupMedia->setText(m_backupIni->readString(QStringLiteral("DefaultLocations"), QStringLiteral("BackupMedia"),
                                                    RemovableMediaFolder()));
  // ProgramFolder reads the SPartDir field, so that field has to be filled before this line.
  const QString newDat = ProgramFolder() + QStringLiteral("NewDat");
  if (!QDir().mkpath(newDat))
    showMessage(QStringLiteral("An Error occured while trying to create: ") + newDat);

  // The field is put into its folder form when editing ends, so what the user sees matches what
  // ProgramFolder returns.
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

  // Media backup and restore.
  ui->cbMultiVolume->setChecked(true);
  ui->eVolumeSize->setText(QStringLiteral("1457000"));
  // Digits only; the pattern also accepts an empty field, so whoever reads the size must allow for
  // one.
  ui->eVolumeSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
  // The box was ticked before this connection, so the handler first runs when the state changes
  // later.
  connect(ui->cbMultiVolume, &QCheckBox::toggled, this, [this](bool on) {
    for (QWidget *w : {static_cast<QWidget *>(ui->eVolumeSize), static_cast<QWidget *>(ui->sbSetFloppy),
                       static_cast<QWidget *>(ui->sbSetLS120), static_cast<QWidget *>(ui->sbSetZip)})
      w->setVisible(on);
  });
  connect(ui->sbSetFloppy, &QToolButton::clicked, this,
          [this] { ui->eVolumeSize->setText(QStringLiteral("1457000")); });
  connect(ui->sbSetLS120, &QToolButton::clicked, this,
          [this] { ui->eVolumeSize->setText(QStringLiteral("125000000")); });
  connect(ui->sbSetZip, &QToolButton::clicked, this, [this] { ui->eVolumeSize->setText(QStringLiteral("100000000")); });
  connect(ui->bbBackup, &QPushButton::clicked, this, [this] { BackupCommand(); });
  connect(ui->bbRestore, &QPushButton::clicked, this, [this] { RestoreCommand(); });

  connect(ui->bBackupReports, &QPushButton::clicked, this, [this] { BackupReportsOrLetters(false); });
  connect(ui->bBackupLetters, &QPushButton::clicked, this, [this] { BackupReportsOrLetters(true); });
  connect(ui->bbBackupInternet, &QPushButton::clicked, this, &TfBaseUtilities::OffsiteBackupCommand);
  connect(ui->bbBurnBackup, &QPushButton::clicked, this, &TfBaseUtilities::BurnBackupCommand);
  connect(ui->bRemoteControl, &QPushButton::clicked, this, [this] {
    TfRemoteControlNew wizard(this);
    wizard.exec();
  });
  connect(ui->bbInstallTightVNC, &QPushButton::clicked, this, [this] {
    ui->gbAdvanced->hide();
    ui->bbAdvanced->show();
    InstallRemoteControlProgram();
  });
  ui->bbVendaraUpdate->setToolTip(
      QStringLiteral("<b>Latest Version</b><br>This will connect through the internet to download the most "
                     "up-to-date version of Vendara.  Check the Vendara Blog for the latest features (off the main "
                     "screen)"));
  connect(ui->bbVendaraUpdate, &QPushButton::clicked, this,
          [] { UpdateVendaraViaInternet(kivoIni().GetUserTempDir()); });
  // Code rows are added only after a complete upgrade. AddCodeRows does nothing in the base class,
  // and the derived window supplies the work.
  connect(ui->Reread, &QPushButton::clicked, this, [this] {
    if (UpgradeDataFiles())
      AddCodeRows();
  });
  connect(ui->bbRestoreBlankFile, &QPushButton::clicked, this, &TfBaseUtilities::RestoreBlankDataFileCommand);

  // Only set up here; showEvent starts it. The short delay lets the window appear before the jobs
  // begin, and the value they return becomes the program's exit code.
  Timer1.setSingleShot(true);
  Timer1.setInterval(100);
  connect(&Timer1, &QTimer::timeout, this, [this] { QCoreApplication::exit(RunSwitchJobs()); });
  ResetStatus();
}

TfBaseUtilities::~TfBaseUtilities() {
  // Widgets can still emit signals while they are destroyed, and the connected handlers use `ui`.
  // The connections are cut first so that none of them runs on a half-deleted window.
  disconnectChildrenFrom(this);
  // The form is also a Qt child of this window. Deleting it here takes it off the parent's list,
  // so it is not deleted a second time.
  delete m_rebuildForm;
  delete m_backupProgress;
  delete ui;
}

// Kept out of the base constructor because GetDataFolder is supplied by the derived class, and a
// virtual call does not reach that class while the base is being built. The derived constructor
// calls this.
void TfBaseUtilities::FinishCreate() { ui->eDataLocation->setText(GetDataFolder()); }

QString TfBaseUtilities::ProgramFolder() const { return CheckAppendBackSlash(ui->SPartDir->text()); }

void TfBaseUtilities::ResetStatus() {
  ui->mess->setText(QStringLiteral("Ready"));
  for (QProgressBar *bar : {ui->ProgressBar1, ui->ProgressBar2}) {
    // The range is set again each time because UpgradeDataFiles changes that of ProgressBar2 to
    // suit the number of tables.
    bar->setRange(1, 10001);
    bar->setValue(1);
    // Empty and without a figure: "0%" beside "Ready" after a finished run reads as nothing done.
    bar->setTextVisible(false);
  }
}

void TfBaseUtilities::PlaceOnScreen() {
  // Whole and centred on the screen it opens on, whatever the window manager would choose.
  const QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  // The window manager's frame is not known before the window is shown: room is kept for one.
  const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(8, 32);
  // The frame is taken off the room first: on a free area of 1366 by 768 with a frame of 8 by 32,
  // the content may be at most 1358 by 736.
  resize(size().boundedTo(area.size() - frame));
  const QSize whole = size() + frame;
  // move() places the outer frame, so the centring uses the size with the frame. A window of 800
  // by 600 is 808 by 632 in all, and on 1366 by 768 its corner goes 279 to the right and 68 down.
  move(area.x() + (area.width() - whole.width()) / 2, area.y() + (area.height() - whole.height()) / 2);
}

void TfBaseUtilities::showEvent(QShowEvent *event) {
  // Show events come again whenever the window is hidden and shown. Placing it only once keeps a
  // position the user chose.
  if (!m_shownOnce)
    PlaceOnScreen();
  QMainWindow::showEvent(event);
  if (!m_shownOnce && (m_switches.upgrade || m_switches.reindex))
    Timer1.start();
  // Set last because both tests above need the old value; otherwise the switch jobs would not
  // start.
  m_shownOnce = true;
}

// Names the workstations in place of the general opening and keeps the rest of the refusal.
// "Vendara has been detected in memory, close it and retry" with one workstation A becomes
// "Vendara is open on the workstation A: close it there and retry".
QString OpenElsewhereRefusal(const QString &refusal, const QStringList &workstations) {
  static const QString detected = QStringLiteral("Vendara has been detected in memory, close it");
  // The opening must match exactly, because the text is cut by its length below; any other refusal
  // goes back unchanged.
  if (workstations.isEmpty() || !refusal.startsWith(detected))
    return refusal;
  const QString where = workstations.size() == 1
                            ? QStringLiteral("the workstation %1").arg(workstations.constFirst())
                            : QStringLiteral("the workstations %1").arg(workstations.join(QStringLiteral(", ")));
  return QStringLiteral("Vendara is open on %1: close it there").arg(where) + refusal.mid(detected.size());
}

// True means refused, with the message already shown, so the caller just returns. After false the
// lock may be held in m_lock, and the caller must see to it that ReleaseData runs.
bool TfBaseUtilities::RefuseWhileKivoRuns(const QString &refusal) {
  // Held already (the window for single tables is open): only a Kivo started here since counts.
  if (m_lock && m_lock->held()) {
    if (!IsKivoRunning(GetDataFolder()))
      return false;
    showMessage(refusal);
    return true;
  }
  // A Kivo on this machine gets the plain refusal at once, since there is no other workstation to
  // name.
  if (IsKivoRunning(GetDataFolder())) {
    showMessage(refusal);
    return true;
  }
  // This call also takes the lock: when it returns false, m_lock normally holds the data for the
  // command that follows.
  if (IsMainProgramRunning(GetDataFolder(), m_lock)) {
    // On an office server the workstations still connected are named.
    QStringList elsewhere;
    try {
      if (db::aliasExists(GetAliasName()))
        elsewhere = db::sharedUseWorkstations(GetAliasName());
    } catch (const db::DbError &e) {
      // A failed listing only costs the names: `elsewhere` stays empty and the plain refusal is
      // shown.
      qWarning("The workstations using the data could not be listed: %s", qPrintable(e.message()));
    }
    showMessage(OpenElsewhereRefusal(refusal, elsewhere));
    return true;
  }
  return false;
}

void TfBaseUtilities::ReleaseData() {
  // The window for single tables keeps the data until it closes.
  if (m_rebuildForm && m_rebuildForm->isVisible())
    return;
  // Harmless when nothing is held, so it may run more than once for one command.
  m_lock.reset();
}

TMainForm *TfBaseUtilities::EnsureRebuildForm() {
  // Made at first use and kept for later runs, so the connection below is made once.
  if (!m_rebuildForm) {
    m_rebuildForm = new TMainForm(this);
    // QDialog hides itself before it emits finished, so ReleaseData no longer sees the form as
    // visible and gives up the lock.
    connect(m_rebuildForm, &QDialog::finished, this, [this] { ReleaseData(); });
  }
  return m_rebuildForm;
}

bool TfBaseUtilities::RebuildDataFiles() {
  // The rebuild rewrites every table: never under a running Kivo.
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return false;
  const auto release = qScopeGuard([this] { ReleaseData(); });
  // Set only past the refusal, which lets RunSwitchJobs tell a run that was refused from one that
  // ran and failed.
  m_reindexRan = true;
  // A failure here is reported but does not stop the rebuild.
  if (!DeleteCounterFiles(GetAliasName()))
    showMessage(QStringLiteral("The Deletion of the Internal Counters for the datafiles failed"));
  DeleteWorkFiles(GetDataFolder());
  EnsureRebuildForm()->show();
  m_rebuildForm->FillAliases({GetAliasName()});
  // The alias has to be listed and chosen before RebuildAllFiles.
  m_rebuildForm->ChooseAlias(GetAliasName());
  ui->mess->setText(QStringLiteral("Rebuilding the data files"));
  const bool ok = m_rebuildForm->RebuildAllFiles();
  // The lines are copied out before the form closes.
  const QStringList log = m_rebuildForm->LogLines();
  m_rebuildForm->close();
  // A log that cannot be written is reported, but the result stays that of the rebuild.
  if (!SaveLog(ProgramFolder() + QStringLiteral("indexlog.txt"), log))
    showMessage(
        QStringLiteral("The log could not be written to %1").arg(ProgramFolder() + QStringLiteral("indexlog.txt")));
  ResetStatus();
  return ok;
}

void TfBaseUtilities::RebuildWithOptions() {
  // No scope guard follows here, unlike in the other commands: the lock is to outlive this method,
  // and the form's finished signal releases it.
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return;
  // The data stays held while the window is open.
  EnsureRebuildForm()->FillAliases();
  m_rebuildForm->show();
  if (m_rebuildForm->ui->AliasCombo->count() > 0)
    m_rebuildForm->ChooseAlias(m_rebuildForm->ui->AliasCombo->itemText(0));
}

void TfBaseUtilities::DeleteLockFilesCommand() {
  // Asked before the guard, so a No ends the command without the lock having been taken.
  if (!confirm(QStringLiteral("Are you sure you want to delete the Lock Files\nWarning: this could be dangerous - "
                              "particularly on a network!")))
    return;
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return;
  const auto release = qScopeGuard([this] { ReleaseData(); });
  // Each file that could not be deleted gets its own message, and the clean-up goes on.
  for (const QString &file : DeleteLockFiles(db::GetBDEAliasPath(GetAliasName())))
    showMessage(QStringLiteral("Failed to delete\n") + file);
  for (const char *sub : {"priv", "priv2"}) {
    const QString folder = ProgramFolder() + QLatin1String(sub);
    if (QDir(folder).exists())
      DeleteAllFilesInDirectory(folder);
  }
}

bool TfBaseUtilities::UpgradeDataFiles() {
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return false;
  const auto release = qScopeGuard([this] { ReleaseData(); });
  if (!confirm(QStringLiteral("Do you want to upgrade your data files?")))
    return false;
  DeleteWorkFiles(GetDataFolder());
  const QString alias = GetAliasName();
  try {
    // Tested before any table is changed, because an older program does not know the layout of
    // newer data.
    if (DataNewerThanProgram(alias)) {
      showMessage(QStringLiteral("The data files are of a newer version (%1) than this program knows (%2). Install "
                                 "the newer Vendara Utilities before upgrading them.")
                      .arg(db::schemaVersion(alias))
                      .arg(schema::kSchemaVersion));
      return false;
    }
  } catch (const db::DbError &e) {
    showMessage(e.message());
    return false;
  }
  // A data folder holding none of the tables is new: its tables are made blank first, as Kivo
  // makes them at its first start, so the upgrade and the code rows find them.
  try {
    const QList<db::TableDef> described = db::registry().tablesOf(alias);
    // One existing table is enough for the folder to count as old. A table missing from such a
    // folder is therefore not made at this point.
    const bool newFolder = std::none_of(described.begin(), described.end(),
                                        [&](const db::TableDef &t) { return db::tableExists(alias, t.sqlName()); });
    if (newFolder && !described.isEmpty()) {
      ui->mess->setText(QStringLiteral("Making the tables of a new data folder"));
      // With them the starter code lists and tips, as Kivo gives a folder it makes (its start
      // finds this folder made and its version recorded, so gives them no more).
      QString starterListsError;
      // The tables, the starter lists and the schema version are made under one lock, so no other
      // user of that lock meets the folder half made.
      db::withSchemaLock(alias, [&] {
        createBlankTables(alias);
        if (alias.compare(schema::kKivoAlias, Qt::CaseInsensitive) == 0)
          starterListsError = InstallStarterCodeLists(ShippedDataFolder()).error;
        upgradeSchema(alias, true);
      });
      // Shown only after the schema lock is released, so an unanswered message does not keep
      // others waiting. Missing starter lists do not stop the upgrade.
      if (!starterListsError.isEmpty())
        showMessage(starterListsError);
    }
  } catch (const db::DbError &e) {
    showMessage(QStringLiteral("The tables of the new data folder could not be made\n") + e.message());
    return false;
  }
  ui->mess->setText(QStringLiteral("Preparing to update data files"));
  if (!DeleteCounterFiles(alias))
    showMessage(QStringLiteral("The Deletion of the Internal Counters for the datafiles failed"));
  ui->mess->setText(QStringLiteral("Updating Data Files"));
  const QList<db::TableDef> tables = db::registry().tablesOf(alias);
  // With one table or none the subtraction gives 0 or -1; the maximum is then held at 1 so that it
  // does not fall below the minimum.
  ui->ProgressBar2->setRange(1, std::max<int>(1, int(tables.size()) - 1));
  ui->ProgressBar2->setValue(1);
  ui->ProgressBar2->setTextVisible(true);
  // Covers every way out from here on. Scope guards run in reverse order, so the status is reset
  // before the data is released.
  const auto reset = qScopeGuard([this] { ResetStatus(); });
  // On this thread: each table's upgrade says what failed as it goes.
  JobView view;
  view.show = [this](const ProgressState::Snapshot &s) { ui->ProgressBar2->setValue(1 + int(s.done)); };
  bool upgraded = true;
  runJobHere(view, [&](ProgressSink &progress) {
    for (qsizetype i = 0; i < tables.size(); ++i) {
      // The first table that fails ends the loop, and the later ones are left untouched. The
      // return leaves only the job, so `upgraded` carries the outcome to the method.
      if (!UpgradeTable(tables[i].name())) {
        upgraded = false;
        return;
      }
      progress.report(i + 1, tables.size());
    }
  });
  // The numbered steps below work on upgraded tables, so they do not run after a failure.
  if (!upgraded)
    return false;
  try {
    // The numbered steps of the stored version (indexes and rows later versions added).
    upgradeSchema(alias, false);
  } catch (const db::DbError &e) {
    showMessage(QStringLiteral("Exception on the upgrade steps\n") + e.message());
    return false;
  }
  return true;
}

bool TfBaseUtilities::UpgradeTable(const QString &table) {
  const db::TableRebuild r = db::upgradeTable(GetAliasName(), table);
  if (r.ok)
    return true;
  showMessage(QStringLiteral("Exception on ") + table + QLatin1Char('\n') + r.message);
  return false;
}

// True stands for "nothing to add"; TfVendaraUtilities replaces this with the real rows.
bool TfBaseUtilities::AddCodeRows() { return true; }

void TfBaseUtilities::BurnBackupCommand() {
  TfBurnBackupWizard wizard(this);
  // The data folder comes from the field on the window, while the alias comes from GetAliasName.
  wizard.ShowBurnWizard(BurnBackupGroups(BurnFoldersFromSettings(ui->eDataLocation->text(), GetAliasName())));
}

void TfBaseUtilities::RestoreBlankDataFileCommand() {
  if (RefuseWhileKivoRuns(kContinueRefusal))
    return;
  const auto release = qScopeGuard([this] { ReleaseData(); });
  TfRestoreBlankDataFile dialog(this);
  // exec() returns only when the dialog closes, so the guard above keeps the data held for as many
  // tables as the user replaces.
  dialog.exec();
}

// Upgrades before it rebuilds when both switches are set, and a failed upgrade does not keep the
// rebuild from running. The result is 0 only if every job asked for succeeded, otherwise 1.
int TfBaseUtilities::RunSwitchJobs() {
  Timer1.stop();
  int code = 0;
  if (m_switches.upgrade) {
    // The switch upgrades the formats alone: the product's code rows come only after the button.
    if (UpgradeDataFiles())
      showMessage(QStringLiteral("Re-Read File Formats Done"));
    else
      code = 1;
  }
  if (m_switches.reindex) {
    // Cleared first, so that an earlier rebuild in this session is not taken for this one.
    m_reindexRan = false;
    if (RebuildDataFiles()) {
      showMessage(QStringLiteral("ReIndex Done"));
    } else {
      code = 1;
      // A run that was refused has said so; one that ran and failed says where to read why.
      if (m_reindexRan)
        messageDlg(QStringLiteral("The ReIndex did not repair everything. The log %1 says which tables and what to "
                                  "do.")
                       .arg(ProgramFolder() + QStringLiteral("indexlog.txt")),
                   MsgType::Warning, Ok);
    }
  }
  return code;
}

TfVendaraUtilities::TfVendaraUtilities(const QStringList &arguments, QWidget *parent)
    : TfBaseUtilities(arguments, parent) {
  m_archiveName = QStringLiteral("VendaraBackup.Bck");
  setWindowTitle(QStringLiteral("Vendara Datafile Utilities"));
  // Called here because GetDataFolder of this class can be reached now that the base is complete.
  FinishCreate();
  // A restore cut short (this program killed half-way) is finished or undone before anything else.
  if (const QString restore = FinishInterruptedRestore(GetDataFolder()); !restore.isEmpty())
    showMessage(restore);
  const QString media = kivoIni().GetMediaDir();
  if (!media.isEmpty())
    QDir().mkpath(media);
}

bool TfVendaraUtilities::AddCodeRows() {
  try {
    // The number of rows added is not needed: finding them all present is as good as adding them.
    AddMissingCodeRows();
    return true;
  } catch (const db::DbError &e) {
    // The error stops here as a message, because the button's handler that calls this does not
    // catch it.
    showMessage(e.message());
    return false;
  }
}

QString TfVendaraUtilities::GetDataFolder() { return db::GetBDEAliasPath(QStringLiteral("Kivo")); }

}  // namespace kivo::kivoutil

#include "moc_VDUtilities.cpp"
