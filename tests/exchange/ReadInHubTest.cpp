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
#include "ui/PleaseWaitCancel.h"
#include "ui/TransferAbstractClass.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Each test gets a removable-media folder of its own under the temporary settings, reached through
// KIVO_REMOVABLE_DIR. SetUp only sets the path and does not create the folder, so a test that puts
// nothing there runs as if no disk were in the drive.
class ReadInHubTest : public ::testing::Test {
protected:
  void SetUp() override {
    media = settings.path() + QStringLiteral("/removable");
    saved = qgetenv("KIVO_REMOVABLE_DIR");
    // qgetenv gives an empty value both for a variable that is unset and for one set to nothing,
    // so whether it was set is noted separately. Both must be read before the qputenv below
    // overwrites the variable.
    hadSaved = qEnvironmentVariableIsSet("KIVO_REMOVABLE_DIR");
    qputenv("KIVO_REMOVABLE_DIR", media.toUtf8());
  }
  void TearDown() override {
    // The environment belongs to the whole process and outlives the test, so the old state is put
    // back exactly, including not being set at all.
    if (hadSaved)
      qputenv("KIVO_REMOVABLE_DIR", saved);
    else
      qunsetenv("KIVO_REMOVABLE_DIR");
    // Frees the read-in module for tests that make it and leave it standing, as the buyer cancel
    // test does with Create_dmRead, so that the next test starts without one.
    Free_dmRead();
  }

