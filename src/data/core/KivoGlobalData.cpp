// The global data module over the core tables, the listing alteration audit and the deletion of a listing.
#include "data/core/KivoGlobalData.h"
#include "data/core/ExplorerRegistry.h"

#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/ExtraAdvertCode.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <cmath>
#include <memory>

namespace kivo {

namespace {

std::unique_ptr<TdmKivoGlobal> &instance() {
  static std::unique_ptr<TdmKivoGlobal> module;
  return module;
}

qint64 wholeCode(const QVariant &value) { return value.isNull() ? 0 : qint64(std::llround(value.toDouble())); }

}  // namespace

TdmKivoGlobal::TdmKivoGlobal(QObject *parent) : QObject(parent) {
  for (db::Table *t : {&tSystemFile, &tContact, &tListingRef, &tLProperty, &tAdPaper, &tExtraAdds, &tActivity, &tSale,
                       &tSpers, &tListingAlterations, &tAlterationFields})
    t->setDatabaseName(kKivo);
  registerExplorerModule(this, {{QStringLiteral("tSystemFile"), &tSystemFile},
                                {QStringLiteral("tContact"), &tContact},
                                {QStringLiteral("tListingRef"), &tListingRef},
                                {QStringLiteral("tLProperty"), &tLProperty},
                                {QStringLiteral("tAdPaper"), &tAdPaper},
                                {QStringLiteral("tExtraAdds"), &tExtraAdds},
                                {QStringLiteral("tActivity"), &tActivity},
                                {QStringLiteral("tSale"), &tSale},
                                {QStringLiteral("tSpers"), &tSpers},
                                {QStringLiteral("tListingAlterations"), &tListingAlterations},
                                {QStringLiteral("tAlterationFields"), &tAlterationFields}});

  tContact.onCalcFields = [this](db::Dataset &ds) { tContactCalcFields(ds); };
  tListingRef.setIndexName(QStringLiteral("Ref_Order"));
  tLProperty.setMasterLink(&tListingRef, {QStringLiteral("Code")}, {QStringLiteral("Property")});
  tLProperty.onCalcFields = [this](db::Dataset &ds) { tLPropertyCalcFields(ds); };
  tExtraAdds.setIndexName(QStringLiteral("Prop_idx"));
  tExtraAdds.onNewRecord = [this](db::Dataset &ds) { tExtraAddsNewRecord(ds); };
  tExtraAdds.beforePost = [this](db::Dataset &ds) { tExtraAddsBeforePost(ds); };
  tActivity.beforePost = [this](db::Dataset &ds) { tActivityBeforePost(ds); };
  tListingAlterations.onNewRecord = [this](db::Dataset &ds) { tListingAlterationsNewRecord(ds); };
  // Only the settings row is read at start (its Sys_No filters tActivity): the other tables open
  // now, as every caller expects, and read their first rows when a screen first uses them.
  for (db::Table *t : {&tContact, &tListingRef, &tLProperty, &tAdPaper, &tExtraAdds, &tActivity, &tSale, &tSpers,
                       &tListingAlterations, &tAlterationFields})
    t->setReadFirstWhenUsed(true);

  tSystemFile.open();
  tContact.open();
  tListingRef.open();
  tLProperty.open();
  tAdPaper.open();
  tSale.open();
  tSpers.open();
  tAlterationFields.open();

  tActivity.setFilter(QStringLiteral("sys_no = %1").arg(tSystemFile.field(QStringLiteral("Sys_No")).asInteger()));
  tActivity.setFiltered(true);
  tActivity.open();

  cdsListingTemperature.addField(QStringLiteral("Code"), db::FieldType::Long)
      .addField(QStringLiteral("Description"), db::FieldType::Alpha, 10);
  cdsListingTemperature.setIndexFieldNames(QStringLiteral("Code"), true);
  cdsListingTemperature.open();
  const std::pair<int, const char *> temperatures[] = {
      {500, "Very Hot"}, {400, "Hot"}, {300, "Warm"}, {200, "Cool"}, {100, "Cold"}};
  for (const auto &[code, description] : temperatures) {
    cdsListingTemperature.append();
    cdsListingTemperature.field(QStringLiteral("Code")).setAsInteger(code);
    cdsListingTemperature.field(QStringLiteral("Description")).setAsString(QLatin1String(description));
    cdsListingTemperature.post();
  }
  cdsListingTemperature.first();
}

TdmKivoGlobal::~TdmKivoGlobal() = default;

// ---- Calculated fields

void TdmKivoGlobal::tContactCalcFields(db::Dataset &ds) {
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullAddress(ds, QStringLiteral("AddressMultiLine"));
  CalcFullPhone(ds, QStringLiteral("FullPhoneMultiLine"), false, true, true);
}

void TdmKivoGlobal::tLPropertyCalcFields(db::Dataset &ds) {
  CalcPropAddr(ds, QStringLiteral("StNoStreet"), true);
  CalcPropAddr(ds, QStringLiteral("Address"), false);
}

// ---- Adverts of one listing

void TdmKivoGlobal::OpenListingAdverts(int listingCode) {
  m_advertListing = listingCode;
  tExtraAdds.setFilter(QStringLiteral("Listing = %1").arg(listingCode));
  tExtraAdds.setFiltered(true);
  if (!tExtraAdds.isActive())
    tExtraAdds.open();
}

void TdmKivoGlobal::tExtraAddsNewRecord(db::Dataset &ds) {
  const QVariant highest =
      db::OpenQueryField(QStringLiteral("SELECT max(adno) FROM adtext WHERE listing = ?"), kKivo, {m_advertListing});
  const int adNo = (highest.isNull() ? 0 : highest.toInt()) + 1;
  ds.field(QStringLiteral("AdNo")).setAsInteger(adNo);

  // A listing with a primary advert lends its heading and text as a starting point.
  db::Query primary(kKivo);
  primary.setSql(QStringLiteral("SELECT heading, \"text\" FROM adtext WHERE listing = :listing AND adno IS NULL"));
  primary.declareField(QStringLiteral("heading"), db::FieldType::Alpha, 50);
  primary.declareField(QStringLiteral("text"), db::FieldType::Memo);
  primary.setParam(QStringLiteral("listing"), m_advertListing);
  primary.open();
  if (!primary.isEmpty()) {
    ds.field(QStringLiteral("AdPaper")).setAsString(ExtraAdvertPaperCode(adNo));
    ds.field(QStringLiteral("Heading")).setValue(primary.field(QStringLiteral("heading")).value());
    ds.field(QStringLiteral("Text")).setValue(primary.field(QStringLiteral("text")).value());
  }
}

void TdmKivoGlobal::tExtraAddsBeforePost(db::Dataset &ds) {
  // Advert dates always move: the portals publish changed adverts by this date.
  ds.field(QStringLiteral("ChangeDate")).setAsDate(RuleNow().date());
  ds.field(QStringLiteral("Code"))
      .setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("AdText"), QStringLiteral("code")));
  ds.field(QStringLiteral("Listing")).setAsInteger(m_advertListing);
  const bool hasPaper = !ds.field(QStringLiteral("AdPaper")).asString().isEmpty();
  const int adNo = ds.field(QStringLiteral("AdNo")).asInteger();
  if (hasPaper && adNo == 0) {
    ds.field(QStringLiteral("AdPaper")).clear();
    messageDlg(QStringLiteral("You cannot change the Paper Code for the primary advert"), MsgType::Error, Ok);
  } else if (!hasPaper && adNo != 0) {
    messageDlg(QStringLiteral("Adverts that are not the primary add must have a Paper Code"), MsgType::Error, Ok);
    db::abortSilently();
  }
}

