// "Email Wizard" offscreen by its widget names: the pages and their buttons, the recipients ending
// in To or Bcc with "To Me!", a listing's pictures 1 and 3 copied and attached, a template merged
// for the contact, Cancel, the template tools refusing names that are no plain file name, and the
// record going on to a real SMTP server.
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/ReportFixture.h"

#include "common/INISettingsEmail.h"
#include "documents/Email.h"
#include "documents/EmailWizard.h"
#include "documents/WordPr.h"
#include "imaging/IProcessing.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Builds a small set of linked rows, a temporary template folder and mail settings, then works the
// wizard through its widgets. open() decides by its contact and listing codes which pages are
// shown, with -1 for none given; the test clicks through them, and finishing fills the wizard's
// Record(), which the expectations read. Answers to message and input boxes are queued before the
// step that raises them, because that step does not return until they are answered. Templates and
// pictures are likewise written before they are needed.
class EmailWizardTest : public test::ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // A fatal failure inside the base SetUp leaves just that function, so it has to be tested for
    // here before going on.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(wp.isValid());
    // Set before TemplateFolder() is asked for, so that the templates land in this test's
    // temporary folder.
    kivoIni().writeString("Setup", "WPDir", wp.path());
    ASSERT_TRUE(QDir().mkpath(TfEmailWizard::TemplateFolder()));
    kivoIni().writeString("Email", "Address", "office@agency.example");
    kivoIni().writeString("Email", "Server", "mail.agency.example");
    // The greeting "Ann" is what <BUY_GREET> turns into in the merge tests.
    addRow("CONTACT",
           {{"Code", 20}, {"Surname", "Harper"}, {"Greeting", "Ann"}, {"EMail", "ann@example.com"}, {"Status", "B"}});
    addRow("PROPERTY", {{"Code", 80}, {"St_No", "12"}, {"Street", "Main Street"}, {"Suburb", "Kelburn"}});
    // Listing 70 leads to property 80 for the street address, and its Ref AB12 names the picture
    // files.
    addRow("LISTINGS", {{"Code", 70}, {"Ref", "AB12"}, {"Property", 80}});
  }
  void TearDown() override {
    // The wizard goes first, while the word processor and report objects are still there; left to
    // the member's destructor it would go after them.
    wizard.reset();
    FreeWordPr();
    ReportTest::TearDown();
  }

  // A wizard set up as ShowEmailWizard sets it up.
  TfEmailWizard &open(int contact, int listing, const TEmailMetaData &record = {}, bool merge = true) {
    // The new wizard is built before the old one is destroyed. References and widget pointers
    // taken from an earlier open() are invalid from here on.
    wizard = std::make_unique<TfEmailWizard>();
    // A page is shown when its code was not given: open(20, 70) shows neither of the two and
    // starts on the templates.
    wizard->ShowPages(listing == -1, contact == -1);
    wizard->SetMerge(merge);
    wizard->LocateContact(contact);
    wizard->LocateListing(listing);
    wizard->FillRecipients(record);
    wizard->OpenFirstPage();
    wizard->Record().Assign(record);
    // Needed because isVisible() is false for all children of a window that is not shown.
    wizard->show();
    return *wizard;
  }
  template <class W>
  W *widget(const char *name) const {
    W *w = wizard->findChild<W *>(QString::fromLatin1(name));
    // EXPECT and not ASSERT, since gtest's ASSERT macros can stand only in functions returning
    // void. The caller still receives the null.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton *button(const char *name) const { return widget<QPushButton>(name); }
  QCheckBox *box(const char *name) const { return widget<QCheckBox>(name); }
  // click() does nothing on a disabled button, so a text the wizard does not take as an address
  // stays in the edit and is not listed.
  void type(const QString &address) {
    widget<QLineEdit>("eEmail")->setText(address);
    widget<QToolButton>("sbAddAddress")->click();
  }
  QString writeTemplate(const QString &name, const QByteArray &bytes) {
    const QString path = QDir(TfEmailWizard::TemplateFolder()).filePath(name);
    // The file is flushed and closed when f goes out of scope, so the wizard can read the whole
    // text once the path is returned.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // The ASSERTs leave this helper alone and not the test that called it. mkpath also makes
  // subfolders such as Pic3.
  void savePicture(const QString &file, const char *format) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(picture.save(file, format)) << file.toStdString();
  }

  QTemporaryDir wp;
  test::ScriptedDialogs dialogs;
  std::unique_ptr<TfEmailWizard> wizard;
};

