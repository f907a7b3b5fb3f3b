// "Synchro At Times" on an injected clock: the countdown of each listed time, the run in its
// first minute, the history, the times file, and runs that never nest.
#include "ScriptedDialogs.h"
#include "TempSettings.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "exchange/SynchroAt.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kivo;
using kivo::test::ScriptedDialogs;

namespace {

class SynchroAtTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(settings.isValid()); }

  QDateTime at(int h, int m, int s, int day = 0) const {
    return QDateTime(QDate(2026, 12, 15).addDays(day), QTime(h, m, s));
  }
  // The window on the test's clock, with the run given (by default one without problems).
  std::unique_ptr<TfSynchroAt> open(TfSynchroAt::Transfer transfer = [] { return QString(); }) {
    auto w = std::make_unique<TfSynchroAt>(nullptr, std::move(transfer), [this] { return now; });
    w->findChild<QTimer *>(QStringLiteral("Timer1"))->stop();  // the test beats the timer itself
    return w;
  }
  static QString remainingOf(TfSynchroAt &w, int row) { return w.lvTimeEvents->topLevelItem(row)->text(1); }
  static QString nextOf(TfSynchroAt &w) { return w.findChild<QLabel *>(QStringLiteral("lTimeToNextUpload"))->text(); }
  static QString messageOf(TfSynchroAt &w) { return w.findChild<QLabel *>(QStringLiteral("lMessage"))->text(); }
  static QTreeWidget *history(TfSynchroAt &w) { return w.findChild<QTreeWidget *>(QStringLiteral("lvHistory")); }

  kivo::test::TempSettings settings;
  QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(7, 0, 0));
};

}  // namespace

TEST_F(SynchroAtTest, ATimeRunsOnceInItsFirstMinuteAndCountsDownToTheNextDay) {
  ScriptedDialogs dialogs;
  int runs = 0;
  auto w = open([&] {
    ++runs;
    return QString();
  });
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Synchro At Times"));
  w->TimerTick();
  EXPECT_EQ(nextOf(*w), QStringLiteral("00:00:00")) << "no times listed";
  ASSERT_TRUE(w->AddTime(QStringLiteral("07:30")));
  EXPECT_EQ(w->lvTimeEvents->topLevelItem(0)->text(0), QStringLiteral("7:30am"));
  EXPECT_EQ(IniFile(SynchroAtFileName()).readString(QStringLiteral("Times"), QStringLiteral("0"), QString()),
            QStringLiteral("7:30am"));
  now = at(7, 0, 0);
  w->TimerTick();
  EXPECT_EQ(remainingOf(*w, 0), QStringLiteral("00:29:59"));
  EXPECT_EQ(nextOf(*w), QStringLiteral("00:29:59"));
  now = at(7, 30, 20);
  w->TimerTick();
  EXPECT_EQ(remainingOf(*w, 0), QStringLiteral("NOW"));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(messageOf(*w), QStringLiteral("Waiting for time to expire"));
  now = at(7, 30, 40);
  w->TimerTick();
  EXPECT_EQ(runs, 1) << "once per occurrence";
  EXPECT_EQ(messageOf(*w), QStringLiteral("Event done!"));
  now = at(7, 31, 0);
  w->TimerTick();
  EXPECT_EQ(remainingOf(*w, 0), QStringLiteral("23:58:59"));
  // 12:00am fires at midnight, counting down across the day boundary.
  ASSERT_TRUE(w->AddTime(QStringLiteral("12:00am")));
  now = at(23, 59, 30);
  w->TimerTick();
  EXPECT_EQ(remainingOf(*w, 1), QStringLiteral("00:00:29"));
  EXPECT_EQ(nextOf(*w), QStringLiteral("00:00:29"));
  now = at(0, 0, 5, 1);
  w->TimerTick();
  EXPECT_EQ(remainingOf(*w, 1), QStringLiteral("NOW"));
  EXPECT_EQ(runs, 2);
  now = at(7, 30, 0, 1);
  w->TimerTick();
  EXPECT_EQ(runs, 3) << "the next day again";
}

