// "Mass Mailer" offscreen against a loopback SMTP server, on a timer the test ticks: batches and
// countdown, seconds and numbers below one, Stop and resume, refused recipients in both wordings
// and addresses that are no mailbox, a dropped connection, file import, a saved message, and the
// settings file.
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "db/ModuleLoader.h"
#include "documents/DocumentsInstall.h"
#include "documents/SpamEmailer.h"
#include "mail/GMimeInclude.h"
#include "mail/MassMail.h"
#include "mail/MimeMessage.h"
#include "report/PreparedPages.h"
#include "services/DocumentServices.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Ticks only when the test says so.
class TickedMassMailTimer final : public MassMailTimer {
public:
  // Start and Stop do no more than set the flag. No real time passes, so a countdown of five
  // seconds takes five calls to tick().
  void Start() override { active = true; }
  void Stop() override { active = false; }
  bool IsActive() const override { return active; }
  bool active = false;
};

class MassMailerTest : public ::testing::Test {
protected:
  // The mailer owns the timer; the fixture keeps a plain pointer to the newest one. That pointer
  // is good for as long as the mailer that asked for the timer exists.
  void SetUp() override {
    SetMassMailTimerFactory([this] {
      auto t = std::make_unique<TickedMassMailTimer>();
      timer = t.get();
      return t;
    });
    kivoIni().writeString("Email", "Security", "None");
    kivoIni().Email().SetAddress("office@agency.example");
  }
  // The mailer goes first, then the factory is cleared, because its lambda holds the fixture's
  // address and must not be called once the fixture is gone.
  void TearDown() override {
    form.reset();
    SetMassMailTimerFactory({});
  }
  // The server's address goes into the settings, so the tests call this before they open the form.
  // Extra options follow the fixed "--security none".
  void startServer(const QStringList &options = {}) {
    ASSERT_TRUE(smtp.start(QStringList{"--security", "none"} + options)) << smtp.problem().toStdString();
    kivoIni().Email().SetSmtpServer(smtp.hostAndPort());
  }
  // When a form is already open, the new one is constructed before the assignment destroys the old
  // one.
  void openForm() { form = std::make_unique<TfSpamEmailer>(); }
  // Rows in the order given, the first current.
  void addPeople(const QList<QPair<QString, QString>> &people) {
    // InsertRow puts a row before the current one, so the list is added backwards: the first
    // person goes in last and ends up at row 0.
    for (auto it = people.rbegin(); it != people.rend(); ++it)
      form->InsertRow(it->first, it->second);
    ASSERT_EQ(form->CurrentRow(), 0);
  }
  // One tick of the mailer's timer, when it runs.
  void tick() {
    // A stopped timer ignores the tick, as a real one would, so surplus ticks after Stop or
    // completion send nothing.
    ASSERT_NE(timer, nullptr);
    if (timer->active && timer->OnTimer)
      timer->OnTimer();
  }
  template <typename W>
  W *widget(const char *name) const {
    W *w = form->findChild<W *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void press(const char *name) { widget<QPushButton>(name)->click(); }
  QString status() const { return widget<QLabel>("lStatus")->text(); }
  QStringList invalid() const {
    return widget<QPlainTextEdit>("mInvalidEmails")->toPlainText().split('\n', Qt::SkipEmptyParts);
  }
  // Recipients of all messages are joined into one list in the order the server received them, so
  // a repeated or skipped person shows up as a difference.
  QStringList recipientsSent() const {
    QStringList out;
    for (const auto &m : smtp.messages())
      out << m.Recipients;
    return out;
  }
  static QList<QPair<QString, QString>> people(int n) {
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < n; ++i)
      out << qMakePair(QString("p%1@example.com").arg(i, 2, 10, QChar('0')), QString("Person%1").arg(i));
    return out;
  }

  // Members are destroyed in reverse order, so the settings, declared first, outlast the server,
  // the dialogs and any form.
  test::TempSettings settings;
  test::ScriptedDialogs dialogs;
  test::LoopbackSmtpServer smtp;
  TickedMassMailTimer *timer = nullptr;
  std::unique_ptr<TfSpamEmailer> form;
};

