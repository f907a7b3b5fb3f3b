// Sending by SMTP against a loopback aiosmtpd: one copy per envelope, blind copies only in the
// envelope, groups of blind copies, refused addresses dropped and listed, every failure reported
// as one (never as sent), TLS with the password only after it, and no password in any log.
#include "LoopbackSmtpServer.h"
#include "MailTestSupport.h"
#include "RecordingProgress.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "db/ModuleLoader.h"
#include "mail/MailSending.h"
#include "mail/MassMail.h"
#include "mail/SmtpTransport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace kivo;
using kivo::test::LoopbackSmtpServer;

namespace {

QStringList numbered(const QString &prefix, int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i)
    out << QStringLiteral("%1%2@bcc.example").arg(prefix).arg(i, 3, 10, QLatin1Char('0'));
  return out;
}

// Each test tells the loopback server how to behave, scripts the questions the program will ask,
// sends the record, and then compares what the server received with what the sender window logged.
class MailSendingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Without a setting STARTTLS is used, which this server does not offer, so a plain send would
    // fail.
    kivoIni().writeString("Email", "Security", "None");
    record.FromAddress = QStringLiteral("Office <office@agency.example>");
    record.Subject = QStringLiteral("New listing");
    record.Body = {QStringLiteral("Have a look.")};
    record.ToList = {QStringLiteral("to@buyer.example")};
    record.CcList = {QStringLiteral("cc@buyer.example")};
  }
  // Options are added after the default of no encryption. The record then takes the host and port
  // the server really has, so this must run before a send.
  void startServer(const QStringList &options = {}) {
    ASSERT_TRUE(server.start(QStringList{"--security", "none"} + options)) << server.problem().toStdString();
    record.SmtpHost = server.hostAndPort();
  }
  // SendEmail asks this on each call, so a test that sends twice has to expect it twice.
  void expectConnectQuestion(DlgButton answer = Yes) {
    dialogs.expect("message", "You need to be connected to the internet at this point").answer(answer);
  }
  // Sends and returns the failure's text, empty when SendEmail returned true.
  QString sendExpectingFailure() {
    try {
      SendEmail(record);
    } catch (const MailError &e) {
      return e.Text();
    }
    return {};
  }

  test::TempSettings settings;
  test::ScriptedDialogs dialogs;
  // Counts the sender windows opened and closed and keeps their log, gauge and error lists for the
  // tests to read.
  test::RecordingSenderWindows windows;
  LoopbackSmtpServer server;
  TEmailMetaData record;
};

TEST_F(MailSendingTest, SendsOneCopyToEveryRecipientWithBlindCopiesOnlyInTheEnvelope) {
  startServer();
  record.BccList = {QStringLiteral("Hidden <hidden@bcc.example>")};
  expectConnectQuestion();
  ASSERT_TRUE(SendEmail(record));
  const auto got = server.messages();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].MailFrom, "office@agency.example");
  // The envelope takes To, then Cc, then Bcc, as bare addresses: the name "Hidden" is gone.
  EXPECT_EQ(got[0].Recipients, (QStringList{"to@buyer.example", "cc@buyer.example", "hidden@bcc.example"}));
  EXPECT_FALSE(test::topHeaderNames(got[0].Data).contains("Bcc", Qt::CaseInsensitive));
  // Searches the whole message and not just its headers, so the blind address may not turn up in
  // the body either.
  EXPECT_FALSE(got[0].Data.contains("hidden@bcc.example"));
  const MimeMessage back = MimeMessage::Parse(got[0].Data);
  EXPECT_EQ(back.Header("Subject"), "New listing");
  EXPECT_EQ(back.Header("X-Mailer"), "Vendara");
  EXPECT_EQ(test::partTree(back), QStringList{"text/plain"});
  EXPECT_EQ(windows.record.opened, 1);
  EXPECT_EQ(windows.record.closed, 1);
  EXPECT_TRUE(windows.record.log.value(0).startsWith("Connection = "));
  EXPECT_GT(windows.record.gaugeMax, 0);
  EXPECT_TRUE(windows.record.errorLists.isEmpty());
}

// One number of blind copies with the answer given and the blind copies expected in each message.
// Questions start at 95, and 94 must go out without one.
struct GroupCase {
  const char *name;
  int bcc;
  // True names the test server in the SmallGroupsHost setting, where groups hold 45 in place of
  // 95.
  bool smallGroupsHost;
  int splitAnswer;  // -1: no question; else Yes (1) or No (0)
  QList<int> groups;
};

