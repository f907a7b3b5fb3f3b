// The compose window "Vendara Email Client" offscreen, by widget names: sending to a loopback SMTP
// server and reading the stored message back, a refused recipient taken out of the lists, the
// attachment list, the desktop mail program (a script on PATH that records its arguments, and a
// run without one), "Send Email To" and "Email Selection".
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WhenShown.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "documents/Email.h"
#include "documents/EmailClient.h"
#include "documents/EmailClientSelector.h"
#include "documents/EmailDestination.h"
#include "documents/EmailOptions.h"
#include "documents/EmailSender.h"
#include "mail/GMimeInclude.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Gives an empty string when the message has no body or its top part is not plain text (a
// multipart, for instance), so such a message fails the text comparison instead of being cast to
// the wrong GMime type.
QString composeBodyText(const MimeMessage &m) {
  GMimeObject *body = g_mime_message_get_body(m.gmime());
  if (!body || !GMIME_IS_TEXT_PART(body))
    return {};
  // GMime hands over a newly allocated string. It is copied into the QString before `g_free`, so
  // the result does not depend on the freed memory.
  char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(body));
  const QString out = QString::fromUtf8(text);
  g_free(text);
  return out;
}

// `click()` runs the connected slots before it returns, so the next line of a test sees the
// finished send or the closed dialog. It does nothing on a disabled button. The ASSERT leaves only
// this helper: the calling test records the failure and carries on.
void pressTool(QWidget *w, const char *name) {
  auto *button = w->findChild<QToolButton *>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// Each test arranges `record`, the expected dialogs and, where mail goes out, the server, then
// drives the window through `compose` and checks what came back in `record` and what the server
// stored. Expectations and watchers have to be in place before the press that triggers them,
// because the press returns only when the dialogs it opened are done.
class EmailClientTest : public ::testing::Test {
protected:
  // Sets the sender, reply address and a one-recipient record that the tests start from. "None"
  // for security matches the `--security none` that `startServer` passes to the loopback server.
  // No server address is set here: a test calls `startServer` or writes an address of its own.
  void SetUp() override {
    ASSERT_TRUE(bin.isValid());
    oldPath = qgetenv("PATH");
    TIniSettingsEmail &email = kivoIni().Email();
    email.SetAddress(QStringLiteral("office@agency.example"));
    email.SetReplyTo(QStringLiteral("sales@agency.example"));
    email.SetUserID(QString());
    kivoIni().writeString("Email", "Security", "None");
    record.Subject = QStringLiteral("Open home");
    record.Body = {QStringLiteral("Dear Ann,"), QStringLiteral("See you Saturday.")};
    record.ToList = {QStringLiteral("Ann <ann@buyer.example>")};
  }
  // PATH belongs to the whole process, so a test that narrowed it to its own directory has to hand
  // it back before the next one runs.
  void TearDown() override {
    qputenv("PATH", oldPath);
    FreeEmailOptions();
    FreeEmailDestination();
  }

  // The address is asked for only after the server has started, and the setting is left alone when
  // the start fails. Callers assert on the result and print `server.problem()`.
  bool startServer(const QStringList &options) {
    if (!server.start(QStringList{"--security", "none"} + options))
      return false;
    kivoIni().Email().SetSmtpServer(server.hostAndPort());
    return true;
  }

  // Only the test's programs on PATH: a program that writes each argument on a line of its own.
  void mailProgramOnPath(const QString &name) {
    // PATH is replaced, not extended, so a mail program installed on the machine cannot be picked
    // up. An empty name adds no script, but it does not remove one written earlier in the same
    // test.
    qputenv("PATH", bin.path().toUtf8());
    if (name.isEmpty())
      return;
    QFile f(bin.path() + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The arguments go to a ".part" file which is then renamed, so `programArgs`, which waits for
    // the final name to exist, never reads a half-written list. For "xdg-email" the final file is
    // "xdg-email.args" in the test's directory. `/bin/sh` and `/bin/mv` are named in full because
    // PATH no longer leads to them.
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1/%2.args.part'\n"
                           "/bin/mv '%1/%2.args.part' '%1/%2.args'\n")
                .arg(bin.path(), name)
                .toUtf8());
    f.close();
    // A newly written file is not executable; without this bit the script could not be started
    // from PATH.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  }
  // The program runs as a separate process and may still be writing when the window has closed,
  // hence the wait of up to ten seconds. If no file appears, the result is a marker that matches
  // no expected list.
  QStringList programArgs(const QString &name) {
    QFile f(bin.path() + u'/' + name + QStringLiteral(".args"));
    QElapsedTimer t;
    t.start();
    while (!f.exists() && t.elapsed() < 10000)
      QThread::msleep(20);
    if (!f.open(QIODevice::ReadOnly))
      return {QStringLiteral("<not started>")};
    QString text = QString::fromUtf8(f.readAll());
    // Each argument ends in a line break, so the last one is dropped before the split: "a\nb\n"
    // gives "a" and "b" with no empty third entry. An argument that itself holds a line break
    // comes back as several entries.
    text.chop(1);
    return text.split(u'\n');
  }

  // Runs ShowEmailClient on `record`, doing `act` with the compose window once it shows.
  bool compose(std::function<void(TfEmailClient *)> act) {
    // The watcher is registered first because `ShowEmailClient` does not return until the window
    // is closed; `act` runs in between, from inside that call. `acted` stops a test from passing
    // when the window never appeared and the checks inside `act` never ran.
    bool acted = false;
    test::whenShown<TfEmailClient>(
        [&](TfEmailClient *w) {
          acted = true;
          act(w);
          // A send that closed the window needs nothing more. In other cases the window is
          // cancelled here so that `ShowEmailClient` can return, also after a failed ASSERT in
          // `act`, which leaves only that function. A test that leaves the window open therefore
          // gets the result of a cancel.
          if (w->isVisible())
            w->reject();
        },
        10000);
    const bool sent = ShowEmailClient(record);
    EXPECT_TRUE(acted) << "the compose window never showed";
    return sent;
  }

  // Members are destroyed in reverse order, so the temporary settings outlast the dialogs, the
  // server and the script directory.
  test::TempSettings settings;
  test::ScriptedDialogs dialogs;
  test::LoopbackSmtpServer server;
  QTemporaryDir bin;
  QByteArray oldPath;
  // Passed to `ShowEmailClient`, which writes the user's changes back when the mail counts as sent
  // and leaves it alone on a cancel. While the window is open its working state is read through
  // `w->Record()` instead.
  TEmailMetaData record;
};

// Subject and body are changed in the widgets before sending, so the checks afterwards prove that
// the window's text, not the record's first text, went to the server and back to the caller.
TEST_F(EmailClientTest, SendingGoesToTheServerWithTheOptionsSenderAndTheRecordComesBack) {
  ASSERT_TRUE(startServer({})) << server.problem().toStdString();
  dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes);
  dialogs.expect("message", "Email Sent, Close?").answer(Yes);
  const bool sent = compose([](TfEmailClient *w) {
    EXPECT_EQ(w->windowTitle(), "Vendara Email Client");
    EXPECT_EQ(w->findChild<QLineEdit *>("eSubject")->text(), "Open home");
    EXPECT_EQ(w->findChild<QTextEdit *>("reBody")->toPlainText(), "Dear Ann,\nSee you Saturday.");
    // The dash is outside ASCII, so the subject has to be encoded for the header and decoded again
    // to compare equal below.
    w->findChild<QLineEdit *>("eSubject")->setText(QStringLiteral("Open home: Saturday – 10am"));
    w->findChild<QTextEdit *>("reBody")->setPlainText(QStringLiteral("Dear Ann,\nSee you at ten."));
    pressTool(w, "sbSendEmail");
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(record.Subject, "Open home: Saturday – 10am");
  EXPECT_EQ(record.Body, QStringList({"Dear Ann,", "See you at ten."}));
  EXPECT_EQ(record.FromAddress, "office@agency.example");
  EXPECT_EQ(record.SmtpHost, server.hostAndPort());

  const auto stored = server.messages();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].MailFrom, "office@agency.example");
  EXPECT_EQ(stored[0].Recipients, QStringList({"ann@buyer.example"}));
  const MimeMessage m = MimeMessage::Parse(stored[0].Data);
  ASSERT_FALSE(m.IsNull());
  EXPECT_EQ(m.Header("Subject"), "Open home: Saturday – 10am");
  EXPECT_EQ(m.Header("Reply-To"), "sales@agency.example");
  // Mail lines end in CRLF and the text may gain a final line break on the way, so both are evened
  // out before comparing.
  EXPECT_EQ(composeBodyText(m).replace("\r\n", "\n").trimmed(), "Dear Ann,\nSee you at ten.");
}

