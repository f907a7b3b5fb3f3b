// T__dmRead: the data module every read-in writes through, so that imported listings, vendors,
// properties, adverts, activities, sales and contacts pass the same record rules as rows typed in
// by hand.
//
//   T__dmRead &dm = Create_dmRead();           // one module for the program, created on first use
//   if (dm.CheckReadInSuburb(suburb, true, false)) {
//     dm.Listings.append();                     // codes, vendor and property rows as on screen
//     ...
//     dm.Listings.post();
//   }
//   Free_dmRead();                              // by the entries that own its lifetime
//
// It is the listing data module with these differences: listings in Ref order without calculated
// fields; activities and sales unlinked (a reader sees and appends any row); sales in
// Property;SaleDate order; an advert's code given by its post's rule only (a new advert takes
// none before); three tables of its own: ChkContact (every contact, unfiltered, for
// finding contacts of any salesperson), Suburbs (the read-in control table) and ListingAdverts
// (adverts found by their listing's Code). Every table but Notes is open while the module lives.
#pragma once

#include "data/listings/KivoStdListDataSet.h"

#include "db/Sql.h"
#include "db/Table.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace kivo {

class T__dmRead : public TKivoStdListData {
  Q_OBJECT
public:
  // Opens the tables; a missing or unreadable table raises the layer's DbError.
  explicit T__dmRead(QObject *parent = nullptr);
  ~T__dmRead() override;

  db::Table ChkContact{QStringLiteral("CONTACT")};  // unfiltered, unlinked
  db::Table Suburbs{QStringLiteral("SUBURBS")};     // the read-in control table
  // The adverts again, unlinked: a listing's primary advert (AdNo blank or 0, the first in
  // Listing;AdNo order, as AdText shows it) found with locate("Listing", code) and written with
  // AdText's rules, without moving Listings or editing the listing with it.
  db::Table ListingAdverts{QStringLiteral("ADTEXT")};

  // Whether rows of `Suburb` are read in: ForSales asks FromREINZ, otherwise FromListingTransfers
  // ("Y" in either case). The suburb is compared by its first 30 characters without regard to
  // case. An unknown suburb yields false; with AddIfMissing it is first added upper-case with
  // FromREINZ and OnMarketShare "N" and FromListingTransfers "Y" when the setting [Transfers]
  // SuburbsAddY is on, else "N" (the row is posted at once).
  bool CheckReadInSuburb(const QString &Suburb, bool AddIfMissing, bool ForSales);

  // Cancels every row left editing (the listing's details with the listing): after a record that
  // failed part-way nothing of it is posted by a later move. The suburb answers remembered since
  // the read began are forgotten too (the failed record may have added a suburb).
  void CancelPending();

  // The Code of the first listing (in Ref order) whose Ref is `ref`, or 0: a look-up that leaves
  // Listings and its details where they are. Sees the rows of the transaction in progress.
  int ListingCodeOfRef(const QString &ref);
  // The Code of the first contact (in Code order, unfiltered, as ChkContact finds it) whose
  // LinkCode is `linkCode`, or 0; no dataset moves.
  int ContactCodeOfLinkCode(const QString &linkCode);
  // The references among `refs` that a listing has, each as Listings.locate("Ref", ref) finds it
  // (the same text; empty ones are left out), by indexed look-ups of a few hundred at a time: no
  // dataset moves. Sees the rows of the transaction in progress.
  QSet<QString> ListingRefsAmong(const QStringList &refs);
  // Whether a sale has the Ref `ref` (without regard to case when asked); no dataset moves.
  bool SaleOfRefExists(const QString &ref, bool anyCase);
  // Forgets what CheckReadInSuburb remembered.
  void ForgetLookups();
  // While at least one holder has asked (TReadInRecords does, for its lifetime), CheckReadInSuburb
  // remembers each suburb's answer until a row of SUBURBS is written (here or by any dataset of
  // the program) or a record fails, and the vendor's and contacts' calculated fields read the
  // setting [email] nonames once. Outside a read every check goes to the table (or the settings).
  void RememberLookups(bool on);

  // While at least one holder asks (the synchronisation read-in's merge), the property's and the
  // vendor's calculated fields are worked out for a record as read or posted only, not at each
  // step of an edit: the merge's rules read stored fields only, and every record it edits is
  // posted (or cancelled) before the merge ends, which works them out for the record then current.
  void HoldEditCalcFields(bool on);
  bool EditCalcFieldsHeld() const { return m_editCalcHeld > 0; }

  // The listing's calculated fields are not computed here.
  void ListingsCalcFields(db::Dataset &ds) override;
  void AdTextCalcFields(db::Dataset &ds) override;
  void salesCalcFields(db::Dataset &ds) override;
  // Bound to nothing; kept for descendants.
  bool ListingsFilterRecord(db::Dataset &ds);
  // The vendor's calculated fields as the listing module works them out, with the setting
  // [email] nonames read once for the whole read while lookups are remembered.
  void VendorCalcFields(db::Dataset &ds) override;
  void PropCalcFields(db::Dataset &ds) override;

private:
  // True while calculated fields are held and `ds` is editing (see HoldEditCalcFields).
  bool editCalcSkipped(const db::Dataset &ds) const;

  int firstCode(const QString &statement, const QString &value, const QString &table);

  // Statements of the look-ups above, prepared once on the connection.
  db::sql::StatementCache m_lookups{8, true};
  // CheckReadInSuburb's answers by upper-case suburb: the two flags as the suburb's row held them.
  struct SuburbFlags {
    bool fromReinz = false;
    bool fromListingTransfers = false;
  };
  QHash<QString, SuburbFlags> m_suburbs;
  std::optional<bool> m_emailWithoutNames;  // [email] nonames, while remembering
  int m_remembering = 0;
  int m_editCalcHeld = 0;
};

// Shows every contact in `Contact` while it lives (readers that must update a contact of any
// salesperson); the salesperson filter is back when it ends, however the reader ends. When it
// ends on an exception (a save that failed), the contact being written is cancelled, not posted.
class ContactFilterSuspended {
public:
  explicit ContactFilterSuspended(T__dmRead &dm);
  ~ContactFilterSuspended();
  ContactFilterSuspended(const ContactFilterSuspended &) = delete;
  ContactFilterSuspended &operator=(const ContactFilterSuspended &) = delete;

private:
  T__dmRead &m_dm;
  bool m_wasFiltered;
  int m_inFlight;  // exceptions already in flight when made
};

// The program's one read-in module: created (and its tables opened) when there is none yet.
T__dmRead &Create_dmRead();
// The module, or nullptr when none exists.
T__dmRead *dmRead();
// Frees the module; the next Create_dmRead() makes a new one.
void Free_dmRead();

}  // namespace kivo
