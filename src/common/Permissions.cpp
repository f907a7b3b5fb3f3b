// TPermission and its one instance.
#include "common/Permissions.h"

#include "common/Useful.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>
#include <memory>

namespace kivo {

namespace {

std::unique_ptr<TPermission> g_permission;

constexpr double kMsPerDay = 86400000.0;

// A date and time as days and a fraction, the way the old date-time values counted: wall-clock
// time, so a change of daylight saving in between does not move the result.
double dayNumber(const QDateTime &dt) {
  return double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / kMsPerDay;
}

// The local time now. Each conversion to local time has the C library look at the zone file again
// (a file system call when TZ is not set), and the record rules ask for the time several times
// for every row they stamp: within one millisecond the answer is the one already made.
QDateTime localNow() {
  static thread_local qint64 lastMs = std::numeric_limits<qint64>::min();
  static thread_local QDateTime last;
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  if (ms != lastMs) {
    last = QDateTime::fromMSecsSinceEpoch(ms);
    lastMs = ms;
  }
  return last;
}

}  // namespace

TPermission::TPermission(Clock clock) : m_clock(std::move(clock)) {}

QDateTime TPermission::now() const { return m_clock ? m_clock() : localNow(); }

int TPermission::DaysSinceTransfer() const {
  if (!LastTransfer.isValid())
    return 0;
  return RoundHalfEven(dayNumber(now()) - dayNumber(LastTransfer));
}

bool TPermission::GalleryAllowed() const {
  if (!LastTransfer.isValid())
    return true;
  const QDateTime current = now();
  if (dayNumber(current) - dayNumber(LastTransfer) <= 14.0)
    return true;
  const QDate today = current.date();
  return today.weekNumber() == 1 && today.day() <= 20;
}

TPermission *UserPermission() { return g_permission.get(); }

TPermission &CreateUserPermission(TPermission::Clock clock) {
  g_permission = std::make_unique<TPermission>(std::move(clock));
  g_permission->Rights = TPermission::ModifyListings | TPermission::ModifyContacts;
  return *g_permission;
}

void FreeUserPermission() { g_permission.reset(); }

bool ChangeDateStampingOn() { return !g_permission || g_permission->StampChangeDate; }

}  // namespace kivo
