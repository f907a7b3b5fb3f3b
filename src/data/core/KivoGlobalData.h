// TdmKivoGlobal: the tables the whole program reads at any moment, the listing alteration audit and DeleteListing.
//
//   Create_dmKivoGlobal();                      // start-up; warns once when the GST rate is 0
//   dmKivoGlobal()->tContact.locate("Code", 12);
//   TAlterationRecord a{"U", "A00012", "listings", "CurrPrice", "450000", "465000", "KH"};
//   dmKivoGlobal()->AddListingAlteration(a);
//   DeleteListing("A00012");                    // all or nothing
//
// One instance lives from start-up to the end of the run; screens bind to its tables and never
// free them. tListingRef moves whenever someone positions it: callers must not rely on its
// position between their own calls.
#pragma once

#include "db/MemDataset.h"
#include "db/Table.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kivo {

// One change of a listing for the audit table LISTINGALTERATIONS.
struct TAlterationRecord {
  QString UpdateKind;  // "I" listing inserted, "D" deleted, "U" a field updated
  QString Ref;
  QString TableName;  // for "U": the audited table, "Listings", "Property" or "contact"
  QString FieldName;  // for "U"
  QString OldValue;   // for "U"
  QString NewValue;   // for "U"
  QString UserID;     // the salesperson code that made the change
};

class TdmKivoGlobal : public QObject {
  Q_OBJECT
public:
  // Opens the tables; DbError when one cannot be opened.
  explicit TdmKivoGlobal(QObject *parent = nullptr);
  ~TdmKivoGlobal() override;

  db::Table tSystemFile{QStringLiteral("SYSTEM")};    // the office settings row
  db::Table tContact{QStringLiteral("CONTACT")};      // by Code; FullName, AddressMultiLine, FullPhoneMultiLine
  db::Table tListingRef{QStringLiteral("LISTINGS")};  // by Ref
  db::Table tLProperty{QStringLiteral("PROPERTY")};   // the property of tListingRef's listing
  db::Table tAdPaper{QStringLiteral("ADPAPER")};      // publications
  db::Table tExtraAdds{QStringLiteral("ADTEXT")};     // the adverts of one listing (OpenListingAdverts)
  db::Table tActivity{QStringLiteral("ACTIVITY")};    // this office's activities
  db::Table tSale{QStringLiteral("SALES")};           // pictures of sales
  db::Table tSpers{QStringLiteral("SPERS")};          // salesperson rows
  db::Table tListingAlterations{QStringLiteral("LISTINGALTERATIONS")};   // written by AddListingAlteration
  db::Table tAlterationFields{QStringLiteral("ALTERATIONTABLEFIELDS")};  // which fields are audited
  db::MemDataset cdsListingTemperature;                                  // 500 "Very Hot" ... 100 "Cold"

  // Puts the office settings row into editing as it is stored now, opening the table when closed.
  // Another workstation, or a tool beside the program, may have changed the row since this module
  // read it: an edit of the row as read would write only what differs from that (a value set
  // back elsewhere stays back), or be refused as changed by another user. A row already being
  // edited is taken as it is. False when there is no row.
  bool EditSystemFile();
  // Writes one LISTINGALTERATIONS row (its own Code, this office's SystemNumber, the change time)
  // inside the caller's transaction when one is open; DbError when it cannot be written.
  void AddListingAlteration(const TAlterationRecord &alteration);
  // Shows the adverts of that listing in tExtraAdds; new rows belong to it.
  void OpenListingAdverts(int listingCode);
  // The street (or the whole address with suburb) of tListingRef's listing's property.
  QString GetPropertyAddress(bool withSuburb);

  // Event handlers.
  void tContactCalcFields(db::Dataset &ds);
  void tLPropertyCalcFields(db::Dataset &ds);
  void tExtraAddsNewRecord(db::Dataset &ds);
  void tExtraAddsBeforePost(db::Dataset &ds);
  void tActivityBeforePost(db::Dataset &ds);
  void tListingAlterationsNewRecord(db::Dataset &ds);

private:
  int m_advertListing = 0;
  std::optional<db::RowWriter> m_alterationWriter;
};

// The one instance; nullptr until created.
TdmKivoGlobal *dmKivoGlobal();
// Creates the instance when it does not exist yet, then warns when SYSTEM.GSTRate is 0.
void Create_dmKivoGlobal();
// Frees the instance (end of the run, tests).
void Free_dmKivoGlobal();

// Whether a listing with exactly that Ref (case counts) exists; creates the module when needed.
bool DoesListingRefExist(const QString &ref);
// The address of the listing with that Code; empty (and tListingRef left alone) when none.
QString GetListingAddress(int listingCode, bool withSuburb);
// The LinkCode of that contact; empty when there is none.
QString ContactCodeToLinkCode(int contactCode);
// Within the caller's transaction: deletes the property when no listing or sale uses it, and the
// vendor contact when no listing names it and no sale as vendor or buyer (nor, with
// keepOfficeSaleBuyer, an office sale as its buyer), with the activities naming that contact. A
// code of 0 deletes nothing.
void DeletePropertyIfUnused(qint64 property);
void DeleteVendorIfUnused(qint64 vendor, bool keepOfficeSaleBuyer);
// Deletes the listing with that Ref together with its adverts and activities, its property when
// no other listing or sale uses it, and its vendor when no other listing or sale names it. All of
// it in one transaction: a failure leaves every row as it was and raises the DbError. False when
// there is no such listing.
bool DeleteListing(const QString &ref);

}  // namespace kivo
