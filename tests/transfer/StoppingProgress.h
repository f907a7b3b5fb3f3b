// A progress sink for tests of long work: keeps every report and asks the work to stop once a
// given number of units is reported done (the user's Cancel at that point).
#pragma once

#include "common/Progress.h"

#include <QList>

namespace kivo::test {

class StoppingProgress : public ProgressState {
public:
  // Cancels when `done` reaches `stopAt`; a negative value never cancels.
  explicit StoppingProgress(qint64 stopAt = -1) : stopAt_(stopAt) {}

  // Each report's done and total, in order.
  QList<QPair<qint64, qint64>> reports;

protected:
  void changed() override {
    const Snapshot now = snapshot();
    if (reports.isEmpty() || reports.last() != qMakePair(now.done, now.total))
      reports << qMakePair(now.done, now.total);
    if (stopAt_ >= 0 && now.done >= stopAt_)
      cancel();
  }

private:
  qint64 stopAt_;
};

}  // namespace kivo::test
