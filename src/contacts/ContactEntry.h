// "ContactEntry": the screen on which one contact is entered, viewed and changed with its
// activities, and from which it is handed to reports, letters, e-mail, listings and the to-do
// list.
//
//   ShowContactEntry(0);                           // the last contact
//   ShowContactEntry(12);                          // contact 12 (stays where it is when unseen)
//   ContactEntry().EditContactRefresh("12", &t);   // t is placed on contact 12 when it hides
//
// The form is created once and hidden, never freed, between uses. Hiding never drops what was
// entered without a Yes: a new contact with nothing entered is dropped, one with entries but no
// name is asked about ("This contact is blank, ..."; No saves it), an edited contact is saved. A
// save that fails (a rule, or another workstation changed the contact meanwhile) is shown and
// the form stays open with the edit.
#pragma once

#include "data/contacts/ContactEntryDS.h"
#include "data/contacts/ContactEntryLogic.h"
#include "ui/KivostdForm.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QAbstractProxyModel;
class QTabBar;
class QLineEdit;

namespace Ui {
class TContactEntry;
}

namespace kivo {

class DatasetModel;

// What contact entry needs of the Contact Database while it shows its rows: its contact list
// (contact entry follows its current row) and its highlighted rows.
struct TContactDatabaseLink {
  db::Dataset *list = nullptr;
  std::function<bool()> isSelected;       // the list's current row is highlighted
  std::function<void(bool)> setSelected;  // highlights or clears it
};

class TContactEntry : public TStdForm {
  Q_OBJECT
public:
  explicit TContactEntry(QWidget *parent = nullptr);
  ~TContactEntry() override;

  T__dmContactEntry &Module() const { return *m_dm; }

  // Shows the form on the contact with that Code (empty: where it is).
  void ShowContact(const QString &code);
  // The same for the Contact Database: the form follows the list's current row until it hides,
  // and refuses new contacts.
  void ShowFromContactDatabase(const QString &code, const TContactDatabaseLink &link = {});
  // The same, remembering a table of the caller to place on the contact when the form hides.
  void EditContactRefresh(const QString &code, db::Dataset *caller);
  bool ContactDatabaseMode() const { return m_databaseMode; }

  // The listing of the property link ("Enable Property" ticked), else 0.
  int SelectedListing() const;
  int SelectedProperty() const;
  // The contact's invoice balance.
  double InvoiceBalance();
  // The group codes of buttons 1 to 9 (empty for a button without a group).
  QString GroupCode(int tag) const { return m_groupCodes.value(tag - 1); }

  // ---- Operations of the toolbar, the pages and their buttons (also for menus and tests)
  void PrintReports();
  void PrintLetter();
  void SendEmail();
  void FindProperties();
  void Appointments();
  void ViewListing();
  void UpdateLastContact();
  void LookupContact();
  void LookupByPhone();
  void PostCodeFinder();
  void GenerateCode();
  void PickDistinctValue(const QString &fieldName);
  void SolicitorLookup();
  void SolicitorAddEdit();
  void SolicitorUnlink();
  void ShowPhoto(bool businessCard);
  void PastePhoto();
  void InvoiceNew();
  void InvoiceEdit();
  void InvoiceDelete();
  void ShowInvoiceBalance();
  void EnableProperty(bool on);
  void ShowProperty();
  void LookupListing();
  void TickContact(bool select);
  void UpdateTickMarks();
  void NewContact();
  void DeleteContact();
  void EditContact();
  void PostContact();
  void AddActivity();
  void EditActivity();
  void DeleteActivity();
  void Templates();
  void NewTemplate();
  void Visits();
  void SmartLetter();
  void QuickAdd(int count, bool months);
  void InsertDate();
  void SetActivityFilter(int completedTab, int typeTab);
  // Reads the groups and fills this form's nine group buttons.
  void LoadOwnGroupButtons();
  // The input warnings drawn again.
  void CheckInputs();

  QTabBar *CompletedTabs() const { return m_completedTabs; }
  QTabBar *TypeTabs() const { return m_typeTabs; }
  // The activity grid (its column layout file is kept by the grid-column helpers).
  DatasetModel *ActivityModel() const { return m_activityModel; }

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void changeEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

public:
  // Runs a step of a button where nothing may be thrown: an engine error is shown (another
  // workstation's save of the contact being edited asks whose values stay). False when the step
  // raised.
  bool guarded(const std::function<void()> &step);

private:
  void resolveConflict();
  // Puts an invoice row into inserting or editing (`begin`), opens the editor on it and posts on
  // OK; any failure is shown and the row cancelled. True when the row was saved.
  bool editInvoiceRow(const std::function<bool()> &begin);
  void bindControls();
  void connectButtons();
  // What the first navigator and Page Up/Down move: the Contact Database's list in its mode,
  // the module's contact otherwise.
  db::Dataset *NavigatorDataset() const;
  void ShowRules();
  void ShowLabels();
  void ShowListingPanel();
  void ShowSolicitorPanel();
  void ShowCustomLabels();
  // Posts the contact when it is being edited (or inserted, when `alsoInsert`); false when the
  // post failed or was refused.
  bool postIfEditing(bool alsoInsert);
  bool contactInserting() const;
  // Runs the hide plan; false when the form must stay open.
  bool closeContact();
  void streetLeft();
  // Reads the type-ahead list of one of the address boxes when it is not read yet.
  void fillTypeAhead(QLineEdit *edit);
  void capitalsLeft(QLineEdit *edit, const QString &field);
  void pageChanged(int index);
  void openInvoices();
  void showInvoiceRow(int row);
  void scaleByZoom();
  void setChoiceButtonPictures();
  void statusChanged();
  QString sperForCodes() const;

  std::unique_ptr<Ui::TContactEntry> ui;
  T__dmContactEntry *m_dm = nullptr;
  QTabBar *m_completedTabs = nullptr;
  QTabBar *m_typeTabs = nullptr;
  DatasetModel *m_activityModel = nullptr;
  DatasetModel *m_invoiceModel = nullptr;
  std::unique_ptr<db::Query> m_invoices;
  std::unique_ptr<DataSource> m_invoiceSource;
  QAbstractProxyModel *m_invoiceRows = nullptr;  // the invoice grid's model: owed invoices in red
  bool m_invoiceSyncing = false;
  QPointer<db::Dataset> m_caller;
  TContactDatabaseLink m_databaseLink;
  bool m_databaseMode = false;
  // ShowContact is about to look a contact up: the showing's rules leave the row to that look-up.
  bool m_contactToShow = false;
  bool m_modeSetUp = false;
  bool m_closing = false;
  QStringList m_groupCodes;
  QHash<QLineEdit *, db::Query *> m_typeAheads;
  QString m_lastStatus;
};

// The one form; created on first use and kept to the end of the run.
TContactEntry &ContactEntry();
// Whether the form exists (without creating it).
TContactEntry *ContactEntryIfCreated();
// Frees the form (end of the run, tests).
void FreeContactEntry();

// Contact entry on that contact (0: the last contact).
void ShowContactEntry(int contactCode);

// Fills the nine group buttons ("sbGroup1" to "sbGroup9") of a form from the CONTTYPE groups:
// each button's hint, picture and its group code (also the button's property "GroupCode").
// Returns the nine codes, empty for buttons without a group (those are hidden).
QStringList LoadGroupButtons(QWidget *form);
// The picture of a group button from the buttons folder; a null icon when it has none.
QIcon GroupButtonPicture(const TGroupButton &group);

}  // namespace kivo