class MailGroupsTest : public MailSendingTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(MailGroupsTest, BlindCopiesGoInGroupsEachWithTheToAndCcRecipients) {
  const GroupCase &c = GetParam();
  startServer();
  if (c.smallGroupsHost)
    kivoIni().writeString("Email", "SmallGroupsHost", server.hostAndPort().toUpper());
  record.BccList = numbered("b", c.bcc);
  expectConnectQuestion();
  // The question is scripted only where it is due. After No, all 95 go in one message and no group
  // is logged.
  if (c.splitAnswer >= 0)
    dialogs.expect("message", "than the maximum recommend limit")
        .type(MsgType::Warning)
        .answer(c.splitAnswer ? Yes : No);
  ASSERT_TRUE(SendEmail(record));
  const auto got = server.messages();
  // Fatal on a mismatch, since the loop below uses the same index for the messages and the
  // expected groups.
  ASSERT_EQ(got.size(), c.groups.size());
  int next = 0;
  for (int g = 0; g < got.size(); ++g) {
    // Cuts the next stretch from the full list. For 200 the stretches start at 0, 95 and 190, so
    // order is checked along with size.
    const QStringList groupBcc = record.BccList.mid(next, c.groups[g]);
    next += c.groups[g];
    // To and Cc are in the envelope of every group, so those two recipients get one copy for each
    // group.
    EXPECT_EQ(got[g].Recipients, QStringList({"to@buyer.example", "cc@buyer.example"}) + groupBcc) << "group " << g + 1;
    EXPECT_FALSE(test::topHeaderNames(got[g].Data).contains("Bcc", Qt::CaseInsensitive));
    const MimeMessage back = MimeMessage::Parse(got[g].Data);
    EXPECT_EQ(mail::Addresses(back, mail::AddressKind::To).value(0).Address, "to@buyer.example");
    EXPECT_EQ(mail::Addresses(back, mail::AddressKind::Cc).value(0).Address, "cc@buyer.example");
  }
  // Confirms that the groups together used up the whole list, with no blind copy left over.
  EXPECT_EQ(next, c.bcc);
  EXPECT_EQ(windows.record.log.contains("Too many recipients, will split into multiple emails"), c.splitAnswer == 1);
  EXPECT_EQ(windows.record.log.contains(QStringLiteral("Sending Group %1").arg(c.groups.size())), c.splitAnswer == 1);
}

INSTANTIATE_TEST_SUITE_P(Bcc, MailGroupsTest,
                         ::testing::Values(GroupCase{"b94_oneMessageNoQuestion", 94, false, -1, {94}},
                                           GroupCase{"b95_askedYes_oneGroup", 95, false, 1, {95}},
                                           GroupCase{"b95_askedNo_sentOnce", 95, false, 0, {95}},
                                           GroupCase{"b200_groupsOf95", 200, false, 1, {95, 95, 10}},
                                           GroupCase{"b100_smallGroupsHost_groupsOf45", 100, true, 1, {45, 45, 10}}),
                         [](const auto &row) { return std::string(row.param.name); });

