// The e-mail record.
#include "common/EmailMetaData.h"

namespace kivo {

void TEmailMetaData::AddRecipient(const QString &address, int contactCode) {
  ToList.append(address);
  ContactCodes.insert(address, contactCode);
}

void TEmailMetaData::Assign(const TEmailMetaData &source) {
  MimeMessage *const ready = ReadyMessage;
  *this = source;
  ReadyMessage = ready;
}

}  // namespace kivo