  // Puts a one-byte file in the medium folder, creating the folder if needed. The content is no
  // valid transfer file, so this suits tests that replace the readers or never reach them. An
  // ASSERT failing here leaves only this helper; the calling test goes on.
  void putOnMedium(const QString &name) {
    ASSERT_TRUE(QDir().mkpath(media));
    QFile f(media + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }

  // Closes the hub once it is up modally, noting what it showed.
  void closeWhenModal() {
    // Must be called before AutoReadIn: that call stays inside the hub's modal loop until the hub
    // closes, and the callback armed here is what closes it. The condition on isModal keeps the
    // callback from acting on a hub that is merely constructed.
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

// The hub takes the program's path and an argument list that starts with the program itself.
// Reader mode is chosen by adding "--reader" to that list.
const QString kKivo = QStringLiteral("/opt/kivo/bin/kivo");

// Walks the dispatch table and sorts its commands into two groups: those named in the test must be
// enabled, and the rest must carry the table's caption, be disabled and explain themselves in
// their tool tip. The menus and the initially hidden widgets are checked after that.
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
    // A command left out of this condition is expected to be disabled with the hint, so a table
    // entry that gains a reader has to be added here. The two startsWith tests take in whole
    // families: a new command beginning with miKivora or miREINZ counts as enabled without being
    // named.
    if (d.command == QLatin1String("miVCards") || d.command == QLatin1String("miRealNZContacts") ||
        d.command == QLatin1String("miContactsCSV") || d.command == QLatin1String("bbImportContactCSV") ||
        d.command == QLatin1String("bbVendraXfer") || d.command == QLatin1String("miCordale") ||
        d.command == QLatin1String("miPennardExcel") || d.command == QLatin1String("miFirstPlace") ||
        d.command.startsWith(QLatin1String("miKivora")) || d.command.startsWith(QLatin1String("miREINZ")) ||
        d.command == QLatin1String("miVNZ") || d.command == QLatin1String("miRealtyData") ||
        d.command == QLatin1String("miRPNZ") || d.command == QLatin1String("miPalmDesktop") ||
        d.command == QLatin1String("ReadREINZ") || d.command == QLatin1String("bREINZ") ||
        d.command == QLatin1String("Button5") || d.command == QLatin1String("bVision") ||
        d.command == QLatin1String("bRealNZRural") || d.command == QLatin1String("miRealNZResidential") ||
        d.command == QLatin1String("miRealNZRural") || d.command == QLatin1String("miVisionAdverts") ||
        d.command == QLatin1String("bRealBase") || d.command == QLatin1String("miThornellCMS") ||
        d.command == QLatin1String("miThornellKPX")) {
      // These eight are buttons and the others are menu actions. findChild searches by type as
      // well as name, so looking up one of them as a QAction would give null and the dereference
      // would crash. A new button therefore has to be named in both conditions.
      if (d.command == QLatin1String("bbImportContactCSV") || d.command == QLatin1String("bbVendraXfer") ||
          d.command == QLatin1String("ReadREINZ") || d.command == QLatin1String("bREINZ") ||
          d.command == QLatin1String("Button5") || d.command == QLatin1String("bVision") ||
          d.command == QLatin1String("bRealNZRural") || d.command == QLatin1String("bRealBase")) {
        EXPECT_TRUE(hub.findChild<QAbstractButton *>(d.command)->isEnabled());
        continue;
      }
      EXPECT_TRUE(hub.findChild<QAction *>(d.command)->isEnabled());
      continue;
    }
    // The remaining entries may be of either kind, so both look-ups are made and the assertion
    // demands at least one hit before anything is dereferenced. If both were found, the button
    // would be the one checked.
    auto *button = hub.findChild<QAbstractButton *>(d.command);
    auto *action = hub.findChild<QAction *>(d.command);
    ASSERT_TRUE(button || action) << d.command.toStdString();
    const QString text = button ? button->text() : action->text();
    EXPECT_EQ(text, d.caption) << d.command.toStdString();
    EXPECT_FALSE(button ? button->isEnabled() : action->isEnabled()) << d.command.toStdString();
    const QString hint = button ? button->toolTip() : action->toolTip();
    // Only the end of the hint is compared, which leaves the wording before it free to differ from
    // command to command.
    EXPECT_TRUE(hint.endsWith(QStringLiteral("is not available in this version yet."))) << hint.toStdString();
  }
  EXPECT_TRUE(hub.findChild<QAbstractButton *>(QStringLiteral("bbClose"))->isEnabled());
  // The menus as the form groups them.
  QStringList menus;
  // The actions come in menu bar order, so the comparison below fixes the sequence of the menus as
  // well as their titles.
  for (QAction *a : hub.findChild<QMenuBar *>(QStringLiteral("MainMenu1"))->actions())
    menus << a->text();
  EXPECT_EQ(menus, (QStringList{"Listings", "Sales", "Buyers / Contacts", "Misc"}));
  // A sub-menu with nothing to run is disabled, one leading to the transfer-file reader is not;
  // the menu bar's menus open to show their entries' hints.
  for (const auto &[menu, enabled] : {std::pair{"mRealNZ", true},
                                      {"mREINZStatsDisk", true},
                                      {"mListings", true},
                                      {"mSales", true},
                                      {"mBuyersContacts", true},
                                      {"mKivora", true},
                                      {"mMisc", true}})
    EXPECT_EQ(hub.findChild<QMenu *>(QLatin1String(menu))->menuAction()->isEnabled(), enabled) << menu;
  // The hub is never shown in this test, so isVisible would be false for every child. isVisibleTo
  // asks whether the widget would appear if the hub were shown, which tells a hidden field from
  // one merely waiting for its window.
  EXPECT_FALSE(hub.findChild<QLineEdit *>(QStringLiteral("TrnDir"))->isVisibleTo(&hub));
  EXPECT_FALSE(hub.findChild<QLabel *>(QStringLiteral("ReadLbl"))->isVisibleTo(&hub));
}

// Follows a command from its menu action through the dispatch table to the reader registered under
// the name ShowVisionAdsTransfer, once with a file chosen and once with the file dialog cancelled.
TEST_F(ReadInHubTest, ACommandWithItsReaderAsksForTheFileAndRunsIt) {
  TReadinKivo hub(kKivo, {kKivo});
  QStringList files;
  // A stand-in in place of the advert-text reader: the hub asks for the file and hands it over.
  hub.Context().setReader(QStringLiteral("ShowVisionAdsTransfer"), [&](const QString &file) {
    files << file;
    return true;
  });
  // Enabled states and tool tips follow the readers only when they are worked out again, so this
  // call has to come after setReader and before the checks on the action.
  hub.UpdateCommands();
  auto *action = hub.findChild<QAction *>(QStringLiteral("miVisionAdverts"));
  EXPECT_TRUE(action->isEnabled());
  EXPECT_EQ(action->toolTip(), QStringLiteral("Vision Adverts"));
  ScriptedDialogs dialogs;
  // The answer is scripted before the trigger because the action runs at once: the file dialog
  // opens and is answered inside the trigger call.
  dialogs.expect(QStringLiteral("openFile")).answer(Ok, QStringLiteral("/media/ads.txt"));
  action->trigger();
  dialogs.expect(QStringLiteral("openFile")).answer(Cancel);
  hub.RunCommand(QStringLiteral("miVisionAdverts"));  // cancelled: nothing read
  // One entry from two runs shows that the reader was called with the chosen path and was not
  // called at all, not even with an empty name, after the cancel.
  EXPECT_EQ(files, (QStringList{"/media/ads.txt"}));
}

TEST_F(ReadInHubTest, ACommandWithoutItsReaderSaysSo) {
  TReadinKivo hub(kKivo, {kKivo});
  // Every reader is in this version: one taken away stands for a reader still to come.
  hub.Context().setReader(QStringLiteral("ShowKPXReadIN"), {});
  // With an empty function set as its reader, the command loses its enabled state here, the
  // reverse of what the preceding test does with the advert reader.
  hub.UpdateCommands();
  EXPECT_FALSE(hub.findChild<QAction *>(QStringLiteral("miThornellKPX"))->isEnabled());
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Thornell KPX is not available in this version yet."));
  // RunCommand is called directly because triggering a disabled QAction does nothing. The message
  // shows that the hub checks for the reader itself and does not rely on the menu entry being
  // greyed out.
  hub.RunCommand(QStringLiteral("miThornellKPX"));
}

// Each hub lives in a block of its own because part of what is checked happens when the hub goes
// away: the unattended flag is cleared and, outside reader mode, the transfer folder is saved.
TEST_F(ReadInHubTest, ReaderModeHidesResidentialReadsOlddatAndWritesNoReadInDir) {
  {
    TReadinKivo hub(kKivo, {kKivo, QStringLiteral("--reader")});
    EXPECT_TRUE(hub.Context().ReaderMode());
    // The flag is static and so shared by every context in the process. A hub that left it set
    // would make later hubs unattended too, hence the check again after the block.
    EXPECT_TRUE(ReadInContext::Unattended());
    EXPECT_FALSE(hub.findChild<QAbstractButton *>(QStringLiteral("ReadREINZ"))->isVisibleTo(&hub));
    EXPECT_EQ(hub.findChild<QLineEdit *>(QStringLiteral("TrnDir"))->text(),
              QDir::cleanPath(DataRootFolder() + QStringLiteral("Olddat")));
  }
  EXPECT_FALSE(ReadInContext::Unattended());
  // The Olddat folder belongs to reader mode only. Had it been saved as ReadInDir, it would have
  // replaced the folder chosen for ordinary use.
  EXPECT_FALSE(kivoIni().valueExists(QStringLiteral("Setup"), QStringLiteral("ReadInDir")));
  {
    TReadinKivo hub(kKivo, {kKivo});
    EXPECT_FALSE(ReadInContext::Unattended());
    EXPECT_TRUE(hub.findChild<QAbstractButton *>(QStringLiteral("ReadREINZ"))->isVisibleTo(&hub));
    // The text is only typed into the field here. It reaches the settings when the hub is
    // destroyed at the end of the block, which is why the value is read back after it.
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
  // AutoReadIn returns false because nothing was read automatically, even though the hub itself
  // was opened and used. The return value tells about the read, not about the hub.
  EXPECT_FALSE(hub.AutoReadIn());
  EXPECT_EQ(modalShows, 1);
  EXPECT_FALSE(hub.Context().ReadAlterations) << "alterations other than adverts are not applied";
}

TEST_F(ReadInHubTest, AMediumWithoutATransferFileOpensTheHubOnceReadingAlterations) {
  // The folder is created but left empty, and its mere existence changes the outcome:
  // ReadAlterations ends up true here, while in the preceding test, with no folder, it stays
  // false.
  ASSERT_TRUE(QDir().mkpath(media));
  ScriptedDialogs dialogs;  // nothing asked
  TReadinKivo hub(kKivo, {kKivo});
  closeWhenModal();
  EXPECT_FALSE(hub.AutoReadIn());
  EXPECT_EQ(modalShows, 1);
  EXPECT_TRUE(hub.Context().ReadAlterations);
}

// Runs the whole automatic read with recording readers. The file names mix upper and lower case to
// show that they are matched regardless of case, and the readers receive the name as it stands on
// the disk.
TEST_F(ReadInHubTest, TheThreeFilesAreReadByThemselvesThenTheHubOpensOnce) {
  putOnMedium(QStringLiteral("KIVOVD.TRN"));
  putOnMedium(QStringLiteral("kivobuy.txt"));
  putOnMedium(QStringLiteral("salehist.TXT"));
  TReadinKivo hub(kKivo, {kKivo});
  QStringList runs;
  QList<bool> unattended;
  // No UpdateCommands is needed after these replacements: the automatic read calls the readers
  // through the context, not through the buttons and menu entries.
  for (const QString &reader :
       {QStringLiteral("ReadListClick"), QStringLiteral("ReadBuyers"), QStringLiteral("ReadSalesHistory")})
    hub.Context().setReader(reader, [&, reader](const QString &file) {
      // The lambda holds its own copy of reader, since the loop variable is gone by the time the
      // read runs. The lists are captured by reference and must outlive the call to AutoReadIn.
      runs << reader + QLatin1Char(':') + QFileInfo(file).fileName();
      unattended << ReadInContext::Unattended();
      return true;
    });
  ScriptedDialogs dialogs;
  // The three messages come in this order: permission for the whole read, the question about
  // alterations, and the notice at the end. The answer to the second is what ReadAlterations holds
  // afterwards.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Automatically Read in Data?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read in Alterations?")).answer(No);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Readin of Data completed"));
  closeWhenModal();
  EXPECT_TRUE(hub.AutoReadIn());
  EXPECT_EQ(runs, (QStringList{"ReadListClick:KIVOVD.TRN", "ReadBuyers:kivobuy.txt", "ReadSalesHistory:salehist.TXT"}));
  // The listings reader still runs attended; the flag is raised for the buyers and the sales
  // history. It is down again once AutoReadIn returns, which the check on the flag below confirms.
  EXPECT_EQ(unattended, (QList<bool>{false, true, true}));
  EXPECT_FALSE(hub.Context().ReadAlterations);
  EXPECT_FALSE(ReadInContext::Unattended());
  EXPECT_EQ(modalShows, 1);
}

// With no buyer file on the medium, the read passes over that step without a message or an error
// and still goes on to the sales history. Any one of the three files is therefore not a condition
// for the others.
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
  // The expression assigns and returns in one step: ran becomes true and the reader reports
  // success. The other two readers need no replacement, as their files are not on the medium.
  hub.Context().setReader(QStringLiteral("ReadListClick"), [&](const QString &) { return ran = true; });
  ScriptedDialogs dialogs;
  // After No, neither the alterations question nor the completion notice is scripted, because
  // declining leads straight to the hub.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Automatically Read in Data?")).answer(No);
  closeWhenModal();
  EXPECT_FALSE(hub.AutoReadIn());
  EXPECT_FALSE(ran);
  EXPECT_EQ(modalShows, 1);
}

// The main menu's entry: the read-in module is made for the hub and freed after it.
class ReadInHubDatabaseTest : public ReadInHubTest {
protected:
  // The base SetUp comes first because it belongs to the settings the fixture runs on; the empty
  // tables and the user's permission follow. The salesperson code KH is the same one that
  // legacyBuyer writes into its records.
  void SetUp() override {
    ReadInHubTest::SetUp();
    freshDataTables();
    CreateUserPermission().SperCode = QStringLiteral("KH");
  }
  // The global data, code functions and user permission are freed before the base part, which then
  // frees the read-in module and restores the environment.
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
  // The number stands after 32 blanks, at offset 32 of the line. It has to agree with the record
  // below, where the NEW line is followed by three values: the reference, the price and "A".
  // Adding a value line means changing the number too.
  const QString header4 = QString(32, QLatin1Char(' ')) + QStringLiteral("3");
  const QStringList lines{"KIVORA", "OFFICE", header3, header4,   "NEW  15/03/2024 " + ref, ref, "$500,000",
                          "A",      "END",    "",      "ACTIVITY"};
  // join puts CR LF only between lines, so the last one gets its own ending here.
  return lines.join("\r\n").toLatin1() + "\r\n";
}

TEST_F(ReadInHubDatabaseTest, TheListingsEntryReadsTheTransferFilesAndASecondReadAddsNothing) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("1"));
  TReadinKivo hub(kKivo, {kKivo});
  ASSERT_TRUE(QDir().mkpath(hub.Context().TrnDir()));
  // The two names differ in the case of their extension, and one command picks up both files from
  // the transfer folder. Each QFile is closed at the end of its pass, so the content is on disk
  // before the read starts.
  for (const auto &[name, ref] : {std::pair{"a.trn", "AB1"}, {"B.TRN", "AB2"}}) {
    QFile f(hub.Context().TrnDir() + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(oneListingTrn(QLatin1String(ref)));
  }
  {
    // Each read has its own script in its own block, so the dialogs expected from the first cannot
    // be confused with those of the second.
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
    // Both references are in the table by now, so the same two files count as updates: Added 2 has
    // become Updated 2, and the number of rows stays at two.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Added 0, Updated 2, Skipped 0, Errors 0"));
    hub.findChild<QAction *>(QStringLiteral("miKivoraListings"))->trigger();
  }
  // The table was opened before the second read, so it is refreshed to count what is stored now.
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
  // The file object stays in scope during the read, so it is closed by hand. Otherwise the bytes
  // might still be in its buffer and the reader would find an empty file.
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

// Opens the table afresh on each call, so the count does not depend on a table object opened
// before the read.
int hubTableRows(const QString &table) {
  db::Table t(table);
  t.open();
  return t.recordCount();
}

// Lines of a legacy text file, CR LF ended.
QByteArray legacyLines(const QStringList &lines) { return lines.join("\r\n").toLatin1() + "\r\n"; }

// One buyer of the buyer transfer file (34 lines a record).
QStringList legacyBuyer(const QString &link, const QString &surname) {
  // The list is always 34 long and unset lines stay empty, because the reader finds its place by
  // counting lines. The indices start at 0, so r[1] is the second line of the record.
  QStringList r(34, QString());
  r[1] = link;
  r[3] = surname;
  r[10] = QStringLiteral("KH");
  return r;
}

// One sale of the sales-history file (19 lines a record).
QStringList legacySale(const QString &ref, const QString &suburb) {
  // As with the buyers, the fixed length keeps the next record in step: the price at index 14 is
  // the fifteenth line and the date the sixteenth.
  QStringList r(19, QString());
  r[0] = ref;
  r[2] = QStringLiteral("Main St");
  r[3] = QStringLiteral("12");
  r[4] = suburb;
  r[14] = QStringLiteral("500000");
  r[15] = QStringLiteral("01/03/2024");
  r[16] = QStringLiteral("REINZ");
  return r;
}

// The same path as with the recording readers, but with the real ones and the real tables. Each
// reader still reports its own totals during the unattended part, so three summaries come between
// the questions and the completion notice.
TEST_F(ReadInHubDatabaseTest, TheAutomaticReadReadsListingsBuyersAndSalesHistoryUnattended) {
  kivoIni().writeString(QStringLiteral("Transfers"), QStringLiteral("SuburbsAddY"), QStringLiteral("1"));
  {
    // The suburb is stored before the hub exists, and the block lets go of the table again before
    // the readers use it.
    db::Table sub(QStringLiteral("SUBURBS"));
    sub.open();
    ASSERT_TRUE(sub.append());
    sub.field("Suburb").setAsString(QStringLiteral("REMUERA"));
    sub.field("FromREINZ").setAsString(QStringLiteral("Y"));
    ASSERT_TRUE(sub.post());
  }
  ASSERT_TRUE(QDir().mkpath(media));
  // Each file goes on the medium under a different mix of case. The buyer file holds two records
  // joined into one list, 68 lines in all.
  for (const auto &[name, bytes] :
       {std::pair{QStringLiteral("kivovd.trn"), oneListingTrn("AB1")},
        {QStringLiteral("KIVOBUY.TXT"), legacyLines(legacyBuyer("B1", "Ames") + legacyBuyer("B2", "Bell"))},
        {QStringLiteral("SaleHist.txt"), legacyLines(legacySale("R1", "Remuera"))}}) {
    QFile f(media + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TReadinKivo hub(kKivo, {kKivo});
  ScriptedDialogs dialogs;  // no file is asked for
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Automatically Read in Data?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read in Alterations?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Added 1, Updated 0, Skipped 0, Errors 0"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Buyers read in.\nAdded 2, Updated 0"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Sales history read in.\nAdded 1, Updated 0"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Readin of Data completed"));
  closeWhenModal();
  EXPECT_TRUE(hub.AutoReadIn());
  EXPECT_EQ(modalShows, 1);
  for (const auto &[table, count] : {std::pair{"LISTINGS", 1}, {"SALES", 1}})
    EXPECT_EQ(hubTableRows(QLatin1String(table)), count) << table;
  db::Table contacts(QStringLiteral("CONTACT"));
  contacts.open();
  // B2 is the second buyer in the file, so finding it shows that the reader moved on correctly
  // past the first 34 lines.
  EXPECT_TRUE(contacts.locate(QStringLiteral("LinkCode"), QStringLiteral("B2")));
  EXPECT_TRUE(QFileInfo::exists(kivoIni().GetUserSettingsDir() + QStringLiteral("/BuyerReadIn.log")));
}

// The buyers are read under the please-wait window, which shows how far the read has come; its
// Cancel stops the read before the next buyer, every buyer written before it whole.
TEST_F(ReadInHubDatabaseTest, ABuyerReadShowsItsProgressAndStopsAtCancel) {
  TReadinKivo hub(kKivo, {kKivo});
  ASSERT_TRUE(QDir().mkpath(hub.Context().TrnDir()));
  const QString file = hub.Context().TrnDir() + QStringLiteral("/kivobuy.txt");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(legacyLines(legacyBuyer("B1", "Ames") + legacyBuyer("B2", "Bell") + legacyBuyer("B3", "Cole")));
  }
  // The module is made here, ahead of the read, so that the test can hook into its Contact
  // dataset. The fixture's TearDown frees it.
  T__dmRead &dm = Create_dmRead();
  // While the first buyer is being written the test waits for the window and clicks its Cancel,
  // as a user would while the read works.
  QString title;
  int shownMaximum = -1;
  bool writing = false, clicked = false;
  // Armed before the read, because ReadBuyClick does not return until the read has ended. The
  // condition on writing holds the click back until a buyer is being posted; clicking as soon as
  // the window appears could cancel before anything was written.
  whenShown<TfPleaseWaitCancel>(
      [&](TfPleaseWaitCancel *w) {
        title = w->windowTitle();
        if (auto *bar = w->findChild<QProgressBar *>())
          shownMaximum = bar->maximum();
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("bbCancel")), Qt::LeftButton);
        clicked = true;
      },
      5000, [&](TfPleaseWaitCancel *) { return writing; });
  // The dataset's own handler is kept so that the replacement can still call it and the guard can
  // put it back.
  const db::Dataset::Event rules = dm.Contact.beforePost;
  dm.Contact.beforePost = [&](db::Dataset &ds) {
    writing = true;
    if (!clicked) {
      // qWaitFor handles events while it waits, which lets the callback above run and click Cancel
      // in the middle of the first post. Without the wait, a read of three buyers could be over
      // before the click arrived.
      EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 5000));
    }
    // The original rules still run on the record after the wait, so the first buyer is posted just
    // as it would be without the test. An empty handler is skipped.
    if (rules)
      rules(ds);
  };
  // The replacement handler refers to local variables of this test, while the module lives on
  // until TearDown. The guard removes it on every way out, including an early return from a failed
  // assertion.
  const auto putBack = qScopeGuard([&] { dm.Contact.beforePost = rules; });
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Cancelled at kivobuy.txt, line 35, Ref B2"));
  // The result is true even though the user cancelled, so it cannot be used to tell a complete
  // read from a stopped one.
  EXPECT_TRUE(hub.ReadBuyClick(file));
  dialogs.verify();
  EXPECT_EQ(title, QStringLiteral("Reading in buyers"));
  // The bar's maximum equals the three buyers in the file, not its 102 lines, so progress advances
  // by buyer.
  EXPECT_EQ(shownMaximum, 3);
  db::Table contacts(QStringLiteral("CONTACT"));
  contacts.open();
  EXPECT_EQ(contacts.recordCount(), 1);
  ASSERT_TRUE(contacts.locate(QStringLiteral("LinkCode"), QStringLiteral("B1")));
  // The surname is checked as well as the count, to show that the buyer in progress when Cancel
  // was clicked was stored in full.
  EXPECT_EQ(contacts.field("Surname").asString(), QStringLiteral("Ames"));
}

