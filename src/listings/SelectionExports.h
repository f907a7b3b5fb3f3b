// The Gallery's exports of its ticked rows: "Export Listings" (a CSV file, optionally turned into
// a handheld database), "Export to Pocket Vendara" and "Export to Brackley Database".
#pragma once

#include <QStringList>

namespace kivo {

class TListingList;

// The field-list templates the chooser offers for ticked listings and for ticked sales.
const QStringList &ListingExportTemplates();
const QStringList &SaleExportTemplates();

void ExportListings(TListingList &gallery);
void ExportToPocketVendara(TListingList &gallery);
void ExportToBrackley(TListingList &gallery);

}  // namespace kivo