// The server refuses "bob@x". "Bob <bob@x>" has to go because its address matches, and "BOB@x"
// because case is ignored, while "jimbob@x" has to stay although it ends in the same letters. The
// first press asks about the connection and reports the refusal; the second asks again and sends,
// which is why the connection question is expected twice.
TEST_F(EmailClientTest, ARefusedAddressLeavesTheEntryThatOnlyContainsItAndTheSecondSendGoesOut) {
  ASSERT_TRUE(startServer({"--refuse", "bob@x"})) << server.problem().toStdString();
  record.ToList = {QStringLiteral("jimbob@x"), QStringLiteral("Bob <bob@x>")};
  record.BccList = {QStringLiteral("BOB@x")};
  dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes).times(2);
  dialogs.expect("message", "The Email Address \"bob@x\" is invalid and the email has not yet been sent").answer(Ok);
  dialogs.expect("message", "Email Sent, Close?").answer(Yes);
  QStringList toAfterRefusal, bccAfterRefusal;
  const bool sent = compose([&](TfEmailClient *w) {
    pressTool(w, "sbSendEmail");
    EXPECT_TRUE(w->isVisible()) << "the window stays open for another attempt";
    // Both lists are copied out between the two presses, as they stand after the refusal and
    // before the second send; the window itself is not used after `compose` returns.
    toAfterRefusal = w->Record().ToList;
    bccAfterRefusal = w->Record().BccList;
    pressTool(w, "sbSendEmail");
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(toAfterRefusal, QStringList({"jimbob@x"}));
  EXPECT_TRUE(bccAfterRefusal.isEmpty());
  const auto stored = server.messages();
  // One message for two presses: the refused attempt left nothing on the server.
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].Recipients, QStringList({"jimbob@x"}));
}

