// The Gallery selection dialogs' rules, without widgets.
#include "data/listings/GallerySelections.h"

#include "common/Global.h"
#include "common/Useful.h"
#include "data/contacts/SelectionRules.h"
#include "db/Query.h"
#include "db/Table.h"

#include <algorithm>

namespace kivo {

namespace GallerySelections {

QString dateText(const QDate &date) { return DateToStr(date); }

// The same day as `date` when the text reads as one.
bool sameDay(const QString &text, const QDate &date) {
  // Both sides are compared as dates, not as texts. The isValid test matters because two invalid
  // QDates compare equal, so an unreadable text would otherwise match an invalid `date`.
  const QDate read = StrToDate(text);
  return read.isValid() && read == date;
}

// MonthsAgo works on a date and time, so the day goes in as midnight and only the date part of the
// answer is kept.
QDate monthsBack(int months, bool firstOfMonth, const QDate &today) {
  return MonthsAgo(months, firstOfMonth, QDateTime(today, QTime(0, 0))).date();
}

// The position is the numeric value of SalesChoice, from Months6 (0) to Years3 (4). loadDateRanges
// casts an index to a choice and salesBoxesFor casts a choice to an index, so both orders must
// change together. AllSales and None have no entry here.
constexpr int kSalesMonths[] = {6, 12, 18, 24, 36};

// No value means the text is not a whole number (empty, "2.5" or too large for an int), which
// keeps it apart from a real 0.
std::optional<int> wholeNumberOf(const QString &text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

QStringList sortedNonEmpty(QStringList values) {
  // In Qt a null QString equals an empty one, so this removes both kinds.
  values.removeAll(QString());
  // Case is ignored first and only breaks ties, so "HAMILTON" and "Hamilton" both stay, side by
  // side and in a fixed order.
  std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return values;
}

// The query must come with its SQL set and its values bound, since it is opened here. Only the
// first column is read.
QStringList readColumn(db::Query &q) {
  q.open();
  QStringList values;
  for (q.first(); !q.eof(); q.next())
    values << q.fieldAt(0).asString().trimmed();
  q.close();
  // "Hamilton" and "Hamilton " are one choice, which finds both.
  values.removeDuplicates();
  // Sorting comes after the trim, so a value of blanks only has become empty by now and is dropped
  // too.
  return sortedNonEmpty(values);
}

}  // namespace GallerySelections

using namespace GallerySelections;

QString extraValue(const QStringList &list, const QString &name) {
  for (const QString &line : list) {
    // The split is at the first "=", so "SQL=Temperature >= 3" gives the name "SQL" and the whole
    // rest "Temperature >= 3". A line without "=" (-1) or with nothing before it (0) is passed
    // over.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return {};
}

// ---- Further selections menu

bool activityFilterInUse(const TActivityCriteria &criteria) { return criteria.Use == QLatin1String("Y"); }

bool extraEntryTicked(ExtraEntry entry, const TGallerySelection &sel, bool fullAddress) {
  switch (entry) {
  case ExtraEntry::DateRanges:
    return std::any_of(sel.SelectionDates.begin(), sel.SelectionDates.end(),
                       [](const QString &d) { return !d.isEmpty(); });
  case ExtraEntry::Category: return !sel.Categories.isEmpty();
  case ExtraEntry::Bedrooms: return sel.BedroomsRange.Active != 0;
  case ExtraEntry::Areas:
    return sel.LandAreaRange.Active != 0 || sel.FloorAreaRange.Active != 0 || sel.ProductionRange.Active != 0;
  case ExtraEntry::WithoutPhotos: return sel.PhotoFilter == -1;
  case ExtraEntry::StatusList: {
    // A sorted copy makes the order irrelevant: C, A counts as the default just as A, C does,
    // while A alone or A, C, D gives a tick.
    QStringList sorted = sel.Statuses;
    sorted.sort();
    return !sel.Statuses.isEmpty() && sorted != QStringList{QStringLiteral("A"), QStringLiteral("C")};
  }
  case ExtraEntry::HomeStyle: return !sel.Styles.isEmpty();
  case ExtraEntry::ListingType: return !sel.ListTypes.isEmpty();
  case ExtraEntry::Activity: return activityFilterInUse(sel.ActivityFilter);
  case ExtraEntry::OwnListings: return sel.OnlyMyListings;
  case ExtraEntry::ListingRefs: return !sel.ListingRefPatterns.isEmpty();
  case ExtraEntry::HideStreet: return !fullAddress;
  // Any line in ExtraSQL ticks this entry, whatever its name.
  case ExtraEntry::Temperature: return !sel.ExtraSQL.isEmpty();
  case ExtraEntry::OwnSales: return sel.OnlyMySales;
  case ExtraEntry::SalesRefs: return !sel.SalesRefPatterns.isEmpty();
  }
  return false;
}

namespace GallerySelections {

// Description is not touched here; the presets that call this clear it themselves.
void clearOpenHomes(TActivityCriteria &c) {
  c.Use.clear();
  c.TypeID.clear();
  c.Completed.clear();
  c.DateFrom.clear();
  c.DateTo.clear();
}

// The dates keep their old values here, so each preset must set or clear them itself, or the range
// of an earlier preset would stay in force.
void setOpenHomes(TActivityCriteria &c) {
  c.Use = QStringLiteral("Y");
  c.TypeID = QStringLiteral("O");
  c.Completed = QStringLiteral("N");
}

}  // namespace GallerySelections

bool applyOpenHomesScheduled(TActivityCriteria &criteria, bool ticked) {
  if (ticked) {
    criteria.Use.clear();
    criteria.TypeID.clear();
    criteria.Completed.clear();
  } else {
    setOpenHomes(criteria);
  }
  // The dates go in both cases: scheduled open homes have no day limit, and a range left by
  // another preset must not narrow them.
  criteria.DateFrom.clear();
  criteria.DateTo.clear();
  criteria.Description.clear();
  return activityFilterInUse(criteria);
}

bool applyOpenHomesNextDays(TActivityCriteria &criteria, bool ticked, const QDate &today) {
  if (ticked) {
    clearOpenHomes(criteria);
  } else {
    setOpenHomes(criteria);
    criteria.DateFrom = dateText(today);
    // On 01/03/2024 the range written is 01/03/2024 to 09/03/2024.
    criteria.DateTo = dateText(today.addDays(8));
  }
  criteria.Description.clear();
  return activityFilterInUse(criteria);
}

bool applyOpenHomesOnDate(TActivityCriteria &criteria, bool ticked, const std::optional<QDate> &chosen) {
  // A ticked entry clears the filter even when a day was chosen. `chosen` is tested for a value
  // before it is dereferenced, so the order of these tests matters.
  if (ticked || !chosen || !chosen->isValid()) {
    clearOpenHomes(criteria);
  } else {
    setOpenHomes(criteria);
    criteria.DateFrom = dateText(*chosen);
    criteria.DateTo = dateText(*chosen);
  }
  criteria.Description.clear();
  return activityFilterInUse(criteria);
}

int realEnzFilterAfter(int filter, int tag) {
  // Only the sign of the tag counts. With filter 1, tag 2 gives 0 (unticked) and tag -2 gives -1
  // (switched to the other one).
  const int wanted = tag > 0 ? 1 : -1;
  return filter == wanted ? 0 : wanted;
}

// ---- Temperature

TTemperatureChoice temperatureFromExtraSQL(const QStringList &extraSQL) {
  TTemperatureChoice choice;
  // The "SQL" line is not parsed; the choice comes from the other two lines. The equality is held
  // to 0 to 2, while the code is taken as any whole number.
  const std::optional<int> equality = wholeNumberOf(extraValue(extraSQL, QStringLiteral("Equality")));
  choice.equality = (equality && *equality >= 0 && *equality <= 2) ? *equality : 1;
  choice.code = wholeNumberOf(extraValue(extraSQL, QStringLiteral("Temperature"))).value_or(1);
  return choice;
}

QString temperatureOperator(int equality) {
  switch (equality) {
  case 0: return QStringLiteral(">=");
  case 2: return QStringLiteral("<=");
  default: return QStringLiteral("=");
  }
}

QStringList extraSQLForTemperature(int equality, int code) {
  // Equality 0 with code 3 gives "SQL=Temperature >= 3", "Equality=0" and "Temperature=3".
  // temperatureFromExtraSQL reads the last two back, so their names must stay the same in both
  // places.
  return {QStringLiteral("SQL=Temperature %1 %2").arg(temperatureOperator(equality)).arg(code),
          QStringLiteral("Equality=%1").arg(equality), QStringLiteral("Temperature=%1").arg(code)};
}

// ---- Reference patterns

bool addReferencePattern(QStringList &patterns, const QString &answer) {
  // Trimming and upper-casing come before the duplicate test, which is case-sensitive: " rs12 " is
  // refused when "RS12" is in the list.
  const QString pattern = answer.trimmed().toUpper();
  if (pattern.isEmpty() || patterns.contains(pattern))
    return false;
  patterns << pattern;
  return true;
}

// ---- Date ranges

TDateRangesView loadDateRanges(const TGalleryDates &dates, const QDate &today, const TDateRangesView &shown) {
  TDateRangesView v = shown;
  v.lDateTo = QString::fromLatin1(kNoEndDate);
  // The presets are recognised by working them out again from `today`. "Last 7 days" saved on
  // 15/03/2024 is 08/03/2024; loaded a day later the preset would be 09/03/2024, so the form shows
  // Between with 08/03/2024. Only the from date is compared.
  const QString &listedFrom = dates[gdListedFrom];
  if (listedFrom.isEmpty()) {
    v.listed = ListedChoice::All;
  } else if (sameDay(listedFrom, monthsBack(12, false, today))) {
    v.listed = ListedChoice::LastYear;
  } else if (sameDay(listedFrom, today.addDays(-30))) {
    v.listed = ListedChoice::Last30Days;
  } else if (sameDay(listedFrom, today.addDays(-7))) {
    v.listed = ListedChoice::Last7Days;
  } else {
    v.listed = ListedChoice::Between;
    v.lDateFrom = listedFrom;
    if (!dates[gdListedTo].isEmpty())
      v.lDateTo = dates[gdListedTo];
  }

  v.eDateTo = QString::fromLatin1(kNoEndDate);
  const QString &expiryFrom = dates[gdExpiryFrom];
  if (expiryFrom.isEmpty()) {
    // Each preset is known by its end that is not today, as writeDateRanges writes them. On
    // 15/03/2024 a to date of 29/03/2024 means the next 14 days, and a from date of 01/03/2024 the
    // last 14.
    v.expiry = ExpiryChoice::All;
  } else if (sameDay(dates[gdExpiryTo], today.addDays(14))) {
    v.expiry = ExpiryChoice::Next14Days;
  } else if (sameDay(expiryFrom, today.addDays(-14))) {
    v.expiry = ExpiryChoice::Last14Days;
  } else {
    v.expiry = ExpiryChoice::Between;
    v.eDateFrom = expiryFrom;
    if (!dates[gdExpiryTo].isEmpty())
      v.eDateTo = dates[gdExpiryTo];
  }

  const QString &soldFrom = dates[gdSoldFrom];
  if (soldFrom.isEmpty()) {
    v.sales = SalesChoice::AllSales;
  } else {
    // On 15/03/2024 a sold-from date of 01/03/2023 matches at index 1, which is Months12.
    for (int i = 0; i < 5; ++i)
      if (sameDay(soldFrom, monthsBack(kSalesMonths[i], true, today))) {
        v.sales = static_cast<SalesChoice>(i);
        break;
      }
  }
  // An empty bound is shown as its far-off date; writeDateRanges turns exactly these texts back
  // into empty ones.
  v.sDateFrom = soldFrom.isEmpty() ? QString::fromLatin1(kNoStartDate) : soldFrom;
  v.sDateTo = dates[gdSoldTo].isEmpty() ? QString::fromLatin1(kNoEndDate) : dates[gdSoldTo];
  return v;
}

std::pair<QString, QString> salesBoxesFor(SalesChoice choice, bool toEndOfLastMonth, const QDate &today) {
  // None and AllSales must return before the lookup below, because their values lie past the end
  // of kSalesMonths.
  if (choice == SalesChoice::None)
    return {};
  if (choice == SalesChoice::AllSales)
    return {QString::fromLatin1(kNoStartDate), QString::fromLatin1(kAllSalesEnd)};
  // The day before the first of this month is the last day of the month before, whatever its
  // length: 15/03/2024 gives 29/02/2024. The start date does not move with this option.
  const QDate end = toEndOfLastMonth ? QDate(today.year(), today.month(), 1).addDays(-1) : today;
  const QDate start = monthsBack(kSalesMonths[static_cast<int>(choice)], true, today);
  return {dateText(start), dateText(end)};
}

QString firstBadDateBox(const TDateRangesView &v) {
  const auto bad = [](const QString &text, bool emptyAllowed) {
    return !(emptyAllowed && text.isEmpty()) && !StrToDate(text).isValid();
  };
  if (v.listed == ListedChoice::Between) {
    if (bad(v.lDateFrom, true))
      return QStringLiteral("LDateFrom");
    // An empty to box is refused here, whereas the expiry one below may be empty and is then
    // written as kNoEndDate.
    if (bad(v.lDateTo, false))
      return QStringLiteral("LDateTo");
  }
  // The expiry boxes are checked like the listed ones: a mistyped date would otherwise reach
  // the Gallery's query and fail there.
  if (v.expiry == ExpiryChoice::Between) {
    if (bad(v.eDateFrom, true))
      return QStringLiteral("EDateFrom");
    if (bad(v.eDateTo, true))
      return QStringLiteral("EDateTo");
  }
  // The sale boxes are checked whatever sales entry is chosen, because writeDateRanges writes them
  // in every case.
  if (bad(v.sDateFrom, true))
    return QStringLiteral("SDateFrom");
  if (bad(v.sDateTo, true))
    return QStringLiteral("SDateTo");
  return {};
}

TGalleryDates writeDateRanges(const TDateRangesView &v, const QDate &today) {
  // All six texts start empty, so a group set to All needs no assignment to mean no bound.
  TGalleryDates d;
  const QString noEnd = QString::fromLatin1(kNoEndDate);
  switch (v.listed) {
  case ListedChoice::All: break;
  case ListedChoice::LastYear:
    // Presets are worked out from `today`, not from the boxes, which may still hold dates of an
    // earlier Between.
    d[gdListedFrom] = dateText(monthsBack(12, false, today));
    d[gdListedTo] = noEnd;
    break;
  case ListedChoice::Last30Days:
    d[gdListedFrom] = dateText(today.addDays(-30));
    d[gdListedTo] = noEnd;
    break;
  case ListedChoice::Last7Days:
    d[gdListedFrom] = dateText(today.addDays(-7));
    d[gdListedTo] = noEnd;
    break;
  case ListedChoice::Between:
    d[gdListedFrom] = v.lDateFrom;
    d[gdListedTo] = v.lDateTo.isEmpty() ? noEnd : v.lDateTo;
    break;
  }
  switch (v.expiry) {
  case ExpiryChoice::All: break;
  case ExpiryChoice::Next14Days:
    d[gdExpiryFrom] = dateText(today);
    d[gdExpiryTo] = dateText(today.addDays(14));
    break;
  case ExpiryChoice::Last14Days:
    d[gdExpiryFrom] = dateText(today.addDays(-14));
    d[gdExpiryTo] = dateText(today);
    break;
  case ExpiryChoice::Between:
    d[gdExpiryFrom] = v.eDateFrom;
    d[gdExpiryTo] = v.eDateTo.isEmpty() ? noEnd : v.eDateTo;
    break;
  }
  // The sales entry is not read here, only its boxes. The comparison is by exact text, so just the
  // constant itself becomes an empty bound. The kAllSalesEnd date differs from kNoEndDate and is
  // therefore written as a real end.
  if (v.sDateFrom != QLatin1String(kNoStartDate))
    d[gdSoldFrom] = v.sDateFrom;
  if (v.sDateTo != QLatin1String(kNoEndDate))
    d[gdSoldTo] = v.sDateTo;
  return d;
}

TDateRangesView clearedDateRanges(const TDateRangesView &shown, const QDate &today, int goBackMonths) {
  // The listed and expiry boxes keep their texts, which do no harm since writeDateRanges ignores
  // them under All.
  TDateRangesView v = shown;
  v.listed = ListedChoice::All;
  v.expiry = ExpiryChoice::All;
  v.toEndOfLastMonth = false;
  v.sales = SalesChoice::None;
  v.sDateFrom = dateText(monthsBack(goBackMonths, true, today));
  v.sDateTo = dateText(today);
  return v;
}

// ---- Suburbs and streets

QString quotedCommaText(const QStringList &values) {
  QString text;
  BuildDelimitedString(values, QStringLiteral(","), QStringLiteral("\""), text);
  return text;
}

QStringList nonEmptyEntries(const QStringList &values) {
  QStringList out;
  for (const QString &v : values)
    if (!v.isEmpty())
      out << v;
  return out;
}

QStringList readSuburbChoices(bool byDistrict) {
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(byDistrict ? QStringLiteral("select distinct district from property")
                      : QStringLiteral("select distinct suburb from property"));
  return readColumn(q);
}

TStreetsQuery streetsQuery(const QStringList &suburbs, bool byDistrict, bool listingsOnly) {
  TStreetsQuery q;
  if (listingsOnly) {
    // The join condition goes with the listings table in the from clause below; without it every
    // property would be paired with every listing.
    q.where.add(QStringLiteral("listings.property = property.code"));
    SQLAddStringList(QStringList{QStringLiteral("A"), QStringLiteral("C")}, QStringLiteral("listings.status"), q.where);
  }
  // The choices offered were trimmed by readColumn, so the comparison has to allow for stored
  // values with outer blanks.
  SQLAddTrimmedStringList(suburbs, byDistrict ? QStringLiteral("property.district") : QStringLiteral("property.suburb"),
                          q.where);
  // The where text is taken last, once every condition has been added, so that its parameters
  // agree with what bindTo binds later.
  q.sql = (listingsOnly ? QStringLiteral("select distinct property.street from property, listings")
                        : QStringLiteral("select distinct property.street from property")) +
          q.where.whereText();
  return q;
}

QStringList readStreets(const TStreetsQuery &query) {
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(query.sql);
  // Binding comes after setSql and before readColumn opens the query.
  query.where.bindTo(q);
  return readColumn(q);
}

QString areaEntry(const QString &area) { return QLatin1String(kAreaPrefix) + area; }

std::optional<QString> areaOfEntry(const QString &entry) {
  // Only area entries begin with a blank: the street query trims what it reads.
  if (!entry.startsWith(QLatin1Char(' ')))
    return std::nullopt;
  // Only the leading blank was tested; the cut is by the prefix's length, so " Area: North" gives
  // "North".
  return entry.mid(int(qstrlen(kAreaPrefix)));
}

QStringList readAreaNames() {
  db::Table areas(QStringLiteral("AREAS"));
  areas.open();
  QStringList names;
  for (areas.first(); !areas.eof(); areas.next())
    names << areas.field(QStringLiteral("Area")).asString();
  return names;
}

std::optional<QStringList> readAreaStreets(const QString &area) {
  db::Table areas(QStringLiteral("AREAS"));
  areas.open();
  // No value means there is no such area, which a caller can tell from an area saved with no
  // streets.
  if (!areas.locate(QStringLiteral("Area"), area))
    return std::nullopt;
  QStringList streets;
  AddStrings(streets, areas.field(QStringLiteral("Streets")).asString());
  return streets;
}

void saveArea(const QString &area, const QStringList &streets) {
  db::Table areas(QStringLiteral("AREAS"));
  areas.open();
  // A successful locate leaves the table on the area's row, which edit then changes. Only a new
  // row needs its name set.
  if (areas.locate(QStringLiteral("Area"), area)) {
    areas.edit();
  } else {
    areas.append();
    areas.field(QStringLiteral("Area")).setAsString(area);
  }
  // The stored list is replaced as a whole, not merged, and nothing is saved until the post below.
  areas.field(QStringLiteral("Streets")).setAsString(StringListToMemo(streets));
  areas.post();
}

// ---- Prices

void applyGalleryPrices(TNumRange &listRange, std::int32_t listFrom, std::int32_t listTo, bool withBelow100,
                        TNumRange &saleRange, std::int32_t saleFrom, std::int32_t saleTo) {
  applyPriceBoxes(listRange, listFrom, listTo, withBelow100);
  // The wish for prices below 100 concerns listings only, so the sale range passes false.
  applyPriceBoxes(saleRange, saleFrom, saleTo, false);
}

}  // namespace kivo
