// The e-mail record.
#include "common/EmailMetaData.h"

namespace kivo {

// Fills, copies and searches the recipient data of one message. Adding an address twice lists it
// twice but keeps only the last contact code. Searches compare bare, lower-cased addresses, while
// contact codes are stored under the text exactly as given.
void TEmailMetaData::AddRecipient(const QString &address, int contactCode) {
  ToList.append(address);
  ContactCodes.insert(address, contactCode);
}

void TEmailMetaData::Assign(const TEmailMetaData &source) {
  // The assignment copies every member, so the target's own pointer is saved and put back.
  MimeMessage *const ready = ReadyMessage;
  *this = source;
  ReadyMessage = ready;
}

QString BareAddress(const QString &text) {
  const qsizetype open = text.lastIndexOf(u'<');
  const qsizetype shut = open < 0 ? -1 : text.indexOf(u'>', open + 1);
  return (shut > open ? text.mid(open + 1, shut - open - 1) : text).trimmed().toLower();
}

bool HasRecipient(const TEmailMetaData &message, const QString &addressText) {
  const QString wanted = BareAddress(addressText);
  // Otherwise an empty entry would match.
  if (wanted.isEmpty())
    return false;
  for (const QStringList *list : {&message.ToList, &message.CcList, &message.BccList})
    for (const QString &entry : *list)
      if (BareAddress(entry) == wanted)
        return true;
  return false;
}

QString SentEmailNote(const TEmailMetaData &message) {
  return (message.OutcomeUnknown ? QStringLiteral("Email (outcome unknown): ") : QStringLiteral("Sent Email: ")) +
         message.Subject;
}

}  // namespace kivo
