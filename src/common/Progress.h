// How long work says how far it has come and learns that the user wants it to stop.
//
// Work that can take more than a moment (a backup, a read-in, a report's preparation, a batch of
// mail) takes a ProgressSink& and reports to it; it never shows a window, never pumps events and
// never asks which thread it runs on. The screen that starts it hands it to the runner in src/ui
// (ui/JobRunner.h), which runs it on a worker thread and carries each report to the job's window
// through queued signals; its Cancel sets the sink's flag. Tests and the command line pass
// NullProgress, or a ProgressState they cancel themselves.
//
//   void TBackupFile::Restore(ProgressSink &progress) {
//     for (qint64 i = 0; i < entries.size(); ++i) {
//       if (progress.cancelled()) return;            // stop at a point where nothing is half done
//       progress.report(i, entries.size(), entries[i].name);
//       ...
//     }
//   }
#pragma once

#include <QMutex>
#include <QString>

#include <atomic>

namespace kivo {

class ProgressSink {
public:
  virtual ~ProgressSink() = default;

  // `done` of `total` units of work are finished (`total` 0 when not known yet); `text` says what
  // is being done now, a null QString keeping the last one. Cheap enough to call per record: a
  // window shows at most a few reports a second.
  virtual void report(qint64 done, qint64 total, const QString &text = QString()) = 0;
  // Only the text changes (a new step of the same work).
  virtual void setText(const QString &text) = 0;
  // True once the user asked the work to stop. The work checks it between units and ends at the
  // next point where what it wrote is whole; it stays true from then on, unless the work takes
  // the cancel back.
  virtual bool cancelled() const = 0;
  // Takes a cancel back: work that asks the user whether to stop (on the GUI thread, under
  // runJobHere) and hears "No" goes on as if no cancel had come. Nothing for a sink that never
  // cancels.
  virtual void resume() {}
};

// Goes nowhere and never cancels.
class NullProgress final : public ProgressSink {
public:
  void report(qint64, qint64, const QString & = QString()) override {}
  void setText(const QString &) override {}
  bool cancelled() const override { return false; }
  // One shared instance for callers with nothing to show.
  static NullProgress &instance();
};

// Keeps the latest report and the cancel flag, safe to report to from one thread while another
// reads it and cancels: the runner's sink, and a test's.
class ProgressState : public ProgressSink {
public:
  struct Snapshot {
    qint64 done = 0;
    qint64 total = 0;
    QString text;
  };

  void report(qint64 done, qint64 total, const QString &text = QString()) override;
  void setText(const QString &text) override;
  bool cancelled() const override { return cancelled_.load(std::memory_order_acquire); }

  // Asks the work to stop (any thread).
  void cancel() { cancelled_.store(true, std::memory_order_release); }
  // The cancel taken back (the work's own thread): a later cancel() counts again.
  void resume() override { cancelled_.store(false, std::memory_order_release); }
  Snapshot snapshot() const;

protected:
  // Called after each change, on the reporting thread (the runner posts it to the window).
  virtual void changed() {}

private:
  mutable QMutex mutex_;
  Snapshot last_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace kivo
