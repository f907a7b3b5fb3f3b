// KivoUtil's main window: the commands over the data folder, the switches and the check that
// Kivo does not run. The product's window (VendaraUtilities.h) says where the data lies.
#pragma once

#include "kivoutil/UtilityTasks.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

namespace Ui {
class TfBaseUtilities;
}

namespace kivo {
class IniFile;
}

namespace kivo::kivoutil {

class TMainForm;
class TfBackupProgress;

class TfBaseUtilities : public QMainWindow {
  Q_OBJECT
public:
  explicit TfBaseUtilities(const QStringList &arguments, QWidget *parent = nullptr);
  ~TfBaseUtilities() override;

  virtual QString GetDataFolder() = 0;
  virtual QString GetAliasName() = 0;

  // The program folder ("Vendara Dir"), with a trailing "/".
  QString ProgramFolder() const;
  const Switches &SwitchFlags() const { return m_switches; }
  QString ArchiveName() const { return m_archiveName; }
  void ResetStatus();

  // True when a Kivo uses the data: shows `refusal` then. Otherwise the data is held for this
  // program until ReleaseData().
  bool RefuseWhileKivoRuns(const QString &refusal);
  void ReleaseData();

  // "Rebuild Data files / Reindex": counters reset, work files gone, every table rebuilt, the log
  // saved as "indexlog.txt". True when every table ended clean.
  bool RebuildDataFiles();
  // "Reread Data Files": every described table brought to its description, then the numbered
  // upgrade steps; refused while Kivo runs and for data newer than this program. True when it ran
  // to the end.
  bool UpgradeDataFiles();
  // Brings one table to its description; false (after "Exception on " + its name) when it fails,
  // the table then as it was.
  bool UpgradeTable(const QString &table);
  // "Restore Blank Data File": the chooser, under the check that Kivo does not run.
  void RestoreBlankDataFileCommand();
  // "Rebuild With Options": the window for single tables.
  void RebuildWithOptions();
  // "Delete Lock Files".
  void DeleteLockFilesCommand();
  // The switch jobs, upgrade first; the program's exit code (0 when all went well).
  int RunSwitchJobs();
  TMainForm *RebuildForm() const { return m_rebuildForm; }

  // "Backup": the data to the backup media as one archive, checked after it is written; true
  // when it was written and checked.
  bool BackupCommand();
  // "Restore": the media's archive into the restore folder, then FinishRestore.
  bool RestoreCommand();
  // Puts a restore unpacked in `folder` in place of the data, all or nothing, then rebuilds and
  // reindexes every table; true when the data is now the restored data.
  bool FinishRestore(const QString &folder);
  // "Backup Reports" and "Backup Letters": the folder's files zipped into the program folder's
  // "Backup" and the zip copied to the backup media.
  void BackupReportsOrLetters(bool letters);
  // "Offsite Internet Backup": the window on the office's folder of the backup server.
  void OffsiteBackupCommand();
  // "Backup to CD Wizard": the groups zipped and written to a CD.
  void BurnBackupCommand();
  // The progress window of backups and restores, made on first use and kept.
  TfBackupProgress *BackupProgress();

  Ui::TfBaseUtilities *ui;

protected:
  // What the product adds after an upgrade: its code rows. False (after a message) on failure.
  virtual bool AddCodeRows();
  // Fills what needs the subclass: "Data Location". Called at the end of its constructor.
  void FinishCreate();
  void showEvent(QShowEvent *event) override;
  // Centres the window, whole, on the screen's area free of panels.
  void PlaceOnScreen();
  QString m_archiveName = QStringLiteral("Unspecified.bak");

private:
  TMainForm *EnsureRebuildForm();

  Switches m_switches;
  std::unique_ptr<IniFile> m_backupIni;
  std::unique_ptr<db::MaintenanceLock> m_lock;
  TMainForm *m_rebuildForm = nullptr;
  TfBackupProgress *m_backupProgress = nullptr;
  QTimer Timer1;
  bool m_shownOnce = false;
  bool m_reindexRan = false;  // the last full run got past the guard against a running Kivo
};

// The product's window: the data of the alias "KIVO".
class TfVendaraUtilities : public TfBaseUtilities {
  Q_OBJECT
public:
  explicit TfVendaraUtilities(const QStringList &arguments, QWidget *parent = nullptr);
  QString GetDataFolder() override;
  QString GetAliasName() override { return QStringLiteral("KIVO"); }

protected:
  bool AddCodeRows() override;
};

inline const QString kBackupRefusal =
    QStringLiteral("Vendara has been detected in memory, close it before attempting to retry the Backup Process");
inline const QString kRestoreRefusal =
    QStringLiteral("Vendara has been detected in memory, close it before attempting to retry the Restore Process");
inline const QString kContinueRefusal =
    QStringLiteral("Vendara has been detected in memory, close it before attempting to continue");

// A refusal above for Kivo open on other workstations of an office server, naming them: "Vendara
// is open on the workstations A, B: close it there before attempting to continue". The refusal
// as it stands when none is named.
QString OpenElsewhereRefusal(const QString &refusal, const QStringList &workstations);

}  // namespace kivo::kivoutil
