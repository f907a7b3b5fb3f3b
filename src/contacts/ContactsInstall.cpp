// The contact subsystem's table.
#include "contacts/ContactsInstall.h"

#include "contacts/ActSel.h"
#include "contacts/ActivityTextInsertion.h"
#include "contacts/AddActivity.h"
#include "contacts/AddNoteDialogBox.h"
#include "contacts/BedsSel.h"
#include "contacts/CombineContacts.h"
#include "contacts/ContactEntry.h"
#include "contacts/ContactInvoice.h"
#include "contacts/ContactList.h"
#include "contacts/InvoicesCheckOff.h"
#include "contacts/MaintSPSol.h"
#include "contacts/MaintainTaskTemplates.h"
#include "contacts/OHCont.h"
#include "contacts/OutlookSync.h"
#include "contacts/PropertyInspection.h"
#include "contacts/SelBuyReq.h"
#include "contacts/SelectTaskTemplate.h"
#include "contacts/SmartLetters.h"
#include "contacts/TaskTemplateFromActivity.h"
#include "contacts/TaskTemplater.h"
#include "contacts/ToDo.h"

#include "services/ContactScreens.h"

#include "ui/ReconcileError.h"

#include "common/Dialogs.h"
#include "db/DbError.h"

namespace kivo::contacts {

namespace ContactsInstall {

// Every contact screen is answered here.
class ContactsTable final : public ContactScreens {
public:
  // The kivo:: in these forwards is needed: the plain name would find the member of the same name
  // first, and with matching arguments the call would run into itself without end.
  void ShowContactEntry(int contactCode) override { kivo::ShowContactEntry(contactCode); }
  void ShowAddActivity(int contactCode, int listingCode, int activityCode, int sysNo) override {
    kivo::ShowAddActivity(contactCode, listingCode, activityCode, sysNo);
  }
  void ShowMaintSPSol(const QString &status, const QString &code) override { kivo::ShowMaintSPSol(status, code); }
  void ShowPropertyInspectionEditor(int contactCode) override { kivo::ShowPropertyInspectionEditor(contactCode); }
  void ShowMaintainTaskTemplates() override { kivo::ShowMaintainTaskTemplates(); }
  // This one goes to the list object that CreateToDoList() returns, and asks it for everything and
  // not for one listing or contact as the two calls further down do.
  void ShowToDoList() override { CreateToDoList()->ShowAll(); }
  bool ShowAddActivityRefresh(int contactCode, int listingCode, int activityCode, int sysNo,
                              db::Dataset *refresh) override {
    return kivo::ShowAddActivityRefresh(contactCode, listingCode, activityCode, sysNo, refresh);
  }
  // The database screen is brought up first, then its list is given the requirement and the price.
  // The mode is not passed on, so callers get the same list whatever they send.
  void ShowBuyersForPrice(const QString &buyerReq, int /*mode*/, int price) override {
    kivo::ShowContactDatabase();
    CreateContactList()->ShowBuyersForPrice(buyerReq, price);
  }
  void ShowToDoListing(int listingCode, const QString &address) override {
    kivo::ShowToDoListing(listingCode, address);
  }
  // From a listing: the open home is today's.
  void ShowOHContacts(const QString &listingCode) override { kivo::ShowOHContacts(listingCode, QDate(), QTime()); }
  void ShowSmartLetterAdd(int vendorCode, int listingCode) override {
    kivo::ShowSmartLetterAdd(vendorCode, listingCode);
  }
  QString SelectTemplate(const QString &target) override { return kivo::SelectTemplate(target); }
  bool ShowTaskTemplater(int contactCode, int listingCode, const QString &templateName) override {
    return kivo::ShowTaskTemplater(contactCode, listingCode, templateName);
  }
  void ShowTaskTemplateFromActivity(db::Dataset &activity, const QString &target) override {
    kivo::ShowTaskTemplateFromActivity(activity, target);
  }
  // A database error ends here as a message. The method returns nothing, so the caller goes on as
  // after a normal edit; other exceptions still pass through.
  void EditContactRefresh(const QString &contactCode, db::Dataset *caller) override {
    try {
      ContactEntry().EditContactRefresh(contactCode, caller);
    } catch (const db::DbError &e) {
      messageDlg(e.message(), MsgType::Error, Ok);
    }
  }
  void ShowToDoContact(int contactCode, const QString &fullName) override {
    kivo::ShowToDoContact(contactCode, fullName);
  }
  bool ShowContactInvoice(db::Dataset &invoice) override { return kivo::ShowContactInvoice(invoice); }
  void ShowContactDatabase() override { kivo::ShowContactDatabase(); }
  void ShowInvoicesCheckOff() override { kivo::ShowInvoicesCheckOff(); }
  bool ShowAddNoteDialog(const QString &listingRef, QString &note, bool &useListing, QDate &date,
                         bool &completed) override {
    return kivo::ShowAddNoteDialog(listingRef, note, useListing, date, completed);
  }
  // The screen takes the codes as text, so {12, 7} becomes "12", "7" in the same order. Duplicates
  // are kept and an empty list is passed on as an empty list.
  int ShowCombineContacts(const QList<int> &codes) override {
    QStringList text;
    for (int code : codes)
      text << QString::number(code);
    try {
      return kivo::ShowCombineContacts(text);
    } catch (const db::DbError &e) {
      messageDlg(e.message(), MsgType::Error, Ok);
      // After a reported database error the caller gets 0 in place of the screen's own answer.
      return 0;
    }
  }
  void ShowOutlookExport(const QStringList &codes) override { kivo::ShowOutlookExport(codes); }
  void ShowOutlookSync() override { kivo::ShowOutlookSync(); }
  // The screen needs a text variable to work on. This entry has no result to hand back, so
  // whatever is left in the variable is dropped on return.
  void ShowMaintainActivityText() override {
    QString text;
    kivo::ShowActivityTextInsertion(0, text);
  }
  bool ShowSelectBuyerReq(QStringList &codes, const QString &typeId, const QString &buyerReq) override {
    return kivo::ShowSelectBuyerReq(codes, typeId, buyerReq);
  }
  // The interface has no parameter for the middle argument, so each caller gets 0 there. The range
  // is passed by reference, and the screen's own bool is the answer.
  bool ShowBedroomsSel(TNumRange &range, const QString &kind) override { return kivo::ShowBedroomsSel(range, 0, kind); }
  // The middle argument is fixed at 0 here as well, and the caller's own criteria object is handed
  // through.
  bool ShowActivitySelect(TActivityCriteria &criteria, const QString &kind) override {
    return kivo::ShowActivitySelect(criteria, 0, kind);
  }
};

}  // namespace ContactsInstall

// Has to run before another part of the program asks for a contact screen, because the table is
// made known in its last step. The two helper forms are registered before that, so they are in
// place when the first screen opens.
void install() {
  // The invoice check-off's save asks about rows it cannot write through this form.
  registerReconcileErrorForm();
  // The to-do list's batch asks what to do with each smart letter.
  registerToDoPrintOptionForm();
  // Static, because setContactScreens() is given its address and the object must outlive this
  // function. It holds no data of its own, and a second install() would hand over the same object
  // again.
  static ContactsInstall::ContactsTable table;
  setContactScreens(&table);
}

}  // namespace kivo::contacts
