// The program's self-update from the maker's update server, shared by Kivo and KivoUtil.
//
//   UpdateVendaraViaInternet(kivoIni().GetUserTempDir());
//
// Nothing downloaded runs unchecked: the update comes with a minisign signature beside it
// (file + ".minisig"), checked against the maker's key ([Update] PublicKey) before the update is
// started. No key, no signature or a bad one refuses the update with the reason, and the
// download is deleted.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

class TfHTTPUpdater;

// Downloads `url` into `file` and its signature beside it, and checks it against `publicKey`.
// True when the file is there and verified; otherwise neither file is left and `problem` says
// why (empty after a cancel).
bool DownloadSignedFile(TfHTTPUpdater &updater, const QString &url, const QString &file, const QString &publicKey,
                        QString &problem);

// Asks, checks the version on the server, downloads and verifies the update into `folder`, then
// starts it and closes the program.
void UpdateVendaraViaInternet(const QString &folder);

// How a verified download is started (the program and its arguments); false when it could not
// be. The default makes the file executable for its owner and starts it detached.
using TProgramStarter = std::function<bool(const QString &file, const QStringList &arguments)>;
void SetProgramStarter(TProgramStarter starter);  // empty: the default
bool StartVerifiedProgram(const QString &file, const QStringList &arguments);
// How the program closes for its update. The default leaves the application's event loops.
void SetProgramCloser(std::function<void()> closer);  // empty: the default

}  // namespace kivo
