// The Gallery's listings and sales statements.
#include "data/listings/GalleryQuery.h"

#include "data/listings/GalleryRules.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Query.h"

namespace kivo {

namespace GalleryQuery {

struct ColumnSpec {
  const char *expr;  // as written in the select list, before " AS name"; empty: "table.field"
  const char *name;
  const char *table;
  const char *field;
};

const ColumnSpec kListingColumns[] = {
    {"", "code", "LISTINGS", "Code"},
    {"", "Ref", "LISTINGS", "Ref"},
    {"", "property", "LISTINGS", "Property"},
    {"", "listdate", "LISTINGS", "ListDate"},
    {"", "currPrice", "LISTINGS", "CurrPrice"},
    {"", "bedrooms", "LISTINGS", "Bedrooms"},
    {"", "category", "LISTINGS", "Category"},
    {"", "status", "LISTINGS", "Status"},
    {"", "listtype", "LISTINGS", "ListType"},
    {"", "st_noShort", "LISTINGS", "St_NoShort"},
    {"", "listPrice", "LISTINGS", "ListPrice"},
    {"", "Style", "LISTINGS", "Style"},
    {"", "production", "LISTINGS", "Production"},
    {"", "PriceComment", "LISTINGS", "PriceComment"},
    {"", "HasPhoto", "LISTINGS", "HasPhoto"},
    {"", "ListBy", "LISTINGS", "ListBy"},
    {"", "CustomSort", "LISTINGS", "CustomSort"},
    {"", "ExpiryDate", "LISTINGS", "ExpiryDate"},
    {"", "BuyerReq", "LISTINGS", "BuyerReq"},
    {"property.Code", "code_1", "PROPERTY", "Code"},
    {"", "st_no", "PROPERTY", "St_No"},
    {"", "street", "PROPERTY", "Street"},
    {"", "suburb", "PROPERTY", "Suburb"},
    {"", "GV", "PROPERTY", "GV"},
    {"", "picture", "PROPERTY", "Picture"},
    {"", "landareaM2", "PROPERTY", "LandAreaM2"},
    {"", "floorareaM2", "PROPERTY", "FloorAreaM2"},
    {"", "Open2ViewNumber", "LISTINGS", "Open2ViewNumber"},
    {"", "RealENZNumber", "LISTINGS", "RealENZNumber"},
    // Blank, not NULL, for a listing without a vendor: it sorts with the blank surnames alike on
    // both engines.
    {"coalesce(contact.Surname, '')", "surname", "CONTACT", "Surname"},
    {"", "TradeMeSuburbID", "PROPERTY", "TradeMeSuburbID"},
};

const ColumnSpec kSalesColumns[] = {
    {"", "code", "SALES", "Code"},
    {"", "property", "SALES", "Property"},
    {"", "saledate", "SALES", "SaleDate"},
    {"", "saleprice", "SALES", "SalePrice"},
    {"", "listdate", "SALES", "ListDate"},
    {"", "listprice", "SALES", "ListPrice"},
    {"", "beds", "SALES", "Beds"},
    {"", "category", "SALES", "Category"},
    {"", "stnoShort", "SALES", "StNoShort"},
    {"", "ref", "SALES", "Ref"},
    {"property.Code", "code_1", "PROPERTY", "Code"},
    {"", "st_no", "PROPERTY", "St_No"},
    {"", "street", "PROPERTY", "Street"},
    {"", "suburb", "PROPERTY", "Suburb"},
    {"", "GV", "PROPERTY", "GV"},
    {"", "picture", "SALES", "Picture"},
    {"", "SoldBy", "SALES", "SoldBy"},
    {"lower:property.Street", "LowerStreet", "PROPERTY", "Street"},
    {"lower:sales.StNoShort", "LowerStNoShort", "SALES", "StNoShort"},
    {"lower:property.Suburb", "LowerSuburb", "PROPERTY", "Suburb"},
    {"", "landareaM2", "PROPERTY", "LandAreaM2"},
    {"", "floorareaM2", "PROPERTY", "FloorAreaM2"},
};

template <size_t N>
QList<TGalleryColumn> columnsOf(const ColumnSpec (&specs)[N]) {
  QList<TGalleryColumn> out;
  for (const ColumnSpec &c : specs)
    out.append({QLatin1String(c.name), QLatin1String(c.table), QLatin1String(c.field)});
  return out;
}

template <size_t N>
QString selectList(const ColumnSpec (&specs)[N]) {
  QStringList items;
  for (const ColumnSpec &c : specs) {
    QString expr = QLatin1String(c.expr);
    if (expr.isEmpty())
      expr = QString::fromLatin1(c.table).toLower() + QLatin1Char('.') + QLatin1String(c.field);
    else if (expr.startsWith(QLatin1String("lower:")))
      // The layer's case folding, the same text on both engines (see Dialect::lower).
      expr = db::dialect(db::Engine::SQLite).lower(expr.mid(6));
    items << expr + QStringLiteral(" AS ") + QLatin1String(c.name);
  }
  return items.join(QStringLiteral(", "));
}

// The order-by text when it is one of the page's sort texts (or the default), else the default:
// the text goes into the statement as it stands, so only texts written here may.
QString safeOrderBy(int page, const QString &orderBy) {
  const QString fallback = page == gpSales ? DefaultSalesOrderBy() : DefaultListingsOrderBy();
  if (orderBy.trimmed().isEmpty())
    return fallback;
  for (int i = 0; i < GallerySortItems(page).size(); ++i)
    if (GalleryOrderBy(page, i).compare(orderBy.trimmed(), Qt::CaseInsensitive) == 0)
      return GalleryOrderBy(page, i);
  return fallback;
}

// The listings orders an index of LISTINGS holds (its key then the row id, blanks first).
bool isIndexedListingsOrder(const QString &orderBy) {
  return orderBy == DefaultListingsOrderBy() || orderBy == QLatin1String("Listings.Ref");
}

// The listings page in an order an index holds reads its first rows apart from the rest
// (db::Query::RestRead::FirstRowsApart), so the engine reads them down the index and stops, and
// the rest (every listing's property and vendor looked up) waits until it is needed: the order is
// the index's, blanks first as SQLite and the dataset layer order them, and ends with the row id,
// as the index's entries do, so rows that tie on the sort come alike in both reads.
void readFirstRowsApart(TGalleryStatement &st) {
  const db::Dialect &d = db::dialectOf(QStringLiteral("KIVO"));
  if (!isIndexedListingsOrder(st.OrderBy))
    return;
  st.OrderBy += d.indexOrderSuffix(false) + QStringLiteral(", Listings.") + QLatin1String(db::hiddenRowId) +
                d.indexOrderSuffix(false);
  st.FirstRowsApart = true;
}

bool anyText(const QStringList &lines) {
  for (const QString &line : lines)
    if (!line.trimmed().isEmpty())
      return true;
  return false;
}

// Blank by the layer's rule: NULL or "".
QString isBlank(const QString &column) { return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column); }

}  // namespace GalleryQuery

