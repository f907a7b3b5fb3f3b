// The Gallery's selection state as one plain value, and the rules of the dialogs that edit it
// (further selections, dates, suburbs, streets and areas, prices, temperature, reference patterns,
// recently sold or withdrawn), apart from their widgets.
//
//   TGallerySelection sel;                                   // what the Gallery's queries read
//   TDateRangesView view = loadDateRanges(sel.SelectionDates, today, view);   // what the form shows
//   sel.SelectionDates = writeDateRanges(view, today);      // on OK
//   applyOpenHomesNextDays(sel.ActivityFilter, false, today);  // the open-home presets
//   TStreetsQuery q = streetsQuery(sel.Suburbs, sel.SuburbsAreDistricts, false);
//   q.where.bindTo(query);                                   // suburbs are bound, never pasted
//
// Dates travel as "dd/MM/yyyy" texts, empty for no bound; "today" is always given by the caller
// (the forms take a clock), so every rule here can be checked against a fixed day.
#pragma once

#include "data/contacts/ContactSelection.h"
#include "data/core/StdDB.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kivo {

// ---- The state

// The six date texts, in this order.
enum GalleryDate { gdListedFrom, gdListedTo, gdSoldFrom, gdSoldTo, gdExpiryFrom, gdExpiryTo, GalleryDateCount };
using TGalleryDates = std::array<QString, GalleryDateCount>;

// "Include Sold / Withdrawn (Date Limited) Listings".
struct TRecentSoldWithdrawn {
  bool Sold = false;
  bool Withdrawn = false;
  bool Active = false;
  int DaysBack = 7;
  friend bool operator==(const TRecentSoldWithdrawn &, const TRecentSoldWithdrawn &) = default;
};

// Everything the Gallery's further selections and its date, place and price dialogs choose.
struct TGallerySelection {
  TGalleryDates SelectionDates;
  QStringList Categories;
  QStringList ListTypes;
  QStringList Statuses;
  QStringList Styles;
  QStringList ListingRefPatterns;
  QStringList SalesRefPatterns;
  QStringList Suburbs;
  QStringList Streets;
  bool SuburbsAreDistricts = false;
  TNumRange BedroomsRange;
  TNumRange LandAreaRange;
  TNumRange FloorAreaRange;
  TNumRange ProductionRange;
  TNumRange ListPriceRange;
  TNumRange SalePriceRange;
  TActivityCriteria ActivityFilter;
  int PhotoFilter = 0;    // 1 with photos, -1 without, 0 any
  int RealENZFilter = 0;  // 1 must have an ILS record, -1 must not, 0 no test
  bool OnlyMyListings = false;
  bool OnlyMySales = false;
  QStringList ExtraSQL;  // name=value lines: "SQL", "Equality", "Temperature"
  TRecentSoldWithdrawn RecentSoldWithdrawn;
  QStringList BuyerRequirements;  // LOOKFOR codes: any of them
  // The pages' order texts, from the sort tables only.
  QString ListingsOrderBy;
  QString SalesOrderBy;
};

// The value of `name` in a name=value list (first match, any case); empty when absent.
QString extraValue(const QStringList &list, const QString &name);

// ---- Further selections menu

// The menu entries whose tick reflects the state.
enum class ExtraEntry {
  DateRanges,
  Category,
  Bedrooms,
  Areas,
  WithoutPhotos,
  StatusList,
  HomeStyle,
  ListingType,
  Activity,
  OwnListings,
  ListingRefs,
  HideStreet,
  Temperature,
  OwnSales,
  SalesRefs,
};

// The tick the state gives an entry. `fullAddress` is the report module's flag ("Hide Street
// Address on Reports" is ticked while it is off). The status list of exactly A and C (the
// Gallery's default) counts as no choice.
bool extraEntryTicked(ExtraEntry entry, const TGallerySelection &sel, bool fullAddress);
// An activity filter in use: Use is "Y" (an empty or "N" Use is off).
bool activityFilterInUse(const TActivityCriteria &criteria);

// The three open-home presets. `ticked` is the entry's tick before the click: a ticked entry
// clears the filter, an unticked one sets open homes not yet completed. Each answers the entry's
// new tick. The Listing field is left alone.
bool applyOpenHomesScheduled(TActivityCriteria &criteria, bool ticked);
// From today to today + 8 days.
bool applyOpenHomesNextDays(TActivityCriteria &criteria, bool ticked, const QDate &today);
// On the chosen day; no day (the pop-up cancelled) clears the filter like a ticked entry.
bool applyOpenHomesOnDate(TActivityCriteria &criteria, bool ticked, const std::optional<QDate> &chosen);

// The TradeMe/RealENZ radio pair: tag 2 "Must Have", -2 "Must NOT"; choosing the ticked one
// unticks it. Answers the new filter (1, -1 or 0).
int realEnzFilterAfter(int filter, int tag);

// ---- Temperature

