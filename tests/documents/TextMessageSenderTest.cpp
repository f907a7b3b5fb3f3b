// "Send TXT Messages" offscreen over three selected contacts: the number table, the counts and the
// red preview, "Send to All" through a loopback web gateway and through e-mail to SMS (one "Sent
// Text Message" activity each), a failure at the second contact, Cancel after the first, no
// gateway, "Send to This Contact", and the "TXT Gateway" dialog.
#include "LoopbackSmtpServer.h"
#include "RecordingHttpServer.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/ReportFixture.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "db/BDESupport.h"
#include "db/Dialect.h"
#include "documents/DocumentsInstall.h"
#include "documents/TextMessageSender.h"
#include "documents/TxtGatewayDialog.h"
#include "documents/WordPr.h"
#include "mail/TxtGateway.h"
#include "report/ReportService.h"
#include "services/DocumentServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Runs the text message window over three contacts, codes 11 to 13, whose rows keep that order in
// the list. A test stores gateway settings if it needs them, types into mTextMessage, queues the
// dialog answers and presses a button by name. The outcome is then read from up to three places:
// what the loopback server received, which rows are left in cdsTXTContacts, and which notes stand
// in ACTIVITY. The list and the report module's current contact move together, and the preview is
// merged from that contact.
class TxtScreenTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so this one must
    // stop by itself before it touches the tables.
    if (HasFatalFailure())
      return;
    // The three numbers are written in different ways: a leading 0, a country code with a hyphen,
    // and an area code in brackets. Tests address the contacts by their position here, so a change
    // of order breaks them.
    const struct {
      int code;
      const char *surname, *first, *phone;
    } people[] = {{11, "Harper", "Ann", "021 123 4567"},
                  {12, "Smith", "Bob", "+64 21 555-0001"},
                  {13, "Jones", "Cara", "(09) 555 1234"}};
    for (const auto &p : people)
      addRow("CONTACT", {{"Code", p.code},
                         {"Surname", QString::fromLatin1(p.surname)},
                         {"Greeting", QString::fromLatin1(p.first)},
                         {"Ph1", QString::fromLatin1(p.phone)},
                         {"Ph1Type", "M"},
                         {"Status", "B"}});
    Create_ReportDS();
    ReportDS()->ClearTmp();
    for (int i = 0; i < 3; ++i) {
      TReportFields f;
      f.GroupId = 1;
      f.Item = i + 1;
      f.Contact = people[i].code;
      // Listings 70 to 72 differ from the contact codes, so a test can tell that the Tmp row has
      // moved as well as the contact.
      f.Listing = 70 + i;
      ReportDS()->AddTmpRow(f);
    }
    CreateAndInitialiseReportsStuff("B");
    // The window works on the report module, so the module and its three rows have to exist first.
    // The list is filled before the preview, which needs a current contact.
    form = std::make_unique<TfSendTXTMessages>(ReportDS());
    form->FillContacts();
    form->UpdatePreview();
    // The window must really be shown: isVisible() is false for every child of a hidden window,
    // and the check on the gateway label would then prove nothing.
    form->show();
  }
  void TearDown() override {
    // The window goes before the base class clears up the data it works on. The merge function is
    // set outside the window, so it is reset here to keep one test's function out of the next.
    form.reset();
    SetTxtMergeFunction({});
    ReportTest::TearDown();
  }

  // item() gives null for a row that is not there, so check the row count before reading a cell.
  QString cell(int row, int column) const { return form->cdsTXTContacts->item(row, column)->text(); }
  int rowCount() const { return form->cdsTXTContacts->rowCount(); }
  QPlainTextEdit *memo(const char *name) const { return form->findChild<QPlainTextEdit *>(name); }
  QString label(const char *name) const { return form->findChild<QLabel *>(name)->text(); }
  // click() runs the button's handler before it returns, so dialog answers must be queued
  // beforehand and results can be checked straight after.
  void press(const char *name) { form->findChild<QPushButton *>(name)->click(); }
  // The contacts given a "Sent Text Message" note, in the order added.
  static QList<int> textActivities() {
    // Opens its own ACTIVITY table, so the answer comes from the stored rows and not from anything
    // the window holds.
    db::Table a(QStringLiteral("ACTIVITY"));
    a.open();
    QList<int> out;
    for (a.first(); !a.eof(); a.next())
      if (a.field("Description").asString() == u"Sent Text Message") {
        // Checked for each matching note, so every test that asks for the list also checks the
        // type and the completed mark.
        EXPECT_EQ(a.field("TypeID").asString(), "N");
        EXPECT_TRUE(a.field("Completed").asBoolean());
        out << a.field("Contact").asInteger();
      }
    return out;
  }
  // Call this before pressing a send button. It stores the settings directly, without going
  // through the gateway dialog and its address check.
  void useHttpGateway() {
    txt::GatewaySettings s;
    s.Kind = txt::GatewayKind::Http;
    s.Url = http.url("/sms");
    s.TimeoutSeconds = 5;
    txt::SaveGatewaySettings(s);
  }
  QStringList numbersPosted() const {
    QStringList out;
    // Full decoding turns a %2B in the posted body back into the + that starts an international
    // number.
    for (const auto &r : http.requests)
      out << QUrlQuery(QString::fromUtf8(r.body)).queryItemValue("to", QUrl::FullyDecoded);
    return out;
  }

  test::ScriptedDialogs dialogs;
  test::RecordingHttpServer http;
  // Held by pointer because the window can only be built once SetUp has made the report module.
  std::unique_ptr<TfSendTXTMessages> form;
};

