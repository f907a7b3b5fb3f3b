// TfInternetBackup "Offsite Internet Backup": the data zipped and uploaded into the office's
// folder on the backup server, the backups kept there listed, pruned, deleted, and one brought
// back and restored. Transfers run on a worker thread; the window stays live meanwhile, and while
// one runs its close button reads "Cancel": it, the close box and Escape stop the transfer (a
// cancelled upload leaves nothing on the server, a cancelled download nothing in the restore
// folder) and the log says so.
//
// The zip password is kept in the user's keyring (ZipPasswordStore), under the office's server
// folder. Without a keyring it is asked for once each time the window opens and kept in memory
// only. A password that older copies kept in kivo.ini ([InternetBackup] Password, scrambled) is
// still used: moved into the keyring when there is one, otherwise left there untouched.
#pragma once

#include "kivoutil/OffsiteBackup.h"
#include "kivoutil/ZipPasswordStore.h"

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

  // Sets the folders, the account and the zip password and shows the window modally.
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
  // Where the zip password is kept: the user's keyring (tests replace it before Prepare).
  std::shared_ptr<ZipPasswordStore> passwordStore;

protected:
  void reject() override;

private:
  void Log(const QString &line);
  void UpdateActions();
  void EncryptClicked();
  // The zip password from the keyring, or the one older copies left in kivo.ini (moved into the
  // keyring when there is one).
  void LoadPassword();
  // Keeps a password typed in: in the keyring when there is one, else in memory only.
  void KeepPassword(const QString &password);
  // The zip password for a backup or restore with encryption on, asked for when none is known
  // yet; false when the question was declined.
  bool PasswordForZip(QString &password);
  // Takes note of the store's answer: the first NoKeyring tells the window once that the password
  // is not saved. True when the keyring answered.
  bool KeyringAnswered(ZipPasswordStore::Answer answer);
  // The bar between commands, done, failed or cancelled: at 0 and empty, showing no figure.
  void ShowBarAtRest();
  enum class Outcome { Done, Failed, Cancelled };
  enum class Work { Zip, Transfer };
  // Work off the GUI thread: reports to the sink and checks its cancel; false with the error set
  // when it fails.
  using WorkFunction = std::function<bool(ProgressSink &progress)>;
  // Runs the work on a worker until it ends or is cancelled, its texts logged and its progress
  // shown as they come: a zip's (made or unpacked) share on a bar of 100, or a transfer's bytes.
  // A failure shows `error` to the user; a cancel only ends it.
  Outcome RunWork(Work kind, const WorkFunction &work, QString &error);
  // An FTP step of m_ftp as such work, its status lines logged and its bytes shown.
  Outcome RunTransfer(const std::function<bool()> &work);

  QString m_programFolder;
  QString m_dataFolder;
  std::function<bool(const QString &)> m_finishRestore;
  QString m_alias;
  QString m_company;
  QString m_office;
  QString m_password;
  QString m_passwordKey;      // the keyring key; empty until Prepare gives the office
  bool m_keyring = true;      // false once the keyring failed to answer: not asked again
  bool m_legacyKept = false;  // the password from kivo.ini, left there for want of a keyring
  OffsiteAccount m_account;
  std::unique_ptr<OffsiteFtp> m_ftp;
  bool m_connected = false;
  bool m_busy = false;
  bool m_uploaded = false;
};

}  // namespace kivo::kivoutil
