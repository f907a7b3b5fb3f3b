// The TXT gateways: e-mail to SMS through the mail core, and HTTP POST by Qt Network.
#include "mail/TxtGateway.h"

#include "common/INISettingsEmail.h"
#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "common/SettingsSecrets.h"
#include "mail/MimeMessage.h"
#include "mail/SmtpTransport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <thread>

namespace kivo {

// Turns a number as typed into the form the gateway receives. "(021) 123-4567" is first reduced to
// "0211234567" and then becomes "+64211234567". A number without any digit or plus sign comes back
// empty, so the caller gets no separate error.
QString FullMobileNumber(const QString &mobile) {
  QString kept;
  // The explicit ranges admit ASCII digits only; QChar::isDigit would also let digits of other
  // scripts through. A plus sign is kept wherever it stands, not just in front.
  for (const QChar c : mobile)
    if ((c >= u'0' && c <= u'9') || c == u'+')
      kept += c;
  // The prefix is tested on the cleaned number, so brackets or blanks before the 0 don't hide it.
  // mid(1) drops the national 0 that the country code replaces. A number already starting "+64" is
  // left as it is.
  if (kept.startsWith(QLatin1String("02")))
    return QStringLiteral("+64") + kept.mid(1);
  return kept;
}

int TxtMessageLength(const QString &text) {
  // Splitting "" gives one empty line, which would count 2 below, so the empty text is answered
  // first.
  if (text.isEmpty())
    return 0;
  QStringList lines = text.split(u'\n');
  if (lines.size() > 1 && lines.last().isEmpty())
    lines.removeLast();  // a final line end closes the last line; it starts no new one
  // "a\nbc\n" splits into "a", "bc" and "", the last is dropped, and the sum is 3 + 4 = 7. A lone
  // "\n" counts 2. size() counts UTF-16 units, so a character outside the basic plane adds 2.
  int length = 0;
  for (const QString &line : std::as_const(lines))
    length += int(line.size()) + 2;
  return length;
}

namespace txt {

namespace {

const QString kTxt = QStringLiteral("TXT");

// Supplies {digits}: "+64211234567" gives "64211234567", without the plus sign that {number}
// keeps.
QString digitsOf(const QString &number) {
  QString d;
  for (const QChar c : number)
    if (c >= u'0' && c <= u'9')
      d += c;
  return d;
}

QString substitute(QString value, const QString &number, const QString &text) {
  // One pass over the placeholders: text put in is never searched again.
  QString out;
  qsizetype i = 0;
  // Each pass moves i on by a whole placeholder or by one character, so the loop ends for any
  // template. Near the end mid() returns a shorter string, which simply fails to match.
  while (i < value.size()) {
    bool done = false;
    for (const auto &[key, replacement] :
         {std::pair{QStringLiteral("{number}"), number}, std::pair{QStringLiteral("{digits}"), digitsOf(number)},
          std::pair{QStringLiteral("{text}"), text}})
      if (value.mid(i, key.size()) == key) {
        out += replacement;
        i += key.size();
        done = true;
        break;
      }
    // A brace that opens none of the three placeholders is ordinary text: "{x}" comes out
    // unchanged.
    if (!done)
      out += value[i++];
  }
  return out;
}

// Decides from the written host alone, with no name lookup: "localhost" or a literal loopback
// address such as 127.0.0.1. Any other host name makes a null QHostAddress and is refused, even if
// it would resolve to this machine.
bool isLoopback(const QUrl &url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// These words are stored in the ini file and compared again in LoadGatewaySettings, so a change
// here needs the same change there.
QString kindText(GatewayKind kind) {
  switch (kind) {
  case GatewayKind::Email: return QStringLiteral("Email");
  case GatewayKind::Http: return QStringLiteral("HTTP");
  default: return QStringLiteral("None");
  }
}

// ---- E-mail to SMS

class EmailSender final : public Sender {
public:
  // The account is read from the settings once, here. A sender kept while Email Options change
  // goes on using the old server and password.
  explicit EmailSender(const GatewaySettings &settings)
      : m_settings(settings),
        m_smtp(mail::AccountFromSettings(kivoIni().Email().SmtpServer_Handled(), kivoIni().Email().UserID_Handled(),
                                         kivoIni().Email().Password_Handled())) {}
  ~EmailSender() override { m_smtp.Disconnect(); }

  Result Send(const QString &number, const QString &text) override {
    const QString address = AddressFor(m_settings.EmailTemplate, number);
    if (address.isEmpty())
      return {false, QStringLiteral("The number \"%1\" makes no e-mail address of the TXT gateway's \"%2\"")
                         .arg(number, m_settings.EmailTemplate)};
    TEmailMetaData record;
    record.FromAddress = kivoIni().Email().GetAddress();
    record.ToList = {address};
    record.Body = text.split(u'\n');
    mail::SmtpResult r;
    // A missing From Address is thrown so that it leaves by the same catch as a MailError raised
    // while the message is built; either way the user gets the text in Result.Error.
    try {
      if (record.FromAddress.trimmed().isEmpty())
        throw MailError(QStringLiteral("No From Address is set in Email Options"));
      const MimeMessage message = mail::BuildMessage(record);
      const mail::Envelope envelope = mail::EnvelopeOf(message);
      const QByteArray bytes = message.ToBytes(BccHeader::Hidden);
      r = sendAway(envelope, bytes);
    } catch (const MailError &e) {
      return {false, e.Text()};
    }
    // Every outcome but Sent is reported as not sent, Unknown included. In that case the message
    // may still have arrived, which the error text says, so a caller should not resend without
    // asking.
    return {r.ok(), r.ok() ? QString() : r.Error};
  }

private:
  // SMTP on a worker thread while this thread's events run (the please-wait window stays live).
  mail::SmtpResult sendAway(const mail::Envelope &envelope, const QByteArray &bytes) {
    // Without an application object there are no events to keep running, so the message is sent
    // directly on this thread.
    if (!QCoreApplication::instance())
      return m_smtp.Send(envelope, bytes);
    QEventLoop loop;
    mail::SmtpResult result;
    // The lambda uses this function's locals by reference, which holds only because of the join
    // below. An exception must not leave it: the catch in Send sees its own thread alone, and one
    // escaping a std::thread ends the program.
    std::thread worker([&] {
      result = m_smtp.Send(envelope, bytes);
      // The quit is queued to the loop's thread. If Send fails before exec() has started, the
      // event waits and still ends the loop; a direct quit() at that moment would be lost.
      QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    // Waits for the worker to end before result is read and the captured locals go out of scope.
    // It also covers a loop that was ended early by something else, such as the application
    // closing.
    worker.join();
    return result;
  }

  GatewaySettings m_settings;
  mail::SmtpTransport m_smtp;
};

// ---- HTTP POST

class HttpSender final : public Sender {
public:
  explicit HttpSender(const GatewaySettings &settings) : m_settings(settings) {}

  Result Send(const QString &number, const QString &text) override {
    QNetworkRequest request{QUrl(m_settings.Url)};
    // A redirect could carry the credential elsewhere: any 3xx is a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt takes milliseconds and treats 0 as no timeout at all, hence the lower limit of one
    // second. The time counts while no bytes move, not over the whole exchange.
    request.setTransferTimeout(qMax(1, m_settings.TimeoutSeconds) * 1000);
    if (m_settings.Auth == AuthKind::Basic)
      request.setRawHeader("Authorization",
                           "Basic " + (m_settings.User + u':' + m_settings.Secret).toUtf8().toBase64());
    else if (m_settings.Auth == AuthKind::Bearer)
      request.setRawHeader("Authorization", "Bearer " + m_settings.Secret.toUtf8());
    const QList<Field> fields = FieldsFor(m_settings.FieldTemplate, number, text);
    QByteArray body;
    // The two formats differ on a repeated field name: a JSON object keeps the last value only,
    // while the form body sends both pairs in template order. JSON values are sent as strings,
    // numbers too.
    if (m_settings.Format == BodyFormat::Json) {
      QJsonObject o;
      for (const Field &f : fields)
        o.insert(f.Name, f.Value);
      body = QJsonDocument(o).toJson(QJsonDocument::Compact);
      request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    } else {
      // Percent-encoding matters for the number: a bare "+" in form data is read as a blank, so
      // "+64211234567" goes out as "%2B64211234567".
      QByteArrayList pairs;
      for (const Field &f : fields)
        pairs << QUrl::toPercentEncoding(f.Name) + '=' + QUrl::toPercentEncoding(f.Value);
      body = pairs.join('&');
      request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    }

    QNetworkReply *reply = m_network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP reply the attribute is missing and toInt() gives 0, which the checks below
    // take as not reached.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    // The cut at 200 bytes is for the error text only; the SuccessText check further down searches
    // the whole answer.
    const QString shortAnswer = QString::fromUtf8(answer.left(200)).simplified();
    // Tested before the status, because a timed-out request usually has status 0 and would
    // otherwise be reported as unreachable. Nothing here aborts the reply, so a cancelled one
    // means the transfer timeout.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
      return {false, QStringLiteral("The TXT gateway did not answer within %1 seconds").arg(m_settings.TimeoutSeconds)};
    if (status == 0)
      return {false, QStringLiteral("The TXT gateway could not be reached: %1").arg(errorText)};
    // Redirects end here as well, since they aren't followed. The answer is put in by the last
    // arg(), so a "%1" inside the provider's text is not taken for a place to fill.
    if (status < 200 || status > 299)
      return {false, QStringLiteral("The TXT gateway refused the message (%1): %2").arg(status).arg(shortAnswer)};
    if (!m_settings.SuccessText.isEmpty() && !QString::fromUtf8(answer).contains(m_settings.SuccessText))
      return {false, QStringLiteral("The TXT gateway did not confirm the message: %1").arg(shortAnswer)};
    return {true, QString()};
  }

private:
  GatewaySettings m_settings;
  QNetworkAccessManager m_network;
};

}  // namespace

GatewaySettings LoadGatewaySettings() {
  IniFile &ini = kivoIni();
  GatewaySettings s;
  const QString kind = ini.readString(kTxt, QStringLiteral("Gateway")).trimmed();
  // A missing or unknown word falls through to None, which GatewayProblem then refuses with a hint
  // to choose a gateway.
  s.Kind = kind.compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0  ? GatewayKind::Email
           : kind.compare(QLatin1String("HTTP"), Qt::CaseInsensitive) == 0 ? GatewayKind::Http
                                                                           : GatewayKind::None;
  s.EmailTemplate = ini.readString(kTxt, QStringLiteral("EmailTemplate")).trimmed();
  s.Url = ini.readString(kTxt, QStringLiteral("URL")).trimmed();
  // The fallback is the default already held by the new GatewaySettings, so the standard template
  // is written in one place, the struct.
  s.FieldTemplate = ini.readString(kTxt, QStringLiteral("Fields"), s.FieldTemplate);
  s.Format = ini.readString(kTxt, QStringLiteral("Format")).compare(QLatin1String("JSON"), Qt::CaseInsensitive) == 0
                 ? BodyFormat::Json
                 : BodyFormat::Form;
  const QString auth = ini.readString(kTxt, QStringLiteral("Auth")).trimmed();
  s.Auth = auth.compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0    ? AuthKind::Basic
           : auth.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) == 0 ? AuthKind::Bearer
                                                                             : AuthKind::None;
  s.User = ini.readString(kTxt, QStringLiteral("User"));
  // The lambda passes on whether decryption worked, so that a secret that can't be read differs
  // from one that is empty.
  s.Secret = ReadSettingsSecret(ini, kTxt, QStringLiteral("Secret"), [](const QString &stored) {
    bool ok = false;
    const QString plain = DecryptFromHexString(stored, &ok);
    return StoredSecret{plain, ok};
  });
  s.SuccessText = ini.readString(kTxt, QStringLiteral("SuccessText"));
  // Out-of-range values are pulled in, not refused: 0 becomes 1 and 900 becomes 600. A missing
  // entry gives 30.
  s.TimeoutSeconds = qBound(1, ini.readInteger(kTxt, QStringLiteral("TimeoutSeconds"), 30), 600);
  return s;
}

void SaveGatewaySettings(const GatewaySettings &s) {
  IniFile &ini = kivoIni();
  ini.writeString(kTxt, QStringLiteral("Gateway"), kindText(s.Kind));
  ini.writeString(kTxt, QStringLiteral("EmailTemplate"), s.EmailTemplate.trimmed());
  ini.writeString(kTxt, QStringLiteral("URL"), s.Url.trimmed());
  ini.writeString(kTxt, QStringLiteral("Fields"), s.FieldTemplate);
  ini.writeString(kTxt, QStringLiteral("Format"),
                  s.Format == BodyFormat::Json ? QStringLiteral("JSON") : QStringLiteral("Form"));
  ini.writeString(kTxt, QStringLiteral("Auth"),
                  s.Auth == AuthKind::Basic    ? QStringLiteral("Basic")
                  : s.Auth == AuthKind::Bearer ? QStringLiteral("Bearer")
                                               : QStringLiteral("None"));
  ini.writeString(kTxt, QStringLiteral("User"), s.User);
  WriteSettingsSecret(ini, kTxt, QStringLiteral("Secret"), s.Secret, &EncryptToHexString);
  ini.writeString(kTxt, QStringLiteral("SuccessText"), s.SuccessText);
  ini.writeInteger(kTxt, QStringLiteral("TimeoutSeconds"), s.TimeoutSeconds);
}

QString GatewayProblem(const GatewaySettings &s) {
  switch (s.Kind) {
  case GatewayKind::None:
    return QStringLiteral("No TXT gateway is set up: choose one with \"TXT Gateway\" before sending");
  case GatewayKind::Email:
    // Its addresses are the mail core's to read: without that module none would pass.
    if (const QString problem = mail::MailModuleProblem(); !problem.isEmpty())
      return problem;
    // The template is tried with a sample number in the form FullMobileNumber produces, through
    // the same function EmailSender uses, so a template accepted here works for an ordinary
    // number.
    if (AddressFor(s.EmailTemplate, QStringLiteral("+64211234567")).isEmpty())
      return QStringLiteral(
                 "The TXT gateway's address template \"%1\" does not make an e-mail address (for "
                 "example {digits}@sms.example)")
          .arg(s.EmailTemplate);
    return {};
  case GatewayKind::Http: {
    const QUrl url(s.Url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
      return QStringLiteral("The TXT gateway's address \"%1\" is not a web address").arg(s.Url);
    if (!url.userInfo().isEmpty())
      return QStringLiteral(
          "The TXT gateway's address must not hold a user or password: set them as its "
          "credential");
    const QString scheme = url.scheme().toLower();
    // Plain http would carry the credential and the message unencrypted, so it is accepted only
    // when the request stays on this machine.
    if (scheme != u"https" && !(scheme == u"http" && isLoopback(url)))
      return QStringLiteral("The TXT gateway's address must begin with https://");
    // Empty values are enough for this test, as FieldsFor drops a field for its missing name and
    // not for its value.
    if (FieldsFor(s.FieldTemplate, {}, {}).isEmpty())
      return QStringLiteral("The TXT gateway has no fields to send");
    return {};
  }
  }
  return {};
}

QList<Field> FieldsFor(const QString &fieldTemplate, const QString &number, const QString &text) {
  QList<Field> fields;
  for (const QString &pair : fieldTemplate.split(u'&', Qt::SkipEmptyParts)) {
    // Only the first "=" divides: "q=a=b" is the field q with the value "a=b". A part without "="
    // is sent with an empty value, and one without a name, such as "=x", is dropped.
    const qsizetype eq = pair.indexOf(u'=');
    const QString name = (eq < 0 ? pair : pair.left(eq)).trimmed();
    if (name.isEmpty())
      continue;
    fields << Field{name, eq < 0 ? QString() : substitute(pair.mid(eq + 1), number, text)};
  }
  return fields;
}

// A template without a number placeholder is refused, as it would send every message to one and
// the same address. {text} is replaced by nothing here.
QString AddressFor(const QString &emailTemplate, const QString &number) {
  if (!emailTemplate.contains(QLatin1String("{digits}")) && !emailTemplate.contains(QLatin1String("{number}")))
    return {};
  const QString address = substitute(emailTemplate.trimmed(), number, QString());
  const std::optional<mail::Mailbox> box = mail::ParseMailbox(address);
  // A result with a display name, as from "Desk <{digits}@sms.example>", is refused too: the
  // template must make a bare address.
  return box && box->Name.isEmpty() ? box->Address : QString();
}

std::unique_ptr<Sender> MakeSender(const GatewaySettings &settings) {
  if (!GatewayProblem(settings).isEmpty())
    return nullptr;
  if (settings.Kind == GatewayKind::Email)
    return std::make_unique<EmailSender>(settings);
  // None has already been turned away by GatewayProblem, so what is left here is Http. A new kind
  // needs its own branch above this line.
  return std::make_unique<HttpSender>(settings);
}

}  // namespace txt
}  // namespace kivo
