// The Listing Enquiry data module: its tables, the new-listing defaults and the listing alteration audit.
#include "data/listings/ListEnqDS.h"

#include "data/core/FieldAccess.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QRandomGenerator>
#include <QSet>

#include <cmath>
#include <memory>
#include <optional>

namespace kivo {

namespace {

using db::DatasetState;
using fields::kCode;
using fields::text;

std::unique_ptr<T__dmListingEnquiry> &listEnqInstance() {
  static std::unique_ptr<T__dmListingEnquiry> module;
  return module;
}

bool listEnqEditing(const db::Dataset &ds) {
  return ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert;
}

QString listEnqSperCode() {
  const TPermission *p = UserPermission();
  return p ? p->SperCode : QString();
}

bool listEnqIsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Whether a stored value and the value being posted mean the same (see the header: NULL equals
// an empty text, numbers as numbers, a NULL number is not 0).
bool sameAuditValue(db::FieldType type, const QVariant &stored, const QVariant &posted) {
  if (db::isTextType(type))
    return (listEnqIsNull(stored) ? QString() : stored.toString()) ==
           (listEnqIsNull(posted) ? QString() : posted.toString());
  if (listEnqIsNull(stored) || listEnqIsNull(posted))
    return listEnqIsNull(stored) && listEnqIsNull(posted);
  if (db::isIntegerType(type) || db::isFloatType(type))
    return stored.toDouble() == posted.toDouble();
  switch (type) {
  case db::FieldType::Date: return stored.toDate() == posted.toDate();
  case db::FieldType::Time: return stored.toTime() == posted.toTime();
  case db::FieldType::Timestamp: return stored.toDateTime() == posted.toDateTime();
  case db::FieldType::Logical: return stored.toBool() == posted.toBool();
  default: return stored.toByteArray() == posted.toByteArray();
  }
}

// The old engine's text form of a value; empty for NULL and for what has no text form.
QString auditText(db::FieldType type, const QVariant &value) {
  if (listEnqIsNull(value) || type == db::FieldType::Graphic || type == db::FieldType::Binary)
    return QString();
  return db::valueToText(type, value);
}

// The fields ALTERATIONTABLEFIELDS lists for a table, in lower case: names match in any case.
QSet<QString> auditedFields(const QString &tableName) {
  db::Query q(kKivo);
  q.setSql(QStringLiteral("SELECT tablename, fieldname FROM alterationtablefields"));
  q.declareField(QStringLiteral("tablename"), db::FieldType::Alpha, 20);
  q.declareField(QStringLiteral("fieldname"), db::FieldType::Alpha, 30);
  q.open();
  QSet<QString> listed;
  const QString table = tableName.trimmed().toLower();
  for (q.first(); !q.eof(); q.next())
    if (q.field(QStringLiteral("tablename")).asString().trimmed().toLower() == table)
      listed.insert(q.field(QStringLiteral("fieldname")).asString().trimmed().toLower());
  return listed;
}

}  // namespace

QString NewWebPassword() {
  QString password;
  for (int i = 0; i < 5; ++i)
    password += QLatin1Char(char('A' + QRandomGenerator::system()->bounded(26)));
  return password;
}

T__dmListingEnquiry::T__dmListingEnquiry(QObject *parent) : TKivoStdListData(parent) {
  for (db::Table *t : {&tTenant, &tListingsOldValues, &tPropOldValues, &tVendorOldValues})
    t->setDatabaseName(kKivo);
  tTenant.setObjectName(QStringLiteral("tTenant"));
  tListingsOldValues.setObjectName(QStringLiteral("tListingsOldValues"));
  tPropOldValues.setObjectName(QStringLiteral("tPropOldValues"));
  tVendorOldValues.setObjectName(QStringLiteral("tVendorOldValues"));

  // Differences from the base's tables.
  Activity.setIndexName(QStringLiteral("Listing_Date_Idx"));
  Activity.afterInsert = nullptr;
  Sol.setMasterLink(&Listings, {QStringLiteral("LinkCode")}, {QStringLiteral("Solictior")});
  // Every contact, by Code, for lookups.
  Contact.setFiltered(false);
  Contact.onFilterRecord = nullptr;
  Contact.setIndexName(QString());

  tTenant.setIndexName(fields::kLinkCodeOrder);
  tTenant.setMasterLink(&Listings, {QStringLiteral("LinkCode")}, {QStringLiteral("Tenant")});
  tTenant.setFilter(QStringLiteral("linkcode <> ''"));
  tTenant.setFiltered(true);

  // The before-images hold the rows as stored: nothing is calculated on them.
  for (db::Table *t : {&tListingsOldValues, &tPropOldValues, &tVendorOldValues})
    t->setAutoCalcFields(false);

  // Handlers.
  Listings.onNewRecord = [this](db::Dataset &ds) { ListingsNewRecord(ds); };
  Listings.beforePost = [this](db::Dataset &ds) { ListingsBeforePost(ds); };
  Listings.beforeDelete = [this](db::Dataset &ds) { ListingsBeforeDelete(ds); };
  Prop.beforePost = [this](db::Dataset &ds) { PropBeforePost(ds); };
  Prop.afterInsert = [this](db::Dataset &ds) { PropAfterInsert(ds); };
  Vendor.beforePost = [this](db::Dataset &ds) { VendorBeforePost(ds); };
  Activity.beforePost = [this](db::Dataset &ds) { ActivityBeforePost(ds); };
  Activity.onCalcFields = [this](db::Dataset &ds) { ActivityCalcFields(ds); };
  AdText.onCalcFields = [this](db::Dataset &ds) { AdTextCalcFields(ds); };
  tTenant.onCalcFields = [this](db::Dataset &ds) { tTenantCalcFields(ds); };

  ListingEnquiryDSCreate();

  // Every table of the base is open from creation but the activity work table and the notes.
  for (db::Table *t :
       {&Listings, &Prop, &Vendor, &Activity, &AdText, &sales, &propSales, &chkProp, &Spers, &Sol, &Contact, &tTenant})
    t->open();
}

T__dmListingEnquiry::~T__dmListingEnquiry() = default;

void T__dmListingEnquiry::ListingEnquiryDSCreate() {
  m_recordAlterations =
      kivoIni().ReadCataloguedBool(QStringLiteral("ListingEnquiry"), QStringLiteral("RecordAlterations"));
}

void T__dmListingEnquiry::EditListing() {
  if (!listEnqEditing(Listings))
    Listings.edit();
}

// ---- Handlers

void T__dmListingEnquiry::ListingsNewRecord(db::Dataset &ds) {
  ds.field(WebPasswordField()).setAsString(NewWebPassword());
  ds.field(QStringLiteral("TradeMeFeatured")).setAsString(QStringLiteral("N"));
}

void T__dmListingEnquiry::ListingsBeforePost(db::Dataset &ds) {
  const bool inserting = ds.state() == DatasetState::Insert;
  TKivoStdListData::ListingsBeforePost(ds);
  RecordListingAlteration(ds, inserting);
}

void T__dmListingEnquiry::PropBeforePost(db::Dataset &ds) {
  const bool inserting = ds.state() == DatasetState::Insert;
  TKivoStdListData::PropBeforePost(ds);
  RecordListingAlteration(ds, inserting);
}

void T__dmListingEnquiry::VendorBeforePost(db::Dataset &ds) {
  const bool inserting = ds.state() == DatasetState::Insert;
  TKivoStdListData::VendorBeforePost(ds);
  RecordListingAlteration(ds, inserting);
}

void T__dmListingEnquiry::ListingsBeforeDelete(db::Dataset &ds) {
  // The base deletes inside its own transaction and calls ListingDeleting before it commits, so
  // the "D" row is written with the deletion or not at all.
  TKivoStdListData::ListingsBeforeDelete(ds);
}

void T__dmListingEnquiry::ListingDeleting(db::Dataset &ds) {
  m_deletedRef = text(ds, "Ref");
  RecordListingAlteration(ds, false, true);
}

void T__dmListingEnquiry::PropAfterInsert(db::Dataset &ds) {
  ds.field(QStringLiteral("LandAreaUnit")).setAsString(QStringLiteral("M2"));
  NoteDetailInserted(ds);  // the unit is the program's default, not the user's
}

void T__dmListingEnquiry::ActivityCalcFields(db::Dataset &ds) {
  TKivoStdListData::ActivityCalcFields(ds);
  if (!ds.autoCalcFields())
    return;
  if (!Contact.isActive())
    Contact.open();
  const double contact = ds.field(QStringLiteral("Contact")).asFloat();
  if (contact > 0 && Contact.locate(kCode, qint64(std::llround(contact))))
    ds.field(QStringLiteral("ContactName")).setAsString(Contact.field(QStringLiteral("FullName")).asString());
}

void T__dmListingEnquiry::ActivityBeforePost(db::Dataset &ds) { TKivoStdListData::ActivityBeforePost(ds); }

void T__dmListingEnquiry::tTenantCalcFields(db::Dataset &ds) { CalcFullName(ds, QStringLiteral("FullName")); }

void T__dmListingEnquiry::AdTextCalcFields(db::Dataset &) {
  // The advert's calculated fields are not needed here.
}

// ---- The audit

void T__dmListingEnquiry::RecordListingAlteration(db::Dataset &ds, bool inserting, bool deleting) {
  if (!m_recordAlterations)
    return;
  // A listing made today is audited only for its own insertion.
  if (Listings.state() != DatasetState::Insert) {
    const QDate created = Listings.field(QStringLiteral("CreationDate")).asDate();
    if (created.isValid() && created == RuleNow().date())
      return;
  }
  QString tableName;
  db::Table *before = nullptr;
  if (&ds == &Listings) {
    tableName = QStringLiteral("Listings");
    before = &tListingsOldValues;
  } else if (&ds == &Prop) {
    tableName = QStringLiteral("Property");
    before = &tPropOldValues;
  } else if (&ds == &Vendor) {
    tableName = QStringLiteral("contact");
    before = &tVendorOldValues;
  } else {
    return;
  }
  TdmKivoGlobal *global = dmKivoGlobal();
  if (!global)
    throw db::DbError(db::DbErrorKind::State, QStringLiteral("The alteration audit needs the global data module"));

  TAlterationRecord alteration;
  alteration.UserID = listEnqSperCode();
  if (inserting || deleting) {
    // Inserted or deleted properties and contacts are not audited.
    if (&ds != &Listings)
      return;
    alteration.UpdateKind = deleting ? QStringLiteral("D") : QStringLiteral("I");
    alteration.Ref = deleting ? m_deletedRef : text(ds, "Ref");
    global->AddListingAlteration(alteration);
    return;
  }

  // The stored row, read inside the post's transaction once it is locked: exactly the row this
  // post replaces (a row changed by another workstation since it was read refuses the post).
  const QVariant code = ds.field(kCode).value();
  const bool found = db::lockRow(before->transactionAlias(), before->tableName(), kCode, code) &&
                     (before->isActive() || before->open()) && before->locate(kCode, code);
  if (!found) {
    showMessage(QStringLiteral("Alteration cannot be saved for this listing, could not find record"));
    return;
  }

  alteration.UpdateKind = QStringLiteral("U");
  alteration.Ref = text(Listings, "Ref");
  alteration.TableName = tableName;
  std::optional<QSet<QString>> listed;  // read once something changed
  const QList<db::FieldDef> &defs = ds.fieldDefs();
  for (int i = 0; i < defs.size(); ++i) {
    const db::FieldDef &def = defs[i];
    if (def.calculated)
      continue;
    const int stored = before->fieldIndex(def.name);
    if (stored < 0 || before->fieldDefs()[stored].calculated)
      continue;
    const QVariant oldValue = before->fieldAt(stored).value();
    const QVariant newValue = ds.fieldAt(i).value();
    if (sameAuditValue(def.type, oldValue, newValue))
      continue;
    if (!listed)
      listed = auditedFields(tableName);
    if (!listed->contains(def.name.toLower()))
      continue;
    alteration.FieldName = def.name;
    alteration.OldValue = auditText(def.type, oldValue);
    alteration.NewValue = auditText(def.type, newValue);
    global->AddListingAlteration(alteration);
  }
}

// ---- The one instance

T__dmListingEnquiry *dmListingEnquiry() { return listEnqInstance().get(); }

T__dmListingEnquiry &CreateListingEnquiryDataModule() {
  if (!listEnqInstance())
    listEnqInstance() = std::make_unique<T__dmListingEnquiry>();
  return *listEnqInstance();
}

void FreeListingEnquiryDataModule() { listEnqInstance().reset(); }

}  // namespace kivo

#include "moc_ListEnqDS.cpp"