// A run outlasting the next listed time runs that time once after it, whether or not the timer
// beat during the run; runs never nest.
TEST_F(SynchroAtTest, ARunOutlastingTheNextTimeRunsItOnceAfter) {
  ScriptedDialogs dialogs;
  int runs = 0;
  int depth = 0;
  int deepest = 0;
  TfSynchroAt *window = nullptr;
  auto w = open([&]() -> QString {
    ++runs;
    ++depth;
    deepest = qMax(deepest, depth);
    if (runs == 1) {
      // The first run reads in for five minutes; the timer beats inside it as a read-in's message
      // processing lets it.
      for (const QDateTime &t : {at(7, 31, 0), at(7, 32, 10), at(7, 32, 50), at(7, 34, 0)}) {
        now = t;
        window->TimerTick();
      }
      EXPECT_FALSE(window->findChild<QPushButton *>(QStringLiteral("bEventNow"))->isEnabled());
    }
    --depth;
    return runs == 2 ? QStringLiteral("Office: could not connect") : QString();
  });
  window = w.get();
  ASSERT_TRUE(w->AddTime(QStringLiteral("7:30am")));
  ASSERT_TRUE(w->AddTime(QStringLiteral("7:32am")));
  now = at(7, 30, 5);
  w->TimerTick();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(deepest, 1) << "no run inside another";
  ASSERT_EQ(history(*w)->topLevelItemCount(), 2);
  EXPECT_EQ(history(*w)->topLevelItem(0)->text(3), QStringLiteral("Office: could not connect"));
  EXPECT_EQ(history(*w)->topLevelItem(1)->text(2), QStringLiteral("00:03:55"));
  EXPECT_TRUE(w->findChild<QPushButton *>(QStringLiteral("bEventNow"))->isEnabled());
  for (const QDateTime &t : {at(7, 34, 0), at(7, 34, 30), at(7, 40, 0)}) {
    now = t;
    w->TimerTick();
  }
  EXPECT_EQ(runs, 2);

  // No beat at all during a long run: the time that came round in it still runs once after.
  runs = 0;
  auto quiet = open([&]() -> QString {
    if (++runs == 1)
      now = at(9, 10, 0);
    return QString();
  });
  // The same times file: 7:30am and 7:32am; 9:05am comes round inside the run.
  ASSERT_TRUE(quiet->AddTime(QStringLiteral("9:00")));
  ASSERT_TRUE(quiet->AddTime(QStringLiteral("9:05")));
  now = at(9, 0, 1);
  quiet->TimerTick();
  EXPECT_EQ(runs, 2);
  now = at(9, 10, 30);
  quiet->TimerTick();
  EXPECT_EQ(runs, 2);
}

TEST_F(SynchroAtTest, TimesFileEntriesAndTheHistoryLimit) {
  {
    IniFile file(SynchroAtFileName());
    file.writeString(QStringLiteral("Times"), QStringLiteral("0"), QStringLiteral("6:15pm"));
    file.writeString(QStringLiteral("Times"), QStringLiteral("1"), QStringLiteral("soon"));
    file.writeString(QStringLiteral("Times"), QStringLiteral("2"), QStringLiteral("18:15"));
    file.writeString(QStringLiteral("Times"), QStringLiteral("3"), QStringLiteral("7:05am"));
  }
  EXPECT_TRUE(SynchroAtFileName().startsWith(ConfigDir()));
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Error\n'soon' is not a valid time");
  auto w = open();
  ASSERT_EQ(w->Times(), (QList<QTime>{QTime(18, 15), QTime(7, 5)})) << "the bad time dropped, the repeat kept once";
  dialogs.expect("message", "Invalid Time");
  EXPECT_FALSE(w->AddTime(QStringLiteral("25:99")));
  dialogs.expect("message", "already in the list");
  EXPECT_FALSE(w->AddTime(QStringLiteral("18:15")));
  // Add through the question, Delete the selected row; each saves.
  dialogs.expect("input", "Enter the time you want (hh:mm)").answer(Ok, QStringLiteral("8:45"));
  w->aAddTime->trigger();
  EXPECT_FALSE(w->aDeleteTime->isEnabled());
  w->lvTimeEvents->setCurrentItem(w->lvTimeEvents->topLevelItem(0));
  ASSERT_TRUE(w->aDeleteTime->isEnabled());
  w->aDeleteTime->trigger();
  IniFile saved(SynchroAtFileName());
  EXPECT_EQ(saved.readSection(QStringLiteral("Times")), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
  EXPECT_EQ(saved.readString(QStringLiteral("Times"), QStringLiteral("1"), QString()), QStringLiteral("8:45am"));
  // 101 runs keep the 100 latest, newest on top; a failed run shows its reason.
  for (int i = 0; i < 101; ++i)
    w->findChild<QPushButton *>(QStringLiteral("bEventNow"))->click();
  ASSERT_EQ(history(*w)->topLevelItemCount(), 100);
  EXPECT_EQ(history(*w)->topLevelItem(0)->text(0), QStringLiteral("101"));
  EXPECT_EQ(history(*w)->topLevelItem(99)->text(0), QStringLiteral("2"));
  // Closing asks; Cancel keeps the window and its schedule.
  w->show();
  dialogs.expect("message", "This will stop events from happening").answer(Cancel);
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  dialogs.expect("message", "This will stop events from happening").answer(Ok);
  EXPECT_TRUE(w->close());
}

TEST_F(SynchroAtTest, WithoutTheReadInOrWhenARunFailsTheHistorySaysSo) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "TransferAllServers is not available");
  auto w = std::make_unique<TfSynchroAt>(nullptr, TfSynchroAt::Transfer{}, [this] { return now; });
  w->RunEvent();
  ASSERT_EQ(history(*w)->topLevelItemCount(), 1);
  EXPECT_TRUE(history(*w)->topLevelItem(0)->text(3).contains(QLatin1String("not available")));
  auto failing = open([]() -> QString { throw std::runtime_error("Listings read-in stopped: disk full"); });
  failing->RunEvent();
  EXPECT_EQ(history(*failing)->topLevelItem(0)->text(3), QStringLiteral("Listings read-in stopped: disk full"));
  EXPECT_TRUE(failing->findChild<QPushButton *>(QStringLiteral("bEventNow"))->isEnabled());
  dialogs.expect("message", "Listings read-in stopped");
  emit history(*failing)->itemDoubleClicked(history(*failing)->topLevelItem(0), 0);
}