// Two ways in are tried together: a line break inside the subject, and a header line pasted as a
// recipient. The first send is stopped by the bad recipient; once that entry is removed, the
// second goes out and its stored data shows what became of the subject.
TEST_F(EmailClientTest, APastedHeaderOrASubjectLineBreakAddsNoHeaderAndNoRecipient) {
  ASSERT_TRUE(startServer({})) << server.problem().toStdString();
  // Written to the header as it stands, this would end the Subject line and begin a Bcc line of
  // its own.
  record.Subject = QStringLiteral("Open home\r\nBcc: evil@spam.example");
  dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes).times(2);
  dialogs.expect("message", "\"Bcc: evil@spam.example\" is not a valid e-mail address").answer(Ok);
  dialogs.expect("message", "Email Sent, Close?").answer(Yes);
  const bool sent = compose([](TfEmailClient *w) {
    // Pasted into "Send To": the second line is refused by name and nothing goes out.
    test::whenShown<TfEmailDestination>(
        [](TfEmailDestination *d) {
          d->findChild<QPlainTextEdit *>("mTo")->setPlainText("ann@buyer.example\nBcc: evil@spam.example");
          d->accept();
        },
        5000);
    // The watcher above must already be waiting, since this press opens the dialog and returns
    // only after it is accepted. By then the record holds two recipients, one for each pasted
    // line.
    pressTool(w, "sbSendTo");
    pressTool(w, "sbSendEmail");
    // `Record()` gives the window's live record, so this takes out the refused entry, the second
    // pasted line, before the next attempt.
    w->Record().ToList.removeLast();
    pressTool(w, "sbSendEmail");
  });
  EXPECT_TRUE(sent);
  const auto stored = server.messages();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].Recipients, QStringList({"ann@buyer.example"}));
  const MimeMessage m = MimeMessage::Parse(stored[0].Data);
  EXPECT_TRUE(m.Header("Bcc").isEmpty());
  // The raw data is searched as well as the parsed header, so a Bcc line anywhere after the first
  // line would be noticed. The subject is compared by its beginning only, which leaves open how
  // the break was replaced.
  EXPECT_FALSE(stored[0].Data.contains("\r\nBcc:"));
  EXPECT_TRUE(m.Header("Subject").startsWith("Open home"));
}

