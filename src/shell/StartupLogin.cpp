// The start-up login decision over the office settings row.
#include "shell/StartupLogin.h"

#include "db/Table.h"

namespace kivo {

StartupLoginResult CheckStartupLogin(TPermission &perm) {
  db::Table system(QStringLiteral("SYSTEM"));
  system.open();
  const QString password = system.field(QStringLiteral("LoginPassword")).asString();
  const QString sper = system.field(QStringLiteral("Sper")).asString();
  const QDate lastTransfer = system.field(QStringLiteral("LastTransfer")).asDate();
  perm.LastTransfer = lastTransfer.isValid() ? QDateTime(lastTransfer, QTime(0, 0)) : QDateTime();
  perm.OfficeInstall = sper == QLatin1String("*");
  perm.ShowSQL = false;
  const QString code = perm.OfficeInstall ? QStringLiteral("O") : sper;
  // Without a password prompt a protected data folder is refused rather than opened unchecked.
  return {password.isEmpty(), code};
}

}  // namespace kivo
