// A window that runs an event and keeps a history of its runs: the base of the scheduled
// read-in's window. This form runs the event when a number of minutes has passed since the last
// run ended; TfTimeEventAt runs it at listed times of day instead.
//
// Runs never nest: while DoEvent works (and lets the timer fire), "Update Now" is disabled and
// a run asked for meanwhile is run once, right after the current one ends.
//
// The clock is injectable, so the schedule can be driven by a test: the forms read the time only
// through Now() and work in whole seconds.
#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace kivo {

class TfTimeEvent : public QDialog {
  Q_OBJECT
public:
  using Clock = std::function<QDateTime()>;

  explicit TfTimeEvent(QWidget *parent = nullptr, Clock clock = {});
  ~TfTimeEvent() override;

  // Runs the event now (or, while a run is going on, once after it).
  void RunEvent();
  void SetStatusMessage(const QString &text);
  QDateTime Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
  bool Running() const { return m_running; }
  int RunCount() const { return m_runCount; }
  // One beat of Timer1 (every 200 ms).
  virtual void TimerTick();

  // "hh:mm:ss" of a number of seconds (0 below 0).
  static QString SecondsText(qint64 seconds);

protected:
  // Does the work; returns a status text, empty for a run without problems.
  virtual QString DoEvent(const QDateTime &lastStart) = 0;
  // The picture of a history row: a run without problems or with a status text.
  virtual QIcon HistoryIcon(bool withProblems) const;
  // Called as each run ends, before a run asked for meanwhile starts.
  virtual void RunEnded(const QDateTime &start, const QDateTime &end) {
    Q_UNUSED(start);
    Q_UNUSED(end);
  }
  // Asks for one more run once the current one has ended.
  void RunAfter() { m_runAfter = true; }

  QLabel *lTimeToNextUpload = nullptr;
  QLabel *lMinutesCaption = nullptr;
  QSpinBox *seMinutes = nullptr;
  QLabel *lMessage = nullptr;
  QPushButton *bEventNow = nullptr;
  QTreeWidget *lvHistory = nullptr;
  QTimer *Timer1 = nullptr;
  QVBoxLayout *m_body = nullptr;  // descendants add their controls here

private:
  void runOnce();
  void showHistoryStatus(QTreeWidgetItem *item);

  Clock m_clock;
  int m_runCount = 0;
  QDateTime m_lastStart;  // invalid before the first run
  QDateTime m_lastEnd;
  bool m_running = false;
  bool m_runAfter = false;
};

}  // namespace kivo
