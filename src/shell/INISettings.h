// "INI Settings": the workstation's editor of "kivo.ini".
#pragma once

class QWidget;

namespace kivo {

// Shows the editor modally; on OK its values are written to the settings file, on Cancel nothing
// is written.
void ShowIniSettings(QWidget *parent);

}  // namespace kivo
