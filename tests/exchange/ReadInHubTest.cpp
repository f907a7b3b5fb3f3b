// The "Read in Data" hub by its widgets: the dispatch table, reader mode, and the automatic read
// of a transfer disk in the removable-media folder.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/ExchangeInstall.h"
#include "exchange/ReadIn.h"
#include "services/ExchangeServices.h"
#include "transfer/ReadinDS.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

class ReadInHubTest : public ::testing::Test {
protected:
  void SetUp() override {
    media = settings.path() + QStringLiteral("/removable");
    saved = qgetenv("KIVO_REMOVABLE_DIR");
    hadSaved = qEnvironmentVariableIsSet("KIVO_REMOVABLE_DIR");
    qputenv("KIVO_REMOVABLE_DIR", media.toUtf8());
  }
  void TearDown() override {
    if (hadSaved)
      qputenv("KIVO_REMOVABLE_DIR", saved);
    else
      qunsetenv("KIVO_REMOVABLE_DIR");
    Free_dmRead();
  }

  void putOnMedium(const QString &name) {
    ASSERT_TRUE(QDir().mkpath(media));
    QFile f(media + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }

  // Closes the hub once it is up modally, noting what it showed.
  void closeWhenModal() {
    whenShown<TReadinKivo>(
        [this](TReadinKivo *hub) {
          ++modalShows;
          hubWasModal = hub->isModal();
          hub->reject();
        },
        5000, [](TReadinKivo *hub) { return hub->isModal(); });
  }

  TempSettings settings;
  QString media;
  QByteArray saved;
  bool hadSaved = false;
  int modalShows = 0;
  bool hubWasModal = false;
};

const QString kKivo = QStringLiteral("/opt/kivo/bin/kivo");

TEST_F(ReadInHubTest, EveryCommandIsThereAndWithoutItsReaderDisabledAndHinted) {
  TReadinKivo hub(kKivo, {kKivo});
  EXPECT_EQ(hub.windowTitle(), QStringLiteral("Read in Data"));
  // The transfer-file reader is this version's; the other readers are not here yet.
  auto *listings = hub.findChild<QAction *>(QStringLiteral("miKivoraListings"));
  ASSERT_NE(listings, nullptr);
  EXPECT_TRUE(listings->isEnabled());
  for (const ReadInDispatch &d : ReadInDispatchTable()) {
    if (d.command == QLatin1String("miKivoraListings"))
      continue;
    if (d.command == QLatin1String("miVCards") || d.command == QLatin1String("miRealNZContacts") ||
        d.command == QLatin1String("miContactsCSV") || d.command == QLatin1String("bbImportContactCSV") ||
        d.command == QLatin1String("bbVendraXfer") || d.command == QLatin1String("miCordale") ||
        d.command == QLatin1String("miPennardExcel") || d.command == QLatin1String("miFirstPlace") ||
        d.command == QLatin1String("bVision") || d.command == QLatin1String("bRealNZRural") ||
        d.command == QLatin1String("miRealNZResidential") || d.command == QLatin1String("miRealNZRural") ||
        d.command == QLatin1String("miVisionAdverts") || d.command == QLatin1String("bRealBase") ||
        d.command == QLatin1String("miThornellCMS")) {
      if (d.command == QLatin1String("bbImportContactCSV") || d.command == QLatin1String("bbVendraXfer") ||
          d.command == QLatin1String("bVision") || d.command == QLatin1String("bRealNZRural") ||
          d.command == QLatin1String("bRealBase")) {
        EXPECT_TRUE(hub.findChild<QAbstractButton *>(d.command)->isEnabled());
        continue;
      }
      EXPECT_TRUE(hub.findChild<QAction *>(d.command)->isEnabled());
      continue;
    }
    auto *button = hub.findChild<QAbstractButton *>(d.command);
    auto *action = hub.findChild<QAction *>(d.command);
    ASSERT_TRUE(button || action) << d.command.toStdString();
    const QString text = button ? button->text() : action->text();
    EXPECT_EQ(text, d.caption) << d.command.toStdString();
    EXPECT_FALSE(button ? button->isEnabled() : action->isEnabled()) << d.command.toStdString();
    const QString hint = button ? button->toolTip() : action->toolTip();
    EXPECT_TRUE(hint.endsWith(QStringLiteral("is not available in this version yet."))) << hint.toStdString();
  }
  EXPECT_TRUE(hub.findChild<QAbstractButton *>(QStringLiteral("bbClose"))->isEnabled());
  // The menus as the form groups them.
  QStringList menus;
  for (QAction *a : hub.findChild<QMenuBar *>(QStringLiteral("MainMenu1"))->actions())
    menus << a->text();
  EXPECT_EQ(menus, (QStringList{"Listings", "Sales", "Buyers / Contacts", "Misc"}));
  // A sub-menu with nothing to run is disabled, one leading to the transfer-file reader is not;
  // the menu bar's menus open to show their entries' hints.
  for (const auto &[menu, enabled] : {std::pair{"mRealNZ", true},
                                      {"mREINZStatsDisk", false},
                                      {"mListings", true},
                                      {"mSales", true},
                                      {"mBuyersContacts", true},
                                      {"mKivora", true},
                                      {"mMisc", true}})
    EXPECT_EQ(hub.findChild<QMenu *>(QLatin1String(menu))->menuAction()->isEnabled(), enabled) << menu;
  EXPECT_FALSE(hub.findChild<QLineEdit *>(QStringLiteral("TrnDir"))->isVisibleTo(&hub));
  EXPECT_FALSE(hub.findChild<QLabel *>(QStringLiteral("ReadLbl"))->isVisibleTo(&hub));
}

TEST_F(ReadInHubTest, ACommandWithItsReaderAsksForTheFileAndRunsIt) {
  TReadinKivo hub(kKivo, {kKivo});
  QStringList files;
  // A stand-in in place of the advert-text reader: the hub asks for the file and hands it over.
  hub.Context().setReader(QStringLiteral("ShowVisionAdsTransfer"), [&](const QString &file) {
    files << file;
    return true;
  });
  hub.UpdateCommands();
  auto *action = hub.findChild<QAction *>(QStringLiteral("miVisionAdverts"));
  EXPECT_TRUE(action->isEnabled());
  EXPECT_EQ(action->toolTip(), QStringLiteral("Vision Adverts"));
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, QStringLiteral("/media/ads.txt"));
  action->trigger();
  dialogs.expect(QStringLiteral("openFile")).answer(Cancel);
  hub.RunCommand(QStringLiteral("miVisionAdverts"));  // cancelled: nothing read
  EXPECT_EQ(files, (QStringList{"/media/ads.txt"}));
}

