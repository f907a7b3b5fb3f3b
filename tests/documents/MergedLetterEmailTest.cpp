// Merged letters by e-mail over the selection rows: one message per addressee through a loopback
// SMTP server, each logged as a letter activity; rows without an address skipped; a name with a
// comma sent; a failure at the third letter ends the run with nothing logged for it; the closing
// list of six and of seven; exactly the rows sent deleted, vendor letters' rows too; the countdown
// in whole tenths.
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "data/ReportFixture.h"

#include "WhenShown.h"
#include "common/Useful.h"
#include "documents/DelayFor.h"
#include "documents/FileAttachment.h"
#include "documents/MergedLetterEmail.h"
#include "documents/WordPr.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"
#include "mail/SmtpTransport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Merges a letter for the rows of a selection, mails it, and checks the outcome from several
// sides: the messages that reached the server or the Send hook, the ACTIVITY records, and the rows
// left in ReportDS()->Tmp. A test fills the selection first, because the mailer works on the
// shared ReportDS(), then queues the answers to the message boxes in the order they will appear,
// and only then starts the run. The hooks AskSubjectDelay, Countdown and Send stand in for windows
// and the network. The countdown window and the attachment list are also driven directly, without
// a mail run.
class MergedLetterEmailTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before anything is built on top of it.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(folder.isValid());
    // The file's base name in lower case turns up in the log: "THANK YOU.txt" becomes "Email:
    // thank you", which lettersLogged() matches exactly. Renaming the letter breaks those checks.
    letter = folder.filePath("THANK YOU.txt");
    QFile f(letter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The placeholder is filled from the contact's Greeting, so "Ann" gives "Dear Ann,".
    f.write("Dear <BUY_GREET>,\r\nThank you.\r\n");
    f.close();
    kivoIni().writeString("Email", "Address", "office@agency.example");
  }
  void TearDown() override {
    FreeWordPr();
    ReportTest::TearDown();
  }
  // Buyers in the selection, in order; an empty address leaves the contact without one.
  void select(const QList<std::tuple<int, QString, QString, QString>> &people) {
    // The report data must exist before ReportDS() is used, and old rows are cleared so that a
    // test sees only the people it passes in.
    Create_ReportDS();
    ReportDS()->ClearTmp();
    int item = 0;
    for (const auto &[code, surname, greeting, email] : people) {
      addRow("CONTACT",
             {{"Code", code}, {"Surname", surname}, {"Greeting", greeting}, {"EMail", email}, {"Status", "B"}});
      TReportFields f;
      f.GroupId = 1;
      // Items are numbered from 1 in the order given.
      f.Item = ++item;
      f.Contact = code;
      ReportDS()->AddTmpRow(f);
    }
    CreateAndInitialiseReportsStuff("B");
  }
  void useServer(test::LoopbackSmtpServer &smtp, const QStringList &options = {}) {
    // ASSERT_TRUE returns from this helper only. If the server fails to start, the failure is
    // recorded but the calling test carries on without the settings below.
    ASSERT_TRUE(smtp.start(QStringList{"--security", "none"} + options)) << smtp.problem().toStdString();
    kivoIni().writeString("Email", "Server", smtp.hostAndPort());
    kivoIni().writeString("Email", "Security", "None");
  }
  static QList<int> lettersLogged() {
    db::Table a(QStringLiteral("ACTIVITY"));
    a.open();
    QList<int> out;
    // Only completed letters with the exact "Email: thank you" text count, so a letter of unknown
    // outcome is left out. Contacts come back in table order, which means the expected lists check
    // the order as well.
    for (a.first(); !a.eof(); a.next())
      if (a.field("TypeID").asString() == "L" && a.field("Description").asString() == "Email: thank you" &&
          a.field("Completed").isYes())
        out << a.field("Contact").asInteger();
    return out;
  }
  static QList<int> rowsLeft() {
    QList<int> out;
    db::Dataset &tmp = ReportDS()->Tmp;
    // This moves the cursor of the shared selection and leaves it at the end.
    for (tmp.first(); !tmp.eof(); tmp.next())
      out << tmp.field("Contact").asInteger();
    return out;
  }
  // The mailer with the subject and delay answered and no countdown window.
  std::unique_ptr<TMergedLetterMailer> mailer(const QString &subject, int delay, QList<int> *countdowns = nullptr) {
    auto m = std::make_unique<TMergedLetterMailer>(letter, *ReportDS());
    // Subject and delay are captured by value because the hook is called after this function has
    // returned.
    m->AskSubjectDelay = [subject, delay](QString &s, int &seconds) {
      s = subject;
      seconds = delay;
      return true;
    };
    // Only the pointer is captured, so the caller's list has to outlive the mailer's runs.
    // Returning true lets the run go on.
    m->Countdown = [countdowns](int seconds) {
      if (countdowns)
        countdowns->append(seconds);
      return true;
    };
    return m;
  }

  QTemporaryDir folder;
  QString letter;
  test::ScriptedDialogs dialogs;
};