void TdmKivoGlobal::tActivityBeforePost(db::Dataset &ds) { BeforePostActivity(ds); }

// ---- Listing alteration audit

void TdmKivoGlobal::tListingAlterationsNewRecord(db::Dataset &ds) {
  ds.field(QStringLiteral("Code"))
      .setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("ListingAlterations"), QStringLiteral("code")));
  ds.field(QStringLiteral("SystemNumber")).setAsInteger(tSystemFile.field(QStringLiteral("Sys_No")).asInteger());
}

bool TdmKivoGlobal::EditSystemFile() {
  if (!tSystemFile.isActive())
    tSystemFile.open();
  else if (tSystemFile.state() == db::DatasetState::Browse)
    tSystemFile.refresh();
  return tSystemFile.edit();
}

void TdmKivoGlobal::AddListingAlteration(const TAlterationRecord &alteration) {
  // Written by a statement, not through tListingAlterations: the audit runs inside a listing's
  // post, and when that post fails its rollback puts every dataset that wrote in it back to
  // editing the row it posted (see Transaction.h). The table would then hold the abandoned
  // audit row, ready to be written by the next append. A statement leaves nothing behind.
  const QList<db::FieldDef> &defs = tListingAlterations.fieldDefs();
  if (!m_alterationWriter)
    m_alterationWriter.emplace(tListingAlterations.databaseName(), tListingAlterations.tableDef(), defs);
  db::Row row;
  row.values.resize(defs.size());
  const auto set = [&](const char *name, const QVariant &value) {
    const int i = tListingAlterations.fieldIndex(QLatin1String(name));
    row.values[i] = db::normalizeValue(defs[i], value);
  };
  // The code and its row are one unit (a savepoint inside the caller's transaction).
  db::Transaction tx(tListingAlterations.databaseName());
  set("Code", db::GetNextCodeFromCntFile(kKivo, QStringLiteral("ListingAlterations"), QStringLiteral("code")));
  set("SystemNumber", tSystemFile.field(QStringLiteral("Sys_No")).asInteger());
  set("UpdateKind", alteration.UpdateKind);
  set("Ref", alteration.Ref);
  if (alteration.UpdateKind == QLatin1String("U")) {
    set("TableName", alteration.TableName);
    set("FieldName", alteration.FieldName);
    set("OldValue", alteration.OldValue);
    set("NewValue", alteration.NewValue);
  }
  set("UserID", alteration.UserID);
  set("ChangeTime", RuleNow());
  m_alterationWriter->insert(row);
  db::ChangeNotifier::instance().announce(tListingAlterations.databaseName(), QStringLiteral("LISTINGALTERATIONS"));
  tx.commit();
}

