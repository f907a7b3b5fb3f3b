// A progress sink for tests of long work: keeps every report and each new text, and cancels the
// work once it has done `cancelAt` units (-1: never) or once `goOn` answers false.
//
//   kivo::test::RecordingProgress progress(1);   // stop after the first unit
//   EXPECT_FALSE(bulk.ProcessSelected(codes, step, text, {}, progress));
//   EXPECT_EQ(progress.reports.first(), qMakePair(qint64(0), qint64(3)));
#pragma once

#include "common/Progress.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

namespace kivo::test {

class RecordingProgress : public ProgressState {
public:
  explicit RecordingProgress(qint64 cancelAt = -1) : m_cancelAt(cancelAt) {}

  QList<QPair<qint64, qint64>> reports;  // (done, total) of each report, in order
  QStringList texts;                     // each text as it changed
  std::function<bool(const Snapshot &)> goOn;

protected:
  void changed() override {
    const Snapshot now = snapshot();
    reports << qMakePair(now.done, now.total);
    if (!now.text.isEmpty() && (texts.isEmpty() || texts.last() != now.text))
      texts << now.text;
    if ((m_cancelAt >= 0 && now.done >= m_cancelAt) || (goOn && !goOn(now)))
      cancel();
  }

private:
  qint64 m_cancelAt;
};

}  // namespace kivo::test