TEST_F(EmailWizardTest, NextAndBackWalkTheShownPagesAndFinishShowsOnlyOnTheLast) {
  open(-1, -1);
  EXPECT_EQ(wizard->windowTitle(), "Email Wizard");
  struct Step {
    const char *page;
    bool back, next, finish;
  };
  // Expected state on arrival at each page: Back is greyed on the first, and Finish takes the
  // place of Next on the last.
  const Step walk[] = {
      {"tsListing", false, true, false}, {"tsContact", true, true, false}, {"tsScripts", true, false, true}};
  for (const Step &s : walk) {
    SCOPED_TRACE(s.page);
    EXPECT_EQ(wizard->CurrentPage(), s.page);
    EXPECT_EQ(button("bBack")->isEnabled(), s.back);
    EXPECT_EQ(button("bNext")->isVisible(), s.next);
    EXPECT_EQ(button("bFinish")->isVisible(), s.finish);
    // The last row has no Next, so the loop ends with the wizard still on tsScripts.
    if (s.next)
      button("bNext")->click();
  }
  button("bBack")->click();
  EXPECT_EQ(wizard->CurrentPage(), "tsContact");
  // An address left in the edit joins the list when the page is left.
  widget<QLineEdit>("eEmail")->setText("bob@example.com");
  button("bBack")->click();
  EXPECT_EQ(widget<QListWidget>("lbAddresses")->count(), 1);

  // A listing and a contact given: only the templates page.
  open(20, 70);
  EXPECT_EQ(wizard->CurrentPage(), "tsScripts");
  // The templates page is now the first as well as the last, so there is nothing to go back to.
  EXPECT_FALSE(button("bBack")->isEnabled());
  EXPECT_TRUE(button("bFinish")->isVisible());
  // Comes by way of listing 70 to property 80, whose St_No and Street are joined.
  EXPECT_EQ(widget<QLabel>("lListingAddress")->text(), "12 Main Street");
}

TEST_F(EmailWizardTest, PlusIsEnabledOnlyForAnAddressAndMinusOnlyWithASelection) {
  open(-1, 70);
  auto *plus = widget<QToolButton>("sbAddAddress");
  auto *minus = widget<QToolButton>("sbRemoveAddress");
  // "bob@x" fails for want of a dot in its domain. The comma inside the quoted name is accepted,
  // while a bare comma between two addresses is not, so one entry holds one address.
  const struct {
    const char *text;
    bool enabled;
  } rows[] = {{"", false},
              {"bob", false},
              {"bob@x", false},
              {"bob@x.com", true},
              {"\"Smith, John\" <john@x.com>", true},
              {"a@b.c,d@e.f", false}};
  for (const auto &r : rows) {
    widget<QLineEdit>("eEmail")->setText(QString::fromUtf8(r.text));
    EXPECT_EQ(plus->isEnabled(), r.enabled) << r.text;
  }
  EXPECT_FALSE(minus->isEnabled());
  type("bob@x.com");
  // Adding empties the edit, so the same address is not added again when the page is left.
  EXPECT_TRUE(widget<QLineEdit>("eEmail")->text().isEmpty());
  widget<QListWidget>("lbAddresses")->item(0)->setSelected(true);
  EXPECT_TRUE(minus->isEnabled());
  minus->click();
  EXPECT_EQ(widget<QListWidget>("lbAddresses")->count(), 0);
  // Clear asks first.
  type("a@x.com");
  // Answering No has to leave the single address in the list; the Yes that follows empties it.
  dialogs.expect("message", "Clear List").answer(No);
  widget<QToolButton>("sbClearAll")->click();
  EXPECT_EQ(widget<QListWidget>("lbAddresses")->count(), 1);
  dialogs.expect("message", "Clear List").answer(Yes);
  widget<QToolButton>("sbClearAll")->click();
  EXPECT_EQ(widget<QListWidget>("lbAddresses")->count(), 0);
  // A paste replaces the list, one address a line: a pasted line break never joins two.
  QApplication::clipboard()->setText("one@x.com\r\ntwo@x.com\n\n");
  wizard->findChild<QAction *>("aPaste")->trigger();
  // The clipboard text mixes CRLF and LF and ends in a blank line; two entries show that both
  // endings split and that blank lines are dropped.
  ASSERT_EQ(widget<QListWidget>("lbAddresses")->count(), 2);
  EXPECT_EQ(widget<QListWidget>("lbAddresses")->item(1)->text(), "two@x.com");
}