class MailRefusalTest : public MailSendingTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(MailRefusalTest, ARefusalInGroupTwoDropsThatAddressAndResendsOnlyThatGroup) {
  const QStringList bcc = numbered("b", 200);
  // Index 120 lies in the second group, which covers 95 to 189, so a group before and a group
  // after it must stay untouched.
  const QString refused = bcc[120];
  // The server words its refusal with or without the address. The outcome must be the same, so the
  // program cannot rely on the server to name the recipient.
  startServer({"--refuse", refused, "--refuse-wording", GetParam()});
  record.BccList = bcc;
  expectConnectQuestion();
  dialogs.expect("message", "than the maximum recommend limit").answer(Yes);
  ASSERT_TRUE(SendEmail(record));
  const auto got = server.messages();
  ASSERT_EQ(got.size(), 3) << "one copy per group: the refusal came before DATA";
  // Two visible recipients and 94 of the 95 blind ones. The gap is not filled from group three,
  // which still has its 10.
  EXPECT_EQ(got[1].Recipients.size(), 2 + 94);
  EXPECT_FALSE(got[1].Recipients.contains(refused));
  EXPECT_EQ(got[2].Recipients.size(), 2 + 10);
  QStringList all;
  for (const auto &m : got)
    all += m.Recipients;
  // Each blind recipient gets exactly one copy and the refused one none, so the resend did not
  // repeat a group already sent.
  for (const QString &a : bcc)
    EXPECT_EQ(all.count(a), a == refused ? 0 : 1) << a.toStdString();
  // The record names the recipients it went to: the caller notes only those.
  EXPECT_EQ(record.BccList.size(), 199);
  EXPECT_FALSE(record.BccList.contains(refused));
  EXPECT_EQ(record.ToList, QStringList{"to@buyer.example"});
  EXPECT_EQ(record.CcList, QStringList{"cc@buyer.example"});
  EXPECT_TRUE(windows.record.log.contains(
      QStringLiteral("Invalid Email Address %1, Removed from recipient list - sending again").arg(refused)));
  // One list for the whole send: two fixed lines and then one line for the refused address.
  ASSERT_EQ(windows.record.errorLists.size(), 1);
  const QStringList lines = windows.record.errorLists[0].split(u'\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "The following Errors occured");
  EXPECT_EQ(lines[1], "Note: This window can remain open while you track down any invalid recipients");
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Invalid recipient <%1>: 550 5.1.1").arg(refused)))
      << lines[2].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Wordings, MailRefusalTest, ::testing::Values("address", "plain"));

TEST_F(MailSendingTest, ARefusalInASingleSendIsRaisedNamingTheAddressAndNothingIsSent) {
  // With no groups, a refused recipient is not dropped and tried again. The send fails as a whole,
  // although the To address was accepted.
  startServer({"--refuse", "cc@buyer.example", "--refuse-wording", "plain"});
  expectConnectQuestion();
  const QString error = sendExpectingFailure();
  // The plain wording holds no address, so the one in angle brackets was added by the program;
  // AddressInError then reads it back.
  EXPECT_EQ(error, "Invalid recipient <cc@buyer.example>: 550 5.1.1 Mailbox unavailable");
  EXPECT_EQ(mail::AddressInError(error), "cc@buyer.example");
  EXPECT_TRUE(server.messages().isEmpty());
  EXPECT_EQ(windows.record.closed, 1);
}

// libcurl is the module kivo_curl's, loaded by the first send: a program without it says so and
// sends nothing; with it found again, the same message goes.
TEST_F(MailSendingTest, WithoutTheTransfersModuleASendNamesItAndNothingIsSent) {
  startServer();
  QTemporaryDir nowhere;
  // An empty folder becomes the only place to look for modules; an empty list, as below, brings
  // the default folders back.
  SetOnDemandModuleFolders({nowhere.path()});
  expectConnectQuestion();
  const QString error = sendExpectingFailure();
  SetOnDemandModuleFolders({});
  EXPECT_TRUE(error.contains(QStringLiteral("The module kivo_curl is not installed."))) << error.toStdString();
  EXPECT_TRUE(server.messages().isEmpty());
  expectConnectQuestion();
  // The earlier failure must not be remembered: once the folder is back, the same record goes out.
  EXPECT_EQ(sendExpectingFailure(), QString());
  EXPECT_EQ(server.messages().size(), 1);
}

// GMime is the module kivo_mime's, loaded by the first message built, read or checked: a program
// without it says so at each of those and sends nothing (an address check alone finds no
// mailbox); with it found again, the same message goes.
TEST_F(MailSendingTest, WithoutTheMailModuleEachMessageNamesItAndNothingIsSent) {
  startServer();
  QTemporaryDir folder;
  const QString saved = folder.filePath("saved.eml");
  {
    // Written by hand, because building a message needs the very module this test takes away. The
    // inner block closes the file before it is loaded.
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "From: office@agency.example\r\nTo: to@buyer.example\r\nSubject: Saved\r\n"
        "Content-Type: text/plain\r\n\r\nHello <GREETING>\r\n");
  }
  // Every module the build made but that one.
  QTemporaryDir withoutMime;
  const QDir built(OnDemandModuleFolders().first());
  for (const QString &module : built.entryList({"libkivo_*.so"}, QDir::Files))
    if (module != "libkivo_mime.so") {
      // Links each module except kivo_mime, so what fails is that module and nothing else.
      ASSERT_TRUE(QFile::link(built.filePath(module), withoutMime.filePath(module)));
    }
  // If the transfers module were absent too, the errors below could be about the wrong one.
  ASSERT_TRUE(QFile::exists(withoutMime.filePath("libkivo_curl.so")));
  SetOnDemandModuleFolders({withoutMime.path()});
  // The folders are set for the whole process. The guard restores them even if a failed check
  // leaves the test early; it is dismissed below, where they are restored by hand.
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  const QString missing = QStringLiteral("The module kivo_mime is not installed.");
  expectConnectQuestion();
  EXPECT_EQ(sendExpectingFailure(), missing);
  // Each entry has to throw MailError with the same text. One that returns is reported under its
  // description.
  const std::pair<const char *, std::function<void()>> uses[] = {
      {"a message built", [&] { mail::BuildMessage(record); }},
      {"an empty message", [] { MimeMessage(); }},
      {"a message read", [] { MimeMessage::Parse("Subject: x\r\n\r\nbody\r\n"); }},
      {"a saved message loaded", [&] { mail::LoadSavedMessage(saved); }},
      {"an address required", [] { mail::RequireMailbox(QStringLiteral("to@buyer.example")); }},
  };
  for (const auto &[what, use] : uses) {
    try {
      use();
      ADD_FAILURE() << what << " went on without the module";
    } catch (const MailError &e) {
      EXPECT_EQ(e.Text(), missing) << what;
    }
  }
  // These two do not throw: a check without the module answers that there is no mailbox, even for
  // a good address.
  EXPECT_FALSE(mail::ParseMailbox(QStringLiteral("to@buyer.example")).has_value());
  EXPECT_EQ(mail::AddressOf(QStringLiteral("Buyer <to@buyer.example>")), QString());
  EXPECT_TRUE(server.messages().isEmpty());
  EXPECT_EQ(windows.record.closed, 1);

  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  expectConnectQuestion();
  EXPECT_EQ(sendExpectingFailure(), QString());
  ASSERT_EQ(server.messages().size(), 1);
  EXPECT_EQ(MimeMessage::Parse(server.messages()[0].Data).Header("Subject"), "New listing");
  // The file that could not be loaded before is read now, so the failed attempt left nothing
  // behind.
  EXPECT_EQ(mail::SubjectOf(mail::LoadSavedMessage(saved)), "Saved");
}

