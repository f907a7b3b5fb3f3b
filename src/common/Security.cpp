// Hex-encoded scrambled settings values.
#include "common/Security.h"

#include "common/EncryptIt.h"
#include "common/IniFile.h"
#include "common/Useful.h"

namespace kivo {

QString EncryptBytesToHexString(const QByteArray &bytes) { return StringToHexString(Encrypt(bytes, kSettingsKey)); }

QByteArray DecryptBytesFromHexString(const QString &hex, bool *ok) {
  // A damaged stored value must not fail the settings read that meets it: it reads as nothing.
  try {
    const QByteArray scrambled = HexStringToByteArray(hex);
    if (ok)
      *ok = true;
    return Decrypt(scrambled, kSettingsKey);
  } catch (const EConvertError &) {
    if (ok)
      *ok = false;
    return {};
  }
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