// One row of the table: the addresses typed, the state of the "To Me!" box, and the To and Bcc
// lists expected. The name becomes part of the test's name, so it must be unique and hold no
// spaces or punctuation.
struct RecipientCase {
  const char *name;
  QStringList typed;
  bool toMe;
  QStringList to;
  QStringList bcc;
};

// Adds the parameter to the existing fixture, so TEST_P can use open(), type() and the other
// helpers.
class EmailWizardRecipients : public EmailWizardTest, public testing::WithParamInterface<RecipientCase> {};

TEST_P(EmailWizardRecipients, OneGoesToToSeveralGoBlindAndToMeAddsTheSender) {
  const RecipientCase &c = GetParam();
  TEmailMetaData record;
  // Appears in no expected list: the finished To and Bcc come from the wizard's list, not from
  // what the caller's record held.
  record.ToList << "old@example.com";
  record.Body << "kept body";
  open(-1, 70, record);
  // The caller's address is listed; the test starts from an empty list.
  ASSERT_EQ(widget<QListWidget>("lbAddresses")->count(), 1);
  // Empties the widget directly, which avoids the question that the Clear button asks.
  widget<QListWidget>("lbAddresses")->clear();
  for (const QString &a : c.typed)
    type(a);
  box("cbCCME")->setChecked(c.toMe);
  button("bNext")->click();
  button("bFinish")->click();
  ASSERT_TRUE(wizard->IsFinished());
  const TEmailMetaData &r = wizard->Record();
  // With two typed, both go to Bcc and To holds the sender alone; with one typed, it stays in To
  // and the sender follows it.
  EXPECT_EQ(r.ToList, c.to);
  EXPECT_EQ(r.BccList, c.bcc);
  EXPECT_TRUE(r.CcList.isEmpty());
  EXPECT_EQ(r.Body, QStringList{"kept body"});
  // Neither value was in the caller's record; they are the Address and Server settings written in
  // SetUp.
  EXPECT_EQ(r.FromAddress, "office@agency.example");
  EXPECT_EQ(r.SmtpHost, "mail.agency.example");
}

// The third row differs from the second in the box alone, which shows that the sender's copy comes
// from there.
INSTANTIATE_TEST_SUITE_P(
    Rows, EmailWizardRecipients,
    testing::Values(
        RecipientCase{
            "TwoTypedGoBlind", {"a@x.com", "b@x.com"}, true, {"office@agency.example"}, {"a@x.com", "b@x.com"}},
        RecipientCase{"OneGoesToTo", {"a@x.com"}, true, {"a@x.com", "office@agency.example"}, {}},
        RecipientCase{"OneWithoutCopy", {"a@x.com"}, false, {"a@x.com"}, {}}),
    [](const testing::TestParamInfo<RecipientCase> &row) { return std::string(row.param.name); });

TEST_F(EmailWizardTest, FinishWithoutRecipientsStaysInTheWizard) {
  open(-1, 70);
  button("bNext")->click();
  // The copy to the sender does not count as a recipient: an empty list stops Finish and the user
  // can still go back.
  dialogs.expect("message", "No Email Addresses specified!\nPlease go back to contacts tab").answer(Ok);
  button("bFinish")->click();
  EXPECT_FALSE(wizard->IsFinished());
  EXPECT_TRUE(wizard->isVisible());
}