TEST_F(MailSendingTest, ARefusedSenderEndsGroupedSendingWithItsError) {
  startServer({"--refuse-sender"});
  // One hundred blind copies make two groups, so there would be a second one to send if the error
  // did not end the batch.
  record.BccList = numbered("b", 100);
  expectConnectQuestion();
  dialogs.expect("message", "than the maximum recommend limit").answer(Yes);
  const QString error = sendExpectingFailure();
  EXPECT_TRUE(error.contains("refused the sender <office@agency.example>")) << error.toStdString();
  EXPECT_TRUE(error.contains("553 5.7.1")) << error.toStdString();
  EXPECT_TRUE(server.messages().isEmpty());
  // The error names an address in angle brackets, but the sender's. It must not be taken for a
  // refused recipient, which would be removed and the group sent again.
  EXPECT_EQ(windows.record.log.filter("Sending Group").size(), 1) << "no resend";
}

TEST_F(MailSendingTest, OnlyBlankEntriesMeanNoRecipients) {
  // No server is started: the missing recipients must be noticed before any connection is tried.
  record.ToList = {QString(), QStringLiteral("   ")};
  record.CcList = {QStringLiteral(" ")};
  record.BccList = {QStringLiteral("\t")};
  expectConnectQuestion();
  dialogs.expect("message", "No Reciepents, you need to send email to at least one person").type(MsgType::Error);
  EXPECT_FALSE(SendEmail(record));
  EXPECT_TRUE(windows.record.log.contains("No Reciepents"));
  // The blank entries are removed from the caller's record, not just skipped.
  EXPECT_TRUE(record.ToList.isEmpty());
  EXPECT_EQ(windows.record.opened, 0);
}

TEST_F(MailSendingTest, DecliningTheConnectionQuestionSendsNothing) {
  startServer();
  expectConnectQuestion(No);
  // Declining is a choice and no failure, so the answer is false and nothing is thrown.
  EXPECT_FALSE(SendEmail(record));
  EXPECT_TRUE(server.messages().isEmpty());
}

TEST_F(MailSendingTest, AConnectionDroppedInDataIsNeverReportedAsSent) {
  // The server closes the connection in the middle of the message, so no reply says that it was
  // taken.
  startServer({"--data", "drop"});
  expectConnectQuestion();
  const QString error = sendExpectingFailure();
  EXPECT_FALSE(error.isEmpty()) << "reported as sent";
  EXPECT_EQ(windows.record.closed, 1);
  QString e2;
  MimeMessage m = mail::BuildMessage(record);
  // The same drop through the other entry point, which returns false and fills in the error text
  // where SendEmail throws.
  EXPECT_FALSE(SendEmail_2(m, record.SmtpHost, QString(), QString(), e2));
  EXPECT_FALSE(e2.isEmpty());
}

TEST_F(MailSendingTest, AbortEndsASendWaitingOnTheServer) {
  startServer({"--data", "stall"});
  // The abort is asked for when the DATA line is logged, which puts it where the stalled server
  // leaves the send waiting.
  windows.record.onLog = [](SenderWindow &w, const QString &line) {
    if (line.startsWith("DATA"))
      w.RequestAbort();
  };
  expectConnectQuestion();
  const QString error = sendExpectingFailure();
  EXPECT_TRUE(error.contains("aborted")) << error.toStdString();
  EXPECT_TRUE(server.messages().isEmpty());
  EXPECT_EQ(windows.record.closed, 1);
}

// The port set apart from the server's name (Email Options, the settings editor) is where the
// mail goes: a plain local server on 2525, say.
TEST_F(MailSendingTest, ThePortSetBesideTheServerNameIsUsed) {
  startServer();
  // The name is stored without a port and the port under its own key. SmtpServer_Handled() has to
  // bring the two together for the record.
  kivoIni().Email().SetSmtpServer(QStringLiteral("127.0.0.1"));
  kivoIni().writeString("Email", "Port", QString::number(server.port()));
  record.SmtpHost = kivoIni().Email().SmtpServer_Handled();
  expectConnectQuestion();
  EXPECT_EQ(sendExpectingFailure(), QString());
  EXPECT_EQ(server.messages().size(), 1);
}

// Shorter waits for one test (the program's ten minutes would hold a test that long); the
// program's are put back after it.
class ShortSmtpWaits {
public:
  // The waits are copied before the body overwrites them, as DefaultSmtpWaits() hands out the
  // shared values themselves.
  ShortSmtpWaits(int replySeconds, int dataEndSeconds) : m_saved(mail::DefaultSmtpWaits()) {
    mail::DefaultSmtpWaits().ReplySeconds = replySeconds;
    mail::DefaultSmtpWaits().DataEndSeconds = dataEndSeconds;
  }
  // Runs on every way out of a test, including a failed ASSERT, so the short waits do not reach
  // the next one.
  ~ShortSmtpWaits() { mail::DefaultSmtpWaits() = m_saved; }

private:
  mail::SmtpWaits m_saved;
};

