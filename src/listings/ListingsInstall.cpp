// The listing subsystem's table.
#include "listings/ListingsInstall.h"

#include "data/core/DataSource.h"
#include "data/documents/RptDS.h"
#include "data/listings/ListEnqDS.h"
#include "listings/AdTemplateClassSelector.h"
#include "listings/AddAdvertWhere.h"
#include "listings/AdditionalAdvertising.h"
#include "listings/AllvaneSuburbs.h"
#include "listings/Alterations.h"
#include "listings/CreateEmailImage.h"
#include "listings/ExportContacts.h"
#include "listings/ExportReportData.h"
#include "listings/Gallery.h"
#include "listings/ILSEntry.h"
#include "listings/IMan.h"
#include "listings/InternetPublishOptions.h"
#include "listings/JPEGOpts.h"
#include "listings/ListingCategoryEditor.h"
#include "listings/RollingPictureShow.h"
#include "listings/SalesHistory.h"
#include "listings/SuburbTranslation.h"
#include "listings/TextToSpeechU.h"
#include "listings/TrademeSuburbIDLookup.h"
#include "listings/listenq.h"
#include "services/ListingScreens.h"

namespace kivo::listings {

namespace {

// Listing Enquiry, the Gallery, the alterations view, the picture show, e-mail images, the
// internet listing entry, the TradeMe suburb lookup and the advert screens are answered here;
// every screen not in this version yet is passed on to the not-available table, which says so.
class Screens final : public ListingScreens {
public:
  explicit Screens(ListingScreens &notAvailable) : m_notAvailable(notAvailable) {}

