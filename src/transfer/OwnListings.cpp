// The office's own salesperson codes, from SYSTEM and the signed-in salesperson.
#include "transfer/OwnListings.h"

#include "common/Permissions.h"
#include "db/Table.h"

namespace kivo {

QStringList OwnListingCodes(const QString &systemSper, const QString &signedInCode) {
  QStringList codes;
  if (systemSper.trimmed() == QLatin1String("*")) {
    const QString me = signedInCode.trimmed();
    // An empty code, or "O" in either case, leaves the list empty.
    if (!me.isEmpty() && me.compare(QLatin1String("O"), Qt::CaseInsensitive) != 0)
      codes << me;
    return codes;
  }
  for (const QString &part : systemSper.split(QLatin1Char(';'))) {
    const QString code = part.trimmed();
    // The first spelling wins: "AB; ab;;CD" gives AB and CD.
    if (!code.isEmpty() && !codes.contains(code, Qt::CaseInsensitive))
      codes << code;
  }
  return codes;
}

QStringList OwnListingCodes() {
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  // Without a SYSTEM row the empty text splits into one blank part, which is dropped, so no codes
  // result.
  const QString systemSper = sys.isEmpty() ? QString() : sys.field("Sper").asString();
  const TPermission *p = UserPermission();
  // A null permission passes an empty code, which under "*" yields no codes.
  return OwnListingCodes(systemSper, p ? p->SperCode : QString());
}

}  // namespace kivo
