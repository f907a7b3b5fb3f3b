// The offsite backup window on a blank data folder against a loopback FTP server slow enough
// that a transfer can be stopped half-way: its Cancel, close box and Escape stop an upload or a
// download, leave nothing behind on either side and keep the window open.
#include "kivoutil/InternetBackup.h"
#include "kivoutil/OffsiteBackup.h"

#include "LoopbackFtp.h"
#include "ScriptedDialogs.h"
#include "SecretStoreStandIn.h"
#include "TempSettings.h"
#include "TestDatabase.h"

#include "common/DataAliases.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

// Bytes that do not compress, so the zip is as large as they are.
QByteArray offsiteNoise(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator random(105);
  random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / qsizetype(sizeof(quint32)));
  return bytes;
}

void offsiteWrite(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// The ways a user stops a transfer: the window's close button (then reading "Cancel"), its close
// box and Escape.
struct CancelWay {
  const char *name;
  std::function<void(TfInternetBackup &)> press;
};

const CancelWay kCancelWays[] = {
    {"the Cancel button", [](TfInternetBackup &w) { w.findChild<QPushButton *>(QStringLiteral("bClose"))->click(); }},
    {"the close box", [](TfInternetBackup &w) { w.close(); }},
    {"Escape", [](TfInternetBackup &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
};

// Notes the cursor the user sees over each prompt, then lets the script answer it.
class OffsiteCursorAtPrompt final : public Dialogs {
public:
  OffsiteCursorAtPrompt() : m_previous(setDialogs(this)) {}
  ~OffsiteCursorAtPrompt() override { setDialogs(m_previous); }
  OffsiteCursorAtPrompt(const OffsiteCursorAtPrompt &) = delete;
  OffsiteCursorAtPrompt &operator=(const OffsiteCursorAtPrompt &) = delete;
  Answer ask(const Prompt &prompt) override {
    const QCursor *cursor = QApplication::overrideCursor();
    shapes << (cursor ? cursor->shape() : Qt::ArrowCursor);
    return m_previous->ask(prompt);
  }
  QList<Qt::CursorShape> shapes;

private:
  Dialogs *m_previous;
};

class InternetBackupTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::freshDataTables();
    dataFolder = CheckAppendBackSlash(db::GetBDEAliasPath(QStringLiteral("KIVO")));
    const QString section = QStringLiteral("InternetBackup");
    const OffsiteAccount a = server.account();
    kivoIni().writeString(section, QStringLiteral("Server"), a.host);
    kivoIni().writeString(section, QStringLiteral("Port"), QString::number(a.port));
    kivoIni().writeString(section, QStringLiteral("User"), a.user);
    kivoIni().writeString(section, QStringLiteral("ServerPassword"), ScrambledSettingsPassword(a.password));
    kivoIni().writeBool(section, QStringLiteral("AllowPlainFtp"), true);
  }

  // The window on the office, shown as the user has it.
  std::unique_ptr<TfInternetBackup> window() {
    auto w = std::make_unique<TfInternetBackup>(program.path() + u'/', dataFolder, [this](const QString &folder) {
      restoredFrom << folder;
      return true;
    });
    w->passwordStore = std::make_shared<test::SecretStoreStandIn>();
    w->Prepare(QStringLiteral("KIVO"), QStringLiteral("Smith Realty"), QStringLiteral("Head Office"));
    w->show();
    return w;
  }

  // Presses `way` once, when the bar first shows bytes of a transfer under way (the log says it
  // is transferring); what the close button read then goes to `caption`.
  static void cancelWhenBytesMove(TfInternetBackup &w, const CancelWay &way, int &pressed, QString &caption) {
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    auto *close = w.findChild<QPushButton *>(QStringLiteral("bClose"));
    QObject::connect(bar, &QProgressBar::valueChanged, &w, [&w, &way, &pressed, &caption, close](int value) {
      if (value <= 0 || pressed > 0 || !logText(w).contains(QStringLiteral("Transferring ")))
        return;
      ++pressed;
      caption = close->text();
      way.press(w);
    });
  }

  static QString logText(TfInternetBackup &w) {
    return w.findChild<QPlainTextEdit *>(QStringLiteral("mLog"))->toPlainText();
  }

  QString officeOnServer() const { return server.root.filePath(QStringLiteral("Smith Realty/Head Office")); }

  test::TempSettings settings;
  // About 4 seconds for the zips of these tests: long enough to be stopped half-way.
  test::LoopbackFtp server{2 * 1024 * 1024};
  QTemporaryDir program;
  QString dataFolder;
  QStringList restoredFrom;
};

}  // namespace

