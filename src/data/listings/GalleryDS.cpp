// The Gallery's data module.
#include "data/listings/GalleryDS.h"
#include "data/core/FieldAccess.h"

#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/GalleryRules.h"

#include "common/DataAliases.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/DbError.h"
#include "db/Schema.h"

#include <QHash>

#include <cmath>
#include <memory>

namespace kivo {

namespace GalleryDS {

using fields::setText;
using fields::text;

// Codes are held in number fields; a blank one reads as 0.
int codeOf(db::Dataset &ds, const char *name) { return int(std::llround(ds.field(QLatin1String(name)).asFloat())); }

// The screen's bounds are rounded to the nearest whole number, halves away from zero: 2.5 becomes
// 3 and 249999.6 becomes 250000. SetCriteria writes these whole numbers back, so a fraction does
// not survive the round trip.
TNumRange numRangeOf(const TSelectionRange &r) {
  TNumRange n;
  n.Active = r.Active ? 1 : 0;
  n.From = std::int32_t(std::llround(r.Lower));
  n.To = std::int32_t(std::llround(r.Upper));
  n.Mode = r.Mode;
  return n;
}

// The start of a day in local time. Each new day asks the system's time-zone rules (a file read
// on every call), and report rows of thousands of listings ask for the same few hundred days over
// and over: the days asked for are kept (a few thousand at most).
QDateTime atMidnight(const QDate &d) {
  // A blank date gives an invalid time and returns before the cache, so it takes up no entry.
  if (!d.isValid())
    return QDateTime();
  // Each thread keeps its own table, so no lock is needed around the lookup and the insert.
  thread_local QHash<QDate, QDateTime> days;
  if (const auto it = days.constFind(d); it != days.constEnd())
    return *it;
  // At 4096 days, about eleven years of dates, the whole table is dropped and fills again. Results
  // are returned by value, so times already handed out are not disturbed.
  if (days.size() >= 4096)
    days.clear();
  return *days.insert(d, QDateTime(d, QTime(0, 0)));
}

// Holds the single owner of the module. The static is made on the first call, so it is ready
// whenever start-up code asks for it.
std::unique_ptr<T__dmGallery> &instance() {
  static std::unique_ptr<T__dmGallery> gallery;
  return gallery;
}

}  // namespace GalleryDS

T__dmGallery::T__dmGallery(QObject *parent) : TKivoStdListData(parent) {
  using namespace GalleryDS;
  setObjectName(QStringLiteral("__dmGallery"));
  ListingsQuery.setObjectName(QStringLiteral("ListingsQuery"));
  SalesQuery.setObjectName(QStringLiteral("SalesQuery"));
  // Both pages show their count and first screen of rows without the rest of a large result
  // being read (a grid block is 100 rows). The rest is read only when something needs it: a
  // scroll or move past the rows held, a search, a walk over every row (ticks, reports, Listing
  // Enquiry's last record), so opening the Gallery on thousands of listings reads a few hundred.
  ListingsQuery.setFirstWindow(100, db::Query::kReadOnToCount, db::Query::RestRead::WhenNeeded);
  SalesQuery.setFirstWindow(100, db::Query::kReadOnToCount, db::Query::RestRead::WhenNeeded);
  tPhotosOnline.setObjectName(QStringLiteral("tPhotosOnline"));
  tPhotosOnline.setDatabaseName(kKivo);

  declareColumns(ListingsQuery, GalleryListingsColumns());
  ListingsQuery.addCalculatedField(QStringLiteral("DisplayPrice"), db::FieldType::Alpha, 255);
  ListingsQuery.addCalculatedField(QStringLiteral("Address"), db::FieldType::Alpha, 255);
  ListingsQuery.addCalculatedField(QStringLiteral("StyleCat"), db::FieldType::Alpha, 255);
  ListingsQuery.addCalculatedField(QStringLiteral("CatDesc"), db::FieldType::Alpha, 255);
  // The handlers capture this without owning it; the query is a member, so it cannot outlive the
  // module it calls.
  ListingsQuery.onCalcFields = [this](db::Dataset &ds) { ListingsQueryCalcFields(ds); };
  ListingsQuery.onFilterRecord = [this](db::Dataset &ds) { return ListingsQueryFilterRecord(ds); };

  declareColumns(SalesQuery, GallerySalesColumns());
  SalesQuery.addCalculatedField(QStringLiteral("SaleMonthYear"), db::FieldType::Alpha, 8);
  SalesQuery.addCalculatedField(QStringLiteral("dom"), db::FieldType::Long);
  SalesQuery.addCalculatedField(QStringLiteral("Address"), db::FieldType::Alpha, 255);
  SalesQuery.addCalculatedField(QStringLiteral("CatDesc"), db::FieldType::Alpha, 255);
  SalesQuery.onCalcFields = [this](db::Dataset &ds) { SalesQueryCalcFields(ds); };

  // The sale being shown follows the sales page's current row (linked once the query has fields).
  sales.afterDelete = [this](db::Dataset &ds) { salesAfterDelete(ds); };
  // The Gallery edits properties only through Listing Enquiry and the sales history, whose own
  // modules apply the property rule.
  Prop.beforePost = nullptr;
  Activity.setIndexName(QStringLiteral("Listing_Date_Idx"));
  Activity.afterInsert = nullptr;
  // Replaces the handler with this class's version, which calls the listing module's rule itself
  // before adding its own.
  Activity.beforePost = [this](db::Dataset &ds) { ActivityBeforePost(ds); };
  Spers.setIndexName(QString());
  Sol.setIndexName(QString());

  FullAddress = true;
  // Only the empty slots are filled; a list that already exists is kept. This has to come before
  // ResetGallerySelection below, which writes straight through the statuses pointer.
  for (auto &list : SelectionLists)
    if (!list)
      list = std::make_unique<QStringList>();
  const TKivoIni &ini = kivoIni();
  ListingSortIndex =
      SortIndexSetting(gpListings, ini.readString(QStringLiteral("Gallery"), QStringLiteral("SortOrderListings")));
  SalesSortIndex =
      SortIndexSetting(gpSales, ini.readString(QStringLiteral("Gallery"), QStringLiteral("SortOrderSales")));
  // Both orders from the start, so the sales page opens in the order its combo shows.
  ListingsOrderBy = GalleryOrderBy(gpListings, ListingSortIndex);
  SalesOrderBy = GalleryOrderBy(gpSales, SalesSortIndex);
  ResetGallerySelection();
}

// The link goes first because the sales table belongs to the base class and is destroyed after
// SalesQuery, a member of this class. Left linked, it would still point at a query that no longer
// exists.
T__dmGallery::~T__dmGallery() {
  sales.clearMasterLink();
  CloseQueries();
}

void T__dmGallery::declareColumns(db::Query &query, const QList<TGalleryColumn> &columns) {
  // SQLite reports no types for dates and numbers: each column takes its table's description.
  for (const TGalleryColumn &c : columns) {
    // Field is the column in its own table, Name the name it carries in the query's result. The
    // two can differ, so the type is looked up by the first and declared under the second.
    const db::FieldDef *f = db::registry().get(c.Table).findField(c.Field);
    // A column list that disagrees with the schema stops the module's construction here, naming
    // the table and field, instead of surfacing later as a mistyped value.
    if (!f)
      throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("%1 has no field %2").arg(c.Table, c.Field));
    query.declareField(c.Name, f->type, f->size);
  }
}