void TGalleryStatement::ApplyTo(db::Query &query) const {
  query.setSql(Sql());
  Where.bindTo(query);
}

const QList<TGalleryColumn> &GalleryListingsColumns() {
  static const QList<TGalleryColumn> columns = GalleryQuery::columnsOf(GalleryQuery::kListingColumns);
  return columns;
}

const QList<TGalleryColumn> &GallerySalesColumns() {
  static const QList<TGalleryColumn> columns = GalleryQuery::columnsOf(GalleryQuery::kSalesColumns);
  return columns;
}

QString TemperatureOperator(int equality) {
  switch (equality) {
  case 0: return QStringLiteral(">=");
  case 1: return QStringLiteral("=");
  case 2: return QStringLiteral("<=");
  default: return QString();
  }
}

void AddActivity(const TActivityCriteria &a, SqlWhere &where) {
  if (a.Use != QLatin1String("Y"))
    return;
  static const QString date = QStringLiteral("activity.\"date_\"");
  SqlWhere inner;
  if (!a.TypeID.isEmpty())
    inner.add(QStringLiteral("(activity.TypeID = ?)"), {a.TypeID});
  if (!a.Completed.isEmpty())
    inner.add(QStringLiteral("(activity.Completed = ?)"), {a.Completed});
  // The old text put "(activity.completed = activity.completed)" before a leading date only to
  // have something to join it to; as a condition it would drop activities whose Completed is
  // blank, so it is not written.
  if (!a.DateFrom.isEmpty())
    SQLAddDate(date, a.DateFrom, QStringLiteral(">="), inner);
  if (!a.DateTo.isEmpty())
    SQLAddDate(date, a.DateTo, QStringLiteral("<="), inner);
  if (!a.Description.isEmpty())
    SQLAddStringListIn({a.Description}, QStringLiteral("activity.Description"), inner, true, TextMatch::IgnoreCase);
  where.addEnclosing(QStringLiteral("Listings.Code in (select activity.Listing from activity where "), inner,
                     QStringLiteral(")"));
}

