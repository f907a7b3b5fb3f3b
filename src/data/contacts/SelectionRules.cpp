// The selection dialogs' rules, without widgets.
#include "data/contacts/SelectionRules.h"

#include "data/core/SCodeF.h"
#include "db/Table.h"

#include <algorithm>
#include <limits>

namespace kivo {

namespace SelectionRules {

// Maps what the user picks in a selection dialog to the values that are stored, and stored values
// back to what the dialog shows. For code lists, the rows from readCodeChoiceRows become lines and
// keys in codeChooserLines, isLineChosen places each line, and codeFromChosenLine cuts the code
// out again, so the layout of a line and the cutting must change together. The bedroom and price
// functions write a TNumRange, and the activity ones give date texts and flags. Apart from the
// shared code table, whose index and range are changed, the functions work only on their
// arguments.
const QString kLineGap = QStringLiteral("    ");

// Keying, matching and cutting all ask this, so a list added here changes in all three. The
// comparison is case-sensitive: "style" would be handled as a list with the code last.
bool keepsWholeLine(const QString &typeId) {
  return typeId == QLatin1String("STYLE") || typeId == QLatin1String("LOCATION");
}

// The pattern is fixed, so 5 March 2024 gives "05/03/2024" on any locale; an invalid date gives an
// empty text.
QString shortDate(const QDate &date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

}  // namespace SelectionRules

QList<CodeChoiceRow> readCodeChoiceRows(const QString &typeId) {
  db::Table &codes = CodeFunc().CodeData();
  // The range below is matched against the current index, so the index has to be in place before
  // setRange.
  if (codes.indexName() != QLatin1String("GroupDescIdx"))
    codes.setIndexName(QStringLiteral("GroupDescIdx"));
  // Equal bounds leave just the rows of this list. The range stays on the table after the return.
  codes.setRange({typeId}, {typeId});
  QList<CodeChoiceRow> rows;
  for (codes.first(); !codes.eof(); codes.next())
    rows.append({codes.field(QStringLiteral("Short")).asString(), codes.field(QStringLiteral("Description")).asString(),
                 codes.field(QStringLiteral("GroupID")).asInteger()});
  return rows;
}

bool isCodeFirstList(const QString &typeId) {
  return typeId == QLatin1String("LSTAT") || typeId == QLatin1String("BSTATUS") || typeId == QLatin1String("CONTTYPE");
}

QString codeChooserCaption(const QString &typeId) {
  static const QList<std::pair<QLatin1String, QString>> captions{
      {QLatin1String("LOOKFOR"), QStringLiteral("Select Buyer Requires")},
      {QLatin1String("CATEGORY"), QStringLiteral("Select Categories")},
      {QLatin1String("STYLE"), QStringLiteral("Select Styles")},
      {QLatin1String("LOCATION"), QStringLiteral("Select Locations")},
      {QLatin1String("LSTAT"), QStringLiteral("Select Listing Status")},
      {QLatin1String("BSTATUS"), QStringLiteral("Select Buyer / Contact Status")},
      {QLatin1String("CONTTYPE"), QStringLiteral("Select A Buyer Type")},
      {QLatin1String("LISTTYPE"), QStringLiteral("Select Listing Types")},
  };
  for (const auto &[type, caption] : captions)
    if (typeId == type)
      return caption;
  return QString();
}

QList<CodeChoiceLine> codeChooserLines(const QString &typeId, const QList<CodeChoiceRow> &rows) {
  const bool codeFirst = isCodeFirstList(typeId);
  const bool byDescription = SelectionRules::keepsWholeLine(typeId);
  QList<CodeChoiceLine> lines;
  for (const CodeChoiceRow &row : rows) {
    // A code of nothing but blanks counts as missing.
    const bool noCode = row.shortCode.trimmed().isEmpty();
    // Such a line would start with blanks, and its first four characters would give back no code.
    if (codeFirst && noCode)
      continue;
    CodeChoiceLine line;
    // This key is what isKeyChosen looks for in the caller's list; it is neither trimmed nor
    // shortened.
    line.key = (byDescription || noCode) ? row.description : row.shortCode;
    line.line = codeFirst ? row.shortCode + SelectionRules::kLineGap + row.description
                          : row.description + SelectionRules::kLineGap + row.shortCode;
    lines.append(line);
  }
  return lines;
}

bool isKeyChosen(const QString &key, const QStringList &chosen) { return chosen.contains(key, Qt::CaseInsensitive); }

// For STYLE, a row "Colonial" with code "COL" has the key "Colonial" but is stored as "Colonial
// COL", so the key alone would not find it again. Trimming matters for a row without a code, whose
// line ends in the gap.
bool isLineChosen(const QString &typeId, const CodeChoiceLine &line, const QStringList &chosen) {
  return isKeyChosen(line.key, chosen) ||
         (SelectionRules::keepsWholeLine(typeId) && isKeyChosen(line.line.trimmed(), chosen));
}

// The four blanks of kLineGap fill up codes shorter than four characters, so the cut does not
// reach the description: "Family Home    FH" ends in "  FH" and gives "FH". A code longer than
// four characters comes back cut.
QString codeFromChosenLine(const QString &typeId, const QString &line) {
  if (SelectionRules::keepsWholeLine(typeId))
    return line.trimmed();
  if (isCodeFirstList(typeId))
    return line.left(4).trimmed();
  return line.right(4).trimmed();
}

// ---- Bedrooms

int bedroomsEntry(const TNumRange &range) {
  // Tested first because applyBedroomsEntry leaves the old From and To in a range it makes
  // inactive.
  if (range.Active == 0)
    return 0;
  if (range.From == 1 && range.To == 1)
    return 1;
  // The numbers follow the order of the table in applyBedroomsEntry, not the size of the range: 1
  // to 2 is entry 3, and 2 to 2 is entry 2.
  if (range.From == 1 && range.To == 2)
    return 3;
  if (range.From == 2 && range.To == 2)
    return 2;
  if (range.From == 2 && range.To == 3)
    return 4;
  if (range.From == 3 && range.To == 4)
    return 5;
  // From alone decides here, so 4 to 5 shows as entry 6 just as 4 to 9 does.
  if (range.From == 4)
    return 6;
  return 7;
}

void applyBedroomsEntry(TNumRange &range, int entry, bool withUndefined, int customFrom, int customTo) {
  // Set before the early return, so an inactive range records the wish as well.
  range.Mode = withUndefined ? 2 : 1;
  if (entry == 0) {
    range.Active = 0;
    return;
  }
  // Entry n uses element n - 1, so entry 4 gives 2 to 3. The order must match the numbers
  // bedroomsEntry returns.
  static const std::pair<int, int> fixed[] = {{1, 1}, {2, 2}, {1, 2}, {2, 3}, {3, 4}, {4, 9}};
  range.Active = 1;
  if (entry >= 1 && entry <= 6) {
    range.From = fixed[entry - 1].first;
    range.To = fixed[entry - 1].second;
  } else {
    range.From = customFrom;
    range.To = customTo;
  }
}

// ---- Price

std::optional<qint64> wholeNumber(const QString &text) {
  bool ok = false;
  // Empty text, "4.5" and numbers beyond 64 bits all leave ok false; " 450 " gives 450.
  const qint64 n = text.trimmed().toLongLong(&ok);
  if (!ok)
    return std::nullopt;
  return n;
}

QString notAWholeNumberMessage(const QString &text) {
  return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// With addThousands, 450 becomes 450000, while 10000 is already at the limit and stays.
qint64 priceInThousands(qint64 price, bool addThousands) {
  // A number this small is taken as thousands; one that large cannot grow past 64 bits.
  if (addThousands && price < 10000 && price > std::numeric_limits<qint64>::min() / 1000)
    return price * 1000;
  return price;
}

qint64 priceToByPercent(qint64 from, int percent) {
  // The buttons' percentages are small and positive, so To is at least From: a From at the top
  // answers the top, and any other From is far too small to overflow once multiplied.
  if (from >= kHighestPrice)
    return kHighestPrice;
  // A very low negative From is raised to this floor, where a percentage of up to 256 still
  // multiplies within 64 bits.
  const qint64 f = std::max(from, std::numeric_limits<qint64>::min() / 256);
  // Multiplying before dividing keeps the precision: 200000 at 10 per cent gives 220000. Fractions
  // are dropped, so 999 at 5 per cent gives 1048.
  return std::min(f + static_cast<qint64>(percent) * f / 100, kHighestPrice);
}

void widenPriceRange(qint64 &from, qint64 &to, qint64 step) {
  from -= step;
  to += step;
  if (from < 0)
    from = 0;
  if (to > kHighestPrice)
    to = kHighestPrice;
  // Shrinking 10000 to 12000 by 2000 crosses the ends to 12000 and 10000; taking the step back
  // from To makes both 12000.
  if (from > to) {
    to -= step;
    from = to;
  }
}

void applyPriceBoxes(TNumRange &range, std::int32_t from, std::int32_t to, bool withBelow100) {
  range.Mode = withBelow100 ? 3 : 1;
  range.From = from;
  range.To = to;
  // From and To are stored even when the range is inactive.
  range.Active = (from == 0 && to == kHighestPrice) ? 0 : 1;
}

// ---- Activity

std::pair<QDate, QDate> activityPickersFor(ActivityWithin within, const QDate &today) {
  // AnyTime and DateRange keep both dates at today; each preset moves just one end.
  QDate from = today;
  QDate to = today;
  switch (within) {
  case ActivityWithin::LastYear: from = today.addDays(-365); break;
  case ActivityWithin::LastMonth: from = today.addDays(-31); break;
  case ActivityWithin::LastWeek: from = today.addDays(-8); break;
  case ActivityWithin::Last3Days: from = today.addDays(-3); break;
  case ActivityWithin::Next3Days: to = today.addDays(3); break;
  case ActivityWithin::NextWeek: to = today.addDays(8); break;
  case ActivityWithin::NextMonth: to = today.addDays(31); break;
  case ActivityWithin::NextYear: to = today.addDays(365); break;
  case ActivityWithin::AnyTime:
  case ActivityWithin::DateRange: break;
  }
  return {from, to};
}

std::pair<QString, QString> activityDates(ActivityWithin within, const QDate &today, const QDate &pickFrom,
                                          const QDate &pickTo) {
  using SelectionRules::shortDate;
  switch (within) {
  case ActivityWithin::AnyTime: return {};
  case ActivityWithin::LastYear:
  case ActivityWithin::LastMonth:
  case ActivityWithin::LastWeek:
  case ActivityWithin::Last3Days:
    // The written end lies one day past the picker's: LastWeek on 15/03/2024 gives 07/03/2024 to
    // 16/03/2024.
    return {shortDate(activityPickersFor(within, today).first), shortDate(today.addDays(1))};
  case ActivityWithin::Next3Days:
  case ActivityWithin::NextWeek:
  case ActivityWithin::NextMonth:
  case ActivityWithin::NextYear:
    // Mirrored for the future: NextWeek on 15/03/2024 gives 14/03/2024 to 23/03/2024.
    return {shortDate(today.addDays(-1)), shortDate(activityPickersFor(within, today).second)};
  case ActivityWithin::DateRange: return {shortDate(pickFrom), shortDate(pickTo)};
  }
  return {};
}

QString activityCompletedFlag(int entry) {
  switch (entry) {
  case 1: return QStringLiteral("N");
  case 2: return QStringLiteral("Y");
  default: return QString();
  }
}

void setActivityUse(TActivityCriteria &c) {
  // Call this after the other criteria are filled in. The start date stands for both dates, as a
  // preset gives two texts or none.
  const bool any = !c.Listing.isEmpty() || !c.TypeID.isEmpty() || !c.Completed.isEmpty() || !c.DateFrom.isEmpty() ||
                   !c.Description.isEmpty();
  c.Use = any ? QStringLiteral("Y") : QString();
}

// ---- Fax and e-mail, label groups

int faxEmailModeOf(int entry) { return (entry == 1 || entry == 2) ? entry : 0; }

std::optional<int> labelGroupId(const QString &groupCode) {
  bool ok = false;
  // Skips the six characters of "Group:" without comparing them: "Group:12" gives 12, and "Group:"
  // alone gives none.
  const int id = groupCode.mid(6).trimmed().toInt(&ok);
  if (!ok)
    return std::nullopt;
  return id;
}

QString labelGroupAnswer(const QStringList &shorts) {
  QStringList codes;
  // Each text is taken by value because remove changes it in place; "A*" and "B" give "A,B".
  for (QString s : shorts)
    codes << s.remove(QLatin1Char('*'));
  return codes.join(QLatin1Char(','));
}

}  // namespace kivo
