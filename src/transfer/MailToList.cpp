// Mail-to lists.
#include "transfer/MailToList.h"

#include "common/Windows1252.h"

namespace kivo {

QStringList ParseMailToList(const QByteArray &bytes) {
  QByteArray body = bytes;
  if (body.startsWith("\xEF\xBB\xBF"))
    body.remove(0, 3);
  QString text = isValidUtf8(body) ? QString::fromUtf8(body) : decode8BitText(body);
  // A byte-order mark inside the text (lists joined from several files) is no part of an address.
  text.remove(QChar(0xFEFF));
  QStringList out;
  for (const QString &line : text.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty())
      out << line.trimmed();
  return out;
}

QByteArray MailToListBytes(const QStringList &addresses) {
  QByteArray out;
  for (const QString &a : addresses)
    if (!a.trimmed().isEmpty())
      out += a.trimmed().toUtf8() + "\r\n";
  return out;
}

}  // namespace kivo