TEST_F(MergedLetterEmailTest, EachAddresseeGetsTheirOwnLetterOnceAndEachIsLogged) {
  test::LoopbackSmtpServer smtp;
  useServer(smtp);
  select({{11, "Harper", "Ann", "ann@example.com"},
          {12, "Nomail", "Bob", ""},
          {13, "Smith, John", "John", "john@example.com"},
          {14, "Dunn", "Dan", "dan@example.com"}});
  QList<int> countdowns;
  auto m = mailer("Thanks", 2, &countdowns);
  // The first box asks before the run and the second lists who was mailed; answering Yes to the
  // second deletes their rows.
  dialogs.expect("message", "Email to all that have an Email Address?").answer(Yes);
  dialogs.expect("message", "Emails have been sent to the following people:").answer(Yes);
  m->EmailAll();
  const QString asked = dialogs.seen().last().text;
  EXPECT_TRUE(asked.contains("ann@example.com")) << asked.toStdString();
  // Without the quotes the comma in the surname would split this into two addresses.
  EXPECT_TRUE(asked.contains("\"Smith, John\" <john@example.com>")) << asked.toStdString();
  EXPECT_TRUE(asked.endsWith("\nDelete these letters (so that you can print those that remain)"));
  // One countdown for each letter sent: four rows less the one without an address makes three.
  EXPECT_EQ(countdowns, QList<int>({2, 2, 2}));

  const auto got = smtp.messages();
  // Fatal on a mismatch, because the loop below indexes three messages.
  ASSERT_EQ(got.size(), 3);
  const struct {
    const char *to, *greeting;
  } expected[] = {
      {"ann@example.com", "Dear Ann,"}, {"john@example.com", "Dear John,"}, {"dan@example.com", "Dear Dan,"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].Recipients, QStringList{QString::fromLatin1(expected[i].to)});
    EXPECT_EQ(got[i].MailFrom, "office@agency.example");
    const MimeMessage parsed = MimeMessage::Parse(got[i].Data);
    EXPECT_EQ(parsed.Header("Subject"), "Thanks");
    EXPECT_TRUE(got[i].Data.contains(expected[i].greeting)) << got[i].Data.toStdString();
  }
  EXPECT_EQ(lettersLogged(), QList<int>({11, 13, 14}));
  EXPECT_TRUE(m->Done());
  // The letters sent are gone from the selection; the one without an address stays to be printed.
  EXPECT_EQ(rowsLeft(), QList<int>{12});
}

