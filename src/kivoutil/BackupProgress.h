// TfBackupProgress "Progress": the small window in which a media backup or restore runs, with
// its progress, the volume prompts and a Cancel that stops the work at its next block.
#pragma once

#include "archive/BackupFile.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

namespace Ui {
class TfBackupProgress;
}

namespace kivo::kivoutil {

class TfBackupProgress : public QDialog {
  Q_OBJECT
public:
  explicit TfBackupProgress(QWidget *parent = nullptr);
  ~TfBackupProgress() override;

  // Prepares the archive's folder (DoDeleteFiles), then packs the files; true when the archive
  // was written whole.
  bool BackupToMedia(const QStringList &files, const QString &archivePath, qint64 volumeSize);
  // Unpacks the archive into the folder; true when all of it came out.
  bool RestoreFromMedia(const QString &archivePath, const QString &folder, const QString &caption = QString());

  // The cancel question was answered Yes.
  bool Cancelled() const { return m_cancel; }
  TBackupFile &BackupFile1() { return m_backupFile; }
  // The last error the archive reported (shown to the user already).
  QString LastError() const { return m_lastError; }

  Ui::TfBackupProgress *ui;

Q_SIGNALS:
  // The window has shown how far the work has come.
  void progressShown(int percent);

protected:
  void showEvent(QShowEvent *event) override;
  void reject() override;

private:
  void Run();
  void ShowProgress(int percent, const QString &filename);
  void CancelClick();

  enum class Mode { Backup, Restore };
  Mode m_mode = Mode::Backup;
  bool m_cancel = false;
  QString m_destination;
  QStringList m_files;
  QString m_archive;
  QString m_restoreFolder;
  QString m_lastError;
  TBackupFile m_backupFile;
  QTimer Timer1;
};

}  // namespace kivo::kivoutil
