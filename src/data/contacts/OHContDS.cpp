// Open-home visitor entry's tables.
#include "data/contacts/OHContDS.h"

#include "data/core/FieldAccess.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"
#include "common/Permissions.h"

namespace kivo {

using fields::setText;
using fields::text;

// Holds the tables for entering visitors to an open home and records a visitor as an activity of
// type V against the current listing. OpenListing sets the listing, and Act1 follows it through
// the master link, narrowed by SetVisitDate. A visitor comes either from the pending row of
// StartVisitor or from ChooseVisitor or AddOrEditVisitor, which set m_chosen; HasVisitor weighs
// both, and SaveVisitor relies on it. A save that gets past its checks ends in StartVisitor, so
// the next visitor begins on a fresh row.
T__dmOpenHomeContacts::T__dmOpenHomeContacts(QObject *parent) : TStdContactDS(parent) {
  for (db::Table *t : {&Listings, &Act1, &ActContact})
    t->setDatabaseName(kKivo);
  Listings.onCalcFields = [this](db::Dataset &ds) { ListingsCalcFields(ds); };
  Act1.onCalcFields = [this](db::Dataset &ds) { Act1CalcFields(ds); };
  Act1.setMasterLink(&Listings, {QStringLiteral("Listing")}, {fields::kCode});
  Listings.open();
  ActContact.open();
  Act1.open();
}

T__dmOpenHomeContacts::~T__dmOpenHomeContacts() = default;

// Text that is not a whole number, empty text included, returns false without moving Listings.
bool T__dmOpenHomeContacts::OpenListing(const QString &listingCode) {
  bool ok = false;
  const qint64 code = listingCode.trimmed().toLongLong(&ok);
  return ok && Listings.locate(fields::kCode, code);
}

void T__dmOpenHomeContacts::ApplyVisitorFilter() {
  const TPermission *p = UserPermission();
  const bool own = p && !p->ActingAsOffice;
  CancelVisitor();
  // The contact table's own record filter compares Sper with the acting code as a value.
  contact.setFilter(QString());
  contact.setFiltered(own);
}

void T__dmOpenHomeContacts::SetVisitDate(const QDate &date) {
  m_visitDate = date;
  if (date.isValid()) {
    // A date, never user text: the literal cannot carry anything but the day.
    Act1.setFilter(QStringLiteral("TypeID = 'V' and Date_ = '%1'").arg(date.toString(Qt::ISODate)));
    Act1.setFiltered(true);
  } else {
    Act1.setFiltered(false);
    Act1.setFilter(QString());
  }
  Act1.refresh();
}

bool T__dmOpenHomeContacts::pending() const {
  return contact.state() == db::DatasetState::Insert || contact.state() == db::DatasetState::Edit;
}

void T__dmOpenHomeContacts::CancelVisitor() {
  if (pending())
    contact.cancel();
}

void T__dmOpenHomeContacts::StartVisitor() {
  CancelVisitor();
  m_chosen = false;
  contact.append();
}

bool T__dmOpenHomeContacts::ChooseVisitor(int code) {
  CancelVisitor();
  // Code 0 or a failed search also withdraws an earlier choice, since m_chosen takes the result
  // either way.
  m_chosen = code != 0 && contact.locate(fields::kCode, code);
  return m_chosen;
}

void T__dmOpenHomeContacts::AddOrEditVisitor() {
  // A row already being inserted is reused, so names typed into it are kept; in any other state a
  // new row is appended.
  if (contact.state() != db::DatasetState::Insert)
    contact.append();
  setText(contact, "Status", QStringLiteral("A"));
  if (!contact.post())
    return;
  m_chosen = true;
}

bool T__dmOpenHomeContacts::HasVisitor() {
  // While a row is being inserted only its own text counts: m_chosen is not consulted, and blanks
  // alone do not make a name.
  if (contact.state() == db::DatasetState::Insert) {
    for (const char *name : {"Surname", "Tit_Init", "Company"})
      if (!text(contact, name).trimmed().isEmpty())
        return true;
    return false;
  }
  return m_chosen && !contact.isEmpty();
}

T__dmOpenHomeContacts::SaveResult T__dmOpenHomeContacts::SaveVisitor(const QDate &date, const QString &comment,
                                                                     const QTime &time) {
  if (!HasVisitor())
    return SaveResult::NoVisitor;
  if (Listings.isEmpty())
    return SaveResult::NoListing;
  if (!date.isValid())
    return SaveResult::NoDate;
  // A visitor added here is an active contact, as one added through "Add or Edit Contact" is.
  if (contact.state() == db::DatasetState::Insert && text(contact, "Status").trimmed().isEmpty())
    setText(contact, "Status", QStringLiteral("A"));
  if (pending() && !contact.post())
    return SaveResult::NoVisitor;
  // Read between the post and StartVisitor, while contact still stands on this visitor.
  const int visitor = contact.field(fields::kCode).asInteger();
  const int listing = Listings.field(fields::kCode).asInteger();
  const bool added = AddActivityDate(visitor, listing, QStringLiteral("V"), date, false, true, comment, time);
  Act1.refresh();
  // Runs for AlreadyRecorded as well, so either result leaves a new row for the next visitor.
  StartVisitor();
  return added ? SaveResult::Saved : SaveResult::AlreadyRecorded;
}

void T__dmOpenHomeContacts::ListingsCalcFields(db::Dataset &ds) {
  // The address takes a look-up for each row, so it is left out while automatic calculation is
  // off.
  if (!ds.autoCalcFields())
    return;
  setText(ds, "PropAddress", GetListingAddress(ds.field(fields::kCode).asInteger(), true));
}

void T__dmOpenHomeContacts::Act1CalcFields(db::Dataset &ds) {
  const QString code = QString::number(ds.field(QStringLiteral("Contact")).asInteger());
  QString name;
  // As the list always did: codes whose text sorts after "0" (no blank or negative codes).
  if (code > QLatin1String("0") && ActContact.locate(fields::kCode, code.toLongLong()))
    name = text(ActContact, "Tit_Init") + QLatin1Char(' ') + text(ActContact, "Surname");
  setText(ds, "ContactName", name);
}

}  // namespace kivo

#include "moc_OHContDS.cpp"
