// "Vendara Readin" by its widgets: a buyers-only archive on the transfer disk offers only its
// buyers, reads them in and a second read adds no one; closing removes the run's own folder and
// what the transfer left in the transfer folder, nothing else; options kept only when the user says
// so.
#include "CancelOnShow.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "transfer/TransferArchiveWriter.h"

#include "exchange/VDReadIn.h"
#include "transfer/ParadoxWriter.h"
#include "transfer/ReadinDS.h"
#include "transfer/TransferArchive.h"

#include "common/BlankTables.h"
#include "common/DbPrompts.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/BDESupport.h"
#include "db/MemDataset.h"
#include "db/Table.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Drives the TfVDReadIn window as a user would, with its messages and file choices scripted
// beforehand, then looks at the tables, the folders and kivo.ini. Data goes from a
// TransferData.zip through LoadDataClick into a run folder, and from there through
// bbReadInDataClick into the tables; reject then clears up. Loading has to come before reading in,
// because it decides which boxes are enabled. The parameterised fixtures further down inherit this
// set-up, so the redirected transfer disk and the captured log opening hold for them too.
class VDReadInFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    // The clock handed to the permission object is fixed at 10:30 on 15 March 2024, so nothing
    // that asks it for the time depends on the day the tests run.
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
    media = settings.path() + QStringLiteral("/removable");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is kept apart. TearDown needs this to choose between putting the value back and
    // unsetting it.
    hadMedia = qEnvironmentVariableIsSet("KIVO_REMOVABLE_DIR");
    savedMedia = qgetenv("KIVO_REMOVABLE_DIR");
    qputenv("KIVO_REMOVABLE_DIR", media.toUtf8());
    ASSERT_TRUE(QDir().mkpath(media));
    savedOpen = TfVDReadIn::OpenLogFile();
    // OpenLogFile hands out a reference to the hook, so assigning replaces it for the whole
    // process. The lambda keeps the path in openedLogs, and as it captures this fixture it must
    // not outlive it; TearDown puts the saved hook back.
    TfVDReadIn::OpenLogFile() = [this](const QString &file) { openedLogs << file; };
  }
  void TearDown() override {
    TfVDReadIn::OpenLogFile() = savedOpen;
    if (hadMedia)
      qputenv("KIVO_REMOVABLE_DIR", savedMedia);
    else
      qunsetenv("KIVO_REMOVABLE_DIR");
    // These globals are freed while the settings member still exists: the fixture's members are
    // destroyed after TearDown returns, so the temporary folder is there until then.
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }

  // The buyer transfer's archive, as another office's copy writes it, on the transfer disk.
  void buyersOnMedium() {
    // One buyer, code 12 with link code NGA1, is enough: the first read has a row to add and the
    // second finds the same one to update.
    db::MemDataset buyers;
    buyers.addField("Code", db::FieldType::Long)
        .addField("Surname", db::FieldType::Alpha, 50)
        .addField("LinkCode", db::FieldType::Alpha, 10)
        .addField("TypeID", db::FieldType::Alpha, 20);
    buyers.open();
    buyers.append();
    buyers.field("Code").setAsInteger(12);
    buyers.field("Surname").setAsString(QStringLiteral("Ngata"));
    buyers.field("LinkCode").setAsString(QStringLiteral("NGA1"));
    buyers.field("TypeID").setAsString(QStringLiteral("B"));
    buyers.post();
    // The table is written to a folder of its own and only the packed archive goes to the medium.
    // The loose Buyers.db stays available here for tests that need a copy of it.
    const QString folder = settings.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    ASSERT_TRUE(WriteParadoxTable(folder + QStringLiteral("/Buyers.db"), buyers, error)) << error.toStdString();
    ASSERT_TRUE(PackTransferArchive(media + QStringLiteral("/TransferData.zip"),
                                    {folder + QStringLiteral("/Buyers.db")}, error))
        << error.toStdString();
  }
  // Counts through a newly opened table, so rows written by the window just before are seen. With
  // an empty filter every contact is counted; otherwise the filter is switched on before opening.
  static int contactRows(const QString &filter = QString()) {
    db::Table t(QStringLiteral("CONTACT"));
    if (!filter.isEmpty()) {
      t.setFilter(filter);
      t.setFiltered(true);
    }
    t.open();
    return t.recordCount();
  }

  TempSettings settings;
  QString media;
  QByteArray savedMedia;
  bool hadMedia = false;
  std::function<void(const QString &)> savedOpen;
  QStringList openedLogs;
};

