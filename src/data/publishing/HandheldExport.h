// The handheld companion's files from the report module's selected rows: small copies of the
// photos and maps, an XML file of the listings and sales, and one of the salesperson's active
// buyers.
//
//   CreateAndInitialiseReportsStuff("L");                 // "tmp" filled from the ticks first
//   ExportHandheldPhotos(*ReportDS(), folder, options);   // false: the user chose Abort
//   ExportToHandheld(*ReportDS(), folder + "Listings.VendaraListings");
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

namespace db {
class MemDataset;
struct FieldDef;
}  // namespace db
class TReportDS;
class TPocketVendaraExportOptions;

// The source fields of the "Listing" and "Sale" datasets, in element order.
const QStringList &HandheldListingFields();
const QStringList &HandheldSaleFields();

// The handheld field for a source field: the same type class (text of the source's size,
// integer, float, memo, date, date-time, logical), named `name`, not required.
db::FieldDef FieldToDataType(const db::FieldDef &source, const QString &name);

// One field definition per name that resolves against the report module's datasets, named with
// the first "." replaced by "_". A name that does not resolve is skipped and reported in
// `errors` as "Error on <name> (No DataSet)" or "(No Field)".
void DefineClientFields(db::MemDataset &cds, TReportDS &report, const QStringList &names, QStringList *errors);

// Writes the XML of the selected listings ("Listing") and sales ("Sale") under the root
// "PocketVendara" to `file`, and a copy under the ".xml" name unless the file already has that
// extension. False with `error` when a file cannot be written.
bool ExportToHandheld(TReportDS &report, const QString &file, QStringList *errors, QString *error = nullptr);

// The active buyers of salesperson `sperCode` as "Contact" elements, with RequirementsDesc (the
// descriptions of what each looks for, one a line); the ".xml" copy as above.
bool ExportHandheldContacts(const QString &file, const QString &sperCode, QString *error = nullptr);

// For each selected listing (by Ref) and sale (by picture name): pictures 1 to the options'
// count converted to at most 240 x 180 as name_n.jpg, and the property's map as name_Map.jpg
// when asked. A picture that fails asks Abort or Ignore through the dialogs service; false when
// the user chose Abort.
bool ExportHandheldPhotos(TReportDS &report, const QString &folder, const TPocketVendaraExportOptions &options);

// The companion's transfer utility named by the settings ([PocketVendara] TransferUtility);
// empty when unset or missing.
QString PocketVendaraTransferUtility();

}  // namespace kivo
