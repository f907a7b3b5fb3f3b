// The report chooser's rules that need no window: which category tabs a caller's letters give, the
// catalogue query with the office's suitability condition, and the listing-activity calendar that
// calendar reports read (one month grid of 5 rows by 7 columns a listing and month).
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivo {

// The captions of the categories whose letter occurs in `categories` (case-sensitive), in the
// catalogue's order whatever the order of the letters.
QStringList ReportTabCaptions(const QString &categories);

// The catalogue query of `table`: displayed rows, plus, when the office is of some but not all
// kinds of business, only the reports suitable for one of its kinds.
QString BuildReportSQL(const QString &table, bool residential, bool rural, bool commercial);

// One cell of a month grid: column 1 (Sunday) to 7, row 1 to 5, day 0 for a blank cell. A month
// that does not fit five rows puts its last days into the blank cells before the 1st.
struct CalendarCell {
  int col = 0;
  int row = 0;
  int day = 0;
  bool operator==(const CalendarCell &) const = default;
};
QList<CalendarCell> CalendarMonthCells(int year, int month);

// A day's descriptions, joined by "; "; an empty (or blank) old text is replaced. Cut to the
// 200 characters the table holds.
QString JoinCalendarDescription(const QString &old, const QString &description);

struct CalendarEntry {
  int listing = 0;
  QDate date;
  QString description;
};

// Rebuilds the calendar table (CALENDAR) from scratch: every old row goes, then each entry's
// listing gets the grid of its month (once) and the entry's text in the cell of its day.
void BuildListingCalendar(const QList<CalendarEntry> &entries);

}  // namespace kivo
