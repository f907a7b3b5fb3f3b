// Contract printing, which screens open over the report rows they prepared (the window is in
// VendaraContractPrinting). The report chooser is in RepFormSel.
#pragma once

#include <QString>

namespace kivo {

// "Contract Printing" over the listing the caller put into the report selection.
void ShowVendaraContractPrinting();

}  // namespace kivo
