// The listing subsystem's table.
#include "listings/ListingsInstall.h"

#include "common/NotAvailable.h"
#include "data/DataSource.h"
#include "listings/Alterations.h"
#include "listings/listenq.h"
#include "services/ListingScreens.h"

namespace kivo::listings {

namespace {

// Listing Enquiry and the alterations view are installed; the Gallery joins when it lands, and
// says meanwhile that it is not available yet.
class Screens final : public ListingScreens {
public:
  // Callers are menu actions and buttons: a failure (the data module's tables not opening) is
  // reported here and never thrown into their slots.
  bool ShowListingEnquiry(bool reset, bool showVendorTabs, int listingCode) override {
    bool shown = false;
    reportingDataErrors([&] { shown = kivo::ShowListingEnquiry(reset, showVendorTabs, listingCode); });
    return shown;
  }
  void ShowListingByRef(const QString &ref) override {
    reportingDataErrors([&] { kivo::ShowListingByRef(ref); });
  }
  void ShowGallery(int) override { ShowNotAvailable(QStringLiteral("ShowGallery")); }
  void ShowAlterations(const QString &ref) override {
    reportingDataErrors([&] { kivo::ShowAlterations(ref); });
  }
  // The writing aids, portal screens and e-mail image of other listing issues.
  void ShowILSEntry(const QString &) override { ShowNotAvailable(QStringLiteral("ShowILSEntry")); }
  QString ShowAdTemplateClassSelector() override {
    ShowNotAvailable(QStringLiteral("ShowAdTemplateClassSelector"));
    return QString();
  }
  int ShowAdvertWhere() override {
    ShowNotAvailable(QStringLiteral("ShowAdvertWhere"));
    return 3;  // cancel
  }
  void ShowAdditionalAdvertising(int) override { ShowNotAvailable(QStringLiteral("ShowAdditionalAdvertising")); }
  void ReadAloud(const QString &) override { ShowNotAvailable(QStringLiteral("ReadAloud")); }
  void ShowCreateEmailImage() override { ShowNotAvailable(QStringLiteral("ShowCreateEmailImage")); }
  int SelectTradeMeSuburb() override {
    ShowNotAvailable(QStringLiteral("SelectTradeMeSuburb"));
    return 0;
  }
  bool SelectAllvaneSuburb(QString &, QString &) override {
    ShowNotAvailable(QStringLiteral("SelectAllvaneSuburb"));
    return false;
  }
};

}  // namespace

void install() {
  static Screens screens;
  setListingScreens(&screens);
}

}  // namespace kivo::listings
