// KivoUtil's installation and main window.
#include "kivoutil/KivoUtilMain.h"

#include "common/DataAliases.h"
#include "common/DbPrompts.h"
#include "common/schema/Tables.h"
#include "kivoutil/VDUtilities.h"
#include "ui/DataFileCodeError.h"
#include "ui/WidgetDialogs.h"

namespace kivo::kivoutil {

// Only the calls are made here: none of the five hands back a result that is looked at.
void install() {
  installWidgetDialogs();
  registerDataFileCodeErrorForm();
  installDbPrompts();
  schema::registerTables();
  ConfigureDataAliases();
}

// No parent is passed, so the window lives until the caller deletes it.
QWidget *CreateMainWindow(const QStringList &arguments) { return new TfVendaraUtilities(arguments); }

}  // namespace kivo::kivoutil