TEST_F(EmailWizardTest, PicturesOneAndThreeAreTickedCopiedAsJpegAndAttached) {
  savePicture(pictures.filePath("AB12.jpg"), "JPEG");
  // Picture 3 is saved as BMP in its own subfolder, so it has to be both found there and
  // converted.
  savePicture(pictures.filePath("Pic3/AB12.bmp"), "BMP");
  open(20, -1);
  EXPECT_EQ(wizard->CurrentPage(), "tsListing");
  EXPECT_FALSE(box("cbUseListing")->isChecked());
  EXPECT_FALSE(widget<QWidget>("pListing")->isVisible());
  wizard->LocateListing(70);  // what the listing lookup does with its choice
  // Finding a listing ticks the box and opens the panel by itself; with no listing both were off.
  EXPECT_TRUE(box("cbUseListing")->isChecked());
  EXPECT_TRUE(widget<QWidget>("pListing")->isVisible());
  for (int n = 1; n <= 5; ++n) {
    QCheckBox *b = wizard->findChild<QCheckBox *>(QStringLiteral("cbPic%1").arg(n));
    // Pictures exist for 1 and 3, so those boxes are ticked and usable and 2, 4 and 5 are greyed.
    const bool has = n == 1 || n == 3;
    EXPECT_EQ(b->isChecked(), has) << n;
    EXPECT_EQ(b->isEnabled(), has) << n;
  }
  EXPECT_FALSE(box("cbMap")->isEnabled());
  box("cbCCME")->setChecked(false);
  button("bNext")->click();
  button("bFinish")->click();
  const QString folder = pictures.path() + "/email/";
  // The copies take the Ref in lower case; picture 1 has no suffix and picture 3 gets "_3", so
  // AB12 gives ab12.jpg and ab12_3.jpg.
  EXPECT_EQ(wizard->Record().Attachments, QStringList({folder + "ab12.jpg", folder + "ab12_3.jpg"}));
  // The reader looks at the content, so a BMP that had merely been renamed to .jpg would not pass.
  for (const QString &file : wizard->Record().Attachments)
    EXPECT_EQ(QImageReader(file).format(), "jpeg") << file.toStdString();
}

TEST_F(EmailWizardTest, NoPicturesGoWhenTheListingIsNotIncluded) {
  savePicture(pictures.filePath("AB12.jpg"), "JPEG");
  open(20, 70);
  EXPECT_TRUE(box("cbPic1")->isChecked());
  // The test leaves the picture's own box alone; leaving out the listing is enough to drop its
  // pictures.
  box("cbUseListing")->setChecked(false);
  button("bFinish")->click();
  EXPECT_TRUE(wizard->Record().Attachments.isEmpty());
}

TEST_F(EmailWizardTest, ATemplateIsMergedForTheContactIntoTheBody) {
  // The file has CRLF line ends and a zero byte after the last one. The body expected below is two
  // plain lines, with neither the zero nor an empty third line.
  writeTemplate("Welcome.txt", QByteArray("Dear <BUY_GREET>,\r\nSee you at 12 Main Street.\r\n") + '\0');
  writeTemplate("Other.TXT", "x");
  writeTemplate("notes.doc", "not a template");
  open(20, 70);
  auto *list = widget<QListWidget>("flbScripts");
  // The extension is matched without regard to case, so Other.TXT counts and notes.doc does not.
  ASSERT_EQ(list->count(), 2);
  EXPECT_FALSE(widget<QToolButton>("sbEdit")->isEnabled());
  wizard->SelectTemplate("Welcome.txt");
  EXPECT_TRUE(widget<QToolButton>("sbEdit")->isEnabled());
  button("bFinish")->click();
  ASSERT_TRUE(wizard->IsFinished());
  EXPECT_EQ(wizard->Record().Body, QStringList({"Dear Ann,", "See you at 12 Main Street."}));
  // The selection row the merge made.
  ReportDS()->Tmp.first();
  EXPECT_EQ(ReportDS()->Tmp.field("Contact").asInteger(), 20);
  EXPECT_EQ(ReportDS()->Tmp.field("Listing").asInteger(), 70);
  // The test gave no property; 80 was found through listing 70.
  EXPECT_EQ(ReportDS()->Tmp.field("Prop").asInteger(), 80);
}

TEST_F(EmailWizardTest, WithoutItsOwnMergeTheCallersRowTakesTheFirstRecipientsContact) {
  // The report preview prepared the selection; the wizard only points its row at the recipient.
  Create_ReportDS();
  ReportDS()->ClearTmp();
  TReportFields row;
  row.GroupId = 1;
  row.Item = 1;
  // The row names a listing but no contact; the wizard is expected to fill that in.
  row.Listing = 70;
  ReportDS()->AddTmpRow(row);
  CreateAndInitialiseReportsStuff("B");
  writeTemplate("Hello.txt", "Hello <BUY_GREET>\r\n");
  TEmailMetaData record;
  // The 20 links this recipient to the contact row, which is where the greeting and the Contact
  // field come from.
  record.AddRecipient("\"Ann Harper\" <ann@example.com>", 20);
  record.Attachments << "/tmp/Export4Email.pdf";
  // The last argument turns off the wizard's own merge, so the selection prepared above is used.
  // Both leading pages show, hence two clicks on Next.
  open(-1, -1, record, false);
  button("bNext")->click();
  button("bNext")->click();
  wizard->SelectTemplate("Hello.txt");
  button("bFinish")->click();
  ASSERT_TRUE(wizard->IsFinished());
  EXPECT_EQ(wizard->Record().Body, QStringList{"Hello Ann"});
  // The attachment is just a path that has to be carried over; nothing is sent, so no such file is
  // needed.
  EXPECT_EQ(wizard->Record().Attachments, QStringList{"/tmp/Export4Email.pdf"});
  ReportDS()->Tmp.first();
  EXPECT_EQ(ReportDS()->Tmp.field("Contact").asInteger(), 20);
  // The listing is still the caller's, so the row was changed in place and not replaced.
  EXPECT_EQ(ReportDS()->Tmp.field("Listing").asInteger(), 70);
}

