// The e-mail record.
#include "common/EmailMetaData.h"

namespace kivo {

QStringList TEmailMetaData::RecipientAddresses() const {
  QStringList out;
  for (const Recipient &r : Recipients)
    out << r.Address;
  return out;
}

}  // namespace kivo
