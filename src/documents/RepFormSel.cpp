#include "documents/RepFormSel.h"

#include "data/ReportConst.h"
#include "db/Table.h"

#include <QLocale>
#include <QSet>

namespace kivo {

namespace RepFormSel_ {

constexpr int kDescriptionLength = 200;

}  // namespace RepFormSel_

QStringList ReportTabCaptions(const QString &categories) {
  QStringList captions;
  for (const TReportCategory &category : ReportCategories()) {
    if (categories.contains(QLatin1Char(category.Letter), Qt::CaseSensitive)) {
      captions << QString::fromLatin1(category.Caption);
    }
  }
  return captions;
}

QString BuildReportSQL(const QString &table, bool residential, bool rural, bool commercial) {
  QString sql = QStringLiteral("select %1.*, False custom from %1 where display = TRUE").arg(table);
  if ((residential && rural && commercial) || (!residential && !rural && !commercial)) {
    return sql;
  }
  QStringList terms;
  if (residential) {
    terms << QStringLiteral("Residential = TRUE");
  }
  if (rural) {
    terms << QStringLiteral("Rural = TRUE");
  }
  if (commercial) {
    terms << QStringLiteral("Commercial = TRUE");
  }
  return sql + QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QList<CalendarCell> CalendarMonthCells(int year, int month) {
  const QDate firstDay(year, month, 1);
  QList<CalendarCell> cells;
  if (!firstDay.isValid()) {
    return cells;
  }
  const int first = firstDay.dayOfWeek() % 7 + 1;  // 1 = Sunday
  const int length = firstDay.daysInMonth();
  auto weekday = [&](int day) { return QDate(year, month, day).dayOfWeek() % 7 + 1; };
  for (int row = 1; row <= 5; ++row) {
    for (int col = 1; col <= 7; ++col) {
      int day = 0;
      if (row == 1) {
        if (col >= first) {
          day = col - first + 1;
        } else if (col == 1 && length >= 30 && weekday(30) == 1) {
          day = 30;
        } else if (col == 1 && length == 31 && weekday(31) == 1) {
          day = 31;
        } else if (col == 2 && length == 31 && weekday(31) == 2) {
          day = 31;
        }
      } else {
        day = (8 - first) + (row - 2) * 7 + col;
        if (day > length) {
          day = 0;
        }
      }
      cells.append({col, row, day});
    }
  }
  return cells;
}

QString JoinCalendarDescription(const QString &old, const QString &description) {
  const QString joined = old.trimmed().isEmpty() ? description : old + QStringLiteral("; ") + description;
  return joined.left(RepFormSel_::kDescriptionLength);
}

void BuildListingCalendar(const QList<CalendarEntry> &entries) {
  db::Table calendar(QStringLiteral("CALENDAR"));
  calendar.open();
  // Rows of an earlier calendar never mix in.
  calendar.first();
  while (!calendar.isEmpty()) {
    calendar.deleteRecord();
  }
  const QStringList monthKey{QStringLiteral("Listing"), QStringLiteral("TheYear"), QStringLiteral("TheMonth")};
  QSet<QString> months;
  for (const CalendarEntry &entry : entries) {
    if (!entry.date.isValid()) {
      continue;
    }
    const int year = entry.date.year();
    const int month = entry.date.month();
    const QString key = QStringLiteral("%1/%2/%3").arg(entry.listing).arg(year).arg(month);
    if (!months.contains(key)) {
      months.insert(key);
      const QString monthName = QLocale::c().monthName(month, QLocale::LongFormat);
      for (const CalendarCell &cell : CalendarMonthCells(year, month)) {
        calendar.append();
        calendar.field(QStringLiteral("Listing")).setAsFloat(entry.listing);
        calendar.field(QStringLiteral("TheYear")).setAsInteger(year);
        calendar.field(QStringLiteral("TheMonth")).setAsInteger(month);
        calendar.field(QStringLiteral("TheCol")).setAsInteger(cell.col);
        calendar.field(QStringLiteral("TheRow")).setAsInteger(cell.row);
        calendar.field(QStringLiteral("MonthName")).setAsString(monthName);
        if (cell.day > 0) {
          calendar.field(QStringLiteral("TheDay")).setAsInteger(cell.day);
        }
        calendar.post();
      }
    }
    if (calendar.locate(monthKey + QStringList{QStringLiteral("TheDay")},
                        {double(entry.listing), year, month, entry.date.day()})) {
      calendar.edit();
      calendar.field(QStringLiteral("Description"))
          .setAsString(
              JoinCalendarDescription(calendar.field(QStringLiteral("Description")).asString(), entry.description));
      calendar.post();
    }
  }
}

}  // namespace kivo
