/*
 * Turns the Gallery's ticked rows into output for other programs: a CSV of chosen fields, a folder
 * of files for a handheld, or a run of the Brackley exporter. Checks and the dialogs shown here
 * come first, and the Gallery creates its temporary file just before the export work begins. The
 * CSV and handheld exports then initialise the shared report module, which supplies their data. A
 * refused check or a cancelled dialog ends the export at that step.
 */
#include "listings/SelectionExports.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/PrivateFolder.h"
#include "data/documents/ExportReportData.h"
#include "data/documents/RptDS.h"
#include "data/publishing/HandheldExport.h"
#include "data/publishing/PalmDBExporter.h"
#include "listings/BrackleyDataExporter.h"
#include "listings/ExportContacts.h"
#include "listings/ExportReportData.h"
#include "listings/Gallery.h"
#include "listings/pvdExportOptions.h"

#include <QDir>
#include <QProcess>

namespace kivo {

const QStringList &ListingExportTemplates() {
  // Each entry is one comma-separated string: a leading item without a dot, then dataset.field
  // names. The prefixes have to match the dataset names ExportListings offers, so a name changed
  // there needs the same change here.
  static const QStringList templates{
      QStringLiteral("Standard,Listings.Ref,Listings.ListPrice,Listings.CurrPrice,Listings.DisplayPrice,"
                     "Listings.ListBy,Prop.St_No,Prop.Street,Prop.Suburb,Prop.GV,Prop.LV,Prop.LandAreaM2,"
                     "Prop.FloorAreaM2,Vendor.FullName,Vendor.PhoneDetails,AdText.Heading"),
      QStringLiteral("SmartMedia,Listings.Ref,Listings.Status,Listings.ListDate,Listings.DisplayPrice,"
                     "Listings.CurrPrice,Listings.ListBy,Listings.ListBy2,Listings.AuctionDate,"
                     "Listings.AuctionDetails,Listings.NextOHDateTime,Listings.Open2ViewNumber,Listings.ListType,"
                     "Prop.St_No,Prop.Street,Prop.Suburb,Prop.District,Prop.Beds,Prop.Bathrooms,Prop.Garaging,"
                     "AdText.Heading,AdText.Text,AdText.AdFeatures,Spers.FullName,Spers2.FullName,Spers.Ph1,"
                     "Spers.Ph2,Spers.Ph3,Spers.Ph1Type,Spers.Ph2Type,Spers.Ph3Type,Spers.EMail,Spers2.Ph1,"
                     "Spers2.Ph2,Spers2.Ph3,Spers2.Ph1Type,Spers2.Ph2Type,Spers2.Ph3Type,Spers2.EMail")};
  return templates;
}

// The sale fields named by the report module's own sale datasets, so the template resolves.
const QStringList &SaleExportTemplates() {
  static const QStringList templates{
      QStringLiteral("Standard,sales.SaleDate,sales.SalePrice,sales.ListDate,sales.SoldBy,propSales.St_No,"
                     "propSales.Street,propSales.Suburb,propSales.GV")};
  return templates;
}

void ExportListings(TListingList &gallery) {
  const TGalleryTicks ticks = gallery.Ticks();
  if (ticks.Listings.isEmpty() && ticks.Sales.isEmpty()) {
    messageDlg(QStringLiteral("You must select some sales or listings"), MsgType::Information, Ok);
    return;
  }
  // Listings and sales draw on different datasets and templates, so one run handles one kind. Past
  // this check exactly one of the two lists has entries, which is why a single flag can stand for
  // the choice below.
  if (!ticks.Listings.isEmpty() && !ticks.Sales.isEmpty()) {
    messageDlg(QStringLiteral("You can only select listings OR sales, not both - clear your selection of one of "
                              "these and try again"),
               MsgType::Information, Ok);
    return;
  }
  // The module has to exist before ReportDS() is dereferenced and its datasets are looked up for
  // the chooser.
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  const bool listings = !ticks.Listings.isEmpty();
  const QString title = listings ? QStringLiteral("Listings") : QStringLiteral("Sales");
  QList<QPair<QString, db::Dataset *>> offered;
  const QStringList names =
      listings ? QStringList{QStringLiteral("Listings"), QStringLiteral("Prop"),  QStringLiteral("Vendor"),
                             QStringLiteral("AdText"),   QStringLiteral("Spers"), QStringLiteral("Spers2")}
               : QStringList{QStringLiteral("sales"), QStringLiteral("propSales")};
  for (const QString &name : names)
    offered << qMakePair(name, ReportDatasetByName(r, name));

  ExportChoice choice;
  // The result steers the rest: -2 stops with nothing written, 1 and 3 use fixed file names, and
  // other values ask the user for a file. The choice carries the field names and CSV options to
  // the writer.
  const int target = ShowExportDataSets(offered, listings ? ListingExportTemplates() : SaleExportTemplates(), choice);
  if (target == -2)
    return;
  QString file;
  if (target == 1) {
    // The file name is appended as it stands, so the folder string has to end in a separator.
    file = PilotDbFolder() + QStringLiteral("kivo.csv");
  } else if (target == 3) {
    QDir().mkpath(DataRootFolder());
    file = DataRootFolder() + QStringLiteral("SmartPage.csv");
  } else {
    if (!saveFileName(QStringLiteral("Export as Comma Seperated Values"),
                      QStringLiteral("Comma Seperated Values (*.csv *.txt)"), file) ||
        file.isEmpty())
      return;
  }
  // Left until the target and file are settled, so backing out of a dialog costs no export work.
  if (!gallery.CreateTmpFile())
    return;
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  TfExportReportDataToCSV writer(&gallery);
  writer.StripCommas = choice.stripCommas;
  if (!writer.Execute(choice.fieldNames, file, choice.includeHeaders, choice.quoteEvery))
    return;
  // Targets 1 and 2 convert the CSV just written, so this has to follow a successful Execute.
  // Target 2 also passes MobileDB, where target 1 passes an empty string; the other targets end
  // with the CSV.
  if (target == 1 || target == 2)
    ExportToPilotDB(title, file, choice.fieldNames, target == 2 ? QStringLiteral("MobileDB") : QString());
}

void ExportToPocketVendara(TListingList &gallery) {
  // A private folder of the user's: what goes to the handheld is nobody else's to read or plant.
  const QString folder = PrivateWorkFolder(QStringLiteral("PocketVendara"));
  // Emptied before anything is written, so files of an earlier run do not mix with this one's.
  // This comes before the options dialog, so cancelling there leaves the folder emptied.
  if (!EmptyPrivateFolder(folder)) {
    messageDlg(QStringLiteral("Could not empty %1").arg(folder), MsgType::Error, Ok);
    return;
  }
  TPocketVendaraExportOptions options;
  {
    // The inner block destroys the dialog before the export work starts, while the options outlive
    // it.
    TfPocketVendaraExport dialog(&gallery);
    if (!dialog.Execute(options))
      return;
  }
  if (!gallery.CreateTmpFile())
    return;
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  TReportDS &report = *ReportDS();
  if (!ExportHandheldPhotos(report, folder, options))
    return;  // Abort: no contacts, no XML, no transfer
  QString error;
  if (options.Contacts != 0) {
    const TPermission *p = UserPermission();
    const QString sper = p ? p->SperCode : QString();
    // The office login skips the contacts but goes on to the listings, whereas a failed contacts
    // export ends the run. Without a permission record the code is empty and the export is still
    // tried.
    if (p && p->OfficeInstall && sper == QLatin1String("O")) {
      messageDlg(QStringLiteral("You cannot export contacts when logged in as the office"), MsgType::Information, Ok);
    } else if (!ExportHandheldContacts(folder + QStringLiteral("Contacts.VendaraContacts"), sper, &error)) {
      messageDlg(error, MsgType::Error, Ok);
      return;
    }
  }
  QStringList problems;
  // A false result ends the run before the transfer, while entries in problems are shown as
  // warnings and the transfer goes on.
  if (!ExportToHandheld(report, folder + QStringLiteral("Listings.VendaraListings"), &problems, &error)) {
    messageDlg(error, MsgType::Error, Ok);
    return;
  }
  for (const QString &line : std::as_const(problems))
    messageDlg(line, MsgType::Warning, Ok);
  const QString utility = PocketVendaraTransferUtility();
  // Started detached, so the utility runs on independently, with the export folder as its working
  // directory. A missing utility and a failed start share one message, which tells where the files
  // are.
  if (utility.isEmpty() || !QProcess::startDetached(utility, {}, folder))
    messageDlg(QStringLiteral("Could not find the Pocket Vendara Transfer Utility (PocketVendaraTransferUtility, "
                              "[PocketVendara] TransferUtility in the settings).\nThe exported files are in %1")
                   .arg(folder),
               MsgType::Information, Ok);
}

void ExportToBrackley(TListingList &gallery) {
  // Ticked sales do not count: with three sales and no listing ticked, the export is refused.
  if (gallery.Ticks().Listings.isEmpty()) {
    messageDlg(QStringLiteral("You need to select atleast one listing"), MsgType::Information, Ok);
    return;
  }
  if (!gallery.CreateTmpFile())
    return;
  TfBrackleyDataExporter exporter(&gallery);
  exporter.Execute();
}

}  // namespace kivo
