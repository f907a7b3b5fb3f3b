// The FTP publishing window by its widgets' names against a loopback FTP server: a run started
// from "Start Upload" on the worker, its status lines and the answer DoPublishToInternet gives,
// the passive-mode switch per kind, and a window closed without uploading.
#include "LoopbackFtpServer.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "listings/PublishToInternet.h"

#include "data/publishing/PublishProfiles.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::LoopbackFtpServer;
using kivo::test::whenShown;

namespace PublishToInternetTest {

// Publishes a small work folder to a loopback FTP server through the real window and compares the
// window's answer with what reached the server. SetUp writes the files and fills ipo; a test
// changes ipo before it calls publishAndClose. DoPublishToInternet returns only after the window
// closes, so the steps inside run from a whenShown action and leave what they saw in memo,
// passiveShown and startedDisabled. The window outlives the call in fPublishToInternet, which lets
// a test check its reuse.
class PublishWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    ASSERT_TRUE(server.start()) << server.problem().toStdString();
    const QString dir = GetInternetPublishDir();
    // The names are appended directly, so the folder must end with a separator. Each QFile closes
    // at the end of its pass, which puts the 900 bytes on disk before an upload reads them.
    for (const char *name : {"AB1.jpg", "AB1_2.jpg"}) {
      QFile f(dir + QLatin1String(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(900, 'p'));
    }
    QFile data(dir + QStringLiteral("vendara.dat"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // Six bytes: four letters plus CR and LF. The size check on the server would notice a transfer
    // that changed line ends.
    data.write("rows\r\n");
    ipo.ProfileName = QStringLiteral("GLOBE");
    ipo.Host = server.hostAndPort();
    ipo.UserName = LoopbackFtpServer::writerName();
    ipo.Password = LoopbackFtpServer::writerPassword();
    // Whether this machine reports a network connection is not the test's business.
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Could not detect the presents"))
        .answer(Yes)
        .anyNumberOfTimes();
  }
  // Deletes the kept window so the next test starts with a new one; if none was made, deleting
  // null does nothing. The server and settings are still alive at this point.
  void TearDown() override { delete fPublishToInternet.data(); }

  // Starts the upload once the window shows, waits for its end, keeps the status lines, closes.
  bool publishAndClose() {
    // If the window never shows, the lines of an earlier run must not pass for this one's.
    memo.clear();
    whenShown<TfPublishToInternet>([this](TfPublishToInternet *w) {
      // Read before the click, so it is the mode the window opened with.
      passiveShown = w->aPassiveMode()->isChecked();
      w->findChild<QPushButton *>(QStringLiteral("bbBeginUpload"))->click();
      auto *close = w->findChild<QPushButton *>(QStringLiteral("bbClose"));
      // Read straight after the click, before events run again, so "Close" has to be disabled
      // within the click itself.
      startedDisabled = !close->isEnabled();
      // Keeps handling events for up to 60 seconds while the worker runs, so its results can reach
      // the window.
      const bool ended = QTest::qWaitFor([w] { return !w->running(); }, 60000);
      EXPECT_TRUE(ended);
      // Copied before "Close" is pressed, because closing empties the status lines.
      memo = w->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().split(u'\n');
      close->click();
    });
    return DoPublishToInternet(ipo);
  }

  kivo::test::TempSettings settings;
  kivo::test::ScriptedDialogs dialogs;
  LoopbackFtpServer server;
  TKivoIPO ipo;
  QStringList memo;
  bool passiveShown = false;
  bool startedDisabled = false;
};

TEST_F(PublishWindow, StartUploadPublishesTheWorkFolderAndAnswersTrue) {
  EXPECT_TRUE(publishAndClose()) << memo.join(u'\n').toStdString();
  EXPECT_TRUE(passiveShown);
  EXPECT_TRUE(startedDisabled);
  EXPECT_TRUE(memo.contains(QStringLiteral("Finished"))) << memo.join(u'\n').toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("Uploading: AB1_2.jpg")));
  EXPECT_EQ(QFile(server.home() + QStringLiteral("vendara.dat")).size(), 6);
  EXPECT_EQ(QFile(server.home() + QStringLiteral("AB1.jpg")).size(), 900);
  // The password must not appear in any status line, whatever the line reports.
  for (const QString &line : memo)
    EXPECT_FALSE(line.contains(ipo.Password)) << line.toStdString();
  // Closing empties the status lines for the next showing.
  ASSERT_FALSE(fPublishToInternet.isNull());
  EXPECT_TRUE(fPublishToInternet->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText().isEmpty());
}

TEST_F(PublishWindow, AFailedLoginAnswersFalseAndTheWindowIsReused) {
  ipo.Password = QStringLiteral("Wrong-Password-1");
  EXPECT_FALSE(publishAndClose());
  EXPECT_TRUE(memo.contains(QStringLiteral("Could not Connect!"))) << memo.join(u'\n').toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("Finished - There Were Errors!")));
  // Kept to compare addresses: the second run must use this same window and succeed despite the
  // errors of the first.
  TfPublishToInternet *first = fPublishToInternet.data();

  ipo.Password = LoopbackFtpServer::writerPassword();
  EXPECT_TRUE(publishAndClose()) << memo.join(u'\n').toStdString();
  EXPECT_EQ(fPublishToInternet.data(), first);
}

TEST_F(PublishWindow, AllvaneStartsInActiveModeAndClosingWithoutUploadingIsNoSuccess) {
  ipo.ProfileName = QStringLiteral("ALLVANE");
  // Starts as true, the opposite of what is expected, so a false can only have been read from the
  // check box.
  bool passive = true;
  whenShown<TfPublishToInternet>([&passive](TfPublishToInternet *w) {
    passive = w->findChild<QCheckBox *>(QStringLiteral("cbPassiveMode"))->isChecked();
    w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  EXPECT_FALSE(DoPublishToInternet(ipo));
  EXPECT_FALSE(passive);
  // Closing without an upload must leave the server's folder empty as well as answer false.
  EXPECT_TRUE(QDir(server.home()).entryList(QDir::Files).isEmpty());
}

}  // namespace PublishToInternetTest