TEST_F(ReadInHubTest, ACommandWithoutItsReaderSaysSo) {
  TReadinKivo hub(kKivo, {kKivo});
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("VNZ is not available in this version yet."));
  hub.RunCommand(QStringLiteral("miVNZ"));
}

TEST_F(ReadInHubTest, ReaderModeHidesResidentialReadsOlddatAndWritesNoReadInDir) {
  {
    TReadinKivo hub(kKivo, {kKivo, QStringLiteral("--reader")});
    EXPECT_TRUE(hub.Context().ReaderMode());
    EXPECT_TRUE(ReadInContext::Unattended());
    EXPECT_FALSE(hub.findChild<QAbstractButton *>(QStringLiteral("ReadREINZ"))->isVisibleTo(&hub));
    EXPECT_EQ(hub.findChild<QLineEdit *>(QStringLiteral("TrnDir"))->text(),
              QDir::cleanPath(DataRootFolder() + QStringLiteral("Olddat")));
  }
  EXPECT_FALSE(ReadInContext::Unattended());
  EXPECT_FALSE(kivoIni().valueExists(QStringLiteral("Setup"), QStringLiteral("ReadInDir")));
  {
    TReadinKivo hub(kKivo, {kKivo});
    EXPECT_FALSE(ReadInContext::Unattended());
    EXPECT_TRUE(hub.findChild<QAbstractButton *>(QStringLiteral("ReadREINZ"))->isVisibleTo(&hub));
    hub.findChild<QLineEdit *>(QStringLiteral("TrnDir"))->setText(QStringLiteral("/srv/transfers"));
  }
  EXPECT_EQ(kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("ReadInDir")),
            QStringLiteral("/srv/transfers"));
}

// ---- AutoReadIn and the removable-media folder

