// "Email Sender" on screen (offscreen): its log and gauge live while the mail goes out, Abort
// ending a send the server holds up, and the error list shown at the end of a grouped send.
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "documents/EmailSender.h"
#include "ui/ViewText.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Finds a visible top-level window by its object name, or gives null. The tests use it to wait for
// the sender window during SendEmail, to press Abort in it, and afterwards to see that it has gone
// or that the error viewer is open. The visibility test matters because a window that is closed
// but not yet deleted is still among the top-level widgets. Server, record, dialog answers and the
// waiting step must all be ready before SendEmail, since the window exists only while that call
// runs.
QWidget *shownTopLevel(const QString &name) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible())
      return w;
  return nullptr;
}

class EmailSenderFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    registerEmailSenderForm();
    // Has to agree with the "--security none" that the tests give the loopback server.
    kivoIni().writeString("Email", "Security", "None");
    record.FromAddress = QStringLiteral("office@agency.example");
    record.Subject = QStringLiteral("Listing");
    record.Body = {QStringLiteral("Hello")};
    record.ToList = {QStringLiteral("to@buyer.example")};
    // Each test calls SendEmail once, so one answer to this question is enough.
    dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes);
  }
  // An empty factory replaces the one in use, so that tests run later in the same process do not
  // open the sender window.
  void TearDown() override { SetSenderWindowFactory({}); }
  test::TempSettings settings;
  test::ScriptedDialogs dialogs;
  test::LoopbackSmtpServer server;
  TEmailMetaData record;
};

TEST_F(EmailSenderFormTest, TheLogAndGaugeShowWhileSendingAndAbortEndsTheSend) {
  // The server holds the mail at DATA, so the send cannot finish by itself and Abort has to end
  // it.
  ASSERT_TRUE(server.start({"--security", "none", "--data", "stall"})) << server.problem().toStdString();
  record.SmtpHost = server.hostAndPort();
  QString logSeen;
  int gaugeMax = 0;
  bool gaugeShown = false;
  QString abortText;
  test::whenFound<QWidget>(
      [] {
        QWidget *w = shownTopLevel("TfEmailSender");
        auto *memo = w ? w->findChild<QPlainTextEdit *>("Memo1") : nullptr;
        // The newline ties the match to the start of a log line. SMTP sends MAIL FROM before DATA,
        // so the sender line is in the log by then.
        return memo && memo->toPlainText().contains("\nDATA") ? w : nullptr;
      },
      [&](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "Email Sender");
        // Copied now because the window is closed by the time the text is checked.
        logSeen = w->findChild<QPlainTextEdit *>("Memo1")->toPlainText();
        auto *gauge = w->findChild<QProgressBar *>("Gauge1");
        gaugeShown = gauge->isVisible();
        gaugeMax = gauge->maximum();
        auto *abort = w->findChild<QPushButton *>("BitBtn1");
        abortText = abort->text();
        abort->click();
      },
      20000, "the sender window never showed DATA");
  // Abort reaches the caller as an exception, not as a false result.
  EXPECT_THROW(SendEmail(record), MailError);
  EXPECT_TRUE(logSeen.startsWith("Connection = ")) << logSeen.toStdString();
  EXPECT_TRUE(logSeen.contains("MAIL FROM:<office@agency.example>")) << logSeen.toStdString();
  EXPECT_TRUE(gaugeShown);
  // QProgressBar has a maximum of 100 by default, so a larger one shows that the send set the
  // range.
  EXPECT_GT(gaugeMax, 100);
  EXPECT_EQ(abortText, "Abort");
  EXPECT_EQ(shownTopLevel("TfEmailSender"), nullptr) << "closed after the failure";
  EXPECT_TRUE(server.messages().isEmpty());
}

// The groups go as a job while the window stays live: Abort in group 2 ends that group, sends no
// later one, and the error says how many went.
TEST_F(EmailSenderFormTest, AbortInAGroupedSendSendsNoFurtherGroupAndSaysHowManyWent) {
  // Slow instead of stalled: the first group can get through, yet there is time to press Abort
  // during the second.
  ASSERT_TRUE(server.start({"--security", "none", "--data", "slow"})) << server.problem().toStdString();
  record.SmtpHost = server.hostAndPort();
  // With the one To address these 200 make three groups, as the "1 of 3" expected below shows.
  for (int i = 1; i <= 200; ++i)
    record.BccList << QStringLiteral("b%1@bcc.example").arg(i);
  dialogs.expect("message", "than the maximum recommend limit").answer(Yes);
  test::whenFound<QWidget>(
      [] {
        QWidget *w = shownTopLevel("TfEmailSender");
        auto *memo = w ? w->findChild<QPlainTextEdit *>("Memo1") : nullptr;
        return memo && memo->toPlainText().contains("Sending Group 2") ? w : nullptr;
      },
      [](QWidget *w) { w->findChild<QPushButton *>("BitBtn1")->click(); }, 20000,
      "the sender window never showed group 2");
  QString error;
  try {
    SendEmail(record);
  } catch (const MailError &e) {
    // If nothing is thrown the text stays empty and the next expectation fails.
    error = e.Text();
  }
  EXPECT_TRUE(error.contains("\n1 of 3 emails were sent before sending stopped")) << error.toStdString();
  // b200 is the last address and so belongs to the last group; finding it in a message would mean
  // that the third group went.
  for (const auto &m : server.messages())
    EXPECT_FALSE(m.Recipients.contains("b200@bcc.example")) << "the third group went";
  EXPECT_GE(server.messages().size(), 1);
  EXPECT_EQ(shownTopLevel("TfEmailSender"), nullptr) << "closed after the failure";
}

TEST_F(EmailSenderFormTest, RefusedAddressesOfAGroupedSendAreListedInTheTextViewer) {
  // The server turns down b3 alone and accepts the others, so the send carries on past the
  // refusal.
  ASSERT_TRUE(server.start({"--security", "none", "--refuse", "b3@bcc.example"})) << server.problem().toStdString();
  record.SmtpHost = server.hostAndPort();
  for (int i = 1; i <= 100; ++i)
    record.BccList << QStringLiteral("b%1@bcc.example").arg(i);
  dialogs.expect("message", "than the maximum recommend limit").answer(Yes);
  // A refused recipient does not make the send fail; it is reported in the viewer instead.
  ASSERT_TRUE(SendEmail(record));
  EXPECT_EQ(server.messages().size(), 2);
  // Looked up after SendEmail has returned, so the viewer must not be tied to the length of that
  // call.
  QWidget *viewer = shownTopLevel("TfVewTextFile");
  ASSERT_NE(viewer, nullptr);
  // The cast rests on the object name matched above, as no type is checked here.
  const QString text = static_cast<TfVewTextFile *>(viewer)->Text();
  EXPECT_TRUE(text.startsWith("The following Errors occured\nNote: This window can remain open")) << text.toStdString();
  EXPECT_TRUE(text.contains("Invalid recipient <b3@bcc.example>: 550 5.1.1")) << text.toStdString();
  // Closed here because the window stays open by itself and would still be visible to a later
  // shownTopLevel.
  viewer->close();
}

}  // namespace
