// E-mail: the message record other screens fill in, and the e-mail screens they open. The screens
// are not part of this version yet: they say so and report that nothing was sent.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace kivo {

// One outgoing e-mail, filled in by its creator.
struct TEmailMetaData {
  struct Recipient {
    QString Address;
    int ContactCode = 0;  // the contact the address belongs to; 0 for none
    bool operator==(const Recipient &) const = default;
  };

  QString SenderName = QStringLiteral("Vendara Email Sender");
  QString From;
  QString Subject;
  QList<Recipient> Recipients;
  QStringList Bcc;          // one full address each
  QStringList Attachments;  // full file names

  void AddRecipient(const QString &address, int contactCode) { Recipients.append({address, contactCode}); }
  // The recipients' addresses, in order.
  QStringList RecipientAddresses() const;
  bool operator==(const TEmailMetaData &) const = default;
};

// The answers of "Email Selection".
enum class EmailClientChoice { Cancelled = 0, Windows = 1, BuiltIn = 2, Wizard = 3 };

// "Email Selection": which way to send; Cancelled when closed.
EmailClientChoice SelectEmailClient();
// Walks the user through composing `message` (contact and listing Code, -1 for none). True when
// the caller is to go on to ShowEmailClient; false when cancelled (the message unchanged).
bool ShowEmailWizard(int contactCode, int listingCode, TEmailMetaData &message, int merge, const QString &sender);
// The compose window on a copy of `message`; true (the edited message copied back) when sent.
bool ShowEmailClient(TEmailMetaData &message, QWidget *caller = nullptr);

}  // namespace kivo
