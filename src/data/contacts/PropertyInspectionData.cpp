// The property inspection editor's tables.
#include "data/contacts/PropertyInspectionData.h"

#include "data/core/FieldAccess.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"
#include "common/Permissions.h"

namespace kivo {

using fields::setText;
using fields::text;

// Takes in property inspection visits: an agent, a contact and a listing are found or picked, a
// comment is entered, and the visit is posted as an activity. The Find, Pick and Use calls move a
// table and record in m_sper, m_contact or m_listing whether that worked, as a current row alone
// does not prove a choice. SaveVisit asks Missing first and then posts; the beforePost handler
// copies the codes from the current rows, so those tables must stay where the choice left them
// until the post.
T__dmPropertyInspections::T__dmPropertyInspections(QObject *parent) : QObject(parent), m_date(RuleNow().date()) {
  for (db::Table *t : {&tActivity, &tContact, &tListing, &tProperty, &tSper})
    t->setDatabaseName(kKivo);
  tActivity.afterInsert = [this](db::Dataset &ds) { tActivityAfterInsert(ds); };
  tActivity.beforePost = [this](db::Dataset &ds) { tActivityBeforePost(ds); };
  tContact.beforePost = [](db::Dataset &ds) { BeforePostContact(ds, QString()); };
  tContact.onCalcFields = [this](db::Dataset &ds) { tContactCalcFields(ds); };
  tSper.onCalcFields = [this](db::Dataset &ds) { tContactCalcFields(ds); };
  tProperty.onCalcFields = [this](db::Dataset &ds) { tPropertyCalcFields(ds); };
  tProperty.setMasterLink(&tListing, {fields::kCode}, {QStringLiteral("Property")});
  // Limits the agents on offer to current salespeople; this is why UseContact finds no agent for a
  // contact whose salesperson has left.
  tSper.setFilter(QStringLiteral("status = 'SP' AND (typeID = 'CURR' or typeID = '')"));
  tSper.setFiltered(true);
  for (db::Table *t : {&tListing, &tProperty, &tContact, &tSper, &tActivity})
    t->open();
}

T__dmPropertyInspections::~T__dmPropertyInspections() { CancelVisit(); }

void T__dmPropertyInspections::CancelVisit() {
  if (tActivity.state() == db::DatasetState::Insert || tActivity.state() == db::DatasetState::Edit)
    tActivity.cancel();
}

void T__dmPropertyInspections::StartVisit() {
  CancelVisit();
  tActivity.append();
}

// An appended visit starts on m_date, so a run of visits from one day needs its date entered only
// once.
void T__dmPropertyInspections::tActivityAfterInsert(db::Dataset &ds) {
  ds.field(QStringLiteral("Date_")).setAsDate(m_date);
}

void T__dmPropertyInspections::tActivityBeforePost(db::Dataset &ds) {
  // Filled from the rows the tables stand on now, replacing anything entered for these fields in
  // the visit itself.
  ds.field(QStringLiteral("Contact")).setAsInteger(tContact.field(fields::kCode).asInteger());
  ds.field(QStringLiteral("Listing")).setAsInteger(tListing.field(fields::kCode).asInteger());
  setText(ds, "Sper", text(tSper, "LinkCode"));
  ds.field(QStringLiteral("Completed")).setYes(true);
  setText(ds, "TypeID", QStringLiteral("V"));
  // An empty or invalid date leaves the remembered one alone; a valid one is what StartVisit gives
  // the next visit.
  const QDate date = ds.field(QStringLiteral("Date_")).asDate();
  if (date.isValid())
    m_date = date;
  BeforePostActivity(ds);
}

void T__dmPropertyInspections::tContactCalcFields(db::Dataset &ds) { CalcFullName(ds, QStringLiteral("FullName")); }

void T__dmPropertyInspections::tPropertyCalcFields(db::Dataset &ds) {
  CalcPropAddr(ds, QStringLiteral("Address"), false);
}

namespace PropertyInspectionData {

// Blank text is refused first, since an empty prefix would fit any row.
bool findStart(db::Dataset &table, const QString &field, const QString &text) {
  if (text.trimmed().isEmpty())
    return false;
  db::LocateOptions options;
  options.caseInsensitive = true;
  options.partialKey = true;
  return table.locate(field, text.trimmed(), options);
}

bool pick(db::Dataset &table, int code) { return code != 0 && table.locate(fields::kCode, code); }

}  // namespace PropertyInspectionData

bool T__dmPropertyInspections::FindSper(const QString &linkCode) {
  // The result is both kept and returned, so a failed search also withdraws an earlier choice.
  return m_sper = PropertyInspectionData::findStart(tSper, QStringLiteral("LinkCode"), linkCode);
}
bool T__dmPropertyInspections::FindContact(const QString &linkCode) {
  return m_contact = PropertyInspectionData::findStart(tContact, QStringLiteral("LinkCode"), linkCode);
}
bool T__dmPropertyInspections::FindListing(const QString &ref) {
  return m_listing = PropertyInspectionData::findStart(tListing, QStringLiteral("Ref"), ref);
}
bool T__dmPropertyInspections::PickSper(int code) { return m_sper = PropertyInspectionData::pick(tSper, code); }
bool T__dmPropertyInspections::PickContact(int code) {
  return m_contact = PropertyInspectionData::pick(tContact, code);
}
bool T__dmPropertyInspections::PickListing(int code) {
  return m_listing = PropertyInspectionData::pick(tListing, code);
}

bool T__dmPropertyInspections::UseContact(int code) {
  if (!PickContact(code))
    return false;
  const QString sper = text(tContact, "Sper").trimmed();
  // The flag is overwritten even when Sper is blank, so an agent chosen earlier does not carry
  // over to this contact. The return value speaks only of the contact.
  m_sper = !sper.isEmpty() && tSper.locate(QStringLiteral("LinkCode"), sper);
  return true;
}

bool T__dmPropertyInspections::UseActingSalesperson() {
  const TPermission *permission = UserPermission();
  const QString acting = permission ? permission->SperCode.trimmed() : QString();
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  m_sper = !acting.isEmpty() && tSper.locate(QStringLiteral("LinkCode"), acting, anyCase);
  return m_sper;
}

bool T__dmPropertyInspections::NewContact() {
  tContact.append();
  setText(tContact, "Sper", m_sper ? text(tSper, "LinkCode") : QString());
  OnContactNewRecord(tContact);
  // A refused post also clears the choice, so a later save names the contact as missing.
  return m_contact = tContact.post();
}

QStringList T__dmPropertyInspections::Missing() {
  QStringList missing;
  if (!m_sper || tSper.isEmpty())
    missing << QStringLiteral("agent");
  if (!m_contact || tContact.isEmpty())
    missing << QStringLiteral("contact");
  if (!m_listing || tListing.isEmpty())
    missing << QStringLiteral("listing");
  if (tActivity.field(QStringLiteral("Description")).asString().trimmed().isEmpty())
    missing << QStringLiteral("comment");
  return missing;
}

QStringList T__dmPropertyInspections::SaveVisit() {
  // Without a pending row a new one is started before the check, so Missing reads the comment of
  // the new visit and not that of an old one.
  if (tActivity.state() != db::DatasetState::Insert && tActivity.state() != db::DatasetState::Edit)
    StartVisit();
  QStringList missing = Missing();
  if (!missing.isEmpty())
    return missing;
  // A refusal comes back in the same form as a missing item, so only an empty list means the visit
  // was saved.
  if (!tActivity.post())
    return {QStringLiteral("a visit the rules accept")};
  StartVisit();
  return {};
}

}  // namespace kivo

#include "moc_PropertyInspectionData.cpp"