TEST_F(MergedLetterEmailTest, AFailureAtTheThirdLetterStopsTheRunAndLogsOnlyTheTwoSent) {
  test::LoopbackSmtpServer smtp;
  // The server turns down the third addressee, so the fourth is never reached: two messages arrive
  // and two letters are logged.
  useServer(smtp, {"--refuse", "cara@example.com"});
  select({{11, "Harper", "Ann", "ann@example.com"},
          {12, "Brown", "Ben", "ben@example.com"},
          {13, "Cole", "Cara", "cara@example.com"},
          {14, "Dunn", "Dan", "dan@example.com"}});
  auto m = mailer("", 0);
  dialogs.expect("message", "Email to all that have an Email Address?").answer(Yes);
  dialogs.expect("message", "An Exception has occured\n").answer(Ok);
  // The closing question still comes after a failure, and names only the two who were sent a
  // letter. Answering No keeps all four rows, including those two.
  dialogs.expect("message", "\"Harper\" <ann@example.com>, \"Brown\" <ben@example.com>\nDelete these letters")
      .answer(No);
  m->EmailAll();
  EXPECT_TRUE(dialogs.saw("message", "cara@example.com"));
  EXPECT_EQ(smtp.messages().size(), 2);
  EXPECT_EQ(lettersLogged(), QList<int>({11, 12}));
  EXPECT_EQ(rowsLeft(), QList<int>({11, 12, 13, 14}));
}

// The server took the second letter but never answered in time: the run stops there, that
// letter is logged as of unknown outcome (not as e-mailed, not as never sent) and stays to be
// checked; the one before it is logged as sent.
TEST_F(MergedLetterEmailTest, ALetterWhoseAnswerNeverCameIsLoggedAsOfUnknownOutcome) {
  const mail::SmtpWaits saved = mail::DefaultSmtpWaits();
  // The waits are shared by the whole process. The guard puts them back even when a fatal
  // assertion leaves the test early.
  const auto restore = qScopeGuard([saved] { mail::DefaultSmtpWaits() = saved; });
  // The client's waits of 3 are kept below the 8 given to the late server, so the client gives up
  // before the answer comes.
  mail::DefaultSmtpWaits().ReplySeconds = 3;
  mail::DefaultSmtpWaits().DataEndSeconds = 3;
  test::LoopbackSmtpServer smtp;
  useServer(smtp, {"--data", "late", "--late", "8"});
  select({{11, "Harper", "Ann", "ann@example.com"}, {12, "Brown", "Ben", "ben@example.com"}});
  auto m = mailer("", 0);
  int sent = 0;
  m->Send = [&sent](MimeMessage &message, QString &error) {
    // The first as a server that answers, the second through the late one.
    if (++sent == 1)
      return true;
    return SendEmail_2(message, kivoIni().readString("Email", "Server"), QString(), QString(), error);
  };
  dialogs.expect("message", "Email to all that have an Email Address?").answer(Yes);
  dialogs.expect("message", "whether it was delivered is not known").answer(Ok);
  dialogs.expect("message", "\"Harper\" <ann@example.com>\nDelete these letters").answer(No);
  m->EmailAll();
  dialogs.verify();
  EXPECT_EQ(lettersLogged(), QList<int>{11});
  db::Table a(QStringLiteral("ACTIVITY"));
  a.open();
  QStringList unknown;
  for (a.first(); !a.eof(); a.next())
    if (a.field("Contact").asInteger() == 12)
      unknown << a.field("Description").asString();
  // Exactly one record for this contact, with a wording that lettersLogged() does not match.
  // Contact 12 is therefore absent from the list of sent letters above.
  EXPECT_EQ(unknown, QStringList{"Email (outcome unknown): thank you"});
  // The first letter never touched the server, so the single message here is the second one.
  EXPECT_EQ(smtp.messages().size(), 1) << "the late server did take it";
}

// The name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
struct ListCase {
  const char *name;
  int people;
  const char *shown;
};

class MergedLetterList : public MergedLetterEmailTest, public testing::WithParamInterface<ListCase> {};

