// The self-update: version check, signed download, start.
#include "ui/UpdateVendara.h"

#include "common/Dialogs.h"
#include "common/UpdateServer.h"
#include "common/Useful.h"
#include "net/SignedDownload.h"
#include "ui/HTTPUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kivo {

namespace {

TProgramStarter &starterSlot() {
  static TProgramStarter starter;
  return starter;
}

std::function<void()> &closerSlot() {
  static std::function<void()> closer;
  return closer;
}

bool startDetached(const QString &file, const QStringList &arguments) {
  QFile f(file);
  if (!f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner))
    return false;
  return QProcess::startDetached(file, arguments, QFileInfo(file).absolutePath());
}

void closeProgram() {
  if (closerSlot())
    closerSlot()();
  else
    QCoreApplication::exit(0);
}

}  // namespace

void SetProgramStarter(TProgramStarter starter) { starterSlot() = std::move(starter); }

bool StartVerifiedProgram(const QString &file, const QStringList &arguments) {
  return starterSlot() ? starterSlot()(file, arguments) : startDetached(file, arguments);
}

void SetProgramCloser(std::function<void()> closer) { closerSlot() = std::move(closer); }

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
    if (!updater.Cancelled())
      problem = updater.LastError();
    discard();
    return false;
  }
  if (updater.Download(SignatureFileName(url), signature).isEmpty()) {
    if (!updater.Cancelled())
      problem = QStringLiteral("%1 came without its signature (%2), so it cannot be trusted.")
                    .arg(QFileInfo(file).fileName(), updater.LastError());
    discard();
    return false;
  }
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
  const QString name = QFileInfo(server.PackageName).fileName();
  const QString file = CheckAppendBackSlash(folder) + name;
  QString problem;
  if (!DownloadSignedFile(updater, server.Url(name), file, server.PublicKey, problem)) {
    if (!problem.isEmpty())
      messageDlg(QStringLiteral("The update was not installed: %1").arg(problem), MsgType::Error, Ok);
    return;
  }
  showMessage(QStringLiteral("Vendara will now close and install the new version"));
  if (!StartVerifiedProgram(file, {QStringLiteral("/SILENT")})) {
    messageDlg(QStringLiteral("The update %1 could not be started; it is kept there to install by hand.")
                   .arg(QDir::toNativeSeparators(file)),
               MsgType::Error, Ok);
    return;
  }
  closeProgram();
}

}  // namespace kivo
