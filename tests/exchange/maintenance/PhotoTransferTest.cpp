// "Photo Transfers" by its functions: the found list and its order, a transfer out over three small
// volumes, the transfer in on a second pictures folder, the folders a transfer may not write to,
// and Read in Data's restore with the photo links after it.
#include "ScriptedDialogs.h"
#include "data/ListDataFixture.h"

#include "common/IniFile.h"
#include "db/BDESupport.h"
#include "exchange/ExchangeInstall.h"
#include "exchange/PhotoTranfer.h"
#include "exchange/PhotoTransferOptions.h"
#include "exchange/SysMaint.h"
#include "maintenance/DeleteFiles.h"
#include "services/ExchangeServices.h"
#include "ui/MaintCodeData.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

namespace kivo::test {
namespace PhotoTransferTest {

// A fixed time, used both as the form's "now" and as the default age of the pictures, so no result
// depends on the day the test runs.
const QDateTime kClock(QDate(2024, 3, 15), QTime(12, 0));

// Plays both machines within temporary folders: pictures go out from source to removable, and come
// back in from removable to inbound, the receiver's pictures folder. The settings are written to
// the ini file first and read when form() is called.
class PhotoTransfer : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(work.isValid());
    // The folders all end in a slash, because the tests make paths by simply joining a name to
    // them.
    source = pictures.path() + u'/';
    removable = work.filePath(QStringLiteral("removable")) + u'/';
    inbound = work.filePath(QStringLiteral("photos2")) + u'/';
    // Only the removable folder is made here; inbound does not exist until a test or a transfer
    // creates it.
    QDir().mkpath(removable);
    setOption(QStringLiteral("BackupSource"), source);
    setOption(QStringLiteral("BackupDestination"), removable);
    setOption(QStringLiteral("RestoreSource"), removable);
    setOption(QStringLiteral("RestoreDestination"), inbound);
    setOption(QStringLiteral("BackupType"), QStringLiteral("3"));  // all
  }
  void TearDown() override {
    // The forms are shared and outlive a test, so they are deleted here. Those a test never
    // created are null, and deleting null does nothing.
    delete fPhotoTransfer.data();
    delete fPhotoTransferOptions.data();
    delete SystemMaint.data();
    delete MaintOther.data();
    ListDataTest::TearDown();
  }
  // Changes only the ini file. Options already loaded keep their old values until LoadSettings is
  // called again.
  static void setOption(const QString &key, const QString &value) {
    IniFile(TPhotoTransferSettings::FileName()).writeString(QStringLiteral("TransferUtility"), key, value);
  }
  // Creates the form, reads the options and fixes the clock, so a test sets its options before
  // calling this.
  TfPhotoTransfer &form() {
    CreatePhotoTransfer();
    fPhotoTransferOptions->LoadSettings();
    fPhotoTransfer->Now = [] { return kClock; };
    return *fPhotoTransfer;
  }
  // A picture of incompressible bytes.
  void picture(const QString &relative, int size, const QDateTime &modified = kClock) {
    const QString path = source + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes(size, '\0');
    // Seeded from the name, so pictures of the same size still differ, such as AB12.jpg and
    // Pic2/AB12.jpg. Random bytes do not shrink in the archive, which lets the volume tests reckon
    // with the file sizes.
    QRandomGenerator gen(quint32(qHash(relative)));
    for (char &c : bytes)
      c = char(gen.bounded(256));
    f.write(bytes);
    f.close();
    // Opened a second time just to set the date: it needs an open file, and writing the bytes
    // afterwards would change it again.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(modified, QFileDevice::FileModificationTime);
  }
  // Keeps the order of the list, since that order is what the sorting test checks.
  static QStringList names(const QList<TFileData> &files) {
    QStringList out;
    for (const TFileData &f : files)
      out << f.Name;
    return out;
  }
  static QStringList entries(const QString &folder) { return ListFolderEntries(folder); }

  QTemporaryDir work;
  QString source, removable, inbound;
};