TEST_F(EmailWizardTest, TheSenderIsAnAddressOrASalespersonsLinkCode) {
  kivoIni().writeString("email", "nonames", "1");
  addRow("CONTACT",
         {{"Code", 30}, {"LinkCode", "JS"}, {"Surname", "Smith"}, {"EMail", "js@agency.example"}, {"Status", "SP"}});
  open(20, 70);
  // "JS" is no address, so it is looked up as a LinkCode and the EMail of contact 30 becomes the
  // sender.
  wizard->ApplySender("JS");
  EXPECT_EQ(wizard->Record().FromAddress, "js@agency.example");
  wizard->ApplySender("me@agency.example");
  EXPECT_EQ(wizard->Record().FromAddress, "me@agency.example");
  // A code that matches nobody leaves the sender as the line before set it.
  wizard->ApplySender("NOBODY");
  EXPECT_EQ(wizard->Record().FromAddress, "me@agency.example");
}

TEST_F(EmailWizardTest, NewAndRenameTakePlainNamesOnlyAndNewTemplatesAreText) {
  open(20, 70);
  const QDir folder(TfEmailWizard::TemplateFolder());
  // Each bad name raises two boxes, the input and then the refusal, so both are queued for every
  // pass.
  for (const char *bad : {"a/b", "..", "../escape"}) {
    dialogs.expect("input", "Enter a File Name").answer(Ok, QString::fromLatin1(bad));
    dialogs.expect("message", "is not a file name").answer(Ok);
    wizard->NewTemplate();
  }
  EXPECT_EQ(folder.entryList(QDir::Files), QStringList());
  // "../escape" would have ended up one level above the template folder, which the listing of that
  // folder could not show.
  EXPECT_FALSE(QFileInfo::exists(wp.path() + "/escape.txt"));
  dialogs.expect("input", "Enter a File Name");  // answered with the proposed "New Email"
  wizard->NewTemplate();
  EXPECT_EQ(folder.entryList(QDir::Files), QStringList{"New Email.txt"});
  // The new template is selected at once, and the renames below act on that selection.
  EXPECT_EQ(wizard->SelectedTemplate(), folder.filePath("New Email.txt"));

  for (const char *bad : {"a/b", ".."}) {
    dialogs.expect("input", "Enter a File Name").answer(Ok, QString::fromLatin1(bad));
    dialogs.expect("message", "Rename Unsuccessful, either file exists or filename is invalid").answer(Ok);
    wizard->RenameTemplate();
  }
  writeTemplate("Taken.txt", "x");
  // Differs from Taken.txt in case alone. The refusal has to come even where the file system would
  // treat the two as different files.
  dialogs.expect("input", "Enter a File Name").answer(Ok, "TAKEN");
  dialogs.expect("message", "Rename Unsuccessful").answer(Ok);
  wizard->RenameTemplate();
  dialogs.expect("input", "Enter a File Name").answer(Ok, "Open Home");
  dialogs.expect("message", "File renamed").answer(Ok);
  wizard->RenameTemplate();
  // The typed name had no extension; ".txt" is added by the rename.
  EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), QStringList({"Open Home.txt", "Taken.txt"}));

  dialogs.expect("message", "Are you sure you want to delete").answer(Yes);
  dialogs.expect("message", "deleted").answer(Ok);
  // Acts on the selected template, so the selection must have followed the rename to "Open
  // Home.txt" for Taken.txt to be the one left.
  wizard->DeleteTemplate();
  EXPECT_EQ(folder.entryList(QDir::Files), QStringList{"Taken.txt"});
}

