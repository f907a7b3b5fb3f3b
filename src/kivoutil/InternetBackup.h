// TfInternetBackup "Offsite Internet Backup": the data zipped and uploaded into the office's
// folder on the backup server, the backups kept there listed, pruned, deleted, and one brought
// back and restored. Transfers run on a worker thread; the window stays live meanwhile.
#pragma once

#include "kivoutil/OffsiteBackup.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfInternetBackup;
}

namespace kivo::kivoutil {

class TfInternetBackup : public QDialog {
  Q_OBJECT
public:
  // `programFolder` holds "Backup/" and "Restore"; `finishRestore` completes a restore from a
  // folder (the main window's FinishRestore).
  TfInternetBackup(QString programFolder, QString dataFolder, std::function<bool(const QString &)> finishRestore,
                   QWidget *parent = nullptr);
  ~TfInternetBackup() override;

  // Sets the folders and the account and shows the window modally.
  void Run(const QString &alias, const QString &company, const QString &branch);
  // Sets them without showing the window (tests).
  void Prepare(const QString &alias, const QString &company, const QString &branch);
  // A backup was uploaded while the window was open.
  bool Uploaded() const { return m_uploaded; }

  bool Login();
  void Logout();
  bool Refresh();
  bool Backup();
  bool Restore();
  bool DeleteSelected();

  Ui::TfInternetBackup *ui;
  // How the password is asked for (tests replace it).
  std::function<bool(QString &password)> askPassword;

private:
  void Log(const QString &line);
  void UpdateActions();
  void EncryptClicked();
  // Runs the work off the GUI thread, showing its progress, until it ends.
  bool RunTransfer(const std::function<bool()> &work);

  QString m_programFolder;
  QString m_dataFolder;
  std::function<bool(const QString &)> m_finishRestore;
  QString m_alias;
  QString m_company;
  QString m_office;
  QString m_password;
  OffsiteAccount m_account;
  std::unique_ptr<OffsiteFtp> m_ftp;
  bool m_connected = false;
  bool m_busy = false;
  bool m_uploaded = false;
};

}  // namespace kivo::kivoutil
