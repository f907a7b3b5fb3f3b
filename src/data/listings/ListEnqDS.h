// T__dmListingEnquiry: the data module behind Listing Enquiry, with the listing alteration audit.
//
//   T__dmListingEnquiry &dm = CreateListingEnquiryDataModule();  // once; every table open
//   dm.Listings.locate("Ref", "A00100");
//   dm.EditListing();                        // Listings (and with it Prop, Vendor, AdText) editing
//   dm.Prop.field("Street").setAsString("High Street");
//   dm.Listings.post();                      // property, vendor, advert, listing and audit rows: one unit
//   FreeListingEnquiryDataModule();          // when the Listing Enquiry form goes
//
// It adds to the listing base a tenant table, the three before-image tables of the audit, the
// defaults of a new listing and the activity's contact name.
//
// The audit ([ListingEnquiry] RecordAlterations of kivo.ini, read once when the module is
// created) writes LISTINGALTERATIONS rows through TdmKivoGlobal::AddListingAlteration:
//   - "I" when a listing is inserted, "D" when one is deleted (with its Ref), never for a
//     property or contact inserted or deleted;
//   - "U" per changed field of the listing, its property or its vendor that ALTERATIONTABLEFIELDS
//     lists (table and field names matched in any case), with the old and the new value as text;
//   - nothing for a listing whose CreationDate is today (the rules' clock, RuleNow()), except its
//     own insertion: a listing is audited from the day after it was made.
// Old and new values compare as the stored data means them, not as variants happen to hold
// them: NULL and an empty text are equal (the blank rule of the dataset layer, so clearing a
// blank text is no change); numbers compare as numbers (450000 and 450000.0 are equal), and a
// NULL number differs from 0 (a price cleared is a change); dates, times and logicals compare as
// such; memos and binary fields by their contents. Old and new text are the old engine's text
// forms (db::valueToText); binary fields give empty text.
//
// All or nothing: the before-image is read by Code inside the post's transaction, after the row
// is locked, so it is exactly the row the post replaces; the audit rows join that transaction,
// which also holds the posts a listing's post cascades to (property, vendor, advert). A failing
// audit write abandons the whole post: nothing of it is written and the tables stay in editing
// with the user's values. A row changed by another workstation since it was read is refused by
// the layer's stale-post check, so another user's change is never recorded as this user's.
// A missing before-image row is reported ("Alteration cannot be saved for this listing, could
// not find record") and the post goes on unaudited.
#pragma once

#include "data/core/DataSource.h"
#include "data/listings/KivoStdListDataSet.h"

#include "db/Table.h"

#include <QString>

namespace kivo {

// A web password: five capital letters drawn uniformly from QRandomGenerator::system() (staff
// read it out to vendors, so no digits or small letters).
QString NewWebPassword();

class T__dmListingEnquiry : public TKivoStdListData {
  Q_OBJECT
public:
  // Reads the audit switch and opens every table of the base but ActTmp and Notes, and the
  // tenant table; DbError when one cannot be opened.
  explicit T__dmListingEnquiry(QObject *parent = nullptr);
  ~T__dmListingEnquiry() override;

  // ---- Tables added to the base's (alias "KIVO")
  db::Table tTenant{QStringLiteral("CONTACT")};  // LinkCode = LISTINGS.Tenant, "linkcode <> ''"
  DataSource tTenantDS{&tTenant};
  // Stored rows for the audit, by Code; opened by the first update audited.
  db::Table tListingsOldValues{QStringLiteral("LISTINGS")};
  db::Table tPropOldValues{QStringLiteral("PROPERTY")};
  db::Table tVendorOldValues{QStringLiteral("CONTACT")};

  // Whether the audit is on (read once at creation).
  bool RecordAlterations() const { return m_recordAlterations; }
  // The Ref of the last listing deleted.
  const QString &DeletedRef() const { return m_deletedRef; }

  // Listings into editing when it is neither editing nor inserting (the photo operations call it
  // so that the listing's photo fields are written on the next post).
  void EditListing();

  // ---- Event handlers
  void ListingEnquiryDSCreate();
  void ListingsNewRecord(db::Dataset &ds);
  void ListingsBeforePost(db::Dataset &ds);
  void PropBeforePost(db::Dataset &ds);
  void VendorBeforePost(db::Dataset &ds);
  void ListingsBeforeDelete(db::Dataset &ds);
  void PropAfterInsert(db::Dataset &ds);
  void ActivityCalcFields(db::Dataset &ds) override;
  void ActivityBeforePost(db::Dataset &ds);
  void tTenantCalcFields(db::Dataset &ds);
  void AdTextCalcFields(db::Dataset &ds) override;

protected:
  // The audit of a post of the listing, its property or its vendor (`inserting`: that table is
  // inserting), and of the listing's deletion (`deleting`). Runs inside the post's (or the
  // delete's) transaction; an audit row that cannot be written raises and abandons it.
  void RecordListingAlteration(db::Dataset &ds, bool inserting, bool deleting = false);
  void ListingDeleting(db::Dataset &ds) override;

private:
  bool m_recordAlterations = false;
  QString m_deletedRef;
};

// The one instance, or nullptr.
T__dmListingEnquiry *dmListingEnquiry();
// Creates the instance once (DbError when its tables cannot be opened) and returns it.
T__dmListingEnquiry &CreateListingEnquiryDataModule();
// Frees the instance (the Listing Enquiry form's destruction; tests).
void FreeListingEnquiryDataModule();

}  // namespace kivo
