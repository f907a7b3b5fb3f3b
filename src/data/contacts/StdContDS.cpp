// The contact data modules' base: CONTACT's calculated fields, filter and rules, and report rows.
#include "data/contacts/StdContDS.h"

#include "data/core/FieldAccess.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"

#include "common/DataAliases.h"
#include "common/Permissions.h"

#include <cmath>

namespace kivo {

using fields::setText;
using fields::text;

namespace StdContDS {

// A float field read as a whole number, rounded as the old engine's integer reading did.
qint64 whole(double value) { return std::llround(value); }

}  // namespace StdContDS

// Connects the contact table's events to this object's methods and opens the table last, so the
// salesperson filter and the calculated fields already apply to the first rows read. From then on
// the table calls back for each record it filters or calculates, and for new and posted records.
// The report methods read the table's current record.
TStdContactDS::TStdContactDS(QObject *parent) : QObject(parent) {
  contact.setDatabaseName(kKivo);
  contact.onCalcFields = [this](db::Dataset &ds) { contactCalcFields(ds); };
  contact.onFilterRecord = [this](db::Dataset &ds) { return contactFilterRecord(ds); };
  // The filter reads the stored salesperson only.
  contact.filterReadsCalculatedFields = false;
  contact.onNewRecord = [this](db::Dataset &ds) { contactNewRecord(ds); };
  contact.beforePost = [this](db::Dataset &ds) { contactBeforePost(ds); };
  Selection.LabelsAnyOf = 1;
  contact.open();
}

TStdContactDS::~TStdContactDS() = default;

QString TStdContactDS::DescribeCodes(const QString &typeId, const QString &codes) {
  return CodeFunc().DescribeCodes(typeId, codes, QStringLiteral(", "));
}

// A price of 349900 with 3 bedrooms, no comment and "House" gives "$349k 3 Brms House": thousands
// are cut, not rounded. No blank is added between bedComment and lookForDesc.
QString TStdContactDS::LookForDescPlus(double price, double bedrooms, const QString &bedComment,
                                       const QString &lookForDesc) {
  QString plus;
  const qint64 wholePrice = StdContDS::whole(price);
  // Compared after rounding, so 100.4 counts as 100 and shows no price.
  if (wholePrice > 100)
    plus += QLatin1Char('$') + QString::number(wholePrice / 1000) + QStringLiteral("k ");
  // Halves round away from zero: 2.5 shows as 3.
  const qint64 wholeBedrooms = StdContDS::whole(bedrooms);
  if (wholeBedrooms > 0)
    plus += QString::number(wholeBedrooms) + QStringLiteral(" Brms ") + bedComment;
  return plus + lookForDesc;
}

QString TStdContactDS::ContactPictureName(const QString &folder, const QString &linkCode) {
  const QString code = linkCode.trimmed();
  // A blank code gives no name, since the folder alone would not name a picture.
  return code.isEmpty() ? QString() : folder + QLatin1Char('/') + code;
}

void TStdContactDS::contactCalcFields(db::Dataset &ds) {
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("PhoneDetails"), true, false, false);
  CalcFullEmail(ds);
  if (!ds.autoCalcFields())
    return;  // a bulk transfer: no code look-ups for every row
  setText(ds, "TypeDesc", DescribeCodes(QStringLiteral("CONTTYPE"), text(ds, "TypeID")));
  // Kept in a variable because two fields use it, which saves a second look-up.
  const QString lookFor = DescribeCodes(QStringLiteral("LOOKFOR"), text(ds, "LookingFor"));
  setText(ds, "LookForDesc", lookFor);
  setText(ds, "LookForDescPlus",
          LookForDescPlus(ds.field(QStringLiteral("Price")).asFloat(), ds.field(QStringLiteral("Bedrooms")).asFloat(),
                          QString(), lookFor));
  const QString linkCode = text(ds, "LinkCode");
  setText(ds, "Photo", ContactPictureName(kContactPhotoFolder, linkCode));
  setText(ds, "BusinessCard", ContactPictureName(kBusinessCardFolder, linkCode));
}

// Without a permission record, or when acting as the office, every contact passes. Otherwise the
// codes must match exactly, case included.
bool TStdContactDS::contactFilterRecord(db::Dataset &ds) {
  const TPermission *p = UserPermission();
  if (!p || p->ActingAsOffice)
    return true;
  return text(ds, "Sper") == p->SperCode;
}

// Gives the new contact the user's own code, which contactFilterRecord compares, so the record
// stays visible to its creator.
void TStdContactDS::contactNewRecord(db::Dataset &ds) {
  if (const TPermission *p = UserPermission())
    setText(ds, "Sper", p->SperCode);
}

void TStdContactDS::contactBeforePost(db::Dataset &ds) {
  const TPermission *p = UserPermission();
  BeforePostContact(ds, p ? p->SperCode : QString());
}

// Rows set in m_reportRows take precedence over the shared report module, which must be created
// before ReportDS() is dereferenced. Clearing and adding both come through here, so they reach the
// same rows.
TReportRows &TStdContactDS::ReportRows() {
  if (m_reportRows)
    return *m_reportRows;
  Create_ReportDS();
  return *ReportDS();
}

void TStdContactDS::ClearReportTmp() { ReportRows().ClearTmp(); }

TReportFields TStdContactDS::reportRow(int item, int subGroup, const QString &typeId, int listing, int property) {
  TReportFields f;
  // Has to come first, as it would wipe values assigned earlier.
  ClearReportFields(f);
  f.GroupId = 1;
  f.SubGroup = subGroup;
  f.Item = item;
  f.TypeID = typeId;
  f.Listing = listing;
  f.Prop = property;
  return f;
}

// Adds one row for the record the contact table stands on, so the caller moves the table between
// calls. Earlier rows remain until ClearReportTmp.
void TStdContactDS::AddCurrentToReport(int item, int subGroup, const QString &typeId, int listing, int property) {
  TReportFields f = reportRow(item, subGroup, typeId, listing, property);
  // Code is read as a float and rounded, so a value stored slightly below a whole number does not
  // drop to the one before.
  f.Contact = int(StdContDS::whole(contact.field(fields::kCode).asFloat()));
  f.SperLinkCode = text(contact, "Sper");
  ReportRows().AddTmpRow(f);
}

}  // namespace kivo

#include "moc_StdContDS.cpp"
