// A TfTimeEvent that runs its event every day at the times listed in a settings file (section
// "Times", keys "0", "1", ... in list order, values in the long time format such as "7:30am").
//
// Every beat each listed time shows the time to its next occurrence; during the first minute
// after it the row shows "NOW" and the event runs once. A time whose minute passes while a run is
// going on runs once after it. A time is listed once.
#pragma once

#include "exchange/TimeEventForm.h"

#include <QTime>

#include <memory>

class QAction;
class QCloseEvent;

namespace kivo {

class IniFile;

class TfTimeEventAt : public TfTimeEvent {
  Q_OBJECT
public:
  // On the times file `timesFile`, whose times are loaded at once.
  explicit TfTimeEventAt(const QString &timesFile, QWidget *parent = nullptr, Clock clock = {});
  ~TfTimeEventAt() override;  // saves the times

  virtual void SaveTimes();
  virtual void LoadTimes();
  void TimerTick() override;

  // The listed times in list order.
  QList<QTime> Times() const;
  // Adds a time given as text ("07:30", "7:30am"); "Invalid Time" for text that is no time,
  // a message for one already listed; the times are saved. False when nothing was added.
  bool AddTime(const QString &text);
  // "Add": asks for the time, then AddTime. "Delete": removes the selected row and saves.
  void aAddTimeExecute();
  void aDeleteTimeExecute();

  // A time of day as the user or the file writes it: "7:30am", "7:30 PM", "07:30", "19:30:15";
  // invalid when it is none.
  static QTime ReadTime(const QString &text);
  // The long time format ("7:30am").
  static QString TimeText(const QTime &time);

  QTreeWidget *lvTimeEvents = nullptr;
  QAction *aAddTime = nullptr;
  QAction *aDeleteTime = nullptr;

protected:
  // A listed time that came round during the run, with no timer beat in its first minute, runs
  // once after it.
  void RunEnded(const QDateTime &start, const QDateTime &end) override;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  bool addRow(const QTime &time);
  bool confirmClose();

  std::unique_ptr<IniFile> m_times;
  bool m_closeConfirmed = false;
};

}  // namespace kivo
