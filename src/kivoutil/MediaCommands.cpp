// KivoUtil's media backup and restore commands.
#include "kivoutil/VDUtilities.h"

#include "ui_VDUtilities.h"

#include "common/Dialogs.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Snapshot.h"
#include "kivoutil/BackupProgress.h"
#include "kivoutil/InternetBackup.h"
#include "kivoutil/MediaBackup.h"
#include "maintenance/DeleteFiles.h"
#include "ui/CopyFilesForm.h"
#include "ui/JobRunner.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace kivo::kivoutil {

namespace {

// A work folder of the user's own for the snapshot and the check of the written archive.
std::unique_ptr<QTemporaryDir> makeWorkFolder() {
  // Tries the user's own temp folder first, then the system's. The QTemporaryDir deletes itself
  // with all its contents when the returned pointer goes, so the caller must hold it for as long
  // as it needs the files.
  QString base = kivoIni().GetUserTempDir();
  if (base.isEmpty() || !QDir().mkpath(base))
    base = QDir::tempPath();
  auto dir = std::make_unique<QTemporaryDir>(CheckAppendBackSlash(base) + QStringLiteral("kivoutil-backup-XXXXXX"));
  // The second attempt drops the chosen base and the name pattern and lets Qt pick its default
  // place.
  if (!dir->isValid())
    dir = std::make_unique<QTemporaryDir>();
  return dir;
}

// The data lies on an office server, whose snapshot is one consistent state however many
// workstations write meanwhile.
bool onOfficeServer(const QString &alias) {
  // The alias is looked up first, so engineOf is asked only about one that exists. An unknown
  // alias counts as a data folder and gets the stricter rule.
  return db::aliasExists(alias) && db::engineOf(alias) == db::Engine::PostgreSQL;
}

}  // namespace

// Made on first use and then kept, so writing a backup, reading it back and restoring all go
// through the same object.
TfBackupProgress *TfBaseUtilities::BackupProgress() {
  if (!m_backupProgress)
    m_backupProgress = new TfBackupProgress(this);
  return m_backupProgress;
}

