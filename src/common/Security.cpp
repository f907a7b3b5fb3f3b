// Hex-encoded scrambled settings values.
#include "common/Security.h"

#include "common/EncryptIt.h"
#include "common/IniFile.h"

namespace kivo {

namespace {

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9')
    return u - '0';
  if (u >= 'A' && u <= 'F')
    return u - 'A' + 10;
  if (u >= 'a' && u <= 'f')
    return u - 'a' + 10;
  return -1;
}

}  // namespace

QString EncryptBytesToHexString(const QByteArray &bytes) {
  return QString::fromLatin1(Encrypt(bytes, kSettingsKey).toHex().toUpper());
}

QByteArray DecryptBytesFromHexString(const QString &hex, bool *ok) {
  QByteArray scrambled;
  scrambled.reserve(hex.size() / 2);
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = hexDigit(hex[i]);
    const int lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      if (ok)
        *ok = false;
      return {};
    }
    scrambled.append(static_cast<char>(hi * 16 + lo));
  }
  if (ok)
    *ok = true;
  return Decrypt(scrambled, kSettingsKey);
}

QString EncryptToHexString(const QString &text) { return EncryptBytesToHexString(encode8BitText(text)); }

QString DecryptFromHexString(const QString &hex, bool *ok) {
  bool good = false;
  const QByteArray bytes = DecryptBytesFromHexString(hex, &good);
  if (ok)
    *ok = good;
  return good ? decode8BitText(bytes) : QString();
}

}  // namespace kivo
