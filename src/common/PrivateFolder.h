// Work folders that hold what is about to leave the office (publishing files, handheld exports):
// private to the user (0700) under the per-user data folder, never under a folder a setting
// names, so another account on the machine cannot read or plant files in them.
//
//   const QString dir = PrivateWorkFolder(QStringLiteral("InternetPublish"));  // ".../InternetPublish/"
//   EmptyPrivateFolder(dir);  // regular files only; links and sub-folders are left alone
#pragma once

#include <QString>

namespace kivo {

// The per-user data folder, with a trailing "/" (not created here): $KIVO_CONFIG_DIR/Vendra/ when
// that is set, so a workstation run on settings of its own (`make run`, a test, a service) keeps
// its per-user files with its kivo.ini and never in the home of whoever runs it; otherwise the
// user's application-data folder (~/.local/share, $XDG_DATA_HOME) plus "Vendra/".
QString UserDataFolder();

// UserDataFolder() + <leaf> + "/", created with mode 0700 when absent; an
// existing folder is narrowed to 0700. A leaf that is a link, or not a folder, is refused:
// SettingsError, as for the other per-user folders.
QString PrivateWorkFolder(const QString &leaf);

// Deletes every regular file directly in the folder. A link is never followed nor removed (its
// target stays whole, wherever it points), and sub-folders are not entered. True when every
// regular file went, or the folder does not exist.
bool EmptyPrivateFolder(const QString &folder);

}  // namespace kivo
