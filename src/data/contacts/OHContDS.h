// T__dmOpenHomeContacts: the tables behind open-home visitor entry: the visitor (the inherited
// `contact`), the open home's listing and the visits recorded for it ("Other Visits").
//
//   T__dmOpenHomeContacts m;
//   m.OpenListing("40");                      // Listings on the open home's listing
//   m.ApplyVisitorFilter();                    // only the acting salesperson's contacts
//   m.SetVisitDate(QDate(2024, 5, 12));        // Act1: that day's visits; an invalid date: all
//   m.StartVisitor();                          // a new, still unsaved visitor row
//   m.contact.field("Surname").setAsString("Hunt");
//   m.SaveVisitor(QDate(2024, 5, 12), "Liked the garden");
//
// A visitor is saved only when one was chosen (ChooseVisitor, AddOrEditVisitor) or the new row
// carries a name: a save with neither writes nothing, so no nameless CONTACT row is ever posted
// by a save; CancelVisitor drops the pending new row when the screen closes.
#pragma once

#include "data/contacts/StdContDS.h"
#include "data/core/DataSource.h"

#include "db/Table.h"

#include <QDate>
#include <QString>

namespace kivo {

class T__dmOpenHomeContacts : public TStdContactDS {
  Q_OBJECT
public:
  // Opens every table; DbError when one cannot be opened.
  explicit T__dmOpenHomeContacts(QObject *parent = nullptr);
  ~T__dmOpenHomeContacts() override;

  db::Table Listings{QStringLiteral("LISTINGS")};
  db::Table Act1{QStringLiteral("ACTIVITY")};
  db::Table ActContact{QStringLiteral("CONTACT")};
  DataSource Listings_DS{&Listings};
  DataSource Act1_DS{&Act1};

  // Places Listings on the listing of that code (as text); false when there is none.
  bool OpenListing(const QString &listingCode);
  // Only the acting salesperson's contacts unless the office acts; the code is compared as a
  // value, whatever characters it holds.
  void ApplyVisitorFilter();
  // "Other Visits": the listing's visits ("V") of that day; an invalid date: all its activities.
  void SetVisitDate(const QDate &date);
  const QDate &VisitDate() const { return m_visitDate; }

  // A new visitor row (a pending one is cancelled first); nothing is chosen until it is named.
  void StartVisitor();
  // Drops a visitor row still being inserted or edited; nothing is written.
  void CancelVisitor();
  // "Find Contacts": the pending new row is cancelled and `contact` placed on the chosen code.
  // False (and nothing chosen) for 0 or a code the visitor filter does not show.
  bool ChooseVisitor(int code);
  // "Add or Edit Contact": a new row (when none is pending) with Status "A", posted; it is the
  // chosen visitor from then on. DbError when it cannot be posted.
  void AddOrEditVisitor();
  // Whether a save has a visitor: one chosen, or a pending row with a surname, initials or company.
  bool HasVisitor();

  enum class SaveResult { Saved, AlreadyRecorded, NoVisitor, NoListing, NoDate };
  // Posts the visitor when pending and adds the visit (completed "V", not shown on calendars) for
  // it and the listing on that date (and at that time, when valid) with the comment unless the
  // same contact, listing, date and comment (any case) exist already; then Act1 is refreshed and
  // a new visitor row started. NoVisitor, NoListing and NoDate write nothing and leave the
  // entries as they are. DbError from the posts.
  SaveResult SaveVisitor(const QDate &date, const QString &comment, const QTime &time = QTime());

  void ListingsCalcFields(db::Dataset &ds);
  void Act1CalcFields(db::Dataset &ds);

private:
  bool pending() const;
  QDate m_visitDate;
  bool m_chosen = false;
};

}  // namespace kivo
