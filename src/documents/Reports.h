// The report chooser and contract printing, which screens open over the report rows they
// prepared. Not part of this version yet: they say so and do nothing.
#pragma once

#include <QString>

namespace kivo {

// The report chooser, one tab per category letter of `categories` ("P", "MP", "LF2CGRKI", ...).
void ShowSelectReports(const QString &categories);
// "Contract Printing" over the listing the caller put into the report selection.
void ShowVendaraContractPrinting();

}  // namespace kivo