TEST_F(ReadInHubDatabaseTest, InReaderModeTheLegacyEntriesTakeTheirFixedNamesFromTheTransferFolder) {
  TReadinKivo hub(kKivo, {kKivo, QStringLiteral("--reader")});
  ASSERT_TRUE(QDir().mkpath(hub.Context().TrnDir()));
  QFile f(hub.Context().TrnDir() + QStringLiteral("/SPER.TXT"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // One salesperson takes five lines: the code, the name, the street and two numbers. The record
  // ends up in CONTACT, the same table that holds the buyers.
  f.write(legacyLines({"S1", "Smith", "5 High St", "111", "222"}));
  f.close();
  // The second pass reads the same file again. The person is recognised and updated, so the table
  // still has one row after both.
  for (const char *summary : {"Added 1, Updated 0", "Added 0, Updated 1"}) {
    ScriptedDialogs dialogs;  // no file is asked for
    dialogs.expect(QStringLiteral("message"), QLatin1String(summary));
    hub.findChild<QAction *>(QStringLiteral("miKivoraSpers"))->trigger();
  }
  db::Table spers(QStringLiteral("CONTACT"));
  spers.open();
  EXPECT_EQ(spers.recordCount(), 1);
  // Without the file the entry ends quietly.
  ASSERT_TRUE(QFile::remove(hub.Context().TrnDir() + QStringLiteral("/SPER.TXT")));
  ScriptedDialogs dialogs;
  // No dialog is scripted, so a missing file must bring up neither an error nor a file dialog.
  hub.RunCommand(QStringLiteral("miKivoraSpers"));
}

TEST_F(ReadInHubDatabaseTest, AskedForAFileAWronglyNamedOneIsQuestionedAndSuburbsAskTheirDefault) {
  TReadinKivo hub(kKivo, {kKivo});
  const QString file = settings.path() + QStringLiteral("/suburbs-from-office.txt");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A suburb takes two lines here, its name and then its Y or N, so these four lines make two
    // suburbs.
    f.write(legacyLines({"Remuera", "Y", "Epsom", "N"}));
  }
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, file);
    // The chosen name is not the one the hub expects for suburbs, so it asks before reading. No
    // ends the command at that point, before the default is asked for and before anything is
    // written.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("valid Suburb Readin File")).answer(No);
    hub.RunCommand(QStringLiteral("miKivoraSuburbs"));
  }
  EXPECT_EQ(hubTableRows(QStringLiteral("SUBURBS")), 0);
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, file);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("valid Suburb Readin File")).answer(Yes);
    // The default is asked only after the file has been accepted, so this question must come after
    // the one about the name.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("What do you want the default value to be?")).answer(No);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Suburbs read in.\nAdded 2"));
    hub.RunCommand(QStringLiteral("miKivoraSuburbs"));
  }
  db::Table sub(QStringLiteral("SUBURBS"));
  sub.open();
  EXPECT_EQ(sub.recordCount(), 2);
  ASSERT_TRUE(sub.locate(QStringLiteral("Suburb"), QStringLiteral("Epsom"))) << "the key as the file has it";
  EXPECT_EQ(sub.field("FromREINZ").asString(), QStringLiteral("N"));
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Cancel);
    hub.RunCommand(QStringLiteral("miKivoraSuburbs"));  // cancelled: nothing more asked
  }
}

