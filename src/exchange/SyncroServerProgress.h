// "Syncro Server Read in Progress": one gauge per step of the synchronisation read-in, and Cancel.
// The read-in reports to a TSyncroServerProgressState; the job runner shows the window while the
// read-in runs and hands its reports to Show, and its Cancel to the read-in.
//
//   SyncroServerProgressStart(parent);                 // made, not shown yet
//   fSyncroServerProgress->Setup("Office", counts);    // counts: -1 for "Skipping"
//   TSyncroServerProgressState state(runnerSink);      // inside the job
//   readIn.ReadDataIntoDatabase(run, state);
//   fSyncroServerProgress->Show(state.Steps());        // "1 of 12", "Task Complete"
//   SyncroServerProgressStop();
#pragma once

#include "common/Progress.h"

#include <QDialog>
#include <QList>
#include <QMutex>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kivo {

// Where the read-in stands, step by step, from its reports: a report whose text is a step's caption
// moves that step; any other text is the media line. Each report goes on to `next` (the runner's
// sink), which also answers whether the read-in was cancelled. Safe to report to from one thread
// while another reads it.
class TSyncroServerProgressState final : public ProgressSink {
public:
  struct Step {
    bool begun = false;
    qint64 done = 0;
    qint64 total = 0;
  };
  struct Steps {
    QList<Step> steps;  // by the read-in's steps: Listings, Adverts, Sales, Photos, Media, Activity
    QString mediaInfo;  // empty until the media step says what it fetches
  };

  explicit TSyncroServerProgressState(ProgressSink &next);
  void report(qint64 done, qint64 total, const QString &text = QString()) override;
  void setText(const QString &text) override;
  bool cancelled() const override { return m_next.cancelled(); }
  Steps Snapshot() const;

private:
  ProgressSink &m_next;
  mutable QMutex m_mutex;
  Steps m_steps;
};

class TfSyncroServerProgress : public QDialog {
  Q_OBJECT
public:
  explicit TfSyncroServerProgress(QWidget *parent = nullptr);

  // The server's name, and each panel's "0 of <count>" or "Skipping" (count -1).
  void Setup(const QString &serverName, const QList<int> &counts);
  // Each begun step's gauge at its rows done of its total and its label "<done> of <total>", or
  // "Task Complete" once every row is done (a step with none done yet keeps the label Setup gave
  // it); the media line once there is one.
  void Show(const TSyncroServerProgressState::Steps &steps);
  QPushButton *CancelButton() const { return m_cancel; }

protected:
  void reject() override;

private:
  struct Panel {
    QProgressBar *gauge;
    QLabel *label;
  };
  QList<Panel> m_panels;
  QLabel *m_server;
  QLabel *m_media;
  QPushButton *m_cancel;
};

extern QPointer<TfSyncroServerProgress> fSyncroServerProgress;

// Creates the window (the job runner shows it, modal, while the read-in runs).
void SyncroServerProgressStart(QWidget *parent = nullptr);
void SyncroServerProgressStop();

}  // namespace kivo
