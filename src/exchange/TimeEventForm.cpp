/*
 * Repeats a job on a timer and keeps a history of its runs. A beat every 200 ms calls TimerTick,
 * which counts down from the end of the last run and then calls RunEvent, as the button does at
 * once. RunEvent has runOnce carry out DoEvent on this same thread, so beats arrive during a run
 * just when the job lets events be handled; m_running and m_runAfter keep runs from nesting. A
 * subclass can put its own schedule in TimerTick and its own widgets in m_body.
 */
#include "exchange/TimeEventForm.h"

#include "common/Dialogs.h"
#include "common/Global.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace kivo {

namespace {

constexpr int kHistoryRows = 100;

// The general date-time form: the short date and the long time.
QString timeEventDateTimeText(const QDateTime &when) {
  return DateToStr(when.date()) + QLatin1Char(' ') +
         QLocale::c().toString(when.time(), FormatSettings().LongTimeFormat);
}

}  // namespace

TfTimeEvent::TfTimeEvent(QWidget *parent, Clock clock) : QDialog(parent), m_clock(std::move(clock)) {
  setObjectName(QStringLiteral("fTimeEvent"));
  setWindowTitle(QStringLiteral("Main Form"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *nextCaption = new QLabel(QStringLiteral("Time To Next Update"), this);
  lTimeToNextUpload = new QLabel(QStringLiteral("00:00:00"), this);
  lTimeToNextUpload->setObjectName(QStringLiteral("lTimeToNextUpload"));
  QFont big = lTimeToNextUpload->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  lTimeToNextUpload->setFont(big);
  top->addWidget(nextCaption);
  top->addWidget(lTimeToNextUpload);
  top->addStretch();
  lMinutesCaption = new QLabel(QStringLiteral("Minutes Between Updates"), this);
  seMinutes = new QSpinBox(this);
  seMinutes->setObjectName(QStringLiteral("seMinutes"));
  seMinutes->setRange(1, 24 * 60);
  seMinutes->setValue(60);
  lMinutesCaption->setBuddy(seMinutes);
  top->addWidget(lMinutesCaption);
  top->addWidget(seMinutes);
  layout->addLayout(top);

  m_body = new QVBoxLayout;
  layout->addLayout(m_body);

  auto *messageRow = new QHBoxLayout;
  messageRow->addWidget(new QLabel(QStringLiteral("Status Message"), this));
  lMessage = new QLabel(QStringLiteral("No Message"), this);
  lMessage->setObjectName(QStringLiteral("lMessage"));
  lMessage->setWordWrap(true);
  messageRow->addWidget(lMessage, 1);
  bEventNow = new QPushButton(QStringLiteral("Update Now"), this);
  bEventNow->setObjectName(QStringLiteral("bEventNow"));
  // Otherwise Enter in the minutes box could press this button, as push buttons in a QDialog are
  // auto-default.
  bEventNow->setAutoDefault(false);
  messageRow->addWidget(bEventNow);
  layout->addLayout(messageRow);

  lvHistory = new QTreeWidget(this);
  lvHistory->setObjectName(QStringLiteral("lvHistory"));
  lvHistory->setRootIsDecorated(false);
  lvHistory->setHeaderLabels(
      {QStringLiteral("#"), QStringLiteral("Start Time"), QStringLiteral("Time Taken"), QStringLiteral("Status")});
  const int widths[] = {50, 140, 70, 90};  // room for the run's picture and the whole start time
  for (int i = 0; i < 4; ++i)
    lvHistory->setColumnWidth(i, widths[i] * logicalDpiX() / 96);
  layout->addWidget(lvHistory, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, [this] { TimerTick(); });
  connect(bEventNow, &QPushButton::clicked, this, [this] { RunEvent(); });
  connect(lvHistory, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item, int) { showHistoryStatus(item); });
  // The first countdown starts at the opening of the form. Left invalid, m_lastEnd would make
  // secsTo return 0, and the remaining time would not go down.
  m_lastEnd = Now();
  Timer1->start();
}

TfTimeEvent::~TfTimeEvent() = default;

// Negative counts read as zero. Hours aren't wrapped at a day: 3661 gives "01:01:01" and 90000
// gives "25:00:00".
QString TfTimeEvent::SecondsText(qint64 seconds) {
  if (seconds < 0)
    seconds = 0;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TfTimeEvent::SetStatusMessage(const QString &text) {
  lMessage->setText(text);
  // Painted at once, because runOnce goes on into DoEvent without returning to the event loop.
  lMessage->repaint();
}

QIcon TfTimeEvent::HistoryIcon(bool) const { return QIcon(); }

void TfTimeEvent::RunEvent() {
  if (m_running) {
    m_runAfter = true;  // once, after the run that is going on
    return;
  }
  do {
    // Cleared before the run, so a request made during it is still set afterwards. It is a flag
    // and not a count: three requests during one run give one further run.
    m_runAfter = false;
    runOnce();
  } while (m_runAfter);
}

void TfTimeEvent::runOnce() {
  SetStatusMessage(QStringLiteral("Time Expired"));
  bEventNow->setEnabled(false);
  m_running = true;
  ++m_runCount;
  const QDateTime previousStart = m_lastStart;
  m_lastStart = Now();
  QString status;
  try {
    status = DoEvent(previousStart);
  } catch (const std::exception &e) {
    // A run that failed must not read as one without problems.
    status = QString::fromUtf8(e.what());
    if (status.isEmpty())
      status = QStringLiteral("The run failed");
  }
  m_lastEnd = Now();
  auto *row = new QTreeWidgetItem;
  row->setText(0, QString::number(m_runCount));
  row->setText(1, timeEventDateTimeText(m_lastStart));
  row->setText(2, SecondsText(m_lastStart.secsTo(m_lastEnd)));
  row->setText(3, status);
  row->setToolTip(3, status);
  row->setIcon(0, HistoryIcon(!status.isEmpty()));
  lvHistory->insertTopLevelItem(0, row);
  // takeTopLevelItem hands the row over, so it has to be deleted here. New rows go in at the top,
  // so run 101 pushes out run 1.
  while (lvHistory->topLevelItemCount() > kHistoryRows)
    delete lvHistory->takeTopLevelItem(lvHistory->topLevelItemCount() - 1);
  // Called before m_running is cleared, so a RunEvent from inside it asks for a further run
  // instead of starting one within this one.
  RunEnded(m_lastStart, m_lastEnd);
  m_running = false;
  bEventNow->setEnabled(true);
  SetStatusMessage(QStringLiteral("Waiting for time to expire"));
}

void TfTimeEvent::TimerTick() {
  // The run starts below zero: with 1 minute set, 60 seconds after the last end shows 00:00:00 and
  // second 61 starts it. During a run m_lastEnd is still the old one and remaining can stay
  // negative; without the m_running test, beats would then ask for an extra run.
  const qint64 remaining = qint64(seMinutes->value()) * 60 - m_lastEnd.secsTo(Now());
  lTimeToNextUpload->setText(SecondsText(remaining));
  if (remaining < 0 && !m_running)  // the countdown starts again when the run ends
    RunEvent();
}

void TfTimeEvent::showHistoryStatus(QTreeWidgetItem *item) {
  if (item && !item->text(3).isEmpty())
    showMessage(item->text(3));
}

}  // namespace kivo

#include "moc_TimeEventForm.cpp"