// The question is whether to abort, so Yes is the answer that stops the send. The window is still
// open afterwards and `compose` cancels it, which gives the false result.
TEST_F(EmailClientTest, WithoutASenderTheUserMayStopAndNothingIsSent) {
  ASSERT_TRUE(startServer({})) << server.problem().toStdString();
  kivoIni().Email().SetAddress(QString());
  dialogs.expect("message", "You have not specified a from address, abort?").answer(Yes);
  EXPECT_FALSE(compose([](TfEmailClient *w) { pressTool(w, "sbSendEmail"); }));
  EXPECT_TRUE(server.messages().isEmpty());
}

// No server is started: port 1 on the loopback address normally has no listener, so the connection
// fails quickly. `stayed` is read inside the callback because `compose` closes the window straight
// after it.
TEST_F(EmailClientTest, AServerThatIsNotThereIsReportedAndTheWindowStays) {
  kivoIni().Email().SetSmtpServer(QStringLiteral("127.0.0.1:1"));
  dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes);
  dialogs.expect("message", "Could not reach the mail server 127.0.0.1:1").type(MsgType::Error).answer(Ok);
  bool stayed = false;
  EXPECT_FALSE(compose([&](TfEmailClient *w) {
    pressTool(w, "sbSendEmail");
    stayed = w->isVisible();
  }));
  EXPECT_TRUE(stayed);
}

// Changes are made both through a widget and directly in the window's record. Neither may reach
// the caller, so the window has to work on a copy until the mail is sent.
TEST_F(EmailClientTest, CancelLeavesTheCallersRecordUnchanged) {
  const TEmailMetaData before = record;
  EXPECT_FALSE(compose([](TfEmailClient *w) {
    w->findChild<QLineEdit *>("eSubject")->setText(QStringLiteral("changed"));
    w->Record().ToList << QStringLiteral("other@buyer.example");
  }));
  EXPECT_EQ(record, before);
}

