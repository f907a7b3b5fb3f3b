// "Listing Enquiry": the editor of one listing at a time with its property, vendor, people,
// dates and prices, over the one Listing Enquiry data module.
//
//   ShowListingEnquiry(true, true, 0);     // the main menu's "Listings"
//   ShowListingByRef("L00123");            // the sales history
//   ShowGalleryListing(code);              // the Gallery: the navigator walks the Gallery's list
//   PostListing();                         // before anything reads the listing from elsewhere
//
// One form and one data module for the whole run: both are made on first use; the form frees the
// module when it goes. Screens of other parts of the subsystem are reached through the
// hand-overs (TListingEnquiryHandOvers), screens of other subsystems through src/services.
#pragma once

#include "listings/ListingQuickEntry.h"
#include "ui/KivostdForm.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QComboBox;
class QDateEdit;

namespace Ui {
class TListingEnquiry;
}

namespace kivo {

namespace db {
class Dataset;
}
class DataSource;
class T__dmListingEnquiry;
class TListingAdvertTabs;
class TListingMap;
class TListingMedia;
class TListingPhotos;

// The screens and pickers the form opens. Each starts bound to the real one, or, for a screen
// not part of this version yet (the sales history), to a stand-in that says so and does
// nothing; tests bind their own.
struct TListingEnquiryHandOvers {
  // The quick entry: last listing code, last prospect code, list prefix, prospect prefix.
  std::function<bool(const QString &, const QString &, const QString &, const QString &, TNewListingRec &)> quickEntry;
  // Copy or rename of the current listing.
  std::function<void()> copyListing;
  // Records the sale of the current listing (sold status); true when a sale row was written.
  std::function<bool(T__dmListingEnquiry &, QWidget *)> recordSale;
  // The sales history on the sale with that Code.
  std::function<void(int)> showSale;
  // Pickers: a contact's Code (0: none), a solicitor's LinkCode (empty: none), a salesperson
  // contact's Code (0: none), a new tenant link code for a prefix (empty: none), a listing's
  // Code positioned in the table given (0: none).
  std::function<int()> contactLookup;
  std::function<QString()> solicitorLookup;
  std::function<int()> salespersonLookup;
  std::function<QString(const QString &)> newTenantCode;
  std::function<int(db::Dataset *)> listingLookup;
};

class TListingEnquiry : public TStdForm {
  Q_OBJECT
public:
  // Uses the data module, which must exist (CreateListingEnquiry makes it first).
  explicit TListingEnquiry(QWidget *parent = nullptr);
  ~TListingEnquiry() override;

  Ui::TListingEnquiry *form() const { return ui.get(); }
  T__dmListingEnquiry &dm() const { return *m_dm; }

  TListingEnquiryHandOvers HandOvers;
  // The advert, features, activity and internet pages and the toolbar with the listing's actions.
  TListingAdvertTabs *AdvertTabs() const { return m_tabs; }
  // The "Map" page: the property's map and its flag.
  TListingMap *MapPage() const { return m_map; }
  // The "Photos" and "Photos 2" pages: the listing's photos and their menu.
  TListingPhotos *PhotoPages() const { return m_photos; }
  // The "Multi-Media" page: the listing's media folder.
  TListingMedia *MediaPage() const { return m_media; }
  // True only while ShowGalleryListing opens the form.
  bool BrowsingGallery = false;

  void ResetListingEnquiry();
  // The navigator on the Gallery's list (BrowsingGallery) with the listings following it by
  // Code, or on the module's own listings.
  void BindNavigator();
  bool BoundToGallery() const;
  db::Dataset *NavigatorDataset() const;
  void ShowListingByCode(int code);
  // Changes the listings' order only when the field differs (any case) from the current one.
  void SetListingsIndex(const QString &field);
  void SetVendorVisible(bool visible);
  bool VendorVisible() const { return m_vendorVisible; }
  // The widgets that show and hide with the vendor tabs (the advert page adds its private ones).
  void addVendorOnlyWidget(QWidget *widget);
  void GotoLastListing();

