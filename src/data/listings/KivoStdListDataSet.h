// TKivoStdListData: the base of every data module that edits or browses listings.
//
//   class TListingEnquiryData : public TKivoStdListData { ... };   // a screen's own module
//   TKivoStdListData data;
//   data.Listings.open();                     // Prop, Vendor, AdText, Activity follow the listing
//   data.Listings.edit();                     // Prop, Vendor and AdText enter editing with it
//   data.Listings.post();                     // the denormalised copies, then the details posted
//   data.AddCurrentToReport(*ReportDS(), 0, 1, "L");  // one report selection row for this listing
//   data.Listings.deleteRecord();             // asks first; adverts, activities, unused vendor and property go too
//
// It holds one listing with its property, vendor, adverts, activities and notes in master-detail
// links, the sales with their properties, the salesperson and solicitor lists and a filtered
// contact table, and applies the listing rules: codes at insert, the edit cascade between listing,
// property, vendor and advert, the denormalised copies, the rights check, the delete cascade and
// the calculated fields. It also carries the selection state of the listing and sales browser.
//
// No table is opened by the base: each descendant opens what it uses. Handlers are public member
// functions so that descendants (the report module) can run the base's calculation first and add
// their own.
#pragma once

#include "data/core/DataSource.h"
#include "data/documents/ReportFields.h"
#include "db/Table.h"
#include "db/WindowLookup.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <memory>

namespace kivo {

// One numeric range of the browser's selection (land area, floor area, production, bedrooms,
// list price, sale price).
struct TSelectionRange {
  bool Active = false;
  double Lower = 0;
  double Upper = 0;
  int Mode = 0;
};

// The browser's activity condition: on when Active is "Y".
struct TActivityFilter {
  QString Active;
  QString TypeID;
  QString Completed;  // the completed condition
  QString DateFrom;
  QString DateTo;
  QString Description;
};

// The delete confirmation of a listing: a custom prompt of this kind through the dialogs service
// (src/ui shows it as the TDeleteListing form). Its fields: "listing", "property" and "vendor",
// the three description lines, and "deleteVendor" and "deleteActivity", the choices as offered.
// Ok deletes; the answer's fields carry the choices made (one left out stays as offered).
inline constexpr const char *deleteListingKind = "TDeleteListing";

// Whether the vendor is offered for deletion ticked: a plain vendor (a "VE" type and nothing
// else that long) whose status is "D".
bool VendorOfferedForDeletion(const QString &typeId, const QString &status);

class TKivoStdListData : public QObject {
  Q_OBJECT
public:
  explicit TKivoStdListData(QObject *parent = nullptr);
  ~TKivoStdListData() override;

  // ---- Tables (alias "KIVO")
  db::Table Listings{QStringLiteral("LISTINGS")};  // in Code order
  DataSource Listing_DS{&Listings};
  db::Table Prop{QStringLiteral("PROPERTY")};  // PROPERTY.Code = LISTINGS.Property
  DataSource Prop_DS{&Prop};
  db::Table Vendor{QStringLiteral("CONTACT")};  // CONTACT.Code = LISTINGS.Vendor
  DataSource Vendor_DS{&Vendor};
  db::Table Activity{QStringLiteral("ACTIVITY")};  // "List_Type_Date_Order": Listing = LISTINGS.Code
  DataSource Activity_DS{&Activity};
  db::Table Notes{QStringLiteral("NOTES")};  // NOTES.Code = ACTIVITY.Note
  DataSource NotesDS{&Notes};
  db::Table AdText{QStringLiteral("ADTEXT")};  // "Prop_idx": Listing = LISTINGS.Code; the primary advert
  DataSource AdText_DS{&AdText};
  db::Table sales{QStringLiteral("SALES")};  // in Code order, not linked
  DataSource sales_ds{&sales};
  db::Table propSales{QStringLiteral("PROPERTY")};  // PROPERTY.Code = SALES.Property
  DataSource PropSalesDS{&propSales};
  db::Table chkProp{QStringLiteral("PROPERTY")};  // unlinked: property lookups
  db::Table ActTmp{QStringLiteral("ACTIVITY")};   // unlinked, "List_Type_Date_Order": next open home
  db::Table Spers{QStringLiteral("CONTACT")};     // status 'SP', "LinkCode_Order"
  DataSource Spers_DS{&Spers};
  db::Table Sol{QStringLiteral("CONTACT")};  // status 'SOL' with a LinkCode, "LinkCode_Order"
  DataSource Sol_DS{&Sol};
  db::Table Contact{QStringLiteral("CONTACT")};  // only the acting salesperson's unless acting as the office
  DataSource ContactDS{&Contact};

