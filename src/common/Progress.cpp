/*
 * Keeps the latest progress report under a mutex and hands readers a copy of it.
 */
#include "common/Progress.h"

#include <QMutexLocker>

namespace kivo {

NullProgress &NullProgress::instance() {
  static NullProgress nothing;
  return nothing;
}

void ProgressState::report(qint64 done, qint64 total, const QString &text) {
  {
    QMutexLocker lock(&mutex_);
    last_.done = done;
    last_.total = total;
    if (!text.isNull())
      last_.text = text;
  }
  // The lock is released first: an override calling snapshot() would otherwise deadlock on the
  // non-recursive mutex.
  changed();
}

void ProgressState::setText(const QString &text) {
  {
    QMutexLocker lock(&mutex_);
    last_.text = text;
  }
  changed();
}

ProgressState::Snapshot ProgressState::snapshot() const {
  QMutexLocker lock(&mutex_);
  return last_;
}

}  // namespace kivo
