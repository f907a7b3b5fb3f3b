// Named stopwatches on a 64-bit monotonic clock.
#include "transfer/MultiTimer.h"

#include <QElapsedTimer>

#include <cmath>

namespace kivo {

namespace {

qint64 monotonicMs() {
  // QElapsedTimer's reference is the monotonic clock; msecsSinceReference is 64-bit.
  QElapsedTimer t;
  t.start();
  return t.msecsSinceReference();
}

QString startKey(const QString &name) { return name + QStringLiteral("_start"); }
QString stopKey(const QString &name) { return name + QStringLiteral("_stop"); }

}  // namespace

TMultiTimer::TMultiTimer() : m_clock(monotonicMs) {}

TMultiTimer::TMultiTimer(Clock clock) : m_clock(std::move(clock)) {}

void TMultiTimer::StartTimer(const QString &Name) { m_values.insert(startKey(Name), QString::number(m_clock())); }

double TMultiTimer::Elapsed(const QString &Name) const {
  bool ok = false;
  const qint64 start = m_values.value(startKey(Name)).toLongLong(&ok);
  // A name without a start gives empty text, which fails to parse. A start of exactly 0 also
  // counts as never started, so a clock passed in must not read 0 at StartTimer, or the elapsed
  // time stays 0.
  if (!ok || start == 0)
    return 0;
  const qint64 span = m_clock() - start;
  // Rounds in hundredths of a second: 1234 ms becomes 123.4, then 123, then 1.23.
  return std::round(double(span) / 1000.0 * 100.0) / 100.0;
}

double TMultiTimer::StopTimer(const QString &Name) {
  const double seconds = Elapsed(Name);
  // Fifteen significant digits keep 1.23 as "1.23"; stopping a name that was never started stores
  // "0".
  m_values.insert(stopKey(Name), QString::number(seconds, 'g', 15));
  return seconds;
}

QString TMultiTimer::StoppedTime(const QString &Name) const { return m_values.value(stopKey(Name)); }

}  // namespace kivo
