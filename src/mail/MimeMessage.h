// MIME messages (GMime underneath, loaded from the module kivo_mime at the first message made,
// read or checked): building one from an e-mail record, checking addresses, and the message's
// text for SMTP or for an ".eml" file. Without the module each of those raises MailError naming
// it ("The module kivo_mime is not installed."), before anything is built or sent.
//
//   MimeMessage m = BuildMessage(record);         // throws MailError naming a bad address or file
//   QByteArray wire = m.ToBytes(BccHeader::Hidden);
//   mail::Envelope e = EnvelopeOf(m);            // MAIL FROM and RCPT TO, from parsed mailboxes only
#pragma once

#include "common/EmailMetaData.h"
#include "db/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

typedef struct _GMimeMessage GMimeMessage;

namespace kivo {

// A failure of building or sending a mail; what(), message() and Text() carry the message shown
// to the user, detail() what the mail server or library said beyond it.
class MailError : public Error {
public:
  explicit MailError(const QString &text, QString detail = QString()) : Error(text, std::move(detail)) {}
  QString Text() const { return message(); }
};

enum class BccHeader { Hidden, Kept };

// A MIME message; owns a reference to its GMime object.
class MimeMessage {
public:
  MimeMessage();  // empty, no headers
  // Takes over the caller's reference (kept by the caller when the module is missing).
  explicit MimeMessage(GMimeMessage *adopted);
  ~MimeMessage();
  MimeMessage(const MimeMessage &) = delete;
  MimeMessage &operator=(const MimeMessage &) = delete;
  MimeMessage(MimeMessage &&other) noexcept;
  MimeMessage &operator=(MimeMessage &&other) noexcept;

  // Parses a message's text; null when it is not one.
  static MimeMessage Parse(const QByteArray &text);

  GMimeMessage *gmime() const { return m_message; }
  bool IsNull() const { return m_message == nullptr; }

  // The whole message with CR LF line ends; the Bcc header only when kept (never on the wire).
  QByteArray ToBytes(BccHeader bcc) const;
  // A header's decoded value (first of its name); empty when absent.
  QString Header(const QString &name) const;
  void SetHeader(const QString &name, const QString &value);

private:
  GMimeMessage *m_message = nullptr;
};

namespace mail {

// One parsed mailbox: display name (may be empty) and addr-spec.
struct Mailbox {
  QString Name;
  QString Address;
  bool operator==(const Mailbox &) const = default;
};

// Empty when the mail module is at hand (loading it); else why not, naming it. For a screen that
// checks addresses (which without the module are none) before it builds anything.
QString MailModuleProblem();

// CR, LF and NUL made blanks: what goes into any header value.
QString CleanHeaderValue(const QString &value);

// The text as exactly one mailbox whose address is local@domain with nothing that could end an
// SMTP command or a header; nothing otherwise (a list, a group, a bare name), and nothing without
// the mail module.
std::optional<Mailbox> ParseMailbox(const QString &text);
// ParseMailbox, or MailError naming the text (or the mail module, when it is missing).
Mailbox RequireMailbox(const QString &text);
// The address part of an address text as it stands (for comparing entries), lower-cased; empty
// when the text is no mailbox.
QString AddressOf(const QString &text);

// The sender and recipients an SMTP server is given: the From mailbox and the To, Cc and Bcc
// mailboxes of the message, in that order, without repeats (compared without regard to case).
struct Envelope {
  QString From;
  QStringList Recipients;
};
Envelope EnvelopeOf(const MimeMessage &message);

// The message's From, To, Cc or Bcc list.
enum class AddressKind { From, To, Cc, Bcc, Sender };
QList<Mailbox> Addresses(const MimeMessage &message, AddressKind kind);
void SetAddresses(MimeMessage &message, AddressKind kind, const QList<Mailbox> &mailboxes);

// Builds the message of a record: its ready message (changed in place: attachments, sender,
// subject and recipients set on it) or a new one of the body text. Adds Date, Message-ID, X-Mailer "Vendara" and
// Reply-To when set. Every address is checked first: MailError names the first that is not one
// mailbox, or an attachment that cannot be read.
MimeMessage BuildMessage(const TEmailMetaData &record);

}  // namespace mail
}  // namespace kivo