TEST_F(EmailWizardTest, CopyingToAndFromTheRemovableMediaFolder) {
  ASSERT_TRUE(QDir().mkpath(RemovableMediaFolder()));
  const QString source = writeTemplate("Share.txt", "shared");
  open(20, 70);
  wizard->SelectTemplate("Share.txt");
  dialogs.expect("message", "Insert a Floppy Disk").answer(Yes);
  dialogs.expect("message", "Copied").answer(Ok);
  wizard->CopyTemplateToMedia();
  // The folder's path already ends in a separator, as the name is appended directly.
  const QString copied = RemovableMediaFolder() + "Share.txt";
  ASSERT_TRUE(QFile::exists(copied)) << copied.toStdString();
  // Removed so that the first copy back meets no file of that name and raises no overwrite
  // question; the second copy finds it and does.
  QFile::remove(source);
  dialogs.expect("openFile").answer(Ok, copied);
  dialogs.expect("message", "Copy letter").answer(Yes);
  wizard->CopyTemplateFromElsewhere();
  EXPECT_TRUE(QFile::exists(source));
  dialogs.expect("openFile").answer(Ok, copied);
  dialogs.expect("message", "Copy letter").answer(Yes);
  dialogs.expect("message", "Already Exists, Overwrite?").answer(No);
  wizard->CopyTemplateFromElsewhere();
}

TEST_F(EmailWizardTest, ShowEmailWizardCopiesBackOnFinishOnly) {
  TEmailMetaData record;
  record.Subject = "kept";
  record.ToList << "first@example.com";
  // Registered before the call, because ShowEmailWizard returns only when the wizard has been
  // closed.
  test::whenShown<TfEmailWizard>([](TfEmailWizard *w) { w->reject(); });
  EXPECT_FALSE(ShowEmailWizard(20, 70, record, 1, "me@agency.example"));
  EXPECT_EQ(record.Subject, "kept");
  // The sender passed in reaches the caller's record only through a finished wizard.
  EXPECT_TRUE(record.FromAddress.isEmpty());

  test::whenShown<TfEmailWizard>([](TfEmailWizard *w) {
    // Unticked so that the sender's own address does not join the To list checked below.
    w->findChild<QCheckBox *>("cbCCME")->setChecked(false);
    w->Finish();
  });
  EXPECT_TRUE(ShowEmailWizard(20, 70, record, 1, "me@agency.example"));
  EXPECT_EQ(record.Subject, "kept");
  EXPECT_EQ(record.FromAddress, "me@agency.example");
  EXPECT_EQ(record.ToList, QStringList{"first@example.com"});
}

TEST_F(EmailWizardTest, TheFinishedRecordReachesTheServerOnceForEachRecipient) {
  test::LoopbackSmtpServer smtp;
  ASSERT_TRUE(smtp.start({"--security", "none"})) << smtp.problem().toStdString();
  // Replaces the server set in SetUp before the wizard is opened, so the finished record carries
  // the loopback address.
  kivoIni().writeString("Email", "Server", smtp.hostAndPort());
  kivoIni().writeString("Email", "Security", "None");
  writeTemplate("Hello.txt", "Hello <BUY_GREET>\r\n");
  open(-1, 70);
  type("\"Ann Harper\" <ann@example.com>");
  type("bob@example.com");
  button("bNext")->click();
  wizard->SelectTemplate("Hello.txt");
  button("bFinish")->click();
  ASSERT_TRUE(wizard->IsFinished());
  // Works on a copy, as the wizard hands out a reference to its own record and the subject is
  // added here.
  TEmailMetaData record = wizard->Record();
  record.Subject = "Open home";
  dialogs.expect("message", "You need to be connected to the internet").answer(Yes);
  EXPECT_TRUE(SendEmail(record));
  const auto got = smtp.messages();
  // One message with three envelope recipients, not one message for each.
  ASSERT_EQ(got.size(), 1);
  QStringList recipients = got[0].Recipients;
  // Sorted because the order in which the recipients were given to the server does not matter
  // here.
  recipients.sort();
  EXPECT_EQ(recipients, QStringList({"ann@example.com", "bob@example.com", "office@agency.example"}));
  const MimeMessage parsed = MimeMessage::Parse(got[0].Data);
  // The blind recipients appear in the envelope but not in the headers, where the others could
  // read them.
  EXPECT_TRUE(parsed.Header("Bcc").isEmpty());
  EXPECT_EQ(parsed.Header("To"), "office@agency.example");
  // The merge had no contact of its own: the first recipient typed is no contact, so no greeting.
  EXPECT_TRUE(got[0].Data.contains("Hello")) << got[0].Data.toStdString();
}

}  // namespace