TEST_F(VDReadInFormTest, ABuyersOnlyArchiveOffersOnlyBuyersAndASecondReadAddsNoOne) {
  buyersOnMedium();
  // The alias has to be created before its path is asked for on the next line.
  ASSERT_TRUE(CreateTransferAlias(DataRootFolder()));
  const QString transferFolder = db::GetBDEAliasPath(QStringLiteral("KivoTransfer"));
  // Another office's archive waiting in the transfer folder survives this read-in.
  QFile others(QDir(transferFolder).filePath(QStringLiteral("others.zip")));
  ASSERT_TRUE(others.open(QIODevice::WriteOnly));
  others.write("theirs");
  others.close();

  // Each pass builds a new window over the same archive and the same tables. Pass 0 must report
  // Added 1, Updated 0 and pass 1 Added 0, Updated 1.
  for (int run = 0; run < 2; ++run) {
    TfVDReadIn form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vendara Readin"));
    auto *buyersBox = form.findChild<QCheckBox *>(QStringLiteral("cbBuyers"));
    auto *readIn = form.findChild<QPushButton *>(QStringLiteral("bbReadInData"));
    EXPECT_FALSE(buyersBox->isEnabled()) << "nothing loaded yet";
    EXPECT_FALSE(readIn->isEnabled());
    {
      ScriptedDialogs dialogs;
      // The archive holds Buyers.db alone, so loading reports the other tables in three messages
      // and still returns true. No openFile is scripted, because the archive is found on the
      // transfer disk.
      dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not open one of Listings"));
      dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not open one of the following: Sales"));
      dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not open Advertising"));
      ASSERT_TRUE(form.LoadDataClick());  // taken from the disk without a dialog
      dialogs.verify();
    }
    for (const char *box : {"cbListings", "cbSales", "cbAdvertising", "cbSperSol", "cbActivity"})
      EXPECT_FALSE(form.findChild<QCheckBox *>(QLatin1String(box))->isEnabled()) << box;
    EXPECT_TRUE(buyersBox->isEnabled());
    EXPECT_FALSE(buyersBox->isChecked()) << "buyers are read only when asked for";
    EXPECT_TRUE(readIn->isEnabled());
    // The path is kept while the window is open, to be looked for again after reject.
    const QString runFolder = form.RunFolder();
    EXPECT_TRUE(QFileInfo(runFolder).isDir());
    EXPECT_TRUE(runFolder.startsWith(transferFolder));

    // Loading enables this box but leaves it clear, so it has to be ticked in both passes.
    buyersBox->setChecked(true);
    {
      ScriptedDialogs dialogs;
      dialogs.expect(QStringLiteral("message"), run == 0 ? QStringLiteral("Buyers: Added 1, Updated 0")
                                                         : QStringLiteral("Buyers: Added 0, Updated 1"));
      EXPECT_TRUE(form.bbReadInDataClick());
      dialogs.verify();
    }
    EXPECT_EQ(contactRows(QStringLiteral("LinkCode = 'NGA1' and Surname = 'Ngata'")), 1);
    // One log is opened per read, so the list holds 1 path after pass 0 and 2 after pass 1; last()
    // is then the log of this pass.
    ASSERT_EQ(openedLogs.size(), run + 1);
    QFile log(openedLogs.last());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Buyers.db, line 1, Ref NGA1"));
    EXPECT_TRUE(openedLogs.last().endsWith(QStringLiteral("LastTransferLog.txt")));

    // The window object is still alive during the checks below, so it is reject and not the
    // destructor that must have removed the folder.
    form.reject();
    EXPECT_FALSE(QFileInfo::exists(runFolder)) << "the run's folder goes with the window";
    EXPECT_TRUE(QFileInfo::exists(others.fileName())) << "others' files stay";
  }
  // Counted without a filter, so a second row under another name or link code would show up here
  // as well.
  EXPECT_EQ(contactRows(), 1);
}

