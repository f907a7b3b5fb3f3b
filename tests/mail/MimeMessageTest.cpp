// Building messages from e-mail records: addresses checked one mailbox each, the headers every
// message carries, UTF-8 text and names, attachments byte for byte, and no way for a typed or
// imported text to add a header.
#include "MailTestSupport.h"
#include "TempSettings.h"

#include "mail/MimeMessage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kivo;
using kivo::mail::Mailbox;

namespace {

// One row of the address table. The expected mailbox is compared only when valid is true, so the
// refused rows leave it as {}.
struct MailboxCase {
  const char *name;
  QString text;
  bool valid;
  Mailbox expected;
};

class ParseMailboxTest : public ::testing::TestWithParam<MailboxCase> {};

TEST_P(ParseMailboxTest, AcceptsExactlyOneMailbox) {
  const MailboxCase &c = GetParam();
  const auto got = mail::ParseMailbox(c.text);
  // This has to be an ASSERT: when a valid row yields nothing the test must stop here, because the
  // next check dereferences the optional.
  ASSERT_EQ(got.has_value(), c.valid) << c.text.toStdString();
  if (c.valid) {
    EXPECT_EQ(*got, c.expected);
  }
}

// Several rows form contrasts. A comma inside quotes belongs to the name, while a bare comma makes
// two mailboxes and is refused; blanks around the text are dropped, while a blank inside the
// address is refused. The name of a row becomes part of the test's name, so gtest needs it to be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ParseMailboxTest,
    ::testing::Values(
        MailboxCase{"bare", "ann@agency.example", true, {"", "ann@agency.example"}},
        MailboxCase{"named", "Ann Lee <ann@agency.example>", true, {"Ann Lee", "ann@agency.example"}},
        MailboxCase{"quotedComma", "\"Smith, John\" <js@agency.example>", true, {"Smith, John", "js@agency.example"}},
        MailboxCase{"blanksAround", "  bob@x.example  ", true, {"", "bob@x.example"}},
        MailboxCase{"empty", "", false, {}}, MailboxCase{"noDomain", "bob", false, {}},
        MailboxCase{"twoWithComma", "a@x.example, b@x.example", false, {}},
        MailboxCase{"twoWithBlank", "a@x.example b@x.example", false, {}},
        MailboxCase{"group", "Team: a@x.example;", false, {}},
        MailboxCase{"crlfBcc", "a@x.example\r\nBcc: evil@bad.example", false, {}},
        MailboxCase{"crlfInBrackets", "Ann <a@x.example>\r\nRCPT TO:<evil@bad.example>", false, {}},
        MailboxCase{"blankInAddress", "Ann <a b@x.example>", false, {}},
        MailboxCase{"dotDomain", "a@x..example", false, {}}),
    [](const auto &row) { return std::string(row.param.name); });

