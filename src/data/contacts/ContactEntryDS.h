// T__dmContactEntry: the tables behind contact entry: the contact shown with its activities, its
// solicitor, and the type-ahead lists of streets, suburbs and third address lines.
//
//   T__dmContactEntry &m = CreateContactEntryDataModule();  // kept to the end of the run
//   m.contact.locate("Code", 12);
//   m.contact.field("NextContact").asString();               // "20/03/2024" or "None"
//   m.SetActivityFilter(1, 6);                               // scheduled notes only
//   m.AddQuickFollowUp(1, true);                             // a phone call a month from today
//
// The contact's NextContact is the earliest open activity dated today or later (a blank
// Completed is open; "Y", "y", "T" and "t" are done), read in date order whatever the index
// order; ActivityCount counts the activities the grid shows under its filter. After a completed
// activity is posted, the contact's LastContact moves forward to its date, never back.
//
// Every change of the contact asks for the right to modify contacts first. A post refused by the
// layer (another workstation changed the row since it was read) leaves the contact in editing
// with what was typed; nothing here cancels it.
#pragma once

#include "data/contacts/ContactEntryLogic.h"
#include "data/contacts/StdContDS.h"
#include "data/core/DataSource.h"

#include "db/Query.h"
#include "db/Sql.h"
#include "db/Table.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace kivo {

class T__dmContactEntry : public TStdContactDS {
  Q_OBJECT
public:
  // Opens every table; DbError when one cannot be opened.
  explicit T__dmContactEntry(QObject *parent = nullptr);
  ~T__dmContactEntry() override;

  db::Table Sol{QStringLiteral("CONTACT")};  // the solicitors, by LinkCode
  DataSource SolDS{&Sol};
  db::Table Activity{QStringLiteral("ACTIVITY")};  // the shown contact's activities
  DataSource ActivityDS{&Activity};
  db::Query qStreet;
  db::Query qSuburb;
  db::Query qAdd3;

  // The permission refusal's text.
  static const QString kNoPermission;

  // The activity filter of the grid (tab indexes of ActivityCompletedTabs and ActivityTypeTabs);
  // the grid reads its rows again when the filter changes, and the contact is refreshed so its
  // count follows (unless `refreshContact` is false: the caller moves to a contact next).
  void SetActivityFilter(int completedTab, int typeTab, bool refreshContact = true);
  int CompletedTab() const { return m_completedTab; }
  int TypeTab() const { return m_typeTab; }

  // The three type-ahead lists, read again. They are closed until first read.
  void OpenTypeAheads();
  // Closes them: the next use reads them afresh.
  void CloseTypeAheads();

  // A phone follow-up `count` days or months ahead for the shown contact. False (nothing added)
  // while the contact is a new row not yet saved or there is no contact.
  bool AddQuickFollowUp(int count, bool months);

  // The Ref of a listing whose vendor the shown contact is; empty when none.
  QString VendorListingRef();

  // The contact's invoices as the balance counts them (INVOICECONTACT rows of its LinkCode).
  QList<TInvoiceAmount> InvoiceAmounts();
  double InvoiceBalance() { return kivo::InvoiceBalance(InvoiceAmounts()); }

  // The CONTTYPE rows by group and description, as the group buttons read them.
  static QList<TGroupCodeRow> GroupCodeRows();

  // A new row holds something beyond what the new-record rules filled in.
  bool NewContactHasEntries();
  // What hiding the form would do with the contact now.
  TContactHidePlan HidePlan();
  // Carries out one step of a hide plan. False when a post was refused by a rule (the contact
  // stays in editing); a database error is raised with the edit kept.
  bool ApplyHideStep(ContactHideStep step);

  // After the contact's post was refused because another workstation saved the contact meanwhile:
  // each field either changed, as the other workstation saved it and as this edit has it.
  struct TConflictingValue {
    QString field;
    QString theirs;
    QString yours;
  };
  QList<TConflictingValue> ConflictingValues();
  // Keeps the other workstation's contact: this edit is dropped and the contact read again.
  void KeepTheirContact();
  // Applies the fields this edit changed again over the contact as stored now and saves it; false
  // when a rule refused the post (the contact stays in editing).
  bool ApplyEditAgain();

  // Places `contact` on that Code; false (staying where it is) when the table cannot see it.
  bool ShowCode(int code);
  int ContactCode();
  bool IsEditing() const;

  // ---- Event handlers
  void contactBeforeChange(db::Dataset &ds);
  // Refuses (with the message, silently aborting) an office code another contact holds.
  void refuseTakenLinkCode(db::Dataset &ds);
  void contactEntryNewRecord(db::Dataset &ds);
  void contactAfterInsert(db::Dataset &ds);
  void contactAfterScroll(db::Dataset &ds);
  void contactEntryCalcFields(db::Dataset &ds);
  void ActivityBeforePost(db::Dataset &ds);
  void ActivityAfterPost(db::Dataset &ds);
  void ActivityCalcFields(db::Dataset &ds);
  void SolCalcFields(db::Dataset &ds);

private:
  QVector<QVariant> storedValues();

  int m_completedTab = 0;
  int m_typeTab = 0;
  bool m_refreshing = false;
  // A locate has just read the contact's row from the database: the scroll after it reads nothing
  // again.
  bool m_rowJustRead = false;
  QVector<QVariant> m_newRowValues;
  db::Table m_listing{QStringLiteral("LISTINGS")};  // activities' listings, by Code
  // The contact's activities as NextContact and ActivityCount read them: one statement, kept
  // prepared, per calculation.
  db::sql::StatementCache m_dueStatement{1};
};

// The one instance; nullptr until created.
T__dmContactEntry *dmContactEntry();
// Creates the instance when it does not exist yet (owned by the application); DbError when its
// tables cannot be opened.
T__dmContactEntry &CreateContactEntryDataModule();
// Frees the instance (end of the run, tests).
void FreeContactEntryDataModule();

}  // namespace kivo