TEST_F(VDReadInFormTest, ClosingRemovesTheArchiveReadInAndTheTablesBesideItFromTheTransferFolder) {
  // The buyer transfer out leaves its table files and its archive in the transfer folder, where
  // the read-in's file chooser starts.
  buyersOnMedium();
  ASSERT_TRUE(CreateTransferAlias(DataRootFolder()));
  const QDir transfer(db::GetBDEAliasPath(QStringLiteral("KivoTransfer")));
  ASSERT_TRUE(QDir().mkpath(transfer.path()));
  const QString zip = transfer.filePath(QStringLiteral("TransferData.zip"));
  // Moving the archive leaves the transfer disk empty, so LoadDataClick has to ask for a file and
  // the test can choose which one.
  ASSERT_TRUE(QFile::rename(media + QStringLiteral("/TransferData.zip"), zip));
  const auto put = [](const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  };
  // The archive's entry is Buyers.db and this copy is BUYERS.DB, which makes the clean-up prove
  // that it compares names without regard to case.
  ASSERT_TRUE(QFile::copy(settings.path() + QStringLiteral("/out/Buyers.db"), transfer.filePath("BUYERS.DB")));
  ASSERT_TRUE(put(transfer.filePath(QStringLiteral("Notes.txt")), "notes"));
  ASSERT_TRUE(put(transfer.filePath(QStringLiteral("others.zip")), "theirs"));
  ASSERT_TRUE(QDir().mkpath(transfer.filePath(QStringLiteral("kept"))));
  ASSERT_TRUE(put(transfer.filePath(QStringLiteral("kept/Buyers.db")), "in a folder"));
  // The archive on the disk, read from there, is the user's and stays.
  const QString onDisk = settings.path() + QStringLiteral("/disk/TransferData.zip");
  ASSERT_TRUE(QDir().mkpath(settings.path() + QStringLiteral("/disk")));
  ASSERT_TRUE(QFile::copy(zip, onDisk));

  TfVDReadIn form;
  QString runFolder;
  {
    ScriptedDialogs dialogs;
    // The short text covers the three messages that the test above spells out one by one. The
    // disk's copy is chosen first and the one in the transfer folder second, so both kinds of
    // source pass through one window.
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, onDisk);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not open")).times(3);
    ASSERT_TRUE(form.LoadDataClick());
    // Loading again, from the transfer folder, starts over without losing the archive chosen.
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, zip);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not open")).times(3);
    ASSERT_TRUE(form.LoadDataClick());
    dialogs.verify();
    // Asked for after the second load, so that it names the folder in use when the window closes.
    runFolder = form.RunFolder();
  }
  // Loading must leave the source archive in place; its removal belongs to closing.
  EXPECT_TRUE(QFileInfo::exists(zip));
  form.reject();

  EXPECT_FALSE(QFileInfo::exists(runFolder));
  EXPECT_FALSE(QFileInfo::exists(zip)) << "the archive read in goes";
  EXPECT_FALSE(QFileInfo::exists(transfer.filePath(QStringLiteral("BUYERS.DB")))) << "its table goes, in any case";
  EXPECT_TRUE(QFileInfo::exists(transfer.filePath(QStringLiteral("Notes.txt")))) << "no entry of the archive";
  EXPECT_TRUE(QFileInfo::exists(transfer.filePath(QStringLiteral("others.zip"))));
  EXPECT_TRUE(QFileInfo::exists(transfer.filePath(QStringLiteral("kept/Buyers.db"))));
  EXPECT_TRUE(QFileInfo::exists(onDisk));
}

