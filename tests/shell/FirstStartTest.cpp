// The first start on a new data folder, as `make run` makes one: the whole start-up and the main
// menu's first show, with nothing to warn about; and an older folder that really lacks the tax
// rate and the stand-in photo, which still hears about both. The starter code lists and tips a
// folder is given once, and what the office deletes of them stays deleted.
#include "MainMenuFixture.h"  // ModalWatch
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/ShippedFiles.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/core/StarterCodeLists.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "ui/TipWin.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kivo;
using kivo::test::ModalWatch;
using kivo::test::ScriptedDialogs;

namespace {

class FirstStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    // Databases without a single table: what a new data folder holds when start-up opens it.
    test::freshDatabases();
    // The workstation settings as `make run` writes them: the two data folders, nothing else.
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"),
                          settings.root() + QStringLiteral("data/"));
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TmpDir"), settings.root() + QStringLiteral("tmp/"));
    startup = std::make_unique<TStartup>();
    startup->SingleInstanceCheck = false;
    startup->ConfigureAliases = [] {};  // the test databases stand for the folder's own
  }
  void TearDown() override {
    startup.reset();  // the main menu and every module, newest first
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }

  // The start-up and the main menu's first show, as the program's main runs them.
  QWidget *startToTheMainMenu() {
    if (startup->Run() != TStartup::Outcome::Ready)
      return nullptr;
    QWidget *menu = startupMainForm();
    if (menu)
      menu->show();
    return menu;
  }

  static QByteArray contentOfShipped() {
    QFile f(ShippedDataFolder() + QStringLiteral("help/ReportDesigner.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<not shipped>");
  }

  static QString promptsSeen(const ScriptedDialogs &dialogs) {
    QStringList seen;
    for (const Prompt &p : dialogs.seen())
      seen << test::describePrompt(p);
    return seen.join(u'\n');
  }

  // The next start of the program on the same folders: what this one made goes first.
  void startAgain() {
    TearDown();
    startup = std::make_unique<TStartup>();
    startup->SingleInstanceCheck = false;
    startup->ConfigureAliases = [] {};
  }

  static int count(const QString &sql) {
    QSqlQuery q(db::connection(QStringLiteral("KIVO")));
    EXPECT_TRUE(q.exec(sql) && q.next()) << q.lastError().text().toStdString();
    return q.value(0).toInt();
  }
  static int homeStyles() { return count(QStringLiteral("SELECT count(*) FROM codedata WHERE typeid = 'STYLE'")); }
  static int tips() { return count(QStringLiteral("SELECT count(*) FROM totd")); }
  static void deleteHomeStylesAndTips() {
    for (const char *sql : {"DELETE FROM codedata WHERE typeid = 'STYLE'", "DELETE FROM totd"}) {
      QSqlQuery q(db::connection(QStringLiteral("KIVO")));
      EXPECT_TRUE(q.exec(QLatin1String(sql))) << q.lastError().text().toStdString();
    }
  }
  // What the shipped files hold: the home styles and the tips.
  static int shippedHomeStyles() {
    const QList<StarterCode> codes = ReadStarterCodes(ShippedDataFolder() + QStringLiteral("codelists.csv")).codes;
    return int(std::count_if(codes.cbegin(), codes.cend(), [](const StarterCode &c) { return c.typeId == "STYLE"; }));
  }
  static int shippedTips() { return int(ReadStarterTips(ShippedDataFolder() + QStringLiteral("tips.txt")).size()); }

  test::TempSettings settings;
  std::unique_ptr<TStartup> startup;
};

TEST_F(FirstStartTest, NewDataFolderStartsToTheMainMenuWithoutAWarning) {
  ScriptedDialogs dialogs;  // any message, question or prompt fails the test
  ModalWatch windows;

  QWidget *menu = startToTheMainMenu();

  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(dialogs.seen().isEmpty()) << promptsSeen(dialogs).toStdString();
  // The one window of a first start is its question which kinds of property the office sells.
  EXPECT_EQ(windows.seen, QStringList({"kivo::TfSelectVendaraCategory"}));

  // The stand-in photo shows for the office, from the new folder's pictures.
  const QString pictures = settings.root() + QStringLiteral("pics1/");
  EXPECT_EQ(PicturesRoot(), pictures);
  auto *photo = menu->findChild<QLabel *>(QStringLiteral("SperPhoto"));
  ASSERT_NE(photo, nullptr);
  EXPECT_FALSE(photo->pixmap().isNull());
  EXPECT_EQ(photo->property("pictureFile").toString(), pictures + QStringLiteral("nopicsp.bmp"));
  EXPECT_EQ(CheckForPic(QStringLiteral("nopic"), 1, npNone), pictures + QStringLiteral("nopic.bmp"));
}

