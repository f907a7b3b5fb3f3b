// Runs long work (a job) while its window keeps painting and its Cancel is heard.
//
// The work itself is headless and takes a ProgressSink& (common/Progress.h); the screen hands it
// here with the window that shows it:
//
//   GroupZipOutcome made;
//   const JobEnd end = runJob(pleaseWaitView(QStringLiteral("Compressing")), [&](ProgressSink &progress) {
//     made = MakeGroupZip(group, zipPath, workFolder, progress);  // the snapshot on the worker's own connection
//   });
//   if (end == JobEnd::Cancelled) ...
//
// runJob runs the job on a worker thread and waits in a local event loop. The job must not touch
// a widget, the dialogs service, or a dataset the GUI thread's shared data modules own: questions
// go before or after it. Work that cannot be parted from those goes to runJobHere instead.
#pragma once

#include "common/Progress.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QWidget;

namespace kivo {

using Job = std::function<void(ProgressSink &progress)>;
enum class JobEnd { Finished, Cancelled };

// What the job's window is. Everything optional.
struct JobView {
  QWidget *window = nullptr;  // shown (modal) while the job runs, hidden after, when set
  // Called on the GUI thread with the latest report: at most every 50 ms, and once when the job ends.
  std::function<void(const ProgressState::Snapshot &)> show;
  QList<QAbstractButton *> cancelButtons;  // clicking any of them cancels (the window's close box too)
  // The window handles its Cancel, close box and Escape itself (it asks first, say, and the job
  // checks its answer): the runner shows it and lets its input through but leaves those alone.
  bool windowCancelsItself = false;
  // A window the view made itself (pleaseWaitView): kept as long as a copy of the view lives and
  // deleted with the last one. Empty for a window the caller owns.
  std::shared_ptr<QWidget> ownedWindow;
};

// Runs `job` on a worker thread and waits in a local event loop, so every window keeps painting.
// The worker opens its own database connections on first use (db::connection in that thread) and
// the runner closes them when the job ends. An exception the job throws is rethrown here, on the GUI
// thread, after the window is hidden. Returns Cancelled when the sink was cancelled (whatever the job
// did after) and the job did not take it back (ProgressSink::resume), Finished otherwise. Without a window the user's
// input waits until the job ends (with either runner).
JobEnd runJob(const JobView &view, const Job &job);

// The same on the GUI thread, for work bound to this thread's shared data modules (a job that must use
// them, or asks questions mid-way): each report lets the window paint and the Cancel be clicked
// (the only event pumping left outside a modal loop). A job that asks "stop?" on a cancel and
// hears "No" calls progress.resume() and goes on; it then ends Finished. Prefer runJob.
JobEnd runJobHere(const JobView &view, const Job &job);

// The cancellable "Please Wait...." window (TfPleaseWaitCancel) as a job's view: `caption` is its
// title, the bar shows done of total, the status line the report's text, with the time so far;
// Cancel, Escape, Space or Enter and the close box cancel.
JobView pleaseWaitView(const QString &caption);
// The plain please-wait bar (TPleaseWait), no Cancel: for short work that cannot stop half-way.
// `caption` is its title, "Please Wait . . . " when empty.
JobView plainPleaseWaitView(const QString &caption = QString());

}  // namespace kivo