TEST_F(TxtScreenTest, ListsEachSelectedContactWithTheNumberSentTo) {
  ASSERT_EQ(rowCount(), 3);
  EXPECT_EQ(form->windowTitle(), "Send TXT Messages");
  const QStringList full = {cell(0, TfSendTXTMessages::FullMobileNumber), cell(1, TfSendTXTMessages::FullMobileNumber),
                            cell(2, TfSendTXTMessages::FullMobileNumber)};
  // "021 123 4567" loses its spaces and its leading 0 and gains +64. "+64 21 555-0001" only loses
  // its spaces and hyphen. "(09) 555 1234" keeps its 0 and gets no country code.
  EXPECT_EQ(full, QStringList({"+64211234567", "+64215550001", "095551234"}));
  EXPECT_EQ(cell(0, TfSendTXTMessages::MobileNumber), "021 123 4567");
  EXPECT_EQ(cell(0, TfSendTXTMessages::Greeting), "Ann");
  EXPECT_TRUE(cell(2, TfSendTXTMessages::FullName).contains("Jones"));
  // Moving to a row puts the report module on that contact.
  auto *grid = form->findChild<QTableView *>("dbgContacts");
  grid->setCurrentIndex(form->cdsTXTContacts->index(2, TfSendTXTMessages::FullName));
  EXPECT_EQ(ReportDS()->Contact.field("Code").asInteger(), 13);
  EXPECT_EQ(ReportDS()->Tmp.field("Listing").asInteger(), 72);
}

TEST_F(TxtScreenTest, CountsEachLineWithItsLineEndAndTurnsTheLongPreviewRed) {
  memo("mTextMessage")->setPlainText("Hi");
  // Two letters plus two for the line end make 4.
  EXPECT_EQ(label("lTemplateSize"), "4 Characters (160 Maximum)");
  EXPECT_EQ(label("lPreviewSize"), "4 Characters (160 Maximum)");
  // 158 + 2 is exactly 160, which is still allowed; one more letter gives 161 and the red
  // background.
  memo("mTextMessage")->setPlainText(QString(158, u'x'));
  EXPECT_EQ(label("lPreviewSize"), "160 Characters (160 Maximum)");
  EXPECT_NE(memo("mPreview")->palette().color(QPalette::Base), QColor(Qt::red));
  memo("mTextMessage")->setPlainText(QString(159, u'x'));
  EXPECT_EQ(label("lPreviewSize"), "161 Characters (160 Maximum)");
  EXPECT_EQ(memo("mPreview")->palette().color(QPalette::Base), QColor(Qt::red));
}

TEST_F(TxtScreenTest, ThePreviewIsMergedForTheContactUnderTheCursor) {
  // This stand-alone merge reads whichever contact the report module is on, so its result follows
  // the cursor.
  SetTxtMergeFunction([](const QString &text, TReportDS *reports) {
    return QString(text).replace("<GREETING>", reports->Contact.field("Greeting").asString());
  });
  memo("mTextMessage")->setPlainText("Hi <GREETING>");
  EXPECT_EQ(memo("mPreview")->toPlainText(), "Hi Ann");
  // The template is counted with its code unmerged, 13 + 2 = 15, while the preview counts the
  // merged "Hi Ann", 6 + 2 = 8.
  EXPECT_EQ(label("lTemplateSize"), "15 Characters (160 Maximum)");
  EXPECT_EQ(label("lPreviewSize"), "8 Characters (160 Maximum)");
  // No text is typed here: moving to another row is enough to merge the preview again.
  form->findChild<QTableView *>("dbgContacts")->setCurrentIndex(form->cdsTXTContacts->index(1, 1));
  EXPECT_EQ(memo("mPreview")->toPlainText(), "Hi Bob");
}

