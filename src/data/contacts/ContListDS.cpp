// The Contact Database's data module: the list, its calculated fields, the clone and report rows.
#include "data/contacts/ContListDS.h"

#include "data/core/FieldAccess.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"

#include "common/Useful.h"

#include "db/Schema.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace kivo {

using fields::setText;
using fields::text;

namespace ContListDS {

// Owned by the application, so that it goes with it at the end of the run while the database
// connections are still there.
QPointer<T__dmContactList> &instance() {
  // The QPointer turns null by itself when the module is destroyed, whether by FreeContactListDS
  // or by its parent, so a stale address is never handed out.
  static QPointer<T__dmContactList> module;
  return module;
}

// The code is read as a float and rounded to the nearest integer. NULL gives 0, which RefreshList
// takes to mean there is no row to return to.
int codeOf(db::Dataset &ds) {
  return ds.field(fields::kCode).isNull() ? 0 : int(std::llround(ds.field(fields::kCode).asFloat()));
}

}  // namespace ContListDS

T__dmContactList::T__dmContactList(QObject *parent) : TStdContactDS(parent) {
  contact.setIndexName(QString());  // the primary key: Code
  bdecdsContacts.setObjectName(QStringLiteral("bdecdsContacts"));
  cdsContactsClone.setObjectName(QStringLiteral("cdsContactsClone"));
  declareListFields();
  // The list and the clone share one handler, which is why it works on the dataset passed in and
  // not on bdecdsContacts.
  bdecdsContacts.onCalcFields = [this](db::Dataset &ds) { bdecdsContactsCalcFields(ds); };
  cdsContactsClone.onCalcFields = [this](db::Dataset &ds) { bdecdsContactsCalcFields(ds); };
  // The set is looked up at each call, so OpenCloneOn only has to replace m_cloneCodes to change
  // which rows pass.
  cdsContactsClone.onFilterRecord = [this](db::Dataset &ds) { return m_cloneCodes.contains(ContListDS::codeOf(ds)); };
  Selection.ActivityCriteria.Use = QStringLiteral("N");
  contact.refresh();
}

T__dmContactList::~T__dmContactList() = default;

// These names must match those bdecdsContactsCalcFields writes. OpenCloneOn copies the definitions
// to the clone, so a calculated field added here reaches both datasets.
void T__dmContactList::declareListFields() {
  // The persistent columns are declared by the list itself.
  bdecdsContacts.addCalculatedField(QStringLiteral("LookForDesc"), db::FieldType::Alpha, 60);
  bdecdsContacts.addCalculatedField(QStringLiteral("LookForDescPlus"), db::FieldType::Alpha, 70);
  bdecdsContacts.addCalculatedField(QStringLiteral("PhoneDetails"), db::FieldType::Alpha, 60);
  bdecdsContacts.addCalculatedField(QStringLiteral("TypeDesc"), db::FieldType::Alpha, 60);
  bdecdsContacts.addCalculatedField(QStringLiteral("EmailFlag"), db::FieldType::Alpha, 1);
  bdecdsContacts.addCalculatedField(QStringLiteral("FullName"), db::FieldType::Alpha, 61);
}

// An empty address gives an empty flag, one that passes the form check gives "e", and any other
// gives "?". Each result fits the one-character EmailFlag field.
QString T__dmContactList::EmailFlag(const QString &email) {
  if (email.isEmpty())
    return QString();
  return CheckEmailFormCorrect(email, true) ? QStringLiteral("e") : QStringLiteral("?");
}

void T__dmContactList::bdecdsContactsCalcFields(db::Dataset &ds) {
  setText(ds, "EmailFlag", EmailFlag(text(ds, "EMail")));
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("PhoneDetails"), true, false, false);
  setText(ds, "TypeDesc", DescribeCodes(QStringLiteral("CONTTYPE"), text(ds, "TypeID")));
  // Kept in a local because both LookForDesc and LookForDescPlus are built from it, so the codes
  // are described once per row.
  const QString lookFor = DescribeCodes(QStringLiteral("LOOKFOR"), text(ds, "LookingFor"));
  setText(ds, "LookForDesc", lookFor);
  setText(ds, "LookForDescPlus",
          LookForDescPlus(ds.field(QStringLiteral("Price")).asFloat(), ds.field(QStringLiteral("Bedrooms")).asFloat(),
                          text(ds, "BedCmt"), lookFor));
}

