// The running copy's main form, which a second start of Kivo brings to the front. The probe
// itself (the server, the claim, IsKivoRunning) lives in common, where KivoUtil asks it too.
#pragma once

#include "common/SingleInstance.h"

class QWidget;

namespace kivo {

// The main form the start-up made: what a second start brings to the front.
void setStartupMainForm(QWidget *form);
QWidget *startupMainForm();
// Restores the main form when minimised or hidden, and brings it to the front.
void RaiseStartupMainForm();

}  // namespace kivo