// Files are added once by the button and once by the menu action. The second choice holds the same
// photo path in lower case plus a new file, so two entries are expected, not three, and the photo
// keeps the spelling it was first added with.
TEST_F(EmailClientTest, AttachmentsKeepTheirPathsAndAreListedOnceInAnyLetterCase) {
  const QString photo = bin.path() + QStringLiteral("/Front Photo.JPG");
  QFile f(photo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(2048, 'x'));
  f.close();
  dialogs.expect("openFiles", "Attach Files").answerFiles({photo});
  // "plan.pdf" is never created on disk, so the list has to accept a path with no file behind it.
  dialogs.expect("openFiles", "Attach Files").answerFiles({photo.toLower(), bin.path() + "/plan.pdf"});
  QStringList listed;
  // Both flags start at the value the checks at the end reject, so the test fails if the callback
  // stops before setting them.
  bool removeWithoutSelection = true, removeAllWhenEmpty = true;
  compose([&](TfEmailClient *w) {
    auto *list = w->findChild<QTreeWidget *>("lvAttachments");
    auto *remove = w->findChild<QAction *>("miRemove");
    auto *removeAll = w->findChild<QAction *>("miRemoveAll");
    // Read before anything is attached; the action should be off while the list is empty.
    removeAllWhenEmpty = removeAll->isEnabled();
    pressTool(w, "sbAttach");
    w->findChild<QAction *>("miAdd")->trigger();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Front Photo.JPG");
    EXPECT_EQ(list->topLevelItem(0)->text(1), FormatFileSize(2048));
    EXPECT_FALSE(list->topLevelItem(0)->text(2).isEmpty());
    EXPECT_EQ(list->topLevelItem(1)->text(0), "plan.pdf");
    listed = w->Record().Attachments;
    // Adding files must not select one, so "remove" is still off here. It comes on once an item is
    // made current below.
    removeWithoutSelection = remove->isEnabled();
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_EQ(w->Record().Attachments, QStringList({photo}));
    removeAll->trigger();
    EXPECT_TRUE(w->Record().Attachments.isEmpty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
  });
  EXPECT_EQ(listed, QStringList({photo, bin.path() + "/plan.pdf"}));
  EXPECT_FALSE(removeWithoutSelection);
  EXPECT_FALSE(removeAllWhenEmpty);
}

// "Send To" is first seen with the record's list, then accepted with new text in its three boxes.
// The empty lines after the "To" address must not turn into recipients. The options window is then
// opened on a record with its own sender, which takes the place of the address from the settings.
TEST_F(EmailClientTest, SendToChangesTheListsAndOptionsShowTheRecordsSender) {
  record.FromAddress = QStringLiteral("Jo <jo@agency.example>");
  QString usingFrom;
  bool addressHidden = false;
  compose([&](TfEmailClient *w) {
    test::whenShown<TfEmailDestination>(
        [](TfEmailDestination *d) {
          EXPECT_EQ(d->windowTitle(), "Send Email To");
          EXPECT_EQ(d->findChild<QPlainTextEdit *>("mTo")->toPlainText(), "Ann <ann@buyer.example>");
          d->findChild<QPlainTextEdit *>("mTo")->setPlainText("ann@buyer.example\n\n");
          d->findChild<QPlainTextEdit *>("mBCC")->setPlainText("b1@buyer.example\nb2@buyer.example");
          d->findChild<QPlainTextEdit *>("mCC")->setPlainText("c@buyer.example");
          d->accept();
        },
        5000);
    pressTool(w, "sbSendTo");
    EXPECT_EQ(w->Record().ToList, QStringList({"ann@buyer.example"}));
    EXPECT_EQ(w->Record().BccList, QStringList({"b1@buyer.example", "b2@buyer.example"}));
    EXPECT_EQ(w->Record().CcList, QStringList({"c@buyer.example"}));
    test::whenShown<TfEmailOptions>(
        [&](TfEmailOptions *o) {
          // Read while the options window is on screen; before it is shown, a child counts as not
          // visible whatever its own state.
          addressHidden = !o->findChild<QWidget *>("pAddress")->isVisible();
          usingFrom = o->findChild<QLabel *>("lEMDAddress")->text();
          o->reject();
        },
        5000);
    pressTool(w, "sbOptions");
  });
  EXPECT_TRUE(addressHidden);
  EXPECT_EQ(usingFrom, "Jo <jo@agency.example>");
}

// Shorter waits for one test; the program's are put back after it.
class ComposeSmtpWaits {
public:
  // `DefaultSmtpWaits()` gives access to the shared values themselves. They are copied into
  // `m_saved` before the body overwrites two of them, so an object of this class has to exist
  // before the send starts.
  ComposeSmtpWaits(int replySeconds, int dataEndSeconds) : m_saved(mail::DefaultSmtpWaits()) {
    mail::DefaultSmtpWaits().ReplySeconds = replySeconds;
    mail::DefaultSmtpWaits().DataEndSeconds = dataEndSeconds;
  }
  // Puts the whole set back, also when a failed ASSERT ends the test early.
  ~ComposeSmtpWaits() { mail::DefaultSmtpWaits() = m_saved; }

private:
  mail::SmtpWaits m_saved;
};

// A real click on a button, through its window as the window system delivers it: a window that
// a modal one blocks never gets it.
void clickThroughWindow(QAbstractButton *button) {
  // `mouseClick` on a window needs the point in that window's coordinates, so the button's centre
  // is mapped up to its top window. A button of 80 by 24 at (10, 5) has its centre at (39, 11) and
  // is clicked at (49, 16). The window handle exists only once the native window has been created,
  // hence the ASSERT.
  QWidget *top = button->window();
  ASSERT_NE(top->windowHandle(), nullptr);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
}

// "Email Sender" belongs to the compose window that started the send: in front of it, reachable
// while it is modal, and its Abort ends the send. The message had gone when it was aborted, so
// the user is told the outcome is not known and the window closes as sent (the caller notes it).
TEST_F(EmailClientTest, AbortInTheSenderWindowOfTheComposeWindowEndsTheSend) {
  // Both waits, 4 and 60 seconds, are longer than the 3 seconds allowed after the click, so a send
  // that ends within that limit cannot have ended by running out of time.
  const ComposeSmtpWaits waits(4, 60);
  ASSERT_TRUE(startServer({"--data", "stall"})) << server.problem().toStdString();
  registerEmailSenderForm();
  // Clears the factory on every way out of the test, so later tests do not get the sender window.
  const auto restore = qScopeGuard([] { SetSenderWindowFactory({}); });
  dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes);
  dialogs.expect("message", "whether it was delivered is not known").type(MsgType::Warning).answer(Ok);
  QWidget *senderParent = nullptr;
  QWidget *composeWindow = nullptr;
  bool clicked = false;
  QElapsedTimer sending;
  qint64 abortedAfter = -1;
  const bool sent = compose([&](TfEmailClient *w) {
    composeWindow = w;
    // Waits until the visible sender window's log has a line starting with DATA, so the abort
    // comes when the message is already being handed over and its outcome can no longer be known.
    // An earlier click would test a different case.
    test::whenFound<QWidget>(
        [] {
          for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == "TfEmailSender" && top->isVisible())
              if (auto *memo = top->findChild<QPlainTextEdit *>("Memo1");
                  memo && memo->toPlainText().contains("\nDATA"))
                return top;
          // The cast gives this return the same type as the one above; a lambda with a deduced
          // return type needs them to agree.
          return static_cast<QWidget *>(nullptr);
        },
        [&](QWidget *sender) {
          senderParent = sender->parentWidget();
          clicked = true;
          sending.start();
          clickThroughWindow(sender->findChild<QPushButton *>("BitBtn1"));
        },
        20000, "the sender window never showed DATA");
    pressTool(w, "sbSendEmail");
    // `pressTool` returns when the send is over, so this is the time from the click to the end. If
    // the click never happened the timer was not started, and -1 fails the lower bound below.
    abortedAfter = sending.isValid() ? sending.elapsed() : -1;
  });
  dialogs.verify();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(senderParent, composeWindow) << "the sender window belongs to the compose window";
  EXPECT_GE(abortedAfter, 0);
  EXPECT_LT(abortedAfter, 3000) << "the send ended at Abort, not at a timeout";
  EXPECT_TRUE(sent);
  EXPECT_TRUE(record.OutcomeUnknown);
}