TEST_F(InternetBackupTest, ACancelledUploadLeavesNothingOnTheServerAndTheWindowOpen) {
  offsiteWrite(dataFolder + QStringLiteral("photos.mb"), offsiteNoise(8 * 1024 * 1024));
  test::ScriptedDialogs dialogs;  // no error is shown for a cancel
  for (const CancelWay &way : kCancelWays) {
    SCOPED_TRACE(way.name);
    int pressed = 0;  // before the window, which holds the watch on them
    QString caption;
    auto w = window();
    ASSERT_TRUE(w->Login());
    cancelWhenBytesMove(*w, way, pressed, caption);
    EXPECT_FALSE(w->Backup());
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(caption, QStringLiteral("Cancel"));
    EXPECT_FALSE(w->Uploaded());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(logText(*w).contains(QStringLiteral("Backup cancelled"))) << logText(*w).toStdString();
    // The client's own words for it ("Callback aborted") are not what the user reads.
    EXPECT_TRUE(logText(*w).contains(QStringLiteral("could not be uploaded: cancelled"))) << logText(*w).toStdString();
    // Neither the backup nor a part of it stays on the server.
    EXPECT_EQ(QDir(officeOnServer()).entryList(QDir::Files), QStringList());
    // The window is back to rest: its button closes again and the next backup can start.
    EXPECT_EQ(w->findChild<QPushButton *>(QStringLiteral("bClose"))->text(), QStringLiteral("Close"));
    EXPECT_TRUE(w->findChild<QPushButton *>(QStringLiteral("bBackup"))->isEnabled());
  }
  // Without the large file the next backup goes up whole.
  ASSERT_TRUE(QFile::remove(dataFolder + QStringLiteral("photos.mb")));
  auto w = window();
  ASSERT_TRUE(w->Login());
  ASSERT_TRUE(w->Backup());
  EXPECT_TRUE(w->Uploaded());
  const QStringList online = QDir(officeOnServer()).entryList(QDir::Files);
  ASSERT_EQ(online.size(), 1) << online.join(u' ').toStdString();
  EXPECT_TRUE(IsBackupZipName(online.first())) << online.first().toStdString();
}

TEST_F(InternetBackupTest, ACancelledDownloadLeavesNoFileToRestoreAndRestoresNothing) {
  ASSERT_TRUE(QDir().mkpath(officeOnServer()));
  QTemporaryDir work;
  offsiteWrite(work.filePath(QStringLiteral("photos.mb")), offsiteNoise(8 * 1024 * 1024));
  QString error;
  const QString online = officeOnServer() + QStringLiteral("/26-12-01_10-00.zip");
  ASSERT_TRUE(CreateBackupZip({work.filePath(QStringLiteral("photos.mb"))}, online, QString(), &error))
      << error.toStdString();
  const qint64 size = QFileInfo(online).size();
  test::ScriptedDialogs dialogs;
  int pressed = 0;
  QString caption;
  auto w = window();
  ASSERT_TRUE(w->Login());
  w->findChild<QListWidget *>(QStringLiteral("lbBackups"))->setCurrentRow(0);
  cancelWhenBytesMove(*w, kCancelWays[0], pressed, caption);
  EXPECT_FALSE(w->Restore());
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(caption, QStringLiteral("Cancel"));
  EXPECT_TRUE(restoredFrom.isEmpty());
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(logText(*w).contains(QStringLiteral("Restore cancelled"))) << logText(*w).toStdString();
  EXPECT_TRUE(logText(*w).contains(QStringLiteral("could not be downloaded: cancelled"))) << logText(*w).toStdString();
  EXPECT_FALSE(logText(*w).contains(QStringLiteral("Extracting Backup")));
  EXPECT_EQ(QDir(program.filePath(QStringLiteral("Restore"))).entryList(QDir::Files), QStringList());
  // The backup on the server is untouched.
  EXPECT_EQ(QFileInfo(online).size(), size);
}

