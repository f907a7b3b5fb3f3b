// The letter types.
#include "common/LetterTypes.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"

namespace kivo {

QList<TLetterType> LetterTypes() {
  // Folders copied from the Windows copies may be spelt "letters/contacts": an existing folder is
  // found whatever its case, a missing one keeps the spelling below.
  const QString wp = kivoIni().GetWPDir();
  PathResolver resolver;
  // Returns a QString, not the string builder "+" makes: the builder would refer to the resolved
  // path after it is gone.
  const auto folder = [&](const char *type) -> QString {
    return resolver.resolve(wp, {QStringLiteral("Letters"), QString::fromLatin1(type)}, true) + QLatin1Char('/');
  };
  return {{QStringLiteral("Buyers / Contacts"), folder("Contacts")},
          {QStringLiteral("Vendor / Listing"), folder("Vendors")},
          {QStringLiteral("Sales"), folder("Sales")},
          {QStringLiteral("Flyers"), folder("Flyers")}};
}

TLetterType LetterType(LetterKind kind) { return LetterTypes().at(static_cast<int>(kind)); }

}  // namespace kivo