  // The status picture and text, the vendor-view right, the alternate search and the ticks.
  void DBEdit1Change();
  void ShowContactAvailable();
  void ShowAlternateSearch(const QString &category);
  void ClearDate(db::Dataset &ds, const QString &fieldName);
  void ApplyFranchisePriceComments();
  void SetTicks();

  // The actions of the controls, callable as the controls call them.
  void RefLookupChange(const QString &text);
  void sbNewListingClick();
  void sbCopyListingClick();
  void sbShowSaleClick();
  void F4LookupClick();
  void ShowVendBtnClick();
  void NavigatorCancel();
  void sbVendorLookupClick();
  void sbVendorUnlinkClick();
  void sbVendorViewClick();
  void sbFindSolicitorClick();
  void sbAddEditSolicitorClick();
  void sbSolicitorUnlinkClick();
  void sbLookupSPerClick(int tag);
  void sbUnlinkSPerClick(int tag);
  void sbViewSPerClick(int tag);
  void sbLookupTenantClick();
  void sbUnlinkTenantClick();
  void sbViewTenantClick();
  void bbNewPasswordClick();
  void dbeEmailChange();
  // The user chose a status in the Status list.
  void StatusChosen();

  // The sale found for the listing shown ("Show Sale"), 0 when none.
  int FoundSaleCode() const { return m_foundSale; }

Q_SIGNALS:
  // After each move, once the status display is up to date.
  void listingShown();
  // The form was activated (its pages refresh what they show).
  void formActivated();
  // A page wrote one of the listing's photos: the photos and the header photo repaint.
  void picturesChanged();

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void changeEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  // Page Up / Page Down: the prior or next listing while the navigator's dataset is browsing;
  // false when the key is not one of them or the dataset is editing.
  bool PageKey(const QKeyEvent *event);
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void bindFields();
  void connectControls();
  // The pages and the toolbar of the advert tabs, placed into this form.
  void placeAdvertTabs();
  void placeMapPage();
  void placePhotoPages();
  void placeMediaPage();
  void keepActivityColumns();
  void bindDate(QDateEdit *edit, QAbstractButton *picker, db::Dataset &ds, DataSource &src, const QString &field);
  void updateClearActions();
  void showTemperature();
  void temperatureChosen(int index);
  bool confirmYes(const QString &question);
  QDate today() const;

  std::unique_ptr<Ui::TListingEnquiry> ui;
  T__dmListingEnquiry *m_dm = nullptr;
  DataSource *m_navSource = nullptr;
  bool m_vendorVisible = true;
  QList<QPointer<QWidget>> m_vendorOnly;
  int m_foundSale = 0;
  bool m_inStatusDisplay = false;
  TListingAdvertTabs *m_tabs = nullptr;
  TListingMap *m_map = nullptr;
  TListingPhotos *m_photos = nullptr;
  TListingMedia *m_media = nullptr;
  QAction *aClearCurrPrice = nullptr;
  QAction *aClearListedDate = nullptr;
  QAction *aClearExpiryDate = nullptr;
  QAction *aClearAuctionDate = nullptr;
};

// The one form, or nullptr.
TListingEnquiry *listingEnquiryForm();
// Makes the data module and then the form when they do not exist (hourglass meanwhile).
void CreateListingEnquiry();
// Opens the form (see the header comment); false, with the transfer message, when the last
// transfer is too old.
bool ShowListingEnquiry(bool reset, bool showVendorTabs, int listingCode);
void ShowGalleryListing(int listingCode);
void ShowListingByRef(const QString &ref);
// 0 listing, 1 prospect, 2 other, by the office's prefixes.
int ListingKind(const QString &ref);
// Posts the listing when it is editing or inserting (nothing without the module).
void PostListing();

}  // namespace kivo