// True only once the archive has been written, unpacked again and compared with its sources. Every
// earlier exit returns false and leaves the LastBackup entry as it was.
bool TfBaseUtilities::BackupCommand() {
  // An office server's backup reads one consistent snapshot while the workstations work on; a data
  // folder's files are backed up only while no Kivo uses them.
  if (!onOfficeServer(GetAliasName()) && RefuseWhileKivoRuns(kBackupRefusal))
    return false;
  // Set up only after the refusal above, so a refused command releases nothing. From here on every
  // return, early or not, runs it.
  const auto release = qScopeGuard([this] {
    ReleaseData();
    ResetStatus();
  });
  if (messageDlg(QStringLiteral("Corvel Systems Recommend that you have more than\rone set of backup disks and you "
                                "alternate these\r\rInsert Disk One of the backup set\r\rDo you wish to continue?"),
                 MsgType::Confirmation, OkCancel) != Ok)
    return false;
  const QString dataFolder = ui->eDataLocation->text();
  const QString media = CheckAppendBackSlash(ui->eBackupMedia->text().trimmed());
  // The first problem found wins: the media's place, then the volume size, then making the folder.
  // The folder is made last, so a media path that was refused is not created on disk.
  QString problem = CheckBackupMedia(media, dataFolder, ProgramFolder());
  QString sizeError;
  const qint64 volumeSize = ParseVolumeSize(ui->eVolumeSize->text(), ui->cbMultiVolume->isChecked(), &sizeError);
  // Only a negative size is an error. With multi-volume off the result is 0 whatever the field
  // holds; with it on, a text such as "abc" gives -1 and fills sizeError.
  if (problem.isEmpty() && volumeSize < 0)
    problem = sizeError;
  if (problem.isEmpty() && !QDir().mkpath(media))
    problem = QStringLiteral("The Backup Media %1 could not be created").arg(media);
  if (!problem.isEmpty()) {
    messageDlg(problem, MsgType::Error, Ok);
    return false;
  }
  // Comes before DataFilesToBackup lists the folder, so what is deleted here cannot end up in the
  // list.
  DeleteWorkFiles(dataFolder);

  // The data as one consistent state, never the live files.
  ui->mess->setText(QStringLiteral("Taking a snapshot of the data"));
  // Holds the snapshot, the copy of the settings and the unpacked check until the function
  // returns; all three then go with it, on failure too.
  const auto work = makeWorkFolder();
  const QString snapshot = work->filePath(kSnapshotName);
  try {
    db::takeSnapshot(GetAliasName(), snapshot);
  } catch (const db::DbError &e) {
    messageDlg(QStringLiteral("Backup Failed\n") + e.message(), MsgType::Error, Ok);
    return false;
  }
  QStringList files{snapshot};
  files << DataFilesToBackup(dataFolder, kBackupFileMask, GetAliasName());
  // The settings as they are now, so the archive is checked against what it took.
  const QString ini = work->filePath(QStringLiteral("kivo.ini"));
  // Listed only once it is copied: CompareRestored expects every listed file in the archive, so an
  // installation without a kivo.ini must not list one.
  if (QFileInfo(KivoIniFileName()).isFile() && QFile::copy(KivoIniFileName(), ini))
    files << ini;

  const QString archive = media + ArchiveName();
  ui->mess->setText(QStringLiteral("Backing Up Data"));
  bool ok = BackupProgress()->BackupToMedia(files, archive, volumeSize);
  QString why;
  if (ok) {
    // The archive as written must give back every file it took.
    ui->mess->setText(QStringLiteral("Checking the backup"));
    // A subfolder of its own, because the snapshot and kivo.ini in the work folder have the same
    // names as the unpacked files. Unpacked beside them, they would collide with the very files
    // they are to be compared with.
    const QString check = work->filePath(QStringLiteral("check"));
    ok = QDir().mkdir(check) && BackupProgress()->RestoreFromMedia(archive, check, QStringLiteral("Checking Backup"));
    if (ok) {
      // Names the first file that differs. In the other failures `why` stays empty and the message
      // is the plain "Backup Failed".
      const QString differs = CompareRestored(files, check);
      if (!differs.isEmpty()) {
        ok = false;
        why = QStringLiteral("%1 does not read back as it was written").arg(differs);
      }
    }
  }
  if (!ok) {
    messageDlg(why.isEmpty() ? QStringLiteral("Backup Failed") : QStringLiteral("Backup Failed\n") + why,
               MsgType::Error, Ok);
    return false;
  }
  showMessage(QStringLiteral("Backup Successful"));
  kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"),
                        QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
  IniFile(BackupSettingsFile()).writeString(QStringLiteral("DefaultLocations"), QStringLiteral("BackupMedia"), media);
  return true;
}