// The backup is unpacked off the window's thread, so its Cancel is heard while it is: a cancel
// there leaves the data as it was and nothing in the restore folder.
TEST_F(InternetBackupTest, ACancelledExtractionLeavesTheDataAsItWasAndNothingToRestore) {
  ASSERT_TRUE(QDir().mkpath(officeOnServer()));
  QTemporaryDir work;
  // Much to unpack from a small download.
  offsiteWrite(work.filePath(QStringLiteral("photos.mb")), QByteArray(64 * 1024 * 1024, '\0'));
  QString error;
  ASSERT_TRUE(CreateBackupZip({work.filePath(QStringLiteral("photos.mb"))},
                              officeOnServer() + QStringLiteral("/26-12-01_10-00.zip"), QString(), &error))
      << error.toStdString();
  offsiteWrite(dataFolder + QStringLiteral("photos.mb"), "the office's own photos");
  const auto dataAsItIs = [this] {
    QStringList files;
    for (const QFileInfo &f : QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
      files << QStringLiteral("%1 %2 %3").arg(f.fileName()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
    return files;
  };
  const QStringList before = dataAsItIs();
  test::ScriptedDialogs dialogs;  // no error is shown for a cancel
  auto w = window();
  ASSERT_TRUE(w->Login());
  w->findChild<QListWidget *>(QStringLiteral("lbBackups"))->setCurrentRow(0);
  auto *close = w->findChild<QPushButton *>(QStringLiteral("bClose"));
  // The user presses Cancel as soon as the window can hear it once the unpacking began.
  int pressed = 0;
  QString caption;
  QObject::connect(w->findChild<QPlainTextEdit *>(QStringLiteral("mLog")), &QPlainTextEdit::textChanged, w.get(),
                   [&w, &pressed, &caption, close] {
                     if (pressed > 0 || !logText(*w).endsWith(QLatin1String("Extracting Backup....")))
                       return;
                     ++pressed;
                     QTimer::singleShot(0, close, [&caption, close] {
                       caption = close->text();
                       close->click();
                     });
                   });
  EXPECT_FALSE(w->Restore());
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(caption, QStringLiteral("Cancel"));
  EXPECT_TRUE(restoredFrom.isEmpty());
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(logText(*w).contains(QStringLiteral("Restore cancelled: the data was not changed")))
      << logText(*w).toStdString();
  EXPECT_FALSE(logText(*w).contains(QStringLiteral("Restored data"))) << logText(*w).toStdString();
  EXPECT_EQ(QDir(program.filePath(QStringLiteral("Restore"))).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(dataAsItIs(), before);
  EXPECT_EQ(close->text(), QStringLiteral("Close"));
  EXPECT_TRUE(w->findChild<QPushButton *>(QStringLiteral("bRestore"))->isEnabled());
}

// The log tells a backup and a restore step by step, each file zipped and each transfer's size
// among them; the bar and its comment are back at rest after each.
TEST_F(InternetBackupTest, TheLogTellsEachFileZippedAndEachTransfersSize) {
  offsiteWrite(dataFolder + QStringLiteral("notes.mb"), "the office's memo blocks");
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Do you wish to complete the Restore Process?"))
      .anyNumberOfTimes();
  auto w = window();
  ASSERT_TRUE(w->Login());
  ASSERT_TRUE(w->Backup());
  const QStringList online = QDir(officeOnServer()).entryList(QDir::Files);
  ASSERT_EQ(online.size(), 1);
  const qint64 size = QFileInfo(officeOnServer() + u'/' + online.first()).size();
  auto *list = w->findChild<QListWidget *>(QStringLiteral("lbBackups"));
  ASSERT_EQ(list->count(), 1);
  list->setCurrentRow(0);
  ASSERT_TRUE(w->Restore());
  ASSERT_EQ(restoredFrom.size(), 1);
  EXPECT_TRUE(QFile::exists(restoredFrom.first() + QStringLiteral("/notes.mb")));

  QStringList steps;
  for (const QString &line : logText(*w).split(u'\n'))
    if (!line.startsWith(QLatin1String("Status: ")))
      steps << line.section(u' ', 0, 1);
  const QString transferring = QStringLiteral("Transferring %1").arg(size);
  const QStringList expected{
      QStringLiteral("After Login"),
      QStringLiteral("Compressing Files"),
      QStringLiteral("Compressing: kivo.snapshot"),
      QStringLiteral("Compressing: notes.mb"),
      QStringLiteral("Compression Complete"),
      QStringLiteral("Uploading ") + program.filePath(QStringLiteral("Backup/")) + online.first(),
      transferring,
      QStringLiteral("Downloading Backup...."),
      transferring,
      QStringLiteral("Extracting Backup...."),
      QStringLiteral("Restored data")};
  EXPECT_EQ(steps, expected) << logText(*w).toStdString();
  EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lProgress"))->text(), QStringLiteral("Progress Comment"));
  EXPECT_EQ(w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->value(), 0);
}

// The bar shows its figure while work runs; at rest, before the first command and after each
// (done or not), it is empty and says no "0%" beside a backup just uploaded.
TEST_F(InternetBackupTest, TheBarShowsAFigureOnlyWhileWorkRuns) {
  offsiteWrite(dataFolder + QStringLiteral("photos.mb"), offsiteNoise(1024 * 1024));
  test::ScriptedDialogs dialogs;
  auto w = window();
  auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
  EXPECT_FALSE(bar->isTextVisible());
  QStringList figuresWhileMoving;
  QObject::connect(bar, &QProgressBar::valueChanged, w.get(), [&figuresWhileMoving, bar](int value) {
    if (value > 0 && bar->isTextVisible())
      figuresWhileMoving << bar->text();
  });
  ASSERT_TRUE(w->Login());
  ASSERT_TRUE(w->Backup());
  ASSERT_EQ(QDir(officeOnServer()).entryList(QDir::Files).size(), 1);
  EXPECT_FALSE(figuresWhileMoving.isEmpty()) << "the zip and the upload show how far they are";
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(bar->isTextVisible()) << bar->text().toStdString();
  EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lProgress"))->text(), QStringLiteral("Progress Comment"));
}

// An error is read under the ordinary cursor, not the hourglass of the command that met it.
TEST_F(InternetBackupTest, ErrorsAreShownWithoutTheHourglass) {
  ASSERT_TRUE(QDir().mkpath(officeOnServer()));
  QTemporaryDir work;
  offsiteWrite(work.filePath(QStringLiteral("notes.mb")), "memo");
  QString error;
  ASSERT_TRUE(CreateBackupZip({work.filePath(QStringLiteral("notes.mb"))},
                              officeOnServer() + QStringLiteral("/26-12-01_10-00.zip"), QStringLiteral("Right 1"),
                              &error))
      << error.toStdString();
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("password")).type(MsgType::Error);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("could not be opened")).type(MsgType::Error);
  OffsiteCursorAtPrompt cursors;
  auto w = window();
  w->askPassword = [](QString &password) {
    password = QStringLiteral("Wrong 2");
    return true;
  };
  ASSERT_TRUE(w->Login());
  // A restore whose password does not open the zip, then a log in to a server that is gone.
  w->findChild<QCheckBox *>(QStringLiteral("cbEncrypt"))->click();
  w->findChild<QListWidget *>(QStringLiteral("lbBackups"))->setCurrentRow(0);
  EXPECT_FALSE(w->Restore());
  w->Logout();
  server.server.kill();
  server.server.waitForFinished();
  EXPECT_FALSE(w->Login());
  EXPECT_EQ(cursors.shapes, (QList<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
  // Nothing of a command's hourglass is left once it ends.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
