// Contract printing, which screens open over the report rows they prepared. Not part of this
// version yet: it says so and does nothing. The report chooser is in RepFormSel.
#pragma once

#include <QString>

namespace kivo {

// "Contract Printing" over the listing the caller put into the report selection.
void ShowVendaraContractPrinting();

}  // namespace kivo
