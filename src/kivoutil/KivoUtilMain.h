// KivoUtil, the datafile utilities program: what its main installs and the window it opens.
#pragma once

class QWidget;

namespace kivo::kivoutil {

// Installs the services KivoUtil's screens rely on: the dialogs shown on screen, the "Serious
// Data File Error" form and the dataset layer's prompts. Called once, before the window.
void install();

// The utilities' main window "Kivo Datafile Utilities" (the caller owns it).
QWidget *CreateMainWindow();

}  // namespace kivo::kivoutil