TEST_F(PhotoTransfer, FindsThePicturesAndTheSubfoldersAndSortsBothWays) {
  // Size, date and name each give another order: B.jpg is the largest and oldest, a.JPG the
  // smallest and newest, C.jpg lies between them.
  picture(QStringLiteral("B.jpg"), 300, kClock.addDays(-3));
  picture(QStringLiteral("a.JPG"), 100, kClock);
  picture(QStringLiteral("Pic2/C.jpg"), 200, kClock.addDays(-1).addSecs(-3600));
  picture(QStringLiteral("notes.txt"), 50);
  TfPhotoTransfer &f = form();
  f.bbFindFilesClick();
  // As found, before any click: the folder's own pictures first, then those of Pic2. The text file
  // is left out.
  EXPECT_EQ(names(f.ListedFiles()), (QStringList{"B.jpg", "a.JPG", "C.jpg"}));
  EXPECT_EQ(f.CheckedFiles().size(), 3);
  // The clicks follow on from each other, so their order matters: the list begins with the name
  // key ascending, and the first click on that column therefore turns it to descending. Names sort
  // with capitals before small letters, so B and C come before a.
  const struct {
    int column;
    QChar key;
    bool descending;
    QStringList expected;
  } clicks[] = {
      {0, u'N', true, {"a.JPG", "C.jpg", "B.jpg"}},   // the current key's column: flipped
      {0, u'N', false, {"B.jpg", "C.jpg", "a.JPG"}},  // and back
      {1, u'S', false, {"a.JPG", "C.jpg", "B.jpg"}},  // another column: its key, ascending
      {1, u'S', true, {"B.jpg", "C.jpg", "a.JPG"}},  {2, u'D', false, {"B.jpg", "C.jpg", "a.JPG"}},
      {2, u'D', true, {"a.JPG", "C.jpg", "B.jpg"}},
  };
  for (const auto &c : clicks) {
    f.SortByColumn(c.column);
    EXPECT_EQ(f.SortKey(), c.key);
    EXPECT_EQ(f.SortDescending(), c.descending);
    EXPECT_EQ(names(f.ListedFiles()), c.expected) << c.column;
  }
  // Needs the explicit reload, as the form has its options already. The new search also drops the
  // last sort: newest first would have put a.JPG before B.jpg.
  setOption(QStringLiteral("Subdirs"), QStringLiteral("0"));
  fPhotoTransferOptions->LoadSettings();
  f.bbFindFilesClick();
  EXPECT_EQ(names(f.ListedFiles()), (QStringList{"B.jpg", "a.JPG"}));
}