TEST_F(TxtScreenTest, TheProgramsMergeFillsTheLettersCodesForTheContactUnderTheCursor) {
  kivo::documents::install();
  // Runs when the test body ends, even after a failed ASSERT, and so before TearDown destroys the
  // window. The merge function is not reset here because TearDown does that.
  const auto restore = qScopeGuard([] {
    setDocumentServices(nullptr);
    kivo::report::setChartPainter({});
    FreeWordPr();
  });
  // Only <BUY_GREET> is filled in; <OTHER> stays as typed and is not blanked.
  memo("mTextMessage")->setPlainText("Hi <BUY_GREET>, <OTHER>");
  EXPECT_EQ(memo("mPreview")->toPlainText(), "Hi Ann, <OTHER>");
  form->findChild<QTableView *>("dbgContacts")->setCurrentIndex(form->cdsTXTContacts->index(2, 1));
  EXPECT_EQ(memo("mPreview")->toPlainText(), "Hi Cara, <OTHER>");
  // Without the code list the text shows as typed.
  db::ExecQuery(
      QStringLiteral("DROP TABLE ") + db::Dialect::quote(db::registry().get(QStringLiteral("LETFD")).sqlName()),
      QStringLiteral("KIVO"));
  // Typing again forces a new merge after the table is dropped. That the code stays unfilled shows
  // that the values of earlier merges are not reused.
  memo("mTextMessage")->setPlainText("Bye <BUY_GREET>");
  EXPECT_EQ(memo("mPreview")->toPlainText(), "Bye <BUY_GREET>");
}

TEST_F(TxtScreenTest, SendToAllByTheWebGatewaySendsEachAndNotesEach) {
  useHttpGateway();
  // The & would end the field in a form body if it were sent unencoded, so the decoded message is
  // compared whole further down.
  memo("mTextMessage")->setPlainText("Open home Sat & Sun");
  dialogs.expect("message", "Send to all contacts?\nThe contact will be removed when a message is sent").answer(Yes);
  press("bbSendAll");
  EXPECT_EQ(numbersPosted(), QStringList({"+64211234567", "+64215550001", "095551234"}));
  ASSERT_EQ(http.requests.size(), 3);
  EXPECT_EQ(QUrlQuery(QString::fromUtf8(http.requests[0].body)).queryItemValue("message", QUrl::FullyDecoded),
            "Open home Sat & Sun");
  // A contact's row is removed once its message is sent, so a full run empties the list.
  EXPECT_EQ(rowCount(), 0);
  EXPECT_EQ(textActivities(), QList<int>({11, 12, 13}));
  for (QWidget *w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel")) << "the progress window always closes";
  }
}

TEST_F(TxtScreenTest, SendToAllByEmailToSmsGoesThroughTheMailAccount) {
  test::LoopbackSmtpServer smtp;
  // The server has to be running before its address is stored in the mail settings below, and its
  // security setting must match the one written there.
  ASSERT_TRUE(smtp.start({"--security", "none"})) << smtp.problem().toStdString();
  kivoIni().writeString("Email", "Security", "None");
  kivoIni().Email().SetSmtpServer(smtp.hostAndPort());
  kivoIni().Email().SetAddress("office@agency.example");
  txt::GatewaySettings s;
  s.Kind = txt::GatewayKind::Email;
  // {digits} stands for the number without its +: +64211234567 becomes 64211234567, while
  // 095551234 is used unchanged.
  s.EmailTemplate = "{digits}@sms.example";
  txt::SaveGatewaySettings(s);
  memo("mTextMessage")->setPlainText("Hi");
  dialogs.expect("message", "Send to all contacts?").answer(Yes);
  press("bbSendAll");
  const auto stored = smtp.messages();
  // Each contact gets a message of its own, not one message with three recipients.
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(stored[0].Recipients, QStringList({"64211234567@sms.example"}));
  EXPECT_EQ(stored[2].Recipients, QStringList({"095551234@sms.example"}));
  EXPECT_EQ(textActivities(), QList<int>({11, 12, 13}));
}

TEST_F(TxtScreenTest, AFailureAtTheSecondContactStopsThereAndKeepsTheRestListed) {
  useHttpGateway();
  // Replies are used in the order of the requests, so the second contact meets the 500.
  http.replies = {{200, "ok"}, {500, "no credit"}};
  memo("mTextMessage")->setPlainText("Hi");
  dialogs.expect("message", "Send to all contacts?").answer(Yes);
  dialogs.expect("message", "The message to").type(MsgType::Error).answer(Ok);
  press("bbSendAll");
  EXPECT_TRUE(dialogs.saw("message", "The TXT gateway refused the message (500): no credit"));
  EXPECT_EQ(http.requests.size(), 2);
  // Contact 11 has gone, and 12, whose message failed, moves up to row 0 and can be tried again.
  // The third contact was never sent to.
  ASSERT_EQ(rowCount(), 2);
  EXPECT_EQ(cell(0, TfSendTXTMessages::Code), "12");
  EXPECT_EQ(textActivities(), QList<int>({11}));
}

