// One outgoing e-mail as its creator fills it in, and the ways of sending one: what a screen hands
// to the e-mail screens.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

}  // namespace kivo