TEST_P(MergedLetterList, SixAreNamedSevenAreCounted) {
  const ListCase &c = GetParam();
  QList<std::tuple<int, QString, QString, QString>> people;
  for (int i = 0; i < c.people; ++i)
    people.append({20 + i, QStringLiteral("P%1").arg(i), QString(), QStringLiteral("p%1@x.com").arg(i)});
  select(people);
  auto m = mailer("s", 0);
  int sent = 0;
  // Replacing Send means no server is needed; the counter shows that shortening the list does not
  // shorten the run.
  m->Send = [&sent](MimeMessage &, QString &) {
    ++sent;
    return true;
  };
  kivoIni().writeString("email", "nonames", "1");
  dialogs.expect("message", "Email to all").answer(Yes);
  dialogs.expect("message", QString::fromLatin1(c.shown)).answer(No);
  m->EmailAll();
  EXPECT_EQ(sent, c.people);
}

INSTANTIATE_TEST_SUITE_P(Rows, MergedLetterList,
                         testing::Values(ListCase{"Six", 6,
                                                  "p0@x.com, p1@x.com, p2@x.com, p3@x.com, p4@x.com, p5@x.com\n"},
                                         ListCase{"Seven", 7, "people:\nTo many to list (7)\nDelete"}),
                         [](const testing::TestParamInfo<ListCase> &row) { return std::string(row.param.name); });

TEST_F(MergedLetterEmailTest, AnAbortedCountdownEndsTheRunAndStillAsksAboutTheRowsSent) {
  select({{11, "Harper", "Ann", "ann@example.com"}, {12, "Brown", "Ben", "ben@example.com"}});
  auto m = mailer("s", 3);
  int countdowns = 0;
  // The first call gives 1 < 2 and goes on, the second gives 2 < 2 and aborts. Since only row 11
  // is gone afterwards, each countdown must run before its letter: were it to run after, the
  // second letter would already have been sent.
  m->Countdown = [&countdowns](int) { return ++countdowns < 2; };
  m->Send = [](MimeMessage &, QString &) { return true; };
  dialogs.expect("message", "Email to all").answer(Yes);
  dialogs.expect("message", "Harper").answer(Yes);
  m->EmailAll();
  EXPECT_EQ(rowsLeft(), QList<int>{12});
  // Cancelling the subject and delay sends nothing.
  m->AskSubjectDelay = [](QString &, int &) { return false; };
  dialogs.expect("message", "Email to all").answer(Yes);
  // Row 12 is still selected and has an address, so a run that ignored the cancel would get as far
  // as this throw.
  m->Send = [](MimeMessage &, QString &) -> bool { throw std::logic_error("nothing is sent after Cancel"); };
  m->EmailAll();
}

TEST_F(MergedLetterEmailTest, AMissingRichTextLetterSaysSoAndSendsNothing) {
  // One addressee with a valid address is selected, so the missing file is the only reason for
  // nothing to go out.
  select({{11, "Harper", "Ann", "ann@example.com"}});
  dialogs.expect("message", "letter.rtf could not be opened").answer(Ok);
  EmailMergedLetters(folder.filePath("letter.rtf"), nullptr);
  dialogs.verify();
  EXPECT_TRUE(lettersLogged().isEmpty());
}

