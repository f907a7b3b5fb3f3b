// Mail-to lists (".MTO"): the addresses a transfer is e-mailed to, one a line, as the e-mail
// transfer form loads and saves them.
//
//   const QStringList to = ParseMailToList(file.readAll());   // blank lines name no one
//   save(MailToListBytes(to));
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kivo {

// The addresses of a list (UTF-8, else Windows-1252; lines ending CR LF or LF), each trimmed;
// blank lines are left out, and so are byte-order marks.
QStringList ParseMailToList(const QByteArray &bytes);
// The list's file: an address a line, each line ended by CR LF; blank entries left out.
QByteArray MailToListBytes(const QStringList &addresses);

}  // namespace kivo
