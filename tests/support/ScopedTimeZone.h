// The process's local time zone set for one test and put back when the guard goes:
//
//   kivo::test::ScopedTimeZone zone("Pacific/Auckland");   // daylight saving from late September
//   ASSERT_TRUE(zone.isValid());
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <QtGlobal>

#include <ctime>

namespace kivo::test {

class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char *zone)
      : hadZone_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")), valid_(QTimeZone(zone).isValid()) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadZone_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone &) = delete;
  ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

  // False when this machine has no data for the zone.
  bool isValid() const { return valid_; }

private:
  bool hadZone_;
  QByteArray saved_;
  bool valid_;
};

}  // namespace kivo::test
