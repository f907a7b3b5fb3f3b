// The buyer transfer: chosen contacts packed as a buyers-only table transfer, which another
// installation reads in as its buyers.
//
//   QString zip, error;
//   if (!WriteBuyersTransfer(codes, GetBDEAliasPath("KivoTransfer"), zip, error))
//     return showMessage(error);
//   deliver(zip);     // floppy, e-mail, or shown in the file manager
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// The contact codes among `codes` (texts; anything not a whole number is left out), without
// repeats, in ascending order.
QList<int> BuyerCodes(const QStringList &codes);

// Writes the table "Buyers" (every stored field of CONTACT) with the contacts of `codes` in code
// order into `transferFolder`, replacing an earlier one, and packs its files into
// "TransferData.zip" there, replacing an earlier archive only once the new one is complete. The
// archive in `zip`; false with `error` when it could not be written.
bool WriteBuyersTransfer(const QStringList &codes, const QString &transferFolder, QString &zip, QString &error);

}  // namespace kivo
