// T__dmPropertyInspections: the tables behind the property inspection editor: the visit being
// entered, the contact, the listing with its property, and the agent (current salespeople).
//
//   T__dmPropertyInspections m;                 // one per opening of the editor
//   m.StartVisit();                              // a new visit on the remembered date
//   m.FindSper("KH"); m.FindContact("BUY001"); m.FindListing("L1040");
//   m.tActivity.field("Description").setAsString("Liked the view");
//   QStringList missing = m.SaveVisit();        // empty: saved, a new visit started
//
// A visit is saved only against an agent, contact and listing that were actually found or picked
// for it; until then the tables may stand on any row, and a save names what is missing instead
// of recording the visit against whichever rows happen to be current.
#pragma once

#include "data/core/DataSource.h"

#include "db/Table.h"

#include <QDate>
#include <QObject>
#include <QStringList>

namespace kivo {

class T__dmPropertyInspections : public QObject {
  Q_OBJECT
public:
  // Opens every table; DbError when one cannot be opened. The remembered date is today.
  explicit T__dmPropertyInspections(QObject *parent = nullptr);
  ~T__dmPropertyInspections() override;

  db::Table tActivity{QStringLiteral("ACTIVITY")};
  db::Table tContact{QStringLiteral("CONTACT")};
  db::Table tListing{QStringLiteral("LISTINGS")};
  db::Table tProperty{QStringLiteral("PROPERTY")};
  db::Table tSper{QStringLiteral("CONTACT")};
  DataSource dsActivity{&tActivity};
  DataSource dsContact{&tContact};
  DataSource dsListing{&tListing};
  DataSource dsSper{&tSper};

  // The date the next visit starts with: the last saved visit's, today at first.
  const QDate &RememberedDate() const { return m_date; }

  // A new visit row (a pending one is cancelled first) dated on the remembered date.
  void StartVisit();
  // Drops the visit being entered; nothing is written.
  void CancelVisit();

  // Type-ahead: places the table on the first row whose LinkCode (agent, contact) or Ref
  // (listing) starts with the text, any case; the choice holds only while one is found.
  bool FindSper(const QString &linkCode);
  bool FindContact(const QString &linkCode);
  bool FindListing(const QString &ref);
  // A look-up's answer: the row of that Code, 0 or a missing code leaves nothing chosen.
  bool PickSper(int code);
  bool PickContact(int code);
  bool PickListing(int code);
  // Opening for one contact: the contact and its salesperson as the agent. False when the
  // contact is not found. A contact of the office ("O") or of a salesperson who has left leaves
  // the agent unchosen (Missing() names it).
  bool UseContact(int code);
  // The acting salesperson as the agent, when a current one; false otherwise.
  bool UseActingSalesperson();
  // "New": a contact of the chosen agent (its LinkCode as Sper, then the new-contact rule),
  // posted; it is the chosen contact from then on. False when the rules refused it.
  bool NewContact();

  // "agent", "contact", "listing" for each not found or picked, and "comment" when empty; an
  // empty list when the visit can be saved.
  QStringList Missing();
  // Fills in the visit's Contact, Listing, Sper, Completed "Y" and TypeID "V", posts it under the
  // activity rules, remembers its date and starts the next one; the list of what is missing (and
  // nothing written) otherwise. DbError from the post.
  QStringList SaveVisit();

  // Event handlers.
  void tActivityAfterInsert(db::Dataset &ds);
  void tActivityBeforePost(db::Dataset &ds);
  void tContactCalcFields(db::Dataset &ds);
  void tPropertyCalcFields(db::Dataset &ds);

private:
  bool m_sper = false;
  bool m_contact = false;
  bool m_listing = false;
  QDate m_date;
};

}  // namespace kivo