// The refused addresses listed at the end of a grouped send from the compose window: the list
// belongs to that window, so it can be read and closed while the window is still open.
TEST_F(EmailClientTest, TheErrorListOfASendFromTheComposeWindowBelongsToIt) {
  ASSERT_TRUE(startServer({"--refuse", "b3@bcc.example"})) << server.problem().toStdString();
  registerEmailSenderForm();
  const auto restore = qScopeGuard([] { SetSenderWindowFactory({}); });
  for (int i = 1; i <= 100; ++i)
    record.BccList << QStringLiteral("b%1@bcc.example").arg(i);
  dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes);
  dialogs.expect("message", "than the maximum recommend limit").answer(Yes);
  // No keeps the compose window open, which the test needs to show that the list can be used
  // beside it.
  dialogs.expect("message", "Email Sent, Close?").answer(No);
  QWidget *composeWindow = nullptr;
  QWidget *listParent = nullptr;
  bool closedByClick = false;
  compose([&](TfEmailClient *w) {
    composeWindow = w;
    pressTool(w, "sbSendEmail");
    // A QPointer turns null if the window is deleted when it closes, so the check after the click
    // does not touch a dead object.
    QPointer<QWidget> list;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->objectName() == "TfVewTextFile" && top->isVisible())
        list = top;
    ASSERT_FALSE(list.isNull()) << "no error list";
    listParent = list->parentWidget();
    EXPECT_FALSE(w->Record().BccList.contains("b3@bcc.example")) << "the record names whom it went to";
    clickThroughWindow(list->findChild<QPushButton *>("bbClose"));
    // Lets events still waiting after the click run. A list that was deleted and one that was only
    // hidden both count as closed.
    QCoreApplication::processEvents();
    closedByClick = list.isNull() || !list->isVisible();
    if (!closedByClick)
      list->close();
  });
  dialogs.verify();
  EXPECT_EQ(listParent, composeWindow);
  EXPECT_TRUE(closedByClick) << "the list could not be used while the compose window was open";
  EXPECT_EQ(server.messages().size(), 2);
}

