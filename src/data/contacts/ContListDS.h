// T__dmContactList: the Contact Database's data module: the list of selected contacts with its
// calculated fields, a second cursor for Combine Contacts and the list's report rows.
//
//   T__dmContactList &m = CreateContactListDS();     // once; kept to the end of the run
//   m.Selection.StatusCodes = {"A"};
//   m.OpenList(BuildContactListStatement(m.Selection, "KH", false), "LowerSurname", false);
//   m.bdecdsContacts.field("EmailFlag").asString();  // "e", "?" or ""
//   m.LinkContactToList();                           // `contact` follows the list's row (walks)
//
// The list is read in windows around the row shown (ContactListWindows), its rows counted; it is
// opened again only when the statement (text or values) changes or a refetch is asked for, so the
// count and the window shown change after a forced reopen, as the screen's refresh does. A pass
// over every row asks for what it needs (codesInOrder), never for the whole list read in.
#pragma once

#include "data/contacts/ContactListWindows.h"
#include "data/contacts/StdContDS.h"

#include "db/MemDataset.h"
#include "db/Query.h"

#include <QList>
#include <QSet>

#include <optional>

namespace kivo {

class T__dmContactList : public TStdContactDS {
  Q_OBJECT
public:
  explicit T__dmContactList(QObject *parent = nullptr);
  ~T__dmContactList() override;

  // The rows of the Contact Database (read-only; changes go through `contact`).
  ContactListWindows bdecdsContacts{QStringLiteral("KIVO")};
  DataSource dsContacts{&bdecdsContacts};
  // Combine Contacts' cursor: a copy of the list's rows, showing only the codes given.
  db::MemDataset cdsContactsClone;
  DataSource dsContactsClone{&cdsContactsClone};

  // The row of the list, with the list's contact and salesperson, and as its property the
  // Property of the listing of that code (0 without one); `property` is not used.
  void AddCurrentToReport(int item, int subGroup, const QString &typeId, int listing, int property) override;
  // One report row for each of the codes the list holds, as AddCurrentToReport on its row gives
  // it, items numbered from 0 in the order of `codes` (a code the list no longer holds takes its
  // number but adds no row). The rows are read a few hundred codes a statement and written at
  // once; the list stays on its row.
  void AddCodesToReport(const QList<int> &codes, int subGroup, const QString &typeId, int listing);

  // Puts the list on the statement, sorted by the index field names ("A;B"). A list that is
  // open on another statement, or with `refetch`, is closed and fetched again; one open on the
  // same statement keeps its rows and only takes the order. True when it fetched. A failure
  // leaves the list closed and passes the DbError on.
  bool OpenList(const TContactListStatement &statement, const QString &indexFieldNames, bool refetch);
  // The statement the list was last opened on (none before the first opening).
  const std::optional<TContactListStatement> &ListStatement() const { return m_statement; }
  // Closes and fetches the list again on its statement, back on the row of the same code when it
  // is still there. Nothing when it was never opened.
  void RefreshList();
  // `contact` follows the list's current row by Code, for the walks over highlighted rows; and
  // goes back to being a table of its own.
  void LinkContactToList();
  void UnlinkContactFromList();
  // The clone shows the list's rows whose codes are given, in the list's order.
  void OpenCloneOn(const QList<int> &codes);

  // "e" for an address that passes the e-mail check (no blanks allowed), "?" for one that fails,
  // "" for none.
  static QString EmailFlag(const QString &email);

  void bdecdsContactsCalcFields(db::Dataset &ds);

private:
  void declareListFields();
  void applyStatement(const TContactListStatement &statement, const QString &indexFieldNames);
  std::optional<TContactListStatement> m_statement;
  QSet<int> m_cloneCodes;
};

// The fields a pass over every row of the list (sorted by `indexFieldNames`, "A;B") reads: the
// code, what a row's buyer-match colour needs and the order's fields.
QStringList ContactListLightFields(const QString &indexFieldNames);

// The one instance; nullptr until created.
T__dmContactList *dmContactList();
// Creates the module when it does not exist yet, owned by the application (kept to the end of
// the run); DbError when its tables cannot be opened.
T__dmContactList &CreateContactListDS();
// Frees the instance (tests).
void FreeContactListDS();

}  // namespace kivo
