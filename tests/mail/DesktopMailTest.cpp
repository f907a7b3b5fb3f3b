// The desktop mail program: the compose command it is given, and the unsent-message file it opens.
// The programs are scripts on PATH that record their arguments.
#include "MailTestSupport.h"
#include "TempSettings.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "mail/DesktopMail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Each test places scripts in bin under the names of mail programs, sends the record and reads
// back the arguments they were given. A program that a test does not create does not exist for it.
class DesktopMailTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(bin.isValid());
    // The environment belongs to the whole process, so TearDown must put this back or later tests
    // would find no programs.
    oldPath = qgetenv("PATH");
    // Only the test's programs: no desktop mail program of the machine's can answer.
    qputenv("PATH", bin.path().toUtf8());
    record.FromAddress = QStringLiteral("office@agency.example");
    record.Subject = QStringLiteral("Open home, Saturday");
    record.Body = {QStringLiteral("Line one"), QStringLiteral("Line two")};
    // One address with a name and one without; the programs are expected to get the bare address
    // of both.
    record.ToList = {QStringLiteral("Ann <ann@buyer.example>"), QStringLiteral("bob@buyer.example")};
    record.CcList = {QStringLiteral("cc@buyer.example")};
    record.BccList = {QStringLiteral("hidden@buyer.example")};
    // The space in the name shows whether the path stays one argument and how it is encoded. The
    // file itself is not created here.
    record.Attachments = {bin.path() + QStringLiteral("/flyer one.pdf")};
  }
  void TearDown() override { qputenv("PATH", oldPath); }

  // A program that writes each argument on a line of its own into <name>.args.
  void fakeProgram(const QString &name) {
    QFile f(bin.path() + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes to a .part file and renames it when complete, so a waiting test never
    // reads half the arguments. It calls /bin/mv by its full path because PATH holds only the test
    // folder.
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1/%2.args.part'\n"
                           "/bin/mv '%1/%2.args.part' '%1/%2.args'\n")
                .arg(bin.path(), name)
                .toUtf8());
    // Closed before it is run: Linux refuses to execute a file that is still open for writing.
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  }
  // The arguments the program was started with (it is started detached: wait for it).
  QStringList argsOf(const QString &name) {
    QFile f(bin.path() + u'/' + name + QStringLiteral(".args"));
    QElapsedTimer t;
    t.start();
    // Looks every 20 ms for at most 10 seconds. If the program never ran, the marker text returned
    // below makes the failed comparison readable.
    while (!f.exists() && t.elapsed() < 10000)
      QThread::msleep(20);
    if (!f.open(QIODevice::ReadOnly))
      return {QStringLiteral("<not started>")};
    QString text = QString::fromUtf8(f.readAll());
    // Drops the last line break, which would otherwise add an empty argument. An argument that
    // contains a line break comes back as two entries.
    text.chop(1);
    return text.split(u'\n');
  }

  test::TempSettings settings;
  QTemporaryDir bin;
  QByteArray oldPath;
  TEmailMetaData record;
};

TEST_F(DesktopMailTest, XdgEmailGetsEachPartAsItsOwnArgument) {
  fakeProgram("xdg-email");
  OpenInOutLook(record);
  // "Line one" and "Line two" are a single body argument with a line break in it, split only by
  // argsOf.
  EXPECT_EQ(argsOf("xdg-email"),
            (QStringList{"--utf8", "--cc", "cc@buyer.example", "--bcc", "hidden@buyer.example", "--subject",
                         "Open home, Saturday", "--body", "Line one", "Line two", "--attach",
                         bin.path() + "/flyer one.pdf", "ann@buyer.example", "bob@buyer.example"}));
}

TEST_F(DesktopMailTest, ThunderbirdComposesWithQuotedFieldsAndTheBodyAsAFile) {
  fakeProgram("thunderbird");
  kivoIni().writeString("Email", "MailProgram", "thunderbird");
  // The fields stand in single quotes, so the apostrophe is expected as a curly one. The line
  // break becomes two spaces and cannot begin a header.
  record.Subject = QStringLiteral("Tom's flat, 2 beds\r\nX-Evil: 1");
  OpenInOutLook(record);
  const QStringList args = argsOf("thunderbird");
  ASSERT_EQ(args.size(), 2);
  EXPECT_EQ(args[0], "-compose");
  const QString fields = args[1];
  EXPECT_TRUE(
      fields.startsWith("to='ann@buyer.example,bob@buyer.example',cc='cc@buyer.example',"
                        "bcc='hidden@buyer.example',subject='Tom’s flat, 2 beds  X-Evil: 1',message='"))
      << fields.toStdString();
  EXPECT_TRUE(fields.endsWith("attachment='file://" + QUrl::fromLocalFile(bin.path()).path(QUrl::FullyEncoded) +
                              "/flyer%20one.pdf'"))
      << fields.toStdString();
  // Takes what stands between message=' and the next quote, which is the path of the body file.
  const QString bodyFile = fields.section("message='", 1).section(u'\'', 0, 0);
  QFile body(bodyFile);
  ASSERT_TRUE(body.open(QIODevice::ReadOnly)) << bodyFile.toStdString();
  EXPECT_EQ(body.readAll(), "Line one\nLine two");
  // The body may be private, so neither the group nor others may read its file.
  EXPECT_EQ(QFileInfo(bodyFile).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(DesktopMailTest, WithoutAMailProgramTheFailureIsRaised) {
  EXPECT_THROW(OpenInOutLook(record), MailError);
  // The flyer was never created, so it is taken out to leave the missing program as the reason for
  // the failure.
  record.Attachments.clear();
  EXPECT_THROW(SendEmailEmailClient(record), MailError);
}

TEST_F(DesktopMailTest, AnUnsentMessageFileKeepsBccAndIsOpenedByTheDesktopHandler) {
  fakeProgram("xdg-open");
  // Here the attachment must really exist, since its bytes are put into the message file.
  QFile attachment(record.Attachments[0]);
  ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
  attachment.write("%PDF-1.4 test");
  attachment.close();
  SendEmailEmailClient(record);
  const QString file = mail::UnsentMessageFile();
  EXPECT_TRUE(file.endsWith(".eml"));
  EXPECT_EQ(argsOf("xdg-open"), QStringList{file});
  QFile eml(file);
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  const QByteArray text = eml.readAll();
  EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  const QStringList names = test::topHeaderNames(text);
  EXPECT_TRUE(names.contains("X-Unsent"));
  EXPECT_FALSE(names.contains("X-MimeOLE", Qt::CaseInsensitive));
  const MimeMessage back = MimeMessage::Parse(text);
  EXPECT_EQ(back.Header("X-Unsent"), "1");
  // The blind copy stays in this file because the user's own mail program still has to send the
  // message.
  EXPECT_EQ(mail::Addresses(back, mail::AddressKind::Bcc).value(0).Address, "hidden@buyer.example");
  EXPECT_EQ(test::partTree(back), (QStringList{"multipart/mixed", "text/plain", "application/pdf"}));
  EXPECT_EQ(test::partContent(test::leaves(back)[1]), "%PDF-1.4 test");
}

TEST_F(DesktopMailTest, ABadAddressIsRefusedBeforeAnyProgramStarts) {
  fakeProgram("xdg-email");
  // One entry holding two addresses is refused, not split into two.
  record.CcList << QStringLiteral("a@x.example, b@x.example");
  EXPECT_THROW(OpenInOutLook(record), MailError);
  EXPECT_FALSE(QFileInfo::exists(bin.path() + "/xdg-email.args"));
}

}  // namespace
