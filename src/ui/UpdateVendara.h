// The program's self-update from the maker's update server, shared by Kivo and KivoUtil.
//
//   UpdateVendaraViaInternet(kivoIni().GetUserTempDir());
//
// Nothing downloaded is ever run. The update comes with a minisign signature beside it
// (file + ".minisig"), checked against the maker's key ([Update] PublicKey). A good one is kept
// in the folder, and the user is told where it is and how to install it; the program carries on.
// No key, no signature or a bad one refuses the update with the reason, and the download is
// deleted.
#pragma once

#include <QString>

namespace kivo {

class TfHTTPUpdater;

// Downloads `url` into `file` and its signature beside it, and checks it against `publicKey`.
// True when the file is there and verified; otherwise neither file is left and `problem` says
// why (empty after a cancel).
bool DownloadSignedFile(TfHTTPUpdater &updater, const QString &url, const QString &file, const QString &publicKey,
                        QString &problem);

// Asks, checks the version on the server, downloads and verifies the update into `folder`, and
// tells the user where the verified update is kept and how to install it.
void UpdateVendaraViaInternet(const QString &folder);

// What the user is told about a verified update kept as `file`.
QString UpdateSavedMessage(const QString &file);

}  // namespace kivo