// Holds a record that is complete enough to build from: a sender with a name, a subject, two body
// lines and one recipient. Tests change the fields they are about, then look at the built message
// itself or at what comes back after ToBytes and Parse. gtest makes a new fixture for each test,
// so no change reaches the next one.
class MimeMessageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to write
    // attachments into a folder that was not made.
    ASSERT_TRUE(dir.isValid());
    record.FromAddress = QStringLiteral("\"Office\" <office@agency.example>");
    record.Subject = QStringLiteral("Open home");
    record.Body = {QStringLiteral("Hello,"), QStringLiteral("See you there.")};
    record.ToList = {QStringLiteral("Ann <ann@buyer.example>")};
  }
  // Returns the full path, the form Attachments takes. The file is closed when f goes out of scope
  // at the return, so its bytes are written out before BuildMessage reads them. EXPECT is used
  // because gtest's ASSERT cannot stand in a function that returns a value.
  QString writeFile(const QString &name, const QByteArray &bytes) {
    QFile f(dir.path() + u'/' + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QTemporaryDir dir;
  test::TempSettings settings;
  TEmailMetaData record;
};

TEST_F(MimeMessageTest, CarriesDateMessageIdMailerAndReplyToAndNoMimeOle) {
  record.ReplyTo = QStringLiteral("sales@agency.example");
  const QByteArray text = mail::BuildMessage(record).ToBytes(BccHeader::Hidden);
  // The checks read the parsed copy, so they see what a receiver would find in the sent bytes and
  // not what the builder still holds in memory.
  const MimeMessage back = MimeMessage::Parse(text);
  ASSERT_FALSE(back.IsNull());
  EXPECT_FALSE(back.Header("Date").isEmpty());
  EXPECT_TRUE(back.Header("Message-Id").contains("@agency.example")) << back.Header("Message-Id").toStdString();
  EXPECT_EQ(back.Header("X-Mailer"), "Vendara");
  EXPECT_EQ(mail::Addresses(back, mail::AddressKind::From), (QList<Mailbox>{{"Office", "office@agency.example"}}));
  EXPECT_TRUE(back.Header("Reply-To").contains("sales@agency.example"));
  EXPECT_FALSE(test::topHeaderNames(text).contains("X-MimeOLE", Qt::CaseInsensitive));
  EXPECT_TRUE(text.contains("\r\n")) << "SMTP text has CR LF line ends";
}

TEST_F(MimeMessageTest, WithoutReplyToWritesNone) {
  const QByteArray text = mail::BuildMessage(record).ToBytes(BccHeader::Hidden);
  EXPECT_FALSE(test::topHeaderNames(text).contains("Reply-To", Qt::CaseInsensitive));
}

TEST_F(MimeMessageTest, FromNameReplacesTheNamePartOnlyWhenSet) {
  // FromName is still unset here, so the name inside FromAddress is the one used. Once it is set
  // below, "Office" gives way to "Jo Agent" and the address stays the same.
  EXPECT_EQ(mail::Addresses(mail::BuildMessage(record), mail::AddressKind::From),
            (QList<Mailbox>{{"Office", "office@agency.example"}}));
  record.FromName = QStringLiteral("Jo Agent");
  EXPECT_EQ(mail::Addresses(mail::BuildMessage(record), mail::AddressKind::From),
            (QList<Mailbox>{{"Jo Agent", "office@agency.example"}}));
}

TEST_F(MimeMessageTest, NonAsciiSubjectNameBodyAndFileNameRoundTrip) {
  record.Subject = QStringLiteral("Café open home – 3 bedrooms");
  record.FromName = QStringLiteral("Zoë Ngāti");
  record.Body = {QStringLiteral("Tēnā koe, the café is near."), QStringLiteral("Line two")};
  QByteArray picture;
  // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once, and 3000
  // bytes go through them all more than eleven times. Zero, CR, LF and the bytes above 127 are
  // therefore all present, and a text conversion anywhere on the way would break the comparison
  // below.
  for (int i = 0; i < 3000; ++i)
    picture.append(char(i * 7 % 256));
  record.Attachments = {writeFile(QStringLiteral("Ōtaki plan.jpg"), picture),
                        writeFile(QStringLiteral("notes.txt"), "plain\nnotes\n")};
  const QByteArray text = mail::BuildMessage(record).ToBytes(BccHeader::Hidden);
  // An RFC 2047 encoded word starts with =?utf-8?. The multiline option lets ^ match at the start
  // of each header line, not just at the start of the text.
  EXPECT_TRUE(QString::fromLatin1(text).contains(QRegularExpression(
      "^Subject: =\\?utf-8\\?", QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)));
  // The cast matters where char is signed: byte 0xC3 would be -61 there and would pass as less
  // than 0x80.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; })) << "7-bit on the wire";
  EXPECT_TRUE(QString::fromLatin1(text).contains(QRegularExpression(
      "^From: =\\?utf-8\\?", QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)));
  const MimeMessage back = MimeMessage::Parse(text);
  EXPECT_EQ(back.Header("Subject"), record.Subject);
  // value(0) gives an empty Mailbox when the list is empty, so a lost From header fails the
  // comparison instead of reading past the end.
  EXPECT_EQ(mail::Addresses(back, mail::AddressKind::From).value(0).Name, record.FromName);
  // The container comes first, then the body, then the attachments in the order of the record. The
  // index of each part below relies on that order.
  EXPECT_EQ(test::partTree(back), (QStringList{"multipart/mixed", "text/plain", "image/jpeg", "text/plain"}));
  const QList<GMimeObject *> parts = test::leaves(back);
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(QString::fromUtf8(g_mime_object_get_content_type_parameter(parts[0], "charset")).toLower(), "utf-8");
  // Only the body has its line ends evened out before comparing, since it may come back with CR
  // LF. The attached notes.txt is compared as it is: its bare LF must survive although it is text
  // too.
  EXPECT_EQ(QString::fromUtf8(test::partContent(parts[0])).replace("\r\n", "\n"), record.Body.join(u'\n'));
  EXPECT_EQ(QString::fromUtf8(g_mime_part_get_filename(GMIME_PART(parts[1]))), "Ōtaki plan.jpg");
  EXPECT_EQ(test::partContent(parts[1]), picture);
  EXPECT_EQ(test::partContent(parts[2]), QByteArray("plain\nnotes\n"));
  // RFC 2231 allows the name in one piece, filename*=, or split into numbered pieces, the first
  // being filename*0*=. Either form is accepted here.
  EXPECT_TRUE(QString::fromLatin1(text).contains(
      QRegularExpression("filename\\*(0\\*)?=utf-8''", QRegularExpression::CaseInsensitiveOption)))
      << "RFC 2231 file name: " << text.mid(text.indexOf("Content-Disposition"), 200).toStdString();
}

// The message itself keeps the Bcc list; the argument to ToBytes decides whether the header is
// written. That is why one built message can give text without the hidden address and still supply
// that address to the envelope, whose recipients run in the order To, Cc, Bcc.
TEST_F(MimeMessageTest, BccIsKeptOnlyWhenAskedAndEveryListIsSet) {
  record.CcList = {QStringLiteral("cc@buyer.example")};
  record.BccList = {QStringLiteral("Hidden One <hidden@buyer.example>")};
  const MimeMessage m = mail::BuildMessage(record);
  EXPECT_FALSE(test::topHeaderNames(m.ToBytes(BccHeader::Hidden)).contains("Bcc", Qt::CaseInsensitive));
  // Looks through all of the bytes, so the address may not turn up in another header or in the
  // body either.
  EXPECT_FALSE(m.ToBytes(BccHeader::Hidden).contains("hidden@buyer.example"));
  EXPECT_TRUE(test::topHeaderNames(m.ToBytes(BccHeader::Kept)).contains("Bcc", Qt::CaseInsensitive));
  const mail::Envelope e = mail::EnvelopeOf(m);
  EXPECT_EQ(e.From, "office@agency.example");
  EXPECT_EQ(e.Recipients, (QStringList{"ann@buyer.example", "cc@buyer.example", "hidden@buyer.example"}));
}

TEST_F(MimeMessageTest, LineBreaksInTextsAddNoHeader) {
  record.Subject = QStringLiteral("Hi\r\nBcc: evil@bad.example\r\nX-Evil: 1");
  record.FromName = QStringLiteral("Jo\r\nBcc: evil2@bad.example");
  record.Attachments = {writeFile(QStringLiteral("plan\r\nX-Evil: 2.txt"), "x")};
  // Bcc is written out with Kept on purpose: the record has no Bcc list, so a Bcc header in this
  // text could only have come from the injected lines.
  const QByteArray text = mail::BuildMessage(record).ToBytes(BccHeader::Kept);
  const QStringList names = test::topHeaderNames(text);
  EXPECT_FALSE(names.contains("Bcc", Qt::CaseInsensitive)) << text.left(800).toStdString();
  // This covers the headers of the parts as well, which is where the attachment's file name goes.
  EXPECT_FALSE(text.contains("\nX-Evil")) << text.toStdString();
  const MimeMessage back = MimeMessage::Parse(text);
  // CR and LF each turn into one blank, so a line break leaves two: "Hi\r\nBcc" becomes "Hi  Bcc".
  // The words stay in the subject as plain text.
  EXPECT_EQ(back.Header("Subject"), "Hi  Bcc: evil@bad.example  X-Evil: 1");
  EXPECT_TRUE(mail::Addresses(back, mail::AddressKind::Bcc).isEmpty());
  EXPECT_EQ(mail::EnvelopeOf(back).Recipients, QStringList{"ann@buyer.example"});
}

TEST_F(MimeMessageTest, AnAddressThatIsNotOneMailboxIsRefusedByName) {
  // Pointers to members let one loop put the bad text into each of the three lists in turn.
  const QList<QPair<QStringList TEmailMetaData::*, QString>> cases = {
      {&TEmailMetaData::ToList, QStringLiteral("bob")},
      {&TEmailMetaData::CcList, QStringLiteral("a@x.example, b@x.example")},
      {&TEmailMetaData::BccList, QStringLiteral("c@x.example\r\nRCPT TO:<evil@bad.example>")}};
  for (const auto &[list, text] : cases) {
    // Each case starts from a fresh copy, so an address refused in one case is not still there in
    // the next and cannot cause its error.
    TEmailMetaData r = record;
    (r.*list) << text;
    try {
      mail::BuildMessage(r);
      ADD_FAILURE() << "accepted " << text.toStdString();
    } catch (const MailError &e) {
      // The error has to quote the refused address. It is looked for in its cleaned form, because
      // the third case holds a line break.
      EXPECT_TRUE(e.Text().contains(mail::CleanHeaderValue(text).trimmed())) << e.Text().toStdString();
    }
  }
  record.FromAddress.clear();
  EXPECT_THROW(mail::BuildMessage(record), MailError);
  // The sender is made valid again, so the missing attachment is the one thing left that can make
  // the build throw.
  record.FromAddress = QStringLiteral("office@agency.example");
  record.Attachments = {dir.path() + QStringLiteral("/missing.pdf")};
  EXPECT_THROW(mail::BuildMessage(record), MailError);
}

TEST_F(MimeMessageTest, AReadyMessageGetsTheRecordsSenderRecipientsAndAttachments) {
  MimeMessage ready;
  GMimePart *html = g_mime_part_new_with_type("text", "html");
  // 9 is the length of the markup without its closing zero byte: 3 + 2 + 4.
  GMimeStream *s = g_mime_stream_mem_new_with_buffer("<p>Hi</p>", 9);
  GMimeDataWrapper *w = g_mime_data_wrapper_new_with_stream(s, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(html, w);
  // Each GMime object holds its own reference to what it was given: the wrapper to the stream, the
  // part to the wrapper, the message to the part. The unrefs here and below give back the
  // references made in this test, so the message ends up as the owner.
  g_object_unref(w);
  g_object_unref(s);
  g_mime_message_set_mime_part(ready.gmime(), GMIME_OBJECT(html));
  g_object_unref(html);
  // The record holds a plain pointer, so ready must live until BuildMessage is done with it.
  record.ReadyMessage = &ready;
  record.Attachments = {writeFile(QStringLiteral("a.pdf"), "%PDF-1.4")};
  const MimeMessage built = mail::BuildMessage(record);
  EXPECT_EQ(built.gmime(), ready.gmime()) << "the ready message is the one sent";
  // Checked on ready itself: the message is changed in place, and its HTML part now sits below a
  // new multipart/mixed beside the attachment.
  EXPECT_EQ(test::partTree(ready), (QStringList{"multipart/mixed", "text/html", "application/pdf"}));
  EXPECT_EQ(mail::EnvelopeOf(ready).Recipients, QStringList{"ann@buyer.example"});
}

}  // namespace