// GMime hands over a newly allocated string, which is copied and then freed with g_free. Trimming
// removes the line break at the end of a part so that tests can compare the bare text.
QString massMailerPartText(GMimeObject *part) {
  char *raw = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
  const QString text = QString::fromUtf8(raw);
  g_free(raw);
  return text.trimmed();
}

TEST_F(MassMailerTest, FortyPeopleGoFifteenAtATimeEveryFiveSecondsUntilCompleted) {
  startServer();
  openForm();
  EXPECT_EQ(form->windowTitle(), "Mass Mailer");
  EXPECT_EQ(widget<QLineEdit>("eFrom")->text(), "office@agency.example");
  EXPECT_EQ(widget<QSpinBox>("seNumber")->value(), 15);
  EXPECT_EQ(widget<QSpinBox>("seSeconds")->value(), 5);
  EXPECT_FALSE(widget<QPushButton>("bSendEmails")->toolTip().contains("no stopping"));
  addPeople(people(40));
  // The placeholder is in lower case here and in capitals in the saved-message test; both must be
  // replaced.
  widget<QLineEdit>("eSubject")->setText("<greeting>, open home on Saturday");
  press("bSendEmails");
  EXPECT_FALSE(widget<QPushButton>("bSendEmails")->isEnabled());
  QStringList countdown;
  QList<int> sentAfterTick;
  // With 15 people every 5 seconds, the fifth tick sends 15, the tenth brings the total to 30 and
  // the fifteenth sends the remaining 10. Each count is taken after its tick.
  for (int t = 1; t <= 15; ++t) {
    tick();
    countdown << status();
    sentAfterTick << int(smtp.messages().size());
  }
  // A tick that sends shows 5 again, because the next countdown has already begun. The comparison
  // stops at ten entries since the last batch ends in "Completed" instead.
  EXPECT_EQ(countdown.mid(0, 10),
            QStringList({"Time before next send: 4", "Time before next send: 3", "Time before next send: 2",
                         "Time before next send: 1", "Time before next send: 5", "Time before next send: 4",
                         "Time before next send: 3", "Time before next send: 2", "Time before next send: 1",
                         "Time before next send: 5"}));
  EXPECT_EQ(sentAfterTick, QList<int>({0, 0, 0, 0, 15, 15, 15, 15, 15, 30, 30, 30, 30, 30, 40}));
  EXPECT_EQ(status(), "Completed");
  EXPECT_FALSE(timer->active);
  EXPECT_TRUE(widget<QPushButton>("bSendEmails")->isEnabled());
  EXPECT_EQ(widget<QProgressBar>("Gauge1")->value(), 40);

  const auto got = smtp.messages();
  ASSERT_EQ(got.size(), 40);
  QStringList expected;
  for (const auto &p : people(40))
    expected << p.first;
  EXPECT_EQ(recipientsSent(), expected);  // one copy each, in the list's order
  // Messages arrive in list order, so index 7 is Person7, and subject and body must both carry
  // that greeting.
  const MimeMessage m = MimeMessage::Parse(got[7].Data);
  EXPECT_EQ(got[7].MailFrom, "office@agency.example");
  EXPECT_EQ(m.Header("Subject"), "Person7, open home on Saturday");
  EXPECT_EQ(mail::Addresses(m, mail::AddressKind::From),
            QList<mail::Mailbox>({{"Corvel Systems", "office@agency.example"}}));
  EXPECT_EQ(m.Header("Sender"), "Corvel Systems <office@agency.example>");
  EXPECT_TRUE(massMailerPartText(g_mime_message_get_mime_part(m.gmime())).startsWith("Good Afternoon Person7,"));
  EXPECT_TRUE(invalid().isEmpty());
}

TEST_F(MassMailerTest, SecondsAndNumbersBelowOneAreRefused) {
  startServer();
  openForm();
  addPeople(people(3));
  // The spin boxes themselves raise 0 and -4 to 1. A run then sends one person on each tick, so
  // three people need three ticks.
  widget<QSpinBox>("seSeconds")->setValue(0);
  widget<QSpinBox>("seNumber")->setValue(-4);
  EXPECT_EQ(widget<QSpinBox>("seSeconds")->value(), 1);
  EXPECT_EQ(widget<QSpinBox>("seNumber")->value(), 1);
  press("bSendEmails");
  tick();
  EXPECT_EQ(smtp.messages().size(), 1);
  tick();
  tick();
  EXPECT_EQ(recipientsSent(), QStringList({"p00@example.com", "p01@example.com", "p02@example.com"}));
  EXPECT_EQ(status(), "Completed");
}