TEST_F(MergedLetterEmailTest, AfterAVendorLetterRunExactlyTheRowsSentAreDeleted) {
  // Listing letters go to the vendors and their rows carry no contact: the row is what is
  // remembered. One vendor has two listings, another no address.
  addRow("CONTACT", {{"Code", 60},
                     {"Surname", "Fraser"},
                     {"Greeting", "Dear Tom"},
                     {"EMail", "tom@example.com"},
                     {"Status", "VEND"}});
  addRow("CONTACT", {{"Code", 61}, {"Surname", "Moana"}, {"Greeting", "Dear Hine"}, {"Status", "VEND"}});
  // Vendor 60 owns listings 8 and 10, vendor 61 owns listing 9 and has no address. Deleting by
  // position or by count instead of by row would remove the wrong ones.
  for (const auto &[listing, property, vendor] :
       {std::tuple{8, 70, 60}, std::tuple{9, 71, 61}, std::tuple{10, 72, 60}}) {
    addRow("PROPERTY", {{"Code", property}, {"Street", "Kowhai Road"}});
    addRow(
        "LISTINGS",
        {{"Code", listing}, {"Ref", QStringLiteral("A%1").arg(listing)}, {"Property", property}, {"Vendor", vendor}});
  }
  QFile f(letter);
  // Opening for writing only empties the file, so this text replaces the letter that SetUp wrote.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<VEND_GREETING>, about <CODE>.\r\n");
  f.close();
  Create_ReportDS();
  CreateAndInitialiseReportsStuff("L");
  ReportDS()->ClearTmp();
  for (const auto &[listing, property] : {std::pair{8, 70}, std::pair{9, 71}, std::pair{10, 72}})
    selectListing(listing, property);
  auto m = mailer("About your property", 0);
  QStringList sent;
  m->Send = [&sent](MimeMessage &message, QString &) {
    sent << QString::fromUtf8(message.ToBytes(BccHeader::Hidden));
    return true;
  };
  dialogs.expect("message", "Email to all").answer(Yes);
  dialogs.expect("message", "Delete these letters").answer(Yes);
  m->EmailAll();
  dialogs.verify();
  // One letter per listing, not per person: the same vendor gets two, each with its own code.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent[0].contains("Dear Tom, about A8.")) << sent[0].toStdString();
  EXPECT_TRUE(sent[1].contains("Dear Tom, about A10.")) << sent[1].toStdString();
  QList<int> listingsLeft;
  db::Dataset &tmp = ReportDS()->Tmp;
  for (tmp.first(); !tmp.eof(); tmp.next())
    listingsLeft << tmp.field("Listing").asInteger();
  // The row in the middle stays, as nothing was sent for it.
  EXPECT_EQ(listingsLeft, QList<int>{9});
  db::Table activities(QStringLiteral("ACTIVITY"));
  activities.open();
  QList<std::pair<int, int>> logged;
  for (activities.first(); !activities.eof(); activities.next())
    if (activities.field("TypeID").asString() == "L")
      logged.append({activities.field("Contact").asInteger(), activities.field("Listing").asInteger()});
  // The selection rows hold no contact, so the 60 logged here has to come from the listing's
  // vendor, next to the listing the letter was about.
  EXPECT_EQ(logged, (QList<std::pair<int, int>>{{60, 8}, {60, 10}}));
}

// The text after one tick is compared only while the window is still open, so a case that closes
// at once can leave it empty.
struct DelayCase {
  const char *name;
  int seconds;
  const char *afterOneTick;
  int ticksToEnd;
};

class DelayCountdown : public testing::TestWithParam<DelayCase> {};

TEST_P(DelayCountdown, CountsDownInTenthsAndEndsBelowNothing) {
  const DelayCase &c = GetParam();
  TfDelay delay(c.seconds);
  EXPECT_EQ(delay.windowTitle(), "Delay");
  EXPECT_EQ(delay.Timer1->interval(), 100);
  delay.show();
  int ticks = 0;
  // The limit of 1000 keeps a window that never closes from hanging the test.
  while (delay.isVisible() && ticks < 1000) {
    // Ticks are made by hand, so the test does not wait for Timer1's 100 ms steps.
    delay.Tick();
    ++ticks;
    if (ticks == 1 && delay.isVisible()) {
      EXPECT_EQ(delay.findChild<QLabel *>("lTimeRemaining")->text(), QString::fromLatin1(c.afterOneTick));
    }
  }
  EXPECT_EQ(ticks, c.ticksToEnd);
  EXPECT_EQ(delay.result(), QDialog::Accepted);
}