// Takes a copy of the state, so later changes to the module do not reach a selection already
// handed out. RealENZFilter is not part of it: that one works row by row through the query's
// filter, and a caller keeping a selection must keep it separately.
TGallerySelection T__dmGallery::Criteria() const {
  using namespace GalleryDS;
  TGallerySelection c;
  c.ListPriceRange = numRangeOf(ListPriceRange);
  c.SalePriceRange = numRangeOf(SalePriceRange);
  c.BedroomsRange = numRangeOf(BedroomsRange);
  c.LandAreaRange = numRangeOf(LandAreaRange);
  c.FloorAreaRange = numRangeOf(FloorAreaRange);
  c.ProductionRange = numRangeOf(ProductionRange);
  // A list that was never made reads as an empty one.
  const auto list = [this](SelectionList which) {
    const auto &l = SelectionLists[which];
    return l ? *l : QStringList();
  };
  c.Statuses = list(slStatuses);
  c.Categories = list(slCategories);
  c.ListTypes = list(slListTypes);
  c.Styles = list(slStyles);
  c.BuyerRequirements = list(slBuyerRequirements);
  c.Streets = list(slStreets);
  c.Suburbs = list(slSuburbs);
  c.ListingRefPatterns = list(slListingRefs);
  c.SalesRefPatterns = list(slSalesRefs);
  c.SuburbsAreDistricts = SuburbsAreDistricts;
  // The module and the selection number their dates with separate enums, so each date is copied by
  // name; a block copy would rely on both having the same order.
  c.SelectionDates[gdListedFrom] = SelectionDates[sdListedFrom];
  c.SelectionDates[gdListedTo] = SelectionDates[sdListedTo];
  c.SelectionDates[gdSoldFrom] = SelectionDates[sdSoldFrom];
  c.SelectionDates[gdSoldTo] = SelectionDates[sdSoldTo];
  c.SelectionDates[gdExpiryFrom] = SelectionDates[sdExpiryFrom];
  c.SelectionDates[gdExpiryTo] = SelectionDates[sdExpiryTo];
  c.OnlyMyListings = OnlyMyListings;
  c.OnlyMySales = OnlyMySales;
  c.PhotoFilter = PhotoFilter;
  c.ActivityFilter.Use = ActivityFilter.Active;
  c.ActivityFilter.TypeID = ActivityFilter.TypeID;
  c.ActivityFilter.Completed = ActivityFilter.Completed;
  c.ActivityFilter.DateFrom = ActivityFilter.DateFrom;
  c.ActivityFilter.DateTo = ActivityFilter.DateTo;
  c.ActivityFilter.Description = ActivityFilter.Description;
  c.RecentSoldWithdrawn = RecentSoldWithdrawn;
  c.ExtraSQL = ExtraSQL;
  c.ListingsOrderBy = ListingsOrderBy;
  c.SalesOrderBy = SalesOrderBy;
  return c;
}