TEST_F(MassMailerTest, StopHaltsAfterTheMessageBeingSentAndSendEmailsGoesOnFromTheNextPerson) {
  startServer();
  openForm();
  addPeople(people(5));
  // Two seconds leave room to stop between ticks: after the first tick the countdown is still
  // running and nothing has gone out.
  widget<QSpinBox>("seSeconds")->setValue(2);
  // Stopped in the countdown: nothing sent.
  press("bSendEmails");
  EXPECT_TRUE(widget<QPushButton>("bStop")->isEnabled());
  tick();
  press("bStop");
  EXPECT_FALSE(timer->active);
  EXPECT_EQ(status(), "Stopped");
  EXPECT_TRUE(smtp.messages().isEmpty());

  // Stopped while the first message goes: it is finished, the second person becomes current.
  bool pressed = false;
  // The log is the hook for pressing Stop in the middle of a send. The text stays in the log, so
  // without the flag each later change would press Stop again and the resumed run could not
  // finish.
  QObject::connect(widget<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, form.get(), [&] {
    if (!pressed && widget<QPlainTextEdit>("Memo1")->toPlainText().contains("Work End")) {
      pressed = true;
      press("bStop");
    }
  });
  press("bSendEmails");
  tick();
  tick();
  ASSERT_TRUE(pressed);
  // Five people fit in one batch of 15, yet one message went out: Stop takes effect between
  // messages, not just between batches.
  EXPECT_EQ(recipientsSent(), QStringList({"p00@example.com"}));
  EXPECT_EQ(form->CurrentRow(), 1);
  EXPECT_EQ(status(), "Stopped");
  EXPECT_FALSE(timer->active);
  EXPECT_TRUE(widget<QPushButton>("bSendEmails")->isEnabled());
  EXPECT_FALSE(widget<QPushButton>("bStop")->isEnabled());

  // The run goes on from row 1, and the four people left go in one batch after two ticks. The full
  // list below shows that p00 was not sent to twice.
  press("bSendEmails");
  tick();
  tick();
  EXPECT_EQ(recipientsSent(), QStringList({"p00@example.com", "p01@example.com", "p02@example.com", "p03@example.com",
                                           "p04@example.com"}));
  EXPECT_EQ(status(), "Completed");
}

// GMime is the module kivo_mime's: without it the mailer says so when asked to send (rather than
// finding the From address no mailbox), starts no countdown and sends nothing; with it found
// again, the same people are sent to.
TEST_F(MassMailerTest, WithoutTheMailModuleSendingNamesItAndSendsNothing) {
  startServer();
  openForm();
  addPeople(people(2));
  widget<QSpinBox>("seSeconds")->setValue(1);
  QTemporaryDir nowhere;
  // The folder is empty, so the module cannot be found there, whatever is installed on the
  // machine.
  SetOnDemandModuleFolders({nowhere.path()});
  // Puts the default folders back if an ASSERT leaves the test early; the setting is global and
  // would otherwise reach later tests.
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  dialogs.expect("message", "The module kivo_mime is not installed.").type(MsgType::Error).answer(Ok);
  press("bSendEmails");
  // ASSERT because the next line dereferences the pointer. The timer exists by now, but it must
  // not have been started.
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->active);
  EXPECT_TRUE(widget<QPushButton>("bSendEmails")->isEnabled());
  EXPECT_TRUE(invalid().isEmpty());
  EXPECT_TRUE(smtp.messages().isEmpty());

  // The folders are restored by hand from here on, as the second send needs them, so the guard is
  // dismissed to avoid doing it twice.
  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  press("bSendEmails");
  tick();
  EXPECT_EQ(recipientsSent(), QStringList({"p00@example.com", "p01@example.com"}));
  EXPECT_EQ(status(), "Completed");
}