  // ---- Module state
  bool FullAddress = true;       // the property's Address includes the suburb
  bool ContactProperty = false;  // the contact calculation also looks up the contact's own property

  // Selection state of the listing and sales browser.
  QString SalesOrderBy;
  QString ListingsOrderBy;
  bool ShowPictures = false;
  bool OnlyMyListings = false;
  bool OnlyMySales = false;
  TSelectionRange LandAreaRange;
  TSelectionRange FloorAreaRange;
  TSelectionRange ProductionRange;
  TSelectionRange BedroomsRange;
  TSelectionRange ListPriceRange;
  TSelectionRange SalePriceRange;
  int PhotoFilter = 0;  // 1 with photos, -1 without, 0 any
  TActivityFilter ActivityFilter;
  // Categories, list types, statuses, styles, buyer requirements, streets, suburbs, listing
  // reference patterns, sales reference patterns: created by the module that uses them.
  enum SelectionList {
    slCategories,
    slListTypes,
    slStatuses,
    slStyles,
    slBuyerRequirements,
    slStreets,
    slSuburbs,
    slListingRefs,
    slSalesRefs,
    SelectionListCount
  };
  std::array<std::unique_ptr<QStringList>, SelectionListCount> SelectionLists;
  bool SuburbsAreDistricts = false;
  // Listed from and to, sold from and to, expiry from and to, and one more.
  enum SelectionDate {
    sdListedFrom,
    sdListedTo,
    sdSoldFrom,
    sdSoldTo,
    sdExpiryFrom,
    sdExpiryTo,
    sdOther,
    SelectionDateCount
  };
  std::array<QString, SelectionDateCount> SelectionDates;

  // ---- Operations
  // Adds the current row as one report selection row to `rows` (the report data module's).
  virtual void AddCurrentToReport(TReportRows &rows, int subGroup, int item, const QString &typeId);
  void ResetSelection();
  void ClearReportTmp(TReportRows &rows);
  QString DescribeCodes(const QString &typeId, const QString &codes);
  // "UW", "C" or "R1" from the current listing's Category.
  QString GetFeaturesCategory();
  void CopyAddressToVendor();
  bool PictureExists(const QString &name);
  // True when the current listing may be changed; otherwise the message has been shown.
  bool CheckCanModifyListing();
  int SalesGoBackMonths();
  // The code the last vendor and property before-post rules returned.
  int LastVendorCode() const { return m_lastVendorCode; }
  int LastPropertyCode() const { return m_lastPropertyCode; }
  // The listings table's web-password field: "Password" when the table has a field of that name
  // (the oldest data folders), else "VendorPassword". Decided once, when the module is made.
  const QString &WebPasswordField() const { return m_webPasswordField; }

  // ---- Event handlers
  void ListingsBeforeOpen(db::Dataset &ds);
  void ListingsAfterInsert(db::Dataset &ds);
  void ListingsBeforeEdit(db::Dataset &ds);
  void ListingsBeforePost(db::Dataset &ds);
  // Before an edit or insert of the property, vendor or advert: the listing's rights check, so
  // that changing a detail cannot get round it.
  void ListingDetailBeforeEdit(db::Dataset &ds);
  // The rights and sold checks, the confirmation, then in one transaction the adverts, the
  // activities when asked, the listing row itself and its vendor and property when nothing else
  // uses them: a failure part-way leaves every row as it was. The engine's own delete that
  // follows finds the row gone and only moves on.
  void ListingsBeforeDelete(db::Dataset &ds);
  virtual void ListingsCalcFields(db::Dataset &ds);
  // A window of listings read: their properties and next open homes looked up for all of it at
  // once, for ListingsCalcFields (a row outside the window is looked up alone).
  void ListingsFetchWindow(db::Dataset &ds, const QList<db::Row> &rows);
  void PropBeforePost(db::Dataset &ds);
  virtual void PropCalcFields(db::Dataset &ds);
  void VendorBeforePost(db::Dataset &ds);
  virtual void VendorCalcFields(db::Dataset &ds);
  void ActivityAfterInsert(db::Dataset &ds);
  void ActivityBeforePost(db::Dataset &ds);
  virtual void ActivityCalcFields(db::Dataset &ds);
  void AdTextNewRecord(db::Dataset &ds);
  void AdTextBeforePost(db::Dataset &ds);
  virtual void AdTextCalcFields(db::Dataset &ds);
  bool AdTextFilterRecord(db::Dataset &ds);
  void salesAfterInsert(db::Dataset &ds);
  void salesBeforePost(db::Dataset &ds);
  virtual void salesCalcFields(db::Dataset &ds);
  void propSalesBeforePost(db::Dataset &ds);
  void SpersBeforePost(db::Dataset &ds);
  virtual void SpersCalcFields(db::Dataset &ds);
  void SolBeforePost(db::Dataset &ds);
  virtual void SolCalcFields(db::Dataset &ds);
  void ContactBeforePost(db::Dataset &ds);
  virtual void ContactCalcFields(db::Dataset &ds);
  bool ContactFilterRecord(db::Dataset &ds);
  void Listing_DSStateChange();
  void Prop_DSStateChange();
  void Vendor_DSStateChange();
  void AdText_DSStateChange();
  void sales_dsStateChange();
  void PropSalesDSStateChange();