TEST_F(ReadInHubTest, WithoutAMediumTheHubOpensAtOnce) {
  ScriptedDialogs dialogs;  // nothing asked
  TReadinKivo hub(kKivo, {kKivo});
  closeWhenModal();
  EXPECT_FALSE(hub.AutoReadIn());
  EXPECT_EQ(modalShows, 1);
  EXPECT_FALSE(hub.Context().ReadAlterations) << "alterations other than adverts are not applied";
}

TEST_F(ReadInHubTest, AMediumWithoutATransferFileOpensTheHubOnceReadingAlterations) {
  ASSERT_TRUE(QDir().mkpath(media));
  ScriptedDialogs dialogs;  // nothing asked
  TReadinKivo hub(kKivo, {kKivo});
  closeWhenModal();
  EXPECT_FALSE(hub.AutoReadIn());
  EXPECT_EQ(modalShows, 1);
  EXPECT_TRUE(hub.Context().ReadAlterations);
}

TEST_F(ReadInHubTest, TheThreeFilesAreReadByThemselvesThenTheHubOpensOnce) {
  putOnMedium(QStringLiteral("KIVOVD.TRN"));
  putOnMedium(QStringLiteral("kivobuy.txt"));
  putOnMedium(QStringLiteral("salehist.TXT"));
  TReadinKivo hub(kKivo, {kKivo});
  QStringList runs;
  QList<bool> unattended;
  for (const QString &reader :
       {QStringLiteral("ReadListClick"), QStringLiteral("ReadBuyers"), QStringLiteral("ReadSalesHistory")})
    hub.Context().setReader(reader, [&, reader](const QString &file) {
      runs << reader + QLatin1Char(':') + QFileInfo(file).fileName();
      unattended << ReadInContext::Unattended();
      return true;
    });
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Automatically Read in Data?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read in Alterations?")).answer(No);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Readin of Data completed"));
  closeWhenModal();
  EXPECT_TRUE(hub.AutoReadIn());
  EXPECT_EQ(runs, (QStringList{"ReadListClick:KIVOVD.TRN", "ReadBuyers:kivobuy.txt", "ReadSalesHistory:salehist.TXT"}));
  EXPECT_EQ(unattended, (QList<bool>{false, true, true}));
  EXPECT_FALSE(hub.Context().ReadAlterations);
  EXPECT_FALSE(ReadInContext::Unattended());
  EXPECT_EQ(modalShows, 1);
}

TEST_F(ReadInHubTest, OnlyTheFilesPresentAreRead) {
  putOnMedium(QStringLiteral("kivovd.trn"));
  putOnMedium(QStringLiteral("SaleHist.txt"));
  TReadinKivo hub(kKivo, {kKivo});
  QStringList runs;
  for (const QString &reader :
       {QStringLiteral("ReadListClick"), QStringLiteral("ReadBuyers"), QStringLiteral("ReadSalesHistory")})
    hub.Context().setReader(reader, [&, reader](const QString &) {
      runs << reader;
      return true;
    });
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Automatically Read in Data?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read in Alterations?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Readin of Data completed"));
  closeWhenModal();
  hub.AutoReadIn();
  EXPECT_EQ(runs, (QStringList{"ReadListClick", "ReadSalesHistory"}));
  EXPECT_TRUE(hub.Context().ReadAlterations);
}

TEST_F(ReadInHubTest, DecliningTheAutomaticReadOpensTheHub) {
  putOnMedium(QStringLiteral("kivovd.trn"));
  TReadinKivo hub(kKivo, {kKivo});
  bool ran = false;
  hub.Context().setReader(QStringLiteral("ReadListClick"), [&](const QString &) { return ran = true; });
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Automatically Read in Data?")).answer(No);
  closeWhenModal();
  EXPECT_FALSE(hub.AutoReadIn());
  EXPECT_FALSE(ran);
  EXPECT_EQ(modalShows, 1);
}

// The main menu's entry: the read-in module is made for the hub and freed after it.
class ReadInHubDatabaseTest : public ReadInHubTest {
protected:
  void SetUp() override {
    ReadInHubTest::SetUp();
    freshDatabases();
    prepareDataTables();
    CreateUserPermission().SperCode = QStringLiteral("KH");
  }
  void TearDown() override {
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
    ReadInHubTest::TearDown();
  }
};

