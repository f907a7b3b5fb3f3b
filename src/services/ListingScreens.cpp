// The listing screens' table and its not-available default.
#include "services/ListingScreens.h"

#include "common/NotAvailable.h"
#include "services/EntryTable.h"

namespace kivo {

namespace {

// Takes the place of the listing screens while none are installed. Screen calls report their name
// through ShowNotAvailable, and results are chosen per method to match the interface's own cancel
// or none value, which is not the same number everywhere. Two calls stay silent: adding the
// current listing to a report and creating Listing Enquiry's data. listingScreens() hands out this
// object through the EntryTable holder, so callers use one path with or without the subsystem.
class NotAvailableListingScreens final : public ListingScreens {
public:
  // False is also the answer for a user who may not see listings, so callers take the same branch
  // in both cases.
  bool ShowListingEnquiry(bool, bool, int) override {
    ShowNotAvailable(QStringLiteral("ShowListingEnquiry"));
    return false;
  }
  void ShowListingByRef(const QString &) override { ShowNotAvailable(QStringLiteral("ShowListingByRef")); }
  void ShowGallery(int) override { ShowNotAvailable(QStringLiteral("ShowGallery")); }
  void ShowAlterations(const QString &) override { ShowNotAvailable(QStringLiteral("ShowAlterations")); }
  void ShowILSEntry(const QString &) override { ShowNotAvailable(QStringLiteral("ShowILSEntry")); }
  QString ShowAdTemplateClassSelector() override {
    ShowNotAvailable(QStringLiteral("ShowAdTemplateClassSelector"));
    return QString();
  }
  // Zero would not do as a neutral answer here: 0 means insert at the cursor, and -1, 1 and 2 are
  // places too. Only 3 leaves the advert alone.
  int ShowAdvertWhere() override {
    ShowNotAvailable(QStringLiteral("ShowAdvertWhere"));
    return 3;  // cancel
  }
  void ShowAdditionalAdvertising(int) override { ShowNotAvailable(QStringLiteral("ShowAdditionalAdvertising")); }
  void ReadAloud(const QString &) override { ShowNotAvailable(QStringLiteral("ReadAloud")); }
  void ShowCreateEmailImage() override { ShowNotAvailable(QStringLiteral("ShowCreateEmailImage")); }
  // 0 is the id for no suburb chosen.
  int SelectTradeMeSuburb() override {
    ShowNotAvailable(QStringLiteral("SelectTradeMeSuburb"));
    return 0;
  }
  // Suburb and region are left as the caller set them; they hold a choice only after true.
  bool SelectAllvaneSuburb(QString &, QString &) override {
    ShowNotAvailable(QStringLiteral("SelectAllvaneSuburb"));
    return false;
  }
  void PictureShowFromDirectory(const QString &, const QString &) override {
    ShowNotAvailable(QStringLiteral("PictureShowFromDirectory"));
  }
  // Without Listing Enquiry there is no current listing: nothing to add, nothing to say.
  void AddEnquiryListingToReport(TReportRows &) override {}
  // The targets are numbered from 0 (CSV) to 3, so 0 would make the caller go on to write a CSV
  // file. -2 is the cancel value, and it promises untouched arguments, which holds because none of
  // them is used.
  int ShowExportDataSets(const QStringList &, QStringList &, bool &, bool &, bool &) override {
    ShowNotAvailable(QStringLiteral("ShowExportDataSets"));
    return -2;
  }
  void ExportToPilotDB(const QString &, const QString &, const QStringList &, const QString &) override {
    ShowNotAvailable(QStringLiteral("ExportToPilotDB"));
  }
  // False tells the caller that no file was written, and the picture name keeps its value.
  bool ShowImageManager(const QString &, QString &, const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowImageManager"));
    return false;
  }
  // Nothing to make: the screen that needs it says it is not available.
  void CreateListingEnquiry() override {}
  void ShowListingCategoryEditor() override { ShowNotAvailable(QStringLiteral("ShowListingCategoryEditor")); }
  bool ShowJPEGOptions() override {
    ShowNotAvailable(QStringLiteral("ShowJPEGOptions"));
    return false;
  }
  void ShowNewSale() override { ShowNotAvailable(QStringLiteral("ShowNewSale")); }
  void ShowSuburbTranslation() override { ShowNotAvailable(QStringLiteral("ShowSuburbTranslation")); }
  void ShowInternetPublishingOptions() override { ShowNotAvailable(QStringLiteral("ShowInternetPublishingOptions")); }
};

// The fallback has to precede the holder, which binds a reference to it in its constructor and
// falls back on it whenever no table is installed.
EntryTable<ListingScreens> &listingScreensTable() {
  static NotAvailableListingScreens fallback;
  static EntryTable<ListingScreens> t(fallback);
  return t;
}

}  // namespace

ListingScreens &listingScreens() { return listingScreensTable().get(); }

// Only the pointer is stored, so the installed object must outlive its time in the holder. The
// return value lets an installer put the former table back.
ListingScreens *setListingScreens(ListingScreens *screens) { return listingScreensTable().set(screens); }

}  // namespace kivo
