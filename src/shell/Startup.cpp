// The start-up sequence and its standard steps.
#include "shell/Startup.h"

#include "archive/RestoreJournal.h"
#include "common/BlankTables.h"
#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/ShippedFiles.h"
#include "common/ShippedHelp.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/core/StarterCodeLists.h"
#include "data/documents/RptDS.h"
#include "data/documents/StarterCatalogue.h"
#include "data/listings/GalleryDS.h"
#include "data/listings/ListingCategoryData.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/MaintenanceLock.h"
#include "imaging/StandInPictures.h"
#include "services/DocumentServices.h"
#include "services/ExchangeServices.h"
#include "shell/CheckAlias.h"
#include "shell/Main.h"
#include "shell/SingleInstance.h"
#include "shell/splashScr.h"
#include "ui/ContLkup.h"
#include "ui/MagicHintForm.h"
#include "ui/plsWait.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QToolTip>

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

namespace kivo {

double StartupSeconds = 0;

namespace {

// Milliseconds since boot, the old tick count.
double tickCount() {
  QElapsedTimer t;
  t.start();
  return static_cast<double>(t.msecsSinceReference());
}

int g_hintPause = -1;
int g_hintHidePause = -1;

// The pause before a hint shows is the style's to say.
class HintPauseStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay && g_hintPause >= 0)
      return g_hintPause;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// How long a plain hint stays: shown here with that time instead of Qt's length-based one. A
// widget with a duration of its own, and hints another filter handled first, are left alone.
class HintHidePauseFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::ToolTip || g_hintHidePause < 0 || !watched->isWidgetType())
      return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->toolTip().isEmpty() || w->toolTipDuration() > 0)
      return false;
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), w->toolTip(), w, QRect(), g_hintHidePause);
    return true;
  }
};

}  // namespace

void InstallHintPauses(int pauseMs, int hidePauseMs) {
  g_hintPause = pauseMs;
  g_hintHidePause = hidePauseMs;
  auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  if (!app)
    return;
  if (!dynamic_cast<HintPauseStyle *>(QApplication::style()))
    QApplication::setStyle(new HintPauseStyle(QApplication::style()->name()));
  static const char *const kFilter = "kivoHintHidePause";
  if (!app->findChild<QObject *>(QLatin1String(kFilter), Qt::FindDirectChildrenOnly)) {
    auto *filter = new HintHidePauseFilter(app);
    filter->setObjectName(QLatin1String(kFilter));
    app->installEventFilter(filter);
  }
}

QString ConnectingText(const QString &server) { return QStringLiteral("Connecting to the database %1...").arg(server); }

int HintPause() { return g_hintPause; }

int HintHidePause() { return g_hintHidePause; }

QList<StartupStep> StandardStartupSteps() {
  const QString mainMenu = QStringLiteral("Creating Main Menu");
  QList<StartupStep> steps;
  // The old engine's shared mode; both of ours share by themselves, so normally nothing shows.
  steps.append({QStringLiteral("LocalShare"),
                QStringLiteral("Setting LocalShare TRUE"),
                5,
                [] { db::SetLocalShare(); },
                {},
                [] { return !db::GetLocalShare(); }});
  // The spell checker and (below) the letter manager belong to the documents subsystem.
  steps.append({QStringLiteral("SpellCheck"),
                mainMenu,
                10,
                [] { documentServices().CreateSpellCheck(); },
                [] { documentServices().FreeSpellCheck(); },
                {}});
  // The main form: what the message loop shows and a second start brings forward.
  steps.append({QStringLiteral("MainMenu"),
                mainMenu,
                10,
                [] {
                  if (!MMenu)
                    new TMMenu();  // registers itself as MMenu
                  setStartupMainForm(MMenu);
                },
                [] { delete MMenu.data(); },
                {}});
  // The balloon-hint form.
  steps.append({QStringLiteral("MagicHint"),
                mainMenu,
                10,
                [] { CreateMagicHintForm(); },
                [] { delete fMagicHintForm.data(); },
                {}});
  steps.append({QStringLiteral("CodeFunctions"),
                QStringLiteral("Creating Code Functions"),
                20,
                [] { CodeFunc(); },
                [] { FreeCodeFunc(); },
                {}});
  steps.append({QStringLiteral("GlobalData"),
                QStringLiteral("Creating Global Data"),
                30,
                [] { Create_dmKivoGlobal(); },
                [] { Free_dmKivoGlobal(); },
                {}});
  steps.append({QStringLiteral("ReportsData"),
                QStringLiteral("Creating Reports Data"),
                40,
                [] { Create_ReportDS(); },
                [] { Free_ReportDS(); },
                {}});
  // The Gallery's data module.
  steps.append({QStringLiteral("Gallery"),
                QStringLiteral("Creating Gallery"),
                50,
                [] { Create_dmGallery(); },
                [] { Free_dmGallery(); },
                {}});
  // Contact entry's data module.
  steps.append({QStringLiteral("ContactEntryData"), QStringLiteral("Creating Contact Entry Data"), 60, {}, {}, {}});
  steps.append({QStringLiteral("WordProcessing"),
                QStringLiteral("Creating Wordprocessing Management"),
                70,
                [] { documentServices().CreateWordPr(); },
                [] { documentServices().FreeWordPr(); },
                {}});
  // The listing-category data module: it fills the portal codes table from the category list,
  // which the exports read from then on.
  steps.append({QStringLiteral("ListingCategories"),
                QStringLiteral("Creating Listing Categories"),
                75,
                [] { CreateListingCategoryData(); },
                [] { FreeListingCategoryData(); },
                {}});
  // The contact entry form.
  steps.append({QStringLiteral("ContactEntry"), QStringLiteral("Creating Contact Entry"), 80, {}, {}, {}});
  steps.append({QStringLiteral("ContactLookup"),
                QStringLiteral("Creating Contact Lookup"),
                90,
                [] {
                  if (!ContactLookUp)
                    ContactLookUp = new TContactLookUp();
                },
                [] { delete ContactLookUp.data(); },
                {}});
  steps.append({QStringLiteral("PleaseWait"),
                QStringLiteral("Creating Finishing up"),
                100,
                [] { CreatePleaseWait(); },
                [] { delete PleaseWait; },
                {}});
  return steps;
}

