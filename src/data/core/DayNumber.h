// Dates and times as day numbers: days since 30 December 1899, the time of day as the fraction of
// a day (the form the stored date-time numbers such as LISTINGS.CustomSort keep).
#pragma once

#include <QDate>
#include <QTime>

namespace kivo {

// A null time counts as midnight.
inline double DayNumberOf(const QDate &date, const QTime &time = QTime()) {
  const double day = double(QDate(1899, 12, 30).daysTo(date));
  return time.isValid() ? day + time.msecsSinceStartOfDay() / 86400000.0 : day;
}

}  // namespace kivo
