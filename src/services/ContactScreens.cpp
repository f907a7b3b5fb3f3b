// The contact screens' table and its not-available default.
#include "services/ContactScreens.h"

#include "common/NotAvailable.h"
#include "services/EntryTable.h"

namespace kivo {

namespace {

// Serves as the table behind contactScreens() until another one is installed. Each override passes
// its own name to ShowNotAvailable and returns the value its caller reads as cancelled or nothing
// done, so callers need no test for a missing subsystem. A call goes through contactScreens() to
// the EntryTable holder, which picks the installed table or this fallback. setContactScreens swaps
// the installed pointer. A new pure virtual in ContactScreens needs an override here too, or the
// static fallback object no longer compiles.
class NotAvailableContactScreens final : public ContactScreens {
public:
  void ShowContactEntry(int) override { ShowNotAvailable(QStringLiteral("ShowContactEntry")); }
  void ShowAddActivity(int, int, int, int) override { ShowNotAvailable(QStringLiteral("ShowAddActivity")); }
  void ShowMaintSPSol(const QString &, const QString &) override { ShowNotAvailable(QStringLiteral("ShowMaintSPSol")); }
  void ShowPropertyInspectionEditor(int) override { ShowNotAvailable(QStringLiteral("ShowPropertyInspectionEditor")); }
  void ShowMaintainTaskTemplates() override { ShowNotAvailable(QStringLiteral("ShowMaintainTaskTemplates")); }
  void ShowToDoList() override { ShowNotAvailable(QStringLiteral("ShowToDoList")); }
  // The shorter overload in ContactScreens forwards here with sysNo 0, so this one override
  // answers both forms. False means not left with OK, and the caller's dataset stays on the row it
  // was on.
  bool ShowAddActivityRefresh(int, int, int, int, db::Dataset *) override {
    ShowNotAvailable(QStringLiteral("ShowAddActivityRefresh"));
    return false;
  }
  void ShowBuyersForPrice(const QString &, int, int) override {
    ShowNotAvailable(QStringLiteral("ShowBuyersForPrice"));
  }
  void ShowToDoListing(int, const QString &) override { ShowNotAvailable(QStringLiteral("ShowToDoListing")); }
  void ShowOHContacts(const QString &) override { ShowNotAvailable(QStringLiteral("ShowOHContacts")); }
  void ShowSmartLetterAdd(int, int) override { ShowNotAvailable(QStringLiteral("ShowSmartLetterAdd")); }
  // An empty name is the interface's answer for no template chosen.
  QString SelectTemplate(const QString &) override {
    ShowNotAvailable(QStringLiteral("SelectTemplate"));
    return QString();
  }
  bool ShowTaskTemplater(int, int, const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowTaskTemplater"));
    return false;
  }
  void ShowTaskTemplateFromActivity(db::Dataset &, const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowTaskTemplateFromActivity"));
  }
  void EditContactRefresh(const QString &, db::Dataset *) override {
    ShowNotAvailable(QStringLiteral("EditContactRefresh"));
  }
  void ShowToDoContact(int, const QString &) override { ShowNotAvailable(QStringLiteral("ShowToDoContact")); }
  bool ShowContactInvoice(db::Dataset &) override {
    ShowNotAvailable(QStringLiteral("ShowContactInvoice"));
    return false;
  }
  void ShowContactDatabase() override { ShowNotAvailable(QStringLiteral("ShowContactDatabase")); }
  void ShowInvoicesCheckOff() override { ShowNotAvailable(QStringLiteral("ShowInvoicesCheckOff")); }
  // The note, flags and date are in/out arguments. They are left unnamed and untouched, so after
  // false the caller still holds what it passed in.
  bool ShowAddNoteDialog(const QString &, QString &, bool &, QDate &, bool &) override {
    ShowNotAvailable(QStringLiteral("ShowAddNoteDialog"));
    return false;
  }
  // 0 stands for no contact kept, so no code from the list is reported as the survivor.
  int ShowCombineContacts(const QList<int> &) override {
    ShowNotAvailable(QStringLiteral("ShowCombineContacts"));
    return 0;
  }
  void ShowOutlookExport(const QStringList &) override { ShowNotAvailable(QStringLiteral("ShowOutlookExport")); }
  bool ShowSelectBuyerReq(QStringList &, const QString &, const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowSelectBuyerReq"));
    return false;
  }
  bool ShowBedroomsSel(TNumRange &, const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowBedroomsSel"));
    return false;
  }
  bool ShowActivitySelect(TActivityCriteria &, const QString &) override {
    ShowNotAvailable(QStringLiteral("ShowActivitySelect"));
    return false;
  }
  void ShowOutlookSync() override { ShowNotAvailable(QStringLiteral("ShowOutlookSync")); }
  void ShowMaintainActivityText() override { ShowNotAvailable(QStringLiteral("ShowMaintainActivityText")); }
};

// The holder keeps a reference to the fallback, so the fallback is declared first: it is then
// built before the holder and destroyed after it. Being function-local, both come into existence
// at the first call, whichever source file makes it.
EntryTable<ContactScreens> &contactScreensTable() {
  static NotAvailableContactScreens fallback;
  static EntryTable<ContactScreens> t(fallback);
  return t;
}

}  // namespace

// The choice of table is made at this call. A reference kept across a later setContactScreens
// still points at the earlier table.
ContactScreens &contactScreens() { return contactScreensTable().get(); }

// Returns nullptr when only the fallback was in effect. Passing the returned pointer back in
// restores the former state in either case.
ContactScreens *setContactScreens(ContactScreens *screens) { return contactScreensTable().set(screens); }

}  // namespace kivo
