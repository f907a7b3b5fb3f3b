// The sample agreement shipped for a new office to try contract printing: three pages ("Solicitors
// Page", "Details", "Clauses") whose printed form is our own plain layout, drawn here as each
// page's scan, with the fields the shipped field map and the fill know by name placed on its
// blanks. share/kivo/ContractPrinting/Templates holds it as written by WriteContractFormBytes.
#pragma once

#include "contractform/ContractForm.h"

namespace kivo {

// The sample's file name in the templates folder.
constexpr const char *kSampleContractName = "Sample Agreement.wpf";

// The template: its fields, and (with `withScans`) each page's printed form as a PNG scan at
// 100 dpi.
TWPForm SampleContractTemplate(bool withScans = true);

}  // namespace kivo