TEST_F(PhotoTransfer, OutOverThreeVolumesAndInOnAnotherPicturesFolder) {
  // Three pictures of 30000 bytes make about 90000, and with 40000 to a volume that takes three
  // volumes.
  picture(QStringLiteral("AB12.jpg"), 30000);
  picture(QStringLiteral("Pic2/AB12.jpg"), 30000);
  picture(QStringLiteral("CD34.jpg"), 30000);
  // A file that was on the media before. It makes the program offer to clear each disk, and the
  // answer "No" must leave it there.
  QFile stale(removable + QStringLiteral("old.txt"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  setOption(QStringLiteral("MediaSize"), QStringLiteral("40000"));
  TfPhotoTransfer &f = form();
  f.bbFindFilesClick();
  ASSERT_EQ(f.CheckedFiles().size(), 3);
  {
    // The prompts must come in this order: the confirmation, then for each disk its clearing, with
    // disks 2 and 3 asked for before theirs.
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("This will Transfer the Selected photos to")).answer(Yes);
    dialogs.expect(QString::fromLatin1(deleteFilesKind)).answerFields(No);  // the stale file stays
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk 2 and click OK to continue"))
        .answer(Ok);
    dialogs.expect(QString::fromLatin1(deleteFilesKind)).answerFields(No);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk 3 and click OK to continue"))
        .answer(Ok);
    dialogs.expect(QString::fromLatin1(deleteFilesKind)).answerFields(No);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
    EXPECT_TRUE(f.bToFloppyClick());
    dialogs.verify();
    // Each new disk was prepared, never offering the volumes already written.
    for (const Prompt &p : dialogs.seen()) {
      if (p.kind == QString::fromLatin1(deleteFilesKind)) {
        EXPECT_EQ(p.fields.value(QStringLiteral("files")).toStringList(), QStringList{"old.txt"});
      }
    }
  }
  // The first volume has the archive's own name and the next two are numbered from 002; the stale
  // file is still there.
  EXPECT_EQ(entries(removable),
            (QStringList{"PhotoTransfer.002", "PhotoTransfer.003", "PhotoTransfer.bck", "old.txt"}));
  EXPECT_EQ(f.State(), TfPhotoTransfer::Idle);

  // In on a second machine, where the sender's folders do not exist, into a pictures folder that
  // already has "Pic2"; CD34 left unticked.
  QFile sent(source + QStringLiteral("Pic2/AB12.jpg"));
  ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
  const QByteArray sentBytes = sent.readAll();
  sent.close();
  // With the sender's folder gone, the restore can only succeed by putting the files under the
  // inbound folder.
  ASSERT_TRUE(QDir(source).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(inbound + QStringLiteral("Pic2")));
  QStringList restored;
  {
    ScriptedDialogs dialogs;
    // The choice names the photos by the sender's full path in small letters. The transfer reports
    // those it restored in the same form, not by where they were written.
    const QString ab12 = (source + QStringLiteral("AB12.jpg")).toLower();
    const QString ab12pic2 = (source + QStringLiteral("Pic2/AB12.jpg")).toLower();
    dialogs.expect(QStringLiteral("TfConfirmRestore")).answerFields(Yes, {{"chosen", QStringList{ab12, ab12pic2}}});
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk 2")).answer(Ok);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk 3")).answer(Ok);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
    EXPECT_TRUE(f.TransferPhotosIn(&restored));
    dialogs.verify();  // no "Delete Files" while coming in
    // All three photos were offered, although only two were ticked.
    EXPECT_EQ(dialogs.seen().first().fields.value("names").toStringList().size(), 3);
    restored.sort();
    EXPECT_EQ(restored, (QStringList{ab12, ab12pic2}));
  }
  // The archive holds "pic2" in small letters, and it has to go into the "Pic2" already there and
  // not beside it.
  EXPECT_EQ(entries(inbound), (QStringList{"Pic2", "ab12.jpg"}));  // no second "pic2", CD34 not written
  EXPECT_EQ(entries(inbound + QStringLiteral("Pic2")), QStringList{"ab12.jpg"});
  QFile in(inbound + QStringLiteral("Pic2/ab12.jpg"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // The two AB12 pictures have the same name and size, so only the bytes show that the one from
  // Pic2 went back into Pic2.
  EXPECT_EQ(in.readAll(), sentBytes);
}

// The archive runs in the "Photo Transfer Out" please-wait window, which is up while the volumes
// are asked for (an empty folder offers nothing to delete); its Cancel stops the archive: no later
// volume, the pictures as they were.
TEST_F(PhotoTransfer, ThePleaseWaitWindowsCancelStopsTheTransferOut) {
  picture(QStringLiteral("AB12.jpg"), 30000);
  picture(QStringLiteral("CD34.jpg"), 30000);
  picture(QStringLiteral("EF56.jpg"), 30000);
  setOption(QStringLiteral("MediaSize"), QStringLiteral("40000"));
  TfPhotoTransfer &f = form();
  f.bbFindFilesClick();
  ASSERT_EQ(f.CheckedFiles().size(), 3);
  QString shownTitle;
  // The form's own handler is kept and called first, so the disk question is asked as usual. Its
  // verdict in cont is left alone, and the stop can only come from the Cancel button.
  const TNeedDiskEvent askForDisk = f.BackupFile1.OnNeedDisk;
  f.BackupFile1.OnNeedDisk = [&](TBackupFile &sender, quint16 disk, bool &cont) {
    askForDisk(sender, disk, cont);
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *cancel = w->findChild<QPushButton *>(QStringLiteral("bbCancel"));
      // Other top-level windows exist as well, so the window must be visible, of the right class
      // and have the button before it is clicked.
      if (w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel") && cancel) {
        shownTitle = w->windowTitle();
        cancel->click();
      }
    }
  };
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("This will Transfer the Selected photos to")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Please insert disk 2 and click OK to continue")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Canceled"));
  EXPECT_FALSE(f.bToFloppyClick());
  dialogs.verify();
  EXPECT_EQ(shownTitle, QStringLiteral("Photo Transfer Out"));
  EXPECT_FALSE(entries(removable).contains(QStringLiteral("PhotoTransfer.003")))
      << entries(removable).join(' ').toStdString();
  EXPECT_EQ(entries(source), (QStringList{"AB12.jpg", "CD34.jpg", "EF56.jpg"}));
  EXPECT_EQ(f.State(), TfPhotoTransfer::Idle);
  for (QWidget *w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel")) << "the window goes with the run";
  }
}