// The server took the message but never answered in time: the user is told the outcome is not
// known (never "could not reach"), the window closes so the mail is not sent twice, and the
// record says so for the caller's note.
TEST_F(EmailClientTest, AMessageTheServerNeverConfirmedIsNotReportedAsUnreachable) {
  // The client gives up after 3 seconds while the server holds its answer back for 8, so the wait
  // always ends first.
  const ComposeSmtpWaits waits(3, 3);
  ASSERT_TRUE(startServer({"--data", "late", "--late", "8"})) << server.problem().toStdString();
  dialogs.expect("message", "You need to be connected to the internet at this point").answer(Yes);
  dialogs.expect("message", "whether it was delivered is not known").type(MsgType::Warning).answer(Ok);
  const bool sent = compose([](TfEmailClient *w) { pressTool(w, "sbSendEmail"); });
  dialogs.verify();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(record.OutcomeUnknown);
  EXPECT_EQ(SentEmailNote(record), "Email (outcome unknown): Open home");
  // The server did store the message although the client never heard so, which is why sending it
  // again would have delivered it twice.
  EXPECT_EQ(server.messages().size(), 1);
}

// A name holding a line break is one recipient in "Send To", its break a blank as when sending.
TEST_F(EmailClientTest, ALineBreakInANameIsABlankInSendTo) {
  // The carriage return and line feed together become one blank, not two, and so does the single
  // line feed in the Cc name. "Send To" shows one recipient a line, so a break left in place would
  // split one entry into two. Accepting without an edit shows that the lists come back whole.
  record.ToList = {QStringLiteral("\"Ann\r\nHarper\" <ann@buyer.example>")};
  record.CcList = {QStringLiteral("Mere\nNgata <mere@buyer.example>")};
  QString shownTo, shownCc;
  compose([&](TfEmailClient *w) {
    test::whenShown<TfEmailDestination>(
        [&](TfEmailDestination *d) {
          shownTo = d->findChild<QPlainTextEdit *>("mTo")->toPlainText();
          shownCc = d->findChild<QPlainTextEdit *>("mCC")->toPlainText();
          d->accept();
        },
        5000);
    pressTool(w, "sbSendTo");
    EXPECT_EQ(w->Record().ToList, QStringList({"\"Ann Harper\" <ann@buyer.example>"}));
    EXPECT_EQ(w->Record().CcList, QStringList({"Mere Ngata <mere@buyer.example>"}));
  });
  EXPECT_EQ(shownTo, "\"Ann Harper\" <ann@buyer.example>");
  EXPECT_EQ(shownCc, "Mere Ngata <mere@buyer.example>");
}

// No mail server is started here: the user's Yes alone makes the result true. The recipient is
// handed over as a bare address, without the name "Ann".
TEST_F(EmailClientTest, TheMailProgramComposesItAndYesClosesAsSent) {
  mailProgramOnPath("xdg-email");
  dialogs.expect("message", "Did your mail program send the email").answer(Yes);
  EXPECT_TRUE(compose([](TfEmailClient *w) { pressTool(w, "sbOutlook"); }));
  // The script writes one argument a line: the body's two lines are one argument.
  EXPECT_EQ(programArgs("xdg-email"), (QStringList{"--utf8", "--subject", "Open home", "--body", "Dear Ann,",
                                                   "See you Saturday.", "ann@buyer.example"}));
}

// PATH leads to an empty directory, so no program can be found. The button's state is read in the
// callback, while the window still exists.
TEST_F(EmailClientTest, WithoutAMailProgramItsButtonIsSwitchedOff) {
  mailProgramOnPath(QString());
  dialogs.expect("message", "The desktop mail program is not available").answer(Ok);
  bool enabledAfter = true;
  EXPECT_FALSE(compose([&](TfEmailClient *w) {
    pressTool(w, "sbOutlook");
    enabledAfter = w->findChild<QToolButton *>("sbOutlook")->isEnabled();
  }));
  EXPECT_FALSE(enabledAfter);
}

