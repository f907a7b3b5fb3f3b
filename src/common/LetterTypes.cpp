// The letter types.
#include "common/LetterTypes.h"

#include "common/KivoINIFile.h"

namespace kivo {

QList<TLetterType> LetterTypes() {
  const QString letters = kivoIni().GetWPDir() + QStringLiteral("Letters/");
  return {{QStringLiteral("Buyers / Contacts"), letters + QStringLiteral("Contacts/")},
          {QStringLiteral("Vendor / Listing"), letters + QStringLiteral("Vendors/")},
          {QStringLiteral("Sales"), letters + QStringLiteral("Sales/")},
          {QStringLiteral("Flyers"), letters + QStringLiteral("Flyers/")}};
}

TLetterType LetterType(LetterKind kind) { return LetterTypes().at(static_cast<int>(kind)); }

}  // namespace kivo