TEST_F(TxtScreenTest, CancelStopsAfterTheContactBeingSentTo) {
  useHttpGateway();
  // The Cancel of the window the run shows, clicked while the first message goes.
  http.onRequest = [](const test::RecordingHttpServer::Request &) {
    // This runs while the first request is being served, so the click arrives in the middle of a
    // send. That message still counts: its contact is removed and noted, and the run stops before
    // the next one.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel"))
        w->findChild<QAbstractButton *>(QStringLiteral("bbCancel"))->click();
  };
  memo("mTextMessage")->setPlainText("Hi");
  dialogs.expect("message", "Send to all contacts?").answer(Yes);
  press("bbSendAll");
  EXPECT_EQ(http.requests.size(), 1);
  EXPECT_EQ(rowCount(), 2);
  EXPECT_EQ(textActivities(), QList<int>({11}));
}

TEST_F(TxtScreenTest, WithoutAGatewayTheSendButtonsSaySoAndSendNothing) {
  EXPECT_TRUE(label("lGatewayState").startsWith("No TXT gateway is set up"));
  // One message for each of the two buttons below.
  dialogs.expect("message", "No TXT gateway is set up").answer(Ok).times(2);
  press("bbSendAll");
  press("bbSendToThisContact");
  EXPECT_EQ(rowCount(), 3);
  EXPECT_TRUE(textActivities().isEmpty());
}

TEST_F(TxtScreenTest, SendToThisContactSendsTheCurrentOneAndMayRemoveItWithoutANote) {
  useHttpGateway();
  form->findChild<QTableView *>("dbgContacts")->setCurrentIndex(form->cdsTXTContacts->index(1, 1));
  memo("mTextMessage")->setPlainText("Hi");
  // Unlike "Send to All", this button asks about removing the contact, and it writes no note.
  dialogs.expect("message", "Delete this Contact").answer(Yes);
  press("bbSendToThisContact");
  EXPECT_EQ(numbersPosted(), QStringList({"+64215550001"}));
  ASSERT_EQ(rowCount(), 2);
  // Removing row 1, contact 12, moves contact 13 up into its place.
  EXPECT_EQ(cell(1, TfSendTXTMessages::Code), "13");
  EXPECT_TRUE(textActivities().isEmpty());
}

TEST_F(TxtScreenTest, TheGatewayDialogRefusesAPlainWebAddressAndStoresTheTokenScrambled) {
  dialogs.expect("message", "must begin with https://").type(MsgType::Error).answer(Ok);
  bool stayedOpen = false;
  // The steps are registered before the button is pressed because the dialog opens during that
  // press and they have to run while it is open.
  test::whenShown<TfTxtGateway>([&](TfTxtGateway *d) {
    EXPECT_EQ(d->windowTitle(), "TXT Gateway");
    // Index 2 is the web gateway, as the Kind loaded back below confirms.
    d->findChild<QComboBox *>("cbGateway")->setCurrentIndex(2);
    d->findChild<QLineEdit *>("eUrl")->setText("http://sms.example/send");
    d->findChild<QComboBox *>("cbAuth")->setCurrentIndex(2);
    EXPECT_EQ(d->findChild<QLineEdit *>("eSecret")->echoMode(), QLineEdit::Password);
    d->findChild<QLineEdit *>("eSecret")->setText("tok-123");
    auto *ok = d->findChild<QDialogButtonBox *>("bbButtons")->button(QDialogButtonBox::Ok);
    ok->click();
    // Recorded between the two clicks on OK: the refused address must leave the dialog open to be
    // corrected. It starts as false, so the later check also fails if these steps never ran.
    stayedOpen = d->isVisible();
    d->findChild<QLineEdit *>("eUrl")->setText("https://sms.example/send");
    ok->click();
  });
  press("bbGateway");
  EXPECT_TRUE(stayedOpen);
  const txt::GatewaySettings s = txt::LoadGatewaySettings();
  EXPECT_EQ(s.Kind, txt::GatewayKind::Http);
  EXPECT_EQ(s.Url, "https://sms.example/send");
  EXPECT_EQ(s.Secret, "tok-123");
  // The raw setting must not show the token, although LoadGatewaySettings gives it back in full.
  EXPECT_FALSE(kivoIni().readString("TXT", "Secret").contains("tok-123"));
  EXPECT_FALSE(form->findChild<QLabel *>("lGatewayState")->isVisible());
}

}  // namespace