// Changes only the state; the pages show the new selection once OpenListings and OpenSales run.
// The order texts are written, while ListingSortIndex and SalesSortIndex stay as they were.
void T__dmGallery::SetCriteria(const TGallerySelection &c) {
  const auto range = [](TSelectionRange &r, const TNumRange &n) {
    r.Active = n.Active != 0;
    r.Lower = n.From;
    r.Upper = n.To;
    r.Mode = n.Mode;
  };
  range(ListPriceRange, c.ListPriceRange);
  range(SalePriceRange, c.SalePriceRange);
  range(BedroomsRange, c.BedroomsRange);
  range(LandAreaRange, c.LandAreaRange);
  range(FloorAreaRange, c.FloorAreaRange);
  range(ProductionRange, c.ProductionRange);
  const auto list = [this](SelectionList which, const QStringList &values) {
    // The old list is destroyed and a new one takes its place, so a pointer to the former list
    // must not be kept across this call.
    SelectionLists[which] = std::make_unique<QStringList>(values);
  };
  list(slStatuses, c.Statuses);
  list(slCategories, c.Categories);
  list(slListTypes, c.ListTypes);
  list(slStyles, c.Styles);
  list(slBuyerRequirements, c.BuyerRequirements);
  list(slStreets, c.Streets);
  list(slSuburbs, c.Suburbs);
  list(slListingRefs, c.ListingRefPatterns);
  list(slSalesRefs, c.SalesRefPatterns);
  SuburbsAreDistricts = c.SuburbsAreDistricts;
  SelectionDates[sdListedFrom] = c.SelectionDates[gdListedFrom];
  SelectionDates[sdListedTo] = c.SelectionDates[gdListedTo];
  SelectionDates[sdSoldFrom] = c.SelectionDates[gdSoldFrom];
  SelectionDates[sdSoldTo] = c.SelectionDates[gdSoldTo];
  SelectionDates[sdExpiryFrom] = c.SelectionDates[gdExpiryFrom];
  SelectionDates[sdExpiryTo] = c.SelectionDates[gdExpiryTo];
  OnlyMyListings = c.OnlyMyListings;
  OnlyMySales = c.OnlyMySales;
  PhotoFilter = c.PhotoFilter;
  ActivityFilter.Active = c.ActivityFilter.Use;
  ActivityFilter.TypeID = c.ActivityFilter.TypeID;
  ActivityFilter.Completed = c.ActivityFilter.Completed;
  ActivityFilter.DateFrom = c.ActivityFilter.DateFrom;
  ActivityFilter.DateTo = c.ActivityFilter.DateTo;
  ActivityFilter.Description = c.ActivityFilter.Description;
  RecentSoldWithdrawn = c.RecentSoldWithdrawn;
  ExtraSQL = c.ExtraSQL;
  ListingsOrderBy = c.ListingsOrderBy;
  SalesOrderBy = c.SalesOrderBy;
}