// Two seconds are 20 tenths. The first tick leaves 19, shown as 1.9; the twentieth reaches zero,
// where the window stays open, and the twenty-first goes below and closes it. Starting at -1, the
// first tick already ends it.
INSTANTIATE_TEST_SUITE_P(Rows, DelayCountdown,
                         testing::Values(DelayCase{"TwoSeconds", 2, "1.9", 21}, DelayCase{"Negative", -1, "", 1}),
                         [](const testing::TestParamInfo<DelayCase> &row) { return std::string(row.param.name); });

TEST(DelayButtons, GoNowIsOkAndAbortIsNot) {
  TfDelay go(5);
  // Going at once ends with the same result as a countdown that has run out, so a caller need not
  // tell them apart.
  go.findChild<QPushButton *>("bbGoNow")->click();
  EXPECT_EQ(go.result(), QDialog::Accepted);
  TfDelay stop(5);
  stop.findChild<QPushButton *>("bbAbort")->click();
  EXPECT_EQ(stop.result(), QDialog::Rejected);
}

TEST_F(MergedLetterEmailTest, TheAttachmentListAddsDeletesAndKeepsTheCallersListOnCancel) {
  const QString a = folder.filePath("a.pdf"), b = folder.filePath("b.jpg");
  for (const auto &[file, size] : {std::pair{a, 1000}, std::pair{b, 2000}}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  }
  QStringList files{a};
  // The handler is registered before the dialog is opened, because the dialog is worked from
  // inside the call that shows it.
  test::whenShown<TfEmailAttachments>([&](TfEmailAttachments *d) {
    EXPECT_EQ(d->windowTitle(), "Attachments");
    EXPECT_FALSE(d->aDelete->isEnabled());
    dialogs.expect("openFiles").answerFiles({b});
    d->aAdd->trigger();
    // The label gives the total for the list, 1000 + 2000 bytes, not the size of the file just
    // added.
    EXPECT_EQ(d->findChild<QLabel *>("lFileSize")->text(), "File Size " + FormatFileSize(3000));
    auto *list = d->findChild<QListWidget *>("lbAttachments");
    // Deleting acts on the selection, so the action stays disabled until an entry is selected.
    list->item(0)->setSelected(true);
    EXPECT_TRUE(d->aDelete->isEnabled());
    d->aDelete->trigger();
    EXPECT_EQ(d->Files(), QStringList{b});
    // At this point the dialog holds only b.jpg. Rejecting it must leave the caller's list at
    // a.pdf, so the edits are made on a copy.
    d->reject();
  });
  ShowEmailAttachments(files);
  EXPECT_EQ(files, QStringList{a});
  test::whenShown<TfEmailAttachments>([&](TfEmailAttachments *d) {
    dialogs.expect("openFiles").answerFiles({b});
    d->aAdd->trigger();
    d->accept();
  });
  // Accepting writes the edited list back through the argument, with the added file after the
  // existing one.
  EXPECT_EQ(ShowEmailAttachments(files), QDialog::Accepted);
  EXPECT_EQ(files, QStringList({a, b}));
  // What is attached goes with every letter.
  select({{11, "Harper", "Ann", "ann@example.com"}});
  auto m = mailer("s", 0);
  m->Attachments = files;
  QList<QByteArray> sentMessages;
  m->Send = [&sentMessages](MimeMessage &message, QString &) {
    sentMessages << message.ToBytes(BccHeader::Hidden);
    return true;
  };
  QString error;
  // Called directly, without EmailAll(), so no questions are scripted for this part.
  ASSERT_TRUE(m->SendMergedLetter("s", error)) << error.toStdString();
  ASSERT_EQ(sentMessages.size(), 1);
  EXPECT_TRUE(sentMessages[0].contains("filename=a.pdf")) << sentMessages[0].toStdString();
  EXPECT_TRUE(sentMessages[0].contains("filename=b.jpg"));
}

}  // namespace
