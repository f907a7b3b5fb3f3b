// Transfers out by their widgets: the buyer transfer's archive delivered by each choice of the
// chooser, and the e-mail form's message and settings.
#include "LoopbackSmtpServer.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/TransferOut.h"
#include "mail/MimeMessage.h"
#include "transfer/ParadoxTable.h"
#include "transfer/TransferArchive.h"

#include "common/BlankTables.h"
#include "common/DbPrompts.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "db/BDESupport.h"
#include "db/Table.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GMime's headers use Qt's keyword "signals" as a name.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

namespace kivo::test {
namespace {

// Runs the buyer transfer and its e-mail form against fresh tables holding three contacts, and
// checks the archive, the files and the messages that come out. The fixture swaps the program's
// reveal and send hooks for recorders that fill `revealed` and `sent`, and points the
// removable-disk variable into the temporary settings folder; TearDown puts all three back.
// CreateClick() stays inside the dialogs it opens, so a test first registers what each dialog will
// be answered and only then calls it.
class TransferOutTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    // The callback gives one fixed date and time, so whatever asks it does not depend on the day
    // the tests run.
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
    // Only a path is set here; a test that needs the folder creates it with mkpath.
    media = settings.path() + QStringLiteral("/removable");
    // qgetenv() gives an empty value both for an unset variable and for an empty one, so whether
    // it was set is kept separately for TearDown.
    hadMedia = qEnvironmentVariableIsSet("KIVO_REMOVABLE_DIR");
    savedMedia = qgetenv("KIVO_REMOVABLE_DIR");
    qputenv("KIVO_REMOVABLE_DIR", media.toUtf8());
    // RevealFile() and Sender() give access to hooks that outlive the test, so the old value must
    // be copied before it is replaced.
    savedReveal = TfTransferBuyers::RevealFile();
    TfTransferBuyers::RevealFile() = [this](const QString &file) { revealed << file; };
    savedSender = TfEmailTransferData::Sender();
    // Keeps a copy of the message and reports success, so the form behaves as after a completed
    // sending while nothing leaves the machine.
    TfEmailTransferData::Sender() = [this](TEmailMetaData &record) {
      sent << record;
      return true;
    };
    // Code 3 becomes surname Buyer3 with link code B3, and so on; the tests choose buyers by these
    // codes.
    for (int code : {3, 5, 9}) {
      db::Table c(QStringLiteral("CONTACT"));
      c.open();
      c.append();
      c.field("Code").setAsInteger(code);
      c.field("Surname").setAsString(QStringLiteral("Buyer%1").arg(code));
      c.field("LinkCode").setAsString(QStringLiteral("B%1").arg(code));
      c.post();
    }
    // A failure here skips the test body, but TearDown still runs, which is why the hooks and the
    // variable were saved before this point.
    ASSERT_TRUE(CreateTransferAlias(DataRootFolder()));
  }
  void TearDown() override {
    // The recorders capture this fixture by pointer, so leaving them in place would let a later
    // call write into a destroyed object.
    TfTransferBuyers::RevealFile() = savedReveal;
    TfEmailTransferData::Sender() = savedSender;
    if (hadMedia)
      qputenv("KIVO_REMOVABLE_DIR", savedMedia);
    else
      qunsetenv("KIVO_REMOVABLE_DIR");
    delete fEmailTransferData;
    FreeUserPermission();
  }
  // Answers the chooser with `choice` (-1 Cancel).
  static void chooseWhenShown(int choice) {
    // The lambda runs after this function has returned, so it takes `choice` by value. 0 picks the
    // floppy disk and any higher number the e-mail.
    whenShown<TfDistributeTransfer>([choice](TfDistributeTransfer *d) {
      if (choice < 0) {
        d->reject();
        return;
      }
      d->findChild<QRadioButton *>(choice == 0 ? QStringLiteral("rbFloppyDisk") : QStringLiteral("rbEmail"))
          ->setChecked(true);
      d->accept();
    });
  }