namespace GalleryDS {
// The acting salesperson and whether the office acts; without a login nothing is restricted.
std::pair<QString, bool> actingSper() {
  const TPermission *p = UserPermission();
  return p ? std::pair{p->SperCode, p->ActingAsOffice} : std::pair{QString(), true};
}
}  // namespace GalleryDS

// Worked out afresh from the state on each call. Today's date goes into the statement, so a page
// left open past midnight keeps the day it was opened with until it is opened again.
TGalleryStatement T__dmGallery::ListingsStatement() const {
  const auto [sper, office] = GalleryDS::actingSper();
  return BuildListingsStatement(Criteria(), sper, office, RuleNow().date());
}

TGalleryStatement T__dmGallery::SalesStatement() const {
  const auto [sper, office] = GalleryDS::actingSper();
  return BuildSalesStatement(Criteria(), sper, office);
}

void T__dmGallery::OpenListings() {
  ListingsQuery.close();
  // Built before anything else is read, so a selection that cannot be turned into a statement
  // throws while the query is still closed.
  const TGalleryStatement st = ListingsStatement();
  // Cleared even when the filter is off, so references from an earlier opening are never matched
  // against.
  m_realEnzRefs.clear();
  if (RealENZFilter != 0) {
    db::Query refs(kKivo);
    refs.setSql(QStringLiteral("select Ref from REALENZ_MAIN"));
    refs.open();
    for (refs.first(); !refs.eof(); refs.next())
      m_realEnzRefs.insert(refs.fieldAt(0).asString().trimmed());
  }
  st.ApplyTo(ListingsQuery);
  // The constructor's reading mode is replaced at each opening, because the statement decides
  // whether its first rows can be fetched apart. It must be set before the query opens.
  ListingsQuery.setFirstWindow(
      100, db::Query::kReadOnToCount,
      st.FirstRowsApart ? db::Query::RestRead::FirstRowsApart : db::Query::RestRead::WhenNeeded);
  // With the filter off the rows are not passed through the handler at all.
  ListingsQuery.setFiltered(RealENZFilter != 0);
  ListingsQuery.open();
}

void T__dmGallery::OpenSales() {
  SalesQuery.close();
  SalesStatement().ApplyTo(SalesQuery);
  // Read again at each opening, so a change to the office's prefixes takes effect when the sales
  // page is rebuilt.
  ReadOwnSalePrefixes();
  SalesQuery.open();
  // Made after the query is open, when its code field exists, and only once: later openings find
  // the link in place and leave it alone.
  if (sales.master() != &SalesQuery)
    sales.setMasterLink(&SalesQuery, {fields::kCode}, {QStringLiteral("code")});
}

void T__dmGallery::CloseQueries() {
  SalesQuery.close();
  ListingsQuery.close();
}

void T__dmGallery::ResetGallerySelection() {
  // Must run first: the statuses below are appended to whatever the list holds, so they rely on
  // this having emptied it.
  ResetSelection();
  RealENZFilter = 0;
  *SelectionLists[slStatuses] << QStringLiteral("A") << QStringLiteral("C");
  ExtraSQL.clear();
}

// Any page other than gpSales is taken as the listings page. The index and its order text are
// stored even when the answer is false, and nothing is reopened here.
bool T__dmGallery::SetSortIndex(int page, int index) {
  if (page == gpSales) {
    SalesSortIndex = index;
    SalesOrderBy = GalleryOrderBy(gpSales, index);
  } else {
    ListingSortIndex = index;
    ListingsOrderBy = GalleryOrderBy(gpListings, index);
  }
  return !IsCustomSortIndex(page, index);
}