TEST_F(MassMailerTest, RefusedRecipientsInEitherWordingAndNonAddressesAreListedAndSendingGoesOn) {
  for (const char *wording : {"address", "plain"}) {
    SCOPED_TRACE(wording);
    // The wording is an option given when a server starts, so each round has its own server. Its
    // address must be in the settings before the form is opened.
    test::LoopbackSmtpServer server;
    ASSERT_TRUE(server.start({"--security", "none", "--refuse", "gone@example.com", "--refuse-wording", wording}))
        << server.problem().toStdString();
    kivoIni().Email().SetSmtpServer(server.hostAndPort());
    openForm();
    // The second row is refused by the server and the third has no usable address in its brackets.
    // The good row after them shows that neither ends the batch.
    addPeople({{"a@example.com", "A"},
               {"\"Gone Person\" <gone@example.com>", "Gone"},
               {"\"John\" <Smith>", "John"},
               {"c@example.com", "C"}});
    widget<QSpinBox>("seSeconds")->setValue(1);
    press("bSendEmails");
    tick();
    QStringList got;
    for (const auto &m : server.messages())
      got << m.Recipients;
    EXPECT_EQ(got, QStringList({"a@example.com", "c@example.com"}));
    // Rejected rows are listed exactly as they were entered, display name included, and in list
    // order.
    EXPECT_EQ(invalid(), QStringList({"\"Gone Person\" <gone@example.com>", "\"John\" <Smith>"}));
    EXPECT_EQ(status(), "Completed");
    // The address that is no mailbox never reached the server.
    const QString log = widget<QPlainTextEdit>("Memo1")->toPlainText();
    EXPECT_TRUE(log.contains("Invalid Email Address \"John\" <Smith>"));
    EXPECT_FALSE(log.contains("RCPT TO:<Smith>"));
    EXPECT_TRUE(log.contains("RCPT TO:<c@example.com>"));
    // The mailer is closed here because the server it was set up with goes out of scope at the end
    // of the round.
    form.reset();
  }
}

TEST_F(MassMailerTest, ADroppedConnectionStopsAtItsRowWithTheErrorShown) {
  startServer({"--data", "drop"});
  openForm();
  addPeople(people(3));
  // Starting from the second row makes the later check meaningful: the current row must still be
  // 1, neither reset to 0 nor moved on to 2.
  form->SetCurrentRow(1);
  widget<QSpinBox>("seSeconds")->setValue(1);
  dialogs.expect("message").type(MsgType::Error).answer(Ok);
  press("bSendEmails");
  tick();
  EXPECT_TRUE(smtp.messages().isEmpty());
  EXPECT_EQ(form->CurrentRow(), 1);
  EXPECT_FALSE(timer->active);
  EXPECT_TRUE(widget<QPushButton>("bSendEmails")->isEnabled());
  // A lost connection says nothing about the address, so the person must not be listed as invalid.
  EXPECT_TRUE(invalid().isEmpty());
  EXPECT_TRUE(status().contains("p01@example.com"));
}

TEST_F(MassMailerTest, FileLinesAreInsertedBeforeTheCurrentRowAndCounted) {
  openForm();
  QTemporaryDir dir;
  const QString file = dir.path() + "/people.txt";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The byte \xe9 is an é in a single-byte Western encoding and is not valid UTF-8 by itself, so
  // finding "René" below shows how the file was decoded. The blank line must not become a row.
  f.write(
      "\"John Smith\" john@x.example\r\nAnn,ann@y.example\r\n\r\nBob Brown,bob@z.example\r\n\"Ren\xe9\" "
      "rene@w.example\r\n");
  f.close();
  dialogs.expect("openFile").answer(Ok, file);
  press("bLoadFromFile");
  press("Button1");
  EXPECT_EQ(widget<QLabel>("lCount")->text(), "4");
  ASSERT_EQ(form->cdsEmails->rowCount(), 4);
  auto cell = [&](int r, int c) { return form->cdsEmails->item(r, c)->text(); };
  // Each line went before the current row, so the file ends up reversed.
  EXPECT_EQ(cell(0, TfSpamEmailer::Greeting), "René");
  EXPECT_EQ(cell(0, TfSpamEmailer::EmailAddress), "\"René\" <rene@w.example>");
  EXPECT_EQ(cell(1, TfSpamEmailer::Greeting), "Bob");
  EXPECT_EQ(cell(1, TfSpamEmailer::EmailAddress), "\"Bob\" <Brown>");
  EXPECT_EQ(cell(2, TfSpamEmailer::EmailAddress), "\"Ann\" <ann@y.example>");
  EXPECT_EQ(cell(3, TfSpamEmailer::Greeting), "John");
  EXPECT_EQ(cell(3, TfSpamEmailer::EmailAddress), "\"John Smith\" <john@x.example>");
  EXPECT_EQ(form->CurrentRow(), 0);
  // The gauge's range is the number of rows, and its value counts from one: row 0 is shown as 1 of
  // 4.
  EXPECT_EQ(widget<QProgressBar>("Gauge1")->maximum(), 4);
  EXPECT_EQ(widget<QProgressBar>("Gauge1")->value(), 1);
}

