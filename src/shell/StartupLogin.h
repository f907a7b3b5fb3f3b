// The start-up login: whether this run may go on, and as whom.
#pragma once

#include "common/Permissions.h"

#include <QString>

namespace kivo {

struct StartupLoginResult {
  bool ok;
  QString loginCode;
};

// Reads the office settings (LoginPassword, Sper, LastTransfer), fills perm.OfficeInstall and
// perm.LastTransfer, and decides the login. The login code is "O" for the office of an office
// installation, else the copy's salesperson code(s).
StartupLoginResult CheckStartupLogin(TPermission &perm);

}  // namespace kivo