// ---- Calculated fields

void T__dmGallery::ListingsQueryCalcFields(db::Dataset &ds) {
  using namespace GalleryDS;
  // When skipped, all the calculated fields of the row stay unset, so a walk with controls
  // disabled must read stored columns only.
  if (calcSkipped(ds))
    return;
  // Trimming drops the joining space when a part is blank: no number and "High Street" gives "High
  // Street", and two blanks give an empty text.
  setText(ds, "Address", QString(text(ds, "st_no") + QLatin1Char(' ') + text(ds, "street")).trimmed());
  const QString catDesc = CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), text(ds, "category"));
  setText(ds, "CatDesc", catDesc);
  setText(ds, "StyleCat", text(ds, "Style") + QLatin1Char(' ') + catDesc);
  const db::Field price = ds.field(QStringLiteral("currPrice"));
  // Whether the price is null is passed beside its value, because a blank price reads as 0 and the
  // two could not be told apart otherwise. The codes are described through a callback, so they are
  // looked up only if the text needs them.
  setText(
      ds, "DisplayPrice",
      GalleryPriceText(price.asFloat(), price.isNull(), text(ds, "listtype"), text(ds, "PriceComment"),
                       [this](const QString &typeId, const QString &codes) { return describeCodes(typeId, codes); }));
}

void T__dmGallery::SalesQueryCalcFields(db::Dataset &ds) {
  using namespace GalleryDS;
  // Set before the skip test, so whenever this handler runs the address is there, even if the
  // month, category and days on market are left out.
  setText(ds, "Address", QString(text(ds, "st_no") + QLatin1Char(' ') + text(ds, "street")).trimmed());
  if (calcSkipped(ds))
    return;
  const QDate sold = ds.field(QStringLiteral("saledate")).asDate();
  setText(ds, "SaleMonthYear", SaleMonthYear(sold));
  setText(ds, "CatDesc", CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), text(ds, "category")));
  ds.field(QStringLiteral("dom")).setAsInteger(SaleDaysOnMarket(ds.field(QStringLiteral("listdate")).asDate(), sold));
}

bool T__dmGallery::ListingsQueryFilterRecord(db::Dataset &ds) {
  if (RealENZFilter == 0)
    return true;
  // Both sides are trimmed, here and when the set was read, so a reference padded with blanks
  // still matches. With the filter at 1 a row found in the set is shown; at -1 the same row is
  // hidden.
  const bool has = m_realEnzRefs.contains(GalleryDS::text(ds, "Ref").trimmed());
  return RealENZFilter > 0 ? has : !has;
}

// ---- Report rows

void T__dmGallery::AddCurrentToReport(TReportRows &rows, int subGroup, int item, const QString &typeId) {
  using namespace GalleryDS;
  TReportFields row;
  // Clearing first matters because each type fills only its own fields: a listing row keeps the
  // cleared sale values, and a type other than L or S carries only the group, item and contact.
  ClearReportFields(row);
  row.GroupId = 1;
  row.SubGroup = subGroup;
  row.TypeID = typeId;
  row.Item = item;
  if (typeId == QLatin1String("L")) {
    db::Dataset &q = ListingsQuery;
    row.Listing = codeOf(q, "code");
    row.Prop = codeOf(q, "property");
    row.Beds = int(std::llround(q.field(QStringLiteral("bedrooms")).asFloat()));
    row.ListPrice = q.field(QStringLiteral("listPrice")).asFloat();
    const QDate listed = q.field(QStringLiteral("listdate")).asDate();
    row.ListDate = atMidnight(listed);
    // A listing's days run up to today, so the same listing gives a higher figure tomorrow; a
    // sale's, below, stop at the sale date.
    row.DOM = ListingDaysListed(listed, RuleNow().date());
    row.SperLinkCode = text(q, "ListBy");
  } else if (typeId == QLatin1String("S")) {
    db::Dataset &q = SalesQuery;
    row.Sale = codeOf(q, "code");
    // In the sales query, code is the sale's own code and code_1 the property's.
    row.Prop = codeOf(q, "code_1");
    row.Beds = int(std::llround(q.field(QStringLiteral("beds")).asFloat()));
    row.ListPrice = q.field(QStringLiteral("listprice")).asFloat();
    const QDate listed = q.field(QStringLiteral("listdate")).asDate();
    const QDate sold = q.field(QStringLiteral("saledate")).asDate();
    row.ListDate = atMidnight(listed);
    row.SalePrice = q.field(QStringLiteral("saleprice")).asFloat();
    row.SaleDate = atMidnight(sold);
    row.SaleYYMM = SaleYYMM(sold);
    row.SaleMonth = SaleMonthShort(sold);
    row.DOM = SaleDaysOnMarket(listed, sold);
    row.OnMyMarketShare = IsOwnSaleRef(text(q, "ref"));
  }
  // The table is tested for being open before it is asked whether it is empty; with no contact the
  // row carries 0.
  row.Contact = Contact.isActive() && !Contact.isEmpty() ? codeOf(Contact, "Code") : 0;
  rows.AddTmpRow(row);
}

