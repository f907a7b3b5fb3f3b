// KivoUtil, the datafile utilities program: what its main installs and the window it opens.
#pragma once

#include <QStringList>

class QWidget;

namespace kivo::kivoutil {

// Installs the services KivoUtil's screens rely on: the dialogs shown on screen, the "Serious
// Data File Error" form and the dataset layer's prompts; configures the aliases from the
// settings and registers the table descriptions. Called once, before the window.
void install();

// The utilities' main window "Vendara Datafile Utilities" for the program's arguments (the
// caller owns it).
QWidget *CreateMainWindow(const QStringList &arguments);

}  // namespace kivo::kivoutil