// A transfer file of one listing in REMUERA (three value lines a record).
QByteArray oneListingTrn(const QString &ref) {
  const QString header3 = QStringLiteral("Date: 15/03/2024");
  const QString header4 = QString(32, QLatin1Char(' ')) + QStringLiteral("3");
  const QStringList lines{"KIVORA", "OFFICE", header3, header4,   "NEW  15/03/2024 " + ref, ref, "$500,000",
                          "A",      "END",    "",      "ACTIVITY"};
  return lines.join("\r\n").toLatin1() + "\r\n";
}

TEST_F(ReadInHubDatabaseTest, TheListingsEntryReadsTheTransferFilesAndASecondReadAddsNothing) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("1"));
  TReadinKivo hub(kKivo, {kKivo});
  ASSERT_TRUE(QDir().mkpath(hub.Context().TrnDir()));
  for (const auto &[name, ref] : {std::pair{"a.trn", "AB1"}, {"B.TRN", "AB2"}}) {
    QFile f(hub.Context().TrnDir() + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(oneListingTrn(QLatin1String(ref)));
  }
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Added 2, Updated 0, Skipped 0, Errors 0"));
    hub.findChild<QAction *>(QStringLiteral("miKivoraListings"))->trigger();
  }
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  EXPECT_EQ(listings.recordCount(), 2);
  EXPECT_TRUE(QFileInfo::exists(kivoIni().GetUserSettingsDir() + QStringLiteral("/TransferFileReadIn.log")));
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Added 0, Updated 2, Skipped 0, Errors 0"));
    hub.findChild<QAction *>(QStringLiteral("miKivoraListings"))->trigger();
  }
  listings.refresh();
  EXPECT_EQ(listings.recordCount(), 2);
  EXPECT_EQ(hub.findChild<QLabel *>(QStringLiteral("ReadLbl"))->text(), QStringLiteral("Finished Reading in Listings"));
}

TEST_F(ReadInHubDatabaseTest, ARefusedTransferFileIsNamedAndChangesNothing) {
  TReadinKivo hub(kKivo, {kKivo});
  ASSERT_TRUE(QDir().mkpath(hub.Context().TrnDir()));
  QFile f(hub.Context().TrnDir() + QStringLiteral("/kivovd.trn"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(oneListingTrn("AB1").replace("15/03/2024", "notadate!!"));
  f.close();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("The file was refused: nothing was read in."));
  hub.RunCommand(QStringLiteral("miKivoraListings"));
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  EXPECT_EQ(listings.recordCount(), 0);
  QFile log(kivoIni().GetUserSettingsDir() + QStringLiteral("/TransferFileReadIn.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("Refused: kivovd.trn, line 3: the transfer date"));
}

TEST_F(ReadInHubDatabaseTest, TheAutomaticReadReadsListingsAndSaysWhatIsNotAvailableYet) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("1"));
  ASSERT_TRUE(QDir().mkpath(media));
  {
    QFile f(media + QStringLiteral("/kivovd.trn"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(oneListingTrn("AB1"));
  }
  putOnMedium(QStringLiteral("kivobuy.txt"));
  putOnMedium(QStringLiteral("SaleHist.txt"));
  TReadinKivo hub(kKivo, {kKivo});
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Automatically Read in Data?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read in Alterations?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Added 1, Updated 0, Skipped 0, Errors 0"));
  dialogs.expect(QStringLiteral("message"),
                 QStringLiteral("Read Contact / Buyer Transfer is not available in this version yet."));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Sales History is not available in this version yet."));
  closeWhenModal();
  EXPECT_TRUE(hub.AutoReadIn());
  EXPECT_EQ(modalShows, 1);
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  EXPECT_EQ(listings.recordCount(), 1);
}

TEST_F(ReadInHubDatabaseTest, TheInstalledTableOpensTheHubWithTheReadInModuleAndFreesIt) {
  kivo::exchange::install();
  bool moduleWhileOpen = false;
  whenShown<TReadinKivo>(
      [&](TReadinKivo *hub) {
        moduleWhileOpen = dmRead() != nullptr && dmRead()->Suburbs.isActive();
        hub->reject();
      },
      5000, [](TReadinKivo *hub) { return hub->isModal(); });
  EXPECT_FALSE(exchangeServices().AutoReadIn());
  EXPECT_TRUE(moduleWhileOpen);
  EXPECT_EQ(dmRead(), nullptr);
  setExchangeServices(nullptr);
}

}  // namespace
}  // namespace kivo::test