TGalleryStatement BuildListingsStatement(const TGallerySelection &c, const QString &sperCode, bool actingAsOffice,
                                         const QDate &today) {
  using namespace GalleryQuery;
  TGalleryStatement st;
  // The vendor is a number, the contact's code an integer: compared as the integer the vendor
  // holds, so the contacts' key finds each vendor. A listing whose vendor was unlinked (or names
  // no contact) is still listed, with a blank surname.
  st.Head = QStringLiteral("select ") + selectList(kListingColumns) +
            QStringLiteral(
                " from listings inner join property on (property.Code = listings.Property) left join contact "
                "on (contact.Code = %1) where (property.Code = listings.Property)")
                .arg(SQLIntegerKey(QStringLiteral("listings.Vendor")));
  SqlWhere &w = st.Where;
  SQLAddStringListLike(c.ListingRefPatterns, QStringLiteral("Listings.Ref"), w);
  if (c.RecentSoldWithdrawn.Active) {
    const TRecentSoldWithdrawn &r = c.RecentSoldWithdrawn;
    QVariantList gone;
    if (r.Sold)
      gone << QStringLiteral("S");
    if (r.Withdrawn)
      gone << QStringLiteral("W");
    if (gone.isEmpty()) {
      // Neither sold nor withdrawn ticked: the current listings alone.
      w.add(QStringLiteral("(Listings.Status in (?, ?))"), {QStringLiteral("A"), QStringLiteral("C")});
    } else {
      QStringList marks(gone.size(), QStringLiteral("?"));
      QVariantList values{QStringLiteral("A"), QStringLiteral("C")};
      values += gone;
      values << QVariant(today.addDays(-r.DaysBack));
      w.add(QStringLiteral("((Listings.Status in (?, ?)) or ((Listings.Status in (%1)) and (Listings.StatusDate > ?)))")
                .arg(marks.join(QStringLiteral(", "))),
            values);
    }
  } else {
    SQLAddStringList(c.Statuses, QStringLiteral("Listings.Status"), w);
  }
  SQLAddNumRange(c.ListPriceRange, QStringLiteral("Listings.CurrPrice"), w);
  SQLAddTrimmedStringList(c.Streets, QStringLiteral("Property.Street"), w);
  SQLAddTrimmedStringList(
      c.Suburbs, c.SuburbsAreDistricts ? QStringLiteral("Property.District") : QStringLiteral("Property.Suburb"), w);
  SQLAddStringList(c.Categories, QStringLiteral("Listings.Category"), w);
  SQLAddStringListIn(c.BuyerRequirements, QStringLiteral("Listings.BuyerReq"), w, true);
  SQLAddStringList(c.Styles, QStringLiteral("Listings.Style"), w);
  SQLAddStringList(c.ListTypes, QStringLiteral("Listings.ListType"), w);
  SQLAddNumRange(c.BedroomsRange, QStringLiteral("Listings.Bedrooms"), w);
  SQLAddNumRange(c.LandAreaRange, QStringLiteral("Property.LandAreaM2"), w);
  SQLAddNumRange(c.FloorAreaRange, QStringLiteral("Property.FloorAreaM2"), w);
  SQLAddNumRange(c.ProductionRange, QStringLiteral("Listings.Production"), w);
  if (!c.SelectionDates[gdListedFrom].isEmpty())
    SQLAddDate(QStringLiteral("Listings.ListDate"), c.SelectionDates[gdListedFrom], QStringLiteral(">="), w);
  if (!c.SelectionDates[gdListedTo].isEmpty())
    SQLAddDate(QStringLiteral("Listings.ListDate"), c.SelectionDates[gdListedTo], QStringLiteral("<="), w);
  if (!c.SelectionDates[gdExpiryFrom].isEmpty())
    SQLAddDate(QStringLiteral("Listings.ExpiryDate"), c.SelectionDates[gdExpiryFrom], QStringLiteral(">="), w);
  if (!c.SelectionDates[gdExpiryTo].isEmpty())
    SQLAddDate(QStringLiteral("Listings.ExpiryDate"), c.SelectionDates[gdExpiryTo], QStringLiteral("<="), w);
  if (c.OnlyMyListings && !actingAsOffice)
    w.add(QStringLiteral("((Listings.ListBy = ?) or (Listings.ListBy2 = ?))"), {sperCode, sperCode});
  AddActivity(c.ActivityFilter, w);
  if (c.PhotoFilter == 1)
    w.add(QStringLiteral("(Listings.HasPhoto = ?)"), {true});
  else if (c.PhotoFilter == -1)
    // A listing whose flag was never set has no photo either.
    w.add(QStringLiteral("((Listings.HasPhoto IS NULL) or (Listings.HasPhoto <> ?))"), {true});
  if (anyText(c.ExtraSQL)) {
    bool okTemperature = false, okEquality = false;
    const int temperature = extraValue(c.ExtraSQL, QStringLiteral("Temperature")).toInt(&okTemperature);
    int equality = extraValue(c.ExtraSQL, QStringLiteral("Equality")).toInt(&okEquality);
    if (!okEquality || TemperatureOperator(equality).isEmpty())
      equality = 1;
    if (okTemperature)
      w.add(QStringLiteral("(Listings.Temperature %1 ?)").arg(TemperatureOperator(equality)), {temperature});
  }
  st.OrderBy = safeOrderBy(gpListings, c.ListingsOrderBy);
  readFirstRowsApart(st);
  return st;
}

