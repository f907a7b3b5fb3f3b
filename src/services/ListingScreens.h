// The listing screens other subsystems open: Listing Enquiry, the Gallery and the alterations
// view. Installed by src/listings.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

class TReportRows;

class ListingScreens {
public:
  virtual ~ListingScreens() = default;
  // Listing Enquiry on the listing with that Code (0: none), the selection reset first when
  // `reset`, with the vendor tabs when `showVendorTabs`. False: the user may not see listings.
  virtual bool ShowListingEnquiry(bool reset, bool showVendorTabs, int listingCode) = 0;
  // Listing Enquiry on the listing with that Ref.
  virtual void ShowListingByRef(const QString &ref) = 0;
  // The Gallery, on the contact with that Code (0: none) for matching.
  virtual void ShowGallery(int contactCode) = 0;
  // The listing alterations view for one listing's Ref, or every listing's when empty.
  virtual void ShowAlterations(const QString &ref) = 0;
  // The internet listing entry of the listing with that Ref.
  virtual void ShowILSEntry(const QString &ref) = 0;
  // The advert composer's phrase chooser; empty when none was chosen.
  virtual QString ShowAdTemplateClassSelector() = 0;
  // Where a composed phrase goes: -1 at the beginning, 0 at the cursor, 1 at the end, 2 replace,
  // 3 cancel.
  virtual int ShowAdvertWhere() = 0;
  // The further adverts of the listing with that Code.
  virtual void ShowAdditionalAdvertising(int listingCode) = 0;
  // Reads a text aloud.
  virtual void ReadAloud(const QString &text) = 0;
  // The e-mail image form over the current listing of Listing Enquiry.
  virtual void ShowCreateEmailImage() = 0;
  // "Select a TradeMe Suburb (or nearest match)"; the suburb's id, 0 when none was chosen.
  virtual int SelectTradeMeSuburb() = 0;
  // The portal's region and suburb picker; true with the chosen suburb and region.
  virtual bool SelectAllvaneSuburb(QString &suburb, QString &region) = 0;
  // The rolling picture show over the pictures of a folder, its settings under `section`.
  virtual void PictureShowFromDirectory(const QString &folder, const QString &section) = 0;
  // Listing Enquiry's current listing added to the report rows as type "L"; nothing when Listing
  // Enquiry has no current listing.
  virtual void AddEnquiryListingToReport(TReportRows &rows) = 0;
  // "Export Contacts": the field chooser over the report module's Contact dataset with these
  // templates (a name, then field names, comma separated). The target (0 CSV, 1 Pilot-DB,
  // 2 MobileDB, 3 SmartMedia) with the fields and flags chosen (`stripCommas`: commas inside
  // values become blanks), or -2 when cancelled, the arguments untouched.
  virtual int ShowExportDataSets(const QStringList &templates, QStringList &fieldNames, bool &includeHeaders,
                                 bool &quoteEvery, bool &stripCommas) = 0;
  // A CSV file into a handheld database titled `title` (`dbType` empty or "MobileDB").
  virtual void ExportToPilotDB(const QString &title, const QString &csvFile, const QStringList &fieldNames,
                               const QString &dbType) = 0;
  // The Image Manager on `file` (empty: no picture) for the record's picture name in `folder`;
  // true only when a file was written. A "Save As" under another name hands that name back.
  virtual bool ShowImageManager(const QString &file, QString &pictureName, const QString &folder) = 0;
  // Listing Enquiry's data module made when missing, so screens opened next can show listings.
  virtual void CreateListingEnquiry() = 0;
  // "Listing Category Editor", modal.
  virtual void ShowListingCategoryEditor() = 0;
  // "JPEG Options", modal; true when OK stored the choice.
  virtual bool ShowJPEGOptions() = 0;
  // The sales history form on a new sale of Listing Enquiry's data module (made when missing).
  virtual void ShowNewSale() = 0;
  // "Suburb Translation", the portals' suburb names, modal.
  virtual void ShowSuburbTranslation() = 0;
  // "Internet Publish Options", the publishing profiles, modal.
  virtual void ShowInternetPublishingOptions() = 0;
};

// The installed table, or the one that says each screen is not available yet.
ListingScreens &listingScreens();
// Installs a table (not owned; nullptr: the not-available one). Returns the previous one.
ListingScreens *setListingScreens(ListingScreens *table);

}  // namespace kivo