// A transfer by e-mail, and one coming in, stopped with the please-wait window's Cancel say they
// were cancelled, as the transfer to removable media does, not that they failed.
TEST_F(PhotoTransfer, ATransferByEmailOrInCancelledSaysSo) {
  picture(QStringLiteral("AB12.jpg"), 30000);
  TfPhotoTransfer &f = form();
  f.bbFindFilesClick();
  ASSERT_EQ(f.CheckedFiles().size(), 1);
  bool offered = false;
  // Stands for the user. It is started just before a transfer and fires once, when that transfer
  // lets events through, by which time its window must be up.
  QTimer cancel;
  cancel.setSingleShot(true);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *button = w->findChild<QPushButton *>(QStringLiteral("bbCancel"));
      if (w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel") && button) {
        // Remembers that a transfer window really was there to be cancelled; without it a transfer
        // that stopped by itself would pass.
        offered = w->windowTitle().startsWith(QStringLiteral("Photo Transfer "));
        button->click();
      }
    }
  });
  cancel.start(0);
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Transfer photos by email?")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Canceled"));
  EXPECT_FALSE(f.bbByEmailClick());
  dialogs.verify();
  EXPECT_TRUE(offered) << "the cancel came from the transfer's own window";
  EXPECT_EQ(f.State(), TfPhotoTransfer::Idle);
  const QString archive = kivoIni().GetUserTempDir() + QStringLiteral("PhotoTransfer.bck");
  EXPECT_FALSE(QFile::exists(archive)) << "no half-written archive is left to attach";

  // The same archive coming in, cancelled as it starts: said so, nothing restored.
  ScriptedDialogs whole;
  whole.expect(QStringLiteral("message"), QStringLiteral("Transfer photos by email?")).answer(Yes);
  whole.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
  whole.expect(QStringLiteral("message"), QStringLiteral("ready to attach to an e-mail"));
  // The timer fires only once and is not started again here, so this transfer runs to its end and
  // leaves a whole archive.
  ASSERT_TRUE(f.bbByEmailClick());
  whole.verify();
  ASSERT_TRUE(QFile::exists(archive));
  const QString ab12 = (source + QStringLiteral("AB12.jpg")).toLower();
  // Cleared and started again for the inward run, so the first Cancel cannot count for the second.
  offered = false;
  cancel.start(0);
  ScriptedDialogs in;
  in.expect(QStringLiteral("TfConfirmRestore")).answerFields(Yes, {{"chosen", QStringList{ab12}}});
  in.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Canceled"));
  QStringList restored;
  // The archive is named outright, as it lies in the temporary folder and not on the removable
  // media.
  EXPECT_FALSE(f.TransferPhotosIn(&restored, archive));
  in.verify();
  EXPECT_TRUE(restored.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(inbound + QStringLiteral("ab12.jpg")));
  EXPECT_EQ(f.State(), TfPhotoTransfer::Idle);
}

// Tries the pictures folder, a folder inside it and the data folder. Each must be refused with an
// error before anything is written or cleared.
TEST_F(PhotoTransfer, ThePicturesAndDataFoldersAreNeverADestination) {
  picture(QStringLiteral("AB12.jpg"), 100);
  ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("Pic2")));
  for (const QString &dest :
       QStringList{source, source + QStringLiteral("Pic2/"), db::GetBDEAliasPath(QStringLiteral("KIVO"))}) {
    SCOPED_TRACE(dest.toStdString());
    // Written before form(), which loads the options again, so each pass works with its own
    // destination.
    setOption(QStringLiteral("BackupDestination"), dest);
    TfPhotoTransfer &f = form();
    f.bbFindFilesClick();
    const QStringList before = entries(dest);
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("cannot be transferred to")).type(MsgType::Error);
    EXPECT_FALSE(f.bToFloppyClick());
    // Compared with the listing taken before the attempt, so both a new file and a deleted one
    // would show.
    EXPECT_EQ(entries(dest), before);
  }
}