  // While on, a new listing is posted only with a reference no other listing has: checked inside
  // the post's transaction (ListingRefStillFree), so that two workstations entering listings at
  // the same moment never both write the reference each was offered. A clash raises
  // TListingRefTaken and leaves the listing inserting, values kept, for another reference.
  void SetNewListingRefMustBeFree(bool on) { m_newRefMustBeFree = on; }

protected:
  // NextOHDate and NextOHDateTime of the listing row: its first open home from today on.
  void CalcNextOpenHome(db::Dataset &ds);
  // The same from that open home's Date_, Time_ (NULL: midnight) and Duration.
  void SetNextOpenHome(db::Dataset &ds, const QDate &date, const QVariant &time, const QString &duration);
  // The contact's own property (ContactProperty): its address, values and first photo.
  void CalcContactProperty(db::Dataset &ds);
  // Cancels the details that are still editing.
  void CancelDetails(std::initializer_list<db::Dataset *> details);
  // Puts Listings into editing when a detail starts editing while the listing browses.
  void ListingFollowsDetail(db::Dataset &detail);
  // The AfterInsert of the property, vendor and advert: notes what the new row holds once the
  // program has filled it (its link and defaults). A descendant that gives one of them an
  // AfterInsert of its own calls this at its end.
  void NoteDetailInserted(db::Dataset &ds);
  // Whether an inserting detail holds anything beyond what NoteDetailInserted noted: a row the
  // user started by typing and left as it began (typed and rubbed out) holds nothing of theirs.
  bool DetailChangedSinceInsert(db::Dataset &ds);
  // Called by ListingsBeforeDelete inside the delete's transaction, once the rows are gone and
  // before the commit: what a descendant adds here stands or falls with the delete (raising
  // undoes all of it). `ds` is still on the deleted listing.
  virtual void ListingDeleting(db::Dataset &ds) { Q_UNUSED(ds); }

  int m_lastVendorCode = 0;
  int m_lastPropertyCode = 0;
  QString m_picturesDir;  // read once from the settings
  QString m_webPasswordField;

private:
  QHash<const db::Dataset *, QVector<QVariant>> m_insertedValues;  // by NoteDetailInserted
  bool m_newRefMustBeFree = false;
  // The listing walk's lookups, one seek per row each, on tables of their own that nothing
  // else moves: the property by Code (its StNoStreet calculated), a listing's open homes from
  // today on ("List_Type_Date_Order" ranged on the listing, "O" and the date).
  db::Table m_calcProperty{QStringLiteral("PROPERTY")};
  db::Table m_calcOpenHomes{QStringLiteral("ACTIVITY")};
  // The same for a whole window of Listings (ListingsFetchWindow): the property's St_No, Street
  // and Suburb by Code; a listing's open homes from today on, earliest first, as the range above
  // orders them.
  db::WindowLookup m_windowProperty;
  db::WindowLookup m_windowOpenHomes;
  QDeadlineTimer m_windowOpenHomesUntil;  // the end of the day the open homes kept were read for
};

}  // namespace kivo
