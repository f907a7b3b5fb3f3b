// The start-up login decision.
#include "shell/StartupLogin.h"

#include "common/Dialogs.h"
#include "common/LoginSecrets.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "db/Table.h"
#include "shell/login.h"
#include "shell/passdlg.h"

#include <optional>

namespace kivo {

namespace {
// SYSTEM.LoginPassword's keyword for the per-user login (compared exactly).
const QString kPerUserKeyword = QStringLiteral("bureau");
const QString kOfficeSper = QStringLiteral("*");
}  // namespace

StartupLoginResult CheckStartupLogin(TPermission &perm) {
  StartupLoginResult result;
  // The columns a hash goes in were widened when the folder was brought up to date at the start.
  QString loginPassword, sper;
  {
    // The settings row as it stands now. The global data module holds it open from the start:
    // read again there by its id, one statement kept by that table, where a table of its own
    // here was a statement prepared, run and freed.
    std::optional<db::Table> own;
    db::Table *system = nullptr;
    if (TdmKivoGlobal *global = dmKivoGlobal();
        global && global->tSystemFile.isActive() && global->tSystemFile.state() == db::DatasetState::Browse) {
      system = &global->tSystemFile;
      system->refresh();
    } else {
      system = &own.emplace(schema::kSystem);
      system->open();
    }
    loginPassword = system->field(QStringLiteral("LoginPassword")).asString();
    sper = system->field(QStringLiteral("Sper")).asString();
    const QDate lastTransfer = system->field(QStringLiteral("LastTransfer")).asDate();
    perm.LastTransfer = lastTransfer.isValid() ? QDateTime(lastTransfer, QTime(0, 0)) : QDateTime();
  }
  perm.OfficeInstall = sper == kOfficeSper;
  result.loginCode = perm.OfficeInstall ? QStringLiteral("O") : sper;

  if (loginPassword.isEmpty()) {
    result.ok = true;
  } else if (loginPassword == kPerUserKeyword && perm.OfficeInstall) {
    ShowOfficeLogin(result.loginCode);
    result.ok = !result.loginCode.isEmpty();
  } else {
    QString answer;
    if (ShowPasswordScreen(answer, QStringLiteral("Kivora Vendara Password"))) {
      result.ok = IsMasterPassword(answer) || MatchesLoginPassword(loginPassword, answer);
      if (!result.ok)
        showMessage(QStringLiteral("Incorrect Password"));
    }
  }
  perm.ShowSQL = false;
  return result;
}

void registerLoginForms() {
  registerPasswordScreenForm();
  registerOfficeLoginForm();
}

}  // namespace kivo
