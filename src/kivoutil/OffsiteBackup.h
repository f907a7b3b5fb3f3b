// The offsite backup's work without a window: the server folders and zip names, which backups
// pruning takes, the account from the settings, the backup zip (AES-256 with a password) and the
// FTP transfers on libcurl (the transfers' module, net/CurlApi.h: without it every transfer
// fails naming the module).
//
// Every transfer call blocks: the window runs them on a worker thread. The password goes to
// libcurl as an option, never into a URL, a log line or a message.
#pragma once

#include "common/Progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace kivo {
class IniFile;
}

namespace kivo::kivoutil {

// A server folder name from the office's company or branch name: "/", "'", "\" and control
// characters removed, everything else (blanks too) kept. Empty when nothing usable is left
// (also for "." and "..").
QString ServerFolderName(const QString &name);

// "YY-MM-DD_HH-NN.zip" for the local time given.
QString BackupZipName(const QDateTime &when);
bool IsBackupZipName(const QString &name);
// The backups beyond the newest `keep` (only names of backups; anything else on the server is
// never a candidate), oldest first.
QStringList BackupsToPrune(const QStringList &names, int keep = 10);

// The FTP account of the offsite backup, from kivo.ini [InternetBackup]: Server, Port, User,
// ServerPassword (in the keyring, moved there from the file; Password is the zip password of older copies, which the
// window moves into the keyring), and for the one customer with a server of its own CustomerCompany (matched in lower
// case), CustomerServer, CustomerPort, CustomerUser, CustomerPassword. AllowPlainFtp lets a server without TLS be used;
// CAFile names the authority that vouches for a server's certificate when the system's do not (the certificate is
// always checked).
struct OffsiteAccount {
  QString host;
  int port = 21;
  QString user;
  QString password;
  bool allowPlain = false;
  QString caFile;  // the authority of a server whose certificate the system's do not vouch for
  bool usable() const { return !host.isEmpty() && !user.isEmpty(); }
};
OffsiteAccount OffsiteAccountFor(const QString &company, IniFile &ini);

// Zips the files flat (each under its file name); with a password every entry is AES-256
// encrypted. False with `error` (and no zip left) on failure. Reports "Compressing: " and each
// file's name as its turn comes, and the bytes zipped of them all; a cancel of `progress` stops
// it at the next block, false with no zip left.
bool CreateBackupZip(const QStringList &files, const QString &zipPath, const QString &password, QString *error,
                     ProgressSink &progress = NullProgress::instance());
// Extracts a backup zip into the folder, replacing files: AES and the older PKWARE encryption are
// read with the password. Names with a folder part or ".." are refused. False with `error` when
// the zip cannot be read, the password is missing or wrong, or a file cannot be written. Reports
// the bytes written of all the zip holds; a cancel of `progress` stops it at the next block, false
// with "The restore was cancelled". A file takes its place only when it is whole: one the
// extraction stopped in is not written at all, and an older copy of it stays as it was.
bool ExtractBackupZip(const QString &zipPath, const QString &folder, const QString &password, QString *error,
                      ProgressSink &progress = NullProgress::instance());

// One FTP server folder "<company>/<office>/" below the login folder.
class OffsiteFtp {
public:
  OffsiteFtp(OffsiteAccount account, QString company, QString office);

  // Changes into the folders, making those missing, and lists the names there.
  bool EnterAndList(QStringList &names);
  // Uploads under a temporary name, renamed to `name` when complete; a cancelled or failed upload
  // deletes what it left under the temporary name when the server can still be reached.
  bool Upload(const QString &localFile, const QString &name);
  bool Download(const QString &name, const QString &localFile);
  bool Delete(const QString &name);

  QString LastError() const { return m_error; }
  // Bytes done and to do of the transfer under way (read from any thread).
  std::atomic<qint64> done{0};
  std::atomic<qint64> total{0};
  std::atomic<bool> cancel{false};
  // Hears the bytes done of the transfer under way as they change, when set; its cancel stops it
  // like `cancel`.
  ProgressSink *progress = nullptr;
  // Log lines of the transfers (status lines, never the password).
  std::function<void(const QString &)> onStatus;

private:
  QByteArray FolderUrl() const;
  // False with `m_error` saying why ("<what>: The module kivo_curl is not installed.") when the
  // transfers' module cannot be loaded.
  bool TransfersReady(const QString &what);
  bool Fail(const QString &what, int code, const char *detail);
  // Deletes that file of the folder if the server has it, whatever the cancel says.
  void RemoveQuietly(const QString &name);

  OffsiteAccount m_account;
  QString m_company;
  QString m_office;
  QString m_error;
};

}  // namespace kivo::kivoutil
