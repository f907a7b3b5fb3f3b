// Contact entry's data module: the contact with its activities, solicitor and type-ahead lists.
#include "data/contacts/ContactEntryDS.h"

#include "data/core/FieldAccess.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/Permissions.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>

#include <cmath>

namespace kivo {

using fields::setText;
using fields::text;

namespace ContactEntryDS {

// Drives the editing of one contact and of the rows that hang on it. Handlers set in the
// constructor check the user's right, refuse a link code that is taken, fill the calculated fields
// and read a row again when it is scrolled to. Activity follows `contact` by code, and posting an
// activity can in turn move the contact's LastContact. m_refreshing and m_rowJustRead keep a
// scroll from reading a row twice, and m_newRowValues holds a new row's defaults for the decision
// made on hiding. The module lives in a QPointer that becomes null when it is destroyed, so it can
// be created again.
QPointer<T__dmContactEntry> &instance() {
  static QPointer<T__dmContactEntry> module;
  return module;
}

// Codes may arrive as floating point values, so they are rounded and not cut; NULL gives 0, which
// the callers take as "no code".
qint64 wholeCode(const QVariant &value) { return value.isNull() ? 0 : qint64(std::llround(value.toDouble())); }

bool editingState(db::DatasetState s) { return s == db::DatasetState::Edit || s == db::DatasetState::Insert; }

// Whether an activity passes the grid's filter, as the filter text reads it (a blank Completed
// compares as "", so it is scheduled).
bool passesFilter(const QString &completed, const QString &typeId, int completedTab, const QString &typeLetter) {
  // Tab 1 drops the completed activities and tab 2 keeps only those; another number lets both
  // through. The outcome has to match ActivityFilterText, or ActivityCount would differ from the
  // rows in the grid.
  if (completedTab == 1 && completed == QLatin1String("Y"))
    return false;
  if (completedTab == 2 && completed != QLatin1String("Y"))
    return false;
  return typeLetter.isEmpty() || typeId == typeLetter;
}

}  // namespace ContactEntryDS

const QString T__dmContactEntry::kNoPermission =
    QStringLiteral("Please contact your office administrator to modify contacts - you don't have permission");

T__dmContactEntry::T__dmContactEntry(QObject *parent) : TStdContactDS(parent) {
  for (db::Table *t : {&Sol, &Activity, &m_listing})
    t->setDatabaseName(kKivo);
  for (db::Query *q : {&qStreet, &qSuburb, &qAdd3})
    q->setDatabaseName(kKivo);

  // Insert, edit and delete share one check of the right, made before the dataset changes state.
  contact.beforeInsert = [this](db::Dataset &ds) { contactBeforeChange(ds); };
  contact.beforeEdit = [this](db::Dataset &ds) { contactBeforeChange(ds); };
  contact.beforeDelete = [this](db::Dataset &ds) { contactBeforeChange(ds); };
  contact.onNewRecord = [this](db::Dataset &ds) { contactEntryNewRecord(ds); };
  contact.beforePost = [this](db::Dataset &ds) {
    // Comes first, so a taken code stops the post before the general rules for a contact run.
    refuseTakenLinkCode(ds);
    contactBeforePost(ds);
  };
  contact.afterInsert = [this](db::Dataset &ds) { contactAfterInsert(ds); };
  contact.afterScroll = [this](db::Dataset &ds) { contactAfterScroll(ds); };
  contact.onCalcFields = [this](db::Dataset &ds) { contactEntryCalcFields(ds); };

  Sol.setIndexName(fields::kLinkCodeOrder);
  Sol.setFilter(QStringLiteral("status = 'SOL'"));
  Sol.setFiltered(true);
  Sol.onCalcFields = [this](db::Dataset &ds) { SolCalcFields(ds); };

  Activity.setIndexName(QStringLiteral("Cont_Idx"));
  // Activity shows only the rows whose Contact equals the Code of the current contact, and follows
  // when `contact` moves.
  Activity.setMasterLink(&contact, {QStringLiteral("Contact")}, {fields::kCode});
  Activity.beforePost = [this](db::Dataset &ds) { ActivityBeforePost(ds); };
  Activity.afterPost = [this](db::Dataset &ds) { ActivityAfterPost(ds); };
  Activity.onCalcFields = [this](db::Dataset &ds) { ActivityCalcFields(ds); };

  // Distinct over the pair: a street found in two suburbs gives two rows, each with its own Add2.
  qStreet.setSql(QStringLiteral("select distinct street, Add2 from contact order by street"));
  qSuburb.setSql(QStringLiteral("select distinct add2 from contact order by add2"));
  qAdd3.setSql(QStringLiteral("select distinct add3 from contact order by add3"));

  // `contact` was opened by the base before these events were set: read its row again with them,
  // under the filter the form shows it with (the salesperson's own contacts), so the first showing
  // does not read it again for the filter.
  if (contact.filtered())
    contact.refresh();
  else
    contact.setFiltered(true);
  // Opened last, when their handlers, filter and master link are set and `contact` already stands
  // on a row.
  for (db::Table *t : {&Sol, &Activity, &m_listing})
    t->open();
  // The type-ahead lists are distinct values over every contact: read when first typed into
  // (OpenTypeAheads), not while the form is being shown.
}

T__dmContactEntry::~T__dmContactEntry() = default;

void T__dmContactEntry::OpenTypeAheads() {
  for (db::Query *q : {&qStreet, &qSuburb, &qAdd3}) {
    // Closing first makes a second call run the queries again, so values entered since then
    // appear.
    q->close();
    q->open();
  }
}

void T__dmContactEntry::CloseTypeAheads() {
  for (db::Query *q : {&qStreet, &qSuburb, &qAdd3})
    q->close();
}

bool T__dmContactEntry::IsEditing() const { return ContactEntryDS::editingState(contact.state()); }

int T__dmContactEntry::ContactCode() { return int(ContactEntryDS::wholeCode(contact.field(fields::kCode).value())); }

namespace ContactEntryDS {
// A value as the conflict question shows it, and compares it.
QString conflictText(const QVariant &v) {
  // NULL becomes an empty text, so a field going from NULL to "" does not count as changed.
  if (!v.isValid() || v.isNull())
    return QString();
  if (v.typeId() == QMetaType::QDate)
    return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
  if (v.typeId() == QMetaType::QByteArray)
    return QStringLiteral("<%1 bytes>").arg(v.toByteArray().size());
  return v.toString();
}
}  // namespace ContactEntryDS

QList<T__dmContactEntry::TConflictingValue> T__dmContactEntry::ConflictingValues() {
  QList<TConflictingValue> out;
  // A new row has no stored version to conflict with, and without an edit there is nothing of the
  // user's to compare.
  if (!IsEditing() || contact.state() == db::DatasetState::Insert)
    return out;
  // A table of its own reads the stored row, so the pending edit in `contact` is not disturbed.
  db::Table stored(QStringLiteral("CONTACT"));
  stored.open();
  const bool found = stored.locate(fields::kCode, contact.field(fields::kCode).value());
  for (const db::FieldDef &f : contact.fieldDefs()) {
    // Calculated fields are not stored, so the other workstation cannot have changed them.
    if (f.calculated || !stored.hasField(f.name))
      continue;
    const QString before = ContactEntryDS::conflictText(contact.oldValue(f.name));
    const QString yours = ContactEntryDS::conflictText(contact.field(f.name).value());
    const QString theirs = found ? ContactEntryDS::conflictText(stored.field(f.name).value()) : QString();
    // One changed side is enough: before "A", yours "A", theirs "B" is listed, and so is a field
    // both sides changed to "B". For a deleted row theirs counts as empty, so each field that had
    // a value is listed as "(deleted)".
    if (yours != before || theirs != before)
      out << TConflictingValue{f.name, found ? theirs : QStringLiteral("(deleted)"), yours};
  }
  return out;
}

void T__dmContactEntry::KeepTheirContact() {
  // The edit is given up before the refresh, which then shows the row as the others left it.
  if (IsEditing())
    contact.cancel();
  contact.refresh();
}

bool T__dmContactEntry::ApplyEditAgain() {
  // Gathered before the cancel below, which throws the typed values away.
  QList<QPair<QString, QVariant>> changes;
  for (const db::FieldDef &f : contact.fieldDefs())
    if (!f.calculated && ContactEntryDS::conflictText(contact.field(f.name).value()) !=
                             ContactEntryDS::conflictText(contact.oldValue(f.name)))
      changes.append({f.name, contact.field(f.name).value()});
  contact.cancel();
  contact.refresh();
  if (!contact.edit())
    return false;
  // Only the user's own changes go onto the freshly read row. If they changed Add1 while the user
  // changed Status, the posted row holds both; a field changed by both sides takes the user's
  // value.
  for (const auto &[name, value] : std::as_const(changes))
    contact.field(name).setValue(value);
  return contact.post();
}

bool T__dmContactEntry::ShowCode(int code) {
  if (code == 0)
    return false;
  // A locate reads the row it lands on from the database: the scroll need not read it again.
  m_rowJustRead = !IsEditing();
  // Cleared on each way out, also when the locate throws; left set, it would keep later scrolls
  // from showing rows as they are stored.
  const auto clear = qScopeGuard([this] { m_rowJustRead = false; });
  return contact.locate(fields::kCode, code);
}

// ---- Events of contact

void T__dmContactEntry::contactBeforeChange(db::Dataset &) {
  const TPermission *p = UserPermission();
  if (p && !p->CanModifyContacts()) {
    showMessage(kNoPermission);
    // Leaves the before-event by aborting, so the insert, edit or delete that raised it does not
    // take place.
    db::abortSilently();
  }
}

void T__dmContactEntry::refuseTakenLinkCode(db::Dataset &ds) {
  // An office code names one contact (invoices, balances and photos are found by it): a code
  // typed here that another contact holds is refused, as the "New Code" dialog refuses it. A
  // row keeping the code it has is not asked again.
  const QString linkCode = text(ds, "LinkCode").trimmed();
  // Contacts without an office code are not compared with each other; many may have none.
  if (linkCode.isEmpty())
    return;
  const int code = ds.field(QStringLiteral("Code")).asInteger();
  // A new row has code 0 and is asked in any case. Contact 12 stored with "AB1" passes when "AB1"
  // is posted again; if "CD2" is typed and contact 15 holds it, the count below is 1 and the post
  // is refused.
  const bool kept =
      code != 0 && db::OpenQueryField(QStringLiteral("SELECT linkcode FROM contact WHERE code = ?"), kKivo, {code})
                           .toString()
                           .trimmed() == linkCode;
  if (!kept && db::CountRows(QStringLiteral("SELECT code FROM contact WHERE linkcode = ? AND code <> ?"), kKivo,
                             {linkCode, code}) > 0) {
    showMessage(QStringLiteral("This code is already taken!"));
    db::abortSilently();
  }
}

void T__dmContactEntry::contactEntryNewRecord(db::Dataset &ds) {
  // The general defaults are set first, so the entry rules that follow can build on them or
  // replace them.
  contactNewRecord(ds);
  OnContactNewRecord(ds);
}

void T__dmContactEntry::contactAfterInsert(db::Dataset &ds) {
  // Set before the values are remembered, so the entry date does not count as something the user
  // entered.
  ds.field(QStringLiteral("EntDate")).setAsDate(RuleNow().date());
  // What the rules filled in: hiding drops a new row without a question only when nothing else
  // was entered.
  m_newRowValues = storedValues();
}

void T__dmContactEntry::contactAfterScroll(db::Dataset &ds) {
  // Other workstations change contacts: show the row as it is stored now.
  if (m_refreshing || m_rowJustRead || IsEditing())
    return;
  // Guards against the refresh raising another scroll event, which would call this handler again
  // without end.
  m_refreshing = true;
  const auto done = qScopeGuard([this] { m_refreshing = false; });
  ds.refresh();
}

void T__dmContactEntry::contactEntryCalcFields(db::Dataset &ds) {
  contactCalcFields(ds);
  // A new row has no stored activities to count, and a pass with automatic calculation switched
  // off skips this query for each row.
  if (!ds.autoCalcFields() || !Activity.isActive() || ds.state() == db::DatasetState::Insert)
    return;
  const qint64 code = ContactEntryDS::wholeCode(ds.field(fields::kCode).value());
  QList<TActivityDue> due;
  int count = 0;
  const QString typeLetter = ActivityType(ActivityTypeTabs().value(m_typeTab));
  const db::Dialect &dialect = db::dialectOf(kKivo);
  // Reads the contact's activities directly, whatever Activity's filter hides. With three
  // activities, one of them completed, and tab 1 chosen, `due` gets all three for NextContact
  // while the count is 2.
  QSqlQuery &q =
      m_dueStatement.exec(kKivo, QStringLiteral("SELECT date_, completed, typeid FROM activity WHERE contact = ?"),
                          {double(code)}, QStringLiteral("ACTIVITY"));
  while (q.next()) {
    const QString completed = q.value(1).toString();
    due.append({dialect.fromStorage(db::FieldType::Date, q.value(0)).toDate(), completed});
    if (ContactEntryDS::passesFilter(completed, q.value(2).toString(), m_completedTab, typeLetter))
      ++count;
  }
  // Releases the result, so the kept statement is free to run for the next row.
  q.finish();
  setText(ds, "NextContact", NextContactText(due, RuleNow().date()));
  ds.field(QStringLiteral("ActivityCount")).setAsInteger(count);
}

QVector<QVariant> T__dmContactEntry::storedValues() {
  QVector<QVariant> values;
  const QList<db::FieldDef> &defs = contact.fieldDefs();
  // Calculated fields get an empty placeholder, so position i means the same field in both lists
  // that NewContactHasEntries compares.
  for (int i = 0; i < defs.size(); ++i)
    values.append(defs.at(i).calculated ? QVariant() : contact.fieldAt(i).value());
  return values;
}

bool T__dmContactEntry::NewContactHasEntries() {
  if (contact.state() != db::DatasetState::Insert)
    return false;
  contact.updateRecord();
  const QVector<QVariant> now = storedValues();
  // Lists of different length cannot be compared field by field; the row then counts as having
  // entries, so it is not dropped without a question.
  if (now.size() != m_newRowValues.size())
    return true;
  for (int i = 0; i < now.size(); ++i) {
    const QVariant &a = now.at(i), &b = m_newRowValues.at(i);
    // By the blank rule an empty text and NULL are one value.
    const bool blankA = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool blankB = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    // Two blanks are equal whichever form they have, but a blank against a value is an entry: NULL
    // before and 0 now gives true.
    if (blankA && blankB)
      continue;
    if (blankA != blankB || a != b)
      return true;
  }
  return false;
}

TContactHidePlan T__dmContactEntry::HidePlan() {
  if (IsEditing())
    contact.updateRecord();
  // Only collects the facts; PlanContactHide decides from them, and ApplyHideStep carries out one
  // step at a time.
  TContactHideState s;
  s.state = contact.state();
  s.surname = text(contact, "Surname");
  s.titInit = text(contact, "Tit_Init");
  s.greeting = text(contact, "Greeting");
  s.typeDesc = text(contact, "TypeDesc");
  s.hasRows = !contact.isEmpty();
  s.entered = NewContactHasEntries();
  return PlanContactHide(s);
}

bool T__dmContactEntry::ApplyHideStep(ContactHideStep step) {
  switch (step) {
  case ContactHideStep::Nothing: return true;
  // With no edit open there is nothing to post, which counts as success.
  case ContactHideStep::Post: return IsEditing() ? contact.post() : true;
  case ContactHideStep::Cancel: return contact.cancel();
  case ContactHideStep::Delete: return contact.deleteRecord();
  // The pending change is dropped first so that the stored row is what gets deleted; only the
  // deletion decides the result.
  case ContactHideStep::CancelAndDelete: contact.cancel(); return contact.deleteRecord();
  }
  return true;
}

// ---- Activities

void T__dmContactEntry::SetActivityFilter(int completedTab, int typeTab, bool refreshContact) {
  // Stored before the refresh at the end, because contactEntryCalcFields counts ActivityCount by
  // these two tabs.
  m_completedTab = completedTab;
  m_typeTab = typeTab;
  const QString filter = ActivityFilterText(completedTab, typeTab);
  // The grid reads its rows again only when its filter changes.
  if (filter != Activity.filter() || Activity.filtered() != !filter.isEmpty()) {
    // Filtering stays off while the text is exchanged, and an empty text leaves it off.
    Activity.setFiltered(false);
    Activity.setFilter(filter);
    Activity.setFiltered(!filter.isEmpty());
  }
  if (refreshContact && !IsEditing() && contact.isActive())
    contact.refresh();
}

void T__dmContactEntry::ActivityBeforePost(db::Dataset &ds) { BeforePostActivity(ds); }

void T__dmContactEntry::ActivityAfterPost(db::Dataset &ds) {
  // A contact not yet stored has no row that could take the date.
  if (contact.isEmpty() || contact.state() == db::DatasetState::Insert)
    return;
  const std::optional<QDate> moved =
      LastContactAfterActivity(contact.field(QStringLiteral("LastContact")).asDate(),
                               ds.field(QStringLiteral("Date_")).asDate(), text(ds, "Completed"));
  // No value means that this activity does not move LastContact.
  if (!moved)
    return;
  // A contact already being edited is taken as it stands, and the post below then stores its
  // pending changes together with the date.
  if (contact.state() == db::DatasetState::Browse && !contact.edit())
    return;
  contact.field(QStringLiteral("LastContact")).setAsDate(*moved);
  contact.post();
}

void T__dmContactEntry::ActivityCalcFields(db::Dataset &ds) {
  const qint64 listing = ContactEntryDS::wholeCode(ds.field(QStringLiteral("Listing")).value());
  QString ref, address;
  // The locate comes last, so rows without a listing, and passes without automatic calculation,
  // cost no search. Both fields are written in either case, blank when no listing was found.
  if (listing > 0 && ds.autoCalcFields() && m_listing.isActive() && m_listing.locate(fields::kCode, double(listing))) {
    ref = text(m_listing, "Ref");
    address = GetListingAddress(int(listing), false);
  }
  setText(ds, "ListingRef", ref);
  setText(ds, "ListingAddress", address);
}

bool T__dmContactEntry::AddQuickFollowUp(int count, bool months) {
  if (contact.isEmpty() || contact.state() == db::DatasetState::Insert)
    return false;
  // The contact's own changes are stored first; if that is refused, no follow-up is added.
  if (contact.state() == db::DatasetState::Edit && !contact.post())
    return false;
  // Read after the post, so a number typed a moment ago is the one in the description.
  const QString phone = text(contact, "PhoneDetails");
  if (!Activity.insert())
    return false;
  Activity.field(QStringLiteral("Date_")).setAsDate(QuickFollowUpDate(RuleNow().date(), count, months));
  setText(Activity, "TypeID", QStringLiteral("N"));
  setText(Activity, "Description", QStringLiteral("Phone ") + phone);
  setText(Activity, "ShowOn", QStringLiteral("N"));
  // "N" keeps the follow-up among the scheduled activities, those tab 1 shows.
  setText(Activity, "Completed", QStringLiteral("N"));
  if (const TPermission *p = UserPermission())
    setText(Activity, "Sper", p->SperCode);
  if (!Activity.post()) {
    Activity.cancel();
    return false;
  }
  // The contact is read again so that NextContact and ActivityCount take the new activity in.
  contact.refresh();
  return true;
}

// ---- Solicitor

void T__dmContactEntry::SolCalcFields(db::Dataset &ds) {
  setText(ds, "NameCompany", text(ds, "Surname") + QStringLiteral(" of ") + text(ds, "Company"));
  CalcFullName(ds, QStringLiteral("FullName"));
}

// ---- Other questions about the contact

QString T__dmContactEntry::VendorListingRef() {
  const int code = ContactCode();
  if (code == 0)
    return QString();
  db::Query q(kKivo);
  q.setSql(QStringLiteral("select ref from listings where vendor = :vendor order by ref"));
  q.setParam(QStringLiteral("vendor"), code);
  q.open();
  // A vendor with several listings gets the first by the order of Ref; one with none gets an empty
  // text.
  return q.isEmpty() ? QString() : q.fieldAt(0).asString();
}

QList<TInvoiceAmount> T__dmContactEntry::InvoiceAmounts() {
  QList<TInvoiceAmount> rows;
  const QString linkCode = text(contact, "LinkCode");
  // Invoices name the contact by LinkCode and not by Code, so a contact without one has no rows to
  // look for.
  if (linkCode.isEmpty())
    return rows;
  db::Query q(kKivo);
  q.setSql(QStringLiteral("select invoicetype, amount from invoicecontact where contact = :LinkCode"));
  q.setParam(QStringLiteral("LinkCode"), linkCode);
  q.open();
  for (q.first(); !q.eof(); q.next())
    rows.append({q.fieldAt(0).asString(), q.fieldAt(1).asFloat()});
  return rows;
}

QList<TGroupCodeRow> T__dmContactEntry::GroupCodeRows() {
  db::Table codes(QStringLiteral("CODEDATA"));
  codes.setDatabaseName(kKivo);
  codes.setIndexName(QStringLiteral("GroupDescIdx"));
  codes.open();
  const QString type = QStringLiteral("CONTTYPE");
  // Equal ends keep only the rows of this group. The range works on the index chosen above, which
  // also gives the rows their order.
  codes.setRange({type}, {type});
  QList<TGroupCodeRow> rows;
  for (codes.first(); !codes.eof(); codes.next())
    rows.append({int(ContactEntryDS::wholeCode(codes.field(QStringLiteral("GroupID")).value())), text(codes, "Short"),
                 text(codes, "Description"), text(codes, "Picture")});
  return rows;
}

// ---- The instance

T__dmContactEntry *dmContactEntry() { return ContactEntryDS::instance(); }

T__dmContactEntry &CreateContactEntryDataModule() {
  // A reference to the shared pointer, so the assignment below is what dmContactEntry() sees from
  // then on. A further call returns the same module, and the application owns it.
  QPointer<T__dmContactEntry> &m = ContactEntryDS::instance();
  if (!m)
    m = new T__dmContactEntry(QCoreApplication::instance());
  return *m;
}

// Deleting null does nothing, so calling this without a module is allowed; the QPointer clears
// itself and the next creation builds a new one.
void FreeContactEntryDataModule() { delete ContactEntryDS::instance().data(); }

}  // namespace kivo

#include "moc_ContactEntryDS.cpp"