TEST_F(PhotoTransfer, AMissingArchiveIsAskedForThenReported) {
  TfPhotoTransfer &f = form();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Please Insert the First disk of the Photo Transfer"))
      .answer(Cancel);
  // Starts with an entry of its own, to show that the list is emptied even when nothing is
  // restored; otherwise a caller could take old names for restored photos.
  QStringList restored{"stale"};
  EXPECT_FALSE(f.TransferPhotosIn(&restored));
  EXPECT_TRUE(restored.isEmpty());
  // "OK" without a disk leads to a second look and then to the report with the full path, while
  // Cancel above ended without any message.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Please Insert the First disk")).answer(Ok);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not find file: ") + removable + "PhotoTransfer.bck");
  EXPECT_FALSE(f.TransferPhotosIn(&restored));
}

TEST_F(PhotoTransfer, ReadInDataRestoresThenLinksThePhotos) {
  picture(QStringLiteral("AB12.jpg"), 100);
  TfPhotoTransfer &f = form();
  f.bbFindFilesClick();
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("This will Transfer")).answer(Yes);
    // A picture of 100 bytes fits on one volume, so no further disk is asked for.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
    ASSERT_TRUE(f.bToFloppyClick());
  }
  // The receiving office: its pictures folder is the inward destination.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), inbound);
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "AB12"}, {"HasPhoto", false}});
  // Cleared first so that install() puts the real services in place, and cleared again at the end
  // so they do not stay for other tests.
  setExchangeServices(nullptr);
  exchange::install();
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("TfConfirmRestore")).answerFields(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
  EXPECT_TRUE(exchangeServices().ReadInPhotoTransfer(removable + QStringLiteral("PhotoTransfer.bck")));
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  ASSERT_TRUE(listings.locate(QStringLiteral("Code"), 1));
  // HasPhoto began as false and the picture bears the listing's Ref, AB12, so true shows that the
  // linking ran after the restore.
  EXPECT_TRUE(listings.field(QStringLiteral("HasPhoto")).asBoolean());
  setExchangeServices(nullptr);
}

TEST_F(PhotoTransfer, TheConfirmationAndTheRefusalsNameThePhotosAsTheyAreSpelled) {
  picture(QStringLiteral("Smith House.JPG"), 3000);
  picture(QStringLiteral("Pic2/AB12.jpg"), 3000);
  // Already in sorted order, since the names offered are sorted before they are compared with it.
  const QStringList spelled{source + QStringLiteral("Pic2/AB12.jpg"), source + QStringLiteral("Smith House.JPG")};
  TfPhotoTransfer &f = form();
  f.bbFindFilesClick();
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("This will Transfer")).answer(Yes);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
    ASSERT_TRUE(f.bToFloppyClick());
  }
  // An archive made from another folder than its title says: its photos are refused.
  TBackupFile other;
  // The title names a folder the photo does not lie in, which is what makes the restore refuse it.
  other.setBackupTitle(work.filePath(QStringLiteral("Elsewhere")) + u'/');
  other.setSaveFileID(true);
  const QString otherArchive = removable + QStringLiteral("Other.bck");
  // Made directly with the archive class while the picture still exists; the source folder is
  // removed only afterwards.
  ASSERT_TRUE(other.Backup({spelled[1]}, otherArchive));
  // The receiving machine does not have the sender's folders.
  ASSERT_TRUE(QDir(source).removeRecursively());
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("TfConfirmRestore")).answerFields(Yes);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
    EXPECT_TRUE(f.TransferPhotosIn());
    dialogs.verify();
    QStringList listed = dialogs.seen().first().fields.value("names").toStringList();
    listed.sort();
    EXPECT_EQ(listed, spelled);
  }
  // The warning names the refused photo as the confirmation listed it.
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("TfConfirmRestore")).answerFields(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Photo Transfer Successful"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("These photos were not restored:\n") + spelled[1] + " (");
  // A refused photo does not make the transfer fail: it still returns true, and the warning after
  // the success message names what was left out.
  EXPECT_TRUE(f.TransferPhotosIn(nullptr, otherArchive));
  dialogs.verify();
}

}  // namespace PhotoTransferTest
}  // namespace kivo::test