// The shared defaults, a fresh account and one made from the settings must all agree on the ten
// minutes.
TEST(SmtpWaits, TheProgramWaitsTenMinutesForTheAnswerToAMessage) {
  EXPECT_EQ(mail::DefaultSmtpWaits().DataEndSeconds, 600);
  EXPECT_EQ(mail::SmtpAccount().DataEndTimeoutSeconds, 600);
  EXPECT_EQ(mail::AccountFromSettings("smtp.example", "", "").DataEndTimeoutSeconds, 600);
}

// A server that takes its time over the message (checking it, say) answers after longer than any
// other reply may take: the mail is sent once, and reported as sent.
TEST_F(MailSendingTest, TheAnswerToTheMessageIsAwaitedLongerThanOtherReplies) {
  // Three seconds for ordinary replies and 30 for the answer to the message. The server takes 6,
  // too long for the first limit and well within the second.
  const ShortSmtpWaits waits(3, 30);
  startServer({"--data", "late", "--late", "6"});
  expectConnectQuestion();
  EXPECT_EQ(sendExpectingFailure(), QString());
  EXPECT_EQ(server.messages().size(), 1);
}

// The message went, the answer never came: never "could not reach" (the user would send it
// again and the client get it twice), but that the outcome is not known.
TEST_F(MailSendingTest, NoAnswerToTheMessageInTimeSaysTheOutcomeIsNotKnown) {
  // Now the wait for the answer is 3 seconds as well, so the program gives up 5 seconds before the
  // server's answer at 8.
  const ShortSmtpWaits waits(3, 3);
  startServer({"--data", "late", "--late", "8"});
  expectConnectQuestion();
  QString error;
  bool unknown = false;
  try {
    SendEmail(record);
  } catch (const MailOutcomeUnknown &e) {
    unknown = true;
    error = e.Text();
  } catch (const MailError &e) {
    error = e.Text();
  }
  EXPECT_TRUE(unknown) << error.toStdString();
  EXPECT_FALSE(error.contains("Could not reach", Qt::CaseInsensitive)) << error.toStdString();
  EXPECT_TRUE(error.contains("whether it was delivered is not known")) << error.toStdString();
  EXPECT_EQ(server.messages().size(), 1) << "the server did take it";
  EXPECT_EQ(windows.record.closed, 1);
  // A ready message says so too.
  QString e2;
  MimeMessage m = mail::BuildMessage(record);
  EXPECT_FALSE(SendEmail_2(m, record.SmtpHost, QString(), QString(), e2));
  EXPECT_TRUE(e2.contains("whether it was delivered is not known")) << e2.toStdString();
  // SendEmail_2 gives back only a text, so a caller has to be able to recognise this outcome from
  // the text.
  EXPECT_TRUE(mail::IsOutcomeUnknown(e2));
}

// A window handling events while a message goes out may start a second send (another form's
// button): it goes out on a thread of its own, both arrive once and neither waits forever.
TEST_F(MailSendingTest, ASendStartedFromTheWindowDuringASendGoesOutToo) {
  startServer({"--data", "slow"});  // the first is still waiting for its reply when the second starts
  // Both messages are built beforehand, so the callback below does nothing but send.
  MimeMessage first = mail::BuildMessage(record);
  TEmailMetaData other = record;
  other.ToList = {QStringLiteral("second@buyer.example")};
  other.CcList.clear();
  MimeMessage second = mail::BuildMessage(other);
  QString nestedError;
  int nested = 0;
  windows.record.onLog = [&](SenderWindow &, const QString &line) {
    if (nested == 0 && line.startsWith("DATA")) {
      // Counted before the second send begins. That send logs a DATA line too, and without the
      // count the callback would start another send from within itself.
      ++nested;
      // Runs inside the first send's log callback, so the first cannot finish handling this line
      // until the second has been sent.
      EXPECT_TRUE(SendEmail_2(second, record.SmtpHost, QString(), QString(), nestedError)) << nestedError.toStdString();
    }
  };
  QString error;
  ASSERT_TRUE(SendEmail_2(first, record.SmtpHost, QString(), QString(), error)) << error.toStdString();
  EXPECT_EQ(nested, 1);
  const auto got = server.messages();
  ASSERT_EQ(got.size(), 2);
  QStringList all;
  for (const auto &m : got)
    all += m.Recipients;
  // Sorted because the order in which the two messages arrive is not fixed.
  all.sort();
  EXPECT_EQ(all, (QStringList{"cc@buyer.example", "second@buyer.example", "to@buyer.example"}));
}

TEST_F(MailSendingTest, AnAddressWithALineBreakIsRefusedByNameBeforeConnecting) {
  startServer();
  // One entry whose line break would place a second recipient command on a line of its own. The
  // error shows the break as two spaces.
  record.ToList << QStringLiteral("ok@buyer.example\r\nRCPT TO:<evil@bad.example>");
  expectConnectQuestion();
  const QString error = sendExpectingFailure();
  EXPECT_TRUE(error.contains("ok@buyer.example  RCPT TO:<evil@bad.example>")) << error.toStdString();
  EXPECT_TRUE(server.messages().isEmpty());
  // No MAIL FROM in the log means the address was refused before the SMTP exchange began, not by
  // the server.
  EXPECT_FALSE(windows.record.log.join('\n').contains("MAIL FROM"));
}