// ---- Sales statistics

void hubWriteFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST_F(ReadInHubDatabaseTest, VNZNeedsTheRollTableAsksItsReferenceAndCountsSalesWithoutSuburb) {
  const QString vnz = settings.path() + QStringLiteral("/sales.txt");
  QStringList known(31, QString());
  // This is the roll number, which the reader looks up in the roll table. 17 is given a suburb
  // further down; 99, in the copy made below, never is, and that is the one sale counted as having
  // no suburb.
  known[1] = "17";
  known[6] = "12";
  known[7] = "Main Street";
  known[9] = "01/03/2024";
  known[10] = "400000";
  QStringList unknown = known;
  unknown[1] = "99";
  // The heading text is 24 characters long, and the 11 blanks bring AKL123 to offset 35. With VN
  // in front it becomes the proposed reference VNAKL123, so changing the padding would move the
  // reference out of place.
  hubWriteFile(vnz, legacyLines({QStringLiteral("Valpak-3 Import file 2.0") + QString(11, QLatin1Char(' ')) + "AKL123",
                                 known.join(','), unknown.join(','), "[end]"}));
  kivoIni().writeBool(QStringLiteral("transfers"), QStringLiteral("UseControlForVNZ"), false);
  TReadinKivo hub(kKivo, {kKivo});
  // Makes sure the roll table is missing for the first attempt. The command then stops after
  // reporting it, before asking for a reference, and SALES stays empty.
  QFile::remove(DataRootFolder() + QStringLiteral("vnzroll.txt"));
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, vnz);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("does not check for duplicates")).answer(Yes);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("this file is required to lookup suburb names"));
    hub.RunCommand(QStringLiteral("miVNZ"));
  }
  EXPECT_EQ(hubTableRows(QStringLiteral("SALES")), 0);
  ASSERT_TRUE(QDir().mkpath(DataRootFolder()));
  // Written in capitals although the name removed above is in small letters: the look-up finds the
  // file in either case.
  hubWriteFile(DataRootFolder() + QStringLiteral("VNZROLL.TXT"), legacyLines({"17,Remuera"}));
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, vnz);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("does not check for duplicates")).answer(Yes);
    dialogs.expect(QStringLiteral("input"), QStringLiteral("What reference do you want?"));  // "VNAKL123" kept
    dialogs.expect(QStringLiteral("message"), QStringLiteral("2 VNZ Sales Read In\nof which 1 did not have suburbs"));
    hub.RunCommand(QStringLiteral("miVNZ"));
  }
  EXPECT_EQ(hubTableRows(QStringLiteral("SALES")), 2);
  {
    // The reference is there already: declining reads nothing.
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, vnz);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("does not check for duplicates")).answer(Yes);
    dialogs.expect(QStringLiteral("input"), QStringLiteral("What reference do you want?"));
    // This kind of read does not compare single sales, so the reference is what guards against
    // reading a file twice. Had the answer been Yes, the same two sales could have been stored
    // again.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("this reference already present")).answer(No);
    hub.RunCommand(QStringLiteral("miVNZ"));
  }
  EXPECT_EQ(hubTableRows(QStringLiteral("SALES")), 2);
  db::Table sales(QStringLiteral("SALES"));
  sales.open();
  EXPECT_EQ(sales.field("Ref").asString(), QStringLiteral("VNAKL123"));
}

