// The self-update: version check, signed download, kept for the user to install.
#include "ui/UpdateVendara.h"

#include "common/Dialogs.h"
#include "common/UpdateServer.h"
#include "common/Useful.h"
#include "net/SignedDownload.h"
#include "ui/HTTPUpdater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

// Fetches an update package and its detached signature, and keeps the pair only when the signature
// verifies. UpdateVendaraViaInternet asks the user, reads the version text, asks again and insists
// on a public key before it calls DownloadSignedFile. That function answers false both for a
// failure and for a cancel; only `problem` tells them apart, being empty after a cancel. On
// success the user is told the path of the file, and nothing is started.
bool DownloadSignedFile(TfHTTPUpdater &updater, const QString &url, const QString &file, const QString &publicKey,
                        QString &problem) {
  problem.clear();
  const QString signature = SignatureFileName(file);
  const auto discard = [&] {
    QFile::remove(file);
    QFile::remove(signature);
  };
  // A signature left from an earlier download must not vouch for this one.
  QFile::remove(signature);
  if (updater.Download(url, file).isEmpty()) {
    // A cancel is the user's own choice, so `problem` stays empty and the caller shows no error.
    if (!updater.Cancelled())
      problem = updater.LastError();
    discard();
    return false;
  }
  // The same naming function serves the URL and the local file, so the signature is looked for
  // beside the package in both places.
  if (updater.Download(SignatureFileName(url), signature).isEmpty()) {
    if (!updater.Cancelled())
      problem = QStringLiteral("%1 came without its signature (%2), so it cannot be trusted.")
                    .arg(QFileInfo(file).fileName(), updater.LastError());
    discard();
    return false;
  }
  // An empty answer means the signature matched; other text is the reason for refusing, passed on
  // as it is.
  problem = VerifyMinisign(file, signature, publicKey);
  if (!problem.isEmpty()) {
    discard();
    return false;
  }
  return true;
}

void UpdateVendaraViaInternet(const QString &folder) {
  const TUpdateServer server = ReadUpdateServer();
  if (!server.IsSet()) {
    showMessage(NoUpdateServerMessage());
    return;
  }
  if (!confirm(QStringLiteral("Do you want to check for the latest update (You must have an internet connection")))
    return;
  TfHTTPUpdater updater;
  QString webText;
  try {
    webText = QString::fromLatin1(updater.GetText(server.Url(QStringLiteral("VendaraVersion.txt")))).trimmed();
  } catch (const THTTPError &) {
    showMessage(QStringLiteral("Unable to connect to server, make sure your internet conection is active"));
    return;
  }
  if (!confirm(UpgradeQuestion(RunningVersion(), webText)))
    return;
  // Without the maker's key nothing downloaded can be trusted: say so before fetching it.
  if (server.PublicKey.isEmpty()) {
    messageDlg(QStringLiteral("The update cannot be checked: no public key of the maker is set ([Update] PublicKey "
                              "in kivo.ini). Nothing was downloaded."),
               MsgType::Error, Ok);
    return;
  }
  // Directories in the configured name are dropped: "pkg/kivo.deb" gives "kivo.deb" for both the
  // URL and the local path, so the file lands directly in `folder`.
  const QString name = QFileInfo(server.PackageName).fileName();
  const QString file = CheckAppendBackSlash(folder) + name;
  QString problem;
  if (!DownloadSignedFile(updater, server.Url(name), file, server.PublicKey, problem)) {
    if (!problem.isEmpty())
      messageDlg(QStringLiteral("The update was not saved: %1").arg(problem), MsgType::Error, Ok);
    return;
  }
  showMessage(UpdateSavedMessage(file));
}

QString UpdateSavedMessage(const QString &file) {
  return QStringLiteral(
             "The update was downloaded and its signature checked against the maker's key. It is kept "
             "here:\n\n%1\n\nKivo does not start downloaded files. To install it, close Kivo and KivoUtil, "
             "then open the file with this computer's software installer (for a .deb package: sudo apt install "
             "followed by the file's path), or follow the installation notes that came from the maker.")
      .arg(QDir::toNativeSeparators(file));
}

}  // namespace kivo