bool T__dmGallery::IsOwnSaleRef(const QString &ref) {
  // Covers a report run before the sales page was ever opened.
  if (!m_ownPrefixesRead)
    ReadOwnSalePrefixes();
  // The namespace is needed: this method hides the free function of the same name.
  return kivo::IsOwnSaleRef(ref, m_ownPrefixes);
}

void T__dmGallery::ReadOwnSalePrefixes() {
  db::Query keep(kKivo);
  keep.setSql(QStringLiteral("select ListCodesKeep from SYSTEM"));
  keep.open();
  m_ownPrefixes = keep.isEmpty() ? QStringList() : OwnSalePrefixes(keep.fieldAt(0).asString());
  // Set even when the list came back empty, so an office without prefixes does not cause a read
  // for every sale. If the query throws, the flag and the former list stay as they were.
  m_ownPrefixesRead = true;
}

QDateTime T__dmGallery::PhotoOnlineSince(const QString &profileName, const QString &listingRef, int photoNumber) {
  // The table stays open between calls, so it is refreshed to pick up uploads recorded since the
  // last one.
  if (!tPhotosOnline.isActive())
    tPhotosOnline.open();
  else
    tPhotosOnline.refresh();
  // All three values must match the same row; otherwise the answer is an invalid time.
  if (!tPhotosOnline.locate(
          {QStringLiteral("ProfileName"), QStringLiteral("ListingRef"), QStringLiteral("PhotoNumber")},
          {profileName, listingRef, photoNumber}))
    return QDateTime();
  return tPhotosOnline.field(QStringLiteral("WhenUploaded")).asDateTime();
}

// ---- Events

void T__dmGallery::ActivityBeforePost(db::Dataset &ds) {
  // The base rule runs first, so the listing set below is the one that gets saved.
  TKivoStdListData::ActivityBeforePost(ds);
  // With no current listing, the activity keeps whatever listing it already has.
  if (Listings.isActive() && !Listings.isEmpty())
    ds.field(QStringLiteral("Listing")).setAsInteger(GalleryDS::codeOf(Listings, "Code"));
}

void T__dmGallery::salesAfterDelete(db::Dataset &) {
  // The screen's rebuild takes over entirely; the reopening below is only for a module used
  // without one.
  if (RefreshQueries) {
    RefreshQueries();
    return;
  }
  // Noted before CloseQueries, which closes both and would make each look as if it had not been
  // open.
  const bool listings = ListingsQuery.isActive(), salesOpen = SalesQuery.isActive();
  CloseQueries();
  if (salesOpen)
    OpenSales();
  if (listings)
    OpenListings();
}

// ---- The instance

T__dmGallery *dmGallery() { return GalleryDS::instance().get(); }

// A second call keeps the existing instance and its selection.
void Create_dmGallery() {
  if (!GalleryDS::instance())
    GalleryDS::instance() = std::make_unique<T__dmGallery>();
}

// Afterwards dmGallery() gives nullptr and pointers taken earlier are dead; Create_dmGallery can
// then build a fresh one.
void Free_dmGallery() { GalleryDS::instance().reset(); }

}  // namespace kivo

#include "moc_GalleryDS.cpp"