TEST_F(ReadInHubDatabaseTest, TheCollegeOfSalesPeopleFormReadsItsFileAndASecondReadSkipsEverySale) {
  const QString csv = settings.path() + QStringLiteral("/cosp.csv");
  hubWriteFile(csv, legacyLines({"Number,Road Name,Suburb,Sale Price,Agreement Date",
                                 "12,Main Rd,Remuera,450000,01/03/2024", "14,Main Rd,Remuera,460000,02/03/2024"}));
  TReadinKivo hub(kKivo, {kKivo});
  // The first pass adds both sales. The second finds them present and skips them instead of
  // updating them, so the final count is still two.
  for (const char *summary : {"Added 2, Updated 0, Skipped 0", "Added 0, Updated 0, Skipped 2"}) {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("It will not create duplicates"));
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, csv);
    dialogs.expect(QStringLiteral("message"), QLatin1String(summary));
    QString skippedShown;
    // Armed before the button is clicked, since the form is worked from inside that click. Begin
    // runs the whole read, file dialog and summary included, before its click returns.
    whenShown<TfTransferAbstractClass>([&](TfTransferAbstractClass *w) {
      EXPECT_EQ(w->windowTitle(), QStringLiteral("REINZ College of SalesPeople ReadIn"));
      EXPECT_FALSE(w->findChild<QCheckBox *>(QStringLiteral("cbNewOnly"))->isVisibleTo(w));
      w->findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
      // The count is taken between the two clicks: after Begin, so that the read is finished, and
      // before Close, after which the form should not be relied on.
      skippedShown = QString::number(w->Skipped());
      w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
    });
    hub.findChild<QAbstractButton *>(QStringLiteral("bREINZ"))->click();
    dialogs.verify();
    // The expected count is derived from the summary of the pass: "2" when it says Skipped 2,
    // otherwise "0".
    EXPECT_EQ(skippedShown, QString::fromLatin1(summary).contains(QLatin1String("Skipped 2")) ? "2" : "0");
  }
  EXPECT_EQ(hubTableRows(QStringLiteral("SALES")), 2);
}