  // Callers are menu actions and buttons: a failure (the data module's tables not opening) is
  // reported here and never thrown into their slots.
  bool ShowListingEnquiry(bool reset, bool showVendorTabs, int listingCode) override {
    bool shown = false;
    // The kivo:: prefix is needed here and in the other overrides that share their name with a
    // free function: inside the class the plain name finds the member first. The answer is
    // assigned inside the lambda, so after a reported failure the caller gets the starting value,
    // here false.
    reportingDataErrors([&] { shown = kivo::ShowListingEnquiry(reset, showVendorTabs, listingCode); });
    return shown;
  }
  void ShowListingByRef(const QString &ref) override {
    reportingDataErrors([&] { kivo::ShowListingByRef(ref); });
  }
  void ShowGallery(int contactCode) override {
    reportingDataErrors([&] { kivo::ShowGallery(contactCode); });
  }
  void ShowAlterations(const QString &ref) override {
    reportingDataErrors([&] { kivo::ShowAlterations(ref); });
  }
  void ShowILSEntry(const QString &ref) override {
    reportingDataErrors([&] { kivo::ShowILSEntry(ref); });
  }
  QString ShowAdTemplateClassSelector() override {
    QString text;
    // After a reported failure the text stays empty.
    reportingDataErrors([&] { text = kivo::ShowAdTemplateClassSelector(); });
    return text;
  }
  int ShowAdvertWhere() override { return kivo::ShowAdvertWhere(); }
  void ShowAdditionalAdvertising(int listingCode) override {
    reportingDataErrors([&] { kivo::ShowAdditionalAdvertising(listingCode); });
  }
  void ReadAloud(const QString &text) override {
    reportingDataErrors([&] {
      // The form is local to the lambda and is destroyed as soon as Speak returns.
      TfrmTextToSpeech form;
      form.Speak(text);
    });
  }
  void ShowCreateEmailImage() override {
    reportingDataErrors([&] { kivo::ShowCreateEmailImage(); });
  }
  int SelectTradeMeSuburb() override {
    // 0 is the answer when the lookup fails with a data error, as the assignment below is then
    // never reached.
    int suburbId = 0;
    reportingDataErrors([&] {
      TfTrademeSuburbIDLookup lookup;
      suburbId = lookup.SelectSuburbID();
    });
    return suburbId;
  }
  bool SelectAllvaneSuburb(QString &suburb, QString &region) override {
    bool chosen = false;
    reportingDataErrors([&] {
      TfAllvaneSuburbs picker;
      // The picker takes the region before the suburb, the reverse of this method's own
      // parameters. Both are QString, so swapping them by mistake would still compile.
      chosen = picker.SelectSuburb(region, suburb);
    });
    return chosen;
  }
  void PictureShowFromDirectory(const QString &folder, const QString &section) override {
    reportingDataErrors([&] { kivo::PictureShowFromDirectory(folder, section); });
  }
  void AddEnquiryListingToReport(TReportRows &rows) override {
    T__dmListingEnquiry *dm = dmListingEnquiry();
    // Adds nothing when there is no enquiry data module, or when its Listings set is closed or has
    // no rows, because AddCurrentToReport works on the current listing.
    if (dm && dm->Listings.isActive() && !dm->Listings.isEmpty())
      dm->AddCurrentToReport(rows, 0, 1, QStringLiteral("L"));
  }
  int ShowExportDataSets(const QStringList &templates, QStringList &fieldNames, bool &includeHeaders, bool &quoteEvery,
                         bool &stripCommas) override {
    // -2 is both the starting value and the answer on which nothing is copied back. A data error
    // therefore looks to the caller the same as that answer.
    int target = -2;
    reportingDataErrors([&] {
      // This comes first because the address of the report module's Contact set is taken a few
      // lines below.
      Create_ReportDS();
      // The caller's three flags go in as the starting choice. The export screen works on this
      // local copy, not on the caller's variables.
      ExportChoice choice;
      choice.includeHeaders = includeHeaders;
      choice.quoteEvery = quoteEvery;
      choice.stripCommas = stripCommas;
      target = kivo::ShowExportDataSets({{QStringLiteral("Contact"), &ReportDS()->Contact}}, templates, choice);
      if (target == -2)
        return;
      // Reached only with a target other than -2. Until then the caller's field names and flags
      // keep the values they came with, so an abandoned export changes none of them.
      fieldNames = choice.fieldNames;
      includeHeaders = choice.includeHeaders;
      quoteEvery = choice.quoteEvery;
      stripCommas = choice.stripCommas;
    });
    return target;
  }
  void ExportToPilotDB(const QString &title, const QString &csvFile, const QStringList &fieldNames,
                       const QString &dbType) override {
    reportingDataErrors([&] { kivo::ExportToPilotDB(title, csvFile, fieldNames, dbType); });
  }
  bool ShowImageManager(const QString &file, QString &pictureName, const QString &folder) override {
    // Stays false unless the image manager returns its own answer, so a data error is not taken
    // for a written picture.
    bool written = false;
    reportingDataErrors([&] { written = kivo::ShowImageManager(file, pictureName, folder); });
    return written;
  }
  void CreateListingEnquiry() override {
    reportingDataErrors([] { kivo::CreateListingEnquiry(); });
  }
  void ShowListingCategoryEditor() override {
    reportingDataErrors([] { kivo::ShowListingCategoryEditor(); });
  }
  bool ShowJPEGOptions() override {
    // False also covers a failure to open the options, not just the answer of the dialog itself.
    bool stored = false;
    reportingDataErrors([&] { stored = kivo::ShowJPEGOpts(); });
    return stored;
  }
  void ShowNewSale() override {
    reportingDataErrors([] {
      // The sales set has to be open before append() can start a new record. The sales history
      // form is then given this same data module, so it works with the record just appended. The
      // order of open, append and show must stay as it is.
      T__dmListingEnquiry &dm = CreateListingEnquiryDataModule();
      if (!dm.sales.isActive())
        dm.sales.open();
      dm.sales.append();
      ShowSalesHistory(QStringLiteral("0"), &dm);
    });
  }
  void ShowSuburbTranslation() override {
    reportingDataErrors([] { kivo::ShowSuburbTranslation(); });
  }
  void ShowInternetPublishingOptions() override {
    reportingDataErrors([] { kivo::ShowInternetPublishingOptions(); });
  }

private:
  ListingScreens &m_notAvailable;
};

}  // namespace

void install() {
  // With nothing installed the accessor answers with the not-available table: keep it to pass on.
  setListingScreens(nullptr);
  // Being static, the object is built on the first call only and keeps the table it was given
  // then; a later install() sets the same object again. It must also outlive this function, since
  // its address is handed over below. Reading listingScreens() before the reset above could give
  // this very object's predecessor and not the not-available table.
  static Screens screens(listingScreens());
  setListingScreens(&screens);
}

}  // namespace kivo::listings
