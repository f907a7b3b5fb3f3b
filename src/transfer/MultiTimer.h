// Named stopwatches, as long read-ins time their steps.
//
//   TMultiTimer timer;
//   timer.StartTimer("Listings");
//   ...
//   const double seconds = timer.StopTimer("Listings");   // also kept: StoppedTime("Listings")
//
// Starts are kept as "<name>_start" (the monotonic clock in milliseconds, as decimal text) and the
// last measured times as "<name>_stop" (seconds). The clock is 64-bit: a machine up for longer than
// 24.8 days reads the right spans (a 32-bit millisecond count would have wrapped).
#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace kivo {

class TMultiTimer {
public:
  // Milliseconds of a clock that only moves forward.
  using Clock = std::function<qint64()>;
  // On the system's monotonic clock.
  TMultiTimer();
  // On another clock (tests).
  explicit TMultiTimer(Clock clock);

  // Remembers now under Name's start, replacing an earlier start.
  void StartTimer(const QString &Name);
  // Seconds since Name's start, rounded to two decimals; 0 when Name was never started.
  double Elapsed(const QString &Name) const;
  // Elapsed(Name), kept as Name's stopped time and returned. The start stays: a timer may be
  // stopped again later.
  double StopTimer(const QString &Name);
  // The time kept by the last StopTimer(Name) as text; empty when it was never stopped.
  QString StoppedTime(const QString &Name) const;

  // The name=value pairs as kept.
  const QMap<QString, QString> &Values() const { return m_values; }

private:
  Clock m_clock;
  QMap<QString, QString> m_values;
};

}  // namespace kivo
