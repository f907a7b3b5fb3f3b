// Kivo's start-up: everything that runs before the main menu's message loop, in order.
//
//   kivo::TStartup startup;                        // the standard steps
//   startup.Plug("MainMenu", [] { ... });          // a module fills in its step
//   switch (startup.Run()) { ... }                 // Ready: run the loop; SecondCopy: exit 0
//
// Run(): the tick count into StartupSeconds; the single-instance claim (a second copy asks the
// first to come forward and ends); the title "Vendara" and the hourglass (put back however the
// start-up ends); the alias check (a failure is reported and start-up goes on); the splash; the
// first connection to "KIVO" (for a server, the splash names it while start-up waits); the hint
// pauses (666 ms to show, 5000 ms shown); UserPermission with Rights 3; the blank tables
// (and, for a new data folder, the stand-in pictures); then the steps in order, the splash
// showing each step's text and percent before its action runs; the splash goes; StartupSeconds
// becomes the elapsed seconds.
//
// Any exception up to there ends the start-up: the "Exception" dialog (error, OK) shows it with
// "Vendara will now close" while the splash still shows the step that failed, and Run() answers
// Failed (a non-zero ExitCode()). What the steps created is released, newest first, when the
// TStartup object goes (ReleaseObjects()).
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kivo {

class SingleInstance;
class TSplashScreen;

// Start-up's tick count (ms) while it runs; afterwards the start-up time in seconds, which
// System Maintenance shows as "Start Time: %0.2fs".
extern double StartupSeconds;

struct StartupStep {
  QString name;                   // the step's handle for Plug() ("Gallery", "ContactEntry", ...)
  QString text;                   // splash text shown before the action
  int percent = 0;                // splash gauge shown before the action
  std::function<void()> action;   // creates the step's object; empty until its module exists
  std::function<void()> release;  // frees it at the end of the run; may be empty
  std::function<bool()> needed;   // empty: always runs; false: skipped, nothing shown
};

// The long-lived objects in creation order, with their splash texts and percents; the steps of
// modules not built yet have no action.
QList<StartupStep> StandardStartupSteps();

class TStartup {
public:
  enum class Outcome { Ready, SecondCopy, Failed };

  explicit TStartup(QList<StartupStep> steps = StandardStartupSteps());
  ~TStartup();
  TStartup(const TStartup &) = delete;
  TStartup &operator=(const TStartup &) = delete;

  // The named step; std::out_of_range for a name that is not one.
  StartupStep &Step(const QString &name);
  const QList<StartupStep> &Steps() const { return m_steps; }
  // Fills in a step's action and release.
  void Plug(const QString &name, std::function<void()> action, std::function<void()> release = {});

  // Opens the aliases once their folders are known; ConfigureDataAliases() unless replaced (tests
  // keep the databases they made).
  std::function<void()> ConfigureAliases;
  // Whether Run() makes the single-instance claim (tests running start-up in process turn it off).
  bool SingleInstanceCheck = true;

  Outcome Run();
  // 0 for Ready and SecondCopy, 1 after a failure.
  int ExitCode() const { return m_outcome == Outcome::Failed ? 1 : 0; }
  // The splash while Run() works (steps may look at it); nullptr before and after.
  TSplashScreen *Splash() const;
  SingleInstance *Instance() const { return m_instance.get(); }
  // Releases what the steps created, newest first; done by the destructor too.
  void ReleaseObjects();

private:
  void runSteps();
  void fail(const QString &message);

  QList<StartupStep> m_steps;
  QList<int> m_created;  // indexes of the steps whose action ran
  QPointer<TSplashScreen> m_splash;
  std::unique_ptr<SingleInstance> m_instance;
  Outcome m_outcome = Outcome::Ready;
};

// The splash text while start-up waits for the database server (`server` as
// db::describeTarget gives it).
QString ConnectingText(const QString &server);

// The start-up's hint timing: how long the pointer rests before a hint shows, and how long it
// stays. Installed by Run(); callable on its own.
void InstallHintPauses(int pauseMs, int hidePauseMs);
int HintPause();
int HintHidePause();

}  // namespace kivo
