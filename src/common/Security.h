// Passwords kept in settings files: scrambled with the settings key and stored as hexadecimal.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kivo {

// The starting key of the scramble for settings values (part of the stored format).
inline constexpr quint16 kSettingsKey = 40981;

// Two upper-case hexadecimal digits per byte of the scrambled text; "" for "".
QString EncryptToHexString(const QString &text);
// The reverse. An odd last digit is ignored. A pair that is not hexadecimal makes the value
// unreadable: the result is empty and `ok` (when given) false.
QString DecryptFromHexString(const QString &hex, bool *ok = nullptr);

// The byte-level forms, for callers that keep bytes.
QString EncryptBytesToHexString(const QByteArray &bytes);
QByteArray DecryptBytesFromHexString(const QString &hex, bool *ok = nullptr);

}  // namespace kivo