TEST_F(MailSendingTest, LineBreaksInSubjectNameAndFileNameReachTheServerAsNoHeaderOrRecipient) {
  startServer();
  QTemporaryDir dir;
  // Linux allows line breaks in file names, so an attachment's name can carry one into the headers
  // of its part.
  QFile file(dir.path() + QStringLiteral("/plan\r\nBcc: evil3@bad.example.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF");
  file.close();
  record.Subject = QStringLiteral("Hi\r\nBcc: evil@bad.example");
  record.FromName = QStringLiteral("Jo\r\nTo: evil2@bad.example");
  record.Attachments = {file.fileName()};
  expectConnectQuestion();
  ASSERT_TRUE(SendEmail(record));
  const auto got = server.messages();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].Recipients, (QStringList{"to@buyer.example", "cc@buyer.example"}));
  const QStringList names = test::topHeaderNames(got[0].Data);
  // A break kept in the sender's name would add a second To header, so exactly one is allowed.
  EXPECT_EQ(names.count("To"), 1);
  EXPECT_FALSE(names.contains("Bcc", Qt::CaseInsensitive));
  // Looks through the whole data, which also covers the headers of the attachment part.
  EXPECT_FALSE(got[0].Data.contains("\nBcc:"));
  const MimeMessage back = MimeMessage::Parse(got[0].Data);
  EXPECT_EQ(mail::Addresses(back, mail::AddressKind::To).size(), 1);
}

TEST_F(MailSendingTest, SendEmail2SendsAReadyMessageToItsHeadersRecipients) {
  startServer();
  record.BccList = {QStringLiteral("hidden@bcc.example")};
  // The blind copy is in this message's headers, as there is no record to take the recipients
  // from. It must reach the envelope and be gone from the data sent.
  MimeMessage ready = mail::BuildMessage(record);
  QString error;
  ASSERT_TRUE(SendEmail_2(ready, server.hostAndPort(), QString(), QString(), error)) << error.toStdString();
  const auto got = server.messages();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].Recipients, (QStringList{"to@buyer.example", "cc@buyer.example", "hidden@bcc.example"}));
  EXPECT_FALSE(test::topHeaderNames(got[0].Data).contains("Bcc", Qt::CaseInsensitive));
  // Nothing is expected to listen on port 1, so connecting fails, and the error has to name the
  // host and port tried.
  EXPECT_FALSE(SendEmail_2(ready, QStringLiteral("127.0.0.1:1"), QString(), QString(), error));
  EXPECT_TRUE(error.contains("127.0.0.1:1")) << error.toStdString();
  // A host with a slash and a question mark would change the meaning of a URL, so it must be
  // refused.
  EXPECT_FALSE(SendEmail_2(ready, QStringLiteral("host/evil?x"), QString(), QString(), error));
}

// ---- a batch's progress and its cancel

// The groups go one by one, each reported as it goes; a cancel between two groups sends no
// further one and the result says how many went.
TEST_F(MailSendingTest, ABatchReportsItsGroupsAndACancelSendsNoFurtherGroup) {
  startServer();
  record.BccList = numbered("b", 200);
  struct Case {
    // How many groups are reported done when the cancel comes: -1 is never, 0 is before the first
    // group, and 1 is after one has gone.
    qint64 cancelAt;
    int sent;
    QString failure;
  };
  for (const Case &c :
       {Case{-1, 3, QString()}, Case{1, 1, "Sending was aborted\n1 of 3 emails were sent before sending stopped"},
        Case{0, 0, "Sending was aborted\n0 of 3 emails were sent before sending stopped"}}) {
    SCOPED_TRACE(c.cancelAt);
    // The server keeps its messages through all three cases, so each case counts only what it
    // added.
    const qsizetype before = server.messages().size();
    MimeMessage message = mail::BuildMessage(record);
    mail::SmtpTransport smtp(mail::AccountFromSettings(record.SmtpHost, QString(), QString()));
    SendFeed feed;
    test::RecordingProgress progress(c.cancelAt);
    // Groups of 95 from 200 blind copies make 3 messages, the total in each report.
    const mail::BatchResult result = mail::SendBatch(smtp, message, 95, feed, progress);
    smtp.Disconnect();
    EXPECT_EQ(server.messages().size() - before, c.sent);
    EXPECT_EQ(result.sent, c.sent);
    EXPECT_EQ(result.total, 3);
    EXPECT_EQ(result.ok(), c.failure.isEmpty());
    EXPECT_EQ(result.ok() ? QString() : mail::BatchFailureText(result), c.failure);
    ASSERT_FALSE(progress.reports.isEmpty());
    // A report of 0 of 3 comes before anything is sent, and the last one matches the number that
    // really went.
    EXPECT_EQ(progress.reports.first(), qMakePair(qint64(0), qint64(3)));
    EXPECT_EQ(progress.reports.last(), qMakePair(qint64(c.sent), qint64(3)));
    EXPECT_EQ(progress.texts.first(), "Sending Group 1");
    // A cancelled batch has already announced the group it does not send: 2 texts after 1 sent, 1
    // text after none. An undisturbed run has 3.
    EXPECT_EQ(progress.texts.size(), c.sent + 1 - (c.cancelAt < 0 ? 1 : 0));
  }
}

