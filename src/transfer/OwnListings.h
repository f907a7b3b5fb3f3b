// Which listings are the office's own, so that a read-in from another system leaves them alone.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// The salesperson codes whose listings are this installation's own: in an office installation
// (SYSTEM Sper "*") the signed-in salesperson's code, none when acting as the office ("O");
// otherwise the ";"-separated codes of SYSTEM Sper. Blanks around each code are dropped.
QStringList OwnListingCodes();
// The same rule on given values (tests, and callers that hold SYSTEM's row already).
QStringList OwnListingCodes(const QString &systemSper, const QString &signedInCode);

}  // namespace kivo
