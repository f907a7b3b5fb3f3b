// Start-up: the steps in order behind the splash, a failing step, LOCAL SHARE, the alias check's
// failure, and the splash window itself.
#include "StartupFixture.h"
#include "TestEnv.h"

#include "common/DataAliases.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryDS.h"
#include "data/listings/ListingCategoryData.h"
#include "db/BDESupport.h"
#include "db/StatementCount.h"
#include "documents/SpellCheck.h"
#include "documents/WordPr.h"
#include "services/ServiceStandIns.h"
#include "shell/CheckAlias.h"
#include "shell/Main.h"
#include "shell/SetupCategory.h"
#include "shell/SingleInstance.h"
#include "shell/StartupLogin.h"
#include "ui/ContLkup.h"
#include "ui/plsWait.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include <stdexcept>

using namespace kivo;
using kivo::test::ScriptedDialogs;
using kivo::test::SplashWitness;
using kivo::test::StartupTest;

namespace {

const QStringList kShown{"Creating Main Menu|10",
                         "Creating Main Menu|10",
                         "Creating Main Menu|10",
                         "Creating Code Functions|20",
                         "Creating Global Data|30",
                         "Creating Reports Data|40",
                         "Creating Gallery|50",
                         "Creating Contact Entry Data|60",
                         "Creating Wordprocessing Management|70",
                         "Creating Listing Categories|75",
                         "Creating Contact Entry|80",
                         "Creating Contact Lookup|90",
                         "Creating Finishing up|100"};

TEST_F(StartupTest, StepsRunInOrderBehindTheSplashAndLeaveTheLongLivedObjects) {
  recordSplash();
  ScriptedDialogs dialogs;  // nothing may be asked
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  EXPECT_EQ(startup->ExitCode(), 0);
  EXPECT_EQ(shownTexts(), kShown);

  EXPECT_EQ(startup->Splash(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::applicationDisplayName(), "Vendara");
  ASSERT_NE(UserPermission(), nullptr);
  EXPECT_EQ(UserPermission()->Rights, 3);
  EXPECT_NE(mainForm, nullptr);
  EXPECT_NE(dmSpellCheck(), nullptr);
  EXPECT_NE(dmKivoGlobal(), nullptr);
  EXPECT_NE(WordPr(), nullptr);
  EXPECT_FALSE(ContactLookUp.isNull());
  EXPECT_NE(PleaseWait, nullptr);
  // Seconds now, no longer the tick count it started from.
  EXPECT_GE(StartupSeconds, 0.0);
  EXPECT_LT(StartupSeconds, 3600.0);
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 666);
  EXPECT_EQ(HintHidePause(), 5000);

  // The objects go with the start-up, newest first.
  startup->ReleaseObjects();
  EXPECT_EQ(PleaseWait, nullptr);
  EXPECT_TRUE(ContactLookUp.isNull());
  EXPECT_EQ(dmKivoGlobal(), nullptr);
  EXPECT_EQ(dmSpellCheck(), nullptr);
  EXPECT_EQ(mainForm, nullptr);
}

TEST_F(StartupTest, TheMainMenuBecomesTheMainFormASecondStartBringsForward) {
  for (const StartupStep &step : StandardStartupSteps())
    if (step.name == QLatin1String("MainMenu"))
      startup->Step("MainMenu") = step;
  ScriptedDialogs dialogs;
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  ASSERT_FALSE(MMenu.isNull());
  EXPECT_EQ(startupMainForm(), MMenu.data());
  EXPECT_EQ(MMenu->windowTitle(), "Kivora Vendara");
  EXPECT_NE(ReportDS(), nullptr);
  startup->ReleaseObjects();
  EXPECT_TRUE(MMenu.isNull());
  EXPECT_EQ(startupMainForm(), nullptr);
}

// A start on a folder already prepared asks the database each thing once: the tables listed once
// per database and never asked for one by one, the contact search's catalogue in one question, the
// login's columns not looked at (the folder's upgrade widened them once), the office's settings row
// read by the module that holds it, the login and the category question, the locks' own numbers
// written in; the tables no step reads (the global module's but the settings row, the reports'
// settings row and date range) are opened without a statement.
TEST_F(StartupTest, AStartOnAPreparedFolderAsksEachThingOnce) {
  for (const StartupStep &step : StandardStartupSteps())
    if (step.name == QLatin1String("MainMenu"))
      startup->Step("MainMenu") = step;
  setSystemField(QStringLiteral("Residential"), true);  // the category question answered before
  ScriptedDialogs dialogs;
  const db::StatementCount before = db::statementCount();
  const db::StatementLog log;
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  TPermission perm;
  EXPECT_TRUE(kivo::CheckStartupLogin(perm).ok);
  ASSERT_NE(dmKivoGlobal(), nullptr);
  EXPECT_FALSE(TfSelectVendaraCategory(dmKivoGlobal()->tSystemFile).Execute());
  const qint64 prepared = db::statementCount().prepared - before.prepared;

  const auto count = [&](const char *text) { return log.matching(QLatin1String(text)); };
  const std::string all = log.statements().join(u'\n').toStdString();
  const bool server = kivo::test::engine() == kivo::test::Engine::PostgreSQL;
  EXPECT_EQ(count("AND tablename = ?") + count("AND name = ?"), 0) << all;
  EXPECT_EQ(
      count("c.relkind IN ('r', 'p') ORDER BY c.relname") + count("sqlite_master WHERE type = 'table' ORDER BY name"),
      2)
      << all;
  // The menu's company name, the global module, the login, the category question.
  EXPECT_EQ(count("FROM system") + count("FROM \"system\""), 4) << all;
  for (const char *unread :
       {"FROM \"contact\"", "FROM \"listings\"", "FROM \"property\"", "FROM \"adpaper\"", "FROM \"sales\"",
        "FROM \"spers\"", "FROM \"activity\"", "FROM \"alterationtablefields\"", "FROM \"tmprange\""})
    EXPECT_EQ(count(unread), 0) << unread << '\n' << all;
  // The category list (empty on a new folder) read once, and nothing begun for it.
  EXPECT_EQ(count("FROM \"codedata\""), 1) << all;
  EXPECT_EQ(count("FROM \"listingcategory\""), 1) << all;
  // The report selection's template copied from one read of it.
  EXPECT_EQ(count("FROM \"tmp1\""), 1) << all;
  EXPECT_EQ(count("pg_attribute"), 0) << all;
  EXPECT_EQ(count("g.tgname = 'kivo_search_contact_kept'"), server ? 1 : 0) << all;
  EXPECT_EQ(count("advisory_lock_shared(?") + count("advisory_xact_lock(?"), 0) << all;
  // Before: 47 statements run, 27 prepared, on PostgreSQL (each prepared one three round trips
  // to the server); 39 and 26 on SQLite. With every open table read at once: 30 and 16; 27 and 20.
  EXPECT_LE(log.statements().size(), server ? 21 : 18) << all;
  EXPECT_LE(prepared, server ? 7 : 11);
}

// The synchronisation settings are carried over once, after the data folder is settled and before
// the first object (and so any screen) is created.
TEST_F(StartupTest, SynchroSettingsAreCarriedOverBeforeTheFirstStep) {
  ::testing::StrictMock<kivo::test::ExchangeServicesStandIn> exchange;
  ExchangeServices *previous = setExchangeServices(&exchange);
  QStringList order;
  EXPECT_CALL(exchange, RunSynchroCarryOver()).WillOnce([&] { order << QStringLiteral("carry-over"); });
  for (const StartupStep &step : startup->Steps())
    if (step.action) {
      std::function<void()> inner = step.action;
      startup->Step(step.name).action = [&order, inner, name = step.name] {
        order << name;
        inner();
      };
    }
  ScriptedDialogs dialogs;
  EXPECT_EQ(startup->Run(), TStartup::Outcome::Ready);
  setExchangeServices(previous);
  ASSERT_GE(order.size(), 2);
  EXPECT_EQ(order.first(), QStringLiteral("carry-over"));
  EXPECT_EQ(order.count(QStringLiteral("carry-over")), 1);
}

TEST_F(StartupTest, StepsAreFoundByNameAndUnknownNamesRefused) {
  EXPECT_EQ(startup->Step("ContactEntryData").text, "Creating Contact Entry Data");
  EXPECT_EQ(startup->Step("ContactEntryData").percent, 60);
  EXPECT_FALSE(startup->Step("ContactEntryData").action);  // not built yet: shown, nothing created
  EXPECT_THROW(startup->Step("NoSuchStep"), std::out_of_range);
}

TEST_F(StartupTest, TheGalleryStepCreatesItsDataModuleAndTheCloseFreesIt) {
  StartupStep &step = startup->Step("Gallery");
  EXPECT_EQ(step.text, "Creating Gallery");
  ASSERT_TRUE(step.action);
  ASSERT_TRUE(step.release);
  step.action();
  ASSERT_NE(dmGallery(), nullptr);
  EXPECT_EQ(dmGallery()->objectName(), "__dmGallery");
  step.release();
  EXPECT_EQ(dmGallery(), nullptr);
}

// The portal codes of the listing categories are looked up from the first export on: the step
// fills the table from the category list.
TEST_F(StartupTest, TheListingCategoriesStepFillsThePortalCodesTable) {
  StartupStep &step = startup->Step("ListingCategories");
  EXPECT_EQ(step.text, "Creating Listing Categories");
  ASSERT_TRUE(step.action);
  ASSERT_TRUE(step.release);
  for (const auto &[code, shortCode] : {std::pair{9001, "R"}, std::pair{9002, "RS"}})
    db::ExecQuery("INSERT INTO CODEDATA (Code, TypeID, Short, Description) VALUES (?, ?, ?, ?)", "KIVO",
                  {code, "CATEGORY", shortCode, shortCode});
  const int categories =
      db::OpenQueryField("SELECT COUNT(*) FROM CODEDATA WHERE TypeID = ?", "KIVO", {"CATEGORY"}).toInt();
  ASSERT_GE(categories, 2);
  step.action();
  ASSERT_NE(dmListingCategory(), nullptr);
  EXPECT_EQ(db::OpenQueryField("SELECT COUNT(*) FROM LISTINGCATEGORY", "KIVO", {}).toInt(), categories);
  QString listingType, propertyType;
  EXPECT_TRUE(dmListingCategory()->GetTradeMeCategory("RS", listingType, propertyType));
  EXPECT_EQ(listingType + propertyType, QStringLiteral("SS"));
  step.release();
  EXPECT_EQ(dmListingCategory(), nullptr);
}

// ---- A failing step

struct FailCase {
  const char *name;
  const char *step;
  const char *shown;  // the splash behind the dialog
};

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(StartupFailureTest, ShowsTheExceptionWhileTheSplashShowsTheStepThenFails) {
  const FailCase &c = GetParam();
  bool laterRan = false;
  bool reached = false;
  for (const StartupStep &step : startup->Steps())
    if (reached && step.action) {
      std::function<void()> inner = step.action;
      startup->Step(step.name).action = [&laterRan, inner] {
        laterRan = true;
        inner();
      };
    } else if (step.name == QLatin1String(c.step)) {
      reached = true;
    }
  startup->Plug(c.step, [] { throw std::runtime_error("Table CONTACT is busy"); });

  ScriptedDialogs script;
  script.expect("message", "Exception\nTable CONTACT is busy\nVendara will now close").type(MsgType::Error).buttons(Ok);
  SplashWitness witness(script, *startup);
  EXPECT_EQ(startup->Run(), TStartup::Outcome::Failed);
  EXPECT_NE(startup->ExitCode(), 0);
  EXPECT_EQ(witness.behind, c.shown);
  EXPECT_FALSE(laterRan);
  EXPECT_EQ(startup->Splash(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupFailureTest,
                         ::testing::Values(FailCase{"ContactEntryData", "ContactEntryData",
                                                    "Creating Contact Entry Data|60"},
                                           FailCase{"MainMenu", "MainMenu", "Creating Main Menu|10"},
                                           FailCase{"FinishingUp", "PleaseWait", "Creating Finishing up|100"}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- LOCAL SHARE

struct LocalShareCase {
  const char *name;
  bool forceOff;  // false: the engine's own answer (always on)
};

class LocalShareTest : public StartupTest, public ::testing::WithParamInterface<LocalShareCase> {};

TEST_P(LocalShareTest, SwitchedOnOnlyWhenOff) {
  bool switched = false;
  if (GetParam().forceOff)
    startup->Step("LocalShare").needed = [] { return true; };
  startup->Step("LocalShare").action = [&switched] { switched = true; };
  recordSplash();
  ScriptedDialogs dialogs;
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  EXPECT_EQ(switched, GetParam().forceOff);
  EXPECT_EQ(shownTexts().contains("Setting LocalShare TRUE|5"), GetParam().forceOff);
  EXPECT_EQ(shownTexts().indexOf("Setting LocalShare TRUE|5"), GetParam().forceOff ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(States, LocalShareTest,
                         ::testing::Values(LocalShareCase{"AlreadyOn", false}, LocalShareCase{"Off", true}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- The alias check inside start-up

// A folder asked for and not given: the alias message, then the first database open fails and
// the start ends through the closing dialog. No database is made in the proposed folder, nothing
// is recorded in kivo.ini, and the next start asks again.
struct CancelledAliasCase {
  const char *name;
  bool kivoSet;  // DataDir set beforehand, so only "tmp" is asked for
};
void PrintTo(const CancelledAliasCase &c, std::ostream *os) { *os << c.name; }

class CancelledAlias : public StartupTest, public ::testing::WithParamInterface<CancelledAliasCase> {};

TEST_P(CancelledAlias, IsReportedAndTheStartEndsAtTheFirstDatabaseOpenWithNothingMadeOrRecorded) {
  const CancelledAliasCase &c = GetParam();
  kivoIni().deleteKey("Setup", "TmpDir");
  if (!c.kivoSet)
    kivoIni().deleteKey("Setup", "DataDir");
  // The program's own alias set-up, which stands in the proposed folder for a missing setting;
  // where DataDir is set, its folder is the test database's.
  const db::AliasConfig kivo = db::aliasConfig(QStringLiteral("KIVO"));
  const auto configure = [&c, kivo](TStartup &s) {
    s.SingleInstanceCheck = false;
    s.ConfigureAliases = [&c, kivo] {
      ConfigureDataAliases();
      if (c.kivoSet)
        db::configureAlias(QStringLiteral("KIVO"), kivo);
    };
  };
  configure(*startup);
  const QString proposed = ProposedDataFolder() + u'/';
  const QString alias = c.kivoSet ? QStringLiteral("tmp") : QStringLiteral("KIVO");
  for (int start = 1; start <= 2; ++start) {
    ScriptedDialogs dialogs;
    dialogs.expect("input", "Where is your data Directory?")
        .caption(QStringLiteral("Alias %1 Does not exist").arg(alias))
        .answer(Cancel);
    dialogs.expect("message", AliasProblemMessage());
    dialogs.expect("message", QStringLiteral("does not exist\nVendara will now close")).type(MsgType::Error);
    EXPECT_EQ(startup->Run(), TStartup::Outcome::Failed) << "start " << start;
    dialogs.verify();
    if (!c.kivoSet) {
      EXPECT_FALSE(dialogs.saw("input", "Alias tmp"));
    }
    EXPECT_EQ(dmKivoGlobal(), nullptr);
    EXPECT_EQ(mainForm, nullptr);
    EXPECT_FALSE(QFileInfo::exists(proposed + QStringLiteral("kivo.db")));
    EXPECT_FALSE(QFileInfo::exists(proposed + QStringLiteral("tmp.db")));
    EXPECT_FALSE(QFileInfo::exists(dataRoot() + QStringLiteral("tmp/tmp.db")));
    EXPECT_FALSE(kivoIni().valueExists("Setup", "TmpDir"));
    EXPECT_EQ(kivoIni().valueExists("Setup", "DataDir"), c.kivoSet);
    // The next start of the program.
    startup = std::make_unique<TStartup>();
    configure(*startup);
  }
}

INSTANTIATE_TEST_SUITE_P(Setup, CancelledAlias,
                         ::testing::Values(CancelledAliasCase{"KivoAsked", false},
                                           CancelledAliasCase{"TmpAsked", true}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- The splash

TEST(SplashScreen, BorderlessWhiteWithTextAndGauge) {
  TSplashScreen splash;
  EXPECT_EQ(splash.size(), QSize(479, 251));
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  auto *info = splash.findChild<QLabel *>("lInfo");
  auto *gauge = splash.findChild<QProgressBar *>("Gauge1");
  ASSERT_NE(info, nullptr);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(info->text(), "Starting Vendara....");
  EXPECT_EQ(gauge->minimum(), 0);
  EXPECT_EQ(gauge->maximum(), 100);
  EXPECT_FALSE(gauge->isTextVisible());

  splash.show();
  splash.ShowProgress("Creating Gallery", 50);
  EXPECT_EQ(info->text(), "Creating Gallery");
  EXPECT_EQ(gauge->value(), 50);
}

// Counts the paints of the widgets it watches.
class PaintCount : public QObject {
public:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++paints[watched->objectName()];
    return false;
  }
  QHash<QString, int> paints;
};

// Each step's text and gauge reach the screen in one paint of the two: every paint of a shown
// window is also a wait for the display to take it.
TEST(SplashScreen, EachProgressIsPaintedOnceWithItsTextAndGauge) {
  TSplashScreen splash;
  splash.show();
  QApplication::processEvents();
  auto *info = splash.findChild<QLabel *>("lInfo");
  auto *gauge = splash.findChild<QProgressBar *>("Gauge1");
  ASSERT_NE(info, nullptr);
  ASSERT_NE(gauge, nullptr);
  PaintCount count;
  info->installEventFilter(&count);
  gauge->installEventFilter(&count);
  struct Step {
    const char *text;
    int percent;
  };
  // A new text with a new value, a new text at the same value, the same text at a new value.
  for (const Step step : {Step{"Creating Gallery", 50}, Step{"Creating Contact Entry Data", 50},
                          Step{"Creating Contact Entry Data", 60}}) {
    count.paints.clear();
    splash.ShowProgress(QString::fromLatin1(step.text), step.percent);
    EXPECT_EQ(splash.InfoText(), QString::fromLatin1(step.text));
    EXPECT_EQ(splash.Percent(), step.percent);
    EXPECT_EQ(count.paints.value(QStringLiteral("lInfo")), 1) << step.text << " " << step.percent;
    EXPECT_EQ(count.paints.value(QStringLiteral("Gauge1")), 1) << step.text << " " << step.percent;
  }
}

}  // namespace