TEST_F(MassMailerTest, ASavedMessageWithTextHtmlAndAnAttachmentIsPersonalisedForEachPerson) {
  startServer();
  openForm();
  QTemporaryDir dir;
  const QString file = dir.path() + "/offer.eml";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The parts are nested: a mixed message holds an alternative pair, plain text and HTML, followed
  // by an attachment. In the HTML the placeholder is written with entities, and that form has to
  // be recognised too.
  f.write(
      "From: someone@else.example\r\nTo: x@y.example\r\nSubject: Offer for <GREETING>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
      "--b1\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
      "--b2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello <GREETING>\r\n"
      "--b2\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Hello &lt;GREETING&gt;</p>\r\n"
      "--b2--\r\n"
      "--b1\r\nContent-Type: application/pdf; name=\"brochure.pdf\"\r\n"
      "Content-Disposition: attachment; filename=\"brochure.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "JVBERi0xLjQKPEdSRUVUSU5HPgo=\r\n--b1--\r\n");
  f.close();
  dialogs.expect("openFile").answer(Ok, file);
  press("bSavedEmail");
  EXPECT_FALSE(widget<QPlainTextEdit>("mBody")->isVisible() && form->isVisible());
  // The saved message supplies the body, so the editor for it is hidden. isHidden() works although
  // the form itself has not been shown.
  EXPECT_TRUE(widget<QPlainTextEdit>("mBody")->isHidden());
  EXPECT_EQ(widget<QLineEdit>("eSubject")->text(), "Offer for <GREETING>");
  // The ampersand tests escaping: it stays "&" in the subject and the plain text but must become
  // "&amp;" in the HTML part.
  addPeople({{"ann@example.com", "Ann & Co"}, {"bob@example.com", "Bob"}});
  widget<QSpinBox>("seSeconds")->setValue(1);
  press("bSendEmails");
  tick();
  const auto got = smtp.messages();
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].Recipients, QStringList({"ann@example.com"}));
  EXPECT_EQ(got[0].MailFrom, "office@agency.example");
  const MimeMessage m = MimeMessage::Parse(got[0].Data);
  EXPECT_EQ(m.Header("Subject"), "Offer for Ann & Co");
  EXPECT_EQ(mail::Addresses(m, mail::AddressKind::To), QList<mail::Mailbox>({{"", "ann@example.com"}}));
  // This and the parts fetched from it are borrowed from the parsed message, so they are not
  // released here and are valid while m exists.
  GMimeMultipart *mixed = GMIME_MULTIPART(g_mime_message_get_mime_part(m.gmime()));
  ASSERT_EQ(g_mime_multipart_get_count(mixed), 2);
  GMimeMultipart *alternative = GMIME_MULTIPART(g_mime_multipart_get_part(mixed, 0));
  EXPECT_EQ(massMailerPartText(g_mime_multipart_get_part(alternative, 0)), "Hello Ann & Co");
  EXPECT_EQ(massMailerPartText(g_mime_multipart_get_part(alternative, 1)), "<p>Hello Ann &amp; Co</p>");
  GMimeObject *pdf = g_mime_multipart_get_part(mixed, 1);
  GMimeStream *mem = g_mime_stream_mem_new();
  // Writing the content wrapper undoes the transfer encoding, so the decoded bytes are compared.
  // The attachment must arrive unchanged, with no greeting put into it.
  g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(pdf)), mem);
  GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len)),
            QByteArray::fromBase64("JVBERi0xLjQKPEdSRUVUSU5HPgo="));
  // The byte array belongs to the stream, so the stream is released after the comparison has made
  // its copy.
  g_object_unref(mem);
  // Each person's copy starts again from the file.
  const MimeMessage second = MimeMessage::Parse(got[1].Data);
  EXPECT_EQ(second.Header("Subject"), "Offer for Bob");
  // The saved message's own sender gives way to the mailer's, in From and Sender alike.
  EXPECT_EQ(second.Header("Sender"), "Corvel Systems <office@agency.example>");
  EXPECT_EQ(mail::Addresses(second, mail::AddressKind::From),
            QList<mail::Mailbox>({{"Corvel Systems", "office@agency.example"}}));
  EXPECT_TRUE(got[1].Data.contains("Hello Bob"));
  // The raw message is searched as a whole, so anything left over from the first person's copy
  // would be found in the headers as well as the text.
  EXPECT_FALSE(got[1].Data.contains("Ann"));
}