struct TTemperatureChoice {
  int equality = 1;  // 0 "or Hoter" (>=), 1 "this" (=), 2 "or Cooler" (<=)
  int code = 1;
};
// The form's start from the list: "Equality" and "Temperature" as whole numbers, 1 when absent
// or not a number (an equality outside 0 to 2 too).
TTemperatureChoice temperatureFromExtraSQL(const QStringList &extraSQL);
// The list OK writes: "SQL" (kept for reading, never run), "Equality" and "Temperature".
QStringList extraSQLForTemperature(int equality, int code);
// ">=", "=" or "<=" for the radio index.
QString temperatureOperator(int equality);

// ---- Reference patterns

// "Add": the answer upper-cased and trimmed joins the list unless it is empty or already there.
// True when it was added.
bool addReferencePattern(QStringList &patterns, const QString &answer);

// ---- Date ranges

inline constexpr const char *kNoStartDate = "01/01/0001";
inline constexpr const char *kNoEndDate = "31/12/2999";
inline constexpr const char *kAllSalesEnd = "01/01/2100";

enum class ListedChoice { All, Last7Days, Last30Days, LastYear, Between };
enum class ExpiryChoice { All, Next14Days, Last14Days, Between };
// The entries of "Select sales for the Last", in their order; None: no entry chosen.
enum class SalesChoice { Months6, Months12, Months18, Years2, Years3, AllSales, None };

// What "Select Dates" shows: the three groups' choices and their boxes.
struct TDateRangesView {
  ListedChoice listed = ListedChoice::All;
  QString lDateFrom;
  QString lDateTo = QString::fromLatin1(kNoEndDate);
  ExpiryChoice expiry = ExpiryChoice::All;
  QString eDateFrom;
  QString eDateTo = QString::fromLatin1(kNoEndDate);
  SalesChoice sales = SalesChoice::None;
  bool toEndOfLastMonth = false;
  QString sDateFrom = QString::fromLatin1(kNoStartDate);
  QString sDateTo = QString::fromLatin1(kNoEndDate);
  friend bool operator==(const TDateRangesView &, const TDateRangesView &) = default;
};

// The form loaded from the texts. `shown` is what the form showed last: boxes the texts do not
// fill, and the sales entry when the sold-from date matches none, stay as they were.
TDateRangesView loadDateRanges(const TGalleryDates &dates, const QDate &today, const TDateRangesView &shown = {});
// The sale boxes a sales entry fills (from, to); SalesChoice::None fills nothing (empty texts).
std::pair<QString, QString> salesBoxesFor(SalesChoice choice, bool toEndOfLastMonth, const QDate &today);
// The first box OK refuses: with "Listed Between" LDateFrom (when not empty) and LDateTo, with
// "Expiring between" EDateFrom (when not empty) and EDateTo, and SDateFrom and SDateTo when not
// empty must read as dates. Empty when all read.
QString firstBadDateBox(const TDateRangesView &view);
inline constexpr const char *kBadDateMessage = "Please Enter a Correct Date, Including / between day/month/Year";
// The six texts OK writes.
TGalleryDates writeDateRanges(const TDateRangesView &view, const QDate &today);
// "All / Clear Selection": every date group to all, the sales from the first day `goBackMonths`
// back to today.
TDateRangesView clearedDateRanges(const TDateRangesView &shown, const QDate &today, int goBackMonths);

// ---- Suburbs and streets

// Each value in double quotes, with "," between: how a chosen list is compared with the last.
QString quotedCommaText(const QStringList &values);
// The entries that are not empty, in order.
QStringList nonEmptyEntries(const QStringList &values);

// The distinct suburbs (or districts) of the properties, sorted, blanks left out.
QStringList readSuburbChoices(bool byDistrict);

// The street query: distinct streets of the properties, in the given suburbs (districts when
// `byDistrict`) when any are given, of listed properties with status A or C when `listingsOnly`.
// Every value is bound through `where`.
struct TStreetsQuery {
  QString sql;  // holds where.whereText()
  SqlWhere where;
};
TStreetsQuery streetsQuery(const QStringList &suburbs, bool byDistrict, bool listingsOnly);
// The streets that query finds, sorted, blanks left out.
QStringList readStreets(const TStreetsQuery &query);

// An entry of the street chooser that stands for a saved area: " Area: " + the name.
inline constexpr const char *kAreaPrefix = " Area: ";
QString areaEntry(const QString &area);
// The area named by an entry; none for a street entry.
std::optional<QString> areaOfEntry(const QString &entry);
// The names of the saved areas (AREAS), in key order.
QStringList readAreaNames();
// The streets of a saved area (its lines up to the first empty one); none when there is no such
// area.
std::optional<QStringList> readAreaStreets(const QString &area);
// Saves (adds or replaces) the area with its streets, one a line. DbError when it cannot.
void saveArea(const QString &area, const QStringList &streets);

// ---- Prices

// OK of "Price Search": the listing range with Mode 3 when properties below 100 are wanted too,
// the sale range with Mode 1, each inactive when it is the whole 0 to 999999999.
void applyGalleryPrices(TNumRange &listRange, std::int32_t listFrom, std::int32_t listTo, bool withBelow100,
                        TNumRange &saleRange, std::int32_t saleFrom, std::int32_t saleTo);

}  // namespace kivo
