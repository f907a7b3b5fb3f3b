// The mass mailer without its window: import lines, "Massmail.txt" and personalising a saved
// message, where only the text parts change and the greeting is escaped in HTML.
#include "MailTestSupport.h"
#include "TempSettings.h"

#include "mail/MassMail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// A saved message as a mail program leaves it: plain and HTML text, a picture, and a text file
// attached (whose code must stay as it is).
const char kMassMailSaved[] =
    "From: Office <office@agency.example>\r\n"
    "To: someone@example.com\r\n"
    "Subject: =?utf-8?q?Caf=C3=A9_news_for_<GREETING>?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Dear <GREETING>, caf=C3=A9 at ten. <greeting> stays.\r\n"
    "--inner\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<p>Dear &lt;GREETING&gt;, see <b><GREETING></b></p>\r\n"
    "--inner--\r\n"
    "--outer\r\n"
    "Content-Type: application/octet-stream; name=\"plan.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"plan.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "PEdSRUVUSU5HPgABAv8=\r\n"
    "--outer\r\n"
    "Content-Type: text/plain; name=\"notes.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
    "\r\n"
    "Template: <GREETING>\r\n"
    "--outer--\r\n";

QString massMailTextOf(GMimeObject *part) {
  char *raw = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
  const QString text = QString::fromUtf8(raw);
  g_free(raw);
  return text;
}

TEST(MassMail, ImportLinesGiveTheFirstNameAsGreetingAndTheNameWithTheAddress) {
  const struct {
    const char *line;
    bool taken;
    const char *greeting, *address;
  } cases[] = {
      {"\"John Smith\" john@x.example", true, "John", "\"John Smith\" <john@x.example>"},
      {"\"John Smith\",john@x.example", true, "John", "\"John Smith\" <john@x.example>"},
      {"Ann,ann@y.example", true, "Ann", "\"Ann\" <ann@y.example>"},
      // Without quotes the blank splits the name: the last name is taken as the address.
      {"John Smith,john@x.example", true, "John", "\"John\" <Smith>"},
      {"lonely", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const auto row = mail::MassMailImportLine(QString::fromUtf8(c.line));
    ASSERT_EQ(row.has_value(), c.taken);
    if (!row)
      continue;
    EXPECT_EQ(row->Greeting, c.greeting);
    EXPECT_EQ(row->EmailAddress, c.address);
  }
  // The unquoted line's address is no mailbox, so it never reaches a server.
  EXPECT_FALSE(mail::ParseMailbox(mail::MassMailImportLine("John Smith,john@x.example")->EmailAddress));
  EXPECT_TRUE(mail::ParseMailbox(mail::MassMailImportLine("\"John Smith\" john@x.example")->EmailAddress));
}

TEST(MassMail, TheSettingsFileIsWindows1252LinesWrittenWhole) {
  test::TempSettings settings;
  const QString path = mail::MassMailSettingsFile();
  EXPECT_TRUE(path.startsWith(kivoIni().GetUserSettingsDir()));
  EXPECT_TRUE(path.endsWith("/Massmail.txt"));
  mail::MassMailSettings s{"office@agency.example", "<GREETING>, café news", "Agency", "Hi <GREETING>,\n\nBye"};
  ASSERT_TRUE(mail::WriteMassMailSettings(path, s));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("office@agency.example\r\n<GREETING>, caf\xe9 news\r\nAgency\r\n"
                                    "Hi <GREETING>,\r\n\r\nBye\r\n"));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({"Massmail*"}, QDir::Files), QStringList({"Massmail.txt"}));
  mail::MassMailSettings back;
  ASSERT_TRUE(mail::ReadMassMailSettings(path, back));
  EXPECT_EQ(back.From, s.From);
  EXPECT_EQ(back.Subject, s.Subject);
  EXPECT_EQ(back.Name, s.Name);
  EXPECT_EQ(back.Body, s.Body);
  EXPECT_FALSE(mail::ReadMassMailSettings(path + ".missing", back));
  // A folder that cannot take the file: refused with a reason, the old file untouched.
  QString error;
  EXPECT_FALSE(mail::WriteMassMailSettings("/nonexistent-folder/Massmail.txt", s, &error));
  EXPECT_FALSE(error.isEmpty());
}

// A settings file edited in UTF-8 reads as its text, as the program's other 8-bit files do.
TEST(MassMail, ASettingsFileInUtf8ReadsAsItsText) {
  test::TempSettings settings;
  const QString path = mail::MassMailSettingsFile();
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QString::fromUtf8("office@agency.example\r\nCaf\u00e9 \u2013 news\r\nAgency\r\nNa\u00efve <GREETING>\r\n")
              .toUtf8());
  f.close();
  mail::MassMailSettings back;
  ASSERT_TRUE(mail::ReadMassMailSettings(path, back));
  EXPECT_EQ(back.Subject, QString::fromUtf8("Caf\u00e9 \u2013 news"));
  EXPECT_EQ(back.Body, QString::fromUtf8("Na\u00efve <GREETING>"));
}

TEST(MassMail, ASavedMessageChangesOnlyInItsTextPartsWithTheGreetingEscapedInHtml) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/saved.eml";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kMassMailSaved);
  f.close();
  MimeMessage m = mail::LoadSavedMessage(path);
  EXPECT_EQ(mail::SubjectOf(m), "Café news for <GREETING>");
  mail::PersonaliseSavedMessage(m, "Ann & <Bob>");
  // Written and read back as a server would get it.
  const MimeMessage back = MimeMessage::Parse(m.ToBytes(BccHeader::Hidden));
  EXPECT_EQ(test::partTree(back), QStringList({"multipart/mixed", "multipart/alternative", "text/plain", "text/html",
                                               "application/octet-stream", "text/plain"}));
  const QList<GMimeObject *> parts = test::leaves(back);
  ASSERT_EQ(parts.size(), 4);
  EXPECT_EQ(massMailTextOf(parts[0]).trimmed(), "Dear Ann & <Bob>, café at ten. <greeting> stays.");
  EXPECT_EQ(massMailTextOf(parts[1]).trimmed(), "<p>Dear Ann &amp; &lt;Bob&gt;, see <b>Ann &amp; &lt;Bob&gt;</b></p>");
  EXPECT_EQ(test::partContent(parts[2]), QByteArray::fromBase64("PEdSRUVUSU5HPgABAv8="));
  EXPECT_EQ(massMailTextOf(parts[3]).trimmed(), "Template: <GREETING>");
}

TEST(MassMail, AFileThatIsNoMessageIsRefusedByName) {
  QTemporaryDir dir;
  EXPECT_THROW(mail::LoadSavedMessage(dir.path() + "/missing.eml"), MailError);
  const QString empty = dir.path() + "/empty.eml";
  QFile f(empty);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  try {
    mail::LoadSavedMessage(empty);
    FAIL() << "an empty file was taken as a message";
  } catch (const MailError &e) {
    EXPECT_TRUE(e.Text().contains("empty.eml"));
  }
}

}  // namespace