TEST_F(ReadInHubDatabaseTest, ResidentialStatisticsAskForDuplicatesAndTheReference) {
  {
    db::Table sub(QStringLiteral("SUBURBS"));
    sub.open();
    ASSERT_TRUE(sub.append());
    sub.field("Suburb").setAsString(QStringLiteral("REMUERA"));
    sub.field("FromREINZ").setAsString(QStringLiteral("Y"));
    ASSERT_TRUE(sub.post());
  }
  const QString stats = settings.path() + QStringLiteral("/akl0324xx.1");
  hubWriteFile(stats, legacyLines({"a,b,c,d,Remuera,Main St,12,400000,450000,01/03/2024,01/01/2024,3,H,x,FH,650,1"}));
  TReadinKivo hub(kKivo, {kKivo});
  {
    ScriptedDialogs dialogs;
    // This command lets the user choose several files at once, so it is answered with a list, even
    // for a single file.
    dialogs.expect(QStringLiteral("openFiles")).answerFiles({stats});
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to check for duplicates")).answer(Yes);
    dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter the Reference for these sales"));  // "AKL032X" kept
    dialogs.expect(QStringLiteral("message"), QStringLiteral("REINZ sales read in.\nAdded 1"));
    hub.RunCommand(QStringLiteral("miREINZResidential"));
    dialogs.verify();
  }
  db::Table sales(QStringLiteral("SALES"));
  sales.open();
  ASSERT_EQ(sales.recordCount(), 1);
  EXPECT_EQ(sales.field("Ref").asString(), QStringLiteral("AKL032X"));
  // A reference holding quotes is looked up as it stands: found there, it is questioned.
  const QString other = settings.path() + QStringLiteral("/akl0424xx.1");
  // The house number and the sale date differ from those of the first file, so this is a different
  // sale and not a duplicate.
  hubWriteFile(other, legacyLines({"a,b,c,d,Remuera,Main St,14,400000,450000,01/04/2024,01/01/2024,3,H,x,FH,650,1"}));
  // Both kinds of quote are in the reference, so a look-up that pasted it into a quoted expression
  // would break whichever kind it used.
  const QString quoted = QStringLiteral("Q\"1'X");
  for (int pass = 0; pass < 2; ++pass) {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFiles")).answerFiles({other});
    // The duplicate check is turned down in both passes, which leaves the reference question as
    // the only thing that can stop the second one.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you want to check for duplicates")).answer(No);
    dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter the Reference")).answer(Ok, quoted);
    // Pass 0 stores the sale under the quoted reference. Pass 1 can only ask this question if the
    // look-up finds it there, and answering No leaves the total at two: one sale from each file.
    if (pass == 1)
      dialogs.expect(QStringLiteral("message"), QStringLiteral("this reference already present")).answer(No);
    else
      dialogs.expect(QStringLiteral("message"), QStringLiteral("REINZ sales read in.\nAdded 1"));
    hub.RunCommand(QStringLiteral("miREINZResidential"));
    dialogs.verify();
  }
  db::Table withQuotes(QStringLiteral("SALES"));
  withQuotes.open();
  EXPECT_EQ(withQuotes.recordCount(), 2) << "the second file read once";
  EXPECT_TRUE(withQuotes.locate(QStringLiteral("Ref"), quoted));
}