namespace ContListDS {

// The Property of the listing of that code; 0 without one.
int propertyOfListing(int listing) {
  if (listing == 0)
    return 0;
  // The global module has to exist before dmKivoGlobal() is dereferenced on the next line.
  Create_dmKivoGlobal();
  db::Table &listings = dmKivoGlobal()->tListingRef;
  if (!listings.isActive())
    listings.open();
  // This moves the cursor of the shared tListingRef table, and the table stays open afterwards. A
  // listing that isn't found gives 0.
  return listings.locate(fields::kCode, listing)
             ? int(std::llround(listings.field(QStringLiteral("Property")).asFloat()))
             : 0;
}

}  // namespace ContListDS

// Works on the list's current row, so the caller positions the list first. The property argument
// is ignored: the value is looked up from the listing code.
void T__dmContactList::AddCurrentToReport(int item, int subGroup, const QString &typeId, int listing,
                                          int /*property*/) {
  TReportFields f = reportRow(item, subGroup, typeId, listing, ContListDS::propertyOfListing(listing));
  f.Contact = ContListDS::codeOf(bdecdsContacts);
  f.SperLinkCode = text(bdecdsContacts, "Sper");
  ReportRows().AddTmpRow(f);
}

// Adds rows by code without relying on the list's current row, in the order of the codes given.
// The property is looked up once, since all the rows share one listing.
void T__dmContactList::AddCodesToReport(const QList<int> &codes, int subGroup, const QString &typeId, int listing) {
  if (!bdecdsContacts.isActive() || codes.isEmpty())
    return;
  const int prop = ContListDS::propertyOfListing(listing);
  const QHash<int, db::Row> rows = bdecdsContacts.rowsByCode(codes);
  // The column position is found once for all rows. A negative index means the list has no such
  // column, and the link code is then left empty.
  const int sper = bdecdsContacts.fieldIndex(QStringLiteral("Sper"));
  QList<TReportFields> out;
  out.reserve(rows.size());
  int item = 0;
  for (int code : codes) {
    const auto row = rows.constFind(code);
    if (row != rows.cend()) {
      TReportFields f = reportRow(item, subGroup, typeId, listing, prop);
      f.Contact = code;
      f.SperLinkCode = sper >= 0 ? bdecdsContacts.rowValue(*row, sper).toString() : QString();
      out << f;
    }
    // Counted for missing codes too, so item numbers follow positions in the given list: for codes
    // 12, 40 and 7 with 40 not found, the rows get items 0 and 2.
    ++item;
  }
  ReportRows().AddTmpRows(out);
}