TEST_F(MassMailerTest, ClosingAsksToSaveTheSettingsWhichTheNextMailerReads) {
  openForm();
  widget<QLineEdit>("eFrom")->setText("sales@agency.example");
  widget<QLineEdit>("eName")->setText("Agency Sales");
  widget<QLineEdit>("eSubject")->setText("Hello <GREETING>");
  widget<QPlainTextEdit>("mBody")->setPlainText("Hi <GREETING>,\nSee you.");
  dialogs.expect("message", "Save these settings").buttons(YesNo).answer(Yes);
  // The question has to be scripted before this call, since closing asks it. Answering Yes writes
  // Massmail.txt, which the second form then reads.
  form->reject();
  EXPECT_TRUE(QFile::exists(kivoIni().GetUserSettingsDir() + "Massmail.txt"));
  openForm();
  EXPECT_EQ(widget<QLineEdit>("eFrom")->text(), "sales@agency.example");
  EXPECT_EQ(widget<QLineEdit>("eName")->text(), "Agency Sales");
  EXPECT_EQ(widget<QLineEdit>("eSubject")->text(), "Hello <GREETING>");
  // The body has two lines, so this also shows that a line break survives being written to the
  // settings file and read back.
  EXPECT_EQ(widget<QPlainTextEdit>("mBody")->toPlainText(), "Hi <GREETING>,\nSee you.");
  // The second mailer was not edited and still asks when closed, so an answer is scripted for it
  // too.
  dialogs.expect("message", "Save these settings").answer(No);
  form->reject();
}

TEST_F(MassMailerTest, TheContactDatabasesMassEmailOpensTheMailerOverItsPeople) {
  kivo::documents::install();
  QStringList shown;
  QString title;
  // Registered before ShowMassMailer, which returns after the mailer has closed. The callback
  // copies what it needs and then closes the form itself, as the pointer is not kept afterwards.
  test::whenShown<TfSpamEmailer>([&](TfSpamEmailer *mailer) {
    title = mailer->windowTitle();
    for (int r = 0; r < mailer->cdsEmails->rowCount(); ++r)
      shown << mailer->cdsEmails->item(r, TfSpamEmailer::Greeting)->text() + " " +
                   mailer->cdsEmails->item(r, TfSpamEmailer::EmailAddress)->text();
    mailer->reject();
  });
  dialogs.expect("message", "Save these settings").answer(No);
  documentServices().ShowMassMailer({{"ann@example.com", "Ann"}, {"\"Bob B\" <bob@example.com>", "Bob"}});
  EXPECT_EQ(title, "Mass Mailer");
  // Each went before the current row.
  EXPECT_EQ(shown, QStringList({"Bob \"Bob B\" <bob@example.com>", "Ann ann@example.com"}));
  // The installed services are global. Setting them to null takes them out for later tests, and
  // the previous value it returns must not be null, which shows that install() had set them.
  EXPECT_NE(setDocumentServices(nullptr), nullptr);
  kivo::report::setChartPainter({});
}

}  // namespace