TStartup::TStartup(QList<StartupStep> steps)
    : ConfigureAliases([] { ConfigureDataAliases(); }), m_steps(std::move(steps)) {}

TStartup::~TStartup() {
  ReleaseObjects();
  delete m_splash.data();
}

TSplashScreen *TStartup::Splash() const { return m_splash.data(); }

StartupStep &TStartup::Step(const QString &name) {
  for (StartupStep &step : m_steps)
    if (step.name == name)
      return step;
  throw std::out_of_range("No start-up step " + name.toStdString());
}

void TStartup::Plug(const QString &name, std::function<void()> action, std::function<void()> release) {
  StartupStep &step = Step(name);
  step.action = std::move(action);
  step.release = std::move(release);
}

void TStartup::ReleaseObjects() {
  while (!m_created.isEmpty()) {
    const StartupStep &step = m_steps.at(m_created.takeLast());
    if (step.release)
      step.release();
  }
}

void TStartup::fail(const QString &message) {
  m_outcome = Outcome::Failed;
  // The splash stays up behind the dialog, showing the step that failed.
  messageDlg(QStringLiteral("Exception\n") + message + QStringLiteral("\nVendara will now close"), MsgType::Error, Ok,
             QStringLiteral("Exception"));
}

void TStartup::runSteps() {
  QString shownText;
  int shownPercent = -1;
  for (qsizetype i = 0; i < m_steps.size(); ++i) {
    const StartupStep &step = m_steps.at(i);
    if (step.needed && !step.needed())
      continue;
    // A group of objects shares one text: shown once, before its first.
    if (step.text != shownText || step.percent != shownPercent) {
      m_splash->ShowProgress(step.text, step.percent);
      shownText = step.text;
      shownPercent = step.percent;
    }
    if (step.action) {
      step.action();
      m_created.append(static_cast<int>(i));
    }
  }
}