// Unpacks the archive into a folder of its own and leaves the data alone up to the last line; only
// FinishRestore replaces anything.
bool TfBaseUtilities::RestoreCommand() {
  if (RefuseWhileKivoRuns(kRestoreRefusal))
    return false;
  // FinishRestore has a guard that releases too, so on the full path ReleaseData runs twice and
  // must bear the second call.
  const auto release = qScopeGuard([this] {
    ReleaseData();
    ResetStatus();
  });
  if (messageDlg(QStringLiteral("This will replace the current data\rwith the data on the floppy disks. All work which "
                                "\rhas been done since the backup was taken will be deleted\rARE YOU REALLY SURE"),
                 MsgType::Warning, OkCancel) != Ok)
    return false;
  // Appended directly, so the data location must end in a separator: "/data/" gives
  // "/data/restore".
  const QString folder = ui->eDataLocation->text() + QStringLiteral("restore");
  const QString archive = FindRestoreArchive(CheckAppendBackSlash(ui->eBackupMedia->text().trimmed()), ArchiveName());
  if (archive.isEmpty()) {
    showMessage(QStringLiteral("Could not find any file to restore"));
    return false;
  }
  // Emptied first: nothing of an earlier, declined restore comes in with this one.
  if (!PrepareRestoreFolder(folder)) {
    messageDlg(QStringLiteral("Error, could not create resotre path: %1").arg(folder), MsgType::Error, Ok);
    return false;
  }
  // The date shown is the archive file's modification time, not something read from inside the
  // archive.
  const QString created = QFileInfo(archive).lastModified().toString(QStringLiteral("dddd dd/MM/yyyy"));
  if (!confirm(QStringLiteral("Backup was created %1, continue?").arg(created)))
    return false;
  ui->mess->setText(QStringLiteral("Restoring Data"));
  if (!BackupProgress()->RestoreFromMedia(archive, folder)) {
    messageDlg(QStringLiteral("For some reason the restore was unsuccessful, Either the user pressed cancel or some "
                              "unknown error occured"),
               MsgType::Error, Ok);
    return false;
  }
  return FinishRestore(folder);
}

// The second half of a restore, shared by RestoreCommand and the offsite form, which calls it
// through a callback. It therefore checks for a running Kivo itself and relies on nothing but the
// unpacked folder.
bool TfBaseUtilities::FinishRestore(const QString &folder) {
  // Replaces the data: never under a running Kivo (held already when the restore command runs).
  if (RefuseWhileKivoRuns(kRestoreRefusal))
    return false;
  const auto release = qScopeGuard([this] { ReleaseData(); });
  if (!confirm(QStringLiteral("The data files were successfully restored to the tempory direcotry: ") + folder +
               QStringLiteral("\n\nDo you wish to complete the Restore Process?")))
    return false;
  ui->mess->setText(QStringLiteral("Copying Files..."));
  // One step only: the bar stays at 0 while CompleteRestore works and jumps to full when it
  // succeeds.
  ui->ProgressBar2->setRange(0, 1);
  ui->ProgressBar2->setValue(0);
  ui->ProgressBar2->setTextVisible(true);
  const RestoreOutcome outcome = CompleteRestore(folder, ui->eDataLocation->text(), GetAliasName());
  if (!outcome.ok) {
    messageDlg(
        outcome.error + QStringLiteral("\n\nNothing of the data was changed. The restored files stay in ") + folder,
        MsgType::Error, Ok);
    // Called here because this function's guard only releases the data, and the offsite route has
    // no outer guard in this file to reset the status.
    ResetStatus();
    return false;
  }
  ui->ProgressBar2->setValue(1);
  // The counters go on from the restored rows.
  if (!DeleteCounterFiles(GetAliasName()))
    showMessage(QStringLiteral("The Deletion of the Internal Counters for the datafiles failed"));
  // Runs only after the new data is in place. Counter files that could not be deleted are reported
  // but do not stop it.
  RebuildDataFiles();
  return true;
}

