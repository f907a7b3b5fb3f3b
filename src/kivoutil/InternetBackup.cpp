// The offsite backup window.
#include "kivoutil/InternetBackup.h"

#include "ui_InternetBackup.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "db/DbError.h"
#include "db/Snapshot.h"
#include "kivoutil/BackupPassword.h"
#include "kivoutil/MediaBackup.h"
#include "ui/JobRunner.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

namespace kivo::kivoutil {

namespace {
const QString kSection = QStringLiteral("InternetBackup");
// The zip password as older copies kept it, scrambled in kivo.ini.
const QString kLegacyPasswordKey = QStringLiteral("Password");

// The hourglass while a command runs, put back also after an error.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// An error is read under the ordinary cursor, also while a command's hourglass is up.
void showError(const QString &text) {
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const auto back = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  messageDlg(text, MsgType::Error, Ok);
}
}  // namespace

TfInternetBackup::TfInternetBackup(QString programFolder, QString dataFolder,
                                   std::function<bool(const QString &)> finishRestore, QWidget *parent)
    : QDialog(parent),
      ui(new Ui::TfInternetBackup),
      m_programFolder(std::move(programFolder)),
      m_dataFolder(std::move(dataFolder)),
      m_finishRestore(std::move(finishRestore)) {
  ui->setupUi(this);
  askPassword = [this](QString &password) { return TfBackupPassword::Ask(this, password); };
  passwordStore = std::make_shared<KeyringZipPasswordStore>();
  connect(ui->bLogin, &QPushButton::clicked, this, [this] { Login(); });
  connect(ui->bLogout, &QPushButton::clicked, this, &TfInternetBackup::Logout);
  connect(ui->bRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(ui->bBackup, &QPushButton::clicked, this, [this] { Backup(); });
  connect(ui->bRestore, &QPushButton::clicked, this, [this] { Restore(); });
  connect(ui->bDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(ui->bBackupAndGo, &QPushButton::clicked, this, [this] {
    if (Login() && Backup()) {
      raise();
      activateWindow();
      showMessage(QStringLiteral("Task Complete"));
    }
  });
  connect(ui->cbEncrypt, &QCheckBox::clicked, this, &TfInternetBackup::EncryptClicked);
  connect(ui->lbBackups, &QListWidget::currentRowChanged, this, &TfInternetBackup::UpdateActions);
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::reject);
  ShowBarAtRest();
  UpdateActions();
}

void TfInternetBackup::ShowBarAtRest() {
  // Empty and without a figure: "0%" beside a transfer just finished would read as nothing sent.
  ui->ProgressBar1->setValue(0);
  ui->ProgressBar1->setTextVisible(false);
}

TfInternetBackup::~TfInternetBackup() { delete ui; }

void TfInternetBackup::Prepare(const QString &alias, const QString &company, const QString &branch) {
  m_alias = alias;
  m_company = ServerFolderName(company);
  m_office = ServerFolderName(branch);
  // A server password typed into the settings by hand goes to the keyring (or, without one, is
  // kept scrambled) from now on.
  for (const QString &key : {QStringLiteral("ServerPassword"), QStringLiteral("CustomerPassword")})
    SettingsPasswordSecret(kivoIni(), kSection, key);
  m_account = OffsiteAccountFor(company, kivoIni());
  LoadPassword();
}

void TfInternetBackup::LoadPassword() {
  m_password.clear();
  m_legacyKept = false;
  m_passwordKey = m_company.isEmpty() || m_office.isEmpty() ? QString() : ZipPasswordKey(m_company, m_office);
  const bool wanted = kivoIni().readBool(kSection, QStringLiteral("UsePassword"), false);
  const QString legacy = ReadSettingsPassword(kivoIni().readString(kSection, kLegacyPasswordKey)).plain;
  if (!legacy.isEmpty()) {
    m_password = legacy;
    // Without a keyring it stays where it is, never written again: removing it could leave the
    // office unable to open its older backups.
    m_legacyKept = true;
    if (!m_passwordKey.isEmpty() && m_keyring && KeyringAnswered(passwordStore->write(m_passwordKey, legacy))) {
      kivoIni().deleteKey(kSection, kLegacyPasswordKey);
      m_legacyKept = false;
    }
  } else if (wanted && !m_passwordKey.isEmpty() && m_keyring) {
    QString stored;
    const ZipPasswordStore::Answer answer = passwordStore->read(m_passwordKey, stored);
    if (answer == ZipPasswordStore::Answer::Done)
      m_password = stored;
    else
      KeyringAnswered(answer);
  }
  // Without a keyring encryption stays on: the password is asked for when a zip needs it.
  ui->cbEncrypt->setChecked(wanted && (!m_password.isEmpty() || !m_keyring));
}

bool TfInternetBackup::KeyringAnswered(ZipPasswordStore::Answer answer) {
  if (answer != ZipPasswordStore::Answer::NoKeyring)
    return true;
  if (m_keyring) {
    m_keyring = false;
    Log(m_legacyKept
            ? QStringLiteral("No keyring is available on this computer: the zip password saved in kivo.ini is used, "
                             "and a new password would not be saved.")
            : QStringLiteral("No keyring is available on this computer, so the zip password cannot be saved: it "
                             "will be asked for each time this window is opened."));
  }
  return false;
}

void TfInternetBackup::KeepPassword(const QString &password) {
  m_password = password;
  if (m_passwordKey.isEmpty() || !m_keyring)
    return;
  KeyringAnswered(password.isEmpty() ? passwordStore->remove(m_passwordKey)
                                     : passwordStore->write(m_passwordKey, password));
}

bool TfInternetBackup::PasswordForZip(QString &password) {
  if (m_password.isEmpty()) {
    QString typed;
    if (!askPassword(typed) || typed.isEmpty()) {
      Log(QStringLiteral("No zip password was given, so nothing was done."));
      return false;
    }
    KeepPassword(typed);
  }
  password = m_password;
  return true;
}

void TfInternetBackup::Run(const QString &alias, const QString &company, const QString &branch) {
  Prepare(alias, company, branch);
  exec();
}

void TfInternetBackup::Log(const QString &line) { ui->mLog->appendPlainText(line); }

void TfInternetBackup::UpdateActions() {
  const bool selected = ui->lbBackups->currentItem() != nullptr;
  ui->bLogin->setEnabled(!m_busy && !m_connected);
  ui->bBackupAndGo->setEnabled(!m_busy && !m_connected);
  ui->bLogout->setEnabled(!m_busy && m_connected);
  ui->bBackup->setEnabled(!m_busy && m_connected);
  ui->bRefresh->setEnabled(!m_busy && m_connected);
  ui->bRestore->setEnabled(!m_busy && m_connected && selected);
  ui->bDelete->setEnabled(!m_busy && m_connected && selected);
  // The password of the zip under way is taken: it is not changed while a transfer runs.
  ui->cbEncrypt->setEnabled(!m_busy);
}

void TfInternetBackup::reject() {
  // A transfer under way is cancelled, never left running behind a closed window.
  if (!m_busy)
    QDialog::reject();
}

namespace {
// Passes a job's reports on, each new text also to the log: every file's turn is logged, not only
// those the window happens to show.
class LoggingProgress final : public ProgressSink {
public:
  LoggingProgress(ProgressSink &inner, std::function<void(const QString &)> log)
      : m_inner(inner), m_log(std::move(log)) {}
  void report(qint64 done, qint64 total, const QString &text = QString()) override {
    if (!text.isEmpty())
      m_log(text);
    m_inner.report(done, total, text);
  }
  void setText(const QString &text) override {
    m_log(text);
    m_inner.setText(text);
  }
  bool cancelled() const override { return m_inner.cancelled(); }

private:
  ProgressSink &m_inner;
  std::function<void(const QString &)> m_log;
};

// Says "Transferring %d bytes" once a transfer's size is known, unless the client said it already
// (an upload does, before it starts; a download learns its size from the server).
class AnnouncedTransfer final : public ProgressSink {
public:
  explicit AnnouncedTransfer(ProgressSink &inner) : m_inner(inner) {}
  void report(qint64 done, qint64 total, const QString &text = QString()) override {
    if (total > 0 && !m_announced)
      setText(QStringLiteral("Transferring %1 bytes").arg(total));
    m_inner.report(done, total, text);
  }
  void setText(const QString &text) override {
    m_announced = m_announced || text.startsWith(QLatin1String("Transferring "));
    m_inner.setText(text);
  }
  bool cancelled() const override { return m_inner.cancelled(); }

private:
  ProgressSink &m_inner;
  bool m_announced = false;
};
}  // namespace

TfInternetBackup::Outcome TfInternetBackup::RunWork(Work kind, const WorkFunction &work, QString &error) {
  QMutex mutex;
  QStringList pending;
  const auto logPending = [&] {
    QStringList lines;
    {
      QMutexLocker lock(&mutex);
      lines.swap(pending);
    }
    for (const QString &l : std::as_const(lines))
      Log(l);
  };
  m_busy = true;
  UpdateActions();
  // The work runs on a worker; its progress and log lines are shown here as they come.
  JobView view;
  if (isVisible()) {
    // The window stays live: its close button becomes the work's Cancel, and the close box and
    // Escape cancel too.
    view.window = this;
    view.cancelButtons << ui->bClose;
    ui->bClose->setText(QStringLiteral("Cancel"));
  }
  if (kind == Work::Zip)
    ui->ProgressBar1->setMaximum(100);
  ui->ProgressBar1->setTextVisible(true);
  view.show = [&](const ProgressState::Snapshot &s) {
    logPending();
    if (s.total <= 0)
      return;
    if (kind == Work::Zip) {
      ui->ProgressBar1->setValue(int(std::clamp<qint64>(s.done * 100 / s.total, 0, 100)));
      return;
    }
    // The bar counts kilobytes of a transfer too large for it to count bytes.
    const qint64 unit = s.total > INT_MAX ? 1024 : 1;
    ui->ProgressBar1->setMaximum(int(s.total / unit));
    ui->ProgressBar1->setValue(int(std::min(s.done, s.total) / unit));
    ui->lProgress->setText(QStringLiteral("Transferring %1").arg(s.done));
  };
  bool ok = false;
  const JobEnd end = runJob(view, [&](ProgressSink &progress) {
    LoggingProgress logging(progress, [&](const QString &line) {
      QMutexLocker lock(&mutex);
      pending << line;
    });
    ok = work(logging);
  });
  logPending();
  ui->lProgress->setText(QStringLiteral("Progress Comment"));
  ShowBarAtRest();
  ui->bClose->setText(QStringLiteral("Close"));
  m_busy = false;
  UpdateActions();
  // A cancel that came after the work was complete changes nothing: it is done.
  if (ok)
    return Outcome::Done;
  if (end == JobEnd::Cancelled)
    return Outcome::Cancelled;
  showError(error);
  return Outcome::Failed;
}

TfInternetBackup::Outcome TfInternetBackup::RunTransfer(const std::function<bool()> &work) {
  QString error;
  const Outcome end = RunWork(
      Work::Transfer,
      [&](ProgressSink &logged) {
        // The client's status lines go to the log with the bytes it reports.
        AnnouncedTransfer progress(logged);
        m_ftp->onStatus = [&progress](const QString &line) { progress.setText(line); };
        m_ftp->progress = &progress;
        const auto unhook = qScopeGuard([this] {
          m_ftp->onStatus = nullptr;
          m_ftp->progress = nullptr;
        });
        const bool ok = work();
        if (!ok)
          error = m_ftp->LastError();
        return ok;
      },
      error);
  m_ftp->total = 0;
  m_ftp->done = 0;
  return end;
}

bool TfInternetBackup::Login() {
  if (!m_account.usable()) {
    messageDlg(QStringLiteral("The offsite backup server is not set up on this computer: the server, user name and "
                              "password go into the section [InternetBackup] of kivo.ini. Call Vendara support."),
               MsgType::Error, Ok);
    return false;
  }
  if (m_company.isEmpty() || m_office.isEmpty()) {
    messageDlg(QStringLiteral("The company or branch name gives no folder name on the server"), MsgType::Error, Ok);
    return false;
  }
  WaitCursor wait;
  m_ftp = std::make_unique<OffsiteFtp>(m_account, m_company, m_office);
  Log(QStringLiteral("Status: Connecting to ") + m_account.host);
  QStringList names;
  const Outcome login = RunTransfer([&] { return m_ftp->EnterAndList(names); });
  if (login != Outcome::Done) {
    if (login == Outcome::Cancelled)
      Log(QStringLiteral("Log in cancelled"));
    return false;
  }
  Log(QStringLiteral("After Login"));
  m_connected = true;
  UpdateActions();
  return Refresh();
}

void TfInternetBackup::Logout() {
  m_connected = false;
  ui->lbBackups->clear();
  Log(QStringLiteral("Disconnected"));
  UpdateActions();
}

bool TfInternetBackup::Refresh() {
  if (!m_ftp)
    return false;
  QStringList names;
  ui->lbBackups->clear();
  const bool ok = RunTransfer([&] { return m_ftp->EnterAndList(names); }) == Outcome::Done;
  names.sort();
  std::reverse(names.begin(), names.end());
  ui->lbBackups->addItems(names);
  if (ok && BackupsToPrune(names).size() > 0 &&
      confirm(QStringLiteral("You have more than 10 backups online.  It is recommended that you delete your older "
                             "backups, would you like me to do this for you?"))) {
    for (const QString &name : BackupsToPrune(names)) {
      if (RunTransfer([&] { return m_ftp->Delete(name); }) != Outcome::Done)
        break;
      for (QListWidgetItem *item : ui->lbBackups->findItems(name, Qt::MatchExactly))
        delete item;
    }
  }
  UpdateActions();
  return ok;
}

bool TfInternetBackup::Backup() {
  if (!m_connected)
    return false;
  QString password;
  if (ui->cbEncrypt->isChecked() && !PasswordForZip(password))
    return false;
  WaitCursor wait;
  Log(QStringLiteral("Compressing Files"));
  const QString folder = m_programFolder + QStringLiteral("Backup/");
  QDir().mkpath(folder);
  const QString zipPath = folder + BackupZipName(QDateTime::currentDateTime());
  QTemporaryDir work(folder + QStringLiteral("work-XXXXXX"));
  const QString snapshot = work.filePath(kSnapshotName);
  const QStringList dataFiles = DataFilesToBackup(m_dataFolder, kBackupFileMask, m_alias);
  // The snapshot (on the worker's own connection) and the zip are made while the window paints;
  // a cancel leaves no zip.
  QString error;
  const Outcome zipped = RunWork(
      Work::Zip,
      [&](ProgressSink &progress) {
        try {
          db::takeSnapshot(m_alias, snapshot);
        } catch (const db::DbError &e) {
          error = e.message();
          return false;
        }
        return !progress.cancelled() &&
               CreateBackupZip(QStringList{snapshot} + dataFiles, zipPath, password, &error, progress);
      },
      error);
  if (zipped != Outcome::Done) {
    if (zipped == Outcome::Cancelled)
      Log(QStringLiteral("Backup cancelled"));
    return false;
  }
  Log(QStringLiteral("Compression Complete"));
  Log(QStringLiteral("Uploading ") + zipPath);
  const Outcome upload = RunTransfer([&] { return m_ftp->Upload(zipPath, QFileInfo(zipPath).fileName()); });
  if (upload != Outcome::Done) {
    if (upload == Outcome::Cancelled)
      Log(QStringLiteral("Backup cancelled"));
    return false;
  }
  m_uploaded = true;
  Refresh();
  return true;
}

bool TfInternetBackup::Restore() {
  QListWidgetItem *item = ui->lbBackups->currentItem();
  if (!m_connected || !item)
    return false;
  const QString name = item->text();
  const QString folder = m_programFolder + QStringLiteral("Restore");
  QString password;
  if (ui->cbEncrypt->isChecked() && !PasswordForZip(password))
    return false;
  {
    WaitCursor wait;
    if (!PrepareRestoreFolder(folder)) {
      showError(QStringLiteral("Error, could not create resotre path: %1").arg(folder));
      return false;
    }
    Log(QStringLiteral("Downloading Backup...."));
    const QString zipPath = QDir(folder).filePath(QFileInfo(name).fileName());
    // A download that fails or is cancelled leaves no part of the zip behind.
    const Outcome download = RunTransfer([&] { return m_ftp->Download(name, zipPath); });
    if (download != Outcome::Done) {
      if (download == Outcome::Cancelled)
        Log(QStringLiteral("Restore cancelled: the data was not changed"));
      return false;
    }
    Log(QStringLiteral("Extracting Backup...."));
    // Unpacked on a worker while the window paints; a failure or a cancel leaves nothing of the
    // backup in the folder, so nothing of it can be taken for the data.
    QString error;
    const Outcome extracted = RunWork(
        Work::Zip,
        [&](ProgressSink &progress) {
          const bool ok = ExtractBackupZip(zipPath, folder, password, &error, progress);
          QFile::remove(zipPath);
          if (!ok)
            PrepareRestoreFolder(folder);
          return ok;
        },
        error);
    if (extracted != Outcome::Done) {
      if (extracted == Outcome::Cancelled)
        Log(QStringLiteral("Restore cancelled: the data was not changed"));
      return false;
    }
    Log(QStringLiteral("Restored data to ") + folder);
  }
  return m_finishRestore && m_finishRestore(folder);
}

bool TfInternetBackup::DeleteSelected() {
  QListWidgetItem *item = ui->lbBackups->currentItem();
  if (!m_connected || !item || !confirm(QStringLiteral("Delete this online backup")))
    return false;
  const QString name = item->text();
  if (RunTransfer([&] { return m_ftp->Delete(name); }) != Outcome::Done)
    return false;
  return Refresh();
}

void TfInternetBackup::EncryptClicked() {
  if (ui->cbEncrypt->isChecked() && isVisible()) {
    QString password = m_password;
    if (askPassword(password))
      KeepPassword(password);
    ui->cbEncrypt->setChecked(!m_password.isEmpty());
  }
  kivoIni().writeBool(kSection, QStringLiteral("UsePassword"), ui->cbEncrypt->isChecked());
}

}  // namespace kivo::kivoutil

#include "moc_InternetBackup.cpp"