TEST_F(ReadInHubDatabaseTest, ContactListsReadTwiceUpdateTheContactsTheyAdded) {
  const QString rpnz = settings.path() + QStringLiteral("/names.txt");
  hubWriteFile(rpnz, legacyLines({"Surname,a,b,Address", "Smith,a,b,5 High St,Town,City,o1,John"}));
  const QString palm = settings.path() + QStringLiteral("/palm.csv");
  // The address contains a line break inside its quotes, so the two list entries form a single
  // record. A reader that split on line ends before looking at quotes would see two broken ones.
  hubWriteFile(palm, legacyLines({"\"Jones\",\"Ann\",\"A\",\"Acme\",\"111\",\"\",\"\",\"\",\"ann@x.example\",\"9 Low",
                                  "Road\""}));
  TReadinKivo hub(kKivo, {kKivo});
  for (const char *palmSummary : {"1 added, 0 updated", "0 added, 1 updated"}) {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, rpnz);
    // This reader gives no totals, so the count of two contacts at the end is what proves that its
    // second run updated Smith instead of adding him again.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Done"));
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, palm);
    dialogs.expect(QStringLiteral("message"), QLatin1String(palmSummary));
    hub.RunCommand(QStringLiteral("miRPNZ"));
    hub.RunCommand(QStringLiteral("miPalmDesktop"));
    dialogs.verify();
  }
  db::Table contacts(QStringLiteral("CONTACT"));
  contacts.open();
  EXPECT_EQ(contacts.recordCount(), 2);
  ASSERT_TRUE(contacts.locate(QStringLiteral("Surname"), QStringLiteral("Jones")));
  // The field "9 Low", line break, "Road" arrives as the street Low Road: the leading number is
  // taken off and the break becomes a space.
  EXPECT_EQ(contacts.field("Street").asString(), QStringLiteral("Low Road"));
  EXPECT_EQ(contacts.field("Status").asString(), QStringLiteral("P"));
}

// Reaches the hub through the installed service table instead of constructing it. No medium
// exists, so the hub opens at once, and the callback looks at the read-in module while it is up.
TEST_F(ReadInHubDatabaseTest, TheInstalledTableOpensTheHubWithTheReadInModuleAndFreesIt) {
  kivo::exchange::install();
  bool moduleWhileOpen = false;
  whenShown<TReadinKivo>(
      [&](TReadinKivo *hub) {
        // The null check comes first so that a missing module fails the test instead of crashing
        // it. An active Suburbs table shows that the module was opened as well as created.
        moduleWhileOpen = dmRead() != nullptr && dmRead()->Suburbs.isActive();
        hub->reject();
      },
      5000, [](TReadinKivo *hub) { return hub->isModal(); });
  EXPECT_FALSE(exchangeServices().AutoReadIn());
  EXPECT_TRUE(moduleWhileOpen);
  // The service frees the module after the hub closes; this is checked before TearDown, whose own
  // freeing would hide a module left behind.
  EXPECT_EQ(dmRead(), nullptr);
  // The installed table is global, so it is taken out again to keep later tests from running with
  // it.
  setExchangeServices(nullptr);
}

}  // namespace
}  // namespace kivo::test