// Four fixed columns plus the sort columns, each listed once whatever its case: "Name;code" adds
// only Name, because Code is already there.
QStringList ContactListLightFields(const QString &indexFieldNames) {
  QStringList light{QStringLiteral("Code"), QStringLiteral("LookingFor"), QStringLiteral("Price"),
                    QStringLiteral("Bedrooms")};
  for (const QString &name : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (!light.contains(name.trimmed(), Qt::CaseInsensitive))
      light << name.trimmed();
  return light;
}

// Only sets up the list. OpenList and RefreshList both close it before calling this and open it
// afterwards.
void T__dmContactList::applyStatement(const TContactListStatement &statement, const QString &indexFieldNames) {
  // Windows of the selection in the chosen order: the rows shown, and the count.
  bdecdsContacts.setStatement(statement);
  bdecdsContacts.setIndexFieldNames(indexFieldNames);
}

bool T__dmContactList::OpenList(const TContactListStatement &statement, const QString &indexFieldNames, bool refetch) {
  // A closed list never counts as the same, so it is fetched even when the statement hasn't
  // changed.
  const bool same = bdecdsContacts.isActive() && m_statement && *m_statement == statement;
  const bool fetch = refetch || !same;
  if (fetch) {
    bdecdsContacts.close();
    // Remembered so that the next call can compare against it and RefreshList can run it again.
    m_statement = statement;
    applyStatement(statement, indexFieldNames);
    bdecdsContacts.open();
    bdecdsContacts.first();
  } else {
    // The rows are already those of this statement, so only the order changes. The false returned
    // tells the caller that nothing was fetched.
    bdecdsContacts.setIndexFieldNames(indexFieldNames);
  }
  return fetch;
}

void T__dmContactList::RefreshList() {
  if (!m_statement)
    return;
  // The code and the order are both taken before the close, so that the same contact can be found
  // again in the reopened list.
  const int code = bdecdsContacts.isActive() ? ContListDS::codeOf(bdecdsContacts) : 0;
  const QString order = bdecdsContacts.indexFieldNames().join(QLatin1Char(';'));
  bdecdsContacts.close();
  applyStatement(*m_statement, order);
  bdecdsContacts.open();
  // Falls back to the first row when there was no current contact or the contact is no longer in
  // the selection.
  if (code == 0 || !bdecdsContacts.locate(fields::kCode, code))
    bdecdsContacts.first();
}

// Ties the contact table to the list's current row by Code, until UnlinkContactFromList removes
// the link.
void T__dmContactList::LinkContactToList() { contact.setMasterLink(&bdecdsContacts, {fields::kCode}, {fields::kCode}); }

void T__dmContactList::UnlinkContactFromList() { contact.clearMasterLink(); }

void T__dmContactList::OpenCloneOn(const QList<int> &codes) {
  cdsContactsClone.close();
  QList<db::FieldDef> persistent;
  for (const db::FieldDef &f : bdecdsContacts.fieldDefs())
    if (!f.calculated)
      persistent << f;
  // setFields keeps the calculated fields declared on the clone itself; declare them once.
  cdsContactsClone.setFields(persistent);
  // On a second call the clone already has these fields, and hasField keeps them from being added
  // twice.
  for (const db::FieldDef &f : bdecdsContacts.fieldDefs())
    if (f.calculated && !cdsContactsClone.hasField(f.name))
      cdsContactsClone.addCalculatedField(f.name, f.type, f.size);
  m_cloneCodes = QSet<int>(codes.cbegin(), codes.cend());
  // The filter stays off while old rows are emptied and new ones appended, and goes on only once
  // the clone is filled.
  cdsContactsClone.setFiltered(false);
  cdsContactsClone.open();
  cdsContactsClone.emptyDataSet();  // a closed in-memory dataset keeps its rows
  if (bdecdsContacts.isActive()) {
    // Only the rows of those codes are read, whole, in the list's order.
    const std::vector<db::Row> rows = bdecdsContacts.rowsOfCodes(codes);
    for (const db::Row &row : rows) {
      cdsContactsClone.append();
      // The index i serves both the field definitions and the row values, so it must run over all
      // fields. Calculated ones are skipped because the clone's own handler fills them.
      for (int i = 0; i < bdecdsContacts.fieldCount(); ++i) {
        const db::FieldDef &f = bdecdsContacts.fieldDefs()[i];
        if (!f.calculated)
          cdsContactsClone.field(f.name).setValue(bdecdsContacts.rowValue(row, i));
      }
      cdsContactsClone.post();
    }
  }
  cdsContactsClone.setFiltered(true);
  cdsContactsClone.first();
}

// Null before CreateContactListDS has run and again after FreeContactListDS, so callers must check
// the result.
T__dmContactList *dmContactList() { return ContListDS::instance().data(); }

// Builds the module on the first call and returns the same one until it is destroyed; a later call
// then builds a new one.
T__dmContactList &CreateContactListDS() {
  auto &module = ContListDS::instance();
  if (!module)
    module = new T__dmContactList(QCoreApplication::instance());
  return *module;
}

// Deleting a null pointer does nothing, so this may be called twice or without a module.
void FreeContactListDS() { delete ContListDS::instance().data(); }

}  // namespace kivo

#include "moc_ContListDS.cpp"