// Abort in the middle of a grouped send: the group under way fails, no later group goes, and the
// error says how many had gone.
TEST_F(MailSendingTest, AbortInAGroupedSendSendsNoFurtherGroupAndSaysHowManyWent) {
  startServer({"--data", "slow"});  // each message takes half a second: the abort lands in group 2
  record.BccList = numbered("b", 200);
  // The abort comes as group two is announced, when group one has been sent and counted.
  windows.record.onLog = [](SenderWindow &w, const QString &line) {
    if (line == "Sending Group 2")
      w.RequestAbort();
  };
  expectConnectQuestion();
  dialogs.expect("message", "than the maximum recommend limit").answer(Yes);
  const QString error = sendExpectingFailure();
  EXPECT_TRUE(error.contains("\n1 of 3 emails were sent before sending stopped")) << error.toStdString();
  const auto got = server.messages();
  // Not an exact count: the server may have received group two before the abort took hold, though
  // the program counts only one as sent.
  EXPECT_GE(got.size(), 1);
  // Index 190 is the first blind copy of the third group, so finding it would mean that group was
  // sent.
  for (const auto &m : got)
    EXPECT_FALSE(m.Recipients.contains(record.BccList[190])) << "the third group went";
  EXPECT_EQ(windows.record.log.filter("Sending Group").size(), 2);
  EXPECT_EQ(windows.record.closed, 1);
}

// ---- TLS and the password

class MailTlsTest : public MailSendingTest {
protected:
  // Certificates are made once for a suite and shared by its tests. The failure suite below
  // inherits this and makes its own set.
  static void SetUpTestSuite() {
    certs = new QTemporaryDir;
    ASSERT_TRUE(LoopbackSmtpServer::makeCertificate(certs->path(), "server", cert, key));
    // A second certificate unrelated to the server's. Cases that trust only this one must fail.
    ASSERT_TRUE(LoopbackSmtpServer::makeCertificate(certs->path(), "other", otherCert, otherKey));
  }
  static void TearDownTestSuite() {
    delete certs;
    certs = nullptr;
  }
  void startTls(const QString &security, const QStringList &more = {}) {
    // The server gets its certificate and the one login it accepts; the record is then given the
    // same user and password, so a login can fail only by design.
    ASSERT_TRUE(server.start(
        QStringList{"--security", security, "--cert", cert, "--key", key, "--user", "agent", "--password", password} +
        more))
        << server.problem().toStdString();
    record.SmtpHost = server.hostAndPort();
    record.SmtpUser = QStringLiteral("agent");
    record.SmtpPassword = password;
  }
  // Neither the password nor any base64 form of it is in the log or the error.
  void expectNoPassword(const QString &error) {
    const QString seen = windows.record.log.join(u'\n') + u'\n' + error;
    // Three forms are searched for: the password as it stands, its base64 as AUTH LOGIN sends it,
    // and the base64 of the user and password together as AUTH PLAIN sends it. The length 7 is
    // given because the literal begins with a zero byte, where a C string would end.
    for (const QString &secret : {password, QString::fromLatin1(password.toUtf8().toBase64()),
                                  QString::fromLatin1(QByteArray("\0agent\0", 7).append(password.toUtf8()).toBase64())})
      EXPECT_FALSE(seen.contains(secret)) << secret.toStdString();
  }
  static inline QTemporaryDir *certs = nullptr;
  static inline QString cert, key, otherCert, otherKey;
  const QString password = QStringLiteral("S3cret-Pass-8841");
};

TEST_F(MailTlsTest, StartTlsWithTheOfficesAuthoritySendsAfterLoggingIn) {
  startTls("starttls");
  kivoIni().writeString("Email", "Security", "STARTTLS");
  // The server's own certificate serves as the authority, so the connection can be verified
  // without any system certificates.
  kivoIni().writeString("Email", "CAFile", cert);
  expectConnectQuestion();
  ASSERT_TRUE(SendEmail(record));
  EXPECT_EQ(server.messages().size(), 1);
  ASSERT_EQ(server.authAttempts().size(), 1);
  EXPECT_TRUE(server.authAttempts()[0].endsWith(" ok"));
  const QString log = windows.record.log.join(u'\n');
  // Encryption has to come before the login. The leading line break matches only lines that begin
  // with the command.
  EXPECT_LT(log.indexOf("\nSTARTTLS"), log.indexOf("\nAUTH ")) << log.toStdString();
  // Needed beside the check above: a missing STARTTLS gives -1, which would pass as coming before
  // AUTH.
  EXPECT_GT(log.indexOf("\nSTARTTLS"), 0) << log.toStdString();
  expectNoPassword(QString());
}