TGalleryStatement BuildSalesStatement(const TGallerySelection &c, const QString &sperCode, bool actingAsOffice) {
  using namespace GalleryQuery;
  TGalleryStatement st;
  st.Head = QStringLiteral("select ") + selectList(kSalesColumns) +
            QStringLiteral(" from sales, property where (property.Code = sales.Property)");
  SqlWhere &w = st.Where;
  SQLAddNumRange(c.SalePriceRange, QStringLiteral("Sales.SalePrice"), w);
  SQLAddTrimmedStringList(c.Streets, QStringLiteral("Property.Street"), w);
  SQLAddTrimmedStringList(
      c.Suburbs, c.SuburbsAreDistricts ? QStringLiteral("Property.District") : QStringLiteral("Property.Suburb"), w);
  SQLAddStringList(c.Categories, QStringLiteral("Sales.Category"), w);
  SQLAddNumRange(c.LandAreaRange, QStringLiteral("Property.LandAreaM2"), w);
  SQLAddNumRange(c.FloorAreaRange, QStringLiteral("Property.FloorAreaM2"), w);
  SQLAddNumRange(c.BedroomsRange, QStringLiteral("Sales.Beds"), w);
  if (!c.SelectionDates[gdSoldFrom].isEmpty())
    SQLAddDate(QStringLiteral("Sales.SaleDate"), c.SelectionDates[gdSoldFrom], QStringLiteral(">="), w);
  if (!c.SelectionDates[gdSoldTo].isEmpty())
    SQLAddDate(QStringLiteral("Sales.SaleDate"), c.SelectionDates[gdSoldTo], QStringLiteral("<="), w);
  if (c.OnlyMySales && !actingAsOffice)
    w.add(QStringLiteral("(Sales.SoldBy = ?)"), {sperCode});
  if (c.PhotoFilter == 1)
    w.add(QStringLiteral("((Sales.Picture IS NOT NULL) and (Sales.Picture <> ''))"));
  else if (c.PhotoFilter == -1)
    w.add(isBlank(QStringLiteral("Sales.Picture")));
  SQLAddStringListLike(c.SalesRefPatterns, QStringLiteral("Sales.Ref"), w);
  st.OrderBy = safeOrderBy(gpSales, c.SalesOrderBy);
  return st;
}

}  // namespace kivo