TEST_F(FirstStartTest, OlderFolderWithoutRateOrStandInStillWarnsOfBoth) {
  // A folder started before: its SYSTEM row has no rate, its pictures folder no stand-in photo.
  prepareDataTables();
  {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    sys.edit();
    sys.field(QStringLiteral("GSTRate")).setAsFloat(0.0);
    ASSERT_TRUE(sys.post());
  }
  const QString pictures = settings.root() + QStringLiteral("photos/");
  ASSERT_TRUE(QDir().mkpath(pictures));
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures);

  ScriptedDialogs dialogs;
  dialogs.expect("message", "Warning: GST Rate in the system file is set to 0!").type(MsgType::Information);
  dialogs.expect("message", "Could not load SalesPerson Photo");
  ModalWatch windows;

  ASSERT_NE(startToTheMainMenu(), nullptr);
  dialogs.verify();
  // The office's own pictures folder is its own: nothing is put into it.
  EXPECT_TRUE(QDir(pictures).entryList(QDir::Files).isEmpty());
}

TEST_F(FirstStartTest, AWorkstationJoiningAnOfficeServerGetsItsOwnStandInPictures) {
  // The tables were made by another workstation; this one has no pictures folder of its own yet.
  prepareDataTables();
  ScriptedDialogs dialogs;  // no "Could not load SalesPerson Photo"
  ModalWatch windows;

  QWidget *menu = startToTheMainMenu();

  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(dialogs.seen().isEmpty()) << promptsSeen(dialogs).toStdString();
  const QString pictures = settings.root() + QStringLiteral("pics1/");
  EXPECT_EQ(PicturesRoot(), pictures);
  auto *photo = menu->findChild<QLabel *>(QStringLiteral("SperPhoto"));
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->property("pictureFile").toString(), pictures + QStringLiteral("nopicsp.bmp"));
  EXPECT_EQ(CheckForPic(QStringLiteral("nopic"), 1, npNone), pictures + QStringLiteral("nopic.bmp"));
}

TEST_F(FirstStartTest, TheTipOfTheDayOfANewFolderShowsATipAndPointsToAPlaceThatExists) {
  ScriptedDialogs dialogs;
  ModalWatch windows;
  QWidget *menu = startToTheMainMenu();
  ASSERT_NE(menu, nullptr);
  auto *tipAction = menu->findChild<QAction *>(QStringLiteral("aTipOfTheDay"));
  ASSERT_NE(tipAction, nullptr);
  tipAction->trigger();
  ASSERT_FALSE(TipWindow.isNull());
  EXPECT_FALSE(TipWindow->TipText().trimmed().isEmpty());
  // The help line names a button of the main menu by its caption.
  const QString help = TipWindow->findChild<QLabel *>(QStringLiteral("lHelpDesk"))->text();
  const qsizetype open = help.indexOf(u'"');
  const qsizetype close = help.indexOf(u'"', open + 1);
  ASSERT_GE(open, 0) << help.toStdString();
  ASSERT_GT(close, open) << help.toStdString();
  const QString place = help.mid(open + 1, close - open - 1);
  const QList<QAbstractButton *> buttons = menu->findChildren<QAbstractButton *>();
  EXPECT_TRUE(std::any_of(buttons.cbegin(), buttons.cend(), [&](const QAbstractButton *b) {
    return b->isVisible() && b->text() == place;
  })) << place.toStdString();
  delete TipWindow.data();
}

// The starter code lists come with a new folder once: a list the office empties stays empty at
// the next start.
TEST_F(FirstStartTest, AStarterListTheOfficeEmptiedStaysEmptyAtTheNextStart) {
  ScriptedDialogs dialogs;
  ModalWatch windows;
  ASSERT_NE(startToTheMainMenu(), nullptr);
  const auto tenures = [] {
    return db::CountRows(QStringLiteral("SELECT code FROM codedata WHERE typeid = ?"), QStringLiteral("KIVO"),
                         {QStringLiteral("TENURE")});
  };
  ASSERT_GT(tenures(), 0);
  db::ExecQuery(QStringLiteral("DELETE FROM codedata WHERE typeid = ?"), QStringLiteral("KIVO"),
                {QStringLiteral("TENURE")});

  // The next start of the program on the same folder.
  startup.reset();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
  startup = std::make_unique<TStartup>();
  startup->SingleInstanceCheck = false;
  startup->ConfigureAliases = [] {};
  ASSERT_NE(startToTheMainMenu(), nullptr);
  EXPECT_EQ(tenures(), 0);
}