TEST_F(MailTlsTest, ImplicitTlsSendsAfterLoggingIn) {
  // Encrypted from the first byte, so there is no STARTTLS step, and the setting on the client's
  // side has to match.
  startTls("tls");
  kivoIni().writeString("Email", "Security", "TLS");
  kivoIni().writeString("Email", "CAFile", cert);
  expectConnectQuestion();
  ASSERT_TRUE(SendEmail(record));
  EXPECT_EQ(server.messages().size(), 1);
  EXPECT_EQ(server.authAttempts().size(), 1);
  expectNoPassword(QString());
}

// Pairs what the server offers with what the client demands. In no such pair may the password be
// offered.
struct TlsFailureCase {
  const char *name;
  const char *serverSecurity;
  const char *clientSecurity;
  bool otherAuthority;
  const char *errorPart;
};

class MailTlsFailureTest : public MailTlsTest, public ::testing::WithParamInterface<TlsFailureCase> {};

TEST_P(MailTlsFailureTest, FailsClearlyWithoutOfferingThePassword) {
  const TlsFailureCase &c = GetParam();
  startTls(c.serverSecurity);
  kivoIni().writeString("Email", "Security", c.clientSecurity);
  // Trusting the other certificate makes verification fail while the server itself works normally.
  kivoIni().writeString("Email", "CAFile", c.otherAuthority ? otherCert : cert);
  expectConnectQuestion();
  const QString error = sendExpectingFailure();
  EXPECT_TRUE(error.contains(c.errorPart)) << error.toStdString();
  // Checked from both ends: the server saw no login attempt, and the client logged no AUTH
  // command.
  EXPECT_TRUE(server.authAttempts().isEmpty());
  EXPECT_TRUE(server.messages().isEmpty());
  EXPECT_TRUE(windows.record.log.filter(QRegularExpression("^AUTH ")).isEmpty()) << "no AUTH command";
  expectNoPassword(error);
}

// In the last case the client wants STARTTLS and the server has none. It must stop there and not
// go on unencrypted.
INSTANTIATE_TEST_SUITE_P(
    Tls, MailTlsFailureTest,
    ::testing::Values(TlsFailureCase{"wrongAuthority_startTls", "starttls", "STARTTLS", true, "certificate"},
                      TlsFailureCase{"wrongAuthority_tls", "tls", "TLS", true, "certificate"},
                      TlsFailureCase{"noStartTlsOffered", "none", "STARTTLS", false, "does not offer STARTTLS"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(MailTlsTest, SecurityNoneLogsInInTheClearButMasksTheAuthLines) {
  startTls("none");
  kivoIni().writeString("Email", "Security", "None");
  expectConnectQuestion();
  ASSERT_TRUE(SendEmail(record));
  EXPECT_EQ(server.authAttempts().size(), 1);
  // The AUTH line itself stays in the log, so a login can still be followed; only its secret part
  // is hidden.
  EXPECT_EQ(windows.record.log.filter(QRegularExpression("^AUTH ")).size(), 1);
  expectNoPassword(QString());
}

TEST(SmtpSecurity, ReadsTheSettingWithStartTlsByDefault) {
  EXPECT_EQ(mail::SecurityFromText(""), mail::SmtpSecurity::StartTls);
  EXPECT_EQ(mail::SecurityFromText("starttls"), mail::SmtpSecurity::StartTls);
  // An unknown word counts as STARTTLS, so a misspelt setting does not turn encryption off. Only
  // "none" does, in any case of letters.
  EXPECT_EQ(mail::SecurityFromText("odd"), mail::SmtpSecurity::StartTls);
  EXPECT_EQ(mail::SecurityFromText("tls"), mail::SmtpSecurity::Tls);
  EXPECT_EQ(mail::SecurityFromText("NONE"), mail::SmtpSecurity::None);
}

TEST(MailRules, AddressInErrorAndRemoval) {
  // The first address in angle brackets is taken, even though the server's text after it holds
  // another.
  EXPECT_EQ(mail::AddressInError("Invalid recipient <a@x.example>: 550 <b@y>"), "a@x.example");
  EXPECT_EQ(mail::AddressInError("no address"), "");
  // Removing "BOB@x" ignores case and compares whole addresses: jimbob@x only contains it and
  // stays, Bob@X is removed, and bob@x stays because only one is taken.
  QList<mail::Mailbox> list = {{"", "jimbob@x"}, {"", "Bob@X"}, {"", "bob@x"}};
  EXPECT_TRUE(mail::RemoveAddress(list, "BOB@x"));
  EXPECT_EQ(list, (QList<mail::Mailbox>{{"", "jimbob@x"}, {"", "bob@x"}}))
      << "the first equal one, not one containing it";
  EXPECT_FALSE(mail::RemoveAddress(list, "ann@x"));
  // Group sending drops an address and tries again only for this kind of error. A refused sender
  // also names an address but must not count.
  EXPECT_TRUE(mail::IsRecipientRejection("550 5.1.1 <x@y>: Recipient address rejected"));
  EXPECT_FALSE(mail::IsRecipientRejection("The mail server refused the sender <a@b>: 553"));
}

}  // namespace
