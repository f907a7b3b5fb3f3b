// One outgoing e-mail as its creator fills it in: what a screen hands to the e-mail screens and
// the mail sender.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kivo {

class MimeMessage;

// One outgoing e-mail, filled in by its creator, who owns it; the senders never free it.
struct TEmailMetaData {
  // An address with the contact it belongs to, as contact lists gather them before mailing.
  struct Recipient {
    QString Address;
    int ContactCode = 0;  // 0 for none
    bool operator==(const Recipient &) const = default;
  };

  QStringList Attachments;  // full paths of the files to attach
  QStringList Body;         // the plain-text body, one line per entry
  QString FromAddress;      // a bare address or "Name" <address>
  QString FromName;         // when not empty, replaces the name part of FromAddress
  QString MailerName = QStringLiteral("Vendara Email Sender");
  QString ReplyTo;
  QString Subject;
  QStringList ToList;  // one address text per entry
  QStringList BccList;
  QStringList CcList;
  QString SmtpHost;  // "host" or "host:port"
  QString SmtpUser;
  QString SmtpPassword;  // authentication only when not empty
  // A prepared message sent instead of one built from the fields above; not owned.
  MimeMessage *ReadyMessage = nullptr;
  // The contact each To address was added for (AddRecipient), by address.
  QMap<QString, int> ContactCodes;
  // Set by the senders when the message went to the server but its answer never came: it may or
  // may not have been delivered.
  bool OutcomeUnknown = false;

  // Adds a To recipient that belongs to a contact.
  void AddRecipient(const QString &address, int contactCode);
  // The contact a To address was added for; 0 for none.
  int RecipientCode(const QString &address) const { return ContactCodes.value(address, 0); }
  // Copies the lists and texts of `source`; the ready message is not copied.
  void Assign(const TEmailMetaData &source);
  bool operator==(const TEmailMetaData &) const = default;
};

// The address of an address text, lower-cased: what stands between "<" and ">" when it has them,
// else the whole text trimmed ("Ann <Ann@X.example>" and "ann@x.example" give the same).
QString BareAddress(const QString &text);
// Whether the message's lists (To, Cc, Bcc) hold that address.
bool HasRecipient(const TEmailMetaData &message, const QString &addressText);

// The note an e-mail leaves in a contact's or listing's history: "Sent Email: " and the subject, or
// what is known when the server never confirmed it.
QString SentEmailNote(const TEmailMetaData &message);

// The answers of "Email Selection".
enum class EmailClientChoice { Cancelled = 0, Windows = 1, BuiltIn = 2, Wizard = 3 };

}  // namespace kivo
