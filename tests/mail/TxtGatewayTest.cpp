// The TXT gateway layer: numbers, lengths, the field template split before the values go in, the
// settings with their scrambled credential, HTTP POST to a loopback server (form and JSON, basic
// and bearer, a 500, no success text, a time-out) and e-mail to SMS through a loopback SMTP server.
#include "LoopbackSmtpServer.h"
#include "RecordingHttpServer.h"
#include "SecretStoreStandIn.h"
#include "TempSettings.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/SettingsSecrets.h"
#include "db/ModuleLoader.h"
#include "mail/MimeMessage.h"
#include "mail/TxtGateway.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// One number as it is stored and as it should be sent. Both are UTF-8 and are converted in the
// test.
struct NumberCase {
  const char *name;
  const char *stored;
  const char *full;
};

class FullMobileNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FullMobileNumberTest, KeepsDigitsAndPlusAndMakesNationalMobilesInternational) {
  EXPECT_EQ(FullMobileNumber(QString::fromUtf8(GetParam().stored)), QString::fromUtf8(GetParam().full));
}

// In the first row the blanks go and +64 takes the place of the leading 0: 021 123 4567 becomes
// +64211234567. The 09 number loses its brackets and blanks but gets no country code.
INSTANTIATE_TEST_SUITE_P(Txt, FullMobileNumberTest,
                         ::testing::Values(NumberCase{"National021", "021 123 4567", "+64211234567"},
                                           NumberCase{"AlreadyInternational", "+64 21 123-4567", "+64211234567"},
                                           NumberCase{"Auckland09KeepsItsDigits", "(09) 555 1234", "095551234"},
                                           NumberCase{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<NumberCase> &row) { return std::string(row.param.name); });

// A line counts its characters plus two for the line end, also when the text does not end in a
// line break. "Hi\nthere" is 2 + 2 + 5 + 2 = 11, and a final line break starts no further line, so
// "Hi\n" stays at 4. An empty text has no line and counts 0.
TEST(TxtMessageLength, EveryLineCountsItsLineEnd) {
  EXPECT_EQ(TxtMessageLength(""), 0);
  EXPECT_EQ(TxtMessageLength("Hi"), 4);
  EXPECT_EQ(TxtMessageLength("Hi\n"), 4);
  EXPECT_EQ(TxtMessageLength("Hi\nthere"), 11);
  EXPECT_EQ(TxtMessageLength(QString(158, u'x')), 160);
}

// The template is cut at & and = first, and the placeholders are filled in afterwards. In the
// other order the & and = of "Tea & cake={number}?" would cut the message and add a field of their
// own.
TEST(TxtFields, TheTemplateIsSplitBeforeTheValuesGoIn) {
  const QList<txt::Field> fields =
      txt::FieldsFor("to={number}&message={text}&from=Agency", "+64211234567", "Tea & cake={number}?");
  ASSERT_EQ(fields.size(), 3);
  EXPECT_EQ(fields[0], (txt::Field{"to", "+64211234567"}));
  // The text is put in once and never searched again: its "{number}" stays as typed.
  EXPECT_EQ(fields[1], (txt::Field{"message", "Tea & cake={number}?"}));
  EXPECT_EQ(fields[2], (txt::Field{"from", "Agency"}));
}

// {digits} is the number without its plus sign. The filled-in template must then be exactly one
// mailbox; two addresses, a text without @ or a line break give an empty string, which callers
// have to take as a refusal.
TEST(TxtAddress, TheTemplateMustMakeOneMailbox) {
  EXPECT_EQ(txt::AddressFor("{digits}@sms.example", "+64211234567"), "64211234567@sms.example");
  EXPECT_EQ(txt::AddressFor("{digits}@sms.example, boss@agency.example", "+64211234567"), "");
  EXPECT_EQ(txt::AddressFor("sms.example", "+64211234567"), "");
  EXPECT_EQ(txt::AddressFor("{digits}@sms.example\r\nBcc: x@y.example", "021"), "");
}

// Starts with settings that work: an HTTP gateway at the recording server, which answers 200.
// Tests alter the settings or the replies and then go through send(), which makes a new sender
// from the settings as they are at that moment.
class TxtGatewayTest : public ::testing::Test {
protected:
  void SetUp() override {
    http.replies = {{200, "queued"}};
    settings.Kind = txt::GatewayKind::Http;
    settings.Url = http.url("/sms");
    settings.TimeoutSeconds = 5;
  }
  // MakeSender gives null when the settings cannot be used. The problem then comes back behind "no
  // sender: ", so a test can tell settings that were turned down from a sender that tried and
  // failed.
  txt::Result send(const QString &number, const QString &text) {
    auto sender = txt::MakeSender(settings);
    if (!sender)
      return {false, "no sender: " + txt::GatewayProblem(settings)};
    return sender->Send(number, text);
  }
  // Declared first, so it is set up before the server and the settings and torn down after them.
  test::TempSettings temp;
  test::RecordingHttpServer http;
  txt::GatewaySettings settings;
};

TEST_F(TxtGatewayTest, SettingsRoundTripWithTheSecretScrambled) {
  settings.Auth = txt::AuthKind::Bearer;
  settings.Secret = "tok-En/123";
  settings.Format = txt::BodyFormat::Json;
  settings.SuccessText = "queued";
  settings.FieldTemplate = "number={digits}&body={text}";
  // Saved and read back through the INI settings; the comparison covers the whole struct, not just
  // the secret.
  txt::SaveGatewaySettings(settings);
  EXPECT_EQ(txt::LoadGatewaySettings(), settings);
  EXPECT_FALSE(kivoIni().readString("TXT", "Secret").contains("tok-En")) << "never stored as typed";
  EXPECT_EQ(kivoIni().readString("TXT", "Gateway"), "HTTP");
  EXPECT_EQ(txt::LoadGatewaySettings().Kind, txt::GatewayKind::Http);
  // An empty Gateway entry reads as None, although the other saved entries are still there.
  kivoIni().writeString("TXT", "Gateway", "");
  EXPECT_EQ(txt::LoadGatewaySettings().Kind, txt::GatewayKind::None);
}

// An older copy's scrambled secret moves into the keyring at the first read; a saved one goes
// there only.
TEST_F(TxtGatewayTest, TheSecretLivesInTheKeyringAndAnOlderCopysMovesThere) {
  test::ScopedKeyring keyring;
  const QString secretKey = SettingsSecretKey(kivoIni(), "TXT", "Secret");
  kivoIni().writeString("TXT", "Gateway", "HTTP");
  // Lays down the older form by hand: the scrambled secret in the INI file, with nothing in the
  // keyring yet.
  kivoIni().writeString("TXT", "Secret", EncryptToHexString("old-Tok 5"));
  // This read does the move as a side effect, so it must come before the checks on the keyring and
  // on the INI entry.
  EXPECT_EQ(txt::LoadGatewaySettings().Secret, "old-Tok 5");
  EXPECT_EQ(keyring->entries.value(secretKey), "old-Tok 5");
  EXPECT_FALSE(kivoIni().valueExists("TXT", "Secret"));
  // The INI entry is gone by now, so this second read can have the secret from the keyring alone.
  EXPECT_EQ(txt::LoadGatewaySettings().Secret, "old-Tok 5");
  settings.Secret = "new-Tok 6";
  txt::SaveGatewaySettings(settings);
  EXPECT_EQ(keyring->entries.value(secretKey), "new-Tok 6");
  EXPECT_FALSE(kivoIni().valueExists("TXT", "Secret"));
  EXPECT_EQ(txt::LoadGatewaySettings(), settings);
}

TEST_F(TxtGatewayTest, AddressesThatCannotBeUsedAreRefusedBeforeAnythingIsSent) {
  // Each address fails for one reason. The second has the right scheme but carries credentials,
  // and the ftp row shows that a loopback host does not excuse a wrong scheme.
  struct {
    QString url;
    const char *problem;
  } rows[] = {{"http://sms.example/send", "must begin with https://"},
              {"https://user:pw@sms.example/send", "must not hold a user or password"},
              {"ftp://127.0.0.1/send", "must begin with https://"},
              {"not a url", "is not a web address"}};
  for (const auto &row : rows) {
    settings.Url = row.url;
    EXPECT_TRUE(txt::GatewayProblem(settings).contains(row.problem)) << row.url.toStdString();
    // No sender is made at all, so nothing exists that could send to the refused address.
    EXPECT_EQ(txt::MakeSender(settings), nullptr);
  }
  // The same settings with a plain https address have no problem, which shows that the address
  // alone caused the refusals above.
  settings.Url = "https://sms.example/send";
  EXPECT_TRUE(txt::GatewayProblem(settings).isEmpty());
  settings.Kind = txt::GatewayKind::None;
  EXPECT_TRUE(txt::GatewayProblem(settings).startsWith("No TXT gateway is set up"));
}

TEST_F(TxtGatewayTest, AFormPostCarriesEachFieldWithTheBasicCredentialInItsHeader) {
  settings.Auth = txt::AuthKind::Basic;
  settings.User = "agency";
  settings.Secret = "s3cret";
  const txt::Result r = send("+64211234567", "Open home & BBQ = fun");
  ASSERT_TRUE(r.Sent) << r.Error.toStdString();
  ASSERT_EQ(http.requests.size(), 1);
  const auto &req = http.requests[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/sms");
  EXPECT_EQ(req.headers.value("content-type"), "application/x-www-form-urlencoded");
  // Basic authentication is the user and the secret joined by a colon, then Base64.
  EXPECT_EQ(req.headers.value("authorization"), "Basic " + QByteArray("agency:s3cret").toBase64());
  const QUrlQuery form(QString::fromUtf8(req.body));
  // Exactly two fields: had the & or the = of the message gone out unescaped, the body would be
  // split in other places.
  ASSERT_EQ(form.queryItems().size(), 2) << req.body.toStdString();
  // FullyDecoded turns %2B back into the plus of the number. QUrlQuery leaves a bare + as it is,
  // so a blank sent as + would fail the next comparison; it has to arrive as %20.
  EXPECT_EQ(form.queryItemValue("to", QUrl::FullyDecoded), "+64211234567");
  EXPECT_EQ(form.queryItemValue("message", QUrl::FullyDecoded), "Open home & BBQ = fun");
}

TEST_F(TxtGatewayTest, AJsonPostWithABearerToken) {
  settings.Format = txt::BodyFormat::Json;
  settings.Auth = txt::AuthKind::Bearer;
  settings.Secret = "tok";
  ASSERT_TRUE(send("+64211234567", "Hi \"there\"").Sent);
  // value(0) gives an empty request if none was recorded, and the const reference keeps that
  // temporary alive to the end of the test.
  const auto &req = http.requests.value(0);
  EXPECT_EQ(req.headers.value("authorization"), "Bearer tok");
  const QJsonObject o = QJsonDocument::fromJson(req.body).object();
  EXPECT_EQ(o.value("to").toString(), "+64211234567");
  EXPECT_EQ(o.value("message").toString(), "Hi \"there\"");
}

// Three replies that are not an acceptance: an error status, a 200 whose body lacks the success
// text, and a redirect. The first two errors quote the gateway's own answer, so the user sees its
// reason.
TEST_F(TxtGatewayTest, OnlyAnAcceptedMessageCountsAsSent) {
  http.replies = {{500, "gateway busy"}};
  txt::Result r = send("+64211234567", "Hi");
  EXPECT_FALSE(r.Sent);
  EXPECT_EQ(r.Error, "The TXT gateway refused the message (500): gateway busy");

  http.replies = {{200, "ERROR: no credit"}};
  settings.SuccessText = "queued";
  r = send("+64211234567", "Hi");
  EXPECT_FALSE(r.Sent);
  EXPECT_TRUE(r.Error.startsWith("The TXT gateway did not confirm the message: ERROR: no credit"));

  http.replies = {{302, ""}};
  // Cleared so that the status alone decides; with "queued" still set, the empty body would fail
  // for that reason instead.
  settings.SuccessText.clear();
  EXPECT_FALSE(send("+64211234567", "Hi").Sent) << "a redirect is no acceptance";
}

TEST_F(TxtGatewayTest, AGatewayThatNeverAnswersTimesOut) {
  http.replies = {{200, "", true}};
  // Cut from the fixture's 5 seconds so that the test waits about one. The error text quotes the
  // configured number.
  settings.TimeoutSeconds = 1;
  const txt::Result r = send("+64211234567", "Hi");
  EXPECT_FALSE(r.Sent);
  EXPECT_EQ(r.Error, "The TXT gateway did not answer within 1 seconds");
}

TEST_F(TxtGatewayTest, EmailToSmsGoesThroughTheMailCoreToTheNumbersAddress) {
  test::LoopbackSmtpServer smtp;
  ASSERT_TRUE(smtp.start({"--security", "none"})) << smtp.problem().toStdString();
  // Has to match how the server was started: neither side uses encryption.
  kivoIni().writeString("Email", "Security", "None");
  kivoIni().Email().SetSmtpServer(smtp.hostAndPort());
  kivoIni().Email().SetAddress("office@agency.example");
  settings.Kind = txt::GatewayKind::Email;
  settings.EmailTemplate = "{digits}@sms.example";
  const txt::Result r = send("+64211234567", "Open home Saturday\nSee you");
  ASSERT_TRUE(r.Sent) << r.Error.toStdString();
  const auto stored = smtp.messages();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].MailFrom, "office@agency.example");
  // The recipient is made from the template: +64211234567 loses its plus and becomes the part
  // before the @.
  EXPECT_EQ(stored[0].Recipients, QStringList({"64211234567@sms.example"}));
  // The message was typed with a bare LF; mail text needs CR LF.
  EXPECT_TRUE(stored[0].Data.contains("Open home Saturday\r\nSee you"));

  test::LoopbackSmtpServer refusing;
  ASSERT_TRUE(refusing.start({"--security", "none", "--refuse", "64211234567@sms.example"}));
  // The mail settings now point to the second server, which turns this recipient down. The error
  // must name the refused address.
  kivoIni().Email().SetSmtpServer(refusing.hostAndPort());
  const txt::Result refused = send("+64211234567", "Hi");
  EXPECT_FALSE(refused.Sent);
  EXPECT_TRUE(refused.Error.startsWith("Invalid recipient <64211234567@sms.example>")) << refused.Error.toStdString();
}

