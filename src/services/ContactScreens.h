// The contact screens other subsystems open: contact entry, activities, salespeople and
// solicitors, inspections and task templates. Installed by src/contacts.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo::db {
class Dataset;
}

namespace kivo {

struct TNumRange;
struct TActivityCriteria;

class ContactScreens {
public:
  virtual ~ContactScreens() = default;
  // Contact entry on the contact with that Code (0: none, on the last contact).
  virtual void ShowContactEntry(int contactCode) = 0;
  // The activity of that Code and Sys_no for the contact and listing (activity 0: a new one).
  virtual void ShowAddActivity(int contactCode, int listingCode, int activityCode, int sysNo) = 0;
  // "Maintain Salespeople" (status "SP") or "Maintain Solicitors" ("SOL"), on that code or none.
  virtual void ShowMaintSPSol(const QString &status, const QString &code) = 0;
  // The property inspection editor for a contact (0: none).
  virtual void ShowPropertyInspectionEditor(int contactCode) = 0;
  // "Maintain Task Templates".
  virtual void ShowMaintainTaskTemplates() = 0;
  // The to-do list.
  virtual void ShowToDoList() = 0;
  // As ShowAddActivity, then `refresh` (an activity dataset of the caller; may be nullptr) is
  // placed on the activity saved. True when the dialog was left with OK.
  virtual bool ShowAddActivityRefresh(int contactCode, int listingCode, int activityCode, int sysNo,
                                      db::Dataset *refresh) = 0;
  // The same for a new activity (Code 0 needs no Sys_no), as Listing Enquiry's "Add Activity" asks.
  bool ShowAddActivityRefresh(int contactCode, int listingCode, int activityCode, db::Dataset *refresh) {
    return ShowAddActivityRefresh(contactCode, listingCode, activityCode, 0, refresh);
  }
  // The Contact Database opened on the active buyers wanting any of the requirements, within a
  // sixth either side of the price (mode 0).
  virtual void ShowBuyersForPrice(const QString &buyerReq, int mode, int price) = 0;
  // The to-do list of one listing, titled with its address.
  virtual void ShowToDoListing(int listingCode, const QString &address) = 0;
  // The open-home visitors of a listing (its Code as text).
  virtual void ShowOHContacts(const QString &listingCode) = 0;
  // A smart letter for the vendor about the listing.
  virtual void ShowSmartLetterAdd(int vendorCode, int listingCode) = 0;
  // The task template chooser for a target ("L": listings); empty when none was chosen.
  virtual QString SelectTemplate(const QString &target) = 0;
  // Adds the template's tasks for the contact and listing; true when it did.
  virtual bool ShowTaskTemplater(int contactCode, int listingCode, const QString &templateName) = 0;
  // A new task template from the activities of a table, for a target ("L": listings).
  virtual void ShowTaskTemplateFromActivity(db::Dataset &activity, const QString &target) = 0;
  // Contact entry on the contact with that Code as text; when it hides, `caller` (a contact table
  // of the caller; may be nullptr) is placed on the contact shown.
  virtual void EditContactRefresh(const QString &contactCode, db::Dataset *caller) = 0;
  // The to-do list of one contact, titled with its name.
  virtual void ShowToDoContact(int contactCode, const QString &fullName) = 0;
  // The invoice editor on the invoice row the caller inserted or put into editing; true on OK.
  virtual bool ShowContactInvoice(db::Dataset &invoice) = 0;
  // The Contact Database, created when missing and shown with the selection it had.
  virtual void ShowContactDatabase() = 0;
  // "Check Off Invoices", the in-house invoicing, shown modally.
  virtual void ShowInvoicesCheckOff() = 0;
  // "Add Note" for several contacts, offering the listing of that Ref (may be empty): the note
  // (in/out), whether it goes with the listing, its date and whether it is completed (in/out).
  // True on OK.
  virtual bool ShowAddNoteDialog(const QString &listingRef, QString &note, bool &useListing, QDate &date,
                                 bool &completed) = 0;
  // "Combine Contacts" over the contacts of those codes: the code of the one kept, 0 when none.
  virtual int ShowCombineContacts(const QList<int> &codes) = 0;
  // The export of the contacts of those codes (as text) to the address book.
  virtual void ShowOutlookExport(const QStringList &codes) = 0;
  // The code chooser on the list `typeId` for `codes`; true on OK, the codes then replaced.
  virtual bool ShowSelectBuyerReq(QStringList &codes, const QString &typeId, const QString &buyerReq) = 0;
  // The bedrooms chooser on `range` (kind "L" listings, "C" contacts); true on OK.
  virtual bool ShowBedroomsSel(TNumRange &range, const QString &kind) = 0;
  // The activity chooser on `criteria` (kind "L" listings, "C" contacts); true on OK.
  virtual bool ShowActivitySelect(TActivityCriteria &criteria, const QString &kind) = 0;
  // "Synchronise with the Address Book" shown modally (list, import and export by hand).
  virtual void ShowOutlookSync() = 0;
  // "Activity Text Insertion" in its maintain mode: the standard activity texts edited, modal.
  virtual void ShowMaintainActivityText() = 0;
};

// The installed table, or the one that says each screen is not available yet.
ContactScreens &contactScreens();
// Installs a table (not owned; nullptr: the not-available one). Returns the previous one.
ContactScreens *setContactScreens(ContactScreens *table);

}  // namespace kivo
