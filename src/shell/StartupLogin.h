// The start-up login decision: no password, the per-user login, or the password prompt.
#pragma once

#include "common/Permissions.h"

#include <QString>

namespace kivo {

struct StartupLoginResult {
  bool ok = false;    // the program may go on
  QString loginCode;  // "O" in an office (or the code logged in with), else SYSTEM.Sper
};

// Reads SYSTEM (LoginPassword, Sper, LastTransfer) and decides:
// - LoginPassword empty: ok, nothing asked;
// - LoginPassword "bureau" exactly in an office installation (Sper "*"): the per-user login,
//   ok when a code comes back, which becomes the login code;
// - otherwise the password prompt "Kivora Vendara Password": Cancel is not ok (nothing shown);
//   the master password (any case) is ok; else ok when the answer matches LoginPassword compared
//   upper-cased (or verified, when LoginPassword holds a hash); a refusal shows
//   "Incorrect Password".
// Fills perm.LastTransfer and perm.OfficeInstall and switches perm.ShowSQL off. Widens an older
// data folder's password columns first. Raises DbError when SYSTEM cannot be read.
StartupLoginResult CheckStartupLogin(TPermission &perm);

// Registers the password prompt and the per-user login with the on-screen dialogs service
// (each also registers itself on first use).
void registerLoginForms();

}  // namespace kivo
