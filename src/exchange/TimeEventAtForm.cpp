/*
 * Replaces the fixed interval of TfTimeEvent with a list of daily times. The base class's timer
 * calls TimerTick, which works out how far each row is from its time; a row entering its first
 * minute is marked "NOW" and RunEvent is called. That text is more than display: it records that
 * the occurrence has been dealt with, and RunEnded reads and sets it for times that passed during
 * a long run. Each row holds its time as a QTime for the arithmetic and as the text SaveTimes
 * writes out.
 */
#include "exchange/TimeEventAtForm.h"

#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/IniFile.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace kivo {

namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;
// Remaining time below this: the time is still to come; from it on, its first minute is running.
constexpr int kFirstMinuteFrom = kSecondsPerDay - 60;
const char *const kTimesSection = "Times";
const char *const kNowText = "NOW";

}  // namespace

// The minutes box plays no part in this form's TimerTick, so it is hidden. LoadTimes comes last
// because it fills the list made above; called from a constructor, it is this class's version even
// if a subclass overrides it.
TfTimeEventAt::TfTimeEventAt(const QString &timesFile, QWidget *parent, Clock clock)
    : TfTimeEvent(parent, std::move(clock)), m_times(std::make_unique<IniFile>(timesFile)) {
  setObjectName(QStringLiteral("fTimeEventAt"));
  setWindowTitle(QStringLiteral("fTimeEventAt"));
  lMinutesCaption->hide();
  seMinutes->hide();
  auto *row = new QHBoxLayout;
  lvTimeEvents = new QTreeWidget(this);
  lvTimeEvents->setObjectName(QStringLiteral("lvTimeEvents"));
  lvTimeEvents->setRootIsDecorated(false);
  lvTimeEvents->setHeaderLabels({QStringLiteral("Event Time"), QStringLiteral("Time Remaining")});
  lvTimeEvents->setColumnWidth(0, 100 * logicalDpiX() / 96);
  lvTimeEvents->setColumnWidth(1, 100 * logicalDpiX() / 96);
  row->addWidget(lvTimeEvents, 1);
  auto *buttons = new QVBoxLayout;
  aAddTime = new QAction(QStringLiteral("Add"), this);
  aAddTime->setObjectName(QStringLiteral("aAddTime"));
  aDeleteTime = new QAction(QStringLiteral("Delete"), this);
  aDeleteTime->setObjectName(QStringLiteral("aDeleteTime"));
  aDeleteTime->setEnabled(false);
  for (QAction *action : {aAddTime, aDeleteTime}) {
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setObjectName(QStringLiteral("b") + action->objectName().mid(1));
    button->setMinimumWidth(80);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  row->addLayout(buttons);
  m_body->addLayout(row);
  connect(aAddTime, &QAction::triggered, this, [this] { aAddTimeExecute(); });
  connect(aDeleteTime, &QAction::triggered, this, [this] { aDeleteTimeExecute(); });
  connect(lvTimeEvents, &QTreeWidget::itemSelectionChanged, this,
          [this] { aDeleteTime->setEnabled(!lvTimeEvents->selectedItems().isEmpty()); });
  LoadTimes();
}

TfTimeEventAt::~TfTimeEventAt() {
  try {
    SaveTimes();
  } catch (const std::exception &) {
    // Nothing to tell anyone any more: the window is going.
  }
}

// Takes the first format that matches the whole text. Lower case without spaces reduces the
// spellings to try: "7:30 PM" becomes "7:30pm" and gives 19:30, "7pm" falls through to the third
// format and "19:30:15" to the last. The C locale keeps am and pm independent of the user's
// language.
QTime TfTimeEventAt::ReadTime(const QString &text) {
  const QString t = text.trimmed().toLower().remove(QLatin1Char(' '));
  const QLocale c = QLocale::c();
  for (const char *format : {"h:mmap", "h:mm:ssap", "hap", "h:mm", "h:mm:ss"}) {
    const QTime time = c.toTime(t, QString::fromLatin1(format));
    if (time.isValid())
      return time;
  }
  return QTime();
}

// SaveTimes writes this text and LoadTimes reads it back through ReadTime, so the long time format
// has to be one that ReadTime understands.
QString TfTimeEventAt::TimeText(const QTime &time) {
  return QLocale::c().toString(time, FormatSettings().LongTimeFormat);
}

QList<QTime> TfTimeEventAt::Times() const {
  QList<QTime> times;
  for (int i = 0; i < lvTimeEvents->topLevelItemCount(); ++i)
    times << lvTimeEvents->topLevelItem(i)->data(0, Qt::UserRole).toTime();
  return times;
}

bool TfTimeEventAt::addRow(const QTime &time) {
  // Whole minutes as the user gives them; seconds of a file written elsewhere are kept.
  if (Times().contains(time))
    return false;
  auto *item = new QTreeWidgetItem({TimeText(time), QString()});
  item->setData(0, Qt::UserRole, time);
  lvTimeEvents->addTopLevelItem(item);
  return true;
}

void TfTimeEventAt::LoadTimes() {
  lvTimeEvents->clear();
  const QString section = QString::fromLatin1(kTimesSection);
  for (const QString &key : m_times->readSection(section)) {
    const QString value = m_times->readString(section, key, QString());
    const QTime time = ReadTime(value);
    if (!time.isValid()) {
      showMessage(QStringLiteral("Error\n'%1' is not a valid time").arg(value));
      continue;
    }
    addRow(time);  // a time listed twice in the file is kept once
  }
}

void TfTimeEventAt::SaveTimes() {
  const QString section = QString::fromLatin1(kTimesSection);
  // Without erasing first, a shorter list would leave old keys behind: after the last of 3 times
  // is deleted, key "2" would bring it back at the next load.
  m_times->eraseSection(section);
  for (int i = 0; i < lvTimeEvents->topLevelItemCount(); ++i)
    m_times->writeString(section, QString::number(i), lvTimeEvents->topLevelItem(i)->text(0));
}

bool TfTimeEventAt::AddTime(const QString &text) {
  const QTime time = ReadTime(text);
  if (!time.isValid()) {
    showMessage(QStringLiteral("Invalid Time"));
    return false;
  }
  if (!addRow(time)) {
    showMessage(QStringLiteral("%1 is already in the list").arg(TimeText(time)));
    return false;
  }
  SaveTimes();
  return true;
}

void TfTimeEventAt::aAddTimeExecute() {
  QString value;
  if (inputQuery(QStringLiteral("Create new Time Event"), QStringLiteral("Enter the time you want (hh:mm)"), value))
    AddTime(value);
}

void TfTimeEventAt::aDeleteTimeExecute() {
  const QList<QTreeWidgetItem *> selected = lvTimeEvents->selectedItems();
  if (selected.isEmpty())
    return;
  delete selected.first();
  SaveTimes();
}

void TfTimeEventAt::TimerTick() {
  const int now = Now().time().msecsSinceStartOfDay() / 1000;
  qint64 smallest = std::numeric_limits<qint64>::max();
  bool due = false;
  for (int i = 0; i < lvTimeEvents->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvTimeEvents->topLevelItem(i);
    const int at = item->data(0, Qt::UserRole).toTime().msecsSinceStartOfDay() / 1000;
    // The time since its last occurrence, across midnight too, and so the time to its next one
    // less a second.
    const int elapsed = ((now - at) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    // The second modulo above makes the difference positive when the time is still ahead today.
    // For 07:30:00 (27000), a clock of 00:00:10 gives elapsed 59410 and remaining 26989, shown as
    // 07:29:49; 07:29:59 gives 0. From 07:30:00 to 07:30:59 remaining falls from 86399 to 86340,
    // which is the "NOW" minute.
    const int remaining = kSecondsPerDay - 1 - elapsed;
    smallest = qMin<qint64>(smallest, remaining);
    if (remaining < kFirstMinuteFrom) {
      item->setText(1, SecondsText(remaining));
    } else if (item->text(1) != QLatin1String(kNowText)) {
      // Marked before RunEvent is called, so later beats in the same minute don't ask again. A new
      // row has no mark yet: 07:30 added at 07:30:20 runs the event at the next beat.
      item->setText(1, QString::fromLatin1(kNowText));
      due = true;
    } else if (!Running()) {
      SetStatusMessage(QStringLiteral("Event done!"));
    }
  }
  lTimeToNextUpload->setText(SecondsText(lvTimeEvents->topLevelItemCount() == 0 ? 0 : smallest));
  if (due) {
    // During a run this asks for one more run after it.
    if (!Running())
      SetStatusMessage(QStringLiteral("Now!!!"));
    RunEvent();
  }
}

// A time fell within the run when fewer seconds have passed since it than the run took. For a run
// from 07:29:50 to 07:31:20, 90 seconds, 07:30 was 80 seconds ago and gets a run afterwards. The
// comparison is strict, so a time equal to the start, which may have set off this very run, isn't
// counted again.
void TfTimeEventAt::RunEnded(const QDateTime &start, const QDateTime &end) {
  const qint64 took = start.secsTo(end);
  const int endSecond = end.time().msecsSinceStartOfDay() / 1000;
  for (int i = 0; i < lvTimeEvents->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvTimeEvents->topLevelItem(i);
    if (item->text(1) == QLatin1String(kNowText))
      continue;  // run already, or asked for
    const int at = item->data(0, Qt::UserRole).toTime().msecsSinceStartOfDay() / 1000;
    const int since = ((endSecond - at) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    if (since < took) {
      item->setText(1, QString::fromLatin1(kNowText));
      RunAfter();
    }
  }
}

// An OK is remembered and the question isn't asked again; after Cancel the next attempt asks anew.
bool TfTimeEventAt::confirmClose() {
  if (m_closeConfirmed)
    return true;
  m_closeConfirmed = messageDlg(QStringLiteral("Are You sure you want to close\nThis will stop events from happening"),
                                MsgType::Confirmation, OkCancel) == Ok;
  return m_closeConfirmed;
}

void TfTimeEventAt::closeEvent(QCloseEvent *event) {
  if (confirmClose())
    event->accept();
  else
    event->ignore();
}

// Escape arrives here and not in closeEvent, so both have to ask.
void TfTimeEventAt::reject() {
  if (confirmClose())
    TfTimeEvent::reject();
}

}  // namespace kivo

#include "moc_TimeEventAtForm.cpp"