TEST_F(FirstStartTest, NewDataFolderGetsTheShippedHelpPages) {
  ScriptedDialogs dialogs;
  ModalWatch windows;
  ASSERT_NE(startToTheMainMenu(), nullptr);
  // The report designer's help page, where its Help button looks for it.
  const QString page =
      kivoIni().ReadCataloguedFolder(QStringLiteral("Setup"), QStringLiteral("helpDir")) + "ReportDesigner.html";
  EXPECT_TRUE(page.startsWith(settings.root())) << page.toStdString();
  QFile shipped(page);
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << page.toStdString();
  EXPECT_EQ(shipped.readAll(), contentOfShipped());
}

TEST_F(FirstStartTest, WhatTheOfficeDeletesOfTheStarterListsStaysDeletedAtTheNextStart) {
  ScriptedDialogs dialogs;
  ASSERT_GT(shippedHomeStyles(), 0);
  ASSERT_GT(shippedTips(), 0);
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  EXPECT_EQ(homeStyles(), shippedHomeStyles());
  EXPECT_EQ(tips(), shippedTips());
  const int categories = count(QStringLiteral("SELECT count(*) FROM codedata WHERE typeid = 'CATEGORY'"));

  // The office wants none of the home styles and none of the tips.
  deleteHomeStylesAndTips();
  startAgain();
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  EXPECT_EQ(homeStyles(), 0);
  EXPECT_EQ(tips(), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM codedata WHERE typeid = 'CATEGORY'")), categories);
  EXPECT_TRUE(dialogs.seen().isEmpty()) << promptsSeen(dialogs).toStdString();
}

TEST_F(FirstStartTest, AFirstStartEndedAfterTheTablesAreMadeLeavesTheListsForTheNext) {
  // The workstation's own folder not given: the start makes the office's tables, then ends.
  kivoIni().deleteKey(QStringLiteral("Setup"), QStringLiteral("TmpDir"));
  const db::AliasConfig tmp = db::aliasConfig(QStringLiteral("TMP"));
  {
    ScriptedDialogs dialogs;
    dialogs.expect("input", "Where is your data Directory?").caption("Alias tmp Does not exist").answer(Cancel);
    dialogs.expect("message", "A problem with a BDE Alias");
    dialogs.expect("message", "Vendara will now close").type(MsgType::Error);
    ASSERT_EQ(startup->Run(), TStartup::Outcome::Failed);
    dialogs.verify();
  }
  ASSERT_TRUE(db::tableExists(QStringLiteral("KIVO"), QStringLiteral("codedata")));

  // The next start, with the folder set.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TmpDir"), settings.root() + QStringLiteral("tmp/"));
  db::configureAlias(QStringLiteral("TMP"), tmp);
  startAgain();
  ScriptedDialogs dialogs;
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  EXPECT_EQ(homeStyles(), shippedHomeStyles());
  EXPECT_EQ(tips(), shippedTips());
}

// A folder whose tables were made by a program from before the starter lists (its recorded
// version below the one that brought them) gets them once, as it is brought up to date; one
// recorded at or after it had them, and has none now because the office deleted them.
struct OlderFolderCase {
  const char *name;
  int recordedVersion;
  bool getsTheLists;
};
void PrintTo(const OlderFolderCase &c, std::ostream *os) { *os << c.name; }

class StarterListsOfAnOlderFolder : public FirstStartTest, public ::testing::WithParamInterface<OlderFolderCase> {};

TEST_P(StarterListsOfAnOlderFolder, AreGivenOnceOnlyToAFolderThatNeverHadThem) {
  const OlderFolderCase &c = GetParam();
  prepareDataTables();  // the tables, without a list or tip beyond the blank rows
  ASSERT_EQ(homeStyles(), 0);
  ASSERT_EQ(tips(), 0);
  db::setSchemaVersion(QStringLiteral("KIVO"), c.recordedVersion);
  ScriptedDialogs dialogs;

  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  EXPECT_EQ(homeStyles(), c.getsTheLists ? shippedHomeStyles() : 0);
  EXPECT_EQ(tips(), c.getsTheLists ? shippedTips() : 0);
  EXPECT_EQ(db::schemaVersion(QStringLiteral("KIVO")), schema::kSchemaVersion);

  // Once: deleted again, they stay deleted.
  deleteHomeStylesAndTips();
  startAgain();
  ASSERT_EQ(startup->Run(), TStartup::Outcome::Ready);
  EXPECT_EQ(homeStyles(), 0);
  EXPECT_EQ(tips(), 0);
}

INSTANTIATE_TEST_SUITE_P(Recorded, StarterListsOfAnOlderFolder,
                         ::testing::Values(OlderFolderCase{"NoVersion", 0, true},
                                           OlderFolderCase{"JustBeforeTheLists", schema::kStarterListsVersion - 1,
                                                           true},
                                           OlderFolderCase{"WithTheLists", schema::kStarterListsVersion, false},
                                           OlderFolderCase{"Current", schema::kSchemaVersion, false}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