TStartup::Outcome TStartup::Run() {
  m_outcome = Outcome::Ready;
  if (!CheckKivoIni())  // before the first read: settings that cannot be read are never taken as none
    return m_outcome = Outcome::Failed;
  const double started = tickCount();
  StartupSeconds = started;

  // With a debugger attached a second copy may start, for debugging a running office.
  if (SingleInstanceCheck && !DebuggerAttached()) {
    m_instance = std::make_unique<SingleInstance>(ConfiguredDataFolder());
    if (!m_instance->Claim()) {
      m_instance.reset();
      m_outcome = Outcome::SecondCopy;
      return m_outcome;
    }
    QObject::connect(m_instance.get(), &SingleInstance::raiseRequested, [] { RaiseStartupMainForm(); });
  }

  QApplication::setApplicationDisplayName(QStringLiteral("Vendara"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto cursorBack = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

  try {
    const bool aliasesSet = DoCheckAlias();
    if (!aliasesSet)
      showMessage(AliasProblemMessage());
    if (ConfigureAliases)
      ConfigureAliases();
    // A folder asked for and not given is not stood in for by the proposed one: a workstation
    // would work on an empty database of its own while the office's data sits elsewhere, and the
    // main menu would record that folder, so the question never came again. Its alias stays
    // missing instead, the first open below fails and ends the start, and the next start asks.
    if (!aliasesSet)
      WithdrawUnsetAliases();
    // A restore of Vendara Utilities cut short is finished or undone before the data is opened.
    if (db::aliasExists(kKivo))
      if (const QString restore = FinishInterruptedRestore(db::GetBDEAliasPath(kKivo)); !restore.isEmpty())
        showMessage(restore);

    // A server's connection is opened meanwhile on a thread of its own: loading its client
    // library and the server's answer take about as long as building and showing the splash.
    // The desktop's accessibility bridge, which the splash's first text would start, is started
    // first: it loads the session bus's library, and two threads loading libraries take turns.
    // Set once the opening has ended; the posted call wakes the wait below.
    const auto openedAhead = std::make_shared<std::atomic<bool>>(false);
    bool openingAhead = false;
    if (db::aliasExists(kKivo) && db::engineOf(kKivo) == db::Engine::PostgreSQL) {
      QAccessible::isActive();
      openingAhead = db::openConnectionAhead(kKivo, [openedAhead] {
        openedAhead->store(true);
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
      });
    }
    m_splash = new TSplashScreen();
    m_splash->show();
    m_splash->repaint();
    QApplication::processEvents();

    // The first contact with the data. A server that does not answer keeps the program waiting
    // until the connection's time-out: the splash says whom it is waiting for. Without the alias
    // (its folder never given) this is where the start ends, with the engine's error.
    if (db::engineOf(kKivo) == db::Engine::PostgreSQL)
      m_splash->ShowProgress(ConnectingText(db::describeTarget(kKivo)), 0);
    // The workstation's own tables need nothing of the server: they are made ready while its
    // connection is still being opened, rather than after it. Without the workstation's alias
    // (its folder never given) they are left where they were, after the office's tables, where the
    // start ends with the alias's error.
    const bool workstationFirst = openingAhead && db::aliasExists(schema::kTmpAlias);
    if (workstationFirst)
      prepareWorkstationTables();
    // While the server's connection is still being opened the splash goes on answering the
    // display (its first full paint comes when the window manager has shown it), instead of
    // leaving that to the first step after it. No input is taken meanwhile.
    while (openingAhead && !openedAhead->load())
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    db::openConnection(kKivo);
    // Held for the whole run, so KivoUtil sees this workstation; refused while it maintains the data.
    if (!db::holdSharedUse(kKivo)) {
      showMessage(
          QStringLiteral("Vendara Utilities is maintaining the data files. Start Vendara again when it "
                         "has finished."));
      delete m_splash.data();
      return m_outcome = Outcome::Failed;
    }

    InstallHintPauses(666, 5000);
    CreateUserPermission();
    bool newDataFolder = false;
    // The starter code lists and tips: a new folder gets them, an older one that never had them
    // those lists it has none of its own for, once, with its version. Never at a later start: what
    // the office has deleted of them stays deleted.
    QString starterListsError;
    prepareDataTables(
        &newDataFolder, [&] { starterListsError = InstallStarterCodeLists(ShippedDataFolder()).error; },
        !workstationFirst);
    if (!starterListsError.isEmpty())
      showMessage(starterListsError);
    // What the old blank folders shipped with beside the tables: the stand-in pictures. The
    // pictures folder is the workstation's own (an office server shares only the tables), so a
    // workstation without one gets it as a new data folder does.
    PreparePicturesFolderAtStart(newDataFolder);
    // The shipped help pages the help folder lacks (a new folder, or a newer installation's).
    InstallShippedHelpFiles();
    // The letter writer's merge-field menu, where the letters folder lacks one.
    InstallShippedMergeMenu();
    // The starter reports: a new folder gets the catalogue's rows; any start puts back shipped
    // report files and grid pictures the folders lack (never replacing one).
    const StarterInstall starter = InstallStarterCatalogue(
        ShippedDataFolder().isEmpty() ? QString() : ShippedDataFolder() + QStringLiteral("reports/"), newDataFolder);
    if (!starter.error.isEmpty())
      showMessage(starter.error);

    // The older synchronisation settings carried into "Synchro.ini" once kivo.ini is settled
    // and before any screen reads them.
    exchangeServices().RunSynchroCarryOver();
    runSteps();
  } catch (const std::exception &e) {
    fail(QString::fromUtf8(e.what()));
  } catch (...) {
    fail(QStringLiteral("Unknown error"));
  }
  delete m_splash.data();

  StartupSeconds = (tickCount() - started) / 1000.0;
  return m_outcome;
}

}  // namespace kivo
