// "INI Settings".
#include "shell/INISettings.h"

#include "common/NotAvailable.h"

namespace kivo {

void ShowIniSettings(QWidget *) { ShowNotAvailable(QStringLiteral("ShowIniSettings")); }

}  // namespace kivo
