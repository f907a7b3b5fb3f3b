// The tables of an unpacked transfer: copies of this system's own layouts, as another installation wrote them.
#include "common/schema/TableBuilder.h"
#include "common/schema/Tables.h"

#include "db/DbError.h"

namespace kivo::schema {

namespace {

const db::TableDef &core(const QList<db::TableDef> &tables, QLatin1String name) {
  for (const db::TableDef &t : tables)
    if (t.name().compare(name, Qt::CaseInsensitive) == 0)
      return t;
  throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Table '%1' does not exist").arg(name), name);
}

// The stored fields, key and indexes of `from` under another name and alias; `leading` fields
// go first (ADVERTISING carries the listing's Ref in front of the advert).
db::TableDef storedCopy(const db::TableDef &from, QLatin1String name, const QString &alias,
                        const QList<db::FieldDef> &leading = {}) {
  db::TableDef t(QString(name), alias);
  for (const db::FieldDef &f : leading)
    t.field(f.name, f.type, f.size);
  for (const db::FieldDef &f : from.storedFields())
    t.field(f.name, f.type, f.size, f.required);
  if (!from.primaryKeyFields().isEmpty())
    t.primaryKey(from.primaryKeyFields());
  for (const db::IndexDef &i : from.indexes())
    t.index(i.name, i.fields, i.unique, i.descending, i.caseInsensitive, i.blankAsEmpty);
  return t;
}

db::TableDef sperSol(const QString &alias) {
  TableBuilder t("SPERSOL", alias);
  t.text("LinkCode", 10)
      .text("Surname", 50)
      .text("Tit_Init", 30)
      .text("Greeting", 30)
      .text("Company", 40)
      .texts({"Add1", "Add2", "Add3"}, 30)
      .texts({"Ph1", "Ph2", "Ph3"}, 20)
      .texts({"Ph1Type", "Ph2Type", "Ph3Type"}, 4)
      .text("fax", 20)
      .text("email", 50)
      .text("status", 4)
      .text("Comment", 40)
      .date("changedate");
  return t.def();
}

}  // namespace

QList<db::TableDef> transferTables(const QString &alias) {
  const QList<db::TableDef> own = coreTables();
  const db::TableDef &contact = core(own, kContact);

  // The detail links of the read-in find properties, vendors and buyers by an index named "code".
  db::TableDef vendors = storedCopy(contact, kTransferVendors, alias);
  vendors.index(QStringLiteral("code"), {QStringLiteral("Code")});
  db::TableDef buyers = storedCopy(contact, kTransferBuyers, alias);
  buyers.index(QStringLiteral("code"), {QStringLiteral("Code")});

  // Activities keep their office's Sys_no and Code and name their listing and contact by the
  // codes both offices know.
  db::TableDef activity = storedCopy(core(own, kActivity), kTransferActivity, alias);
  activity.field(QStringLiteral("ListingRef"), db::FieldType::Alpha, 12)
      .field(QStringLiteral("ContactLinkCode"), db::FieldType::Alpha, 10);

  return {storedCopy(core(own, kListings), kTransferListings, alias),
          storedCopy(core(own, kProperty), kTransferProperty, alias),
          storedCopy(core(own, kSales), kTransferSales, alias),
          storedCopy(core(own, kAdText), kTransferAdvertising, alias,
                     {db::FieldDef{QStringLiteral("Ref"), db::FieldType::Alpha, 12}}),
          vendors,
          buyers,
          sperSol(alias),
          activity};
}

}  // namespace kivo::schema
