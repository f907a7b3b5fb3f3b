// TXT (SMS) messages without widgets: the number a message goes to, its length as the screen
// counts it, and the gateway that sends it, set in "kivo.ini" [TXT]:
//   - "Email": e-mail to SMS, an address template such as "{digits}@sms.example" sent through
//     the mail core with the workstation's account;
//   - "HTTP": a POST by Qt Network to the provider's https address (http only to this machine),
//     the fields made from a template such as "to={number}&message={text}", split into fields
//     before the values go in, sent form-encoded or as JSON, with a basic or bearer credential
//     kept in the keyring like the SMTP password and never logged or put into the address.
//
//   auto sender = txt::MakeSender(txt::LoadGatewaySettings());   // nullptr: no gateway
//   const txt::Result r = sender->Send(FullMobileNumber(mobile), text);
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kivo {

// The number to send to: only "0123456789+" of the stored number, in order; a national New
// Zealand mobile number (beginning "02") becomes international ("+642...").
QString FullMobileNumber(const QString &mobile);
// A message's length as the TXT screen counts it: every line with a CR LF after it, the last
// included; "" counts 0.
int TxtMessageLength(const QString &text);

namespace txt {

enum class GatewayKind { None, Email, Http };
enum class BodyFormat { Form, Json };
enum class AuthKind { None, Basic, Bearer };

struct GatewaySettings {
  GatewayKind Kind = GatewayKind::None;
  // E-mail to SMS: {digits} is the number's digits, {number} the number with its "+".
  QString EmailTemplate;
  // HTTP.
  QString Url;
  QString FieldTemplate = QStringLiteral("to={number}&message={text}");
  BodyFormat Format = BodyFormat::Form;
  AuthKind Auth = AuthKind::None;
  QString User;    // the basic credential's user
  QString Secret;  // the basic password or the bearer token
  // When not empty, a reply counts as accepted only when its body contains this text.
  QString SuccessText;
  int TimeoutSeconds = 30;
  bool operator==(const GatewaySettings &) const = default;
};

GatewaySettings LoadGatewaySettings();
void SaveGatewaySettings(const GatewaySettings &settings);
// Why the settings cannot send (shown on the send buttons' message); empty when they can.
QString GatewayProblem(const GatewaySettings &settings);

// One field of the HTTP body: the template is split at "&" and "=" first, then {number},
// {digits} and {text} are put into the values, so a text holding "&" or "=" stays in its field.
struct Field {
  QString Name;
  QString Value;
  bool operator==(const Field &) const = default;
};
QList<Field> FieldsFor(const QString &fieldTemplate, const QString &number, const QString &text);
// The e-mail address of a number; empty when the template makes no single mailbox of it.
QString AddressFor(const QString &emailTemplate, const QString &number);

struct Result {
  bool Sent = false;
  QString Error;  // what the user is shown when not sent
};

// Sends one message at a time, waiting for the gateway's answer while the caller's events run.
class Sender {
public:
  virtual ~Sender() = default;
  virtual Result Send(const QString &number, const QString &text) = 0;
};

// The sender of the settings; nullptr when GatewayProblem is not empty.
std::unique_ptr<Sender> MakeSender(const GatewaySettings &settings);

}  // namespace txt
}  // namespace kivo