// ---- Addresses and codes

QString TdmKivoGlobal::GetPropertyAddress(bool withSuburb) {
  if (tLProperty.isEmpty())
    return QString();
  return tLProperty.field(withSuburb ? QStringLiteral("Address") : QStringLiteral("StNoStreet")).asString();
}

TdmKivoGlobal *dmKivoGlobal() { return instance().get(); }

void Create_dmKivoGlobal() {
  if (instance())
    return;
  instance() = std::make_unique<TdmKivoGlobal>();
  if (instance()->tSystemFile.field(QStringLiteral("GSTRate")).asFloat() == 0.0)
    messageDlg(QStringLiteral("Warning: GST Rate in the system file is set to 0!"), MsgType::Information, Ok);
}

void Free_dmKivoGlobal() { instance().reset(); }

bool DoesListingRefExist(const QString &ref) {
  Create_dmKivoGlobal();
  db::Table &listings = instance()->tListingRef;
  if (!listings.isActive())
    listings.open();
  return listings.locate(QStringLiteral("Ref"), ref);
}

QString GetListingAddress(int listingCode, bool withSuburb) {
  Create_dmKivoGlobal();
  TdmKivoGlobal &dm = *instance();
  if (!dm.tListingRef.locate(QStringLiteral("Code"), listingCode))
    return QString();
  return dm.GetPropertyAddress(withSuburb);
}

QString ContactCodeToLinkCode(int contactCode) {
  Create_dmKivoGlobal();
  TdmKivoGlobal &dm = *instance();
  if (!dm.tContact.locate(QStringLiteral("Code"), contactCode))
    return QString();
  return dm.tContact.field(QStringLiteral("LinkCode")).asString();
}