// A Cancel during the activities asks "Abort Read In of activity": "No" takes the Cancel back and
// the read goes on to the end; "Yes" stops it before the first activity, writing none of them and
// leaving the office's last transfer as it was.
struct AbortActivityCase {
  // Goes into the failure text through PrintTo; the instantiation gives no name generator, so the
  // test's own name carries an index.
  const char *name;
  DlgButton answer;
  // Activities expected to be added: 3 for a whole read and 0 for a stopped one. The test also
  // derives from it whether the read should return true.
  int written;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const AbortActivityCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds GetParam without bringing in a second testing::Test base, so the plain
// fixture can be reused.
class VDReadInAbortActivityTest : public VDReadInFormTest, public testing::WithParamInterface<AbortActivityCase> {};

TEST_P(VDReadInAbortActivityTest, ACancelAsksAndOnlyYesStopsTheActivities) {
  TransferArchiveWriter archive;
  // Codes 100, 101 and 102 make three activities, the 3 that the "No" case expects to find
  // written.
  for (int code = 100; code < 103; ++code)
    archive.row("ACTIVITY", {{"Sys_no", 9},
                             {"Code", code},
                             {"TypeID", "N"},
                             {"Description", QStringLiteral("Called %1").arg(code)},
                             {"Date_", QDate(2024, 2, 2)}});
  const QString out = settings.path() + QStringLiteral("/out");
  ASSERT_TRUE(QDir().mkpath(out));
  // write returns the path of the archive it made; the copy gets the name TransferData.zip, under
  // which the window finds it on the transfer disk.
  ASSERT_TRUE(QFile::copy(archive.write(out), media + QStringLiteral("/TransferData.zip")));
  ASSERT_TRUE(CreateTransferAlias(DataRootFolder()));
  const auto activityRows = [] {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    return t.recordCount();
  };
  const auto lastTransfer = [] {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    return sys.field("LastTransfer").asDate();
  };
  // Both values are taken before the read, so the checks compare with what the fresh tables hold
  // and assume no particular starting content.
  const QDate before = lastTransfer();
  const int rowsBefore = activityRows();

  TfVDReadIn form;
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not open")).times(3);
    ASSERT_TRUE(form.LoadDataClick());
    dialogs.verify();
  }
  auto *activity = form.findChild<QCheckBox *>(QStringLiteral("cbActivity"));
  ASSERT_TRUE(activity->isEnabled());
  // Unlike the buyers' box, this one is ticked by loading, so the test goes straight on to reading
  // in.
  ASSERT_TRUE(activity->isChecked());
  // Has to exist before the read begins, since the window it cancels is shown and gone again
  // within bbReadInDataClick.
  CancelOnShow cancel;
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Abort Read In of activity")).answer(GetParam().answer);
  // The closing summary is expected after either answer, so a stopped read reports too.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Activity ")).answer(Ok);
  const bool complete = form.bbReadInDataClick();
  dialogs.verify();
  EXPECT_EQ(cancel.Seen, QStringList{QStringLiteral("Vendara Readin")}) << "one window, cancelled as it showed";
  // "No" gives a difference of 3 and a return of true; "Yes" gives 0 and false.
  EXPECT_EQ(activityRows() - rowsBefore, GetParam().written);
  EXPECT_EQ(complete, GetParam().written == 3);
  if (complete) {
    EXPECT_TRUE(dialogs.seen().last().text.contains(QStringLiteral("Activity 0 updated, 3 added")))
        << dialogs.seen().last().text.toStdString();
    EXPECT_NE(lastTransfer(), before) << "a whole read sets the office's last transfer";
  } else {
    EXPECT_EQ(lastTransfer(), before);
  }
  // A hidden window may still be in the list, so only a visible one counts as left behind.
  // inherits compares the class name with its namespace.
  for (QWidget *w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel")) << "the window goes with the read";
  }
}

INSTANTIATE_TEST_SUITE_P(Exchange, VDReadInAbortActivityTest,
                         testing::Values(AbortActivityCase{"No", No, 3}, AbortActivityCase{"Yes", Yes, 0}));

struct SettingsCase {
  const char *name;
  DlgButton answer;
  // Whether the answer should reach kivo.ini; it selects which checks run after the window has
  // closed.
  bool saved;
};

void PrintTo(const SettingsCase &c, std::ostream *os) { *os << c.name; }

class VDReadInSettingsTest : public VDReadInFormTest, public testing::WithParamInterface<SettingsCase> {};

TEST_P(VDReadInSettingsTest, ChangedOptionsAreSavedOnlyOnYes) {
  // Written before the window is built, which takes its boxes from the settings. It also makes
  // sure that kivo.ini exists for the snapshot below.
  kivoIni().writeBool(QStringLiteral("Transfers"), QStringLiteral("PartialVendor"), false);
  QFile ini(kivoIni().fileName());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  // The raw bytes are kept, so on "No" even a rewrite with equal values but another layout would
  // be noticed.
  const QByteArray before = ini.readAll();
  ini.close();
  {
    // The block ends the window's life before kivo.ini is read again, so anything saved on
    // destruction would be caught too.
    TfVDReadIn form;
    auto *partial = form.findChild<QCheckBox *>(QStringLiteral("cbPartialVendor"));
    EXPECT_FALSE(partial->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox *>(QStringLiteral("cbOverwriteListings"))->isChecked()) << "default on";
    partial->setChecked(true);
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Settings have changed, save them?"))
        .answer(GetParam().answer);
    // Closing raises the question because one box now differs from what was loaded.
    form.reject();
    dialogs.verify();
  }
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  if (GetParam().saved) {
    // Load reads the options anew, which shows that the tick reached the settings and not just the
    // window.
    EXPECT_TRUE(TVDReadInOptions::Load().PartialVendor);
  } else {
    EXPECT_EQ(ini.readAll(), before) << "kivo.ini untouched";
    EXPECT_FALSE(TVDReadInOptions::Load().PartialVendor);
  }
}

INSTANTIATE_TEST_SUITE_P(Exchange, VDReadInSettingsTest,
                         testing::Values(SettingsCase{"Yes", Yes, true}, SettingsCase{"No", No, false}));

}  // namespace
}  // namespace kivo::test