  TempSettings settings;
  QString media;
  QByteArray savedMedia;
  bool hadMedia = false;
  std::function<void(const QString &)> savedReveal;
  std::function<bool(TEmailMetaData &)> savedSender;
  QStringList revealed;
  QList<TEmailMetaData> sent;
};

TEST_F(TransferOutTest, SavingTheMailToListUnderANameWithoutTheExtensionAsksBeforeReplacingThatFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("office"));
  {
    // The enclosing block closes the file, so its contents are on disk before SaveClick() looks
    // for it.
    QFile earlier(file + QStringLiteral(".MTO"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("kept@example.com\r\n");
  }
  TfEmailTransferData e;
  ScriptedDialogs dialogs;
  // The name is returned without an extension, as a user might type it. The file dialog therefore
  // never saw office.MTO, and the form has to ask about that file itself.
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::No);
  e.SaveClick();
  dialogs.verify();
  QFile kept(file + QStringLiteral(".MTO"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("kept@example.com\r\n"));
}

TEST_F(TransferOutTest, CancellingTheChooserKeepsTheArchiveAndShowsIt) {
  TfTransferBuyers form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Transfer Buyers"));
  // The codes come out of order, and "x" matches no buyer: three entries give two rows.
  form.SetBuyers({"5", "3", "x"});
  EXPECT_EQ(form.findChild<QTableWidget *>(QStringLiteral("DBGrid1"))->rowCount(), 2);
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Vendara will now show you the file created"));
  chooseWhenShown(-1);
  const QString zip = form.CreateClick();
  dialogs.verify();
  ASSERT_FALSE(zip.isEmpty());
  EXPECT_EQ(revealed, QStringList{zip});
  // Going through QDir cleans the alias path, so a trailing separator makes no difference to the
  // comparison.
  EXPECT_EQ(QFileInfo(zip).absolutePath(), QDir(db::GetBDEAliasPath("KivoTransfer")).absolutePath());
  // The archive holds the buyers table, in code order.
  QTemporaryDir out;
  QString run, error;
  QStringList files;
  // `run` comes back as the folder in which the unpacked Buyers.db is looked for.
  ASSERT_TRUE(UnpackTransferArchive(zip, out.path(), run, error, &files)) << error.toStdString();
  ParadoxTable buyers;
  ASSERT_TRUE(buyers.load(QDir(run).filePath("Buyers.db"))) << buyers.error().toStdString();
  ASSERT_EQ(buyers.recordCount(), 2);
  buyers.first();
  // Buyer 5 was chosen before buyer 3, so finding Buyer3 first shows that the table does not keep
  // the order of choosing.
  EXPECT_EQ(buyers.field("Surname").asString(), QStringLiteral("Buyer3"));
}

TEST_F(TransferOutTest, FloppyDiskOverwritesTheArchiveOnTheDisk) {
  ASSERT_TRUE(QDir().mkpath(media));
  // The name differs from the new archive's only in its letter case. Where file names are
  // case-sensitive, plain copying would leave both files on the disk.
  QFile old(media + QStringLiteral("/TRANSFERDATA.ZIP"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  TfTransferBuyers form;
  form.SetBuyers({"9"});
  chooseWhenShown(0);
  const QString zip = form.CreateClick();
  ASSERT_FALSE(zip.isEmpty());
  // Comparing the whole listing catches a leftover under the old spelling as well as a missing
  // copy.
  EXPECT_EQ(QDir(media).entryList(QDir::Files), QStringList{"TransferData.zip"}) << "one archive, the new one";
  QFile copy(media + QStringLiteral("/TransferData.zip"));
  QFile made(zip);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && made.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), made.readAll());
  // The file is shown to the user when the chooser is cancelled, not after a delivery to the disk.
  EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(TransferOutTest, EmailSendsTheArchiveToTheListedRecipients) {
  ASSERT_TRUE(QDir().mkpath(DataRootFolder()));
  QFile list(DataRootFolder() + QStringLiteral("Default.MTO"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  // The empty middle line must not become a recipient: three lines give two addresses.
  list.write("office@example.com\r\n\r\nboss@example.com\r\n");
  list.close();
  kivoIni().writeString(QStringLiteral("email"), QStringLiteral("Server"), QStringLiteral("127.0.0.1:2525"));
  TfTransferBuyers form;
  form.SetBuyers({"3"});
  chooseWhenShown(1);
  // Both answers are registered before CreateClick(): the chooser takes the first, and the e-mail
  // form that follows it takes this one.
  whenShown<TfEmailTransferData>([](TfEmailTransferData *e) {
    EXPECT_EQ(e->findChild<QLineEdit *>(QStringLiteral("eSmtp"))->text(), QStringLiteral("127.0.0.1:2525"));
    EXPECT_EQ(e->findChild<QLineEdit *>(QStringLiteral("eUser"))->text(), QStringLiteral("default"));
    EXPECT_FALSE(e->findChild<QLabel *>(QStringLiteral("lAttachmentSize"))->text().isEmpty());
    e->findChild<QPushButton *>(QStringLiteral("bSendEmail"))->click();
    // Closing the form lets CreateClick() return; the click on the send button has already been
    // handled by then.
    e->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  const QString zip = form.CreateClick();
  // This must stop the test when nothing was sent, because first() on an empty list is not
  // allowed.
  ASSERT_EQ(sent.size(), 1);
  const TEmailMetaData &m = sent.first();
  EXPECT_EQ(m.ToList, (QStringList{"office@example.com", "boss@example.com"})) << "the blank line names no one";
  EXPECT_EQ(m.Attachments, QStringList{zip});
  EXPECT_EQ(m.FromName, QStringLiteral("Transfer Utility"));
  EXPECT_TRUE(m.Subject.startsWith(QStringLiteral("Vendara Transfer for "))) << m.Subject.toStdString();
  EXPECT_EQ(m.Body.first(), QStringLiteral("To read in this transfer, you need to:"));
  EXPECT_EQ(m.SmtpHost, QStringLiteral("127.0.0.1:2525"));
}

// The decoded content of the message's part whose file name is `name`; empty when none is.
QByteArray transferAttachment(const QByteArray &wire, const QString &name) {
  const MimeMessage m = MimeMessage::Parse(wire);
  if (m.IsNull())
    return {};
  // GMime lends these part pointers without passing on ownership. They belong to the message, so
  // `m` has to live until the search ends.
  QList<GMimeObject *> parts{g_mime_message_get_mime_part(m.gmime())};
  // Works as a queue: a multipart is replaced by its children at the back, so attachments nested
  // at any depth are reached without recursion.
  while (!parts.isEmpty()) {
    GMimeObject *o = parts.takeFirst();
    if (GMIME_IS_MULTIPART(o)) {
      for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(o)); ++i)
        parts << g_mime_multipart_get_part(GMIME_MULTIPART(o), i);
      continue;
    }
    // An object that is not a plain part, such as an embedded message, has no file name here and
    // is passed over.
    const char *file = GMIME_IS_PART(o) ? g_mime_part_get_filename(GMIME_PART(o)) : nullptr;
    if (!file || QString::fromUtf8(file) != name)
      continue;
    GMimeStream *stream = g_mime_stream_mem_new();
    // Writes the content with its transfer encoding removed, so the result can be compared
    // directly with the file on disk.
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(o)), stream);
    // The byte array belongs to the stream, so it is copied into `out` before the stream is
    // released.
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    const QByteArray out(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(stream);
    return out;
  }
  return {};
}

TEST_F(TransferOutTest, EmailReachesARealSmtpServerWithTheArchiveAttached) {
  // SetUp has already put the recorder in place, so this test brings back the saved hook and
  // `sent` stays empty.
  TfEmailTransferData::Sender() = savedSender;  // the program's own sending, over SMTP
  LoopbackSmtpServer server;
  // The server has to be started before its host and port can be written to the settings, and both
  // sides must agree on using no security.
  ASSERT_TRUE(server.start({"--security", "none"})) << server.problem().toStdString();
  kivoIni().writeString(QStringLiteral("Email"), QStringLiteral("Security"), QStringLiteral("None"));
  kivoIni().writeString(QStringLiteral("email"), QStringLiteral("Server"), server.hostAndPort());
  kivoIni().writeString(QStringLiteral("email"), QStringLiteral("Address"), QStringLiteral("office@agency.example"));
  ASSERT_TRUE(QDir().mkpath(DataRootFolder()));
  // Lower case here and Default.MTO in the test above: the list is expected to be found under
  // either spelling.
  QFile list(DataRootFolder() + QStringLiteral("default.mto"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("branch@agency.example\r\n\r\n");
  list.close();
  TfTransferBuyers form;
  form.SetBuyers({"3", "5"});
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("You need to be connected to the internet")).answer(Yes);
  chooseWhenShown(1);
  bool sentOk = false;
  whenShown<TfEmailTransferData>([&](TfEmailTransferData *e) {
    // Called directly rather than through the button, because a click would lose the returned
    // result.
    sentOk = e->SendEmailClick();
    e->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
  });
  const QString zip = form.CreateClick();
  dialogs.verify();
  EXPECT_TRUE(sentOk);
  const auto got = server.messages();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].MailFrom, QStringLiteral("office@agency.example"));
  EXPECT_EQ(got[0].Recipients, QStringList{"branch@agency.example"});
  const MimeMessage message = MimeMessage::Parse(got[0].Data);
  ASSERT_FALSE(message.IsNull());
  EXPECT_TRUE(message.Header(QStringLiteral("Subject")).startsWith(QStringLiteral("Vendara Transfer for ")));
  QFile made(zip);
  ASSERT_TRUE(made.open(QIODevice::ReadOnly));
  const QByteArray attached = transferAttachment(got[0].Data, QFileInfo(zip).fileName());
  // transferAttachment() returns an empty array when no part has the name, so this tells a missing
  // attachment from a damaged one.
  ASSERT_FALSE(attached.isEmpty()) << "no part named " << QFileInfo(zip).fileName().toStdString();
  EXPECT_EQ(attached, made.readAll()) << "the archive arrives byte for byte";
}

TEST_F(TransferOutTest, ChangedEmailSettingsAnsweredNoLeaveKivoIniAsItWas) {
  kivoIni().writeString(QStringLiteral("email"), QStringLiteral("Server"), QStringLiteral("mail.office"));
  QFile ini(kivoIni().fileName());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  // Read after the server setting was written, so any later difference comes from the form.
  const QByteArray before = ini.readAll();
  ini.close();
  // The first showing changes the server and is answered No. The second changes nothing, so no
  // question is scripted for it.
  for (int showing = 0; showing < 2; ++showing) {
    ScriptedDialogs dialogs;
    if (showing == 0)
      dialogs.expect(QStringLiteral("message"), QStringLiteral("Email settings have changed, save changes?"))
          .answer(No);
    whenShown<TfEmailTransferData>([showing](TfEmailTransferData *e) {
      auto *smtp = e->findChild<QLineEdit *>(QStringLiteral("eSmtp"));
      EXPECT_EQ(smtp->text(), QStringLiteral("mail.office")) << "each showing starts from the file";
      if (showing == 0)
        smtp->setText(QStringLiteral("other.host"));
      e->accept();
    });
    EXPECT_TRUE(ShowEmailTransfer(DataRootFolder() + QStringLiteral("none.zip")));
    dialogs.verify();
  }
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  // A byte comparison also notices a file rewritten with the same settings in another layout.
  EXPECT_EQ(ini.readAll(), before);
}

}  // namespace
}  // namespace kivo::test
