// The rules behind the selection dialogs of the Contact Database and the Gallery, apart from
// their widgets: which lines a code chooser shows and which code each line gives back, the
// bedroom entries, the price box arithmetic and the activity date presets.
//
//   QList<CodeChoiceLine> lines = codeChooserLines("BSTATUS", readCodeChoiceRows("BSTATUS"));
//   QString code = codeFromChosenLine("LOOKFOR", "Family Home    FH");     // "FH"
//   TNumRange beds;  applyBedroomsEntry(beds, 4, false, 0, 0);            // 2 to 3, Mode 1
//   auto [from, to] = activityDates(ActivityWithin::LastWeek, today, {}, {});
//
// Codes of the code-first lists are the first four characters of a line, the others the last
// four; STYLE and LOCATION keep the whole line, so their stored values are the line itself.
#pragma once

#include "data/contacts/ContactSelection.h"
#include "data/core/StdDB.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kivo {

// ---- Code choosers

// One CODEDATA row of a list, in the list's order (group, then description).
struct CodeChoiceRow {
  QString shortCode;
  QString description;
  int groupId = 0;
};

// What a chooser shows for one row: the line, and the key by which the caller's list selects it.
struct CodeChoiceLine {
  QString key;
  QString line;
};

// The rows of the list `typeId` in group-then-description order, read through the code-list
// service's CODEDATA table. DbError when it cannot be read.
QList<CodeChoiceRow> readCodeChoiceRows(const QString &typeId);

// LSTAT, BSTATUS and CONTTYPE show the code before the description.
bool isCodeFirstList(const QString &typeId);
// The chooser's caption for the list; empty for a list without one (the caption stays).
QString codeChooserCaption(const QString &typeId);
// The lines of the rows, in their order. A code-first list skips rows without a code; STYLE,
// LOCATION and rows without a code are keyed by their description, the others by their code.
QList<CodeChoiceLine> codeChooserLines(const QString &typeId, const QList<CodeChoiceRow> &rows);
// True when `chosen` holds the key, compared without regard to case.
bool isKeyChosen(const QString &key, const QStringList &chosen);
// True when the line belongs on the chosen side: its key is in `chosen`, or, for STYLE and
// LOCATION, whose answers are whole lines, the trimmed line itself is (so an answer reopens
// as it was chosen).
bool isLineChosen(const QString &typeId, const CodeChoiceLine &line, const QStringList &chosen);
// The code a chosen line gives back: STYLE and LOCATION the whole line, a code-first list its
// first four characters, any other its last four; trimmed of blanks.
QString codeFromChosenLine(const QString &typeId, const QString &line);

// ---- Bedrooms

// The entry of "Select the number of bedrooms" that shows the range: 0 "Any - Don't Care" for an
// inactive range, 1 to 6 for the fixed choices, 7 "Custom" for every other range.
int bedroomsEntry(const TNumRange &range);
// Writes the chosen entry into the range; entry 7 takes `customFrom` and `customTo`. Mode 2 when
// contacts or properties without a number are wanted too, else 1.
void applyBedroomsEntry(TNumRange &range, int entry, bool withUndefined, int customFrom, int customTo);

// ---- Price

constexpr qint64 kHighestPrice = 999999999;

// A whole number of a box, or none for text that is not one (blanks around it allowed).
std::optional<qint64> wholeNumber(const QString &text);
// The message for a box whose text is no whole number.
QString notAWholeNumberMessage(const QString &text);
// Leaving a price box: with "Add ,000" ticked a number below 10000 is taken in thousands.
qint64 priceInThousands(qint64 price, bool addThousands);
// The percentage buttons: From plus `percent` per cent of it, at most kHighestPrice. Computed in
// 64 bits, so a From near the top cannot overflow.
qint64 priceToByPercent(qint64 from, int percent);
// "Increase the Price Range" (step 2000) and "Decrease the Price Range" (step -2000): the range
// widens by the step on both sides, stays within 0 and kHighestPrice, and when it has shrunk to
// nothing both ends meet where To was.
void widenPriceRange(qint64 &from, qint64 &to, qint64 step);
// OK: Mode 3 when buyers with a price below 100 are wanted too, else 1; inactive exactly when the
// range is the whole 0 to kHighestPrice.
void applyPriceBoxes(TNumRange &range, std::int32_t from, std::int32_t to, bool withBelow100);

// ---- Activity

// The entries of "Activity Date Within", in order.
enum class ActivityWithin {
  AnyTime,
  LastYear,
  LastMonth,
  LastWeek,
  Last3Days,
  Next3Days,
  NextWeek,
  NextMonth,
  NextYear,
  DateRange,
};

// The two pickers after choosing a preset: both today, then the first back by 365, 31, 8 or 3 days
// for the "Last" entries and the second on by 3, 8, 31 or 365 days for the "Next" entries.
std::pair<QDate, QDate> activityPickersFor(ActivityWithin within, const QDate &today);
// The date texts written on OK: none for "Any Time"; the "Last" entries up to tomorrow, the
// "Next" ones from yesterday; "Date Range" the pickers' dates.
std::pair<QString, QString> activityDates(ActivityWithin within, const QDate &today, const QDate &pickFrom,
                                          const QDate &pickTo);
// Completed for the entries "All Activity", "Scheduled Activity", "Completed Activity".
QString activityCompletedFlag(int entry);
// Use is "Y" when any criterion is set, else empty.
void setActivityUse(TActivityCriteria &criteria);

// ---- Fax and e-mail, label groups

// Modes of the three entries "No Selection", "Must have ...", "Must NOT have ...": 0, 1, 2.
int faxEmailModeOf(int entry);
// The GroupId of a label-group code "Group:" + GroupId; none when the rest is no whole number.
std::optional<int> labelGroupId(const QString &groupCode);
// The chosen labels' codes as comma text, every "*" removed.
QString labelGroupAnswer(const QStringList &shorts);

}  // namespace kivo
