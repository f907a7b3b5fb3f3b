// The internet listing system's data per listing: REALENZ_MAIN (pricing, subdivision, class,
// sale type, levels, bathrooms and up to 35 feature texts by property class) with its code
// tables, and the listing's photos marked as online.
//
//   T__dmILS &ils = CreateILSData();
//   bool existing = ils.StartEntry("A00012");   // edits the row, or inserts one with defaults
//   ils.tMain.field("PricingCode").setAsString("1");
//   ils.tMain.post();
//
// Shared by the entry dialog, the category picker (the listing-class table) and the publishing
// run. A new row takes its class and type from the category of the listing it is for.
#pragma once

#include "db/Query.h"
#include "db/Table.h"

#include <QObject>
#include <QString>

namespace kivo {

class T__dmILS : public QObject {
  Q_OBJECT
public:
  explicit T__dmILS(QObject *parent = nullptr);
  ~T__dmILS() override;

  db::Table tMain;          // REALENZ_MAIN by Ref
  db::Table tPricingCodes;  // REALENZ_PRICINGCODES
  db::Table tStories;       // REALENZ_NOOFSTORIES
  db::Table tListingClass;  // REALENZ_LISTINGCLASS, one class's rows (FilterListingClass)
  db::Query qSubDivision;   // the name of tMain's subdivision
  db::Query qPhotosOnline;  // tMain's photos online for the chosen profile, editable

  // Finds `ref` in tMain and edits it (true), or inserts a row for it (false): PubAddrWeb,
  // Bathrooms and Ensuites 0, NewConstructionYN "N", Ref set, and ListingType and
  // ListingClassCode from the category of the listing with that Ref when the category table
  // knows it.
  bool StartEntry(const QString &ref);
  // Posts a pending edit of tMain (DbError when it fails); true when something was posted.
  bool PostEntry();
  // Cancels a pending edit or insert of tMain.
  void CancelEntry();

  // Shows only the classes of listing type 1, 2 or 3.
  void FilterListingClass(int listingType);
  int ListingClassFilter() const { return m_classFilter; }
  // The profile whose photos qPhotosOnline lists: "REALENZ" (the default) or "NALVO".
  void SetPhotoProfile(const QString &profileName);
  const QString &PhotoProfile() const { return m_photoProfile; }
  void ReopenSubDivision();
  void ReopenPhotos();
  // The subdivision name of tMain's row; empty when none.
  QString SubDivisionName();

private:
  void newMainRow(db::Dataset &row);
  QString m_photoProfile = QStringLiteral("REALENZ");
  QString m_newRef;
  int m_classFilter = 1;
};

T__dmILS *dmILS();
T__dmILS &CreateILSData();
void FreeILSData();

// The sale types' captions, by SaleType value 0 to 8.
const QStringList &IlsSaleTypes();
// Whether a pricing code shows the current price (1) or the range (2 to 6).
bool IlsPricingShowsCurrent(const QString &pricingCode);
bool IlsPricingShowsRange(const QString &pricingCode);

// The entry's feature fields of a listing type (1 residential, 2 commercial, 3 rural): how many,
// the caption of field n (the record writer's heading without ": ", or the field's own caption
// where the record carries no heading) and whether it is a Y/N check box.
int IlsFrameFieldCount(int listingType);
QString IlsFrameCaption(int listingType, int n);
bool IlsFrameIsYesNo(int listingType, int n);

}  // namespace kivo