// The e-mail gateway's addresses are made by the mail core, the module kivo_mime's: without it the
// gateway names the module (not its template) and nothing is sent.
TEST_F(TxtGatewayTest, WithoutTheMailModuleTheEmailGatewayNamesItAndSendsNothing) {
  test::LoopbackSmtpServer smtp;
  ASSERT_TRUE(smtp.start({"--security", "none"})) << smtp.problem().toStdString();
  kivoIni().writeString("Email", "Security", "None");
  kivoIni().Email().SetSmtpServer(smtp.hostAndPort());
  kivoIni().Email().SetAddress("office@agency.example");
  settings.Kind = txt::GatewayKind::Email;
  settings.EmailTemplate = "{digits}@sms.example";
  QTemporaryDir nowhere;
  // An empty folder becomes the only place where modules are looked for, so kivo_mime cannot be
  // found.
  SetOnDemandModuleFolders({nowhere.path()});
  // The folder list is not part of the fixture, so it would stay in force for later tests in the
  // same process. The guard puts the default back however the test ends.
  auto defaultFolders = qScopeGuard([] { SetOnDemandModuleFolders({}); });
  EXPECT_EQ(txt::GatewayProblem(settings), "The module kivo_mime is not installed.");
  const txt::Result r = send("+64211234567", "Open home Saturday");
  EXPECT_FALSE(r.Sent);
  EXPECT_EQ(r.Error, "no sender: The module kivo_mime is not installed.");
  EXPECT_TRUE(smtp.messages().isEmpty());

  // The second half needs the default folders now and not at the end of the test, so the guard is
  // called off and the reset done by hand.
  defaultFolders.dismiss();
  SetOnDemandModuleFolders({});
  EXPECT_EQ(txt::GatewayProblem(settings), "");
  EXPECT_TRUE(send("+64211234567", "Open home Saturday").Sent);
  // One message in total: the second send arrived, and the refused one left nothing behind.
  EXPECT_EQ(smtp.messages().size(), 1);
}

}  // namespace