// ---- Deleting a listing

// Both run inside the caller's transaction and lock the row first (db::lockRow), as a listing's
// post locks the rows it names: a listing linked on another workstation meanwhile is either
// counted here or refused there.
void DeletePropertyIfUnused(qint64 property) {
  if (property != 0 && db::lockRow(kKivo, QStringLiteral("PROPERTY"), QStringLiteral("Code"), property) &&
      db::CountRows(QStringLiteral("SELECT code FROM listings WHERE property = ?"), kKivo, {property}) == 0 &&
      db::CountRows(QStringLiteral("SELECT code FROM sales WHERE property = ?"), kKivo, {property}) == 0)
    db::ExecQuery(QStringLiteral("DELETE FROM property WHERE code = ?"), kKivo, {property});
}

void DeleteVendorIfUnused(qint64 vendor, bool keepOfficeSaleBuyer) {
  // A vendor another listing or a sale still names stays: the sales history shows the vendor of
  // each sale and its buyer, who may have sold with the office before.
  if (vendor != 0 && db::lockRow(kKivo, QStringLiteral("CONTACT"), QStringLiteral("Code"), vendor) &&
      db::CountRows(QStringLiteral("SELECT code FROM listings WHERE vendor = ?"), kKivo, {vendor}) == 0 &&
      db::CountRows(QStringLiteral("SELECT code FROM sales WHERE vendor = ? OR buyer = ?"), kKivo, {vendor, vendor}) ==
          0 &&
      !(keepOfficeSaleBuyer &&
        db::CountRows(QStringLiteral("SELECT buyer FROM rssale WHERE buyer = ?"), kKivo, {vendor}) > 0)) {
    // Its activities go with it, as with any contact deleted: left, they would name nobody.
    db::ExecQuery(QStringLiteral("DELETE FROM activity WHERE contact = ?"), kKivo, {vendor});
    db::ExecQuery(QStringLiteral("DELETE FROM contact WHERE code = ?"), kKivo, {vendor});
  }
}

bool DeleteListing(const QString &ref) {
  if (ref.isEmpty())
    return false;
  {
    // Everything below stands or falls together: a failure part-way rolls back what was deleted.
    db::Transaction tx(kKivo, db::Transaction::Mode::Immediate);
    db::Query found(kKivo);
    found.setSql(QStringLiteral("SELECT code, property, vendor FROM listings WHERE ref = :ref"));
    found.declareField(QStringLiteral("code"), db::FieldType::Number);
    found.declareField(QStringLiteral("property"), db::FieldType::Number);
    found.declareField(QStringLiteral("vendor"), db::FieldType::Number);
    found.setParam(QStringLiteral("ref"), ref);
    found.open();
    if (found.isEmpty())
      return false;
    const qint64 code = wholeCode(found.field(QStringLiteral("code")).value());
    const qint64 property = wholeCode(found.field(QStringLiteral("property")).value());
    const qint64 vendor = wholeCode(found.field(QStringLiteral("vendor")).value());
    found.close();

    db::ExecQuery(QStringLiteral("DELETE FROM listings WHERE code = ?"), kKivo, {code});
    DeletePropertyIfUnused(property);
    DeleteVendorIfUnused(vendor, false);
    db::ExecQuery(QStringLiteral("DELETE FROM adtext WHERE listing = ?"), kKivo, {code});
    db::ExecQuery(QStringLiteral("DELETE FROM activity WHERE listing = ?"), kKivo, {code});

    // Open tables re-read these once the deletion is committed (and never if it is not).
    for (const char *table : {"LISTINGS", "PROPERTY", "CONTACT", "ADTEXT", "ACTIVITY"})
      db::ChangeNotifier::instance().announce(kKivo, QLatin1String(table));
    tx.commit();
  }
  return true;
}

}  // namespace kivo

#include "moc_KivoGlobalData.cpp"