// The message is handed over as a file whose path is the program's only argument. "X-Unsent: 1" is
// the header by which a mail program can tell a draft from a received message. The file is opened
// after the window has closed, so it has to outlive it.
TEST_F(EmailClientTest, TheUnsentMessageFileIsOpenedAndYesClosesAsSent) {
  mailProgramOnPath("xdg-open");
  dialogs.expect("message", "Did you send the email").answer(Yes);
  EXPECT_TRUE(compose([](TfEmailClient *w) { pressTool(w, "sbSendUsingOutlookExpress"); }));
  const QStringList args = programArgs("xdg-open");
  ASSERT_EQ(args.size(), 1);
  QFile eml(args[0]);
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  const MimeMessage m = MimeMessage::Parse(eml.readAll());
  EXPECT_EQ(m.Header("X-Unsent"), "1");
  EXPECT_EQ(m.Header("Subject"), "Open home");
}

// With the setting on, `ShowEmailClient` is called directly, not through `compose`, which would
// fail for want of a window. It has to give true after a Yes and false when no program can be
// started.
TEST_F(EmailClientTest, WithUesOutlookTheMailProgramComposesAndNoWindowShows) {
  kivoIni().writeBool("email", "UesOutlook", true);
  mailProgramOnPath("xdg-email");
  dialogs.expect("message", "Was the email sent successfully").answer(Yes);
  // Watched for as long as this test runs only: a watch left behind would outlive its flag.
  bool windowShown = false;
  // Looks every 10 ms for a visible compose window. If one does appear it is cancelled, so the
  // test fails on its flag instead of hanging in `ShowEmailClient`.
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&windowShown] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *client = dynamic_cast<TfEmailClient *>(w); client && client->isVisible()) {
        windowShown = true;
        client->reject();
      }
  });
  watch.start();
  EXPECT_TRUE(ShowEmailClient(record));
  EXPECT_FALSE(windowShown);
  EXPECT_EQ(programArgs("xdg-email").last(), "ann@buyer.example");

  mailProgramOnPath(QString());
  // An empty name leaves the earlier script in place, so it is removed here to make the second
  // call find no program.
  QFile::remove(bin.path() + "/xdg-email");
  dialogs.expect("message", "could not be started").type(MsgType::Error).answer(Ok);
  EXPECT_FALSE(ShowEmailClient(record));
  QTest::qWait(50);
}

// "Email Selection": each button's value; closing it otherwise gives 0.
struct SelectorCase {
  // The object name of the button to click, or "close" for closing the window itself.
  const char *button;
  EmailClientChoice choice;
};

class EmailSelectorTest : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(EmailSelectorTest, EachButtonGivesItsChoice) {
  const SelectorCase c = GetParam();
  // Registered before `SelectEmailClient`, which returns only once the window has been answered.
  // The case is captured by value, so the callback holds its own copy.
  test::whenShown<TfEmailClientSelector>([c](TfEmailClientSelector *w) {
    EXPECT_EQ(w->windowTitle(), "Email Selection");
    if (QString::fromLatin1(c.button) == u"close")
      w->close();
    else
      w->findChild<QPushButton *>(c.button)->click();
  });
  EXPECT_EQ(SelectEmailClient(), c.choice);
}

INSTANTIATE_TEST_SUITE_P(Email, EmailSelectorTest,
                         ::testing::Values(SelectorCase{"bbWindows", EmailClientChoice::Windows},
                                           SelectorCase{"bbVendra", EmailClientChoice::BuiltIn},
                                           SelectorCase{"bbWizzard", EmailClientChoice::Wizard},
                                           SelectorCase{"bbCancel", EmailClientChoice::Cancelled},
                                           SelectorCase{"close", EmailClientChoice::Cancelled}),
                         [](const ::testing::TestParamInfo<SelectorCase> &row) {
                           // Names each case after its button, which makes a failure easy to
                           // place. GoogleTest wants these names unique and made of letters,
                           // digits or underscores, so a new case needs a `button` that fits.
                           return std::string(row.param.button);
                         });

}  // namespace