void TfBaseUtilities::OffsiteBackupCommand() {
  // Gives the trimmed value of a one-field query.
  const auto field = [this](const QString &statement) {
    try {
      return db::OpenQueryField(statement, GetAliasName()).toString().trimmed();
    } catch (const db::DbError &) {
      return QString();  // read errors are passed over: the names are then empty
    }
  };
  const QString company = field(QStringLiteral("Select CompanyName from System"));
  QString branch = field(QStringLiteral("Select SperName from System"));
  if (company.isEmpty())
    showMessage(QStringLiteral("Critical error - backup will not work correctly"));
  if (branch.isEmpty()) {
    showMessage(
        QStringLiteral("No branch office is set in the System file, so the backups go into the folder "
                       "\"office\". Please call Vendara support to have it set."));
    branch = QStringLiteral("office");
  }
  // The form gets FinishRestore as a callback, so a downloaded backup passes the same checks and
  // question as one from media. The captured `this` outlives the form, which is local to this
  // call.
  TfInternetBackup form(
      ProgramFolder(), ui->eDataLocation->text(), [this](const QString &folder) { return FinishRestore(folder); },
      this);
  form.Run(GetAliasName(), company, branch);
  // Asked of the form because closing it does not by itself mean that a backup went out.
  if (form.Uploaded())
    kivoIni().writeString(QStringLiteral("KivoUtil"), QStringLiteral("LastBackup"),
                          QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

// Zips the letters or the reports into the program's Backup folder, then copies that zip to the
// media. The flag picks the ini key, the file pattern and the zip name together.
void TfBaseUtilities::BackupReportsOrLetters(bool letters) {
  const auto ready = qScopeGuard([this] { ui->mess->setText(QStringLiteral("Ready")); });
  const QString media = CheckAppendBackSlash(ui->eBackupMedia->text().trimmed());
  // The empty text is tested on its own, since an empty QDir path means the current directory,
  // which would pass as existing.
  if (ui->eBackupMedia->text().trimmed().isEmpty() || !QDir(media).exists()) {
    messageDlg(QStringLiteral("Backup Media Location does not exist"), MsgType::Error, Ok);
    return;
  }
  const QString setting =
      kivoIni().readString(QStringLiteral("setup"), letters ? QStringLiteral("WPDir") : QStringLiteral("ReportsDir"));
  const QString source = setting.trimmed().isEmpty() ? QString() : MapWindowsPath(setting);
  const QString pattern = letters ? QStringLiteral("*.*") : QStringLiteral("*.qr2");
  const QString zipName = letters ? QStringLiteral("Letters.zip") : QStringLiteral("Reports.zip");
  const QString backupFolder = ProgramFolder() + QStringLiteral("Backup/");
  QDir().mkpath(backupFolder);
  const QString zipPath = backupFolder + zipName;
  // Must go before zipping: a source that is unset, missing or has no matching file makes no zip,
  // and an old one left here would then be copied as if it were new.
  QFile::remove(zipPath);
  if (!source.isEmpty() && QDir(source).exists()) {
    ui->mess->setText(QStringLiteral("Zipping ") + zipName);
    // On a worker behind the cancellable please-wait window: a large folder of letters takes a
    // while. A cancel leaves no zip and ends the command.
    QString error;
    bool zipped = false;
    // The job fills `zipped` and `error` by reference; they are read after runJob returns. Its
    // result only tells a cancel, which needs no message, from a failure.
    const JobEnd end = runJob(pleaseWaitView(QStringLiteral("Zipping ") + zipName), [&](ProgressSink &progress) {
      zipped = ZipFolder(source, pattern, zipPath, &error, progress);
    });
    if (!zipped) {
      if (end != JobEnd::Cancelled)
        messageDlg(error, MsgType::Error, Ok);
      return;
    }
  }
  const QFileInfo zip(zipPath);
  // No zip at this point means there was nothing to back up, which ends the command without a
  // message.
  if (!zip.isFile())
    return;
  // In bytes, and used twice: as the largest zip accepted and as the amount passed to
  // DoDeleteFiles. A zip of exactly 1457000 still goes on; one byte more stops here, and the zip
  // stays in the Backup folder to be copied by hand.
  constexpr qint64 floppy = 1457000;
  if (zip.size() > floppy) {
    showMessage(zipPath + QStringLiteral("\nIs too big to fit onto a single floppy disk, you will need do something "
                                         "about it manually"));
    return;
  }
  // Any answer but No goes on.
  if (messageDlg(
          QStringLiteral("If you are using removable media please insert it into the disk drive now and click OK"),
          MsgType::Confirmation, YesNo) == No)
    return;
  // Comes before the copy, and a false result ends the command with nothing copied.
  if (!DoDeleteFiles(media, floppy))
    return;
  try {
    CopyThisSingleFile(zipPath, media + zipName);
  } catch (const EInOutError &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
}

}  // namespace kivo::kivoutil
